#!/usr/bin/env bash
# The test command: installs, builds, and runs every test on SQLite and on a
# throwaway PostgreSQL 15 server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEX_BUILD_DIR:-$root/build}
"$root/tools/build.sh"
cd "$build"
DORVEX_REQUIRE_PG=1 "$root/tools/with-postgres.sh" \
    ctest --output-on-failure --timeout 900 -j"$(nproc)" "$@"
