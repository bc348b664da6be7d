/*
 * Builds the statics calculator's window, loads the model node and its project once the event loop
 * runs, and turns the chosen station list, output settings and datum range into one correction
 * file per datum. The constructor builds the widgets, publishes the window handle in a shared
 * block and posts itself the start message that Dispatch turns into LoadStartData. UpdateControls
 * is the one place that decides which controls are usable, from busy_, loaded_ and the shown
 * texts. Run does all the work on the main thread, calling Pump so that Stop and close requests
 * arrive between datums; closeEvent and Run share busy_, stop_ and closePending_ to defer a close
 * until the run has ended.
 */
#include "workers/statics/wrenn_main.h"

#include "foundation/components/sedit.h"
#include "foundation/dialogs/qv2dlgs.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "outside/folderbox/folderbox.h"
#include "outside/interproc/ipc_codes.h"
#include "outside/messagebox/mesbox.h"
#include "platform/os/messages.h"
#include "platform/os/text_core.h"
#include "platform/ui/path_text.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/wait_cursor.h"
#include "workers/statics/statics_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <filesystem>
#include <stdexcept>

namespace
{

// Shown in the top panel, which also takes the focus whenever a button is pressed.
constexpr const char* kTopText =
    "The utility  computes  static  corrections  for  stations  defined in  SLS  file  and "
    "reference datum Z from  [Z1, Z2]  sampled with step H. The model selected at program "
    "start  is  used.  The result  is  saved to a separate  SC file  for each Z.";

// Display edits show what the dialogs chose; they take no typing and no focus.
QLineEdit* DisplayEdit(QWidget* parent)
{
    // The parent owns the edit, so the caller keeps only a plain pointer.
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setContextMenuPolicy(Qt::PreventContextMenu);
    return e;
}

// A failure with its own text, shown as it stands.
struct StartFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

// Build must run before UpdateControls and before the port exists, since both touch the widgets
// and the port's handler calls back into the window.
TWrennMainWin::TWrennMainWin(const std::string& modelFolder, QWidget* parent)
    : QMainWindow(parent), modelFolder_(modelFolder)
{
    QApplication::setApplicationName("WRENN: QuorvelRZ");
    setWindowTitle("Static Corrections Calculator");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    Build();
    port_ = new qvui::WindowPort(
        this, [this](const qvos::Message& m) { return Dispatch(m); }, 1);
    // Stays null when another live window already holds the block; main checks Published before
    // showing and ends the program if so.
    published_ = M_PublishHandle(SharedNames::kWrennWinHandleBlock, port_->handle());
    UpdateControls();
    // Posting, instead of loading here, lets main test Published first and runs the slow model
    // load from the event loop with the window already on screen.
    qvos::PostMessage(port_->handle(), kStartMessageStatics, 0, 0);
}

TWrennMainWin::~TWrennMainWin() = default;

qvos::WindowHandle TWrennMainWin::Handle() const
{
    // Zero before the port is made, so Error and help calls during construction still have a value
    // to pass.
    return port_ ? port_->handle() : 0;
}

void TWrennMainWin::Build()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    p_panTop = new QLabel(kTopText, central);
    p_panTop->setWordWrap(true);
    p_panTop->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p_panTop->setMargin(8);
    // A label takes no focus by default; this lets the button commands move the focus onto it.
    p_panTop->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(p_panTop);

    auto* files = new QGridLayout;
    files->addWidget(new QLabel("Input Model", central), 0, 0, 1, 2);
    p_edModel = DisplayEdit(central);
    files->addWidget(p_edModel, 1, 0, 1, 2);
    files->addWidget(new QLabel("Input SLS File", central), 2, 0, 1, 2);
    p_edIn = DisplayEdit(central);
    p_bnIn = new QPushButton("...", central);
    p_bnIn->setToolTip("Choose the station list");
    p_bnIn->setFixedWidth(32);
    files->addWidget(p_edIn, 3, 0);
    files->addWidget(p_bnIn, 3, 1);
    outer->addLayout(files);

    p_panOut = new QGroupBox("Output SC Files", central);
    auto* out = new QGridLayout(p_panOut);
    p_edPref = new TSEdit(p_panOut);
    p_edPref->EditKind = ekFileName;
    p_edPref->SetText("statics");
    // The datum goes into the name in parentheses; a blank would split it for many tools.
    p_edPref->OnKeyPress = [](char& c) {
        // Setting the character to zero drops the key, so typing "a b(c)" leaves "abc" and three
        // beeps.
        if (c == '(' || c == ')' || c == ' ') {
            c = 0;
            qvos::Beep();
        }
    };
    p_cbExt = new QComboBox(p_panOut);
    p_cbExt->addItems({"SC", "TXT"});
    // Index 1 is TXT, the default extension.
    p_cbExt->setCurrentIndex(1);
    p_cbCode = new QComboBox(p_panOut);
    p_cbCode->addItems({"Windows", "Unix/Linux"});
    // Index 0 is Windows, which Output turns into crlf = true.
    p_cbCode->setCurrentIndex(0);
    p_edOut = DisplayEdit(p_panOut);
    p_bnOut = new QPushButton("...", p_panOut);
    p_bnOut->setToolTip("Choose the output folder");
    p_bnOut->setFixedWidth(32);
    out->addWidget(new QLabel("SC file name prefix", p_panOut), 0, 0);
    out->addWidget(new QLabel("Extension", p_panOut), 0, 1);
    out->addWidget(new QLabel("Coding", p_panOut), 0, 2);
    out->addWidget(p_edPref, 1, 0);
    out->addWidget(p_cbExt, 1, 1);
    out->addWidget(p_cbCode, 1, 2);
    out->addWidget(new QLabel("Folder", p_panOut), 2, 0, 1, 3);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(p_edOut, 1);
    folderRow->addWidget(p_bnOut);
    out->addLayout(folderRow, 3, 0, 1, 3);
    outer->addWidget(p_panOut);

    p_panDatum = new QGroupBox("Reference Datum", central);
    auto* datum = new QGridLayout(p_panDatum);
    datum->addWidget(new QLabel("(Integer values for Z1, Z2 and H)", p_panDatum), 0, 0, 1, 4);
    p_edZ1 = new TSEdit(p_panDatum);
    p_edZ1->EditKind = ekInt;
    p_edZ2 = new TSEdit(p_panDatum);
    p_edZ2->EditKind = ekInt;
    p_edH = new TSEdit(p_panDatum);
    // H is entered unsigned, while Z1 and Z2 may be negative.
    p_edH->EditKind = ekUInt;
    p_edScale = DisplayEdit(p_panDatum);
    const char* titles[] = {"Z1", "Z2", "H", "Z-Scale"};
    const char* notes[] = {"Lower", "Upper", "H > 0", "From SLS"};
    QLineEdit* edits[] = {p_edZ1, p_edZ2, p_edH, p_edScale};
    // Each of the four columns holds a title, its field and a short note below it.
    for (int i = 0; i < 4; ++i) {
        datum->addWidget(new QLabel(titles[i], p_panDatum), 1, i);
        datum->addWidget(edits[i], 2, i);
        datum->addWidget(new QLabel(notes[i], p_panDatum), 3, i);
    }
    outer->addWidget(p_panDatum);

    p_labMes = new QLabel(central);
    p_labStn = new QLabel(central);
    auto* labels = new QHBoxLayout;
    labels->addWidget(p_labMes, 1);
    labels->addWidget(p_labStn);
    outer->addLayout(labels);
    p_pbarMain = new QProgressBar(central);
    // A range of 0..1 at value 0 shows an empty bar until a run sets the real range.
    p_pbarMain->setRange(0, 1);
    p_pbarMain->setValue(0);
    outer->addWidget(p_pbarMain);

    auto* buttons = new QHBoxLayout;
    p_bnStart = new QPushButton("Start", central);
    p_bnStop = new QPushButton("Stop", central);
    p_bnHelp = new QPushButton("Help", central);
    p_bnAbout = new QPushButton("About", central);
    for (QPushButton* b : {p_bnStart, p_bnStop, p_bnHelp, p_bnAbout})
        buttons->addWidget(b);
    outer->addLayout(buttons);
    setCentralWidget(central);
    setContextMenuPolicy(Qt::PreventContextMenu);

    // Every command first takes the focus away from the edits.
    const auto command = [this](QPushButton* b, auto action) {
        // Focus moves first so that an edit being typed in loses the focus before the command
        // reads its text.
        connect(b, &QPushButton::clicked, this, [this, action] {
            p_panTop->setFocus();
            action();
        });
    };
    // The display edits are not connected to the change handler, so Start's state is refreshed
    // here after the choice.
    command(p_bnIn, [this] {
        ChooseStationList();
        UpdateControls();
    });
    command(p_bnOut, [this] {
        ChooseOutputFolder();
        UpdateControls();
    });
    command(p_bnStart, [this] { Run(); });
    // Only Run's datum loop reads stop_; the click reaches the window because Run calls Pump.
    command(p_bnStop, [this] { stop_ = true; });
    command(p_bnHelp, [this] {
        S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), qvstatics::kWrennHelpContext);
    });
    command(p_bnAbout, [this] { DisplayAboutDlg(this); });
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] {
        S2_DisplayHelpTopic(Handle(), S2_GetConHelpType(), qvstatics::kWrennHelpContext);
    });

    // Any change to a setting clears the last run's bar and message so they never describe
    // settings that have since changed.
    const auto changed = [this] {
        UpdateControls();
        p_pbarMain->setValue(0);
        p_labMes->clear();
    };
    for (TSEdit* e : {p_edPref, p_edZ1, p_edZ2, p_edH})
        connect(e, &QLineEdit::textChanged, this, changed);
    for (QComboBox* c : {p_cbExt, p_cbCode})
        connect(c, &QComboBox::currentIndexChanged, this, changed);

    // Width is fixed; the height never drops below what the layout asks for.
    setFixedSize(451, std::max(463, sizeHint().height()));
    // With no primary screen the window keeps its default position.
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

std::int64_t TWrennMainWin::Dispatch(const qvos::Message& m)
{
    // Only the start message is handled; every message, handled or not, answers 0.
    if (m.message == kStartMessageStatics)
        LoadStartData();
    return 0;
}

void TWrennMainWin::Error(const std::string& text)
{
    // All user-facing errors go through this one box, parented to the window's handle.
    MesBoxC(0, Handle(), text, "");
}

void TWrennMainWin::LoadStartData()
{
    // StartFailure carries the text the user sees; any other exception is logged and replaced by a
    // general load message, and both paths close the window.
    try {
        qvui::WaitCursor wait;
        std::string reason;
        // The detailed reason goes only to the log; the user gets the fixed load text.
        if (!model_.LoadModelDb(modelFolder_, false, 1, true, &reason)) {
            qWarning("WRENN: %s", reason.c_str());
            throw StartFailure(qvstatics::kTextLoadModel);
        }
        TCQV2Project project;
        // Trailing separators are stripped first, since parent_path of "/p/model 1/" would give
        // "/p/model 1"; stripped, it gives "/p", the project folder.
        const std::string projectFolder =
            std::filesystem::path(qvos::StripTrailingSeparators(modelFolder_))
                .parent_path()
                .string();
        if (std::string refusal; !project.Load(projectFolder, &refusal))
            throw StartFailure(ProjectReadText(qvstatics::kTextOpenProject, refusal));
        // The project's export folder is where both choosers start until the user has picked
        // something else.
        outputDefault_ = project.Impex;
        qvui::ShowPath(p_edModel, modelFolder_);
        // Set only after both loads succeed; Start stays disabled without it.
        loaded_ = true;
    } catch (const StartFailure& e) {
        Error(e.what());
        // Not busy here, so closeEvent accepts; closing the only window ends the program, as the
        // process test expects.
        close();
    } catch (const std::exception& e) {
        qWarning("WRENN: %s", e.what());
        Error(qvstatics::kTextUnknownLoad);
        close();
    }
}

void TWrennMainWin::UpdateControls()
{
    p_bnIn->setEnabled(!busy_);
    p_bnOut->setEnabled(!busy_);
    p_panDatum->setEnabled(!busy_);
    // Start needs a loaded model, a checked list, an output folder and all three datum fields; a
    // failed list check clears p_edIn and so disables it.
    p_bnStart->setEnabled(!busy_ && loaded_ && !p_edIn->text().isEmpty() &&
                          !p_edOut->text().isEmpty() && !p_edZ1->text().isEmpty() &&
                          !p_edZ2->text().isEmpty() && !p_edH->text().isEmpty());
    p_bnStop->setEnabled(busy_);
}

void TWrennMainWin::ChooseStationList()
{
    // The dialog starts in the project's export folder, later where the last list was found.
    const std::string start = listFolder_.empty() ? outputDefault_ : listFolder_;
    const auto chosen =
        qvos::AskPath("open", "Find SLS File with Station List", start, "SLS Files  (*.sls)|*.sls");
    // A cancelled dialog changes nothing, not even the remembered folder.
    if (!chosen)
        return;
    // Remembered even if the check below fails, so the next search starts in the same place.
    listFolder_ = std::filesystem::path(*chosen).parent_path().string();
    p_labMes->clear();
    p_labStn->clear();
    qvui::ShowPath(p_edIn, *chosen);
    p_labMes->setText("Checking SLS file....");
    // The check blocks the event loop, so the message is painted now or not at all.
    p_labMes->repaint();
    qvstatics::StationListCheck check;
    {
        qvui::WaitCursor wait;
        check = qvstatics::CheckStationList(*chosen, model_);
    }
    // The box reports the outcome, but what the window keeps follows the station count alone.
    if (!check.outcome.ok())
        Error(check.outcome.message);
    // A list with no stations clears the path, disabling Start; zScale_ changes only when a list
    // with stations is accepted.
    stationCount_ = check.stations;
    if (stationCount_ == 0) {
        qvui::ClearPath(p_edIn);
        p_edScale->clear();
        p_labStn->clear();
    } else {
        zScale_ = check.zScale;
        p_labStn->setText(QString::number(stationCount_) + " stations");
        p_edScale->setText(QString::number(zScale_));
    }
    p_labMes->clear();
}

void TWrennMainWin::ChooseOutputFolder()
{
    const std::string current = qvui::ShownPath(p_edOut);
    // Starts from the folder already shown, or from the project's export folder when none is.
    const std::string chosen =
        FB_GetDirectory95E(Handle(), current.empty() ? outputDefault_ : current, "");
    // An empty answer means the dialog was cancelled.
    if (chosen.empty())
        return;
    // The filesystem root is never an output folder: one slip would strew files over it.
    if (std::filesystem::path(chosen).lexically_normal() == "/") {
        Error(qvstatics::kTextRootFolder);
        return;
    }
    qvui::ShowPath(p_edOut, chosen);
}

qvstatics::OutputFiles TWrennMainWin::Output() const
{
    qvstatics::OutputFiles out;
    out.folder = qvui::ShownPath(p_edOut);
    out.prefix = p_edPref->Text();
    // Lowercased, so the "TXT" choice yields files such as statics(100).txt.
    out.extension = qvos::ToLowerAscii(p_cbExt->currentText().toStdString());
    out.crlf = p_cbCode->currentIndex() == 0;
    return out;
}

void TWrennMainWin::Pump()
{
    // Runs pending events from inside Run, which is how Stop clicks, close requests and repaints
    // get through during a run.
    QApplication::processEvents();
}

void TWrennMainWin::Run()
{
    // Any field that does not parse gives the general datum-fields message without calling
    // CheckDatums.
    const auto z1 = qvos::ParseInt32(p_edZ1->Text());
    const auto z2 = qvos::ParseInt32(p_edZ2->Text());
    const auto h = qvos::ParseInt32(p_edH->Text());
    qvstatics::DatumPlan plan;
    if (!z1 || !z2 || !h)
        plan.outcome.message = qvstatics::kTextDatumFields;
    else
        plan = qvstatics::CheckDatums(*z1, *z2, *h, zScale_, model_);
    if (!plan.outcome.ok()) {
        Error(plan.outcome.message);
        (plan.focusUpper ? p_edZ2 : p_edZ1)->setFocus();
        return;
    }
    // Cleared first so that a Stop from the previous run cannot end this one.
    stop_ = false;
    busy_ = true;
    // Start is now disabled, so a click that Pump lets through cannot enter Run a second time.
    UpdateControls();
    // A provisional range from the checked count, at least one step per datum, until the list is
    // read again.
    p_pbarMain->setRange(0, std::max(stationCount_, 1) * plan.count);
    p_pbarMain->setValue(0);
    std::string failure;
    {
        qvui::WaitCursor wait;
        p_labMes->setText("Reading SLS file...");
        p_labMes->repaint();
        try {
            // The list is read again at run time, since the file may have changed or gone since it
            // was checked; a missing list gives the SLS read error.
            auto stations = qvstatics::ReadStationList(qvui::ShownPath(p_edIn));
            if (!stations) {
                failure = qvstatics::kTextReadSls;
            } else {
                stations_ = std::move(*stations);
                const qvstatics::OutputFiles out = Output();
                const int n = static_cast<int>(stations_.size());
                // The real range uses the count just read, which may differ from the checked one.
                p_pbarMain->setRange(0, n * plan.count);
                // Stop and failure are tested only between datums, so a datum in progress always
                // finishes and writes its file before the run ends.
                for (int i = 0; i < plan.count && failure.empty() && !stop_; ++i) {
                    p_labMes->setText("Datum reference:  " + QString::number(plan.Value(i)));
                    p_labMes->repaint();
                    // Elevation feeds the travel-time lookup, while Value names the file, the
                    // label and the callback.
                    const float elevation = plan.Elevation(i);
                    for (int j = 0; j < n; ++j) {
                        qvstatics::Station& s = stations_[static_cast<std::size_t>(j)];
                        // Each datum overwrites every station's correction in place before the
                        // file is written.
                        s.correction =
                            qvstatics::CorrectionMs(model_.GetVertTime(s.x, s.z, elevation));
                        // Counts stations done over all datums: with 2 stations, datum 1 and
                        // station 1 give 2 + 1*2 = 4; the bar and pump update only on every
                        // twentieth.
                        const int done = j + 1 + i * n;
                        if (done % 20 == 0) {
                            p_pbarMain->setValue(done);
                            Pump();
                        }
                    }
                    std::string reason;
                    // On a failed write the detail is logged, files already written stay, and the
                    // loop ends.
                    if (!qvstatics::WriteCorrectionFile(out, plan.Value(i), stations_, &reason)) {
                        qWarning("WRENN: %s", reason.c_str());
                        failure = qvstatics::kTextExport;
                        break;
                    }
                    // Called only after the datum's file is on disk.
                    if (OnDatumDone)
                        OnDatumDone(plan.Value(i));
                    // The bar shows the datums done, so a long run reads true to the end.
                    p_pbarMain->setValue((i + 1) * n);
                    Pump();
                }
            }
        } catch (const std::exception& e) {
            qWarning("WRENN: %s", e.what());
            failure = qvstatics::kTextUnknown;
        }
    }
    if (!failure.empty())
        Error(failure);
    // Cleared before any pending close so that closeEvent now accepts it.
    busy_ = false;
    UpdateControls();
    // Repeats a close that closeEvent refused while the run was busy.
    if (closePending_)
        close();
}

void TWrennMainWin::closeEvent(QCloseEvent* e)
{
    // A run in progress ends at its next datum first; its loop still uses the model.
    if (busy_) {
        stop_ = true;
        closePending_ = true;
        e->ignore();
        return;
    }
    // Releases the handle block held since the constructor, so the next start no longer sees this
    // window.
    published_.reset();
    e->accept();
}
