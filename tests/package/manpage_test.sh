#!/usr/bin/env bash
# The man pages as a reader gets them: each program's page (data/man/*.1.scd,
# built into MAN_DIR) has the sections a page is expected to have, one
# SYNOPSIS line per usage form of --help, every option that --help lists at the
# start of a line as a term of its OPTIONS, and groff finds nothing to warn about.
#   manpage_test.sh SOURCE_DIR PROGRAM_DIR MAN_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
program_dir=$(cd "$2" && pwd)
man_dir=$(cd "$3" && pwd)

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

sections=("NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "EXIT STATUS" "FILES" "EXAMPLES" "SEE ALSO")
# Option names in text: a dash or two and a letter, not inside a word.
options_in() { grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]//' | sort -u; }
# The lines of one section of a rendered page.
section() { awk -v name="$2" '/^[A-Z]/ { inside = ($0 == name); next } inside' <<<"$1"; }

pages=0
for source in "$source_dir"/data/man/*.1.scd; do
  program=$(basename "$source" .1.scd)
  page=$man_dir/$program.1.gz
  pages=$((pages + 1))
  [ -f "$page" ] || { fail "$program: no page $page"; continue; }
  [ -x "$program_dir/$program" ] || { fail "$program: no program $program_dir/$program"; continue; }

  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$program: groff -ww warns: $warnings"
  text=$(zcat "$page" | groff -man -Tascii -rLL=200n -P-c -P-b -P-u 2>/dev/null)

  for name in "${sections[@]}"; do
    grep -qx "$name" <<<"$text" || fail "$program: the page has no $name section"
  done
  grep -qx " *$program - .*" <<<"$(section "$text" NAME)" || fail "$program: NAME is not '$program - what it does'"

  help=$("$program_dir/$program" --help) || { fail "$program --help failed"; continue; }
  forms=$(grep -cE "^[[:space:]]*(Usage:[[:space:]]*)?$program( |$)" <<<"$help")
  lines=$(grep -cE "^[[:space:]]*$program( |$)" <<<"$(section "$text" SYNOPSIS)")
  [ "$lines" -ge "$forms" ] || fail "$program: $forms usage forms in --help, $lines lines in SYNOPSIS"

  options=$(section "$text" OPTIONS)
  for option in $(grep -E '^[[:space:]]+-' <<<"$help" | options_in); do
    grep -qE -- "(^|[ ,[|])$option([] ,|=]|$)" <<<"$options" || fail "$program: OPTIONS lacks $option (listed by --help)"
  done
done
[ "$pages" -eq 7 ] || fail "$pages man page sources, expected one for each of the seven programs"
[ "$failures" -eq 0 ] || exit 1
echo "man pages: $pages pages checked against --help and groff -ww"
