#!/usr/bin/env bash
# The main job shown end to end: a virtual module with an I2C device behind it
# in a private network lab, sample images (module firmware, web image, I2C
# device firmware), and one unattended Reflasher run that installs all three.
# Prints Reflasher's lines as they come, then the outcome, the versions before
# and after, and where the log is. Leaves no namespace or process behind, also
# when interrupted. Needs root and a built tree (scripts/demo.sh does both).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$here/../build/bin
export RUVO_LAB=rdemo$$
export RUVO_LAB=${RUVO_LAB:0:8}
export RUVO_LAB_DIR=/tmp/ruvolab-$RUVO_LAB
module_ip=192.168.16.100
work=$(mktemp -d /tmp/ruvo-demo.XXXXXX)

cleanup() {
  "$here/lab.sh" down >/dev/null 2>&1 || true
  rm -rf "$work" "$RUVO_LAB_DIR"
}
trap cleanup EXIT
trap 'echo "Interrupted." >&2; exit 130' INT TERM

[ "$(id -u)" -eq 0 ] || { echo "demo: the network lab needs root" >&2; exit 1; }
for program in reflasher ruvo-module ruvo-sample-images; do
  [ -x "$bin/$program" ] || { echo "demo: $bin/$program is not built (run scripts/demo.sh)" >&2; exit 1; }
done

# "0100020A" -> "firmware 2.10, hardware 1.0"; a first byte 0 has no hardware version.
version_text() {
  local w=$1 b0=$((16#${1:0:2})) b1=$((16#${1:2:2})) b2=$((16#${1:4:2})) b3=$((16#${1:6:2}))
  if [ "$b0" -eq 0 ]; then
    echo "firmware $((16#${w:0:4})).$((16#${w:4:4}))"
  else
    echo "firmware $b2.$b3, hardware $b0.$b1"
  fi
}

echo "== Network lab $RUVO_LAB and a virtual module at $module_ip with an I2C device at 0x50"
"$here/lab.sh" up >/dev/null
"$here/lab.sh" module --ip "$module_ip" --fw 2.10 --hw 1.0 --i2c 0x50:name=Sensor,fw=1.0,hw=1.0 \
  --flash-ms 1000 >/dev/null
module_log=$RUVO_LAB_DIR/module.log
module_before=$(sed -n 's/.*module '"$module_ip"': .*version word \([0-9A-F]\{8\}\).*/\1/p' "$module_log" | head -n 1)

echo "== Sample images"
"$bin/ruvo-sample-images" "$work" 2>&1 | sed 's/^/   /'

echo "== reflasher -IP $module_ip -B module.bin -W site.web -B2 device.bi2 -I2CA 80"
# In the background so that a Ctrl-C reaches the trap at once (bash runs a trap
# only after the foreground command it waits for has ended).
{
  "$here/lab.sh" pc "$bin/reflasher" -IP "$module_ip" -B "$work/module.bin" -W "$work/site.web" \
    -B2 "$work/device.bi2" -I2CA 80 2>&1
  echo "$?" >"$work/status"
} | sed -u 's/^/   /' &
wait $! || true
status=$(cat "$work/status" 2>/dev/null || echo 1)

module_after=$(sed -n 's/.*reset: flashing for [0-9]* ms, then version \([0-9A-F]\{8\}\).*/\1/p' "$module_log" | tail -n 1)
device_after=$(sed -n 's/.*I2C device 80: flashing for [0-9]* ms, then version \([0-9A-F]\{8\}\).*/\1/p' "$module_log" | tail -n 1)

echo "== Outcome"
if [ "$status" -eq 0 ]; then
  echo "   Upgrade finished successfully (exit code 0)."
else
  echo "   The upgrade failed (exit code $status)."
fi
echo "   Module before: $(version_text "${module_before:-00000000}")"
if [ -n "$module_after" ]; then
  echo "   Module after:  $(version_text "$module_after")"
fi
echo "   I2C device 0x50 before: $(version_text 01000100)"
if [ -n "$device_after" ]; then
  echo "   I2C device 0x50 after:  $(version_text "$device_after")"
fi
echo "   Reflasher's log: ${HOME:-~}/Varnok_Data/Error_Varnok - Firmware upgrader.log"
exit "$status"
