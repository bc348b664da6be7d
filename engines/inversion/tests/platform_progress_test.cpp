// Progress and stop through the real shared block and message transport, calling the
// library as its users do: through the exported entry of the shared library.
#include "engines/inversion/progress.h"
#include "engines/inversion/tests/fixtures.h"
#include "engines/inversion/yembo.h"

#include "platform/os/shared_block.h"
#include "platform/os/transport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>

using namespace yembotest;

namespace
{

// Writes run.cel for the RowsAndColumns grid and returns its default record with the accuracy
// field at 1824 tightened to 1e-6.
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
    // Each message posted to the endpoint is kept in `got` for the checks below; the handler
    // answers 0.
    auto endpoint = qvos::Endpoint::Open([&](const qvos::Message& m) {
        got.push_back(m);
        return std::int64_t(0);
    });
    // The block carries the endpoint's handle as its window, so the run posts progress to this
    // endpoint; stop flag 0 lets the run go on.
    const auto block = yembo::EncodeProgressBlock({.stopFlag = 0, .window = endpoint->handle()});
    auto shared =
        qvos::SharedBlock::Create(yembo::kProgressBlockName, block.data(), block.size(), false);
    ASSERT_TRUE(shared);

    std::vector<unsigned char> record = SmallProblem();
    ASSERT_EQ(RunRecord(record), 0);
    ASSERT_EQ(ResultCode(record), 0);
    // Drains queued messages: the loop ends once a pump of up to 200 ms dispatches none.
    while (qvos::PumpMessages(std::chrono::milliseconds(200)) > 0) {
    }
    ASSERT_FALSE(got.empty());
    // Every post must have wParam 0 and an lParam that is a multiple of 5 no greater than 100.
    for (const qvos::Message& m : got) {
        EXPECT_EQ(m.message, 0x8064u);
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam % 5, 0u);
        EXPECT_LE(m.lParam, 100u);
    }

    // A stop flag of 1 written into the live block makes the next run return 2 instead of 0.
    unsigned char stop[4];
    qvos::StoreI32(stop, 1);
    ASSERT_TRUE(shared->Write(yembo::kProgressStopFlagOffset, stop, sizeof stop));
    EXPECT_EQ(RunRecord(record), 2);

    shared.reset();
    EXPECT_EQ(RunRecord(record), 0) << "without the block the solver runs to its end";
    EXPECT_EQ(ResultCode(record), 0);
}

// The window writes these bytes and the solver reads them, each with its own build.
TEST(PlatformProgress, BlockBytesAreLittleEndianFlagThenWindow)
{
    const auto bytes = yembo::EncodeProgressBlock({.stopFlag = 1, .window = 0x01020304u});
    // Both fields are four-byte little-endian: flag 1 becomes 01 00 00 00, and window 0x01020304
    // becomes 04 03 02 01.
    EXPECT_EQ(bytes, (std::array<unsigned char, 8>{1, 0, 0, 0, 4, 3, 2, 1}));
    const unsigned char stopped[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x30, 0x00, 0x00};
    // All-ones flag bytes decode as the signed value -1, and window bytes 01 30 00 00 as 0x3001.
    // Seven bytes are fewer than the block's eight, so decoding gives nothing.
    const auto block = yembo::DecodeProgressBlock(stopped, sizeof stopped);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->stopFlag, -1);
    EXPECT_EQ(block->window, 0x3001u);
    EXPECT_FALSE(yembo::DecodeProgressBlock(stopped, 7));
}

} // namespace
