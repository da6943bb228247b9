#!/usr/bin/env bash
# The Debian packages halvex-fix and halvex-fixtool.
#   bash scripts/package.sh             installs what is missing, builds build-deb/ with the
#                                       packages' flags and makes the packages in build-deb/packages/
#   bash scripts/package.sh --from DIR  makes them from the build folder DIR as it is (configured
#                                       with package_flags, as the test command's build/ is), in
#                                       DIR/packages/
#   bash scripts/package.sh --test DIR  checks DIR/packages/ (as root, on a machine it may change):
#                                       lintian, install with apt, run, purge, nothing left
# `dpkg-buildpackage -b -us -uc` in the repository makes the same packages from the sources alone,
# in the folder above it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/build_dir.sh

# Runs dpkg-buildpackage on a copy of debian/ alone, which packages DIR's build (HALVEX_PREBUILT),
# so the packages and dpkg's other files land in DIR/packages/.
package_from() {
  local dir
  dir=$(realpath "$1")
  rm -rf "$dir/packages"
  mkdir -p "$dir/packages/source"
  cp -RL debian "$dir/packages/source/"
  (cd "$dir/packages/source" && HALVEX_PREBUILT=$dir DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }noautodbgsym" \
    dpkg-buildpackage -b -us -uc)
  rm -rf "$dir/packages/source"
  ls "$dir"/packages/*.deb
}

case ${1:-} in
  --from) package_from "$2" ;;
  --test) exec bash scripts/package_test.sh "$2/packages" ;;
  "")
    bash scripts/install-deps.sh
    mapfile -t flags < <(package_flags)
    configure_build build-deb "${flags[@]}" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 \
      -DHALVEX_BUILD_TESTS=OFF -DHALVEX_BUILD_BENCH=OFF
    cmake --build build-deb -j "$(nproc 2>/dev/null || echo 2)"
    package_from build-deb ;;
  *) echo "usage: package.sh [--from DIR | --test DIR]" >&2; exit 2 ;;
esac
