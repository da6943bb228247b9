#!/usr/bin/env bash
# Takes the README's screenshots: halvex-fixtool in a real X window under Xvfb, against a
# simulated G250, opened on each tab that has its page and saved after that page's first
# printer reads, in English and Chinese Simplified: docs/<page>-en.png, docs/<page>-zh-CN.png.
# BUILD_DIR names the build folder (default build-run; configured here when it does not exist
# yet).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${BUILD_DIR:-build-run}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_BENCH=OFF \
        -DHALVEX_BUILD_GUI=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target halvex-fixtool halvex-fix halvex-printer-sim
fc-list :lang=zh | grep -q . || echo "screenshots: warning: no Chinese font is installed (fonts-wqy-microhei)" >&2

# A scratch home, so the user's stored language and logs stay as they are.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM  # a real X window on the virtual display
mkdir -p docs
# The tabs that have their page, as tab number and picture name; a new page adds its line.
tabs=(
  "0 info"
  "1 calibrate"
  "2 module"
  "3 other"
  "5 retransfer"
)
for entry in "${tabs[@]}"; do
  read -r tab name <<<"$entry"
  for lang in en zh-CN; do
    xvfb-run -a -s "-screen 0 1280x1024x24" \
      "$build/src/ui/halvex-fixtool" --simulate=G250 --lang "$lang" --tab "$tab" --screenshot "docs/$name-$lang.png"
    echo "screenshots: docs/$name-$lang.png"
  done
done

# The comparison of a settings file with the printer: saved from a G250 whose offsets, contact
# station bit and head voltage had been changed, compared with one as it comes. Both programs
# run in the scratch folder, so the picture names the file as a technician would.
changed="$scratch/changed-g250.json"
echo '{"model": "G250", "calibration": {"userOffsets": [2, 1, 0, 73, 0], "optionWord": 129, "dac": 117}}' >"$changed"
repo=$PWD bin=$(cd "$build" && pwd)
(cd "$scratch" && "$bin/src/cli/halvex-fix" --simulate=G250 --scenario "$changed" \
   settings save --force before-repair.json >/dev/null)
for lang in en zh-CN; do
  (cd "$scratch" && xvfb-run -a -s "-screen 0 1280x1024x24" \
     "$bin/src/ui/halvex-fixtool" --simulate=G250 --lang "$lang" --compare before-repair.json \
     --screenshot "$repo/docs/settings-compare-$lang.png")
  echo "screenshots: docs/settings-compare-$lang.png"
done

# The status bar with two printers attached: the simulator daemon serves two G250s, which the
# window finds through its fake sysfs tree and offers in the status bar's drop-down.
sim_root="$scratch/sim"
"$bin/src/sim/halvex-printer-sim" --model G250 --count 2 --root "$sim_root" >"$scratch/sim.env" 2>/dev/null &
sim_pid=$!
for _ in $(seq 50); do grep -q HALVEX_DEV_ROOT "$scratch/sim.env" && break; sleep 0.1; done
(export HALVEX_SYSFS_ROOT="$sim_root/sys" HALVEX_DEV_ROOT="$sim_root/dev" HALVEX_LOCK_DIR="$sim_root/locks"
 xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/src/ui/halvex-fixtool" --lang en --screenshot docs/status-bar-en.png)
kill "$sim_pid"
wait "$sim_pid" || true
echo "screenshots: docs/status-bar-en.png"
