#!/usr/bin/env bash
# Builds and runs every test twice: as shipped (g++), then under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, with the fuzz targets built from the same objects);
# makes the Debian packages from the build as shipped and tests them installed on this machine;
# cross-builds the Windows program and runs its tests under Wine; runs the page workers' tests
# under ThreadSanitizer and the fuzz targets briefly. Build folders: build/, build-win/,
# build-asan/, build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
jobs=$(nproc 2>/dev/null || echo 2)

build() {
  configure_build "$@"
  cmake --build "$1" -j "$jobs"
}
# The test programs run as a few shards, which wait on the simulated printer and pcscd more
# than they compute: twice as many at once as there are cores.
tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$1" --output-on-failure -j $((jobs * 2)) --timeout 300
}

# A test run spends most of its time waiting on the simulated printer, pcscd and time-outs, and
# leaves the cores idle: it runs beside the next build, its output kept until it is asked for.
# Each phase's header says when it starts, so a slow phase shows in the log.
phase() {
  printf '== %s (at %d:%02d)\n' "$*" $((SECONDS / 60)) $((SECONDS % 60))
}

declare -A pids
logs=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$logs"' EXIT
beside() {
  local name=$1; shift
  "$@" >"$logs/$name" 2>&1 &
  pids[$name]=$!
}
finish() {
  local status=0
  wait "${pids[$1]}" || status=$?
  cat "$logs/$1"
  if [ "$status" -ne 0 ]; then echo "test: $1 failed" >&2; fi
  return "$status"
}

cc=$(command -v clang-14 || command -v clang || true)
cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "test: clang is missing (bash scripts/install-deps.sh installs it)" >&2
  exit 1
fi

# The sanitizer build (clang, the faster compiler here) compiles each file of the program and its
# tools on its own, so such a file that misses an include fails there. Everything else compiles
# in batches of 8 files (a unity build), about half the time, and fails where file-local names
# of a batch clash: the build as shipped (g++), and the test code in both builds. (The
# command-line tool's files are always compiled together: see src/cli.) The benchmarks are
# built where they run, by scripts/bench.sh. The build as shipped has the Debian packages' flags,
# so the packages are made from it as it is, beside the next build (scripts/package.sh): they
# install, run and purge on this machine, which CI throws away.
phase "build as shipped"
mapfile -t deb_flags < <(package_flags)
build build "${deb_flags[@]}" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 -DHALVEX_BUILD_BENCH=OFF
beside shipped tests build
beside package bash -c "bash scripts/package.sh --from build && bash scripts/package.sh --test build"

# clang compiles the sanitizer build in about half the time g++ takes, and its coverage
# instrumentation lets the fuzz targets link from the same objects instead of a build of their
# own.
phase "build under AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
build build-asan -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DHALVEX_SANITIZE=ON -DHALVEX_FUZZ=ON \
  -DHALVEX_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=OFF -DHALVEX_UNITY_TESTS=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
phase "tests as shipped"
finish shipped
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
beside sanitized tests build-asan
# The fuzz targets run for a fixed time each, a few seconds over their corpora.
beside fuzz env FUZZ_BUILD=build-asan FUZZ_SECONDS="${FUZZ_SECONDS:-3}" scripts/fuzz.sh

phase "Windows build (mingw-w64)"
HALVEX_HOST_BUILD=build scripts/windows.sh build
beside windows scripts/windows.sh test
phase "the page workers' tests under ThreadSanitizer"
HALVEX_HOST_BUILD=build scripts/tsan.sh
phase "Windows tests under wine64"
finish windows
phase "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
finish sanitized
phase "fuzz targets"
finish fuzz
phase "the Debian packages"
finish package
phase "every test passed"
