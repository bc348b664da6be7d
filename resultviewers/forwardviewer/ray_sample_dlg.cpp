/*
 * Builds and runs the ray sampling plan dialog: BuildControls lays out the wave, source, receiver,
 * residual, path and show panels, installs the per-field key filters and wires the buttons.
 * Fields() gathers the controls into a TPlanFields and SetFields writes one back, while the
 * sampleplan functions check, store, describe and persist that struct. A run goes ValidateFields,
 * StoreToPlan into the data module's query data, RunSample, then DescribeSamplingPlan, and the
 * dialog accepts only on msDone. IDs picked in the list dialog come back as interprocess records
 * on the dialog's own window port and are appended to the field chosen by listKind_.
 */
#include "resultviewers/forwardviewer/ray_sample_dlg.h"

#include "foundation/base/text_utils.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/wait_cursor.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/sr_list_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Key code that, with Ctrl held, makes the wave, source and receiver fields empty themselves in
// their OnKeyDown filters.
constexpr int kVirtualDelete = 46;

// A width of 0 or less leaves the width to the layout, which is how the stretching ID and wave
// fields are made.
TSEdit* Edit(QWidget* parent, const char* name, TEditKind kind, int width)
{
    auto* e = new TSEdit(parent);
    e->setObjectName(name);
    e->EditKind = kind;
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

QLabel* Label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    return l;
}

// With NoFocus a click leaves the keyboard focus in the field being edited, so the button sends no
// FocusOut to the ID fields' filter.
QToolButton* SpeedButton(QWidget* parent, const char* name, const char* text, const char* hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QGroupBox* Panel(QWidget* parent, const char* name, const char* title)
{
    auto* g = new QGroupBox(QString::fromUtf8(title), parent);
    g->setObjectName(name);
    // The waves panel takes the focus the dialog moves away from the fields.
    g->setFocusPolicy(Qt::StrongFocus);
    return g;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* text, const char* hint = nullptr)
{
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(name);
    if (hint)
        c->setToolTip(QString::fromUtf8(hint));
    return c;
}

// A typed character beyond the field's length is dropped; text set by the dialog (an ID
// appended from the list) is never cut.
bool TooLong(const TSEdit* field, char c, int max)
{
    // Control characters, backspace among them, are never blocked, so a full field can always be
    // shortened.
    if (static_cast<unsigned char>(c) < 32)
        return false;
    // Counts what survives the keystroke, since a selection is replaced by the typed character.
    // With max 40: 40 characters with 3 selected keep 37 and the key is taken; with nothing
    // selected 40 are kept and the key is dropped.
    const int kept = static_cast<int>(field->text().size() - field->selectedText().size());
    return kept >= max;
}

} // namespace

TRaySmplDlg::TRaySmplDlg(TKelvoDM& dm, QWidget* owner) : QDialog(owner), dm_(dm)
{
    setWindowTitle("Ray Sampling Plan");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildControls();
    // Only ipcLocalSend messages that crack into a record are handled: they return 1 after First
    // and Value are passed on as the ID range (a, b). Anything else returns 0.
    port_ = new qvui::WindowPort(this, [this](const qvos::Message& m) -> std::int64_t {
        if (m.message != ChannelMessage(ipcLocalSend))
            return 0;
        TCInterProcMes record;
        if (!record.CrackMessage(m))
            return 0;
        OnIdRangeMessage(static_cast<std::int32_t>(record.First()),
                         static_cast<std::int32_t>(record.Value()));
        return 1;
    });
    // Sets errMode_, the caption and the bounds' edit kind together.
    SetErrorMode(TCQueryData::emEa);
    // Replaces the caption SetErrorMode wrote with the padded initial one; the first label click
    // or SetFields puts sampleplan's caption back.
    p_labE->setText(" Ea ");
}

void TRaySmplDlg::BuildControls()
{
    Label7 = Label(this, "Label7",
                   "Each line in the box  with non-empty fields  represents  a condition imposed "
                   "on a ray. Conditions are joined with logical  operator AND.");
    Label7->setWordWrap(true);

    // Waves.
    p_panW = Panel(this, "p_panW", "Waves");
    auto* w = new QHBoxLayout(p_panW);
    p_edW = Edit(p_panW, "p_edW", ekCmn, 0);
    p_cbW = new QComboBox(p_panW);
    p_cbW->setObjectName("p_cbW");
    // The placeholder shows while the current index is -1, which SetWaveList and p_cbWCloseUp
    // restore after each pick.
    p_cbW->setPlaceholderText(" Add");
    p_cbW->setFixedWidth(70);
    CB_SetOwnerDrawn(p_cbW);
    p_bnW = SpeedButton(p_panW, "p_bnW", "X", "Clear wave IDs field");
    w->addWidget(p_edW, 1);
    w->addWidget(p_cbW);
    w->addWidget(p_bnW);

    // Sources and receivers.
    auto spread = [this](QGroupBox*& panel, const char* panelName, const char* title, TSEdit*& ids,
                         const char* idsName, TSEdit*& j, const char* jName, TSEdit*& k,
                         const char* kName, const char* stepText, QToolButton*& list,
                         const char* listName, const char* listHint) {
        // Builds the sources and the receivers panels alike: the IDs span four columns of row 0
        // beside the list button, and row 1 holds the step text, J, the "K" label and K. Column 0
        // stretches, so the step text takes the spare width.
        panel = Panel(this, panelName, title);
        auto* g = new QGridLayout(panel);
        ids = Edit(panel, idsName, ekCmn, 0);
        ids->setToolTip("Example:  2,14-20,31,42-50,60-70  (numbers must increase)");
        list = SpeedButton(panel, listName, "...", listHint);
        // J and K accept unsigned integers only.
        j = Edit(panel, jName, ekUInt, 40);
        k = Edit(panel, kName, ekUInt, 40);
        g->addWidget(ids, 0, 0, 1, 4);
        g->addWidget(list, 0, 4);
        g->addWidget(new QLabel(QString::fromUtf8(stepText), panel), 1, 0);
        g->addWidget(j, 1, 1);
        g->addWidget(new QLabel("K", panel), 1, 2, Qt::AlignRight);
        g->addWidget(k, 1, 3);
        g->setColumnStretch(0, 1);
    };
    spread(p_panS, "p_panS", "Sources", p_edS, "p_edS", p_edSJ, "p_edSJ", p_edSK, "p_edSK",
           "Select each J-th source  starting from K-th.  J", p_bnS, "p_bnS", "Source list");
    spread(p_panR, "p_panR", "Receivers", p_edR, "p_edR", p_edRJ, "p_edRJ", p_edRK, "p_edRK",
           "Select each J-th receiver starting from K-th. J", p_bnR, "p_bnR", "Receiver list");

    // Residual window.
    p_panE = Panel(this, "p_panE", "Errors");
    auto* e = new QHBoxLayout(p_panE);
    // The label acts as a button: its releases reach p_labEClick through eventFilter.
    p_labE = Label(p_panE, "p_labE", " Ea ");
    p_labE->setToolTip("Click to change");
    p_labE->setFrameShape(QFrame::Panel);
    p_labE->setFrameShadow(QFrame::Raised);
    p_labE->setMinimumWidth(36);
    p_labE->setAlignment(Qt::AlignCenter);
    p_labE->setCursor(Qt::PointingHandCursor);
    p_labEL = Label(p_panE, "p_labEL", "belongs to interval  [L, R] :    L ");
    // SetErrorMode switches both bounds to ekUFloat in the absolute modes.
    p_edEL = Edit(p_panE, "p_edEL", ekFloat, 70);
    p_labER = Label(p_panE, "p_labER", "R");
    p_edER = Edit(p_panE, "p_edER", ekFloat, 70);
    e->addWidget(p_labE);
    e->addWidget(p_labEL);
    e->addWidget(p_edEL);
    e->addWidget(p_labER);
    e->addWidget(p_edER);
    e->addStretch(1);

    // Ray path and what to show.
    p_panP = Panel(this, "p_panP", "Ray path");
    auto* p = new QHBoxLayout(p_panP);
    p_cbnPath = Check(p_panP, "p_cbnPath", "Ray  passes  through  specified  (selected)  subgrid ");
    p->addWidget(p_cbnPath);
    p_panShow = Panel(this, "p_panShow", "Show:");
    auto* s = new QHBoxLayout(p_panShow);
    p_cbnRay = Check(p_panShow, "p_cbnRay", "Rays");
    p_cbnSrc = Check(p_panShow, "p_cbnSrc", "Sources");
    p_cbnRcv = Check(p_panShow, "p_cbnRcv", "Receivers");
    p_cbnTc = Check(p_panShow, "p_cbnTc", "Tcomp", "Times computed");
    p_cbnTo = Check(p_panShow, "p_cbnTo", "Tobsv", "Times observed");
    // The order of these boxes is the bit order of the show mask: box i is bit i in ApplyShowFlags
    // and Fields.
    for (QCheckBox* c : {p_cbnRay, p_cbnSrc, p_cbnRcv, p_cbnTc, p_cbnTo})
        s->addWidget(c);

    // Buttons.
    auto button = [this](const char* name, const char* text, const char* hint) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(name);
        if (hint) {
            // "short|long": the short part is the tool tip, the long one the status text.
            const QString h = QString::fromUtf8(hint);
            // Example: "Ray sample|Outputs ray sample, defined in the dialog" gives the tool tip
            // "Ray sample" and the status tip after the bar; section(1) with no end takes
            // everything after the first '|'.
            b->setToolTip(h.section('|', 0, 0));
            b->setStatusTip(h.section('|', 1));
        }
        return b;
    };
    p_bnOk = button("p_bnOk", "Sample", "Ray sample|Outputs ray sample, defined in the dialog");
    // As the default button it is pressed by Enter in a field without taking the focus, which is
    // why p_bnOkClick checks the fields itself.
    p_bnOk->setDefault(true);
    p_bnAll = button("p_bnAll", "All Rays", "No sample|Ignores conditions and outputs all rays");
    p_bnClearA = button("p_bnClearA", "Clear All", "Clear fields|Clears all fields in the dialog");
    p_bnHelp = button("p_bnHelp", "Help", nullptr);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {p_bnOk, p_bnAll, p_bnClearA, p_bnHelp})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label7);
    for (QGroupBox* g : {p_panW, p_panS, p_panR, p_panE, p_panP, p_panShow})
        layout->addWidget(g);
    layout->addLayout(buttons);
    // The design width, or more where the font needs it for the step texts and their fields.
    setFixedWidth(std::max(440, layout->totalMinimumSize().width()));

    // Key filters.
    for (TSEdit* f : {p_edW, p_edS, p_edR})
        f->OnKeyDown = [f](int& key, TShiftState shift) {
            // Ctrl with the key empties the field; setting key to 0 drops the keystroke.
            if (key == kVirtualDelete && (shift & ssCtrl)) {
                f->clear();
                key = 0;
            }
        };
    for (TSEdit* f : {p_edS, p_edR})
        f->OnKeyPress = [f](char& c) {
            // Source and receiver IDs: a length cap of kIdListMax, separators only after a number,
            // otherwise only what S_ValidUINT accepts.
            if (TooLong(f, c, sampleplan::kIdListMax)) {
                c = 0;
                return;
            }
            if (c == ',' || c == '-') {
                // The character it would follow, with a selection it replaces left out.
                const std::string t = f->WhereTyped().before;
                // Example: '-' typed into "12-" beeps and is dropped, into "12" it is taken; an
                // empty text before the cursor refuses both, so a list never starts with a
                // separator.
                if (t.empty() || t.back() == ',' || t.back() == '-') {
                    qvos::Beep();
                    c = 0;
                }
                // Separators that pass do not go on to S_ValidUINT.
                return;
            }
            if (!S_ValidUINT(c))
                c = 0;
        };
    for (TSEdit* f : {p_edSJ, p_edSK, p_edRJ, p_edRK})
        f->OnKeyPress = [f](char& c) {
            // The place the character lands: the selection's start when text is selected. A '0'
            // there is dropped, so typing "020" gives "20".
            const int at = f->hasSelectedText() ? f->selectionStart() : f->cursorPosition();
            if (c == '0' && at == 0)
                c = 0;
        };
    for (TSEdit* f : {p_edEL, p_edER})
        f->OnKeyPress = [f](char& c) {
            // The bounds are only capped in length; their sign and number checks are left to
            // sampleplan::Validate.
            if (TooLong(f, c, sampleplan::kBoundMax))
                c = 0;
        };
    // eventFilter acts on FocusIn of p_edW and p_bnOk, FocusOut of p_edS and p_edR, and releases
    // on p_labE.
    for (QObject* o :
         {static_cast<QObject*>(p_edW), static_cast<QObject*>(p_edS), static_cast<QObject*>(p_edR),
          static_cast<QObject*>(p_bnOk), static_cast<QObject*>(p_labE)})
        o->installEventFilter(this);

    // activated fires on a pick from the list; p_cbWCloseUp ignores index -1.
    connect(p_cbW, &QComboBox::activated, this, [this] { p_cbWCloseUp(); });
    connect(p_bnW, &QToolButton::clicked, this, [this] { p_bnWClick(); });
    connect(p_bnS, &QToolButton::clicked, this, [this] { p_bnSClick('S'); });
    connect(p_bnR, &QToolButton::clicked, this, [this] { p_bnSClick('R'); });
    for (QCheckBox* c : {p_cbnPath, p_cbnRay, p_cbnSrc, p_cbnRcv, p_cbnTc, p_cbnTo})
        connect(c, &QCheckBox::clicked, this, [this] { p_edWEnter(); });
    connect(p_bnOk, &QPushButton::clicked, this, [this] { p_bnOkClick(true); });
    connect(p_bnAll, &QPushButton::clicked, this, [this] { p_bnOkClick(false); });
    connect(p_bnClearA, &QPushButton::clicked, this, [this] { p_bnClearAClick(); });
    connect(p_bnHelp, &QPushButton::clicked, this,
            [] { S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext); });
}

qvos::WindowHandle TRaySmplDlg::Handle() const
{
    // Before the port exists the handle is 0.
    return port_ ? port_->handle() : 0;
}

bool TRaySmplDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        // In an active dialog the wave field passes its focus straight on to the waves panel, so
        // its text changes through the combo, the X button and SetText.
        if (watched == p_edW) {
            p_edWEnter();
        } else if (watched == p_bnOk && isActiveWindow()) {
            // A failed check takes the focus back, which releases the button before its click.
            ValidateFields();
        }
    } else if (e->type() == QEvent::FocusOut && (watched == p_edS || watched == p_edR)) {
        // Focus lost because the window deactivates or a popup opens leaves the text alone; other
        // focus moves trim trailing ',' or '-' through p_edSExit.
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            p_edSExit(static_cast<TSEdit*>(watched));
    } else if (e->type() == QEvent::MouseButtonRelease && watched == p_labE &&
               p_labE->isEnabled()) {
        p_labEClick();
        // Returning true keeps the release from the label; a disabled label, as in a project
        // without inversion, does not cycle.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// ---- Called by the main window ----

void TRaySmplDlg::SetWaveList(const TWaveColors& waves, bool subgridSelected)
{
    waves_ = waves;
    {
        // Signals stay blocked while the combo is refilled; each item carries its colour under
        // kItemColorRole, and index -1 brings the placeholder back.
        const QSignalBlocker quiet(p_cbW);
        p_cbW->clear();
        for (const auto& [id, color] : waves_) {
            p_cbW->addItem(QString::number(id));
            p_cbW->setItemData(p_cbW->count() - 1, color, kItemColorRole);
        }
        p_cbW->setCurrentIndex(-1);
    }
    // Unchecked before being disabled because StoreToPlan reads isChecked whether or not the box
    // is enabled.
    if (!subgridSelected)
        p_cbnPath->setChecked(false);
    p_cbnPath->setEnabled(subgridSelected);
    UpdateErrorControls();
}

void TRaySmplDlg::LoadSettings(const qvset::IniFile& ini)
{
    // LoadPlan gets the inversion flag too, and Tobsv is enabled only in an inversion project.
    const bool inversion = dm_.Project && dm_.Project->IsInvProj();
    SetFields(sampleplan::LoadPlan(ini, inversion));
    p_cbnTo->setEnabled(inversion);
}

void TRaySmplDlg::SaveSettings(qvset::IniFile& ini) const
{
    sampleplan::SavePlan(ini, Fields());
}

void TRaySmplDlg::ApplyShowFlags(int mask)
{
    QCheckBox* boxes[] = {p_cbnRay, p_cbnSrc, p_cbnRcv, p_cbnTc, p_cbnTo};
    // Bit i of mask sets box i for i below sfCount. Example: 29 is 16+8+4+1, which checks rays,
    // receivers, Tcomp and Tobsv and clears sources.
    for (int i = 0; i < TCQueryData::sfCount; ++i)
        boxes[i]->setChecked((mask >> i) & 1);
}

void TRaySmplDlg::AddDomainLine(const BCFRect& domain)
{
    if (dm_.Project)
        description_.Add(sampleplan::DomainLine(*dm_.Project, domain));
}

void TRaySmplDlg::RemoveLastLine()
{
    if (!description_.empty())
        description_.pop_back();
}

// ---- Steps ----

TPlanFields TRaySmplDlg::Fields() const
{
    // The inverse of ApplyShowFlags for the show boxes. Example: rays and Tcomp checked add 1 and
    // 8 to ShowMask.
    TPlanFields f;
    f.Waves = p_edW->Text();
    f.Src = p_edS->Text();
    f.SrcJ = p_edSJ->Text();
    f.SrcK = p_edSK->Text();
    f.Rcv = p_edR->Text();
    f.RcvJ = p_edRJ->Text();
    f.RcvK = p_edRK->Text();
    f.ErrMode = errMode_;
    f.L = p_edEL->Text();
    f.R = p_edER->Text();
    const QCheckBox* boxes[] = {p_cbnRay, p_cbnSrc, p_cbnRcv, p_cbnTc, p_cbnTo};
    for (int i = 0; i < TCQueryData::sfCount; ++i)
        if (boxes[i]->isChecked())
            f.ShowMask |= 1 << i;
    return f;
}

void TRaySmplDlg::SetFields(const TPlanFields& f)
{
    p_edW->SetText(f.Waves);
    p_edS->SetText(f.Src);
    p_edSJ->SetText(f.SrcJ);
    p_edSK->SetText(f.SrcK);
    p_edR->SetText(f.Rcv);
    p_edRJ->SetText(f.RcvJ);
    p_edRK->SetText(f.RcvK);
    // Modes outside 0 to 3 become emEa here.
    SetErrorMode(f.ErrMode);
    p_edEL->SetText(f.L);
    p_edER->SetText(f.R);
    ApplyShowFlags(f.ShowMask);
}

QWidget* TRaySmplDlg::FieldOf(TPlanField field) const
{
    // Maps the field a fault names to its widget; L, and any value not listed, gives the left
    // bound.
    switch (field) {
    case TPlanField::Src:
        return p_edS;
    case TPlanField::SrcJ:
        return p_edSJ;
    case TPlanField::Rcv:
        return p_edR;
    case TPlanField::RcvJ:
        return p_edRJ;
    case TPlanField::L:
        break;
    }
    return p_edEL;
}

bool TRaySmplDlg::ValidateFields()
{
    // An empty fault means every check passed. Otherwise the box comes first and then the focus
    // moves to the field named by the fault.
    const auto fault = sampleplan::Validate(Fields());
    if (!fault)
        return true;
    MesBoxC(0, Handle(), fault->Text, "");
    FieldOf(fault->Focus)->setFocus(Qt::OtherFocusReason);
    return false;
}

void TRaySmplDlg::StoreToPlan(bool sample)
{
    // Writes into the data module's query data; sample false is the "All Rays" run, which ignores
    // the conditions.
    sampleplan::StorePlan(Fields(), sample, p_cbnPath->isChecked(), dm_.GetQueryData());
}

int TRaySmplDlg::RunSample()
{
    // msEmpty shows a box of kind 1; any other result but msDone shows kind 0 with the data
    // module's LastError on a new line when it has one.
    const int result = dm_.MakeSample();
    if (result == TKelvoData::msEmpty) {
        MesBoxC(1, Handle(), kEmptySample, "");
    } else if (result != TKelvoData::msDone) {
        const std::string& reason = dm_.LastError();
        MesBoxC(0, Handle(), reason.empty() ? kSampleFailed : kSampleFailed + ("\n" + reason), "");
    }
    return result;
}

void TRaySmplDlg::DescribeSamplingPlan()
{
    TRect subgrid;
    // The subgrid line is described only when the box is checked, a model exists and it has a
    // selected subgrid; otherwise nullptr is passed.
    const bool path =
        p_cbnPath->isChecked() && dm_.Model && dm_.Model->GetSelSubgridColRow(subgrid);
    for (std::string& line : sampleplan::DescribePlan(Fields(), path ? &subgrid : nullptr))
        description_.Add(line);
}

void TRaySmplDlg::UpdateErrorControls()
{
    // The residual window and Tobsv need an inversion project. The bounds, children of the
    // disabled panel, also get the Button colour as their base.
    const bool inversion = dm_.Project && dm_.Project->IsInvProj();
    for (QWidget* w : {static_cast<QWidget*>(p_panE), static_cast<QWidget*>(p_labE),
                       static_cast<QWidget*>(p_labEL), static_cast<QWidget*>(p_labER),
                       static_cast<QWidget*>(p_cbnTo)})
        w->setEnabled(inversion);
    for (TSEdit* f : {p_edEL, p_edER}) {
        QPalette pal = f->palette();
        pal.setColor(QPalette::Base, inversion ? palette().color(QPalette::Base)
                                               : palette().color(QPalette::Button));
        f->setPalette(pal);
    }
}

void TRaySmplDlg::OnIdRangeMessage(std::int32_t a, std::int32_t b)
{
    // listKind_ is set by p_bnSClick before the list opens. Per the tests, (7, 12) then (0, 15)
    // build "7-12,15": a first value of 0 sends a single ID.
    TSEdit* field = listKind_ == 'S' ? p_edS : p_edR;
    field->SetText(sampleplan::AppendIdRange(field->Text(), a, b));
}

// ---- Handlers ----

void TRaySmplDlg::SetErrorMode(std::int16_t mode)
{
    // Example: a stored mode 7 gives emEa, with the bounds back to ekFloat.
    errMode_ = mode >= 0 && mode <= 3 ? mode : std::int16_t{TCQueryData::emEa};
    p_labE->setText(sampleplan::ErrorModeCaption(errMode_));
    const TEditKind kind = sampleplan::IsAbsoluteMode(errMode_) ? ekUFloat : ekFloat;
    p_edEL->EditKind = kind;
    p_edER->EditKind = kind;
}

void TRaySmplDlg::p_labEClick()
{
    // Per the tests, the clicks go Ea, |Ea|, Er, |Er| and back to Ea.
    SetErrorMode(sampleplan::NextErrorMode(errMode_));
}

void TRaySmplDlg::p_cbWCloseUp()
{
    // Index -1 means no pick, as when the list closes without one or the method is called
    // directly.
    const int i = p_cbW->currentIndex();
    if (i < 0)
        return;
    // Example: "0,1" with wave 10 picked becomes "0,1,10", and "0,5" with wave 0 stays "0,5".
    const std::string t = sampleplan::AddWave(p_edW->Text(), p_cbW->itemText(i).toStdString());
    // Back to -1 so the placeholder shows and the same wave can be picked again.
    p_cbW->setCurrentIndex(-1);
    p_edW->SetText(t);
    p_panW->setFocus();
}

void TRaySmplDlg::p_bnWClick()
{
    p_edW->clear();
}

void TRaySmplDlg::p_bnOkClick(bool sample)
{
    // Enter presses "Sample" without moving the focus to it: the fields are checked here too.
    if (sample && !ValidateFields())
        return;
    // Moves the focus off the fields, with their trims, and lets pending events run before the
    // long run starts.
    p_panW->setFocus();
    QApplication::processEvents();
    int result = 0;
    {
        qvui::WaitCursor busy;
        // Disabled during the run so nothing is clicked twice, and enabled again before the result
        // is read, so a failed run leaves a usable dialog.
        setEnabled(false);
        // Cleared before each run, so an empty, failed or "All Rays" run leaves no description.
        description_.Clear();
        StoreToPlan(sample);
        result = RunSample();
        setEnabled(true);
    }
    // Only msDone closes the dialog; an empty sample or a failure keeps it open with its fields.
    if (result != TKelvoData::msDone)
        return;
    if (sample)
        DescribeSamplingPlan();
    accept();
}

void TRaySmplDlg::p_bnClearAClick()
{
    // The focus leaves the fields before they are cleared.
    p_panW->setFocus();
    p_edW->clear();
    p_cbW->setCurrentIndex(-1);
    for (TSEdit* f : {p_edS, p_edSJ, p_edSK, p_edR, p_edRJ, p_edRK, p_edEL, p_edER})
        f->clear();
    // The two time boxes keep their state.
    for (QCheckBox* c : {p_cbnPath, p_cbnRay, p_cbnSrc, p_cbnRcv})
        c->setChecked(false);
}

void TRaySmplDlg::p_bnSClick(char kind)
{
    // Any kind but 'S' means receivers.
    listKind_ = kind == 'S' ? 'S' : 'R';
    // True opens the list in plan mode; its records reach OnIdRangeMessage through Handle().
    ShowSRList(this, Handle(), dm_, listKind_, true);
}

void TRaySmplDlg::p_edSExit(TSEdit* field)
{
    const std::string t = field->Text();
    // Example: "12-" becomes "12"; the text is set only when something was dropped.
    const std::string kept = sampleplan::DropTrailingSeparators(t);
    if (kept != t)
        field->SetText(kept);
}

void TRaySmplDlg::p_edWEnter()
{
    // In an inactive dialog nothing moves, so a dialog that is not shown keeps the focus where it
    // is.
    if (isActiveWindow())
        p_panW->setFocus();
}
