#!/usr/bin/env bash
# Runs a command inside a private X session: Xvfb on a free display, the
# openbox window manager, and optionally a tint2 panel (a dock window).
# Everything the session writes stays in its own temporary folder, and every
# process it starts is ended when the command returns.
#
#   run_in_xsession.sh [--panel] [--no-wm] [--size WxH] [--keep-dir DIR] -- command [args...]
#
# The command sees DISPLAY, XSESSION_DIR (the session's folder) and, with
# --panel, XSESSION_PANEL_PID. Its exit status is the script's.
set -euo pipefail

panel=0 wm=1 size=1920x1080 dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --panel) panel=1 ;;
    --no-wm) wm=0 ;;
    --size) size="$2"; shift ;;
    --keep-dir) dir="$2"; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "usage: $0 [--panel] [--no-wm] [--size WxH] -- command" >&2; exit 2; }

here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "$dir" ]; then dir="$(mktemp -d /tmp/cv_xsession.XXXXXX)"; cleanup_dir=1; else mkdir -p "$dir"; cleanup_dir=0; fi
export XSESSION_DIR="$dir"
export XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
export HOME="${XSESSION_HOME:-$HOME}"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

pids=()
finish() {
  local status=$?
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ "$cleanup_dir" = 1 ] && rm -rf "$dir"
  exit $status
}
trap finish EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the pipe.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 "${size}x24" -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$fd" number || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
exec {fd}>&-
export DISPLAY=":$number"

wait_for() {  # wait_for <seconds> <command...>
  local limit=$(( $1 * 10 )); shift
  for ((i=0; i<limit; i++)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$dir/openbox.log" 2>&1 &
  pids+=($!)
  wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' \
    || { echo "openbox did not start" >&2; exit 1; }
fi
if [ "$panel" = 1 ]; then
  tint2 -c "$here/tint2rc" >"$dir/tint2.log" 2>&1 &
  pids+=($!)
  export XSESSION_PANEL_PID=$!
  wait_for 10 sh -c 'xprop -root _NET_CLIENT_LIST | grep -q "window id" && for w in $(xprop -root _NET_CLIENT_LIST | sed "s/.*# //; s/,//g"); do xprop -id $w _NET_WM_WINDOW_TYPE; done | grep -q DOCK' \
    || { echo "tint2 did not start" >&2; cat "$dir/tint2.log" >&2; exit 1; }
fi

set +e
"$@"
status=$?
set -e
exit $status
