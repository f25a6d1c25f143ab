#!/usr/bin/env bash
# The README's main job as a test: lab/demo-upgrade.sh must end with the upgrade
# done, the new versions shown and nothing left behind. Skipped without root.
set -uo pipefail
[ "$(id -u)" -eq 0 ] || exit 77
root=$1
out=$("$root/lab/demo-upgrade.sh" 2>&1)
status=$?
echo "$out" | grep -v 'Progress'
fail() { echo "FAILED: $*"; exit 1; }
[ "$status" -eq 0 ] || fail "exit code $status"
grep -qx '   Upgrade finished successfully (exit code 0).' <<<"$out" || fail "no success line"
grep -qx '   Module after:  firmware 2.11, hardware 1.0' <<<"$out" || fail "module version after"
grep -qx '   I2C device 0x50 after:  firmware 1.1, hardware 1.0' <<<"$out" || fail "device version after"
ip netns list | grep -q '^rdemo' && fail "a namespace was left behind"
ls /tmp | grep -q '^ruvo-demo\.' && fail "a work folder was left behind"
exit 0
