// The builders' stage driver as data: which stage a run starts with, what each record of a
// stage thread does to the stale flags and the window, and the text of every outcome. The
// window and the tests share it.
#pragma once

#include "workers/fpsbuilder/hfps_params.h"

#include <cstdint>
#include <string>

// What the window does with a stage record.
struct TCStageAction {
    enum Kind {
        Ignore,   // another sender or code
        Status,   // show `text` in the status line
        Progress, // move the progress bar to `value`
        Next,     // start stage `value`
        Finish,   // show the outcome of result `value`
    };
    Kind kind = Ignore;
    std::string text;
    int value = 0;
};

class TCStageDriver
{
  public:
    TCStageDriver(TCHfpsParams& params, std::uint16_t moduleId)
        : params_(params), moduleId_(moduleId)
    {
    }

    // 1 when the fields are stale, else 2 when the points are, else 3.
    int FirstStage() const;
    // Applies a record (sender, code, number in the high half) to the flags.
    TCStageAction OnRecord(std::uint16_t sender, std::uint16_t code, int number);

    // The line of the status bar for a failed result, the box text for 0.
    std::string OutcomeText(int result) const;
    // The boxes of a start-up failure (4, 5, 30).
    static std::string StartUpText(int code);

  private:
    TCHfpsParams& params_;
    std::uint16_t moduleId_;
};
