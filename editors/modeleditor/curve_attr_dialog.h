// TCurveAttrDlg: the drawing-attributes dialog for one object, the implant curve, which always
// shows its nodes and links and has no "Show Object" choice.
#pragma once

#include "projectmanager/managerdialogs/draw_attr_dialog.h"

class TCurveAttrDlg : public TDrawAttrDlg
{
    Q_OBJECT
  public:
    explicit TCurveAttrDlg(QWidget* parent = nullptr);
    void ObjectChanged(int row) override;
    void SetAttrVect(const TCurveAttrVect& list) override;
    void p_lvObjectData(int row, std::string& caption, int& imageIndex) const override;
};

// Accepted: list takes the dialog's attributes; otherwise it stays as it was.
bool RunCurveAttrDialog(QWidget* owner, TCurveAttrVect& list);
