// The generated project of the spread editor's tests: a 100 x 20 model of 9 verticals 12.5
// apart and 11 h-lines 2 apart, resolution 5 in X and 1 in Z, with a spread on its
// observation node.
#pragma once

#include "foundation/dbtables/table.h"
#include "workers/forwardsolver/testing/test_project.h"

#include <memory>
#include <string>
#include <vector>

namespace pilktest
{

inline nazlitest::TestProject SpreadProject(const std::vector<nazlitest::Station>& sources,
                                            const std::vector<nazlitest::Station>& receivers)
{
    nazlitest::ModelLayout m;
    m.right = 100.0f;
    m.bottom = -20.0f;
    m.nx = 9;
    m.nz = 11;
    nazlitest::TestProject p(pkModelling, m, {0}, 5.0f, 1.0f);
    p.SetSpread(sources, receivers);
    return p;
}

// The next SQL text that begins with the prefix fails as a database error would.
struct FailingSql {
    explicit FailingSql(std::string prefix, int skip = 0)
    {
        // The hook is copied for every text: the count lives outside it.
        auto left = std::make_shared<int>(skip);
        qvdb::SetSqlTraceHook([prefix, left](const std::string&, const std::string& text) {
            if (text.rfind(prefix, 0) == 0 && (*left)-- == 0)
                throw qvdb::TableError(qvdb::TableError::Kind::Database, "disk I/O error");
        });
    }
    ~FailingSql() { qvdb::SetSqlTraceHook(nullptr); }
};

} // namespace pilktest
