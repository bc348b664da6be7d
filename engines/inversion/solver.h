// The solver driver: one run from a control record to a solution file.
#pragma once

#include "engines/inversion/cell_file.h"
#include "engines/inversion/control_record.h"
#include "engines/inversion/fix_file.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace yembo
{

inline constexpr int kRayLimit = 1000000;

// The caller's memory of one run: the work space (32-bit words, word 0 unused) and the three
// per-ray arrays.
struct RunMemory {
    float* words = nullptr;
    std::int64_t wordCount = 0;
    RayScratch scratch;
};

// Number of per-cell vectors the work space must hold for a run of this kind.
int WorkspaceVectors(bool leastSquares, bool fixFile, bool intervals, bool image);

class InversionRun
{
  public:
    InversionRun(unsigned char* record, const RunMemory& memory);
    ~InversionRun();

    // Runs the whole driver and writes the outcome back into the record. Throws only
    // OutOfMemory and StopRequested. The cell file stays open until the run is destroyed.
    void Run();

    // What the run found, for inspection after Run().
    const CellHeader& header() const { return header_; }
    std::int64_t cells() const { return n_; }
    const float* solution() const { return x_; }
    const float* startVelocity() const { return w_; }
    bool covered(std::int64_t cell) const;
    double scale() const { return s_; }
    double lambda() const { return lambda_; }
    int raysUsed() const { return used_; }
    double startObjective() const { return startObjective_; }
    double endObjective() const { return endObjective_; }
    int iterations() const { return iterations_; }
    int activeSetRounds() const { return rounds_; }
    double firstScanSeconds() const { return firstScanSeconds_; }
    double solveSeconds() const { return solveSeconds_; }
    const RunOutcome& outcome() const { return outcome_; }
    // out := M u on the free cells (0 on fixed ones), after a run that reached the solve.
    void ApplyNormalOperator(const float* u, float* out) { MultiplyM(u, out); }
    bool cellFree(std::int64_t c) const { return Free(c); }

  private:
    void Drive();
    void LayOutWorkspace(bool image);
    void FirstScan();
    void SetIntervalBounds();
    void ReadImage();
    void RayPass();
    void BackProjection();
    void LeastSquares();
    void Solve();
    bool ActiveSetStep();
    double EndObjective();
    // Visits the first `count` used rays as read from the file.
    template <class F> void ReadUsedRays(int count, F&& visit);
    // Visits every used ray: those before firstStored_ from the file, then the store.
    template <class F> void ForEachRay(F&& f);
    void MultiplyM(const float* u, float* out);
    void ApplyR(const float* u, float* out);
    void Residual(float* rho);
    bool Used(const Ray& ray) const;
    bool Free(std::int64_t c) const;
    void StoreRay(const Ray& ray);

    unsigned char* record_;
    RunMemory memory_;
    RunSettings settings_;
    RunOutcome outcome_;
    CellHeader header_;
    std::unique_ptr<CellFile> cellFile_;
    FixSettings fix_;
    std::vector<std::uint8_t> region_;
    std::vector<std::uint8_t> state_;
    std::int64_t n_ = 0;
    bool backProjection_ = false;
    bool intervals_ = false;

    // Per-cell vectors in the work space.
    float* w_ = nullptr;
    float* x_ = nullptr;
    float* b_ = nullptr;
    float* d_ = nullptr;
    float* rho_ = nullptr;
    float* p_ = nullptr;
    float* q_ = nullptr;
    float* best_ = nullptr;
    float* coverage_ = nullptr; // back projection: ray length per cell
    float* sum_ = nullptr;      // back projection with fixed cells
    float* fixedVelocity_ = nullptr;
    float* lo_ = nullptr;
    float* hi_ = nullptr;
    float* image_ = nullptr;
    std::int64_t storeStart_ = 0;
    std::int64_t storeEnd_ = 0;
    std::int64_t storeUsed_ = 0;
    std::int64_t storeWordsNeeded_ = 0;
    int firstStored_ = 0; // used rays before this index are re-read from the file

    double s_ = 0, lambda_ = 0, vol_ = 0;
    double axisWeight_[3] = {0, 0, 0};
    double regularDiagonal_ = 0;
    int used_ = 0;
    double startObjective_ = 0, endObjective_ = 0;
    std::int64_t free_ = 0;
    int limit_ = 0, patience_ = 0;
    int iterations_ = 0;
    int rounds_ = 0;
    double firstScanSeconds_ = 0;
    double solveSeconds_ = 0;
};

} // namespace yembo
