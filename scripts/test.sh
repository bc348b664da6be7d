#!/usr/bin/env bash
# Sets up, builds and runs every test: bash scripts/test.sh
# Before the tests it builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in a folder of
# their own and replays each seed corpus, so code that only clang refuses fails here as well; the
# whole suite runs last, so its summary is the last one printed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
build=${QV_TEST_BUILD:-$here/build-test}
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON
failed=()
echo "== The fuzz targets, built by clang, over their seed corpus"
QV_JOBS=${QV_JOBS:-$(nproc)} bash "$here/scripts/fuzz.sh" --check \
  "${QV_FUZZ_BUILD:-$here/build-fuzz}" || failed+=("the fuzz build and its corpus replay")
echo "== The tests in $build"
(cd "$build" && ctest --output-on-failure --parallel "${QV_JOBS:-$(nproc)}" --timeout 900) ||
  failed+=("the tests in $build")
if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
