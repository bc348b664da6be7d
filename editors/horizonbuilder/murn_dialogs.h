// The horizon builder's versions of the spread viewer's dialogs: the drawing attributes of the
// sources, the receivers, the feasible points and the envelope, and the list of sources or
// receivers with the horizon builder's pictures.
#pragma once

#include "viewers/spreadviewer/sr_draw_attr_dlg.h"
#include "viewers/spreadviewer/sr_list_base_dlg.h"

class TMurnDM;

class TMurnDrawAttrDlg : public TSRDrawAttrDlg
{
    Q_OBJECT
  public:
    static constexpr int kImageEnvelope = 4;
    static constexpr int kImageFps = 5;

    explicit TMurnDrawAttrDlg(QWidget* parent = nullptr);

    // The feasible points (row 2) are always unlinked nodes; the envelope (row 3) may change
    // everything.
    void ObjectChanged(int row) override;
    void p_lvObjectData(int row, std::string& caption, int& imageIndex) const override;
};

// Runs the dialog over the owner on the attributes; true (and the attributes taken back) when
// the user accepted.
bool DisplayMurnDrawAttrDlg(QWidget* owner, TCurveAttrVect& attr);

class TSRListMurnDlg : public TSRListBaseDlg
{
    Q_OBJECT
  public:
    explicit TSRListMurnDlg(TMurnDM& dm, QWidget* parent = nullptr);

    TDunaiDM* GetDM() override;
    int GetItemImage(std::int32_t id) override;

  private:
    TMurnDM& mdm_;
};
