// TPilkSRListDlg: the spread viewer's list of sources or receivers with deletion: single rows,
// a selection, or every second row. Deleted rows are only marked in the table, and hidden from
// the main window's picture, until the dialog is accepted; "Restore &List" brings them back.
#pragma once

#include "viewers/spreadviewer/sr_list_base_dlg.h"

class QAction;
class QMenu;
class QPushButton;
class QWidget;
class TPilkDM;

class TPilkSRListDlg : public TSRListBaseDlg
{
    Q_OBJECT
  public:
    static constexpr int kClientHeight = 211;

    explicit TPilkSRListDlg(TPilkDM& dm, QWidget* parent = nullptr);

    QWidget* p_panBot = nullptr;
    QPushButton* p_bnOk = nullptr;
    QPushButton* p_bnEsc = nullptr;
    QPushButton* p_bnYelp = nullptr;
    QMenu* p_pmMain = nullptr;
    QAction* p_pmiMain_Multi = nullptr;
    QAction* p_pmiMain_DelS = nullptr;
    QAction* p_pmiMain_Del2 = nullptr;
    QAction* p_pmiMain_Rest = nullptr;

    TDunaiDM* GetDM() override;

    // The list was changed (rows deleted) since it was filled or restored.
    bool Changed() const { return changed_; }
    bool MultiSelect() const;

    void p_pmMainPopup();
    void p_pmiMain_MultiClick();
    void p_pmiMain_DelSClick();
    void p_pmiMain_Del2Click();
    void p_pmiMain_RestClick();

  private:
    void PostToOwner(std::uint16_t code);
    void FocusRow(int index);
    // Marks the row's record; false (after the box) when the table refused.
    bool Mark(int index);

    TPilkDM& pdm_;
    bool changed_ = false;
};
