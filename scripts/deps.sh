#!/usr/bin/env bash
# Installs the Debian packages that are missing: those that building the programs
# and running them in the network lab need; with --package also those that making
# the Debian package needs; with --test also those that only the test suite needs
# (tests, fuzzing, benchmarks, the package and its checks).
#   scripts/deps.sh [--package | --test]
set -euo pipefail
packages=(
  cmake ninja-build g++ scdoc
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libcsv-dev nlohmann-json3-dev
  libcpp-httplib-dev libcurl4-openssl-dev libcap-dev libcli11-dev
  iproute2 procps
)
package_packages=(dpkg-dev file)
test_packages=(
  clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  iputils-ping xvfb xauth
  lintian appstream desktop-file-utils libcap2-bin bash-completion
  ansible-core
)
case "${1:-}" in
  "") ;;
  --package) packages+=("${package_packages[@]}") ;;
  --test) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh [--package | --test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
