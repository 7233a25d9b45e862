#!/usr/bin/env bash
# The developers' pseudo-language (en@pseudo, every text bracketed and padded with "~") through the
# command's main paths: --help, a usage error, a refused value, runs of one file and of several
# with their deletion, a refused free-space wipe. A line that still holds an English word outside
# the pseudo texts shows a text that escapes translation; each is printed.
#
#   pseudo_language_test.sh VELLORAN_CLI
set -uo pipefail
cli=$1
work=$(mktemp -d /tmp/velloran-pseudo-XXXXXX)
trap 'rm -rf "$work"' EXIT

run() {
    # C.UTF-8, not C: glibc ignores LANGUAGE under the C locale, but follows it under C.UTF-8,
    # which every Debian 12 has without generating a locale.
    env LC_ALL=C.UTF-8 LANGUAGE=en@pseudo "$cli" "$@" 2>&1
}

printf 'contents' >"$work/one"
printf 'contents' >"$work/two"
printf 'contents' >"$work/three"
output=$(
    run --help
    run --frob
    run --passes 0 "$work/one"
    run --pattern 1 --custom AA "$work/one"
    run --passes 1 "$work/one"
    run --passes 2 --verbose --delete "$work/two" "$work/three"
    run --free-space /proc
)
if ! grep -q '~\]' <<<"$output"; then
    echo "no pseudo-language text at all: is the en@pseudo catalogue built?"
    exit 1
fi

# Left of a line once these are taken out: the pseudo texts ("[" to the padding and "]", which may
# hold brackets of their own and other pseudo texts put into their places, and may be wrapped over
# lines), the program's name, the test's files, option names and the line markers that scripts
# read ("warning:", "note:"). An ASCII word of two letters or more in what is left is English that
# escaped.
escaped=$(perl -0pe '1 while s/\[[^][~]*\]// || s/\[[^][]*~+\]//;' <<<"$output" |
          sed -E -e 's/velloran-cli//g' -e "s#$work/[a-z]+##g" \
                 -e 's/(^|[ [])--?[a-zA-Z][a-zA-Z-]*/\1/g' -e 's/(warning|note)://g' |
          grep -nE '[A-Za-z]{2,}')
if [ -n "$escaped" ]; then
    echo "texts that escape translation (line: what is left outside the pseudo texts):"
    echo "$escaped"
    exit 1
fi
echo "every line is in the pseudo-language"
