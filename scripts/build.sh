#!/usr/bin/env bash
# Configures and builds into the folder given as $1 (default: build); further arguments go to
# CMake. With KORVEL_TARGETS set (space-separated), only those targets are built. The
# configure step prints its notices, warnings and errors, not its status lines.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja --log-level=NOTICE "$@"
targets=()
for t in ${KORVEL_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j"$(nproc)" "${targets[@]}"
