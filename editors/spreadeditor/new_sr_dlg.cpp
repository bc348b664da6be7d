/*
 * Small tool dialog that asks for the identifier and the X, Z position of a new receiver or source
 * point, with mode 'R' choosing the receiver texts, and adds it through TPilkDM. Run places it
 * beside a screen point, and Prepare proposes the next identifier and the given position and sends
 * that position to the main window as a marker. The edits keep id_ and point_ current and enable
 * the buttons only when both are usable. OK works in two steps: after a coordinate change it
 * validates and resends the marker, and only an unchanged point is checked against the tables and
 * accepted. Arrow buttons nudge the position through the same OK path and undo the nudge when it
 * fails.
 */
#include "editors/spreadeditor/new_sr_dlg.h"

#include "editors/spreadeditor/pilk_dm.h"
#include "editors/spreadeditor/pilk_strings.h"
#include "foundation/base/runtime_numbers.h"
#include "foundation/components/sedit.h"
#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/platform_ui.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <limits>

namespace
{

constexpr int kMbError = 0;

// Tool buttons take no focus, so clicking an arrow or OK leaves the caret in the edit being typed
// into.
QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

TSEdit* Edit(QWidget* parent, const char* name, TEditKind kind)
{
    auto* e = new TSEdit(parent);
    e->setObjectName(name);
    e->EditKind = kind;
    // This text is set before the textChanged connections exist, so it never reaches EditChanged.
    e->setText("1");
    return e;
}

// The value of a coordinate edit; undefined while it is empty or holds no number yet.
float Coordinate(const TSEdit* edit)
{
    if (edit->IsEditEmpty())
        return TNewSRDlg::kUndefined;
    try {
        // A conversion error ends in the same kUndefined value, which EditChanged uses to keep the
        // buttons disabled.
        return edit->GetAsFloat();
    } catch (const qvbase::EConvertError&) {
        return TNewSRDlg::kUndefined;
    }
}

} // namespace

TNewSRDlg::TNewSRDlg(TPilkDM& dm, const BCQuasiGrid& grid, QWidget* parent)
    : QDialog(parent), dm_(dm), grid_(grid)
{
    setWindowTitle("New ");
    setWindowFlag(Qt::Tool, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The port gives the dialog a window handle for interprocess messages; its handler answers
    // every message with 0.
    port_ = std::make_unique<qvui::WindowPort>(
        this, [](const qvos::Message&) { return std::int64_t{0}; });

    p_edID = Edit(this, "p_edID", ekUInt);
    p_edX = Edit(this, "p_edX", ekFloat);
    p_edZ = Edit(this, "p_edZ", ekFloat);
    p_bnUp = SpeedButton(this, "p_bnUp", QString::fromUtf8("\u2191"));
    p_bnRt = SpeedButton(this, "p_bnRt", QString::fromUtf8("\u2192"));
    p_bnLt = SpeedButton(this, "p_bnLt", QString::fromUtf8("\u2190"));
    p_bnDn = SpeedButton(this, "p_bnDn", QString::fromUtf8("\u2193"));
    p_bnOk = SpeedButton(this, "p_bnOk", "OK");

    auto* grid_layout = new QGridLayout(this);
    const char* labels[] = {"ID", "X", "Z"};
    TSEdit* edits[] = {p_edID, p_edX, p_edZ};
    for (int i = 0; i < 3; ++i) {
        grid_layout->addWidget(new QLabel(labels[i], this), i, 0);
        grid_layout->addWidget(edits[i], i, 1, 1, 3);
    }
    grid_layout->addWidget(p_bnUp, 3, 2);
    grid_layout->addWidget(p_bnLt, 4, 1);
    grid_layout->addWidget(p_bnOk, 4, 2);
    grid_layout->addWidget(p_bnRt, 4, 3);
    grid_layout->addWidget(p_bnDn, 5, 2);

    connect(p_edID, &QLineEdit::textChanged, this, [this] { EditChanged(false); });
    connect(p_edX, &QLineEdit::textChanged, this, [this] { EditChanged(true); });
    connect(p_edZ, &QLineEdit::textChanged, this, [this] { EditChanged(true); });
    connect(p_bnOk, &QToolButton::clicked, this, [this] { p_bnOkClick(); });
    connect(p_bnUp, &QToolButton::clicked, this, [this] { ArrowClick(0, 1); });
    connect(p_bnDn, &QToolButton::clicked, this, [this] { ArrowClick(0, -1); });
    connect(p_bnRt, &QToolButton::clicked, this, [this] { ArrowClick(1, 0); });
    connect(p_bnLt, &QToolButton::clicked, this, [this] { ArrowClick(-1, 0); });
    adjustSize();
}

TNewSRDlg::~TNewSRDlg() = default;

qvos::WindowHandle TNewSRDlg::Handle() const
{
    // Without a port the handle is 0.
    return port_ ? port_->handle() : 0;
}

QPoint TNewSRDlg::PlaceFor(QPoint screen) const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen the area is made huge, so no flip happens.
    const QRect area = s ? s->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    const int w = frameGeometry().width();
    const int h = frameGeometry().height();
    // The dialog goes 10 pixels right of and below the point, and flips to the left or above when
    // it would pass the screen's width or height. Example: width 1920, dialog 300, x 1700 gives
    // 300 + 1700 + 10 = 2010 > 1920, so left = 1700 - 300 - 10 = 1390.
    const int left = area.width() < w + screen.x() + 10 ? screen.x() - w - 10 : screen.x() + 10;
    const int top = area.height() < h + screen.y() + 10 ? screen.y() - h - 10 : screen.y() + 10;
    return QPoint(left, top);
}

bool TNewSRDlg::Run(TPilkDM& dm, QWidget* owner, qvos::WindowHandle mainWnd,
                    const BCFPoint& proposed, QPoint screen, const BCQuasiGrid& grid)
{
    TNewSRDlg dialog(dm, grid, owner);
    dialog.move(dialog.PlaceFor(screen));
    dialog.setWindowTitle(QString::fromStdString(
        "New " + pilk::LoadStr(dm.GetMode() == 'R' ? pilk::sidReceiver : pilk::sidSource)));
    dialog.Prepare(mainWnd, proposed);
    // Only an accepted dialog adds a point; the int32 cast is exact because EditChanged keeps id_
    // within that range.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dm.AddPoint(static_cast<std::int32_t>(dialog.Id()), dialog.Point());
    return true;
}

void TNewSRDlg::Prepare(qvos::WindowHandle mainWnd, const BCFPoint& proposed)
{
    preparing_ = true;
    mainWnd_ = mainWnd;
    // The largest identifier has no next one: the edit shows it, and OK waits for a free one.
    p_edID->setText(QString::number(static_cast<std::int64_t>(dm_.LastID()) + 1));
    const TCQV2Project* project = dm_.Project;
    p_edX->SetText(project ? project->GetVarStr(proposed.x, 'X') : std::to_string(proposed.x));
    p_edZ->SetText(project ? project->GetVarStr(proposed.y, 'Z') : std::to_string(proposed.y));
    // Any coordinate change signalled during Prepare leaves changed_ false, so a first OK with no
    // edits goes straight to the table check.
    SendPoint();
    preparing_ = false;
}

void TNewSRDlg::EditChanged(bool coordinate)
{
    if (coordinate) {
        point_.x = Coordinate(p_edX);
        point_.y = Coordinate(p_edZ);
        // Changes made while the dialog is prepared do not count.
        changed_ = !preparing_;
    } else {
        // -1 marks no usable identifier: an empty edit, a non-number, a negative value or one
        // beyond the int32 range.
        id_ = -1;
        if (!p_edID->IsEditEmpty()) {
            try {
                const std::int64_t v = p_edID->GetAsInt64();
                // An identifier the tables cannot hold is no identifier.
                if (v >= 0 && v <= std::numeric_limits<std::int32_t>::max())
                    id_ = v;
            } catch (const qvbase::EConvertError&) {
            }
        }
    }
    // All five buttons, OK included, need an identifier and both coordinates.
    const bool ready = id_ >= 0 && point_.x != kUndefined && point_.y != kUndefined;
    for (QToolButton* b : {p_bnUp, p_bnRt, p_bnLt, p_bnDn, p_bnOk})
        b->setEnabled(ready);
}

void TNewSRDlg::SendPoint()
{
    // The third coordinate is 0, and the point's bytes travel in the message to mainWnd_ under the
    // dialog code.
    const BCFPoint p(point_.x, point_.y, 0.0f);
    TCInterProcMes(Handle(), &p, sizeof p, TCIpmSenderId::OwnDialog, TPilkDM::kMarkerCode)
        .Send(mainWnd_, ipcDialog);
}

bool TNewSRDlg::Validate()
{
    // The first empty edit gets focus, while a point outside the grid (InsideGrid returns 0) only
    // beeps.
    for (TSEdit* e : {p_edID, p_edX, p_edZ})
        if (e->IsEditEmpty()) {
            qvos::Beep();
            e->setFocus();
            return false;
        }
    if (grid_.InsideGrid(point_, true) == 0) {
        qvos::Beep();
        return false;
    }
    return true;
}

void TNewSRDlg::p_bnOkClick()
{
    // error_ is reset on each call, so ArrowClick reads the outcome of this call only.
    error_ = false;
    if (id_ == 0) {
        error_ = true;
        Message(pilk::sidZeroId);
        return;
    }
    // After a coordinate change OK only validates, resends the marker and stays open. Example:
    // typing a new X and pressing OK moves the marker, and pressing OK again adds the point if it
    // is free.
    if (changed_) {
        if (!Validate()) {
            error_ = true;
            return;
        }
        SendPoint();
        changed_ = false;
        return;
    }
    const bool r = dm_.GetMode() == 'R';
    int check = TPilkSpread::ckFree;
    try {
        check = dm_.CheckNewPoint(id_, point_);
    } catch (const qvdb::TableError& e) {
        error_ = true;
        ShowError(e.what());
        return;
    }
    switch (check) {
    case TPilkSpread::ckIdUsed:
        error_ = true;
        Message(r ? pilk::sidIdUsedReceiver : pilk::sidIdUsedSource);
        break;
    case TPilkSpread::ckPlaceUsed:
        error_ = true;
        Message(r ? pilk::sidPointUsedReceiver : pilk::sidPointUsedSource);
        break;
    // Any other result, ckFree included, accepts the dialog.
    default:
        accept();
        break;
    }
}

void TNewSRDlg::ArrowClick(int dx, int dz)
{
    const BCFRect& domain = grid_.GetDomainRect();
    const QString oldX = p_edX->text();
    const QString oldZ = p_edZ->text();
    const TCQV2Project* project = dm_.Project;
    auto text = [project](float v, char letter) {
        return QString::fromStdString(project ? project->GetVarStr(v, letter) : std::to_string(v));
    };
    if (dx != 0)
        p_edX->setText(text(point_.x + static_cast<float>(dx) * 0.0025f * domain.Width(), 'X'));
    if (dz != 0)
        p_edZ->setText(text(point_.y + static_cast<float>(dz) * 0.0025f * domain.Height(), 'Z'));
    p_bnOkClick();
    // Restoring the old texts runs EditChanged again, which puts point_ back and leaves changed_
    // set.
    if (error_) {
        p_edX->setText(oldX);
        p_edZ->setText(oldZ);
    }
}

void TNewSRDlg::Message(int textId)
{
    ShowError(pilk::LoadStr(textId));
}

void TNewSRDlg::ShowError(const std::string& text)
{
    // The box is measured with the same kind it is shown with, so the placement below fits the
    // box.
    const MesBoxSize size = GetMesBoxCSize(kMbError, text);
    const QRect frame = frameGeometry();
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // The box goes above the dialog; if that passes the screen top it goes just below, at
    // frame.bottom() + 1 because QRect's bottom is inclusive.
    int y = frame.top() - size.height;
    if (y < area.top())
        y = frame.bottom() + 1;
    // The box is centred on the dialog, then clamped to the right and left screen edges, with the
    // left edge winning when the box is wider than the screen. Example: centre x 100 and width 400
    // give -100, which is raised to area.left().
    int x = frame.center().x() - size.width / 2;
    x = std::min(x, area.right() + 1 - size.width);
    x = std::max(x, area.left());
    // The box takes its place as an offset from the dialog's corner.
    MesBoxC(kMbError, Handle(), text, "", x - frame.left(), y - frame.top());
}
