#!/usr/bin/env bash
# The bash completions in data/completion, loaded as bash-completion loads them:
# files by extension after the image options, the words some options take, and
# option names that match what each program's --help lists.
#   completion_test.sh SOURCE_DIR PROGRAM_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
program_dir=$(cd "$2" && pwd)
completions=$source_dir/data/completion

helpers=/usr/share/bash-completion/bash_completion
[ -r "$helpers" ] || { echo "FAILED: $helpers is missing (package bash-completion; scripts/deps.sh installs it)"; exit 1; }
# shellcheck source=/dev/null
source "$helpers"
for file in "$completions"/*; do
  # shellcheck source=/dev/null
  source "$file"
done

# Outside a completion run, bash refuses compopt; the options it sets are not under test.
compopt() { :; }

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Prints the words offered for LINE with the cursor at its end, sorted, on one
# line. The line is cut into words as bash cuts it: at blanks, and "=" is a word
# of its own.
offered() {
  local line=$1
  local -a words
  read -r -a words <<<"${line//=/ = }"
  [[ $line == *' ' ]] && words+=("")
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMPREPLY=()
  local registration function
  registration=$(complete -p "${words[0]}" 2>/dev/null) || { echo "(no completion for ${words[0]})"; return; }
  function=$(sed -E 's/.* -F ([^ ]+) .*/\1/' <<<"$registration")
  "$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch fw.bin FW2.BIN site.web dev.bi2 notes.txt report.json site.inc hall1.csv
mkdir images

# Line typed so far | the words offered.
cases=(
  "reflasher -B |FW2.BIN fw.bin images"
  "reflasher -W |images site.web"
  "reflasher -B2 |dev.bi2 images"
  "reflasher -IP |"
  "reflasher -IP 192.168.16.100 -D|-DebugMsg"
  "reflasher -B fw.bin -B|-B -B2"
  "reflasher -p|-platform"
  "ruvo-fleet --bin |FW2.BIN fw.bin images"
  "ruvo-fleet --web |images site.web"
  "ruvo-fleet --bi2 |dev.bi2 images"
  "ruvo-fleet --report |images report.json"
  "ruvo-fleet --parallel |"
  "ruvo-fleet --scan --al|--allow-downgrade --allow-empty-web"
  "reflasher -IP 192.168.16.100 -A|-AllowEmptyWeb"
  "ruvo-image |--help --version inc info pack unpack"
  "ruvo-image i|inc info"
  "ruvo-image info |FW2.BIN dev.bi2 fw.bin images site.web"
  "ruvo-image pack |images"
  "ruvo-image pack images -o |images site.web"
  "ruvo-image pack images --|--fat24 --output"
  "ruvo-image unpack |images site.web"
  "ruvo-image unpack site.web -o |images"
  "ruvo-image inc site.web --output |images site.inc"
  "ruvo-module --type |box db db-reduced"
  "ruvo-module --uart |echo silent"
  "ruvo-module --fault la|late="
  "ruvo-module --fault=re|readback= refuse refuse= reorder"
  "ruvo-module --hw |none"
  "ruvo-module --flash-ms |"
  "ruvo-module --no-m|--no-manage-addresses"
  "ruvo-config |--help --version apply get list set"
  "ruvo-config get 192.168.16.100 -o |images report.json"
  "ruvo-config set 192.168.16.100 |images report.json"
  "ruvo-config apply plant.json --per-module |hall1.csv images"
  "ruvo-config apply plant.json --report |images report.json"
  "ruvo-config list --j|--json"
  "setbench -|--help --version -platform -style"
  "setbench -style |"
  "ruvo-sample-images |images"
  "ruvo-sample-images --v|--version"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=${case#*|}
  got=$(offered "$line")
  [ "$got" = "$want" ] || fail "'$line': offered '$got', expected '$want'"
done

# Every option a completion offers is one its program's --help lists, and every
# option --help lists at the start of a line is offered (-h is --help's alias).
options_in() { grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]//' | sort -u; }
extra_lines=("ruvo-image pack -" "ruvo-config list -" "ruvo-config get -" "ruvo-config set -" "ruvo-config apply -")
for file in "$completions"/*; do
  program=$(basename "$file")
  [ -x "$program_dir/$program" ] || { fail "$program: no program $program_dir/$program"; continue; }
  help=$("$program_dir/$program" --help) || fail "$program --help failed"
  listed=$(options_in <<<"$help")
  listed_first=$(grep -E '^[[:space:]]+-' <<<"$help" | options_in | grep -vx -- '-h')
  lines=("$program -")
  for extra in "${extra_lines[@]}"; do
    [[ $extra == "$program "* ]] && lines+=("$extra")
  done
  offers=$(for line in "${lines[@]}"; do offered "$line"; done | tr ' ' '\n' | sort -u)
  unknown=$(comm -23 <(echo "$offers") <(echo "$listed") | paste -sd ' ')
  missing=$(comm -13 <(echo "$offers") <(echo "$listed_first") | paste -sd ' ')
  [ -z "$unknown" ] || fail "$program: the completion offers options --help does not list: $unknown"
  [ -z "$missing" ] || fail "$program: --help lists options the completion does not offer: $missing"
done

[ "$failures" -eq 0 ] || exit 1
echo "completions: ${#cases[@]} lines completed, options of $(ls "$completions" | wc -l) programs compared"
