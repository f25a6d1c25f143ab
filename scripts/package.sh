#!/usr/bin/env bash
# Builds the Debian package ruvo-tcp-tools: installs what is missing, makes a
# Release build of the programs alone in build-package/ with Debian's hardening
# flags, runs CPack and prints the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUVO_TESTS=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
rm -rf build-package/deb
(cd build-package && cpack -B "$PWD/deb" >/dev/null)
ls "$PWD"/build-package/deb/*.deb
