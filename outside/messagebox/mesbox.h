// nelmox110: the message box owned by a window.
#pragma once

#include <cstdint>
#include <string>

// Kinds: 0 error, 1 information, 2 and 3 confirmation, 4 warning question (non-zero when the
// user accepted), 5 yes/no/cancel question (6 yes, 7 no, anything else cancel). An empty
// caption gives the kind's default caption; x = y = 2147483647 centres the box on the owner,
// other values place it at that offset from the owner's corner.
int MesBoxC(int kind, std::uint32_t owner, const std::string& text, const std::string& caption,
            int x = 0x7FFFFFFF, int y = 0x7FFFFFFF);
