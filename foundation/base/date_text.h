// The local date and time as the programs write it into reports, logs and record titles.
#pragma once

#include <ctime>
#include <string>

namespace qvbase
{

// The local time of `when` through strftime's format ("%d.%m.%Y %H:%M" gives
// "05.03.2024 14:07"); "" for a time the system cannot convert.
std::string LocalTimeText(std::time_t when, const char* format);
// The same for the present moment.
std::string LocalNowText(const char* format);

} // namespace qvbase
