// The SR0 text (a spread's source-receiver pairs): the file as the spread importer reads it,
// every pair written back as the spread exporter writes it and read again, then the whole file
// through the spread import into a node. A pair written reads back with its identifiers, and
// an import that completes leaves tables of numbers only.
#include "impex/common/sr0_text.h"
#include "impex/common/spread_import.h"
#include "tests/fuzz/fuzz_project.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

using qvfuzz::Broken;

namespace
{

// Positions the exporter can print (it passes them through 32-bit floats in the project's
// formats); the model never holds larger ones.
bool Printable(const qvimpex::Sr0Pair& pair)
{
    for (const double v : {pair.srcX, pair.srcZ, pair.rcvX, pair.rcvZ})
        if (!(std::fabs(v) < 1e7))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qvfuzz::FuzzProject& p = qvfuzz::ProjectOfKind("sr0", pkModelling, {0});
    const std::string file = qvfuzz::WriteInput("spread.sr0", qvfuzz::AsText(data, size));
    const qvimpex::Sr0File read = qvimpex::ReadSr0File(file);
    (void)qvimpex::Sr0ErrorText(read);
    if (read.error == qvimpex::Sr0Error::None) {
        TCQV2Project project;
        if (!project.Load(p.project))
            Broken("the project does not load");
        for (const qvimpex::Sr0Pair& pair : read.pairs) {
            if (pair.srcId < 1 || pair.rcvId < 1)
                Broken("the reader took an identifier below 1");
            if (!Printable(pair))
                continue;
            const std::string line = qvimpex::Sr0Line(project, pair);
            qvimpex::Sr0Pair back;
            if (qvimpex::ReadSr0Line(line, back) != qvimpex::Sr0Error::None)
                Broken("a written pair does not read back: " + line);
            if (back.srcId != pair.srcId || back.rcvId != pair.rcvId)
                Broken("a written pair reads back with other identifiers: " + line);
        }
    }

    qvimpex::SpreadImport imp(p.obsNode);
    if (const std::string error = imp.Start(); !error.empty())
        Broken("the import does not start: " + error);
    if (imp.LoadFile(file).ok && imp.FileLoaded()) {
        if (imp.Import().ok)
            qvfuzz::CheckObservationTables(p.obsNode);
    }
    std::string error;
    imp.Close(&error);
    if (!error.empty())
        Broken("the import does not close: " + error);
    return 0;
}
