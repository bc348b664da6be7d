// The S_ family: small operations on 8-bit (UTF-8) strings, the line reader and writer of
// the base library's text files, and the key filters of numeric and file-name edit fields.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using StringVect = std::vector<std::string>;

std::string S_Quote(const std::string& s);
// Raises qvbase::EConvertError when the text without thousands separators is no integer.
int S_StrToIntTS(const std::string& s);
std::string S_IntToStrTS(int n);
std::string S_Space(int n, char c = ' ');
std::string S_After(const std::string& s, char c);
std::string S_Before(const std::string& s, char c);
std::string S_LeftPad(const std::string& s, int width, char c = ' ');
std::string S_RightPad(const std::string& s, int width, char c = ' ');
// A field of a fixed-width line: the text padded on the left with blanks to the width, and one
// blank in front of a text as wide or wider, so that fields written one after the other stay
// apart for a reader that splits at blanks.
std::string S_FieldPad(const std::string& s, int width);
int S_CharCount(const std::string& s, char c);
void S_StrToStrArray(const std::string& s, const std::string& delimiters, StringVect& out);
void S_StrToLines(const std::string& s, StringVect& lines, int width);
// Appends the integers of a listing such as "1, 3-5"; false at the first bad piece, keeping
// what was appended before it. One call appends at most kListingMaxCount integers: a piece
// that would go beyond counts as bad (",0-2147483647" appends nothing).
constexpr long long kListingMaxCount = 1000000;
bool S_ListingStrToVect(const std::string& s, char separator, std::vector<int>& out);

// Lines end with CR LF on write; on read a line feed ends a line and a carriage return
// directly before it is dropped.
std::ostream& S_WriteLn(std::ostream& out, const std::string& s);
bool S_ReadLn(std::istream& in, std::string& s);
// The string and CR LF as the whole file, through qvos::WriteFileAtomic: a failed save leaves
// the old file whole, and the reason goes to *error when given.
bool S_SaveStringToFile(const std::string& name, const std::string& s,
                        std::string* error = nullptr);
bool S_LoadStringFromFile(const std::string& name, std::string& s);

int S_IsDigitStr(const std::string& s);
bool S_IsStrInt32(const std::string& s, bool unsignedRange);
bool S_IsValidFileName(const std::string& s);

// Key filters: true accepts the typed character.
bool S_ValidFileChar(char c, bool allowHigh);
bool S_ValidUINT(char c);
bool S_ValidInt(char c, int x);
bool S_ValidFloat(char c, const std::string& text, char decimalSeparator, bool unsignedOnly);

namespace qvbase
{

// Horizontal caret position, in pixels, of the focused edit control. The component layer
// installs it; without one the caret counts as standing at the left edge.
using CaretXSource = std::function<int()>;
void SetCaretXSource(CaretXSource source);

// Upper-case copy of UTF-8 text: ASCII and Cyrillic letters are folded, all else is kept.
std::string UpperCase(std::string_view s);
// The bytes of a text file as UTF-8: a file that is not valid UTF-8 is taken as
// Windows-1251 (files the suite wrote on its old platform); nothing when it cannot be read.
std::optional<std::string> ReadDecodedFile(const std::string& name);
// Trims blanks and control characters at both ends.
std::string TrimControl(std::string_view s);

} // namespace qvbase
