#!/usr/bin/env bash
# Builds the page workers' tests with ThreadSanitizer in build-tsan/ (-O0 -g1; no desktop
# program, no benchmarks, no fuzz targets; the build-time tools and the simulator daemon come
# from the host build folder, HALVEX_HOST_BUILD, default build/) and runs them: the Qt-free
# page workflows whose long jobs run on a worker (magnetic batch, ADF test, contact
# calibration) driven through a page interface that runs each job on a thread of its own while
# the page's thread polls, refuses a second operation and presses Stop
# (tests/pages/worker_threads_test.cpp), and the page base's worker tests and the workflows
# with a worker (run in order there).
#
# Not run here: the Qt view's worker tests (tests/ui, QtPageUi). Debian's Qt is not built with
# ThreadSanitizer, and Qt hands a job's end to the page's thread through its own event queue
# and futex-based locks, which ThreadSanitizer cannot see: every hand-over from the worker to
# the page's thread would be reported as a race in our own code, not inside Qt, so
# suppressions for reports inside the Qt libraries would not make the run clean, and
# suppressing reports in our own code would hide real races. The same hand-over (job on its
# thread, done on the page's thread, boxes and results from the job's thread) is what
# worker_threads_test.cpp exercises without Qt.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh
dir=build-tsan
# clang when it is there (it builds this in about two thirds of g++'s time), all in batches of 8
# files: the test command's sanitizer build compiles each of the program's files on its own.
compilers=()
if cxx=$(command -v clang++-14 || command -v clang++); then
  compilers=(-DCMAKE_C_COMPILER="$(command -v clang-14 || command -v clang)" -DCMAKE_CXX_COMPILER="$cxx")
fi
host=${HALVEX_HOST_BUILD:-build}
build_host_tools "$host"
configure_build "$dir" "${compilers[@]}" -DHALVEX_HOST_BUILD="$PWD/$host" -DHALVEX_TSAN=ON -DHALVEX_BUILD_GUI=OFF -DHALVEX_BUILD_BENCH=OFF \
  -DHALVEX_FUZZ=OFF -DHALVEX_SANITIZE=OFF -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
cmake --build "$dir" -j "${TSAN_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target halvex_tests_workers
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
"$dir/tests/pages/halvex_tests_workers" --gtest_brief=1 \
  --gtest_filter='*WorkerThreads.*:*PromptTest.Worker*:*MagBatch*:*ModuleAdf*:*ContactCalibration*:*CalibratePageTest.Contact*:*CalibratePageTest.TestChart*'
