// TArrayDlg: an in-line array of equally spaced sources or receivers over the rubber-band
// rectangle (the domain): one of five layouts, the number of points, the first identifier and
// the identifier increment. The points are tested against the model and handed to the data
// module, which adds those whose identifier and place are free.
#pragma once

#include "editors/spreadeditor/srline_layout.h"
#include "outside/geometry/geometry.h"
#include "platform/os/transport.h"

#include <QDialog>

#include <memory>

class BCQuasiGrid;
class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;
class TPilkDM;
class TSEdit;

namespace qvui
{
class WindowPort;
}

class TArrayDlg : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kHelpContext = 26003;

    TArrayDlg(TPilkDM& dm, const BCFRect& domain, const BCQuasiGrid& grid,
              QWidget* parent = nullptr);
    ~TArrayDlg() override;

    // Centred on the owner; true when closed by "Create" (points were added).
    static bool Run(TPilkDM& dm, QWidget* owner, const BCFRect& domain, const BCQuasiGrid& grid);

    QLabel* p_labMain = nullptr;
    QButtonGroup* p_rgKind = nullptr;
    QLabel* p_imgRB = nullptr;
    QLabel* p_panDn = nullptr;
    QLabel* p_panRt = nullptr;
    QLabel* p_panRt1 = nullptr;
    TSEdit* p_edXL = nullptr;
    TSEdit* p_edXR = nullptr;
    TSEdit* p_edZB = nullptr;
    TSEdit* p_edZT = nullptr;
    TSEdit* p_edNum = nullptr;
    TSEdit* p_edFirst = nullptr;
    TSEdit* p_edIncr = nullptr;
    QLabel* p_labObj = nullptr;
    QLabel* p_labIDs = nullptr;
    QPushButton* p_bnOk = nullptr;
    QPushButton* p_bnEsc = nullptr;
    QPushButton* p_bnHelp = nullptr;

    void SetLayout(int layout);
    int Layout() const;
    // Writes the domain given at start back into the coordinate edits.
    void p_imgRBDblClick();
    void p_bnOkClick();
    // The points of the last Create; empty after a refusal.
    const TNewSRList& Points() const { return points_; }
    // The dialog's window, the owner of its boxes.
    qvos::WindowHandle Handle() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // 0, or the refusal shown with the focus on its edit.
    bool Validate(pilk::TArrayRequest& request);
    void Refuse(int textId, QWidget* focus = nullptr);

    TPilkDM& dm_;
    BCFRect domain_;
    const BCQuasiGrid& grid_;
    TNewSRList points_;
    std::unique_ptr<qvui::WindowPort> port_;
};
