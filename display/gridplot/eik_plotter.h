// Replays a recorded wavefront over the nodes of a quasi-grid model: each arrival flashes its
// node, which is then redrawn in its settled colour. A front may have two legs (the incident
// wave and a secondary wave); a node reached by both shows two concentric discs, the leg that
// came first outside. The plotter keeps every node's arrival state, so the whole picture can
// be redrawn at any time.
#pragma once

#include "display/gridplot/garvet_export.h"
#include "display/plot/base_plotter.h"

#include <cstdint>
#include <vector>

class BCQuasiGrid;

// Drawing parameters, in the order the player keeps them in its settings.
struct TEikPlotPrm {
    std::int32_t IncidentColor = 0x6C6CFF;  // settled colour of an incident-leg node
    std::int32_t IncidentFlash = 0x9CFFFF;  // flash of an incident-leg arrival
    std::int32_t SecondaryColor = 0xFF0000; // settled colour of a secondary-leg node
    std::int32_t SecondaryFlash = 0xFFFFD2; // flash of a secondary-leg arrival
    std::int32_t FirstSize = 7;             // outer disc and flash diameter in pixels
    std::int32_t SecondSize = 5;            // inner disc diameter in pixels
    std::int32_t Delay = 2000;              // the player's pause between tracks (ms)
};

enum class TEikLeg : std::uint8_t { Incident, Secondary };

struct TEikArrival {
    std::int32_t Node = 0;
    TEikLeg Leg = TEikLeg::Incident;
};

class GARVET_API TEikPlotter : public TCBasePlotter1
{
  public:
    TEikPlotter() = default;

    // The model is not owned; the arrival state is sized to its nodes, all unreached.
    void Init(TCanvas* canvas, BCQuasiGrid* grid);
    // Copies the six drawing parameters; the delay is the player's and stays as it was.
    void SetParams(const TEikPlotPrm& p);
    const TEikPlotPrm& GetParams() const { return prm_; }
    void ResetNodes();

    // An arrival given as a signed node code: above 0 the incident leg at node code, 0 or
    // below the secondary leg at node -code (so code 0 is a secondary arrival at node 0).
    // Records it, draws its flash and returns the rectangle drawn. A code whose node lies
    // outside the model is ignored: nothing listed or drawn, an empty rectangle returned.
    TRect HasArrived(int code);
    // The same with node and leg apart, which can also say an incident arrival at node 0.
    TRect HasArrived(int node, TEikLeg leg);
    // The settled marker of node |code| around the centre of the last HasArrived or DrawAll
    // step; returns the outer disc's rectangle (empty for a node outside the model).
    TRect DrawPoint(int code);
    // The marker depends on the node's state alone; the leg is taken so that a caller can
    // hand on the same pair it gave HasArrived.
    TRect DrawPoint(int node, TEikLeg leg);
    // Every recorded arrival again, in order.
    void DrawAll();

    const std::vector<TEikArrival>& GetArrivals() const { return arrivals_; }
    int GetNodeCount() const { return static_cast<int>(incident_.size()); }

  private:
    bool IsNode(int node) const { return node >= 0 && node < GetNodeCount(); }
    void SetCentre(int node);
    TRect DrawNodeMarker(int node);
    void Disc(const TRect& r, TColor color);

    BCQuasiGrid* grid_ = nullptr;
    std::vector<TEikArrival> arrivals_;
    std::vector<bool> incident_;      // reached by the incident leg
    std::vector<bool> secondary_;     // reached by the secondary leg
    std::vector<bool> incidentFirst_; // reached by the incident leg before the secondary one
    TEikPlotPrm prm_;
    TPoint centre_; // pixel centre of the node drawn last
};
