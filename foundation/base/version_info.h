// Version information of the suite's programs and libraries: ten strings embedded at build
// time (qv_embed_version_info in CMake) in the ELF section ".qv_version_info" as
// "key NUL value NUL" pairs.
#pragma once

#include "foundation/base/string_list.h"

#include <string>
#include <string_view>

// out gets exactly ten entries in the order CompanyName, FileDescription, FileVersion,
// InternalName, LegalCopyright, LegalTradeMarks, OriginalFileName, ProductName,
// ProductVersion, Comments (empty when missing). A name without a folder is looked up in
// the programs' folder. False, with out empty, when the file has no version information;
// false as well when every value is empty.
bool VI_GetVersionInfoStrings(const std::string& fileName, BCStringList& out);

namespace qvbase
{

// The ten values of a ".qv_version_info" section; false when none is set.
bool ParseVersionInfo(std::string_view section, BCStringList& out);

} // namespace qvbase
