/*
 * Builds the inversion node that the viewer tests load. InversionNode makes a pkFATomography
 * project over a small line and copies its model into an "ip 4" folder under the project's node.
 * It then sets and saves that folder's V format and writes the initial, inverted and coverage
 * columns into the folder's model table with WriteColumn, and the fixed column only when one is
 * given. Every step that fails throws runtime_error through Require, so a test meets a broken
 * setup as an exception and not as a half-made node. HandWorked supplies the 2 x 2 values that the
 * tests check by hand.
 */
#include "viewers/inversionviewer/tests/inversion_node.h"

#include "foundation/settings/settings.h"
#include "model/project/project.h"
#include "model/quasigrid/model_table.h"

#include <filesystem>
#include <stdexcept>

namespace rudgetest
{

namespace
{

nazlitest::ModelLayout SmallLine(int nx, int nz)
{
    nazlitest::ModelLayout m;
    m.left = 0.0f;
    m.right = 100.0f;
    m.top = 0.0f;
    m.bottom = -20.0f;
    m.nx = nx;
    m.nz = nz;
    return m;
}

void Require(bool ok, const std::string& what)
{
    if (!ok)
        throw std::runtime_error("inversion node: " + what);
}

} // namespace

void WriteColumn(const std::string& node, int column, const std::vector<float>& values)
{
    std::vector<float> copy = values;
    std::string error;
    TCModelFiler filer(node, false, 'w', &error);
    Require(filer.opened, "open " + error);
    // The row count comes from the vector, so the caller must pass one value per node, in table
    // order.
    filer.count = static_cast<std::int32_t>(copy.size());
    // The filer gets a pointer to this local copy, which lives until UpdateFV has written it.
    filer.SetFloatVectPtr(column, &copy);
    Require(filer.UpdateFV(&error), "column " + std::to_string(column) + ": " + error);
}

InversionNode::InversionNode(int nx, int nz, const NodeColumns& columns, const std::string& vFormat)
    : project(pkFATomography, SmallLine(nx, nz))
{
    // The inversion node is a folder named "ip 4" under the project's node, and its model is
    // copied in before the project and the columns are written.
    ipNode = project.fpNode + "/ip 4";
    std::filesystem::create_directories(ipNode);
    Require(S2_CopyModel(project.fpNode, ipNode, false), "model copy");
    TCQV2Project p;
    Require(p.Init(ipNode), "project");
    Require(p.SetVarFormat('V', vFormat), "V format");
    Require(p.Save(), "project save");
    WriteColumn(ipNode, colInitial, columns.initial);
    WriteColumn(ipNode, colInverted, columns.inverted);
    WriteColumn(ipNode, colCoverage, columns.coverage);
    // With no fixed values given, the fixed column is left as the model copy has it.
    if (!columns.fixed.empty())
        WriteColumn(ipNode, colFixed, columns.fixed);
}

NodeColumns HandWorked()
{
    NodeColumns c;
    c.initial = {1000.0f, 2000.0f, 1500.0f, 1200.0f};
    c.inverted = {1100.0f, 1900.0f, 1500.0f, 1260.0f};
    c.coverage = {1.0f, 0.0f, 0.0f, 1.0f};
    return c;
}

} // namespace rudgetest
