// TSRDrawAttrDlg: the drawing attributes of the spread: row 0 the sources, row 1 the receivers.
// Their markers are the viewer's own, so only rows added by derived dialogs (the horizon
// builder's curves) let the user change nodes, links, shape and link width.
#pragma once

#include "outside/controls/image_list.h"
#include "projectmanager/managerdialogs/draw_attr_dialog.h"

class TSRDrawAttrDlg : public TDrawAttrDlg
{
    Q_OBJECT
  public:
    // Pictures of the rows in the dialog's list.
    static constexpr int kImageSources = 2;
    static constexpr int kImageReceivers = 3;

    explicit TSRDrawAttrDlg(QWidget* parent = nullptr);

    void ObjectChanged(int row) override;
    void p_lvObjectData(int row, std::string& caption, int& imageIndex) const override;

  protected:
    // The rows' pictures; derived dialogs add theirs from index 4.
    TImageList p_imlObjects;
};

// Runs the dialog over the owner on the attributes; true (and the attributes taken back) when
// the user accepted.
bool DisplaySRDrawAttrDlg(QWidget* owner, TCurveAttrVect& attr);
