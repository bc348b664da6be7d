// TRayCovDlg: the choice of the cells the model view highlights by their ray coverage: the kind
// of count (RC, RCh, RCv, each with its largest value), and cells with a count from N1 to N2,
// above 0 or equal to 0.
#pragma once

#include "resultviewers/forwardviewer/ray_coverage.h"

#include <QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

class TRayCovDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 30502;
    static constexpr char kBadInterval[] = "Interval defined incorrectly.";

    explicit TRayCovDlg(QWidget* owner);

    QTreeWidget* p_lvRC = nullptr;
    QRadioButton* p_rbnBtw = nullptr;
    QRadioButton* p_rbnPos = nullptr;
    QRadioButton* p_rbnZero = nullptr;
    QLabel* p_labItvl = nullptr;
    QLineEdit* p_edN1 = nullptr;
    QLineEdit* p_edN2 = nullptr;
    QPushButton* p_bnSelect = nullptr;

    void Fill(const std::array<std::int32_t, 3>& maxima, const TCRayCovMode& mode);
    void UpdateLabels(int kind);
    void UpdateEdits();
    void GetMode(TCRayCovMode& mode) const;
    // The interval check of "Select": false (told) when N1 lies above the kind's largest count
    // or above N2.
    bool CheckInterval();

    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    int SelectedKind() const;
    std::array<std::int32_t, 3> maxima_{0, 0, 0};
};

// Shows the dialog over the owner; on "Select" the mode takes the choice and true is returned,
// otherwise the mode stays as it was.
bool ShowRayCovDlg(QWidget* owner, const std::array<std::int32_t, 3>& maxima, TCRayCovMode& mode);
