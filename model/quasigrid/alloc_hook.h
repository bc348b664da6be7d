// The one place where the quasi-grid library grows its node arrays, so that running out of
// memory can be reported the same way everywhere and provoked by tests.
#pragma once

#include "brelk2_export.h"

namespace brelk2 {

// The n-th node-array allocation from now on fails as if memory ran out (1 = the next one);
// 0 or a negative n switches the failure off.
BRELK2_API void FailNodeAllocation(int n);

} // namespace brelk2
