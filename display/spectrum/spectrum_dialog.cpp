/*
 * Shows a spectrum's base points in a modal dialog where the user recolours them, edits interior
 * values, and inserts or deletes points. The dialog works on a working copy of the spectrum, which
 * TSpectrumListModel holds. The tree view reads that copy through the model. The delegate paints
 * each row and sends committed edits back to the dialog's ValueEdited. Menu actions, keys caught
 * by the event filter, and double-clicks all lead to the dialog's action methods. Each action
 * changes the copy and tells the model, either through RowChanged or through a Begin/End pair
 * around the vector change. DisplaySpectrum runs the dialog and writes the copy back only when it
 * is accepted.
 */
#include "display/spectrum/spectrum_dialog.h"

#include "foundation/base/programs.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// Custom data role through which the delegate asks the model for a row's colour as an int;
// starting above Qt::UserRole keeps it clear of Qt's own roles.
constexpr int kColorRole = Qt::UserRole + 1;
// Colour given to every point that InsertPoint adds.
constexpr TColor kInsertedColor = 0xC8C8C8;

} // namespace

// The base points of the working copy as list rows: the value as text, the colour beside it.
class TSpectrumListModel : public QAbstractTableModel
{
  public:
    explicit TSpectrumListModel(QObject* parent) : QAbstractTableModel(parent) {}

    // The dialog's working copy lives here: a view can reach it only through this model, and a
    // view outliving the model is told of its end by Qt, so no view reads a spectrum gone.
    TCSpectrum Spectrum;
    // Copied from the dialog by Init; flags() reads it, so no row becomes editable while it is
    // false.
    bool ValuesEditable = false;

    int rowCount(const QModelIndex& parent) const override
    {
        // One row per base point. The list is flat, so any valid parent has no children.
        return parent.isValid() ? 0 : static_cast<int>(Spectrum.Points.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Display and Edit roles return the same printed text, so an editor opens showing exactly
        // what the row shows.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QString::fromStdString(Spectrum.GetBaseValAsStr(index.row()));
        // Read back with toInt by the delegate; the cast round-trips the colour through an int.
        if (role == kColorRole)
            return static_cast<int>(Spectrum.GetBaseClr(index.row()));
        return {};
    }

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (section == 0 && o == Qt::Horizontal && role == Qt::DisplayRole)
            return QStringLiteral("Color-Value");
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The view has NoEditTriggers, so this flag matters only for EditValue's call to edit(),
        // which opens an editor only on an editable row. With four points, only rows 1 and 2
        // qualify.
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // The ends of the range are not the user's to move.
        if (ValuesEditable && index.row() > 0 && index.row() < rowCount({}) - 1)
            f |= Qt::ItemIsEditable;
        return f;
    }

    // Used by Init after the whole spectrum is replaced, so the view drops every old row and index
    // at once.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Repaints one row after its colour or value is set, and also after a refused edit, so the old
    // text comes back.
    void RowChanged(int i) { emit dataChanged(index(i, 0), index(i, 0)); }
    // Called around a change of the spectrum's points.
    void BeginInsert(int i) { beginInsertRows({}, i, i); }
    void EndInsert() { endInsertRows(); }
    // The vector change must happen between Begin and End; changing it outside the pair leaves the
    // view's rows out of step with Points.
    void BeginRemove(int i) { beginRemoveRows({}, i, i); }
    void EndRemove() { endRemoveRows(); }
};

namespace
{

// A swatch of the base point's colour with its value written over it; the selected row is
// framed in the highlight colour.
class TSpectrumItemDelegate : public QStyledItemDelegate
{
  public:
    // Parented to the dialog, so the delegate goes with it; dialog_ is kept to hand committed text
    // to ValueEdited.
    explicit TSpectrumItemDelegate(TMSpectDlg* dialog)
        : QStyledItemDelegate(dialog), dialog_(dialog)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const TRect r = ToTRect(option.rect);
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(option.rect,
                          option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        const TColor color = index.data(kColorRole).toInt();
        const QColor swatch = ToQColor(color);
        // The swatch is inset 1, 2, 4 and 3 pixels from the left, top, right and bottom, so the
        // base or highlight fill shows as a frame around it.
        painter->fillRect(ToQRect(TRect(r.left + 1, r.top + 2, r.right - 4, r.bottom - 3)), swatch);
        // Dark swatches get light text so that every value stays readable.
        const double luminance =
            0.299 * swatch.red() + 0.587 * swatch.green() + 0.114 * swatch.blue();
        // For example, pure green (0,255,0) gives 0.587 × 255 ≈ 150, which is 128 or more, so the
        // text is black; pure blue gives 0.114 × 255 ≈ 29, so the text is white.
        painter->setPen(luminance < 128 ? Qt::white : Qt::black);
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(s.height() + 5); // room for the swatch's margins
        return s;
    }

    // The index is ignored because every row uses the same kind of editor. Qt owns the new editor
    // through parent.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override
    {
        // Digits and the decimal separator only.
        auto* edit = new TSEdit(parent);
        edit->EditKind = ekUFloat;
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The editor starts with the row's printed value, for example "0.33".
        static_cast<TSEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
    }

    // The model's setData is never called: the dialog checks the text and writes Points itself, so
    // refused text leaves the point untouched.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        dialog_->ValueEdited(index.row(), static_cast<TSEdit*>(editor)->text());
    }

  private:
    TMSpectDlg* dialog_;
};

// True only when none of Shift, Ctrl, Alt or Meta is held; the keypad modifier is not in the mask,
// so keypad keys still count as plain.
bool NoShift(const QKeyEvent* e)
{
    return (e->modifiers() &
            (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

} // namespace

// The width is held at 120 by equal minimum and maximum; only the height follows the user.
TMSpectDlg::TMSpectDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Spectrum");
    // Resizable in height only.
    setMinimumWidth(120);
    setMaximumWidth(120);
    resize(120, 280);

    mp_panCap = new QLabel(this);
    mp_panCap->setAlignment(Qt::AlignCenter);
    mp_panCap->setFrameStyle(QFrame::Panel | QFrame::Raised);
    mp_panCap->setMinimumHeight(22);
    // Suppresses any context menu over the caption.
    mp_panCap->setContextMenuPolicy(Qt::PreventContextMenu);

    // Parented to the dialog, so the model, and with it the working copy, is destroyed with the
    // dialog.
    model_ = new TSpectrumListModel(this);
    mp_lvSpect = new QTreeView(this);
    mp_lvSpect->setModel(model_);
    mp_lvSpect->setItemDelegate(new TSpectrumItemDelegate(this));
    mp_lvSpect->setRootIsDecorated(false);
    mp_lvSpect->setItemsExpandable(false);
    mp_lvSpect->setUniformRowHeights(true);
    mp_lvSpect->setSelectionMode(QAbstractItemView::SingleSelection);
    mp_lvSpect->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Editing starts only through EditValue, which checks editValues_ and the row. This is why a
    // double-click changes the colour instead of opening an editor.
    mp_lvSpect->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mp_lvSpect->header()->setSectionsClickable(false);
    mp_lvSpect->header()->setStretchLastSection(true);
    // Lets eventFilter see F2, Insert and Delete on the list before the view handles them.
    mp_lvSpect->installEventFilter(this);
    // The clicked row is selected first because ChangeColor works on Selected().
    connect(mp_lvSpect, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        Select(index.row());
        ChangeColor();
    });
    // This signal is emitted only while the policy is CustomContextMenu, which Init sets only when
    // values are editable.
    connect(mp_lvSpect, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowMenu(at); });

    mp_pmMain = new QMenu(this);
    // The bracketed keys are text only; the keys themselves are handled in eventFilter and
    // keyPressEvent.
    mp_pmiMain_Edit = mp_pmMain->addAction("&Edit value           [F2]");
    mp_pmiMain_Color = mp_pmMain->addAction("C&hange color");
    mp_pmiMain_Ins = mp_pmMain->addAction("&Insert                 [Ins]");
    mp_pmiMain_Del = mp_pmMain->addAction("&Delete                [Del]");
    mp_pmMain->addSeparator();
    mp_pmiMain_Help = mp_pmMain->addAction("&Help...               [F1]");
    // Enabled states are recomputed each time the menu is about to open, from the current
    // selection and point count.
    connect(mp_pmMain, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
    connect(mp_pmiMain_Edit, &QAction::triggered, this, [this] { EditValue(); });
    connect(mp_pmiMain_Color, &QAction::triggered, this, [this] { ChangeColor(); });
    connect(mp_pmiMain_Ins, &QAction::triggered, this, [this] { InsertPoint(); });
    connect(mp_pmiMain_Del, &QAction::triggered, this, [this] { DeletePoint(); });
    connect(mp_pmiMain_Help, &QAction::triggered, this, [this] { ShowHelp(); });

    mp_bnOk = new QPushButton("OK", this);
    // There is no cancel button; closing the dialog or pressing Esc rejects it through QDialog.
    connect(mp_bnOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addWidget(mp_panCap);
    // Stretch factor 1 gives every change of height to the list; the caption and the button keep
    // their size.
    layout->addWidget(mp_lvSpect, 1);
    layout->addWidget(mp_bnOk);
}

TMSpectDlg::~TMSpectDlg()
{
    // Hidden while the dialog is whole: an open value editor ends here, not in the base's
    // destructor, where it would call into a dialog already gone.
    hide();
}

const TCSpectrum& TMSpectDlg::Spectrum() const
{
    return model_->Spectrum;
}

TCSpectrum& TMSpectDlg::Spect()
{
    return model_->Spectrum;
}

// Must run before the dialog is used: it sets the copy, the editing mode and the help context
// together.
void TMSpectDlg::Init(const TCSpectrum& spectrum, bool editValues, int helpContext)
{
    Spect() = spectrum;
    editValues_ = editValues;
    helpContext_ = helpContext;
    mp_panCap->setText(QString::fromStdString(Spect().Caption));
    model_->ValuesEditable = editValues;
    // Called after the assignment so the view rereads every row from the new copy.
    model_->Reset();
    mp_lvSpect->setContextMenuPolicy(editValues ? Qt::CustomContextMenu : Qt::PreventContextMenu);
    mp_lvSpect->setToolTip(editValues ? "Right-click for menu" : "Double-click to change colors");
}

int TMSpectDlg::Selected() const
{
    const QModelIndexList rows = mp_lvSpect->selectionModel()->selectedRows();
    // Single selection by rows with one column gives at most one selected row.
    return rows.isEmpty() ? -1 : rows.front().row();
}

// Out-of-range rows, including -1, are ignored and the current selection stays. Callers cannot use
// this to clear the selection.
void TMSpectDlg::Select(int i)
{
    if (i < 0 || i >= model_->rowCount({}))
        return;
    mp_lvSpect->selectionModel()->setCurrentIndex(
        model_->index(i, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Without a selection nothing happens and no beep sounds.
void TMSpectDlg::ChangeColor()
{
    const int i = Selected();
    if (i < 0)
        return;
    // The old colour is offered as the first custom colour.
    const auto old = static_cast<std::uint32_t>(ColorToRGB(Spect().GetBaseClr(i)));
    // An empty optional means the user cancelled, so the colour and the row stay as they are.
    if (const auto chosen = qvos::AskColor(old, {old})) {
        Spect().SetBaseClr(i, static_cast<TColor>(*chosen));
        model_->RowChanged(i);
    }
}

// Checks the same interior rows that flags() makes editable; the end points and a read-only dialog
// only beep.
void TMSpectDlg::EditValue()
{
    const int i = Selected();
    if (!editValues_ || i <= 0 || i >= Spect().GetStripes()) {
        qvos::Beep();
        return;
    }
    mp_lvSpect->edit(model_->index(i, 0));
}

// Called from the delegate when an editor commits. Empty text, text that fails conversion,
// non-finite numbers, and values IsValid rejects at i all beep and leave the point unchanged.
void TMSpectDlg::ValueEdited(int i, const QString& text)
{
    bool accepted = false;
    const std::string t = text.trimmed().toStdString();
    if (!t.empty()) {
        try {
            const double v = qvbase::StrToFloat(t);
            if (std::isfinite(v) && Spect().IsValid(i, static_cast<float>(v))) {
                Spect().SetBaseVal(i, static_cast<float>(v));
                accepted = true;
            }
        } catch (const qvbase::EConvertError&) {
            // not a number: refused like a value out of place
        }
    }
    if (!accepted)
        qvos::Beep();
    // The row shows the base value again, old or new.
    model_->RowChanged(i);
}

// A new point goes before the selected row, between points i-1 and i; the first row has no point
// below it. For example, between 0.00 and 0.33 the new point gets the position midway between the
// two, and the row is left selected.
void TMSpectDlg::InsertPoint()
{
    const int i = Selected();
    if (i <= 0) {
        qvos::Beep();
        return;
    }
    const std::string below = Spect().GetBaseValAsStr(i - 1);
    const std::string above = Spect().GetBaseValAsStr(i);
    const std::optional<double> a = qvos::ParseDouble(below);
    const std::optional<double> b = qvos::ParseDouble(above);
    // No room when the new value would print like a neighbour.
    const std::string mean =
        a && b ? Spect().GetValAsTrimmedStr(static_cast<float>((*a + *b) / 2)) : below;
    // Comparing printed strings refuses a point whose value could not be told from a neighbour's
    // in the list. If either neighbour fails to parse, mean equals below and the insert is
    // refused. For example, neighbours 0.33 and 0.331 both print "0.33", so the insert beeps.
    if (mean == below || mean == above) {
        qvos::Beep();
        return;
    }
    const auto at = static_cast<std::size_t>(i);
    const TCSpectPoint point{(Spect().Points[at - 1].Pos + Spect().Points[at].Pos) / 2,
                             kInsertedColor};
    // Begin and End wrap the vector insert so the view adds exactly one row at i.
    model_->BeginInsert(i);
    Spect().Points.insert(Spect().Points.begin() + i, point);
    model_->EndInsert();
    Select(i);
}

// With four points, deleting row 1 leaves three; after that every delete beeps. After the erase, i
// is at most the new last index, so Select(i) always selects the point that moved up into the gap.
void TMSpectDlg::DeletePoint()
{
    const int i = Selected();
    const int n = static_cast<int>(Spect().Points.size());
    // The ends stay, and a spectrum keeps at least three base points.
    if (i <= 0 || i >= n - 1 || n < 4) {
        qvos::Beep();
        return;
    }
    model_->BeginRemove(i);
    Spect().Points.erase(Spect().Points.begin() + i);
    model_->EndRemove();
    Select(i);
}

void TMSpectDlg::ShowHelp()
{
    // A help context of 0 means no help, so F1 and the menu item do nothing.
    if (helpContext_ != 0)
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), static_cast<unsigned>(helpContext_));
}

// Each enabled state mirrors the guard of its action. For example, with four points and row 3
// selected: Edit is off, Color is on, Insert is on, and Delete is off because 3 is not less than
// n-1.
void TMSpectDlg::UpdateMenu()
{
    const int i = Selected();
    const int n = static_cast<int>(Spect().Points.size());
    mp_pmiMain_Edit->setEnabled(i > 0 && i < n - 1 && editValues_);
    mp_pmiMain_Color->setEnabled(i >= 0);
    mp_pmiMain_Ins->setEnabled(i > 0);
    mp_pmiMain_Del->setEnabled(mp_pmiMain_Ins->isEnabled() && n > 3 && i < n - 1);
}

void TMSpectDlg::ShowMenu(const QPoint& at)
{
    if (!editValues_)
        return;
    // The position arrives in the viewport's coordinates, so it is mapped from the viewport, not
    // from the view.
    mp_pmMain->popup(mp_lvSpect->viewport()->mapToGlobal(at));
}

bool TMSpectDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true keeps the key from the view. F2 is always taken and beeps when a modifier is
    // held. Insert and Delete with a modifier pass on to the view unchanged.
    if (watched == mp_lvSpect && e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        switch (key->key()) {
        case Qt::Key_F2:
            if (NoShift(key))
                EditValue();
            else
                qvos::Beep();
            return true;
        case Qt::Key_Insert:
            if (!NoShift(key))
                break;
            InsertPoint();
            return true;
        case Qt::Key_Delete:
            if (!NoShift(key))
                break;
            DeletePoint();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TMSpectDlg::keyPressEvent(QKeyEvent* e)
{
    // F1 opens help from anywhere its key press reaches the dialog; other keys keep QDialog's
    // handling of Esc and Enter.
    if (e->key() == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(e);
}

// A null spectrum returns false without opening a dialog. The dialog lives on the stack, and the
// copy goes back into spectrum only when the dialog is accepted.
bool DisplaySpectrum(QWidget* owner, TCSpectrum* spectrum, bool editValues, int helpContext)
{
    if (!spectrum)
        return false;
    TMSpectDlg dialog(owner);
    dialog.Init(*spectrum, editValues, helpContext);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *spectrum = dialog.Spectrum();
    return true;
}
