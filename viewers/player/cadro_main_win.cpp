/*
 * The forward-problem player's main window, built on the grid viewer base: it adds a tool panel of
 * wave and source lists, a time readout, play buttons and a rate slider, and overlays recorded
 * wavefronts (eik_) on the grid drawing. Small adapters turn two Qt timers, a single-shot waiter
 * and the platform beep into the timing and tone interfaces that TCadroPlayer drives. The player
 * calls back through the view methods (NextArrival, ShowFlash, ShowSettled, AdvanceTrack and
 * others), which read the data module's video and draw into the main image. LoadData fills the
 * lists from the video before the first track is chosen, and UpdateMenus keeps every control in
 * step with the player's playing and paused state. A test control can start, pause and abort play,
 * read progress and switch the timers to manual stepping.
 */
#include "viewers/player/cadro_main_win.h"

#include "foundation/components/mem_image.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "outside/controls/controls.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/vcl_types.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/player/cadro_dm.h"
#include "viewers/player/cadro_prms.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Kinds passed to MesBoxC: kMbError for plain error messages, kMbConfirm for the keep-record
// question in BeforeClose, whose answer 1 means keep.
constexpr int kMbError = 0;
constexpr int kMbConfirm = 3;

// The action is owned by owner through its Qt parent; the tag is the number that PlayerCommand or
// p_mmiWin_Click switches on, and 0 marks items with their own handler.
QAction* MenuItem(QWidget* owner, const char* name, const char* text, int tag)
{
    auto* a = new QAction(QString::fromUtf8(text), owner);
    a->setObjectName(name);
    SetTag(a, tag);
    return a;
}

// Tags 10 to 13 are the same numbers PlayerCommand switches on, so buttons, popup items and test
// actions share one command path.
QToolButton* PlayerButton(QWidget* parent, const char* name, const char* hint, int tag,
                          QStyle::StandardPixmap icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setAutoRaise(true);
    SetTag(b, tag);
    return b;
}

// Matches the menu text exactly, ampersand included; returns null when the base built no such
// menu, so every caller checks the result.
QMenu* MenuTitled(QMenuBar* bar, const char* title)
{
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

// Parses the trimmed current text, so " 3 " gives 3; an empty combo or text that is not an integer
// gives no value.
std::optional<int> ComboValue(const QComboBox* combo)
{
    return qvos::ParseInt32(qvos::Trim(combo->currentText().toStdString()));
}

} // namespace

// ---- The player's timing on Qt ----

class TCadroMainWin::QtTimer : public TCadroTimer
{
  public:
    // Keeps the player's wish (enabled_) apart from whether the QTimer really runs, so manual mode
    // can hold the timer still while Enabled() still answers as the player set it.
    explicit QtTimer(QTimer* timer) : timer_(timer) {}
    void SetEnabled(bool on) override
    {
        enabled_ = on;
        // The QTimer runs only when enabled and not manual; in manual mode a test steps the player
        // by hand.
        if (on && !manual_)
            timer_->start();
        else
            timer_->stop();
    }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int ms) override { timer_->setInterval(ms); }
    int Interval() const override { return timer_->interval(); }
    // Reapplies the stored enabled state, so leaving manual mode restarts a timer the player had
    // enabled.
    void SetManual(bool on)
    {
        manual_ = on;
        SetEnabled(enabled_);
    }

  private:
    QTimer* timer_;
    bool enabled_ = false;
    bool manual_ = false;
};

// Blocking wait for flashes plus a single shot that calls the player's DelayElapsed; armed_
// records a pending shot even in manual mode, where the QTimer is never started, so FireTrackDelay
// can deliver it.
class TCadroMainWin::Waiter : public TCadroWaiter
{
  public:
    explicit Waiter(TCadroMainWin* window) : shot_(window)
    {
        shot_.setSingleShot(true);
        QObject::connect(&shot_, &QTimer::timeout, window,
                         [window] { window->Player().DelayElapsed(); });
    }
    // The flash is short: the window is not to answer anything in between.
    void Wait(int ms) override
    {
        // Sleeps on the GUI thread, so no events are handled during the wait; manual mode skips
        // the wait.
        if (!manual_)
            QThread::msleep(static_cast<unsigned long>(ms));
    }
    void StartSingleShot(int ms) override
    {
        armed_ = true;
        // A negative wait is clamped, so -5 ms becomes 0 and the shot fires on the next pass of
        // the event loop.
        if (!manual_)
            shot_.start(std::max(ms, 0));
    }
    void CancelSingleShot() override
    {
        armed_ = false;
        shot_.stop();
    }
    bool Armed() const { return armed_; }
    // Only disarms and stops; the caller then calls DelayElapsed itself, so the player hears the
    // delay once.
    void Fire()
    {
        armed_ = false;
        shot_.stop();
    }
    // Set by SetManualTiming together with both timers' manual mode.
    bool manual_ = false;

  private:
    QTimer shot_;
    bool armed_ = false;
};

class TCadroMainWin::Tone : public TCadroTone
{
  public:
    // The platform has one plain tone; the pitch and length stay the player's.
    void Sound(int, int) override { qvos::Beep(); }
};

// ---- Construction ----

TCadroMainWin::TCadroMainWin(TCadroDM& dm, TCModuleSession& session, QWidget* parent)
    : TGridBaseWin(dm, session, parent), cadroDm_(dm)
{
    // BuildPlayerComponents must run first because it creates p_tmClock and p_tmDelay, which the
    // adapters wrap; the player needs all four adapters and Arrivals; ConnectPlayer comes last
    // since its lambdas call player_.
    BuildPlayerComponents();
    clock_ = std::make_unique<QtTimer>(p_tmClock);
    delay_ = std::make_unique<QtTimer>(p_tmDelay);
    waiter_ = std::make_unique<Waiter>(this);
    tone_ = std::make_unique<Tone>();
    player_ = std::make_unique<TCadroPlayer>(*this, *clock_, *delay_, *waiter_, *tone_, Arrivals);
    ConnectPlayer();
}

TCadroMainWin::~TCadroMainWin()
{
    // Stops both timers so they send no more timeouts into the player while the window is taken
    // down.
    p_tmClock->stop();
    p_tmDelay->stop();
}

// Takes the base's drawing area out and puts it back in a host row, to the right of a fixed tool
// panel that gets the remaining width's stretch.
void TCadroMainWin::BuildPlayerComponents()
{
    // The tool panel stands left of the drawing area.
    QWidget* draw = takeCentralWidget();
    auto* host = new QWidget(this);
    host->setObjectName("p_panToolBase");
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    p_panTool = new QWidget(host);
    p_panTool->setObjectName("p_panTool");
    // StrongFocus lets the slider and combo handlers hand keyboard focus back to this panel.
    p_panTool->setFixedWidth(132);
    p_panTool->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(p_panTool);
    row->addWidget(draw, 1);
    setCentralWidget(host);

    auto* tool = new QVBoxLayout(p_panTool);
    tool->addWidget(new QLabel("Wave  ID", p_panTool));
    p_cbWave = new QComboBox(p_panTool);
    p_cbWave->setObjectName("p_cbWave");
    tool->addWidget(p_cbWave);
    tool->addWidget(new QLabel("Source ID", p_panTool));
    p_cbSrc = new QComboBox(p_panTool);
    p_cbSrc->setObjectName("p_cbSrc");
    tool->addWidget(p_cbSrc);

    p_panTime = new QWidget(p_panTool);
    p_panTime->setObjectName("p_panTime");
    // "short|long": the short hint over the panel, the long one on the status bar.
    p_panTime->setToolTip("Time");
    p_panTime->setStatusTip("Wave propagation time");
    auto* time = new QVBoxLayout(p_panTime);
    time->addWidget(new QLabel("Time", p_panTime));
    p_labTime = new QLabel(p_panTime);
    p_labTime->setObjectName("p_labTime");
    p_labTime->setFrameShape(QFrame::Panel);
    p_labTime->setFrameShadow(QFrame::Sunken);
    time->addWidget(p_labTime);
    time->addWidget(new QLabel("of eikonal T(X, Z)", p_panTime));
    tool->addWidget(p_panTime);

    auto* buttons = new QHBoxLayout;
    p_bnPlay = PlayerButton(p_panTool, "p_bnPlay", "Play", 10, QStyle::SP_MediaPlay);
    p_bnPause = PlayerButton(p_panTool, "p_bnPause", "Pause", 11, QStyle::SP_MediaPause);
    // Pause is checkable; its checked state is set from the player in UpdateMenus, not left to the
    // click.
    p_bnPause->setCheckable(true);
    p_bnRwnd = PlayerButton(p_panTool, "p_bnRwnd", "Rewind", 12, QStyle::SP_MediaSkipBackward);
    p_bnStop = PlayerButton(p_panTool, "p_bnStop", "Stop", 13, QStyle::SP_MediaStop);
    for (QToolButton* b : {p_bnPlay, p_bnPause, p_bnRwnd, p_bnStop})
        buttons->addWidget(b);
    tool->addLayout(buttons);

    // Position 0 is the longest wait per arrival: the slow end stands on the left.
    auto* rate = new QHBoxLayout;
    rate->addWidget(new QLabel("Slow", p_panTool));
    mp_trkRate = new QSlider(Qt::Horizontal, p_panTool);
    mp_trkRate->setObjectName("mp_trkRate");
    // The slider's position goes straight to the player's SetRate, from 0 up to kRatePositions,
    // starting at kStartRate.
    mp_trkRate->setRange(0, TCadroPlayer::kRatePositions);
    mp_trkRate->setValue(kStartRate);
    rate->addWidget(mp_trkRate);
    rate->addWidget(new QLabel("Fast", p_panTool));
    tool->addLayout(rate);
    tool->addStretch(1);

    // Both timers are children of the window; the delay timer's interval is later set from the
    // player settings.
    p_tmClock = new QTimer(this);
    p_tmClock->setObjectName("p_tmClock");
    p_tmClock->setInterval(TCadroPlayer::kStartInterval);
    p_tmDelay = new QTimer(this);
    p_tmDelay->setObjectName("p_tmDelay");
    p_tmDelay->setInterval(TCadroPlayer::kDefaultDelayTimer);

    // Menus: no file commands or tool bar; the player's settings, export and window items.
    p_tbarMain->hide();
    // The toggle is disabled so the user cannot show the hidden tool bar again from its context
    // menu.
    p_tbarMain->toggleViewAction()->setEnabled(false);
    QMenuBar* bar = menuBar();
    if (QMenu* file = MenuTitled(bar, "&File"))
        file->menuAction()->setVisible(false);
    p_mmiView_XZV->setVisible(false);
    p_mmiSet_Play = MenuItem(this, "p_mmiSet_Play", "&Player Settings...", 0);
    p_mmiSet_Expt = MenuItem(this, "p_mmiSet_Expt", "ASCII Export...", 0);
    p_mmiSet_Expt->setStatusTip("Exports eikonal to DAT file for building map");
    if (QMenu* settings = MenuTitled(bar, "&Settings")) {
        settings->addAction(p_mmiSet_Play);
        settings->addSeparator();
        settings->addAction(p_mmiSet_Expt);
    }
    p_mmWin = new QMenu("&Window", this);
    p_mmWin->setObjectName("p_mmWin");
    // Tags 50 to 53 are what p_mmiWin_Click switches on.
    p_mmiWin_Max = MenuItem(this, "p_mmiWin_Max", "&Maximaize Window", 50);
    p_mmiWin_Norm = MenuItem(this, "p_mmiWin_Norm", "&Set Normal Size", 51);
    p_mmiWin_Min = MenuItem(this, "p_mmiWin_Min", "Minimize &Application", 52);
    p_mmiWin_Exit = MenuItem(this, "p_mmiWin_Exit", "E&xit...", 53);
    p_mmWin->addActions({p_mmiWin_Max, p_mmiWin_Norm, p_mmiWin_Min, p_mmiWin_Exit});
    // The Window menu goes just before Help when the base has one, otherwise at the end of the
    // bar.
    if (QMenu* help = MenuTitled(bar, "&Help"))
        bar->insertMenu(help->menuAction(), p_mmWin);
    else
        bar->addMenu(p_mmWin);
    p_mmiHelp_Topic->setText("&Forward Problem Player...");

    // Nothing is selected here: a double click on the model does nothing.
    disconnect(p_imgMain, &TMemImage::OnDblClick, this, &TGridBaseWin::p_imgMainDblClick);

    // Popups: no selection; the player's commands on the grid popup.
    const auto rbItems = p_pmRBgd->actions();
    // Hides the item just above the sub-selection item in the popup, when there is one above it.
    for (int i = 0; i < rbItems.size(); ++i)
        if (rbItems[i] == p_pmiRB_SelSub && i > 0)
            rbItems[i - 1]->setVisible(false);
    for (QAction* a : {p_pmiRB_SelSub, p_pmiRB_SelHor, p_pmiRB_SelVer})
        a->setVisible(false);
    for (QAction* a : {p_pmiGrid_SelCell, p_pmiGrid_SelRow, p_pmiGrid_SelCol, p_pmiGrid_SelLayer,
                       p_pmiGrid_SelAll})
        a->setVisible(false);
    // The base's separators only framed the selection items.
    for (QAction* a : p_pmGrid->actions())
        if (a->isSeparator())
            a->setVisible(false);
    // The popup's play items reuse the button tags 10, 11 and 13, so both reach PlayerCommand
    // alike.
    p_pmiGrid_Play = MenuItem(this, "p_pmiGrid_Play", "&Play", 10);
    p_pmiGrid_Pause = MenuItem(this, "p_pmiGrid_Pause", "P&ause", 11);
    p_pmiGrid_Pause->setCheckable(true);
    p_pmiGrid_Stop = MenuItem(this, "p_pmiGrid_Stop", "&Stop", 13);
    p_pmiGrid_PSet = MenuItem(this, "p_pmiGrid_PSet", "&Player Settings...", 0);
    p_pmGrid->addActions({p_pmiGrid_Play, p_pmiGrid_Pause, p_pmiGrid_Stop});
    p_pmGrid->addSeparator();
    p_pmGrid->addAction(p_pmiGrid_PSet);
}

void TCadroMainWin::ConnectPlayer()
{
    for (QToolButton* b : {p_bnPlay, p_bnPause, p_bnRwnd, p_bnStop})
        connect(b, &QToolButton::clicked, this, [this, b] { PlayerCommand(Tag(b)); });
    for (QAction* a : {p_pmiGrid_Play, p_pmiGrid_Pause, p_pmiGrid_Stop})
        connect(a, &QAction::triggered, this, [this, a] { PlayerCommand(Tag(a)); });
    // The clock drives arrival steps and the delay timer the pause between steps; both call only
    // into the player.
    connect(p_tmClock, &QTimer::timeout, this, [this] { player_->ClockTick(); });
    connect(p_tmDelay, &QTimer::timeout, this, [this] { player_->DelayTick(); });
    connect(mp_trkRate, &QSlider::valueChanged, this, [this](int position) {
        // Focus moves off the slider to the panel before the rate changes.
        p_panTool->setFocus();
        player_->SetRate(position);
    });
    // The source list depends on the wave, so it is reloaded before the track is chosen without
    // rewinding, then controls are refreshed.
    connect(p_cbWave, &QComboBox::activated, this, [this] {
        p_panTool->setFocus();
        ReloadSources();
        SelectTrackFromCombos(false);
        UpdateControls();
    });
    connect(p_cbSrc, &QComboBox::activated, this, [this] {
        p_panTool->setFocus();
        SelectTrackFromCombos(false);
        UpdateControls();
    });
    connect(p_mmiSet_Play, &QAction::triggered, this, [this] { p_mmiSet_PlayClick(); });
    connect(p_pmiGrid_PSet, &QAction::triggered, this, [this] { p_mmiSet_PlayClick(); });
    connect(p_mmiSet_Expt, &QAction::triggered, this, [this] { p_mmiSet_ExptClick(); });
    for (QAction* a : {p_mmiWin_Max, p_mmiWin_Norm, p_mmiWin_Min, p_mmiWin_Exit})
        connect(a, &QAction::triggered, this, [this, a] { p_mmiWin_Click(Tag(a)); });

    // The help topic of this window is its own, from the menu, the button and F1.
    auto topic = [this] { p_ApEventHelp(0, kHelpContext); };
    // Every handler the base connected from these actions to this window is removed first, so only
    // the player's help topic opens.
    for (QAction* a : {p_mmiHelp_Topic, p_bnHelpTopic}) {
        disconnect(a, &QAction::triggered, this, nullptr);
        connect(a, &QAction::triggered, this, topic);
    }
    // The F1 shortcut is found among the window's children and given the same topic.
    for (QShortcut* s : findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(QKeySequence::HelpContents)) {
            disconnect(s, &QShortcut::activated, this, nullptr);
            connect(s, &QShortcut::activated, this, topic);
        }
    }
}

// ---- Identity and start-up ----

TMavDM* TCadroMainWin::GetDM()
{
    // Returns the player's data module so the base works on the same object that holds the video.
    return &cadroDm_;
}

// Fills the base's application info, then replaces the fields that identify this player.
void TCadroMainWin::SetAppInfo()
{
    TGridBaseWin::SetAppInfo();
    AppInfo.ProgId = 225;
    AppInfo.Name = "Forward Problem Player";
    AppInfo.Acronym = "CADRO";
    AppInfo.ModelFromNode = 0;
    AppInfo.LoadMask = 1;
    AppInfo.AuxMask = 0;
}

// Gives the texts for the player's own string ids and leaves every other id to the base.
std::string TCadroMainWin::LoadStr(int id) const
{
    switch (id) {
    case sidWaveList:
        return "Error extracting wave list.";
    case sidSourceList:
        return "Error extracting source list.";
    case sidTrack:
        return "Cannot set required track.";
    case sidVideoOpen:
        return "Error opening video database.";
    case sidLaunch:
        return "Error launching Quorvel-RZ module.";
    case sidKeepVideo:
        return "Do you wish to keep video record?";
    default:
        return TGridBaseWin::LoadStr(id);
    }
}

// The delay read from the settings file goes to the player at once.
void TCadroMainWin::LoadCommonSettings(qvset::IniFile& ini)
{
    cadro::LoadPlayerSettings(ini, PlayerPrm);
    player_->SetDelay(PlayerPrm.Delay);
}

// Returns 0 on success or the string id of the step that failed, with the video's reason stored by
// SetLoadReason; a node without a video record stops at the first step with sidVideoOpen.
int TCadroMainWin::LoadData()
{
    TCadroVideo& video = cadroDm_.Video;
    if (!video.OpenVideo(Project.NodeDir)) {
        SetLoadReason(video.Reason());
        return sidVideoOpen;
    }
    std::vector<std::string> list;
    if (!video.GetWaveList(list)) {
        SetLoadReason(video.Reason());
        return sidWaveList;
    }
    p_cbWave->clear();
    for (const std::string& s : list)
        p_cbWave->addItem(QString::fromStdString(s));
    p_cbWave->setCurrentIndex(0);
    // The source list belongs to the first wave; a wave text that is not a number asks for wave 0.
    if (!video.GetSourceList(list, ComboValue(p_cbWave).value_or(0))) {
        SetLoadReason(video.Reason());
        return sidSourceList;
    }
    p_cbSrc->clear();
    for (const std::string& s : list)
        p_cbSrc->addItem(QString::fromStdString(s));
    p_cbSrc->setCurrentIndex(0);
    // A track that cannot be selected shows nothing; the user may choose another.
    video.SelectTrack({ComboValue(p_cbWave).value_or(0), ComboValue(p_cbSrc).value_or(0)},
                      Project.GetObsrvDir());
    return 0;
}

void TCadroMainWin::AfterDataLoad()
{
    // One arrival slot per grid node: a 10 by 20 grid gives 200 slots.
    const TPoint size = Model.GetGridSize();
    Arrivals.Resize(size.x * size.y);
}

void TCadroMainWin::InitDrawing()
{
    // A spacing of 0 is replaced by 3 before the base's drawing setup reads it.
    if (GridManager().Space == 0)
        GridManager().Space = 3;
    TGridBaseWin::InitDrawing();
    eik_.Init(p_imgMain->GetMemCanvas(), &Model);
    // eikReady_ becomes true only if the wave clip could be set; the parameters are applied either
    // way.
    try {
        eik_.SetIniClip(GridPlotter().GetIClip());
        eikReady_ = true;
    } catch (const BasePlotError& e) {
        ShowPlotError("The wave fronts cannot be drawn.", e);
    }
    eik_.SetParams(PlayerPrm);
}

// ---- Drawing ----

void TCadroMainWin::Redraw(int parts, int flag)
{
    // vsNoRedraw is set by ScrollView to hold back the base's own redraw.
    if (ViewState[vsNoRedraw])
        return;
    qvui::WaitCursor busy;
    try {
        Render(parts, flag);
        // The source marker is drawn only while a track is selected.
        if (cadroDm_.Video.CurrentTrack())
            GridPlotter().DrawShapedPnt(cadroDm_.Video.SourcePos(), shTriangleOnTip, 11, 0xB7B7FF,
                                        0x000080);
        if (eikReady_) {
            // On a full clear the wavefront pad is resized before every front is drawn again.
            if (parts & rpClearMain)
                eik_.SizeDrawingPad(nullptr);
            eik_.DrawAll();
        }
    } catch (const BasePlotError& e) {
        ShowPlotError("The view cannot be drawn.", e);
    }
    // Runs after the try block, so the memory image reaches the screen even when drawing fails.
    p_imgMain->ShowMem();
}

BCFRect TCadroMainWin::ZoomIn(int kind)
{
    // The wavefront layer zooms by the same rectangle as the grid, keeping the two aligned.
    const BCFRect r = TGridBaseWin::ZoomIn(kind);
    if (eikReady_)
        eik_.IncZoom(r);
    return r;
}

void TCadroMainWin::ZoomOut(bool oneStep)
{
    TGridBaseWin::ZoomOut(oneStep);
    if (!eikReady_)
        return;
    if (oneStep)
        eik_.DecZoom();
    else
        eik_.UnZoom();
}

// Unlike InitDrawing, a failure here also clears eikReady_, so no later draw uses the old clip.
void TCadroMainWin::ResetPlotBounds()
{
    TGridBaseWin::ResetPlotBounds();
    try {
        eik_.SetIniClip(Model.GetDomainRect());
        eikReady_ = true;
    } catch (const BasePlotError& e) {
        eikReady_ = false;
        ShowPlotError("The wave fronts cannot be drawn.", e);
    }
}

bool TCadroMainWin::ScrollView(QScrollBar* bar, int oldPos, int newPos)
{
    // The wave fronts follow the grid by the distance the grid moved, then both are drawn.
    const BCFRect before = GridPlotter().GetZClip();
    // The base must not redraw during its scroll: the fronts are shifted first by the change of
    // the clip, so a left edge moving from 100 to 130 shifts them by 30, then both layers are
    // drawn once.
    ViewState.set(vsNoRedraw);
    const bool moved = TGridBaseWin::ScrollView(bar, oldPos, newPos);
    ViewState.reset(vsNoRedraw);
    if (moved) {
        const BCFRect after = GridPlotter().GetZClip();
        if (eikReady_)
            eik_.ScrollTo(BCFPoint(after.left - before.left, after.top - before.top, 0.0f));
        Redraw(rpGrid | rpAxisLabels, 0);
    }
    return moved;
}

// ---- Tracks ----

bool TCadroMainWin::IsFirstTrack() const
{
    // An index of 0 or -1, the latter for an empty list, counts as first.
    return p_cbWave->currentIndex() <= 0 && p_cbSrc->currentIndex() <= 0;
}

void TCadroMainWin::ReloadSources()
{
    qvui::WaitCursor busy;
    // The old source index is kept where it still fits: index 4 with three new sources gives 2,
    // and an empty list gives -1.
    const int index = p_cbSrc->currentIndex();
    std::vector<std::string> list;
    // A failure leaves the list empty; the track selection then tells the user.
    cadroDm_.Video.GetSourceList(list, ComboValue(p_cbWave).value_or(0));
    p_cbSrc->clear();
    for (const std::string& s : list)
        p_cbSrc->addItem(QString::fromStdString(s));
    p_cbSrc->setCurrentIndex(std::min(index, p_cbSrc->count() - 1));
}

bool TCadroMainWin::SelectTrackFromCombos(bool rewind)
{
    // Rewinding returns both lists to their first entries, reloading sources only when the wave
    // changed.
    if (rewind) {
        // The source list follows the wave, so it shows only sources the first wave has.
        if (p_cbWave->currentIndex() != 0) {
            p_cbWave->setCurrentIndex(0);
            ReloadSources();
        }
        p_cbSrc->setCurrentIndex(0);
    }
    p_labTime->clear();
    const auto wave = ComboValue(p_cbWave);
    const auto source = ComboValue(p_cbSrc);
    // An unparsable combo fails before the video is asked; the message then adds the video's
    // reason only when it is not empty.
    const bool ok =
        wave && source && cadroDm_.Video.SelectTrack({*wave, *source}, Project.GetObsrvDir());
    if (ok) {
        eik_.ResetNodes();
        Redraw(rpGrid, 0);
    } else {
        const std::string reason = cadroDm_.Video.Reason();
        MesBoxC(kMbError, Handle(), LoadStr(sidTrack) + (reason.empty() ? "" : "\n" + reason), "");
    }
    return ok;
}

// ---- TCadroView ----

bool TCadroMainWin::NextArrival(TCadroArrival& arrival)
{
    // The arrival read is bounded by the number of grid nodes in Arrivals.
    return cadroDm_.Video.NextArrival(arrival, Arrivals.Size());
}

void TCadroMainWin::ShowFlash(const TCadroArrival& a)
{
    if (!eikReady_)
        return;
    // The secondary flag chooses which leg of the wave the node is drawn for.
    const TRect r = eik_.HasArrived(a.node, a.secondary ? TEikLeg::Secondary : TEikLeg::Incident);
    p_imgMain->ShowMem(r);
    // The flash lasts only while the player waits: it must reach the screen now, not at the
    // next paint, when the settled point already covers it.
    p_imgMain->repaint(ToQRect(r).normalized());
}

void TCadroMainWin::ShowSettled(const TCadroArrival& a)
{
    if (!eikReady_)
        return;
    const TRect r = eik_.DrawPoint(a.node, a.secondary ? TEikLeg::Secondary : TEikLeg::Incident);
    p_imgMain->ShowMem(r);
}

void TCadroMainWin::ShowTime(float time)
{
    // repaint rather than update, so the time shows at once even while the waiter's sleep holds
    // the GUI thread.
    p_labTime->setText(QString::fromStdString(Project.GetVarStr(time, 'T')));
    p_labTime->repaint();
}

void TCadroMainWin::ClearTime()
{
    p_labTime->clear();
}

// Steps to the next source, or after the last source to the first source of the next wave,
// wrapping: with three waves, wave index 2 goes to 0; with no waves the index becomes -1.
void TCadroMainWin::AdvanceTrack()
{
    const int sources = p_cbSrc->count();
    if (p_cbSrc->currentIndex() >= sources - 1) {
        const int waves = p_cbWave->count();
        p_cbSrc->setCurrentIndex(0);
        p_cbWave->setCurrentIndex(waves == 0 ? -1 : (p_cbWave->currentIndex() + 1) % waves);
        ReloadSources();
        // After the reload the first source is chosen, or -1 when the new wave has none.
        p_cbSrc->setCurrentIndex(p_cbSrc->count() > 0 ? 0 : -1);
    } else {
        p_cbSrc->setCurrentIndex(p_cbSrc->currentIndex() + 1);
    }
}

bool TCadroMainWin::SelectTrackFromChoice(bool rewind)
{
    return SelectTrackFromCombos(rewind);
}

void TCadroMainWin::ResetNodes()
{
    eik_.ResetNodes();
}

void TCadroMainWin::PostNextTrack()
{
    // The next track is chosen once the timer's event has ended, as a posted message would.
    QMetaObject::invokeMethod(
        this, [this] { player_->NextTrack(); }, Qt::QueuedConnection);
}

void TCadroMainWin::StateChanged()
{
    UpdateControls();
}

// ---- Commands ----

void TCadroMainWin::PlayerCommand(int tag)
{
    switch (tag) {
    case 10:
        player_->Play();
        break;
    case 11:
        player_->Pause();
        break;
    case 12:
        player_->Rewind();
        break;
    case 13:
        player_->Stop();
        break;
    default:
        break;
    }
    UpdateControls();
}

void TCadroMainWin::p_mmiSet_PlayClick()
{
    // Cancelling the settings dialog changes nothing.
    if (!EditPlayerSettings(this, PlayerPrm))
        return;
    try {
        qvset::IniFile ini(S2_GetCmnInifFile());
        cadro::SavePlayerSettings(ini, PlayerPrm);
    } catch (const std::exception& e) {
        // A failed save is reported, but the new settings are still applied below.
        MesBoxC(kMbError, Handle(),
                std::string("The player settings cannot be saved.\n") + e.what(), "");
    }
    eik_.SetParams(PlayerPrm);
    player_->SetDelay(PlayerPrm.Delay);
    // The delay timer never gets an interval under 1 ms: a delay of 0 gives 1.
    p_tmDelay->setInterval(std::max(PlayerPrm.Delay, 1));
    // While paused nothing redraws by itself, so the new drawing parameters are shown at once.
    if (player_->Paused())
        Redraw(rpGrid, 0);
}

void TCadroMainWin::p_mmiSet_ExptClick()
{
    if (!StartEikonalExporter())
        MesBoxC(kMbError, Handle(), LoadStr(sidLaunch), "");
}

bool TCadroMainWin::StartEikonalExporter()
{
    // The exporter needs both a numeric wave and source; without them it is not started and the
    // caller shows sidLaunch.
    const auto wave = ComboValue(p_cbWave);
    const auto source = ComboValue(p_cbSrc);
    if (!wave || !source)
        return false;
    // The exporter's closing record (channel 8) or its end gives the window back.
    if (!StartTextExporter({"xcadro.exe", Project.NodeDir, std::to_string(Handle()),
                            std::to_string(*wave), std::to_string(*source)}))
        return false;
    // The window stays disabled until the exporter gives it back.
    setEnabled(false);
    return true;
}

void TCadroMainWin::p_mmiWin_Click(int tag)
{
    switch (tag) {
    case 50:
        showMaximized();
        break;
    case 51:
        showNormal();
        break;
    case 52:
        showMinimized();
        break;
    case 53:
        close();
        break;
    default:
        break;
    }
    UpdateControls();
}

// ---- Menus and hints ----

void TCadroMainWin::UpdateMenus(bool withImages)
{
    // Mirrors the player's state into ViewState and every control; menus that would change the
    // view are enabled only when CanInteract allows.
    const bool playing = player_->Playing();
    const bool paused = player_->Paused();
    const bool interact = CanInteract();
    ViewState.set(vsPlaying, playing);
    ViewState.set(vsPaused, paused);
    for (QMenu* m : {MenuTitled(menuBar(), "&View"), p_mmWin, MenuTitled(menuBar(), "&Help")})
        if (m)
            m->menuAction()->setEnabled(interact);
    p_mmiSet_Play->setEnabled(interact);
    p_mmiSet_Scroll->setEnabled(interact);
    p_mmiSet_Expt->setEnabled(!playing);
    p_mmiWin_Max->setEnabled(!isMaximized());
    p_mmiWin_Norm->setEnabled(isMaximized() || isMinimized());
    p_bnPlay->setEnabled(!playing);
    p_bnPause->setEnabled(playing);
    p_bnPause->setChecked(paused);
    // Rewind is offered only when stopped and not already at the first track.
    p_bnRwnd->setEnabled(!playing && !IsFirstTrack());
    // Stop is offered while running, or while paused with a track still pending.
    p_bnStop->setEnabled(playing && (!paused || player_->TrackPending()));
    p_cbWave->setEnabled(!playing);
    p_cbSrc->setEnabled(!playing);
    MainImageHints = paused;
    // While a track plays, the spectrum and the profile show no hint and the spectrum's popup
    // does not open (see eventFilter).
    p_imgSp->setContextMenuPolicy(interact ? Qt::CustomContextMenu : Qt::PreventContextMenu);
    // The picture keeps its size while a track plays.
    if (interact) {
        setMinimumSize(kDefaultWidth, kDefaultHeight);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else if (isVisible() && !isMaximized() && !isMinimized()) {
        // During play the window is pinned to its current size, but only when visible and neither
        // maximized nor minimized.
        setFixedSize(size());
    }
    if (withImages)
        MI_SetMainMenuImages(menuBar(), GetDM()->p_imlMain);
}

bool TCadroMainWin::eventFilter(QObject* watched, QEvent* e)
{
    // Swallows tooltip events on the spectrum and profile while interaction is off, so no hint
    // appears during play.
    if (e->type() == QEvent::ToolTip && (watched == p_imgSp || watched == p_imgVP) &&
        !CanInteract()) {
        QToolTip::hideText();
        return true;
    }
    return TGridBaseWin::eventFilter(watched, e);
}

void TCadroMainWin::PrepareGridPopup()
{
    // Enables the popup's play items from the player's state each time the popup is prepared.
    const bool playing = player_->Playing();
    p_pmiGrid_PSet->setEnabled(CanInteract());
    p_pmiGrid_Play->setEnabled(!playing);
    p_pmiGrid_Pause->setEnabled(playing);
    p_pmiGrid_Pause->setChecked(player_->Paused());
    p_pmiGrid_Stop->setEnabled(playing);
    MI_SetPopMenuImages(p_pmGrid, GetDM()->p_imlMain);
}

void TCadroMainWin::GetPointHint(std::string& hint)
{
    hint.clear();
    // No hint before loading or on column 0; otherwise the hint shows the arrival recorded at the
    // cell's node.
    if (!ViewState[vsLoaded] || CursorCell.column == 0)
        return;
    hint = CadroCellHint(Arrivals.At(CursorCell.node),
                         [this](float t) { return Project.GetVarStr(t, 'T'); });
}

// ---- Close ----

void TCadroMainWin::BeforeClose()
{
    // Nothing plays on while the question is open.
    clock_->SetEnabled(false);
    delay_->SetEnabled(false);
    waiter_->CancelSingleShot();
    // Only the answer 1 keeps the record; any other answer deletes the video when it closes.
    const bool keep = MesBoxC(kMbConfirm, Handle(), LoadStr(sidKeepVideo), "") == 1;
    cadroDm_.Video.DeleteOnClose = !keep;
}

// ---- Tests ----

void TCadroMainWin::RegisterTestControl()
{
    // Test actions reuse the command tags; each command is deferred to the event loop so the
    // action answers 0 before play starts.
    TGridBaseWin::RegisterTestControl();
    TCTestControl& test = Session().TestControl();
    for (const auto& [action, tag] : {std::pair{taStart, 10}, {taPause, 11}, {taAbort, 13}})
        test.Action(action, [this, tag = tag](std::int64_t) -> std::int64_t {
            QTimer::singleShot(0, this, [this, tag] { PlayerCommand(tag); });
            return 0;
        });
    // Progress is the number of arrivals the wavefront layer has recorded, so a test can wait
    // until it reaches a count.
    test.Query(tqProgress, [this](std::int64_t) {
        return static_cast<std::int64_t>(eik_.GetArrivals().size());
    });
}

// Puts both timers and the waiter in manual mode together, so a test steps the whole player by
// hand.
void TCadroMainWin::SetManualTiming(bool on)
{
    clock_->SetManual(on);
    delay_->SetManual(on);
    waiter_->manual_ = on;
}

void TCadroMainWin::FireTrackDelay()
{
    // Does nothing unless a single shot is pending; otherwise disarms it and delivers the delay to
    // the player once.
    if (!waiter_->Armed())
        return;
    waiter_->Fire();
    player_->DelayElapsed();
}
