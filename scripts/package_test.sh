#!/usr/bin/env bash
# package_test.sh DIR (scripts/package.sh --test): checks the packages scripts/package.sh made
# in DIR as a technician gets them. lintian finds nothing (beyond debian/*.lintian-overrides),
# apt installs them on this machine, the programs run from /usr/bin and print the package's
# version, their manual pages, metadata and completion are found where the system looks, the
# manual's examples run, and purging the packages leaves nothing of theirs. It changes the
# machine (as root, or through sudo): CI's is thrown away after the run.
set -euo pipefail
dir=$(realpath "$1")
packages=(halvex-fix halvex-fixtool)
debs=("$dir"/halvex-fix_*.deb "$dir"/halvex-fixtool_*.deb)
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "package test: $*" >&2
  exit 1
}
step() { echo "-- $* (at ${SECONDS}s)"; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# A scratch home, so no run leaves a log or setting in the user's, and lock folder, so no run
# waits on the tests running beside this one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_STATE_HOME="$scratch/state" \
  XDG_RUNTIME_DIR="$scratch/run" HALVEX_LOCK_DIR="$scratch/locks"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_DATA_HOME BASH_COMPLETION_USER_DIR  # the completion is looked up in the system's folders

for p in "${packages[@]}"; do
  if installed "$p"; then fail "$p is installed here already: the test installs and purges its own (apt-get purge ${packages[*]})"; fi
done

step "lintian"
status=0
lintian --fail-on error,warning --info "$dir"/*.changes >"$scratch/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges" "$scratch/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings"

step "apt-get install"
$SUDO apt-get install -y -q -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; fail "apt-get install failed"; }
# From here on the packages are on the machine: purge them however the checks end.
trap '$SUDO apt-get purge -y -q -o DPkg::Lock::Timeout=300 "${packages[@]}" >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

step "the installed programs"
[ "$(command -v halvex-fix)" = /usr/bin/halvex-fix ] || fail "halvex-fix is not /usr/bin/halvex-fix"
/usr/bin/halvex-fix --simulate info >"$scratch/info.txt" || fail "halvex-fix --simulate info failed"
grep -q "^Model: " "$scratch/info.txt" || fail "halvex-fix --simulate info shows no model: $(cat "$scratch/info.txt")"
for p in "${packages[@]}"; do
  expected="$p $(dpkg-query -W -f='${Version}' "$p")"
  actual=$(env -u DISPLAY -u WAYLAND_DISPLAY "/usr/bin/$p" --version)
  [ "$actual" = "$expected" ] || fail "$p --version printed \"$actual\", not \"$expected\""
  [ "$(man -w "$p")" = "/usr/share/man/man1/$p.1.gz" ] || fail "man -w $p: $(man -w "$p" 2>&1)"
done
appstreamcli validate --no-net /usr/share/metainfo/com.halvex.*.metainfo.xml ||
  fail "the AppStream metadata does not validate"
[ -f /lib/udev/rules.d/70-halvex-printers.rules ] || fail "no udev rule in /lib/udev/rules.d"
# Nothing installed names the repository or build folder it was made in.
source_root=$(cd "$(dirname "$0")/.." && pwd)
for p in "${packages[@]}"; do
  dpkg -L "$p" | while IFS= read -r path; do
    if [ -f "$path" ] && zgrep -qF "$source_root" "$path"; then fail "$path names $source_root"; fi
  done
done

# The manual's examples on the simulated printer, as a technician would type them (with its
# virtual clock, so a batch test's pauses pass at once).
step "the manual's examples"
zcat /usr/share/man/man1/halvex-fix.1.gz | sed -n '/^\.SH EXAMPLES/,/^\.SH/p' | sed 's/\\-/-/g' |
  grep -e '--simulate' >"$scratch/examples" || true
[ -s "$scratch/examples" ] || fail "the manual page has no examples on the simulated printer"
while IFS= read -r example; do
  HALVEX_SIM_VIRTUAL_CLOCK=1 sh -c "$example" </dev/null >"$scratch/example.log" 2>&1 ||
    { cat "$scratch/example.log"; fail "the manual's example failed: $example"; }
done <"$scratch/examples"

# The completion as bash-completion loads it for a terminal: the words offered for LINE, the
# cursor at its end (split as readline splits: at blanks, and "=" a word of its own).
complete_line() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    COMP_LINE=$1 COMP_POINT=${#1}
    read -ra COMP_WORDS <<<"${1//=/ = }"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _completion_loader halvex-fix
    function=$(complete -p halvex-fix | sed "s/.*-F \([^ ]*\) .*/\1/")
    "$function" halvex-fix "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"' _ "$1"
}
step "bash completion"
cases=(
  "halvex-fix cal|calibrate"
  "halvex-fix --simulate=G25|G250 G250K G250M"
  "halvex-fix --json module motor supply |back stop forward"
  "halvex-fix calibrate contact --card |cpu 4442 4428"
  "halvex-fix mag batch --c|--count"
)
for c in "${cases[@]}"; do
  line=${c%|*} want=${c#*|}
  got=$(complete_line "$line")
  [ "$got" = "$want" ] || fail "completing \"$line\" offered \"$got\", not \"$want\""
done
# Every model and language offered is one the program takes.
read -ra models <<<"$(complete_line "halvex-fix --simulate=")"
[ "${#models[@]}" -gt 1 ] || fail "no model names after --simulate="
for model in "${models[@]}"; do
  eval "model=$model"  # as the shell reads the quoted word
  /usr/bin/halvex-fix --simulate="$model" --json status >/dev/null || fail "--simulate=$model is refused"
done
for lang in $(complete_line "halvex-fix --lang "); do
  /usr/bin/halvex-fix --simulate --lang "$lang" status >/dev/null || fail "--lang $lang is refused"
done

step "halvex-fixtool --screenshot under Xvfb"
xvfb-run -a -s "-screen 0 1280x1024x24" /usr/bin/halvex-fixtool --simulate --screenshot "$scratch/window.png" ||
  fail "halvex-fixtool --simulate --screenshot failed"
[ "$(head -c 8 "$scratch/window.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "halvex-fixtool wrote no PNG picture"

step "apt-get purge"
listed=$(for deb in "${debs[@]}"; do dpkg-deb -c "$deb"; done | awk '{ sub(/^\./, "", $6); print $6 }')
$SUDO apt-get purge -y -q -o DPkg::Lock::Timeout=300 "${packages[@]}" >"$scratch/apt.log" 2>&1 ||
  { cat "$scratch/apt.log"; fail "apt-get purge failed"; }
trap 'rm -rf "$scratch"' EXIT
for p in "${packages[@]}"; do
  if dpkg-query -W "$p" >/dev/null 2>&1; then fail "dpkg still knows $p after the purge"; fi
  if compgen -G "/var/lib/dpkg/info/$p.*" >/dev/null; then fail "dpkg's files of $p are left"; fi
done
# Every file the packages held, and every folder of their own, is gone.
while IFS= read -r path; do
  [[ -d $path && $path != *halvex* ]] && continue  # a shared folder such as /usr/bin
  if [ -e "$path" ]; then fail "$path is left after the purge"; fi
done <<<"$listed"
echo "package test: passed"
