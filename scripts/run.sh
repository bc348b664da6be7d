#!/usr/bin/env bash
# Sets up, builds (Release) and starts the project manager on a working folder that holds the
# sample survey "Sample line": bash scripts/run.sh
# The working folder is <data>/Dalmere/Quorvel-RZ/Work, <data> being $QUORVEL_DATA, else
# $XDG_DATA_HOME, else ~/.local/share. The sample is written only while that folder holds no
# project; the manager is pointed at it only on its first start. A user's projects and
# settings are never changed.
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

data=${QUORVEL_DATA:-${XDG_DATA_HOME:-$HOME/.local/share}}/Dalmere/Quorvel-RZ
work=$data/Work
ctrl=$data/Ctrl
mkdir -p "$work" "$ctrl"

# A project is a folder holding a project file (qv2pj.mod, qv2pj.ifa or qv2pj.irz).
is_project() {
  [ -f "$1/qv2pj.mod" ] || [ -f "$1/qv2pj.ifa" ] || [ -f "$1/qv2pj.irz" ]
}
has_project() {
  local d
  for d in "$1"/*/; do
    is_project "$d" && return 0
  done
  return 1
}
sample_failed=""
if ! has_project "$work"; then
  echo "Writing the sample survey into $work"
  if ! "$build/bin/qvsample" "$work"; then
    echo "The sample survey could not be written; the reason is above."
    sample_failed=1
  fi
fi
# What the closing words may say: the sample is ready only when its project is there.
sample=""
if is_project "$work/Sample line"; then sample=" and the sample survey is ready"; fi

# First start of the manager (no working-folder list yet): the sample's folder and project.
# After a failed sample nothing is written, so the next run that writes it is a first start.
if [ ! -e "$ctrl/wkdr.lst" ] && [ -z "$sample_failed" ]; then
  printf '%s\r\n' "$work" > "$ctrl/wkdr.lst"
  # Only when the settings name no project yet (section names in any letter case); a file
  # that does not end its last line gets the line end first.
  if [ -d "$work/Sample line" ] && ! grep -qsi '^\[HOVAN\]' "$ctrl/common2.set"; then
    if [ -s "$ctrl/common2.set" ] && [ -n "$(tail -c 1 "$ctrl/common2.set")" ]; then
      printf '\r\n' >> "$ctrl/common2.set"
    fi
    printf '[HOVAN]\r\nWork=%s\r\nName=Sample line\r\n' "$work" >> "$ctrl/common2.set"
  fi
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cat <<EOF
The suite is built$sample, but the project manager is a desktop
program and this session has no display to show it on. Run this script again from a terminal
of a desktop session (or over ssh -X from one) to work with it.
To see the manager and the sample's results without a desktop, run
  bash scripts/screenshots.sh
which drives the programs on a virtual display and writes their pictures into docs/guide/.
The user guide is docs/guide/index.html (also installed as $build/Help/QuorvelRZ20e.chm).
EOF
  exit 0
fi
exec "$build/bin/hovan2"
