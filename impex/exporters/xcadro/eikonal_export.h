// The files of the eikonal exporter: the travel-time field T(X, Z) of one wave and one source
// of a forward-problem node, as the solver recorded it in "video.db", one file per leg (the
// incident wave and, for a secondary wave, the secondary one). Qt-free.
#pragma once

#include "impex/exporters/export_texts.h"

#include "foundation/dbtables/table.h"
#include "model/quasigrid/quasigrid.h"

#include <ostream>
#include <string>

class TCQV2Project;

namespace xcadro
{

using xbs::TCKindInfo;
// The one data kind.
const TCKindInfo& KindInfo();

enum class TCLeg { Incident, Secondary };

// The file of a leg beside the chosen one: its name up to the extension, then "_I" or "_S",
// then ".dat" ("map.dat" gives "map_I.dat" and "map_S.dat").
std::string LegFileName(const std::string& chosen, TCLeg leg);

// The header, then for each recorded cell of the wave, the source and the leg (in the
// table's order) the top-left node's x and z and the time, each right-aligned in 11. A cell
// index outside the grid (a model edited after the run) is passed over. Lines end with CR LF;
// a table that cannot be read raises qvdb::TableError.
void WriteEikonal(std::ostream& out, qvdb::Table& video, const BCQuasiGrid& grid,
                  const TCQV2Project& project, int wave, int source, TCLeg leg);

// The recorded fields of a node with the model they lie on.
class TCEikonalData
{
  public:
    // Opens "video.db" of the node and loads the model of its model ancestor: 0, 103 (the
    // table) or 105 (the model); the system's reason goes to *reason.
    int Open(const TCQV2Project& project, std::string* reason = nullptr);
    void Close() { video_.Close(); }

    // Writes the leg's file beside the chosen one: 0 or 19 (the reason to *reason). A failure
    // leaves what stood under the leg file's name.
    int Export(const TCQV2Project& project, const std::string& chosen, int wave, int source,
               TCLeg leg, std::string* reason = nullptr);

    const BCQuasiGrid& Grid() const { return grid_; }

  private:
    qvdb::Table video_;
    BCQuasiGrid grid_;
};

} // namespace xcadro
