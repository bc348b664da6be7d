// nelmox110: the message box owned by a window, with the suite's kinds of box.
#pragma once

#include <cstdint>
#include <string>

// The layer's kinds of box (qvos::ShowKindBox: kinds, buttons, default captions and codes)
// shown for the owner window. x = y = 2147483647 centres the box on the owner, other values
// place it at that offset from the owner's corner. The base library's MesBoxW is this box after
// a beep.
int MesBoxC(int kind, std::uint32_t owner, const std::string& text, const std::string& caption,
            int x = 0x7FFFFFFF, int y = 0x7FFFFFFF);

// The pixel size of the box MesBoxC shows for the kind and text with an empty caption, so that
// a caller can place the box itself. 0 x 0 where no box would be shown, and in a process whose
// window side is not set up.
struct MesBoxSize {
    int width = 0;
    int height = 0;
};
MesBoxSize GetMesBoxCSize(int kind, const std::string& text);
