#!/usr/bin/env bash
# Runs a command inside a private Wayland session: sway on its headless
# backend (pixman rendering, one virtual output), its bar swaybar at the
# bottom in a distinctive colour, and XWayland for X11 clients such as the
# viewer. Everything the session writes stays in its own temporary folder,
# and every process it starts is ended when the command returns.
#
#   run_in_sway.sh [--size WxH] [--keep-dir DIR] [--user-reads PATH]...
#                  [--user-writes DIR]... -- command [args...]
#
# sway refuses to run as root. Run as root, the session and the command run as
# the unprivileged user XSESSION_USER (default cinevo-test, created when
# missing) with a private XDG_RUNTIME_DIR it owns. --user-reads names what the
# command reads (the build tree, the sources), --user-writes a folder it writes
# into (made when missing); that user is given access where it has none.
#
# The command sees DISPLAY (sway's XWayland), WAYLAND_DISPLAY, SWAYSOCK,
# XSESSION_DIR (the session's folder) and XSESSION_DESKTOP=sway. Its exit
# status is the script's. run_in_xsession.sh --desktop sway comes here.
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
export XSESSION_DESKTOP=sway

# shellcheck source=session_lib.sh
source "$(cd "$(dirname "$0")" && pwd)/session_lib.sh"
# shellcheck source=ordinary_user.sh
source "$(cd "$(dirname "$0")" && pwd)/ordinary_user.sh"
ordinary_user reads writes

if [ -z "$dir" ]; then dir="$(mktemp -d /tmp/cv_sway.XXXXXX)"; cleanup_dir=1; else mkdir -p "$dir"; cleanup_dir=0; fi
if [ ${#as_user[@]} -gt 0 ]; then chown "$user:" "$dir"; fi
export XSESSION_DIR="$dir"
export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
if [ ${#as_user[@]} -gt 0 ]; then export HOME="${XSESSION_HOME:-$dir/home}"; else export HOME="${XSESSION_HOME:-$HOME}"; fi
"${as_user[@]}" mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$dir/home" "$dir/sway"
chmod 700 "$XDG_RUNTIME_DIR"
# Nothing of an outer session: the command's X and Wayland clients find this one.
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK I3SOCK


fail() {  # fail <what> : ends the session with sway's log
  echo "$1" >&2
  tail -n 40 "$dir/sway.log" >&2 || true
  exit 1
}

# The session's first command writes what its clients need to know: sway gives
# it DISPLAY, WAYLAND_DISPLAY and SWAYSOCK.
cat >"$dir/sway/announce" <<EOF
#!/bin/sh
printf 'DISPLAY=%s\nWAYLAND_DISPLAY=%s\nSWAYSOCK=%s\n' "\$DISPLAY" "\$WAYLAND_DISPLAY" "\$SWAYSOCK" >"$dir/sway/session.part"
mv "$dir/sway/session.part" "$dir/sway/session"
EOF
chmod 755 "$dir/sway/announce"
# The bar takes the output's bottom edge (its exclusive zone), one solid colour
# and nothing drawn on it, so that a screenshot tells it apart from a picture.
cat >"$dir/sway/config" <<EOF
output * mode $size position 0 0
xwayland force
exec $dir/sway/announce
bar {
  position bottom
  height 32
  workspace_buttons no
  binding_mode_indicator no
  colors {
    background #28c8a0
    statusline #28c8a0
  }
}
EOF
if [ ${#as_user[@]} -gt 0 ]; then chown -R "$user:" "$dir/sway"; fi

# No output at the start (newer wlroots make none anyway): the one virtual output is
# added below, and the configuration gives it its size.
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=0 WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_user[@]}" sway --config "$dir/sway/config" >"$dir/sway.log" 2>&1 &
pids+=($!)

wait_for 20 test -s "$dir/sway/session" || fail "sway did not start"
while IFS='=' read -r name value; do
  export "$name=$value"
done <"$dir/sway/session"
[ -n "$DISPLAY" ] || fail "sway started without XWayland"
"${as_user[@]}" swaymsg -q create_output || fail "sway did not add an output"

# Ready when XWayland answers and the output has its size with the bar's zone
# taken off the workspace.
wait_for 20 "${as_user[@]}" xdpyinfo || fail "XWayland did not start"
bar_in_place() {
  "${as_user[@]}" swaymsg -r -t get_workspaces | "${as_user[@]}" python3 -c '
import json, sys
w, h = (int(v) for v in sys.argv[1].split("x"))
spaces = json.load(sys.stdin)
sys.exit(0 if spaces and spaces[0]["rect"]["width"] == w and 0 < spaces[0]["rect"]["height"] < h else 1)' "$size"
}
wait_for 20 bar_in_place || fail "the output or swaybar did not come up"

set +e
"${as_user[@]}" "$@"
status=$?
set -e
exit $status
