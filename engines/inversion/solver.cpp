/*
 * Runs one inversion described by the control record and answers in it. Drive reads the settings
 * and cell file header and carves the caller's float workspace into per-cell vectors followed by a
 * ray store. It scans the rays for the time scale and starting objective, then applies bounds, fix
 * file and image. RayPass builds the right-hand side and preconditioner, or the back-projection
 * sums, while keeping the rays that fit in the store. The solve is back projection or
 * preconditioned conjugate gradients under an optional active set; the solution file comes last.
 */
#include "engines/inversion/solver.h"

#include "engines/inversion/image_file.h"
#include "engines/inversion/progress.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/solution_file.h"
#include "engines/inversion/yembo.h"
#include "platform/os/byte_io.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace yembo
{

namespace
{

constexpr double kPi = 3.14159265358979323846;
// Residuals and steps below this are treated as exact zeros.
constexpr double kTiny = 1e-15;

// Bits of state_: fixed by the fix file; held at a bound in the current active set; crossed by a
// used ray; and the previous round's bound bit, kept to tell whether the set changed.
constexpr std::uint8_t kFixedByFile = 1;
constexpr std::uint8_t kAtBound = 2;
constexpr std::uint8_t kCovered = 4;
constexpr std::uint8_t kWasAtBound = 8;

// Any allocation failure becomes OutOfMemory, which ends the whole call instead of setting a
// record result.
template <class T> void ResizeOrThrow(std::vector<T>& v, std::int64_t n, T value)
{
    try {
        v.assign(static_cast<std::size_t>(n), value);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory{};
    } catch (const std::length_error&) {
        throw OutOfMemory{};
    }
}

// Bit copies between float and int32 let the ray store keep the first cell, the count and the
// packed codes in float words.
std::int32_t AsWord(float f)
{
    return std::bit_cast<std::int32_t>(f);
}
float AsFloat(std::int32_t w)
{
    return std::bit_cast<float>(w);
}

// Words one ray takes in the store: scale, first cell, residual, time, code count, the weight
// when rays carry one, and the codes two to a word.
std::int64_t StoreWords(int codes, bool weights)
{
    // Example: 7 codes without weights take 5 + 4 = 9 words.
    return 5 + (weights ? 1 : 0) + (codes + 1) / 2;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Example: least squares with a fix file and intervals takes 8 + 1 + 2 = 11 vectors; back
// projection with a fix file takes 3 + 1 + 1 = 5.
int WorkspaceVectors(bool leastSquares, bool fixFile, bool intervals, bool image)
{
    // Least squares: start velocity, x, right-hand side, preconditioner, residual, direction,
    // product and the best iterate. Back projection: start velocity, x and coverage.
    int count = leastSquares ? 8 : 3;
    if (fixFile)
        count += 1; // fixed velocities
    if (fixFile && !leastSquares)
        count += 1; // back-projection sums kept apart from the fixed values
    if (intervals)
        count += 2; // lower and upper bounds
    if (image)
        count += 1;
    return count;
}

InversionRun::InversionRun(unsigned char* record, const RunMemory& memory)
    : record_(record), memory_(memory)
{
}

InversionRun::~InversionRun() = default;

bool InversionRun::covered(std::int64_t cell) const
{
    return (state_[cell] & kCovered) != 0;
}

// Only free cells move in a solve; MultiplyM zeroes the rows of the others.
bool InversionRun::Free(std::int64_t c) const
{
    return (state_[c] & (kFixedByFile | kAtBound)) == 0;
}

bool InversionRun::Used(const Ray& ray) const
{
    // Example: time 100 and fraction 0.05 accept residuals up to 5 in size.
    return !settings_.thresholdOn ||
           double(ray.time) * settings_.thresholdFraction >= std::fabs(double(ray.residual));
}

void InversionRun::Run()
{
    outcome_ = RunOutcome{};
    // Read straight from the record first, so the flag is echoed even when reading the control
    // record fails.
    outcome_.echoFlag = ReadYesNo(record_ + record::kEchoFlag) == 1;
    // Only RunFailure is caught; OutOfMemory and StopRequested leave Run without WriteOutcome.
    try {
        Drive();
    } catch (const RunFailure& f) {
        outcome_.code = f.code;
        outcome_.detail = f.detail;
        if (!f.shortText.empty())
            outcome_.shortText = f.shortText;
        if (!f.fileText.empty())
            outcome_.fileText = f.fileText;
        if (!f.titleText.empty())
            outcome_.titleText = f.titleText;
    }
    WriteOutcome(record_, outcome_);
}

void InversionRun::Drive()
{
    settings_ = ReadControlRecord(record_);
    outcome_.echoFlag = settings_.echoFlag;
    backProjection_ = settings_.method == -1;
    cellFile_ = std::make_unique<CellFile>(settings_.cellFile);
    try {
        // A workspace too small for the header is re-raised as the raised code when the settings
        // ask for it; other failures pass unchanged.
        header_ = cellFile_->ReadHeader(settings_.dimension, memory_.wordCount);
    } catch (const RunFailure& f) {
        if (f.code == result::kWorkspaceTooSmall)
            Fail(result::Raised(result::kWorkspaceTooSmall, settings_.raisedWorkspaceCodes));
        throw;
    }
    n_ = header_.cells();
    if (header_.layeredModel() && settings_.fixFlag)
        Fail(result::kLayeredModelWithFixFile);
    // Layered starting models are not built by this library; only the packed grid model is.
    if (header_.modelKind != -1)
        Fail(result::kBadCellFile, cell_header::kModelKind, settings_.cellFile);
    // Any negative constraint kind means interval bounds, which add two vectors to the layout.
    intervals_ = settings_.constraintKind < 0;
    LayOutWorkspace(false);
    // The first layout has no image vector; w_ is read before any bound or fixed value is derived
    // from it.
    ResizeOrThrow(state_, n_, std::uint8_t(0));
    cellFile_->ReadModel(header_, w_);

    const CellHeader& h = header_;
    const double lx = double(h.x1) - h.x0, ly = double(h.y1) - h.y0, lz = double(h.z1) - h.z0;
    // An axis of one cell has no spacing of its own; it counts with unit thickness.
    const double step[3] = {h.nx > 1 || h.dx > 0 ? h.dx : 1.0, h.ny > 1 || h.dy > 0 ? h.dy : 1.0,
                            h.nz > 1 || h.dz > 0 ? h.dz : 1.0};
    vol_ = step[0] * step[1] * step[2];
    for (int a = 0; a < 3; ++a)
        axisWeight_[a] = vol_ / (step[a] * step[a]);
    // Squared grid diagonal in cell steps, at least 1: 101 x 51 x 1 cells give 100² + 50² = 12500.
    const double diagonals =
        std::max(1.0, double(h.nx - 1) * (h.nx - 1) + double(h.ny - 1) * (h.ny - 1) +
                          double(h.nz - 1) * (h.nz - 1));

    auto started = std::chrono::steady_clock::now();
    FirstScan();
    firstScanSeconds_ = SecondsSince(started);

    if (settings_.constraintKind > 0) {
        const int counts[3] = {h.nx, h.ny, h.nz};
        const float origin[3] = {h.x0, h.y0, h.z0};
        const float spacing[3] = {h.dx, h.dy, h.dz};
        // Each coordinate becomes the 1-based index trunc((c - origin) / spacing + 1.5). With
        // origin 0, spacing 10 and c 24 that is trunc(3.9) = 3; an axis of one cell takes 1.
        for (int a = 0; a < 3; ++a) {
            double i = 1;
            if (counts[a] >= 2)
                i = std::trunc((settings_.constraint[a] - origin[a]) / spacing[a] + 1.5);
            if (!(i >= 1 && i <= counts[a]))
                Fail(result::kConstraintOutsideGrid);
        }
        // Point constraints have no settled meaning; they are refused rather than guessed.
        Fail(result::kRecordInvalid, 0, {}, "{#2_in}.tmp");
    }
    if (intervals_)
        SetIntervalBounds();

    if (settings_.fixFlag) {
        // Cleared first, so cells the file does not name stay unfixed.
        std::fill(fixedVelocity_, fixedVelocity_ + n_, 0.0f);
        ReadFixFile(settings_.fixFile, settings_.dimension, n_, fixedVelocity_, region_, fix_);
        for (std::int64_t c = 0; c < n_; ++c)
            if (fixedVelocity_[c] > 0) {
                state_[c] |= kFixedByFile;
                // Example: w 2000 fixed at 2500 gives x = -0.2.
                x_[c] = static_cast<float>(double(w_[c]) / fixedVelocity_[c] - 1.0);
            }
        // Back projection then works in coverage_ and sum_, which the least-squares layout places
        // on b_ and d_.
        if (fix_.racor)
            backProjection_ = true;
        if (fix_.image != ImageKind::None) {
            // The second layout appends the image vector and does not clear x_, so the fixed
            // values just set survive.
            LayOutWorkspace(true);
            ReadImage();
        }
    }
    free_ = 0;
    for (std::int64_t c = 0; c < n_; ++c)
        free_ += Free(c) ? 1 : 0;

    const double alpha = std::fabs(settings_.alpha);
    // For methods other than 0, lambda_ also carries the squared box diagonal over the diagonal in
    // steps. With equal steps that is one step squared: 101 x 51 cells of 10 give 1250000 / 12500
    // = 100.
    if (settings_.method == 0)
        lambda_ = s_ * s_ * alpha / (vol_ * 2 * kPi);
    else
        lambda_ = (lx * lx + ly * ly + lz * lz) * s_ * s_ * alpha / (vol_ * 2 * kPi * diagonals);
    const double e = settings_.evenning;
    // The factor weighs x, and y only in three dimensions, so the section's elevation axis keeps
    // its weight.
    axisWeight_[0] *= e;
    if (settings_.dimension == 3)
        axisWeight_[1] *= e;
    // regularDiagonal_ is R's diagonal for an interior cell. Method 0 uses vol_; the others use
    // twice the weight of each axis longer than one cell, so weights 0.5 and 2 give 5.
    if (settings_.method == 0) {
        regularDiagonal_ = vol_;
    } else {
        regularDiagonal_ = 0;
        const int counts[3] = {h.nx, h.ny, h.nz};
        for (int a = 0; a < 3; ++a)
            if (counts[a] > 1)
                regularDiagonal_ += 2 * axisWeight_[a];
    }

    // RayPass divides by lambda_ and starts d_ from regularDiagonal_, so both must be set first.
    RayPass();
    started = std::chrono::steady_clock::now();
    if (backProjection_)
        BackProjection();
    else
        LeastSquares();
    solveSeconds_ = SecondsSince(started);

    // With a point constraint, or under the ray-coverage option where x holds coverage, 0 is
    // written instead.
    endObjective_ = settings_.constraintKind <= 0 && !fix_.racor ? EndObjective() : 0.0;

    // Gaps are filled only in this copy; state_ keeps the rays' own coverage.
    std::vector<std::uint8_t> coveredCells(static_cast<std::size_t>(n_));
    for (std::int64_t c = 0; c < n_; ++c)
        coveredCells[c] = (state_[c] & kCovered) ? 1 : 0;
    if (fix_.crocr)
        FillColumnGaps(header_, coveredCells);

    SolutionContent content;
    content.header = &header_;
    content.startVelocity = w_;
    content.solution = x_;
    content.covered = &coveredCells;
    content.fixName = settings_.fixFile;
    content.solutionName = settings_.solutionFile;
    content.fixFlag = settings_.fixFlag;
    content.thresholdFlag = settings_.thresholdOn;
    content.method = settings_.method;
    content.accuracy = settings_.accuracy;
    content.alpha = settings_.alpha;
    content.constraintKind = settings_.constraintKind;
    std::copy(settings_.constraint, settings_.constraint + 3, content.constraint);
    content.thresholdPercent = settings_.thresholdPercent;
    content.raysUsed = used_;
    content.objectiveBefore = static_cast<float>(startObjective_);
    content.objectiveAfter = static_cast<float>(endObjective_);
    WriteSolutionFile(content);
}

void InversionRun::LayOutWorkspace(bool image)
{
    const bool leastSquares = settings_.method >= 0;
    const int vectors = WorkspaceVectors(leastSquares, settings_.fixFlag, intervals_, image);
    // Word 0 is left out: n 1000 with 11 vectors needs 11001 words. The ray store takes whatever
    // follows the last vector.
    const std::int64_t need = 1 + vectors * n_;
    if (need > memory_.wordCount)
        Fail(result::Raised(result::kWorkspaceTooSmall, settings_.raisedWorkspaceCodes));
    float* next = memory_.words + 1;
    auto take = [&]() {
        float* v = next;
        next += n_;
        return v;
    };
    // The layout is the same with and without the image vector, which comes last.
    w_ = take();
    x_ = take();
    if (leastSquares) {
        b_ = take(), d_ = take(), rho_ = take(), p_ = take(), q_ = take(), best_ = take();
        // Should the fix file switch the run to back projection, these two serve it.
        coverage_ = b_;
        sum_ = d_;
    } else {
        coverage_ = take();
        // Without a fix file the sums accumulate in x_ itself; with one they get their own vector,
        // so x_ keeps the fixed values.
        sum_ = x_;
    }
    if (settings_.fixFlag) {
        fixedVelocity_ = take();
        if (!leastSquares)
            sum_ = take();
    }
    if (intervals_)
        lo_ = take(), hi_ = take();
    if (image)
        image_ = take();
    storeStart_ = next - memory_.words;
    storeEnd_ = memory_.wordCount;
    if (!image)
        std::fill(x_, x_ + n_, 0.0f);
}

// Reads from the first ray record in file order, skipping records NextRay rejects and rays Used
// refuses, and hands at most count used rays to visit.
template <class F> void InversionRun::ReadUsedRays(int count, F&& visit)
{
    Ray ray;
    cellFile_->RewindToRays();
    int index = 0;
    for (int r = 0; r < header_.rayRecords && index < count; ++r) {
        if (!cellFile_->NextRay(header_, memory_.scratch, ray, settings_.raisedWorkspaceCodes))
            continue;
        if (!Used(ray))
            continue;
        ++index;
        visit(ray);
    }
}

// Visits the used rays in file order: the first firstStored_ are re-read from the file, the rest
// decoded from the store. ray.cells and ray.times point into shared scratch that the next ray
// overwrites.
template <class F> void InversionRun::ForEachRay(F&& visit)
{
    if (firstStored_ > 0)
        ReadUsedRays(firstStored_, visit);
    Ray ray;
    const RayScratch& scratch = memory_.scratch;
    const int nx = header_.nx, nxy = header_.nx * header_.ny;
    // Indexed by a code's top bits: 1 and 2 step along x, 3 and 4 along y, 5 and 6 along z, and 0
    // and 7 stay.
    const std::int32_t moves[8] = {0, -1, 1, -nx, nx, -nxy, nxy, 0};
    const bool weights = header_.rayWeights();
    for (std::int64_t at = storeStart_; at < storeUsed_;) {
        const float* s = memory_.words + at;
        ray.scale = s[0];
        ray.first = AsWord(s[1]);
        ray.residual = s[2];
        ray.time = s[3];
        ray.count = AsWord(s[4]);
        int k = 5;
        ray.weight = weights ? s[k++] : 1.0f;
        // Stored rays were checked when they were read; decode without the checks.
        std::int32_t cell = ray.first - 1;
        for (int i = 0; i < ray.count; ++i) {
            const std::uint32_t word = static_cast<std::uint32_t>(AsWord(s[k + i / 2]));
            const auto raw = static_cast<std::int16_t>(i % 2 == 0 ? word & 0xFFFF : word >> 16);
            // Example: 0x2005 with scale 0.5 moves one cell along +x and spends 2.5 there.
            const int code = raw < 0 ? -int(raw) : int(raw);
            cell += moves[code >> 12];
            scratch.cells[i] = cell;
            scratch.times[i] = static_cast<float>(code & 0xFFF) * ray.scale;
        }
        ray.cells = scratch.cells;
        ray.times = scratch.times;
        // Advances by the same count of words that StoreRay wrote.
        at += k + (ray.count + 1) / 2;
        visit(ray);
    }
}

void InversionRun::FirstScan()
{
    double sumTime = 0, sumTime2 = 0, sumResidual2 = 0;
    int used = 0;
    storeWordsNeeded_ = 0;
    // Asks for one ray beyond the limit, so more than kRayLimit used rays fails with the limit as
    // detail.
    ReadUsedRays(kRayLimit + 1, [&](const Ray& ray) {
        if (used == kRayLimit)
            Fail(result::Raised(result::kTooManyRays, settings_.raisedWorkspaceCodes), kRayLimit);
        ++used;
        sumTime += ray.time;
        sumTime2 += double(ray.time) * ray.time;
        sumResidual2 += double(ray.residual) * ray.residual;
        storeWordsNeeded_ += StoreWords(ray.count, header_.rayWeights());
    });
    // Two rays are the least, since the objective divides by used - 1.
    if (used <= 1)
        Fail(result::kTooFewRays);
    used_ = used;
    // Example: times 10 and 30 with residuals 1 and -1 give an rms time of 22.36 (alpha > 0) or a
    // mean of 20. Three rms residuals come to 3, so s_ is 22.36 or 20, and the start objective is
    // sqrt(2 / 1) = 1.41.
    const double timeScale = settings_.alpha > 0 ? std::sqrt(sumTime2 / used) : sumTime / used;
    s_ = std::max({timeScale, 3 * std::sqrt(sumResidual2 / used), 1e-15});
    startObjective_ = std::sqrt(sumResidual2 / (used - 1));
}

void InversionRun::SetIntervalBounds()
{
    const double p1 = settings_.constraint[0], p2 = settings_.constraint[1];
    // Kind -1 takes two positive velocities; any other negative kind takes two percentages above
    // -100.
    if (settings_.constraintKind == -1) {
        if (!(p1 > 0) || !(p2 > 0))
            Fail(result::kBadIntervalBounds);
    } else {
        if (!(p1 > -100) || !(p2 > -100))
            Fail(result::kBadIntervalBounds);
    }
    for (std::int64_t c = 0; c < n_; ++c) {
        double lower, upper;
        if (settings_.constraintKind == -1) {
            // x falls as the velocity rises: the lower velocity bounds x from above.
            upper = w_[c] / p1 - 1;
            lower = w_[c] / p2 - 1;
        } else {
            // A relative bound of p percent is the velocity w (1 + p / 100).
            upper = 1 / (1 + 0.01 * p1) - 1;
            lower = 1 / (1 + 0.01 * p2) - 1;
        }
        // Example: w 2000 with velocities 1500 and 2500 gives [-0.2, 0.333], and percentages -20
        // and 25 give [-0.2, 0.25] in every cell. A first parameter that is not the smaller
        // crosses the bounds and is refused.
        if (!(upper > lower))
            Fail(result::kBadIntervalBounds);
        lo_[c] = static_cast<float>(lower);
        hi_[c] = static_cast<float>(upper);
    }
}

void InversionRun::ReadImage()
{
    // Any kind other than Grid fills every cell with the fix file's constant velocity.
    if (fix_.image == ImageKind::Grid) {
        if (fix_.imageFile.empty())
            Fail(result::kBadTextLine, 0, settings_.fixFile);
        ReadGridImage(fix_.imageFile, header_, image_);
    } else {
        // A constant image without its velocity would weigh the regularisation by zero.
        if (!(fix_.imageVelocity >= 1e-30f))
            Fail(result::kBadTextLine, 0, settings_.fixFile);
        std::fill(image_, image_ + n_, fix_.imageVelocity);
    }
    // image_ ends as the ratio to the start velocity: 2500 on w 2000 gives 1.25.
    for (std::int64_t c = 0; c < n_; ++c)
        image_[c] = image_[c] / w_[c];
}

// Appends at storeUsed_ in the layout ForEachRay reads, with the first code of each pair in the
// low half. RayPass stores only once the remaining rays are known to fit.
void InversionRun::StoreRay(const Ray& ray)
{
    float* s = memory_.words + storeUsed_;
    s[0] = ray.scale;
    s[1] = AsFloat(ray.first);
    s[2] = ray.residual;
    s[3] = ray.time;
    s[4] = AsFloat(ray.count);
    int k = 5;
    if (header_.rayWeights())
        s[k++] = ray.weight;
    for (int i = 0; i < ray.count; i += 2) {
        const auto lo = static_cast<std::uint16_t>(ray.codes[i]);
        const auto hi = i + 1 < ray.count ? static_cast<std::uint16_t>(ray.codes[i + 1]) : 0;
        s[k++] = AsFloat(static_cast<std::int32_t>(std::uint32_t(lo) | std::uint32_t(hi) << 16));
    }
    storeUsed_ += k;
}

// For least squares, each ray cell adds t² / (weight lambda) to d_ (which starts at R's diagonal,
// times the image squared) and t residual / (weight lambda) to b_. d_ is then inverted into a
// Jacobi preconditioner. For back projection, coverage sums t / weight and sum_ adds that times
// the ray's residual left after the fixed cells, divided by its time.
void InversionRun::RayPass()
{
    const bool leastSquares = !backProjection_;
    // Right-hand side and preconditioner (least squares), or coverage and sums (back projection).
    if (leastSquares) {
        std::fill(b_, b_ + n_, 0.0f);
        for (std::int64_t c = 0; c < n_; ++c) {
            double diag = regularDiagonal_;
            if (image_)
                diag *= double(image_[c]) * image_[c];
            d_[c] = static_cast<float>(diag);
        }
    } else {
        std::fill(coverage_, coverage_ + n_, 0.0f);
        std::fill(sum_, sum_ + n_, 0.0f);
    }
    const std::int64_t storeCapacity = storeEnd_ - storeStart_;
    std::int64_t wordsBefore = 0;
    int index = 0;
    firstStored_ = 0;
    storeUsed_ = storeStart_;
    bool storing = false;
    ReadUsedRays(used_, [&](const Ray& ray) {
        // The later rays that fit stay in memory; the earlier ones are re-read in every pass.
        if (!storing && storeWordsNeeded_ - wordsBefore <= storeCapacity) {
            // Example: 1000 words needed and 600 of capacity start storing once 400 words have
            // passed.
            storing = true;
            firstStored_ = index;
        }
        wordsBefore += StoreWords(ray.count, header_.rayWeights());
        ++index;
        if (storing)
            StoreRay(ray);

        // The part of the residual already accounted for by the fixed cells' x.
        double fixedShare = 0;
        for (int i = 0; i < ray.count; ++i) {
            const std::int32_t c = ray.cells[i];
            // A cell entered with no time (the row move of a diagonal step) is still visited.
            state_[c] |= kCovered;
            if (state_[c] & kFixedByFile)
                fixedShare += double(ray.times[i]) * x_[c];
        }
        const double wl = double(ray.weight) * lambda_;
        if (leastSquares) {
            for (int i = 0; i < ray.count; ++i) {
                const std::int32_t c = ray.cells[i];
                const double t = ray.times[i];
                d_[c] += static_cast<float>(t * t / wl);
                b_[c] += static_cast<float>(t * ray.residual / wl);
            }
        } else {
            const double r = ray.residual - fixedShare;
            const double ratio = ray.time > 0 ? r / ray.time : 0.0;
            for (int i = 0; i < ray.count; ++i) {
                const std::int32_t c = ray.cells[i];
                const double t = ray.times[i] / double(ray.weight);
                coverage_[c] += static_cast<float>(t);
                sum_[c] += static_cast<float>(t * ratio);
            }
        }
    });
    // With nothing stored, every ray is re-read in each later pass.
    if (!storing)
        firstStored_ = index;
    // A cell that is not free, or whose diagonal stays 0, gets 0, so it adds nothing to a
    // direction.
    if (leastSquares)
        for (std::int64_t c = 0; c < n_; ++c)
            d_[c] = Free(c) && d_[c] > 0 ? 1.0f / d_[c] : 0.0f;
}

void InversionRun::BackProjection()
{
    // A free cell takes the coverage-weighted mean of the ray ratios through it, or 0 below 1e-30
    // coverage. When sum_ is x_, each cell's sum is read before its value is written.
    for (std::int64_t c = 0; c < n_; ++c) {
        if (!Free(c))
            continue;
        double v = 0;
        if (fix_.racor)
            v = coverage_[c];
        else if (std::fabs(coverage_[c]) >= 1e-30f)
            v = double(sum_[c]) / coverage_[c];
        if (intervals_ && !fix_.racor)
            v = std::min(std::max(v, double(lo_[c])), double(hi_[c]));
        x_[c] = static_cast<float>(v);
    }
}

void InversionRun::ApplyR(const float* u, float* out)
{
    const CellHeader& h = header_;
    const float* I = image_;
    auto value = [&](std::int64_t c) { return I ? double(u[c]) * I[c] : double(u[c]); };
    if (settings_.method == 0) {
        for (std::int64_t c = 0; c < n_; ++c)
            out[c] = static_cast<float>(vol_ * value(c) * (I ? I[c] : 1.0));
        return;
    }
    std::fill(out, out + n_, 0.0f);
    const bool regions = fix_.regionsUsed;
    // Across regions a pair weighs 0 when regions are uncoupled, else the smaller region weight or
    // 1. Inside one region it weighs that region's weight or 1.
    auto pairWeight = [&](std::int64_t a, std::int64_t b) -> double {
        if (!regions)
            return 1.0;
        const int ra = region_[a], rb = region_[b];
        if (ra == rb)
            return fix_.divreg ? fix_.regionWeight[ra] : 1.0;
        if (fix_.strat)
            return 0.0;
        return fix_.divreg ? std::min(fix_.regionWeight[ra], fix_.regionWeight[rb]) : 1.0;
    };
    const int counts[3] = {h.nx, h.ny, h.nz};
    const std::int64_t strides[3] = {1, h.nx, std::int64_t(h.nx) * h.ny};
    for (int a = 0; a < 3; ++a) {
        if (counts[a] < 2)
            continue;
        const double wa = axisWeight_[a];
        const std::int64_t stride = strides[a];
        // Every neighbour pair along the axis adds its difference to both ends: the second
        // difference inside a line and the one-sided one at its ends. Blocks of `stride`
        // cells repeat `counts[a]` times along the axis; the last block has no next one.
        const std::int64_t block = stride * counts[a];
        // Example: three cells in a line with weight w and values 1, 2 and 4 give out = (-w, -w,
        // 2w).
        for (std::int64_t start = 0; start < n_; start += block)
            for (std::int64_t c = start; c < start + block - stride; ++c) {
                const std::int64_t nb = c + stride;
                const double diff = wa * pairWeight(c, nb) * (value(c) - value(nb));
                out[c] += static_cast<float>(diff);
                out[nb] -= static_cast<float>(diff);
            }
    }
    if (I)
        for (std::int64_t c = 0; c < n_; ++c)
            out[c] *= I[c];
}

// M is R plus, over rays, t tᵀ / (weight lambda): the matrix whose diagonal RayPass inverted.
// Columns of non-free cells still count through u.
void InversionRun::MultiplyM(const float* u, float* out)
{
    ApplyR(u, out);
    const double lambda = lambda_;
    ForEachRay([&](const Ray& ray) {
        double dot = 0;
        for (int i = 0; i < ray.count; ++i)
            dot += double(ray.times[i]) * u[ray.cells[i]];
        const double f = dot / (double(ray.weight) * lambda);
        for (int i = 0; i < ray.count; ++i)
            out[ray.cells[i]] += static_cast<float>(f * ray.times[i]);
    });
    for (std::int64_t c = 0; c < n_; ++c)
        if (!Free(c))
            out[c] = 0;
}

// rho := b - M x on the free cells (x holds the fixed cells' values), tiny values to 0.
void InversionRun::Residual(float* rho)
{
    // The fixed cells' values enter through M's columns, so b - M x already accounts for them.
    MultiplyM(x_, rho);
    for (std::int64_t c = 0; c < n_; ++c) {
        const double r = Free(c) ? double(b_[c]) - rho[c] : 0.0;
        rho[c] = static_cast<float>(std::fabs(r) < kTiny ? 0.0 : r);
    }
}

void InversionRun::LeastSquares()
{
    const CellHeader& h = header_;
    // Example: 101 x 51 x 1 cells with 3000 free give patience 101 and limit 3000; limit_ caps
    // both the iterations and the active-set rounds.
    patience_ = std::max({h.nx, h.ny, h.nz, 10});
    limit_ = static_cast<int>(
        std::min<std::int64_t>(std::max<std::int64_t>(free_, 3 * patience_), 1 << 30));
    if (image_) {
        // The image's own change R (1 - 1/I) leaves b once, so that the regularisation pulls
        // the solution towards the image in every later residual and gradient.
        for (std::int64_t c = 0; c < n_; ++c)
            p_[c] = static_cast<float>(1.0 - 1.0 / image_[c]);
        // p_ and q_ serve as scratch here; Solve overwrites them.
        ApplyR(p_, q_);
        for (std::int64_t c = 0; c < n_; ++c)
            b_[c] -= Free(c) ? q_[c] : 0.0f;
    }
    rounds_ = 0;
    for (;;) {
        Solve();
        if (!intervals_ || !ActiveSetStep())
            break;
        if (++rounds_ >= limit_) {
            // The cells may keep changing sides; the clamped iterate stands and the cap is told.
            for (std::int64_t c = 0; c < n_; ++c)
                if (!(state_[c] & kFixedByFile))
                    x_[c] = std::min(std::max(x_[c], lo_[c]), hi_[c]);
            outcome_.secondDetail = rounds_;
            break;
        }
        // Free cells restart from 0, while bound cells keep their clamped value, which Residual
        // treats like a fixed one.
        for (std::int64_t c = 0; c < n_; ++c)
            if (Free(c))
                x_[c] = 0;
    }
}

// Runs preconditioned conjugate gradients from x_. Accuracy is the rms of the preconditioned
// residual over its starting value, so it begins at 1.
void InversionRun::Solve()
{
    std::int64_t freeCells = 0;
    for (std::int64_t c = 0; c < n_; ++c)
        freeCells += Free(c) ? 1 : 0;
    if (freeCells == 0)
        return;
    const double required = settings_.accuracy;
    Residual(rho_);
    bool any = false;
    double rz = 0, norm0 = 0;
    for (std::int64_t c = 0; c < n_; ++c) {
        any = any || rho_[c] != 0;
        const double z = double(d_[c]) * rho_[c];
        p_[c] = static_cast<float>(z);
        rz += z * rho_[c];
        norm0 += z * z;
    }
    norm0 /= double(freeCells);
    if (!any || norm0 <= 0)
        return;

    double bestAccuracy = 1e30;
    int bestIteration = 0, iteration = 0;
    bool haveBest = false, converged = false;
    for (;;) {
        MultiplyM(p_, q_);
        double pq = 0;
        for (std::int64_t c = 0; c < n_; ++c)
            pq += double(p_[c]) * q_[c];
        if (!(pq > 0) || !std::isfinite(pq))
            break; // no descent left along p (M is positive definite on the free cells)
        double step = rz / pq;
        // A step below kTiny in size, or not a number, becomes kTiny so that x still moves.
        if (!(std::fabs(step) >= kTiny))
            step = kTiny;
        for (std::int64_t c = 0; c < n_; ++c) {
            if (!Free(c))
                continue;
            x_[c] = static_cast<float>(x_[c] + step * p_[c]);
            const double r = rho_[c] - step * q_[c];
            rho_[c] = static_cast<float>(std::fabs(r) < kTiny ? 0.0 : r);
        }
        ++iteration;
        ++iterations_;
        bool recomputed = false;
        for (;;) {
            double sum = 0;
            for (std::int64_t c = 0; c < n_; ++c) {
                const double z = double(rho_[c]) * d_[c];
                sum += z * z;
            }
            const double a = std::sqrt(sum / double(freeCells)) / std::sqrt(norm0);
            // An accuracy below the requirement from the recurrence alone is neither kept as best
            // nor reported until the true residual confirms it.
            if (a > required || recomputed) {
                if (a < bestAccuracy) {
                    bestAccuracy = a;
                    bestIteration = iteration;
                    haveBest = true;
                    std::copy(x_, x_ + n_, best_);
                }
                if (settings_.progressReports)
                    ReportProgress(a, required);
            }
            if (a < required) {
                if (recomputed) {
                    converged = true;
                    break;
                }
                // The recurrence drifts from the true residual; confirm before stopping.
                Residual(rho_);
                recomputed = true;
                continue;
            }
            break;
        }
        if (converged)
            break;
        // Example: best at 40 with patience 101 stops at 141.
        if (iteration >= limit_ || iteration - bestIteration >= patience_)
            break;
        double rzNew = 0;
        for (std::int64_t c = 0; c < n_; ++c)
            rzNew += double(d_[c]) * rho_[c] * rho_[c];
        // beta is the ratio of successive rho D rho products.
        const double beta = rz != 0 ? rzNew / rz : 0.0;
        rz = rzNew;
        for (std::int64_t c = 0; c < n_; ++c)
            p_[c] = static_cast<float>(double(d_[c]) * rho_[c] + beta * p_[c]);
    }
    // Without convergence the best iterate the stopping rule recorded is the solution.
    if (!converged && haveBest)
        for (std::int64_t c = 0; c < n_; ++c)
            if (Free(c))
                x_[c] = best_[c];
}

// Clamps every cell not fixed by the file, and ends the rounds when no clamp changes velocity by
// the accuracy. Otherwise another round follows only if some cell stays free and the bound set
// changed.
bool InversionRun::ActiveSetStep()
{
    double largest = 0;
    std::vector<std::int8_t> mark;
    try {
        mark.assign(static_cast<std::size_t>(n_), 0);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory{};
    }
    for (std::int64_t c = 0; c < n_; ++c) {
        if (state_[c] & kFixedByFile)
            continue;
        const double before = x_[c];
        double after = before;
        if (after <= lo_[c]) {
            after = lo_[c];
            mark[c] = -1;
        } else if (after >= hi_[c]) {
            after = hi_[c];
            mark[c] = 1;
        }
        x_[c] = static_cast<float>(after);
        // Velocity change of the clamp, relative to the starting velocity.
        const double change = 1 + before > 0 ? std::fabs(1 / (1 + after) - 1 / (1 + before)) : 1e30;
        largest = std::max(largest, change);
    }
    if (largest < settings_.accuracy)
        return false;

    // Gradient g = M x - b of the quadratic at the clamped x, over every cell not fixed by
    // the file (the bound cells included).
    for (std::int64_t c = 0; c < n_; ++c) {
        // Cleared before MultiplyM so that the bound cells' gradient rows are not zeroed.
        const bool was = (state_[c] & kAtBound) != 0;
        state_[c] &= static_cast<std::uint8_t>(~(kAtBound | kWasAtBound));
        if (was)
            state_[c] |= kWasAtBound;
    }
    MultiplyM(x_, q_);
    bool anyFree = false, changed = false;
    for (std::int64_t c = 0; c < n_; ++c) {
        if (state_[c] & kFixedByFile)
            continue;
        const double g = double(q_[c]) - b_[c];
        // At the upper bound, g <= 0 means the objective still falls as x rises, so the cell stays
        // bound; g >= 0 plays the same part at the lower bound.
        const bool atBound = (mark[c] == 1 && g <= 0) || (mark[c] == -1 && g >= 0);
        const bool wasAtBound = (state_[c] & kWasAtBound) != 0;
        if (atBound != wasAtBound)
            changed = true;
        if (atBound)
            state_[c] |= kAtBound;
        else
            anyFree = true;
    }
    return anyFree && changed;
}

// RMS over the used rays of the residual left after the model change, divided by used - 1 like the
// start objective, so the two compare.
double InversionRun::EndObjective()
{
    double sum = 0;
    ForEachRay([&](const Ray& ray) {
        double delta = ray.residual;
        for (int i = 0; i < ray.count; ++i)
            delta -= double(ray.times[i]) * x_[ray.cells[i]];
        sum += delta * delta;
    });
    return std::sqrt(sum / (used_ - 1));
}

} // namespace yembo
