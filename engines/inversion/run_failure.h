// How a run ends early: a result code with its detail and texts for the control record, or
// one of the two outcomes that end the call itself (no memory, stopped by the caller).
#pragma once

#include <string>
#include <utility>

namespace yembo
{

// A result code for the record; the run stops and the record is written back.
struct RunFailure {
    int code = 0;
    int detail = 0;
    std::string shortText; // empty keeps the unset marker
    std::string fileText;
    std::string titleText;
};

[[noreturn]] inline void Fail(int code, int detail = 0, std::string fileText = {},
                              std::string shortText = {}, std::string titleText = {})
{
    throw RunFailure{code, detail, std::move(shortText), std::move(fileText), std::move(titleText)};
}

// Ends the whole call with result 1.
struct OutOfMemory {
};
// Ends the whole call with result 2.
struct StopRequested {
};

} // namespace yembo
