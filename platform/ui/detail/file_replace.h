// The one way the picture writers and the PDF printer put their bytes into a file.
#pragma once

#include <cstddef>
#include <string>

namespace qvui::detail
{

// Creates or replaces the file through a temporary file beside it and a rename; a link in the
// file's place is replaced, never written through. On failure nothing is left behind and the
// reason goes to *error.
bool ReplaceFile(const std::string& path, const void* data, std::size_t size, std::string* error);

} // namespace qvui::detail
