#!/usr/bin/env bash
# Builds and runs the benchmarks; they print figures and assert nothing.
# The discovery benchmark runs in a private network lab and needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
build/bin/bench_webimage
build/bin/bench_imagetool_pack
build/bin/bench_upload
if [ "$(id -u)" -eq 0 ]; then
  build/bin/bench_discovery_scan
else
  echo "bench_discovery_scan skipped: it needs root for the network lab" >&2
fi
