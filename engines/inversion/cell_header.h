// The cell file's 536-byte header: the one table by which the inverse-problem solver program
// writes it from the control record and the solver library reads it (and repeats it in the
// solution file). Same byte order and field forms as the record; where a field comes from the
// record, its file offset follows from the record's by FileOffset.
#pragma once

#include "engines/inversion/inversion_record.h"

#include <array>

namespace yembo::cell_header
{

inline constexpr int kSize = 536;

// The record's first bytes, in place: tag, version and title.
inline constexpr int kTag = record::kTag;
inline constexpr int kTagWidth = record::kTagWidth;
inline constexpr char kTagText[kTagWidth + 1] = "#CEL";
inline constexpr int kVersion = record::kVersion;
inline constexpr int kVersionWidth = record::kVersionWidth;

// The version text of a dimension from 1 to 3, " 2.1 -2D" for a section; no terminator.
constexpr std::array<char, kVersionWidth> VersionOf(int dimension)
{
    return {' ', '2', '.', '1', ' ', '-', static_cast<char>('0' + dimension), 'D'};
}
inline constexpr int kTitle = record::kDate;
inline constexpr int kTitleWidth = record::kDateWidth;

// Seven names of record::kNameWidth, not in the record's order: the file opens with the
// record's two run-block names.
inline constexpr int kNames = 92;
inline constexpr int kNameCount = 7;
inline constexpr int kNameWidth = record::kNameWidth;
inline constexpr std::array<int, kNameCount> kNameSources = {
    record::kName2150, record::kName2190,         record::kDataName,    record::kCellFileName,
    record::kRayName,  record::kVelocityFileName, record::kSeventhName,
};
inline constexpr int kSeventhName = kNames + 6 * kNameWidth;

// One letter per flag, the first of each of the record's Y/N fields; the letter after them
// is free (the program repeats the last flag there).
inline constexpr int kFlags = 372;
inline constexpr int kFlagCount = record::kHeaderFlagCount;
inline constexpr int kFlagBytes = kFlagCount + 1;

// The record's values from the ray-file flag to the ray statistics, in one block 12 bytes
// lower; then four copies of the record's reserved int; then the model kind and its two
// floats, 4 bytes higher than in the record.
inline constexpr int kValues = 380;
inline constexpr int kValuesFrom = record::kRayFileFlag;
inline constexpr int kValuesWidth = record::kModelKind - record::kRayFileFlag;
inline constexpr int kReserved = kValues + kValuesWidth;
inline constexpr int kReservedCount = 4;
inline constexpr int kModel = kReserved + 4 * kReservedCount;
inline constexpr int kModelFrom = record::kModelKind;
inline constexpr int kModelWidth = record::kHeaderBlockSize - record::kModelKind;

// File offset of a record field of the values block or the model block; -1 for any other.
constexpr int FileOffset(int recordOffset)
{
    if (recordOffset >= kValuesFrom && recordOffset < kValuesFrom + kValuesWidth)
        return recordOffset - kValuesFrom + kValues;
    if (recordOffset >= kModelFrom && recordOffset < kModelFrom + kModelWidth)
        return recordOffset - kModelFrom + kModel;
    return -1;
}

inline constexpr int kRayFileFlag = FileOffset(record::kRayFileFlag); // 0 in a cell file
inline constexpr int kInt384 = FileOffset(record::kInt396);           // 0 or 1
// Four floats only carried into the solution file, the evenning factor first.
inline constexpr int kCarried = FileOffset(record::kEvenningFactor);
inline constexpr int kCarriedCount = 4;
inline constexpr int kInt404 = FileOffset(record::kInt416);     // 0, 1, 2 or 4
inline constexpr int kInt408 = FileOffset(record::kLongestRay); // 0 or 1
inline constexpr int kFloat412 = FileOffset(record::kFloat424); // 0 when the int at 408 is 0
inline constexpr int kX0 = FileOffset(record::kX0);
inline constexpr int kY0 = FileOffset(record::kY0);
inline constexpr int kZ0 = FileOffset(record::kZ0);
inline constexpr int kX1 = FileOffset(record::kX1);
inline constexpr int kY1 = FileOffset(record::kY1);
inline constexpr int kZ1 = FileOffset(record::kZ1);
inline constexpr int kNx = FileOffset(record::kNx);
inline constexpr int kNy = FileOffset(record::kNy);
inline constexpr int kNz = FileOffset(record::kNz);
inline constexpr int kDx = FileOffset(record::kDx);
inline constexpr int kDy = FileOffset(record::kDy);
inline constexpr int kDz = FileOffset(record::kDz);
inline constexpr int kRayCount = FileOffset(record::kRayCount);
inline constexpr int kRayStats = FileOffset(record::kRayStats);
inline constexpr int kRayStatCount = record::kRayStatCount;
// The two sums of squares among the statistics, which cannot be negative.
inline constexpr int kFEaRms = kRayStats + 4 * 6;
inline constexpr int kFErRms = kRayStats + 4 * 9;
inline constexpr int kModelKind = FileOffset(record::kModelKind);
inline constexpr int kFloat528 = FileOffset(record::kFloat524);
inline constexpr int kFloat532 = FileOffset(record::kFloat528);

static_assert(kTitle + kTitleWidth == kNames && kSeventhName + kNameWidth == kFlags);
static_assert(kFlags + kFlagBytes == kValues);
static_assert(kModel + kModelWidth == kSize);
static_assert(kValues == kValuesFrom - 12 && kModel == kModelFrom + 4);

} // namespace yembo::cell_header
