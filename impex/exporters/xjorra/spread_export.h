// The file of the spread exporter: the source-receiver pairs of an observation node's ray
// catalogue as SR0 text, input for other observation nodes. Qt-free. Coordinates are rounded to
// the project's display formats, so a point on the surface may come out above it by up to the
// half the step it is written with; the spread importer places such a point back on the
// surface.
#pragma once

#include "impex/exporters/export_texts.h"

#include <ostream>
#include <string>

class TCQV2Project;

namespace qvdb
{
class Table;
}

namespace xjorra
{

using xbs::TCKindInfo;
// The one data kind.
const TCKindInfo& KindInfo();

// The SR0 header, then one line per distinct (source, receiver), ascending, with the
// positions of the pair's lowest ray number, looked up in the catalogue by its key FR. Lines
// end with CR LF. 0, or 5 when the query of the pairs fails (its reason to *reason); a
// catalogue that cannot be read raises qvdb::TableError.
int WriteSpread(std::ostream& out, qvdb::Table& catalogue, const TCQV2Project& project,
                std::string* reason = nullptr);

// Opens "raytime.db" of the node for reading: false with the reason in *reason.
bool OpenCatalogue(qvdb::Table& catalogue, const std::string& node, std::string* reason);

// Writes the file from the open catalogue: 0, 5 (the query) or 19 (the file, or a catalogue
// that cannot be read); a failure leaves what stood under the file's name.
int ExportSpread(qvdb::Table& catalogue, const TCQV2Project& project, const std::string& file,
                 std::string* reason = nullptr);

} // namespace xjorra
