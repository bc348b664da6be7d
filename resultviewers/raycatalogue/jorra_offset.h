// The offset condition dialog of the ray catalogue editor: the limits XL and XU of the
// couples to exclude (|offset| < XL or |offset| > XU) and whether all sources are meant.
#pragma once

#include "foundation/components/sedit.h"

#include <QDialog>

#include <optional>

class QPushButton;
class QRadioButton;
class QWidget;

struct TOffsetChoice {
    float xl = 0;
    float xu = 0;
    bool allSources = false;
};

class TOffsetCondDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TOffsetCondDlg(QWidget* parent = nullptr);

    TSEdit* p_edXL = nullptr;
    TSEdit* p_edXU = nullptr;
    QRadioButton* p_rbnAll = nullptr;
    QRadioButton* p_rbnSel = nullptr;
    QPushButton* p_bnOk = nullptr;
    QWidget* p_panButtons = nullptr;

    float XL() const { return xl_; }
    float XU() const { return xu_; }
    TOffsetChoice Choice() const;

    // Shows the dialog modally, centred on the owner; the choice when OK was pressed.
    static std::optional<TOffsetChoice> Ask(QWidget* owner);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  public:
    void accept() override;

  private:
    void EditChanged();
    // XL >= XU cannot be confirmed: beep and move the focus away from OK.
    bool RefuseOk();

    float xl_ = 0;
    float xu_;
};
