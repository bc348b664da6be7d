/*
 * Sets out the primary-model dialog: ten TSEdit fields placed in a grid that mirrors the model,
 * with bounds on the sides, corner velocities in the corners and the m and n counts in the middle,
 * coloured by the step text that names them. OK goes through Accept, which runs CheckParams. On a
 * fault it shows an error box and focuses the field at fault; on success it fills model_, which
 * GetIniModel hands out. Leaving a corner velocity field copies its value into the empty corners.
 * The MG and VC descendants only retitle the steps and hide fields that they pre-fill so the
 * shared checks pass.
 */
#include "projectmanager/managerdialogs/model_dialogs.h"

#include "foundation/components/sedit.h"
#include "outside/messagebox/mesbox.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// These are character limits for value and count fields. MakeEdit also derives the width from
// them: kCountLength gives 48 pixels and any other length gives 84.
constexpr int kValueLength = 9;
constexpr int kCountLength = 3;

const QColor kWhite(255, 255, 255);
const QColor kGreenish(0xDC, 0xF5, 0xDC);
const QColor kBeige(0xF5, 0xF5, 0xDC);
const QColor kLightBrown(0xF0, 0xDC, 0xC0);

TSEdit* MakeEdit(QWidget* parent, TEditKind kind, int length, const QColor& color)
{
    auto* e = new TSEdit(parent);
    e->EditKind = kind;
    e->setMaxLength(length);
    e->setFixedWidth(length == kCountLength ? 48 : 84);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, color);
    e->setPalette(pal);
    return e;
}

QLabel* Caption(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

TDefineModelDlg::TDefineModelDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Primary Model Definition"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setProperty("HelpContext", 17502U);

    auto* root = new QVBoxLayout(this);
    p_labTitle = new QLabel(this);
    p_labTitle->hide();
    root->addWidget(p_labTitle);
    // Four texts for the four step labels. The empty fourth one stays hidden until a descendant
    // fills it.
    const char* steps[] = {
        "1. Define model rectangle typing X and Z bounds in the white fields.",
        "2. Define model grid typing number of horizontals (m) and verticals (n)       in the "
        "greenish fields.",
        "3. Define primary  velocity distribution on grid by setting values in the        corner "
        "cells (beige fields).",
        ""};
    for (std::size_t i = 0; i < p_labSteps.size(); ++i) {
        p_labSteps[i] = new QLabel(QString::fromUtf8(steps[i]), this);
        p_labSteps[i]->setWordWrap(true);
        p_labSteps[i]->setVisible(*steps[i] != '\0');
        root->addWidget(p_labSteps[i]);
    }

    // The edits stand where their values lie on the model: X above, Z at the side, the
    // velocities in the corners and the grid counts in the middle.
    p_edXmin = MakeEdit(this, ekFloat, kValueLength, kWhite);
    p_edXmax = MakeEdit(this, ekFloat, kValueLength, kWhite);
    p_edZmin = MakeEdit(this, ekFloat, kValueLength, kWhite);
    p_edZmax = MakeEdit(this, ekFloat, kValueLength, kWhite);
    p_edVtl = MakeEdit(this, ekUFloat, kValueLength, kBeige);
    p_edVtr = MakeEdit(this, ekUFloat, kValueLength, kBeige);
    p_edVbl = MakeEdit(this, ekUFloat, kValueLength, kBeige);
    p_edVbr = MakeEdit(this, ekUFloat, kValueLength, kBeige);
    p_edM = MakeEdit(this, ekUInt, kCountLength, kGreenish);
    p_edN = MakeEdit(this, ekUInt, kCountLength, kGreenish);

    auto* grid = new QGridLayout;
    grid->addWidget(Caption("Xmin", this), 0, 1);
    grid->addWidget(p_edXmin, 0, 2);
    grid->addWidget(Caption("Xmax", this), 0, 4);
    grid->addWidget(p_edXmax, 0, 5);
    grid->addWidget(Caption("Zmax", this), 1, 0);
    grid->addWidget(p_edZmax, 1, 1);
    grid->addWidget(p_edVtl, 1, 2);
    grid->addWidget(p_edVtr, 1, 5);
    auto* counts = new QHBoxLayout;
    counts->addStretch(1);
    p_labM = new QLabel(QStringLiteral("m"), this);
    counts->addWidget(p_labM);
    counts->addWidget(p_edM);
    counts->addSpacing(12);
    counts->addWidget(new QLabel(QStringLiteral("n"), this));
    counts->addWidget(p_edN);
    counts->addStretch(1);
    grid->addLayout(counts, 2, 2, 1, 4);
    grid->addWidget(Caption("Zmin", this), 3, 0);
    grid->addWidget(p_edZmin, 3, 1);
    grid->addWidget(p_edVbl, 3, 2);
    grid->addWidget(p_edVbr, 3, 5);
    root->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    pbnOk = new QPushButton(QStringLiteral("OK"), this);
    pbnOk->setDefault(true);
    buttons->addWidget(pbnOk);
    root->addLayout(buttons);
    // OK is routed through Accept and not straight to accept(), so a failed check leaves the
    // dialog open.
    connect(pbnOk, &QPushButton::clicked, this, [this] { Accept(); });

    // Only the four corner fields are watched; eventFilter acts on their FocusOut.
    for (TSEdit* corner : {p_edVtl, p_edVtr, p_edVbl, p_edVbr})
        corner->installEventFilter(this);
}

// The array order is the parameter order used by the mp constants: bounds, the four velocities,
// then m and n. This holds even though the members are declared in another order. param must be in
// [0, mpCount).
TSEdit* TDefineModelDlg::Edit(int param) const
{
    const std::array<TSEdit*, mpCount> edits = {p_edXmin, p_edXmax, p_edZmin, p_edZmax, p_edVtl,
                                                p_edVtr,  p_edVbl,  p_edVbr,  p_edM,    p_edN};
    return edits[static_cast<std::size_t>(param)];
}

// A snapshot of all ten texts in parameter order, the form CheckModelParams and FillEmptyCorners
// take.
TModelParamTexts TDefineModelDlg::Texts() const
{
    TModelParamTexts t;
    for (int i = 0; i < mpCount; ++i)
        t[static_cast<std::size_t>(i)] = Edit(i)->Text();
    return t;
}

void TDefineModelDlg::PaintVelocities(const QColor& color)
{
    for (TSEdit* corner : {p_edVtl, p_edVtr, p_edVbl, p_edVbr}) {
        QPalette pal = corner->palette();
        pal.setColor(QPalette::Base, color);
        corner->setPalette(pal);
    }
}

// When a corner loses focus, the fill is worked on a copy of the texts and only fields whose text
// changed get SetText. For example, Vtl "2000" with the other corners empty sets all three to
// "2000". The base filter's result is returned, so the focus change itself goes ahead.
bool TDefineModelDlg::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusOut) {
        for (int i = mpVtl; i <= mpVbr; ++i) {
            if (watched != Edit(i))
                continue;
            TModelParamTexts t = Texts();
            FillEmptyCorners(t, i);
            for (int j = mpVtl; j <= mpVbr; ++j)
                if (Edit(j)->Text() != t[static_cast<std::size_t>(j)])
                    Edit(j)->SetText(t[static_cast<std::size_t>(j)]);
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Kind() picks the rules for the parameters. model_ is written only when every check passes.
bool TDefineModelDlg::CheckParams()
{
    const TModelParamFault fault = CheckModelParams(Texts(), Kind(), model_);
    if (fault.Ok())
        return true;
    MesBoxC(0, 0, fault.Message, "");
    Edit(fault.Edit)->setFocus(Qt::OtherFocusReason);
    return false;
}

void TDefineModelDlg::Accept()
{
    if (CheckParams())
        accept();
}

// Returns the model built by the last successful CheckParams.
void TDefineModelDlg::GetIniModel(TIniModel& model) const
{
    model = model_;
}

TDefineMGModelDlg::TDefineMGModelDlg(QWidget* parent) : TDefineModelDlg(parent)
{
    // The MG form shows a title and a fourth step, drops m from the second step and hides the m
    // field.
    p_labTitle->setText(QStringLiteral("Curved grid defined by a set of base h-lines"));
    p_labTitle->show();
    p_labSteps[1]->setText(
        QStringLiteral("2. Define x-net typing number of verticals (n)  in the greenish field."));
    p_labSteps[2]->setText(QStringLiteral(
        "3. Define velocity at vertices of model rectangular (light-brown fields)."));
    p_labSteps[3]->setText(
        QStringLiteral("4. Click OK and define MG file location in the Open File Dialog."));
    p_labSteps[3]->show();
    // The wireframe gives the h-lines: the grid starts with the top and the bottom only.
    p_edM->SetText("2");
    // m stays "2" while hidden. With the MG kind the checks take Nz as m itself, not m + 2.
    p_edM->hide();
    p_labM->hide();
    // Matches the "light-brown fields" of the third step's new text.
    PaintVelocities(kLightBrown);
}

TDefineVCModelDlg::TDefineVCModelDlg(QWidget* parent) : TDefineModelDlg(parent)
{
    p_labTitle->setText(QStringLiteral("Normal grid with velocity imported from VC file"));
    p_labTitle->show();
    // The second step, which asks for m and n, is kept.
    p_labSteps[2]->setText(
        QStringLiteral("3. Click OK and define VC file location in the Open File Dialog."));
    // The velocities come from the file; the hidden edits only pass the checks.
    for (TSEdit* corner : {p_edVtl, p_edVtr, p_edVbl, p_edVbr}) {
        corner->SetText("1");
        corner->hide();
    }
}
