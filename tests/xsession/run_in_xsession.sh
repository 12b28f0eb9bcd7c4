#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb on a free display, the
# openbox window manager, and optionally a tint2 panel (a dock window).
# Everything the session writes stays in its own temporary folder, and every
# process it starts is ended when the command returns.
#
#   run_in_xsession.sh [--panel] [--no-wm] [--size WxH] [--keep-dir DIR]
#                      [--desktop NAME] [--dpi N] [--monitors LIST]
#                      [--display-from N] [--server dummy [--outputs N]]
#                      [--user-reads PATH]... [--user-writes DIR]...
#                      -- command [args...]
#
# --desktop: openbox-tint2 (what --panel gives), openbox-two-panels (tint2 at
#   the bottom and another tint2 at the top), icewm (IceWM with its own
#   taskbar, no dock window), sway (a Wayland session with XWayland instead of
#   Xvfb: run_in_sway.sh, which also takes --user-reads and --user-writes),
#   gnome (mutter, GNOME's compositor, headless with its XWayland:
#   run_in_mutter.sh, with the same two options).
# --dpi: Xft.dpi in the resource database (192: Qt scales by 2).
# --monitors: RandR monitors instead of one, "WxH+X+Y,*WxH+X+Y" (a leading *
#   marks the primary one); --size must hold them all.
# --user-reads, --user-writes: the command runs as an ordinary user, which
#   reads those paths and writes into those folders (ordinary_user.sh); run
#   as root, that is cinevo-test. The X server and the desktop stay the
#   caller's.
# --display-from: the first free display numbered N or above (mpv draws
#   through shared memory only on displays below 10); else the lowest free.
# --server dummy: Xorg with the dummy driver (xorg-dummy.conf) instead of
#   Xvfb, so that RandR switches modes; needs root. --outputs: that many of
#   its outputs on, side by side (DUMMY0 primary), each at 1920x1080 60 Hz
#   with every mode of the config.
#
# The command sees DISPLAY, XSESSION_DIR (the session's folder),
# XSESSION_DESKTOP and, with a tint2 panel, XSESSION_PANEL_PID. Its exit
# status is the script's.
set -euo pipefail

panel=0 wm=1 size=1920x1080 dir="" desktop="" dpi="" monitors="" display_from="" sway_args=() reads=() writes=()
server=xvfb outputs=1
while [ $# -gt 0 ]; do
  case "$1" in
    --user-reads) sway_args+=("$1" "$2"); reads+=("$2"); shift ;;
    --user-writes) sway_args+=("$1" "$2"); writes+=("$2"); shift ;;
    --panel) panel=1 ;;
    --desktop) desktop="$2"; shift ;;
    --dpi) dpi="$2"; shift ;;
    --monitors) monitors="$2"; shift ;;
    --display-from) display_from="$2"; shift ;;
    --server) server="$2"; shift ;;
    --outputs) outputs="$2"; shift ;;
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
  sway|gnome)
    [ "$panel$wm$dpi$monitors" = 01 ] || { echo "--desktop $desktop takes no --panel, --no-wm, --dpi or --monitors" >&2; exit 2; }
    launcher=run_in_sway.sh
    [ "$desktop" = gnome ] && launcher=run_in_mutter.sh
    exec "$here/$launcher" --size "$size" ${dir:+--keep-dir "$dir"} "${sway_args[@]}" -- "$@"
    ;;
  *) echo "unknown desktop $desktop" >&2; exit 2 ;;
esac
[ "$wm" = 0 ] && desktop=none
export XSESSION_DESKTOP="$desktop"

# shellcheck source=session_lib.sh
source "$here/session_lib.sh"
# With --user-reads or --user-writes the command runs as an ordinary user
# (see ordinary_user.sh); the X server and the desktop run as the caller.
# shellcheck source=ordinary_user.sh
source "$here/ordinary_user.sh"
[ ${#sway_args[@]} = 0 ] || ordinary_user reads writes

if [ -z "$dir" ]; then dir="$(mktemp -d /tmp/cv_xsession.XXXXXX)"; cleanup_dir=1; else mkdir -p "$dir"; cleanup_dir=0; fi
export XSESSION_DIR="$dir"
export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
export HOME="${XSESSION_HOME:-$HOME}"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
if [ ${#as_user[@]} -gt 0 ]; then
  export HOME="${XSESSION_HOME:-$dir/home}"
  mkdir -p "$HOME"
  chmod 755 "$dir"
  chown "$user:" "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
fi
# An outer Wayland session is none of this one's business (screenshots look for one).
unset WAYLAND_DISPLAY


# Xvfb writes its display's number to the pipe once it is ready; without a
# number of ours it picks a free display itself. A number another server
# took meanwhile ends that Xvfb, and the next is tried.
start_server() {  # start_server [number]: sets $number, or fails
  case "$server" in
    xvfb) start_xvfb "$@" ;;
    dummy) start_dummy_xorg "$@" ;;
    *) echo "unknown server $server" >&2; exit 2 ;;
  esac
}
start_xvfb() {  # start_xvfb [number]: sets $number, or fails
  local pid
  exec {fd}<> <(:)
  Xvfb ${1:+":$1"} -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  pid=$!
  start_wait "$pid"
}
# Xorg with the dummy driver; its own empty config directory, so that no
# snippet of the machine's takes part.
start_dummy_xorg() {  # start_dummy_xorg [number]: sets $number, or fails
  local pid
  mkdir -p "$dir/xorg.conf.d"
  exec {fd}<> <(:)
  Xorg ${1:+":$1"} -displayfd "$fd" -config "$here/xorg-dummy.conf" -configdir "$dir/xorg.conf.d" \
    -logfile "$dir/xorg.log" -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
  pid=$!
  start_wait "$pid"
}
start_wait() {  # start_wait <pid>: reads the server's display number
  local pid="$1" i part said=""
  number=""
  for ((i = 0; i < 300; i++)); do  # 30 s: a loaded machine starts it slowly
    # A read that times out keeps what it read so far: on a loaded machine
    # the time can run out between the digits of "13", and the rest alone
    # would name another display.
    if read -r -t 0.1 -u "$fd" part; then
      number="$said$part"
      break
    fi
    said+="$part"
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
  for f in "$dir"/xvfb.log "$dir"/xorg.log "$dir"/openbox.log; do [ -s "$f" ] && { echo "--- $f"; cat "$f"; }; done
  ls -l /tmp/.X11-unix/ 2>/dev/null
}
number=""
if [ -n "$display_from" ]; then
  for ((n = display_from; n < display_from + 50; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    start_server "$n" && break
  done
else
  # Xvfb looks for a free display itself; one that lost a race for it to
  # another server starting at the same moment is tried again.
  for attempt in 1 2 3; do
    start_server && break
    echo "Xvfb ended at its start (attempt $attempt):" >&2
    cat "$dir/xvfb.log" >&2
  done
fi
[ -n "$number" ] || { echo "the X server ($server) did not start" >&2; session_state >&2; exit 1; }
export DISPLAY=":$number"

if [ "$server" = dummy ] && [ "$outputs" -gt 1 ]; then
  modes="$(xrandr | sed -n 's/^ *\(1920x1080_[0-9.]*\) .*/\1/p')"
  for ((n = 1; n < outputs; n++)); do
    for m in $modes; do xrandr --addmode "DUMMY$n" "$m"; done
    xrandr --output "DUMMY$n" --mode 1920x1080_60 --right-of "DUMMY$((n - 1))"
  done
fi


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
    # Its debug output is what a failed test shows of it (below).
    openbox --sm-disable --debug >"$dir/openbox.log" 2>&1 &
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
"${as_user[@]}" "$@"
status=$?
set -e
# A failed test shows what the window manager did last.
if [ "$status" -ne 0 ] && [ -s "$dir/openbox.log" ]; then
  echo "--- the window manager's last words ($dir/openbox.log)" >&2
  tail -n 150 "$dir/openbox.log" >&2
fi
exit $status
