#!/usr/bin/env bash
# Runs a command with a throwaway PostgreSQL 15 server: a new cluster in a
# temporary directory, listening on 127.0.0.1 on a free port, stopped and
# removed afterwards whatever happened. The command sees
# DORVEX_TEST_PGSERVER=127.0.0.1:PORT and PGUSER=postgres.
#   tools/with-postgres.sh COMMAND [ARGS...]
set -euo pipefail

pgbin=/usr/lib/postgresql/15/bin
[ -x "$pgbin/pg_ctl" ] || { echo "PostgreSQL 15 is not installed ($pgbin)" >&2; exit 1; }

as_pg=()
dir=$(mktemp -d /tmp/dorvex-pg.XXXXXX)
if [ "$(id -u)" -eq 0 ]; then
    # The server refuses to run as root.
    chown postgres: "$dir"
    as_pg=(runuser -u postgres --)
fi
chmod 700 "$dir"

cleanup() {
    "${as_pg[@]}" "$pgbin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT INT TERM

"${as_pg[@]}" "$pgbin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }

started=""
for attempt in $(seq 1 20); do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if "${as_pg[@]}" "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
        -o "-h 127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
        start >/dev/null 2>&1; then
        started=$port
        break
    fi
done
[ -n "$started" ] || { echo "could not start PostgreSQL" >&2; cat "$dir/server.log" >&2 || true; exit 1; }

export DORVEX_TEST_PGSERVER="127.0.0.1:$started"
export PGUSER=postgres
# For tests that restart the server (only when DORVEX_TEST_RESTART_SERVER is
# set: a restart cuts every other test using it): its cluster and the user
# pg_ctl must run as.
export DORVEX_TEST_PGDATA="$dir/data"
export DORVEX_TEST_PGBIN="$pgbin"
if [ "$(id -u)" -eq 0 ]; then export DORVEX_TEST_PGRUNAS=postgres; fi
echo "PostgreSQL 15 on $DORVEX_TEST_PGSERVER"
set +e
"$@"
status=$?
set -e
exit $status
