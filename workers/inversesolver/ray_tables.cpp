#include "workers/inversesolver/ray_tables.h"

#include "foundation/dbtables/table.h"

namespace fenno
{

TableRaySource::TableRaySource(qvdb::Table& rays, qvdb::Table& paths)
    : rays_(rays), paths_(paths), fr_(rays.FieldByName("FR").Index()),
      fea_(rays.FieldByName("FEa").Index()), ftc_(rays.FieldByName("FTc").Index()),
      pathFr_(paths.FieldByName("FR").Index()), pathFai_(paths.FieldByName("FAi").Index()),
      pathFti_(paths.FieldByName("FTi").Index())
{
}

bool TableRaySource::Next(RayPath& ray)
{
    if (rays_.Eof())
        return false;
    ray.ray = static_cast<std::int32_t>(rays_.Fields(fr_).AsInteger());
    ray.fea = static_cast<float>(rays_.Fields(fea_).AsFloat());
    ray.ftc = static_cast<float>(rays_.Fields(ftc_).AsFloat());
    ray.cells.clear();
    ray.times.clear();
    if (paths_.Eof() || paths_.Fields(pathFr_).AsInteger() != ray.ray) {
        const qvdb::Value key[] = {qvdb::Value(std::int64_t(ray.ray))};
        paths_.FindNearest(key);
    }
    while (!paths_.Eof() && paths_.Fields(pathFr_).AsInteger() == ray.ray) {
        ray.cells.push_back(static_cast<std::int32_t>(paths_.Fields(pathFai_).AsInteger()));
        ray.times.push_back(static_cast<float>(paths_.Fields(pathFti_).AsFloat()));
        paths_.Next();
    }
    rays_.Next();
    return true;
}

} // namespace fenno
