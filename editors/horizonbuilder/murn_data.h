// The horizon builder's table work: the node's feasible-point table "fps.db" and its horizon
// table "hrzn<wave>.db" (one record per horizon point, FN 1, 2, ... along the horizon), the
// check of the node's ray catalogue, and the BLN export of the horizon and its boundary
// velocities. Qt-free: the program's data module adds it to the spread viewer's data module
// (as the spread viewer adds its spread tables to the viewer base's), and tests drive it alone.
#pragma once

#include "editors/horizonbuilder/horizon_curve.h"
#include "foundation/dbtables/table.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class TCQV2Project;

// Results of InitNode (string ids of the program's texts).
inline constexpr int kMurnNoCatalog = 320;
inline constexpr int kMurnManyWaves = 321;
inline constexpr int kMurnNotSecondary = 322;
// The program's other texts (MurnMessage).
enum TMurnStringId : int {
    sidEnvelopeError = 301,
    sidWaveReflected = 302,
    sidWaveHead = 303,
    sidRemoveBusy = 304,
    sidBndVelLost = 305,
    sidSaveFailed = 306,
    sidNotAllSaved = 307,
    sidConfirmDiscard = 308,
    sidBndVelSaveFailed = 309,
    sidConfirmReload = 310,
    sidConfirmRemove = 311,
    sidRefineLevel = 312,
    sidConfirmExit = 313,
    sidBndVelReadFailed = 314,
    sidRefineHint = 315,
    sidRefineExhausted = 316,
    sidBlnFilter = 317,
    sidBlnExt = 318,
    sidBlnFailed = 319,
    sidFpsDestroyed = 323,
    sidFpsLaunch = 324,
    sidRefineNoChange = 325,
    sidSaveBeforeBndVel = 326,
    sidTwoPointsLeft = 327,
    sidBndVelLaunch = 328,
};
// The boundary-velocity file's suffix and extension.
inline constexpr const char* kMurnBndVelSuffix = "_vb.bln";

// The text of a string id of the horizon builder; empty for an unknown id.
std::string MurnMessage(int id);
// The text with its "%d" fields filled by the numbers in order.
std::string MurnFillNumbers(std::string text, std::initializer_list<long long> numbers);

class TMurnData
{
  public:
    TMurnData();
    ~TMurnData();
    TMurnData(const TMurnData&) = delete;
    TMurnData& operator=(const TMurnData&) = delete;

    // The feasible-point table ("fps.db") and the horizon table, both in the node folder.
    qvdb::Table p_tabFPS;
    qvdb::Table p_tabHrz;

    // Binds both tables to the node, checks that the ray catalogue holds exactly one secondary
    // wave (returned in wave) and names the horizon table after it: 0, or kMurnNoCatalog,
    // kMurnManyWaves, kMurnNotSecondary.
    int InitNode(const std::string& nodeFolder, std::int16_t& wave);
    // Opens "fps.db" filtered to its reduced points (FRed "*"); FpsOpen tells whether it holds
    // any record. The table stays open.
    void OpenFps();
    // Replaces the curve by the horizon table's points (FX, FZ, FNfps). A missing or empty
    // table leaves the curve and the flags as they were; false after a read failure.
    bool LoadHorizon(TCQV2Curve& curve);
    // The next feasible point (x, z) under the table's current filter; p.x == kCurveRestartX
    // starts at the first one.
    bool NextFpsPoint(BCFPoint& p);
    // Appends every reduced feasible point (FX, FZ, FN) in table order.
    void LoadFps(TCQV2Curve& curve);
    // Writes the horizon of the curve's points that still have a feasible point, numbered
    // from 1, in one transaction: the records written, 0 when none (the saved horizon is then
    // kept), -1 on failure (the table as it was).
    int SaveHorizon(const TCQV2Curve& curve);
    void CloseTables();
    // 'E' eik.db, 'F' fps.db, 'H' the horizon table: true when deleted or nothing was there.
    bool RemoveNodeTable(char table);
    // Replaces the curve by (FX, FVb, FN) of the horizon and gives the range of FVb; false
    // (curve untouched) for a missing or empty table or one whose velocities are not all set.
    bool LoadBndVel(TCQV2Curve& curve, float& vmin, float& vmax);
    // True when a record of the stored horizon holds a boundary velocity (false when there is
    // no readable table).
    bool StoredBndVel();
    // Writes the curve's y values into FVb, record by record in table order.
    bool SaveBndVel(const TCQV2Curve& curve);
    // The horizon as BLN text (and "<name>_vb.bln" with the boundary velocities when they are
    // set) in the project's X, Z and V formats; false on any read or write failure.
    bool ExportBln(const std::string& fileName, const TCQV2Project& project);

    bool EikExists() const { return eikExists_; }
    // Asks the bound node again for "eik.db": the feasible-point builders write it while the
    // window runs.
    void RecheckEik();
    bool FpsOpen() const { return fpsOpen_; }
    bool HrzExists() const { return hrzExists_; }
    bool HasBndVel() const { return hasBndVel_; }
    void SetHasBndVel(bool on) { hasBndVel_ = on; }

    // The reason of the latest failure, for the caller's message.
    const std::string& LastError() const { return error_; }

  private:
    bool Fail(const std::string& reason);

    bool eikExists_ = false;
    bool fpsOpen_ = false;
    bool hrzExists_ = false;
    bool hasBndVel_ = false;
    std::string error_;
};

// The name of the boundary-velocity file of a BLN file: the name up to its extension's dot
// (within its last path component), then "_vb.bln".
std::string MurnBndVelFileName(const std::string& blnName);
