// The graphic exporter's texts.
#pragma once

namespace gorse
{

// Used by CheckSizes for size edits that are empty or zero, and by the dialog for missing print
// values or a missing export file.
inline constexpr const char* kMsgRequired = "Required field is empty or has zero value.";
// Used only for the domain edits, where zero is a valid value.
inline constexpr const char* kMsgRequiredOnly = "Required field is empty.";
// The two {} placeholders receive the minimum width and height through fmt in CheckSizes.
inline constexpr const char* kMsgMainSize =
    "Main image must have width no less than {} and height - no less than {}.";
inline constexpr const char* kMsgAuxSize =
    "Auxiliary image must have width no less than {} and height - no less than {}.";
inline constexpr const char* kMsgAuxHigher =
    "Auxiliary image hight must be less than that of main image.";
// Shown both for an unreadable domain bound and for a right or top bound that does not exceed its
// opposite.
inline constexpr const char* kMsgDomain = "Real domain is not define.";
inline constexpr const char* kMsgCreateFailed = "Error creating or saving image.";
inline constexpr const char* kMsgReadBmp = "Internal error: reading bmp file.";
inline constexpr const char* kMsgPreview = "Error running the desktop image viewer application.";
inline constexpr const char* kMsgExported = "Image exported.";
inline constexpr const char* kMsgExportFailed = "Error exporting image to graphic file.";
inline constexpr const char* kMsgParameters = "Internal error: parameters.";

} // namespace gorse
