// How a run ends early: a result code with its detail and texts for the control record, or
// one of the two outcomes that end the call itself (no memory, stopped by the caller).
#pragma once

#include "engines/inversion/result_codes.h"

#include <exception>
#include <string>
#include <utility>

namespace yembo
{

// A result code (yembo::result) for the record; the run stops and the record is written back.
// what() names the code and its detail for anyone who catches it as a std::exception.
class RunFailure : public std::exception
{
  public:
    explicit RunFailure(int code_, int detail_ = 0, std::string shortText_ = {},
                        std::string fileText_ = {}, std::string titleText_ = {})
        : code(code_), detail(detail_), shortText(std::move(shortText_)),
          fileText(std::move(fileText_)), titleText(std::move(titleText_)),
          reason_("inversion result " + std::to_string(code) + ", detail " +
                  std::to_string(detail) + (fileText.empty() ? "" : ", file " + fileText))
    {
    }
    const char* what() const noexcept override { return reason_.c_str(); }

    int code = 0;
    int detail = 0;
    std::string shortText; // empty keeps the unset marker
    std::string fileText;
    std::string titleText;

  private:
    std::string reason_;
};

[[noreturn]] inline void Fail(int code, int detail = 0, std::string fileText = {},
                              std::string shortText = {}, std::string titleText = {})
{
    throw RunFailure(code, detail, std::move(shortText), std::move(fileText), std::move(titleText));
}

// Ends the whole call with kResultOutOfMemory.
struct OutOfMemory {
};
// Ends the whole call with kResultStopped.
struct StopRequested {
};

} // namespace yembo
