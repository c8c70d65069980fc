#!/bin/bash
# Runs a command beside a PostgreSQL server of its own (Debian's postgresql):
# a data folder in /tmp, a free port on 127.0.0.1, stopped and removed at the
# end. Run as root (as CI is), the server runs as the `postgres` user.
# The command finds it through:
#   VELMORA_BOARD_TEST_PG        postgresql://postgres@127.0.0.1:PORT/postgres
#   VELMORA_BOARD_TEST_PG_STOP   a command that stops it
#   VELMORA_BOARD_TEST_PG_START  a command that starts it again
# Usage: with_postgres.sh COMMAND [ARG...]
set -uo pipefail

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/pg_ctl" ]; then
  echo "SKIPPED: the board's PostgreSQL tests need Debian's postgresql package, which is not installed"
  exit 77
fi

dir=$(mktemp -d /tmp/velmora-board-pg-XXXXXX)
as_pg=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_pg=(runuser -u postgres --)
fi
stop() {
  "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$dir"
}
trap stop EXIT

"${as_pg[@]}" "$pg_bin/initdb" -D "$dir/data" --auth=trust --username=postgres -E UTF8 --no-sync \
  >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
# A free port: a few tries at random ones, since another may take it between
# a check and the start.
for try in 1 2 3 4 5 6 7 8; do
  port=$((20000 + RANDOM % 40000))
  options="-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200"
  start=("${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -o "$options" -w -t 60 start)
  if "${start[@]}" >/dev/null 2>&1; then
    started=1
    break
  fi
  started=0
done
if [ "$started" -ne 1 ]; then
  echo "with_postgres.sh: PostgreSQL did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi

export VELMORA_BOARD_TEST_PG="postgresql://postgres@127.0.0.1:$port/postgres"
printf -v VELMORA_BOARD_TEST_PG_STOP '%q ' "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w stop
printf -v VELMORA_BOARD_TEST_PG_START '%q ' "${start[@]}"
export VELMORA_BOARD_TEST_PG_STOP="$VELMORA_BOARD_TEST_PG_STOP >/dev/null"
export VELMORA_BOARD_TEST_PG_START="$VELMORA_BOARD_TEST_PG_START >/dev/null"
echo "with_postgres.sh: PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port"
"$@"
