/*
 * Wraps each editor file dialog in the same way. When no earlier choice exists, it seeds the start
 * folder from the project's Impex folder. It asks through qvos::AskPath and treats a cancelled or
 * empty answer as no choice. It hands the answer to the velocity-column choice object or the
 * stored MG folder, so the next dialog opens where the last one ended.
 */
#include "editors/modeleditor/sabo_dm.h"

#include "editors/modeleditor/editor_strings.h"
#include "editors/modeleditor/implant.h"
#include "model/project/project.h"
#include "platform/os/messages.h"

#include <filesystem>

using namespace sabo;

std::string TSaboDM::Impex() const
{
    // Without a project the start folder is empty.
    return Project ? Project->Impex : std::string();
}

std::string TSaboDM::ChooseVcForExport()
{
    // Only an export with no earlier accepted choice takes the Impex folder; later exports start
    // from the last one.
    if (vc_.LastExport().empty())
        vc_.SetImpex(Impex());
    // Columns are appended to an existing file: no overwrite question.
    const std::optional<std::string> chosen = qvos::AskPath(
        "save-append", LoadStr(sidVcExportTitle), vc_.ExportStart(), LoadStr(sidVcFilter));
    if (!chosen || chosen->empty())
        return std::string();
    return vc_.AcceptExport(*chosen);
}

bool TSaboDM::ChooseVcForImport(std::string& file)
{
    if (vc_.ImportStart().empty())
        vc_.SetImpex(Impex());
    const std::optional<std::string> chosen =
        qvos::AskPath("open", LoadStr(sidVcImportTitle), vc_.ImportStart(), LoadStr(sidVcFilter));
    if (!chosen || chosen->empty())
        return false;
    file = vc_.AcceptImport(*chosen);
    return true;
}

std::optional<std::string> TSaboDM::ChooseHorizonDefinitions()
{
    // The name field offers the project's own list type while the filter lists definition
    // files, as the users of the old editor know it.
    const std::string start = Impex().empty() ? std::string("*.qhz") : Impex() + "/*.qhz";
    std::optional<std::string> chosen =
        qvos::AskPath("open", LoadStr(sidHorizonTitle), start, LoadStr(sidHorizonFilter));
    // An empty path counts as a cancel, so callers need only test for nothing.
    if (chosen && chosen->empty())
        chosen.reset();
    return chosen;
}

std::string TSaboDM::ChooseMgForExport()
{
    if (mgFolder_.empty())
        mgFolder_ = Impex();
    const std::optional<std::string> chosen =
        qvos::AskPath("save", LoadStr(sidMgExportTitle), mgFolder_, LoadStr(sidMgFilter));
    if (!chosen || chosen->empty())
        return std::string();
    const std::string file = MgFileName(*chosen);
    // The next export dialog opens in the folder of the final name, after MgFileName has set its
    // extension.
    mgFolder_ = std::filesystem::path(file).parent_path().string();
    return file;
}
