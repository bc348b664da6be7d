/*
 * Derives a project's folder names and a node's level from the text of its paths. The level is the
 * index of the prefix that the folder's last name starts with, compared in lower case.
 * GetSpecialFolder climbs one parent folder per level of difference to reach an ancestor node, and
 * the Is*Node tests compare NodeLevel with 0 to 3. GetFullNodeName builds a caption from the
 * project kind, the project folder's name and one number per level between the project and the
 * node.
 */
#include "model/project/project.h"

#include "model/project/detail/project_support.h"
#include "platform/os/folders.h"
#include "platform/os/text_core.h"

#include <array>

using namespace qvproj;

namespace
{

// The array order sets the levels, from 0 for the model prefix to 3 for the ip prefix.
constexpr std::array<const char*, 4> kLevelPrefixes = {
    SharedNames::kModelPrefix, SharedNames::kObservationsPrefix, SharedNames::kFpPrefix,
    SharedNames::kIpPrefix};

// Level of the prefix that text starts with (compared in lower case), -1 for none.
int LevelOfPrefix(const std::string& text)
{
    const std::string low = qvos::ToLowerAscii(text);
    int level = -1;
    // The loop does not stop at a match, so if several prefixes match, the one with the highest
    // index wins.
    for (std::size_t i = 0; i < kLevelPrefixes.size(); ++i) {
        const std::string_view p = kLevelPrefixes[i];
        if (low.compare(0, p.size(), p) == 0)
            level = static_cast<int>(i);
    }
    return level;
}

} // namespace

std::string TCQV2Project::GetSpecialFolder(const std::string& nodeFolder, const std::string& prefix)
{
    if (nodeFolder.empty())
        return std::string();
    // Levels are read from the names on the path, so "." and ".." are resolved first.
    const std::string node = ResolveDotNames(nodeFolder);
    const int nodeLevel = LevelOfPrefix(LastName(node));
    const int wanted = LevelOfPrefix(prefix);
    // Unknown names, and a node above the wanted level (an observations node asked for its fp
    // folder), give "".
    if (nodeLevel < 0 || wanted < 0 || nodeLevel < wanted)
        return std::string();
    if (nodeLevel == wanted)
        return node;
    std::string dir = node;
    // Example: an ip node (level 3) asked for its model folder (level 0) climbs three parents: ip
    // 3, fp 5, observations 2, model 1. The parents' names are not checked; the climb relies on
    // the nesting alone.
    for (int i = nodeLevel; i > wanted; --i)
        dir = ParentDir(dir);
    return dir;
}

int TCQV2Project::NodeLevel() const
{
    // An empty NodeDir gives -1, so every Is*Node test returns false.
    return NodeDir.empty() ? -1 : LevelOfPrefix(LastName(NodeDir));
}

std::string TCQV2Project::GetIniModelDir() const
{
    return GetSpecialFolder(NodeDir, SharedNames::kModelPrefix);
}

std::string TCQV2Project::GetObsrvDir() const
{
    return GetSpecialFolder(NodeDir, SharedNames::kObservationsPrefix);
}

bool TCQV2Project::IsInitialModel() const
{
    return NodeLevel() == 0;
}

bool TCQV2Project::IsObsrvNode() const
{
    return NodeLevel() == 1;
}

bool TCQV2Project::IsFPNode() const
{
    return NodeLevel() == 2;
}

bool TCQV2Project::IsIPNode() const
{
    return NodeLevel() == 3;
}

std::string TCQV2Project::GetWorkDir() const
{
    return ParentDir(ProjectDir);
}

std::string TCQV2Project::GetQV2ProjName() const
{
    return LastName(ProjectDir);
}

std::string TCQV2Project::GetTreeFileName() const
{
    return qvos::JoinPath(ProjectDir, SharedNames::kProcTreeFile);
}

std::string TCQV2Project::GetDocFileName() const
{
    return qvos::JoinPath(ProjectDir, SharedNames::kAttachedFile);
}

std::string TCQV2Project::GetModelName() const
{
    return LastName(GetIniModelDir());
}

std::string TCQV2Project::GetObsrvName() const
{
    return NodeDir.empty() ? std::string() : LastName(GetObsrvDir());
}

std::string TCQV2Project::GetNodeName() const
{
    return NodeDir.empty() ? std::string() : LastName(NodeDir);
}

std::string TCQV2Project::GetFullNodeName() const
{
    if (NodeDir.empty())
        return std::string();
    // Both paths are lower-cased, so testing whether the node lies inside the project ignores
    // case.
    std::string cur = qvos::ToLowerAscii(qvos::StripTrailingSeparators(NodeDir));
    const std::string proj = qvos::ToLowerAscii(qvos::StripTrailingSeparators(ProjectDir));
    const std::string inside = !proj.empty() && proj.back() == '/' ? proj : proj + "/";
    // One "/number" per level from the project folder down to the node. Each step up shortens
    // the path, and a node outside the project gets only its own number, so the walk ends.
    auto levelPart = [](const std::string& dir) { return '/' + S_After(LastName(dir), ' '); };
    std::string tail;
    if (proj.empty() || cur.compare(0, inside.size(), inside) != 0) {
        tail = levelPart(cur);
    } else {
        while (cur.size() > proj.size()) {
            tail.insert(0, levelPart(cur));
            cur = ParentDir(cur);
        }
    }
    // The project name comes from ProjectDir as stored, so it keeps its case while the lower-cased
    // copies are used only to find the numbers.
    return std::string(IsInvProj() ? "I: " : "M: ") + GetQV2ProjName() + "/" + tail;
}
