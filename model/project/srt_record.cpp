/*
 * Formats a pick record as fixed-width SR0 and SRT text, using the project's number text per axis.
 * It also keeps an import's module, source and optional note in the node settings under the
 * "SRIMPORT" section.
 */
#include "model/project/srt_record.h"

#include "foundation/settings/ini_file.h"
#include "model/project/detail/project_support.h"
#include "model/project/project.h"

#include <algorithm>

using namespace qvproj;

namespace
{

constexpr const char* kImportSection = "SRIMPORT";

// Per the tests, right-aligns text in width columns and keeps one blank before text longer than
// width. For example, "123456.500" at width 6 becomes " 123456.500".
std::string Field(const std::string& text, int width)
{
    return S_FieldPad(text, width);
}

} // namespace

std::string TCSRTRec::GetAsSR0String(const TCQV2Project& p, int width) const
{
    // The point numbers go through std::to_string. The coordinates are narrowed to float and
    // formatted by the project for axis 'X' or 'Z'.
    return Field(std::to_string(SrcNum), width) +
           Field(p.GetVarStr(static_cast<float>(SrcX), 'X'), width) +
           Field(p.GetVarStr(static_cast<float>(SrcZ), 'Z'), width) +
           Field(std::to_string(RcvNum), width) +
           Field(p.GetVarStr(static_cast<float>(RcvX), 'X'), width) +
           Field(p.GetVarStr(static_cast<float>(RcvZ), 'Z'), width);
}

std::string TCSRTRec::GetAsSRTString(const TCQV2Project& p, int width) const
{
    // The SR0 part is always 10 wide; only the time, the wave and the amplitude use width.
    return GetAsSR0String(p, 10) + Field(p.GetVarStr(static_cast<float>(ObsTime), 'T'), width) +
           Field(std::to_string(Wave), width) + Field("0.0", width);
}

bool SaveSRImportInfo(const std::string& nodeFolder, const std::string& module,
                      const std::string& source, std::string* error, const std::string& note)
{
    // An IniError from any write lands here before EndUpdate. Per the tests, a line break in a
    // value fails with a reason naming the line break.
    try {
        qvset::IniFile ini = qvset::NodeSettings(nodeFolder);
        ini.BeginUpdate();
        ini.WriteString(kImportSection, "Module", module);
        ini.WriteString(kImportSection, "Source", source);
        // An earlier import's note does not outlive it.
        if (note.empty())
            ini.DeleteKey(kImportSection, "Note");
        else
            ini.WriteString(kImportSection, "Note", note);
        ini.EndUpdate();
        return true;
    } catch (const qvset::IniError& e) {
        if (error)
            *error = e.what();
        return false;
    }
}

bool LoadImportInfo(const std::string& nodeFolder, std::string& module, std::string& source,
                    std::string* note)
{
    // Errors are not caught here. The result depends only on the settings file existing, so a file
    // without the section gives true with empty texts.
    const qvset::IniFile ini = qvset::NodeSettings(nodeFolder);
    module = ini.ReadString(kImportSection, "Module", "");
    source = ini.ReadString(kImportSection, "Source", "");
    if (note != nullptr)
        *note = ini.ReadString(kImportSection, "Note", "");
    return FileExists(ini.FileName());
}
