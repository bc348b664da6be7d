#include "model/project/project.h"

#include "foundation/base/var_format.h"
#include "foundation/settings/ini_file.h"
#include "model/project/detail/project_support.h"
#include "platform/os/atomic_file.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <cmath>

using namespace qvproj;

namespace
{

constexpr const char* kSection = "QV2PROJ";

float ReadFloat(const qvset::IniFile& ini, const char* key)
{
    return qvos::ParseFloat(ini.ReadString(kSection, key, "")).value_or(0.0f);
}

long long ReadInt(const qvset::IniFile& ini, const char* key, long long def)
{
    return qvos::ParseInt(ini.ReadString(kSection, key, "")).value_or(def);
}

// A velocity bound in the V format, rounded away from the inside of the range so that every
// velocity inside the bounds is still inside after the file is read back.
std::string BoundText(const std::string& vfmt, float v, bool lower)
{
    const auto f = TCVarFormat::Parse(vfmt);
    if (!f)
        return ShortestFloatText(v);
    if (!std::isfinite(v))
        return std::string(qvos::Trim(FormatVarValue(*f, static_cast<double>(v))));
    const double scale = std::pow(10.0, f->Decimals());
    double n = std::round(static_cast<double>(v) * scale);
    std::string text;
    for (int step = 0; step < 4; ++step) {
        text = qvos::Trim(FormatVarValue(*f, n / scale));
        const auto back = qvos::ParseFloat(text);
        if (!back || (lower ? *back <= v : *back >= v))
            return text;
        n += lower ? -1.0 : 1.0;
    }
    return text;
}

// A resolution in the resolution format, or in full when that format would show it as 0:
// a zero resolution makes the project unreadable.
std::string ResolutionText(const TCQV2Project& p, float v)
{
    std::string text(qvos::Trim(p.GetVarStr(v, 'R')));
    const auto back = qvos::ParseFloat(text);
    if (v != 0.0f && std::isfinite(v) && (!back || *back == 0.0f))
        text = ShortestFloatText(v);
    return text;
}

// A model-rectangle side in its display format when that text reads back to the same float,
// else in full: a side rounded by the format can make the rectangle empty, and then the project
// never loads again.
std::string RectText(const TCQV2Project& p, float v, char letter)
{
    std::string text(qvos::Trim(p.GetVarStr(v, letter)));
    const auto back = qvos::ParseFloat(text);
    if (!back || *back != v)
        text = ShortestFloatText(v);
    return text;
}

} // namespace

std::string GetProjFileName(TCProjKind kind)
{
    switch (kind) {
    case pkModelling:
        return SharedNames::kProjectFileMod;
    case pkFATomography:
        return SharedNames::kProjectFileIfa;
    case pkRZStudy:
        return SharedNames::kProjectFileIrz;
    default:
        return std::string();
    }
}

TCProjKind GetQV2ProjFile(const std::string& folder, std::string& fileName)
{
    for (TCProjKind k : {pkModelling, pkFATomography, pkRZStudy}) {
        const std::string path = qvos::JoinPath(folder, GetProjFileName(k));
        if (FileExists(path)) {
            fileName = path;
            return k;
        }
    }
    fileName.clear();
    return pkNone;
}

bool TCQV2Project::Save(std::string* error) const
{
    const std::string name = GetProjFileName(Kind);
    if (name.empty() || ProjectDir.empty()) {
        if (error)
            *error = name.empty() ? "the project has no kind" : "the project has no folder";
        return false;
    }
    // The project's own file: never written through a link, nor into a pipe or device in its
    // place, which would hold the writer.
    const std::string path = qvos::JoinPath(ProjectDir, name);
    // The section is written anew in one update, so its keys always stand in this order and a
    // refused value leaves the old file as it was.
    try {
        qvset::IniFile ini(path, qvos::LinkPolicy::kRefuse);
        ini.BeginUpdate();
        ini.EraseSection(kSection);
        auto put = [&](const char* key, std::string_view value) {
            ini.WriteString(kSection, key, value);
        };
        put("Kind", std::to_string(static_cast<int>(Kind)));
        put("Model", std::to_string(static_cast<int>(Model)));
        put("Flags", std::to_string(static_cast<int>(Flags)));
        put("VorlenIMap", VorlenIMap);
        put("Source", Source);
        put("Impex", Impex);
        put("GLeft", RectText(*this, ModelRect.left, 'X'));
        put("GTop", RectText(*this, ModelRect.top, 'Z'));
        put("GRight", RectText(*this, ModelRect.right, 'X'));
        put("GBot", RectText(*this, ModelRect.bottom, 'Z'));
        put("XFmt", Formats[0]);
        put("ZFmt", Formats[1]);
        put("TFmt", Formats[2]);
        put("VFmt", Formats[3]);
        // Scale factors are written in full: any rounding would change every scaled picture.
        put("ScaleX", ShortestFloatText(Scale.x));
        put("ScaleZ", ShortestFloatText(Scale.y));
        put("VMin", BoundText(Formats[3], VelBounds.x, true));
        put("VMax", BoundText(Formats[3], VelBounds.y, false));
        put("XRes", ResolutionText(*this, Resolution.x));
        put("ZRes", ResolutionText(*this, Resolution.y));
        ini.EndUpdate();
        return true;
    } catch (const qvset::IniError& e) {
        // A refusal in the words of a project's file rather than of a node's settings.
        if (error) {
            const std::string refusal = qvos::NodeFileRefusal(path);
            *error = refusal.empty() ? e.what() : refusal;
        }
        return false;
    }
}

bool TCQV2Project::Load(const std::string& folder, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    std::string fileName;
    const TCProjKind fileKind = GetQV2ProjFile(folder, fileName);
    if (fileKind == pkNone) {
        for (TCProjKind k : {pkModelling, pkFATomography, pkRZStudy})
            if (refusal && refusal->empty())
                *refusal = qvos::NodeFileRefusal(qvos::JoinPath(folder, GetProjFileName(k)));
        return false;
    }
    ProjectDir = qvos::StripTrailingSeparators(ResolveDotNames(folder));

    const qvset::IniFile ini(fileName);
    if (refusal)
        *refusal = ini.ReadRefusal();
    const long long kind = ReadInt(ini, "Kind", -1);
    const long long model = ReadInt(ini, "Model", -1);
    Kind = kind >= -1 && kind <= 2 ? static_cast<TCProjKind>(kind) : pkNone;
    Model = model >= INT8_MIN && model <= INT8_MAX ? static_cast<std::int8_t>(model) : -1;
    Flags = static_cast<std::uint8_t>(ReadInt(ini, "Flags", 0) & 0xFF);
    VorlenIMap = ini.ReadString(kSection, "VorlenIMap", "");
    Source = ini.ReadString(kSection, "Source", "");
    Impex = ini.ReadString(kSection, "Impex", "");
    Scale.x = ReadFloat(ini, "ScaleX");
    Scale.y = ReadFloat(ini, "ScaleZ");
    ModelRect.left = ReadFloat(ini, "GLeft");
    ModelRect.top = ReadFloat(ini, "GTop");
    ModelRect.right = ReadFloat(ini, "GRight");
    ModelRect.bottom = ReadFloat(ini, "GBot");
    VelBounds.x = ReadFloat(ini, "VMin");
    VelBounds.y = ReadFloat(ini, "VMax");
    Resolution.x = ReadFloat(ini, "XRes");
    Resolution.y = ReadFloat(ini, "ZRes");
    Formats[0] = ini.ReadString(kSection, "XFmt", "");
    Formats[1] = ini.ReadString(kSection, "ZFmt", "");
    Formats[2] = ini.ReadString(kSection, "TFmt", "");
    Formats[3] = ini.ReadString(kSection, "VFmt", "");

    auto scaleOk = [](float s) {
        const long double a = std::fabs(static_cast<long double>(s));
        return a >= static_cast<long double>(0.000009) && a <= static_cast<long double>(110000.0f);
    };
    bool valid = Kind != pkNone && Kind == fileKind;
    valid = valid && !(AreDataFromVorlen() && VorlenIMap.empty());
    valid = valid && !ModelRect.IsEmpty() && ModelRect.IsNormal();
    valid = valid && Resolution.x != 0.0f && Resolution.y != 0.0f;
    valid = valid && scaleOk(Scale.x) && scaleOk(Scale.y);
    for (const std::string& f : Formats)
        valid = valid && IsValidVarFormat(f);
    if (valid)
        BuildHints();
    return valid;
}

std::string ProjectReadText(std::string_view text, const std::string& refusal)
{
    return refusal.empty() ? std::string(text) : std::string(text) + "\n" + refusal;
}

bool TCQV2Project::Init(const std::string& nodeFolder, std::string* refusal)
{
    if (refusal)
        refusal->clear();
    const std::string node = ResolveDotNames(nodeFolder);
    const std::string modelDir = GetSpecialFolder(node, SharedNames::kModelPrefix);
    if (modelDir.empty())
        return false;
    ProjectDir = ParentDir(modelDir);
    NodeDir = qvos::StripTrailingSeparators(node);
    return Load(ProjectDir, refusal);
}
