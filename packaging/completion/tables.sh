#!/usr/bin/env bash
# tables.sh TREE NAMES LOGIC OUT: the bash completion of halvex-fix: tables made from its command
# tree (packaging/cli-tree.sh) and the model names its --simulate takes (printed by the program
# NAMES, halvex-model-names), followed by the completion code that reads them (LOGIC).
set -euo pipefail
tree=$1 names=$2 logic=$3 out=$4
exec >"$out"

cat <<'HEAD'
# bash completion for halvex-fix. The tables are made at build time from the program's own help
# and model table (packaging/completion/tables.sh); the code after them is completion.bash.
HEAD
# Each table is an associative array keyed by the command path from the program's name on
# ("halvex-fix calibrate"); _halvex_fix_choices by the path and the positional's index
# ("halvex-fix other roller 0") or the option ("halvex-fix calibrate contact --card").
awk -F'\t' '
  { $1 = "halvex-fix" ($1 == "" ? "" : " ") $1 }
  function add(table, k, word) {
    if (!((table, k) in seen)) { keys[table, ++count[table]] = k; seen[table, k] = "" }
    seen[table, k] = seen[table, k] (seen[table, k] == "" ? "" : " ") word
  }
  # "--simulate TEXT": the names of an option, and whether a value follows (a type in capitals).
  $2 == "option" {
    split($3, parts, " "); n = split(parts[1], names, ",")
    for (i = 1; i <= n; i++) {
      add("options", $1, names[i])
      if (parts[2] ~ /^[A-Z]+(:|$)/) add("valued", $1, names[i])
      if (match($3, /:\{[^}]*\}/)) add("choices", $1 " " names[i], set_of($3))
    }
  }
  $2 == "command" { add("commands", $1, $3) }
  # "WORD TEXT:{back,stop,forward} REQUIRED": the values a positional (or an option) takes.
  function set_of(head,   values) {
    match(head, /:\{[^}]*\}/); values = substr(head, RSTART + 2, RLENGTH - 3); gsub(/,/, " ", values)
    return values
  }
  $2 == "positional" {
    position = positionals[$1]++
    if (match($3, /:\{[^}]*\}/)) add("choices", $1 " " position, set_of($3))
  }
  END {
    split("commands options valued choices", tables, " ")
    for (t = 1; t <= 4; t++) {
      printf "declare -gA _halvex_fix_%s=(\n", tables[t]
      for (i = 1; i <= count[tables[t]]; i++) {
        k = keys[tables[t], i]
        printf "  [\"%s\"]=\"%s\"\n", k, seen[tables[t], k]
      }
      print ")"
    }
  }' "$tree"
printf '_halvex_fix_models=('
"$names" | while IFS= read -r model; do printf ' %q' "$model"; done
printf ' )\n\n'
cat "$logic"
