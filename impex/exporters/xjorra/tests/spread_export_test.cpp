// The spread exporter's file on catalogues made from the sample, against lines written by
// hand, read back through the SR0 reader.
#include "foundation/dbtables/dbextrz.h"
#include "impex/common/sr0_text.h"
#include "impex/exporters/export_texts.h"
#include "impex/exporters/tests/file_testing.h"
#include "impex/exporters/xjorra/spread_export.h"
#include "model/project/project.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using qvdb::Value;

namespace
{

using xbstest::Crlf;

// FR, FNs, FXs, FZs, FNr, FXr, FZr, FTo, FW
std::vector<Value> Ray(int fr, int ns, double xs, double zs, int nr, double xr, double zr, int wave)
{
    // FTo is left null; every other field of the row gets a value.
    return {Value(fr), Value(ns), Value(xs), Value(zs),  Value(nr),
            Value(xr), Value(zr), Value(),   Value(wave)};
}

// Creates raytime.db in a fresh folder whose name holds a space, appends the rows, and returns the
// folder to be used as the node.
std::string Catalogue(const std::vector<std::vector<Value>>& rows)
{
    const std::string folder = qvtest::MakeTempDir("observations 2");
    qvdb::Table t(folder, "raytime.db");
    EXPECT_TRUE(CreateDBTable(&t)) << qvdb::LastError();
    t.Open();
    for (const auto& r : rows)
        t.AppendRecord(std::span<const Value>(r));
    return folder;
}

// The SR0 header as the exporter must write it: quoted names separated by a comma and a space.
const std::string kHeader = R"("Src_ID", "Src_X", "Src_Z", "Rcv_ID", "Rcv_X", "Rcv_Z")";

} // namespace

// The rows are appended out of order, so the expected lines show the exporter's sorting. Source 1
// comes before source 2, and within source 1, receiver 5 comes before 1234567890.
TEST(XjorraSpread, OneLinePerPairAscendingWithItsLowestRay)
{
    // Pair (2, 3) occurs for two waves; its lowest ray, 4, holds other coordinates than ray 6.
    const std::string node = Catalogue({
        Ray(6, 2, 50.0, 0.0, 3, 10.0, 0.0, 10),
        Ray(4, 2, 50.25, -1.0, 3, 10.5, 0.0, 0),
        Ray(5, 2, 50.25, -1.0, 1, 0.0, 0.0, 0),
        Ray(7, 1, 0.0, 0.0, 1234567890, 100.0, -2.5, 0),
        Ray(8, 1, 0.0, 0.0, 5, 80.0, 0.0, 0),
    });
    // The default formats give the three decimals in the expected lines, for example 50.25 written
    // as 50.250.
    const TCQV2Project project; // X "%7.3f", Z "%6.3f"
    qvdb::Table cat;
    std::string reason;
    ASSERT_TRUE(xjorra::OpenCatalogue(cat, node, &reason)) << reason;
    const std::string file = qvtest::MakeTempDir("out") + "/spread.sr0";
    ASSERT_EQ(xjorra::ExportSpread(cat, project, file, &reason), 0) << reason;
    // Each identifier is right-aligned in 12 characters and each coordinate in 13.
    EXPECT_EQ(
        qvtest::ReadFile(file),
        Crlf({kHeader,
              "           1        0.000        0.000           5       80.000        0.000",
              "           1        0.000        0.000  1234567890      100.000       -2.500",
              "           2       50.250       -1.000           1        0.000        0.000",
              "           2       50.250       -1.000           3       10.500        0.000"}));
    // Every line reads back, the 10-digit identifier too.
    const auto back = qvimpex::ReadSr0File(file);
    ASSERT_EQ(back.error, qvimpex::Sr0Error::None);
    ASSERT_EQ(back.pairs.size(), 4u);
    // After sorting, index 1 is source 1's second receiver, 1234567890.
    EXPECT_EQ(back.pairs[1].rcvId, 1234567890);
    EXPECT_EQ(back.pairs[1].rcvZ, -2.5);
    // Index 3 is pair (2, 3), whose values come from ray 4 and not from ray 6.
    EXPECT_EQ(back.pairs[3].srcX, 50.25);
    EXPECT_EQ(back.pairs[3].rcvX, 10.5);
}

TEST(XjorraSpread, AnEmptyCatalogueGivesTheHeaderAlone)
{
    // The catalogue is created but holds no rows.
    const std::string node = Catalogue({});
    qvdb::Table cat;
    ASSERT_TRUE(xjorra::OpenCatalogue(cat, node, nullptr));
    const std::string file = qvtest::MakeTempDir("out") + "/empty.sr0";
    ASSERT_EQ(xjorra::ExportSpread(cat, TCQV2Project(), file), 0);
    EXPECT_EQ(qvtest::ReadFile(file), Crlf({kHeader}));
    // The spread importer refuses such a file.
    EXPECT_EQ(qvimpex::ReadSr0File(file).error, qvimpex::Sr0Error::Empty);
}

// Covers three failure routes: no catalogue to open, an output folder that does not exist, and a
// catalogue whose pair query cannot run.
TEST(XjorraSpread, FailuresLeaveNoFile)
{
    qvdb::Table cat;
    std::string reason;
    // A temporary folder without raytime.db cannot be opened, and a reason is reported.
    EXPECT_FALSE(xjorra::OpenCatalogue(cat, qvtest::MakeTempDir("bare"), &reason));
    EXPECT_FALSE(reason.empty());

    const std::string node = Catalogue({Ray(1, 1, 0.0, 0.0, 2, 10.0, 0.0, 0)});
    ASSERT_TRUE(xjorra::OpenCatalogue(cat, node, nullptr));
    const std::string out = qvtest::MakeTempDir("out");
    // The folder gone does not exist under out, so the output file cannot be opened.
    EXPECT_EQ(xjorra::ExportSpread(cat, TCQV2Project(), out + "/gone/x.sr0", &reason),
              xbs::sidFileWrite);
    // A catalogue whose query cannot run: the unidentified error, no file.
    cat.Close();
    ASSERT_TRUE(RemoveTable(node, "raytime.db"));
    // The table is rebuilt with FR as its only field, so it still opens but the SELECT of FNs and
    // FNr fails.
    qvdb::CreateTableFile(node, {"raytime.db", {{"FR", qvdb::FieldType::LongInt, 0}}, 1, {}});
    ASSERT_TRUE(xjorra::OpenCatalogue(cat, node, nullptr));
    EXPECT_EQ(xjorra::ExportSpread(cat, TCQV2Project(), out + "/q.sr0", &reason),
              xbs::sidUnidentified);
    // The failed query returns before Commit, so nothing appears under q.sr0.
    EXPECT_FALSE(fs::exists(out + "/q.sr0"));
    EXPECT_EQ(xbs::Text(xbs::sidUnidentified), "Unidentified export error.");
}
