// Progress and stop through the real shared block and message transport, calling the
// library as its users do: through the exported entry of the shared library.
#include "engines/inversion/tests/fixtures.h"
#include "engines/inversion/yembo.h"

#include "platform/os/shared_block.h"
#include "platform/os/transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace yembotest;

namespace
{

std::vector<unsigned char> SmallProblem()
{
    CellSpec layout = RowsAndColumns();
    WriteBytes("run.cel", CellFileBytes(layout));
    std::vector<unsigned char> record = DefaultRecord(layout);
    PutF32(record, 1824, 1e-6f);
    return record;
}

TEST(PlatformProgress, PostsPercentToTheWindowOfTheBlockAndStops)
{
    EnterTempFolder();
    std::vector<qvos::Message> got;
    auto endpoint = qvos::Endpoint::Open([&](const qvos::Message& m) {
        got.push_back(m);
        return std::int64_t(0);
    });
    unsigned char block[8] = {};
    const std::uint32_t handle = endpoint->handle();
    std::memcpy(block + 4, &handle, 4);
    auto shared = qvos::SharedBlock::Create(yembo::kProgressBlockName, block, 8, false);
    ASSERT_TRUE(shared);

    std::vector<unsigned char> record = SmallProblem();
    ASSERT_EQ(RunRecord(record), 0);
    ASSERT_EQ(ResultCode(record), 0);
    while (qvos::PumpMessages(std::chrono::milliseconds(200)) > 0) {
    }
    ASSERT_FALSE(got.empty());
    for (const qvos::Message& m : got) {
        EXPECT_EQ(m.message, 0x8064u);
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam % 5, 0u);
        EXPECT_LE(m.lParam, 100u);
    }

    const std::int32_t stop = 1;
    ASSERT_TRUE(shared->Write(0, &stop, 4));
    EXPECT_EQ(RunRecord(record), 2);

    shared.reset();
    EXPECT_EQ(RunRecord(record), 0) << "without the block the solver runs to its end";
    EXPECT_EQ(ResultCode(record), 0);
}

} // namespace
