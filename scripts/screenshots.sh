#!/usr/bin/env bash
# Makes the README's pictures under a virtual display: docs/manager.png (the project manager
# on a freshly generated sample survey) and docs/inversion-viewer.png (the inversion result
# viewer on the sample's inversion node after the forward problem and one damped inversion,
# run by qvsampleroad without windows). Settings, working data and window endpoints live in a
# temporary folder: a user's own data and a running manager are never touched.
# bash scripts/screenshots.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The virtual display comes with the set-up; the window lister and the grabber with its
# converter are asked for here.
bash "$here/scripts/setup.sh" x11-utils x11-apps imagemagick

build=${QV_BUILD:-$here/build}
bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
bin=$build/bin
for p in hovan2 rudge2 qvsample qvsampleroad; do
  [ -x "$bin/$p" ] || { echo "screenshots: $bin/$p is not built" >&2; exit 1; }
done

tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

export QUORVEL_DATA=$tmp/data
export XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
data=$QUORVEL_DATA/Dalmere/Quorvel-RZ
work=$data/Work
mkdir -p "$work" "$data/Ctrl"
"$bin/qvsample" "$work"
printf '%s\r\n' "$work" >"$data/Ctrl/wkdr.lst"
printf '[HOVAN]\r\nWork=%s\r\nName=Sample line\r\n' "$work" >"$data/Ctrl/common2.set"

# A free display number from the server itself.
exec 3<> >(:)
Xvfb -displayfd 3 -screen 0 1100x760x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
display=
for _ in $(seq 100); do
  read -r -t 0.1 display <&3 && break
done
[ -n "$display" ] || { echo "screenshots: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=:$display

# The id of the shown top-level window whose title starts with $1, waited for up to 30 s
# (a program may also hold hidden windows of the same title, such as a dialog made ahead).
window_of() {
  local id ids
  for _ in $(seq 300); do
    ids=$(xwininfo -root -children 2>/dev/null | awk -v t="\"$1" 'index($0, t) { print $1 }')
    for id in $ids; do
      if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  echo "screenshots: no window \"$1\" appeared" >&2
  return 1
}
# Grabs the window into the PNG, in a palette small enough for the README (under 200 KB).
grab() {
  sleep 1 # the first paint after mapping
  xwd -silent -id "$1" >"$tmp/shot.xwd"
  convert "$tmp/shot.xwd" -colors 128 "PNG8:$2"
  local size
  size=$(stat -c %s "$2")
  echo "$2: $size bytes"
  [ "$size" -lt 204800 ] || { echo "screenshots: $2 is 200 KB or more" >&2; exit 1; }
}

mkdir -p "$here/docs"
# A short logo (the manager opens the project once the logo has gone), then the shot.
QV_LOGO_SHOW_MS=300 "$bin/hovan2" >"$tmp/hovan2.log" 2>&1 &
pids+=($!)
manager=$(window_of "Quorvel-RZ Project Manager")
sleep 2
grab "$manager" "$here/docs/manager.png"

# The forward problem on the starting model and one damped inversion, then the viewer on the
# inversion node as the manager starts it (the node folder and a launch number).
"$bin/qvsampleroad" "$work" "$(mkdir -p "$tmp/scratch" && echo "$tmp/scratch")" 1
"$bin/rudge2" "$work/Sample line/Model 1/Observations 1/FP 1/IP 1" 1 >"$tmp/rudge2.log" 2>&1 &
pids+=($!)
grab "$(window_of "RUDGEV")" "$here/docs/inversion-viewer.png"
