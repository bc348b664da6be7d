/*
 * Writes the travel-time field of one wave, one source and one leg from the node's "video.db"
 * table to a DAT file next to the name the user chose. TCEikonalData::Open has to succeed before
 * Export is called, because Export reads through the opened table and the loaded grid. Export
 * works out the leg's file name and opens an ExportFile. It writes through WriteEikonal and then
 * commits. WriteEikonal limits the table to one key range and maps each record's cell index to a
 * point on the grid. Failures come back as xbs text identifiers, with the system's reason put into
 * the optional string.
 */
#include "impex/exporters/xcadro/eikonal_export.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "impex/common/export_file.h"
#include "impex/common/sr0_text.h"
#include "impex/exporters/export_texts.h"
#include "model/project/project.h"

#include <filesystem>

namespace xcadro
{
namespace
{

// In order: the text of the data list, the comment under it, the filter for the file dialog, and
// the extension that LegFileName always appends.
constexpr TCKindInfo kKind = {
    "Eikonal  T( X, Z)  for current wave and source as DAT file",
    "For reflections or refractions, eikonals for incident and secondary waves are exported in "
    "separate files.",
    "ASCII DAT Files (*.dat)|*.dat", ".dat"};

// Every line, the header included, ends with these two characters whatever the platform.
constexpr const char* kLineEnd = "\r\n";
// Each field is right-aligned in 11 characters, so 50 becomes "     50.000".
constexpr int kWidth = 11;

// A null reason is allowed, and the text is then dropped.
void SetReason(std::string* reason, const std::string& text)
{
    if (reason)
        *reason = text;
}

} // namespace

const TCKindInfo& KindInfo()
{
    return kKind;
}

std::string LegFileName(const std::string& chosen, TCLeg leg)
{
    // Only the last extension is replaced: "/out.d/a.b.dat" gives "a.b_I.dat", and "first.txt"
    // gives "first_I.dat".
    std::filesystem::path p(chosen);
    const std::string name =
        p.stem().string() + (leg == TCLeg::Incident ? "_I" : "_S") + kKind.extension;
    return p.replace_filename(name).string();
}

void WriteEikonal(std::ostream& out, qvdb::Table& video, const BCQuasiGrid& grid,
                  const TCQV2Project& project, int wave, int source, TCLeg leg)
{
    // The key: wave (16 bits), source, leg "0" or "1", then the place in the record.
    const qvdb::Value key[] = {qvdb::Value(std::int64_t{static_cast<std::int16_t>(wave)}),
                               qvdb::Value(std::int64_t{source}),
                               qvdb::Value(std::string(leg == TCLeg::Incident ? "0" : "1"))};
    video.SetIndexName("");
    // The same three values at both ends keep only the records of this wave, source and leg; the
    // walk then follows the rest of the key.
    video.SetRange(key, key);
    out << R"("X", "Z", "T")" << kLineEnd;
    const qvdb::Field& fai = video.FieldByName("FAi");
    const qvdb::Field& ft = video.FieldByName("FT");
    // The cells are numbered 0 to nx*nz-1. The product is taken in 64 bits so that the two ints
    // cannot overflow.
    const std::int64_t cells = std::int64_t{grid.GetNx()} * grid.GetNz();
    for (video.First(); !video.Eof(); video.Next()) {
        const std::int64_t cell = fai.AsInteger();
        // With the 3 by 3 test grid of 9 cells, the recorded indices 99 and -1 write no line.
        if (cell < 0 || cell >= cells)
            continue;
        const BCFPoint p = grid.GetCellTopLeft(static_cast<int>(cell));
        // The project formats each value for its variable letter. A time of 0.0301 comes out as
        // "0.030", right-aligned in 11.
        out << qvimpex::PadField(project.GetVarStr(p.x, 'X'), kWidth)
            << qvimpex::PadField(project.GetVarStr(p.y, 'Z'), kWidth)
            << qvimpex::PadField(project.GetVarStr(static_cast<float>(ft.AsFloat()), 'T'), kWidth)
            << kLineEnd;
    }
    // Drops the range so the next export starts from the whole table.
    video.CancelRange();
}

int TCEikonalData::Open(const TCQV2Project& project, std::string* reason)
{
    // Closing first lets Open be called again on a table that is already open.
    video_.Close();
    video_.SetDatabaseName(project.NodeDir);
    video_.SetTableName(SharedNames::kVideoTable);
    video_.SetReadOnly(true);
    if (!OpenDBTable(&video_, false)) {
        SetReason(reason, qvdb::LastError());
        return xbs::sidVideoOpen;
    }
    // If the model fails to load, the table is closed again so that a failed Open leaves nothing
    // open. The loader fills *reason itself.
    if (!grid_.LoadModelDb(project.GetIniModelDir(), false, 1, false, reason)) {
        video_.Close();
        return xbs::sidModelLoadShort;
    }
    return 0;
}

int TCEikonalData::Export(const TCQV2Project& project, const std::string& chosen, int wave,
                          int source, TCLeg leg, std::string* reason)
{
    // Only the leg's file is written, never the chosen name itself.
    const std::string name = LegFileName(chosen, leg);
    qvimpex::ExportFile file;
    if (!file.Open(name)) {
        SetReason(reason, file.Error());
        return xbs::sidFileWrite;
    }
    // Table errors become a write failure with their text. Any other exception passes to the
    // caller.
    try {
        WriteEikonal(file.Stream(), video_, grid_, project, wave, source, leg);
    } catch (const qvdb::TableError& e) {
        SetReason(reason, e.what());
        return xbs::sidFileWrite;
    }
    // The file under the leg name is replaced only if Commit succeeds.
    if (!file.Commit()) {
        SetReason(reason, file.Error());
        return xbs::sidFileWrite;
    }
    return 0;
}

} // namespace xcadro
