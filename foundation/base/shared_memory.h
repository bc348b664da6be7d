// The M_ family: named shared-memory blocks for small data between the suite's processes.
// A block's bytes are exactly the caller's; it lives as long as its creator keeps the handle
// (the block goes when the handle is destroyed or the creator dies). Names are per user.
#pragma once

#include "platform/os/shared_block.h"

#include <cstdint>
#include <memory>
#include <string>

// The creator's handle: destroying it ends the block.
using TSharedBlockHandle = std::unique_ptr<qvos::SharedBlock>;

// Null when the block cannot be made, or with onlyIfNew when a live creator holds the name.
TSharedBlockHandle M_CreateSharedBlock(const std::string& name, const void* data, unsigned size,
                                       bool onlyIfNew);
// The block's first 32-bit word (little-endian); 0 when there is no such block or it is
// shorter than a word.
int M_GetSharedBlockSize(const std::string& name);
// False when there is no such block or it holds fewer than size bytes.
bool M_ReadSharedBlock(const std::string& name, void* target, unsigned size);
// Writes over the start of an existing block; never creates one.
bool M_SaveToSharedBlock(const std::string& name, const void* source, int size);
TSharedBlockHandle M_CreateSharedText(const std::string& name, const std::string& text);
std::string M_ReadSharedText(const std::string& name);
// Claims a name with a 32-bit window handle; null when a live process holds it.
TSharedBlockHandle M_PublishHandle(const std::string& name, std::uint32_t handle);
