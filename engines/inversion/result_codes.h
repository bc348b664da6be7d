// Every number the solver library answers with: what YB_GetInverseProblemSolution returns, and
// the result code (with its detail) it writes into the control record. Callers compare against
// these names; the values are the record's and the return value's fixed meaning.
#pragma once

#include <cstdint>

namespace yembo
{

// Return values of YB_GetInverseProblemSolution.
inline constexpr std::int32_t kResultRan = 0; // the outcome is in the record's result code
inline constexpr std::int32_t kResultOutOfMemory = 1;
inline constexpr std::int32_t kResultStopped = 2; // the caller's stop flag was set
inline constexpr std::int32_t kResultInternalFailure = static_cast<std::int32_t>(0xE0000001u);

// The record's result code (record::kResultCode) after a run that returned kResultRan; the
// error detail (record::kErrorDetail) is named where it carries something.
namespace result
{

inline constexpr int kSolved = 0;
inline constexpr int kTooManyLayers = 1; // layered start model; detail: the layer limit

// Grid image of the fix file.
inline constexpr int kImageLayers = 63; // a run below three dimensions, an image of layers
inline constexpr int kImageNotVelocity = 64;
inline constexpr int kImageTooManyValues = 65;
inline constexpr int kImageTooFewValues = 66;
inline constexpr int kImageVelocityRange = 67; // below 1e-30 or a spread over 1000
inline constexpr int kImageGridDiffers = 1011; // not the cell file's grid

// Sizes. Method 11 reports the first two raised by kRaisedStep (215, 216).
inline constexpr int kWorkspaceTooSmall = 205; // also an axis over the limit or a ray too long
inline constexpr int kTooManyRays = 206;       // detail: the ray limit
inline constexpr int kRaisedStep = 10;
inline constexpr int kModelExceedsWorkspace = 405;

// Settings that do not fit the data.
inline constexpr int kConstraintOutsideGrid = 209;
inline constexpr int kLayeredModelWithFixFile = 210;
inline constexpr int kTooFewRays = 212;         // at most one usable ray
inline constexpr int kCellsWithoutRegion = 219; // stratified regions leave cells out
inline constexpr int kBadIntervalBounds = 221;

// Files.
inline constexpr int kRecordInvalid = 1001;
inline constexpr int kBadTextLine = 1002; // fix or image file; detail: the line (0: none)
inline constexpr int kBadCellFile = 1003; // detail: the byte offset in error
inline constexpr int kCellFileVersion = 1004;
inline constexpr int kNotACellFile = 1005;
inline constexpr int kSolutionNotCreated = 1006;
inline constexpr int kCannotOpen = 1007;
inline constexpr int kDimensionDiffers = 1008; // the cell file's dimension is not the run's
inline constexpr int kSolutionWriteFailed = 1009;

// The workspace codes as method 11 reports them.
constexpr int Raised(int workspaceCode, bool raised)
{
    return raised ? workspaceCode + kRaisedStep : workspaceCode;
}

} // namespace result

} // namespace yembo
