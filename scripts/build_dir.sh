# Sourced by the build scripts: configure_build DIR [cmake options...] configures DIR with
# Ninja, starting afresh when DIR was made by another generator or C++ compiler.
configure_build() {
  local dir=$1; shift
  local cache=$dir/CMakeCache.txt arg
  if [ -f "$cache" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; then
    rm -rf "$dir"
  fi
  for arg in "$@"; do
    case $arg in
      -DCMAKE_CXX_COMPILER=*)
        if [ -f "$cache" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=${arg#*=}" "$cache"; then rm -rf "$dir"; fi ;;
    esac
  done
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build_host_tools DIR [targets...]: builds in DIR (configured when missing) the build-time
# tools and the simulator daemon, which the cross build and the ThreadSanitizer build take from
# there instead of building their own, and any other targets named.
build_host_tools() {
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    configure_build "$dir" -DHALVEX_BUILD_GUI=OFF -DHALVEX_BUILD_BENCH=OFF -DHALVEX_BUILD_TESTS=OFF
  fi
  cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" \
    --target halvex-embed halvex-chartgen halvex-heatgen halvex-langconv halvex-printer-sim "$@"
}

# package_flags: the CMake options that give a build the Debian packages' compiler and linker
# flags (debian/rules print-buildflags: optimised, hardened), one a line, so the packages can be
# made from that build as it is (scripts/package.sh --from).
package_flags() {
  local CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
  eval "$(make -s -f debian/rules print-buildflags | grep -E '^export (C|CXX|CPP|LD)FLAGS=')"
  printf '%s\n' "-DCMAKE_C_FLAGS=$CFLAGS $CPPFLAGS" "-DCMAKE_CXX_FLAGS=$CXXFLAGS $CPPFLAGS" \
    "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" "-DCMAKE_SHARED_LINKER_FLAGS=$LDFLAGS"
}
