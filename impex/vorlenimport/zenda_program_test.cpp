// Zenda started as the project manager starts it: the argument check, the start record and
// the close record when the manager shuts it down, the node untouched.
#include "impex/common/testing/importer_test_support.h"
#include "impex/common/testing/srt_test_data.h"
#include "impex/common/testing/vorlen_test_data.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

namespace
{

TEST(ZendaProgram, WrongArgumentCountShowsTheParameterError)
{
    importtest::MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    importtest::ExpectParameterError(QV_ZENDA, p.obsNode);
}

TEST(ZendaProgram, StartsAndReportsOneWhenShutDown)
{
    importtest::MakeFolders();
    nazlitest::TestProject p(pkFATomography, {});
    vorlentest::Product product(qvtest::MakeTempDir("vorlen"), {0, 12});
    product.AddMap("T1", {{1, 11, 100, 0, 0.1, 0}});
    product.SetGeometry({{1, 50, 0}}, {{11, 100, 0}});
    vorlentest::MakeVorlenProject(p.project, product.MapFolder());
    p.SetSpread({{7, 10.0f, 0.0f}}, {{8, 20.0f, 0.0f}});
    p.AddCouple(0, {7, 10.0f, 0.0f}, {8, 20.0f, 0.0f}, 0.5);
    const auto before = srttest::Snapshot(p.obsNode);
    importtest::ExpectStartAndShutDown(QV_ZENDA, p.obsNode);
    EXPECT_EQ(srttest::Snapshot(p.obsNode), before);
}

} // namespace
