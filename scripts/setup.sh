#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, and any extra
# packages named on the command line; skips the install when every package is present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang-format
  qt6-base-dev qt6-image-formats-plugins
  clang libclang-rt-dev
  libsqlite3-dev libf2c2-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xdg-utils xvfb xauth poppler-utils
  "$@"
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
