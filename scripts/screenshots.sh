#!/usr/bin/env bash
# Pictures of Setbench for the README: the settings page connected to a virtual
# DB module (and its I2C tab after a read) and to a virtual BOX module, the UART
# terminal after an exchange with the module's echoing UART, the web files
# page with a list of files, the settings page connected to a module that does
# not answer, under a dark palette the DB module's settings, and at a desktop
# font of 11 and 13 points the DB and BOX modules' settings; then
# Reflasher's (see below). Inside a private lab, drawn on a virtual display
# (Xvfb). Needs root (network namespaces).
#   scripts/screenshots.sh [OUTPUT_DIR]     (default docs/screenshots)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshots}
scripts/deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_TESTS=ON >/dev/null
cmake --build build --target ruvo-module setbench_screenshot -j "$(nproc)"
mkdir -p "$out"
out=$(cd "$out" && pwd)

export RUVO_LAB=${RUVO_LAB:-shots}
trap 'lab/lab.sh down >/dev/null 2>&1 || true' EXIT
lab/lab.sh down >/dev/null 2>&1 || true
lab/lab.sh up
lab/lab.sh module \
  --ip 192.168.16.100 --type db --fw 3.4 --hw 1.2 --name "Workshop DB" --mac 00-0B-2A-10-00-64 \
    --ad 65535,32768,16384,0,49151 --io-dir 0x85,0x00,0x01 --io-state 0x0A,0x03,0x00 --tcp-timeout 60 \
    --i2c 0x50:name=Sensor --i2c 0x21:name=Relay \
  --ip 192.168.16.101 --type box --fw 3.9 --hw none --name "Workshop BOX" --mac 00-0B-2A-10-00-65 \
    --supply 24 --threshold 4 --warnings 0x04 --outputs 0x8001 \
    --inputs 0.5,1,1.5,2,2.5,3,3.5,4,4.5,5,5.5,6,6.5,7,7.5,8 \
  --ip 192.168.16.102 --type db --name "Silent DB" --fault silent

shot() { # NAME ADDRESS [PAGE]
  lab/lab.sh pc env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    "$PWD/build/bin/setbench_screenshot" "$out/$1" "${@:2}"
  echo "wrote $out/$1"
}
shot settings-db.png 192.168.16.100
shot settings-box.png 192.168.16.101
shot i2c-read.png 192.168.16.100 i2c
shot uart-terminal.png 192.168.16.100 uart
shot web-files.png 192.168.16.100 webfiles
shot settings-silent.png 192.168.16.102 silent 192.168.16.100
shot settings-dark.png 192.168.16.100 settings dark
# The desktop's font at 11 and 13 points: the window grows, nothing is cut.
shot settings-db-11pt.png 192.168.16.100 settings font=11
shot settings-db-13pt.png 192.168.16.100 settings font=13
shot settings-box-13pt.png 192.168.16.101 settings font=13

# Reflasher: the scan devices dialog while it scans and with its list, the I2C
# device scan dialog, the main window after a successful upgrade of a module,
# its web image and an I2C device, then with a long refusal in its state text;
# and, under a dark palette, the main window after the same upgrade again.
reflasher_shots() {
  cmake --build build --target ruvo-module reflasher_screenshot -j "$(nproc)"
  lab/lab.sh down >/dev/null 2>&1 || true
  lab/lab.sh up
  lab/lab.sh module --flash-ms 1000 \
    --ip 192.168.16.100 --type db --fw 2.10 --hw 1.0 --name "Workshop DB" --mac 00-0B-2A-10-00-64 \
      --i2c 0x52:name=Humidity --i2c 0x08:hw=none,name=Clock --i2c 0x50:fw=1.0,hw=2.0,name=Sensor \
    --ip 192.168.16.101 --type box --fw 3.9 --hw none --name "Workshop BOX" --mac 00-0B-2A-10-00-65
  reflasher_shot() { # [dark]
    lab/lab.sh pc env QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
      "$PWD/build/bin/reflasher_screenshot" "$out" 192.168.16.100 "$@"
  }
  reflasher_shot
  reflasher_shot dark
}
reflasher_shots
