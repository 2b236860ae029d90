#!/usr/bin/env bash
# Installs what is needed, builds and starts the program attached to one simulated device,
# so that the tool can be tried without the hardware. The stand-in hidapi library is
# preloaded under the real program; it plugs the devices described by the file named in
# KORVEL_SIM_CONFIG (default: sim/sample-device.conf).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
KORVEL_TARGETS="korvel korvel_simhid" bash scripts/build.sh build
. scripts/need-display.sh
need_display run-sim.sh
config=${KORVEL_SIM_CONFIG:-sim/sample-device.conf}
if [ ! -r "$config" ]; then
  echo "Cannot read the device description $config" >&2
  exit 1
fi
export KORVEL_SIM_CONFIG
KORVEL_SIM_CONFIG=$(realpath "$config")
export LD_PRELOAD="$PWD/build/sim/libkorvel_simhid.so${LD_PRELOAD:+:$LD_PRELOAD}"
exec ./build/app/korvel "$@"
