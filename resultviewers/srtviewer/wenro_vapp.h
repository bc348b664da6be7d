// TVADlg: the apparent velocity of a TX-curve segment, with the list of results the user
// collects for comparison until the next load.
#pragma once

#include "resultviewers/srtviewer/wenro_rules.h"

#include <QDialog>

#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;

namespace wenro
{
class TWenroDM;
struct ApparentVelocity;
} // namespace wenro

// A click that leaves no row of the list selected selects its focused row again.
void KeepOneRowSelected(QTreeWidget* list);

class TVADlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TVADlg(QWidget* owner);

    // Fills the labels from a result (X values in the data module's X format) and makes it
    // the current result, not yet added.
    void SetResult(const wenro::ApparentVelocity& va, const wenro::TWenroDM& dm);
    // SetResult, then the dialog modally.
    void ShowResult(const wenro::ApparentVelocity& va, const wenro::TWenroDM& dm);
    // Empties the list (each load).
    void ClearList();

    // The popup's commands and their enabling (set when the popup opens).
    void UpdateMenu();
    void AddToList();
    void DeleteSelected();
    void SortList();
    // The rows in list order.
    std::vector<wenro::VaRow> Rows() const;

    QLabel* p_labSid = nullptr;
    QLabel* p_labW = nullptr;
    QLabel* p_labVa = nullptr;
    QLabel* p_labX1 = nullptr;
    QLabel* p_labX2 = nullptr;
    QLabel* p_labMid = nullptr;
    QTreeWidget* p_lvApVel = nullptr;
    QMenu* p_pmVa = nullptr;
    QAction* p_pmiVa_Add = nullptr;
    QAction* p_pmiVa_Del = nullptr;
    QAction* p_pmiVa_Sort = nullptr;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    wenro::VaRow current_;
    bool added_ = true;
    int counter_ = 0;
    int currentNumber_ = 0; // running number of the current result's row, 0 when none
};
