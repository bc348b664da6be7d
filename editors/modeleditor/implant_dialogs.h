// The implant's dialogs: the curve's redefinition method (TInterpolDlg) and where the initial
// curve comes from, for a base h-line (TImplantDlg) or the model top (TImplantTopDlg).
#pragma once

#include "editors/modeleditor/implant.h"

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TCQV2Waves;

class TInterpolDlg : public QDialog
{
    Q_OBJECT
  public:
    TInterpolDlg(QWidget* parent, int n, int method, int parameter);
    // Accepted: method and parameter take the choice.
    static bool Run(QWidget* parent, int n, int& method, int& parameter);

    QComboBox* p_cbMet = nullptr;
    QSpinBox* p_sedPrm = nullptr;
    QLabel* p_labNote = nullptr;
    QPushButton* p_bnOk = nullptr;
    static constexpr int kHelpContext = 24004;

    void MethodChanged(int method);
    int Method() const;
    int Parameter() const { return parameter_; }

  private:
    int n_;
    int parameter_ = 0;
    bool reverting_ = false;
};

// What the base h-line dialog works on.
struct TImplantSource {
    const BCEQuasiGrid* model = nullptr;
    const TCQV2Project* project = nullptr;
    int hline = 0;
    std::vector<int> waveIds;
    std::vector<int> waveColors;
    sabo::TRemeshCurve* curve = nullptr;
};

class TImplantDlg : public QDialog
{
    Q_OBJECT
  public:
    TImplantDlg(QWidget* parent, const TImplantSource& source, bool top = false);

    // Base h-line: accepted, with the horizon to add and the velocity flag chosen.
    static bool RunBase(QWidget* parent, const TImplantSource& source, BCHor& horToAdd,
                        bool& recalc);
    // Model top: accepted.
    static bool RunTop(QWidget* parent, const TImplantSource& source);

    QRadioButton* p_rbnHrz = nullptr;
    QRadioButton* p_rbnASCI = nullptr;
    QRadioButton* p_rbnMan = nullptr;
    QLabel* p_labCmnt = nullptr;
    QCheckBox* p_cbnHrz = nullptr;
    QComboBox* p_cbWave = nullptr;
    QLabel* p_labHrz = nullptr;
    QSpinBox* p_sedNum = nullptr;
    QPushButton* p_bnFile = nullptr;
    QLineEdit* p_edFile = nullptr;
    QRadioButton* p_rbnAuto = nullptr;
    QRadioButton* p_rbnRecalc = nullptr;
    QPushButton* p_bnOk = nullptr;
    static constexpr int kHelpContext = 24002;
    static constexpr int kTopHelpContext = 24005;

    // The notice shown once when the dialog opens; empty for none.
    const std::string& Notice() const { return prep_.notice; }
    // Sets the MG file as the "File" button does.
    void SetFile(const std::string& path);
    void UpdateControls();
    // OK: false keeps the dialog open.
    bool p_bnOkClick();
    void p_bnFileClick();
    void WaveCloseUp();
    BCHor HorizonToAdd() const;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Choose(QRadioButton* b);
    TImplantSource src_;
    bool top_;
    sabo::TBaseSourcePrep prep_;
    bool noticeShown_ = false;
    std::string file_;
};
