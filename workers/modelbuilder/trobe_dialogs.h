// The primary model builder's small forms: the build parameters (Vmax and the VC file), the
// velocity-column settings of the selected TX curves (position, Vo, R) and the wait box shown
// while the curve list is built.
#pragma once

#include "workers/modelbuilder/inverter_thread.h"

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class TMSpinEdit;
class TSEdit;
class TTrobeDM;

class TBuildPrmDlg : public QDialog
{
    Q_OBJECT
  public:
    TBuildPrmDlg(QWidget* owner, const TTrobeDM& dm);

    TSEdit* p_edVmax = nullptr;
    TSEdit* p_edVC = nullptr;
    QToolButton* p_bnFile = nullptr;
    TSEdit* p_edLog = nullptr;
    QPushButton* p_bnOk = nullptr;
    QWidget* p_panFoc = nullptr;

    std::string VCPath; // the full VC path

    void Fill(const TCInvInfo& info);
    // The "..." button: asks for the VC file and shows it with its log.
    void Browse();
    void UpdateOk();

    // Shows the dialog modally on the record; writes Vmax and the path back on OK only.
    static bool Execute(QWidget* owner, const TTrobeDM& dm, TCInvInfo& info);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void ShowPaths();

    const TTrobeDM& dm_;
    std::string startFolder_;
};

class TVCIniDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TVCIniDlg(QWidget* owner);

    QCheckBox* p_cbnX = nullptr;
    QSlider* p_rbarMain = nullptr;
    QLabel* p_labXmin = nullptr;
    QLabel* p_labXmax = nullptr;
    QCheckBox* p_cbnV = nullptr;
    TSEdit* p_edV = nullptr;
    QCheckBox* p_cbnR = nullptr;
    TMSpinEdit* p_sedR = nullptr;
    QPushButton* p_bnOk = nullptr;

    void SetValues(const TTrobeDM& dm, int percent, int r, float vo);
    // Bit 1 position, 2 Vo, 4 R of the ticked boxes, with their values; 0 when none.
    int ChangeMask(int& percent, float& vo, int& r) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void cbnClick(QCheckBox* box);
};

// Runs the velocity-column dialog on the first selected curve's values; returns the change
// mask (0 when closed without OK or nothing ticked) and the changed values.
int DisplayVCIniDlg(QWidget* owner, const TTrobeDM& dm, int& percent, float& vo, int& r);

class TWaitDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TWaitDlg(QWidget* owner);
};
