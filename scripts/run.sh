#!/usr/bin/env bash
# Installs what is needed, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
KORVEL_TARGETS="korvel" bash scripts/build.sh build
. scripts/need-display.sh
need_display run.sh
exec ./build/app/korvel "$@"
