#!/usr/bin/env bash
# Builds and runs every test twice: as shipped, then under AddressSanitizer and
# UndefinedBehaviorSanitizer. Build folders: build/ and build-asan/.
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
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build-asan -DHALVEX_SANITIZE=ON -DHALVEX_BUILD_BENCH=OFF
echo "== the page workers' tests under ThreadSanitizer" && scripts/tsan.sh
echo "== fuzz targets, a few seconds each over their corpora (clang; skipped without it)"
FUZZ_SECONDS=${FUZZ_SECONDS:-3} scripts/fuzz.sh
