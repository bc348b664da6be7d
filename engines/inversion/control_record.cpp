/*
 * Turns the raw control record into RunSettings and writes the run's outcome back into it.
 * ReadControlRecord reads the fields in the record's order. A bad yes/no letter, dimension, method
 * or constraint kind ends the read through RecordInvalid. Accuracy and alpha are clamped into
 * range rather than refused. WriteOutcome and WriteFailureReason store codes and texts, and
 * PutText keeps each text field NUL-terminated.
 */
#include "engines/inversion/control_record.h"

#include "engines/inversion/run_failure.h"
#include "engines/inversion/yembo.h"
#include "platform/os/byte_io.h"

#include <cmath>
#include <cstring>

namespace yembo
{

using qvos::LoadF32;
using qvos::LoadI32;
using qvos::LoadText;
using qvos::StoreI32;

namespace
{

constexpr const char* kRecordShortText = "{#2_in}.tmp";

[[noreturn]] void RecordInvalid()
{
    Fail(result::kRecordInvalid, 0, {}, kRecordShortText);
}

// Returns true only for a yes letter; any form ReadYesNo rejects ends the read as an invalid
// record.
bool RequireYesNo(const unsigned char* field)
{
    const int v = ReadYesNo(field);
    if (v < 0)
        RecordInvalid();
    return v == 1;
}

// Trailing blanks, tabs and NULs are dropped, then the text is cut to width-1, so width 8 and
// "abcdefghij" store "abcdefg" and a NUL. Clearing the whole field first leaves no bytes of an
// earlier, longer text behind.
void PutText(unsigned char* record, int offset, int width, const std::string& text)
{
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\0'))
        t.pop_back();
    // The field keeps its terminating NUL.
    if (t.size() > static_cast<std::size_t>(width - 1))
        t.resize(width - 1);
    std::memset(record + offset, 0, width);
    std::memcpy(record + offset, t.data(), t.size());
}

} // namespace

int ReadYesNo(const unsigned char* field)
{
    // The second byte must be the terminator, so "YE" or "Y " count as invalid.
    if (field[1] != 0)
        return -1;
    switch (field[0]) {
    case 'Y':
    case 'y':
        return 1;
    case 'N':
    case 'n':
        return 0;
    default:
        return -1;
    }
}

std::string ReadName(const unsigned char* field)
{
    return LoadText(field, record::kNameWidth);
}

RunSettings ReadControlRecord(const unsigned char* r)
{
    using namespace record;
    RunSettings s;
    s.checkedFlag = RequireYesNo(r + kCheckedFlag);
    s.echoFlag = RequireYesNo(r + kEchoFlag);

    s.dimension = LoadI32(r + kDimension);
    if (s.dimension < 1 || s.dimension > 3)
        RecordInvalid();

    s.thresholdOn = RequireYesNo(r + kThresholdFlag);
    if (s.thresholdOn) {
        s.thresholdPercent = LoadF32(r + kThresholdPercent);
        s.thresholdFraction = s.thresholdPercent * 0.01;
    }

    s.method = LoadI32(r + kMethod);
    // Method 11 runs as smoothing with progress reports off and raised workspace codes on; the
    // range check below then sees 1.
    if (s.method == 11) {
        s.method = 1;
        s.progressReports = false;
        s.raisedWorkspaceCodes = true;
    }
    if (s.method < -1 || s.method > 2)
        RecordInvalid();
    // Only evenning reads its factor; the other methods use 1. NaN also fails the check below,
    // since !(NaN > 0) is true.
    s.evenning = s.method == 2 ? LoadF32(r + kEvenningFactor) : 1.0f;
    // A weight of zero or below would make the smoothing indefinite.
    if (!(s.evenning > 0) || !std::isfinite(s.evenning))
        RecordInvalid();

    // Back projection (-1) keeps the default accuracy and alpha.
    if (s.method >= 0) {
        float a = LoadF32(r + kAccuracy);
        if (std::isnan(a) || a < 0)
            a = 0;
        if (a > 99.9999f)
            a = 99.9999f;
        s.accuracy = a;
        float alpha = LoadF32(r + kAlpha);
        if (std::isnan(alpha))
            alpha = 0;
        // Alpha keeps its sign while its magnitude is held in 0.001..1000: 0 (or NaN, read as 0)
        // becomes 0.001, and -5000 becomes -1000.
        if (alpha >= 0)
            alpha = std::fmin(std::fmax(alpha, 0.001f), 1000.0f);
        else
            alpha = std::fmin(std::fmax(alpha, -1000.0f), -0.001f);
        s.alpha = alpha;
    }

    s.constraintKind = LoadI32(r + kConstraintKind);
    if (s.constraintKind < -2 || s.constraintKind > 2)
        RecordInvalid();
    // Constraint kind 0 leaves the three parameters at 0.
    if (s.constraintKind != 0) {
        s.constraint[0] = LoadF32(r + kConstraintParam1);
        s.constraint[1] = LoadF32(r + kConstraintParam2);
        s.constraint[2] = LoadF32(r + kConstraintParam3);
    }

    s.fixFlag = RequireYesNo(r + kFixFlag);
    s.cellFile = ReadName(r + kCellFileName);
    if (s.fixFlag)
        s.fixFile = ReadName(r + kFixFileName);
    s.solutionFile = ReadName(r + kSolutionFileName);
    return s;
}

void WriteOutcome(unsigned char* r, const RunOutcome& o)
{
    using namespace record;
    StoreI32(r + kResultCode, o.code);
    StoreI32(r + kErrorDetail, o.detail);
    StoreI32(r + kSecondDetail, o.secondDetail);
    PutText(r, kShortText, kShortTextWidth, o.shortText);
    PutText(r, kFileText, kFileTextWidth, o.fileText);
    PutText(r, kTitleText, kTitleTextWidth, o.titleText);
    // Written as a letter plus NUL, the form ReadYesNo accepts.
    r[kEchoFlag] = o.echoFlag ? 'Y' : 'N';
    r[kEchoFlag + 1] = 0;
}

void WriteFailureReason(unsigned char* r, const std::string& reason)
{
    PutText(r, record::kTitleText, record::kTitleTextWidth, reason);
}

} // namespace yembo
