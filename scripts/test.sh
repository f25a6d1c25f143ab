#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test
# (unit, fuzz, and the lab tests, which need root for network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
scripts/deps.sh
scripts/build.sh --fuzz
status=0
(cd build && ctest --output-on-failure -j 2 --timeout 900) || status=1
(cd build-fuzz && ctest --output-on-failure -j 2) || status=1
exit $status
