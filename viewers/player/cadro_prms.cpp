/*
 * Reads and writes the player's seven settings in the "CADRO" section, and builds the dialog that
 * edits them. EditPlayerSettings fills a TViewDlg with SetParams, shows it modally and copies the
 * shown values back with GetParams only when it closes with OK. Inside the dialog, the four
 * swatches open a colour dialog whose custom colours collect every colour clicked. The two size
 * spins keep the first size at least two pixels above the second. OK is refused, with a beep and
 * the focus sent back to the edit, while the delay edit is empty.
 */
#include "viewers/player/cadro_prms.h"

#include "display/gridmanager/color_shape.h"
#include "foundation/base/programs.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace cadro
{

void LoadPlayerSettings(const qvset::IniFile& ini, TEikPlotPrm& prm)
{
    // Each key missing from the file falls back to the default given here, so even a file without
    // the section yields a full record.
    prm.IncidentColor = ini.ReadInteger(kSection, "EikIColor", 7105791);
    prm.IncidentFlash = ini.ReadInteger(kSection, "EikIFlash", 0x9CFFFF);
    prm.SecondaryColor = ini.ReadInteger(kSection, "EikSColor", 0xFF0000);
    prm.SecondaryFlash = ini.ReadInteger(kSection, "EikSFlash", 0xFFFFD2);
    prm.FirstSize = ini.ReadInteger(kSection, "Size1st", 11);
    prm.SecondSize = ini.ReadInteger(kSection, "Size2nd", 7);
    prm.Delay = ini.ReadInteger(kSection, "Delay", 2000);
}

void SavePlayerSettings(qvset::IniFile& ini, const TEikPlotPrm& prm)
{
    // BeginUpdate and EndUpdate bracket the seven writes so they reach the file together.
    ini.BeginUpdate();
    ini.WriteInteger(kSection, "EikIColor", prm.IncidentColor);
    ini.WriteInteger(kSection, "EikIFlash", prm.IncidentFlash);
    ini.WriteInteger(kSection, "EikSColor", prm.SecondaryColor);
    ini.WriteInteger(kSection, "EikSFlash", prm.SecondaryFlash);
    ini.WriteInteger(kSection, "Size1st", prm.FirstSize);
    ini.WriteInteger(kSection, "Size2nd", prm.SecondSize);
    ini.WriteInteger(kSection, "Delay", prm.Delay);
    ini.EndUpdate();
}

} // namespace cadro

namespace
{

TMSpinEdit* SizeSpin(QWidget* parent, int min, int max)
{
    auto* s = new TMSpinEdit(parent);
    s->SetMinValue(min);
    s->SetMaxValue(max);
    // Steps of 2 keep the parity of the value: from the default 11 the first size goes to 13, 15
    // and so on.
    s->SetIncrement(2);
    s->SetEditorEnabled(false);
    return s;
}

TColorSwatch* Swatch(QWidget* parent)
{
    auto* s = new TColorSwatch(parent);
    s->setToolTip("Click to change");
    s->setMinimumSize(48, 20);
    return s;
}

} // namespace

TViewDlg::TViewDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("TViewDlg");
    setWindowTitle("Player View Settings");
    auto* top = new QVBoxLayout(this);
    p_labText = new QLabel(
        "A grid  node  reached  by the incident  wave  front  is  marked  with a round  point,  "
        "which  flashes  at the arrival time.  Same relates to secondary wave. Point color and "
        "size help distinguish arrivals.",
        this);
    p_labText->setWordWrap(true);
    top->addWidget(p_labText);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Flash color", this), 0, 1);
    grid->addWidget(new QLabel("Base color", this), 0, 2);
    grid->addWidget(new QLabel("Point pixel size", this), 0, 3);
    grid->addWidget(new QLabel("Incident ", this), 1, 0);
    grid->addWidget(new QLabel("Secondary", this), 2, 0);
    p_shPFClr = Swatch(this);
    p_shPClr = Swatch(this);
    p_shSFClr = Swatch(this);
    p_shSClr = Swatch(this);
    grid->addWidget(p_shPFClr, 1, 1);
    grid->addWidget(p_shPClr, 1, 2);
    grid->addWidget(p_shSFClr, 2, 1);
    grid->addWidget(p_shSClr, 2, 2);
    // The second spin's range is the first's shifted down by 2, matching the gap FirstChanged and
    // SecondChanged keep: at the first's minimum of 5 the second can still be 3.
    p_sed1st = SizeSpin(this, 5, 35);
    p_sed2nd = SizeSpin(this, 3, 33);
    grid->addWidget(new QLabel("First", this), 1, 4);
    grid->addWidget(new QLabel("Second", this), 2, 4);
    grid->addWidget(p_sed1st, 1, 3);
    grid->addWidget(p_sed2nd, 2, 3);
    grid->addWidget(new QLabel("Delay, ms", this), 3, 0);
    p_edDelay = new TSEdit(this);
    p_edDelay->EditKind = ekUInt;
    p_edDelay->setMaxLength(6);
    grid->addWidget(p_edDelay, 3, 1);
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    p_bnOk = new QPushButton("OK", this);
    p_bnOk->setDefault(true);
    mp_bnHelp = new QToolButton(this);
    mp_bnHelp->setText("?");
    buttons->addStretch();
    buttons->addWidget(p_bnOk);
    buttons->addWidget(mp_bnHelp);
    top->addLayout(buttons);

    // Enter in the delay edit clicks OK without moving the focus: an empty delay stays.
    connect(p_bnOk, &QPushButton::clicked, this, [this] {
        if (!RefuseEmptyDelay())
            accept();
    });
    connect(mp_bnHelp, &QToolButton::clicked, this, [this] {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        p_labText->setFocus();
    });
    connect(p_sed1st, &TCSpinEdit::OnChange, this, &TViewDlg::FirstChanged);
    connect(p_sed2nd, &TCSpinEdit::OnChange, this, &TViewDlg::SecondChanged);
    // The filter on OK lets eventFilter refuse an empty delay on focus or mouse release, before a
    // click reaches the lambda above.
    p_bnOk->installEventFilter(this);
    for (TColorSwatch* shape : {p_shPFClr, p_shPClr, p_shSFClr, p_shSClr})
        connect(shape, &TColorSwatch::Clicked, this, [this, shape] { ShapeClick(shape); });
    // Every label of the dialog, found among its children, shows no context menu.
    for (QLabel* label : findChildren<QLabel*>())
        label->setContextMenuPolicy(Qt::PreventContextMenu);
}

void TViewDlg::ShapeClick(TColorSwatch* shape)
{
    // The colours clicked in this dialog stay offered as custom colours.
    const TColor current = shape->Color().value_or(0);
    // The current colour is added to the request's custom colours before the colour dialog opens;
    // a swatch with no colour counts as 0.
    AddCustomColor(p_clrDlg, current);
    // The initial colour is the swatch's RGB value masked to its low 24 bits.
    p_clrDlg.initial = static_cast<std::uint32_t>(ColorToRGB(current)) & 0xFFFFFFu;
    // Cancelling the colour dialog leaves the swatch as it was.
    if (const auto chosen = qvos::AskColor(p_clrDlg))
        shape->SetColor(static_cast<TColor>(*chosen));
}

void TViewDlg::FirstChanged()
{
    // adjusting_ stops the two handlers from feeding each other: if the SetValue below raises
    // SecondChanged, that handler returns at once.
    if (adjusting_)
        return;
    adjusting_ = true;
    // The second size is pulled down to at most the first minus 2: first 9 with second 9 gives
    // second 7, while second 5 stays 5.
    p_sed2nd->SetValue(std::min(p_sed2nd->Value(), p_sed1st->Value() - 2));
    adjusting_ = false;
}

void TViewDlg::SecondChanged()
{
    if (adjusting_)
        return;
    adjusting_ = true;
    // The first size is pushed up to at least the second plus 2: second 11 with first 11 gives
    // first 13.
    p_sed1st->SetValue(std::max(p_sed1st->Value(), p_sed2nd->Value() + 2));
    adjusting_ = false;
}

bool TViewDlg::eventFilter(QObject* watched, QEvent* e)
{
    // An empty delay cannot be taken: OK gives the focus back to the edit.
    if (watched == p_bnOk && e->type() == QEvent::FocusIn && RefuseEmptyDelay())
        return true;
    // A mouse release on OK is swallowed while the delay is empty, so the button's click does not
    // fire.
    if (watched == p_bnOk && e->type() == QEvent::MouseButtonRelease && p_edDelay->IsEditEmpty())
        return true;
    return QDialog::eventFilter(watched, e);
}

bool TViewDlg::RefuseEmptyDelay()
{
    // Any text passes this check, even text that does not read as a number; GetParams then keeps
    // the old delay.
    if (!p_edDelay->IsEditEmpty())
        return false;
    qvos::Beep();
    p_edDelay->setFocus();
    return true;
}

void TViewDlg::SetParams(const TEikPlotPrm& prm)
{
    p_shPClr->SetColor(TColor(prm.IncidentColor));
    p_shPFClr->SetColor(TColor(prm.IncidentFlash));
    p_shSClr->SetColor(TColor(prm.SecondaryColor));
    p_shSFClr->SetColor(TColor(prm.SecondaryFlash));
    // With adjusting_ set, loading one size does not adjust the other, so the stored sizes are
    // shown as they are.
    adjusting_ = true;
    p_sed1st->SetValue(prm.FirstSize);
    p_sed2nd->SetValue(prm.SecondSize);
    adjusting_ = false;
    p_edDelay->SetText(std::to_string(prm.Delay));
}

void TViewDlg::GetParams(TEikPlotPrm& prm) const
{
    // A swatch with no colour leaves the record's value unchanged.
    auto colour = [](const TColorSwatch* s, std::int32_t old) {
        return s->Color() ? static_cast<std::int32_t>(*s->Color()) : old;
    };
    prm.IncidentColor = colour(p_shPClr, prm.IncidentColor);
    prm.IncidentFlash = colour(p_shPFClr, prm.IncidentFlash);
    prm.SecondaryColor = colour(p_shSClr, prm.SecondaryColor);
    prm.SecondaryFlash = colour(p_shSFClr, prm.SecondaryFlash);
    prm.FirstSize = p_sed1st->Value();
    prm.SecondSize = p_sed2nd->Value();
    // A delay that, once trimmed, is not a whole number, or is negative, keeps the record's delay.
    if (const auto d = qvos::ParseInt32(qvos::Trim(p_edDelay->Text())); d && *d >= 0)
        prm.Delay = *d;
}

bool EditPlayerSettings(QWidget* owner, TEikPlotPrm& prm)
{
    // The dialog lives on the stack and is destroyed by the time this function returns.
    TViewDlg dialog(owner);
    dialog.SetParams(prm);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // On any close but OK, prm is left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.GetParams(prm);
    return true;
}
