#!/usr/bin/env bash
# Configures and builds into the folder given as $1 (default: build); further arguments go to
# CMake. With KORVEL_TARGETS set (space-separated), only those targets are built.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
targets=()
for t in ${KORVEL_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
