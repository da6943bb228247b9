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
