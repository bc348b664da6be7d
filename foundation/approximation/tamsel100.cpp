// The exported float and double twins: each forwards to the one template that holds the
// routine.
#include "foundation/approximation/tamsel100.h"

#include "foundation/approximation/detail/chebyshev_impl.h"
#include "foundation/approximation/detail/interpolation_impl.h"
#include "foundation/approximation/detail/least_squares_impl.h"
#include "foundation/approximation/detail/matrix_impl.h"
#include "foundation/approximation/detail/spline_fit_impl.h"

// extern "C" gives each template instance an unmangled name, with f for float and d for double.
// Here the query t and the result value stay double in both twins, so only the tables x and y
// change precision.
extern "C" int AX_lintvalf(int n, const float* x, const float* y, double t, double* value)
{
    return tamsel::AX_lintval<float>(n, x, y, t, value);
}

extern "C" int AX_lintvald(int n, const double* x, const double* y, double t, double* value)
{
    return tamsel::AX_lintval<double>(n, x, y, t, value);
}

// Unlike AX_lintvalf, t and out are arrays of the twin's precision rather than a double scalar and
// pointer.
extern "C" int AX_linttabf(int n, const float* x, const float* y, int m, const float* t, float* out)
{
    return tamsel::AX_linttab<float>(n, x, y, m, t, out);
}

extern "C" int AX_linttabd(int n, const double* x, const double* y, int m, const double* t,
                           double* out)
{
    return tamsel::AX_linttab<double>(n, x, y, m, t, out);
}

// x is read-only and coef writable, and the arrays come before n, the reverse of the AX_lintval
// argument order.
extern "C" int AX_intspl3f(const float* x, float* coef, int n)
{
    return tamsel::AX_intspl3<float>(x, coef, n);
}

extern "C" int AX_intspl3d(const double* x, double* coef, int n)
{
    return tamsel::AX_intspl3<double>(x, coef, n);
}

// value, slope and curvature are double pointers in both twins, while x and coef keep the twin's
// precision; coef is read-only here.
extern "C" int AX_intspl3valf(const float* x, const float* coef, int n, double t, double* value,
                              double* slope, double* curvature)
{
    return tamsel::AX_intspl3val<float>(x, coef, n, t, value, slope, curvature);
}

extern "C" int AX_intspl3vald(const double* x, const double* coef, int n, double t, double* value,
                              double* slope, double* curvature)
{
    return tamsel::AX_intspl3val<double>(x, coef, n, t, value, slope, curvature);
}

// coef is writable here, although AX_intspl3val takes it read-only. val, der1 and der2 are arrays
// of the twin's precision.
extern "C" int AX_intspl3tabf(const float* x, float* coef, int n, int m, const float* t, float* val,
                              float* der1, float* der2)
{
    return tamsel::AX_intspl3tab<float>(x, coef, n, m, t, val, der1, der2);
}

extern "C" int AX_intspl3tabd(const double* x, double* coef, int n, int m, const double* t,
                              double* val, double* der1, double* der2)
{
    return tamsel::AX_intspl3tab<double>(x, coef, n, m, t, val, der1, der2);
}

// Returns a float** that AX_freed2fcsf takes back; AX_apxcoeff, AX_apxvalf and AX_apxvalsf each
// take a float** D as their first argument.
extern "C" float** AX_d2fcsf(int n)
{
    return tamsel::AX_d2fcs<float>(n);
}

extern "C" double** AX_d2fcsd(int n)
{
    return tamsel::AX_d2fcs<double>(n);
}

// Returns nothing, so no status reaches the caller, unlike most wrappers here.
extern "C" void AX_freed2fcsf(float** D)
{
    tamsel::AX_freed2fcs<float>(D);
}

extern "C" void AX_freed2fcsd(double** D)
{
    tamsel::AX_freed2fcs<double>(D);
}

// The float twin is spelled AX_apxcoeff, with the f appended to apxcoef, while the double twin is
// AX_apxcoefd; callers must use these exact names.
extern "C" int AX_apxcoeff(float** D, int n, int m, const float* x, const float* y, float* coef)
{
    return tamsel::AX_apxcoef<float>(D, n, m, x, y, coef);
}

extern "C" int AX_apxcoefd(double** D, int n, int m, const double* x, const double* y, double* coef)
{
    return tamsel::AX_apxcoef<double>(D, n, m, x, y, coef);
}

// As with AX_intspl3val, value, slope and curvature are double in both twins.
extern "C" int AX_apxvalf(float** D, int n, const float* coef, double t, double* value,
                          double* slope, double* curvature)
{
    return tamsel::AX_apxval<float>(D, n, coef, t, value, slope, curvature);
}

extern "C" int AX_apxvald(double** D, int n, const double* coef, double t, double* value,
                          double* slope, double* curvature)
{
    return tamsel::AX_apxval<double>(D, n, coef, t, value, slope, curvature);
}

// t, val, der1 and der2 are arrays of the twin's precision; D and coef pass through unchanged.
extern "C" int AX_apxvalsf(float** D, int n, const float* coef, int k, const float* t, float* val,
                           float* der1, float* der2)
{
    return tamsel::AX_apxvals<float>(D, n, coef, k, t, val, der1, der2);
}

extern "C" int AX_apxvalsd(double** D, int n, const double* coef, int k, const double* t,
                           double* val, double* der1, double* der2)
{
    return tamsel::AX_apxvals<double>(D, n, coef, k, t, val, der1, der2);
}

// No double parameter appears here: every array follows the twin's precision.
extern "C" int AX_splsmoof(int n, int m, const float* x, const float* y, float* val, float* der1,
                           float* der2)
{
    return tamsel::AX_splsmoo<float>(n, m, x, y, val, der1, der2);
}

extern "C" int AX_splsmood(int n, int m, const double* x, const double* y, double* val,
                           double* der1, double* der2)
{
    return tamsel::AX_splsmoo<double>(n, m, x, y, val, der1, der2);
}

extern "C" int AX_splvalsf(int n, int m, const float* x, const float* y, int k, const float* t,
                           float* val, float* der1, float* der2)
{
    return tamsel::AX_splvals<float>(n, m, x, y, k, t, val, der1, der2);
}

extern "C" int AX_splvalsd(int n, int m, const double* x, const double* y, int k, const double* t,
                           double* val, double* der1, double* der2)
{
    return tamsel::AX_splvals<double>(n, m, x, y, k, t, val, der1, der2);
}

// q is double in both twins, while every array follows the twin's precision.
extern "C" int AX_splconvf(int ns, double q, int m, const float* x, const float* y, int k,
                           const float* t, float* val, float* der1, float* der2)
{
    return tamsel::AX_splconv<float>(ns, q, m, x, y, k, t, val, der1, der2);
}

extern "C" int AX_splconvd(int ns, double q, int m, const double* x, const double* y, int k,
                           const double* t, double* val, double* der1, double* der2)
{
    return tamsel::AX_splconv<double>(ns, q, m, x, y, k, t, val, der1, der2);
}

// x is passed without const, so the template may write to it; a caller that needs the original
// values afterwards should keep a copy.
extern "C" int AX_polapxcoeff(int d, int m, float* x, const float* y, float* coef)
{
    return tamsel::AX_polapxcoef<float>(d, m, x, y, coef);
}

extern "C" int AX_polapxcoefd(int d, int m, double* x, const double* y, double* coef)
{
    return tamsel::AX_polapxcoef<double>(d, m, x, y, coef);
}

// t is likewise non-const, and AX_polyapx below takes both x and t non-const.
extern "C" int AX_polapxvalf(int d, const float* coef, int k, float* t, float* val, float* der1,
                             float* der2)
{
    return tamsel::AX_polapxval<float>(d, coef, k, t, val, der1, der2);
}

extern "C" int AX_polapxvald(int d, const double* coef, int k, double* t, double* val, double* der1,
                             double* der2)
{
    return tamsel::AX_polapxval<double>(d, coef, k, t, val, der1, der2);
}

extern "C" int AX_polyapxf(int d, int m, float* x, const float* y, int k, float* t, float* val,
                           float* der1, float* der2)
{
    return tamsel::AX_polyapx<float>(d, m, x, y, k, t, val, der1, der2);
}

extern "C" int AX_polyapxd(int d, int m, double* x, const double* y, int k, double* t, double* val,
                           double* der1, double* der2)
{
    return tamsel::AX_polyapx<double>(d, m, x, y, k, t, val, der1, der2);
}

// x receives the solution and iter the pass count. least_squares_test.cpp expects 2 passes on a
// well-conditioned system, the same solution as the normal equations, and the caller's matrix left
// as it was.
extern "C" int Ls_itf(float** A, int m, int n, float* x, float* r, float* res, int* iter)
{
    return tamsel::Ls_it<float>(A, m, n, x, r, res, iter);
}

extern "C" int Ls_itd(double** A, int m, int n, double* x, double* r, double* res, int* iter)
{
    return tamsel::Ls_it<double>(A, m, n, x, r, res, iter);
}

// least_squares_test.cpp expects 1 when the zero vector is optimal, with x zeroed and r equal to
// b. Otherwise it expects 0, with x >= 0 meeting the optimality conditions and r used as the
// residual.
extern "C" int Ls_cnnf(float** A, int m, int n, float* x, float* r, float* res)
{
    return tamsel::Ls_cnn<float>(A, m, n, x, r, res);
}

extern "C" int Ls_cnnd(double** A, int m, int n, double* x, double* r, double* res)
{
    return tamsel::Ls_cnn<double>(A, m, n, x, r, res);
}

// The tests use lo as a lower bound on each unknown: with A = I, b = (3, -2) and lo = 0 the
// expected x is (3, 0).
extern "C" int Ls_cgef(float** A, int m, int n, const float* lo, float* x, float* r, float* res)
{
    return tamsel::Ls_cge<float>(A, m, n, lo, x, r, res);
}

extern "C" int Ls_cged(double** A, int m, int n, const double* lo, double* x, double* r,
                       double* res)
{
    return tamsel::Ls_cge<double>(A, m, n, lo, x, r, res);
}

// The upper-bound counterpart of Ls_cge: with up = (1, 5) the tests expect x = (1, -2) and r = b -
// A x = (2, 0).
extern "C" int Ls_clef(float** A, int m, int n, const float* up, float* x, float* r, float* res)
{
    return tamsel::Ls_cle<float>(A, m, n, up, x, r, res);
}

extern "C" int Ls_cled(double** A, int m, int n, const double* up, double* x, double* r,
                       double* res)
{
    return tamsel::Ls_cle<double>(A, m, n, up, x, r, res);
}

// G carries mg constraint rows with the right-hand side in column n. The tests expect 0 with x at
// the origin when the origin is feasible, and 1 for contradictory rows.
extern "C" int Ls_ldpf(float** G, int mg, int n, float* x)
{
    return tamsel::Ls_ldp<float>(G, mg, n, x);
}

extern "C" int Ls_ldpd(double** G, int mg, int n, double* x)
{
    return tamsel::Ls_ldp<double>(G, mg, n, x);
}

// Both bounds in one call, with only x and res as outputs and no residual vector; equal lo and up
// pin each unknown.
extern "C" int Ls_cintf(float** A, int m, int n, const float* lo, const float* up, float* x,
                        float* res)
{
    return tamsel::Ls_cint<float>(A, m, n, lo, up, x, res);
}

extern "C" int Ls_cintd(double** A, int m, int n, const double* lo, const double* up, double* x,
                        double* res)
{
    return tamsel::Ls_cint<double>(A, m, n, lo, up, x, res);
}

// A and G both carry their right-hand side in column n. The tests expect -5 when no x meets G x >=
// h; otherwise they expect 0, with res equal to the objective at the returned x.
extern "C" int Ls_cgrnf(float** A, int m, int n, float** G, int mg, float* x, float* res)
{
    return tamsel::Ls_cgrn<float>(A, m, n, G, mg, x, res);
}

extern "C" int Ls_cgrnd(double** A, int m, int n, double** G, int mg, double* x, double* res)
{
    return tamsel::Ls_cgrn<double>(A, m, n, G, mg, x, res);
}

// matrix_test.cpp expects nullptr when cap is below n. Otherwise the pointer slots from n up to
// cap - 1 are null and the elements start at zero.
extern "C" float** M_allocf(int m, int n, int cap)
{
    return tamsel::M_alloc<float>(m, n, cap);
}

extern "C" double** M_allocd(int m, int n, int cap)
{
    return tamsel::M_alloc<double>(m, n, cap);
}

// slots is the length of the pointer array: matrix_test.cpp passes the cap given to M_alloc, and n
// for a matrix from M_allocs.
extern "C" void M_deallocf(float** A, int m, int slots)
{
    tamsel::M_dealloc<float>(A, m, slots);
}

extern "C" void M_deallocd(double** A, int m, int slots)
{
    tamsel::M_dealloc<double>(A, m, slots);
}

// In matrix_test.cpp the result is filled by M_fillsc or M_fillsr and released through M_dealloc
// with slots equal to n.
extern "C" float** M_allocsf(int n)
{
    return tamsel::M_allocs<float>(n);
}

extern "C" double** M_allocsd(int n)
{
    return tamsel::M_allocs<double>(n);
}

// Takes a contiguous block and fills the pointer array ptrs; as a void wrapper it reports no
// status.
extern "C" void M_storecf(float* block, int m, int n, float** ptrs)
{
    tamsel::M_storec<float>(block, m, n, ptrs);
}

extern "C" void M_storecd(double* block, int m, int n, double** ptrs)
{
    tamsel::M_storec<double>(block, m, n, ptrs);
}

extern "C" int M_fillcf(float** A, const float* data, int m, int n)
{
    return tamsel::M_fillc<float>(A, data, m, n);
}

extern "C" int M_fillcd(double** A, const double* data, int m, int n)
{
    return tamsel::M_fillc<double>(A, data, m, n);
}

extern "C" int M_fillrf(float** A, const float* data, int m, int n)
{
    return tamsel::M_fillr<float>(A, data, m, n);
}

extern "C" int M_fillrd(double** A, const double* data, int m, int n)
{
    return tamsel::M_fillr<double>(A, data, m, n);
}

// M_fillsc reads a packed upper triangle column after column and M_fillsr row after row; for the 3
// by 3 example both return 0 and agree entry by entry.
extern "C" int M_fillscf(float** S, const float* data, int n)
{
    return tamsel::M_fillsc<float>(S, data, n);
}

extern "C" int M_fillscd(double** S, const double* data, int n)
{
    return tamsel::M_fillsc<double>(S, data, n);
}

extern "C" int M_fillsrf(float** S, const float* data, int n)
{
    return tamsel::M_fillsr<float>(S, data, n);
}

extern "C" int M_fillsrd(double** S, const double* data, int n)
{
    return tamsel::M_fillsr<double>(S, data, n);
}

extern "C" void M_copf(float** A, float** B, int m, int n)
{
    tamsel::M_cop<float>(A, B, m, n);
}

extern "C" void M_copd(double** A, double** B, int m, int n)
{
    tamsel::M_cop<double>(A, B, m, n);
}

extern "C" void M_copssf(float** S, float** T, int n)
{
    tamsel::M_copss<float>(S, T, n);
}

extern "C" void M_copssd(double** S, double** T, int n)
{
    tamsel::M_copss<double>(S, T, n);
}

extern "C" void M_copsrf(float** S, float** F, int n)
{
    tamsel::M_copsr<float>(S, F, n);
}

extern "C" void M_copsrd(double** S, double** F, int n)
{
    tamsel::M_copsr<double>(S, F, n);
}

extern "C" void M_coptrf(float** U, float** F, int n)
{
    tamsel::M_coptr<float>(U, F, n);
}

extern "C" void M_coptrd(double** U, double** F, int n)
{
    tamsel::M_coptr<double>(U, F, n);
}

// M_transp writes into a separate B, and for a 1 by 1 input returns 0 and copies the element.
extern "C" int M_transpf(float** A, int m, int n, float** B)
{
    return tamsel::M_transp<float>(A, m, n, B);
}

extern "C" int M_transpd(double** A, int m, int n, double** B)
{
    return tamsel::M_transp<double>(A, m, n, B);
}

extern "C" int M_transpaf(float** A, int m, int n)
{
    return tamsel::M_transpa<float>(A, m, n);
}

extern "C" int M_transpad(double** A, int m, int n)
{
    return tamsel::M_transpa<double>(A, m, n);
}

// Works on a flat column-major array in place: for a 3 by 4 block, element (i, j) ends at offset
// i*4 + j.
extern "C" int M_tranf(float* a, int m, int n)
{
    return tamsel::M_tran<float>(a, m, n);
}

extern "C" int M_trand(double* a, int m, int n)
{
    return tamsel::M_tran<double>(a, m, n);
}

extern "C" void M_lminusf(float** A, int n, int k)
{
    tamsel::M_lminus<float>(A, n, k);
}

extern "C" void M_lminusd(double** A, int n, int k)
{
    tamsel::M_lminus<double>(A, n, k);
}

extern "C" void M_swapf(float** A, int c0, int c1, int r0, int r1)
{
    tamsel::M_swap<float>(A, c0, c1, r0, r1);
}

extern "C" void M_swapd(double** A, int c0, int c1, int r0, int r1)
{
    tamsel::M_swap<double>(A, c0, c1, r0, r1);
}

// Row i goes to perm[i], perm is restored to the identity, and a repeated index returns -1.
extern "C" int M_rowsortf(float** A, int n, int p, int* perm)
{
    return tamsel::M_rowsort<float>(A, n, p, perm);
}

extern "C" int M_rowsortd(double** A, int n, int p, int* perm)
{
    return tamsel::M_rowsort<double>(A, n, p, perm);
}

// Takes a const perm and a flat block, and places old column perm[k] at position k.
extern "C" int M_colsortf(float* block, int m, int n, const int* perm)
{
    return tamsel::M_colsort<float>(block, m, n, perm);
}

extern "C" int M_colsortd(double* block, int m, int n, const int* perm)
{
    return tamsel::M_colsort<double>(block, m, n, perm);
}

extern "C" void M_mvf(float** A, const float* x, int m, int n, float* y)
{
    tamsel::M_mv<float>(A, x, m, n, y);
}

extern "C" void M_mvd(double** A, const double* x, int m, int n, double* y)
{
    tamsel::M_mv<double>(A, x, m, n, y);
}

extern "C" void M_mtvf(float** A, const float* x, int m, int n, float* y)
{
    tamsel::M_mtv<float>(A, x, m, n, y);
}

extern "C" void M_mtvd(double** A, const double* x, int m, int n, double* y)
{
    tamsel::M_mtv<double>(A, x, m, n, y);
}

extern "C" void M_smvf(float** S, const float* x, int n, float* y)
{
    tamsel::M_smv<float>(S, x, n, y);
}

extern "C" void M_smvd(double** S, const double* x, int n, double* y)
{
    tamsel::M_smv<double>(S, x, n, y);
}

// With mode 2 this writes y = b - A x.
extern "C" void M_ltvf(float** A, const float* x, const float* b, int m, int n, int mode, float* y)
{
    tamsel::M_ltv<float>(A, x, b, m, n, mode, y);
}

extern "C" void M_ltvd(double** A, const double* x, const double* b, int m, int n, int mode,
                       double* y)
{
    tamsel::M_ltv<double>(A, x, b, m, n, mode, y);
}

// The void products write a separate C. The int-returning forms such as M_mmb take no C; in
// matrix_test.cpp M_mmb replaces B with A B and returns 0.
extern "C" void M_mmf(float** A, float** B, int m, int n, int p, float** C)
{
    tamsel::M_mm<float>(A, B, m, n, p, C);
}

extern "C" void M_mmd(double** A, double** B, int m, int n, int p, double** C)
{
    tamsel::M_mm<double>(A, B, m, n, p, C);
}

extern "C" int M_mmbf(float** A, float** B, int m, int n, int p)
{
    return tamsel::M_mmb<float>(A, B, m, n, p);
}

extern "C" int M_mmbd(double** A, double** B, int m, int n, int p)
{
    return tamsel::M_mmb<double>(A, B, m, n, p);
}

extern "C" void M_mtmf(float** A, float** B, int m, int n, int p, float** C)
{
    tamsel::M_mtm<float>(A, B, m, n, p, C);
}

extern "C" void M_mtmd(double** A, double** B, int m, int n, int p, double** C)
{
    tamsel::M_mtm<double>(A, B, m, n, p, C);
}

extern "C" int M_mtmbf(float** A, float** B, int m, int n, int p)
{
    return tamsel::M_mtmb<float>(A, B, m, n, p);
}

extern "C" int M_mtmbd(double** A, double** B, int m, int n, int p)
{
    return tamsel::M_mtmb<double>(A, B, m, n, p);
}

extern "C" void M_mmtf(float** A, float** B, int m, int n, int p, float** C)
{
    tamsel::M_mmt<float>(A, B, m, n, p, C);
}

extern "C" void M_mmtd(double** A, double** B, int m, int n, int p, double** C)
{
    tamsel::M_mmt<double>(A, B, m, n, p, C);
}

extern "C" int M_mmtbf(float** A, float** B, int m, int n, int p)
{
    return tamsel::M_mmtb<float>(A, B, m, n, p);
}

extern "C" int M_mmtbd(double** A, double** B, int m, int n, int p)
{
    return tamsel::M_mmtb<double>(A, B, m, n, p);
}

extern "C" void M_mmtsf(float** A, int m, int n, float** S)
{
    tamsel::M_mmts<float>(A, m, n, S);
}

extern "C" void M_mmtsd(double** A, int m, int n, double** S)
{
    tamsel::M_mmts<double>(A, m, n, S);
}

extern "C" void M_mtmsf(float** A, int m, int n, float** S)
{
    tamsel::M_mtms<float>(A, m, n, S);
}

extern "C" void M_mtmsd(double** A, int m, int n, double** S)
{
    tamsel::M_mtms<double>(A, m, n, S);
}

extern "C" void M_smmf(float** S, float** B, int n, int p, float** C)
{
    tamsel::M_smm<float>(S, B, n, p, C);
}

extern "C" void M_smmd(double** S, double** B, int n, int p, double** C)
{
    tamsel::M_smm<double>(S, B, n, p, C);
}

extern "C" int M_smmaf(float** S, float** B, int n, int p)
{
    return tamsel::M_smma<float>(S, B, n, p);
}

extern "C" int M_smmad(double** S, double** B, int n, int p)
{
    return tamsel::M_smma<double>(S, B, n, p);
}

extern "C" void M_msmf(float** A, float** S, int n, int m, float** C)
{
    tamsel::M_msm<float>(A, S, n, m, C);
}

extern "C" void M_msmd(double** A, double** S, int n, int m, double** C)
{
    tamsel::M_msm<double>(A, S, n, m, C);
}

extern "C" void M_smtmf(float** S, float** A, int n, int p, float** C)
{
    tamsel::M_smtm<float>(S, A, n, p, C);
}

extern "C" void M_smtmd(double** S, double** A, int n, int p, double** C)
{
    tamsel::M_smtm<double>(S, A, n, p, C);
}

extern "C" int M_smtmaf(float** S, float** A, int n, int p)
{
    return tamsel::M_smtma<float>(S, A, n, p);
}

extern "C" int M_smtmad(double** S, double** A, int n, int p)
{
    return tamsel::M_smtma<double>(S, A, n, p);
}

extern "C" void M_tmsmf(float** A, float** S, int n, int p, float** C)
{
    tamsel::M_tmsm<float>(A, S, n, p, C);
}

extern "C" void M_tmsmd(double** A, double** S, int n, int p, double** C)
{
    tamsel::M_tmsm<double>(A, S, n, p, C);
}

extern "C" void M_smsmf(float** S1, float** S2, int n, float** C)
{
    tamsel::M_smsm<float>(S1, S2, n, C);
}

extern "C" void M_smsmd(double** S1, double** S2, int n, double** C)
{
    tamsel::M_smsm<double>(S1, S2, n, C);
}

// Both M_uu and M_uuu are checked only on the upper triangle; M_uuu has no W and overwrites V.
extern "C" void M_uuf(float** U, float** V, int n, float** W)
{
    tamsel::M_uu<float>(U, V, n, W);
}

extern "C" void M_uud(double** U, double** V, int n, double** W)
{
    tamsel::M_uu<double>(U, V, n, W);
}

extern "C" int M_uuuf(float** U, float** V, int n)
{
    return tamsel::M_uuu<float>(U, V, n);
}

extern "C" int M_uuud(double** U, double** V, int n)
{
    return tamsel::M_uuu<double>(U, V, n);
}

// matrix_test.cpp checks S only on its upper triangle; M_utuu and M_uutu replace U itself and
// return 0.
extern "C" void M_utuf(float** U, int n, float** S)
{
    tamsel::M_utu<float>(U, n, S);
}

extern "C" void M_utud(double** U, int n, double** S)
{
    tamsel::M_utu<double>(U, n, S);
}

extern "C" int M_utuuf(float** U, int n)
{
    return tamsel::M_utuu<float>(U, n);
}

extern "C" int M_utuud(double** U, int n)
{
    return tamsel::M_utuu<double>(U, n);
}

extern "C" void M_uutf(float** U, int n, float** S)
{
    tamsel::M_uut<float>(U, n, S);
}

extern "C" void M_uutd(double** U, int n, double** S)
{
    tamsel::M_uut<double>(U, n, S);
}

extern "C" int M_uutuf(float** U, int n)
{
    return tamsel::M_uutu<float>(U, n);
}

extern "C" int M_uutud(double** U, int n)
{
    return tamsel::M_uutu<double>(U, n);
}

extern "C" void M_umf(float** U, float** B, int n, int p, float** C)
{
    tamsel::M_um<float>(U, B, n, p, C);
}

extern "C" void M_umd(double** U, double** B, int n, int p, double** C)
{
    tamsel::M_um<double>(U, B, n, p, C);
}

extern "C" int M_umaf(float** U, float** B, int n, int p)
{
    return tamsel::M_uma<float>(U, B, n, p);
}

extern "C" int M_umad(double** U, double** B, int n, int p)
{
    return tamsel::M_uma<double>(U, B, n, p);
}

extern "C" void M_utmf(float** U, float** B, int n, int p, float** C)
{
    tamsel::M_utm<float>(U, B, n, p, C);
}

extern "C" void M_utmd(double** U, double** B, int n, int p, double** C)
{
    tamsel::M_utm<double>(U, B, n, p, C);
}

extern "C" int M_utmaf(float** U, float** B, int n, int p)
{
    return tamsel::M_utma<float>(U, B, n, p);
}

extern "C" int M_utmad(double** U, double** B, int n, int p)
{
    return tamsel::M_utma<double>(U, B, n, p);
}

extern "C" void M_muf(float** A, float** U, int n, int m, float** C)
{
    tamsel::M_mu<float>(A, U, n, m, C);
}

extern "C" void M_mud(double** A, double** U, int n, int m, double** C)
{
    tamsel::M_mu<double>(A, U, n, m, C);
}

extern "C" void M_mutf(float** A, float** U, int n, int m, float** C)
{
    tamsel::M_mut<float>(A, U, n, m, C);
}

extern "C" void M_mutd(double** A, double** U, int n, int m, double** C)
{
    tamsel::M_mut<double>(A, U, n, m, C);
}

extern "C" void M_mtuf(float** A, float** U, int n, int p, float** C)
{
    tamsel::M_mtu<float>(A, U, n, p, C);
}

extern "C" void M_mtud(double** A, double** U, int n, int p, double** C)
{
    tamsel::M_mtu<double>(A, U, n, p, C);
}

// These inverse routines are void, so unlike M_tinv they cannot return a code for a zero diagonal.
extern "C" void M_invtf(float** U, float** B, int n, int p)
{
    tamsel::M_invt<float>(U, B, n, p);
}

extern "C" void M_invtd(double** U, double** B, int n, int p)
{
    tamsel::M_invt<double>(U, B, n, p);
}

extern "C" void M_invutmf(float** U, float** B, int n, int p)
{
    tamsel::M_invutm<float>(U, B, n, p);
}

extern "C" void M_invutmd(double** U, double** B, int n, int p)
{
    tamsel::M_invutm<double>(U, B, n, p);
}

extern "C" void M_invuuf(float** U, float** B, int n)
{
    tamsel::M_invuu<float>(U, B, n);
}

extern "C" void M_invuud(double** U, double** B, int n)
{
    tamsel::M_invuu<double>(U, B, n);
}

extern "C" void M_invuf(float** U, float** X, int n)
{
    tamsel::M_invu<float>(U, X, n);
}

extern "C" void M_invud(double** U, double** X, int n)
{
    tamsel::M_invu<double>(U, X, n);
}

// Inverts U in place; matrix_test.cpp expects 0 on success, 2 when the second diagonal element is
// zero, and the part below the diagonal left zero.
extern "C" int M_tinvf(float** U, int n)
{
    return tamsel::M_tinv<float>(U, n);
}

extern "C" int M_tinvd(double** U, int n)
{
    return tamsel::M_tinv<double>(U, n);
}

// The tests expect -1 for an all-zero matrix, 2 for three columns of rank two, and 0 for full
// rank. With extra = 1, the squares of the trailing column's entries below row n add up to the
// residual.
extern "C" int M_qrdf(float** A, int m, int n, int extra, int* perm)
{
    return tamsel::M_qrd<float>(A, m, n, extra, perm);
}

extern "C" int M_qrdd(double** A, int m, int n, int extra, int* perm)
{
    return tamsel::M_qrd<double>(A, m, n, extra, perm);
}

// p right-hand sides follow the n columns of A, and the solution replaces them.
extern "C" int M_qrdeqf(float** A, int n, int p)
{
    return tamsel::M_qrdeq<float>(A, n, p);
}

extern "C" int M_qrdeqd(double** A, int n, int p)
{
    return tamsel::M_qrdeq<double>(A, n, p);
}

// det is double* in both twins, so a float determinant is reported in double. The tests expect 0
// with det -1 for a swap matrix, and 1 with det 0 for a singular one.
extern "C" int M_invGJf(float** A, int n, double* det)
{
    return tamsel::M_invGJ<float>(A, n, det);
}

extern "C" int M_invGJd(double** A, int n, double* det)
{
    return tamsel::M_invGJ<double>(A, n, det);
}

// The tests expect 0 and the identity factor for the identity, -1 for n = 1, 1 for the zero
// matrix, and 2 when the second pivot vanishes.
extern "C" int M_cholf(float** S, int n, float** U)
{
    return tamsel::M_chol<float>(S, n, U);
}

extern "C" int M_chold(double** S, int n, double** U)
{
    return tamsel::M_chol<double>(S, n, U);
}

extern "C" int M_choleqf(float** S, float** B, int n, int p, float** U)
{
    return tamsel::M_choleq<float>(S, B, n, p, U);
}

extern "C" int M_choleqd(double** S, double** B, int n, int p, double** U)
{
    return tamsel::M_choleq<double>(S, B, n, p, U);
}

// X receives the inverse in its upper triangle; M_invs below instead replaces S with its inverse.
extern "C" int M_cholinvf(float** S, int n, float** U, float** X)
{
    return tamsel::M_cholinv<float>(S, n, U, X);
}

extern "C" int M_cholinvd(double** S, int n, double** U, double** X)
{
    return tamsel::M_cholinv<double>(S, n, U, X);
}

extern "C" int M_invsf(float** S, int n, float** U)
{
    return tamsel::M_invs<float>(S, n, U);
}

extern "C" int M_invsd(double** S, int n, double** U)
{
    return tamsel::M_invs<double>(S, n, U);
}
// Returns 0 on success with the solution in the first n entries of column n and the residual sum
// of squares in res. For an underdetermined system the tests expect res = 0 and at least one zero
// unknown.
extern "C" int Ls_f(float** A, int m, int n, float* res)
{
    return tamsel::Ls_<float>(A, m, n, res);
}

extern "C" int Ls_d(double** A, int m, int n, double* res)
{
    return tamsel::Ls_<double>(A, m, n, res);
}
