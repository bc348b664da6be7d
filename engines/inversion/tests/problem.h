// Synthetic straight rays through a small grid and the dense normal equations built from
// their definition, as the reference for the solver's tests.
#pragma once

#include "engines/inversion/solver.h"
#include "engines/inversion/tests/fixtures.h"

#include <memory>
#include <vector>

namespace yembotest
{

struct DenseRay {
    std::vector<int> cells; // 0-based
    std::vector<double> t;  // time in each cell, as decoded from the codes
    double time = 0;
};

struct Problem {
    CellSpec layout;
    std::vector<DenseRay> rays;
    int cells() const { return layout.nx * layout.ny * layout.nz; }
};

// `count` straight rays between random points on different sides of the grid, slowness
// 1/1000 s per metre, residuals from `xTrue` by the forward relation r = sum t x.
Problem StraightRays(int nx, int ny, int count, unsigned seed, const std::vector<double>& xTrue);
// Puts residuals computed from `x` into the problem (file and dense copy).
void SetResiduals(Problem& p, const std::vector<double>& x, double sign = 1.0);

// Dense M and b of the regularised normal equations for method 0, 1 or 2.
struct Dense {
    int n = 0;
    std::vector<double> M; // row-major n x n
    std::vector<double> b;
    double lambda = 0;
};
Dense Assemble(const Problem& p, int method, double alpha, double evenning = 10.0);
// Solves M x = b with the cells in `fixed` held at their values.
std::vector<double> DenseSolve(const Dense& d, const std::vector<int>& fixed,
                               const std::vector<double>& fixedValues);
// Bounded solve: minimises x'Mx/2 - b'x with lo <= x <= hi.
std::vector<double> BoxSolve(const Dense& d, const std::vector<double>& lo,
                             const std::vector<double>& hi);

// A run with memory of its own, so tests can look inside after it ended.
struct Harness {
    std::vector<float> words;
    std::vector<std::int16_t> codes;
    std::vector<std::int32_t> cells;
    std::vector<float> times;
    std::unique_ptr<yembo::InversionRun> run;
    Harness(std::vector<unsigned char>& record, std::int64_t wordCount = 1 << 20);
    std::vector<double> x() const;
};

double MaxAbs(const std::vector<double>& v);
double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b);

} // namespace yembotest
