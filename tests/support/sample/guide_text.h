// The user guide's text as a reader sees it (tags dropped, entities undone, every run of
// blanks and line ends one blank), for the tests that check the figures it quotes against
// the figures the suite computes.
#pragma once

#include "tests/support/test_support.h"

#include <fmt/format.h>

#include <cctype>
#include <string>

namespace qvguide
{

// Runs of blanks, tabs and line ends as one blank.
inline std::string Squeezed(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The guide's entities undone, "&amp;" last.
inline std::string Unescaped(std::string text)
{
    for (const auto& [entity, ch] : {std::pair<std::string, std::string>{"&nbsp;", " "},
                                     {"&quot;", "\""},
                                     {"&times;", "x"},
                                     {"&radic;", "sqrt"},
                                     {"&lt;", "<"},
                                     {"&gt;", ">"},
                                     {"&amp;", "&"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos;
             at = text.find(entity, at + ch.size()))
            text.replace(at, entity.size(), ch);
    }
    return text;
}

// "1st", "2nd", "3rd", "101st", "11th".
inline std::string Ordinal(long n)
{
    const long tens = n % 100, units = n % 10;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : units == 1               ? "st"
                         : units == 2               ? "nd"
                         : units == 3               ? "rd"
                                                    : "th";
    return std::to_string(n) + suffix;
}

// The readable text of a piece of HTML: its tags left out, its entities read, its blanks squeezed.
inline std::string ReadableText(const std::string& html)
{
    std::string text;
    bool tag = false;
    for (const char c : html) {
        if (c == '<')
            tag = true;
        else if (c == '>')
            tag = false;
        else if (!tag)
            text += c;
    }
    return Squeezed(Unescaped(text));
}

// The readable text of an HTML page.
inline std::string PageText(const std::string& file)
{
    return ReadableText(qvtest::ReadFile(file));
}

// The readable text of a page's section: from the heading of the level ("h2", "h3") with the id
// to the next heading of that level with an id; empty when the page has no such heading.
inline std::string SectionText(const std::string& file, const std::string& id,
                               const std::string& level)
{
    const std::string html = qvtest::ReadFile(file);
    const std::size_t from = html.find("<" + level + " id=\"" + id + "\"");
    if (from == std::string::npos)
        return {};
    const std::size_t to = html.find("<" + level + " id=", from + 1);
    return ReadableText(html.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// The text of the <pre id="..."> block of an HTML page, entities undone; empty when the page
// has none.
inline std::string GuideBlock(const std::string& file, const std::string& id)
{
    const std::string html = qvtest::ReadFile(file);
    const std::string open = "<pre id=\"" + id + "\">";
    const std::size_t from = html.find(open);
    if (from == std::string::npos)
        return {};
    const std::size_t begin = from + open.size();
    const std::size_t end = html.find("</pre>", begin);
    return Unescaped(html.substr(begin, end - begin));
}

// Seconds as milliseconds with one decimal, as the guide quotes times.
inline std::string Ms(double seconds)
{
    return fmt::format("{:.1f} ms", seconds * 1000.0);
}

} // namespace qvguide
