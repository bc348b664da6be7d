// The inversion control record: the one argument of YB_GetInverseProblemSolution, filled by the
// inverse-problem solver program and answered by the solver library, which take every offset
// from this one table. A fixed binary layout addressed by byte offset, never through a struct:
// little-endian int32 and IEEE float32, zero-terminated texts in fixed fields, a Y/N field is
// one letter and a NUL. Its first kHeaderBlockSize bytes also become the cell file's header,
// laid out by cell_header.h.
#pragma once

namespace yembo::record
{

// The caller allocates kSize bytes, all zero; the layout uses the first kUsedSize.
inline constexpr int kSize = 2560;
inline constexpr int kUsedSize = 2463;

inline constexpr int kYesNoWidth = 2;
inline constexpr int kNameWidth = 40;

// Header block.
inline constexpr int kTag = 0; // "#CEL", no terminator of its own: the version follows
inline constexpr int kTagWidth = 4;
inline constexpr int kVersion = 4; // " 2.1 -2D"
inline constexpr int kVersionWidth = 8;
inline constexpr int kDate = 12;
inline constexpr int kDateWidth = 80;
inline constexpr int kDataName = 92; // "data.tmp"
inline constexpr int kCellFileName = 132;
inline constexpr int kRayName = 172; // "ray.tmp"
inline constexpr int kVelocityFileName = 212;
inline constexpr int kMdlName = 252;     // "mdl.tmp"
inline constexpr int kTstlName = 292;    // "tstl.tmp"
inline constexpr int kSeventhName = 332; // empty
inline constexpr int kReservedInt = 372; // copied four times into the cell file
inline constexpr int kHeaderFlags = 376; // kHeaderFlagCount Y/N fields
inline constexpr int kHeaderFlagCount = 7;
inline constexpr int kRayFileFlag = 392; // int, 0 for a cell file
inline constexpr int kInt396 = 396;
inline constexpr int kEvenningFactor = 400; // float, used by method 2
inline constexpr int kFloat404 = 404;
inline constexpr int kFloat408 = 408;
inline constexpr int kFloat412 = 412;
inline constexpr int kInt416 = 416;
// Largest ray record of the cell file in 16-bit entries; the library sizes its arrays from it
// and sets it back to 0.
inline constexpr int kLongestRay = 420;
inline constexpr int kFloat424 = 424;
// The model rectangle. y is the section's elevation axis (the quasi-grid's rows, its Nz) and z
// the third axis, which a section leaves at one cell.
inline constexpr int kX0 = 428;
inline constexpr int kY0 = 432; // bottom
inline constexpr int kZ0 = 436;
inline constexpr int kX1 = 440;
inline constexpr int kY1 = 444; // top
inline constexpr int kZ1 = 448;
inline constexpr int kNx = 452; // int counts
inline constexpr int kNy = 456;
inline constexpr int kNz = 460;
inline constexpr int kDx = 464; // float steps
inline constexpr int kDy = 468;
inline constexpr int kDz = 472;
inline constexpr int kRayCount = 476;
// Least and greatest FTc, FTo and FEa, the rms of FEa, least and greatest FEr, the rms of FEr.
inline constexpr int kRayStats = 480;
inline constexpr int kRayStatCount = 10;
inline constexpr int kModelKind = 520; // -1 gridded start model
inline constexpr int kFloat524 = 524;
inline constexpr int kFloat528 = 528;
inline constexpr int kHeaderBlockSize = 532;

// Run block: never written to a file.
inline constexpr int kTables = 532; // kTableCount float tables of kTableLength, all 1.0
inline constexpr int kTableCount = 3;
inline constexpr int kTableLength = 100;
inline constexpr int kFixFileName = 1732;
inline constexpr int kSolutionFileName = 1772;
inline constexpr int kFixFlag = 1812;
inline constexpr int kThresholdFlag = 1814;
inline constexpr int kThresholdPercent = 1816; // of the ray's computed time
inline constexpr int kMethod = 1820;
inline constexpr int kAccuracy = 1824;
inline constexpr int kAlpha = 1828; // regularisation parameter
inline constexpr int kConstraintKind = 1832;
inline constexpr int kConstraintParam1 = 1836;
inline constexpr int kConstraintParam2 = 1840;
inline constexpr int kConstraintParam3 = 1844;
// The program's copy of what the solution file says: rays used, objective before and after.
inline constexpr int kRaysUsed = 1848;
inline constexpr int kObjectiveStart = 1852;
inline constexpr int kObjectiveEnd = 1856;
inline constexpr int kName2150 = 2150; // the cell file's first two names, empty
inline constexpr int kName2190 = 2190;
inline constexpr int kRunFlags = 2310; // kRunFlagCount Y/N fields
inline constexpr int kRunFlagCount = 6;
inline constexpr int kCheckedFlag = kRunFlags;
inline constexpr int kEchoFlag = kRunFlags + kYesNoWidth; // written back by the library
inline constexpr int kRayCountCopy = 2324;
inline constexpr int kDimension = 2348;
inline constexpr int kFlag2352 = 2352;

// The library's answer.
inline constexpr int kResultCode = 2356;
inline constexpr int kErrorDetail = 2360;
// Number of active-set rounds when the round limit ended them, else 0.
inline constexpr int kSecondDetail = 2364;
inline constexpr int kShortText = 2368; // kind or version text of the file in error
inline constexpr int kShortTextWidth = 13;
inline constexpr int kFileText = 2381; // name of the file in error
inline constexpr int kFileTextWidth = 41;
inline constexpr int kTitleText = 2422;
inline constexpr int kTitleTextWidth = 41;

} // namespace yembo::record
