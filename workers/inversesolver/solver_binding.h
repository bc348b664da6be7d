// The inversion solver library, bound by name at the first run: "libyembo.so" in the
// programs' folder, so that a missing or broken library is an error the window can show
// instead of a program that does not start.
#pragma once

#include <cstdint>
#include <string>

struct InvControlRecord;

namespace fenno
{

using TSolverEntry = std::int32_t (*)(::InvControlRecord*);

// The entry point, binding the library at the first call; null with the reason in `error`
// when the library or its function cannot be found.
TSolverEntry BindInverseSolver(std::string& error);

// The folder the library is taken from (the programs' folder unless a test names another);
// another folder binds anew at the next run.
void SetSolverLibraryFolder(const std::string& folder);

} // namespace fenno
