/*
 * Turns a run's job settings and its outcome into log lines. LogHeaderLines lists the method and
 * only the settings that apply to it. RunOutcome looks at the library's return value first and
 * reads the record's result code only when the library ran, using ResultCodeText for that code and
 * ExceptionLines with kExceptions for any other return value. SolvedLines adds the ray count and
 * objective figures after a solved run.
 */
#include "workers/inversesolver/run_log.h"

#include <fmt/format.h>

#include "engines/inversion/result_codes.h"
#include "workers/inversesolver/fenno_strings.h"

namespace fenno
{

namespace
{

// An inclusive range of codes, first to last, that share one string id.
struct ExceptionEntry {
    std::uint32_t first;
    std::uint32_t last;
    int stringId;
};

// System exception codes a solver run may end with, by the text that names them.
constexpr ExceptionEntry kExceptions[] = {
    {0x80000001u, 0x80000001u, 9953}, {0xC0000006u, 0xC0000006u, 9953},
    {0x80000002u, 0x80000002u, 9955}, {0xC000001Du, 0xC000001Du, 9955},
    {0xC0000096u, 0xC0000096u, 9955}, {0xC0000005u, 0xC0000005u, 9951},
    {0xC0000025u, 0xC0000026u, 9956}, {0xC000008Cu, 0xC000008Cu, 9952},
    {0xC000008Eu, 0xC000008Eu, 70},   {0xC0000090u, 0xC0000093u, 70},
    {0xC0000094u, 0xC0000094u, 9957}, {0xC0000095u, 0xC0000095u, 9958},
    {0xC00000FDu, 0xC00000FDu, 9954},
};

int ExceptionStringId(std::uint32_t code)
{
    // Linear search: the first entry whose range holds the code wins, and a code in no range gets
    // id 36.
    for (const ExceptionEntry& e : kExceptions) {
        if (code >= e.first && code <= e.last)
            return e.stringId;
    }
    return 36;
}

// The two lines of an exception: the text up to its last colon, then the rest indented.
std::vector<std::string> ExceptionLines(std::uint32_t code)
{
    const int id = ExceptionStringId(code);
    // The text is string 57 followed by the code's text and a period, except for id 70, whose text
    // stands alone.
    std::string t = FennoString(57);
    if (id != 70)
        t += std::string(FennoString(id)) + ".";
    else
        t = FennoString(70);
    const std::size_t colon = t.rfind(':');
    if (colon == std::string::npos)
        return {t};
    // The first line keeps the colon and the rest is indented six spaces; a text with no colon
    // stays one line.
    return {t.substr(0, colon) + ":", "      " + t.substr(colon + 1)};
}

std::string ResultCodeText(const InvControlRecord& record)
{
    const int code = record.Int(rec::kResultCode);
    const std::string file = record.Text(rec::kFileText, rec::kFileTextWidth);
    switch (code) {
    case yembo::result::kTooFewRays:
        return FennoString(32);
    case yembo::result::kBadCellFile:
    case yembo::result::kSolutionNotCreated:
        // Both codes fall back to string 37 when the record carries no file name; otherwise string
        // 35 or 34 is filled with the name.
        return file.empty() ? FennoString(37)
                            : FormatString(code == yembo::result::kBadCellFile ? 35 : 34, file);
    case yembo::result::kSolutionWriteFailed:
        return FennoString(33);
    default:
        // An unknown result code is reported by its number in string 56.
        return FormatString(56, code);
    }
}

const char* MethodText(int method)
{
    switch (method) {
    case -1:
        return "Back Projection";
    case 0:
        return "RLSM. Regularization: Damping";
    case 1:
        return "RLSM. Regularization: Damping & Smoothing";
    case 2:
        return "RLSM. Regularization: Damping & Evenning";
    // Any other method gives an empty text, leaving only the three-space indent on its line.
    default:
        return "";
    }
}

} // namespace

std::vector<std::string> LogHeaderLines(const TCLogJob& job)
{
    std::vector<std::string> l = {"INVERSE PROBLEM SOLVER LOG:", "", "NODE:", job.node, "", "JOB"};
    l.push_back(std::string("   ") + MethodText(job.method));
    // The regularization and accuracy lines belong to methods 0 to 2 only; the threshold line does
    // not depend on the method.
    if (job.method >= 0) {
        l.push_back("   Regularization parameter:  " + job.alpha);
        if (job.method == 2)
            l.push_back("      Evenning factor:  " + job.beta);
    }
    if (job.thresholdOn)
        l.push_back("   Residual fluctuation threshold:  " + job.threshold);
    if (job.method >= 0) {
        l.push_back("   Computational accuracy:  " + job.accuracy);
        // An iteration limit of 0 or 1 is not shown.
        if (job.iteration > 1)
            l.push_back("   Limit number of iterations:  " + std::to_string(job.iteration));
    }
    switch (job.constrKind) {
    case -1:
        l.push_back("   No interval constraints");
        break;
    case 0:
        l.push_back(fmt::format("   Absolute interval constraints:  [{}, {}]", job.v1, job.v2));
        break;
    case 1:
        l.push_back(fmt::format("   Relative interval constraints (%):  [{:>5.2f}, {:>5.2f}]",
                                double(job.rvInf), double(job.rvSup)));
        break;
    // An unknown constraint kind still takes one line, a blank one.
    default:
        l.push_back("");
    }
    if (job.fix)
        l.push_back(fmt::format("   \"Fix velocity\" constraints:  {} cells", job.fixedCells));
    else
        l.push_back("   \"Fix velocity\" constraints not used");
    if (job.raysLeftOut > 0)
        l.push_back(fmt::format("   Rays left out (no usable observed or computed time):  {}",
                                job.raysLeftOut));
    l.push_back("");
    l.push_back("Execution started at  " + job.startTime);
    return l;
}

TCRunOutcome RunOutcome(std::int32_t r, const InvControlRecord& record, bool stopAsked,
                        bool iterLimit)
{
    TCRunOutcome o;
    // The order of checks matters: a stop this window did not ask for gets string 60, and any
    // return value other than out of memory, stopped or ran is taken as an exception code.
    if (r == yembo::kResultOutOfMemory)
        o.lines = {FennoString(kStrNoMemory)};
    else if (r == yembo::kResultStopped && stopAsked)
        o.lines = {FennoString(iterLimit ? kStrIterationLimit : kStrUserStop)};
    else if (r == yembo::kResultStopped)
        o.lines = {FennoString(60)};
    else if (r != yembo::kResultRan)
        o.lines = ExceptionLines(static_cast<std::uint32_t>(r));
    else if (record.Int(rec::kResultCode) != yembo::result::kSolved) {
        o.lines = {ResultCodeText(record)};
        const int code = record.Int(rec::kResultCode);
        // kTooFewRays and unknown result codes leave ownFiles false.
        o.ownFiles = code == yembo::result::kBadCellFile ||
                     code == yembo::result::kSolutionNotCreated ||
                     code == yembo::result::kSolutionWriteFailed;
    } else {
        o.lines = {FennoString(kStrSolved)};
        o.success = true;
    }
    return o;
}

std::vector<std::string> SolvedLines(const InvControlRecord& record, int method)
{
    std::vector<std::string> l = {
        FormatString(kStrRaysUsed, record.Int(rec::kRaysUsed), record.Int(rec::kRayCount))};
    const double start = record.Float(rec::kObjectiveStart);
    const double end = record.Float(rec::kObjectiveEnd);
    // The decrease is a percentage of the starting objective: a start of 2.0 and an end of 0.5
    // give 75. A start of 0.00001 or less is skipped so the division has a real divisor, and
    // back-projection runs are skipped as well.
    if (method >= 0 && start > 0.00001)
        l.push_back(FormatString(kStrObjectiveDecrease, (start - end) * 100.0 / start));
    return l;
}

} // namespace fenno
