#!/usr/bin/env bash
# The run command: installs, builds, and creates the sample database (the
# embedded engine's file in build/bin/DATA) when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEX_BUILD_DIR:-$root/build}
"$root/tools/build.sh"
data="$build/bin/DATA"
if [ ! -f "$data/DORVEX.DB" ]; then
    mkdir -p "$data"
    "$build/bin/dorvexdb" sample "$data"
else
    echo "The sample database is in $data"
fi
echo "List its faxes with: $build/bin/dorvexdb dump $data FAXMN --tag RTDISP"
