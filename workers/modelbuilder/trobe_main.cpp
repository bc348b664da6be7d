/*
 * Shows the TX-curve list through a table model and lets the user choose the sample and each
 * curve's values from a context menu. The build runs on a ThdInverter thread. Loading starts from
 * the posted kMsgStartLoad, so it runs from the message loop after construction. Loading performs
 * the data module's start steps and builds the list under curves_.Lock. Build reports arrive
 * through CurveDone and BuildEnded, which post messages that Dispatch handles on the window's
 * thread. included_ tracks how many curves are included, and state_ keeps the last build's
 * outcome, which the menu uses to enable the log, file and viewer entries.
 */
#include "workers/modelbuilder/trobe_main.h"

#include "foundation/base/programs.h"
#include "foundation/base/shared_memory.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/messagebox/mesbox.h"
#include "platform/ui/hint_window.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/wait_cursor.h"
#include "workers/modelbuilder/trobe_dialogs.h"
#include "workers/modelbuilder/trobe_texts.h"
#include "workers/modelbuilder/vc_view_dlg.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

namespace
{
constexpr unsigned kHelpContext = 390;
constexpr int kMenuTags = 10;

// The format takes one int conversion; text longer than 255 characters is cut by snprintf.
std::string WithCount(const char* format, int n)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// Row images: an arrow away from the source, filled when the curve is in the sample.
QIcon RowIcon(bool included, bool rightOfSource)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = included ? QColor(0, 128, 0) : QColor(128, 128, 128);
    p.setPen(QPen(colour, 1.5));
    p.setBrush(included ? QBrush(colour) : QBrush(Qt::white));
    QPolygonF arrow;
    if (rightOfSource)
        arrow << QPointF(3, 3) << QPointF(13, 8) << QPointF(3, 13);
    else
        arrow << QPointF(13, 3) << QPointF(3, 8) << QPointF(13, 13);
    p.drawPolygon(arrow);
    return QIcon(pm);
}

// Uses the error_code overload, so a missing file or a failed removal is ignored without an
// exception.
void RemoveIfThere(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
} // namespace

// The curve list as the owner-data list view shows it.
class TTXCurveModel : public QAbstractTableModel
{
  public:
    // Icons are indexed as included × 2 + right-of-source, the same formula data() uses.
    TTXCurveModel(TCTXCurveList& curves, const TTrobeDM& dm, QObject* parent)
        : QAbstractTableModel(parent), curves_(curves), dm_(dm)
    {
        icons_[0] = RowIcon(false, false);
        icons_[1] = RowIcon(false, true);
        icons_[2] = RowIcon(true, false);
        icons_[3] = RowIcon(true, true);
    }
    // Returns rows_ rather than curves_.size(), so new rows show only after Reset.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 8;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        static const char* const captions[] = {"     SID",  "TX #",   "Points ", "[ Xmin   ",
                                               "Xmax ]   ", "Xvc   ", "Vo  ",    "R"};
        if (o != Qt::Horizontal || section < 0 || section >= 8)
            return {};
        if (role == Qt::DisplayRole)
            return captions[section];
        if (role == Qt::TextAlignmentRole)
            return int(Alignment(section));
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Guards against rows that Reset announced but the list no longer holds.
        if (!index.isValid() || index.row() >= static_cast<int>(curves_.size()))
            return {};
        const TCTXCurve& c = curves_[static_cast<std::size_t>(index.row())];
        if (role == Qt::DecorationRole && index.column() == 0)
            return icons_[(c.Included ? 2 : 0) + (c.Xmin >= c.Xs ? 1 : 0)];
        if (role == Qt::TextAlignmentRole)
            return int(Alignment(index.column()));
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return QString("  %1").arg(c.SID);
        case 1:
            return c.TXNumber;
        case 2:
            return c.Points;
        case 3:
            return QString::fromStdString(dm_.FormatValue('X', c.Xmin));
        case 4:
            return QString::fromStdString(dm_.FormatValue('X', c.Xmax));
        case 5:
            return QString::fromStdString(dm_.FormatValue('X', c.Xvc));
        case 6:
            // Vo 0 (undefined) is shown blank.
            return c.Vo <= 0.0f ? QString() : QString::fromStdString(dm_.FormatValue('V', c.Vo));
        default:
            return c.R;
        }
    }
    void Reset()
    {
        beginResetModel();
        rows_ = static_cast<int>(curves_.size());
        endResetModel();
    }
    // Signals that every cell changed, so flags and values edited in place are redrawn without a
    // reset.
    void Repaint() { emit dataChanged(index(0, 0), index(std::max(rows_ - 1, 0), 7)); }

  private:
    static Qt::Alignment Alignment(int column)
    {
        if (column == 0)
            return Qt::AlignLeft | Qt::AlignVCenter;
        if (column == 7)
            return Qt::AlignCenter;
        return Qt::AlignRight | Qt::AlignVCenter;
    }

    TCTXCurveList& curves_;
    const TTrobeDM& dm_;
    int rows_ = 0;
    QIcon icons_[4];
};

// Dispatch is bound to the window port before the handle is published through M_PublishHandle. The
// list and the progress sink are handed to dm_, and the start message is posted last, so loading
// waits for the message loop.
TTrobeMainWin::TTrobeMainWin(TTrobeDM& dm, QWidget* parent) : QMainWindow(parent), dm_(dm)
{
    setWindowTitle("Primary Model Builder");
    BuildForm();
    resize(538, 495);
    setMinimumSize(538, 495);
    setMaximumWidth(538);
    port_ = new qvui::WindowPort(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, 1);
    block_ = M_PublishHandle(SharedNames::kTrobeWinHandleBlock, Handle());
    published_ = block_ != nullptr;
    ShowIncluded();
    dm_.CurveList = &curves_;
    dm_.Progress = this;
    qvos::PostMessage(Handle(), kMsgStartLoad, 0, 0);
}

TTrobeMainWin::~TTrobeMainWin()
{
    // The thread is stopped and joined before dm_ loses CurveList and Progress, because the build
    // works on the same module and list.
    if (thread_) {
        thread_->Terminate();
        thread_->WaitFor();
    }
    dm_.Progress = nullptr;
    dm_.CurveList = nullptr;
}

qvos::WindowHandle TTrobeMainWin::Handle() const
{
    // Returns 0 until port_ exists.
    return port_ ? port_->handle() : 0;
}

void TTrobeMainWin::BuildForm()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);
    auto* top = new QLabel(
        "Primary model is built using a sample of diving wave TX-curves. The user has to define "
        "a sample as the default one, or including  curves  manually. The model built is stored "
        "in an ASCII file of the VC format. Use TX-curve list context menu for control. ",
        central);
    top->setWordWrap(true);
    top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    top->setMargin(6);
    outer->addWidget(top);

    auto* info = new QHBoxLayout;
    p_panSRT = new QLabel("SRT File", central);
    p_panSRT->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* wave = new QLabel("Wave ID = 0", central);
    wave->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    info->addWidget(p_panSRT, 1);
    info->addWidget(wave);
    outer->addLayout(info);

    model_ = new TTXCurveModel(curves_, dm_, this);
    p_lvTX = new QTableView(central);
    p_lvTX->setModel(model_);
    p_lvTX->setSelectionBehavior(QAbstractItemView::SelectRows);
    p_lvTX->setSelectionMode(QAbstractItemView::ExtendedSelection);
    p_lvTX->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p_lvTX->verticalHeader()->hide();
    p_lvTX->verticalHeader()->setDefaultSectionSize(20);
    p_lvTX->horizontalHeader()->setSectionsClickable(false);
    p_lvTX->setShowGrid(false);
    p_lvTX->setContextMenuPolicy(Qt::CustomContextMenu);
    // Column widths in model column order.
    const int widths[] = {75, 50, 60, 75, 75, 75, 65, 35};
    for (int c = 0; c < 8; ++c)
        p_lvTX->setColumnWidth(c, widths[c]);
    outer->addWidget(p_lvTX, 1);

    auto* counts = new QHBoxLayout;
    counts->addWidget(new QLabel("Total Number of TX-Curves:", central));
    p_labTotal = new QLabel("0", central);
    p_labTotal->setMinimumWidth(40);
    counts->addWidget(p_labTotal);
    counts->addSpacing(12);
    counts->addWidget(new QLabel("TX-cuve #", central));
    p_labIProc = new QLabel(central);
    p_labIProc->setMinimumWidth(40);
    counts->addWidget(p_labIProc);
    counts->addStretch();
    outer->addLayout(counts);

    auto* progress = new QHBoxLayout;
    p_pbarMain = new QProgressBar(central);
    p_pbarMain->setTextVisible(false);
    p_pbarMain->setRange(0, 1);
    p_pbarMain->setValue(0);
    progress->addWidget(p_pbarMain, 1);
    p_labIncl = new QLabel(central);
    p_labIncl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress->addWidget(p_labIncl);
    outer->addLayout(progress);

    auto* buttons = new QHBoxLayout;
    p_bnBuild = new QPushButton("Build", central);
    p_bnStop = new QPushButton("Stop", central);
    p_bnStop->setEnabled(false);
    p_bnHelp = new QPushButton("Help", central);
    p_bnAbout = new QPushButton("About...", central);
    for (QPushButton* b : {p_bnBuild, p_bnStop, p_bnHelp, p_bnAbout})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    setCentralWidget(central);
    setContextMenuPolicy(Qt::PreventContextMenu);

    // The caption index is the tag that Command and Enabled switch on.
    static const char* const captions[kMenuTags] = {"&Default TX-Curve Sample... ",
                                                    "&Select All",
                                                    "Select I&ncluded",
                                                    "Incl&ude Selected",
                                                    "&Exclude Selected",
                                                    "Edit  &Values of   Xvc, Vo, R",
                                                    "Edit &Build Parameters...",
                                                    "View &Log...",
                                                    "View VC &File...",
                                                    "View Velocity &Columns..."};
    p_pmMain = new QMenu(this);
    for (int tag = 0; tag < kMenuTags; ++tag) {
        QAction* a = p_pmMain->addAction(captions[tag]);
        // The tag rides on the action so that PopupMenu can ask Enabled for it.
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { Command(tag); });
        // Separators follow tags 0, 2, 4 and 6.
        if (tag == 0 || tag == 2 || tag == 4 || tag == 6)
            p_pmMain->addSeparator();
    }

    // The SRT file's path stays up long enough to be read.
    qvui::HintStyle srtHint;
    srtHint.hideMs = 20000;
    qvui::SetHintStyle(p_panSRT, srtHint);

    p_lvTX->viewport()->installEventFilter(this);
    connect(p_lvTX, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu(at); });
    connect(p_lvTX, &QAbstractItemView::doubleClicked, this, [this] { ToggleCurrent(); });
    connect(p_bnBuild, &QPushButton::clicked, this, [this] { Build(); });
    connect(p_bnStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(p_bnHelp, &QPushButton::clicked, this, [this] {
        p_labIncl->setFocus();
        S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), kHelpContext);
    });
    connect(p_bnAbout, &QPushButton::clicked, this, [this] { DisplayAboutDlg(this); });
}

bool TTrobeMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // A click on empty list space keeps the focused row selected.
    if (watched == p_lvTX->viewport() && e->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(e);
        const QModelIndex current = p_lvTX->currentIndex();
        if (me->button() == Qt::LeftButton &&
            !p_lvTX->indexAt(me->position().toPoint()).isValid() && current.isValid())
            p_lvTX->selectRow(current.row());
    }
    return QMainWindow::eventFilter(watched, e);
}

// Runs on the window's thread. For kMsgCurveInverted, wParam indexes the curve list and is checked
// before use, and lParam is the progress value.
std::int64_t TTrobeMainWin::Dispatch(const qvos::Message& m)
{
    switch (m.message) {
    case kMsgStartLoad:
        StartupLoad();
        break;
    case kMsgCurveInverted: {
        const auto index = static_cast<std::size_t>(m.wParam);
        if (index < curves_.size())
            p_labIProc->setText(QString::number(curves_[index].TXNumber));
        p_pbarMain->setValue(static_cast<int>(m.lParam));
        break;
    }
    case kMsgBuildEnded:
        EndOfBuild(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        break;
    default:
        break;
    }
    return 0;
}

void TTrobeMainWin::Error(const std::string& text)
{
    MesBoxC(0, Handle(), text, "");
}

// The first failing step stops the later ones and selects the message shown. The list is built
// under curves_.Lock. The wait dialog stays up at least WaitPauseMs. On failure the window shows
// the message and closes.
bool TTrobeMainWin::StartupLoad()
{
    // Once per window: the list is built on the empty list only.
    if (startTried_)
        return loaded_;
    startTried_ = true;
    const char* failure = nullptr;
    bool tooShort = false;
    {
        qvui::WaitCursor busy;
        if (!dm_.OpenSRTTable())
            failure = qvtrobe::kTextOpenSRT;
        else if (!dm_.ReadSRTInfo())
            failure = qvtrobe::kTextSRTInfo;
        else if (!dm_.CreateVCTable())
            failure = qvtrobe::kTextVCTable;
        if (!failure) {
            const std::string name = std::filesystem::path(dm_.SRTName).filename().string();
            setWindowTitle(QString::fromStdString("Primary Model Builder [" + name + "]"));
            p_panSRT->setToolTip(QString::fromStdString(dm_.SRTName));
            auto* wait = new TWaitDlg(this);
            wait->show();
            wait->repaint();
            // LineProgress adds one per line, so the range is the line count, with at least 1 so
            // the range is never empty.
            p_pbarMain->setRange(0, std::max(dm_.LineCount, 1));
            p_pbarMain->setValue(0);
            bool built = false;
            {
                const std::lock_guard lock(curves_.Lock);
                built = dm_.BuildTXCurveList(tooShort);
            }
            if (WaitPauseMs > 0) {
                QEventLoop pause;
                QTimer::singleShot(WaitPauseMs, &pause, &QEventLoop::quit);
                // User input is excluded, so clicks during the pause are not processed.
                pause.exec(QEventLoop::ExcludeUserInputEvents);
            }
            wait->close();
            p_labIProc->clear();
            // An empty list counts as a failure even when the build step itself succeeded.
            if (!built || curves_.empty())
                failure = qvtrobe::kTextNoList;
        }
    }
    if (failure) {
        MesBoxC(1, Handle(), failure, "");
        close();
        return false;
    }
    // The reset makes rowCount catch up with the list just built.
    model_->Reset();
    p_labTotal->setText(QString::number(curves_.size()));
    if (tooShort)
        MesBoxC(1, Handle(), qvtrobe::kTextTooShort, "");
    loaded_ = true;
    p_pbarMain->setValue(0);
    return true;
}

// Called inside BuildTXCurveList while StartupLoad holds the thread, so repaint() paints at once
// instead of waiting for the event loop.
void TTrobeMainWin::LineProgress(int lineNumber)
{
    p_labIProc->setText(QString::number(lineNumber));
    p_labIProc->repaint();
    p_pbarMain->setValue(p_pbarMain->value() + 1);
}

// Posting hands the update to Dispatch, which runs on the window's thread.
void TTrobeMainWin::CurveDone(int index, int handled)
{
    qvos::PostMessage(Handle(), kMsgCurveInverted, static_cast<std::uint64_t>(index),
                      static_cast<std::uint64_t>(handled));
}

void TTrobeMainWin::BuildEnded(int result, int columns)
{
    qvos::PostMessage(Handle(), kMsgBuildEnded, static_cast<std::uint64_t>(result),
                      static_cast<std::uint64_t>(columns));
}

void TTrobeMainWin::ShowIncluded()
{
    p_labIncl->setText(QString::fromStdString(WithCount(qvtrobe::kTextIncluded, included_)));
}

void TTrobeMainWin::RepaintList()
{
    model_->Repaint();
    p_lvTX->viewport()->update();
}

// state_ 1 follows a build that left columns, 2 a file error or a stop with none, and 3 an empty
// or unknown result. The log can be opened after 1 or 3; the VC file and the viewer only after 1.
bool TTrobeMainWin::Enabled(int tag) const
{
    const bool selected = p_lvTX->selectionModel()->hasSelection();
    switch (tag) {
    case 0:
    case 1:
        return true;
    case 2:
        return included_ > 0;
    case 3:
    case 4:
    case 5:
    case 6:
        return selected;
    case 7:
        return state_ == 1 || state_ == 3;
    case 8:
    case 9:
        return state_ == 1;
    default:
        return false;
    }
}

void TTrobeMainWin::PopupMenu(const QPoint& at)
{
    // No menu appears before the list exists or while a build runs.
    if (!loaded_ || running_)
        return;
    for (QAction* a : p_pmMain->actions())
        if (!a->isSeparator())
            a->setEnabled(Enabled(a->data().toInt()));
    p_pmMain->popup(p_lvTX->viewport()->mapToGlobal(at));
}

void TTrobeMainWin::Command(int tag)
{
    auto selectedRows = [this] {
        std::set<int> rows;
        for (const QModelIndex& i : p_lvTX->selectionModel()->selectedRows())
            rows.insert(i.row());
        return rows;
    };
    switch (tag) {
    case 0: {
        {
            const std::lock_guard lock(curves_.Lock);
            // included_ is taken from the count SetDefaultSample returns.
            included_ = curves_.SetDefaultSample();
        }
        RepaintList();
        ShowIncluded();
        break;
    }
    case 1:
        p_lvTX->selectAll();
        break;
    // Changes only the selection, not any flag.
    case 2: {
        QItemSelection selection;
        for (std::size_t i = 0; i < curves_.size(); ++i)
            if (curves_[i].Included)
                selection.select(model_->index(int(i), 0), model_->index(int(i), 7));
        p_lvTX->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        break;
    }
    case 3:
    case 4: {
        {
            const std::lock_guard lock(curves_.Lock);
            for (const int row : selectedRows())
                curves_[static_cast<std::size_t>(row)].Included = tag == 3;
            // The count is recomputed rather than adjusted per row, because a selected row may
            // already hold the flag.
            included_ = curves_.CountIncluded();
        }
        RepaintList();
        ShowIncluded();
        break;
    }
    case 5:
        EditValues();
        break;
    case 6:
        TBuildPrmDlg::Execute(this, dm_, info_);
        break;
    case 7:
        if (!F_OpenAsciiDoc(BuildLogName(info_.VCFileName)))
            Error(qvtrobe::kTextLogOpen);
        break;
    case 8:
        if (!F_OpenAsciiDoc(info_.VCFileName))
            Error(qvtrobe::kTextVCOpen);
        break;
    case 9:
        ShowViewer();
        break;
    default:
        break;
    }
}

// The lowest selected row supplies the dialog's starting values. percent is Xvc's rounded position
// within [Xmin, Xmax]: 100, 155 and 127.5 give 50. The mask bits 1, 2 and 4 apply Xvc, Vo and R to
// every selected row, and Xvc uses each curve's own span, so 25 on [0, 200] gives 50.
void TTrobeMainWin::EditValues()
{
    std::set<int> rows;
    for (const QModelIndex& i : p_lvTX->selectionModel()->selectedRows())
        rows.insert(i.row());
    if (rows.empty())
        return;
    const TCTXCurve& first = curves_[static_cast<std::size_t>(*rows.begin())];
    const float span = first.Xmax - first.Xmin;
    // A curve whose receivers share one x has no span: its column stands midway.
    int percent =
        span != 0.0f ? static_cast<int>(std::trunc((first.Xvc - first.Xmin) * 100.0f / span + 0.5f))
                     : 50;
    float vo = first.Vo;
    int r = first.R;
    const int mask = DisplayVCIniDlg(this, dm_, percent, vo, r);
    // A mask of 0 leaves every curve unchanged.
    if (mask == 0)
        return;
    {
        qvui::WaitCursor busy;
        const std::lock_guard lock(curves_.Lock);
        for (const int row : rows) {
            TCTXCurve& c = curves_[static_cast<std::size_t>(row)];
            if (mask & 1)
                c.Xvc = c.Xmin + (c.Xmax - c.Xmin) * static_cast<float>(percent) * 0.01f;
            if (mask & 2)
                c.Vo = vo;
            if (mask & 4)
                c.R = r;
        }
    }
    RepaintList();
}

// A double click toggles only the lowest selected row, and included_ moves by one instead of being
// recounted.
void TTrobeMainWin::ToggleCurrent()
{
    const QModelIndexList rows = p_lvTX->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    int row = rows.front().row();
    for (const QModelIndex& i : rows)
        row = std::min(row, i.row());
    {
        const std::lock_guard lock(curves_.Lock);
        included_ += curves_.ToggleInclude(static_cast<std::size_t>(row)) ? 1 : -1;
    }
    RepaintList();
    ShowIncluded();
}

void TTrobeMainWin::Build()
{
    const char* refusal = nullptr;
    int badRow = -1;
    // Checks run in order and the first one to fail gives the message; FindBadVo is reached only
    // when the earlier checks pass, and its row is selected and scrolled into view.
    if (included_ == 0)
        refusal = qvtrobe::kTextNoCurve;
    else if (info_.Vmax == 0.0f)
        refusal = qvtrobe::kTextNoVmax;
    else if (info_.VCFileName.empty())
        refusal = qvtrobe::kTextNoFile;
    else if ((badRow = curves_.FindBadVo(info_.Vmax)) >= 0)
        refusal = qvtrobe::kTextBadVo;
    if (refusal) {
        if (badRow >= 0) {
            p_lvTX->clearSelection();
            p_lvTX->selectRow(badRow);
            p_lvTX->scrollTo(model_->index(badRow, 0));
        }
        Error(refusal);
        p_lvTX->setFocus();
        return;
    }
    CloseViewer();
    p_pbarMain->setRange(0, included_);
    p_pbarMain->setValue(0);
    running_ = true;
    p_bnBuild->setEnabled(false);
    p_bnStop->setEnabled(true);
    // The window is passed as the thread's report sink, so progress and the end come back through
    // CurveDone and BuildEnded.
    thread_ = std::make_unique<ThdInverter>(dm_, curves_, static_cast<TrobeBuildReport&>(*this));
    thread_->SetParams(info_);
    thread_->Resume();
}

void TTrobeMainWin::Stop()
{
    // Only asks the thread to stop; the end arrives later as kMsgBuildEnded.
    if (thread_)
        thread_->Terminate();
}

void TTrobeMainWin::EndOfBuild(int result, int columns)
{
    // A build ended by closing the window has been handled there.
    if (!running_)
        return;
    if (thread_) {
        // The thread is joined before it is destroyed.
        thread_->WaitFor();
        thread_.reset();
    }
    int kind = 0;
    std::string text;
    switch (result) {
    case kBuildDone:
        kind = 1;
        text = WithCount(qvtrobe::kTextBuildDone, columns);
        state_ = 1;
        break;
    // A file error deletes both the VC file and its log; an empty build deletes only the VC file.
    case kBuildFileError:
        text = qvtrobe::kTextBuildFileError;
        state_ = 2;
        RemoveIfThere(info_.VCFileName);
        RemoveIfThere(BuildLogName(info_.VCFileName));
        break;
    case kBuildStopped:
        text = WithCount(qvtrobe::kTextBuildStopped, columns);
        // A stopped build that left columns counts as done, so its file and viewer stay available.
        state_ = columns > 0 ? 1 : 2;
        break;
    case kBuildNothing:
        text = qvtrobe::kTextBuildNothing;
        state_ = 3;
        RemoveIfThere(info_.VCFileName);
        break;
    default:
        text = WithCount(qvtrobe::kTextBuildUnknown, columns);
        state_ = columns > 0 ? 1 : 3;
        break;
    }
    MesBoxC(kind, Handle(), text, "");
    running_ = false;
    p_bnBuild->setEnabled(true);
    p_bnStop->setEnabled(false);
    p_pbarMain->setValue(0);
}

void TTrobeMainWin::ShowViewer()
{
    // Only one viewer is kept; its VCFileName is set only when it is created.
    if (viewer_) {
        viewer_->show();
        viewer_->raise();
        viewer_->activateWindow();
        return;
    }
    viewer_ = new TVCviewDlg(this, dm_);
    viewer_->VCFileName = info_.VCFileName;
    viewer_->show();
}

void TTrobeMainWin::CloseViewer()
{
    if (!viewer_)
        return;
    viewer_->hide();
    delete viewer_;
    viewer_ = nullptr;
}

void TTrobeMainWin::closeEvent(QCloseEvent* e)
{
    // A running build is asked to stop and ends after its current curve; the list and the
    // data module must outlive it.
    if (thread_) {
        thread_->Terminate();
        thread_->WaitFor();
        thread_.reset();
        running_ = false;
    }
    CloseViewer();
    // Releases the block returned by M_PublishHandle before the window closes.
    block_.reset();
    e->accept();
}
