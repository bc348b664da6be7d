// TDrawAttrDlg: the modal dialog in which the user sets how a list of curves or point sets is
// drawn, row by row, and the list's selection and default colours. The base knows nothing of
// what a row stands for: a derived dialog describes the rows (p_lvObjectData), may enable or
// disable controls by row (ObjectChanged) and may replace the handlers p_lvObjectSelectItem,
// p_lvObjectMouseDown and p_shpNodeMouseUp, calling the base handler where it extends it.
//
// Every user: create the dialog, place it on the owner (W_PosCreatedForm), SetAttrVect, run
// it modally and call GetAttrVect only when it ended with OK.
#pragma once

#include "model/project/curve_attr.h"
#include "outside/controls/image_list.h"
#include "platform/os/messages.h"
#include "platform/ui/vcl_types.h"

#include <QDialog>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

class QCheckBox;
class QFrame;
class QGroupBox;
class QItemSelection;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class TBrushShape;
class TObjectListModel;

class TDrawAttrDlg : public QDialog
{
    Q_OBJECT
  public:
    // The tags of the four speed buttons.
    enum { kTagShape = 11, kTagEnlarge = 12, kTagReduce = 13, kTagLinkWidth = 14 };
    // The tags of the node and border colour shapes (the selection and default shapes: 0).
    enum { kTagNodeColor = 1, kTagBorderColor = 2 };
    static constexpr int kSampleWidth = 160;
    static constexpr int kSampleHeight = 40;
    static constexpr std::int32_t kMarkerLineColor = 0xC0C0C0;

    explicit TDrawAttrDlg(QWidget* parent = nullptr);
    ~TDrawAttrDlg() override;

    // Attribute panel.
    QFrame* p_panAttr;
    QLabel* p_imgSample;
    QToolButton* p_bnNShape;
    QToolButton* p_bnNInc;
    QToolButton* p_bnNDec;
    QToolButton* p_bnLWidth;
    QCheckBox* p_cbnSel;
    QGroupBox* p_panFlags;
    QCheckBox* p_cbnNodes;
    QCheckBox* p_cbnNBorder;
    QCheckBox* p_cbnLinks;
    QGroupBox* p_panColors;
    TBrushShape* p_shpSel;
    TBrushShape* p_shpDef;
    TBrushShape* p_shpNode;
    TBrushShape* p_shpBord;
    QLabel* p_labSel;
    QLabel* p_labDef;
    QLabel* p_labNode;
    QLabel* p_labBord;
    // Main panel.
    QFrame* p_panMain;
    QPushButton* p_bnOk;
    QPushButton* p_bnHelp;
    QCheckBox* p_bnShow;
    QFrame* p_panList;
    QTreeView* p_lvObject;
    // The colour dialog: its custom colours last as long as the form.
    qvos::ColorRequest p_clrDlg;
    // The speed buttons' pictures.
    TImageList p_imlMain;

    // The form's help topic.
    unsigned HelpContext = 18501;

    // Called after a new row has been loaded into the controls.
    virtual void ObjectChanged(int row);
    // Loads a list (its rows and its three trailing integers) and selects row 0.
    virtual void SetAttrVect(const TCurveAttrVect& list);
    // Replaces the caller's rows by the dialog's and copies the trailing integers out.
    virtual void GetAttrVect(TCurveAttrVect& list) const;

    // The working list and the row whose values the controls hold (-1: none).
    const TCurveAttrVect& AttrList() const { return attr_; }
    int CurrentRow() const { return currentRow_; }
    // The edit buffers of the current row.
    int NodeShape() const { return shape_; }
    int NodeSize() const { return nodeSize_; }
    int LinkWidth() const { return linkWidth_; }
    int MaxNodeSize() const { return maxNodeSize_; }
    int CurrentID() const { return id_; }
    // The selected row of the list, -1 when none.
    int ItemIndex() const;
    // Selects a row of the list as a click would (the selection handler runs).
    void SelectItem(int row);
    // The last drawn sample.
    const QImage& SampleImage() const { return sample_; }

  public slots:
    // The list's selection event: the row (-1 none) and whether it became selected.
    virtual void p_lvObjectSelectItem(int item, bool selected);
    // A mouse press in the list at (x, y) of its rows' area. The base keeps a row selected
    // through LV_AlwaysSelect, installed when the form is built.
    virtual void p_lvObjectMouseDown(Qt::MouseButton button, int x, int y);
    // A mouse release on any of the four colour shapes.
    virtual void p_shpNodeMouseUp(TBrushShape* sender, Qt::MouseButton button, int x, int y);
    // The owner-data event: the caption and picture (index into the list's small images,
    // -1 none) of a row. The base gives neither.
    virtual void p_lvObjectData(int row, std::string& caption, int& imageIndex) const;

    // The speed buttons' one handler, by tag; then the sample is redrawn.
    void p_bnNShapeClick(int tag);
    // The four check boxes: focus to the attribute panel, then the sample is redrawn.
    void p_cbnNodesClick();
    void p_bnOkClick();
    void p_bnHelpClick();

  protected:
    // Controls into a row (the ID is not written) and a row into the controls; a row outside
    // the list is ignored.
    void StoreControls(int row);
    void LoadControls(int row);
    // The colour dialog at the current colour, which joins its custom colours; nothing when
    // the user cancelled.
    std::optional<TColor> AskColor(TColor current);
    // Draws the sample from the controls, as a selected object when selected.
    void DrawSample(bool selected);
    // The list view's rows follow the working list; Repaint redraws them.
    void UpdateItemCount();
    void RepaintList();
    void SetListImages(const TImageList* images);
    // The caption and width of the list's one column.
    void SetListColumn(const std::string& caption, int width);
    // The column above the list and the one holding the attribute panel, for derived forms'
    // own labels.
    QVBoxLayout* ListColumn() const { return listColumn_; }
    QVBoxLayout* AttrColumn() const { return attrColumn_; }

    void SetCurrentRow(int row) { currentRow_ = row; }
    TCurveAttrVect& WorkList() { return attr_; }

    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void BuildForm();
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

    TCurveAttrVect attr_;
    std::int16_t nodeSize_ = 0;
    std::int32_t id_ = 0;
    std::int8_t shape_ = 0;
    std::int16_t linkWidth_ = 0;
    std::int32_t maxNodeSize_ = 0;
    int currentRow_ = -1;

    TObjectListModel* model_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QVBoxLayout* attrColumn_ = nullptr;
    QImage sample_;
};
