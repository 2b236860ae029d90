#!/usr/bin/env bash
# Installs what is needed, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
KORVEL_TARGETS="korvel" bash scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset). Start the program from a desktop session," >&2
  echo "or under a virtual display: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec ./build/app/korvel "$@"
