/*
 * Reads rays and their paths from two tables, one RayPath for each ray row, for as long as Next is
 * called. Each call moves the rays cursor one row on. The paths cursor is kept between calls and
 * searched by the ray number only when it does not already rest on that ray's rows.
 */
#include "workers/inversesolver/ray_tables.h"

#include "foundation/dbtables/table.h"

#include <cmath>

namespace fenno
{

// Null, non-finite, negative or above kLongestObservedTime all fail.
bool UsableObservedTime(const qvdb::Field& fto)
{
    if (fto.IsNull())
        return false;
    const double t = fto.AsFloat();
    return std::isfinite(t) && t >= 0.0 && t <= kLongestObservedTime;
}

// Both times must pass, and the error's magnitude has the same bound.
bool UsableRay(const qvdb::Field& fto, const qvdb::Field& ftc, const qvdb::Field& fea)
{
    if (!UsableObservedTime(fto) || !UsableObservedTime(ftc) || fea.IsNull())
        return false;
    const double error = fea.AsFloat();
    return std::isfinite(error) && std::fabs(error) <= kLongestObservedTime;
}

TableRaySource::TableRaySource(qvdb::Table& rays, qvdb::Table& paths)
    : rays_(rays), paths_(paths), fr_(rays.FieldByName("FR").Index()),
      fea_(rays.FieldByName("FEa").Index()), ftc_(rays.FieldByName("FTc").Index()),
      fto_(rays.FieldByName("FTo").Index()), pathFr_(paths.FieldByName("FR").Index()),
      pathFai_(paths.FieldByName("FAi").Index()), pathFti_(paths.FieldByName("FTi").Index())
{
}

bool TableRaySource::Next(RayPath& ray)
{
    if (rays_.Eof())
        return false;
    ray.ray = static_cast<std::int32_t>(rays_.Fields(fr_).AsInteger());
    ray.cells.clear();
    ray.times.clear();
    // An unusable ray still yields true, with empty cells and zero times, and leaves the paths
    // cursor where it was.
    if (!UsableRay(rays_.Fields(fto_), rays_.Fields(ftc_), rays_.Fields(fea_))) {
        ray.fea = 0.0f;
        ray.ftc = 0.0f;
        rays_.Next();
        return true;
    }
    ray.fea = static_cast<float>(rays_.Fields(fea_).AsFloat());
    ray.ftc = static_cast<float>(rays_.Fields(ftc_).AsFloat());
    if (paths_.Eof() || paths_.Fields(pathFr_).AsInteger() != ray.ray) {
        const qvdb::Value key[] = {qvdb::Value(std::int64_t(ray.ray))};
        paths_.FindNearest(key);
    }
    // Cells and times grow together, so they always have equal length.
    while (!paths_.Eof() && paths_.Fields(pathFr_).AsInteger() == ray.ray) {
        ray.cells.push_back(static_cast<std::int32_t>(paths_.Fields(pathFai_).AsInteger()));
        ray.times.push_back(static_cast<float>(paths_.Fields(pathFti_).AsFloat()));
        paths_.Next();
    }
    rays_.Next();
    return true;
}

} // namespace fenno
