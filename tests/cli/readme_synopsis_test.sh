#!/usr/bin/env bash
# The synopsis in README.md's velloran-cli section is the one the command's --help begins with,
# line for line, so that the read-me cannot drift from what the command takes.
#
#   readme_synopsis_test.sh VELLORAN_CLI README
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 VELLORAN_CLI README" >&2
    exit 2
fi
# The command's: the "Usage: " line and the indented lines that go on under it.
printed=$("$1" --help | awk 'NR == 1 && /^Usage: / || NR > 1 && /^ / { print; next } { exit }')
# The read-me's: the first block indented by four spaces under "## velloran-cli", unindented.
written=$(awk '/^## / { inside = $0 == "## velloran-cli"; next }
    inside && /^    / { print substr($0, 5); found = 1; next }
    inside && found { exit }' "$2")

if [ -z "$printed" ]; then
    echo "readme_synopsis_test: FAIL: --help begins with no synopsis" >&2
    exit 1
fi
if [ "$printed" != "$written" ]; then
    echo "readme_synopsis_test: FAIL: README.md's synopsis differs from --help's:" >&2
    diff <(echo "$written") <(echo "$printed") >&2
    exit 1
fi
echo "readme_synopsis_test: the synopsis in README.md is --help's ($(wc -l <<<"$printed") lines)"
