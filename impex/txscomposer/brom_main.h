// The TX-curve set composer's window: the reciprocal pairs of the chosen head wave, their
// inclusion and reciprocal times, and the TXS file written from the included ones.
#pragma once

#include "foundation/base/shared_memory.h"
#include "impex/txscomposer/dorv_dm.h"
#include "platform/os/transport.h"

#include <QMainWindow>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TSEdit;

namespace qvui
{
class WindowPort;
}

namespace qvbrom
{

class TDorvMainWin : public QMainWindow
{
    Q_OBJECT
  public:
    // The window keeps dm as a reference in dm_, so the TDorvDM must outlive the window.
    explicit TDorvMainWin(TDorvDM& dm, QWidget* parent = nullptr);
    ~TDorvMainWin() override;

    // Tags for PairCommand, numbered 0 to 5 in this order; the window tests pass them straight to
    // PairCommand.
    enum PairCommandTag {
        pcInclude = 0,
        pcIncludeAll,
        pcExcludeAll,
        pcEdit,
        pcExtrapolateOne,
        pcExtrapolateAll
    };

    // Widget and menu pointers start null; the window tests read and drive them directly.
    QLabel* p_panFile = nullptr;
    QLabel* p_panWave = nullptr;
    QTreeWidget* p_lvRcp = nullptr;
    QWidget* p_panMid = nullptr;
    QLineEdit* p_edPnt1 = nullptr;
    QLineEdit* p_edXmin1 = nullptr;
    QLineEdit* p_edXmax1 = nullptr;
    QLineEdit* p_edPnt2 = nullptr;
    QLineEdit* p_edXmin2 = nullptr;
    QLineEdit* p_edXmax2 = nullptr;
    QLineEdit* p_edErr = nullptr;
    QWidget* p_panEdit = nullptr;
    TSEdit* p_edTrcp = nullptr;
    QPushButton* p_bnTEd = nullptr;
    QPushButton* p_bnEsc = nullptr;
    QPushButton* p_bnWave = nullptr;
    QPushButton* p_bnTXS = nullptr;
    QPushButton* p_bnView = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QMenu* p_pmMain = nullptr;
    QAction* p_pmiMain_Incl = nullptr;
    QAction* p_pmiMain_InAll = nullptr;
    QAction* p_pmiMain_ExAll = nullptr;
    QAction* p_pmiMain_Edit = nullptr;
    QMenu* p_pmiMain_Trcp = nullptr;
    QAction* p_pmiMain_TSel = nullptr;
    QAction* p_pmiMain_TAll = nullptr;

    qvos::WindowHandle Handle() const;
    // True once published_ holds a shared block handle.
    bool Published() const { return published_ != nullptr; }
    // The window tests treat row i of the list as pair i of this vector.
    const TRcpPairs& Pairs() const { return pairs_; }
    const std::string& TxsPath() const { return txsPath_; }
    bool Started() const { return started_; }

    void StartComposer();
    bool ChooseWaveAndBuild();
    // Whether the popup opens; sets the items' states.
    bool PreparePopup();
    // Takes one of the PairCommandTag values.
    void PairCommand(int tag);
    void ExtrapolateAll();
    void WriteTxsFile();
    void ViewTxsFile();
    int SelectedRow() const;
    // The window tests expect a change of row, or a cleared selection, to hide the Tr edit panel,
    // and a cleared selection to leave SelectedRow on the last chosen row.
    void SelectRow(int row);

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    void Build();
    void FillRow(int row);
    void FillList();
    void ShowSelected();
    void EndEdit(bool apply);
    void Error(const std::string& text);

    // Not owned; see the constructor.
    TDorvDM& dm_;
    qvui::WindowPort* port_ = nullptr;
    TSharedBlockHandle published_;
    TRcpPairs pairs_;
    std::string txsPath_;
    // The window tests expect the next save dialog to open in the folder of the last TXS file
    // written.
    std::string saveFolder_;
    bool started_ = false;
};

} // namespace qvbrom
