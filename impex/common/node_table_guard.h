// Keeps the observation tables an importer is about to rebuild, so that a failed or abandoned
// import gives the node back exactly what it held: each table is one file, put aside once
// before the first write and moved back over the rebuilt one on Restore. Tables the node did
// not hold are removed on Restore. The copies live in a hidden folder of the node, out of the
// reach of the table masks ("src.*") that create and remove tables, with a list of what was
// held written last; a set left behind by an importer that died is given back at the next
// start (RecoverLeftover).
#pragma once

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
    // An import neither released nor restored (an exception through the caller) is undone.
    ~NodeTableGuard();
    NodeTableGuard(const NodeTableGuard&) = delete;
    NodeTableGuard& operator=(const NodeTableGuard&) = delete;

    // Gives the node back a kept set that an importer left when it ended without restoring or
    // releasing it (the process died). A set whose putting aside never completed is dropped:
    // the node's tables were not touched yet. False, with the reason in Error() and the set
    // kept for another try, when a table could not be given back. Recovered() tells whether
    // tables were given back.
    bool RecoverLeftover();
    bool Recovered() const { return recovered_; }
    // Puts the tables aside before the first write; a second call while they are aside does
    // nothing. False, with nothing put aside and the reason in Error(), when a copy fails or a
    // kept set of an earlier import is still there.
    bool PutAside();
    bool Aside() const { return aside_; }
    // The import failed or was abandoned: each table held before PutAside is moved back
    // (tables must be closed), each other one removed. Nothing happens when nothing was put
    // aside. False, with the reason in Error(), when a table could not be given back; the
    // copies are then kept for another try.
    bool Restore();
    // The import is done: the copies go.
    void Release();

    const std::string& Error() const { return error_; }
    // The hidden folder of the copies.
    std::string KeepFolder() const;

  private:
    std::string ListPath() const;
    // Removes the list first, so that a folder left half removed is never taken for a set.
    void DropKeepFolder();

    std::string node_;
    std::vector<std::string> tables_;
    std::vector<bool> held_;
    std::vector<bool> restored_;
    bool aside_ = false;
    bool recovered_ = false;
    std::string error_;
};

} // namespace qvimpex
