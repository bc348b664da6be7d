// The ray catalogue viewer's window in the test process: its title, the wave combo, the
// marks of the chosen wave in "src.db", and an absent catalogue.
#include "resultviewers/raycatalogue/pindle_main.h"
#include "resultviewers/raycatalogue/ray_catalogue.h"
#include "resultviewers/raycatalogue/raycat_grids.h"
#include "resultviewers/raycatalogue/raycat_session.h"

#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/project/waves.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/startup.h"
#include "platform/ui/testing/layout_check.h"
#include "platform/ui/ui_test_app.h"
#include "projectmanager/ipc/testing/fake_manager.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

using nazlitest::Station;

// Three sources at x 100, 300 and 500 and two receivers at x 0 and 200, with identifiers 1 to 3
// and 11 to 12.
const std::vector<Station> kSources{{1, 100, 0}, {2, 300, 0}, {3, 500, 0}};
const std::vector<Station> kReceivers{{11, 0, 0}, {12, 200, 0}};

class PindleWindow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        qvuitest::App();
        std::filesystem::create_directories(S2_GetCtrlDir());
        std::filesystem::create_directories(S2_GetTempDir());
        nazlitest::ModelLayout m;
        m.nx = 11;
        m.nz = 3;
        // The project has the two waves 0 and 20.
        p = std::make_unique<nazlitest::TestProject>(pkFATomography, m, std::vector<int>{0, 20});
        TCQV2Waves waves;
        ASSERT_TRUE(waves.Load(p->project));
        // Wave 20 gets colour 255 so that its combo text is known in advance; wave 0 keeps its own
        // colour, which is recorded below.
        waves[static_cast<std::size_t>(waves.IndexOfID(20))].NodeColor = 255;
        ASSERT_TRUE(waves.Save(p->project));
        colour0 = waves[static_cast<std::size_t>(waves.IndexOfID(0))].NodeColor;
        p->SetSpread(kSources, kReceivers);
        // The log is cleared, so a test that searches it sees only its own messages.
        qvtest::ClearMessageLog();
    }
    void TearDown() override
    {
        if (win)
            win->close();
    }
    void Start()
    {
        const std::string node = p->obsNode;
        // Arguments as the project manager passes them: node folder, launch serial 5, "201" and
        // the unused flag. The serial comes back as the sender of the closed message.
        const char* args[] = {"Pindle", node.c_str(), "5", "201", "1"};
        qvos::SetProgramArguments(5, args);
        ASSERT_TRUE(session.Begin(false));
        win = std::make_unique<TPindleMainWin>(session);
        win->show();
        // Waits until loading has finished or the window has closed itself after a load error.
        ASSERT_TRUE(qvuitest::SpinUntil([&] { return win->Loaded() || !win->isVisible(); }));
    }
    std::optional<TCFakeManager::Received> Closed()
    {
        std::optional<TCFakeManager::Received> out;
        // Polls the fake manager's records until a closed message turns up or the spin gives up.
        qvuitest::SpinUntil([&] {
            for (const auto& r : manager.Records())
                if (r.code == mmcClosed)
                    out = r;
            return out.has_value();
        });
        return out;
    }

    std::unique_ptr<nazlitest::TestProject> p;
    int colour0 = 0;
    TCFakeManager manager;
    TRayCatSession session;
    std::unique_ptr<TPindleMainWin> win;
};

// Reads each source's mark by identifier, with a null FM written as "null".
std::map<std::int64_t, std::string> Marks(const std::string& node)
{
    qvdb::Table t(node, raycat::kSourceTable);
    t.Open();
    std::map<std::int64_t, std::string> out;
    for (t.First(); !t.Eof(); t.Next())
        out[t.FieldByName("FN").AsInteger()] =
            t.FieldByName("FM").IsNull() ? "null" : t.FieldByName("FM").AsString();
    return out;
}

} // namespace

TEST_F(PindleWindow, WavesInTheComboAndTheMarksOfTheChosenWave)
{
    // Wave 0 has couples only at source 1; wave 20 has couples at sources 2 and 3.
    p->AddCouple(20, kSources[2], kReceivers[0], 0.25);
    p->AddCouple(0, kSources[0], kReceivers[0], 0.05);
    p->AddCouple(0, kSources[0], kReceivers[1], 0.1);
    p->AddCouple(20, kSources[1], kReceivers[1]);
    Start();
    EXPECT_EQ(QApplication::applicationDisplayName(), "PINDLEV: QuorvelRZ");
    ASSERT_EQ(win->p_cbWave->count(), 2);
    EXPECT_EQ(win->p_cbWave->itemText(0).toStdString(), "0," + std::to_string(colour0));
    EXPECT_EQ(win->p_cbWave->itemText(1), "20,255");
    EXPECT_EQ(win->p_cbWave->currentIndex(), 0);
    // The label changes only after the posted Mark has run, hence the wait; wave 0 marks one
    // source of three.
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return win->p_labNoS->text() == "( 1 of 3 )"; }));
    EXPECT_EQ(win->p_gdbCat->rowCount(), 2);
    // The couples are ordered by receiver x (0, then 200), so row 1 is receiver 12 and column 3 is
    // its time, 0.1 in the "0.100" format.
    EXPECT_EQ(win->p_gdbCat->item(1, 3)->text(), "0.100");

    win->p_cbWave->setCurrentIndex(1);
    ASSERT_TRUE(qvuitest::SpinUntil([&] { return win->p_labNoS->text() == "( 2 of 3 )"; }));
    EXPECT_EQ(win->CurrentWave(), 20);
    // The same wave again posts nothing: the labels stay as they are.
    win->p_labNoS->setText("unchanged");
    win->WaveChanged();
    // Spins for 200 ms so that any posted message would have been handled.
    qvuitest::SpinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(win->p_labNoS->text(), "unchanged");

    win->close();
    const auto closed = Closed();
    ASSERT_TRUE(closed);
    // A normal close reports 0.
    EXPECT_EQ(closed->value, 0u);
    // The marks of the last wave, 20, stay in "src.db" after the window has closed.
    EXPECT_EQ(Marks(p->obsNode),
              (std::map<std::int64_t, std::string>{{1, "null"}, {2, "1"}, {3, "1"}}));
}

TEST_F(PindleWindow, BothTablesShowAScreenfulOfRowsAndEveryColumn)
{
    {
        TCQV2Project project;
        ASSERT_TRUE(project.Load(p->project));
        // Wide X and Z formats make the columns as wide as possible.
        ASSERT_TRUE(project.SetVarFormat('X', "%12.3f"));
        ASSERT_TRUE(project.SetVarFormat('Z', "%10.3f"));
        ASSERT_TRUE(project.Save());
    }
    std::vector<Station> sources, receivers;
    for (int i = 1; i <= 20; ++i)
        sources.push_back({100 + i, 50.0f * static_cast<float>(i), 0.0f});
    for (int i = 1; i <= 20; ++i)
        receivers.push_back({200 + i, 50.0f * static_cast<float>(i) - 25.0f, 0.0f});
    p->SetSpread(sources, receivers);
    // Source 1 gets all 20 receivers and every other source gets one couple, so both grids have 20
    // rows.
    for (const Station& r : receivers)
        p->AddCouple(0, sources[0], r, 0.1);
    for (std::size_t i = 1; i < sources.size(); ++i)
        p->AddCouple(0, sources[i], receivers[0], 0.1);
    Start();
    ASSERT_TRUE(win->Loaded());
    QApplication::processEvents();
    for (const QTableWidget* grid : {win->p_gdbSrc, win->p_gdbCat}) {
        SCOPED_TRACE(grid == win->p_gdbSrc ? "sources" : "couples");
        ASSERT_GE(grid->rowCount(), raycat::kVisibleRows);
        const QHeaderView* header = grid->horizontalHeader();
        const int lastColumn = header->count() - 1;
        // The last column must end inside the viewport, with no horizontal scrolling.
        EXPECT_LE(header->sectionViewportPosition(lastColumn) + header->sectionSize(lastColumn),
                  grid->viewport()->width());
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        EXPECT_GE(grid->viewport()->height(),
                  raycat::kVisibleRows * grid->verticalHeader()->defaultSectionSize());
    }
    EXPECT_EQ(qvuitest::CutTexts(win.get()), std::vector<std::string>{});
    qvuitest::SaveShot(win.get(), "pindle");
}

TEST_F(PindleWindow, AbsentCatalogueEndsWithResultOne)
{
    // With the catalogue cleared, Load's check fails and it reports kMsgOpenError.
    p->ClearCatalogue();
    Start();
    bool logged = false;
    for (const std::string& l : qvtest::MessageLogLines())
        logged = logged || l.find(raycat::kMsgOpenError) != std::string::npos;
    EXPECT_TRUE(logged);
    const auto closed = Closed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->value, 1u);
    // The sender is launch serial 5 from Start's arguments.
    EXPECT_EQ(closed->sender, 5);
}
