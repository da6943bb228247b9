#!/usr/bin/env bash
# Installs what is missing, builds the tools and runs one: the desktop program halvex-fixtool
# when a display is available (DISPLAY or WAYLAND_DISPLAY set), else the command-line tool's
# information read. Both use the attached printer, or the simulated printer when none is attached.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build_dir.sh
configure_build build-run -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_BENCH=OFF -DHALVEX_BUILD_GUI=ON
cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)" --target halvex-fix halvex-fixtool
fix=build-run/src/cli/halvex-fix
fixtool=build-run/src/ui/halvex-fixtool

printer=(--simulate)
what="the simulated printer"
if "$fix" list 2>/dev/null | grep -qE " active$"; then
  printer=()
  what="the attached printer"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "== A display is available: halvex-fixtool ${printer[*]:-} ($what)"
  exec "$fixtool" ${printer[@]+"${printer[@]}"} "$@"
fi
echo "== No display (neither DISPLAY nor WAYLAND_DISPLAY is set): halvex-fix ${printer[*]:-} info ($what)"
exec "$fix" ${printer[@]+"${printer[@]}"} info "$@"
