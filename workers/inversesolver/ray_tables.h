// The rays of a forward-problem node: the computed ray table "raytime.db" in its own order,
// each with its points from the ray-path table "raypath.db".
#pragma once

#include "workers/inversesolver/cell_file_writer.h"

namespace qvdb
{
class Table;
}

namespace fenno
{

// Walks the open ray table from its current record; the path table is read forward as long
// as the rays come in its key order and searched by key otherwise. Table errors propagate.
class TableRaySource : public RaySource
{
  public:
    TableRaySource(qvdb::Table& rays, qvdb::Table& paths);
    bool Next(RayPath& ray) override;

  private:
    qvdb::Table& rays_;
    qvdb::Table& paths_;
    int fr_, fea_, ftc_;
    int pathFr_, pathFai_, pathFti_;
};

} // namespace fenno
