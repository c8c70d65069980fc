#!/bin/bash
# The board's measurements, on loopback:
#   - reads: GET /api/stages/1/runs?limit=10 beside GET /healthz of the same
#     server, alternated in one run (wrk), with p99 latency; on SQLite and on
#     PostgreSQL (a server of its own, tests/board/with_postgres.sh);
#   - proven submissions: distinct 30-second runs a second through the server
#     on SQLite, and the share of the server's CPU time spent in the pass (the
#     same runs proven in one process alone give the pass's cost a run);
#   - resident memory after 100,000 requests and after 100,000 more.
# Usage: bash bench/board/run.sh [BUILD_DIR]   (default build-dev; a build without
# sanitizers, with velmora-board and board_load built)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build-dev}" && pwd)
board="$build/board/velmora-board"
load="$build/bench/board/board_load"
[ -x "$board" ] && [ -x "$load" ] || { echo "run.sh: build velmora-board and board_load in $build first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "run.sh: needs wrk (Debian package wrk)" >&2; exit 1; }
seconds=${BOARD_BENCH_SECONDS:-5}
work=$(mktemp -d /tmp/velmora-board-bench-XXXXXX)
pid=
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

start_board() {  # DB
  "$board" --db "$1" --listen 127.0.0.1:0 --token-rate 0 --address-rate 0 2>"$work/board.log" &
  pid=$!
  for _ in $(seq 200); do
    port=$(grep -o 'http://127.0.0.1:[0-9]*' "$work/board.log" | head -n1 | cut -d: -f3) || true
    [ -n "${port:-}" ] && return 0
    sleep 0.05
  done
  echo "run.sh: the board did not start: $(cat "$work/board.log")" >&2
  exit 1
}
stop_board() { kill -TERM "$pid"; wait "$pid" || true; pid=; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$pid/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
requests=0
# wrk for $seconds on PATH: "rate p99" (requests/s, ms), and the count added to $requests.
measure() {
  local out rate p99 count
  out=$(wrk -t 1 -c 8 -d "${seconds}s" --latency "http://127.0.0.1:$port$1")
  rate=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms/, "", v)} else if (v ~ /s$/) {sub(/s/, "", v); v *= 1000}; print v}' <<<"$out")
  count=$(awk '/requests in/ {print $1}' <<<"$out")
  requests=$((requests + count))
  echo "$rate $p99"
}

reads() {  # LABEL: alternates /healthz and the stage's list, twice each
  local h1 r1 h2 r2
  h1=$(measure /healthz); r1=$(measure '/api/stages/1/runs?limit=10')
  h2=$(measure /healthz); r2=$(measure '/api/stages/1/runs?limit=10')
  awk -v label="$1" -v h1="$h1" -v r1="$r1" -v h2="$h2" -v r2="$r2" 'BEGIN {
    split(h1, a, " "); split(r1, b, " "); split(h2, c, " "); split(r2, d, " ");
    h = (a[1] + c[1]) / 2; r = (b[1] + d[1]) / 2;
    printf "%s reads: /healthz %.0f req/s (p99 %.2f, %.2f ms); stage list %.0f req/s (p99 %.2f, %.2f ms); ratio %.2f\n",
      label, h, a[2], c[2], r, b[2], d[2], r / h }'
}

if [ "${1:-}" != "--postgres-part" ] && [ "${2:-}" != "--postgres-part" ]; then
  echo "board bench: $(nproc) cores, wrk 1 thread 8 connections, ${seconds} s a measure"
  start_board "$work/board.sqlite"
  "$load" seed "$port" 100 >/dev/null
  reads SQLite
  # Memory: after 100,000 requests (and the seeding), then after 100,000 more.
  while [ "$requests" -lt 100000 ]; do measure /api/stages/1/runs?limit=10 >/dev/null; done
  first=$(rss_kb); at=$requests
  while [ "$requests" -lt $((at + 100000)) ]; do measure /api/stages/1/runs?limit=10 >/dev/null; done
  echo "memory: resident $((first / 1024)) MB after $at requests, $(( $(rss_kb) / 1024 )) MB after $requests"

  count=${BOARD_BENCH_RUNS:-3000}
  "$load" prove "$count" 2 | tee "$work/prove.txt"
  before=$(cpu_ticks)
  "$load" submit "$port" "$count" 4 | tee "$work/submit.txt"
  after=$(cpu_ticks)
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v count="$count" '
    /CPU ms a proof/ { for (i = 1; i <= NF; i++) if ($i == "CPU") ms = $(i - 1) }
    END { server = ticks / hz; pass = count * ms / 1000;
          printf "share: the server used %.2f CPU s for %d runs; the pass %.2f s of it (%.0f%%), HTTP and storage the rest\n",
            server, count, pass, 100 * pass / server }' "$work/prove.txt"
  stop_board
  # PostgreSQL: the same reads against a server of its own.
  bash "$root/tests/board/with_postgres.sh" bash "$0" "$build" --postgres-part
else
  start_board "$VELMORA_BOARD_TEST_PG"
  "$load" seed "$port" 100 >/dev/null
  reads PostgreSQL
  stop_board
fi
