// Text files: UTF-8, or Windows-1251 when a file is not valid UTF-8; CR dropped on read;
// lines written with CR LF where the callers ask for it (Linux streams add none).
#pragma once

#include "platform/os/atomic_file.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qvos
{

bool IsValidUtf8(std::string_view bytes);
// Windows-1251 bytes as UTF-8 (0x98, the one unassigned byte, becomes U+FFFD).
std::string Cp1251ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1251 for the few outputs that must keep the old code page; characters it
// has no place for become '?'.
std::string Utf8ToCp1251(std::string_view text);
// Bytes as UTF-8 text: kept when valid UTF-8 (a leading byte-order mark dropped), else
// converted from Windows-1251.
std::string DecodeText(std::string_view bytes);

// The whole file as UTF-8 text with every CR removed; nothing when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path);
// The file's lines (without line ends); a last line without line end is kept.
std::optional<std::vector<std::string>> ReadTextLines(const std::string& path);
// The same of a node's file, read as qvos::ReadNodeFile reads it: never waiting on a pipe nor
// reading a device without end; what is not a plain file is refused in *refusal.
std::optional<std::string> ReadNodeTextFile(const std::string& path,
                                            std::string* refusal = nullptr);
std::optional<std::vector<std::string>> ReadNodeTextLines(const std::string& path,
                                                          std::string* refusal = nullptr);
// Splits text at LF into lines (CRs removed); a trailing line end gives no empty last line.
std::vector<std::string> SplitLines(std::string_view text);

// Creates or replaces the file with the lines, each followed by CR LF (or LF when crlf is
// false). False when the file cannot be written completely; the old file is then kept whole
// and the reason goes to *error when given.
bool WriteTextLines(const std::string& path, const std::vector<std::string>& lines,
                    bool crlf = true, std::string* error = nullptr,
                    LinkPolicy links = LinkPolicy::kFollow);
// Creates or replaces the file with the bytes as they stand (see qvos::AtomicFile); a link in
// its place stays a link and the file it names gets the bytes, unless the file is a node's own
// (LinkPolicy::kRefuse), which is never written through a link.
bool WriteTextFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                   LinkPolicy links = LinkPolicy::kFollow);

} // namespace qvos
