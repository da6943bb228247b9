#!/usr/bin/env bash
# Builds the benchmarks (bench/) with the flags of the program as shipped, in build-bench/, and
# runs them: all of them, or the one named (foundation, sim, charts, chart_upload, mag, module).
# Other arguments go to each program: scripts/bench.sh mag --benchmark_filter=Batch
# The test command does not build the benchmarks: they measure, they test nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh

names=()
for dir in bench/*/; do names+=("$(basename "$dir")"); done
if [ $# -gt 0 ] && [ -d "bench/$1" ]; then
  names=("$1"); shift
elif [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  echo "bench: no benchmark named $1 (there are: ${names[*]})" >&2
  exit 2
fi

configure_build build-bench -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_GUI=OFF -DHALVEX_BUILD_BENCH=ON
targets=()
for name in "${names[@]}"; do targets+=("bench_$name"); done
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"
for name in "${names[@]}"; do
  echo "== bench_$name"
  "build-bench/bench/$name/bench_$name" "$@"
done
