#!/usr/bin/env bash
# Builds the journey tests and writes the picture of the connected main window that the
# README shows (docs/main-window.png): the whole program, offscreen, against the simulator.
# KORVEL_NOBUILD=1 skips the build (an up-to-date build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${KORVEL_NOBUILD:-}" ] || KORVEL_TARGETS=journeys_tests bash scripts/build.sh build >/dev/null
mkdir -p docs
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
(cd build/tests/journeys && QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 KORVEL_SOURCE_DIR="$OLDPWD" \
  KORVEL_SHOTS="$shots" ./journeys_tests --gtest_filter='Journey.*' >/dev/null)
cp "$shots/main-window.png" docs/main-window.png
echo "docs/main-window.png written"
