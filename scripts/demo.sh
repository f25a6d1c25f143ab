#!/usr/bin/env bash
# The main job: a batch firmware upgrade of a virtual module inside the network
# lab. Installs what is missing, builds, then runs lab/demo-upgrade.sh as root.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -ne 0 ]; then
  exec sudo "$0" "$@"
fi
scripts/deps.sh
scripts/build.sh --programs
exec lab/demo-upgrade.sh
