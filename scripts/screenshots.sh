#!/usr/bin/env bash
# Makes the pictures of the README and the user guide under a virtual display, in docs/guide/:
# manager.png (the project manager on a freshly generated sample survey after the forward
# problem and one inversion, run by qvsampleroad without windows, as the manager makes their
# nodes), help-contents.png (Help > Help Contents: the guide in the desktop's viewer) and
# inversion-viewer.png (the inversion result viewer on "Tomography Inversion 1" with the
# sample's colour scale). Settings, working data and window endpoints live in a temporary
# folder: a user's own data and a running manager are never touched.
# bash scripts/screenshots.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The virtual display comes with the set-up; the window lister, the grabber with its
# converter, the pointer driver and a small HTML viewer for the help are asked for here.
bash "$here/scripts/setup.sh" x11-utils x11-apps imagemagick xdotool dillo

build=${QV_BUILD:-$here/build}
programs=(hovan2 qv2 hovt rudge2 qvsample qvsampleroad_run qv_help)
if [ -f "$build/CMakeCache.txt" ]; then
  # A build folder that exists keeps its configuration: only what the pictures need is built.
  cmake --build "$build" --parallel "${QV_JOBS:-$(nproc)}" --target "${programs[@]}"
else
  bash "$here/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF
fi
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
# The forward problem on the starting model and one inversion, their nodes made as the manager
# makes them: "Forward Problem 1" and "Tomography Inversion 1".
"$bin/qvsampleroad" "$work" "$(mkdir -p "$tmp/scratch" && echo "$tmp/scratch")" 1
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

guide=$here/docs/guide
mkdir -p "$guide"
# A short logo (the manager opens the project once the logo has gone); the whole tree opened
# below "Model 1" (select it, then "*"), then the shot.
mkdir -p "$tmp/home"
HOME=$tmp/home QV_LOGO_SHOW_MS=300 BROWSER=dillo "$bin/hovan2" >"$tmp/hovan2.log" 2>&1 &
pids+=($!)
manager=$(window_of "Quorvel-RZ Project Manager")
sleep 2
xdotool mousemove --window "$manager" 266 108 click 1
xdotool key asterisk
sleep 1
grab "$manager" "$guide/manager.png"

# Help > Help Contents opens the installed guide in the desktop's viewer (here the small viewer
# named in BROWSER, whose window is called "Dillo: <title>").
xdotool mousemove --window "$manager" 267 9 click 1
sleep 1
xdotool key h
grab "$(window_of "Dillo: Quorvel-RZ User Guide")" "$guide/help-contents.png"

# The viewer on the inversion node as the manager starts it (the node folder and a launch
# number).
"$bin/rudge2" "$work/Sample line/Model 1/Observations 1/FP 1/IP 1" 1 >"$tmp/rudge2.log" 2>&1 &
pids+=($!)
grab "$(window_of "RUDGEV")" "$guide/inversion-viewer.png"
