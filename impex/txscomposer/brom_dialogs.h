// The composer's two modal steps: the wave selector (head waves of the storage) and the
// list-building window that shows the progress of the curve lists and their pairing.
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qvbrom
{
class TDorvDM;

class TWaveDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TWaveDlg(TDorvDM& dm, QWidget* parent = nullptr);

    // 1 with a wave chosen (the data module's Wave), -1 when the storage has no head wave,
    // 0 when cancelled.
    static int Run(TDorvDM& dm, QWidget* parent);

    QComboBox* p_cbID = nullptr;
    QPushButton* p_bnOk = nullptr;
    QLabel* p_labMes = nullptr;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    TDorvDM& dm_;
    bool activated_ = false;
};

class TListBuildDlg : public QDialog
{
    Q_OBJECT
  public:
    explicit TListBuildDlg(TDorvDM& dm, QWidget* parent = nullptr);

    // True when the pair list was built.
    static bool Run(TDorvDM& dm, QWidget* parent);

    QLabel* p_labState = nullptr;
    QLabel* p_labMes = nullptr;
    QProgressBar* p_pbarMain = nullptr;
    bool Busy() const { return busy_; }
    bool Succeeded() const { return success_; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

  private:
    void Build();
    void Phase(int phase, int value);

    TDorvDM& dm_;
    bool busy_ = true;
    bool success_ = true;
};

} // namespace qvbrom
