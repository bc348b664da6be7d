// The forward-problem solver's data module: the observation catalogue it walks, source by
// source and receiver by receiver, and the four result tables of its node (computed catalogue,
// ray paths, wavefront recording, conversion points).
#pragma once

#include "engines/forward/dp_grid.h"
#include "engines/forward/eikonal.h"
#include "engines/forward/ray_tracer.h"
#include "foundation/dbtables/table.h"
#include "outside/geometry/geometry.h"

#include <mutex>
#include <string>
#include <vector>

class BCQuasiGrid;
class TCQV2Project;

namespace nazli
{
// The start-up check of the model's cell velocities: empty when the solver can take every
// cell, else the message to show: the program's text for the fault and, on a line of its own,
// the cell (for a velocity lost below the resolution, the greatest one too). The resolution is
// 0.00001 of the greatest velocity, of the grid's cells or of the project's upper bound
// (projectVMax) when that is larger: one rule whether some cells or all are that slow.
// A velocity below zero is named negative, not zero; a cell faster than the project's upper
// bound that leaves the others below the resolution is the one named (too fast), not the
// slow ones.
std::string CheckCellVelocities(const BCQuasiGrid& grid, float projectVMax = 0.0f);
// The cells whose velocity the model table of the folder leaves empty (the grid reads them as
// 0): empty when none, else the message naming the first such cell. Raises qvdb::TableError
// when the table cannot be read.
std::string CheckMissingVelocities(const BCQuasiGrid& grid, const std::string& folder);
} // namespace nazli

class TNazliDM
{
  public:
    TNazliDM();
    ~TNazliDM();
    TNazliDM(const TNazliDM&) = delete;
    TNazliDM& operator=(const TNazliDM&) = delete;

    qvdb::Table p_tabSRC;   // observation catalogue, read only
    qvdb::Table p_tabPath;  // ray paths
    qvdb::Table p_tabRCat;  // computed catalogue
    qvdb::Table p_tabVideo; // wavefront recording
    qvdb::Table p_tabConvp; // conversion points

    TCQV2Project* Project = nullptr; // owned by the window
    int WaveId = 0;                  // wave of the job under way
    int Nz = 0;                      // nodes per model column
    int SkipRow = 0;                 // grid row a head wave's recording leaves out
    float* Coverage = nullptr;       // N floats owned by the window
    int CoverageSize = 0;            // N
    int RayCounter = 0;              // last ray number written; never reset

    // 0, or the string id of the first failure (61, 62, 63, 66, 67); on a failure every
    // table is closed again, and ErrorText() holds the table's reason when it gave one.
    int OpenTables();
    void CloseTables();

    // Distinct source ids of the catalogue over all waves.
    int CountSources();
    // Catalogue records of one wave.
    int CountRays(int waveKey);
    // The wave whose records are traced: the job's in an inversion project, 0 in a modelling
    // one.
    int CatalogueWaveKey() const;

    // Starts the job's wave: removes the wave's results of an earlier run (so that no ray is
    // counted twice) and resets the job's counters.
    void BeginWave();
    bool FirstSource();
    bool NextSource(int& sourceId, BCFPoint& source, int& raysToTrace);
    // The sources of the job's wave as NextSource gives them; afterwards the walk starts
    // again at the first (FirstSource).
    std::vector<BCFPoint> WaveSources();
    bool NextReceiver(BCFPoint& receiver, bool first);

    // One record per frozen node of the field, in freezing order; leg '0' or '1'. One
    // transaction, committed on return.
    void RecordWavefront(const TCEikonal& field, char leg);
    // Computed catalogue record, path records from the source and, for a converted reflected
    // wave of an inversion project, the conversion point; committed on return.
    void WriteRay(const TCRayPath& path, float time, float convX, float convZ, float convT);

    // The computed catalogue and the ray paths made anew from their samples, as the first run
    // of the program starts them; false as OpenVideoTable.
    bool RenewResultTables();
    // False when the table cannot be made or opened; ErrorText() then holds the table's
    // reason when it gave one.
    bool OpenVideoTable();
    bool OpenConvPointTable();
    void ClearResultTables();
    void DeleteEmptyResultTables();

    // Picks of the job's wave with an observed time of 0 or less: their relative error is
    // written as 0.
    int ZeroTimePicks() const { return zeroTimePicks_; }

    // The text of the last table or system error: of the opening of the tables, or handed
    // from the worker thread to the window.
    std::string ErrorText() const;
    void SetErrorText(const std::string& text);

  private:
    std::string NodeFolder() const;
    bool InversionProject() const;
    // Makes the table from its sample; false with the reason in the error text.
    bool TryCreate(qvdb::Table& table);
    // Opens the table; false, with the reason kept as the error text, when it cannot.
    bool TryOpen(qvdb::Table& table);
    int CurrentSource() const { return currentSource_; }

    mutable std::mutex errorMutex_;
    std::string errorText_;
    bool firstSourcePending_ = false;
    int currentSource_ = 0;
    int zeroTimePicks_ = 0;
};
