/*
 * Reads and writes the control record's fields by byte offset through little-endian load and store
 * helpers, and fills the record in four stages: defaults (header tag, date, file names, flags,
 * zeroed and unit fields), the model grid's extent and cell steps, the ray count and ray-table
 * statistics, then the user's settings. FillSettings overwrites fields that FillDefaults has set,
 * the threshold flag and the evening factor among them, so the stages must run in that order.
 */
#include "workers/inversesolver/control_record.h"

#include <algorithm>

#include "engines/inversion/cell_header.h"
#include "foundation/base/date_text.h"
#include "model/quasigrid/quasigrid.h"
#include "platform/os/byte_io.h"

namespace fenno
{

std::int32_t InvControlRecord::Int(int offset) const
{
    return qvos::LoadI32(bytes_.data() + offset);
}

float InvControlRecord::Float(int offset) const
{
    return qvos::LoadF32(bytes_.data() + offset);
}

std::string InvControlRecord::Text(int offset, int width) const
{
    std::size_t n = 0;
    // Stops at the first NUL or after width bytes, so a field filled to its full width comes back
    // with all width bytes and no terminator.
    while (n < static_cast<std::size_t>(width) && bytes_[offset + n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(bytes_.data() + offset), n);
}

void InvControlRecord::SetInt(int offset, std::int32_t v)
{
    qvos::StoreI32(bytes_.data() + offset, v);
}

void InvControlRecord::SetFloat(int offset, float v)
{
    qvos::StoreF32(bytes_.data() + offset, v);
}

void InvControlRecord::SetText(int offset, int width, std::string_view text)
{
    // One byte is kept for the terminator: with width 4, "abcdef" is stored as "abc" and a zero.
    // Every byte after the text is zeroed, so no earlier, longer text survives.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(width - 1));
    for (int i = 0; i < width; ++i)
        bytes_[offset + i] =
            static_cast<std::size_t>(i) < n ? static_cast<unsigned char>(text[i]) : 0;
}

void FillDefaults(InvControlRecord& r, const std::string& baseName, const std::string& dateText)
{
    using namespace rec;
    // The version's own copy overwrites the tag's terminator, so the two read as one text.
    r.SetText(kTag, kTagWidth + 1, yembo::cell_header::kTagText);
    const auto version = yembo::cell_header::VersionOf(2);
    r.SetText(kVersion, kVersionWidth + 1, std::string_view(version.data(), version.size()));
    // The date gets kDateWidth, not kDateWidth + 1, so at most kDateWidth - 1 characters of it are
    // kept.
    r.SetText(kDate, kDateWidth, dateText);

    struct Name {
        int offset;
        std::string text;
    };
    // Scratch files have fixed names; the per-run files take the run's base name plus their
    // extension, each cut to kNameWidth - 1 characters.
    const Name names[] = {
        {kDataName, "data.tmp"},
        {kCellFileName, baseName + ".cel"},
        {kRayName, "ray.tmp"},
        {kVelocityFileName, baseName + ".vel"},
        {kMdlName, "mdl.tmp"},
        {kTstlName, "tstl.tmp"},
        {kFixFileName, baseName + ".fix"},
        {kSolutionFileName, baseName + ".sol"},
    };
    for (const Name& n : names)
        r.SetText(n.offset, kNameWidth, n.text);

    // One letter per flag, so kHeaderFlagCount may not exceed this string's seven letters, nor
    // kRunFlagCount the six of runFlags.
    const char* const headerFlags = "YNNNNNN";
    for (int i = 0; i < kHeaderFlagCount; ++i)
        r.SetYesNo(kHeaderFlags + kYesNoWidth * i, headerFlags[i] == 'Y');
    // Off until FillSettings writes the user's ThreshFlag.
    r.SetYesNo(kThresholdFlag, false);
    const char* const runFlags = "NYYNNY";
    for (int i = 0; i < kRunFlagCount; ++i)
        r.SetYesNo(kRunFlags + kYesNoWidth * i, runFlags[i] == 'Y');
    r.SetYesNo(kFlag2352, true);

    // kLongestRay starts at zero; the cell file writer stores the longest ray record here once the
    // rays are written.
    for (int offset : {kRayFileFlag, kInt396, kLongestRay})
        r.SetInt(offset, 0);
    for (int offset : {kFloat404, kFloat408, kFloat412, kFloat424, kZ0, kZ1, kConstraintParam3})
        r.SetFloat(offset, 0.0f);
    // Same value as the settings' FlatFact default; FillSettings replaces it.
    r.SetFloat(kEvenningFactor, 10.0f);
    r.SetInt(kInt416, 2);
    r.SetInt(kNz, 1);
    for (int offset : {kDz, kFloat524, kFloat528})
        r.SetFloat(offset, 1.0f);
    r.SetInt(kModelKind, -1);
    r.SetInt(kDimension, 2);
    // Every float of the tables, kTableCount times kTableLength of them and 4 bytes apart, starts
    // at 1.
    for (int i = 0; i < kTableCount * kTableLength; ++i)
        r.SetFloat(kTables + 4 * i, 1.0f);
}

bool FillGeometry(InvControlRecord& r, BCQuasiGrid& grid)
{
    int nx = 0;
    int nz = 0;
    grid.GetGridDimensions(nx, nz);
    // Checked before any write, so a refused grid leaves the record's geometry as it was.
    if (nx < 2 || nz < 2)
        return false;
    const BCFRect& m = grid.GetModelRect();
    const float x0 = m.left;
    const float y0 = m.bottom;
    const float x1 = m.right;
    const float y1 = m.top;
    r.SetFloat(rec::kX0, x0);
    r.SetFloat(rec::kY0, y0);
    r.SetFloat(rec::kX1, x1);
    r.SetFloat(rec::kY1, y1);
    r.SetInt(rec::kNx, nx);
    r.SetInt(rec::kNy, nz);
    // The step is the extent over the node count less one: left 0, right 100 and 11 verticals give
    // a step of 10. The row count nz is stored at kNy.
    r.SetFloat(rec::kDx, (x1 - x0) / static_cast<float>(nx - 1));
    r.SetFloat(rec::kDy, (y1 - y0) / static_cast<float>(nz - 1));
    return true;
}

void FillRays(InvControlRecord& r, int rayCount, const TCRayTableStats& stats)
{
    // The same count goes into two fields.
    r.SetInt(rec::kRayCount, rayCount);
    r.SetInt(rec::kRayCountCopy, rayCount);
    // The statistics go in as consecutive floats, 4 bytes apart, in the order of stats.v.
    for (std::size_t i = 0; i < stats.v.size(); ++i)
        r.SetFloat(rec::kRayStats + 4 * static_cast<int>(i), stats.v[i]);
}

void FillSettings(InvControlRecord& r, const TCFennoSettings& s)
{
    using namespace rec;
    r.SetYesNo(kFixFlag, s.FixFlag);
    r.SetYesNo(kThresholdFlag, s.ThreshFlag);
    r.SetFloat(kThresholdPercent, s.Threshold);
    r.SetInt(kMethod, s.Method);
    r.SetFloat(kAccuracy, s.Accuracy);
    r.SetFloat(kAlpha, s.RegPrm);
    r.SetFloat(kEvenningFactor, s.FlatFact);
    // ConstrKind 0 stores kind -1 with V1 and V2; 1 stores kind -2 with the lower bound negated
    // (RVInf 20 and RVSup 20 give -20 and 20); any other value, the default -1 among them, stores
    // kind 0 with both parameters zero.
    switch (s.ConstrKind) {
    case 0:
        r.SetInt(kConstraintKind, -1);
        r.SetFloat(kConstraintParam1, s.V1);
        r.SetFloat(kConstraintParam2, s.V2);
        break;
    case 1:
        r.SetInt(kConstraintKind, -2);
        r.SetFloat(kConstraintParam1, -s.RVInf);
        r.SetFloat(kConstraintParam2, s.RVSup);
        break;
    default:
        r.SetInt(kConstraintKind, 0);
        r.SetFloat(kConstraintParam1, 0.0f);
        r.SetFloat(kConstraintParam2, 0.0f);
        break;
    }
}

std::string RunDateText()
{
    // Local time as day, month and year joined by dots, then hours, minutes and seconds.
    return qvbase::LocalNowText("%d.%m.%Y %H:%M:%S");
}

} // namespace fenno
