/*
 * Holds the manager's user-visible texts in a compile-time table sorted by id and looks them up by
 * binary search. HovanStrings exposes the whole table, and HovanString returns one text or an
 * empty string. The two-argument form substitutes one value for the text's placeholder by plain
 * replacement, so formatting never applies to the value.
 */
#include "projectmanager/manager/manager_strings.h"

#include <algorithm>
#include <array>

namespace
{

// Texts are the user's texts exactly as they have always read, odd spellings and double
// blanks included; "%s" and "%d" are filled by the caller.
constexpr std::array kStrings = {
    THovanString{11, "LOADING DATA ..."},
    THovanString{12, "Project folder not found."},
    THovanString{13, "Error loading project file."},
    THovanString{14, "Error opening Processing Tree support database."},
    THovanString{16, "Cannot retrieve project Processing Tree."},
    THovanString{17, "Cannot create project folder."},
    THovanString{19, "Error creating  Processing Tree support database."},
    THovanString{20, "Error copying primary model from temporary starage."},
    THovanString{21, "Processing Tree file is corrupted.\nIt contains empty tree."},
    THovanString{22, "Processing Tree file is corrupted.\nInavlid node name:\n\"%s\"    "},
    THovanString{23, "Cannot access an Quorvel-M database. Launch failed."},
    THovanString{24, "Error loading project Wave List."},
    THovanString{25, "Confirm deleting project  \"%s\".\n All project data will be lost."},
    THovanString{26, "Cannot remove project folder."},
    THovanString{27, "Cannot open project's attached document."},
    THovanString{28, "Cannot complete copying."},
    THovanString{29, "Operation successfully completed."},
    THovanString{30, "Model defined on orthogonal grid"},
    THovanString{31, "Model created from VC file "},
    THovanString{32, "Model created from MG file "},
    THovanString{33, "Model imported from VFT file "},
    THovanString{34, "Copied from node "},
    THovanString{35, "Quorvel-RZ Project Files|"},
    THovanString{36, "Spread imported from SR0 file "},
    THovanString{37, "Observations imported from SRT file "},
    THovanString{38, "Observations imported from LAM "},
    THovanString{39, "Such project already exists in directory-container. Operation cancelled."},
    THovanString{40, "Select project folder container"},
    THovanString{42, "Inverse problem solution has not been found. There is nothing to view."},
    THovanString{43, "There is a running Quorvel-RZ module. Project manager will stay active "
                     "until all modules are shut down."},
    THovanString{44, "Cannot create new node, or node folder, or node files."},
    THovanString{45, "Context menu is blocked for opened project."},
    THovanString{46, "The folder selected seems to be an Quorvel-RZ project folder. It cannot be "
                     "used as a container."},
    THovanString{48, "Confirm deleting selected node.\nAll node data will be lost."},
    THovanString{49, "Cannot remove node folder. Operation failed."},
    THovanString{50, "Node folder not found."},
    THovanString{51, "Processing Tree file is corrupted.\nThere is a node with no folder."},
    THovanString{52, "Error creating node folder or copying data to it."},
    THovanString{
        53, "An active module discovered. Current project cannot be closed. Operation failed."},
    THovanString{54, "Added at rebuilding Processing Tree  "},
    THovanString{55, "REBUILDING PROCESSING TREE ..."},
    THovanString{56, "No model folder is found. Rebuilding tree failed."},
    // The Linux build opens logs with the desktop's text editor.
    THovanString{57, "Error running the text editor."},
    THovanString{58, "Error launching the %s  module."},
    THovanString{59, "Quorvel-RZ Project Manager"},
    THovanString{60, "Quorvel-RZ Project Manager  [%s]"},
    THovanString{61, "Initial velocity has been replaced with the refined."},
    THovanString{62, "Cannot find or open registered file. "},
    THovanString{63, "Current Processing Tree (if any) will be discarded and replaced by the one "
                     "matching the project directory subtree. Information on node creation and "
                     "comments may be lost partially or entirely."},
    THovanString{64, "Processing Tree with %d nodes is successfully restored. "},
    THovanString{67, "Cannot replace initial velocity with the refined."},
    THovanString{68, "Error importing LAM wave list. Probably, wave file is corrupted. Wave list "
                     "initialized."},
    THovanString{69, "Horizon cannot be copied to parent M-node."},
    THovanString{70, "There are extraneous folders or files in Working directory. It is strongly "
                     "recommended to remove them. "},
    THovanString{71, "Root directory cannot serve as Quorvel-RZ Working Folder."},
    THovanString{72, "Error launching the %s  utility."},
    THovanString{75, "Such project already exists in current Working Folder."},
    THovanString{76, "Cannot rename project folder."},
};

// HovanString's lower_bound depends on this order; an entry added out of order stops the build
// instead of quietly failing lookups.
static_assert(std::is_sorted(kStrings.begin(), kStrings.end(),
                             [](const THovanString& a, const THovanString& b) {
                                 return a.id < b.id;
                             }),
              "the table is kept in id order");

} // namespace

// The span views the static table, so it stays valid for the program's whole run.
std::span<const THovanString> HovanStrings()
{
    return kStrings;
}

std::string HovanString(int id)
{
    // Finds the first entry whose id is not below the wanted one; for a gap such as 15 it lands on
    // 16, and the equality check below rejects it.
    const auto it =
        std::lower_bound(kStrings.begin(), kStrings.end(), id,
                         [](const THovanString& s, int wanted) { return s.id < wanted; });
    // An id past the last entry (77) or in a gap gives an empty string, never an error.
    return it != kStrings.end() && it->id == id ? std::string(it->text) : std::string();
}

std::string HovanString(int id, std::string_view value)
{
    std::string text = HovanString(id);
    // Only one placeholder is filled, with "%s" preferred over "%d"; a text with neither comes
    // back unchanged and the value is dropped.
    std::size_t at = text.find("%s");
    if (at == std::string::npos)
        at = text.find("%d"); // a number the caller gives as text
    // The value's characters go in as they stand, so a "%s" inside the value stays literal.
    // Example: id 64 with "7" gives "Processing Tree with 7 nodes is successfully restored. ".
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}
