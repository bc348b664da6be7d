// TEditVelDlg: one of six velocity operations on the selected cells: assign a value, modify
// by an absolute or relative correction, interpolate between the corner cells or between the
// side columns, continue existing values onto the selection, continue one column outward.
#pragma once

#include "editors/modeleditor/grid_operations.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TSEdit;
class TCQV2Project;

class TEditVelDlg : public QDialog
{
    Q_OBJECT
  public:
    TEditVelDlg(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project);

    // Shows the dialog modally: 0 cancelled, 1 done, 2 done and the selection to be cleared.
    static int Run(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project);
    // The result of the dialog once it has been shown.
    int Result() const;

    QTabWidget* p_pcMain = nullptr;
    std::array<QRadioButton*, 7> p_rbn{}; // 1 .. 6
    TSEdit* p_edVal1 = nullptr;
    TSEdit* p_edTL = nullptr;
    TSEdit* p_edTR = nullptr;
    TSEdit* p_edBL = nullptr;
    TSEdit* p_edBR = nullptr;
    std::array<TSEdit*, 4> p_ed3{}; // R1, R2, C1, C2
    std::array<TSEdit*, 4> p_ed4{};
    std::array<TSEdit*, 3> p_ed5{}; // R1, R2, Col
    QComboBox* p_cbCont4 = nullptr;
    std::array<QLabel*, 4> p_imgCont4{};
    QComboBox* p_cbCont5 = nullptr;
    QLabel* p_imgCont51 = nullptr;
    QLabel* p_imgCont52 = nullptr;
    QRadioButton* p_rbnAbs6 = nullptr;
    QRadioButton* p_rbnRel6 = nullptr;
    TSEdit* p_edCor6 = nullptr;
    QCheckBox* p_cbnUnsel = nullptr;
    QPushButton* p_bnOK = nullptr;
    QPushButton* p_bnHelp = nullptr;

    static constexpr int kHelpContext = 250;

    // Picks the operation of a page (1 .. 6) as its radio button does.
    void ChooseOperation(int page);
    // OK: runs the operation of the active page; false keeps the dialog open.
    bool p_bnOKClick();

  private:
    void BuildPages();
    void Prepare();
    void ShowDirectionPictures();
    TSEdit* NumberEdit(QWidget* parent, const char* name, bool readOnly);

    BCEQuasiGrid& model_;
    const TCQV2Project& project_;
    sabo::TVelDialogRules rules_;
    int page_ = 0;
};
