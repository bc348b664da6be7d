/*
 * Main composer window, showing the reciprocal TX-curve pairs held in pairs_. The data module
 * writes into this same vector through the pointer SetPairs hands it. The constructor publishes
 * the window port's handle in a shared block and posts itself a start message. StartComposer then
 * runs from the event loop: it opens the storage, reads its info, and runs the wave and list-build
 * dialogs before FillList shows the pairs. The context menu, double-click and Tr edit panel change
 * single pairs or all of them. TXS File saves the module's lines for the included pairs, and View
 * File opens the last file saved.
 */
#include "impex/txscomposer/brom_main.h"

#include "foundation/base/programs.h"
#include "foundation/components/sedit.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "impex/txscomposer/brom_dialogs.h"
#include "impex/txscomposer/brom_texts.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/os/text_file.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace qvbrom
{
namespace
{

// Message the window posts to its own port, so start-up work runs from the event loop rather than
// inside the constructor.
constexpr std::uint32_t kStartMessage = 0x81AE;

QLabel* Panel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QLineEdit* Display(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Lower bound for the window width in FitWidth.
constexpr int kDesignWidth = 543;

// A display at least as wide as its text needs; it never narrows, so the window keeps still
// while rows are chosen.
void FitDisplay(QLineEdit* e)
{
    // The width is worked out the way the style sizes a line edit, from the text's advance plus
    // margins.
    QStyleOptionFrame option;
    option.initFrom(e);
    option.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e);
    const QMargins text = e->textMargins();
    const int kTextMargin = 2; // the line edit's own margin on each side of its text
    const QSize contents(e->fontMetrics().horizontalAdvance(e->text()) + 2 * kTextMargin +
                             text.left() + text.right(),
                         e->fontMetrics().height());
    const int needed =
        e->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, e).width();
    // Only grows, so a shorter value in a later row leaves the display as wide as before.
    if (e->minimumWidth() < needed)
        e->setMinimumWidth(needed);
}

// The design width, or what the window's rows and the list's columns need in the font in use.
void FitWidth(QMainWindow& window, const QTreeWidget* list)
{
    QLayout* layout = window.centralWidget()->layout();
    // Invalidated so totalMinimumSize reflects display minimum widths that may just have been
    // raised.
    layout->invalidate();
    const QMargins margins = layout->contentsMargins();
    // Header length is the sum of the section widths; the frame on both sides and room for the
    // vertical scroll bar are added so every column fits without horizontal scrolling.
    const int columns = list->header()->length() + 2 * list->frameWidth() +
                        list->verticalScrollBar()->sizeHint().width();
    const int width = std::max({kDesignWidth, layout->totalMinimumSize().width(),
                                columns + margins.left() + margins.right()});
    // Equal minimum and maximum fix the width; only the height can be resized.
    window.setMinimumWidth(width);
    window.setMaximumWidth(width);
}

// Replaces the first "%d" with n, e.g. "%d found" with 3 gives "3 found"; text without "%d" comes
// back unchanged.
std::string FillText(const std::string& text, int n)
{
    std::string out = text;
    if (const auto at = out.find("%d"); at != std::string::npos)
        out.replace(at, 2, std::to_string(n));
    return out;
}

} // namespace

TDorvMainWin::TDorvMainWin(TDorvDM& dm, QWidget* parent) : QMainWindow(parent), dm_(dm)
{
    QApplication::setApplicationName("BROM: Quorvel-RZ");
    setWindowTitle("TXS File Composer");
    Build();
    FitWidth(*this, p_lvRcp);
    setMinimumHeight(461);
    port_ = new qvui::WindowPort(
        this,
        [this](const qvos::Message& m) {
            if (m.message == kStartMessage)
                StartComposer();
            return std::int64_t{0};
        },
        1);
    // main tests this result through Published() and refuses to run when another instance
    // published first.
    published_ = M_PublishHandle(SharedNames::kBromWinHandleBlock, port_->handle());
    // BuildLists, SetIncludedForDefined, AnyIncluded and TxsLines then act on this window's
    // vector; the destructor clears the pointer so the module holds none to the destroyed vector.
    dm_.SetPairs(&pairs_);
    // Posted, not called, so StartComposer runs only once main has shown the window and entered
    // exec.
    qvos::PostMessage(port_->handle(), kStartMessage, 0, 0);
}

TDorvMainWin::~TDorvMainWin()
{
    dm_.SetPairs(nullptr);
}

qvos::WindowHandle TDorvMainWin::Handle() const
{
    // Zero when no port exists.
    return port_ ? port_->handle() : 0;
}

void TDorvMainWin::Build()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    auto* top = new QHBoxLayout;
    p_panFile = Panel("SRT File", central);
    // The full path of the SRT file is long: its hint stays until read.
    p_panFile->setToolTipDuration(20000);
    p_panWave = Panel("", central);
    top->addWidget(p_panFile, 1);
    top->addWidget(p_panWave, 1);
    outer->addLayout(top);
    auto* help = new QLabel(
        "After the wave is chosen, the utility makes up the list of couples of reciprocal "
        "TX-curves  that  formally  could  be used  for  inversion.  One has to exclude  those  "
        "one regards unproductive.  With the rest, the utility composes the TXS file content and "
        "saves the file to the same location as SRT file. ",
        central);
    help->setWordWrap(true);
    help->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    help->setMargin(6);
    outer->addWidget(help);

    auto* headers = new QHBoxLayout;
    headers->setSpacing(0);
    headers->addWidget(Panel("NORMAL TX-CURVE", central), 3);
    headers->addWidget(Panel(" REVERSED TX-CURVE", central), 3);
    headers->addWidget(Panel("Reciprocal", central), 1);
    outer->addLayout(headers);

    p_lvRcp = new QTreeWidget(central);
    p_lvRcp->setRootIsDecorated(false);
    p_lvRcp->setSelectionMode(QAbstractItemView::SingleSelection);
    p_lvRcp->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvRcp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_lvRcp->setContextMenuPolicy(Qt::CustomContextMenu);
    p_lvRcp->setHeaderLabels(
        {"     S1  ID", "S1  X ", "T1(S2)  ", "S2  ID", "S2  X", "T2(S1)", "Time, Tr"});
    // The design widths, or the titles' own where the font needs more.
    const int widths[] = {75, 75, 75, 75, 75, 64, 64};
    // Each column gets its design width or its title's size hint, whichever is larger.
    for (int i = 0; i < 7; ++i)
        p_lvRcp->setColumnWidth(i, std::max(widths[i], p_lvRcp->header()->sectionSizeHint(i)));
    outer->addWidget(p_lvRcp, 1);

    p_panMid = new QWidget(central);
    p_panMid->setEnabled(false);
    auto* mid = new QGridLayout(p_panMid);
    mid->setContentsMargins(0, 0, 0, 0);
    const char* titles[] = {"Points", "Xmin", "Xmax"};
    // Grid columns 0-2 hold the first curve's displays and 3-5 the second's, with titles repeated
    // through i % 3; column 6 holds Error.
    QLineEdit** edits[] = {&p_edPnt1, &p_edXmin1, &p_edXmax1, &p_edPnt2, &p_edXmin2, &p_edXmax2};
    for (int i = 0; i < 6; ++i) {
        *edits[i] = Display(p_panMid);
        mid->addWidget(new QLabel(titles[i % 3], p_panMid), 0, i);
        mid->addWidget(*edits[i], 1, i);
    }
    p_edErr = Display(p_panMid);
    mid->addWidget(new QLabel("Error", p_panMid), 0, 6);
    mid->addWidget(p_edErr, 1, 6);
    outer->addWidget(p_panMid);

    p_panEdit = new QWidget(central);
    auto* edit = new QHBoxLayout(p_panEdit);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->addWidget(new QLabel(" Edit  Selected  Tr", p_panEdit));
    p_edTrcp = new TSEdit(p_panEdit);
    p_edTrcp->EditKind = ekUFloat;
    p_bnTEd = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), "", p_panEdit);
    p_bnTEd->setToolTip("OK");
    p_bnEsc = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "", p_panEdit);
    p_bnEsc->setToolTip("Cancel");
    edit->addWidget(p_edTrcp, 1);
    edit->addWidget(p_bnTEd);
    edit->addWidget(p_bnEsc);
    p_panEdit->hide();
    outer->addWidget(p_panEdit);

    auto* bottom = new QHBoxLayout;
    p_bnWave = new QPushButton("Wave", central);
    p_bnTXS = new QPushButton("TXS File", central);
    p_bnTXS->setEnabled(false);
    p_bnView = new QPushButton("View File", central);
    p_bnView->setEnabled(false);
    p_bnHelp = new QPushButton("Help", central);
    for (QPushButton* b : {p_bnWave, p_bnTXS, p_bnView, p_bnHelp})
        bottom->addWidget(b);
    outer->addLayout(bottom);
    setCentralWidget(central);

    p_pmMain = new QMenu(this);
    p_pmiMain_Incl = p_pmMain->addAction("&Include");
    p_pmiMain_InAll = p_pmMain->addAction("Include All");
    p_pmiMain_ExAll = p_pmMain->addAction("Exclude All");
    p_pmMain->addSeparator();
    p_pmiMain_Edit = p_pmMain->addAction("&Edit  Reciprocal Time Tr  ");
    p_pmiMain_Trcp = p_pmMain->addMenu("&Find  Tr by Extrapolation");
    p_pmiMain_TSel = p_pmiMain_Trcp->addAction("For Selected Item Only");
    p_pmiMain_TAll = p_pmiMain_Trcp->addAction("For All with Tr Not Defined");
    p_pmiMain_Incl->setCheckable(true);
    // Each action maps to a PairCommand tag; Include is checkable so the menu shows the row's
    // current state.
    const std::pair<QAction*, int> tags[] = {
        {p_pmiMain_Incl, pcInclude},        {p_pmiMain_InAll, pcIncludeAll},
        {p_pmiMain_ExAll, pcExcludeAll},    {p_pmiMain_Edit, pcEdit},
        {p_pmiMain_TSel, pcExtrapolateOne}, {p_pmiMain_TAll, pcExtrapolateAll}};
    for (const auto& [action, tag] : tags)
        connect(action, &QAction::triggered, this, [this, tag = tag] { PairCommand(tag); });

    connect(p_lvRcp, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // PreparePopup refuses when no pairs exist or no row is chosen, and then no menu appears.
        if (PreparePopup())
            p_pmMain->popup(p_lvRcp->viewport()->mapToGlobal(at));
    });
    // The row a Tr edit was opened for loses its selection whenever another is chosen: the edit
    // closes then, so a typed time never lands on another pair.
    connect(p_lvRcp, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!p_panEdit->isHidden())
            p_panEdit->hide();
        ShowSelected();
    });
    connect(p_lvRcp, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double-click toggles inclusion only where Include would be enabled, i.e. the pair has
        // a defined Tr.
        if (PreparePopup() && p_pmiMain_Incl->isEnabled())
            PairCommand(pcInclude);
    });
    connect(p_edTrcp, &QLineEdit::textChanged, this, [this] {
        const auto v = qvos::ParseDouble(p_edTrcp->Text());
        // OK enables only for text that parses to a nonzero number; zero and unparsable text keep
        // it disabled.
        p_bnTEd->setEnabled(!p_edTrcp->text().isEmpty() && v && *v != 0.0);
    });
    connect(p_bnTEd, &QPushButton::clicked, this, [this] { EndEdit(true); });
    connect(p_bnEsc, &QPushButton::clicked, this, [this] { EndEdit(false); });
    connect(p_bnWave, &QPushButton::clicked, this, [this] {
        // Failure of the wave choice or the build closes the window, while a cancelled choice
        // keeps the current list.
        p_bnHelp->setFocus();
        if (!ChooseWaveAndBuild())
            close();
    });
    connect(p_bnTXS, &QPushButton::clicked, this, [this] { WriteTxsFile(); });
    connect(p_bnView, &QPushButton::clicked, this, [this] { ViewTxsFile(); });
    const auto showHelp = [this] {
        p_bnHelp->setFocus();
        S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), kBromHelpContext);
    };
    connect(p_bnHelp, &QPushButton::clicked, this, showHelp);
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, showHelp);
}

void TDorvMainWin::Error(const std::string& text)
{
    MesBoxC(0, Handle(), text, "");
}

void TDorvMainWin::StartComposer()
{
    repaint();
    // The module's error text is logged when present; the user gets the short message, and the
    // window closes.
    if (!dm_.OpenSrtTable()) {
        if (!dm_.ErrorText().empty())
            qWarning("BROM: %s", dm_.ErrorText().c_str());
        Error(kTextOpenStorage);
        close();
        return;
    }
    if (!dm_.ReadSrtInfo()) {
        qWarning("BROM: %s", dm_.ErrorText().c_str());
        Error(kTextStorageInfo);
        close();
        return;
    }
    // Title and panel show only the file name; the tool tip carries the full path.
    const std::string name = std::filesystem::path(dm_.SrtName).filename().string();
    setWindowTitle(QString::fromStdString("TXS File Composer [" + name + "]"));
    p_panFile->setText(QString::fromStdString(name));
    p_panFile->setToolTip(QString::fromStdString(dm_.SrtName));
    repaint();
    started_ = true;
    if (!ChooseWaveAndBuild())
        close();
}

bool TDorvMainWin::ChooseWaveAndBuild()
{
    const int chosen = TWaveDlg::Run(dm_, this);
    repaint();
    // -1 (no head wave) and a failed build return false and the caller closes; 0 (cancel) returns
    // true with the list untouched.
    if (chosen == -1) {
        Error(kTextNoHeadWave);
        return false;
    }
    if (chosen == 0)
        return true;
    p_panWave->setText("Wave " + QString::number(dm_.Wave));
    if (!TListBuildDlg::Run(dm_, this))
        return false;
    FillList();
    p_lvRcp->setFocus();
    // Selecting row 0 fills the displays through itemSelectionChanged.
    SelectRow(0);
    // Enabled after any build; WriteTxsFile reports if nothing is included.
    p_bnTXS->setEnabled(true);
    return true;
}

void TDorvMainWin::FillList()
{
    p_lvRcp->clear();
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        // Items are added before FillRow, which looks its row up by index.
        p_lvRcp->addTopLevelItem(new QTreeWidgetItem);
        FillRow(static_cast<int>(i));
    }
    LV_FitColumns(p_lvRcp);
    // Column widths just changed, so the window width is worked out again.
    FitWidth(*this, p_lvRcp);
}

void TDorvMainWin::FillRow(int row)
{
    QTreeWidgetItem* item = p_lvRcp->topLevelItem(row);
    // Rows without an item or a pair are ignored.
    if (!item || row < 0 || row >= static_cast<int>(pairs_.size()))
        return;
    const TRcpPair& p = pairs_[static_cast<std::size_t>(row)];
    const auto time = [this](float t) {
        // Times of 0 and -1 show as empty cells.
        return t != 0.0f && t != -1.0f ? dm_.FormatValue('T', t) : std::string();
    };
    const std::string texts[] = {" " + std::to_string(p.curve1.source),
                                 dm_.FormatValue('X', p.curve1.Xs),
                                 time(p.curve1.Tother),
                                 std::to_string(p.curve2.source),
                                 dm_.FormatValue('X', p.curve2.Xs),
                                 p.curve2.Tother != 0.0f ? time(p.curve2.Tother) + "  " : "",
                                 p.TrDefined() ? dm_.FormatValue('T', p.Tr) : ""};
    for (int c = 0; c < 7; ++c)
        item->setText(c, QString::fromStdString(texts[c]));
    // Apply icon for included pairs, cancel icon for excluded.
    item->setIcon(0, style()->standardIcon(p.included ? QStyle::SP_DialogApplyButton
                                                      : QStyle::SP_DialogCancelButton));
}

int TDorvMainWin::SelectedRow() const
{
    const auto items = p_lvRcp->selectedItems();
    // -1 when nothing is selected.
    return items.isEmpty() ? -1 : p_lvRcp->indexOfTopLevelItem(items.front());
}

void TDorvMainWin::SelectRow(int row)
{
    if (QTreeWidgetItem* item = p_lvRcp->topLevelItem(row)) {
        p_lvRcp->setCurrentItem(item);
        item->setSelected(true);
    }
}

void TDorvMainWin::ShowSelected()
{
    const int row = SelectedRow();
    if (row < 0) {
        // A click beside the rows keeps the focused row chosen.
        if (QTreeWidgetItem* current = p_lvRcp->currentItem()) {
            current->setSelected(true);
            return;
        }
        p_lvRcp->setFocus();
        return;
    }
    const TRcpPair& p = pairs_[static_cast<std::size_t>(row)];
    p_edPnt1->setText(QString::number(p.curve1.points));
    p_edXmin1->setText(QString::fromStdString(dm_.FormatValue('X', p.curve1.Xfirst)));
    p_edXmax1->setText(QString::fromStdString(dm_.FormatValue('X', p.curve1.Xlast)));
    p_edPnt2->setText(QString::number(p.curve2.points));
    p_edXmin2->setText(QString::fromStdString(dm_.FormatValue('X', p.curve2.Xfirst)));
    p_edXmax2->setText(QString::fromStdString(dm_.FormatValue('X', p.curve2.Xlast)));
    // An error of -1 shows as empty.
    p_edErr->setText(p.Err == -1.0f ? QString()
                                    : QString::fromStdString(dm_.FormatValue('T', p.Err)));
    for (QLineEdit* e : {p_edPnt1, p_edXmin1, p_edXmax1, p_edPnt2, p_edXmin2, p_edXmax2, p_edErr})
        FitDisplay(e);
    // The displays may have grown, so the window width is worked out again.
    FitWidth(*this, p_lvRcp);
}

bool TDorvMainWin::PreparePopup()
{
    const int row = SelectedRow();
    if (pairs_.empty() || row < 0)
        return false;
    const TRcpPair& p = pairs_[static_cast<std::size_t>(row)];
    // Inclusion can change only with Tr defined; extrapolation is offered only while it is not.
    p_pmiMain_Incl->setEnabled(p.TrDefined());
    p_pmiMain_Incl->setChecked(p.included);
    p_pmiMain_Trcp->setEnabled(!p.TrDefined());
    return true;
}

void TDorvMainWin::PairCommand(int tag)
{
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(pairs_.size()))
        return;
    TRcpPair& p = pairs_[static_cast<std::size_t>(row)];
    switch (tag) {
    case pcInclude:
        // A pair without a reciprocal time has nothing to write.
        if (p.TrDefined()) {
            p.included = !p.included;
            FillRow(row);
        }
        break;
    case pcIncludeAll:
    case pcExcludeAll:
        // The module sets inclusion across the pairs, then every row is redrawn.
        dm_.SetIncludedForDefined(tag == pcIncludeAll);
        for (int i = 0; i < static_cast<int>(pairs_.size()); ++i)
            FillRow(i);
        break;
    case pcEdit:
        // The edit opens with the current Tr, or empty when none is defined.
        p_edTrcp->SetText(p.TrDefined() ? dm_.FormatValue('T', p.Tr) : std::string());
        p_panEdit->show();
        p_edTrcp->setFocus();
        break;
    case pcExtrapolateOne:
        if (dm_.ExtrapolateTr(p)) {
            FillRow(row);
            ShowSelected();
        }
        break;
    case pcExtrapolateAll:
        ExtrapolateAll();
        break;
    default:
        break;
    }
    // After every command the TXS button follows whether any pair is included.
    p_bnTXS->setEnabled(dm_.AnyIncluded());
}

void TDorvMainWin::ExtrapolateAll()
{
    int count = 0;
    {
        qvui::WaitCursor wait;
        // Only pairs without a defined Tr are tried, and each success is counted; the wait cursor
        // ends with this block, before the message box.
        for (TRcpPair& p : pairs_)
            if (!p.TrDefined() && dm_.ExtrapolateTr(p))
                ++count;
    }
    if (count > 0)
        MesBoxC(1, Handle(), FillText(kTextExtrapolated, count), "");
    else
        MesBoxC(1, Handle(), kTextAllDefined, "");
    for (int i = 0; i < static_cast<int>(pairs_.size()); ++i)
        FillRow(i);
    ShowSelected();
}

void TDorvMainWin::EndEdit(bool apply)
{
    // Only an open edit applies: it closes whenever the chosen row changes.
    const int row = SelectedRow();
    // Applies only with a row chosen and the panel still open.
    if (apply && row >= 0 && !p_panEdit->isHidden()) {
        // Unparsable text leaves Tr unchanged, but the panel still closes.
        if (const auto v = qvos::ParseDouble(p_edTrcp->Text())) {
            TDorvDM::SetTr(pairs_[static_cast<std::size_t>(row)], static_cast<float>(*v));
            FillRow(row);
            ShowSelected();
        }
    }
    p_panEdit->hide();
    p_lvRcp->setFocus();
}

void TDorvMainWin::WriteTxsFile()
{
    p_bnHelp->setFocus();
    const std::vector<std::string> lines = dm_.TxsLines();
    // A result of one line or none is reported as nothing included and nothing is written.
    if (lines.size() <= 1) {
        Error(kTextNothingIncluded);
        return;
    }
    // The first save offers the default name beside the SRT file, as the window says; later
    // ones the folder chosen last.
    const std::string suggested = saveFolder_.empty()
                                      ? dm_.DefaultTxsName()
                                      : (std::filesystem::path(saveFolder_) /
                                         std::filesystem::path(dm_.DefaultTxsName()).filename())
                                            .string();
    const auto chosen = qvos::AskPath("save", "Define or Select TXS File Name", suggested,
                                      "TXS files  (*.txs)|*.txs");
    if (!chosen)
        return;
    // The extension is forced, so "a.dat" becomes "a.txs" and "a" becomes "a.txs".
    const std::string path = std::filesystem::path(*chosen).replace_extension(".txs").string();
    // Remembered so the next save starts in this folder.
    saveFolder_ = std::filesystem::path(path).parent_path().string();
    repaint();
    std::string reason;
    // On failure the reason is logged and shown, and txsPath_ and View keep their previous state.
    if (!qvos::WriteTextLines(path, lines, true, &reason)) {
        qWarning("BROM: %s", reason.c_str());
        Error("Cannot write the TXS file " + path + ": " + reason);
        return;
    }
    // View opens the file saved last.
    txsPath_ = path;
    p_bnView->setEnabled(true);
}

void TDorvMainWin::ViewTxsFile()
{
    // An empty path and a failed open give the same message.
    if (txsPath_.empty() || !F_OpenAsciiDoc(txsPath_))
        Error(kTextOpenTxs);
}

void TDorvMainWin::closeEvent(QCloseEvent* e)
{
    published_.reset();
    e->accept();
}

} // namespace qvbrom
