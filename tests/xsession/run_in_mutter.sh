#!/usr/bin/env bash
# Runs a command inside a private GNOME Wayland session as far as the viewer
# meets it: mutter, GNOME's compositor, on its headless backend with one
# virtual monitor, and its XWayland for X11 clients such as the viewer, on a
# session bus of the session's own. Everything the session writes stays in
# its own temporary folder, and every process it starts is ended when the
# command returns.
#
#   run_in_mutter.sh [--size WxH] [--keep-dir DIR] [--user-reads PATH]...
#                    [--user-writes DIR]... -- command [args...]
#
# As on a GNOME desktop, the session and the command run as an ordinary
# user: run as root, as XSESSION_USER (default cinevo-test, created when
# missing; see ordinary_user.sh) with a private XDG_RUNTIME_DIR it owns.
#
# The command sees DISPLAY (mutter's XWayland), XAUTHORITY (the file mutter
# writes for it into XDG_RUNTIME_DIR), WAYLAND_DISPLAY,
# DBUS_SESSION_BUS_ADDRESS (the session's bus), XSESSION_DIR and
# XSESSION_DESKTOP=gnome. Its exit status is the script's.
# run_in_xsession.sh --desktop gnome comes here.
set -euo pipefail

size=1920x1080 dir="" reads=() writes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size="$2"; shift ;;
    --keep-dir) dir="$2"; shift ;;
    --user-reads) reads+=("$2"); shift ;;
    --user-writes) writes+=("$2"); shift ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: $0 [--size WxH] [--keep-dir DIR] [--user-reads PATH] [--user-writes DIR] -- command" >&2; exit 2; }
export XSESSION_DESKTOP=gnome
here="$(cd "$(dirname "$0")" && pwd)"

# shellcheck source=session_lib.sh
source "$here/session_lib.sh"
# shellcheck source=ordinary_user.sh
source "$here/ordinary_user.sh"
ordinary_user reads writes

if [ -z "$dir" ]; then dir="$(mktemp -d /tmp/cv_mutter.XXXXXX)"; cleanup_dir=1; else mkdir -p "$dir"; cleanup_dir=0; fi
if [ ${#as_user[@]} -gt 0 ]; then chown "$user:" "$dir"; fi
export XSESSION_DIR="$dir"
export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
if [ ${#as_user[@]} -gt 0 ]; then export HOME="${XSESSION_HOME:-$dir/home}"; else export HOME="${XSESSION_HOME:-$HOME}"; fi
"${as_user[@]}" mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$dir/home"
chmod 700 "$XDG_RUNTIME_DIR"
# Nothing of an outer session: the command's clients find this one.
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS


fail() {  # fail <what> : ends the session with mutter's log
  echo "$1" >&2
  tail -n 40 "$dir/mutter.log" >&2 || true
  exit 1
}

# The session's bus: GNOME's compositor expects one.
cat >"$dir/bus.conf" <<EOF2
<busconfig><type>session</type><listen>unix:path=$dir/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
EOF2
"${as_user[@]}" dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/bus.log" 2>&1 &
pids+=($!)
wait_for 30 test -S "$dir/bus" || { echo "the session bus did not start" >&2; cat "$dir/bus.log" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"

# setpriv becomes mutter: the process keeps its id.
"${as_user[@]}" mutter --headless --wayland --virtual-monitor "$size" >"$dir/mutter.log" 2>&1 &
mutter_pid=$!
pids+=("$mutter_pid")

# mutter takes two X displays for XWayland, the public one first, and marks
# both with lock files that hold its process id; it writes the authority
# file for them into XDG_RUNTIME_DIR.
x_display() {  # the lowest display locked by mutter, as ":N"
  local lock n lowest=""
  for lock in /tmp/.X*-lock; do
    [ "$(tr -d ' \n' <"$lock" 2>/dev/null)" = "$mutter_pid" ] || continue
    n="${lock#/tmp/.X}"; n="${n%-lock}"
    { [ -z "$lowest" ] || [ "$n" -lt "$lowest" ]; } && lowest="$n"
  done
  [ -n "$lowest" ] && echo ":$lowest"
}
wait_for 30 x_display || fail "mutter took no X display for XWayland"
DISPLAY="$(x_display)"
XAUTHORITY=""
for file in "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.*; do [ -f "$file" ] && XAUTHORITY="$file" && break; done
[ -n "$XAUTHORITY" ] || fail "mutter wrote no XAUTHORITY file into $XDG_RUNTIME_DIR"
WAYLAND_DISPLAY=""
for socket in "$XDG_RUNTIME_DIR"/wayland-*; do [ -S "$socket" ] && WAYLAND_DISPLAY="${socket##*/}" && break; done
export DISPLAY XAUTHORITY WAYLAND_DISPLAY
# The first client may start XWayland: a loaded machine does so slowly.
wait_for 30 "${as_user[@]}" xdpyinfo || fail "XWayland did not answer on $DISPLAY"
# Ready once mutter manages the X screen.
wait_for 30 sh -c '"$@" xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' _ "${as_user[@]}" \
  || fail "mutter does not manage XWayland's screen"

set +e
"${as_user[@]}" "$@"
status=$?
set -e
exit $status
