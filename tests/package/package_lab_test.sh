#!/usr/bin/env bash
# The package as an engineer gets it: CPack makes it from the test build, it is
# unpacked into a temporary root and checked (its files, ownership, dependencies
# and lintian), then a throw-away normal user runs the installed programs in a
# lab whose computer namespace lets nobody open an ICMP echo socket
# (net.ipv4.ping_group_range "1 0"), and the programs carry no capability: a
# batch upgrade with reflasher, an upgrade of two modules with ruvo-fleet, and
# setbench --version. The user, its home, the root and the lab go away whatever
# happens. Skipped without root.
#   package_lab_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
[ "$(id -u)" -eq 0 ] || exit 77
source_dir=$1
build_dir=$2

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
completed=(reflasher ruvo-fleet ruvo-config ruvo-image ruvo-module ruvo-sample-images)
expected=(usr/share/doc/ruvo-tcp-tools/copyright usr/share/doc/ruvo-tcp-tools/changelog.Debian.gz)
for p in "${programs[@]}"; do expected+=("usr/bin/$p" "usr/share/man/man1/$p.1.gz"); done
for p in "${completed[@]}"; do expected+=("usr/share/bash-completion/completions/$p"); done
for id in com.varnok.Reflasher com.varnok.Setbench; do
  expected+=("usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
    "usr/share/icons/hicolor/scalable/apps/$id.svg")
done
for f in "${expected[@]}"; do
  [ -f "$root/$f" ] || fail "the package lacks $f"
done
for p in "${programs[@]}"; do
  [ "$(stat -c %a "$root/usr/bin/$p")" = 755 ] || fail "usr/bin/$p is not rwxr-xr-x"
  file "$root/usr/bin/$p" | grep -q ', stripped' || fail "usr/bin/$p is not stripped"
  readelf -d "$root/usr/bin/$p" | grep -Eq 'RPATH|RUNPATH' && fail "usr/bin/$p keeps a library path"
  [ -z "$(getcap "$root/usr/bin/$p")" ] || fail "usr/bin/$p carries a capability before the post-install step"
done
owners=$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root/root: $owners"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6svg6 libqt6network6; do
  [[ ", $depends," =~ ,\ $library[\ ,] ]] || fail "Depends lacks $library: $depends"
done
echo "Depends: $depends"
dpkg-deb -e "$deb" "$work/control"
cmp -s "$work/control/postinst" "$source_dir/data/debian/postinst" || fail "the package's postinst is not data/debian/postinst"
[ "$(stat -c %a "$work/control/postinst")" = 755 ] || fail "the post-install script is not rwxr-xr-x"

step "lintian"
lintian --allow-root --fail-on error "$deb" || fail "lintian reports an error"

step "lab and a normal user"
useradd --system --no-create-home --home-dir "$home" --shell /usr/sbin/nologin --user-group "$user" ||
  fail "useradd"
install -d -m 700 -o "$user" -g "$user" "$home"
"$source_dir/lab/lab.sh" up >/dev/null || fail "lab up"
ip netns exec "$lab-pc" sysctl -qw net.ipv4.ping_group_range="1 0" || fail "sysctl"
"$source_dir/lab/lab.sh" module --count 3 --base-ip 192.168.16.100 --flash-ms 300 >/dev/null ||
  fail "virtual modules"

# Runs a command in the lab's computer namespace as the user, with a bare environment.
as_user() {
  ip netns exec "$lab-pc" setpriv --reuid="$user" --regid="$user" --init-groups \
    env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}
run() {
  local name=$1
  shift
  as_user "$@" >"$work/$name.out" 2>&1
  local status=$?
  [ "$status" -eq 0 ] || { cat "$work/$name.out"; fail "$name: exit code $status"; }
}
bin=$root/usr/bin

run sample-images "$bin/ruvo-sample-images" "$home"
run reflasher "$bin/reflasher" -IP 192.168.16.100 -B "$home/module.bin"
grep -q 'Upgrade finished successfully' "$work/reflasher.out" ||
  { cat "$work/reflasher.out"; fail "reflasher: no success line"; }
[ -n "$(find "$home/Varnok_Data" -user "$user" -name 'Error_*.log')" ] || fail "reflasher wrote no log in the user's home"
run fleet "$bin/ruvo-fleet" --plain --bin "$home/module.bin" 192.168.16.101 192.168.16.102
grep -q '^Summary: 2 upgraded' "$work/fleet.out" || { cat "$work/fleet.out"; fail "ruvo-fleet: not two upgraded"; }
run setbench "$bin/setbench" --version
grep -qx "setbench (Ruvo-TCP tools) [0-9.]*" "$work/setbench.out" ||
  { cat "$work/setbench.out"; fail "setbench --version"; }
echo "reflasher, ruvo-fleet and setbench ran from $root as $user"
exit 0
