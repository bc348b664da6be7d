// TCompareDlg: the definition of the compare map (the measure, the colours of its three
// domains and the tolerance of each measure) over the statistics of the deviations. Made once
// with the main window and hidden, not destroyed, when closed.
#pragma once

#include "foundation/dialogs/dialog_forms.h"
#include "platform/os/messages.h"
#include "platform/ui/vcl_types.h"
#include "viewers/inversionviewer/compare_settings.h"
#include "viewers/inversionviewer/inversion_compare.h"

#include <QDialog>

#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QRadioButton;
class TSEdit;

class TCompareDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 32502;

    explicit TCompareDlg(QWidget* owner);

    QLabel* p_panTop = nullptr;
    QRadioButton* p_rbnAbs = nullptr;
    QRadioButton* p_rbnRel = nullptr;
    QLabel* p_panDot = nullptr;
    QLabel* p_labCor = nullptr;
    TColorShape* p_shLE = nullptr;
    TColorShape* p_shLT = nullptr;
    TColorShape* p_shGT = nullptr;
    QLabel* p_panLE = nullptr;
    TSEdit* p_edE = nullptr;
    QLabel* p_labDV1 = nullptr;
    QLabel* p_labDV2 = nullptr;
    QLabel* p_labRV1 = nullptr;
    QLabel* p_labRV2 = nullptr;
    QLabel* p_labRms = nullptr;
    QLabel* p_labRmsR = nullptr;
    QPushButton* p_bnShow = nullptr;
    QPushButton* p_bnEsc = nullptr;
    QPushButton* p_bnHelp = nullptr;
    // The colour dialog's request: its custom colours grow with every shape clicked.
    qvos::ColorRequest p_clrDlg;

    // The ranges and RMS values of the deviations; an empty one leaves its label empty.
    void ShowStatistics(const std::optional<rudge::TRange>& dV,
                        const std::optional<rudge::TRange>& rV, std::optional<double> rms,
                        std::optional<double> rmsCovered, const std::string& vFormat);
    void SetFromParams(const rudge::TComparePrm& prm, const std::string& vFormat);
    void GetToParams(rudge::TComparePrm& prm) const;

    // The tolerance texts kept for each measure.
    const std::string& EpsTextA() const { return epsA_; }
    const std::string& EpsTextR() const { return epsR_; }

    // The handlers, as the controls call them.
    void p_rbnClick(QRadioButton* button);
    void p_edEExit();
    void p_edEChange();
    void p_shClick(TColorShape* shape);
    void p_bnShowClick();
    void p_bnHelpClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void BuildComponents();
    std::string& TextOf(bool relative) { return relative ? epsR_ : epsA_; }

    std::string epsA_;
    std::string epsR_;
    // The measure whose text the edit shows.
    bool editRelative_ = false;
    // The text under the sign less-or-equal.
    QLabel* labLE_ = nullptr;
};

// Puts a small label over the part `covered` of a host's text that begins after `before`; the
// text starts textLeft pixels into the host. The sign less-or-equal stands so over a gap.
void PlaceOverText(QLabel* over, QWidget* host, int textLeft, const QString& before,
                   const QString& covered);
