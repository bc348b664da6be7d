// TVLineEditDlg: the vertical at the left border of one selected column as a table of nodes:
// the vertical may move sideways within its range, its nodes below the model top may move
// up or down, and their velocities may be set or cleared.
#pragma once

#include "model/quasigrid/equasigrid.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;
class TSEdit;
class TCQV2Project;

class TVLineEditDlg : public QDialog
{
    Q_OBJECT
  public:
    TVLineEditDlg(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project);

    // Shows the dialog modally; true when the column was written back.
    static bool Run(QWidget* parent, BCEQuasiGrid& model, const TCQV2Project& project);

    QWidget* p_panTop = nullptr;
    TSEdit* p_edX = nullptr;
    QLabel* p_labRange = nullptr;
    QTableWidget* p_sgCol = nullptr;
    QWidget* p_panRight = nullptr;
    QPushButton* p_bnOk = nullptr;
    QPushButton* p_bnHelp = nullptr;
    QPushButton* p_bnClear = nullptr;

    static constexpr int kHelpContext = 235;
    static constexpr int kZ = 1;
    static constexpr int kV = 2;

    // The check of a cell (row from 1); false after an error box.
    bool ValidateCell(int col, int row);
    // The checks of OK; false after an error box.
    bool CheckOk();
    // Writes the column back to the model; false when the library refused it.
    bool Apply();
    void p_bnClearClick();
    int ColumnIndex() const { return left_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void Fill();
    void XChanged();
    std::string CellText(int col, int row) const;
    float ZOf(int row) const;
    // The value of a Z or V cell (row from 1): the value read when its text is unchanged.
    float ValueOf(int col, int row) const;
    void Error(int id);

    BCEQuasiGrid& model_;
    const TCQV2Project& project_;
    int left_ = 0;
    float x_ = 0.0f;
    float xLow_ = 0.0f;
    float xHigh_ = 0.0f;
    // The vertical's own bottom node, which stays where it is whatever X becomes.
    float bottom_ = 0.0f;
    int nodes_ = 0;
    // The column as read and as first shown: a cell whose text is still the one shown gives
    // back the exact value, not the value rounded to the project's format.
    std::vector<float> z_, v_;
    std::vector<std::string> zText_, vText_;
    std::string xText_;
    // Refocusing a failed cell changes the current cell again: no second check then.
    bool refocusing_ = false;
};
