#!/usr/bin/env bash
# Installs what is missing, builds Velloran and starts it. Arguments go to the program.
#
# The program starts in the project's folder: Help > Read me 1st opens "readme.txt" from the
# folder the program was started in, and the project's readme.txt lies here. A relative path
# given as an argument is therefore taken from this folder too.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
exec ./build/dev/app/velloran "$@"
