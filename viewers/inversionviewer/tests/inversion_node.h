// An inversion node for the viewer's tests: a generated first-arrival project whose
// forward-problem node holds an "ip 4" node with its own model table, in which the test sets
// the initial velocity, the fixed flags, the ray coverage and the inverted velocity of every
// node.
#pragma once

#include "workers/forwardsolver/testing/test_project.h"

#include <string>
#include <vector>

namespace rudgetest
{

// Model table columns the inversion writes.
enum TColumn : int { colInitial = 4, colFixed = 5, colCoverage = 7, colInverted = 8 };

struct NodeColumns {
    std::vector<float> initial;  // FV
    std::vector<float> inverted; // FVi
    std::vector<float> coverage; // FRc
    std::vector<float> fixed;    // FFix, empty for none fixed
};

class InversionNode
{
  public:
    // A model of nx verticals of nz nodes over 100 x 20, the project's V format vFormat.
    InversionNode(int nx, int nz, const NodeColumns& columns, const std::string& vFormat = "%5.2f");

    nazlitest::TestProject project;
    std::string ipNode;
};

// Overwrites one column of the node's model table (one value per node, in table order).
void WriteColumn(const std::string& node, int column, const std::vector<float>& values);

// The 2 x 2 model worked by hand: Vo 1000, 2000, 1500, 1200; V 1100, 1900, 1500, 1260;
// coverage 1, 0, 0, 1. dV 100, -100, 0, 60; rV 10, -5, 0, 5.
NodeColumns HandWorked();

} // namespace rudgetest
