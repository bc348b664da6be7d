// The one lexer of the table layer's SQL texts: the query layer copies tokens through and
// rewrites double-quoted ones, the record filter translates token by token. Keywords are
// found as words, so a line break or several blanks between ORDER and BY change nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvdb::detail
{

enum class SqlTokenKind {
    Space,        // blanks, tabs, line breaks (ASCII white space)
    Comment,      // "--" to the end of the line, or "/* ... */"
    Word,         // letters, digits and underscores, not starting with a digit
    Number,       // 12, 1.5, .5, 5e1, 1e-3; a malformed run such as 1.2.3 stays one token
    SingleQuoted, // 'text', a doubled '' inside standing for one quote
    DoubleQuoted, // "text", a doubled "" inside standing for one quote
    Comparison,   // = < > ! and an optional = or > after it: = <> <= >= != (also => !> ==)
    Other,        // any other single byte: brackets, commas, + - * / ; : ? $ @ ...
};

struct SqlToken {
    SqlTokenKind kind = SqlTokenKind::Other;
    std::string_view text; // as written, quotes and comment marks included
    bool closed = true;    // false for a quote or block comment that runs to the end

    // The text between the quotes, doubled quotes made single (quoted tokens only).
    std::string Unquoted() const;
    // A word equal to w without regard to case.
    bool IsWord(std::string_view w) const;
    // A one-byte token (Other or Comparison) of that character.
    bool Is(char c) const;
};

// The tokens of the whole text, in order; concatenating their texts gives the text back.
std::vector<SqlToken> TokenizeSql(std::string_view text);

// The character classes of Word tokens (ASCII, whatever the process locale).
bool IsWordStart(char c);
bool IsWordChar(char c);

} // namespace qvdb::detail
