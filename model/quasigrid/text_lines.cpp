/*
 * Small text helpers for the grid code: reading a file's lines through qvos, splitting a line into
 * items, checking for a regular file, and storing an error text when the caller asked for one.
 */
#include "model/quasigrid/detail/text_lines.h"

#include <sys/stat.h>

#include "platform/os/text_file.h"

namespace brelk2
{

bool ReadTextLines(const std::string& file, std::vector<std::string>& lines, std::string* refusal)
{
    auto read = qvos::ReadNodeTextLines(file, refusal);
    if (!read) {
        // A failed read leaves no lines from an earlier call behind.
        lines.clear();
        return false;
    }
    lines = std::move(*read);
    return true;
}

// Runs of separators and separators at either end produce no empty items; for example, ",a,,b,"
// split on "," gives {"a", "b"}.
std::vector<std::string> SplitItems(const std::string& s, const char* separators)
{
    std::vector<std::string> items;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t j = s.find_first_of(separators, i);
        const std::size_t end = j == std::string::npos ? s.size() : j;
        if (end > i) {
            items.push_back(s.substr(i, end - i));
        }
        if (j == std::string::npos) {
            break;
        }
        i = j + 1;
    }
    return items;
}

bool FileExists(const std::string& file)
{
    struct stat st;
    // Directories and other non-regular entries count as not existing.
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SetError(std::string* error, const std::string& reason)
{
    if (error != nullptr) {
        *error = reason;
    }
}

} // namespace brelk2
