#!/usr/bin/env bash
# Sets up, builds and runs every test: bash scripts/test.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
build=${QV_TEST_BUILD:-$here/build-test}
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON
cd "$build"
ctest --output-on-failure --parallel "${QV_JOBS:-$(nproc)}" --timeout 900
