#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb on a free display, the
# openbox window manager, and optionally a tint2 panel (a dock window).
# Everything the session writes stays in its own temporary folder, and every
# process it starts is ended when the command returns.
#
#   run_in_xsession.sh [--panel] [--no-wm] [--size WxH] [--keep-dir DIR]
#                      [--desktop NAME] [--dpi N] [--monitors LIST]
#                      [--display-from N] -- command [args...]
#
# --desktop: openbox-tint2 (what --panel gives), openbox-two-panels (tint2 at
#   the bottom and another tint2 at the top), icewm (IceWM with its own
#   taskbar, no dock window), sway (a Wayland session with XWayland instead of
#   Xvfb: run_in_sway.sh, which also takes --user-reads and --user-writes).
# --dpi: Xft.dpi in the resource database (192: Qt scales by 2).
# --monitors: RandR monitors instead of one, "WxH+X+Y,*WxH+X+Y" (a leading *
#   marks the primary one); --size must hold them all.
# --display-from: the first free display numbered N or above (mpv draws
#   through shared memory only on displays below 10); else the lowest free.
#
# The command sees DISPLAY, XSESSION_DIR (the session's folder),
# XSESSION_DESKTOP and, with a tint2 panel, XSESSION_PANEL_PID. Its exit
# status is the script's.
set -euo pipefail

panel=0 wm=1 size=1920x1080 dir="" desktop="" dpi="" monitors="" display_from="" sway_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --user-reads|--user-writes) sway_args+=("$1" "$2"); shift ;;
    --panel) panel=1 ;;
    --desktop) desktop="$2"; shift ;;
    --dpi) dpi="$2"; shift ;;
    --monitors) monitors="$2"; shift ;;
    --display-from) display_from="$2"; shift ;;
    --no-wm) wm=0 ;;
    --size) size="$2"; shift ;;
    --keep-dir) dir="$2"; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: $0 [--panel] [--no-wm] [--size WxH] [--desktop NAME] -- command" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
case "$desktop" in
  "") [ "$panel" = 1 ] && desktop=openbox-tint2 || desktop=openbox ;;
  openbox-tint2|openbox-two-panels|icewm) ;;
  sway)
    [ "$panel$wm$dpi$monitors" = 01 ] || { echo "--desktop sway takes no --panel, --no-wm, --dpi or --monitors" >&2; exit 2; }
    exec "$here/run_in_sway.sh" --size "$size" ${dir:+--keep-dir "$dir"} "${sway_args[@]}" -- "$@"
    ;;
  *) echo "unknown desktop $desktop" >&2; exit 2 ;;
esac
[ ${#sway_args[@]} = 0 ] || { echo "--user-reads and --user-writes need --desktop sway" >&2; exit 2; }
[ "$wm" = 0 ] && desktop=none
export XSESSION_DESKTOP="$desktop"

if [ -z "$dir" ]; then dir="$(mktemp -d /tmp/cv_xsession.XXXXXX)"; cleanup_dir=1; else mkdir -p "$dir"; cleanup_dir=0; fi
export XSESSION_DIR="$dir"
export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
export HOME="${XSESSION_HOME:-$HOME}"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# An outer Wayland session is none of this one's business (screenshots look for one).
unset WAYLAND_DISPLAY

# shellcheck source=session_lib.sh
source "$here/session_lib.sh"

# Xvfb writes its display's number to the pipe once it is ready; without a
# number of ours it picks a free display itself. A number another server
# took meanwhile ends that Xvfb, and the next is tried.
start_xvfb() {  # start_xvfb [number]: sets $number, or fails
  local pid i
  exec {fd}<> <(:)
  Xvfb ${1:+":$1"} -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  pid=$!
  number=""
  for ((i = 0; i < 300; i++)); do  # 30 s: a loaded machine starts it slowly
    read -r -t 0.1 -u "$fd" number && break
    kill -0 "$pid" 2>/dev/null || break
  done
  exec {fd}>&-
  if [ -n "$number" ]; then pids+=("$pid"); return 0; fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}
# What a failed start leaves to read: the server's and the window manager's
# own words, and whether the server still runs.
session_state() {
  local p
  for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null || echo "process $p has ended"; done
  for f in "$dir"/xvfb.log "$dir"/openbox.log; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
  ls -l /tmp/.X11-unix/ 2>/dev/null
}
number=""
if [ -n "$display_from" ]; then
  for ((n = display_from; n < display_from + 50; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    start_xvfb "$n" && break
  done
else
  # Xvfb looks for a free display itself; one that lost a race for it to
  # another server starting at the same moment is tried again.
  for attempt in 1 2 3; do
    start_xvfb && break
    echo "Xvfb ended at its start (attempt $attempt):" >&2
    cat "$dir/xvfb.log" >&2
  done
fi
[ -n "$number" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"


export XSESSION_DPI="$dpi"
if [ -n "$dpi" ]; then
  echo "Xft.dpi: $dpi" | xrdb -merge
fi
if [ -n "$monitors" ]; then
  # The first monitor takes over the output's own; the others have none.
  n=0
  for m in ${monitors//,/ }; do
    star=""; [ "${m#\*}" != "$m" ] && star="*" && m="${m#\*}"
    w="${m%%x*}"; rest="${m#*x}"; h="${rest%%+*}"; pos="${rest#*+}"; x="${pos%%+*}"; y="${pos#*+}"
    output=none; [ $n = 0 ] && output=screen
    xrandr --setmonitor "${star}mon$n" "$w/$((w / 4))x$h/$((h / 4))+$x+$y" "$output" >/dev/null
    n=$((n + 1))
  done
fi

has_dock() {  # has_dock <count>: that many dock windows are managed
  # Outputs are read whole first: with pipefail, a grep -q that leaves early
  # would fail the pipe.
  local list count=0 type
  list="$(xprop -root _NET_CLIENT_LIST)"
  case "$list" in *"window id"*) ;; *) return 1 ;; esac
  for w in $(echo "${list#*# }" | tr -d ,); do
    type="$(xprop -id "$w" _NET_WM_WINDOW_TYPE)"
    case "$type" in *DOCK*) count=$((count + 1)) ;; esac
  done
  [ "$count" -ge "$1" ]
}
start_tint2() {  # start_tint2 <config> <log>
  tint2 -c "$1" >"$2" 2>&1 &
  pids+=($!)
  XSESSION_PANEL_PID=${XSESSION_PANEL_PID:-$!}
  export XSESSION_PANEL_PID
}

case "$desktop" in
  openbox*)
    openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    pids+=($!)
    # Generous bounds: a loaded machine starts these slowly.
    wait_for 30 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
      || { echo "openbox did not start on :$number" >&2; session_state >&2; exit 1; }
    ;;
  icewm)
    # A private configuration: the taskbar at the bottom, nothing else.
    export ICEWM_PRIVCFG="$dir/icewm"
    mkdir -p "$ICEWM_PRIVCFG"
    cp "$here/icewm-preferences" "$ICEWM_PRIVCFG/preferences"
    icewm >"$dir/icewm.log" 2>&1 &
    pids+=($!)
    wait_for 30 sh -c 'xwininfo -root -tree | grep -q "\"icewm\" \"TaskBar\""' \
      || { echo "icewm did not start" >&2; cat "$dir/icewm.log" >&2; exit 1; }
    ;;
esac
case "$desktop" in
  openbox-tint2)
    start_tint2 "$here/tint2rc" "$dir/tint2.log"
    wait_for 30 has_dock 1 || { echo "tint2 did not start" >&2; cat "$dir/tint2.log" >&2; exit 1; }
    ;;
  openbox-two-panels)
    start_tint2 "$here/tint2rc" "$dir/tint2.log"
    start_tint2 "$here/tint2rc-top" "$dir/tint2-top.log"
    wait_for 30 has_dock 2 || { echo "the tint2 panels did not start" >&2; cat "$dir"/tint2*.log >&2; exit 1; }
    ;;
esac

set +e
"$@"
status=$?
set -e
exit $status
