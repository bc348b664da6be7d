/*
 * A dialog that exports or prints the picture of the viewer that started it. The constructor reads
 * the picture task from a shared memory block and fills the pages. "Create image" checks the size
 * page, writes the controls back into the task, sends the task to the caller's window and loads
 * the BMP the caller renders into pictureFile. While outdated_ is set, the File and Print pages,
 * Preview and export stay disabled. Size edits, check boxes and fonts set outdated_ again.
 * Printing first needs "Print Size", which locks the mode until Cancel. Either close path runs
 * EndExport once.
 */
#include "viewers/graphicexporter/raster_dlg.h"

#include "foundation/base/programs.h"
#include "foundation/base/shared_memory.h"
#include "foundation/components/sedit.h"
#include "foundation/components/spin_edit.h"
#include "foundation/settings/settings.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/atomic_file.h"
#include "platform/os/font_request.h"
#include "platform/os/messages.h"
#include "platform/os/startup.h"
#include "platform/os/text_core.h"
#include "platform/ui/bitmap_printer.h"
#include "platform/ui/font_dialog.h"
#include "platform/ui/image_writers.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/wait_cursor.h"
#include "viewers/graphicexporter/gorse_strings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

using namespace gorse;

namespace
{

// The kinds of message box passed to MesBoxC.
constexpr int kMbError = 0;
constexpr int kMbInformation = 1;
// The message codes of the render request sent to the caller and of the notice posted at close.
constexpr std::uint16_t kRenderRequest = 61;
constexpr std::uint16_t kExporterClosed = 62;

TSEdit* Edit(QWidget* parent, TEditKind kind, int maxLength = 0)
{
    // A maxLength of 0 leaves the edit's default length.
    auto* e = new TSEdit(parent);
    e->EditKind = kind;
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

TCSpinEdit* Spin(QWidget* parent, int lo, int hi, int value)
{
    auto* s = new TCSpinEdit(parent);
    s->SetMinValue(lo);
    s->SetMaxValue(hi);
    s->SetValue(value);
    return s;
}

// One axis's group: shown box, the two sides, ticks, name and coordinate lines.
struct AxisTexts {
    const char* caption;
    const char* side1;
    const char* side2;
    int ticks;
    const char* name;
};
// Addresses of dialog members, so that AxisBox can store each widget it creates straight into the
// dialog.
struct AxisControls {
    QCheckBox** shown;
    QRadioButton** side1;
    QRadioButton** side2;
    TCSpinEdit** ticks;
    TSEdit** name;
    QCheckBox** lines;
};

// The shown box spans both columns of row 0. The side radios share row 1, then come ticks, name
// and the coordinate-lines box spanning row 4. Ticks range from 3 to 61.
QGroupBox* AxisBox(QWidget* parent, const AxisTexts& t, const AxisControls& c)
{
    auto* box = new QGroupBox(parent);
    auto* l = new QGridLayout(box);
    *c.shown = new QCheckBox(t.caption, box);
    *c.side1 = new QRadioButton(t.side1, box);
    *c.side2 = new QRadioButton(t.side2, box);
    *c.ticks = Spin(box, 3, 61, t.ticks);
    *c.name = Edit(box, ekCmn);
    (*c.name)->SetText(t.name);
    *c.lines = new QCheckBox("Coordinate Lines", box);
    l->addWidget(*c.shown, 0, 0, 1, 2);
    l->addWidget(*c.side1, 1, 0);
    l->addWidget(*c.side2, 1, 1);
    l->addWidget(new QLabel("Ticks", box), 2, 0);
    l->addWidget(*c.ticks, 2, 1);
    l->addWidget(new QLabel("Name", box), 3, 0);
    l->addWidget(*c.name, 3, 1);
    l->addWidget(*c.lines, 4, 0, 1, 2);
    return box;
}

qvos::FontChoice ChoiceOf(const TCFont1& f)
{
    // Only the name, size and style pass to the font dialog. The colour stays in TCFont1 and is
    // shown through a style sheet.
    return {f.Name, f.Size, f.Style};
}

QFont ToQFont(const TCFont1& f)
{
    return qvui::ToQFont(ChoiceOf(f));
}

std::string FontDescription(const TCFont1& f)
{
    // e.g. "Tahoma, 8 ..."; the colour is not part of this text.
    return f.Name + ", " + std::to_string(f.Size) + " ...";
}

// 0x00BBGGRR as the style sheet's colour.
QString CssColor(std::int32_t c)
{
    // The low byte is red: 0x000000FF gives "color: #ff0000;" and 0x00FF0000 gives "#0000ff".
    return QString::asprintf("color: #%02x%02x%02x;", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

float ReadFloat(const TSEdit* e)
{
    // Empty or unreadable text reads as 0. Callers check required edits before relying on this.
    const std::optional<double> v = qvos::ParseDouble(qvos::Trim(e->Text()));
    return v ? static_cast<float>(*v) : 0.0f;
}

int ReadInt(const TSEdit* e)
{
    const std::optional<int> v = qvos::ParseInt32(qvos::Trim(e->Text()));
    // Empty or unreadable text reads as 0. CreateImage runs CheckSizes first, so the sizes read
    // here have passed it.
    return v ? *v : 0;
}

} // namespace

TRasterDlg::TRasterDlg(const StartArguments& args, QWidget* parent) : QDialog(parent), args_(args)
{
    setWindowTitle(" Graphic Exporter");
    // The port answers 0 to every message. Its handle identifies the dialog as the sender of
    // requests and as the owner of message boxes.
    port_ = new qvui::WindowPort(
        this, [](const qvos::Message&) -> std::int64_t { return 0; }, 1);
    // The widgets must exist before FillControls writes into them, and the task must be loaded
    // before it is shown.
    BuildPages();
    LoadTask();
    // Whether the caller sent an auxiliary image is fixed here for the dialog's life. It decides
    // whether the auxiliary controls can ever be enabled.
    auxSent_ = task_.AuxShown;
    FillControls();
    // No picture has been rendered yet, so export and print stay disabled until "Create image"
    // succeeds.
    outdated_ = true;
    printSized_ = false;
    jobDone_ = false;
    p_pcMain->setCurrentIndex(pgCover);
    // Sets which print edits the loaded mode uses, then lets UpdateEnabling apply the outdated and
    // unsized state.
    ModeChanged();
    UpdateEnabling();
}

TRasterDlg::~TRasterDlg() = default;

std::uint32_t TRasterDlg::Handle() const
{
    // Used as the sender in messages to the caller and as the owner of message boxes and help.
    return port_->handle();
}

void TRasterDlg::LoadTask()
{
    // A missing or refused block leaves the default task: the user can still set it up.
    const int size = M_GetSharedBlockSize(args_.blockName);
    // A size of zero or less means there is no block to read.
    if (size <= 0)
        return;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    if (!M_ReadSharedBlock(args_.blockName, bytes.data(), static_cast<unsigned>(size)))
        return;
    std::string error;
    // The reason goes to stderr only, and the dialog stays usable.
    if (!task_.LoadFromStream(bytes, &error))
        std::fprintf(stderr, "Gorse: picture task refused: %s\n", error.c_str());
}

void TRasterDlg::BuildPages()
{
    auto* top = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    p_bnOk = new QPushButton("Create image", this);
    p_bnView = new QPushButton("Preview", this);
    p_bnView->setToolTip("Displays preview");
    p_bnExp = new QPushButton("Graphic file", this);
    p_bnExp->setToolTip("Exports ti graphic file");
    p_bnPrint = new QPushButton("Print", this);
    p_bnPrnSet = new QPushButton("Printer setup", this);
    p_bnPrnSet->setToolTip("Default printer setup dialog");
    p_bnHelp = new QPushButton("Help", this);
    for (QPushButton* b : {p_bnOk, p_bnView, p_bnExp, p_bnPrint, p_bnPrnSet, p_bnHelp}) {
        // With autoDefault off, pressing Enter in an edit does not trigger whichever button last
        // had focus.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    top->addLayout(buttons);
    // Tabs are added as Cover, Size, Axes, Caption, File, Print. The pg indices used with
    // setCurrentIndex and setTabEnabled address them by this position.
    p_pcMain = new QTabWidget(this);
    top->addWidget(p_pcMain);

    // Cover.
    auto* cover = new QWidget;
    auto* cl = new QVBoxLayout(cover);
    auto* title = new QLabel("Current Image Export and Print", cover);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPointSize(tf.pointSize() + 4);
    title->setFont(tf);
    auto* text = new QLabel("First, define image size and view of axes. Then create the image "
                            "clicking the first button. Then define export file and  print  "
                            "parameters.",
                            cover);
    text->setWordWrap(true);
    cl->addWidget(title);
    cl->addWidget(text);
    cl->addStretch();
    p_pcMain->addTab(cover, "Cover");

    // Size.
    auto* size = new QWidget;
    auto* sl = new QVBoxLayout(size);
    auto* mainBox = new QGroupBox("Main image pixel size", size);
    auto* ml = new QHBoxLayout(mainBox);
    // Four digits allow main sizes up to 9999 pixels. The auxiliary width gets two digits, so it
    // ranges from its minimum of 10 to 99.
    p_edW = Edit(mainBox, ekUInt, 4);
    p_edH = Edit(mainBox, ekUInt, 4);
    ml->addWidget(p_edW);
    ml->addWidget(new QLabel("x", mainBox));
    ml->addWidget(p_edH);
    sl->addWidget(mainBox);
    auto* auxBox = new QGroupBox(size);
    auto* al = new QHBoxLayout(auxBox);
    p_cbnAux = new QCheckBox("Auxiliary Image", auxBox);
    p_edAuxW = Edit(auxBox, ekUInt, 2);
    p_edAuxH = Edit(auxBox, ekUInt, 4);
    p_labAux = new QLabel(auxBox);
    al->addWidget(p_cbnAux);
    al->addWidget(p_edAuxW);
    al->addWidget(new QLabel("x", auxBox));
    al->addWidget(p_edAuxH);
    al->addWidget(p_labAux);
    sl->addWidget(auxBox);
    auto* domBox = new QGroupBox("Real Domain", size);
    auto* dl = new QGridLayout(domBox);
    // The domain edits take signed floats, since a bound may be negative.
    p_edHmin = Edit(domBox, ekFloat, 8);
    p_edHmax = Edit(domBox, ekFloat, 8);
    p_edVmin = Edit(domBox, ekFloat, 8);
    p_edVmax = Edit(domBox, ekFloat, 8);
    dl->addWidget(new QLabel("Horizontally: ", domBox), 0, 0);
    dl->addWidget(p_edHmin, 0, 1);
    dl->addWidget(new QLabel("To", domBox), 0, 2);
    dl->addWidget(p_edHmax, 0, 3);
    dl->addWidget(new QLabel("Vertically:", domBox), 1, 0);
    dl->addWidget(p_edVmin, 1, 1);
    dl->addWidget(new QLabel("To", domBox), 1, 2);
    dl->addWidget(p_edVmax, 1, 3);
    sl->addWidget(domBox);
    sl->addStretch();
    p_pcMain->addTab(size, "  Size");

    // Axes.
    auto* axes = new QWidget;
    auto* xl = new QGridLayout(axes);
    // The horizontal axis starts with 21 ticks and the vertical axis with 11. FillControls
    // replaces these with the task's values.
    QGroupBox* hBox = AxisBox(axes, {"Horizontal Axis", "Top", "Bottom", 21, "Distance, km"},
                              {&p_cbnAxisH, &p_rbTop, &p_rbBot, &p_sedH, &p_edNameH, &p_cbnLineH});
    QGroupBox* vBox =
        AxisBox(axes, {"Vertical Axis", "Left", "Right", 11, "Elevation, km"},
                {&p_cbnAxisV, &p_rbLeft, &p_rbRight, &p_sedV, &p_edNameV, &p_cbnLineV});
    xl->addWidget(hBox, 0, 0);
    xl->addWidget(vBox, 0, 1);
    auto* wfBox = new QGroupBox(axes);
    auto* wl = new QHBoxLayout(wfBox);
    // The axis line width ranges from 1 to 9. The one value is written to both axes.
    p_sedAxW = Spin(wfBox, 1, 9, 1);
    auto* axFont = new QPushButton("Font", wfBox);
    p_labAFont = new QLabel("AaBb", wfBox);
    // This starting text is replaced by ShowFont during FillControls.
    p_labAFD = new QLabel("Tahoma, 8 ...", wfBox);
    wl->addWidget(new QLabel("Width", wfBox));
    wl->addWidget(p_sedAxW);
    wl->addWidget(axFont);
    wl->addWidget(p_labAFont);
    wl->addWidget(p_labAFD);
    xl->addWidget(wfBox, 1, 0, 1, 2);
    xl->setRowStretch(2, 1);
    p_pcMain->addTab(axes, " Axes");

    // Captions.
    auto* caps = new QWidget;
    auto* pl = new QGridLayout(caps);
    p_edCap1 = Edit(caps, ekCmn);
    p_edCap2 = Edit(caps, ekCmn);
    auto* font1 = new QPushButton("Font", caps);
    auto* font2 = new QPushButton("Font", caps);
    p_labFont1 = new QLabel("AaBb", caps);
    p_labFont2 = new QLabel("AaBb", caps);
    p_labC1FD = new QLabel(caps);
    p_labC2FD = new QLabel(caps);
    pl->addWidget(new QLabel("Caption 1", caps), 0, 0);
    pl->addWidget(p_edCap1, 0, 1, 1, 3);
    pl->addWidget(font1, 1, 1);
    pl->addWidget(p_labFont1, 1, 2);
    pl->addWidget(p_labC1FD, 1, 3);
    pl->addWidget(new QLabel("Caption 2", caps), 2, 0);
    pl->addWidget(p_edCap2, 2, 1, 1, 3);
    pl->addWidget(font2, 3, 1);
    pl->addWidget(p_labFont2, 3, 2);
    pl->addWidget(p_labC2FD, 3, 3);
    pl->setRowStretch(4, 1);
    p_pcMain->addTab(caps, "Caption");

    // File.
    auto* file = new QWidget;
    auto* fl = new QGridLayout(file);
    p_edFile = Edit(file, ekFileName);
    // Read-only: the name changes only through Browse or when the format changes.
    p_edFile->setReadOnly(true);
    p_labFile = new QPushButton("Browse", file);
    p_cbGFmt = new QComboBox(file);
    // The combo index is used directly as the format number by FormatExtension, FormatFilter and
    // WriteImageFile.
    for (int i = 0; i < qvui::kImageFormatCount; ++i)
        p_cbGFmt->addItem(QString::fromStdString(qvui::ImageFormatName(i)));
    fl->addWidget(new QLabel("File name", file), 0, 0);
    fl->addWidget(p_edFile, 0, 1);
    fl->addWidget(p_labFile, 0, 2);
    fl->addWidget(new QLabel("Graphic format", file), 1, 0);
    fl->addWidget(p_cbGFmt, 1, 1);
    fl->setRowStretch(2, 1);
    p_pcMain->addTab(file, "  File");

    // Print.
    auto* print = new QWidget;
    auto* rl = new QVBoxLayout(print);
    p_cbMode = new QComboBox(print);
    // The item positions are the print modes 0 to 4 used by PrintModeNeeds and ComputePrintSize.
    p_cbMode->addItems({"Image scale specified", "X- and Z-scales specified",
                        "Image width specified", "Image height specified",
                        "Image width and height  specified"});
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(new QLabel("Scaling Mode", print));
    modeRow->addWidget(p_cbMode, 1);
    rl->addLayout(modeRow);
    p_panPrn = new QWidget(print);
    auto* nl = new QGridLayout(p_panPrn);
    p_labX = new QLabel("x", p_panPrn);
    p_labZ = new QLabel("z", p_panPrn);
    p_labDx = new QLabel("Dx", p_panPrn);
    p_labDz = new QLabel("Dz", p_panPrn);
    p_edScaleH = Edit(p_panPrn, ekUFloat);
    p_edScaleV = Edit(p_panPrn, ekUFloat);
    p_edImgW = Edit(p_panPrn, ekUFloat);
    p_edImgH = Edit(p_panPrn, ekUFloat);
    p_edMargL = Edit(p_panPrn, ekUFloat);
    p_edMargT = Edit(p_panPrn, ekUFloat);
    // The margins start at 0, so the print can go without any typed margin.
    p_edMargL->SetText("0");
    p_edMargT->SetText("0");
    p_edPrintW = Edit(p_panPrn, ekUFloat);
    p_edPrintH = Edit(p_panPrn, ekUFloat);
    // These show the computed whole print size and are never typed.
    p_edPrintW->setReadOnly(true);
    p_edPrintH->setReadOnly(true);
    nl->addWidget(new QLabel("Scale  (1cm = D...)", p_panPrn), 0, 0);
    nl->addWidget(p_labX, 0, 1);
    nl->addWidget(p_labDx, 0, 2);
    nl->addWidget(p_edScaleH, 0, 3);
    nl->addWidget(p_labZ, 0, 4);
    nl->addWidget(p_labDz, 0, 5);
    nl->addWidget(p_edScaleV, 0, 6);
    nl->addWidget(new QLabel("Image Size and Margins (cm)", p_panPrn), 1, 0);
    nl->addWidget(p_edImgW, 1, 3);
    nl->addWidget(p_edImgH, 1, 6);
    nl->addWidget(new QLabel("Left", p_panPrn), 2, 2);
    nl->addWidget(p_edMargL, 2, 3);
    nl->addWidget(new QLabel("Top", p_panPrn), 2, 5);
    nl->addWidget(p_edMargT, 2, 6);
    nl->addWidget(new QLabel("Whole Print Size  w/o Margins (cm)", p_panPrn), 3, 0);
    nl->addWidget(p_edPrintW, 3, 3);
    nl->addWidget(p_edPrintH, 3, 6);
    rl->addWidget(p_panPrn);
    auto* sizeRow = new QHBoxLayout;
    p_labPrnSize = new QPushButton("Print Size", print);
    p_labEsc = new QPushButton("Cancel", print);
    sizeRow->addWidget(p_labPrnSize);
    sizeRow->addWidget(p_labEsc);
    sizeRow->addStretch();
    rl->addLayout(sizeRow);
    rl->addStretch();
    p_pcMain->addTab(print, " Print");

    connect(p_bnOk, &QPushButton::clicked, this, [this] { CreateImage(); });
    connect(p_bnView, &QPushButton::clicked, this, [this] { Preview(); });
    connect(p_bnExp, &QPushButton::clicked, this, [this] { ExportFile(); });
    connect(p_bnPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(p_bnPrnSet, &QPushButton::clicked, this, [this] { PrinterSetup(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] { HelpClick(); });
    connect(p_labFile, &QPushButton::clicked, this, [this] { Browse(); });
    connect(p_labPrnSize, &QPushButton::clicked, this, [this] { PrintSizeClick(); });
    connect(p_labEsc, &QPushButton::clicked, this, [this] { PrintCancelClick(); });
    connect(axFont, &QPushButton::clicked, this, [this] { ChooseFont(0); });
    connect(font1, &QPushButton::clicked, this, [this] { ChooseFont(1); });
    connect(font2, &QPushButton::clicked, this, [this] { ChooseFont(2); });
    // textEdited fires only on user typing, not on SetText, so filling the edits does not mark the
    // picture outdated.
    for (TSEdit* e : {p_edW, p_edH, p_edAuxW, p_edAuxH})
        connect(e, &QLineEdit::textEdited, this, [this] { MakeOutdated(); });
    // toggled also fires on setChecked during FillControls, which is why MakeOutdated checks
    // filling_.
    for (QCheckBox* b : {p_cbnAux, p_cbnAxisH, p_cbnAxisV, p_cbnLineH, p_cbnLineV})
        connect(b, &QCheckBox::toggled, this, [this] { MakeOutdated(); });
    // A new mode clears the print edits and sets their enabling before the buttons are updated.
    connect(p_cbMode, &QComboBox::currentIndexChanged, this, [this] {
        ModeChanged();
        UpdateEnabling();
    });
    // A chosen file takes the new format's extension at once, e.g. "map.bmp" becomes "map.png". An
    // empty name stays empty.
    connect(p_cbGFmt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!p_edFile->Text().empty())
            p_edFile->SetText(WithFormatExtension(p_edFile->Text(), index));
        UpdateEnabling();
    });
    connect(p_pcMain, &QTabWidget::currentChanged, this, [this](int i) { PageShown(i); });
}

// Tag 1 is the title font and tag 2 the subtitle font. Any other tag, which the axis button sends
// as 0, selects the horizontal axis font.
TCFont1& TRasterDlg::FontOf(int tag)
{
    switch (tag) {
    case 1:
        return task_.Captions.TitleFont;
    case 2:
        return task_.Captions.SubTitleFont;
    default:
        return task_.HAxis.Font;
    }
}

void TRasterDlg::ShowFont(int tag)
{
    const TCFont1& f = FontOf(tag);
    // The sample shows the face and size. The description shows the text in the font's colour.
    QLabel* sample = tag == 1 ? p_labFont1 : tag == 2 ? p_labFont2 : p_labAFont;
    QLabel* description = tag == 1 ? p_labC1FD : tag == 2 ? p_labC2FD : p_labAFD;
    sample->setFont(ToQFont(f));
    description->setText(QString::fromStdString(FontDescription(f)));
    description->setStyleSheet(CssColor(f.Color));
}

void TRasterDlg::FillControls()
{
    // While filling_ is set, MakeOutdated and ModeChanged return at once, so writing the controls
    // triggers neither.
    filling_ = true;
    const TCImageExpPrn& t = task_;
    p_edW->SetText(std::to_string(t.ImageSize.x));
    p_edH->SetText(std::to_string(t.ImageSize.y));
    p_cbnAux->setChecked(t.AuxShown);
    // The auxiliary box can be switched only if the caller sent an auxiliary image.
    p_cbnAux->setEnabled(auxSent_);
    // A zero auxiliary width leaves both auxiliary edits as they were.
    if (t.AuxSize.x != 0) {
        p_edAuxW->SetText(std::to_string(t.AuxSize.x));
        p_edAuxH->SetText(std::to_string(t.AuxSize.y));
    }
    p_edAuxW->setEnabled(auxSent_);
    p_edAuxH->setEnabled(auxSent_);
    p_labAux->setText(QString::fromStdString(t.AuxCaption));
    p_edHmin->SetText(DomainText(t.Domain.left, args_.decimals));
    p_edHmax->SetText(DomainText(t.Domain.right, args_.decimals));
    p_edVmin->SetText(DomainText(t.Domain.bottom, args_.decimals));
    p_edVmax->SetText(DomainText(t.Domain.top, args_.decimals));
    p_cbnAxisH->setChecked(HAxisShown(t.HAxis.Side));
    // Every side except bottom selects the top radio, so a hidden axis reappears on top. The
    // vertical radios do the same with left.
    p_rbTop->setChecked(t.HAxis.Side != asBottom);
    p_rbBot->setChecked(t.HAxis.Side == asBottom);
    p_sedH->SetValue(t.HAxis.Labels);
    p_edNameH->SetText(t.HAxis.Title);
    p_cbnLineH->setChecked(t.HAxis.Flag != 0);
    p_cbnAxisV->setChecked(VAxisShown(t.VAxis.Side));
    p_rbLeft->setChecked(t.VAxis.Side != asRight);
    p_rbRight->setChecked(t.VAxis.Side == asRight);
    p_sedV->SetValue(t.VAxis.Labels);
    p_edNameV->SetText(t.VAxis.Title);
    p_cbnLineV->setChecked(t.VAxis.Flag != 0);
    // The width is shown from the vertical axis. ReadControls writes it to both axes.
    p_sedAxW->SetValue(t.VAxis.Width);
    p_edCap1->SetText(t.Captions.Title);
    p_edCap2->SetText(t.Captions.SubTitle);
    for (int tag = 0; tag < 3; ++tag)
        ShowFont(tag);
    // An out-of-range format shows no selection, which disables Browse and makes ExportFile ask
    // for the missing field.
    p_cbGFmt->setCurrentIndex(
        t.GraphicFormat >= 0 && t.GraphicFormat < qvui::kImageFormatCount ? t.GraphicFormat : -1);
    p_cbMode->setCurrentIndex(t.PrintMode >= 0 && t.PrintMode <= 4 ? t.PrintMode : -1);
    // Only the edits that the loaded mode needs receive values. The margins are filled for any
    // valid mode.
    if (t.PrintMode >= 0 && t.PrintMode <= 4) {
        const PrintNeeds needs = PrintModeNeeds(t.PrintMode);
        if (needs.scaleX)
            p_edScaleH->SetText(PrintText(t.Scales.x));
        if (needs.scaleZ)
            p_edScaleV->SetText(PrintText(t.Scales.y));
        if (needs.imageWidth)
            p_edImgW->SetText(PrintText(t.PrintImageSize.x));
        if (needs.imageHeight)
            p_edImgH->SetText(PrintText(t.PrintImageSize.y));
        p_edMargL->SetText(PrintText(t.Margins.x));
        p_edMargT->SetText(PrintText(t.Margins.y));
    }
    filling_ = false;
}

void TRasterDlg::ReadControls()
{
    TCImageExpPrn& t = task_;
    t.ImageSize = TPoint(ReadInt(p_edW), ReadInt(p_edH));
    t.AuxShown = p_cbnAux->isChecked();
    // Without an auxiliary image from the caller, the task keeps the auxiliary size it was loaded
    // with.
    if (auxSent_)
        t.AuxSize = TPoint(ReadInt(p_edAuxW), ReadInt(p_edAuxH));
    // BCFRect takes left, top, right, bottom, so the edits go in the order Hmin, Vmax, Hmax, Vmin,
    // matching FillControls.
    t.Domain =
        BCFRect(ReadFloat(p_edHmin), ReadFloat(p_edVmax), ReadFloat(p_edHmax), ReadFloat(p_edVmin));
    t.HAxis.Side = HAxisSide(p_cbnAxisH->isChecked(), p_rbTop->isChecked());
    t.VAxis.Side = VAxisSide(p_cbnAxisV->isChecked(), p_rbLeft->isChecked());
    t.HAxis.Labels = static_cast<std::int16_t>(p_sedH->Value());
    t.VAxis.Labels = static_cast<std::int16_t>(p_sedV->Value());
    t.HAxis.Title = p_edNameH->Text();
    t.VAxis.Title = p_edNameV->Text();
    t.HAxis.Flag = p_cbnLineH->isChecked() ? 1 : 0;
    t.VAxis.Flag = p_cbnLineV->isChecked() ? 1 : 0;
    t.HAxis.Width = t.VAxis.Width = static_cast<std::int16_t>(p_sedAxW->Value());
    t.Captions.Title = p_edCap1->Text();
    t.Captions.SubTitle = p_edCap2->Text();
    // No selection is stored as -1.
    t.GraphicFormat = static_cast<std::int16_t>(p_cbGFmt->currentIndex());
}

void TRasterDlg::UpdateEnabling()
{
    const bool ready = !outdated_;
    p_pcMain->setTabEnabled(pgFile, ready);
    p_pcMain->setTabEnabled(pgPrint, ready);
    p_bnView->setEnabled(ready);
    p_bnExp->setEnabled(ready);
    // With an auxiliary image the vertical axis cannot go on the right, so a right choice is moved
    // to the left.
    p_rbRight->setEnabled(!p_cbnAux->isChecked());
    if (p_cbnAux->isChecked() && p_rbRight->isChecked())
        p_rbLeft->setChecked(true);
    const bool modeChosen = p_cbMode->currentIndex() >= 0;
    // Print is available only after Print Size. Mode, panel and Print Size are locked while sized,
    // and Cancel is the way back.
    p_bnPrint->setEnabled(printSized_);
    p_cbMode->setEnabled(!printSized_);
    p_panPrn->setEnabled(modeChosen && !printSized_);
    p_labPrnSize->setEnabled(modeChosen && !printSized_);
    p_labEsc->setEnabled(printSized_);
    // Browse needs a format, since the save filter and extension come from it.
    p_labFile->setEnabled(p_cbGFmt->currentIndex() >= 0);
}

void TRasterDlg::ModeChanged()
{
    // Ignored while filling and while the panel is locked, so a sized print keeps its edits.
    if (filling_ || !p_panPrn->isEnabled())
        return;
    const int mode = p_cbMode->currentIndex();
    for (TSEdit* e : {p_edScaleH, p_edScaleV, p_edImgW, p_edImgH, p_edPrintW, p_edPrintH})
        e->clear();
    p_labX->setVisible(mode == 1);
    // Mode 0 uses the horizontal scale alone, and PrintSizeClick copies it to the vertical one.
    p_labDx->setEnabled(mode == 0 || mode == 1);
    p_edScaleH->setEnabled(mode == 0 || mode == 1);
    p_labZ->setEnabled(mode == 1);
    p_labDz->setEnabled(mode == 1);
    p_edScaleV->setEnabled(mode == 1);
    // The image-size edits open only in the modes that take them from the user: width in modes 2
    // and 4, height in modes 3 and 4.
    p_edImgW->setEnabled(mode == 2 || mode == 4);
    p_edImgH->setEnabled(mode == 3 || mode == 4);
}

void TRasterDlg::MakeOutdated()
{
    if (filling_)
        return;
    outdated_ = true;
    UpdateEnabling();
}

void TRasterDlg::PageShown(int index)
{
    // Opening the axes page with an auxiliary image forces the vertical axis to the left.
    if (index == pgAxis && p_cbnAux->isChecked())
        p_rbLeft->setChecked(true);
    if (index == pgPrint) {
        // Focus goes to the first print input that the current mode enables.
        for (TSEdit* e : {p_edScaleH, p_edScaleV, p_edImgW, p_edImgH})
            if (e->isEnabled()) {
                e->setFocus();
                break;
            }
    }
}

void TRasterDlg::ShowError(const std::string& text)
{
    MesBoxC(kMbError, Handle(), text, "");
}

void TRasterDlg::CreateImage()
{
    SizeFields f;
    f.width = p_edW->Text();
    f.height = p_edH->Text();
    f.auxShown = p_cbnAux->isChecked();
    f.auxWidth = p_edAuxW->Text();
    f.auxHeight = p_edAuxH->Text();
    f.left = p_edHmin->Text();
    f.right = p_edHmax->Text();
    f.bottom = p_edVmin->Text();
    f.top = p_edVmax->Text();
    const CheckResult check = CheckSizes(f);
    if (!check.ok()) {
        p_pcMain->setCurrentIndex(pgSize);
        ShowError(check.message);
        // Indexed by the SizeField enum's order, from None to Top. None never reaches here,
        // because a failed check always names a field.
        TSEdit* const focus[] = {nullptr,  p_edW,    p_edH,    p_edAuxW, p_edAuxH,
                                 p_edHmin, p_edHmax, p_edVmin, p_edVmax};
        if (TSEdit* e = focus[static_cast<int>(check.field)])
            e->setFocus();
        return;
    }
    // The controls reach the task only after every check has passed.
    ReadControls();
    // The viewer removes its file before rendering: until a new picture is in, the old one
    // must not be exported or printed.
    outdated_ = true;
    std::string failure;
    {
        qvui::WaitCursor wait;
        const std::vector<unsigned char> bytes = task_.SaveToStream();
        const TCInterProcMes request(Handle(), bytes.data(),
                                     static_cast<std::uint32_t>(bytes.size()),
                                     TCIpmSenderId::GraphicExporter, kRenderRequest);
        // A non-zero answer from the caller's window means it could not create or save the
        // picture.
        const std::int64_t answer =
            request.Send(static_cast<qvos::WindowHandle>(args_.callerHandle), 0);
        if (answer != 0) {
            failure = kMsgCreateFailed;
        } else {
            QImage image;
            // The caller writes the rendered picture as BMP into pictureFile, which is read back
            // here.
            if (!image.load(QString::fromStdString(args_.pictureFile), "BMP")) {
                failure = kMsgReadBmp;
            } else {
                picture_ = image;
                // ComputePrintSize uses the picture size for its ratios of picture to main image.
                task_.PictureSize = TPoint(picture_.width(), picture_.height());
                outdated_ = false;
            }
        }
    }
    // The wait cursor's scope has ended, so the normal cursor is back before any error box
    // appears.
    UpdateEnabling();
    if (!failure.empty())
        ShowError(failure);
}

void TRasterDlg::Preview()
{
    // Opens the rendered pictureFile itself, not an exported copy.
    if (!F_OpenBmpDoc(args_.pictureFile))
        ShowError(kMsgPreview);
}

void TRasterDlg::Browse()
{
    const int format = p_cbGFmt->currentIndex();
    const std::string ext = FormatExtension(format);
    if (ext.empty())
        return;
    const std::optional<std::string> chosen =
        qvos::AskPath("save", "Select export file", task_.ExportFolder, FormatFilter(format));
    // A cancelled dialog or an empty answer leaves the file name as it was.
    if (!chosen || chosen->empty())
        return;
    const std::string name = WithFormatExtension(*chosen, format);
    p_edFile->SetText(name);
    // The folder is kept in the task, so the next Browse starts there and the job file records it.
    task_.ExportFolder = std::filesystem::path(name).parent_path().string();
}

void TRasterDlg::ExportFile()
{
    const int format = p_cbGFmt->currentIndex();
    const std::string name = p_edFile->Text();
    // No format or no file: the File page is shown with the "required" message.
    if (format < 0 || name.empty()) {
        p_pcMain->setCurrentIndex(pgFile);
        ShowError(kMsgRequired);
        return;
    }
    task_.GraphicFormat = static_cast<std::int16_t>(format);
    bool ok = false;
    std::string reason;
    {
        qvui::WaitCursor wait;
        // For BMP the viewer's file is copied byte for byte. Any other format encodes the loaded
        // picture.
        if (format == static_cast<int>(qvui::ImageFormat::Bmp)) {
            // The viewer's own file goes out byte for byte.
            std::ifstream in(args_.pictureFile, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
            // A stream that is not good but has reached eof has read the whole file. Any other
            // failure, including a file that failed to open, is an error.
            if (!in.good() && !in.eof())
                reason = "cannot read " + args_.pictureFile;
            else
                ok = qvos::WriteFileAtomic(name, bytes, &reason);
        } else {
            ok = qvui::WriteImageFile(picture_, name, format, &reason);
        }
    }
    if (!ok) {
        // The detailed reason goes to stderr, while the user sees the general message.
        std::fprintf(stderr, "Gorse: %s\n", reason.c_str());
        ShowError(kMsgExportFailed);
        return;
    }
    // A successful export makes EndExport write the job file.
    jobDone_ = true;
    MesBoxC(kMbInformation, Handle(), kMsgExported, "");
}

bool TRasterDlg::CheckPrintFields()
{
    // With no mode chosen nothing is needed, and the check passes.
    const PrintNeeds needs = PrintModeNeeds(p_cbMode->currentIndex());
    const std::pair<bool, TSEdit*> edits[] = {{needs.scaleX, p_edScaleH},
                                              {needs.scaleZ, p_edScaleV},
                                              {needs.imageWidth, p_edImgW},
                                              {needs.imageHeight, p_edImgH}};
    for (const auto& [needed, edit] : edits) {
        // The first needed edit that is empty or zero gets the focus on the Print page, and the
        // check stops there.
        if (needed && edit->IsEditEmptyOrZero()) {
            p_pcMain->setCurrentIndex(pgPrint);
            ShowError(kMsgRequired);
            edit->setFocus();
            return false;
        }
    }
    return true;
}

void TRasterDlg::PrintSizeClick()
{
    const int mode = p_cbMode->currentIndex();
    if (mode < 0 || !CheckPrintFields())
        return;
    task_.PrintMode = static_cast<std::int16_t>(mode);
    const float sx = ReadFloat(p_edScaleH);
    // Mode 0 has one scale for both directions: 10 gives scales (10, 10).
    task_.Scales = FPoint(sx, mode == 0 ? sx : ReadFloat(p_edScaleV));
    // An image size the mode computes is passed as 0 or as its edit's text. In either case
    // ComputePrintSize replaces it.
    task_.PrintImageSize =
        FPoint(mode == 3 ? 0.0f : ReadFloat(p_edImgW), mode == 2 ? 0.0f : ReadFloat(p_edImgH));
    task_.Margins = FPoint(ReadFloat(p_edMargL), ReadFloat(p_edMargT));
    // ComputePrintSize fails for zero scales or for sizes missing from the task, e.g. before any
    // picture is loaded.
    if (!ComputePrintSize(task_)) {
        ShowError(kMsgRequired);
        return;
    }
    // Only empty edits receive the computed size, so a typed size stays as the user typed it.
    if (p_edImgW->IsEditEmpty())
        p_edImgW->SetText(PrintText(task_.PrintImageSize.x));
    if (p_edImgH->IsEditEmpty())
        p_edImgH->SetText(PrintText(task_.PrintImageSize.y));
    p_edPrintW->SetText(PrintText(task_.PrintSize.x));
    p_edPrintH->SetText(PrintText(task_.PrintSize.y));
    printSized_ = true;
    UpdateEnabling();
}

void TRasterDlg::PrintCancelClick()
{
    // Cancel empties the computed print size and the image sizes the mode computed, keeping the
    // ones the user typed.
    const PrintCancelClears clears = PrintModeCancelClears(p_cbMode->currentIndex());
    p_edPrintW->clear();
    p_edPrintH->clear();
    if (clears.imageHeight)
        p_edImgH->clear();
    if (clears.imageWidth)
        p_edImgW->clear();
    printSized_ = false;
    UpdateEnabling();
}

void TRasterDlg::PrintClick()
{
    // Printing needs a computed size and a mode whose required fields are still filled.
    if (!printSized_ || p_cbMode->currentIndex() < 0 || !CheckPrintFields())
        return;
    // The placement is in centimetres, all taken from the task as Print Size left it.
    qvui::PrintPlacement placement;
    placement.widthCm = task_.PrintSize.x;
    placement.heightCm = task_.PrintSize.y;
    placement.leftCm = task_.Margins.x;
    placement.topCm = task_.Margins.y;
    std::string reason;
    qvui::PrintOutcome outcome;
    {
        qvui::WaitCursor wait;
        outcome = qvui::PrintImage(picture_, placement, &reason);
    }
    // Only a failure is reported. Any outcome other than Printed or Failed ends without a message
    // or job file.
    if (outcome == qvui::PrintOutcome::Failed) {
        ShowError(reason);
        return;
    }
    if (outcome == qvui::PrintOutcome::Printed)
        jobDone_ = true;
}

void TRasterDlg::PrinterSetup()
{
    qvui::SetUpPrinter("Printer setup");
}

void TRasterDlg::HelpClick()
{
    S2_DisplayHelpTopic(Handle(), false, kHelpContext);
}

void TRasterDlg::ChooseFont(int tag)
{
    TCFont1& f = FontOf(tag);
    const auto chosen = qvos::AskFont(ChoiceOf(f), "Font");
    if (!chosen)
        return;
    f.Name = chosen->name;
    // The font size is clamped to 6..24: a choice of 36 becomes 24.
    f.Size = static_cast<std::int16_t>(std::clamp(chosen->size, 6, 24));
    f.Style = static_cast<std::uint16_t>(chosen->style);
    ShowFont(tag);
    // The picture was rendered with the old font, so it must be created again.
    MakeOutdated();
}

void TRasterDlg::closeEvent(QCloseEvent* e)
{
    // Both closeEvent and done call EndExport, and ended_ makes whichever runs second do nothing.
    EndExport();
    QDialog::closeEvent(e);
}

void TRasterDlg::done(int result)
{
    EndExport();
    QDialog::done(result);
}

void TRasterDlg::EndExport()
{
    if (ended_)
        return;
    ended_ = true;
    std::error_code ec;
    // error_code makes a missing or locked file a silent no-op instead of an exception.
    std::filesystem::remove(args_.pictureFile, ec);
    if (jobDone_) {
        // The job file is a record of the last job only; failing to keep it must not keep
        // the viewer waiting.
        const std::vector<unsigned char> bytes = task_.SaveToStream();
        std::string reason;
        // The job file sits beside the program, named by JobFilePath, e.g. "dir/exporter.job".
        if (!qvos::WriteFileAtomic(
                JobFilePath(qvos::ParamStr(0)),
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                &reason))
            std::fprintf(stderr, "Gorse: job file: %s\n", reason.c_str());
    }
    // The caller is told of the close on every first run of EndExport, whether or not a job was
    // done.
    TCInterProcMes(Handle(), TCIpmSenderId::GraphicExporter, kExporterClosed, 0u)
        .Post(static_cast<qvos::WindowHandle>(args_.callerHandle), 0);
}

void TRasterDlg::contextMenuEvent(QContextMenuEvent* e)
{
    // Accepting the event with no menu keeps the right click from reaching any parent widget.
    e->accept();
}
