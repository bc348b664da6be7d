// TTXCoordGridDlg: the coordinate grid of the TX panel: whether it is drawn, its line colour
// and the spacing of its lines as percentages of the picture's size.
#pragma once

#include "display/plot/plot_records.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class TColorSwatch;
class TMSpinEdit;

class TTXCoordGridDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 285;
    explicit TTXCoordGridDlg(QWidget* parent = nullptr);

    QCheckBox* p_cbnGrd = nullptr;
    TMSpinEdit* p_sedH = nullptr;
    TMSpinEdit* p_sedV = nullptr;
    TColorSwatch* p_shClr = nullptr;
    QPushButton* p_bnOk = nullptr;

    void SetFromGrid(const TCXZGrid& grid);
    void GetToGrid(TCXZGrid& grid) const;
    // The colour dialog from the swatch; on OK the swatch takes the colour.
    void p_shClrMouseDown();

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void EnableControls();
};

// Edits the grid in a modal dialog centred on the owner: true and the grid changed on OK,
// false with the grid untouched otherwise.
bool ShowTXGridDlg(QWidget* owner, TCXZGrid& grid);
