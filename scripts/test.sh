#!/usr/bin/env bash
# Builds and runs every test twice: as shipped (g++), then under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, with the fuzz targets built from the same objects);
# cross-builds the Windows program and runs its tests under Wine; runs the page workers' tests
# under ThreadSanitizer and the fuzz targets briefly. Build folders: build/, build-win/,
# build-asan/, build-tsan/.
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
# The test code (not the program) is compiled in batches of a folder's files (a unity build):
# about a third less compile time. The sanitizer build compiles every file on its own, so a
# missing include or a clash of file-local names still fails the command.
echo "== tests as shipped"
run build -DHALVEX_UNITY_TESTS=ON
echo "== Windows build (mingw-w64) and its tests under wine64"
HALVEX_HOST_BUILD=build scripts/windows.sh
# clang compiles this build in about half the time g++ takes, and its coverage instrumentation
# lets the fuzz targets link from the same objects instead of a build of their own.
cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "test: clang is missing (bash scripts/install-deps.sh installs it)" >&2
  exit 1
fi
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run build-asan -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DHALVEX_SANITIZE=ON -DHALVEX_FUZZ=ON \
  -DHALVEX_BUILD_BENCH=OFF
echo "== the page workers' tests under ThreadSanitizer" && scripts/tsan.sh
echo "== fuzz targets, a few seconds each over their corpora"
FUZZ_BUILD=build-asan FUZZ_SECONDS=${FUZZ_SECONDS:-3} scripts/fuzz.sh
