// A stand-in for the inversion solver library in the window's tests. FENNO_FAKE_SOLVER holds
// "<rounds> <return value> <result code>": the run reports 0, 50 and 100 percent per round
// through the progress block as the library does (a run without a block reports nothing),
// stops with 2 when the block's stop flag is set, and otherwise ends with the return value and
// writes the result code into the record.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engines/inversion/progress.h"
#include "engines/inversion/yembo.h"
#include "platform/os/shared_block.h"
#include "platform/os/transport.h"

extern "C" __attribute__((visibility("default"))) std::int32_t
YB_GetInverseProblemSolution(InvControlRecord* record)
{
    int rounds = 3;
    long ret = 0;
    int code = 0;
    if (const char* s = std::getenv("FENNO_FAKE_SOLVER"))
        std::sscanf(s, "%d %li %d", &rounds, &ret, &code);
    auto* bytes = reinterpret_cast<unsigned char*>(record);
    std::memcpy(bytes + yembo::record::kResultCode, &code, 4);
    for (int round = 0; round < rounds; ++round) {
        for (int percent : {0, 50, 100}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            unsigned char shared[yembo::kProgressBlockSize];
            if (!qvos::ReadSharedBlock(yembo::kProgressBlockName, shared, sizeof shared))
                continue;
            const auto block = yembo::DecodeProgressBlock(shared, sizeof shared);
            if (!block)
                continue;
            qvos::PostMessage(block->window, yembo::kProgressMessage, 0,
                              static_cast<std::uint64_t>(percent));
            if (block->stopFlag != 0)
                return yembo::kResultStopped;
        }
    }
    return static_cast<std::int32_t>(ret);
}
