// The read-only, whole-row grids of the ray catalogue tools, filled from their tables.
#pragma once

#include "foundation/dbtables/table.h"
#include "resultviewers/raycatalogue/raycat_start.h"

#include <QStringList>

class QTableWidget;

namespace raycat
{

// Rows a grid shows at least.
inline constexpr int kVisibleRows = 10;

QTableWidget* MakeGrid(const QStringList& columns);
// The records of the source table from the first to the end: FN (kept in the first cell's
// user data), FX, FZ.
void FillSpreadGrid(QTableWidget* grid, qvdb::Table& sources, const DisplayFormats& formats);
// The records of the (ranged) catalogue: FNr, FXr, FZr and, with `withTime`, FTo.
void FillCoupleGrid(QTableWidget* grid, qvdb::Table& catalogue, const DisplayFormats& formats,
                    bool withTime);

} // namespace raycat
