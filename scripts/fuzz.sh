#!/usr/bin/env bash
# Fuzzes one target of tests/fuzz with libFuzzer (clang, ASan, UBSan) for a time:
#   bash scripts/fuzz.sh <target> [seconds, default 600] [build folder, default build-fuzz]
# The build folder is configured with -DQV_FUZZ=ON when it is new. New inputs go to
# <build>/fuzz-corpus/<target> (the seed corpus in tests/fuzz/corpus stays as it is); a crash,
# leak, timeout or sanitizer finding is kept in <build>/fuzz-findings/<target>/ and replays with
#   <build>/fuzz/<target> <that file>
# The test command's check builds every target and replays each seed corpus once:
#   bash scripts/fuzz.sh --check [build folder, default build-fuzz]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = --check ]; then
  build=${2:-$here/build-fuzz}
else
  target=${1:?"target, one of: $(ls "$here/tests/fuzz/corpus" | tr '\n' ' ')"}
  seconds=${2:-600}
  build=${3:-$here/build-fuzz}
  if [ ! -d "$here/tests/fuzz/corpus/$target" ]; then
    echo "no fuzz target $target (tests/fuzz/corpus/$target is missing)" >&2
    exit 2
  fi
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  gen=()
  command -v ninja >/dev/null && gen=(-G Ninja)
  cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQV_FUZZ=ON -DQV_BUILD_BENCH=OFF
fi
if [ "${1:-}" = --check ]; then
  targets=()
  for corpus in "$here"/tests/fuzz/corpus/*/; do
    targets+=("fuzz_$(basename "$corpus")")
  done
  cmake --build "$build" --parallel "${QV_JOBS:-3}" --target "${targets[@]}"
  cd "$build"
  exec ctest -L fuzz --no-tests=error --output-on-failure --parallel "${QV_JOBS:-3}"
fi
cmake --build "$build" --parallel "${QV_JOBS:-3}" --target "fuzz_$target"
work="$build/fuzz-corpus/$target"
findings="$build/fuzz-findings/$target"
mkdir -p "$work" "$findings"
exec "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$here/tests/fuzz/corpus/$target"
