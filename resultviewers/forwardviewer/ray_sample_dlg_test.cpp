// The ray sampling plan dialog and the source and receiver list on forward nodes traced by the
// forward solver: the wave and ID fields, the checks, the settings, the sampling runs, the list
// in plan mode sending IDs to the plan and in sample mode pointing the main window at a point.
#include "resultviewers/forwardviewer/ray_sample_dlg.h"

#include "foundation/components/sedit.h"
#include "foundation/settings/ini_file.h"
#include "foundation/settings/settings.h"
#include "foundation/settings/shared_names.h"
#include "model/project/project.h"
#include "model/quasigrid/equasigrid.h"
#include "outside/interproc/interproc.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/os/startup.h"
#include "platform/ui/platform_ui.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/module_session.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "resultviewers/forwardviewer/kelvo_dm.h"
#include "resultviewers/forwardviewer/kelvo_main_win.h"
#include "resultviewers/forwardviewer/kelvo_test_node.h"
#include "resultviewers/forwardviewer/sr_list_dlg.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

using namespace std::chrono_literals;

namespace
{

// Sources 0 to 19 every 50 m, receivers 101 to 111 every 100 m.
const auto kSources = nazlitest::SurfaceStations(25, 975, 50, 0);
const auto kReceivers = nazlitest::SurfaceStations(0, 1000, 100, 101);

// A node traced by the forward solver of the given project kind, with these stations.
std::unique_ptr<nazlitest::TestProject> TracedNode(TCProjKind kind)
{
    return kelvotest::TracedNode(kind, kSources, kReceivers);
}

int Logged(const std::string& text)
{
    // Searches the message log with each newline written as backslash-n, so a box of several lines
    // such as kSampleFailed is found in a single log line.
    std::string escaped;
    for (char c : text)
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    int n = 0;
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.find(escaped) != std::string::npos ? 1 : 0;
    return n;
}

int Beeps()
{
    int n = 0;
    // rfind at position 0 tests for the prefix "beep".
    for (const std::string& l : qvtest::MessageLogLines())
        n += l.rfind("beep", 0) == 0 ? 1 : 0;
    return n;
}

std::string Text(const TSEdit* e)
{
    return e->Text();
}

// The dialog over a data module of a traced node, without the main window.
struct PlanDesk {
    explicit PlanDesk(TCProjKind kind) : node(TracedNode(kind))
    {
        // The order matters: the project and model are loaded before the data module gets them,
        // its tables open and the ray cells are filled before the dialog is built on it.
        qvuitest::App();
        project = node->LoadProject();
        EXPECT_TRUE(model.LoadModelDb(node->fpNode, false, 5, false));
        dm = std::make_unique<TKelvoDM>();
        dm->Project = &project;
        dm->Model = &model;
        EXPECT_TRUE(dm->OpenTables()) << dm->LastError();
        // The cells of the ray points, as the window's first run writes them.
        int rayMax = 0;
        EXPECT_TRUE(dm->FillRayCells(rayMax)) << dm->LastError();
        dlg = std::make_unique<TRaySmplDlg>(*dm, nullptr);
        // Waves 0, 1 and 10 at combo indices 0, 1 and 2, with no selected subgrid; the log is then
        // cleared so each test counts only its own boxes.
        dlg->SetWaveList({{0, 0x0000FF}, {1, 0x00FF00}, {10, 0xFF0000}}, false);
        qvtest::ClearMessageLog();
    }
    // Shown and active, so that the focus moves as the user sees it.
    void Show()
    {
        dlg->show();
        dlg->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    std::string ObsTable(const char* name) const { return qvos::JoinPath(node->obsNode, name); }

    std::unique_ptr<nazlitest::TestProject> node;
    TCQV2Project project;
    BCEQuasiGrid model;
    std::unique_ptr<TKelvoDM> dm;
    std::unique_ptr<TRaySmplDlg> dlg;
};

// The records a window receives on channel 11, as (a, b).
struct IdSink {
    IdSink()
    {
        // A hidden widget whose port answers every message with 1 and records only ipcLocalSend
        // messages that crack.
        port = std::make_unique<QWidget>();
        auto* p = new qvui::WindowPort(port.get(), [this](const qvos::Message& m) -> std::int64_t {
            TCInterProcMes r;
            if (m.message == ChannelMessage(ipcLocalSend) && r.CrackMessage(m))
                pairs.emplace_back(static_cast<int>(r.First()), static_cast<int>(r.Value()));
            return 1;
        });
        handle = p->handle();
    }
    std::unique_ptr<QWidget> port;
    qvos::WindowHandle handle = 0;
    std::vector<std::pair<int, int>> pairs;
};

QTreeWidgetItem* RowOf(const TSRListDlg& list, int id)
{
    // Finds the row whose column 0 shows the ID, or nullptr.
    for (int i = 0; i < list.p_lvSR->topLevelItemCount(); ++i)
        if (list.p_lvSR->topLevelItem(i)->text(0) == QString::number(id))
            return list.p_lvSR->topLevelItem(i);
    return nullptr;
}

void Select(TSRListDlg& list, int id)
{
    QTreeWidgetItem* row = RowOf(list, id);
    ASSERT_NE(row, nullptr) << id;
    list.p_lvSR->setCurrentItem(row);
}

// Runs `act` once the next modal dialog of type D is open, then closes it.
template <typename D> void WhenModal(std::function<void(D&)> act)
{
    // A zero timer fires once the event loop runs, which happens inside the modal exec that the
    // caller starts next; rejecting a dialog that act left open makes that exec return.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
        if (d->isVisible())
            d->reject();
    });
}

// The main window on a node, started as the manager starts it.
struct Viewer {
    explicit Viewer(const std::string& node, const std::string& localSettings = {})
    {
        qvuitest::App();
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        // The local settings are written before the window starts so that it loads them.
        if (!localSettings.empty())
            qvtest::WriteFile(qvos::JoinPath(node, SharedNames::kLocalSettingsFile), localSettings);
        const char* args[] = {"kelvo2", node.c_str(), "9"};
        // The window takes the node and "9" as its arguments, as when the manager starts it.
        qvos::SetProgramArguments(3, args);
        EXPECT_TRUE(session.Begin(2));
        dm = std::make_unique<TKelvoDM>();
        w = std::make_unique<TKelvoMainWin>(*dm, session);
        w->Initialize();
        w->show();
        // loaded is true only when the load finished, not when the window closed first.
        loaded = qvuitest::SpinUntil([&] { return w->ViewState[vsLoaded] || !w->isVisible(); }) &&
                 w->ViewState[vsLoaded];
        qvtest::ClearMessageLog();
    }
    ~Viewer()
    {
        // Closes the window and waits up to 10 s for the manager to see mmcClosed.
        if (w->isVisible())
            w->close();
        manager.WaitFor(mmcClosed, 10s);
    }

    TCFakeManager manager;
    TCModuleSession session;
    std::unique_ptr<TKelvoDM> dm;
    std::unique_ptr<TKelvoMainWin> w;
    bool loaded = false;
};

} // namespace

TEST(RaySamplePlan, WaveAndIdFieldsFilterWhatIsTyped)
{
    PlanDesk d(pkFATomography);
    TRaySmplDlg& g = *d.dlg;
    EXPECT_EQ(g.windowTitle().toStdString(), "Ray Sampling Plan");
    ASSERT_EQ(g.p_cbW->count(), 3);
    EXPECT_EQ(g.p_cbW->currentIndex(), -1);

    struct Case {
        const char* field;
        int item; // 0, 1, 10 in the combo
        const char* result;
    };
    // Each case sets the field, picks a combo index and expects the field's text; an empty field
    // takes the picked ID alone.
    const Case cases[] = {
        {"0,1", 2, "0,1,10"}, {"11,2", 1, "11,2"}, {"10,20", 0, "10,20,0"},
        {"0,5", 0, "0,5"},    {"", 1, "1"},
    };
    for (const Case& c : cases) {
        g.p_edW->SetText(c.field);
        g.p_cbW->setCurrentIndex(c.item);
        // The index is set first because p_cbWCloseUp reads currentIndex rather than the signal's
        // argument.
        emit g.p_cbW->activated(c.item);
        EXPECT_EQ(Text(g.p_edW), c.result) << c.field;
        EXPECT_EQ(g.p_cbW->currentIndex(), -1);
    }
    // A close-up without a pick changes nothing.
    g.p_cbWCloseUp();
    EXPECT_EQ(Text(g.p_edW), "1");

    // Ctrl+Delete empties each of the three fields.
    for (TSEdit* f : {g.p_edW, g.p_edS, g.p_edR}) {
        f->SetText("2,14-20");
        QTest::keyClick(f, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_TRUE(Text(f).empty()) << f->objectName().toStdString();
    }

    // ',' and '-' only after a number, with a beep otherwise; letters never.
    QTest::keyClicks(g.p_edS, ",-");
    EXPECT_EQ(Text(g.p_edS), "");
    // Both characters on an empty field are refused, one beep each.
    EXPECT_EQ(Beeps(), 2);
    QTest::keyClicks(g.p_edS, "12-a-");
    // 'a' and the second '-' are dropped, and the beeps rise to 4.
    EXPECT_EQ(Text(g.p_edS), "12-");
    EXPECT_EQ(Beeps(), 4);
    // Called directly because the dialog is not shown and gets no focus events.
    g.p_edSExit(g.p_edS);
    EXPECT_EQ(Text(g.p_edS), "12");
    // The field takes 40 typed characters; the list may append beyond them.
    g.p_edS->clear();
    // Of 45 typed characters 40 are kept.
    QTest::keyClicks(g.p_edS, QString(45, '7'));
    EXPECT_EQ(g.p_edS->text().size(), 40);
    // The list's record is appended past the cap: a separator and "5" make 42.
    g.OnIdRangeMessage(0, 5);
    EXPECT_EQ(g.p_edS->text().size(), 42);

    // J and K never begin with 0.
    QTest::keyClicks(g.p_edSJ, "020");
    EXPECT_EQ(Text(g.p_edSJ), "20");

    // The residual label cycles the modes; the bounds turn unsigned in the absolute ones.
    EXPECT_EQ(g.p_labE->text().toStdString(), " Ea ");
    // The fourth click comes back to Ea, now with the unpadded caption.
    const char* labels[] = {"|Ea|", "Er", "|Er|", "Ea"};
    const TEditKind kinds[] = {ekUFloat, ekFloat, ekUFloat, ekFloat};
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(g.p_labE, Qt::LeftButton);
        EXPECT_EQ(g.p_labE->text().toStdString(), labels[i]);
        EXPECT_EQ(g.p_edEL->EditKind, kinds[i]);
        EXPECT_EQ(g.p_edER->EditKind, kinds[i]);
    }
}

TEST(RaySamplePlan, ChecksGiveTheFocusBack)
{
    PlanDesk d(pkFATomography);
    TRaySmplDlg& g = *d.dlg;
    d.Show();
    struct Case {
        const char* name;
        TPlanFields fields;
        const char* text; // nullptr: accepted
        QWidget* focus;
    };
    const Case cases[] = {
        {"J 1", {.SrcJ = "1", .SrcK = "1"}, sampleplan::kBadStep, g.p_edSJ},
        {"J without K", {.SrcJ = "2"}, sampleplan::kBadStep, g.p_edSJ},
        {"bad sources", {.Src = "5,3"}, sampleplan::kBadSources, g.p_edS},
        {"bad receivers", {.Rcv = "3-3"}, sampleplan::kBadReceivers, g.p_edR},
        {"receiver K only", {.RcvK = "3"}, sampleplan::kBadStep, g.p_edRJ},
        {"L = R", {.L = "0.5", .R = "0.5"}, sampleplan::kBadInterval, g.p_edEL},
        {"L alone", {.L = "0.5"}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        g.SetFields(c.fields);
        // The focus starts on a check box so its move to the faulty field can be seen.
        g.p_cbnRay->setFocus();
        qvtest::ClearMessageLog();
        // Each failing case logs its text once and leaves the focus on the field it names;
        // "receiver K only" sends it to J.
        EXPECT_EQ(g.ValidateFields(), c.text == nullptr) << c.name;
        if (!c.text)
            continue;
        EXPECT_EQ(Logged(c.text), 1) << c.name;
        EXPECT_EQ(QApplication::focusWidget(), c.focus) << c.name;
    }

    // Enter presses "Sample" from a field: the check runs, no sample is asked for.
    TPlanFields bad;
    bad.SrcJ = "1";
    bad.SrcK = "2";
    g.SetFields(bad);
    g.p_edSK->setFocus();
    qvtest::ClearMessageLog();
    // Return in a field presses the default button: the check fails, the focus goes to J and no
    // ray set is opened.
    QTest::keyClick(g.p_edSK, Qt::Key_Return);
    EXPECT_EQ(Logged(sampleplan::kBadStep), 1);
    EXPECT_EQ(QApplication::focusWidget(), g.p_edSJ);
    EXPECT_TRUE(g.isVisible());
    EXPECT_FALSE(d.dm->HasRaySet());

    // The button's own focus runs the check too.
    qvtest::ClearMessageLog();
    // Focusing the button runs ValidateFields through eventFilter.
    g.p_bnOk->setFocus();
    EXPECT_EQ(Logged(sampleplan::kBadStep), 1);
    EXPECT_EQ(QApplication::focusWidget(), g.p_edSJ);

    // Bounds read from the settings that are no numbers, or signed in an absolute mode.
    const char* settings[] = {"ErrL=abc\n", "Err=1\nErrL=-0.5\n", "Err=3\nErrR=-0.1\n"};
    for (const char* s : settings) {
        // Each setting goes into a fresh temp file under the plan's section.
        const std::string file = qvtest::MakeTempDir("bounds") + "/local2.set";
        qvtest::WriteFile(file, std::string("[KELVO SAMPLE]\n") + s);
        g.LoadSettings(qvset::IniFile(file));
        qvtest::ClearMessageLog();
        EXPECT_FALSE(g.ValidateFields()) << s;
        EXPECT_EQ(Logged(sampleplan::kBadInterval), 1) << s;
        EXPECT_EQ(QApplication::focusWidget(), g.p_edEL) << s;
    }
}

TEST(RaySamplePlan, TypingOverASelectionKeepsTheSign)
{
    // As a user mends a field: its text selected, the new one typed over it.
    PlanDesk d(pkFATomography);
    TRaySmplDlg& g = *d.dlg;
    struct Case {
        TSEdit* field;
        const char* text;
        int start, length;
        const char* keys;
        const char* after;
    };
    // Each case selects part of a field's text and types over it; a refused character leaves the
    // selected text in place.
    const Case cases[] = {
        {g.p_edEL, "0.5", 0, 3, "-0.2", "-0.2"}, {g.p_edER, "0.9", 0, 3, "-0.1", "-0.1"},
        {g.p_edER, "-0.1", 0, 0, "-", "-0.1"}, // a second sign before the first
        {g.p_edS, "1,", 1, 1, "-4", "1-4"},    // the list's '-' follows the number it will follow
        {g.p_edS, "1-3", 0, 3, "-", "1-3"},    // and never begins the list
        {g.p_edR, "2,5", 0, 3, ",", "2,5"},    //
        {g.p_edSJ, "20", 0, 2, "03", "3"},     // J does not begin with 0
    };
    for (const Case& c : cases) {
        c.field->SetText(c.text);
        c.field->setSelection(c.start, c.length);
        QTest::keyClicks(c.field, c.keys);
        EXPECT_EQ(Text(c.field), c.after) << c.field->objectName().toStdString() << " " << c.text;
    }
    // The interval -0.2 to -0.1 is the one typed.
    g.p_edS->clear();
    g.p_edR->clear();
    g.p_edSJ->clear();
    qvtest::ClearMessageLog();
    EXPECT_TRUE(g.ValidateFields());
    EXPECT_EQ(Logged(sampleplan::kBadInterval), 0);
}

TEST(RaySamplePlan, SettingsOfTheSection)
{
    PlanDesk d(pkFATomography);
    TRaySmplDlg& g = *d.dlg;
    const std::string in = qvtest::MakeTempDir("in") + "/local2.set";
    // VFlags=29 checks all boxes but sources; Err=2 gives Er.
    qvtest::WriteFile(in, "[KELVO SAMPLE]\nIDw=0,10\nIDs=2,14-20\nSJ=3\nSK=2\nIDr=101-105\nRJ=2\n"
                          "RK=1\nErr=2\nErrL=-0.1\nErrR=0.3\nVFlags=29\n");
    g.LoadSettings(qvset::IniFile(in));
    EXPECT_EQ(Text(g.p_edW), "0,10");
    EXPECT_EQ(Text(g.p_edRK), "1");
    EXPECT_EQ(g.ErrorMode(), TCQueryData::emEr);
    EXPECT_EQ(g.p_labE->text().toStdString(), "Er");
    for (QCheckBox* c : {g.p_cbnRay, g.p_cbnRcv, g.p_cbnTc, g.p_cbnTo})
        EXPECT_TRUE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_FALSE(g.p_cbnSrc->isChecked());
    // FA tomography loads as an inversion project, so Tobsv stays enabled.
    EXPECT_TRUE(g.p_cbnTo->isEnabled());

    const std::string out = qvtest::MakeTempDir("out") + "/local2.set";
    {
        qvset::IniFile ini(out);
        g.SaveSettings(ini);
    }
    const qvset::IniFile a(in);
    const qvset::IniFile b(out);
    // The saved section equals the loaded one key for key.
    EXPECT_EQ(a.ReadSectionValues(sampleplan::kSection), b.ReadSectionValues(sampleplan::kSection));

    // "Err" 7 gives Ea.
    const std::string seven = qvtest::MakeTempDir("seven") + "/local2.set";
    qvtest::WriteFile(seven, "[KELVO SAMPLE]\nErr=7\n");
    g.LoadSettings(qvset::IniFile(seven));
    EXPECT_EQ(g.ErrorMode(), TCQueryData::emEa);
    EXPECT_EQ(g.p_labE->text().toStdString(), "Ea");
    EXPECT_EQ(g.p_edEL->EditKind, ekFloat);

    // "Clear All" keeps the two time boxes.
    g.SetFields(sampleplan::LoadPlan(qvset::IniFile(in), true));
    g.p_cbnPath->setEnabled(true);
    g.p_cbnPath->setChecked(true);
    g.p_cbW->setCurrentIndex(1);
    g.p_bnClearA->click();
    for (TSEdit* f :
         {g.p_edW, g.p_edS, g.p_edSJ, g.p_edSK, g.p_edR, g.p_edRJ, g.p_edRK, g.p_edEL, g.p_edER})
        EXPECT_TRUE(Text(f).empty()) << f->objectName().toStdString();
    EXPECT_EQ(g.p_cbW->currentIndex(), -1);
    for (QCheckBox* c : {g.p_cbnPath, g.p_cbnRay, g.p_cbnSrc, g.p_cbnRcv})
        EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_TRUE(g.p_cbnTc->isChecked());
    EXPECT_TRUE(g.p_cbnTo->isChecked());
}

TEST(RaySamplePlan, ModellingProjectKeepsObservedTimesOff)
{
    PlanDesk d(pkModelling);
    TRaySmplDlg& g = *d.dlg;
    const std::string file = qvtest::MakeTempDir("mod") + "/local2.set";
    // VFlags=31 sets all five bits, yet Tobsv stays off in a modelling project.
    qvtest::WriteFile(file, "[KELVO SAMPLE]\nVFlags=31\n");
    g.LoadSettings(qvset::IniFile(file));
    EXPECT_FALSE(g.p_cbnTo->isChecked());
    EXPECT_FALSE(g.p_cbnTo->isEnabled());
    EXPECT_TRUE(g.p_cbnTc->isChecked());
    // The residual window needs observed times too.
    g.UpdateErrorControls();
    EXPECT_FALSE(g.p_panE->isEnabled());
    EXPECT_FALSE(g.p_cbnTo->isEnabled());
    // 15 is bits 0 to 3: every box but Tobsv.
    EXPECT_EQ(g.Fields().ShowMask, 15);
}

TEST(RaySamplePlan, SampleAndAllRaysRuns)
{
    PlanDesk d(pkFATomography);
    TRaySmplDlg& g = *d.dlg;
    d.Show();

    // An empty sample stays in the dialog.
    g.p_edW->SetText("10");
    g.p_bnOk->click();
    EXPECT_EQ(Logged(TRaySmplDlg::kEmptySample), 1);
    EXPECT_TRUE(g.isVisible());
    EXPECT_TRUE(g.Description().empty());

    // A failing run stays too, for "All Rays" as for "Sample".
    const std::string src = d.ObsTable("src.db");
    const std::string away = src + ".away";
    std::filesystem::rename(src, away);
    for (QPushButton* b : {g.p_bnOk, g.p_bnAll}) {
        g.p_edW->clear();
        g.p_edS->SetText("1-3");
        qvtest::ClearMessageLog();
        b->click();
        EXPECT_EQ(Logged(TRaySmplDlg::kSampleFailed), 1) << b->objectName().toStdString();
        EXPECT_TRUE(g.isVisible()) << b->objectName().toStdString();
        EXPECT_NE(g.result(), QDialog::Accepted);
        EXPECT_FALSE(d.dm->HasRaySet());
    }
    std::filesystem::rename(away, src);

    // A sample closes and describes its plan.
    d.model.SetSelectedAll();
    TRect cells;
    ASSERT_TRUE(d.model.GetSelSubgridColRow(cells));
    g.SetWaveList({{0, 0x0000FF}}, true);
    EXPECT_TRUE(g.p_cbnPath->isEnabled());
    g.p_cbnPath->setChecked(true);
    g.p_edW->SetText("0");
    g.p_edS->SetText("3-7");
    g.p_edRJ->SetText("2");
    g.p_edRK->SetText("1");
    g.p_cbnRay->setChecked(true);
    qvtest::ClearMessageLog();
    g.p_bnOk->click();
    // A successful run shows no box, so any logged line is a failure.
    for (const std::string& l : qvtest::MessageLogLines())
        ADD_FAILURE() << l;
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(g.result(), QDialog::Accepted);
    ASSERT_TRUE(d.dm->HasSample());
    // Sources 3 to 7 with every second receiver from the first: 5 x 6 rays.
    EXPECT_EQ(d.dm->GetCurrentCount(), 5 * 6);
    const TCQueryData& plan = d.dm->GetQueryData();
    EXPECT_FALSE(plan.AllRays);
    EXPECT_TRUE(plan.Subgrid);
    // 1 is the rays bit alone.
    EXPECT_EQ(plan.GetShowFlags(), 1);
    const std::vector<std::string> description(g.Description().begin(), g.Description().end());
    EXPECT_EQ(description,
              (std::vector<std::string>{
                  "Waves: 0.", "Sources: 3-7.", "Receivers: each 2-th starting from 1-th.",
                  "Rays pass through subgrid: rows " + std::to_string(cells.top) + " - " +
                      std::to_string(cells.bottom) + ", columns " + std::to_string(cells.left) +
                      " - " + std::to_string(cells.right)}));

    // Without a selected subgrid the condition goes.
    g.SetWaveList({{0, 0x0000FF}}, false);
    EXPECT_FALSE(g.p_cbnPath->isChecked());
    EXPECT_FALSE(g.p_cbnPath->isEnabled());

    // "All Rays" leaves the description empty.
    d.Show();
    g.p_bnAll->click();
    EXPECT_FALSE(g.isVisible());
    EXPECT_TRUE(g.Description().empty());
    EXPECT_EQ(d.dm->GetCurrentCount(), d.dm->CatalogueCount());
    EXPECT_TRUE(d.dm->GetQueryData().AllRays);
}

TEST(SourceReceiverList, PlanModeSendsIdsAndIntervals)
{
    PlanDesk d(pkFATomography);
    IdSink sink;
    TSRListDlg list(*d.dm);
    // Sources for the sink's window, in plan mode.
    list.Setup(sink.handle, 'S', true);
    EXPECT_EQ(list.windowTitle().toStdString(), "List of Sources in Sample");
    EXPECT_FALSE(list.p_panStart->isHidden());
    EXPECT_EQ(list.p_lvSR->contextMenuPolicy(), Qt::CustomContextMenu);
    ASSERT_EQ(list.p_lvSR->topLevelItemCount(), static_cast<int>(kSources.size()));
    const QTreeWidgetItem* first = list.p_lvSR->topLevelItem(0);
    // The coordinate columns use the project's formats; the first source stands at x 25, z 0.
    EXPECT_EQ(first->text(1).toStdString(), d.project.GetVarStr(25.0f, 'X'));
    EXPECT_EQ(first->text(2).toStdString(), d.project.GetVarStr(0.0f, 'Z'));

    // No row selected: no popup.
    list.p_lvSR->clearSelection();
    EXPECT_FALSE(list.PreparePlanPopup());

    // Start 12, end 7.
    Select(list, 12);
    ASSERT_TRUE(list.PreparePlanPopup());
    EXPECT_FALSE(list.p_pmiPlan_End->isEnabled());
    list.p_pmiPlanl_Start->trigger();
    EXPECT_EQ(list.p_labStart->text().toStdString(), "ID = 12 is marked");
    ASSERT_TRUE(list.PreparePlanPopup());
    EXPECT_TRUE(list.p_pmiPlan_End->isEnabled());
    Select(list, 7);
    list.p_pmiPlan_End->trigger();
    // The interval arrives ordered, (7, 12), though 12 was marked first; the mark is then cleared
    // and "End" disabled again.
    EXPECT_EQ(sink.pairs, (std::vector<std::pair<int, int>>{{7, 12}}));
    EXPECT_TRUE(list.p_labStart->text().isEmpty());
    ASSERT_TRUE(list.PreparePlanPopup());
    EXPECT_FALSE(list.p_pmiPlan_End->isEnabled());

    // Start 5, then "Add ID" on 9: 9 alone.
    Select(list, 5);
    list.p_pmiPlanl_Start->trigger();
    EXPECT_EQ(list.p_labStart->text().toStdString(), "ID = 5 is marked");
    Select(list, 9);
    // "Add ID" sends (0, 9) alone and drops the pending start 5.
    list.p_pmiPlan_Add->trigger();
    EXPECT_EQ(sink.pairs.back(), std::make_pair(0, 9));
    EXPECT_EQ(list.PendingStart(), 0);
    EXPECT_TRUE(list.p_labStart->text().isEmpty());

    // A start of 0 is none.
    Select(list, 0);
    // 0 means no start, so ID 0 cannot be marked.
    list.p_pmiPlanl_Start->trigger();
    EXPECT_EQ(list.PendingStart(), 0);
    EXPECT_TRUE(list.p_labStart->text().isEmpty());
    ASSERT_TRUE(list.PreparePlanPopup());
    EXPECT_FALSE(list.p_pmiPlan_End->isEnabled());

    // A double click acts as "Add ID".
    Select(list, 3);
    emit list.p_lvSR->itemDoubleClicked(RowOf(list, 3), 0);
    EXPECT_EQ(sink.pairs.back(), std::make_pair(0, 3));
    EXPECT_EQ(sink.pairs.size(), 3u);
}

TEST(SourceReceiverList, ThePlanFieldReceivesWhatTheListSends)
{
    // Queued before the click that opens the list modally; the list sends to the dialog's port,
    // which fills the field its button opened it for.
    PlanDesk d(pkFATomography);
    TRaySmplDlg& g = *d.dlg;
    // The list opened from the sources' button fills the source field.
    WhenModal<TSRListDlg>([](TSRListDlg& list) {
        EXPECT_EQ(list.Kind(), 'S');
        EXPECT_TRUE(list.PlanMode());
        Select(list, 12);
        list.p_pmiPlanl_Start->trigger();
        Select(list, 7);
        list.p_pmiPlan_End->trigger();
        Select(list, 15);
        list.p_pmiPlan_Add->trigger();
    });
    g.p_bnS->click();
    EXPECT_EQ(Text(g.p_edS), "7-12,15");
    EXPECT_TRUE(Text(g.p_edR).empty());

    WhenModal<TSRListDlg>([](TSRListDlg& list) {
        EXPECT_EQ(list.windowTitle().toStdString(), "List of Receivers in Sample");
        EXPECT_EQ(list.p_lvSR->topLevelItemCount(), static_cast<int>(kReceivers.size()));
        Select(list, 104);
        list.p_pmiPlan_Add->trigger();
    });
    g.p_bnR->click();
    EXPECT_EQ(Text(g.p_edR), "104");
    EXPECT_EQ(Text(g.p_edS), "7-12,15");
    EXPECT_TRUE(g.ValidateFields());
}

TEST(SourceReceiverList, SampleModePointsTheMainWindowAtTheRow)
{
    const auto node = TracedNode(pkFATomography);
    Viewer v(node->fpNode);
    ASSERT_TRUE(v.loaded);
    TKelvoMainWin& w = *v.w;

    // A sample of sources 3 to 5 through the window's command.
    WhenModal<TRaySmplDlg>([](TRaySmplDlg& g) {
        g.p_edS->SetText("3-5");
        g.p_cbnRay->setChecked(true);
        g.p_cbnSrc->setChecked(true);
        g.p_bnOk->click();
    });
    // Opens the plan dialog through the window's menu command; three sources with all 11 receivers
    // make 33 rays.
    w.p_mmiSmp_Smp->trigger();
    ASSERT_TRUE(w.ViewState[vsRaySet]);
    EXPECT_EQ(v.dm->GetCurrentCount(), 3 * static_cast<int>(kReceivers.size()));
    EXPECT_TRUE(w.p_mmiSmp_Src->isEnabled());

    bool seen = false;
    // In sample mode the list has no start panel and no popup, shows only the sample's three
    // sources, and selecting one shows its ID in the main window's pointer hint.
    WhenModal<TSRListDlg>([&](TSRListDlg& list) {
        seen = true;
        EXPECT_EQ(list.windowTitle().toStdString(), "List of Sources in Sample");
        EXPECT_TRUE(list.p_panStart->isHidden());
        EXPECT_EQ(list.p_lvSR->contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_FALSE(list.PreparePlanPopup());
        ASSERT_EQ(list.p_lvSR->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.p_lvSR->topLevelItem(i)->data(0, TSRListDlg::kImageIndexRole), 110);
        Select(list, 4);
        ASSERT_TRUE(v.w->PtrHint.IsShown());
        EXPECT_EQ(v.w->PtrHint.Window()->text().toStdString(), "4");
    });
    w.p_mmiSmp_Src->trigger();
    EXPECT_TRUE(seen);
    // The hint goes with the list.
    EXPECT_FALSE(w.PtrHint.IsShown());

    WhenModal<TSRListDlg>([](TSRListDlg& list) {
        EXPECT_EQ(list.windowTitle().toStdString(), "List of Receivers in Sample");
        ASSERT_EQ(list.p_lvSR->topLevelItemCount(), static_cast<int>(kReceivers.size()));
        // Receivers carry 111 where the sources carried 110.
        EXPECT_EQ(list.p_lvSR->topLevelItem(0)->data(0, TSRListDlg::kImageIndexRole), 111);
    });
    w.p_mmiSmp_Rcv->trigger();
}

TEST(RaySamplePlan, TheMainWindowKeepsThePlanAndItsDescription)
{
    const auto node = TracedNode(pkFATomography);
    {
        Viewer v(node->fpNode,
                 "[KELVO SAMPLE]\nIDw=0\nIDs=2-4\nErr=9\nVFlags=17\nIDr=x\nErrL=-1\n");
        ASSERT_TRUE(v.loaded);
        TRaySmplDlg& g = *v.w->SmplDlg;
        EXPECT_EQ(Text(g.p_edS), "2-4");
        EXPECT_EQ(g.ErrorMode(), TCQueryData::emEa);
        EXPECT_TRUE(g.p_cbnTo->isChecked());

        // The domain line in the project's formats, after the plan's lines.
        const BCFRect band(100.0f, 0.25f, 600.0f, 0.125f);
        g.AddDomainLine(band);
        ASSERT_EQ(g.Description().size(), 1u);
        const TCQV2Project& p = v.w->Project;
        // The T bounds are listed with 0.125 first though the rect is given 0.25 before it.
        EXPECT_EQ(g.Description().back(), "(X,T) Domain: X between " + p.GetVarStr(100.0f, 'X') +
                                              " and " + p.GetVarStr(600.0f, 'X') + "; T between " +
                                              p.GetVarStr(0.125f, 'T') + " and " +
                                              p.GetVarStr(0.25f, 'T'));
        EXPECT_NE(g.Description().back().find("X between 100"), std::string::npos);
        g.RemoveLastLine();
        EXPECT_TRUE(g.Description().empty());
        g.RemoveLastLine();

        // A dialog closed after a failed check changes nothing in the window.
        WhenModal<TRaySmplDlg>([](TRaySmplDlg& d) { d.p_bnOk->click(); });
        v.w->p_mmiSmp_Smp->trigger();
        EXPECT_EQ(Logged(sampleplan::kBadReceivers), 1);
        EXPECT_FALSE(v.w->ViewState[vsRaySet]);

        WhenModal<TRaySmplDlg>([](TRaySmplDlg& d) {
            d.p_edR->SetText("101-103");
            d.p_bnOk->click();
        });
        v.w->p_mmiSmp_Smp->trigger();
        ASSERT_TRUE(v.w->ViewState[vsRaySet]);
        // Sources 2 to 4 and receivers 101 to 103 make 3 x 3 rays, described in four lines.
        EXPECT_EQ(v.dm->GetCurrentCount(), 3 * 3);
        EXPECT_EQ(g.Description().size(), 4u);
        EXPECT_EQ(v.w->p_labSmpRay->text().toStdString(), v.w->GetSampleLabel());

        // A failed run closes the ray set: the window drops what it drew of it.
        const std::string src = qvos::JoinPath(node->obsNode, "src.db");
        std::filesystem::rename(src, src + ".away");
        qvtest::ClearMessageLog();
        // A failed "All Rays" run closes the ray set: the label empties and the last pass counts
        // no rays.
        WhenModal<TRaySmplDlg>([](TRaySmplDlg& d) { d.p_bnAll->click(); });
        v.w->p_mmiSmp_Smp->trigger();
        std::filesystem::rename(src + ".away", src);
        EXPECT_EQ(Logged(TRaySmplDlg::kSampleFailed), 1);
        EXPECT_FALSE(v.w->ViewState[vsRaySet]);
        EXPECT_TRUE(v.w->p_labSmpRay->text().isEmpty());
        EXPECT_EQ(v.w->LastRayPass.rays, 0);
        v.w->close();
    }
    // After the window closes the settings hold the last plan: Err 0 from the clamped 9, VFlags 17
    // and the bound -1 as loaded.
    qvset::IniFile ini(qvos::JoinPath(node->fpNode, SharedNames::kLocalSettingsFile));
    EXPECT_EQ(ini.ReadString(sampleplan::kSection, "IDr", ""), "101-103");
    EXPECT_EQ(ini.ReadInteger(sampleplan::kSection, "Err", -1), 0);
    EXPECT_EQ(ini.ReadInteger(sampleplan::kSection, "VFlags", -1), 17);
    EXPECT_EQ(ini.ReadString(sampleplan::kSection, "ErrL", ""), "-1");
}

TEST(RaySamplePlan, EveryTextShowsWholeAtTheDefaultSize)
{
    // For each test font: no clipped text, the K fields inside their panels, each check box at
    // least as wide as its size hint, and a screenshot saved.
    for (const qvuitest::LayoutFont& font : qvuitest::kLayoutFonts) {
        SCOPED_TRACE(font.name);
        const qvuitest::ScopedAppFont use(font);
        PlanDesk d(pkFATomography);
        TRaySmplDlg& g = *d.dlg;
        d.Show();
        EXPECT_EQ(qvuitest::CutTexts(&g), std::vector<std::string>{});
        // The K fields stand whole inside their panels, right of the step texts.
        for (const TSEdit* k : {g.p_edSK, g.p_edRK}) {
            const QWidget* panel = k->parentWidget();
            EXPECT_TRUE(panel->contentsRect().contains(k->geometry()))
                << k->objectName().toStdString();
        }
        for (const QCheckBox* c : g.findChildren<QCheckBox*>())
            EXPECT_GE(c->width(), c->sizeHint().width()) << c->text().toStdString();
        qvuitest::SaveShot(&g, std::string("kelvo-ray-sampling-plan-") + font.name);
    }
}
