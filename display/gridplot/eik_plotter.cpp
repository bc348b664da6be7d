/*
 * Paints a wavefront's arrivals on a quasi-grid model. Init sizes three per-node flags to the
 * grid's node count. HasArrived records an arrival, sets its flags, moves centre_ to the node and
 * paints a flash. DrawPoint and DrawAll paint a node's settled marker from those flags. DrawPoint
 * draws around centre_ as the last HasArrived or DrawAll left it, so it must follow one of them
 * for the same node. ResetNodes clears arrivals and flags but keeps the node count.
 */
#include "display/gridplot/eik_plotter.h"

#include "model/quasigrid/quasigrid.h"

#include <climits>

namespace
{

// The square of half-size size / 2 around c.
TRect Square(const TPoint& c, int size)
{
    // Integer division: size 7 gives r 3, a square from c - 3 to c + 3.
    const int r = size / 2;
    return TRect(c.x - r, c.y - r, c.x + r, c.y + r);
}

// The node and leg of a signed code; false for a code without a node (the smallest integer
// has no absolute value).
bool SplitCode(int code, int& node, TEikLeg& leg)
{
    // -INT_MIN does not fit in an int, so this code is turned away.
    if (code == INT_MIN)
        return false;
    // Code 5 gives incident node 5, -5 secondary node 5, and 0 secondary node 0.
    node = code < 0 ? -code : code;
    leg = code > 0 ? TEikLeg::Incident : TEikLeg::Secondary;
    return true;
}

} // namespace

void TEikPlotter::Init(TCanvas* canvas, BCQuasiGrid* grid)
{
    InitBase(canvas);
    grid_ = grid;
    // With no grid or a non-positive size the count stays 0, so IsNode refuses every node and
    // nothing is drawn.
    std::size_t nodes = 0;
    if (grid != nullptr) {
        const TPoint size = grid->GetGridSize();
        if (size.x > 0 && size.y > 0)
            nodes = static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y);
    }
    arrivals_.clear();
    incident_.assign(nodes, false);
    secondary_.assign(nodes, false);
    incidentFirst_.assign(nodes, false);
}

void TEikPlotter::SetParams(const TEikPlotPrm& p)
{
    prm_.IncidentColor = p.IncidentColor;
    prm_.IncidentFlash = p.IncidentFlash;
    prm_.SecondaryColor = p.SecondaryColor;
    prm_.SecondaryFlash = p.SecondaryFlash;
    prm_.FirstSize = p.FirstSize;
    prm_.SecondSize = p.SecondSize;
}

void TEikPlotter::ResetNodes()
{
    arrivals_.clear();
    incident_.assign(incident_.size(), false);
    secondary_.assign(secondary_.size(), false);
    incidentFirst_.assign(incidentFirst_.size(), false);
}

TRect TEikPlotter::HasArrived(int code)
{
    int node = 0;
    TEikLeg leg = TEikLeg::Secondary;
    return SplitCode(code, node, leg) ? HasArrived(node, leg) : TRect();
}

TRect TEikPlotter::HasArrived(int node, TEikLeg leg)
{
    if (!IsNode(node))
        return TRect();
    arrivals_.push_back(TEikArrival{node, leg});
    const bool incident = leg == TEikLeg::Incident;
    if (incident) {
        incident_[node] = true;
        // Set only if the secondary leg has not yet reached the node; this decides which colour
        // goes outside.
        if (!secondary_[node])
            incidentFirst_[node] = true;
    } else {
        secondary_[node] = true;
    }
    SetCentre(node);
    const TRect r = Square(centre_, prm_.FirstSize);
    Disc(r, incident ? prm_.IncidentFlash : prm_.SecondaryFlash);
    return r;
}

TRect TEikPlotter::DrawPoint(int code)
{
    int node = 0;
    TEikLeg leg = TEikLeg::Secondary;
    return SplitCode(code, node, leg) ? DrawNodeMarker(node) : TRect();
}

TRect TEikPlotter::DrawPoint(int node, TEikLeg /*leg*/)
{
    return DrawNodeMarker(node);
}

void TEikPlotter::DrawAll()
{
    // A node reached twice is drawn twice, with the same marker, since the marker depends only on
    // its flags.
    for (const TEikArrival& a : arrivals_) {
        SetCentre(a.Node);
        DrawNodeMarker(a.Node);
    }
}

void TEikPlotter::SetCentre(int node)
{
    centre_ = RealToScreen(grid_->GetCellTopLeft(node));
}

TRect TEikPlotter::DrawNodeMarker(int node)
{
    if (!IsNode(node))
        return TRect();
    const TRect outer = Square(centre_, prm_.FirstSize);
    const TRect inner = Square(centre_, prm_.SecondSize);
    // Secondary then incident gives an outer SecondaryColor disc with an inner IncidentColor one;
    // a node reached by one leg only gets the outer disc.
    if (incidentFirst_[node]) {
        Disc(outer, prm_.IncidentColor);
        if (secondary_[node])
            Disc(inner, prm_.SecondaryColor);
    } else {
        Disc(outer, prm_.SecondaryColor);
        if (incident_[node])
            Disc(inner, prm_.IncidentColor);
    }
    return outer;
}

void TEikPlotter::Disc(const TRect& r, TColor color)
{
    TCanvas* c = GetCanvas();
    // Pen and brush are set to the same colour on every call, so each disc is one solid colour
    // whatever the canvas held before.
    c->Pen.Width = 1;
    c->Pen.Style = psSolid;
    c->Pen.Color = color;
    c->Brush.Color = color;
    c->Brush.Style = bsSolid;
    c->Ellipse(r);
}
