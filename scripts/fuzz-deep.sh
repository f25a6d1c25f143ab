#!/usr/bin/env bash
# Long fuzz runs, outside the test suite: every fuzz target (or those named) runs
# to a number of inputs, a few at a time, each from a copy of its seed corpus.
# Prints per target: inputs run, time, coverage at start and end, and findings
# (crash, leak, timeout or out-of-memory inputs, kept in the output folder).
#
#   scripts/fuzz-deep.sh [-n RUNS] [-j JOBS] [-t SECONDS] [-o DIR] [TARGET...]
#     -n RUNS     inputs per target (10000000)
#     -j JOBS     targets at a time (2)
#     -t SECONDS  stop a target after this long even if RUNS are not reached (none)
#     -o DIR      logs and findings (a new folder under /tmp)
#
# Exit status: 0 without findings, 1 with findings, 2 for a bad command line.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=10000000
jobs=2
seconds=0
out=""
usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while getopts "n:j:t:o:h" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    t) seconds=$OPTARG ;;
    o) out=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
for n in "$runs" "$jobs" "$seconds"; do
  [[ $n =~ ^[0-9]+$ ]] || usage
done
[ "$jobs" -ge 1 ] || usage

seeds=tests/fuzz/corpus
bin=build-fuzz/bin
if [ ! -d "$bin" ] || [ -z "$(ls "$bin"/fuzz_* 2>/dev/null)" ]; then
  echo "building the fuzz targets into build-fuzz/ ..." >&2
  cmake -S . -B build-fuzz -G Ninja -DRUVO_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ >/dev/null \
    && nice -n 10 cmake --build build-fuzz -j "$(nproc)" >/dev/null || { echo "fuzz build failed" >&2; exit 1; }
fi

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(ls "$bin" | grep '^fuzz_' | sort)
fi
for t in "${targets[@]}"; do
  [ -x "$bin/$t" ] || { echo "no fuzz target $t in $bin" >&2; exit 2; }
done

out=${out:-$(mktemp -d /tmp/ruvo-fuzz-deep.XXXXXX)}
mkdir -p "$out"

# One target: a copy of its seeds as the working corpus, so the repository is not written.
run_one() {
  local t=$1 dir=$out/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  [ -d "$seeds/$t" ] && cp -r "$seeds/$t/." "$dir/corpus/"
  local limit=()
  [ "$seconds" -gt 0 ] && limit=(-max_total_time="$seconds")
  local start end
  start=$(date +%s)
  nice -n 10 "$bin/$t" -runs="$runs" "${limit[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/findings/" "$dir/corpus" >"$dir/log" 2>&1
  echo $? >"$dir/rc"
  end=$(date +%s)
  echo $((end - start)) >"$dir/seconds"
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

found=0
printf '%-24s %12s %8s %10s %8s %s\n' target runs seconds cov-start cov-end findings
for t in "${targets[@]}"; do
  dir=$out/$t
  log=$dir/log
  executed=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  cov_start=$(grep -o 'INITED cov: [0-9]*' "$log" | head -1 | awk '{print $3}')
  cov_end=$(grep -o ' cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  findings=$(find "$dir/findings" -type f | wc -l)
  rc=$(cat "$dir/rc")
  note=$findings
  if [ "$findings" -gt 0 ] || [ "$rc" -ne 0 ]; then
    found=1
    note="$findings (exit $rc, see $dir)"
  fi
  printf '%-24s %12s %8s %10s %8s %s\n' "$t" "${executed:-?}" "$(cat "$dir/seconds")" "${cov_start:-?}" \
    "${cov_end:-?}" "$note"
done
echo "logs and findings: $out"
exit $found
