#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer + UBSan) in build-fuzz/
# and runs each over its corpus in fuzz/corpus/<target>.
#   scripts/fuzz.sh                 every target briefly (FUZZ_SECONDS each, default 5)
#   scripts/fuzz.sh --long T [S]    target T for 10 million executions (FUZZ_RUNS) or S seconds
#                                   (default 1800), whichever ends first; new inputs kept in
#                                   build-fuzz/corpus/T; findings land in build-fuzz/findings
# Without clang (CC/CXX or clang-14) it says so and does nothing.
# FUZZ_BUILD=DIR runs the targets of a build folder already made with HALVEX_FUZZ (the test
# command's sanitizer phase builds them beside the tests) instead of configuring build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh

cc=${FUZZ_CC:-$(command -v clang-14 || command -v clang || true)}
cxx=${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++ || true)}
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "fuzz: no clang found, fuzz targets skipped"
  exit 0
fi

dir=${FUZZ_BUILD:-build-fuzz}
if [ -z "${FUZZ_BUILD:-}" ]; then
  configure_build "$dir" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DHALVEX_FUZZ=ON \
    -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_BENCH=OFF -DHALVEX_BUILD_GUI=OFF -DHALVEX_SANITIZE=OFF
elif ! grep -q '^HALVEX_FUZZ:BOOL=ON$' "$dir/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz: $dir is not a build with the fuzz targets (HALVEX_FUZZ=ON)" >&2
  exit 1
fi
targets=$(sed -n 's/^ *halvex_fuzz_target(\(fuzz_[a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
# The target list is read once: grep -q on a pipe from cmake could end cmake early, which
# pipefail counts as a failure, and skip a target that is there.
known=$(cmake --build "$dir" --target help)
built=()
for t in $targets; do
  if grep -q "^$t:" <<<"$known"; then built+=("$t"); fi
done
cmake --build "$dir" -j "${FUZZ_JOBS:-2}" --target "${built[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$dir/findings"

if [ "${1:-}" = "--long" ]; then
  t=$2
  seconds=${3:-1800}
  mkdir -p "$dir/corpus/$t"
  "$dir/fuzz/$t" -max_total_time="$seconds" -runs="${FUZZ_RUNS:-10000000}" -print_final_stats=1 \
    -artifact_prefix="$dir/findings/$t-" "$dir/corpus/$t" "fuzz/corpus/$t" 2>&1 | tail -40
  exit "${PIPESTATUS[0]}"
fi

seconds=${FUZZ_SECONDS:-5}
for t in "${built[@]}"; do
  echo "== $t (${seconds}s)"
  # The corpus in the repository is only read: new inputs go to a scratch folder.
  scratch=$(mktemp -d)
  log="$dir/findings/$t.log"
  status=0
  "$dir/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$dir/findings/$t-" \
    "$scratch" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -30 "$log"
    echo "fuzz: $t failed (see $dir/findings)"
    exit "$status"
  fi
done
