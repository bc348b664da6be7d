// TFilterDlg: the data filter of the SRT data viewer (an X interval of sources or every J-th
// source from the K-th, and a choice of waves); THiddenDlg: the hidden TX-curves, brought back
// one by one or all at once.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;
class QWidget;

namespace wenro
{
class TWenroDM;
}

class TFilterDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr char kEmptyEditText[] = "No edit field can be empty.";
    static constexpr char kNoWaveText[] = "No wave is checked.";
    static constexpr char kNotNumberText[] = "Edit field does not hold a number.";

    TFilterDlg(wenro::TWenroDM& dm, QWidget* owner);

    // OK's checks, then the dialog's values into the data module; false (message shown,
    // focus on the faulty control) when a check fails.
    bool TryAccept();
    bool Changed() const { return changed_; }

    QCheckBox* p_cbnShot = nullptr;
    QRadioButton* p_cbnIntv = nullptr;
    QLineEdit* p_edL = nullptr;
    QLineEdit* p_edR = nullptr;
    QRadioButton* p_cbnSmpl = nullptr;
    QSpinBox* p_sedStep = nullptr;
    QSpinBox* p_sedStart = nullptr;
    QCheckBox* p_cbnWave = nullptr;
    QListWidget* p_lbWave = nullptr;
    QPushButton* p_bnOk = nullptr;
    QWidget* p_panFoc = nullptr;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void MarkChanged();
    void EnableControls();
    wenro::TWenroDM& dm_;
    bool changed_ = false;
};

class THiddenDlg : public QDialog
{
    Q_OBJECT
  public:
    // redraw: asks the main window to redraw after curves were shown again.
    THiddenDlg(wenro::TWenroDM& dm, std::function<void()> redraw, QWidget* owner);

    // "Show Selected": the selected rows' curves leave the hidden list, from the last row to
    // the first; with no row left the dialog closes.
    void ShowSelected();

    QTreeWidget* p_lvHidn = nullptr;
    QPushButton* p_bnShow = nullptr;
    QPushButton* p_bnAll = nullptr;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    wenro::TWenroDM& dm_;
    std::function<void()> redraw_;
};
