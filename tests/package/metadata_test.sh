#!/usr/bin/env bash
# The desktop entries, AppStream metainfo, icons and Debian changelog in data/:
# each valid for its own checker, each desktop entry tied to its icon, program
# and metainfo by the program's id, and every release text at the tools' version.
#   metadata_test.sh SOURCE_DIR PROGRAM_DIR VERSION
set -uo pipefail
data=$1/data
program_dir=$2
version=$3

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/deps.sh installs it)"; exit 1; }
done

entries=("$data"/applications/*.desktop)
[ "${#entries[@]}" -eq 2 ] || fail "expected the two desktop entries, found ${#entries[@]}"
for entry in "${entries[@]}"; do
  id=$(basename "$entry" .desktop)
  desktop-file-validate "$entry" || fail "$id.desktop is not valid"
  key() { sed -n "s/^$1=//p" "$entry"; }
  program=$(key Exec | cut -d' ' -f1)
  [ "$(key Icon)" = "$id" ] || fail "$id.desktop: Icon=$(key Icon), expected $id"
  [ -f "$data/icons/hicolor/scalable/apps/$id.svg" ] || fail "$id: no icon $id.svg"
  [ -x "$program_dir/$program" ] || fail "$id.desktop: Exec names $program, which is not built"

  metainfo=$data/metainfo/$id.metainfo.xml
  if [ ! -f "$metainfo" ]; then
    fail "$id: no metainfo $metainfo"
    continue
  fi
  appstreamcli validate --no-net "$metainfo" >/dev/null || {
    appstreamcli validate --no-net "$metainfo"
    fail "$id.metainfo.xml is not valid"
  }
  grep -q "<id>$id</id>" "$metainfo" || fail "$id.metainfo.xml: its <id> is not $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "$id.metainfo.xml: does not launch $id.desktop"
  grep -q "<binary>$program</binary>" "$metainfo" || fail "$id.metainfo.xml: does not provide $program"
  newest=$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)
  [ "$newest" = "$version" ] || fail "$id.metainfo.xml: newest release $newest, the tools are at $version"
done

top=$(head -n1 "$data/debian/changelog")
[[ $top =~ ^ruvo-tcp-tools\ \(${version//./\\.}-[0-9]+\)\  ]] ||
  fail "debian/changelog: newest entry '$top' is not for version $version"

[ "$failures" -eq 0 ] || exit 1
echo "metadata: ${#entries[@]} desktop entries with their icons and metainfo, version $version"
