// The manager's data module: the pictures of its window (menus, tool bars, the project list,
// the processing tree and the running-module list) and the processing tree's table.
#pragma once

#include "foundation/dbtables/table.h"
#include "outside/controls/image_list.h"
#include "projectmanager/manager/module_table.h"

#include <string>
#include <string_view>

// Pictures of p_imlMain: the project list shows 0 and 2 for a closed modelling and inversion
// project, 4 and 6 for the open one; the tool bar and menu commands follow.
enum THovanMainImage : int {
    imgProjModel = 0,
    imgProjInversion = 2,
    imgProjModelOpen = 4,
    imgProjInversionOpen = 6,
    imgNewWorkFolder = 8,
    imgNewIProject,
    imgNewMProject,
    imgProperties,
    imgWaveList,
    imgCreateONode,
    imgDelete,
    imgCopy,
    imgCopyHorizon,
    imgPaste,
    imgExpandNode,
    imgExpandTree,
    imgCollapse,
    imgHelpContents,
    imgManagerHelp,
    imgExit,
    imgAbout,
    imgMainCount
};

class THovanDM
{
  public:
    THovanDM();
    ~THovanDM();
    THovanDM(const THovanDM&) = delete;
    THovanDM& operator=(const THovanDM&) = delete;

    TImageList p_imlMain;
    // The tree of a modelling and of an inversion project: level x 2, plus 1 while a module
    // runs on the node.
    TImageList p_imlTreeM;
    TImageList p_imlTreeI;
    // The tree's context menu and the running-module list: twice the module-table index.
    TImageList p_imlMenuI;
    TImageList p_imlMenuM;
    // The running-module list's context menu.
    TImageList p_imlActiveI;
    TImageList p_imlActiveM;

    // The processing tree's table "ptree.db" of the open project (one record per node: the
    // key and the node comment) and the query that deletes a subtree's records. The record
    // calls raise qvdb::TableError. (tree_table.cpp)
    qvdb::Table p_tabTree;
    qvdb::Query p_qDel;
    // Makes "ptree.db" in the project folder from its sample and opens it; false with the
    // reason in *error.
    bool CreateTree(const std::string& projectFolder, std::string* error = nullptr);
    bool OpenTree(const std::string& projectFolder, std::string* error = nullptr);
    void CloseTree();
    // Appends a record; the comment is stored right-trimmed.
    void AddNodeRec(const THovanNodeKey& key, std::string_view comment);
    // Appends only when no record has the key.
    void EnsureNodeRec(const THovanNodeKey& key, std::string_view comment);
    // The node's comment, right-trimmed; empty when it has no record. Kept as the last text
    // read, which the comment memo's Escape puts back.
    std::string GetNodeComment(const THovanNodeKey& key);
    const std::string& LastCommentRead() const { return lastComment_; }
    // Stores the comment of the node's record, right-trimmed; a node without a record gets
    // one. No other record is touched.
    void SetNodeComment(const THovanNodeKey& key, std::string_view comment);
    // Deletes the records of the node and of every node below it.
    void DeleteNodeRecs(const THovanNodeKey& key);

  private:
    std::string lastComment_;
};
