#include "impex/common/srt_forms.h"

#include "platform/os/text_core.h"

#include <array>
#include <cctype>

namespace qvimpex
{

namespace
{

struct FormInfo {
    SrtForm form;
    std::string_view extension;
};
// Searched in both directions: by extension in SrtFormOfFile and by form in SrtFormExtension.
constexpr std::array<FormInfo, 4> kForms{{
    {SrtForm::Srt, ".srt"},
    {SrtForm::Srw, ".srw"},
    {SrtForm::Dt, ".#dt"},
    {SrtForm::Yb, ".#yb"},
}};

// Compared exactly, with no trimming and no case folding.
constexpr std::string_view kYbFirstLine = "#YB 1";

// Token positions of source X, source Z, receiver X, receiver Z, time and wave (-1: none),
// and the token count a data line needs (exact or at least).
struct Layout {
    // Indices into the split tokens: the five reals in the order of the comment above, then the
    // wave, where -1 means the form has none.
    std::array<int, 6> at;
    std::size_t tokens;
    bool exact;
};

Layout LayoutOf(SrtForm form)
{
    switch (form) {
    case SrtForm::Srw:
        return {{0, 1, 2, 3, 4, 5}, 6, true};
    case SrtForm::Dt:
        return {{0, 1, 2, 3, 4, -1}, 5, true};
    case SrtForm::Srt:
    case SrtForm::Yb:
        break;
    }
    // SRT and #YB read tokens 1, 2, 4 and 5 as positions, skipping the identifier tokens 0 and 3,
    // and need at least kSrtColumns tokens, so trailing tokens are allowed.
    return {{1, 2, 4, 5, 6, 7}, kSrtColumns, false};
}

} // namespace

std::optional<SrtForm> SrtFormOfFile(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    // A '/' after the last dot means the dot belongs to a folder name, as in "folder.srt/file", so
    // the file has no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return std::nullopt;
    // The whole suffix from the last dot must match, so "a.srt.bak" compares ".bak" and ".srtx"
    // matches nothing.
    for (const auto& f : kForms)
        if (qvos::EqualNoCase(path.substr(dot), f.extension))
            return f.form;
    return std::nullopt;
}

std::string_view SrtFormExtension(SrtForm form)
{
    for (const auto& f : kForms)
        if (f.form == form)
            return f.extension;
    // An empty view for a form missing from kForms.
    return {};
}

int SrtFormReader::SequenceNumber() const
{
    // SRW and #DT count physical lines, while SRT and #YB count only their data lines, which skips
    // headers and comments.
    return form_ == SrtForm::Srw || form_ == SrtForm::Dt ? lineNumber_ : dataLines_;
}

SrtFormLine SrtFormReader::Take(std::string_view line, SrtObservation& out)
{
    // Counted before any check, so LineNumber is the physical number also for skipped and failing
    // lines.
    ++lineNumber_;
    if (lineNumber_ == 1) {
        switch (form_) {
        case SrtForm::Srt:
            return SrtFormLine::Skipped;
        case SrtForm::Yb:
            return line == kYbFirstLine ? SrtFormLine::Skipped : SrtFormLine::FormatError;
        case SrtForm::Srw: {
            const std::string_view trimmed = qvos::Trim(line);
            if (trimmed.empty() || !std::isdigit(static_cast<unsigned char>(trimmed.front())))
                return SrtFormLine::Skipped;
            break;
        }
        case SrtForm::Dt:
            break;
        }
    } else if (form_ == SrtForm::Yb && !line.empty() && line.front() == '/') {
        return SrtFormLine::Skipped;
    }

    const Layout layout = LayoutOf(form_);
    const auto t = SplitSrtLine(line);
    // Exact forms refuse extra tokens too: an SRW line of 7 tokens is a FormatError.
    if (layout.exact ? t.size() != layout.tokens : t.size() < layout.tokens)
        return SrtFormLine::FormatError;
    std::array<double, 5> v{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto x = SrtReal(t[static_cast<std::size_t>(layout.at[i])]);
        if (!x)
            return SrtFormLine::ReadError;
        v[i] = *x;
    }
    std::int32_t wave = 0;
    if (layout.at[5] >= 0) {
        // The wave must convert as an integer, so "1.5" is a ReadError.
        const auto w = SrtInteger(t[static_cast<std::size_t>(layout.at[5])]);
        if (!w)
            return SrtFormLine::ReadError;
        wave = *w;
    }
    // The identifiers stay 0, whatever the form's tokens say.
    out = SrtObservation{0, v[0], v[1], 0, v[2], v[3], v[4], wave};
    // Counted only for a line that fully converts, so errors do not advance the SRT and #YB
    // sequence.
    ++dataLines_;
    return SrtFormLine::Data;
}

} // namespace qvimpex
