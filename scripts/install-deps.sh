#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang
  qt6-base-dev libgl-dev
  libhidapi-dev libcjson-dev libreaderwriterqueue-dev zlib1g-dev libminizip-dev libstb-dev
  libudev-dev libsodium-dev libtinyxml2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zip xvfb xauth fonts-dejavu-core fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
