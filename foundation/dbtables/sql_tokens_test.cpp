/*
 * Checks the tokenizer through its public functions. A table of inputs lists the expected kind,
 * text and closed flag of each token. A table of quoted tokens lists their unquoted texts. A mixed
 * line tests keyword and punctuation matching. Each table-driven case also checks that the token
 * texts, joined, give the input back, the rule every TokenizeSql branch keeps.
 */
#include "foundation/dbtables/detail/sql_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using qvdb::detail::SqlToken;
using qvdb::detail::SqlTokenKind;
using qvdb::detail::TokenizeSql;

namespace
{

using K = SqlTokenKind;

// closed defaults to true, so only the unterminated tokens need to spell it out.
struct Expected {
    K kind;
    std::string text;
    bool closed = true;
};

TEST(SqlTokens, TextsSplitIntoTheirTokens)
{
    // The cases cover the edges: unterminated quotes and block comments, a backslash that escapes
    // nothing (the quote after it closes the text), non-ASCII bytes, and empty input, which gives
    // no tokens at all.
    struct Case {
        std::string text;
        std::vector<Expected> tokens;
    } cases[] = {
        {"SELECT \"raytime.db\"",
         {{K::Word, "SELECT"}, {K::Space, " "}, {K::DoubleQuoted, "\"raytime.db\""}}},
        {"ORDER\r\n\t BY", {{K::Word, "ORDER"}, {K::Space, "\r\n\t "}, {K::Word, "BY"}}},
        {"'it''s'x", {{K::SingleQuoted, "'it''s'"}, {K::Word, "x"}}},
        {"\"a\"\"b\" 'c\"d'",
         {{K::DoubleQuoted, "\"a\"\"b\""}, {K::Space, " "}, {K::SingleQuoted, "'c\"d'"}}},
        {"''\"\"", {{K::SingleQuoted, "''"}, {K::DoubleQuoted, "\"\""}}},
        {"FXr>=5e1 OR x<>-1.5E-3",
         {{K::Word, "FXr"},
          {K::Comparison, ">="},
          {K::Number, "5e1"},
          {K::Space, " "},
          {K::Word, "OR"},
          {K::Space, " "},
          {K::Word, "x"},
          {K::Comparison, "<>"},
          {K::Other, "-"},
          {K::Number, "1.5E-3"}}},
        {"a!=.5=>1.2.3",
         {{K::Word, "a"},
          {K::Comparison, "!="},
          {K::Number, ".5"},
          {K::Comparison, "=>"},
          {K::Number, "1.2.3"}}},
        {"_f1 1abc", {{K::Word, "_f1"}, {K::Space, " "}, {K::Number, "1"}, {K::Word, "abc"}}},
        {"a -- \"x.db\" 'b\nc",
         {{K::Word, "a"},
          {K::Space, " "},
          {K::Comment, "-- \"x.db\" 'b"},
          {K::Space, "\n"},
          {K::Word, "c"}}},
        {"/* ORDER BY */(*)",
         {{K::Comment, "/* ORDER BY */"}, {K::Other, "("}, {K::Other, "*"}, {K::Other, ")"}}},
        {"5 - -3/*",
         {{K::Number, "5"},
          {K::Space, " "},
          {K::Other, "-"},
          {K::Space, " "},
          {K::Other, "-"},
          {K::Number, "3"},
          {K::Comment, "/*", false}}},
        {":kind ?2;",
         {{K::Other, ":"},
          {K::Word, "kind"},
          {K::Space, " "},
          {K::Other, "?"},
          {K::Number, "2"},
          {K::Other, ";"}}},
        {"'open", {{K::SingleQuoted, "'open", false}}},
        {"\"x\\\"y.db\"",
         {{K::DoubleQuoted, "\"x\\\""},
          {K::Word, "y"},
          {K::Other, "."},
          {K::Word, "db"},
          {K::DoubleQuoted, "\"", false}}},
        {"\xC3\xA9", {{K::Other, "\xC3"}, {K::Other, "\xA9"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto tokens = TokenizeSql(c.text);
        std::string joined;
        for (const auto& t : tokens)
            joined += t.text;
        // Runs before the size ASSERT, which ends the test on a mismatch, so a lost or repeated
        // byte is still reported.
        EXPECT_EQ(joined, c.text) << "the tokens give the text back";
        // ASSERT rather than EXPECT: the loop below indexes both lists and must not run past the
        // shorter one.
        ASSERT_EQ(tokens.size(), c.tokens.size()) << c.text;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].kind, c.tokens[i].kind) << c.text << " token " << i;
            EXPECT_EQ(tokens[i].text, c.tokens[i].text) << c.text << " token " << i;
            EXPECT_EQ(tokens[i].closed, c.tokens[i].closed) << c.text << " token " << i;
        }
    }
}

TEST(SqlTokens, QuotedTextsLoseTheirQuotesAndDoubledQuotes)
{
    // "''''" is a single token whose doubled inner quote gives one quote; "'open" shows that an
    // unclosed token keeps everything after its quote.
    const std::pair<std::string, std::string> cases[] = {
        {"'it''s'", "it's"},    {"\"say \"\"R\"\"\"", "say \"R\""},
        {"'a\"\"b'", "a\"\"b"}, // the other quote is not doubled
        {"\"x''y\"", "x''y"},   {"''''", "'"},
        {"\"\"", ""},           {"'open", "open"},
    };
    for (const auto& [text, inner] : cases) {
        const auto tokens = TokenizeSql(text);
        // Each text must come back as one token, or the Unquoted check would see only its first
        // part.
        ASSERT_EQ(tokens.size(), 1u) << text;
        EXPECT_EQ(tokens[0].Unquoted(), inner) << text;
    }
}

TEST(SqlTokens, WordsMatchWithoutRegardToCaseAndNeverInsideQuotes)
{
    // Tokens alternate with Space tokens, so indexes 0, 2, 4 and 6 are the four non-space tokens.
    const auto tokens = TokenizeSql("order \"ORDER\" 'Order' Orders");
    ASSERT_EQ(tokens.size(), 7u);
    EXPECT_TRUE(tokens[0].IsWord("ORDER"));
    EXPECT_FALSE(tokens[2].IsWord("ORDER")) << "a quoted name is no keyword";
    EXPECT_FALSE(tokens[4].IsWord("ORDER")) << "a literal is no keyword";
    EXPECT_FALSE(tokens[6].IsWord("ORDER")) << "a longer word is another word";
    EXPECT_TRUE(TokenizeSql("(")[0].Is('('));
    // "<=" is one two-character Comparison token, so it does not match Is('<').
    EXPECT_FALSE(TokenizeSql("<=")[0].Is('<'));
}

} // namespace
