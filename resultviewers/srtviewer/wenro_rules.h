// Rules of the SRT data viewer's dialogs that need no window: the resolution and format
// masks, the filter limits, the order of the apparent velocity list and the recent files.
#pragma once

#include <string>
#include <vector>

namespace wenro
{

// Decimals a distance resolution r needs: 0 for r >= 1 (or r <= 0).
int ResolutionDecimals(double r);
// The resolution as the dialog shows it: fixed-point, precision 8, decimals + 1 places.
std::string ResolutionText(double r);
// The resolution typed into the dialog: a value > 0, else 0.
double ResolutionValue(const std::string& text);
// The coordinate mask filled in for r: width 8, ResolutionDecimals(r) decimals.
std::string AutoCoordMask(double r);
// Width and decimals of a mask such as "99.999" (6, 3).
void MaskParams(const std::string& mask, int& width, int& decimals);

// Checks of the formats dialog when OK is pressed: empty when both masks hold, else the
// message, with faulty = 'C' or 'T' for the edit that gets the focus.
std::string CheckFormatMasks(const std::string& coordMask, const std::string& timeMask, double r,
                             char& faulty);
inline constexpr char kNoPointText[] = "Format string must contain decimal point.";
inline constexpr char kResolutionMismatchText[] = "Coordinate format does not match resolution.";
// A character typed into a mask edit is kept only when it is '9', the decimal separator or a
// control character (below '!').
bool MaskCharAllowed(char c);

// The largest K and J of the data filter for a number of sources.
int FilterLimit(int sources);

// One collected apparent velocity.
struct VaRow {
    int sid = 0;
    int wave = 0;
    double xm = 0.0;
    double va = 0.0;
    double x1 = 0.0;
    double x2 = 0.0;
    int number = 0; // running number of the row
};
// The list's order: wave, then source identifier, then Xm.
bool VaRowBefore(const VaRow& a, const VaRow& b);
void SortVaRows(std::vector<VaRow>& rows);

// Whether two paths name the same file: their resolved forms compared exactly, as the file
// system tells names apart ("a/./b.srt" and "a/b.srt" are the same, "a/B.srt" another file).
bool SamePath(const std::string& a, const std::string& b);

// Recent files after a successful load of file: absent, it goes first and the list keeps at
// most 9; present further down, it changes places with the first. Compared as SamePath.
inline constexpr std::size_t kMaxRecentFiles = 9;
void UpdateRecentFiles(std::vector<std::string>& list, const std::string& file);

} // namespace wenro
