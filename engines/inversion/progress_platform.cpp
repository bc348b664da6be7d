// Default progress hooks over the platform layer's shared blocks and message transport.
#include "engines/inversion/progress.h"

#include "engines/inversion/yembo.h"

#include "platform/os/shared_block.h"
#include "platform/os/transport.h"

namespace yembo
{

namespace
{

// False when the platform block cannot be read or decodes short; ReportProgress then neither posts
// nor stops.
bool ReadBlock(std::int32_t* stopFlag, std::uint32_t* window)
{
    unsigned char bytes[kProgressBlockSize];
    if (!qvos::ReadSharedBlock(kProgressBlockName, bytes, sizeof bytes))
        return false;
    const std::optional<ProgressBlock> block = DecodeProgressBlock(bytes, sizeof bytes);
    if (!block)
        return false;
    *stopFlag = block->stopFlag;
    *window = block->window;
    return true;
}

// Hands the message to the platform transport as given.
void Post(std::uint32_t window, std::uint32_t message, std::uint64_t w, std::uint64_t l)
{
    qvos::PostMessage(window, message, w, l);
}

} // namespace

// Both hooks are set, so ReportProgress posts as well as reads.
ProgressHooks DefaultProgressHooks()
{
    return ProgressHooks{&ReadBlock, &Post};
}

} // namespace yembo
