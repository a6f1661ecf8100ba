#!/usr/bin/env bash
# The packaged program, unpacked into a scratch root, starts under its own
# X server and opens its window; the window's WM_CLASS is the desktop
# entry's StartupWMClass, and the entry's icon name resolves to a file in the
# package's hicolor tree.
source "$(dirname "$0")/lib.sh"
need dpkg-deb Xvfb xdotool xprop unshare timeout dbus-daemon pgrep /usr/bin/python3
root=$(unpack_package)
entry=$root/usr/share/applications/$QM_DESKTOP_ENTRY

# -noreset: an X server resets when its last client leaves and refuses
# connections meanwhile.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
cleanup_steps+=("kill $!")
wait_for 20 test -s "$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
DISPLAY=":$(cat "$scratch/display")"
export DISPLAY

prepare_program_run
unset WAYLAND_DISPLAY
start_program "$root"

# Polls for the window, giving up at once when the program has ended.
window=
find_window() {
  program_alive
  window=$(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null | head -n1) || true
  [ -n "$window" ]
}
wait_for 60 find_window || program_failed "the installed program opened no visible window within 60 s"

# WM_CLASS(STRING) = "instance", "class": GTK sets the instance to the
# program's GLib name, the application identifier, and that is what
# StartupWMClass names.
wm_class=$(xprop -id "$window" WM_CLASS)
instance=$(sed -n 's/^WM_CLASS(STRING) = "\([^"]*\)", "\([^"]*\)"$/\1/p' <<<"$wm_class")
startup_wm_class=$(desktop_key "$entry" StartupWMClass)
[ -n "$instance" ] || program_failed "cannot read WM_CLASS: $wm_class"
[ "$instance" = "$startup_wm_class" ] ||
  program_failed "WM_CLASS instance '$instance' is not StartupWMClass '$startup_wm_class'"

# GNOME's dock looks at _GTK_APPLICATION_ID first and takes the entry of
# that name.
gtk_id=$(xprop -id "$window" _GTK_APPLICATION_ID | sed -n 's/^_GTK_APPLICATION_ID(UTF8_STRING) = "\(.*\)"$/\1/p')
[ "$gtk_id.desktop" = "$QM_DESKTOP_ENTRY" ] ||
  program_failed "_GTK_APPLICATION_ID '$gtk_id' does not name the desktop entry $QM_DESKTOP_ENTRY"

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
echo "window $window has WM_CLASS $wm_class and _GTK_APPLICATION_ID $gtk_id; icon $icon resolves to:"
echo "$found"
