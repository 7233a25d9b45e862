#!/usr/bin/env bash
# Installs what is missing, builds Velloran and starts it. An argument is the file to overwrite;
# --help and --version are the program's own.
#
# Builds the window and nothing else, without the tests and with warnings left as warnings, so that
# the window shows as soon as possible; ./test.sh is the full build with warnings as errors.
#
# The program starts in the project's folder: Help > Read me 1st opens "readme.txt" from the
# folder the program was started in, and the project's readme.txt lies here. A relative path given
# as an argument is made absolute first, so it still names the file the caller meant.
set -euo pipefail
# Options (--help, --version) pass through as they are, up to a "--"; after it every argument is a
# file, so that a file named --help can still be given.
arguments=()
options_end=false
for argument in "$@"; do
    if ! $options_end; then
        case "$argument" in
            --)
                options_end=true
                arguments+=("$argument")
                continue
                ;;
            -*)
                arguments+=("$argument")
                continue
                ;;
        esac
    fi
    case "$argument" in
        /* | \"*) arguments+=("$argument") ;;
        *) arguments+=("$PWD/$argument") ;;
    esac
done
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake --preset run >/dev/null
cmake --build --preset run
exec ./build/run/app/velloran "${arguments[@]}"
