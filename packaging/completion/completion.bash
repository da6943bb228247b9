# The tables above it (_halvex_fix_commands, _options, _valued, _choices, _models) come from
# packaging/completion/tables.sh.
# shellcheck disable=SC2154

# The words of WORDS... that start with CUR (ignoring case, as the program does for model names),
# each once, quoted for the shell: a model name may hold parentheses.
_halvex_fix_reply() {
    local cur=${1,,} word quoted
    shift
    COMPREPLY=()
    for word in "$@"; do
        [[ ${word,,} == "$cur"* ]] || continue
        quoted=$(printf '%q' "$word")
        [[ " ${COMPREPLY[*]} " == *" $quoted "* ]] || COMPREPLY+=("$quoted")
    done
    return 0
}

# The words of table TABLE at command PATH and at the commands above it, whose options hold
# below them too.
_halvex_fix_inherited() {
    local -n table=$1
    local path=$2
    while :; do
        printf '%s ' "${table[$path]-}"
        [[ $path == *" "* ]] || return 0
        path=${path% *}
    done
}

# Whether option OPT takes a separate value at command PATH.
_halvex_fix_takes_value() {
    [[ " $(_halvex_fix_inherited _halvex_fix_valued "$1") " == *" $2 "* ]]
}

_halvex_fix() {
    local cur prev words cword split
    _init_completion -s || return

    # Walk the words before the cursor: commands deepen the path, an option's separate value
    # is skipped (--simulate takes its model only after "="), anything else is an argument.
    local path=halvex-fix args=0 i word
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $word == -* ]]; then
            [[ $word != *=* && $word != --simulate ]] && _halvex_fix_takes_value "$path" "$word" && ((i++))
        elif ((args == 0)) && [[ " ${_halvex_fix_commands[$path]-} " == *" $word "* ]]; then
            path+=" $word"
        else
            ((args++))
        fi
    done

    case $prev in
        --simulate) if $split; then _halvex_fix_reply "$cur" "${_halvex_fix_models[@]}"; return; fi ;;
        # The help names the languages in prose; the package test checks the program takes each.
        --lang) _halvex_fix_reply "$cur" en zh-CN zh-TW; return ;;
        --scenario | --data | --device) _filedir; return ;;
        --log-dir) _filedir -d; return ;;
    esac
    if [[ $prev == -* && $prev != --simulate ]] && { $split || _halvex_fix_takes_value "$path" "$prev"; }; then
        # shellcheck disable=SC2086  # the values are words; an option without any takes a number or a name
        _halvex_fix_reply "$cur" ${_halvex_fix_choices["$path $prev"]-}
        return
    fi

    if [[ $cur == -* ]]; then
        # shellcheck disable=SC2046  # the options are words
        _halvex_fix_reply "$cur" $(_halvex_fix_inherited _halvex_fix_options "$path")
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == --simulate ]] && COMPREPLY+=(--simulate=)
        return
    fi
    if [[ -n ${_halvex_fix_commands[$path]-} ]] && ((args == 0)); then
        # shellcheck disable=SC2086  # the commands are words
        _halvex_fix_reply "$cur" ${_halvex_fix_commands[$path]}
    else
        # shellcheck disable=SC2086
        _halvex_fix_reply "$cur" ${_halvex_fix_choices["$path $args"]-}
    fi
} &&
    complete -F _halvex_fix halvex-fix
