#!/usr/bin/env bash
# The package's maintainer scripts with debconf, as dpkg runs them, on a
# throw-away root (DPKG_ROOT) that holds its own debconf database: the echo
# helper gets cap_net_raw when the question is answered yes (the default) and
# loses it on no, the answer is kept across upgrades, dpkg-reconfigure changes
# it either way, an administrator's setcap -r is not undone by the next
# upgrade, a purge forgets the answer, and
# a setcap that fails or is missing is said and does not fail the installation.
# The programs never get a capability. Skipped without root (setcap needs it).
#   postinst_test.sh SOURCE_DIR
set -uo pipefail
[ "$(id -u)" -eq 0 ] || exit 77
debian=$1/data/debian
for tool in setcap debconf-set-selections; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The scripts where dpkg keeps them, so that debconf's frontend finds the
# templates and the config script beside the post-install step.
info=$work/info
mkdir -p "$info" "$work/failing" "$work/nosetcap"
# A system without libcap2-bin: the usual tools, but no setcap or getcap.
for tool in rm mkdir rmdir; do ln -s "$(command -v "$tool")" "$work/nosetcap/$tool"; done
for script in templates config preinst postinst postrm; do
  cp "$debian/$script" "$info/ruvo-tcp-tools.$script"
done
printf '#!/bin/sh\necho "unable to set CAP_SETFCAP effective capability: Operation not supported" >&2\nexit 1\n' \
  >"$work/failing/setcap"
chmod +x "$work/failing/setcap"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
helper=usr/libexec/ruvo-tcp-tools/ruvo-echo
programs=(usr/bin/reflasher usr/bin/setbench usr/bin/ruvo-fleet)

new_root() {
  root=$work/root
  rm -rf "$root"
  mkdir -p "$root/etc" "$root/var/cache/debconf" "$root/usr/bin" "$root/${helper%/*}"
  cp /etc/debconf.conf "$root/etc/"
  unpack
}
# What dpkg's unpacking does to the files: new ones, without capabilities.
unpack() {
  for f in "$helper" "${programs[@]}"; do
    rm -f "$root/$f"
    cp /bin/true "$root/$f"
  done
}
answer() { echo "ruvo-tcp-tools ruvo-tcp-tools/icmp-echo boolean $1" | DPKG_ROOT=$root debconf-set-selections; }
run_script() {
  local script=$1
  shift
  DPKG_ROOT=$root DEBIAN_FRONTEND=noninteractive PATH=${path:-$PATH} "$info/ruvo-tcp-tools.$script" "$@" \
    2>"$work/err" >/dev/null
  local status=$?
  [ "$status" -eq 0 ] || fail "$step: $script $1 ended with $status: $(cat "$work/err")"
}
install() { run_script postinst configure; }
upgrade() {
  run_script preinst upgrade 1.0.0-2
  unpack
  run_script postinst configure 1.0.0-2
}
# What dpkg-reconfigure runs: the pre-install step of an upgrade to the same
# version, then the post-install step, with DEBCONF_RECONFIGURE=1.
reconfigure() {
  DEBCONF_RECONFIGURE=1 run_script preinst upgrade 1.0.0-2
  DEBCONF_RECONFIGURE=1 run_script postinst configure 1.0.0-2
}
stored() { DPKG_ROOT=$root debconf-show ruvo-tcp-tools 2>/dev/null | tr -d ' *'; }
expect_capability() {
  local caps
  caps=$(getcap "$root/$helper")
  if [ "$1" = yes ]; then
    [[ $caps == *cap_net_raw=ep ]] || fail "$step: the helper has '$caps', expected cap_net_raw=ep"
  else
    [ -z "$caps" ] || fail "$step: the helper has '$caps', expected none"
  fi
  for p in "${programs[@]}"; do
    [ -z "$(getcap "$root/$p")" ] || fail "$step: $p carries a capability"
  done
}
expect_said() {
  if [ -z "$1" ]; then
    [ ! -s "$work/err" ] || fail "$step: standard error holds '$(cat "$work/err")'"
  else
    grep -qF -- "$1" "$work/err" || fail "$step: standard error lacks '$1': '$(cat "$work/err")'"
  fi
}

# One root through its life: each step, then what the helper carries.
new_root
step="first install, not asked before: the default yes"; install; expect_capability yes; expect_said ""
[ "$(stored)" = "ruvo-tcp-tools/icmp-echo:true" ] || fail "$step: debconf holds '$(stored)'"
step="upgrade keeps yes"; upgrade; expect_capability yes; expect_said ""
step="reconfigured to no"; answer false; reconfigure; expect_capability no; expect_said ""
step="upgrade keeps no"; upgrade; expect_capability no; expect_said ""
step="reconfigured to yes"; answer true; reconfigure; expect_capability yes; expect_said ""
[ "$(stored)" = "ruvo-tcp-tools/icmp-echo:true" ] || fail "$step: debconf holds '$(stored)'"
# An answer of no left the capability off: that is no setcap -r to keep.
step="no, then yes given before an upgrade"; answer false; reconfigure; answer true; upgrade
expect_capability yes; expect_said ""
step="setcap -r by the administrator, then an upgrade"
setcap -r "$root/$helper"
upgrade
expect_capability no
expect_said "stays off; dpkg-reconfigure ruvo-tcp-tools gives it back"
[ "$(stored)" = "ruvo-tcp-tools/icmp-echo:false" ] || fail "$step: debconf holds '$(stored)', expected false"
step="the next upgrade says nothing more"; upgrade; expect_capability no; expect_said ""
step="dpkg-reconfigure gives it back"; answer true; reconfigure; expect_capability yes; expect_said ""
step="setcap -r, then dpkg-reconfigure answered yes"; setcap -r "$root/$helper"; reconfigure
expect_capability yes; expect_said ""
step="purge"; run_script postrm purge
[ -z "$(stored)" ] || fail "$step: debconf still holds '$(stored)'"

# First installs with an answer given beforehand, and with setcap failing or missing.
new_root
step="preseeded no"; answer false; install; expect_capability no; expect_said ""
for case in "setcap fails|$work/failing:$PATH|setcap failed on ROOT/$helper" \
  "setcap missing|$work/nosetcap|setcap is missing (package libcap2-bin)"; do
  IFS='|' read -r step path said <<<"$case"
  new_root
  install
  expect_capability no
  expect_said "${said//ROOT/$root}"
done
path=

[ "$failures" -eq 0 ] || exit 1
echo "maintainer scripts: install, upgrades, reconfiguring, setcap -r, purge and setcap failures"
