// The primary model builder's messages, as the user reads them.
#pragma once

namespace qvtrobe
{
// Shown when a second instance is started. The program test expects exactly this text in the
// message log, after the tab-separated "error" and "Error" fields, while the first instance keeps
// running.
inline constexpr char kTextSecondInstance[] =
    "A utility instance is running. Starting the second one is not allowed.";
inline constexpr char kTextOpenSRT[] =
    "Error opening SRT temporary database. Application terminates.";
inline constexpr char kTextSRTInfo[] = "Cannot access information on temporary SRT database. "
                                       "Probably, system file is corrupted. Utility terminates.";
inline constexpr char kTextVCTable[] = "Cannot create or open temporary VC database.";
inline constexpr char kTextNoList[] =
    "Cannot build TX-curve list or it is empty.  Application terminates.";
inline constexpr char kTextTooShort[] =
    "Too short TX-Curves have been discovered. They are not included in the list.";
inline constexpr char kTextNoCurve[] = "No curve included in build sample.";
inline constexpr char kTextNoVmax[] = "Parameter is not defined: Vmax.";
inline constexpr char kTextNoFile[] = "Parameter is not defined: file name";
inline constexpr char kTextBadVo[] =
    "Either Vo is not defined or it exceeds value of parameter Vmax.";
// This is a printf-style format with one %d, so a caller passes one int: the number of velocity
// columns stored. The same holds for the unknown-error and interrupted texts below.
inline constexpr char kTextBuildDone[] =
    "Build  performed with %d velocity column(s) stored in default VC file.";
inline constexpr char kTextBuildFileError[] = "Build terminated due to file open or write error.";
inline constexpr char kTextBuildUnknown[] =
    "Build terminated due to unknown error with  %d velocity column stored in default VC file.";
inline constexpr char kTextBuildStopped[] =
    "Build interrupted by the user with %d velocity column stored in VC file.";
// The trailing blank is part of the text, as is the one in the log-file text, so the displayed
// message ends with it.
inline constexpr char kTextBuildNothing[] =
    "Build failed: no TX-curve can be inverted. No velocity column obtained. ";
inline constexpr char kTextLogOpen[] = "Cannot open log file. ";
inline constexpr char kTextVCOpen[] = "Cannot open VC file.";
inline constexpr char kTextVCWrite[] = "VC File create or write error.";
// The %d takes the count of TX-curves taken into the build sample.
inline constexpr char kTextIncluded[] = "Number of curves included in build: %d";
} // namespace qvtrobe
