#!/usr/bin/env bash
# The main job: a batch upgrade of a virtual module inside the network lab.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
if [ ! -x build/bin/reflasher ] || [ ! -x build/bin/ruvo-module ]; then
  echo "The batch upgrade is not built yet: Reflasher and the virtual module are still to come." >&2
  exit 1
fi
exec lab/demo-upgrade.sh
