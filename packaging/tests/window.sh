#!/usr/bin/env bash
# The packaged program, unpacked into a scratch root, starts under its own
# X server and opens its window; the window's WM_CLASS is the desktop
# entry's StartupWMClass, and the entry's icon name resolves to a file in the
# package's hicolor tree.
source "$(dirname "$0")/lib.sh"
need dpkg-deb Xvfb xdotool xprop unshare timeout dbus-daemon /usr/bin/python3
root=$(unpack_package)
entry=$root/usr/share/applications/$QM_DESKTOP_ENTRY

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

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
cleanup_steps+=("kill $!")
wait_for 20 test -s "$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=":$(cat "$scratch/display")"

dbus-daemon --session --nofork --nopidfile --address="unix:path=$scratch/bus" >"$scratch/dbus.log" 2>&1 &
cleanup_steps+=("kill $!")
wait_for 20 test -S "$scratch/bus" || fail "the session bus did not start: $(cat "$scratch/dbus.log")"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/bus"

# A fresh home, so the run neither reads nor leaves anything of the user's.
export HOME=$scratch/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY GTK_THEME LD_LIBRARY_PATH

# The packaged program hands over to the hosted application's https address.
# A network namespace of its own, with nothing but a loopback interface,
# keeps this test off the network. The X server and the bus are reached
# through their socket files, which work across namespaces.
if [ "$(id -u)" -eq 0 ]; then netns=(unshare --net); else netns=(unshare --user --map-root-user --net); fi
"${netns[@]}" true 2>"$scratch/unshare.log" ||
  fail "cannot make a private network namespace: $(cat "$scratch/unshare.log")"

# unshare execs the program, so the PID is the program's own.
"${netns[@]}" "$root/usr/bin/quillmere" >"$scratch/program.log" 2>&1 &
pid=$!
cleanup_steps+=("kill $pid 2>/dev/null")
program_failed() {
  echo "--- program output" >&2
  cat "$scratch/program.log" >&2
  fail "$@"
}

# Polls for the window, giving up at once when the program has ended.
window=
find_window() {
  kill -0 "$pid" 2>/dev/null || program_failed "the installed program ended before opening a window"
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) || true
  [ -n "$window" ]
}
wait_for 60 find_window || program_failed "the installed program opened no visible window within 60 s"

# WM_CLASS(STRING) = "instance", "class": GTK sets the instance to the
# program name, and that is what StartupWMClass names.
wm_class=$(xprop -id "$window" WM_CLASS)
instance=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\1/p' <<<"$wm_class")
startup_wm_class=$(desktop_key "$entry" StartupWMClass)
[ -n "$instance" ] || program_failed "cannot read WM_CLASS: $wm_class"
[ "$instance" = "$startup_wm_class" ] ||
  program_failed "WM_CLASS instance '$instance' is not StartupWMClass '$startup_wm_class'"

# The icon theme machinery, searching the package's icons before the
# system's (which carries hicolor's index.theme), finds the entry's icon in
# the package.
icon=$(desktop_key "$entry" Icon)
found=$(/usr/bin/python3 - "$root/usr/share/icons" "$icon" <<'PY'
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk

theme = Gtk.IconTheme.new()
theme.set_search_path([sys.argv[1], "/usr/share/icons"])
theme.set_custom_theme("hicolor")
for size in (16, 48, 256):
    info = theme.lookup_icon(sys.argv[2], size, 0)
    print(info.get_filename() if info else "none")
PY
)
while read -r file; do
  case $file in
    "$root"/usr/share/icons/hicolor/*) [ -f "$file" ] || fail "icon lookup gave a missing file $file" ;;
    *) fail "icon '$icon' resolves to '$file', not to a file of the package" ;;
  esac
done <<<"$found"
echo "window $window has WM_CLASS $wm_class; icon $icon resolves to:"
echo "$found"
