#!/usr/bin/env bash
# Builds (Release) and runs every benchmark program, printing their CSV rows:
#   bash scripts/bench.sh [--quick]
# --quick runs the small cases only (well under a minute once built). The full run takes
# about ten minutes on two cores. Rows go to stdout and to <build>/bench-rows.csv; lines
# starting with '#' are notes. QV_BENCH_BUILD sets the build folder (default build-bench).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
quick=()
mode=full
for arg in "$@"; do
  case $arg in
    --quick) quick=(--quick) mode=quick ;;
    *) echo "usage: bash scripts/bench.sh [--quick]" >&2; exit 2 ;;
  esac
done

bash "$here/scripts/setup.sh"
# SciPy solves the inversion solver's system with LSQR for the side-by-side rows; only the
# benchmarks need it, so it is installed here rather than by setup.sh. The Debian interpreter
# is the one that sees the Debian SciPy, even when another python3 comes first in PATH.
python=/usr/bin/python3
if ! "$python" -c 'import scipy.sparse.linalg' 2>/dev/null; then
  echo "installing: python3-scipy"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
    python3 python3-numpy python3-scipy
fi

build=${QV_BENCH_BUILD:-$here/build-bench}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S "$here" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_BENCH=ON \
  -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target qv_bench --parallel "${QV_JOBS:-$(nproc)}"

bin=$build/bench-bin
rows=$build/bench-rows.csv
exported=$(mktemp -d "${TMPDIR:-/tmp}/qv-bench-lsqr-XXXXXX")
trap 'rm -rf "$exported"' EXIT
{
  echo "# machine: $(nproc) processors; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//');" \
    "$(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo) memory;" \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "# commit: $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown); $(date -u '+%Y-%m-%d %H:%M UTC'); $mode run"
  echo "suite,case,sizes,parameters,runs,median_s,figures,peak_mib"
} | tee "$rows"

started=$SECONDS
for prog in bench_forward bench_inversion bench_tables bench_model_table bench_quasigrid \
  bench_plot; do
  if [ ! -x "$bin/$prog" ]; then
    echo "# $prog: not built" | tee -a "$rows"
    continue
  fi
  args=("${quick[@]}")
  [ "$prog" = bench_inversion ] && args+=(--export "$exported")
  t0=$SECONDS
  status=0
  "$bin/$prog" "${args[@]}" >"$exported/$prog.out" || status=$?
  grep -v '^suite,' "$exported/$prog.out" | tee -a "$rows" || true
  ((status == 0)) || echo "# $prog: failed with status $status" | tee -a "$rows"
  echo "# $prog: $((SECONDS - t0)) s" | tee -a "$rows"
done

t0=$SECONDS
if "$python" -c 'import scipy' 2>/dev/null; then
  "$python" "$here/bench/inversion/lsqr_compare.py" "$exported" | tee -a "$rows" ||
    echo "# lsqr_compare.py failed" | tee -a "$rows"
else
  echo "# SciPy not available to $python: the LSQR side-by-side is left out" | tee -a "$rows"
fi
echo "# lsqr_compare: $((SECONDS - t0)) s; all benchmarks: $((SECONDS - started)) s" | tee -a "$rows"
