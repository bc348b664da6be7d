/*
 * Builds the ray catalogue editor's window on TRayCatWin and drives its commands. Load opens the
 * project, the spread's source table and the catalogue, decides from the catalogue's fill whether
 * it is usable, and fills the source grid. Changing the current source refills the couple grid for
 * wave 0. usable_ is the state every command reads: UpdateMenu derives each popup item's enabling
 * from it and from Editable. Each command calls UpdateMenu and returns if its own item is
 * disabled, so a call from code or from the Delete key meets the same rules as the popup. Commands
 * that empty the catalogue end in NotUsable.
 */
#include "resultviewers/raycatalogue/jorra_main.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/settings.h"
#include "outside/messagebox/mesbox.h"
#include "platform/ui/wait_cursor.h"
#include "resultviewers/raycatalogue/ray_catalogue.h"
#include "resultviewers/raycatalogue/raycat_grids.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace
{
constexpr unsigned kHelpContext = 27001;
constexpr int kMbError = 0;
constexpr int kMbInformation = 1;
constexpr int kMbConfirmation = 3;
} // namespace

TJorraMainWin::TJorraMainWin(TRayCatSession& session, QWidget* parent)
    : TRayCatWin(session, "JORRAE: QuorvelRZ", "Ray Catalog Editor",
                 "Ray Catalog  (Spread Database)  contains  Source-Receiver couples. Sources are "
                 "listed in left-hand table, while right-hand table  displays receivers "
                 "responsive to a selected source. It owns edit popup menu.",
                 {"ID", "X   ", "Z   "}, parent)
{
    auto* buttons = new QHBoxLayout;
    p_bnClose = new QPushButton("Close");
    p_bnHelp = new QPushButton("Help");
    buttons->addStretch();
    buttons->addWidget(p_bnClose);
    buttons->addWidget(p_bnHelp);
    // The cast presumes the base window's layout is a box layout. The button row goes below what
    // that layout already holds.
    static_cast<QBoxLayout*>(layout())->addLayout(buttons);

    p_pmMain = new QMenu(this);
    p_pmiMain_Create = p_pmMain->addAction("&Create Default Ray Catalog");
    p_pmiMain_Clear = p_pmMain->addAction("Clear &Ray Catalog ...");
    // Separators are kept as actions so UpdateMenu can hide them along with the editing items in a
    // view-only start.
    p_pmiMain_Sep1 = p_pmMain->addSeparator();
    p_pmiMain_DelSel = p_pmMain->addAction("&Exclude Selected         [Del]");
    p_pmiMain_DelOff = p_pmMain->addAction("Exclude based on &offsets...");
    p_pmiMain_Sep2 = p_pmMain->addSeparator();
    p_pmiMain_Export = p_pmMain->addAction("&ASCII  Export...");
    p_pmiMain_Export->setStatusTip("Exports Spread Database to ASCII file of SR0 format");
    p_pmMain->addSeparator();
    p_pmiMain_About = p_pmMain->addAction("About...");
    p_pmiMain_About->setStatusTip("Information on the program");
    connect(p_pmiMain_Create, &QAction::triggered, this, [this] { CreateClick(); });
    connect(p_pmiMain_Clear, &QAction::triggered, this, [this] { ClearClick(); });
    connect(p_pmiMain_DelSel, &QAction::triggered, this, [this] { DelSelClick(); });
    connect(p_pmiMain_DelOff, &QAction::triggered, this, [this] { DelOffClick(); });
    connect(p_pmiMain_Export, &QAction::triggered, this, [this] { ExportClick(); });
    connect(p_pmiMain_About, &QAction::triggered, this, [this] { AboutClick(); });
    p_gdbCat->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(p_gdbCat, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The popup is refreshed first so its items reflect the catalogue at the moment of the
        // click. The position arrives in viewport coordinates, hence the mapping from the
        // viewport.
        UpdateMenu();
        p_pmMain->popup(p_gdbCat->viewport()->mapToGlobal(at));
    });
    p_gdbCat->installEventFilter(this);
    connect(p_gdbSrc, &QTableWidget::currentCellChanged, this, [this] { CurrentSourceChanged(); });
    connect(p_bnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(p_bnHelp, &QPushButton::clicked, this,
            [this] { S2_DisplayHelpTopic(session_.Handle(), S2_GetConHelpType(), kHelpContext); });

    p_tabSrc.SetReadOnly(true);
    p_tabCat.SetReadOnly(!Editable());
    if (Editable())
        p_gdbCat->setToolTip("Right-click for menu");
    else
        setWindowTitle(windowTitle() + " (Only View)");
    Attach();
}

TJorraMainWin::~TJorraMainWin() = default;

void TJorraMainWin::Load()
{
    repaint();
    if (std::string refusal; !project_.Init(session_.NodeFolder(), &refusal))
        return LoadError(ProjectReadText(raycat::kMsgProject, refusal));
    formats_ = raycat::SetDisplayFormats(project_);
    try {
        p_tabSrc.Open();
    } catch (const qvdb::TableError& e) {
        return LoadError(std::string(raycat::kMsgOpenError) + "\n" + e.what());
    }
    // A negative answer counts as no receivers. This count is used only as the "of N" in the
    // couple label.
    receivers_ = std::max(0, DBFileExistsAndFilled(&p_tabRcv, false));
    const int probe = DBFileExistsAndFilled(&p_tabCat, true);
    // Only an unreadable catalogue stops the load. An absent or empty one opens the window as not
    // usable, leaving the Create item to build one.
    if (probe == kDBUnreadable)
        return LoadError(std::string(raycat::kMsgOpenError) + "\n" + qvdb::LastError());
    usable_ = probe > 0;
    if (!usable_)
        Message(kMbInformation, raycat::kMsgNoCatalogue);
    if (p_tabCat.Active())
        p_tabCat.SetIndexName(raycat::kCoupleIndex);
    FillSources();
    p_labNoS->setText(QString("( %1 )").arg(p_gdbSrc->rowCount()));
    // Set last, so any early return through LoadError leaves the window not loaded.
    loaded_ = true;
}

void TJorraMainWin::FillSources()
{
    // Signals are blocked while the grid is refilled and its first row chosen. ShowSourceCouples
    // then runs once by hand instead of once per change.
    QSignalBlocker block(p_gdbSrc);
    raycat::FillSpreadGrid(p_gdbSrc, p_tabSrc, formats_);
    if (p_gdbSrc->rowCount() > 0)
        p_gdbSrc->setCurrentCell(0, 0);
    ShowSourceCouples();
}

std::optional<std::int64_t> TJorraMainWin::CurrentSource() const
{
    const int row = p_gdbSrc->currentRow();
    if (row < 0)
        return std::nullopt;
    // The source id sits under Qt::UserRole in column 0 of its row.
    return p_gdbSrc->item(row, 0)->data(Qt::UserRole).toLongLong();
}

void TJorraMainWin::CurrentSourceChanged()
{
    ShowSourceCouples();
}

void TJorraMainWin::ShowSourceCouples()
{
    const auto source = CurrentSource();
    // Any missing piece (no usable catalogue, no current source, or a closed table) leaves an
    // empty couple grid and label.
    if (!usable_ || !source || !p_tabCat.Active() || !p_tabSrc.Active()) {
        p_gdbCat->setRowCount(0);
        p_labNoR->clear();
        return;
    }
    // Ranges the catalogue to wave 0 of the source and returns how many couples it has. For
    // example, 2 couples out of 4 receivers make the label "( 2 of 4 )".
    const std::int64_t couples = raycat::ShowSourceCouples(p_tabCat, 0, *source);
    raycat::FillCoupleGrid(p_gdbCat, p_tabCat, formats_, false);
    p_tabCat.First();
    p_labNoR->setText(QString("( %1 of %2 )").arg(couples).arg(receivers_));
}

void TJorraMainWin::OpenCatalogue()
{
    p_tabCat.Open();
    // The couple index is set after every open, as Load also does.
    p_tabCat.SetIndexName(raycat::kCoupleIndex);
}

void TJorraMainWin::NotUsable()
{
    usable_ = false;
    p_gdbCat->setRowCount(0);
    p_labNoR->clear();
    p_gdbSrc->setFocus();
}

void TJorraMainWin::UpdateMenu()
{
    const bool edit = Editable();
    for (QAction* a : {p_pmiMain_Create, p_pmiMain_Clear, p_pmiMain_Sep1, p_pmiMain_DelSel,
                       p_pmiMain_DelOff, p_pmiMain_Sep2})
        a->setVisible(edit);
    p_pmiMain_Create->setEnabled(edit && !usable_);
    p_pmiMain_Clear->setEnabled(edit && usable_);
    // At least two rows are needed, so the last couple of a source cannot be excluded. Export
    // needs a usable catalogue but no edit right.
    p_pmiMain_DelSel->setEnabled(edit && usable_ && p_gdbCat->rowCount() >= 2);
    p_pmiMain_DelOff->setEnabled(edit && usable_);
    p_pmiMain_Export->setEnabled(usable_);
}

void TJorraMainWin::CreateClick()
{
    UpdateMenu();
    if (!p_pmiMain_Create->isEnabled())
        return;
    // Failure to create the table is fatal: the window marks itself failed and closes.
    if (!CreateDBTable(&p_tabCat, S2_GetDBSampleDir())) {
        failed_ = true;
        Message(kMbError, std::string(raycat::kMsgCannotCreate) + "\n" + qvdb::LastError());
        close();
        return;
    }
    bool created = false;
    std::string error;
    {
        qvui::WaitCursor busy;
        p_tabCat.Close();
        // The table is closed while the default catalogue is written and reopened afterwards,
        // under a wait cursor. A failed reopen counts as a failed creation.
        created =
            raycat::CreateDefaultRayCatalog(session_.NodeFolder(), raycat::kCatalogueTable, &error);
        try {
            OpenCatalogue();
        } catch (const qvdb::TableError& e) {
            created = false;
            error = e.what();
        }
    }
    // An empty spread gives an empty catalogue, which is no more usable than none.
    usable_ = created && p_tabCat.Active() && p_tabCat.RecordCount() > 0;
    if (!created)
        Message(kMbError, std::string(raycat::kMsgCreateError) + "\n" + error);
    FillSources();
}

void TJorraMainWin::ClearClick()
{
    UpdateMenu();
    if (!p_pmiMain_Clear->isEnabled())
        return;
    // Goes ahead only when the confirmation box answers 1. A table error keeps the catalogue
    // usable and shows the message.
    if (MesBoxC(kMbConfirmation, session_.Handle(), raycat::kMsgConfirmClear, "") != 1)
        return;
    try {
        ClearTable(&p_tabCat);
        p_tabCat.Refresh();
    } catch (const qvdb::TableError& e) {
        Message(kMbError, e.what());
        return;
    }
    NotUsable();
}

void TJorraMainWin::DelSelClick()
{
    UpdateMenu();
    if (!p_pmiMain_DelSel->isEnabled())
        return;
    // The table's cursor is walked from the first couple as many steps as the grid row; for
    // example, row 2 takes two Next calls. The walk presumes the grid lists the ranged table's
    // couples in the same order. With no current row, the first couple is taken.
    const int row = p_gdbCat->currentRow() < 0 ? 0 : p_gdbCat->currentRow();
    try {
        p_tabCat.First();
        for (int i = 0; i < row && !p_tabCat.Eof(); ++i)
            p_tabCat.Next();
        raycat::DeleteSelectedCouple(p_tabCat);
    } catch (const qvdb::TableError& e) {
        Message(kMbError, e.what());
    }
    ShowSourceCouples();
    // The same row stays selected, or the last row if the removed one was at the end. For example,
    // deleting row 3 of 4 selects row 2 of the three that are left.
    if (p_gdbCat->rowCount() > 0)
        p_gdbCat->setCurrentCell(std::min(row, p_gdbCat->rowCount() - 1), 0);
}

void TJorraMainWin::DelOffClick()
{
    UpdateMenu();
    // An empty AskOffsets does nothing, and a cancelled dialog returns nullopt.
    if (!p_pmiMain_DelOff->isEnabled() || !AskOffsets)
        return;
    const auto choice = AskOffsets(this);
    if (!choice)
        return;
    // "Selected source" with no source selected has nothing to apply to.
    const std::optional<std::int64_t> source = choice->allSources ? std::nullopt : CurrentSource();
    if (!choice->allSources && !source)
        return;
    if (MesBoxC(kMbConfirmation, session_.Handle(),
                choice->allSources ? raycat::kMsgConfirmOffsetAll : raycat::kMsgConfirmOffsetOne,
                "") != 1)
        return;
    try {
        qvui::WaitCursor busy;
        qvdb::Query query(session_.NodeFolder());
        // A nullopt source applies the band to every source. Errors are shown, and the view is
        // refreshed either way.
        raycat::ApplyOffsetCondition(query, raycat::kCatalogueTable, source, choice->xl, choice->xu,
                                     project_);
    } catch (const qvdb::TableError& e) {
        Message(kMbError, e.what());
    }
    RefreshAfterDeletion();
}

void TJorraMainWin::RefreshAfterDeletion()
{
    p_tabCat.Refresh();
    // Ranging is dropped so RecordCount counts the whole catalogue, not just the current source.
    // ShowSourceCouples ranges it again when anything is left.
    p_tabCat.CancelRange();
    const std::int64_t left = p_tabCat.RecordCount();
    if (left > 0) {
        ShowSourceCouples();
        return;
    }
    Message(kMbInformation, raycat::kMsgEmptied);
    NotUsable();
}

void TJorraMainWin::ExportClick()
{
    UpdateMenu();
    if (p_pmiMain_Export->isEnabled())
        StartExporter();
}

void TJorraMainWin::AboutClick()
{
    DisplayAboutDlg(this);
}

bool TJorraMainWin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == p_gdbCat && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Delete with no modifier is always consumed, so the grid never handles it itself. Only an
        // editable window acts on it, and DelSelClick's own checks still apply.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            if (Editable())
                DelSelClick();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
