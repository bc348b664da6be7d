// The tomographic inversion solver library: one exported function over one control record.
#pragma once

#include <cstdint>

#include "engines/inversion/inversion_record.h"
#include "engines/inversion/result_codes.h"

// The control record is the fixed binary layout of yembo::record (inversion_record.h); the
// caller allocates at least kInvControlRecordSize bytes.
struct InvControlRecord;

extern "C" {
// Runs one inversion described by the record. Returns kResultRan when the solver ran to its
// end (the outcome is then in the record's result code), kResultOutOfMemory, kResultStopped
// when the caller asked it to stop, and kResultInternalFailure for any other failure inside
// (the reason, when there is one, in the record's title text).
__attribute__((visibility("default"))) std::int32_t
YB_GetInverseProblemSolution(InvControlRecord* record);
}

namespace yembo
{

inline constexpr int kInvControlRecordSize = record::kUsedSize;

// Window message posted with the progress percent in lParam.
inline constexpr std::uint32_t kProgressMessage = 0x8000 + 100;
// Shared block of 8 bytes: int32 stop flag, uint32 window handle of the progress receiver.
inline constexpr const char* kProgressBlockName = "FENNOMainWinInfo0";

} // namespace yembo
