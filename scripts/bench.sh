#!/usr/bin/env bash
# Builds and runs the benchmarks; they print figures and assert nothing.
# The discovery and fleet benchmarks run in private network labs and need root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
scripts/build.sh
build/bin/bench_webimage
build/bin/bench_imagetool_pack
build/bin/bench_upload
if [ "$(id -u)" -eq 0 ]; then
  build/bin/bench_discovery_scan
  build/bin/bench_fleet
  build/bin/bench_fleet_brake
  build/bin/bench_config_apply
else
  echo "bench_discovery_scan, bench_fleet, bench_fleet_brake and bench_config_apply skipped: they need root for the network lab" >&2
fi
