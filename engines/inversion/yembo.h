// The tomographic inversion solver library: one exported function over one control record.
#pragma once

#include <cstdint>

// The control record is a fixed binary layout of kInvControlRecordSize bytes (the caller
// allocates at least this much); fields are addressed by the byte offsets of
// yembo::record below, little-endian, never through a C struct.
struct InvControlRecord;

extern "C" {
// Runs one inversion described by the record. Returns 0 when the solver ran to its end (the
// outcome is then in the record's result code), 1 when memory ran out, 2 when the caller
// asked it to stop, and kYemboInternalFailure for any other failure inside.
__attribute__((visibility("default"))) std::int32_t
YB_GetInverseProblemSolution(InvControlRecord* record);
}

namespace yembo
{

inline constexpr int kInvControlRecordSize = 2463;
inline constexpr std::int32_t kResultRan = 0;
inline constexpr std::int32_t kResultOutOfMemory = 1;
inline constexpr std::int32_t kResultStopped = 2;
inline constexpr std::int32_t kResultInternalFailure = static_cast<std::int32_t>(0xE0000001u);

// Window message posted with the progress percent in lParam.
inline constexpr std::uint32_t kProgressMessage = 0x8000 + 100;
// Shared block of 8 bytes: int32 stop flag, uint32 window handle of the progress receiver.
inline constexpr const char* kProgressBlockName = "FENNOMainWinInfo0";

// Byte offsets of the record fields the library reads or writes.
namespace record
{
inline constexpr int kCellFileName = 132;
inline constexpr int kEvenningFactor = 400;
inline constexpr int kLongestRay = 420;
inline constexpr int kNx = 452;
inline constexpr int kNy = 456;
inline constexpr int kNz = 460;
inline constexpr int kFixFileName = 1732;
inline constexpr int kSolutionFileName = 1772;
inline constexpr int kFixFlag = 1812;
inline constexpr int kThresholdFlag = 1814;
inline constexpr int kThresholdPercent = 1816;
inline constexpr int kMethod = 1820;
inline constexpr int kAccuracy = 1824;
inline constexpr int kAlpha = 1828;
inline constexpr int kConstraintKind = 1832;
inline constexpr int kConstraintParam1 = 1836;
inline constexpr int kConstraintParam2 = 1840;
inline constexpr int kConstraintParam3 = 1844;
inline constexpr int kCheckedFlag = 2310;
inline constexpr int kEchoFlag = 2312;
inline constexpr int kDimension = 2348;
inline constexpr int kResultCode = 2356;
inline constexpr int kErrorDetail = 2360;
// Number of active-set rounds when the round limit ended them, else 0.
inline constexpr int kSecondDetail = 2364;
inline constexpr int kShortText = 2368; // char[13]
inline constexpr int kFileText = 2381;  // char[41]
inline constexpr int kTitleText = 2422; // char[41]
} // namespace record

} // namespace yembo
