// TFmtResDlg: the distance resolution and the display formats the SRT data viewer asks for
// before every load (and shows, without editing, from its Configure menu); TWaitDlg: the small
// form shown while a file is read.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace wenro
{
class TWenroDM;
}

class TFmtResDlg : public QDialog
{
    Q_OBJECT
  public:
    // edit: before a load (the values can be changed); else view only.
    TFmtResDlg(wenro::TWenroDM& dm, bool edit, QWidget* owner);

    // Shows the dialog modally; true only for OK, after which the data module holds the new
    // resolution and formats (edit mode).
    static bool Execute(wenro::TWenroDM& dm, bool edit, QWidget* owner);

    // The checks of OK; on success (edit mode) the values go to the data module and the dialog
    // is accepted. On failure the message is in p_labMes and the faulty edit has the focus.
    bool TryAccept();
    // Leaving the resolution edit: an empty coordinate mask is filled for the new r.
    void ResolutionLeft();

    QLineEdit* p_edC = nullptr;
    QLineEdit* p_edT = nullptr;
    QLineEdit* p_edR = nullptr;
    QLabel* p_labMes = nullptr;
    QWidget* p_panBase = nullptr;
    QPushButton* p_bnOk = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void ResolutionChanged();
    wenro::TWenroDM& dm_;
    bool edit_;
};

class TWaitDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr char kText[] =
        "Reading and analyzing SRT file. Checking univocacy rule. Please, wait...";
    explicit TWaitDlg(QWidget* owner);
};
