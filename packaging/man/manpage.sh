#!/usr/bin/env bash
# manpage.sh PROGRAM SUMMARY INCLUDE OUT [TREE]: the manual page of PROGRAM, made by help2man from
# the program's own --help and --version, with the sections of INCLUDE (a .h2m file) and, given
# the command tree of packaging/cli-tree.sh, a COMMANDS section with every command's usage,
# arguments and options.
set -euo pipefail
program=$1 summary=$2 include=$3 out=$4 tree=${5:-}
work=$(mktemp)
trap 'rm -f "$work"' EXIT

# The tree as roff: one entry per command (its usage without the program's name and what it
# does), its arguments and options indented below it; --help, which every command takes, once.
commands_section() {
  awk -F'\t' '
    function roff(s) { gsub(/\\/, "\\\\", s); gsub(/-/, "\\-", s); sub(/^[.\047]/, "\\\\&&", s); return s }
    $1 == "" { next }
    $2 == "about" { about[$1] = $4; next }
    $2 == "usage" { order[++n] = $1; u = $4; sub(/^[^ ]+ /, "", u); usage[$1] = u; next }
    ($2 == "positional" || $2 == "option") && $3 != "-h,--help" { items[$1] = items[$1] ".TP\n.B " roff($3) "\n" roff($4) "\n" }
    END {
      print "[COMMANDS]"
      print "Every command takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR (print its help and exit) and the options above."
      for (i = 1; i <= n; i++) {
        p = order[i]
        printf ".TP\n.B %s\n%s\n", roff(usage[p]), roff(about[p])
        if (items[p] != "") printf ".RS\n%s.RE\n", items[p]
      }
    }' "$tree"
}

if [ -n "$tree" ]; then commands_section >"$work"; fi
cat "$include" >>"$work"
help2man --no-info --no-discard-stderr --section=1 --name="$summary" --include="$work" --output="$out" "$program"
