#!/usr/bin/env bash
# The README's many-sites play: the README shows docs/fleet-sites.yml word for
# word, and the play passes Ansible's syntax check. Nothing is contacted.
# Skipped (77) where ansible-playbook is not installed.
set -uo pipefail
root=$1
play=$root/docs/fleet-sites.yml
shown=$(awk '/^## Upgrading many sites/ { s = 1 } s && /^```yaml/ { p = 1; next } p && /^```/ { exit } p' "$root/README.md")
if [ "$shown" != "$(cat "$play")" ]; then
  echo "FAILED: the play in the README differs from docs/fleet-sites.yml"
  diff <(echo "$shown") "$play"
  exit 1
fi
command -v ansible-playbook >/dev/null || { echo "ansible-playbook is not installed"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '[ruvo_sites]\nsite-a\n' >"$tmp/sites.ini"
ANSIBLE_HOME=$tmp ANSIBLE_LOCAL_TEMP=$tmp/local ansible-playbook -i "$tmp/sites.ini" --syntax-check "$play"
