// TFixListDlg: the cells whose velocity the inversion keeps, one row per cell with its column,
// row and velocity. It moves between columns, releases cells or fixes them again and, when the
// changes are accepted at close, hands the cells still fixed back to the model. Selecting a row
// points the main window at the cell.
#pragma once

#include "platform/os/transport.h"
#include "resultviewers/forwardviewer/fix_cells.h"

#include <QDialog>

#include <cstdint>

class BCEQuasiGrid;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class TCQV2Project;
class TFixListModel;
class TImageList;

class TFixListDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 31003;
    static constexpr std::uint16_t kCellCode = 502;
    static constexpr int kFixedImage = 88;
    static constexpr int kReleasedImage = 90;
    static constexpr char kNotFound[] = "Not found !";
    static constexpr char kSaveQuestion[] = "Do you wish to save changes?";

    TFixListDlg(BCEQuasiGrid& model, const TCQV2Project& project, const TImageList* images,
                QWidget* parent = nullptr);
    ~TFixListDlg() override;

    QLabel* p_labHeader = nullptr;
    QTreeView* p_lvCell = nullptr;
    QLineEdit* p_edCol = nullptr;
    QPushButton* p_bnGo = nullptr;
    QPushButton* p_bnPrev = nullptr;
    QPushButton* p_bnNext = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QMenu* p_pmMain = nullptr;
    QAction* p_pmMain_Multi = nullptr;
    QAction* p_pmMain_Free = nullptr;
    QAction* p_pmMain_Fix = nullptr;
    QAction* p_pmMain_CFree = nullptr;
    QAction* p_pmMain_CFix = nullptr;
    QAction* p_pmMain_All = nullptr;

    // The owner receives the selection records; count is the model's number of fixed cells.
    void Fill(qvos::WindowHandle owner, int count);
    const TCFixCellList& Cells() const { return cells_; }
    bool Modified() const { return modified_; }
    int CurrentColumn() const { return column_; }
    // The selected row, -1 for none.
    int SelectedRow() const;
    void SelectRow(int row);

    void GoToPrevColumn();
    void GoToNextColumn();
    void p_bnGoClick();
    // Release (false) or fix again (true) the selected rows, or the current column's rows.
    void MarkSelected(bool fixed);
    void MarkColumn(bool fixed);
    void p_pmMain_AllClick();
    void p_pmMain_MultiClick();
    void UpdateButtons();
    // The kept cells into the model.
    void ApplyFixes();
    void NotifyOwner(int column, int row);

    // Closing after changes asks whether to keep them; cancel keeps the dialog.
    void done(int r) override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void GoToColumn(int column, bool forward);
    void RowSelected();
    void Changed();

    BCEQuasiGrid& model_;
    const TCQV2Project& project_;
    TFixListModel* rows_ = nullptr;
    TCFixCellList cells_;
    qvos::WindowHandle owner_ = 0;
    int column_ = 0;
    bool modified_ = false;
};

// -1 when the model has no fixed cell (nothing shown); otherwise the list is shown modally,
// centred on the owner: 1 when changes were accepted (already in the model), else 0.
int ShowFixList(QWidget* owner, qvos::WindowHandle ownerHandle, BCEQuasiGrid& model,
                const TCQV2Project& project, const TImageList* images);
