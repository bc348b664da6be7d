/*
 * Wraps one qvdb::NodeChange for a node folder. After each step, the change's error text is copied
 * into error_, so Error() tells of the last step.
 */
#include "impex/common/node_table_guard.h"

namespace qvimpex
{

NodeTableGuard::NodeTableGuard(std::string nodeFolder, std::vector<std::string> tables)
    : node_(std::move(nodeFolder)), tables_(std::move(tables)), change_(node_)
{
}

bool NodeTableGuard::RecoverLeftover()
{
    error_.clear();
    recovered_ = false;
    // A change this guard itself has active is not a leftover, so recovery is skipped for it.
    return change_.Active() || qvdb::RecoverNode(node_, &error_, &recovered_);
}

bool NodeTableGuard::PutAside()
{
    // A second call while the tables are aside does nothing and leaves the earlier error text in
    // place.
    if (change_.Active())
        return true;
    const bool ok = change_.Begin(tables_);
    error_ = change_.Error();
    return ok;
}

bool NodeTableGuard::Keep(const std::string& name)
{
    const bool ok = change_.Begin({name});
    error_ = change_.Error();
    return ok;
}

bool NodeTableGuard::Restore()
{
    const bool ok = change_.Rollback();
    error_ = change_.Error();
    return ok;
}

bool NodeTableGuard::Release()
{
    const bool ok = change_.Commit();
    error_ = change_.Error();
    return ok;
}

} // namespace qvimpex
