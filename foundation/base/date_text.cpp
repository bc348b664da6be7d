#include "foundation/base/date_text.h"

#include <vector>

namespace qvbase
{

std::string LocalTimeText(std::time_t when, const char* format)
{
    std::tm local{};
    if (!localtime_r(&when, &local))
        return std::string();
    // strftime gives 0 both for a buffer too small and for an empty result: grow a few times.
    for (std::size_t size = 64; size <= 4096; size *= 4) {
        std::vector<char> text(size);
        const std::size_t n = std::strftime(text.data(), text.size(), format, &local);
        if (n > 0)
            return std::string(text.data(), n);
    }
    return std::string();
}

std::string LocalNowText(const char* format)
{
    return LocalTimeText(std::time(nullptr), format);
}

} // namespace qvbase
