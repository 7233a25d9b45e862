#!/usr/bin/env bash
# Checks what the bash completion of velloran-cli offers, through bash-completion itself.
#
#   check-completion.sh [COMPLETION_FILE]
#
# Without an argument the completion is loaded the way an interactive shell loads it, by
# bash-completion's on-demand loader from its completions folder: so this also checks that the
# file is installed where bash-completion looks. With an argument that file is loaded instead.
#
# No "set -eu": bash-completion's functions are written for interactive shells, where a failing
# test or an unset variable is normal; every step here checks its own result.

framework=/usr/share/bash-completion/bash_completion
# The exit status that ctest reads as a skip (SKIP_RETURN_CODE).
readonly skipped=77
[ -r "$framework" ] || {
    echo "check-completion: SKIP: bash-completion is not installed ($framework)" >&2
    exit $skipped
}
# shellcheck source=/dev/null
. "$framework"
if [ $# -eq 1 ]; then
    # shellcheck source=/dev/null
    . "$1"
else
    _completion_loader velloran-cli
fi
function=$(complete -p velloran-cli 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || {
    echo "check-completion: FAIL: nothing completes velloran-cli" >&2
    exit 1
}

# Files to complete, among them one named like an option.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/old notes.bin" "$folder/-draft.txt"
cd "$folder"

failures=0
# check NAME EXPECTED LINE: completes the end of the command line LINE, cut into words the way
# bash cuts it (blanks separate words, and "=" is a word of its own: "--pattern=2" is "--pattern",
# "=", "2"), and compares the candidates, joined by "|", with EXPECTED.
check() {
    local name=$1 expected=$2 line=$3 word
    COMP_WORDS=()
    for word in $line; do
        while [[ $word == ?*=* ]]; do
            COMP_WORDS+=("${word%%=*}" "=")
            word=${word#*=}
        done
        COMP_WORDS+=("$word")
    done
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    # compopt only works inside a real completion and says so; the candidates are what counts.
    "$function" velloran-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    local actual
    actual=$(IFS='|' && echo "${COMPREPLY[*]}")
    if [ "$actual" = "$expected" ]; then
        echo "check-completion: ok: $name"
    else
        echo "check-completion: FAIL: $name: expected '$expected', got '$actual'" >&2
        failures=$((failures + 1))
    fi
}

all_patterns='0 zeros (0x00)|1 ones (0xFF)|2 random bytes|3 random letters and numbers'
all_patterns+='|4 random digits|5 custom byte (--custom)|6 custom text (--custom)'

check "an option from its start" "--pattern=" "velloran-cli --pat"
check "every option after a dash" \
    "--passes=|--pattern=|--custom=|--delete|--verify|--refuse-unsafe|--zero|--recursive|--force|--verbose|--quiet|--report=|--free-space=|--trim|--empty-trash|--help|--version|--|-n|-u|-z|-r|-f|-v|-q" \
    "velloran-cli -"
check "pattern numbers listed with their names" "$all_patterns" "velloran-cli --pattern "
check "pattern numbers after an equals sign" "$all_patterns" "velloran-cli --pattern="
check "the bare number once only one fits" "5" "velloran-cli --pattern 5"
check "the bare number after an equals sign" "2" "velloran-cli --passes=1 --pattern=2"
check "no guess at a pass count" "" "velloran-cli --passes "
check "a file after the options" "old notes.bin" "velloran-cli --delete old"
check "a file named like an option after --" "-draft.txt" "velloran-cli --delete -- -d"

[ "$failures" -eq 0 ] || exit 1
echo "check-completion: PASS"
