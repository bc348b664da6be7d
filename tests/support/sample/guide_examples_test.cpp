// The user guide's examples import with the suite's own importers: the SRT picks of its "own
// line" into an observations node of a project made as the guide says (a corner-cell model from
// -10 to 250 m, top at 100 m, bottom at 40 m), and its velocity columns (VC) and model text (VFT)
// as the project dialog's primary model.
#include "foundation/settings/settings.h"
#include "impex/common/srt_import.h"
#include "projectmanager/managerdialogs/primary_model.h"
#include "tests/support/test_support.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

// The text of the guide's <pre id="..."> block, entities undone.
std::string GuideBlock(const std::string& id)
{
    const std::string html = qvtest::ReadFile(QV_GUIDE_HTML);
    const std::string open = "<pre id=\"" + id + "\">";
    const std::size_t from = html.find(open);
    if (from == std::string::npos)
        return {};
    const std::size_t begin = from + open.size();
    const std::size_t end = html.find("</pre>", begin);
    std::string text = html.substr(begin, end - begin);
    for (const auto& [entity, ch] : {std::pair<std::string, std::string>{"&quot;", "\""},
                                     {"&lt;", "<"},
                                     {"&gt;", ">"},
                                     {"&amp;", "&"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + ch.size()))
            text.replace(at, entity.size(), ch);
    }
    return text;
}

TEST(GuideExamples, TheOwnLinesPicksImport)
{
    const std::string srt = GuideBlock("srt-example");
    ASSERT_FALSE(srt.empty()) << "no SRT example in the guide";
    int lines = 0;
    std::set<std::string> sources, receivers;
    for (std::size_t at = srt.find('\n'); at != std::string::npos && at + 1 < srt.size();
         at = srt.find('\n', at + 1)) {
        const std::string line = srt.substr(at + 1, srt.find('\n', at + 1) - at - 1);
        if (line.empty())
            continue;
        ++lines;
        sources.insert(line.substr(0, line.find(',')));
    }
    ASSERT_GT(lines, 0);

    nazlitest::ModelLayout layout;
    layout.left = -10.0f;
    layout.right = 250.0f;
    layout.top = 100.0f;
    layout.bottom = 40.0f;
    layout.nx = 27;
    layout.nz = 13;
    nazlitest::TestProject p(pkFATomography, layout);
    const std::string file = qvtest::MakeTempDir("guide") + "/creek.srt";
    qvtest::WriteFile(file, srt);

    qvimpex::SrtObservationImport imp(p.obsNode);
    ASSERT_EQ(imp.Start(), "");
    const qvimpex::ImportStep loaded = imp.LoadFile(file);
    ASSERT_TRUE(loaded.ok) << loaded.message;
    ASSERT_EQ(imp.FileWaves(), std::vector<int>{0});
    qvimpex::SrtObservationImport::Request request;
    request.waves = imp.ListedWaves();
    const qvimpex::ImportStep imported = imp.Import(request);
    ASSERT_TRUE(imported.ok) << imported.message;
    EXPECT_EQ(imp.RecordCount(), lines);
    EXPECT_EQ(imp.Sources().size(), sources.size());
    EXPECT_EQ(imp.Close(), qvimpex::SrtObservationImport::kImported);
}

// The model examples as the project dialog takes them: the VC columns on a 240 m wide grid, the
// VFT nodes as they stand.
TEST(GuideExamples, TheModelTextsImport)
{
    const std::string dir = qvtest::MakeTempDir("guidemodel");
    const std::string vc = GuideBlock("vc-example");
    const std::string vft = GuideBlock("vft-example");
    ASSERT_FALSE(vc.empty());
    ASSERT_FALSE(vft.empty());
    qvtest::WriteFile(dir + "/columns.vc", vc);
    qvtest::WriteFile(dir + "/model.vft", vft);

    TIniModel grid;
    grid.domain = BCFRect(0.0f, 100.0f, 240.0f, 40.0f);
    grid.Nx = 5;
    grid.Nz = 4;
    TPrimaryModel model;
    ASSERT_TRUE(S2_CreateModel(dir + "/vc", false));
    const TModelOutcome columns = BuildVCModel(grid, dir + "/columns.vc", dir + "/vc", model);
    ASSERT_TRUE(columns.Ok) << columns.Message;
    // Cells take the velocity at their top: from the top's 600 m/s to below the bottom's.
    EXPECT_FLOAT_EQ(model.VelBounds.x, 600.0f);
    EXPECT_GT(model.VelBounds.y, 1500.0f);
    EXPECT_LE(model.VelBounds.y, 2400.0f);

    ASSERT_TRUE(S2_CreateModel(dir + "/vft", false));
    const TModelOutcome text = ImportVFTModel(dir + "/model.vft", dir + "/vft", model);
    ASSERT_TRUE(text.Ok) << text.Message;
    EXPECT_FLOAT_EQ(model.Rect.left, 0.0f);
    EXPECT_FLOAT_EQ(model.Rect.right, 240.0f);
    EXPECT_FLOAT_EQ(model.Rect.top, 100.0f);
    EXPECT_FLOAT_EQ(model.Rect.bottom, 40.0f);
}

} // namespace
