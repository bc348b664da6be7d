// The velocity-column viewer: the columns of the last build one at a time, as a table of
// (Z, V) rows and as a velocity-against-elevation curve; the user marks the columns worth
// keeping and saves them, in marking order, to a VC file.
#pragma once

#include "display/plot/curve_plotter.h"
#include "model/project/base_attr.h"
#include "outside/pointerhints/ptrhints.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class QToolButton;
class TMemImage;
class TTrobeDM;

class TVCviewDlg : public QDialog
{
    Q_OBJECT
  public:
    TVCviewDlg(QWidget* owner, TTrobeDM& dm);
    ~TVCviewDlg() override;

    QTableWidget* p_dgdVC = nullptr;
    QLabel* p_labXvc = nullptr;
    QComboBox* p_cbNum = nullptr;
    QCheckBox* p_cbnMark = nullptr;
    QToolButton* p_bnNext = nullptr;
    QToolButton* p_bnLast = nullptr;
    QToolButton* p_bnPrev = nullptr;
    QToolButton* p_bnFirst = nullptr;
    QToolButton* p_bnMarkAll = nullptr;
    QToolButton* p_bnUMarkAll = nullptr;
    QToolButton* p_bnSave = nullptr;
    QToolButton* p_bnHelp = nullptr;
    TMemImage* p_imgVC = nullptr;
    QLabel* p_labXL = nullptr;
    QLabel* p_labXR = nullptr;
    QLabel* p_labZT = nullptr;
    QLabel* p_labZB = nullptr;
    QLabel* p_imgPoint = nullptr;

    std::string VCFileName;
    std::vector<std::int32_t> Marked; // in marking order
    std::int32_t CurrentVC = 0;
    bool Listed = false;
    int InitHeight = 420;
    BCFPoint PointerPos; // plot position (velocity, elevation) under the pointer

    // Codes 0 next, 1 last, 2 previous, 3 first; a negative code names the column -code.
    void ShowVC(int code);
    // The buttons by tag: 0 to 3 move, 4 mark all, 5 unmark all, 6 save, 7 help.
    void ButtonClick(int tag);
    // The mark box clicked by the user.
    void MarkClicked(bool checked);
    int IndexOfMarked(std::int32_t number) const;
    // The vertical grid step of the plot in percent (5 for a form taller than 1.3 x its start).
    int GridStepZ() const;
    void Redraw(bool resize);

  protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void MarkAll();
    void UpdateButtons();
    void FillRows();
    void MoveMarker(int row);

    TTrobeDM& dm_;
    TCurvePlotter1 plotter_;
    TCBaseAttr1 curveAttr_;
    TCPtrImage marker_;
    std::vector<BCFPoint> points_; // the column shown: (V, Z)
};
