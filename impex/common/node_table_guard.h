// Keeps the observation tables an importer is about to rebuild, so that a failed or abandoned
// import gives the node back exactly what it held: the import is one change of the node
// (qvdb::NodeChange), begun before the first write and made final when the import completes.
// Tables the node did not hold are removed when the change is undone. A change left behind by
// an importer that died is given back at the next start of any program on the node.
#pragma once

#include "foundation/dbtables/node_change.h"

#include <string>
#include <vector>

namespace qvimpex
{

// The node tables every observation importer rebuilds.
inline const std::vector<std::string> kObservationTables = {"src.db", "rcv.db", "raytime.db"};

class NodeTableGuard
{
  public:
    NodeTableGuard(std::string nodeFolder, std::vector<std::string> tables);
    NodeTableGuard(const NodeTableGuard&) = delete;
    NodeTableGuard& operator=(const NodeTableGuard&) = delete;

    // Gives the node back what an importer that died in the middle of an import left. False,
    // with the reason in Error() and the set kept for another try, when a table could not be
    // given back. Recovered() tells whether tables were given back.
    bool RecoverLeftover();
    bool Recovered() const { return recovered_; }
    // Puts the tables aside before the first write; a second call while they are aside does
    // nothing. False, with nothing put aside and the reason in Error(), when a copy fails or
    // another program changes the node.
    bool PutAside();
    bool Aside() const { return change_.Active(); }
    // Adds a file of the node the import writes besides the tables (a TX-curve set).
    bool Keep(const std::string& name);
    // The import failed or was abandoned: each table held before PutAside is moved back
    // (tables must be closed), each other one removed. False, with the reason in Error(),
    // when a table could not be given back; the copies are then kept for another try.
    bool Restore();
    // The import is done: its tables are the node's.
    bool Release();

    const std::string& Error() const { return error_; }
    // The hidden folder of the copies.
    std::string KeepFolder() const { return change_.KeepFolder(); }

  private:
    std::string node_;
    std::vector<std::string> tables_;
    qvdb::NodeChange change_;
    bool recovered_ = false;
    std::string error_;
};

} // namespace qvimpex
