#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted the way .clang-format says; names each file and
# line that is off. `clang-format -i FILE` fixes one. Installs clang-format when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --format
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "check-format: PASS"
