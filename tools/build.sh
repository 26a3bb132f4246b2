#!/usr/bin/env bash
# Installs what the machine lacks and builds the project into build/ (or $DORVEX_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEX_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVEX_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
