// For the tests of programs that must refuse a model table holding an infinite velocity: the
// table layer writes no number that is not finite, so such a table is made as one from
// elsewhere would be, the velocity set in SQL after the save.
#pragma once

#include "foundation/dbtables/table.h"
#include "model/quasigrid/quasigrid.h"

#include <cmath>
#include <string>
#include <vector>

namespace qgtest
{

// Saves the grid as the folder's model table with every velocity it holds; a NaN cannot be
// stored (SQLite keeps it as null) and is saved as 1. False when the save fails.
inline bool SaveModelWithAnyVelocity(BCQuasiGrid& grid, const std::string& folder)
{
    std::vector<float>& v = *grid.GetVVPtr();
    const std::vector<float> wanted = v;
    for (float& x : v)
        if (!std::isfinite(x))
            x = 1.0f;
    const bool saved = grid.SaveModelDb(folder, false, 1);
    v = wanted;
    if (!saved)
        return false;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!std::isinf(wanted[i]))
            continue;
        qvdb::Query q(folder);
        q.SetSql(std::string("UPDATE \"model.db\" SET FV = ") +
                 (wanted[i] > 0 ? "1e999" : "-1e999") + " WHERE FN = " + std::to_string(i));
        if (q.ExecSql() != 1)
            return false;
    }
    return true;
}

} // namespace qgtest
