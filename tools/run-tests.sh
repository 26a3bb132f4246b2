#!/usr/bin/env bash
# The test command: installs, builds, and runs every test on SQLite and on a
# throwaway PostgreSQL 15 server, then each fuzz target of the readers for
# DORVEX_FUZZ_SECONDS (30; 0 leaves them out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEX_BUILD_DIR:-$root/build}
"$root/tools/build.sh"
cd "$build"
DORVEX_REQUIRE_PG=1 "$root/tools/with-postgres.sh" \
    ctest --output-on-failure --timeout 900 -j"$(nproc)" "$@"
seconds=${DORVEX_FUZZ_SECONDS:-30}
if [ "$seconds" -gt 0 ]; then
    "$root/tools/run-fuzz.sh" "$seconds"
fi
