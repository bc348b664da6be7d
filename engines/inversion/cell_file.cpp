/*
 * Reads a binary cell file in three parts: a fixed-size header checked field by field, a packed
 * velocity for every cell, then ray records whose cell paths are stored as direction codes.
 * CellFile reads through its own buffer and tracks the byte offset, so most failures report where
 * the bad data lies. ReadHeader seeks to offset 0 and must run first. ReadModel follows it and
 * records where the rays begin. NextRay is then called until it returns false, and RewindToRays
 * starts another pass. Each ray's decoded path lives in the caller's scratch arrays, so the next
 * call overwrites it.
 */
#include "engines/inversion/cell_file.h"

#include "engines/inversion/cell_header.h"
#include "engines/inversion/inversion_packing.h"
#include "engines/inversion/run_failure.h"
#include "platform/os/byte_io.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace yembo
{

using qvos::LoadF32;
using qvos::LoadI16;
using qvos::LoadI32;

namespace
{

namespace ch = cell_header;

// Buffer size in bytes; each refill in Read asks fread for this many bytes at once.
constexpr std::size_t kBufferSize = 1 << 16;

// Any dimension other than 1 or 3 gets the two-dimensional title; used only in the
// dimension-mismatch failure.
const char* DimensionTitle(int dimension)
{
    switch (dimension) {
    case 1:
        return "One-dimensional problem";
    case 3:
        return "Three-dimensional problem";
    default:
        return "Two-dimensional problem";
    }
}

bool IsYesNoLetter(unsigned char c)
{
    return c == 'Y' || c == 'y' || c == 'N' || c == 'n';
}

} // namespace

// The version text of a dimension; ReadHeader compares the header's version field against this for
// each of the three dimensions.
std::string VersionText(int dimension)
{
    const auto text = cell_header::VersionOf(dimension);
    return std::string(text.begin(), text.end());
}

// Walks the path from the 1-based start cell, one move per code, and writes 0-based cells. The
// absolute value of a code packs a direction (code / 4096) and a time count (code % 4096).
// Example: nx = 10, first = 15, code 8292 = 2*4096 + 100 moves +1 to cell 16, stores 15 and time
// 100*scale. The sign is ignored here. A failure reports the code's byte offset, position + 2*i.
void DecodeRayCodes(int first, float scale, const std::int16_t* codes, int count, int nx, int nxy,
                    std::int64_t cells, std::int32_t* outCells, float* outTimes,
                    const std::string& fileName, std::int64_t position)
{
    // Moves of the direction digits 1..7: left, right, row down, row up, layer down, layer up,
    // stay.
    const std::int64_t moves[8] = {0, -1, 1, -std::int64_t(nx), nx, -std::int64_t(nxy), nxy, 0};
    std::int64_t cell = first;
    for (int i = 0; i < count; ++i) {
        const int code = codes[i] < 0 ? -int(codes[i]) : int(codes[i]);
        const int direction = code / 4096;
        // Zero and digits above 7 (codes of 32768 and more) have no move.
        if (code == 0 || direction < 1 || direction > 7)
            Fail(result::kBadCellFile, static_cast<int>(position + 2 * i), fileName);
        cell += moves[direction];
        // The walk must stay within cells 1..cells after every move, not just at the end.
        if (cell < 1 || cell > cells)
            Fail(result::kBadCellFile, static_cast<int>(position + 2 * i), fileName);
        outCells[i] = static_cast<std::int32_t>(cell - 1);
        outTimes[i] = static_cast<float>(code % 4096) * scale;
    }
}

CellFile::CellFile(std::string name) : name_(std::move(name))
{
    file_ = std::fopen(name_.c_str(), "rb");
    if (!file_)
        Fail(result::kCannotOpen, 0, name_);
    buffer_ = std::make_unique<unsigned char[]>(kBufferSize);
}

CellFile::~CellFile()
{
    if (file_)
        std::fclose(file_);
}

// Copies n bytes through the buffer and refills it when it is empty. On end of file it returns
// false, possibly after part of target was filled and position_ advanced.
bool CellFile::Read(void* target, std::size_t n)
{
    auto* out = static_cast<unsigned char*>(target);
    while (n > 0) {
        if (bufferPos_ == bufferFill_) {
            bufferFill_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
            bufferPos_ = 0;
            if (bufferFill_ == 0)
                return false;
        }
        const std::size_t take = std::min(n, bufferFill_ - bufferPos_);
        std::memcpy(out, buffer_.get() + bufferPos_, take);
        bufferPos_ += take;
        position_ += static_cast<std::int64_t>(take);
        out += take;
        n -= take;
    }
    return true;
}

// Dropping the buffered bytes forces the next Read to refill from the new offset. Resetting
// position_ keeps reported offsets true.
void CellFile::Seek(std::int64_t position)
{
    if (fseeko(file_, position, SEEK_SET) != 0)
        Bad(position);
    bufferFill_ = bufferPos_ = 0;
    position_ = position;
}

void CellFile::Bad(std::int64_t position) const
{
    Fail(result::kBadCellFile, static_cast<int>(position), name_);
}

CellHeader CellFile::ReadHeader(int dimension, std::int64_t workspaceWords)
{
    CellHeader h;
    Seek(0);
    // A short file stops this loop early. `need` then rejects the first field lying past the bytes
    // read, at that field's offset.
    std::size_t have = 0;
    while (have < kHeaderSize) {
        unsigned char c;
        if (!Read(&c, 1))
            break;
        h.raw[have++] = c;
    }
    const unsigned char* b = h.raw;
    auto need = [&](int offset, int width) {
        if (static_cast<std::size_t>(offset + width) > have)
            Bad(offset);
    };
    auto f32 = [&](int offset) {
        need(offset, 4);
        const float v = LoadF32(b + offset);
        // f32 rejects NaN and infinities. `carried` below does not.
        if (!std::isfinite(v))
            Bad(offset);
        return v;
    };
    // Values only carried into the solution file are checked as far as their ranges go; an
    // infinite statistic (a ray observed at time 0) must not refuse the run.
    auto carried = [&](int offset) {
        need(offset, 4);
        return LoadF32(b + offset);
    };
    auto i32 = [&](int offset) {
        need(offset, 4);
        return LoadI32(b + offset);
    };

    need(ch::kTag, ch::kTagWidth);
    if (std::memcmp(b + ch::kTag, ch::kTagText, ch::kTagWidth) != 0)
        Fail(result::kNotACellFile, 0, name_, "CEL");
    need(ch::kVersion, ch::kVersionWidth);
    h.dimension = 0;
    // The last matching version wins; no match fails with the version text shown as read.
    for (int d = 1; d <= 3; ++d)
        if (std::memcmp(b + ch::kVersion, VersionText(d).data(), ch::kVersionWidth) == 0)
            h.dimension = d;
    if (h.dimension == 0)
        Fail(result::kCellFileVersion, 0, name_,
             std::string(reinterpret_cast<const char*>(b + ch::kVersion), ch::kVersionWidth));
    if (h.dimension != dimension)
        Fail(result::kDimensionDiffers, 0, name_, {}, DimensionTitle(h.dimension));

    need(ch::kFlags, ch::kFlagBytes);
    for (int i = 0; i < ch::kFlagCount; ++i) {
        if (!IsYesNoLetter(b[ch::kFlags + i]))
            Bad(ch::kFlags + i);
        // Only Y or y gives true; the check above already limits the byte to the four letters.
        h.flags[i] = b[ch::kFlags + i] == 'Y' || b[ch::kFlags + i] == 'y';
    }
    h.rayFileFlag = i32(ch::kRayFileFlag);
    // Since this flag must be 0, the test at the ray count rejects any count below 2.
    if (h.rayFileFlag != 0)
        Bad(ch::kRayFileFlag);
    const int v384 = i32(ch::kInt384);
    if (v384 != 0 && v384 != 1)
        Bad(ch::kInt384);
    for (int off = ch::kCarried; off < ch::kCarried + 4 * ch::kCarriedCount; off += 4)
        carried(off);
    const int v404 = i32(ch::kInt404);
    if (v404 != 0 && v404 != 1 && v404 != 2 && v404 != 4)
        Bad(ch::kInt404);
    const int v408 = i32(ch::kInt408);
    if (v408 != 0 && v408 != 1)
        Bad(ch::kInt408);
    // The float is read and checked only when the flag before it is 0, and must then be exactly
    // zero.
    if (v408 == 0 && f32(ch::kFloat412) != 0.0f)
        Bad(ch::kFloat412);

    h.x0 = f32(ch::kX0), h.y0 = f32(ch::kY0), h.z0 = f32(ch::kZ0);
    h.x1 = f32(ch::kX1), h.y1 = f32(ch::kY1), h.z1 = f32(ch::kZ1);
    if (h.x1 < h.x0)
        Bad(ch::kX1);
    if (h.y1 < h.y0)
        Bad(ch::kY1);
    if (h.z1 < h.z0)
        Bad(ch::kZ1);

    h.nx = i32(ch::kNx), h.ny = i32(ch::kNy), h.nz = i32(ch::kNz);
    if (h.nx <= 0)
        Bad(ch::kNx);
    if (h.ny <= 0)
        Bad(ch::kNy);
    if (h.nz <= 0)
        Bad(ch::kNz);
    // In one dimension nx must be 1, and at most one of ny and nz may exceed 1.
    if (dimension == 1 && (h.nx > 1 || (h.ny > 1 && h.nz > 1)))
        Bad(ch::kNx);
    if (dimension == 2 && h.nz > 1)
        Bad(ch::kNz);

    h.dx = f32(ch::kDx), h.dy = f32(ch::kDy), h.dz = f32(ch::kDz);
    // A zero spacing on an axis of two or more cells would divide by zero in the axis weights.
    const float steps[3] = {h.dx, h.dy, h.dz};
    const int counts[3] = {h.nx, h.ny, h.nz};
    for (int a = 0; a < 3; ++a)
        if (steps[a] < 0 || (counts[a] > 1 && steps[a] == 0))
            Bad(ch::kDx + 4 * a);

    h.rayRecords = i32(ch::kRayCount);
    if (h.rayRecords <= 0 || (h.rayRecords == 1 && h.rayFileFlag == 0))
        Bad(ch::kRayCount);
    for (int off = ch::kRayStats; off < ch::kRayStats + 4 * ch::kRayStatCount; off += 4)
        carried(off);
    // Written as a negated comparison so that NaN is rejected along with negatives.
    if (!(carried(ch::kFEaRms) >= 0))
        Bad(ch::kFEaRms);
    if (!(carried(ch::kFErRms) >= 0))
        Bad(ch::kFErRms);

    h.modelKind = i32(ch::kModelKind);
    // Allowed kinds are -1 or positive; a layered model demands exactly 1.
    if (h.modelKind == 0 || h.modelKind < -1)
        Bad(ch::kModelKind);
    if (h.layeredModel() && h.modelKind != 1)
        Bad(ch::kModelKind);
    if (h.modelKind > kLayerLimit)
        Fail(result::kTooManyLayers, kLayerLimit);
    if (!(carried(ch::kFloat528) >= 0))
        Bad(ch::kFloat528);
    const float v532 = carried(ch::kFloat532);
    // A layered model accepts either sign with magnitude above 1e-30; otherwise the value must be
    // at least 1e-30. NaN fails both tests.
    if (h.layeredModel() ? !(std::fabs(v532) > 1e-30f) : !(v532 >= 1e-30f))
        Bad(ch::kFloat532);

    // Axes are capped before the cell count is used. One more word than the cell count must fit in
    // the workspace.
    if (h.nx > kAxisLimit || h.ny > kAxisLimit || h.nz > kAxisLimit)
        Fail(result::kWorkspaceTooSmall);
    if (h.cells() + 1 > workspaceWords)
        Fail(result::kModelExceedsWorkspace);
    return h;
}

// Expects the stream right after the header, which is why failures are placed at kHeaderSize and
// beyond. The two floats bound the packing range used to unpack every 2-byte cell code.
void CellFile::ReadModel(const CellHeader& h, float* velocity)
{
    unsigned char two[4];
    if (!Read(two, 4))
        Bad(kHeaderSize);
    vmin_ = LoadF32(two);
    if (!Read(two, 4))
        Bad(kHeaderSize + 4);
    vmax_ = LoadF32(two);
    if (!std::isfinite(vmin_))
        Bad(kHeaderSize);
    if (!std::isfinite(vmax_) || vmax_ < vmin_)
        Bad(kHeaderSize + 4);
    const std::int64_t n = h.cells();
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t at = position_;
        if (!Read(two, 2))
            Bad(at);
        const int code = LoadI16(two);
        // Codes must be positive; zero and negatives are rejected before unpacking.
        if (code <= 0)
            Bad(at);
        const double v = std::fabs(UnpackCode(code, vmin_, vmax_));
        // A cell without a velocity has no slowness to correct, and one past the largest float
        // would be stored as infinite: codes above the packing steps decode past vmax.
        if (!(v >= 1e-30 && v <= std::numeric_limits<float>::max()))
            Bad(at);
        velocity[i] = static_cast<float>(v);
    }
    // Rays start right after the last cell code; RewindToRays seeks back here.
    raysStart_ = position_;
}

void CellFile::RewindToRays()
{
    Seek(raysStart_);
}

// A record is a 1-based start cell (zero or negative ends the list and returns false), then scale,
// residual, an optional weight, a time, and 2-byte codes up to the first negative one. The weight
// is 1 when the header has no weights.
bool CellFile::NextRay(const CellHeader& h, const RayScratch& scratch, Ray& ray, bool raisedCodes)
{
    unsigned char w[4];
    const std::int64_t start = position_;
    if (!Read(w, 4))
        Bad(start);
    ray.first = LoadI32(w);
    if (ray.first <= 0)
        return false;
    if (ray.first > h.cells())
        Bad(start);
    auto f32 = [&](float& out) {
        const std::int64_t at = position_;
        if (!Read(w, 4))
            Bad(at);
        out = LoadF32(w);
        if (!std::isfinite(out))
            Bad(at);
    };
    f32(ray.scale);
    f32(ray.residual);
    ray.weight = 1;
    if (h.rayWeights()) {
        const std::int64_t at = position_;
        f32(ray.weight);
        if (!(ray.weight > 0))
            Bad(at);
    }
    f32(ray.time);
    const std::int64_t codesAt = position_;
    int n = 0;
    // Takes one code; true at the last one (negative).
    auto take = [&](std::int16_t code, std::int64_t at) {
        // Capacity is checked before storing; raisedCodes only selects which result code is
        // reported.
        if (n >= scratch.capacity)
            Fail(result::Raised(result::kWorkspaceTooSmall, raisedCodes));
        scratch.codes[n++] = code;
        if (code == 0)
            Bad(at);
        return code < 0;
    };
    for (bool last = false; !last;) {
        // Whole codes left in the buffer are decoded in place. With fewer than two bytes left,
        // Read fetches one code across a refill, so a code split at the buffer's end is still
        // read.
        if (bufferFill_ - bufferPos_ >= 2) {
            // Codes are scanned straight out of the buffer; this loop is the hot path of
            // every pass over rays that live in the file.
            const unsigned char* p = buffer_.get() + bufferPos_;
            const std::size_t available = (bufferFill_ - bufferPos_) / 2;
            std::size_t k = 0;
            while (k < available && !last) {
                last = take(LoadI16(p + 2 * k), position_ + std::int64_t(2 * k));
                ++k;
            }
            bufferPos_ += 2 * k;
            position_ += std::int64_t(2 * k);
        } else {
            const std::int64_t at = position_;
            if (!Read(w, 2))
                Bad(at);
            last = take(LoadI16(w), at);
        }
    }
    // Decoding waits until the negative terminator has been seen, so n includes the last code.
    // codesAt lets a failing code report its own offset.
    DecodeRayCodes(ray.first, ray.scale, scratch.codes, n, h.nx, h.nx * h.ny, h.cells(),
                   scratch.cells, scratch.times, name_, codesAt);
    ray.count = n;
    ray.codes = scratch.codes;
    ray.cells = scratch.cells;
    ray.times = scratch.times;
    return true;
}

} // namespace yembo
