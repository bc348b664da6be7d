#!/usr/bin/env bash
# Sets up, builds (Release) and runs every benchmark program, printing CSV rows.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
build=${QV_BUILD:-$here/build}
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
for b in "$build"/bench-bin/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
