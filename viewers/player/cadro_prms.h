// The player's settings in the common settings file (section "CADRO") and their dialog,
// TViewDlg: the colours and sizes of the arrival points and the delay between tracks.
#pragma once

#include "display/gridplot/eik_plotter.h"
#include "platform/os/messages.h"

#include <QDialog>

class QLabel;
class TColorSwatch;
class TMSpinEdit;
class TSEdit;
class QPushButton;
class QToolButton;

namespace qvset
{
class IniFile;
}

namespace cadro
{

inline constexpr char kSection[] = "CADRO";

// The defaults when a key is missing differ from the record's construction values: the
// file's values always replace those at start-up.
void LoadPlayerSettings(const qvset::IniFile& ini, TEikPlotPrm& prm);
// Writes all seven keys in one save. Throws qvset::IniError when the file cannot be written.
void SavePlayerSettings(qvset::IniFile& ini, const TEikPlotPrm& prm);

} // namespace cadro

class TViewDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 31502;

    explicit TViewDlg(QWidget* parent = nullptr);

    void SetParams(const TEikPlotPrm& prm);
    // The settings as the dialog shows them (a delay that does not read keeps prm's).
    void GetParams(TEikPlotPrm& prm) const;

    QLabel* p_labText = nullptr;
    TSEdit* p_edDelay = nullptr;
    TColorSwatch* p_shPFClr = nullptr; // incident flash
    TColorSwatch* p_shPClr = nullptr;  // incident base
    TColorSwatch* p_shSFClr = nullptr; // secondary flash
    TColorSwatch* p_shSClr = nullptr;  // secondary base
    TMSpinEdit* p_sed1st = nullptr;
    TMSpinEdit* p_sed2nd = nullptr;
    QPushButton* p_bnOk = nullptr;
    QToolButton* mp_bnHelp = nullptr;
    // The colour dialog's request: its custom colours grow with the shapes clicked.
    qvos::ColorRequest p_clrDlg;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // The incident point stays at least two pixels larger than the secondary one.
    void ShapeClick(TColorSwatch* shape);
    // True (after a beep, the focus on the edit) when the delay is empty.
    bool RefuseEmptyDelay();
    void FirstChanged();
    void SecondChanged();
    bool adjusting_ = false;
};

// Shows the dialog over the owner; true (and prm changed) when it was closed with OK.
bool EditPlayerSettings(QWidget* owner, TEikPlotPrm& prm);
