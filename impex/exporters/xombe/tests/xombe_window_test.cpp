// The model exporter's window in the test process with a stub caller, the message log and
// dialog answers: the kinds, the number format of the project, and the exports with their
// messages.
#include "foundation/components/sedit.h"
#include "foundation/settings/shared_names.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/window_testing.h"
#include "impex/exporters/xombe/xombe_main.h"
#include "outside/interproc/ipc_codes.h"
#include "platform/os/folders.h"
#include "platform/ui/testing/layout_check.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

nazlitest::ModelLayout Model(std::vector<std::pair<int, int>> horizons)
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 3;
    m.nz = 3;
    m.horizons = std::move(horizons);
    return m;
}

// The window with the model's top box: each export sets it.
struct Start : xbstest::WindowRun<TXombeMainWin> {
    // The window is started with the node as its only argument.
    explicit Start(const std::string& node) : WindowRun({node}) {}
    std::vector<std::string> Export(int kind, const std::string& file, bool top = false)
    {
        // The kind is set before the top box, because a change of kind unchecks the box. Indexes
        // follow TCXombeKind: 0 VFT, 1 DAT, 2 BLN, 3 MG.
        w->p_cbData->setCurrentIndex(kind);
        w->p_cbnTop->setChecked(top);
        Choose(file);
        // The lines the export logs are returned: the success text or an error line.
        return PressExport();
    }
};

using xbstest::kSuccess;

std::string ErrorLine(int id)
{
    // Error lines may carry a reason after the text, so the tests compare them as a prefix with
    // rfind(..., 0).
    return "error\tError\t" + xbs::Text(id);
}

} // namespace

TEST(XombeWindow, EveryTextShowsWholeForEveryKind)
{
    const nazlitest::TestProject p(pkModelling, Model({{1, 1}}));
    Start s(p.modelNode);
    ASSERT_TRUE(s.w->Started());
    for (int kind = 0; kind < s.w->p_cbData->count(); ++kind) {
        SCOPED_TRACE(kind);
        s.w->p_cbData->setCurrentIndex(kind);
        // The events are run so the new kind's texts are laid out before any cut text is looked
        // for.
        QApplication::processEvents();
        // No text may be cut short in any kind.
        EXPECT_EQ(qvuitest::CutTexts(s.w.get()), std::vector<std::string>{});
        qvuitest::SaveShot(s.w.get(), "xombe-kind" + std::to_string(kind));
    }
}

TEST(XombeWindow, KindsCommentsFiltersAndTheTopBox)
{
    const nazlitest::TestProject p(pkModelling, Model({{1, 1}}));
    Start s(p.modelNode);
    ASSERT_TRUE(s.w->Started());
    ASSERT_EQ(s.w->p_cbData->count(), 4);
    EXPECT_EQ(s.w->p_cbData->itemText(1).toStdString(), "Model velocity  V( X, Z)  as DAT file");
    EXPECT_EQ(s.w->p_cbData->currentIndex(), 0);
    EXPECT_EQ(s.w->p_labCmnt->text().toStdString(),
              "For exchanging models within Quorvel. Exported together with horizon list.");
    EXPECT_EQ(s.w->p_cbnTop->text().toStdString(), "Include Model Top in Horizin List");
    EXPECT_GE(s.w->height(), 255);

    const std::string out = qvtest::MakeTempDir("out");
    struct Case {
        int kind;
        const char* filter;
        const char* extension;
        bool top;
    };
    // Each case's kind differs from the one before (0 to 2, 2 to 0, 0 to 3, 3 to 1), so every
    // setCurrentIndex is a real change of kind.
    const Case cases[] = {
        {2, "ASCII BLN  Files  (*.bln)|*.bln", ".bln", true},
        {0, "ASCII VFT  Files  (*.vft)|*.vft", ".vft", false},
        {3, "ASCII MG  Files  (*.mg)|*.mg", ".mg", true},
        {1, "ASCII DAT  Files  (*.dat)|*.dat", ".dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The box is checked and a name chosen first, so the kind's change can be seen to clear
        // them.
        s.w->p_cbnTop->setChecked(true);
        s.Choose(out + "/before.txt");
        ASSERT_FALSE(s.w->p_edFile->Text().empty());
        s.w->p_cbData->setCurrentIndex(c.kind);
        // The kind's change unchecks the box, enables it for curves only and empties the name.
        EXPECT_FALSE(s.w->p_cbnTop->isChecked());
        EXPECT_EQ(s.w->p_cbnTop->isEnabled(), c.top);
        EXPECT_EQ(s.w->p_edFile->Text(), "");
        EXPECT_FALSE(s.w->p_bnExp->isEnabled());
        qvtest::ClearMessageLog();
        s.Choose(out + "/model.txt");
        // The chosen ".txt" gives way to the kind's extension, and the full name also shows as the
        // tooltip.
        EXPECT_EQ(s.w->p_edFile->Text(), out + "/model" + c.extension);
        EXPECT_EQ(s.w->p_edFile->toolTip().toStdString(), out + "/model" + c.extension);
        const auto lines = qvtest::MessageLogLines();
        ASSERT_FALSE(lines.empty());
        // The first logged line after the choice holds the dialog's filter after its first '|'.
        EXPECT_EQ(lines[0].substr(lines[0].find('|') + 1), c.filter);
    }
}

TEST(XombeWindow, TheNumberFormatComesFromTheProjectsFormats)
{
    const nazlitest::TestProject p(pkModelling, Model({{1, 1}}));
    {
        // The first window is closed before the project's formats change and are read again.
        Start s(p.modelNode);
        EXPECT_EQ(s.w->NumberFormat(), "%8.3f");
    }
    TCQV2Project project;
    ASSERT_TRUE(project.Init(p.modelNode));
    ASSERT_TRUE(project.SetVarFormat('X', "%9d"));
    ASSERT_TRUE(project.Save());
    Start s(p.modelNode);
    // X becomes "%9d", so the width is 9 + 1 and the other formats keep 3 decimals.
    EXPECT_EQ(s.w->NumberFormat(), "%10.3f");
    const std::string out = qvtest::MakeTempDir("out");
    EXPECT_EQ(s.Export(2, out + "/w.bln", true), std::vector<std::string>{kSuccess});
    // 3 + CR LF, four blanks, x in 10 places, six blanks, z in 10 places, CR LF: 35 bytes.
    EXPECT_EQ(qvtest::ReadFile(out + "/w.bln").substr(0, 35),
              "3\r\n         0.000           0.000\r\n");
}

TEST(XombeWindow, ExportsAndTheirMessages)
{
    const nazlitest::TestProject p(pkModelling, Model({{1, 1}}));
    const nazlitest::TestProject bare(pkModelling, Model({}));
    const std::string out = qvtest::MakeTempDir("out");
    {
        Start s(p.modelNode);
        EXPECT_EQ(s.Export(0, out + "/m.vft"), std::vector<std::string>{kSuccess});
        EXPECT_TRUE(fs::is_regular_file(out + "/m.vft"));
        EXPECT_EQ(qvtest::ReadFile(out + "/m.qhz"),
                  qvtest::ReadFile(qvos::JoinPath(p.modelNode, SharedNames::kHorizonListFile)));
        // The horizon list cannot go beside it: the VFT stays.
        fs::create_directory(out + "/h.qhz");
        // The VFT's copy fails on the folder at h.qhz, and a single error line is logged.
        const auto copy = s.Export(0, out + "/h.vft");
        ASSERT_EQ(copy.size(), 1u);
        EXPECT_EQ(copy[0].rfind(ErrorLine(xbs::sidHorizonCopy), 0), 0u) << copy[0];
        EXPECT_TRUE(fs::is_regular_file(out + "/h.vft"));
        // The export may run again; the window stays open.
        EXPECT_EQ(s.Export(3, out + "/m.mg", true), std::vector<std::string>{kSuccess});
        EXPECT_TRUE(s.w->isVisible());
        // A folder that went away between the choice and the export.
        const std::string gone = qvtest::MakeTempDir("gone");
        // DAT is chosen, then its folder is removed after the choice and before the export.
        s.w->p_cbData->setCurrentIndex(1);
        s.Choose(gone + "/v.dat");
        fs::remove_all(gone);
        qvtest::ClearMessageLog();
        s.w->p_bnExp->click();
        const auto lines = qvtest::MessageLogLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(ErrorLine(xbs::sidFileWrite), 0), 0u) << lines[0];
        // The failed export does not make the folder again.
        EXPECT_FALSE(fs::exists(gone));
    }
    Start s(bare.modelNode);
    // A project without horizons, and without the top, has no curve to write.
    EXPECT_EQ(s.Export(2, out + "/none.bln"),
              std::vector<std::string>{ErrorLine(xbs::sidNoHorizons)});
    EXPECT_FALSE(fs::exists(out + "/none.bln"));
    // The same bare project writes an MG with the top as its only curve.
    EXPECT_EQ(s.Export(3, out + "/top.mg", true), std::vector<std::string>{kSuccess});
    EXPECT_TRUE(fs::is_regular_file(out + "/top.mg"));
}
