#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds, runs every test
# (unit, fuzz, and the lab tests, which need root for network namespaces).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
scripts/deps.sh --test
scripts/build.sh --fuzz
status=0
# Lab tests mostly wait (on modules, flashing and time-outs), each in a lab of
# its own, so four run at once; the others get the two cores.
(cd build && ctest --output-on-failure -j 2 --timeout 900 -LE lab) || status=1
(cd build && ctest --output-on-failure -j 4 --timeout 900 -L lab) || status=1
(cd build-fuzz && ctest --output-on-failure -j 2) || status=1
exit $status
