// Free functions several programs share: horizon table names, integer lists as text and the
// settings of the pointer hints over plots.
#pragma once

#include <string>
#include <vector>

// "hrzn" + n + ".db".
std::string GetHrzDbName(int n);
// The folder's single horizon table: its name, and in n its wave identifier. Empty text with
// n = -10 unless exactly one table matches "hrzn*.db", and with n = -11 when its identifier is
// not 1..993 with a last digit of 0 to 3. Never throws.
std::string FindHrzDbFile(const std::string& folder, int& n);
std::string FindHrzDbFile(const std::string& folder);

// Integers of a comma-separated text (empty items skipped) into list; false at the first item
// that is no integer, the integers before it kept.
bool StrToIntVect(const std::string& text, std::vector<int>& list);
std::string IntVectToStr(const std::vector<int>& list);

// The hint settings of the viewers' plots, for the window layer to apply.
struct TCHintInfo {
    int HintMaxWidth = 0;  // pixels
    int ReshowTimeout = 0; // ms
    int HideTimeout = 0;   // ms
};
// maxWidth 0: the screen width, no re-show delay and the application's hide pause; otherwise
// maxWidth, 10 ms and ten seconds, so that hints follow the pointer quickly and stay up.
void SetHintProperties(TCHintInfo& info, int maxWidth, int screenWidth, int appHidePause);
