// tamsel100: interpolation, approximation, least squares and dense matrix kernels.
//
// Every routine has a float twin (name ending in f) and a double twin (ending in d) with
// the same arguments and result codes; a single abscissa and a single result are double in
// both. 0 is success; the other codes are per routine. No routine keeps state, throws or
// logs. Matrices are column-pointer matrices: A[j][i] is element (i, j); a symmetric matrix
// of order n keeps its upper triangle by columns (column j holds rows 0..j).
//
// Output sizes the caller provides: AX_splvals and AX_splconv need max(m, k + 2) elements in
// val (the m fitted data values pass through it before the k results and two statistics);
// AX_splsmoo needs m + 2, AX_polyapx k + 2. Ls_ solves into column n of its matrix: with more
// unknowns than equations that column must hold n elements, not only m.
//
// AX_splvals and AX_splconv return the evaluation's code (-6) when a target abscissa lies
// outside the fitted range: val, der1 and der2 are NaN from that target to k - 1 (the targets
// before it are evaluated), and val[k], val[k + 1] still hold the statistics of the fit.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* float twins */
int AX_lintvalf(int n, const float* x, const float* y, double t, double* value);
int AX_linttabf(int n, const float* x, const float* y, int m, const float* t, float* out);
int AX_intspl3f(const float* x, float* coef, int n);
// Even in this float twin the single abscissa t and the three results are double, so value, slope
// and curvature must point to double storage; the tabulating twin AX_intspl3tabf takes float
// arrays instead.
int AX_intspl3valf(const float* x, const float* coef, int n, double t, double* value, double* slope,
                   double* curvature);
int AX_intspl3tabf(const float* x, float* coef, int n, int m, const float* t, float* val,
                   float* der1, float* der2);
float** AX_d2fcsf(int n);
void AX_freed2fcsf(float** D);
// Float twin of AX_apxcoefd: its name is AX_apxcoef followed by the f ending.
int AX_apxcoeff(float** D, int n, int m, const float* x, const float* y, float* coef);
int AX_apxvalf(float** D, int n, const float* coef, double t, double* value, double* slope,
               double* curvature);
int AX_apxvalsf(float** D, int n, const float* coef, int k, const float* t, float* val, float* der1,
                float* der2);
// val must hold m + 2 floats, so m = 7 data points need 9.
int AX_splsmoof(int n, int m, const float* x, const float* y, float* val, float* der1, float* der2);
// val must hold max(m, k + 2) floats because the m fitted data values pass through it first. With
// m = 10 data points and k = 3 targets that is 10, and with m = 4 and k = 6 it is 8.
int AX_splvalsf(int n, int m, const float* x, const float* y, int k, const float* t, float* val,
                float* der1, float* der2);
// q is double in both twins. Suppose k = 5 targets and t[2] lies outside the fitted range. The
// call returns -6, entries 0 and 1 of val, der1 and der2 hold evaluated results, and entries 2 to
// 4 are NaN. val[5] and val[6] still hold the fit's statistics, so val needs max(m, 7) elements.
int AX_splconvf(int ns, double q, int m, const float* x, const float* y, int k, const float* t,
                float* val, float* der1, float* der2);
// Float twin of AX_polapxcoefd: its name is AX_polapxcoef followed by the f ending. x is a
// non-const pointer, unlike y, so a const array cannot be passed as x without a cast.
int AX_polapxcoeff(int d, int m, float* x, const float* y, float* coef);
// t is a non-const pointer, so a const array of targets cannot be passed without a cast.
int AX_polapxvalf(int d, const float* coef, int k, float* t, float* val, float* der1, float* der2);
// val must hold k + 2 floats, so k = 4 targets need 6. x and t are non-const pointers, as in the
// two routines above.
int AX_polyapxf(int d, int m, float* x, const float* y, int k, float* t, float* val, float* der1,
                float* der2);
// The solution lands in column n, so its element i is A[n][i] and A needs n + 1 column pointers.
// With m = 2 equations and n = 3 unknowns, that column needs 3 elements although A has 2 rows.
int Ls_f(float** A, int m, int n, float* res);
int Ls_itf(float** A, int m, int n, float* x, float* r, float* res, int* iter);
int Ls_cnnf(float** A, int m, int n, float* x, float* r, float* res);
int Ls_cgef(float** A, int m, int n, const float* lo, float* x, float* r, float* res);
int Ls_clef(float** A, int m, int n, const float* up, float* x, float* r, float* res);
int Ls_ldpf(float** G, int mg, int n, float* x);
int Ls_cintf(float** A, int m, int n, const float* lo, const float* up, float* x, float* res);
int Ls_cgrnf(float** A, int m, int n, float** G, int mg, float* x, float* res);
float** M_allocf(int m, int n, int cap);
void M_deallocf(float** A, int m, int slots);
float** M_allocsf(int n);
void M_storecf(float* block, int m, int n, float** ptrs);
int M_fillcf(float** A, const float* data, int m, int n);
int M_fillrf(float** A, const float* data, int m, int n);
int M_fillscf(float** S, const float* data, int n);
int M_fillsrf(float** S, const float* data, int n);
void M_copf(float** A, float** B, int m, int n);
void M_copssf(float** S, float** T, int n);
void M_copsrf(float** S, float** F, int n);
void M_coptrf(float** U, float** F, int n);
int M_transpf(float** A, int m, int n, float** B);
int M_transpaf(float** A, int m, int n);
// Unlike M_transpf and M_transpaf, this takes one flat float array rather than column pointers.
int M_tranf(float* a, int m, int n);
void M_lminusf(float** A, int n, int k);
void M_swapf(float** A, int c0, int c1, int r0, int r1);
// Takes column pointers and a writable perm, whereas M_colsortf takes a flat block and a const
// perm.
int M_rowsortf(float** A, int n, int p, int* perm);
int M_colsortf(float* block, int m, int n, const int* perm);
void M_mvf(float** A, const float* x, int m, int n, float* y);
void M_mtvf(float** A, const float* x, int m, int n, float* y);
void M_smvf(float** S, const float* x, int n, float* y);
void M_ltvf(float** A, const float* x, const float* b, int m, int n, int mode, float* y);
void M_mmf(float** A, float** B, int m, int n, int p, float** C);
int M_mmbf(float** A, float** B, int m, int n, int p);
void M_mtmf(float** A, float** B, int m, int n, int p, float** C);
int M_mtmbf(float** A, float** B, int m, int n, int p);
void M_mmtf(float** A, float** B, int m, int n, int p, float** C);
int M_mmtbf(float** A, float** B, int m, int n, int p);
void M_mmtsf(float** A, int m, int n, float** S);
void M_mtmsf(float** A, int m, int n, float** S);
void M_smmf(float** S, float** B, int n, int p, float** C);
int M_smmaf(float** S, float** B, int n, int p);
void M_msmf(float** A, float** S, int n, int m, float** C);
void M_smtmf(float** S, float** A, int n, int p, float** C);
int M_smtmaf(float** S, float** A, int n, int p);
void M_tmsmf(float** A, float** S, int n, int p, float** C);
void M_smsmf(float** S1, float** S2, int n, float** C);
void M_uuf(float** U, float** V, int n, float** W);
int M_uuuf(float** U, float** V, int n);
void M_utuf(float** U, int n, float** S);
int M_utuuf(float** U, int n);
void M_uutf(float** U, int n, float** S);
int M_uutuf(float** U, int n);
void M_umf(float** U, float** B, int n, int p, float** C);
int M_umaf(float** U, float** B, int n, int p);
void M_utmf(float** U, float** B, int n, int p, float** C);
int M_utmaf(float** U, float** B, int n, int p);
void M_muf(float** A, float** U, int n, int m, float** C);
void M_mutf(float** A, float** U, int n, int m, float** C);
void M_mtuf(float** A, float** U, int n, int p, float** C);
void M_invtf(float** U, float** B, int n, int p);
void M_invutmf(float** U, float** B, int n, int p);
void M_invuuf(float** U, float** B, int n);
void M_invuf(float** U, float** X, int n);
int M_tinvf(float** U, int n);
int M_qrdf(float** A, int m, int n, int extra, int* perm);
int M_qrdeqf(float** A, int n, int p);
// det is a double even in the float twin, so the caller passes the address of a double.
int M_invGJf(float** A, int n, double* det);
int M_cholf(float** S, int n, float** U);
int M_choleqf(float** S, float** B, int n, int p, float** U);
int M_cholinvf(float** S, int n, float** U, float** X);
int M_invsf(float** S, int n, float** U);

/* double twins */
int AX_lintvald(int n, const double* x, const double* y, double t, double* value);
// Same argument order as the float twin, with every array of double.
int AX_linttabd(int n, const double* x, const double* y, int m, const double* t, double* out);
int AX_intspl3d(const double* x, double* coef, int n);
int AX_intspl3vald(const double* x, const double* coef, int n, double t, double* value,
                   double* slope, double* curvature);
int AX_intspl3tabd(const double* x, double* coef, int n, int m, const double* t, double* val,
                   double* der1, double* der2);
double** AX_d2fcsd(int n);
void AX_freed2fcsd(double** D);
int AX_apxcoefd(double** D, int n, int m, const double* x, const double* y, double* coef);
int AX_apxvald(double** D, int n, const double* coef, double t, double* value, double* slope,
               double* curvature);
int AX_apxvalsd(double** D, int n, const double* coef, int k, const double* t, double* val,
                double* der1, double* der2);
int AX_splsmood(int n, int m, const double* x, const double* y, double* val, double* der1,
                double* der2);
// Sizing is the same as in the float twin: with m = 10 data points and k = 3 targets, val needs
// max(10, 5) = 10 doubles.
int AX_splvalsd(int n, int m, const double* x, const double* y, int k, const double* t, double* val,
                double* der1, double* der2);
// With m = 3 and k = 4, val needs max(3, 6) = 6 doubles: results occupy val[0] to val[3] and the
// statistics val[4] and val[5].
int AX_splconvd(int ns, double q, int m, const double* x, const double* y, int k, const double* t,
                double* val, double* der1, double* der2);
int AX_polapxcoefd(int d, int m, double* x, const double* y, double* coef);
int AX_polapxvald(int d, const double* coef, int k, double* t, double* val, double* der1,
                  double* der2);
int AX_polyapxd(int d, int m, double* x, const double* y, int k, double* t, double* val,
                double* der1, double* der2);
// Same column rule as Ls_f: with m = 4 equations and n = 2 unknowns, the solution is A[2][0] and
// A[2][1].
int Ls_d(double** A, int m, int n, double* res);
int Ls_itd(double** A, int m, int n, double* x, double* r, double* res, int* iter);
int Ls_cnnd(double** A, int m, int n, double* x, double* r, double* res);
int Ls_cged(double** A, int m, int n, const double* lo, double* x, double* r, double* res);
int Ls_cled(double** A, int m, int n, const double* up, double* x, double* r, double* res);
int Ls_ldpd(double** G, int mg, int n, double* x);
int Ls_cintd(double** A, int m, int n, const double* lo, const double* up, double* x, double* res);
int Ls_cgrnd(double** A, int m, int n, double** G, int mg, double* x, double* res);
double** M_allocd(int m, int n, int cap);
void M_deallocd(double** A, int m, int slots);
double** M_allocsd(int n);
void M_storecd(double* block, int m, int n, double** ptrs);
int M_fillcd(double** A, const double* data, int m, int n);
int M_fillrd(double** A, const double* data, int m, int n);
int M_fillscd(double** S, const double* data, int n);
int M_fillsrd(double** S, const double* data, int n);
void M_copd(double** A, double** B, int m, int n);
void M_copssd(double** S, double** T, int n);
void M_copsrd(double** S, double** F, int n);
void M_coptrd(double** U, double** F, int n);
int M_transpd(double** A, int m, int n, double** B);
int M_transpad(double** A, int m, int n);
// Like M_tranf, this works on one flat array rather than column pointers.
int M_trand(double* a, int m, int n);
void M_lminusd(double** A, int n, int k);
void M_swapd(double** A, int c0, int c1, int r0, int r1);
int M_rowsortd(double** A, int n, int p, int* perm);
int M_colsortd(double* block, int m, int n, const int* perm);
void M_mvd(double** A, const double* x, int m, int n, double* y);
void M_mtvd(double** A, const double* x, int m, int n, double* y);
void M_smvd(double** S, const double* x, int n, double* y);
void M_ltvd(double** A, const double* x, const double* b, int m, int n, int mode, double* y);
void M_mmd(double** A, double** B, int m, int n, int p, double** C);
int M_mmbd(double** A, double** B, int m, int n, int p);
void M_mtmd(double** A, double** B, int m, int n, int p, double** C);
int M_mtmbd(double** A, double** B, int m, int n, int p);
void M_mmtd(double** A, double** B, int m, int n, int p, double** C);
int M_mmtbd(double** A, double** B, int m, int n, int p);
void M_mmtsd(double** A, int m, int n, double** S);
void M_mtmsd(double** A, int m, int n, double** S);
void M_smmd(double** S, double** B, int n, int p, double** C);
int M_smmad(double** S, double** B, int n, int p);
void M_msmd(double** A, double** S, int n, int m, double** C);
void M_smtmd(double** S, double** A, int n, int p, double** C);
int M_smtmad(double** S, double** A, int n, int p);
void M_tmsmd(double** A, double** S, int n, int p, double** C);
void M_smsmd(double** S1, double** S2, int n, double** C);
void M_uud(double** U, double** V, int n, double** W);
int M_uuud(double** U, double** V, int n);
void M_utud(double** U, int n, double** S);
int M_utuud(double** U, int n);
void M_uutd(double** U, int n, double** S);
int M_uutud(double** U, int n);
void M_umd(double** U, double** B, int n, int p, double** C);
int M_umad(double** U, double** B, int n, int p);
void M_utmd(double** U, double** B, int n, int p, double** C);
int M_utmad(double** U, double** B, int n, int p);
void M_mud(double** A, double** U, int n, int m, double** C);
void M_mutd(double** A, double** U, int n, int m, double** C);
void M_mtud(double** A, double** U, int n, int p, double** C);
void M_invtd(double** U, double** B, int n, int p);
void M_invutmd(double** U, double** B, int n, int p);
void M_invuud(double** U, double** B, int n);
void M_invud(double** U, double** X, int n);
int M_tinvd(double** U, int n);
int M_qrdd(double** A, int m, int n, int extra, int* perm);
int M_qrdeqd(double** A, int n, int p);
// det is double in both twins.
int M_invGJd(double** A, int n, double* det);
int M_chold(double** S, int n, double** U);
int M_choleqd(double** S, double** B, int n, int p, double** U);
int M_cholinvd(double** S, int n, double** U, double** X);
int M_invsd(double** S, int n, double** U);

#ifdef __cplusplus
}
#endif
