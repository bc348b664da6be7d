// What the fuzz targets share: one temporary folder per process for the files a parser reads,
// and the way a target reports a broken promise (an abort, which libFuzzer and the replay
// both count as a failure).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvfuzz
{

// A folder below the system's temporary folder, made on first use and removed at exit. The
// first call also points the suite's data, runtime and message-log settings into it (the log
// to /dev/null, so long runs leave nothing behind), as the test main does for the tests.
const std::string& TempDir();
// TempDir()/name, emptied (or made) for this input.
std::string FreshDir(const std::string& name);
// Writes the bytes to TempDir()/name (replacing the file) and returns the path.
std::string WriteInput(const std::string& name, std::string_view bytes);
std::string_view AsText(const std::uint8_t* data, std::size_t size);

// Prints what was broken and aborts.
[[noreturn]] void Broken(const std::string& what);

} // namespace qvfuzz
