/*
 * Splits SQL-like text into a flat list of tokens: spaces, comments, words, numbers, quoted texts,
 * comparison operators and single other characters. Joined in order, the token texts give the
 * input back byte for byte. TokenizeSql walks the text once, picks each token's kind from its
 * first one or two characters, and extends the token greedily. The SqlToken helpers then read one
 * token on its own: Unquoted strips and undoubles quotes, IsWord compares keywords without case,
 * and Is matches one punctuation character.
 */
#include "foundation/dbtables/detail/sql_tokens.h"

#include "platform/os/text_core.h"

namespace qvdb::detail
{

namespace
{

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// End of the quoted text starting at b (one past the closing quote), and whether it closed.
std::size_t QuoteEnd(std::string_view s, std::size_t b, bool& closed)
{
    // The opening quote decides which quote ends the text; the other kind inside it is plain text,
    // so 'c"d' is one token.
    const char q = s[b];
    for (std::size_t e = b + 1; e < s.size(); ++e) {
        if (s[e] != q)
            continue;
        // In 'it''s' the quote at index 3 is followed by another, so both are passed over and the
        // scan resumes at index 5; the quote at 6 closes it and 7 is returned.
        if (e + 1 < s.size() && s[e + 1] == q) {
            ++e; // a doubled quote stands for one
            continue;
        }
        closed = true;
        return e + 1;
    }
    // Unterminated: the token runs to the end of the input, and the flag lets the caller refuse
    // it.
    closed = false;
    return s.size();
}

} // namespace

bool IsWordStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsWordChar(char c)
{
    return IsWordStart(c) || IsDigit(c);
}

std::string SqlToken::Unquoted() const
{
    if (kind != SqlTokenKind::SingleQuoted && kind != SqlTokenKind::DoubleQuoted)
        return std::string(text);
    const char q = text.front();
    // An unclosed token has no closing quote to drop: 'open keeps the four characters open, while
    // the closed 'x' keeps just x.
    const std::string_view inner = text.substr(1, text.size() - (closed ? 2 : 1));
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        // Keeps the first of a doubled quote and skips the second; only the token's own quote is
        // undoubled, so a doubled quote of the other kind passes through as two characters.
        if (inner[i] == q && i + 1 < inner.size() && inner[i + 1] == q)
            ++i;
    }
    return out;
}

bool SqlToken::IsWord(std::string_view w) const
{
    return kind == SqlTokenKind::Word && qvos::EqualNoCase(text, w);
}

bool SqlToken::Is(char c) const
{
    // Comparison is accepted too, so a one-character operator such as '<' matches, while the
    // two-character token "<=" never matches Is('<').
    return (kind == SqlTokenKind::Other || kind == SqlTokenKind::Comparison) && text.size() == 1 &&
           text[0] == c;
}

std::vector<SqlToken> TokenizeSql(std::string_view s)
{
    std::vector<SqlToken> out;
    std::size_t i = 0;
    // Every branch ends in push, which slices s from i to end and moves i there, so no byte is
    // skipped or read twice.
    const auto push = [&](SqlTokenKind kind, std::size_t end, bool closed = true) {
        out.push_back({kind, s.substr(i, end - i), closed});
        i = end;
    };
    while (i < s.size()) {
        const char c = s[i];
        // '\0' is used when there is no next character, so the two-character tests below fail on
        // the last byte without reading past the end.
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        std::size_t e = i + 1;
        if (IsSpace(c)) {
            while (e < s.size() && IsSpace(s[e]))
                ++e;
            push(SqlTokenKind::Space, e);
        } else if (c == '-' && next == '-') {
            // A line comment stops before the newline, which then becomes a Space token; with no
            // newline it runs to the end of the text.
            e = s.find('\n', i);
            push(SqlTokenKind::Comment, e == std::string_view::npos ? s.size() : e);
        } else if (c == '/' && next == '*') {
            e = s.find("*/", i + 2);
            if (e == std::string_view::npos)
                push(SqlTokenKind::Comment, s.size(), false);
            else
                push(SqlTokenKind::Comment, e + 2);
        } else if (IsWordStart(c)) {
            while (e < s.size() && IsWordChar(s[e]))
                ++e;
            push(SqlTokenKind::Word, e);
        } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
            // Greedy: dots and exponent letters are taken without counting them, so "1.2.3" is one
            // Number; a sign is taken only right after e or E, so "1.5E-3" keeps its minus while
            // in "5-3" the minus ends the number.
            while (e < s.size() &&
                   (IsDigit(s[e]) || s[e] == '.' || s[e] == 'e' || s[e] == 'E' ||
                    ((s[e] == '-' || s[e] == '+') && (s[e - 1] == 'e' || s[e - 1] == 'E'))))
                ++e;
            push(SqlTokenKind::Number, e);
        } else if (c == '\'' || c == '"') {
            bool closed = false;
            e = QuoteEnd(s, i, closed);
            push(c == '\'' ? SqlTokenKind::SingleQuoted : SqlTokenKind::DoubleQuoted, e, closed);
        } else if (c == '=' || c == '<' || c == '>' || c == '!') {
            // A second character is taken only when it is = or >, giving ">=", "<>", "!=", "<=",
            // "==", "=>" or ">>"; a lone "!" is a one-character Comparison.
            push(SqlTokenKind::Comparison, (next == '=' || next == '>') ? i + 2 : i + 1);
        } else {
            // Anything else, each byte of a multi-byte character included, becomes a one-byte
            // Other token.
            push(SqlTokenKind::Other, e);
        }
    }
    return out;
}

} // namespace qvdb::detail
