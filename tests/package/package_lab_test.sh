#!/usr/bin/env bash
# The package as an engineer gets it: CPack makes it from the test build, it is
# unpacked into a temporary root and checked (its files, ownership, dependencies
# and lintian: no error, no warning), and its maintainer scripts run there with
# the debconf question answered yes, which gives the echo helper cap_net_raw.
# Then a throw-away normal user runs the unpacked programs in a lab whose
# computer namespace lets nobody open a datagram ICMP socket
# (net.ipv4.ping_group_range "1 0"): a batch upgrade with reflasher and an
# upgrade of two modules with ruvo-fleet, whose presence checks go through the
# helper (the log names it), and setbench's window. While each runs, its
# CapPrm and CapEff are 0 (and the helper's too, once it opened its socket), and
# a style plugin on QT_PLUGIN_PATH fails to open a raw or a packet socket inside
# reflasher and setbench. The user, its home, the root and the lab go away
# whatever happens. Skipped without root.
#   package_lab_test.sh SOURCE_DIR BUILD_DIR PLUGIN_DIR
set -uo pipefail
[ "$(id -u)" -eq 0 ] || exit 77
source_dir=$1
build_dir=$2
plugin_dir=$3

work=$(mktemp -d /tmp/ruvo-package.XXXXXX)
chmod 755 "$work"
root=$work/root
home=$work/home
user=ruvopkg$$
lab=pk$(($$ % 1000000))
export RUVO_LAB=$lab RUVO_LAB_DIR=$work/lab RUVO_MODULE_BIN=$root/usr/bin/ruvo-module

cleanup() {
  "$source_dir/lab/lab.sh" down >/dev/null 2>&1
  if id "$user" >/dev/null 2>&1; then
    userdel "$user" >/dev/null 2>&1 || echo "could not remove the user $user"
  fi
  getent group "$user" >/dev/null && groupdel "$user"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() { echo "FAILED: $*"; exit 1; }
step() { echo "== $*"; }

step "package"
cpack --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.out" 2>&1 ||
  { cat "$work/cpack.out"; fail "cpack"; }
debs=("$work"/deb/ruvo-tcp-tools_*.deb)
[ -f "${debs[0]}" ] || { cat "$work/cpack.out"; fail "cpack made no ruvo-tcp-tools_*.deb"; }
deb=${debs[0]}
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"

step "contents"
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
programs=(reflasher setbench ruvo-fleet ruvo-config ruvo-image ruvo-module ruvo-sample-images)
helper=usr/libexec/ruvo-tcp-tools/ruvo-echo
doc=usr/share/doc/ruvo-tcp-tools
expected=("$doc/copyright" "$doc/changelog.Debian.gz" "$doc/changelog.gz" "$doc/README.Debian" "$helper")
for p in "${programs[@]}"; do
  expected+=("usr/bin/$p" "usr/share/man/man1/$p.1.gz" "usr/share/bash-completion/completions/$p")
done
for id in com.varnok.Reflasher com.varnok.Setbench; do
  expected+=("usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg")
done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "the package lacks $f"
done
for p in "${programs[@]/#/usr/bin/}" "$helper"; do
  [ "$(stat -c %a "$root/$p")" = 755 ] || fail "$p is not rwxr-xr-x"
  file "$root/$p" | grep -q ', stripped' || fail "$p is not stripped"
  readelf -d "$root/$p" | grep -Eq 'RPATH|RUNPATH' && fail "$p keeps a library path"
  [ -z "$(getcap "$root/$p")" ] || fail "$p carries a capability before the post-install step"
done
readelf -d "$root/$helper" | grep -q 'libQt' && fail "the echo helper links Qt"
for program in "${programs[@]}"; do
  zgrep -qw "$program" "$root/$doc/changelog.Debian.gz" || fail "changelog.Debian does not name $program"
done
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root/root: $owners"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6svg6 libqt6network6 libcap2 debconf; do
  [[ ", $depends," =~ ,\ $library[\ ,] ]] || fail "Depends lacks $library: $depends"
done
echo "Depends: $depends"
dpkg-deb -e "$deb" "$work/control"
for script in config preinst postinst postrm templates; do
  cmp -s "$work/control/$script" "$source_dir/data/debian/$script" || fail "the package's $script is not data/debian/$script"
done
for script in config preinst postinst postrm; do
  [ "$(stat -c %a "$work/control/$script")" = 755 ] || fail "the $script script is not rwxr-xr-x"
done

step "lintian"
lintian --allow-root --fail-on error,warning "$deb" || fail "lintian reports an error or a warning"

step "maintainer scripts, the question answered yes"
# As dpkg runs them, with the root's own debconf database (DPKG_ROOT).
mkdir -p "$root/etc" "$root/var/cache/debconf" "$work/info"
cp /etc/debconf.conf "$root/etc/"
for script in templates config preinst postinst postrm; do
  cp "$work/control/$script" "$work/info/ruvo-tcp-tools.$script"
done
echo "ruvo-tcp-tools ruvo-tcp-tools/icmp-echo boolean true" | DPKG_ROOT=$root debconf-set-selections ||
  fail "debconf-set-selections"
DPKG_ROOT=$root DEBIAN_FRONTEND=noninteractive "$work/info/ruvo-tcp-tools.postinst" configure >/dev/null ||
  fail "postinst configure"
[[ $(getcap "$root/$helper") == *cap_net_raw=ep ]] || fail "the echo helper has no cap_net_raw after the post-install step"
for p in "${programs[@]}"; do
  [ -z "$(getcap "$root/usr/bin/$p")" ] || fail "usr/bin/$p carries a capability after the post-install step"
done

step "lab and a normal user"
useradd --system --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group "$user" ||
  fail "useradd"
install -d -m 700 -o "$user" -g "$user" "$home"
"$source_dir/lab/lab.sh" up >/dev/null || fail "lab up"
ip netns exec "$lab-pc" sysctl -qw net.ipv4.ping_group_range="1 0" || fail "sysctl"
"$source_dir/lab/lab.sh" module --count 3 --base-ip 192.168.16.100 --flash-ms 300 >/dev/null ||
  fail "virtual modules"

# A command in the lab's computer namespace as the user, with a bare environment.
as_user=(ip netns exec "$lab-pc" setpriv --reuid="$user" --regid="$user" --init-groups
  env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8)
run() {
  local name=$1
  shift
  "${as_user[@]}" "$@" >"$work/$name.out" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "$name: exit code $status"; }
}
bin=$root/usr/bin

# The user's copy of the plugin, and where it says what it could open.
install -d -m 755 -o "$user" "$home/plugins"
cp -r "$plugin_dir/styles" "$home/plugins/"
chown -R "$user" "$home/plugins"
probe=(QT_PLUGIN_PATH="$home/plugins" QT_STYLE_OVERRIDE=ruvoprobe)

# Starts a command as the user in the background; its process id in $pid (each
# of the commands in front replaces itself with the next).
start() {
  local name=$1
  shift
  "${as_user[@]}" "$@" >"$work/$name.out" 2>&1 &
  pid=$!
}
# The capabilities of a running process: "CapPrm CapEff" in hexadecimal.
capabilities() { awk '/^CapPrm:/ { prm = $2 } /^CapEff:/ { eff = $2 } END { print prm, eff }' "/proc/$1/status"; }
# Waits up to 20 s until the process has started the echo helper; its id.
helper_of() {
  local child
  for _ in $(seq 200); do
    child=$(pgrep -P "$1" -x ruvo-echo) && { echo "$child"; return; }
    sleep 0.1
  done
}
none="0000000000000000 0000000000000000"
expect_no_capability() {
  local name=$1 process=$2 caps
  caps=$(capabilities "$process")
  [ "$caps" = "$none" ] || fail "$name (process $process): CapPrm CapEff are $caps"
}
# The helper holds the capability from its start until its socket is open: a moment.
expect_helper_gave_it_up() {
  local caps
  for _ in $(seq 20); do
    caps=$(capabilities "$1")
    [ "$caps" = "$none" ] && return
    sleep 0.1
  done
  fail "the echo helper (process $1) keeps its capability: CapPrm CapEff are $caps"
}
expect_probe_refused() {
  local name=$1 file=$2
  [ -f "$file" ] || fail "$name did not load the plugin"
  grep -qx 'raw: refused (Operation not permitted)' "$file" || fail "$name: the plugin's raw socket: $(cat "$file")"
  grep -qx 'packet: refused (Operation not permitted)' "$file" || fail "$name: the plugin's packet socket: $(cat "$file")"
}
finish() {
  local name=$1 process=$2 status
  wait "$process"
  status=$?
  [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "$name: exit code $status"; }
}

run sample-images "$bin/ruvo-sample-images" "$home"

start reflasher "${probe[@]}" RUVO_PROBE_OUT="$home/reflasher.probe" "$bin/reflasher" -IP 192.168.16.100 -B "$home/module.bin"
reflasher=$pid
echo_helper=$(helper_of "$reflasher")
[ -n "$echo_helper" ] || fail "reflasher started no echo helper"
expect_no_capability reflasher "$reflasher"
expect_helper_gave_it_up "$echo_helper"
finish reflasher "$reflasher"
grep -q 'Upgrade finished successfully' "$work/reflasher.out" ||
  { cat "$work/reflasher.out"; fail "reflasher: no success line"; }
expect_probe_refused reflasher "$home/reflasher.probe"
log=$(find "$home/Varnok_Data" -user "$user" -name 'Error_Varnok - Firmware upgrader.log')
[ -n "$log" ] || fail "reflasher wrote no log in the user's home"
grep -q 'Presence check: ICMP echo (raw socket of the echo helper ruvo-echo)' "$log" ||
  fail "reflasher's log does not name the echo helper's check: $(cat "$log")"
grep -q 'Upgrade finished successfully' "$log" || fail "reflasher's log lacks the outcome"

start fleet "$bin/ruvo-fleet" --plain --bin "$home/module.bin" 192.168.16.101 192.168.16.102
fleet=$pid
echo_helper=$(helper_of "$fleet")
[ -n "$echo_helper" ] || fail "ruvo-fleet started no echo helper"
expect_no_capability ruvo-fleet "$fleet"
finish fleet "$fleet"
grep -q '^Summary: 2 upgraded' "$work/fleet.out" || { cat "$work/fleet.out"; fail "ruvo-fleet: not two upgraded"; }
grep -q 'Presence check: ICMP echo (raw socket of the echo helper ruvo-echo)' \
  "$home/Varnok_Data/Error_Varnok - Fleet upgrader.log" || fail "ruvo-fleet's log does not name the echo helper's check"

# Setbench's window, offscreen, for as long as it takes to read its status.
start setbench "${probe[@]}" RUVO_PROBE_OUT="$home/setbench.probe" QT_QPA_PLATFORM=offscreen "$bin/setbench"
setbench=$pid
for _ in $(seq 100); do
  [ -f "$home/setbench.probe" ] && break
  sleep 0.1
done
expect_probe_refused setbench "$home/setbench.probe"
expect_no_capability setbench "$setbench"
kill "$setbench"
wait "$setbench"

run setbench-version "$bin/setbench" --version
grep -qx "setbench (Ruvo-TCP tools) [0-9.]*" "$work/setbench-version.out" ||
  { cat "$work/setbench-version.out"; fail "setbench --version"; }
echo "reflasher, ruvo-fleet and setbench ran from $root as $user without a capability; the helper held it"
exit 0
