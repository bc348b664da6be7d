/*
 * Guards and performs the logo's work on the temporary folder. Qv2TempFolderClearable gates every
 * change, Qv2OtherProgramRuns looks for live windows outside a list of processes, and
 * Qv2PrepareTempFolder takes that answer as a flag that chooses between emptying the folder and
 * replacing only the model tables.
 */
#include "projectmanager/logo/temp_folder.h"

#include "foundation/base/files.h"
#include "foundation/settings/shared_names.h"
#include "platform/os/folders.h"
#include "platform/os/transport.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool Qv2TempFolderClearable(const std::string& temp, const std::string& appData)
{
    if (!qvos::IsSafeDestructivePath(temp) || !qvos::IsSafeDestructivePath(appData))
        return false;
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists, so a link that leads
    // out of application data does not pass.
    const fs::path folder = fs::weakly_canonical(fs::path(temp), ec);
    if (ec)
        return false;
    const fs::path base = fs::weakly_canonical(fs::path(appData), ec);
    if (ec)
        return false;
    const fs::path below = folder.lexically_relative(base);
    // Example: with base /a, the folder /a/tmp gives tmp and passes; /a gives . and /b gives ../b,
    // and both fail.
    return !below.empty() && below != "." && *below.begin() != "..";
}

bool Qv2OtherProgramRuns(const std::vector<pid_t>& ignored)
{
    const std::vector<qvos::WindowHandle> live = qvos::ListLiveWindows();
    return std::any_of(live.begin(), live.end(), [&](qvos::WindowHandle w) {
        return std::find(ignored.begin(), ignored.end(), qvos::HandleProcess(w)) == ignored.end();
    });
}

TQv2TempWork Qv2PrepareTempFolder(const std::string& temp, const std::string& appData,
                                  const std::string& samples, bool otherProgramRuns)
{
    if (!Qv2TempFolderClearable(temp, appData))
        return TQv2TempWork::Refused;
    std::error_code ec;
    // Errors are ignored here, so a missing folder is created when it can be and still gets the
    // sample tables.
    fs::create_directories(temp, ec);
    // Failures of either step leave the primary-model dialogs to report a missing table.
    if (otherProgramRuns)
        F_DeleteFiles(qvos::JoinPath(temp, SharedNames::kModelMask));
    else
        F_ClearDirectory(temp, false, true);
    F_CopyDirFiles(qvos::JoinPath(samples, SharedNames::kModelMask), temp, true);
    return otherProgramRuns ? TQv2TempWork::ModelOnly : TQv2TempWork::Cleared;
}
