/*
 * Counts ray segments per model cell in three arrays, turns the user's coverage choice into the
 * interval of counts to highlight, and gives the labels of the kinds. The counter keeps the
 * previous point so that each new point closes one segment, and the mode keeps N1 and N2 as typed
 * while Lower and Upper hold the interval in use.
 */
#include "resultviewers/forwardviewer/ray_coverage.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <limits>

// A negative cell count gives empty arrays, so every cell then lies outside the model.
TCCoverageCounter::TCCoverageCounter(std::int64_t cells)
    : all_(static_cast<std::size_t>(std::max<std::int64_t>(cells, 0)), 0),
      horizontal_(all_.size(), 0), vertical_(all_.size(), 0)
{
}

void TCCoverageCounter::AddPoint(std::int64_t cell, double x, double z)
{
    // The slope is measured against the previous point before that point is replaced; at a ray's
    // first point the comparison uses the last ray's end but its result is dropped.
    const bool segment = started_;
    const bool horizontal = std::fabs(z - z_) < std::fabs(x - x_);
    started_ = true;
    x_ = x;
    z_ = z;
    // A point outside the model still becomes the previous point, so the segment after it counts
    // in the next cell inside.
    if (!segment || cell < 0 || cell >= Cells())
        return;
    const auto i = static_cast<std::size_t>(cell);
    ++all_[i];
    ++(horizontal ? horizontal_ : vertical_)[i];
}

// There is no range check, so the cell must lie inside the model; an unknown kind reads the total
// count.
std::int32_t TCCoverageCounter::Count(int kind, std::int64_t cell) const
{
    const auto i = static_cast<std::size_t>(cell);
    switch (kind) {
    case rckHorizontal:
        return horizontal_[i];
    case rckVertical:
        return vertical_[i];
    default:
        return all_[i];
    }
}

void TCRayCovMode::Reset()
{
    Mode = mNone;
    Kind = rckAll;
    N1 = -1;
    N2 = -1;
}

void TCRayCovMode::Resolve(const std::array<std::int32_t, 3>& maxima)
{
    // Kind is clamped only to pick the maximum. With maxima {40, 25, 17}, interval mode, kind 0,
    // N1 3 and N2 1000 give Lower 3, N2 stored as 40 and Upper 40. mNone keeps Lower and Upper as
    // they were.
    const std::int32_t m = maxima[static_cast<std::size_t>(std::clamp<int>(Kind, 0, 2))];
    switch (Mode) {
    case mInterval:
        Lower = N1 >= 1 ? N1 : 1;
        if (N2 > 0 && N2 > m)
            N2 = m;
        Upper = N2 > 0 ? N2 : m;
        break;
    case mPositive:
        Lower = 1;
        Upper = m;
        break;
    case mZero:
        // Counts are never negative, so [-1, 0] matches only a count of 0.
        Lower = -1;
        Upper = 0;
        break;
    default:
        break;
    }
}

void TCRayCovMode::SetQuick(bool nonZero)
{
    Lower = nonZero ? 1 : 0;
    Upper = nonZero ? std::numeric_limits<std::int32_t>::max() : 0;
}

const char* TCRayCovMode::GetKindLabel() const
{
    switch (Kind) {
    case rckHorizontal:
        return "RCh: ";
    case rckVertical:
        return "RCv: ";
    default:
        return "RC: ";
    }
}

const char* TCRayCovMode::KindSymbol(int kind)
{
    switch (kind) {
    case rckHorizontal:
        return "RCh";
    case rckVertical:
        return "RCv";
    default:
        return "RC  ";
    }
}

bool TCRayCovMode::IntervalAcceptable(std::int32_t n1, std::int32_t n2, std::int32_t maximum)
{
    // A value of -1 (not given) skips both tests; N2 is not compared with the maximum here,
    // because Resolve lowers it.
    if (n1 > 0 && n1 > maximum)
        return false;
    return !(n1 > 0 && n2 > 0 && n1 > n2);
}

std::string CoverageText(std::int32_t rc, std::int32_t rch, std::int32_t rcv)
{
    return fmt::sprintf("RC:   %d\nRCh: %d\nRCv: %d", rc, rch, rcv);
}
