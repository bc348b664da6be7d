// TInsertDlg and TVInsertDlg: how many h-lines (or verticals) to insert into the selected
// row (or column), and the distance modifier M between them.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TSEdit;

class TInsertDlg : public QDialog
{
    Q_OBJECT
  public:
    // nx, nz: the grid's verticals and node rows, for the node-count limit.
    TInsertDlg(QWidget* parent, int nx, int nz, bool rows = true);

    TSEdit* p_edN = nullptr;
    TSEdit* p_edM = nullptr;
    QLabel* p_labSym = nullptr;
    QLabel* p_labMes = nullptr;
    QPushButton* p_bnOk = nullptr;
    QPushButton* p_bnHelp = nullptr;

    static constexpr int kHelpContext = 230;
    static constexpr int kMaxChars = 4;

    // The checks of OK: false (a beep, the focus on the failing edit) keeps the dialog open.
    bool Validate();
    int N() const;
    float M() const;

  private:
    bool rows_;
    int nx_;
    int nz_;
};

class TVInsertDlg : public TInsertDlg
{
    Q_OBJECT
  public:
    TVInsertDlg(QWidget* parent, int nx, int nz);
};
