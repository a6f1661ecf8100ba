# Shared helpers of the packaging tests. Each test is a bash script run by
# ctest with QM_BUILD_DIR, QM_SOURCE_DIR, QM_PACKAGE_DIR, QM_PACKAGE_VERSION,
# QM_APP_IDENTIFIER and QM_DESKTOP_ENTRY in its environment.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
  done
}

# A scratch directory removed when the test ends. The cleanup steps run last
# first, so the program stops before the display server and bus it uses.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qm-packaging-XXXXXX")
cleanup_steps=()
run_cleanup() {
  local i
  for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do eval "${cleanup_steps[i]}" || true; done
  rm -rf "$scratch"
}
trap run_cleanup EXIT

# The one .deb that the packaging.deb test built.
deb_path() {
  local debs=("$QM_PACKAGE_DIR"/quillmere_"$QM_PACKAGE_VERSION"_*.deb)
  [ -f "${debs[0]}" ] || fail "no package in $QM_PACKAGE_DIR (the packaging.deb test builds it)"
  [ ${#debs[@]} -eq 1 ] || fail "more than one package in $QM_PACKAGE_DIR: ${debs[*]}"
  echo "${debs[0]}"
}

# Unpacks the package into a scratch root and prints the root.
unpack_package() {
  local root=$scratch/root
  mkdir -p "$root"
  dpkg-deb -x "$(deb_path)" "$root"
  echo "$root"
}

# The value of KEY in the [Desktop Entry] group of a desktop file.
desktop_key() {
  awk -v key="$2" -F= '
    /^\[/ { in_group = ($0 == "[Desktop Entry]"); next }
    in_group && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# Bounded wait for a condition, polling every tenth of a second.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  until "$@"; do
    tries=$((tries - 1))
    [ $tries -gt 0 ] || return 1
    sleep 0.1
  done
}

# A private session bus, a fresh home and runtime directory, so a run of
# the program neither reads nor leaves anything of the user's.
prepare_program_run() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$scratch/bus" \
    >"$scratch/dbus.log" 2>&1 &
  cleanup_steps+=("kill $!")
  wait_for 20 test -S "$scratch/bus" || fail "the session bus did not start: $(cat "$scratch/dbus.log")"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/bus"
  export HOME=$scratch/home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$scratch/runtime
  mkdir -p "$HOME"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export NO_AT_BRIDGE=1
  unset GTK_THEME LD_LIBRARY_PATH
}

# Starts the unpacked program in the background and sets program_pid.
#
# The packaged program hands over to the hosted application's https address.
# A network namespace of its own, with nothing but a loopback interface,
# keeps the test off the network. The display server and the bus are reached
# through their socket files, which work across namespaces.
start_program() {
  local root=$1 netns
  if [ "$(id -u)" -eq 0 ]; then netns=(unshare --net); else netns=(unshare --user --map-root-user --net); fi
  "${netns[@]}" true 2>"$scratch/unshare.log" ||
    fail "cannot make a private network namespace: $(cat "$scratch/unshare.log")"
  # unshare execs the program, so the PID is the program's own.
  "${netns[@]}" "$root/usr/bin/quillmere" >"$scratch/program.log" 2>&1 &
  program_pid=$!
  cleanup_steps+=("stop_program")
}

# The program and every process below it, deepest last.
program_tree() {
  local pid=$1 child
  echo "$pid"
  for child in $(pgrep -P "$pid" 2>/dev/null); do program_tree "$child"; done
}

# Ends the program and waits, for up to 10 s, until its web and network
# processes have ended too: they write website data under $HOME as they go,
# and the scratch directory can only be removed once they have stopped.
stop_program() {
  local pids pid
  pids=$(program_tree "$program_pid")
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  for pid in $pids; do
    wait_for 10 eval "! kill -0 $pid 2>/dev/null" || echo "process $pid did not end within 10 s" >&2
  done
}

program_failed() {
  echo "--- program output" >&2
  tail -n 200 "$scratch/program.log" >&2
  fail "$@"
}

program_alive() {
  kill -0 "$program_pid" 2>/dev/null || program_failed "the installed program ended before opening a window"
}
