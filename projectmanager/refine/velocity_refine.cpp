/*
 * Replaces a model table's initial velocity with its inverted velocity. ReplaceInitialVelocity
 * first checks that the table exists, then opens it through TCModelFiler and loads column 8 into a
 * vector. It checks every value before pointing column 4 at that same vector and writing it back.
 * Each failure returns false through Fail with a reason.
 */
#include "projectmanager/refine/velocity_refine.h"

#include "foundation/dbtables/dbextrz.h"
#include "foundation/settings/shared_names.h"
#include "model/quasigrid/model_table.h"

#include <fmt/format.h>

#include <cstddef>
#include <vector>

namespace
{

constexpr int kVelocityColumn = 4;
constexpr int kInvertedColumn = 8;

// error may be null, and returning false lets callers return Fail directly.
bool Fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return false;
}

} // namespace

bool ReplaceInitialVelocity(const std::string& modelFolder, std::string* error)
{
    // The filer makes a missing table from the sample; a folder without a model must stay so.
    if (!DBFileExists(modelFolder, SharedNames::kModelTable))
        return Fail(error, fmt::format("There is no model table in \"{}\".", modelFolder));

    std::string reason;
    TCModelFiler filer(modelFolder, false, 'w', &reason);
    if (!filer.opened)
        return Fail(error, "Cannot open the model table: " + reason);

    std::vector<float> refined;
    filer.fv[kInvertedColumn] = &refined;
    if (!filer.LoadFV(&reason))
        return Fail(error, "Cannot read the model table: " + reason);
    if (refined.empty())
        return Fail(error, "The model table holds no nodes.");
    for (std::size_t i = 0; i < refined.size(); ++i) {
        // Null reads as 0: a node the inversion did not reach has no refined velocity.
        if (!(refined[i] > 0.0f))
            return Fail(error, fmt::format("Node {} has no refined velocity (column 8 holds {}).",
                                           i, refined[i]));
    }

    filer.Nullify();
    filer.fv[kVelocityColumn] = &refined;
    // One value per node: the count is the number of values the loaded vector holds.
    filer.count = static_cast<std::int32_t>(refined.size());
    if (!filer.UpdateFV(&reason))
        return Fail(error, "Cannot write the model table: " + reason);
    return true;
}
