// The forward-problem result viewer's drawing-attributes dialog: the attributes of the
// sampled sources, the sampled receivers and (inversion projects) the observed times, and the
// pixel width of the rays.
#pragma once

#include "outside/controls/image_list.h"
#include "projectmanager/managerdialogs/draw_attr_dialog.h"

class QLabel;
class TMSpinEdit;

class TKelvoDrawAttrDlg : public TDrawAttrDlg
{
    Q_OBJECT
  public:
    explicit TKelvoDrawAttrDlg(QWidget* parent = nullptr);

    QLabel* Label8 = nullptr;
    QLabel* Label5 = nullptr;
    TMSpinEdit* p_sedRay = nullptr;
    QLabel* Image1 = nullptr;

    // Node shape and links are the viewer's own for sources and receivers: only the observed
    // times let the user change them.
    void ObjectChanged(int row) override;
    void p_lvObjectData(int row, std::string& caption, int& imageIndex) const override;

  private:
    TImageList p_imlObjects;
};

// Runs the dialog over the owner with the attributes and the ray pixel width; true (both
// taken back) when the user accepted.
bool DisplayKelvoDrawAttr(QWidget* owner, TCurveAttrVect& attr, int& rayPixels);
