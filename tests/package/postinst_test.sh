#!/usr/bin/env bash
# The package's post-install step on a root of its own (DPKG_ROOT): it gives
# reflasher, setbench and ruvo-fleet cap_net_raw and nothing else, and when setcap
# fails or is missing it says so on standard error and still succeeds.
# Skipped without root (setcap needs it).
#   postinst_test.sh SOURCE_DIR
set -uo pipefail
[ "$(id -u)" -eq 0 ] || exit 77
postinst=$1/data/debian/postinst
command -v setcap >/dev/null || { echo "FAILED: setcap is missing (scripts/deps.sh installs libcap2-bin)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/failing" "$work/empty"
printf '#!/bin/sh\necho "unable to set CAP_SETFCAP effective capability: Operation not supported" >&2\nexit 1\n' \
  >"$work/failing/setcap"
chmod +x "$work/failing/setcap"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
given=(reflasher setbench ruvo-fleet)

# Name | argument | PATH | who gets the capability | what standard error holds
# (nothing when empty; PROGRAM stands for each of the three)
cases=(
  "configure|configure|$PATH|reflasher setbench ruvo-fleet|"
  "setcap fails|configure|$work/failing:$PATH||setcap failed on ROOT/usr/bin/PROGRAM"
  "setcap missing|configure|$work/empty||setcap is missing (package libcap2-bin)"
  "not a configure run|abort-upgrade|$PATH||"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name argument path capable said <<<"$case"
  root=$work/root
  rm -rf "$root"
  mkdir -p "$root/usr/bin"
  for p in "${given[@]}" ruvo-image; do cp /bin/true "$root/usr/bin/$p"; done

  DPKG_ROOT=$root PATH=$path /bin/sh "$postinst" "$argument" 2>"$work/err"
  status=$?
  [ "$status" -eq 0 ] || fail "$name: exit code $status"
  for p in "${given[@]}" ruvo-image; do
    caps=$(getcap "$root/usr/bin/$p")
    if [[ " $capable " == *" $p "* ]]; then
      [[ $caps == *cap_net_raw=ep ]] || fail "$name: $p has '$caps', expected cap_net_raw=ep"
    else
      [ -z "$caps" ] || fail "$name: $p has '$caps', expected none"
    fi
  done
  if [ -z "$said" ]; then
    [ ! -s "$work/err" ] || fail "$name: standard error holds '$(cat "$work/err")'"
    continue
  fi
  for p in "${given[@]}"; do
    line=${said//ROOT/$root}
    line=${line//PROGRAM/$p}
    grep -qF -- "$line" "$work/err" || fail "$name: standard error lacks '$line': '$(cat "$work/err")'"
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "post-install step: ${#cases[@]} cases"
