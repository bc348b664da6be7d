// A small project for the targets whose readers work on a node: a project folder with its
// project file and wave list, a model node with a flat model 1000 m long and 200 m deep
// (velocity 2000 m/s, resolution 1 m) and an observation node below it with empty tables.
#pragma once

#include "model/project/project.h"
#include "model/quasigrid/quasigrid.h"

#include <string>
#include <vector>

namespace qvfuzz
{

// The projects' model: 0 to 1000 in x, -200 to 0 in z, nx by nz nodes, 2000 m/s everywhere.
// Broken() when the grid cannot be made.
void MakeFlatGrid(BCQuasiGrid& grid, int nx, int nz);

struct FuzzProject {
    std::string project;
    std::string modelNode;
    std::string obsNode;
};

// Made once per process below TempDir()/name; the kind's project file is written anew by
// every call, so a target may change it.
const FuzzProject& ProjectOfKind(const std::string& name, TCProjKind kind,
                                 const std::vector<int>& waves);

// What every import promises about the observation tables it leaves: each position of
// "src.db", "rcv.db" and "raytime.db" is a finite number (never null), and each observed time
// that is there is finite (and, when asked, not negative). Broken() otherwise.
void CheckObservationTables(const std::string& node, bool timesNotNegative = false);

} // namespace qvfuzz
