/*
 * Provides the logic of the project properties dialogs: the resolution sliders of each axis,
 * worked out from the model's extent; the format masks of '9's and the decimal separator, turned
 * into printf formats and checked against resolution and bounds; and the OK checks. It also finds
 * files and folders by name whatever their case, lists a Vorlen project's line arrival maps and
 * reads their scale, and loads and saves the folder history lists. CheckProjectOk runs its checks
 * in a fixed order and reports the first failure, with the page to show. The map helpers build on
 * EntryNoCase, so a name may differ in case from the one on disk.
 */
#include "projectmanager/managerdialogs/project_setup.h"

#include "foundation/base/files.h"
#include "foundation/base/number_formats.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/base/string_list.h"
#include "foundation/settings/ini_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

// kScaleLow and kScaleHigh bound the ScaleX and ScaleZ accepted from a map's parameter file, ends
// included.
constexpr const char* kRequired = "Required field is empty.";
constexpr double kScaleLow = 9.999e-6;
constexpr double kScaleHigh = 100100;

} // namespace

// ---- Resolution sliders ----

TResolutionAxis ResolutionAfterModel(double extent, double minDistance)
{
    // C is one hundred-thousandth of the extent; M, the largest resolution, and R, the starting
    // one, are 100 C and 40 C, capped by minDistance. Example: extent 1000 gives C = 0.01, M =
    // min(1, d) and R = min(0.4, d).
    TResolutionAxis a;
    a.C = 0.00001 * extent;
    a.M = std::min(100 * a.C, minDistance);
    a.R = std::min(40 * a.C, minDistance);
    return a;
}

int ResolutionDecimals(double v)
{
    // Values of 1 and more need no decimals; smaller ones take the count FM_FloatMinDecimal gives.
    return v >= 1 ? 0 : FM_FloatMinDecimal(v);
}

std::string ResolutionText(double v)
{
    // One decimal more than needed, so 0.02 shows as "0.020", as the open-project test expects.
    return fmt::format("{:.{}f}", v, ResolutionDecimals(v) + 1);
}

TSliderSetup SetupSlider(const TResolutionAxis& axis)
{
    TSliderSetup s;
    // The left label is 2 C, the finest resolution the slider offers.
    s.ResLabel = ResolutionText(2 * axis.C);
    // t is M in steps of C, at least 2; a zero C falls back to 2 and so to a one-position slider.
    const double t = axis.C > 0 ? std::max(axis.M / axis.C, 2.0) : 2.0;
    // Positions count the steps between 2 C and M, rounded with 0.49, at least 1 and at most 20.
    // Example: C = 0.005, M = 0.1 gives t = 20 and Max 18; M = 0.5 gives t = 100 and Max 20.
    s.Max = t - 2 >= 20 ? 20 : std::max(1, static_cast<int>(std::trunc(t - 2 + 0.49)));
    s.Enabled = s.Max > 1;
    // A single position means the bar is disabled and both labels show 2 C.
    if (s.Max == 1) {
        s.MaxLabel = s.ResLabel;
        s.Position = 0;
        return s;
    }
    s.MaxLabel = ResolutionText(axis.M);
    // R is placed between 2 C and M on the Max scale and rounded with 0.49. Example: C = 0.005, M
    // = 0.5, R = 0.2: (40 - 2) / 98 × 20 + 0.49 = 8.24, so position 8.
    const double p = ((axis.R / axis.C) - 2) / (t - 2) * s.Max + 0.49;
    s.Position = std::clamp(static_cast<int>(std::trunc(p)), 0, s.Max);
    return s;
}

double SliderResolution(const TResolutionAxis& axis, int position, int max)
{
    // Position 0, or a bad max, gives the finest value 2 C; the last position gives M exactly;
    // positions between move linearly, so position 20 of 20 with M = 1 gives 1.
    if (position <= 0 || max <= 0)
        return 2 * axis.C;
    if (position >= max)
        return axis.M;
    return 2 * axis.C + static_cast<double>(position) / max * (axis.M - 2 * axis.C);
}

// ---- Format masks ----

void MaskParams(const std::string& mask, int& width, int& decimals)
{
    // Width and decimals are read from the mask, e.g. 8 and 2 for 99999.99, which the tests pair
    // with %8.2f.
    FM_GetFloatFmt(mask, width, decimals);
}

std::string MaskFormat(const std::string& mask)
{
    return FM_GetFloatFmtStr(mask, false);
}

bool MaskKeyAllowed(char c)
{
    // Control characters below 0x20 pass so editing keys still work; otherwise only '9' and the
    // current decimal separator may be typed.
    return static_cast<unsigned char>(c) < 0x20 || c == '9' || c == qvbase::DecimalSeparator();
}

std::string MaskText(double value, const std::string& mask)
{
    int width = 0;
    int decimals = 0;
    MaskParams(mask, width, decimals);
    // The value is padded to the mask's width and then trimmed, so only the decimals show in the
    // text, e.g. 1000 under 999999.9 gives "1000.0".
    return std::string(qvos::Trim(fmt::format("{:{}.{}f}", value, width, decimals)));
}

std::string CheckAxisMask(const std::string& mask, bool axis, double resolution, double a, double b)
{
    // An empty mask is always refused; for masks that are not an axis (axis false) that is the
    // only check.
    if (mask.empty())
        return kRequired;
    if (!axis)
        return {};
    int width = 0;
    int decimals = 0;
    MaskParams(mask, width, decimals);
    // The mask must have at least the decimals the physical resolution needs.
    if (decimals < ResolutionDecimals(resolution))
        return "Format does not match physical resolution value.";
    // The larger magnitude of the two bounds is printed with the mask; more than 8 characters, or
    // 9 when the text starts with '0', is refused. Example: 1000 under an 8-wide, 1-decimal mask
    // gives "  1000.0", exactly 8, and passes.
    const double bound = std::max(std::fabs(a), std::fabs(b));
    const std::string text = fmt::format("{:{}.{}f}", bound, width, decimals);
    const std::size_t limit = !text.empty() && text.front() == '0' ? 9 : 8;
    if (text.size() > limit)
        return "String representation of model bound contains more than 7 decimal digits.";
    return {};
}

// ---- OK ----

TProjectOkFault CheckProjectOk(const TProjectOkInput& in)
{
    // The Folders page needs the name and import folder, and for Vorlen data also the Vorlen
    // project and a map.
    const bool folders = !in.Name.empty() && !in.Impex.empty() &&
                         (!in.Vorlen || (!in.VorlenProject.empty() && !in.Lam.empty()));
    if (!folders)
        return {kRequired, ppFolders};
    // The order decides which page is shown: the taken-name check comes after the empty-mask check
    // but before the decimal-point check, so a mask without a point is reported only once the name
    // is free.
    if (in.NewProject && !in.ModelBuilt)
        return {"Primary model is not defined or imported.", ppModel};
    for (const std::string& mask : in.Masks)
        if (mask.empty())
            return {kRequired, ppValues};
    if (in.NewProject && ProjectFolderTaken(in.WorkFolder, in.Name))
        return {"Project folder already exists. New project with such name cannot be created.",
                ppFolders};
    for (const std::string& mask : in.Masks)
        if (mask.find(qvbase::DecimalSeparator()) == std::string::npos)
            return {"Format mask string must include decimal point.", ppValues};
    const auto vmin = qvos::ParseDouble(qvos::Trim(in.Vmin));
    const auto vmax = qvos::ParseDouble(qvos::Trim(in.Vmax));
    // The negated comparisons also refuse NaN; the span must exceed 1e-5 of the upper bound.
    if (!vmin || !vmax || !(*vmin >= 0.00001) || !(*vmax - *vmin > 0.00001 * *vmax))
        return {"Velocity interval is incorrect.", ppValues};
    // Half a step of the V format and a little more: a bound shown rounded still counts as kept.
    const std::string vFormat = MaskFormat(in.Masks[3]);
    // Known holds the model's lower (x) and upper (y) velocity; each may move inward by at most h,
    // 0.52 of the V mask's smallest step, so a bound shown rounded still passes.
    const double h = 0.52 * qvbase::StrToFloat(FM_GetMinFmtValAsStr(vFormat));
    if (*vmin > in.Known.x + h || *vmax < in.Known.y - h)
        return {"Velocity interval may by only extended.", ppValues};
    int width = 0;
    int decimals = 0;
    MaskParams(in.Masks[3], width, decimals);
    // A tenth of the velocity range must pass FM_TestFloat with the V mask's width and decimals.
    if (!FM_TestFloat(static_cast<float>((*vmax - *vmin) / 10), width, decimals))
        return {"Velocity format does not well agree with its range. Add 9 after decimal point.",
                ppValues};
    return {};
}

std::string EntryNoCase(const std::string& folder, const std::string& name)
{
    // An exact name that exists is returned as given; otherwise the first entry equal to it but
    // for case, in directory order; failing both, the name as given. Errors while listing end the
    // search quietly.
    std::error_code ec;
    if (fs::exists(fs::path(folder) / name, ec))
        return name;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (qvos::EqualNoCase(it->path().filename().string(), name))
            return it->path().filename().string();
    return name;
}

bool ProjectFolderTaken(const std::string& workFolder, const std::string& name)
{
    std::error_code ec;
    // The folder counts as taken whatever the case of the name already on disk.
    return fs::exists(fs::path(workFolder) / EntryNoCase(workFolder, name), ec);
}

// ---- Vorlen line arrival maps ----

namespace
{

std::string MapsRoot(const std::string& vorlenFolder)
{
    // The LineArrivalMap folder is found whatever its case.
    return qvos::JoinPath(vorlenFolder, EntryNoCase(vorlenFolder, "LineArrivalMap"));
}

} // namespace

std::vector<std::string> LAM_ListMaps(const std::string& vorlenFolder)
{
    BCStringList list;
    // Only folders matching InitialMap* are listed; the sort ignores case, so the order does not
    // depend on the directory listing.
    F_GetDirList(qvos::JoinPath(MapsRoot(vorlenFolder), "InitialMap*"), &list);
    std::vector<std::string> maps(list.begin(), list.end());
    std::sort(maps.begin(), maps.end(), [](const std::string& a, const std::string& b) {
        return qvos::CompareNoCase(a, b) < 0;
    });
    return maps;
}

std::string LAM_Caption(const std::string& mapFolderName)
{
    // The caption is the text after the first 'p' or 'P', lower-cased: "InitialMapSouth" gives
    // "Initial Map south"; a name without one gives "Initial Map ".
    const std::size_t p = mapFolderName.find_first_of("pP");
    const std::string rest = p == std::string::npos ? std::string() : mapFolderName.substr(p + 1);
    return "Initial Map " + qvos::ToLowerAscii(rest);
}

std::string LAM_MapFolder(const std::string& vorlenFolder, const std::string& caption)
{
    std::string name = caption;
    // Spaces are removed from the caption, so "Initial Map south" becomes "InitialMapsouth", which
    // EntryNoCase resolves to "InitialMapSouth" on disk.
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    const std::string root = MapsRoot(vorlenFolder);
    return qvos::JoinPath(root, EntryNoCase(root, name));
}

std::optional<BCFPoint> LAM_ReadScale(const std::string& mapFolder)
{
    // lam.prm is looked up whatever its case; no such regular file means no scale.
    const std::string file = qvos::JoinPath(mapFolder, EntryNoCase(mapFolder, "lam.prm"));
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return std::nullopt;
    const qvset::IniFile ini(file);
    // A missing key reads as 0, which lies outside the accepted range, so the file is refused.
    const double sx = ini.ReadFloat("Shots", "ScaleX", 0);
    const double sz = ini.ReadFloat("Shots", "ScaleZ", 0);
    const auto valid = [](double s) { return s >= kScaleLow && s <= kScaleHigh; };
    if (!valid(sx) || !valid(sz))
        return std::nullopt;
    return FPoint(static_cast<float>(sx), static_cast<float>(sz));
}

// ---- Folder lists ----

std::vector<std::string> LoadFolderList(const std::string& listFile, bool dropMissing)
{
    BCStringList list;
    list.LoadFromFile(listFile, true);
    std::vector<std::string> folders;
    for (const std::string& line : list) {
        const std::string folder(qvos::Trim(line));
        std::error_code ec;
        // Lines are trimmed and blank ones skipped; with dropMissing, entries that are not
        // existing folders are skipped too.
        if (folder.empty() || (dropMissing && !fs::is_directory(folder, ec)))
            continue;
        folders.push_back(folder);
    }
    return folders;
}

bool SaveFolderList(const std::string& listFile, const std::vector<std::string>& folders,
                    std::string* error)
{
    BCStringList list;
    list.assign(folders.begin(), folders.end());
    // The caller gets false, with the reason in error, when the list cannot be written.
    return list.SaveToFile(listFile, false, error);
}
