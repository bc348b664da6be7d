// The viewer base window's life: construction, the deferred start-up with its loads, the view
// settings of the node, the messages it answers and the close with its status record.
#include "viewers/framework/grid_base_win.h"

#include "foundation/components/mem_image.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "outside/controls/controls.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/folders.h"
#include "platform/os/shared_block.h"
#include "platform/ui/child_watch.h"
#include "platform/ui/close_hold.h"
#include "platform/ui/wait_cursor.h"
#include "projectmanager/ipc/module_session.h"
#include "viewers/framework/framework_strings.h"
#include "viewers/framework/mav_dm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <exception>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace viewerfw;

namespace
{

constexpr char kRB[] = "RB";
constexpr char kScroll[] = "SCROLL";

} // namespace

void SetTag(QObject* component, int tag)
{
    component->setProperty("Tag", tag);
}

int Tag(const QObject* component)
{
    return component ? component->property("Tag").toInt() : 0;
}

TGridBaseWin::TGridBaseWin(TMavDM& dm, TCModuleSession& session, QWidget* parent)
    : QMainWindow(parent), dm_(dm), session_(session)
{
    // A derived window's constructor, which runs next, may set a size of its own.
    resize(kDefaultWidth, kDefaultHeight);
    BuildComponents();
    ConnectCommands();
    ConnectInteraction();
}

TGridBaseWin::~TGridBaseWin() = default;

void TGridBaseWin::Initialize()
{
    SetAppInfo();
    p_panSpPad->setMinimumHeight(120);
    p_panBRight->setFixedWidth(p_panPad->width() * 3 / 5);
    p_panLTop->setFixedHeight(p_panPad->height() / 2);
    p_labBRight->setFixedWidth(p_panRMarg->width() - 3);
    PictureBlock.reset();
    setWindowTitle(QString::fromStdString(AppInfo.Acronym + " : " + AppInfo.Name));
    setMinimumSize(kDefaultWidth, kDefaultHeight);
    ScrollIncs = TPoint(50, 50);
    ProfileColumn = 1;
    ViewState.reset();

    TMavDM* dm = GetDM();
    dm->Project = &Project;
    dm->Model = &Model;

    HovanWnd = session_.Manager();
    RegisterTestControl();
    // 141 to the manager, then the start message to the window itself.
    session_.Attach(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, kStartMessageViewers);
    children_ = std::make_unique<qvui::ChildWatch>(session_.Port(), this);
    UpdateControls();
}

qvos::WindowHandle TGridBaseWin::Handle() const
{
    return session_.Handle();
}

// ---- Virtual operations: the base behaviour ----

void TGridBaseWin::UpdateCaption()
{
    setWindowTitle(windowTitle() + " [" + QString::fromStdString(Project.GetFullNodeName()) + "]");
}

TMavDM* TGridBaseWin::GetDM()
{
    return &dm_;
}

void TGridBaseWin::SetAppInfo()
{
    AppInfo.ProgId = 211;
    AppInfo.Name = "Model Viewer";
    AppInfo.Acronym = "MAVV";
    AppInfo.LaunchNo = session_.Serial();
    AppInfo.ModelFromNode = 0;
    AppInfo.LoadMask = 1;
}

void TGridBaseWin::AfterDataLoad() {}

void TGridBaseWin::AfterStartUp() {}

void TGridBaseWin::InitDrawing()
{
    SetupPlotters();
}

bool TGridBaseWin::IsCellMarked(const BCDrawCell& cell)
{
    return cell.selected;
}

bool TGridBaseWin::GetCellColor(const BCDrawCell&, TColor&)
{
    return false;
}

void TGridBaseWin::ReservedHook() {}

void TGridBaseWin::BeforeClose() {}

int TGridBaseWin::LoadSettings(qvset::IniFile&)
{
    return 0;
}

void TGridBaseWin::LoadCommonSettings(qvset::IniFile&) {}

void TGridBaseWin::SaveSettings(qvset::IniFile&) {}

void TGridBaseWin::SaveCommonSettings(qvset::IniFile&) {}

int TGridBaseWin::LoadData()
{
    return 0;
}

void TGridBaseWin::UpdateMenus(bool withImages)
{
    if (!withImages)
        return;
    const TImageList& images = GetDM()->p_imlMain;
    MI_SetMainMenuImages(menuBar(), images);
    MI_SetToolBarImages(p_tbarMain, images);
    // The grid button is a widget on the bar, not one of its actions: its picture comes apart.
    QAction* grid = p_bnSetGM->defaultAction();
    grid->setIcon(images.Icon(MI_ImageIndex(grid)));
    p_bnSetGM->setIconSize(p_tbarMain->iconSize());
}

void TGridBaseWin::PrepareRBPopup()
{
    MI_SetPopMenuImages(p_pmRBgd, GetDM()->p_imlMain);
}

void TGridBaseWin::PrepareGridPopup()
{
    MI_SetPopMenuImages(p_pmGrid, GetDM()->p_imlMain);
}

void TGridBaseWin::PrepareSelPopup()
{
    MI_SetPopMenuImages(p_pmSel, GetDM()->p_imlMain);
}

void TGridBaseWin::DrawExportOverlay(TCanvas*, const BCFRect&, const TRect&) {}

bool TGridBaseWin::CanSelectSubgrid()
{
    return Model.IsSelected();
}

void TGridBaseWin::AdjustHint(THintInfo&) {}

void TGridBaseWin::AfterExport() {}

// ---- Start-up ----

void TGridBaseWin::StartUp()
{
    // The start message comes once; another one must not load the node a second time.
    if (started_ || closed_)
        return;
    started_ = true;
    repaint();
    qvui::WaitCursor busy;
    ShowBusyStatus(LoadStr(sidLoading));
    int id = 0;
    loadReason_.clear();
    if (!Project.Init(session_.NodeFolder())) {
        id = sidProjectRead;
    } else if (!Waves.Load(Project.ProjectDir)) {
        id = sidWaveListLoad;
    } else {
        gridManager_.Init(&Project, &Model.Horizons(), &Waves);
    }
    if (id == 0)
        id = LoadViewSettings();
    if (id == 0)
        id = LoadModel();
    if (id == 0)
        id = LoadData();
    if (id != 0) {
        ShowError(id, loadReason_);
        close();
        return;
    }
    // The stored increments hold from the start, not only after the increments dialog.
    ApplyScrollIncs();
    UpdateCaption();
    AfterDataLoad();
    InitDrawing();
    Redraw(kAllParts, 0);
    ViewState.set(vsLoaded);
    UpdateControls();
    ShowBusyStatus("");
    if (settingsRefused_)
        MesBoxC(0, Handle(),
                qvset::NodeSettingsRefusal(
                    qvos::JoinPath(Project.NodeDir, SharedNames::kLocalSettingsFile),
                    kGoesOnWithoutSettings),
                "");
    AfterStartUp();
}

int TGridBaseWin::LoadModel()
{
    loadReason_.clear();
    const std::string folder = AppInfo.ModelFromNode ? Project.NodeDir : Project.GetIniModelDir();
    try {
        if (!Model.LoadModelDb(folder, false, AppInfo.LoadMask, AppInfo.LoadFlag != 0,
                               &loadReason_))
            return sidModelLoad;
    } catch (const std::exception& e) {
        loadReason_ = e.what();
        return sidModelLoad;
    }
    // A missing horizon file (-1) is no error; a bad one has already emptied the list. One that is
    // no plain file is not read: the model without horizons, and the user told why.
    std::string refusal;
    if (Model.LoadHor(qvos::JoinPath(folder, SharedNames::kHorizonListFile), &refusal) > 0)
        return sidHorizonsCorrupted;
    if (!refusal.empty())
        MesBoxC(0, Handle(), refusal, "");
    return 0;
}

// ---- View settings ----

int TGridBaseWin::LoadViewSettings()
{
    int id = 0;
    {
        qvset::IniFile ini = qvset::NodeSettings(Project.NodeDir);
        // A pipe or a device in the settings' place is not read: the view starts as it does
        // without settings, and the user learns why once the window has started.
        settingsRefused_ = !ini.ReadRefusal().empty();
        gridManager_.Load(ini);
        p_imgMain->RBMoveColor = ini.ReadInteger(kRB, "Drag", 0);
        p_imgMain->RBDrawColor = ini.ReadInteger(kRB, "Draw", 255);
        p_imgMain->RBWidth = ini.ReadInteger(kRB, "Width", 1);
        ScrollIncs.x = ini.ReadInteger(kScroll, "XInc", 50);
        ScrollIncs.y = ini.ReadInteger(kScroll, "ZInc", 50);
        id = LoadSettings(ini);
    }
    qvset::IniFile common(S2_GetCmnInifFile());
    LoadCommonSettings(common);
    return id;
}

void TGridBaseWin::SaveViewSettings()
{
    // The node's settings not written (a link in their place, a full disk) do not cost the
    // common ones; the reason still reaches the close's box.
    std::exception_ptr refused;
    try {
        qvset::IniFile ini = qvset::NodeSettings(Project.NodeDir);
        // One rename for the whole group, so a failed save leaves the old file whole.
        ini.BeginUpdate();
        gridManager_.Save(ini);
        ini.WriteInteger(kRB, "Drag", p_imgMain->RBMoveColor);
        ini.WriteInteger(kRB, "Draw", p_imgMain->RBDrawColor);
        ini.WriteInteger(kRB, "Width", p_imgMain->RBWidth);
        ini.WriteInteger(kScroll, "XInc", ScrollIncs.x);
        ini.WriteInteger(kScroll, "ZInc", ScrollIncs.y);
        SaveSettings(ini);
        ini.EndUpdate();
    } catch (const qvset::IniError&) {
        refused = std::current_exception();
    }
    qvset::IniFile common(S2_GetCmnInifFile());
    SaveCommonSettings(common);
    if (refused)
        std::rethrow_exception(refused);
}

void TGridBaseWin::TellSaveFailure(const std::vector<std::string>& reasons)
{
    if (!reasons.empty())
        MesBoxC(0, Handle(), viewerfw::SaveFailureText(reasons), "");
}

// ---- Controls ----

void TGridBaseWin::UpdateControls()
{
    setEnabled(!ViewState[vsExporting]);
    const bool zoomed = gridPlotter_.GetZoomLevel() != 0;
    for (QAction* a : {p_mmiView_Unzoom, p_mmiView_Unzoom1, p_bnViewUnzoom, p_bnViewUnzoom1})
        a->setEnabled(zoomed);
    p_mmiView_XZV->setChecked(MainImageHints);
    p_mmiView_Spect->setChecked(!p_panSpPad->isHidden());
    p_mmiView_VProf->setChecked(!p_panVProf->isHidden());
    p_mmiView_Spect->setVisible(!p_panRMarg->isHidden());
    p_mmiView_VProf->setVisible(!p_panRMarg->isHidden());
    p_mmiView_HideR->setChecked(p_panRMarg->isHidden());
    p_mmiView_HideR->setVisible(!p_panLMarg->isHidden());
    p_bnViewXZV->setChecked(p_mmiView_XZV->isChecked());
    UpdateMenus(true);
}

bool TGridBaseWin::UpdateWaveList()
{
    if (Waves.Load(Project.ProjectDir))
        return true;
    MesBoxC(1, Handle(), LoadStr(sidWaveListUpdate), "");
    return false;
}

std::string TGridBaseWin::LoadStr(int id) const
{
    return viewerfw::LoadStr(id);
}

void TGridBaseWin::ShowError(int id, const std::string& reason)
{
    std::string text = LoadStr(id);
    // An id without a text still tells the user that something failed, and which.
    if (text.empty())
        text = "Error " + std::to_string(id) + ".";
    if (!reason.empty())
        text += "\n" + reason;
    MesBoxC(0, Handle(), text, "");
}

// ---- Messages ----

std::int64_t TGridBaseWin::Dispatch(const qvos::Message& message)
{
    switch (message.message) {
    case WM_COPYDATA_MSG:
        return WMCopyData(message);
    case kStartMessageViewers:
        StartUp();
        return 0;
    case ChannelMessage(ipcLocal):
        ExportFinished(message);
        return 0;
    case ChannelMessage(ipcExporter):
        ExporterClosed(message);
        return 0;
    default:
        return 0;
    }
}

void TGridBaseWin::ExporterClosed(const qvos::Message& message)
{
    // A record of the exporter this window started ends its watch, so its exit that follows
    // does not enable the window a second time; any other record enables it as it is.
    if (message.senderPid != 0 && children_ && children_->Finish(message.senderPid))
        return;
    setEnabled(true);
}

void TGridBaseWin::AsciiExportEnded()
{
    setEnabled(true);
}

// ---- Close ----

void TGridBaseWin::closeEvent(QCloseEvent* e)
{
    if (closed_) {
        e->accept();
        return;
    }
    closed_ = true;
    const bool loaded = ViewState[vsLoaded];
    {
        const qvui::HoldOtherCloses held(this);
        qvui::WaitCursor busy;
        if (loaded) {
            // Each save is tried on its own: settings that cannot be written must not cost
            // the data the derived window keeps, nor the other way round. Every reason is told.
            std::vector<std::string> reasons;
            const auto attempt = [&reasons](const std::function<void()>& save) {
                try {
                    save();
                } catch (const std::exception& e) {
                    reasons.emplace_back(e.what());
                }
            };
            attempt([this] { SaveViewSettings(); });
            PictureBlock.reset();
            attempt([this] { BeforeClose(); });
            // The manager still learns that the module is gone: the record follows the box.
            TellSaveFailure(reasons);
        }
        session_.PostClose(loaded);
    }
    e->accept();
}

void TGridBaseWin::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
    QMainWindow::changeEvent(e);
}

void TGridBaseWin::FormDeactivate()
{
    if (!p_imgMain->GetRBEmpty())
        p_imgMain->RBDestroy(true);
}

// ---- Test control ----

void TGridBaseWin::RegisterTestControl()
{
    TCTestControl& test = session_.TestControl();
    test.Query(tqState, [this](std::int64_t) { return std::int64_t(ViewState.to_ulong()); });
    test.Action(taClose, [this](std::int64_t) -> std::int64_t {
        QTimer::singleShot(0, this, [this] { close(); });
        return 0;
    });
    test.Action(taDump, [this, file = test.File()](std::int64_t) -> std::int64_t {
        std::ofstream out(file + ".txt");
        out << "caption=" << windowTitle().toStdString() << "\n"
            << "title=" << QApplication::applicationDisplayName().toStdString() << "\n"
            << "minimum=" << minimumWidth() << "x" << minimumHeight() << "\n"
            << "enabled=" << isEnabled() << "\n";
        return out.good();
    });
    test.Action(taScreenshot, [this, file = test.File()](std::int64_t) -> std::int64_t {
        return grab().save(QString::fromStdString(file + ".png"));
    });
}
