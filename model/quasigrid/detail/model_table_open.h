// Opening a model table the way every user of it does: a folder without the table first gets
// a copy of the sample table.
#pragma once

#include <memory>
#include <string>

#include "foundation/dbtables/table.h"

namespace brelk2
{

// The open table, for reading only when readOnly is set; raises qvdb::TableError when it
// cannot be opened.
std::unique_ptr<qvdb::Table> OpenModelTable(const std::string& folder, bool backup,
                                            bool readOnly = false);
// Deletes every record of the open table on its own connection (so inside its transaction).
void EmptyModelTable(qvdb::Table& table);

} // namespace brelk2
