// The plain records that describe how a plot is decorated. They hold no canvas state, so a
// program can keep them in its settings and hand them to another process field by field: the
// field order and widths below are part of that stream.
#pragma once

#include "display/plot/wimbel100_export.h"
#include "model/project/base_attr.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// A font that needs no canvas.
struct TCFont1 {
    std::int32_t Color = 0; // 0x00BBGGRR
    std::string Name = "Tahoma";
    std::int16_t Size = 8;   // points
    std::uint16_t Style = 0; // 1 bold, 2 italic, 4 underline, 8 strike-out
};

enum TCAxisSide : std::uint8_t {
    asLeft = 0,
    asRight = 1,
    asTop = 2,
    asBottom = 3,
    asNone = 4,
};

// One axis of a plot; the horizontal axis record also gives the plot frame its look.
struct TCAxis1 {
    TCAxisSide Side = asNone;
    std::int32_t Color = 0;  // frame colour
    std::int16_t Width = 1;  // frame width, gap to the ticks, base of every margin
    std::int16_t Labels = 3; // labelled ticks, both ends included
    std::string Format;      // one "%f" or "%d" conversion of the label value
    std::string Title;
    TCFont1 Font;
    std::uint8_t Flag = 0; // carried for the owner, never read here
};

struct TCaption1 {
    std::string Title;
    std::string SubTitle;
    std::string Credit; // drawn in its own fixed font under the plot
    TCFont1 TitleFont;
    TCFont1 SubTitleFont;
};

// The base parameters of a plotter: coordinate grid and background.
struct TCXZGrid {
    bool Show = true;
    std::int32_t Color = 0x808080;
    std::int16_t XStep = 10; // percent of the plot-area width; 0 = no vertical lines
    std::int16_t ZStep = 10; // percent of the plot-area height; 0 = no horizontal lines
    std::int32_t BkColor = 0xFFFFFF;
};

enum TCScrollArrow : std::uint8_t {
    saLeft = 0,
    saUp = 1,
    saRight = 2,
    saDown = 3,
};

// Codes: 1 the scale coefficients cannot be computed, 2 a rectangle lies outside the view.
class WIMBEL100_API BasePlotError : public std::runtime_error
{
  public:
    explicit BasePlotError(int code);
    int GetErrorCode() const { return code_; }
    std::string GetErrorMes() const;

  private:
    std::int32_t code_;
};
