/*
 * Shows the project's wave list on the drawing-attributes form, each row captioned by its wave ID
 * with a swatch of its node colour kept in p_imlClrs at the row's index, and the selected row's
 * type and horizon (ID / 10) in labels. A popup menu, offered only when adding is allowed, adds a
 * wave through AskNewWaveID and then holds the form in a colour-pending state, with OK and the
 * list disabled, until ChooseWaveColor accepts a colour no wave uses and that is neither the
 * selection nor the default colour. The same menu exports the list to a ".uwl" file or, while only
 * the first wave is listed, appends the waves of such a file after it. Before any row shift or
 * save, StoreControls writes the screen back into the current row. DisplayWaveManager runs the
 * form modally and copies the edited list back only on OK.
 */
#include "projectmanager/managerdialogs/wave_dialog.h"

#include "foundation/base/programs.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"
#include "platform/ui/canvas.h"
#include "projectmanager/managerdialogs/add_wave_dialog.h"
#include "projectmanager/managerdialogs/brush_shape.h"
#include "projectmanager/managerdialogs/wave_import.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace
{

constexpr const char* kColorInUse = "Chosen color is already in use or reserved.";
constexpr const char* kCannotImport = "File cannot be imported.";
// A file dialog filter written as description, '|', pattern; used by both the open and the save
// dialog.
constexpr const char* kWaveFilter = "User Wave Files (*.uwl)|*.uwl";
// Compared without regard to case when an export name is checked for its extension.
constexpr const char* kWaveExt = ".uwl";
constexpr unsigned kWaveHelp = 185;
constexpr unsigned kAddHelp = 18503;
constexpr unsigned kFileHelp = 18504;

// A small arrow pointing left, at the wave colour that still has to be chosen.
QPixmap ArrowPicture()
{
    // A red arrow on a transparent 16 × 12 picture: a triangle with its tip at (0, 6) and base on
    // x = 6, plus a shaft from x = 6 to the right edge between y = 4 and 8.
    QImage picture(16, 12, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    TCanvas c(&picture);
    c.Pen.Color = clRed;
    c.Brush.Color = clRed;
    c.Polygon({{0, 6}, {6, 0}, {6, 11}});
    c.FillRect(TRect(6, 4, 16, 8));
    return QPixmap::fromImage(picture);
}

QAction* MenuItem(QMenu* menu, const char* caption, const char* hint, unsigned help)
{
    // Each item gets the hint as status tip and tool tip and its help number as the "HelpContext"
    // property; tool tips show only when SetFlags allows adding.
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setStatusTip(QString::fromUtf8(hint));
    a->setToolTip(QString::fromUtf8(hint));
    a->setProperty("HelpContext", help);
    return a;
}

std::string FolderOf(const std::string& file)
{
    // The parent folder of a path, empty for a bare file name.
    return std::filesystem::path(file).parent_path().string();
}

} // namespace

TWaveDlg::TWaveDlg(QWidget* parent) : TDrawAttrDlg(parent)
{
    setWindowTitle(QStringLiteral("Wave Manager"));
    HelpContext = kWaveHelp;

    ListColumn()->insertWidget(0, new QLabel(QStringLiteral("Wave List"), p_panList));
    p_labType = new QLabel(p_panList);
    p_labHrzn = new QLabel(p_panList);
    // Hidden until a wave with an ID above 0 is selected.
    p_labHrzn->hide();
    ListColumn()->addWidget(p_labType);
    ListColumn()->addWidget(p_labHrzn);
    AttrColumn()->insertWidget(0, new QLabel(QStringLiteral("Drawing Attributes"), this));

    p_imgSample->setToolTip(QStringLiteral("Sample"));
    p_shpNode->setToolTip(QStringLiteral("This is Wave Color"));
    p_labNode->setToolTip(QStringLiteral("This is Wave Color"));
    // Lets a click on the "Node" label reach eventFilter, where it chooses the colour while one is
    // pending.
    p_labNode->installEventFilter(this);
    p_imgArrow = new QLabel(p_panColors);
    p_imgArrow->setPixmap(ArrowPicture());
    p_imgArrow->hide();
    // The arrow goes to column 4 of the colour panel only when that panel is laid out on a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(p_panColors->layout()))
        grid->addWidget(p_imgArrow, 0, 4);
    p_bnShow->hide();

    SetListImages(&p_imlClrs);
    SetListColumn("      Wave ID", 75);

    p_pmWave = new QMenu(this);
    p_pmiWave_Add = MenuItem(p_pmWave, "&Add Secondary Wave", "Adds new wave", kAddHelp);
    // The delete item is created but kept hidden; UpdateWaveMenu still sets whether it is enabled.
    p_pmiWave_Del = MenuItem(p_pmWave, "Delete Secondary Wave", "", kAddHelp);
    p_pmiWave_Del->setVisible(false);
    p_pmiWave_Exp =
        MenuItem(p_pmWave, "&Export Secondary Waves...", "Exports secondary waves list", kFileHelp);
    p_pmiWave_Imp = MenuItem(p_pmWave, "Import &Secondary Waves...",
                             "Imports secondary wave list from lately exported file", kFileHelp);
    connect(p_pmiWave_Add, &QAction::triggered, this, [this] { AddWave(); });
    connect(p_pmiWave_Exp, &QAction::triggered, this, [this] { ExportWaves(); });
    connect(p_pmiWave_Imp, &QAction::triggered, this, [this] { ImportWaves(); });
    // A right click on the list emits customContextMenuRequested with a point in the viewport's
    // coordinates, which PopupWaveMenu maps to the screen.
    p_lvObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(p_lvObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupWaveMenu(at); });

    // No start folder yet: export and import fall back to folder_ until a file has been chosen.
    p_dlgOpen = {"Open User Wave File", kWaveFilter, ""};
    p_dlgSave = {"Define Export File", kWaveFilter, ""};
}

void TWaveDlg::SetFlags(bool adding, bool deleting, const std::string& folder)
{
    // Called before SetAttrVect and before showing, so the popup and AddWave already know whether
    // adding is allowed.
    adding_ = adding;
    deleting_ = deleting;
    folder_ = folder;
    p_pmWave->setToolTipsVisible(adding_);
}

void TWaveDlg::SetAttrVect(const TCurveAttrVect& list)
{
    // Swatches must be rebuilt after the base loads the list, so that image i shows wave i's
    // colour.
    TDrawAttrDlg::SetAttrVect(list);
    RebuildSwatches();
}

void TWaveDlg::RebuildSwatches()
{
    // Index −1 appends an image, so after the loop the image list holds one swatch per wave in row
    // order.
    p_imlClrs.Clear();
    for (const TCurveDrawAttr& a : AttrList())
        ReplaceColorImage(p_imlClrs, -1, a.NodeColor, kSwatchBorder, kSwatchWidth, kSwatchHeight);
    RepaintList();
}

void TWaveDlg::showEvent(QShowEvent* e)
{
    TDrawAttrDlg::showEvent(e);
    // With nothing selected the first row is taken, so the type label shows the first wave's type
    // as soon as the form opens.
    if (ItemIndex() < 0)
        SelectItem(0);
    p_lvObject->setFocus(Qt::OtherFocusReason);
}

// ---- Rows ----

void TWaveDlg::p_lvObjectData(int row, std::string& caption, int& imageIndex) const
{
    // Rows outside the wave list are left to the base form.
    if (row < 0 || row >= static_cast<int>(AttrList().size())) {
        TDrawAttrDlg::p_lvObjectData(row, caption, imageIndex);
        return;
    }
    // The row's image is the swatch at the same index, kept in step by RebuildSwatches.
    caption = std::to_string(AttrList()[static_cast<std::size_t>(row)].ID);
    imageIndex = row;
}

void TWaveDlg::p_lvObjectSelectItem(int item, bool selected)
{
    TDrawAttrDlg::p_lvObjectSelectItem(item, selected);
    // Deselection and rows outside the list leave the labels as they are.
    if (!selected || item < 0 || item >= static_cast<int>(AttrList().size()))
        return;
    const int id = AttrList()[static_cast<std::size_t>(item)].ID;
    p_labType->setText(QString::fromStdString(TCQV2Waves::GetWaveTypeStr(id, false)));
    // The horizon is the ID's tens: ID 23 gives "Horizon  2"; ID 0 hides the label.
    p_labHrzn->setText(QStringLiteral("Horizon  ") + QString::number(id / 10));
    p_labHrzn->setVisible(id > 0);
}

// ---- Wave colour ----

void TWaveDlg::p_shpNodeMouseUp(TBrushShape* sender, Qt::MouseButton button, int, int)
{
    // Every colour shape asks for the wave's own colour: a wave is told apart by it, and the
    // selection and default colours stay as the project set them.
    if (sender && button == Qt::LeftButton)
        ChooseWaveColor();
}

bool TWaveDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Only a left-button release, and only while a colour is pending; the event is then consumed
    // so the base form does not also handle it.
    if (watched == p_labNode && e->type() == QEvent::MouseButtonRelease && colorPending_ &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        ChooseWaveColor();
        return true;
    }
    return TDrawAttrDlg::eventFilter(watched, e);
}

void TWaveDlg::ChooseWaveColor()
{
    const int row = CurrentRow();
    // No current row, or one outside the list: nothing to colour.
    if (row < 0 || row >= static_cast<int>(AttrList().size()))
        return;
    // The colour dialog starts from the wave's present colour; a cancelled dialog gives nothing
    // and changes nothing.
    const auto chosen = AskColor(p_shpNode->BrushColor());
    if (!chosen)
        return;
    const TColor color = *chosen;
    // Refused when any listed wave already has the colour, or it equals the selection or default
    // colour; the form stays as it was, still pending if it was.
    if (AttrList().IndexOfCL(color) >= 0 || color == p_shpSel->BrushColor() ||
        color == p_shpDef->BrushColor()) {
        MesBoxC(0, 0, kColorInUse, "");
        return;
    }
    // The shape, the sample, the row's swatch and the working list's colour are all updated
    // together, so the list and the screen agree.
    p_shpNode->SetBrushColor(color);
    DrawSample(p_cbnSel->isChecked());
    ReplaceColorImage(p_imlClrs, row, color, kSwatchBorder, kSwatchWidth, kSwatchHeight);
    WorkList()[static_cast<std::size_t>(row)].NodeColor = color;
    RepaintList();
    // A new wave's first accepted colour ends the pending state and frees OK and the list again.
    if (colorPending_)
        SetColorPending(false);
}

void TWaveDlg::SetColorPending(bool on)
{
    colorPending_ = on;
    QFont font = p_labNode->font();
    // While pending, the "Node" label looks like a link: underlined, blue and with a pointing-hand
    // cursor.
    font.setUnderline(on);
    p_labNode->setFont(font);
    QPalette pal = palette();
    // When switched off, the dialog's own palette is applied, which drops the blue.
    if (on)
        pal.setColor(QPalette::WindowText, Qt::blue);
    p_labNode->setPalette(pal);
    p_labNode->setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // OK and the list stay disabled while pending, so the new wave can neither be accepted nor
    // left without a colour of its own.
    p_bnOk->setEnabled(!on);
    p_lvObject->setEnabled(!on);
    p_imgArrow->setVisible(on);
    if (!on)
        p_lvObject->setFocus(Qt::OtherFocusReason);
}

// ---- The popup menu ----

void TWaveDlg::UpdateWaveMenu()
{
    const int rows = static_cast<int>(AttrList().size());
    // No second wave may be added while the first one still waits for its colour.
    p_pmiWave_Add->setEnabled(adding_ && !colorPending_);
    // Row 0 is the first wave and never counts for deletion.
    p_pmiWave_Del->setEnabled(deleting_ && ItemIndex() > 0);
    // Export needs at least one wave beyond the first; import is offered only while the list holds
    // at most that first wave.
    p_pmiWave_Exp->setEnabled(rows > 1);
    p_pmiWave_Imp->setEnabled(rows < 2);
}

void TWaveDlg::PopupWaveMenu(const QPoint& at)
{
    // Without adding allowed the menu never opens.
    if (!adding_)
        return;
    UpdateWaveMenu();
    p_pmWave->popup(p_lvObject->viewport()->mapToGlobal(at));
}

void TWaveDlg::AddWave()
{
    // Adding is also refused while an added wave still waits for its colour.
    if (!adding_ || colorPending_)
        return;
    int id = 0;
    // AskNewWaveID fills id and is given the list, so a cancel returns before any row changes.
    if (!AskNewWaveID(this, id, AttrList()))
        return;
    // The insertion shifts the rows after it: the screen goes to its row first.
    StoreControls(CurrentRow());
    // Insert returns the new wave's row; in the tests ID 13 lands at row 2, between 10 and 23.
    const int row = WorkList().Insert(id);
    // After the insertion the old current index names a different wave, so it is cleared before
    // the selection moves.
    SetCurrentRow(-1);
    UpdateItemCount();
    // The rows after the insertion shifted, so every swatch is rebuilt from the list.
    RebuildSwatches();
    SelectItem(row);
    p_lvObject->setFocus(Qt::OtherFocusReason);
    // The new wave waits for a colour of its own before the form can be accepted.
    SetColorPending(true);
}

void TWaveDlg::ExportWaves()
{
    // Matches the Export item's rule: at least one secondary wave.
    if (AttrList().size() < 2)
        return;
    const std::string start = p_dlgSave.InitialDir.empty() ? folder_ : p_dlgSave.InitialDir;
    const auto chosen = qvos::AskPath("save", p_dlgSave.Title, start, p_dlgSave.Filter);
    if (!chosen || chosen->empty())
        return;
    std::filesystem::path file(*chosen);
    // A name without ".uwl" in any case gets it: "survey" is written as "survey.uwl".
    const bool extended = !qvos::EqualNoCase(file.extension().string(), kWaveExt);
    if (extended) {
        file.replace_extension(kWaveExt);
        // The dialog asked about the name typed, not about the one the extension makes.
        std::error_code ec;
        // Only a replace answer (1) goes on; if existence cannot be checked, the error code counts
        // as no file.
        if (std::filesystem::exists(file, ec) &&
            MesBoxC(2, 0, "File " + file.string() + " already exists.\nDo you want to replace it?",
                    "") != 1)
            return;
    }
    // The folder of the written file becomes the start folder of both the save and the open
    // dialog.
    p_dlgSave.InitialDir = FolderOf(file.string());
    p_dlgOpen.InitialDir = p_dlgSave.InitialDir;
    // Edits still on the screen are stored into the current row first, so the file holds them.
    StoreControls(CurrentRow());
    std::string error;
    if (!AttrList().Save(file.string(), &error))
        MesBoxC(0, 0, "Wave list cannot be exported.\n" + error, "");
}

void TWaveDlg::ImportWaves()
{
    // Matches the Import item's rule: only the first wave listed.
    if (AttrList().size() >= 2)
        return;
    const std::string start = p_dlgOpen.InitialDir.empty() ? folder_ : p_dlgOpen.InitialDir;
    const auto chosen = qvos::AskPath("open", p_dlgOpen.Title, start, p_dlgOpen.Filter);
    if (!chosen || chosen->empty())
        return;
    p_dlgOpen.InitialDir = FolderOf(*chosen);
    const auto lines = qvos::ReadTextLines(*chosen);
    TCurveAttrVect file;
    // Any of four failures, unreadable lines, the wrong line form, a load failure or waves that
    // cannot join this list, gives the one message and leaves the list unchanged.
    if (!lines || !IsUserWaveFileForm(*lines) || !file.Load(*chosen) ||
        !CanImportWaves(file, AttrList())) {
        MesBoxC(0, 0, kCannotImport, "");
        return;
    }
    StoreControls(CurrentRow());
    const int row = CurrentRow();
    // The file's first wave is skipped, so the list keeps its own first wave; the rest are
    // appended in file order, not sorted by ID.
    WorkList().insert(WorkList().end(), file.begin() + 1, file.end());
    UpdateItemCount();
    RebuildSwatches();
    // The row that was current is selected again, refreshing the controls after the count changed.
    SelectItem(row);
}

bool DisplayWaveManager(QWidget* owner, TCQV2Waves& waves, const std::string& folder, bool adding,
                        bool deleting)
{
    TWaveDlg dialog(owner);
    // The flags come before the list, as the form needs them in place before it is shown.
    dialog.SetFlags(adding, deleting, folder);
    dialog.SetAttrVect(waves);
    dialog.adjustSize();
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only an accepted form writes the working list back into waves.
    dialog.GetAttrVect(waves);
    return true;
}
