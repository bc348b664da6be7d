// The SRT text as every reader of the suite takes it: the lines up to the first empty one,
// each split into tokens and read as a record, as an importer line and by the data adapter's
// four forms; then the whole file through the observation import into a node. A record that
// is taken holds finite numbers; an import that completes leaves tables of numbers only.
#include "impex/common/srt_text.h"
#include "impex/common/srt_forms.h"
#include "impex/common/srt_import.h"
#include "tests/fuzz/fuzz_project.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

using qvfuzz::Broken;

namespace
{

void CheckFinite(const qvimpex::SrtObservation& o, const char* reader)
{
    for (const double v : {o.srcX, o.srcZ, o.rcvX, o.rcvZ, o.time})
        if (!std::isfinite(v))
            Broken(std::string(reader) + " took a value that is no number");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qvfuzz::FuzzProject& p = qvfuzz::ProjectOfKind("srt", pkFATomography, {0, 10, 12});
    const std::string file = qvfuzz::WriteInput("picks.srt", qvfuzz::AsText(data, size));
    const auto lines = qvimpex::ReadSrtTextLines(file);
    if (!lines)
        Broken("cannot read " + file);
    using qvimpex::SrtForm;
    for (const SrtForm form : {SrtForm::Srt, SrtForm::Srw, SrtForm::Dt, SrtForm::Yb}) {
        qvimpex::SrtFormReader reader(form);
        for (const std::string& line : *lines) {
            qvimpex::SrtObservation o;
            if (reader.Take(line, o) == qvimpex::SrtFormLine::Data)
                CheckFinite(o, "a form reader");
            (void)reader.SequenceNumber();
        }
    }
    for (std::size_t i = 1; i < lines->size(); ++i) {
        const std::string& line = (*lines)[i];
        (void)qvimpex::SplitSrtLine(line);
        qvimpex::SrtObservation o;
        if (qvimpex::ReadSrtRecord(line, o))
            CheckFinite(o, "the record reader");
        if (qvimpex::ReadImporterLine(line, o) == qvimpex::SrtImportLineError::None) {
            CheckFinite(o, "the importer's line reader");
            if (o.srcId < 1 || o.rcvId < 1 || !qvimpex::IsImporterWaveId(o.wave))
                Broken("the importer's line reader took an identifier it refuses");
        }
    }

    // The import itself: every wave of the file that the project lists.
    qvimpex::SrtObservationImport imp(p.obsNode);
    if (const std::string error = imp.Start(); !error.empty())
        Broken("the import does not start: " + error);
    if (imp.LoadFile(file).ok && imp.FileLoaded()) {
        qvimpex::SrtObservationImport::Request request;
        request.waves = imp.ListedWaves();
        if (!request.waves.empty()) {
            const qvimpex::ImportStep step = imp.Import(request);
            if (step.ok) {
                if (imp.RecordCount() < 1)
                    Broken("an import completed without a record");
                qvfuzz::CheckObservationTables(p.obsNode);
            }
        }
    }
    std::string error;
    imp.Close(&error);
    if (!error.empty())
        Broken("the import does not close: " + error);
    return 0;
}
