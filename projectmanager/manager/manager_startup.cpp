#include "projectmanager/manager/manager_startup.h"

#include "foundation/settings/settings.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

qvos::WindowHandle HovanRunningManager()
{
    return S2_RetrieveHovanHandle();
}

void HovanHandOver(qvos::WindowHandle running)
{
    if (running == 0)
        return;
    TCInterProcMes(0, TCIpmSenderId::ProjectManager, mmcSecondManager, std::uint32_t(0))
        .Post(running, ipcCommand);
    // The process ends right after: the record must leave before it does.
    qvos::FlushPosts(std::chrono::milliseconds(2000));
}

bool HovanEnterFolders()
{
    // A folder that cannot be made is reported below by the one that must exist.
    for (const std::string& folder :
         {S2_GetCtrlDir(), S2_GetTempDir(), S2_GetUSRTTempDir(), S2_GetBDEPrivateDir()}) {
        std::error_code ec;
        if (std::filesystem::path(folder).is_absolute())
            std::filesystem::create_directories(folder, ec);
    }
    if (!S2_SetCurrentDirToCtrl())
        return false;
    S2_SetCurrentDirToTemp();
    return true;
}
