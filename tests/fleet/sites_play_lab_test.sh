#!/usr/bin/env bash
# The many-sites play tried in the lab, as the README shows: two sites, each a
# lab of its own, one ansible-playbook (local connection, itself inside the
# first site's computer namespace) for both. Site A's module takes the web
# image; site B has a module and an address where none answers. Both reports
# come back, site B fails its host, and ansible-playbook ends non-zero.
# Skipped (77) without root or without ansible-playbook.
set -uo pipefail
root=$1 fleet=$2 module=$3 samples=$4
[ "$(id -u)" -eq 0 ] || { echo "needs root (network labs)"; exit 77; }
command -v ansible-playbook >/dev/null || { echo "ansible-playbook is not installed"; exit 77; }
# Private lab names, so that two runs never meet.
a=sa$(($$ % 100000)) b=sb$(($$ % 100000))
work=$(mktemp -d)
out=""
cleanup() {
  for s in "$a" "$b"; do RUVO_LAB=$s "$root/lab/lab.sh" down >/dev/null 2>&1; done
  rm -rf "$work" "/tmp/ruvolab-$a" "/tmp/ruvolab-$b"
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; echo "$out"; exit 1; }
export RUVO_MODULE_BIN=$module
for s in "$a" "$b"; do
  RUVO_LAB=$s "$root/lab/lab.sh" up >/dev/null || fail "lab $s did not come up"
  RUVO_LAB=$s "$root/lab/lab.sh" module --fw 2.11 >/dev/null || fail "no virtual module in lab $s"
done
mkdir -p "$work/images" && "$samples" "$work/images" >/dev/null || fail "no sample images"
cat >"$work/lab.ini" <<INI
[ruvo_sites]
$a  fleet_targets='["192.168.16.100"]'
$b  fleet_targets='["192.168.16.100", "192.168.16.120"]'

[ruvo_sites:vars]
ansible_connection=local
ansible_python_interpreter=/usr/bin/python3
fleet_work_dir=$work
fleet_program='["env", "HOME=$work", "RUVO_LAB={{ inventory_hostname }}", "$root/lab/lab.sh", "pc", "$fleet"]'
INI
out=$(cd "$work" && RUVO_LAB=$a "$root/lab/lab.sh" pc env ANSIBLE_HOME="$work/ansible" \
  ANSIBLE_LOCAL_TEMP="$work/ansible/tmp" ANSIBLE_REMOTE_TEMP="$work/ansible/tmp" ANSIBLE_NOCOLOR=1 ANSIBLE_PIPELINING=1 \
  ansible-playbook -i lab.ini -e images_from="$work/images" -e reports_dir="$work/reports" \
  "$root/docs/fleet-sites.yml" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "ansible-playbook ended with exit code 0"
# Each site's own images folder.
[ -f "$work/ruvo-images-$a/site.web" ] && [ -f "$work/ruvo-images-$b/site.web" ] || fail "no images folder per site"
report() { # SITE KEY: one value of a gathered report
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$work/reports/$1.json" "$2"
}
[ "$(report "$a" exitCode)" = 0 ] || fail "site A's report: exit code $(report "$a" exitCode)"
[ "$(report "$a" upgraded)" = 1 ] || fail "site A's report: upgraded $(report "$a" upgraded)"
[ "$(report "$b" exitCode)" = 1 ] || fail "site B's report: exit code $(report "$b" exitCode)"
[ "$(report "$b" absent)" = 1 ] || fail "site B's report: absent $(report "$b" absent)"
[ "$(report "$b" upgraded)" = 1 ] || fail "site B's report: upgraded $(report "$b" upgraded)"
grep -Eq "^$a +: .*failed=0" <<<"$out" || fail "site A's host failed"
grep -Eq "^$b +: .*failed=1" <<<"$out" || fail "site B's host did not fail"
grep -q "Summary: 1 upgraded, 0 skipped, 0 failed, 1 absent" <<<"$out" || fail "site B's summary is not the failure's message"
echo "$out" | grep -E '^(PLAY RECAP|sa|sb)'
exit 0
