#!/usr/bin/env bash
# cli-tree.sh PROGRAM OUT: the command tree of halvex-fix, read from its own --help at every level,
# as tab-separated records "PATH KIND HEAD TEXT" (PATH: the commands after the program, empty
# for the program itself; KIND: about, usage, option, positional or command). The manual page
# and the bash completion are made from it, so neither can drift from the program.
set -euo pipefail
program=$1 out=$2

# One help text as records. CLI11 writes an entry as the option or name with its type in the
# first 30 columns and the description after them; a longer head stands alone and puts the
# description on the next line, indented by 30 columns. (No description here spans lines.)
records() {
  awk -v path="$1" '
    function flush() { if (head != "") printf "%s\t%s\t%s\t%s\n", path, kind, head, text; head = "" }
    function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
    NR == 1 { printf "%s\tabout\t\t%s\n", path, $0; next }
    /^Usage: / { printf "%s\tusage\t\t%s\n", path, substr($0, 8); next }
    /^[A-Z][a-z]+:$/ { flush(); section = $0; next }
    /^$/ { flush(); next }
    /^                              / { head = whole; text = trim($0); next }
    /^  [^ ]/ {
      flush()
      kind = section == "Options:" ? "option" : section == "Positionals:" ? "positional" : "command"
      whole = trim($0); head = trim(substr($0, 3, 28)); text = trim(substr($0, 31))
    }
    END { flush() }'
}

walk() {
  local path=$1 help sub
  # shellcheck disable=SC2086  # the path is words
  help=$("$program" $path --help | records "$path")
  echo "$help"
  for sub in $(awk -F'\t' '$2 == "command" { print $3 }' <<<"$help"); do
    walk "${path:+$path }$sub"
  done
}

walk "" >"$out"
