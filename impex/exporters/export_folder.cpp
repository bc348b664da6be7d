#include "impex/exporters/export_folder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace xbs
{
namespace
{

// The path as the file system resolves it; the part that does not exist yet is kept as written,
// made lexically normal.
fs::path Resolved(const std::string& path)
{
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(path), ec), ec);
    if (ec)
        p = fs::absolute(fs::path(path)).lexically_normal();
    // "a/b/" and "a/b" name one folder.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path())
        p = p.parent_path();
    return p;
}

bool SameOrBelow(const fs::path& inner, const fs::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

} // namespace

bool IsExportFolderAllowed(const std::string& folder, const std::string& impexFolder,
                           const std::string& workFolder)
{
    const fs::path chosen = Resolved(folder);
    if (!impexFolder.empty() && chosen == Resolved(impexFolder))
        return true;
    if (workFolder.empty())
        return true;
    return !SameOrBelow(chosen, Resolved(workFolder));
}

} // namespace xbs
