#!/usr/bin/env bash
# The Windows build: cross-builds the core libraries, the simulator, halvex-fix.exe and the
# Windows tests with mingw-w64 into build-win/, and runs the tests under wine64, which also
# compare halvex-fix.exe with the Linux halvex-fix. The build-time tools and the Linux
# halvex-fix come from the host build folder (HALVEX_HOST_BUILD, default build/), which is
# configured when missing. Without mingw-w64 or wine64 it says so and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
jobs=$(nproc 2>/dev/null || echo 2)

for tool in x86_64-w64-mingw32-g++-posix wine64; do
  if ! command -v "$tool" >/dev/null && [ ! -x "/usr/lib/wine/$tool" ]; then
    echo "windows: $tool is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

host=${HALVEX_HOST_BUILD:-build}
if [ ! -f "$host/CMakeCache.txt" ]; then
  configure_build "$host" -DHALVEX_BUILD_GUI=OFF -DHALVEX_BUILD_BENCH=OFF -DHALVEX_BUILD_TESTS=OFF
fi
cmake --build "$host" -j "$jobs" --target halvex-embed halvex-chartgen halvex-heatgen halvex-langconv halvex-fix

# Release without debug information: the Windows build is tested here, not debugged.
configure_build build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DHALVEX_HOST_BUILD="$PWD/$host" -DHALVEX_BUILD_GUI=OFF -DHALVEX_BUILD_BENCH=OFF -DHALVEX_FUZZ=OFF
cmake --build build-win -j "$jobs" --target halvex-fix halvex_tests_windows

# A Wine prefix of our own, made once; no debug chatter, no prompts for Wine's add-ons.
export WINEPREFIX="$PWD/build-win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
ctest --test-dir build-win --output-on-failure --timeout 300
