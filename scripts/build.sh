#!/usr/bin/env bash
# Configures and builds into the given folder: scripts/build.sh <build-dir> [cmake options...]
# QV_JOBS sets how many compilers run at once (default: one per processor).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build folder}
shift
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S "$here" -B "$build" "${gen[@]}" "$@"
cmake --build "$build" --parallel "${QV_JOBS:-$(nproc)}"
