/*
 * Records of TCInterProcMes are packed into two 64-bit message parameters for posting or sending,
 * and CrackMessage unpacks the same layout. CommandResponse turns a command code into window
 * controls. It applies each control to the extra windows first and then to this process's main
 * window. Apply handles a window of this process directly when it can, and posts the control
 * otherwise.
 */
#include "outside/interproc/interproc.h"

#include "outside/interproc/ipc_codes.h"

#include <cstring>
#include <unistd.h>

namespace
{

// A record travels in the two message parameters: wParam = window | first << 32,
// lParam = sender | code << 16 | value << 32.
std::uint64_t PackW(qvos::WindowHandle window, std::uint32_t first)
{
    return std::uint64_t(window) | (std::uint64_t(first) << 32);
}

std::uint64_t PackL(std::uint16_t sender, std::uint16_t code, std::uint32_t value)
{
    // For example, sender 201, code 141 and value 7 give 201 + 141 * 65536 = 9240777 in the low 32
    // bits, with 7 in the high 32 bits.
    return std::uint64_t(sender) | (std::uint64_t(code) << 16) | (std::uint64_t(value) << 32);
}

void Apply(qvos::WindowHandle target, qvos::ControlCode control)
{
    // A zero handle names no window and is skipped.
    if (target == 0)
        return;
    // A window of this thread takes the command at once, as its own handler would.
    if (qvos::HandleProcess(target) == getpid() && qvos::ApplyControlHere(target, control))
        return;
    qvos::PostControl(target, control);
}

} // namespace

TCInterProcMes::TCInterProcMes(qvos::WindowHandle window, std::uint16_t sender, std::uint16_t code,
                               std::uint32_t value)
    : window_(window), sender_(sender), code_(code), value_(value)
{
}

// For example, low 3 and high 2 give 3 + 2 * 65536 = 131075, and Low() and High() return 3 and 2.
TCInterProcMes::TCInterProcMes(qvos::WindowHandle window, std::uint16_t sender, std::uint16_t code,
                               std::uint16_t low, std::uint16_t high)
    : window_(window), sender_(sender), code_(code),
      value_(std::uint32_t(low) + std::uint32_t(high) * 65536u)
{
}

// The byte count is stored in value_, so it travels in the high half of lParam, where CrackMessage
// compares it with the payload.
TCInterProcMes::TCInterProcMes(qvos::WindowHandle window, const void* data, std::uint32_t size,
                               std::uint16_t sender, std::uint16_t code)
    : window_(window), data_(data), sender_(sender), code_(code), value_(size)
{
}

TCInterProcMes::TCInterProcMes(qvos::WindowHandle window, std::uint32_t first, std::uint32_t second)
    : window_(window), first_(first), value_(second)
{
}

void TCInterProcMes::Post(qvos::WindowHandle target, int channel) const
{
    // Post never reads data_, so only the packed fields travel.
    qvos::PostMessage(target, ChannelMessage(channel), PackW(window_, first_),
                      PackL(sender_, code_, value_), window_);
}

std::int64_t TCInterProcMes::Send(qvos::WindowHandle target, int channel) const
{
    std::optional<std::int64_t> result;
    if (data_) {
        const auto* bytes = static_cast<const std::byte*>(data_);
        // The block is copied into the message payload, and first is sent as 0 for a data record.
        std::vector<std::byte> payload(bytes, bytes + value_);
        result = qvos::SendMessage(target, WM_COPYDATA_MSG, PackW(window_, 0),
                                   PackL(sender_, code_, value_), payload, window_);
    } else {
        result = qvos::SendMessage(target, ChannelMessage(channel), PackW(window_, first_),
                                   PackL(sender_, code_, value_), {}, window_);
    }
    // A delivery with no result counts as 0.
    return result.value_or(0);
}

bool TCInterProcMes::CrackMessage(const qvos::Message& message)
{
    // This is the inverse of PackW and PackL. The fields are overwritten even when the message
    // turns out to carry no record.
    window_ = static_cast<qvos::WindowHandle>(message.wParam & 0xFFFFFFFFu);
    first_ = static_cast<std::uint32_t>(message.wParam >> 32);
    sender_ = static_cast<std::uint16_t>(message.lParam & 0xFFFFu);
    code_ = static_cast<std::uint16_t>((message.lParam >> 16) & 0xFFFFu);
    value_ = static_cast<std::uint32_t>(message.lParam >> 32);
    // Clearing data_ keeps a reused record from pointing at an earlier message's block.
    data_ = nullptr;
    if (message.message == WM_COPYDATA_MSG) {
        // The announced size must be the size that arrived before anyone reads the block.
        if (message.payload.size() != value_)
            return false;
        // The pointer refers to the message's own payload and lives only as long as that message
        // does.
        data_ = message.payload.data();
        return true;
    }
    // Only channels 0 to 20 count, that is messages 33999 to 34019.
    return message.message >= kChannelBase && message.message <= kChannelBase + ipcCommand;
}

void TCInterProcMes::CommandResponse(qvos::WindowHandle extra) const
{
    // A zero extra becomes an empty list.
    CommandResponse(extra ? HWndVect{extra} : HWndVect{});
}

void TCInterProcMes::CommandResponse(const HWndVect& extras) const
{
    const qvos::WindowHandle main = qvos::MakeWindowHandle(getpid(), 1);
    auto applyAll = [&](qvos::ControlCode control) {
        for (qvos::WindowHandle w : extras)
            Apply(w, control);
        Apply(main, control);
    };
    switch (code_) {
    case mmcMinimize:
        applyAll(qvos::ControlCode::Minimise);
        break;
    case mmcRestore:
    case mmcSecondManager:
        // Every window is restored before any is raised, and the main window is raised last.
        applyAll(qvos::ControlCode::Restore);
        applyAll(qvos::ControlCode::BringToFront);
        break;
    case mmcShutDown:
        applyAll(qvos::ControlCode::Close);
        break;
    // The other codes, 139 to 142, report events and need no answer.
    default:
        break;
    }
}
