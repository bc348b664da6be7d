/*
 * Builds and runs the compare-map dialog. BuildComponents lays out the measure choice, the three
 * colour shapes, the tolerance edit, the statistics labels and the buttons, and the constructor
 * connects each control to its handler. The dialog keeps one tolerance text per measure in epsA_
 * and epsR_. The edit shows the text picked by editRelative_, and p_edEExit copies the edit back
 * into that text when the edit loses focus, when the measure switches and when Show is pressed.
 * SetFromParams fills the texts and colours from a TComparePrm, and GetToParams writes them back.
 * showEvent places two sign labels over gaps in other labels' texts.
 */
#include "viewers/inversionviewer/compare_dlg.h"

#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "platform/os/text_core.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

using namespace rudge;

namespace
{

// The parent owns the label through Qt's object tree, so callers keep only a non-owning pointer.
// The text is read as UTF-8 and defaults to empty.
QLabel* Label(QWidget* parent, const char* name, const char* text = "")
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    // The labels and panels of the form offer no context menu.
    l->setContextMenuPolicy(Qt::PreventContextMenu);
    return l;
}

// Each colour swatch gets the same fixed 24 by 16 pixel size, so the three domain rows line up.
TColorShape* Shape(QWidget* parent, const char* name)
{
    auto* s = new TColorShape(parent);
    s->setObjectName(name);
    s->setFixedSize(24, 16);
    s->setContextMenuPolicy(Qt::PreventContextMenu);
    return s;
}

// A tolerance text as a number, when it is one that a tolerance can be.
std::optional<double> Tolerance(const std::string& text)
{
    // Surrounding blanks are trimmed before parsing. NaN, infinities and negative values are
    // rejected, but zero is accepted. For example, " 0.5 " gives 0.5 and "-1" gives nothing.
    const auto v = qvos::ParseDouble(qvos::Trim(text));
    if (!v || !std::isfinite(*v) || *v < 0.0)
        return std::nullopt;
    return v;
}

} // namespace

void PlaceOverText(QLabel* over, QWidget* host, int textLeft, const QString& before,
                   const QString& covered)
{
    // Measures in the host's font, and the overlay copies that font, so the computed advances
    // match what is drawn.
    const QFontMetrics fm(host->font());
    over->setParent(host);
    over->setFont(host->font());
    over->setAutoFillBackground(true);
    over->setAlignment(Qt::AlignCenter);
    // The overlay is as wide as the wider of the covered text and its own sign, plus 2 pixels. The
    // filled background then hides the covered characters completely.
    const int width = std::max(fm.horizontalAdvance(covered), fm.horizontalAdvance(over->text()));
    // The x position is the text start plus the advance of `before`. If "| D | " advances 30
    // pixels and textLeft is 0, the sign starts at x = 30 and spans the host's full height.
    over->setGeometry(textLeft + fm.horizontalAdvance(before), 0, width + 2, host->height());
    over->raise();
    over->show();
}

// ---- TCompareDlg ----

TCompareDlg::TCompareDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("TCompareDlg");
    setWindowTitle("Compare Map Definition");
    BuildComponents();
    // The signs of the form in the form's own font.
    p_panLE->setText(QString::fromUtf8("\u2264"));
    p_panDot->setText(QString::fromUtf8("\u00B7"));

    connect(p_rbnAbs, &QRadioButton::clicked, this, [this] { p_rbnClick(p_rbnAbs); });
    connect(p_rbnRel, &QRadioButton::clicked, this, [this] { p_rbnClick(p_rbnRel); });
    connect(p_edE, &QLineEdit::textChanged, this, [this] { p_edEChange(); });
    // Lets eventFilter see the edit's focus-out, which stores the edited text under the current
    // measure.
    p_edE->installEventFilter(this);
    for (TColorShape* s : {p_shLE, p_shLT, p_shGT})
        connect(s, &TColorShape::Pressed, this, [this, s] { p_shClick(s); });
    connect(p_bnShow, &QPushButton::clicked, this, [this] { p_bnShowClick(); });
    connect(p_bnEsc, &QPushButton::clicked, this, [this] { reject(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { p_bnHelpClick(); });
    // Sets the Show button's enabled state from the edit's current text before any text change has
    // arrived.
    p_edEChange();
}

void TCompareDlg::BuildComponents()
{
    auto* base = new QVBoxLayout(this);

    p_panTop = Label(this, "p_panTop",
                     "To compare  initial  velocity  Vo  and  refined velocity  V, one uses "
                     "distribution of absolute  (dV)  or  relative  (rV) deviation over grid.");
    p_panTop->setWordWrap(true);
    p_panTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p_panTop->setMargin(6);
    // Takes the focus away from the edit, so that the edit stores its text first.
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    base->addWidget(p_panTop);

    auto* measure = new QGroupBox("Select Measure  D of  V Deviation from Vo", this);
    auto* measureRows = new QGridLayout(measure);
    p_rbnAbs = new QRadioButton(" dV = V -- Vo", measure);
    p_rbnAbs->setObjectName("p_rbnAbs");
    // Starts on dV, matching the initial editRelative_ of false.
    p_rbnAbs->setChecked(true);
    p_rbnRel = new QRadioButton("  rV  =  (dV / Vo)   100%   ", measure);
    p_rbnRel->setObjectName("p_rbnRel");
    p_panDot = Label(measure, "p_panDot");
    measureRows->addWidget(p_rbnAbs, 0, 0);
    measureRows->addWidget(p_rbnRel, 1, 0);
    auto* cor = new QHBoxLayout;
    cor->addWidget(Label(measure, "p_labD", "D  ="));
    p_labCor = Label(measure, "p_labCor", "dV");
    cor->addWidget(p_labCor);
    cor->addStretch(1);
    measureRows->addLayout(cor, 0, 1, 2, 1);
    measureRows->setColumnStretch(1, 1);
    base->addWidget(measure);

    auto* domains = new QGroupBox("Compare map shows in different colors domains,  where:", this);
    auto* domainRows = new QGridLayout(domains);
    p_shLE = Shape(domains, "p_shLE");
    p_shLT = Shape(domains, "p_shLT");
    p_shGT = Shape(domains, "p_shGT");
    QLabel* le = Label(domains, "p_labShLE", "| D | < e");
    p_panLE = Label(domains, "p_panLE");
    domainRows->addWidget(p_shLE, 0, 0);
    domainRows->addWidget(le, 0, 1);
    domainRows->addWidget(p_shLT, 1, 0);
    domainRows->addWidget(Label(domains, "p_labShLT", "D < -e"), 1, 1);
    domainRows->addWidget(p_shGT, 2, 0);
    domainRows->addWidget(Label(domains, "p_labShGT", "D > e"), 2, 1);
    domainRows->addWidget(Label(domains, "p_labE", "e ="), 1, 2, Qt::AlignRight);
    p_edE = new TSEdit(domains);
    p_edE->setObjectName("p_edE");
    p_edE->EditKind = ekUFloat;
    // Caps the tolerance text at 9 characters.
    p_edE->setMaxLength(9);
    p_edE->setFixedWidth(80);
    domainRows->addWidget(p_edE, 1, 3);
    domainRows->setColumnStretch(1, 1);
    base->addWidget(domains);

    auto* stats = new QGroupBox("Statistics:    Deviation Ranges", this);
    auto* statRows = new QGridLayout(stats);
    p_labDV1 = Label(stats, "p_labDV1");
    p_labDV2 = Label(stats, "p_labDV2");
    p_labRV1 = Label(stats, "p_labRV1");
    p_labRV2 = Label(stats, "p_labRV2");
    p_labRms = Label(stats, "p_labRms");
    p_labRmsR = Label(stats, "p_labRmsR");
    statRows->addWidget(Label(stats, "p_labDV", "dV:"), 0, 0);
    statRows->addWidget(p_labDV1, 0, 1, Qt::AlignRight);
    statRows->addWidget(Label(stats, "p_labTo1", "to"), 0, 2);
    statRows->addWidget(p_labDV2, 0, 3, Qt::AlignRight);
    statRows->addWidget(Label(stats, "p_labRV", "rV:"), 1, 0);
    statRows->addWidget(p_labRV1, 1, 1, Qt::AlignRight);
    statRows->addWidget(Label(stats, "p_labTo2", "to"), 1, 2);
    statRows->addWidget(p_labRV2, 1, 3, Qt::AlignRight);
    statRows->addWidget(Label(stats, "p_labRmsT", "dV RMS Values:"), 2, 0, 1, 4);
    statRows->addWidget(Label(stats, "p_labRmsA", "Over Entire Grid"), 3, 0, 1, 2);
    statRows->addWidget(p_labRms, 3, 3, Qt::AlignRight);
    statRows->addWidget(Label(stats, "p_labRmsC", "Over Ray-crossed Cells"), 4, 0, 1, 2);
    statRows->addWidget(p_labRmsR, 4, 3, Qt::AlignRight);
    statRows->setColumnStretch(4, 1);
    base->addWidget(stats);

    auto* buttons = new QHBoxLayout;
    p_bnShow = new QPushButton("Show", this);
    p_bnShow->setObjectName("p_bnShow");
    p_bnShow->setDefault(true);
    p_bnEsc = new QPushButton("Close", this);
    p_bnEsc->setObjectName("p_bnEsc");
    p_bnHelp = new QPushButton("Help", this);
    p_bnHelp->setObjectName("p_bnHelp");
    buttons->addStretch(1);
    buttons->addWidget(p_bnShow);
    buttons->addWidget(p_bnEsc);
    buttons->addWidget(p_bnHelp);
    base->addLayout(buttons);
    // The dialog takes the layout's size hint as its fixed size, so the user cannot resize it.
    base->setSizeConstraint(QLayout::SetFixedSize);
    // Kept for showEvent, which covers the "<" of "| D | < e" with the less-or-equal sign in
    // p_panLE.
    labLE_ = le;
}

void TCompareDlg::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The two signs stand over the gaps of their texts once the texts have their places.
    const int indicator = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                          style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
    PlaceOverText(p_panDot, p_rbnRel, indicator, "  rV  =  (dV / Vo) ", " ");
    PlaceOverText(p_panLE, labLE_, 0, "| D | ", "<");
}

void TCompareDlg::ShowStatistics(const std::optional<TRange>& dV, const std::optional<TRange>& rV,
                                 std::optional<double> rms, std::optional<double> rmsCovered,
                                 const std::string& vFormat)
{
    auto text = [](QLabel* label, const std::string& s) {
        label->setText(QString::fromStdString(s));
    };
    text(p_labDV1, dV ? FormatAbsolute(vFormat, dV->min) : "");
    text(p_labDV2, dV ? FormatAbsolute(vFormat, dV->max) : "");
    // rV is shown with two decimals whatever the V format is, while dV follows vFormat.
    text(p_labRV1, rV ? FormatRelative(rV->min) : "");
    text(p_labRV2, rV ? FormatRelative(rV->max) : "");
    text(p_labRms, rms ? FormatAbsolute(vFormat, *rms) : "");
    text(p_labRmsR, rmsCovered ? FormatAbsolute(vFormat, *rmsCovered) : "");
}

void TCompareDlg::SetFromParams(const TComparePrm& prm, const std::string& vFormat)
{
    // Both texts are formatted now, so switching the measure shows the other one's tolerance
    // without going back to prm.
    epsA_ = FormatEpsilon(prm, vFormat, 'A');
    epsR_ = FormatEpsilon(prm, vFormat, 'R');
    p_rbnAbs->setChecked(!prm.Relative);
    p_rbnRel->setChecked(prm.Relative);
    // Must follow the radio buttons, or p_edEExit would store the edit's text under the wrong
    // measure.
    editRelative_ = prm.Relative;
    p_labCor->setText(QString::fromStdString(MeasureName(prm)));
    p_edE->SetText(CurrentEpsilonText(prm, vFormat));
    p_shLE->SetBrushColor(prm.ClrLE);
    p_shLT->SetBrushColor(prm.ClrLT);
    p_shGT->SetBrushColor(prm.ClrGT);
}

void TCompareDlg::GetToParams(TComparePrm& prm) const
{
    prm.ClrLE = p_shLE->BrushColor();
    prm.ClrLT = p_shLT->BrushColor();
    prm.ClrGT = p_shGT->BrushColor();
    prm.Relative = p_rbnRel->isChecked();
    // Reads the kept texts, not the edit, so edits count only after p_edEExit has run. A text that
    // does not parse leaves the old tolerance in prm; for example, epsA_ = "abc" keeps EpsilonA as
    // it was.
    if (const auto a = Tolerance(epsA_))
        prm.EpsilonA = static_cast<float>(*a);
    if (const auto r = Tolerance(epsR_))
        prm.EpsilonR = static_cast<float>(*r);
}

void TCompareDlg::p_rbnClick(QRadioButton* button)
{
    // Taking the focus away first makes the edit's focus-out store its text. The explicit call
    // that follows copies the same text again.
    p_panTop->setFocus();
    // Must run before editRelative_ changes, so the shown text goes to the measure it belonged to.
    p_edEExit();
    const bool relative = button == p_rbnRel;
    editRelative_ = relative;
    p_labCor->setText(relative ? "rV" : "dV");
    // Loads the kept text of the newly chosen measure into the edit.
    p_edE->SetText(TextOf(relative));
}

void TCompareDlg::p_edEExit()
{
    // An empty edit leaves the kept text unchanged. Clearing the edit and then switching measures
    // therefore keeps the previous tolerance.
    if (!p_edE->IsEditEmpty())
        TextOf(editRelative_) = p_edE->Text();
}

bool TCompareDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == p_edE && e->type() == QEvent::FocusOut)
        p_edEExit();
    // Always passes the event on, so the edit still handles its own focus change.
    return QDialog::eventFilter(watched, e);
}

void TCompareDlg::p_edEChange()
{
    // A text that is no tolerance (a lone point) cannot be shown either.
    p_bnShow->setEnabled(!p_edE->IsEditEmpty() && Tolerance(p_edE->Text()).has_value());
}

void TCompareDlg::p_shClick(TColorShape* shape)
{
    // The shape's colour is added to the dialog's custom colours before the picker opens. Its
    // initial colour is the shape's current one.
    AddCustomColor(p_clrDlg, shape->BrushColor());
    p_clrDlg.initial = static_cast<std::uint32_t>(shape->BrushColor());
    // If the picker returns no colour, the shape keeps its colour.
    if (const auto chosen = qvos::AskColor(p_clrDlg))
        shape->SetBrushColor(static_cast<TColor>(*chosen));
}

void TCompareDlg::p_bnShowClick()
{
    // Same order as in p_rbnClick: store the edited tolerance, then close with an accepted result.
    p_panTop->setFocus();
    p_edEExit();
    accept();
}

void TCompareDlg::p_bnHelpClick()
{
    // Taking the focus also stores any pending edit text through the focus-out filter.
    p_panTop->setFocus();
    S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
}
