/*
 * Runs the colour-set chooser. Init stores the private file's path, a lower-case copy of it and
 * the caller's colours. LoadPrivate and LoadOther both go through LoadFile, which first writes
 * back pending changes, then reads the sets into sets_ and refills the list. Selecting a row shows
 * up to kSwatches colours of that set. SaveCurrent and DeleteSelected change sets_ only while the
 * private file is loaded, and mark it modified. Those changes are saved only by WriteBack, which
 * runs before another file loads and in done. UseSelected copies the picked set's colours into
 * colors_ and accepts, and CS_SelectColorSet hands them back to its caller.
 */
#include "display/gridmanager/color_set_dialog.h"

#include "display/gridmanager/color_shape.h"
#include "foundation/base/programs.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace
{

constexpr const char* kNoSets = "No color set found in file.";
constexpr const char* kCorrupted = "Color set file is corrupted.";
constexpr const char* kReplace = "Replace the existing color set with the same name?";
// The help context passed when F1 is pressed.
constexpr int kHelpContext = 20502;

void ErrorBox(const std::string& text)
{
    MesBoxC(0, 0, text, "");
}

} // namespace

TColorSetDlg::TColorSetDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("User Color Sets");
    setWindowFlag(Qt::Tool);
    resize(200, 330);

    p_labFile = new QLabel(" Color Sets From ...", this);
    p_labFile->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p_labFile->setMinimumHeight(22);

    p_lvCS = new QListWidget(this);
    p_lvCS->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvCS->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvCS->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_lvCS->setContextMenuPolicy(Qt::CustomContextMenu);
    LV_AlwaysSelect(p_lvCS);
    // Choosing a row shows that set's colours; FillList blocks this signal while it refills the
    // list.
    connect(p_lvCS, &QListWidget::currentRowChanged, this, [this](int row) {
        ShowSet(row);
        UpdateControls();
    });
    connect(p_lvCS, &QListWidget::itemDoubleClicked, this, [this] { UseSelected(); });

    p_pmMain = new QMenu(this);
    p_pmiMain_Priv = p_pmMain->addAction("Load From &Private File");
    p_pmiMain_Net = p_pmMain->addAction("Load From &Other File");
    p_pmMain->addSeparator();
    p_pmiMain_Sel = p_pmMain->addAction("&Use Selected for Spectrum");
    p_pmiMain_Del = p_pmMain->addAction("&Delete selected");
    p_pmiMain_Save = p_pmMain->addAction("&Save Current Color Set");
    connect(p_pmMain, &QMenu::aboutToShow, this, [this] { UpdateControls(); });
    connect(p_pmiMain_Priv, &QAction::triggered, this, [this] { LoadPrivate(); });
    connect(p_pmiMain_Net, &QAction::triggered, this, [this] { LoadOther(); });
    connect(p_pmiMain_Sel, &QAction::triggered, this, [this] { UseSelected(); });
    connect(p_pmiMain_Del, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(p_pmiMain_Save, &QAction::triggered, this, [this] { SaveCurrent(); });
    // The menu opens at the clicked point, mapped from the list's viewport to screen coordinates.
    connect(p_lvCS, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { p_pmMain->popup(p_lvCS->viewport()->mapToGlobal(at)); });

    p_labCS = new QLabel(this);
    auto* swatches = new QWidget(this);
    auto* swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(0, 0, 0, 0);
    swatchRow->setSpacing(1);
    // Each of the kSwatches slots gets its own fixed-size swatch, laid out in one row.
    for (TColorSwatch*& shape : p_sh) {
        shape = new TColorSwatch(swatches);
        shape->setFixedSize(14, 14);
        swatchRow->addWidget(shape);
    }
    swatchRow->addStretch(1);

    p_labName = new QLabel("New Color Set Name", this);
    p_edName = new QLineEdit(this);
    // A name must not break the "name=colours" line apart.
    p_edName->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[^ ,=]*"), p_edName));
    p_labName->setBuddy(p_edName);
    connect(p_edName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    connect(p_edName, &QLineEdit::returnPressed, this, [this] { SaveCurrent(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addWidget(p_labFile);
    layout->addWidget(p_lvCS, 1);
    layout->addWidget(p_labCS);
    layout->addWidget(swatches);
    layout->addWidget(p_labName);
    layout->addWidget(p_edName);

    // private_ starts false, so the name edit, Save and Delete stay disabled until the private
    // file is loaded.
    ClearSwatches();
    UpdateControls();
}

TColorSetDlg::~TColorSetDlg() = default;

void TColorSetDlg::Init(const std::string& folder, const std::string& colors)
{
    // The file is read and written under its real name; only the comparison that tells
    // whether a loaded file is the private one ignores letter case.
    privatePath_ = qvos::JoinPath(folder, SharedNames::kSpectrumFile);
    // The stored path and every loaded path are lower-cased with the same function before they are
    // compared.
    privateKey_ = qvos::ToLowerAscii(privatePath_);
    colors_ = colors;
}

int TColorSetDlg::Selected() const
{
    const QList<QListWidgetItem*> items = p_lvCS->selectedItems();
    // Selection is single, so the first selected item is the only one; -1 means nothing is
    // selected.
    return items.isEmpty() ? -1 : p_lvCS->row(items.front());
}

void TColorSetDlg::Select(int i)
{
    // An out-of-range index, such as -1 or one past the end, leaves the selection as it is.
    if (i < 0 || i >= p_lvCS->count())
        return;
    // ClearAndSelect makes the row both current and selected, so Selected() reports it, and the
    // row change also reaches ShowSet through currentRowChanged.
    p_lvCS->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
}

void TColorSetDlg::UpdateControls()
{
    const bool selected = Selected() >= 0;
    p_pmiMain_Sel->setEnabled(selected);
    // Delete and Save work only on the private file; Save also needs a name to be typed.
    p_pmiMain_Del->setEnabled(private_ && selected);
    p_pmiMain_Save->setEnabled(private_ && !p_edName->text().isEmpty());
    p_labName->setEnabled(private_);
    p_edName->setEnabled(private_);
}

void TColorSetDlg::LoadPrivate()
{
    LoadFile(privatePath_);
}

void TColorSetDlg::LoadOther()
{
    const std::string start =
        openFolder_.empty() ? qvos::JoinPath(qvos::HomeDir(), "spectrum.cs") : openFolder_;
    const auto chosen = qvos::AskPath("open", "Open", start, "Color Set File|spectrum.cs");
    // Cancelling, or choosing an empty path, changes nothing.
    if (!chosen || chosen->empty())
        return;
    openFolder_ = std::filesystem::path(*chosen).parent_path().string();
    LoadFile(*chosen);
}

void TColorSetDlg::LoadFile(const std::string& path)
{
    // When the write fails, the earlier file stays loaded with its changes kept.
    if (!WriteBack())
        return; // the private file's changes would be lost
    // The comparison ignores letter case: a path that differs from the private path only in case
    // counts as the private file.
    private_ = qvos::ToLowerAscii(path) == privateKey_;
    modified_ = false;
    loadedPath_ = path;
    const TCColorSetList::LoadResult result = sets_.Load(path);
    p_labFile->setToolTip(QString::fromStdString(path));
    // On a failed load the label keeps its old text, but the tooltip already names the new path.
    if (result == TCColorSetList::lrOk)
        p_labFile->setText(private_ ? "Color sets from private file"
                                    : "Color sets from loaded file");
    // The list always shows what was read, so no row stands for a set of an earlier file.
    FillList();
    UpdateControls();
    if (result != TCColorSetList::lrOk)
        ErrorBox(result == TCColorSetList::lrNoSets ? kNoSets : kCorrupted);
}

bool TColorSetDlg::WriteBack()
{
    // Nothing is written unless the private file is loaded and has been changed.
    if (!private_ || !modified_)
        return true;
    std::string error;
    if (!sets_.Save(loadedPath_, &error)) {
        ErrorBox(fmt::format("Cannot write the color set file {}:\n{}", loadedPath_, error));
        return false;
    }
    // modified_ is cleared only after a successful save, so a failed write is tried again by the
    // next WriteBack.
    modified_ = false;
    return true;
}

void TColorSetDlg::FillList()
{
    // Blocking signals keeps clear() and addItem from calling ShowSet during the refill; the set
    // label and swatches are cleared explicitly instead.
    const QSignalBlocker block(p_lvCS);
    p_lvCS->clear();
    for (int i = 0; i < sets_.Count(); ++i)
        p_lvCS->addItem(QString::fromStdString(sets_.Name(i)));
    p_labCS->clear();
    ClearSwatches();
}

void TColorSetDlg::ClearSwatches()
{
    for (TColorSwatch* shape : p_sh)
        shape->SetColor(std::nullopt);
}

void TColorSetDlg::ShowSet(int i)
{
    if (i < 0 || i >= sets_.Count())
        return;
    const std::vector<std::string> items = sets_.ColorItems(i);
    int shown = 0;
    // Showing stops at kSwatches or at the first item that is not an integer. For example, a set
    // of 15 numeric colours shows 12 as "12 colors of 15", and a set whose third item fails to
    // parse shows 2.
    for (const std::string& item : items) {
        if (shown >= kSwatches)
            break;
        const std::optional<int> c = qvos::ParseInt32(item);
        if (!c)
            break; // a swatch cannot show what is not a colour
        p_sh[static_cast<std::size_t>(shown)]->SetColor(static_cast<TColor>(*c));
        ++shown;
    }
    // The remaining swatches are blanked, so a shorter set never shows colours left from the
    // previous one.
    for (int k = shown; k < kSwatches; ++k)
        p_sh[static_cast<std::size_t>(k)]->SetColor(std::nullopt);
    p_labCS->setText(QString::fromStdString(
        fmt::format("{} colors of {}", shown, static_cast<int>(items.size()))));
}

void TColorSetDlg::UseSelected()
{
    const int i = Selected();
    if (i < 0) {
        qvos::Beep();
        return;
    }
    // A set must have at least as many colours as the current spectrum: with 8 current colours, a
    // set of 6 is refused.
    const int needed = TCColorSetList::CountItems(colors_);
    if (static_cast<int>(sets_.ColorItems(i).size()) < needed) {
        ErrorBox(fmt::format("Selected color set must contain at least {} colors", needed));
        return;
    }
    // accept() ends in done, which writes back any pending changes to the private file.
    colors_ = sets_.ColorsText(i);
    accept();
}

void TColorSetDlg::SaveCurrent()
{
    const std::string name = p_edName->text().toStdString();
    // A set of fewer than two colours would make the file unreadable.
    if (!private_ || !TCColorSetList::IsValidName(name) ||
        TCColorSetList::CountItems(colors_) < 2) {
        qvos::Beep();
        return;
    }
    // Replacing an existing name goes ahead only when the box returns 1.
    if (sets_.Find(name) >= 0 && MesBoxC(2, 0, kReplace, "") != 1)
        return;
    // Put returns the set's index, which is used to reselect it after the refill.
    const int i = sets_.Put(name, colors_);
    modified_ = true;
    // FillList clears the selection and the swatches, so Select and ShowSet restore them for the
    // saved set.
    FillList();
    Select(i);
    ShowSet(i);
    p_edName->clear();
    p_lvCS->setFocus();
    UpdateControls();
}

void TColorSetDlg::DeleteSelected()
{
    const int i = Selected();
    if (!private_ || i < 0) {
        qvos::Beep();
        return;
    }
    sets_.Delete(i);
    modified_ = true;
    FillList();
    if (!sets_.Empty()) {
        // The set that moved into the deleted one's place is selected, or the new last set:
        // deleting index 4 of 5 selects index 3.
        const int next = std::min(i, sets_.Count() - 1);
        Select(next);
        ShowSet(next);
    }
    UpdateControls();
}

void TColorSetDlg::done(int r)
{
    // The result is not checked, so the dialog closes even when the write fails, after its error
    // box.
    WriteBack();
    QDialog::done(r);
}

void TColorSetDlg::keyPressEvent(QKeyEvent* e)
{
    // F1 opens the help topic and is not passed on to QDialog.
    if (e->key() == Qt::Key_F1) {
        S2_DisplayHelpTopic(0, S2_GetConHelpType(), kHelpContext);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool CS_SelectColorSet(QWidget* owner, const std::string& folder, std::string& colors)
{
    TColorSetDlg dialog(owner);
    dialog.Init(folder, colors);
    W_PosCreatedForm(owner, &dialog, qvbase::kCentreOffset, qvbase::kCentreOffset);
    // colors is changed only when the dialog was accepted.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    colors = dialog.Colors();
    return true;
}
