#!/usr/bin/env bash
# Installs what is missing, builds the tool and runs it: against a printer when one is
# attached, else against the simulated printer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_BENCH=OFF >/dev/null
cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)" --target halvex-fix
fix=build-run/src/cli/halvex-fix
if "$fix" list 2>/dev/null | grep -q active; then
  echo "== A printer is attached: halvex-fix info"
  exec "$fix" info "$@"
fi
echo "== No printer attached: halvex-fix --simulate info (the simulated printer)"
exec "$fix" --simulate info "$@"
