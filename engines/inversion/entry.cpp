#include "engines/inversion/control_record.h"
#include "engines/inversion/memory.h"
#include "engines/inversion/result_codes.h"
#include "engines/inversion/run_failure.h"
#include "engines/inversion/solver.h"
#include "engines/inversion/yembo.h"
#include "platform/os/byte_io.h"

#include <algorithm>
#include <exception>
#include <new>

namespace yembo
{

using qvos::LoadI32;
using qvos::StoreI32;

long long WorkspaceWords(long long nx, long long ny, long long nz)
{
    // Checked in floating point first: the product of three counts may not fit 64 bits.
    const long double cells = static_cast<long double>(nx) * ny * nz;
    if (cells * 13 > kMaxWorkspaceWords)
        return -1;
    const long long words =
        std::max(1000 * (nx + ny + nz) + 13 * nx * ny * nz, 5 * (nx + 1) * (ny + 1));
    return words > kMaxWorkspaceWords ? -1 : words;
}

namespace
{

std::int32_t Run(unsigned char* record)
{
    using namespace record;
    // Sizes in 64 bits: a record with absurd counts must be refused, never wrap around.
    const long long nx = std::max(1, LoadI32(record + kNx));
    const long long ny = std::max(1, LoadI32(record + kNy));
    const long long nz = std::max(1, LoadI32(record + kNz));
    long long words = WorkspaceWords(nx, ny, nz);
    if (words < 0)
        return kResultOutOfMemory;
    const long long cells = nx * ny * nz;
    Block<float> workspace = Allocate<float>(static_cast<std::size_t>(words));
    if (!workspace) {
        words = 13 * cells;
        workspace = Allocate<float>(static_cast<std::size_t>(words));
        if (!workspace)
            return kResultOutOfMemory;
    }

    const long long longest = LoadI32(record + kLongestRay);
    const long long e = std::max(nx + ny + nz, longest);
    StoreI32(record + kLongestRay, 0);
    if (e > kMaxRayCodes)
        return kResultOutOfMemory;
    const auto perRay = static_cast<std::size_t>(2 * e);
    Block<std::int32_t> cellsOfRay = Allocate<std::int32_t>(perRay);
    Block<float> timesOfRay = Allocate<float>(perRay);
    Block<std::int16_t> codesOfRay = Allocate<std::int16_t>(perRay);
    if (!cellsOfRay || !timesOfRay || !codesOfRay)
        return kResultOutOfMemory;

    RunMemory memory;
    memory.words = workspace.get();
    memory.wordCount = words;
    memory.scratch = RayScratch{static_cast<std::int64_t>(perRay), codesOfRay.get(),
                                cellsOfRay.get(), timesOfRay.get()};
    InversionRun run(record, memory);
    run.Run();
    return kResultRan;
}

} // namespace

} // namespace yembo

extern "C" std::int32_t YB_GetInverseProblemSolution(InvControlRecord* record)
{
    if (!record)
        return yembo::kResultInternalFailure;
    try {
        return yembo::Run(reinterpret_cast<unsigned char*>(record));
    } catch (const yembo::OutOfMemory&) {
        return yembo::kResultOutOfMemory;
    } catch (const yembo::StopRequested&) {
        return yembo::kResultStopped;
    } catch (const std::bad_alloc&) {
        return yembo::kResultOutOfMemory;
    } catch (const std::exception& e) {
        // The return value says only that the run failed inside; the reason goes into the
        // record's text where the caller reads a failure's words.
        yembo::WriteFailureReason(reinterpret_cast<unsigned char*>(record), e.what());
        return yembo::kResultInternalFailure;
    } catch (...) {
        // No C++ reason to keep (a foreign exception); the return value is all there is.
        return yembo::kResultInternalFailure;
    }
}
