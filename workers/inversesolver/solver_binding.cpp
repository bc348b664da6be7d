/*
 * Loads the solver library once and caches its entry point under a mutex, so concurrent first runs
 * bind it only once. Changing the folder clears the cache, and the next bind loads from the new
 * folder.
 */
#include "workers/inversesolver/solver_binding.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/os/folders.h"

namespace fenno
{

namespace
{

std::mutex g_mutex;
std::string g_folder;
TSolverEntry g_entry = nullptr;

} // namespace

void SetSolverLibraryFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Setting the same folder again keeps the bound entry.
    if (folder != g_folder)
        g_entry = nullptr;
    g_folder = folder;
}

TSolverEntry BindInverseSolver(std::string& error)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_entry)
        return g_entry;
    const std::string path =
        qvos::JoinPath(g_folder.empty() ? qvos::ProgramDir() : g_folder, "libyembo.so");
    // Never unloaded: the entry point must stay valid for the program's life.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error = "Cannot load the inversion solver library \"" + path +
                "\": " + (why ? why : "unknown reason");
        return nullptr;
    }
    void* symbol = dlsym(library, "YB_GetInverseProblemSolution");
    if (!symbol) {
        error = "The inversion solver library \"" + path +
                "\" has no function YB_GetInverseProblemSolution.";
        dlclose(library);
        return nullptr;
    }
    g_entry = reinterpret_cast<TSolverEntry>(symbol);
    return g_entry;
}

} // namespace fenno
