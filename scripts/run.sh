#!/usr/bin/env bash
# Sets up, builds (Release) and starts the project manager on a sample working folder:
# bash scripts/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
build=${QV_BUILD:-$here/build}
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
echo "programs built in $build/bin:"
(cd "$build/bin" && for f in *; do [ -x "$f" ] && [ ! -d "$f" ] && [[ $f != *.so* ]] && echo "  $f"; done) || true
if [ ! -x "$build/bin/hovan2" ]; then
  echo "The project manager (hovan2) is not built yet; the programs above are modules that it starts on a node (see README.md)."
  exit 0
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: run it under a virtual one, e.g. xvfb-run -a bash scripts/run.sh"
  exit 0
fi
exec "$build/bin/hovan2"
