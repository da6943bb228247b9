#!/usr/bin/env bash
# The Windows build: cross-builds the core libraries, the simulator, halvex-fix.exe and the
# Windows tests with mingw-w64 into build-win/, and runs the tests under wine64, which also
# compare halvex-fix.exe with the Linux halvex-fix. The build-time tools and the Linux
# halvex-fix come from the host build folder (HALVEX_HOST_BUILD, default build/), which is
# configured when missing. Without mingw-w64 or wine64 it says so and fails.
# `windows.sh build` only builds, `windows.sh test` only runs the tests of that build.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
jobs=$(nproc 2>/dev/null || echo 2)
step=${1:-all}
case $step in
  all|build|test) ;;
  *) echo "usage: scripts/windows.sh [build|test]" >&2; exit 2 ;;
esac

for tool in x86_64-w64-mingw32-g++-posix wine64; do
  if ! command -v "$tool" >/dev/null && [ ! -x "/usr/lib/wine/$tool" ]; then
    echo "windows: $tool is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

if [ "$step" != test ]; then
  host=${HALVEX_HOST_BUILD:-build}
  build_host_tools "$host" halvex-fix
  # Release without debug information: the Windows build is tested here, not debugged. The
  # files the Linux builds compile too go in batches of 8 (a unity build), and so does the test
  # code; the Windows-only files of the program are compiled each on its own.
  configure_build build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DHALVEX_HOST_BUILD="$PWD/$host" -DHALVEX_BUILD_GUI=OFF -DHALVEX_BUILD_BENCH=OFF -DHALVEX_FUZZ=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
  cmake --build build-win -j "$jobs" --target halvex-fix halvex_tests_windows
fi

if [ "$step" != build ]; then
  # A Wine prefix of our own, made once; no debug chatter, no prompts for Wine's add-ons.
  export WINEPREFIX="$PWD/build-win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  ctest --test-dir build-win --output-on-failure --timeout 300
fi
