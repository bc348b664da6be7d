#include "workers/inversesolver/cell_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <new>
#include <system_error>
#include <unistd.h>

#include "engines/inversion/inversion_packing.h"
#include "foundation/dbtables/table.h"
#include "platform/os/byte_io.h"
#include "workers/inversesolver/run_files.h"

namespace fenno
{

namespace
{

namespace cell = yembo::cell_header;

constexpr std::int16_t kTopCode = yembo::kPackingSteps + 1;

// Direction digits of a ray entry (bits 12..14).
enum Direction : int { kLeft = 1, kRight = 2, kRowDown = 3, kRowUp = 4, kStay = 7 };

// A write or close of the file failed; the system's reason.
struct WriteFailure {
    int error;
};

std::string SystemText(int error)
{
    return std::generic_category().message(error);
}

// Appends to a buffer that goes to the file in large blocks.
class FileBuffer
{
  public:
    explicit FileBuffer(int fd) : fd_(fd) { bytes_.reserve(kBlock + 64); }
    ~FileBuffer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    void Bytes(const unsigned char* p, std::size_t n)
    {
        bytes_.insert(bytes_.end(), p, p + n);
        if (bytes_.size() >= kBlock)
            Flush();
    }
    void I32(std::int32_t v)
    {
        unsigned char b[4];
        qvos::StoreI32(b, v);
        Bytes(b, 4);
    }
    void F32(float v)
    {
        unsigned char b[4];
        qvos::StoreF32(b, v);
        Bytes(b, 4);
    }
    void I16(std::int16_t v)
    {
        unsigned char b[2];
        qvos::StoreI16(b, v);
        Bytes(b, 2);
    }
    void Flush()
    {
        std::size_t done = 0;
        while (done < bytes_.size()) {
            const ssize_t n = ::write(fd_, bytes_.data() + done, bytes_.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw WriteFailure{n < 0 ? errno : ENOSPC};
            done += static_cast<std::size_t>(n);
        }
        bytes_.clear();
    }
    void Close()
    {
        Flush();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            throw WriteFailure{errno};
    }

  private:
    static constexpr std::size_t kBlock = 1 << 16;
    int fd_;
    std::vector<unsigned char> bytes_;
};

std::int16_t TimeCode(float t, float scale)
{
    if (!(scale > 0.0f) || !(t > 0.0f))
        return 0;
    const double units = std::trunc(double(t / scale) + 0.5);
    return static_cast<std::int16_t>(std::min(units, double(kTimeCodeMax)));
}

std::int16_t Entry(int direction, std::int16_t time)
{
    return static_cast<std::int16_t>(direction * 4096 + time);
}

} // namespace

std::array<unsigned char, kCellHeaderSize> BuildCellHeader(const InvControlRecord& r)
{
    std::array<unsigned char, kCellHeaderSize> h{};
    const unsigned char* p = r.data();
    // Tag, version and title lie where the record has them.
    std::memcpy(h.data(), p, cell::kNames);
    const std::array names = cell::kNameSources;
    for (int i = 0; i < cell::kNameCount; ++i)
        std::memcpy(h.data() + cell::kNames + cell::kNameWidth * i, p + names[i], cell::kNameWidth);
    // The first letters of the seven flags, the last one twice.
    for (int i = 0; i < cell::kFlagBytes; ++i)
        h[cell::kFlags + i] =
            p[rec::kHeaderFlags + rec::kYesNoWidth * std::min(i, cell::kFlagCount - 1)];
    std::memcpy(h.data() + cell::kValues, p + cell::kValuesFrom, cell::kValuesWidth);
    for (int i = 0; i < cell::kReservedCount; ++i)
        std::memcpy(h.data() + cell::kReserved + 4 * i, p + rec::kReservedInt, 4);
    std::memcpy(h.data() + cell::kModel, p + cell::kModelFrom, cell::kModelWidth);
    return h;
}

std::int16_t PackStartVelocity(double v, double vmin, double vmax)
{
    const double range = vmax - vmin;
    if (range < kFlatModelRange)
        return kTopCode;
    const double code = std::trunc((v - vmin) * yembo::kPackingSteps / range + 1.0);
    // Rounding at vmax may land a hair below the top code; a value outside the range stays
    // inside the codes.
    return static_cast<std::int16_t>(std::clamp(code, 1.0, double(kTopCode)));
}

bool EncodeRay(const RayPath& ray, int nx, int nz, EncodedRay& out)
{
    out.entries.clear();
    out.first = 0;
    out.scale = 0.0f;
    const std::size_t points = std::min(ray.cells.size(), ray.times.size());
    if (points < 2)
        return true;
    const std::int32_t nodes = nx * nz;
    for (std::size_t i = 1; i < points; ++i) {
        if (ray.cells[i] < 0 || ray.cells[i] >= nodes)
            return false;
    }
    // The library counts each entry's time as the time the ray spends in that cell, so an
    // entry carries the time since the previous path point, not the time from the source.
    float largest = 0.0f;
    for (std::size_t i = 1; i < points; ++i)
        largest = std::max(largest, ray.times[i] - ray.times[i - 1]);
    out.scale = largest * (1.0f / float(kTimeCodeMax));
    out.first = CellNumber(ray.cells[1], nx, nz);

    std::int32_t p = out.first;
    for (std::size_t i = 1; i < points; ++i) {
        const std::int32_t c = CellNumber(ray.cells[i], nx, nz);
        const std::int16_t t = TimeCode(ray.times[i] - ray.times[i - 1], out.scale);
        int d = kStay;
        // Neighbours by cell number first; a diagonal step goes through the row first with
        // an entry of no time.
        const struct {
            std::int32_t cell;
            int extra; // direction of the entry of no time before it, 0 for none
            int direction;
        } steps[] = {
            {p - 1, 0, kLeft},
            {p + 1, 0, kRight},
            {p - nx, 0, kRowDown},
            {p + nx, 0, kRowUp},
            {p, 0, kStay},
            {p - nx - 1, kRowDown, kLeft},
            {p - nx + 1, kRowDown, kRight},
            {p + nx - 1, kRowUp, kLeft},
            {p + nx + 1, kRowUp, kRight},
        };
        bool matched = false;
        for (const auto& s : steps) {
            if (c == s.cell) {
                if (s.extra != 0)
                    out.entries.push_back(Entry(s.extra, 0));
                d = s.direction;
                matched = true;
                break;
            }
        }
        if (!matched) {
            // A jump past the neighbours goes row by row, then column by column, every move
            // but the last with no time, so the cells stay the ray's own.
            const int dRow = (c - 1) / nx - (p - 1) / nx;
            const int dCol = (c - 1) % nx - (p - 1) % nx;
            for (int k = 0; k < std::abs(dRow); ++k)
                out.entries.push_back(Entry(dRow < 0 ? kRowDown : kRowUp, 0));
            for (int k = 0; k < std::abs(dCol); ++k)
                out.entries.push_back(Entry(dCol < 0 ? kLeft : kRight, 0));
            d = out.entries.back() / 4096;
            out.entries.pop_back();
        }
        out.entries.push_back(Entry(d, t));
        p = c;
    }
    out.entries.back() = static_cast<std::int16_t>(-out.entries.back());
    return true;
}

int WriteCellFile(const std::string& path, InvControlRecord& r, const std::vector<float>& velocity,
                  int nx, int nz, RaySource& rays, const std::function<void(int)>& progress,
                  std::string* error, int* raysWithPath)
{
    if (raysWithPath)
        *raysWithPath = 0;
    const auto step = [&](int n) {
        if (progress)
            progress(n);
    };
    const auto fail = [&](int code, const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return code;
    };
    const int fd = CreateRunFile(path);
    if (fd < 0)
        return fail(kCellCreate, SystemText(errno));
    int stage = kCellHeader;
    try {
        FileBuffer out(fd);
        r.SetInt(rec::kLongestRay, 0);
        const auto header = BuildCellHeader(r);
        out.Bytes(header.data(), header.size());
        out.Flush();
        step(1);

        stage = kCellModel;
        float vmin = 0.0f;
        float vmax = 0.0f;
        if (!velocity.empty()) {
            const auto [lo, hi] = std::minmax_element(velocity.begin(), velocity.end());
            vmin = *lo;
            vmax = *hi;
        }
        out.F32(vmin);
        out.F32(vmax);
        const std::size_t n = velocity.size();
        for (int k = 0; k < nz; ++k) {
            for (int j = 0; j < nx; ++j) {
                const std::size_t node = std::size_t(j) * std::size_t(nz) + std::size_t(k);
                out.I16(PackStartVelocity(node < n ? velocity[node] : vmin, vmin, vmax));
            }
        }
        out.Flush();
        step(1);

        stage = kCellRays;
        RayPath ray;
        EncodedRay encoded;
        std::size_t longest = 0;
        int withPath = 0;
        while (rays.Next(ray)) {
            // A time before the source's, or no number at all, is no travel time; encoded,
            // it would become a time of zero and the ray would count as explained.
            const std::size_t points = std::min(ray.cells.size(), ray.times.size());
            for (std::size_t i = 0; i < points; ++i)
                if (!std::isfinite(ray.times[i]) || ray.times[i] < 0.0f) {
                    if (error)
                        *error = fmt::format("Ray {}, path point {} of {}: travel time {:g}.",
                                             ray.ray, i + 1, points, ray.times[i]);
                    return kCellBadTime;
                }
            if (!EncodeRay(ray, nx, nz, encoded))
                return fail(kCellRays, "ray " + std::to_string(ray.ray) +
                                           " crosses a cell outside the model's grid");
            if (encoded.entries.empty()) {
                out.I32(0);
                continue;
            }
            out.I32(encoded.first);
            out.F32(encoded.scale);
            out.F32(ray.fea);
            out.F32(ray.ftc);
            for (std::int16_t e : encoded.entries)
                out.I16(e);
            longest = std::max(longest, encoded.entries.size());
            if (++withPath % 30 == 0)
                step(30);
            if (raysWithPath)
                *raysWithPath = withPath;
        }
        out.Close();
        step(1);
        r.SetInt(rec::kLongestRay, static_cast<std::int32_t>(longest));
        return kCellOk;
    } catch (const WriteFailure& e) {
        return fail(stage, SystemText(e.error));
    } catch (const qvdb::TableError&) {
        throw;
    } catch (const std::exception& e) {
        // A failed allocation of the buffers.
        return fail(kCellOther, e.what());
    }
}

} // namespace fenno
