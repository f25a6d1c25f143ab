#!/usr/bin/env bash
# Configures and builds into build/ (g++): the programs with their tests and
# benchmarks, or with --programs the programs alone; with --fuzz also the fuzz
# targets into build-fuzz/ (clang with sanitizers).
#   scripts/build.sh [--programs | --fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
tests=ON
case "${1:-}" in
  "" | --fuzz) ;;
  --programs) tests=OFF ;;
  *) echo "usage: scripts/build.sh [--programs | --fuzz]" >&2; exit 2 ;;
esac
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_TESTS=$tests >/dev/null
cmake --build build -j "$jobs"
if [ "${1:-}" = "--fuzz" ]; then
  cmake -S . -B build-fuzz -G Ninja -DRUVO_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j "$jobs"
fi
