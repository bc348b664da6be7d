// The inter-process record: built, posted, sent and decoded over the window-message
// transport, and the standard answer to the manager's commands.
#pragma once

#include "platform/os/transport.h"

#include <cstdint>
#include <vector>

using HWndVect = std::vector<qvos::WindowHandle>;

class TCInterProcMes
{
  public:
    TCInterProcMes() = default;
    TCInterProcMes(qvos::WindowHandle window, std::uint16_t sender, std::uint16_t code,
                   std::uint32_t value);
    // The value is low + high x 65536 (close records carry the result in the low half).
    TCInterProcMes(qvos::WindowHandle window, std::uint16_t sender, std::uint16_t code,
                   std::uint16_t low, std::uint16_t high);
    // A data record over a caller-owned block; it travels only by Send.
    TCInterProcMes(qvos::WindowHandle window, const void* data, std::uint32_t size,
                   std::uint16_t sender, std::uint16_t code);
    // Two 32-bit values, for records inside one program.
    TCInterProcMes(qvos::WindowHandle window, std::uint32_t first, std::uint32_t second);

    // Posts the record as message 33999 + channel and returns at once; a record to a window
    // that no longer exists is lost.
    void Post(qvos::WindowHandle target, int channel) const;
    // Delivers the record and returns the receiver's handler result (0 when it was lost). A
    // data record arrives as the data-copy message, a plain one as 33999 + channel.
    std::int64_t Send(qvos::WindowHandle target, int channel) const;

    // Fills the record from a received message; false for a message that carries no record
    // or a data record whose block does not have the size it announces.
    bool CrackMessage(const qvos::Message& message);

    // The standard answer to a command record: 143 minimises, 145 (and 146) restores and
    // raises, 147 closes the main window (its close handler runs and posts the close record).
    // The same goes to the extra windows, which may belong to other processes.
    void CommandResponse() const { CommandResponse(HWndVect{}); }
    void CommandResponse(qvos::WindowHandle extra) const;
    void CommandResponse(const HWndVect& extras) const;

    qvos::WindowHandle Window() const { return window_; }
    std::uint16_t SenderId() const { return sender_; }
    std::uint16_t Code() const { return code_; }
    std::uint32_t Value() const { return value_; }
    std::uint16_t Low() const { return static_cast<std::uint16_t>(value_ & 0xFFFFu); }
    std::uint16_t High() const { return static_cast<std::uint16_t>(value_ >> 16); }
    std::uint32_t First() const { return first_; }
    // The block of a data record; valid only while the received message is handled.
    const void* Data() const { return data_; }
    std::uint32_t DataSize() const { return data_ ? value_ : 0; }

  private:
    qvos::WindowHandle window_ = 0;
    const void* data_ = nullptr;
    std::uint32_t first_ = 0;
    std::uint16_t sender_ = 0;
    std::uint16_t code_ = 0;
    std::uint32_t value_ = 0;
};
