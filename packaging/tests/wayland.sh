#!/usr/bin/env bash
# Under Wayland the dock matches a window to its desktop entry by the
# toplevel's app id, which must be the entry's file name without
# ".desktop". The packaged program runs on a headless Weston, and the app
# id it sets is read from libwayland's protocol trace of the program.
source "$(dirname "$0")/lib.sh"
need dpkg-deb weston unshare dbus-daemon pgrep
root=$(unpack_package)
want=${QM_DESKTOP_ENTRY%.desktop}

prepare_program_run
unset DISPLAY
socket=qm-wayland-$$
# The kiosk shell and no input method: Weston then starts no helper clients.
printf '[core]\nshell=kiosk-shell.so\n[input-method]\npath=\n' >"$scratch/weston.ini"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --config="$scratch/weston.ini" \
  >"$scratch/weston.log" 2>&1 &
cleanup_steps+=("kill $!")
wait_for 20 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not start: $(cat "$scratch/weston.log")"
export WAYLAND_DISPLAY=$socket GDK_BACKEND=wayland WAYLAND_DEBUG=client

start_program "$root"
app_id_set() {
  program_alive
  grep -q 'xdg_toplevel@[0-9]*\.set_app_id(' "$scratch/program.log"
}
wait_for 60 app_id_set || program_failed "the program made no toplevel window within 60 s"

# Every toplevel the program makes carries the same app id.
app_ids=$(sed -n 's/.*xdg_toplevel@[0-9]*\.set_app_id("\(.*\)").*/\1/p' "$scratch/program.log" | sort -u)
[ "$app_ids" = "$want" ] || program_failed "app id '$app_ids' does not name the desktop entry $QM_DESKTOP_ENTRY"
echo "Wayland app id is $app_ids, matching $QM_DESKTOP_ENTRY"
