// The ray exporter's window in the test process with a stub caller, the message log and dialog
// answers: the kinds and their controls, the noise edits, the sample flag and an export.
#include "foundation/components/sedit.h"
#include "foundation/dbtables/dbextrz.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/window_testing.h"
#include "impex/exporters/xkelvo/ray_export.h"
#include "impex/exporters/xkelvo/xkelvo_main.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace
{

nazlitest::TestProject Project()
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 3;
    m.nz = 3;
    nazlitest::TestProject p(pkModelling, m);
    // One couple runs from x = 0 to x = 100 across a 3 by 3 model, so a forward run traces the
    // single ray the paths test counts.
    p.AddCouple(0, {1, 0.0f, 0.0f}, {2, 100.0f, 0.0f}, 0.05);
    return p;
}

struct Start : xbstest::WindowRun<TXkelvoMainWin> {
    // The window is built inside the test process, with the node and the sample flag as its two
    // arguments.
    Start(const std::string& node, const std::string& flag) : WindowRun({node, flag}) {}
};

using xbstest::kSuccess;

} // namespace

TEST(XkelvoWindow, KindsAndTheNoiseControls)
{
    const auto p = Project();
    // Flag 0 asks for the whole catalogue.
    Start s(p.fpNode, "0");
    ASSERT_TRUE(s.w->Started());
    EXPECT_FALSE(s.w->Sample());
    ASSERT_EQ(s.w->p_cbData->count(), xkelvo::kKinds);
    EXPECT_EQ(s.w->p_cbData->itemText(3).toStdString(),
              "SRT file generated from computed traveltimes");
    EXPECT_TRUE(s.w->p_rbnGuass->isChecked());
    EXPECT_EQ(s.w->p_edRms->Text(), "0.0");
    EXPECT_EQ(s.w->p_edBias->Text(), "0.0");
    // For each kind the comment follows KindInfo, and the noise box is enabled only for SRT. The
    // deviation edit stays disabled because the box is still unchecked.
    for (int kind = 0; kind < xkelvo::kKinds; ++kind) {
        SCOPED_TRACE(kind);
        s.w->p_cbData->setCurrentIndex(kind);
        EXPECT_EQ(s.w->p_labCmnt->text().toStdString(), xkelvo::KindInfo(kind).comment);
        EXPECT_EQ(s.w->p_cbnNoise->isEnabled(), kind == xkelvo::xkSRT);
        EXPECT_FALSE(s.w->p_edRms->isEnabled());
    }
    // After the loop the combo rests on the last kind; checking the box there enables both
    // distributions and both edits.
    s.w->p_cbnNoise->click();
    EXPECT_TRUE(s.w->p_cbnNoise->isChecked());
    for (QWidget* c : std::initializer_list<QWidget*>{s.w->p_rbnGuass, s.w->p_rbnUni, s.w->p_edRms,
                                                      s.w->p_edBias})
        EXPECT_TRUE(c->isEnabled());
    // Leaving SRT disables the box and the edits, even though the box stays checked.
    s.w->p_cbData->setCurrentIndex(xkelvo::xkPaths);
    EXPECT_FALSE(s.w->p_edBias->isEnabled());
    EXPECT_FALSE(s.w->p_cbnNoise->isEnabled());
}

TEST(XkelvoWindow, AnEmptyNoiseEditStopsTheExport)
{
    const auto p = Project();
    // The forward run writes the ray tables that the SRT export reads.
    ASSERT_EQ(nazlitest::RunForward(p.fpNode).startUp, 0);
    const std::string out = qvtest::MakeTempDir("out");
    Start s(p.fpNode, "0");
    s.w->p_cbData->setCurrentIndex(xkelvo::xkSRT);
    s.w->p_cbnNoise->click();
    // An emptied bias edit counts as a required field left empty.
    s.w->p_edBias->SetText("");
    const std::string required = std::string("error\tError\t") + TXkelvoMainWin::kRequiredField;
    EXPECT_EQ(s.Export(xkelvo::xkSRT, out + "/noisy.txt"), std::vector<std::string>{required});
    // The window writes under the kind's extension, so the .srt name is the one to check.
    EXPECT_FALSE(fs::exists(out + "/noisy.srt"));
    // The Export button taking the focus checks the same.
    qvtest::ClearMessageLog();
    s.w->p_bnExp->setFocus();
    EXPECT_EQ(qvtest::MessageLogLines(), std::vector<std::string>{required});
    s.w->p_edBias->SetText("0.0");
    EXPECT_EQ(s.Export(xkelvo::xkSRT, out + "/noisy.txt"), std::vector<std::string>{kSuccess});
    EXPECT_TRUE(fs::is_regular_file(out + "/noisy.srt"));
}

TEST(XkelvoWindow, TheSampleFlagReadsTheViewersSample)
{
    const auto p = Project();
    ASSERT_EQ(nazlitest::RunForward(p.fpNode).startUp, 0);
    const std::string out = qvtest::MakeTempDir("out");
    // Any flag other than 0 selects the sample; 2 shows that it need not be 1.
    Start s(p.fpNode, "2");
    EXPECT_TRUE(s.w->Sample());
    // No sample table yet.
    const auto failed = s.Export(xkelvo::xkPaths, out + "/paths.txt");
    ASSERT_EQ(failed.size(), 1u);
    // rfind at position 0 checks a prefix, since the system's reason may follow the text after a
    // newline.
    EXPECT_EQ(failed[0].rfind("error\tError\t" + xbs::Text(xbs::sidCatalogueOpen), 0), 0u)
        << failed[0];
    // The viewer's sample: the catalogue's rows under the sample's name.
    const std::string copy = qvtest::MakeTempDir("sample");
    fs::copy_file(qvdb::TableFilePath(p.fpNode, "raytime.db"),
                  qvdb::TableFilePath(copy, "raytime.db"));
    qvdb::RenameTable(copy, "raytime.db", "rtmp.db");
    fs::copy_file(qvdb::TableFilePath(copy, "rtmp.db"), qvdb::TableFilePath(p.fpNode, "rtmp.db"));
    EXPECT_EQ(s.Export(xkelvo::xkPaths, out + "/paths.txt"), std::vector<std::string>{kSuccess});
    // One ray from x = 0 to x = 100: a count line, then its points.
    const std::string text = qvtest::ReadFile(out + "/paths.bln");
    // The first line holds the point count. With one curve the file has that many point lines plus
    // the count line, so a count of 5 gives 6 line ends.
    const auto count = std::stoi(text.substr(0, text.find("\r\n")));
    EXPECT_GE(count, 2);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), count + 1);
}
