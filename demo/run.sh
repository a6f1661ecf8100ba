#!/usr/bin/env bash
# Serves the demo on 127.0.0.1:PORT, runs PROGRAM (a build of the program
# whose hosted address is http://127.0.0.1:PORT/) and stops the server when
# the program ends, also when it fails or this script is interrupted.
# scripts/run --demo builds the program and calls this; the demo's
# end-to-end test calls it too.
#
#   demo/run.sh PROGRAM PORT
#
# Exits with the program's status, or 1 when the server cannot start (the
# server says why: a port in use, for one).
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 PROGRAM PORT" >&2
  exit 2
fi
program=$1
port=$2
here=$(cd "$(dirname "$0")" && pwd)

ready=$(mktemp "${TMPDIR:-/tmp}/quillmere-demo-XXXXXX")
server=
app=
# Ends what this script started, by the PIDs it started.
stop() {
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -f "$ready"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The server's first line on standard output says that it listens; its
# standard error (a port in use) goes to the terminal.
node "$here/serve.mjs" --port="$port" >"$ready" &
server=$!
for _ in $(seq 100); do
  grep -q '^demo server: serving' "$ready" && break
  if ! kill -0 "$server" 2>/dev/null; then
    wait "$server" 2>/dev/null
    server=
    echo "The demo was not started: its server could not listen on 127.0.0.1:$port." >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^demo server: serving' "$ready"; then
  echo "The demo was not started: its server did not start listening on 127.0.0.1:$port in 10 s." >&2
  exit 1
fi
echo "Quillmere demo: pages from $here at http://127.0.0.1:$port/; close the window to end the demo."

# The program runs in the background and the script waits for it, so that a
# signal to the script runs the traps at once instead of after the program.
started=$SECONDS
"$program" &
app=$!
wait "$app"
status=$?
app=
# A start of a program whose identifier already runs on this desktop
# session raises that window and exits 0 at once; the demo then never shows.
if [ "$status" -eq 0 ] && [ $((SECONDS - started)) -lt 3 ]; then
  echo "Quillmere demo: the program ended at once. If it is already running (with the same identifier), it raised that window instead; quit it and start the demo again." >&2
fi
exit "$status"
