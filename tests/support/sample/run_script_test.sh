#!/usr/bin/env bash
# scripts/run.sh on a machine without a desktop, with the build and the sample generator
# stubbed: a first run whose sample fails, then a good one. Each run says only what holds, and
# the good run points the manager's first start at "Sample line".
set -euo pipefail
run_sh=${1:?scripts/run.sh}
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir -p "$t/repo/scripts"
cp "$run_sh" "$t/repo/scripts/run.sh"
echo 'exit 0' >"$t/repo/scripts/setup.sh"
cat >"$t/repo/scripts/build.sh" <<'STUB'
mkdir -p "$1/bin"
printf '#!/bin/sh\nexit 0\n' >"$1/bin/hovan2"
cat >"$1/bin/qvsample" <<'GEN'
#!/bin/sh
[ -z "${STUB_FAIL:-}" ] || { echo "qvsample: Cannot create runtime folder" >&2; exit 1; }
mkdir -p "$1/Sample line" && : >"$1/Sample line/qv2pj.ifa"
GEN
chmod +x "$1/bin/hovan2" "$1/bin/qvsample"
STUB
export QUORVEL_DATA=$t/data QV_BUILD=$t/build
unset DISPLAY WAYLAND_DISPLAY
ctrl=$t/data/Dalmere/Quorvel-RZ/Ctrl
fail() { echo "run_script_test: $*" >&2; exit 1; }

out=$(STUB_FAIL=1 bash "$t/repo/scripts/run.sh" 2>&1)
grep -q "could not be written; the reason is above" <<<"$out" || fail "no reason: $out"
grep -q "sample survey is ready" <<<"$out" && fail "a failed sample called ready: $out"
grep -q "^The suite is built, but" <<<"$out" || fail "closing words: $out"

out=$(bash "$t/repo/scripts/run.sh" 2>&1)
grep -q "could not be written" <<<"$out" && fail "a good sample called failed: $out"
grep -q "^The suite is built and the sample survey is ready, but" <<<"$out" || fail "not ready: $out"
[ -e "$ctrl/wkdr.lst" ] || fail "no working-folder list"
grep -q "^Name=Sample line" "$ctrl/common2.set" || fail "the manager is not pointed at the sample"
echo "run_script_test: passed"
