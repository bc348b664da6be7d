// The rays of a forward-problem node: the computed ray table "raytime.db" in its own order,
// each with its points from the ray-path table "raypath.db".
#pragma once

#include "workers/inversesolver/cell_file_writer.h"

namespace qvdb
{
class Field;
class Table;
} // namespace qvdb

namespace fenno
{

// An observed time (FTo) the inversion takes: present, a finite number of seconds, not below
// zero and not beyond kLongestObservedTime (far past any travel time along a line: a larger
// one is a fault of the data). A ray without one is left out of the run and counted.
inline constexpr double kLongestObservedTime = 1e6;
bool UsableObservedTime(const qvdb::Field& fto);
// A ray the inversion takes: a usable observed time, and a computed time (FTc) and time error
// (FEa) the forward solver wrote as finite numbers, the computed time by the same rule as the
// observed one. A ray without them is left out and counted as well.
bool UsableRay(const qvdb::Field& fto, const qvdb::Field& ftc, const qvdb::Field& fea);
// The same rule as an SQL condition (a null fails it, as does an infinity).
inline constexpr const char* kUsableRaySql =
    "(FTo >= 0 AND FTo <= 1e6 AND FTc >= 0 AND FTc <= 1e6 AND FEa >= -1e6 AND FEa <= 1e6)";

// Walks the open ray table from its current record; the path table is read forward as long
// as the rays come in its key order and searched by key otherwise. A ray left out for its
// observed time comes without a path, so the solver gets no equation from it. Table errors
// propagate.
class TableRaySource : public RaySource
{
  public:
    TableRaySource(qvdb::Table& rays, qvdb::Table& paths);
    bool Next(RayPath& ray) override;

  private:
    qvdb::Table& rays_;
    qvdb::Table& paths_;
    int fr_, fea_, ftc_, fto_;
    int pathFr_, pathFai_, pathFti_;
};

} // namespace fenno
