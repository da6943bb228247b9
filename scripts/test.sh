#!/usr/bin/env bash
# Builds and runs every test twice: as shipped, then under AddressSanitizer and
# UndefinedBehaviorSanitizer; cross-builds the Windows program and runs its tests under Wine;
# runs the fuzz targets briefly. Build folders: build/, build-win/, build-asan/, build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
jobs=$(nproc 2>/dev/null || echo 2)
run() {
  local dir=$1; shift
  configure_build "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}
echo "== tests as shipped"
run build
echo "== Windows build (mingw-w64) and its tests under wine64"
HALVEX_HOST_BUILD=build scripts/windows.sh
# A unity build (files compiled in batches of 8): about a third less compile time. It cannot
# hide a missing include or a clash of names here, since the builds before compile every file
# on its own and the batches would not compile with a clash.
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build-asan -DHALVEX_SANITIZE=ON -DHALVEX_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
echo "== the page workers' tests under ThreadSanitizer" && scripts/tsan.sh
echo "== fuzz targets, a few seconds each over their corpora (clang; skipped without it)"
FUZZ_SECONDS=${FUZZ_SECONDS:-3} scripts/fuzz.sh
