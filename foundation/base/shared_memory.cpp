/*
 * Maps the M_ calls onto qvos shared blocks. Creation returns the owning handle, and reads and
 * writes go by name through qvos. Texts are stored with their terminating NUL, and published
 * handles as the same 32-bit word that M_GetSharedBlockSize reads back.
 */
#include "foundation/base/shared_memory.h"

#include "platform/os/byte_io.h"

#include <cstring>

TSharedBlockHandle M_CreateSharedBlock(const std::string& name, const void* data, unsigned size,
                                       bool onlyIfNew)
{
    return qvos::SharedBlock::Create(name, data, size, onlyIfNew);
}

int M_GetSharedBlockSize(const std::string& name)
{
    // Zero-filled. When the first four bytes cannot be read, as with a missing block or the
    // one-byte block in the tests, the result is 0.
    unsigned char word[4] = {};
    if (!qvos::ReadSharedBlock(name, word, sizeof word))
        return 0;
    return static_cast<int>(qvos::LoadU32(word));
}

bool M_ReadSharedBlock(const std::string& name, void* target, unsigned size)
{
    return qvos::ReadSharedBlock(name, target, size);
}

bool M_SaveToSharedBlock(const std::string& name, const void* source, int size)
{
    // A negative size is refused before the cast, which would otherwise turn -1 into a huge byte
    // count.
    return size >= 0 && qvos::WriteSharedBlock(name, source, static_cast<std::size_t>(size));
}

TSharedBlockHandle M_CreateSharedText(const std::string& name, const std::string& text)
{
    // The +1 stores the NUL, so an empty text makes a one-byte block. onlyIfNew stops a second
    // caller from overwriting a live text.
    return M_CreateSharedBlock(name, text.c_str(), static_cast<unsigned>(text.size() + 1), true);
}

std::string M_ReadSharedText(const std::string& name)
{
    const auto block = qvos::SharedBlock::Open(name);
    if (!block || !block->bytes())
        return {};
    // A block without its NUL ends at its size.
    const char* chars = reinterpret_cast<const char*>(block->bytes());
    // strnlen stops at the first NUL or at the block's size, whichever comes first, so "abc"
    // stored without a NUL reads back as "abc".
    return std::string(chars, strnlen(chars, block->size()));
}

TSharedBlockHandle M_PublishHandle(const std::string& name, std::uint32_t handle)
{
    unsigned char bytes[4];
    // StoreU32 writes the word in the byte order that LoadU32 in M_GetSharedBlockSize reads, so
    // the size word of this block equals the published handle.
    qvos::StoreU32(bytes, handle);
    return M_CreateSharedBlock(name, bytes, sizeof bytes, true);
}
