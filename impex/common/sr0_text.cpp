/*
 * Writes and reads the SR0 data lines and files. Sr0Line joins fixed-width fields, with
 * coordinates in the project's display formats. ReadSr0File hands each line after the header to
 * ReadSr0Line and stops at the first failure, which Sr0ErrorText turns into the importers'
 * message. CataloguePairReader supplies the writer's pairs from the current catalogue row.
 */
#include "impex/common/sr0_text.h"

#include "foundation/base/text_utils.h"
#include "impex/common/import_texts.h"
#include "impex/common/observation_tables.h"
#include "impex/common/srt_text.h"
#include "model/project/project.h"

#include <algorithm>

namespace qvimpex
{

namespace
{

// With nothing between fields, these widths and PadField's leading blank keep tokens apart; source
// 7 becomes eleven blanks and a 7.
constexpr int kIdWidth = 12;
constexpr int kCoordinateWidth = 13;

std::string Coordinate(const TCQV2Project& project, double value, char letter)
{
    // The value is narrowed to float first, so the text shows what a spread table would hold.
    return PadField(project.GetVarStr(static_cast<float>(value), letter), kCoordinateWidth);
}

} // namespace

// References are looked up once by name; Read takes their current values, so moving the table's
// cursor changes what Read returns.
CataloguePairReader::CataloguePairReader(qvdb::Table& catalogue)
    : fns_(catalogue.FieldByName("FNs")), fxs_(catalogue.FieldByName("FXs")),
      fzs_(catalogue.FieldByName("FZs")), fnr_(catalogue.FieldByName("FNr")),
      fxr_(catalogue.FieldByName("FXr")), fzr_(catalogue.FieldByName("FZr"))
{
}

Sr0Pair CataloguePairReader::Read() const
{
    Sr0Pair p;
    p.srcId = static_cast<std::int32_t>(fns_.AsInteger());
    // A pair without a position is refused rather than written at 0.
    p.srcX = fxs_.AsNumber();
    p.srcZ = fzs_.AsNumber();
    p.rcvId = static_cast<std::int32_t>(fnr_.AsInteger());
    p.rcvX = fxr_.AsNumber();
    p.rcvZ = fzr_.AsNumber();
    return p;
}

std::string PadField(std::string_view text, int width)
{
    return S_FieldPad(std::string(text), width);
}

std::string Sr0Line(const TCQV2Project& project, const Sr0Pair& pair)
{
    return PadField(std::to_string(pair.srcId), kIdWidth) + Coordinate(project, pair.srcX, 'X') +
           Coordinate(project, pair.srcZ, 'Z') + PadField(std::to_string(pair.rcvId), kIdWidth) +
           Coordinate(project, pair.rcvX, 'X') + Coordinate(project, pair.rcvZ, 'Z');
}

Sr0Error ReadSr0Line(std::string_view line, Sr0Pair& out, std::string* field)
{
    const std::vector<std::string> t = SplitSrtLine(line);
    if (t.size() < kSr0Columns)
        return Sr0Error::Format;
    const auto src = SrtInteger(t[0]);
    const auto sx = SrtReal(t[1]);
    const auto sz = SrtReal(t[2]);
    const auto rcv = SrtInteger(t[3]);
    const auto rx = SrtReal(t[4]);
    const auto rz = SrtReal(t[5]);
    if (!src || !sx || !sz || !rcv || !rx || !rz)
        return Sr0Error::Format;
    if (*src < 1 || *rcv < 1)
        return Sr0Error::IdNotPositive;
    // Named after the table fields so the message can name the column; the first one out of range
    // in this order is the one reported.
    const std::pair<const char*, double> coordinates[] = {
        {"FXs", *sx}, {"FZs", *sz}, {"FXr", *rx}, {"FZr", *rz}};
    for (const auto& [name, value] : coordinates) {
        if (!FitsFloat(value)) {
            if (field != nullptr)
                *field = name;
            return Sr0Error::Range;
        }
    }
    // out is written only after every check passes, so a failed line leaves the caller's pair as
    // it was.
    out.srcId = *src;
    out.srcX = *sx;
    out.srcZ = *sz;
    out.rcvId = *rcv;
    out.rcvX = *rx;
    out.rcvZ = *rz;
    // The steps come from the token texts as written, recording how much rounding each position
    // may carry.
    out.steps = {{WrittenStep(t[1]), WrittenStep(t[2])}, {WrittenStep(t[4]), WrittenStep(t[5])}};
    return Sr0Error::None;
}

Sr0File ReadSr0File(const std::string& path)
{
    Sr0File file;
    const auto lines = ReadSrtTextLines(path);
    if (!lines) {
        file.error = Sr0Error::Open;
        return file;
    }
    // The cut at the first empty line leaves nothing when the header itself is empty.
    if (lines->empty()) {
        file.error = Sr0Error::TitleLine;
        return file;
    }
    for (std::size_t i = 1; i < lines->size(); ++i) {
        Sr0Pair pair;
        pair.line = static_cast<int>(i) + 1;
        const Sr0Error error = ReadSr0Line((*lines)[i], pair, &file.field);
        if (error != Sr0Error::None) {
            file.error = error;
            file.line = pair.line;
            // Pairs read before the bad line are dropped, so a failed file never yields part of a
            // spread.
            file.pairs.clear();
            return file;
        }
        file.pairs.push_back(pair);
    }
    // A header with no data line after it, or with an empty line straight after it, gives Empty.
    if (file.pairs.empty())
        file.error = Sr0Error::Empty;
    return file;
}

std::string Sr0ErrorText(const Sr0File& file)
{
    switch (file.error) {
    case Sr0Error::None:
        return {};
    case Sr0Error::Open:
        return std::string(kTextOpenSrt);
    case Sr0Error::TitleLine:
        return std::string(kTextTitleLine);
    case Sr0Error::Format:
        return ImportText(kTextFormat, {file.line});
    case Sr0Error::IdNotPositive:
        return ImportText(kTextIdNotPositive, {file.line});
    case Sr0Error::Range:
        // Only Range carries a field name, added after the line's text.
        return ImportText(kTextNumberRange, {file.line}) + " " + file.field + ".";
    case Sr0Error::Empty:
        return std::string(kTextFileEmpty);
    }
    return {};
}

} // namespace qvimpex
