// The field's innermost loop: the least time through an edge's subdivision points, for
// several targets at a time. On x86-64 they run on the widest vector unit the
// machine has; square root and division are exactly rounded on every unit and contraction
// is off, so each value is the one the plain loop gives, whatever unit computes it.
#include <algorithm>
#include <cmath>

#include "engines/forward/detail/field_kernels.h"
#include "engines/forward/detail/field_math.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_X86_KERNELS 1
#endif

namespace qvdps
{

namespace
{

// The plain loops: the reference the vector ones follow value for value.
void MinTimesPlain(const float* t, const float* x, const float* z, int n, const float* tx,
                   const float* tz, int m, double v, double* out)
{
    for (int j = 0; j < m; ++j) {
        const double xd = tx[j], zd = tz[j];
        double best = kInf;
        for (int i = 0; i < n; ++i) {
            const double dx = x[i] - xd;
            const double dz = z[i] - zd;
            const double c = t[i] + std::sqrt(dx * dx + dz * dz) / v;
            best = c < best ? c : best;
        }
        out[j] = best;
    }
}

#ifdef QV_X86_KERNELS

// The least of two lanes as the plain loop takes it: a < b ? a : b.
inline double LeastOf(double a, double b)
{
    return a < b ? a : b;
}

// Two lanes at a time (every x86-64 machine). Blocks overlap at the end: a point taken twice
// gives the same candidate twice and leaves the least unchanged.
void MinTimesSse2(const float* t, const float* x, const float* z, int n, const float* tx,
                  const float* tz, int m, double v, double* out)
{
    const __m128d vv = _mm_set1_pd(v);
    for (int j = 0; j < m; ++j) {
        const __m128d xd = _mm_set1_pd(tx[j]), zd = _mm_set1_pd(tz[j]);
        __m128d best = _mm_set1_pd(kInf);
        for (int i = 0;; i += 2) {
            if (i + 2 > n)
                i = n - 2;
            const __m128d px = _mm_cvtps_pd(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + i))));
            const __m128d pz = _mm_cvtps_pd(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(z + i))));
            const __m128d pt = _mm_cvtps_pd(
                _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + i))));
            const __m128d dx = _mm_sub_pd(px, xd), dz = _mm_sub_pd(pz, zd);
            const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dz, dz)));
            const __m128d c = _mm_add_pd(pt, _mm_div_pd(d, vv));
            best = _mm_min_pd(c, best); // c < best ? c : best, lane by lane
            if (i + 2 >= n)
                break;
        }
        double lanes[2];
        _mm_storeu_pd(lanes, best);
        out[j] = LeastOf(lanes[1], lanes[0]);
    }
}

__attribute__((target("avx2"))) void MinTimesAvx2(const float* t, const float* x, const float* z,
                                                  int n, const float* tx, const float* tz, int m,
                                                  double v, double* out)
{
    const __m256d vv = _mm256_set1_pd(v);
    for (int j = 0; j < m; ++j) {
        const __m256d xd = _mm256_set1_pd(tx[j]), zd = _mm256_set1_pd(tz[j]);
        __m256d best = _mm256_set1_pd(kInf);
        for (int i = 0;; i += 4) {
            if (i + 4 > n)
                i = n - 4;
            const __m256d px = _mm256_cvtps_pd(_mm_loadu_ps(x + i));
            const __m256d pz = _mm256_cvtps_pd(_mm_loadu_ps(z + i));
            const __m256d pt = _mm256_cvtps_pd(_mm_loadu_ps(t + i));
            const __m256d dx = _mm256_sub_pd(px, xd), dz = _mm256_sub_pd(pz, zd);
            const __m256d d =
                _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dz, dz)));
            const __m256d c = _mm256_add_pd(pt, _mm256_div_pd(d, vv));
            best = _mm256_min_pd(c, best);
            if (i + 4 >= n)
                break;
        }
        double lanes[4];
        _mm256_storeu_pd(lanes, best);
        out[j] = LeastOf(LeastOf(lanes[3], lanes[2]), LeastOf(lanes[1], lanes[0]));
    }
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif

} // namespace

void MinTimesViaPoints(const float* t, const float* x, const float* z, int n, const float* tx,
                       const float* tz, int m, double v, double* out)
{
#ifdef QV_X86_KERNELS
    if (n >= 4 && HasAvx2())
        return MinTimesAvx2(t, x, z, n, tx, tz, m, v, out);
    if (n >= 2)
        return MinTimesSse2(t, x, z, n, tx, tz, m, v, out);
#endif
    MinTimesPlain(t, x, z, n, tx, tz, m, v, out);
}

} // namespace qvdps
