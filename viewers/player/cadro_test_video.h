// Video records written by the tests of the player: "video.db" made from the sample table with
// the rows a test gives, or recorded by the forward solver.
#pragma once

#include "foundation/dbtables/dbextrz.h"
#include "foundation/dbtables/table.h"
#include "foundation/settings/shared_names.h"
#include "workers/forwardsolver/testing/forward_run.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cadrotest
{

struct Row {
    int wave = 0;
    int source = 0;
    const char* leg = "0";
    int place = 0;
    int node = 0;
    double time = 0.0;
};

// Replaces the node's "video.db" by one holding the rows (none: an empty table).
inline void WriteVideo(const std::string& folder, const std::vector<Row>& rows)
{
    qvdb::Table t(folder, SharedNames::kVideoTable);
    if (!CreateDBTable(&t))
        throw qvdb::TableError(qvdb::TableError::Kind::Database, "video.db not made");
    t.Open();
    for (const Row& r : rows)
        t.AppendRecord({qvdb::Value(std::int64_t(r.wave)), qvdb::Value(std::int64_t(r.source)),
                        qvdb::Value(std::string(r.leg)), qvdb::Value(std::int64_t(r.place)),
                        qvdb::Value(std::int64_t(r.node)), qvdb::Value(r.time)});
    t.Close();
}

// A 1000 x 200 model at 2000 m/s with wave 0 recorded from two surface sources.
inline std::unique_ptr<nazlitest::TestProject> RecordedNode()
{
    auto p = std::make_unique<nazlitest::TestProject>(pkModelling, nazlitest::ModelLayout{});
    const std::vector<nazlitest::Station> sources = {{1, 300.0f, 0.0f}, {2, 700.0f, 0.0f}};
    const std::vector<nazlitest::Station> receivers = {{100, 900.0f, 0.0f}};
    p->SetSpread(sources, receivers);
    p->AddAllCouples(0, sources, receivers);
    nazlitest::RunOptions o;
    o.rx = 2.0f;
    o.rz = 2.0f;
    o.record = true;
    const auto out = nazlitest::RunForward(p->fpNode, o);
    EXPECT_EQ(out.startUp, 0);
    return p;
}

} // namespace cadrotest
