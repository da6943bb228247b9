#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds and tests with, and packages itself with
# (debhelper, help2man; lintian, appstream, man-db and bash-completion check the packages);
# skips what is there.
set -euo pipefail
packages=(cmake ninja-build make g++ pkg-config git
          libgtest-dev libgmock-dev libbenchmark-dev
          zlib1g-dev libminizip-dev libcli11-dev nlohmann-json3-dev libpcsclite-dev pcscd vsmartcard-vpcd
          clang-14 libclang-rt-14-dev googletest g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
          qt6-base-dev xvfb xauth fonts-wqy-microhei
          debhelper help2man lintian appstream man-db bash-completion chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
