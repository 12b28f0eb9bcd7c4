#!/usr/bin/env bash
# The viewer program's command line, run as a person or a host would:
# --help and --version answer without a display and create neither the
# command block nor a log; a wrong argument is a usage line and status 2;
# without an X display the program ends with one clear line (no abort, no
# core dump), still before it opens the block.
# Usage: viewer_args_cli_test.sh VIEWER VERSION
set -uo pipefail
viewer="$(realpath "$1")"
version="$2"
work="$(mktemp -d)"
block="/cv_cli_test_$$"
trap 'rm -rf "$work"; rm -f "/dev/shm$block"' EXIT
cd "$work"
failures=0

# An X display number that nothing listens on.
free_display=99
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
  free_display=$((free_display + 1))
done

# check NAME WANT_STATUS WANT_STDOUT WANT_STDERR DISPLAY_VALUE ARGS...
# WANT_STDOUT/WANT_STDERR are bash regular expressions for the whole text
# ("" = must be empty); DISPLAY_VALUE "-" leaves DISPLAY unset.
check() {
  local name="$1" want_status="$2" want_out="$3" want_err="$4" display="$5"
  shift 5
  rm -f CinevoViewer.txt "/dev/shm$block"
  local env_args=(env -u DISPLAY CINEVO_BLOCK_NAME="$block" QT_QPA_PLATFORM=xcb)
  [ "$display" != "-" ] && env_args+=(DISPLAY="$display")
  "${env_args[@]}" "$viewer" "$@" >out.txt 2>err.txt
  local status=$?
  local problems=()
  [ "$status" -eq "$want_status" ] || problems+=("status $status, want $want_status")
  if [ -z "$want_out" ]; then [ -s out.txt ] && problems+=("stdout not empty")
  else [[ "$(cat out.txt; echo .)" =~ ^($want_out)\.$ ]] || problems+=("stdout does not match /$want_out/"); fi
  if [ -z "$want_err" ]; then [ -s err.txt ] && problems+=("stderr not empty")
  else [[ "$(cat err.txt; echo .)" =~ ^($want_err)\.$ ]] || problems+=("stderr does not match /$want_err/"); fi
  [ -e "/dev/shm$block" ] && problems+=("the command block was created")
  [ "$want_status" -ne 1 ] && [ -e CinevoViewer.txt ] && problems+=("a log was written")
  ls core* >/dev/null 2>&1 && problems+=("a core file was left")
  if [ "${#problems[@]}" -eq 0 ]; then
    echo "ok   $name"
  else
    echo "FAIL $name: ${problems[*]}"
    echo "  stdout: $(head -c 400 out.txt)"
    echo "  stderr: $(head -c 400 err.txt)"
    failures=$((failures + 1))
  fi
}

nl=$'\n'
usage="Usage: CinevoViewer \\[--help \\| --version\\]$nl"
v="${version//./\\.}"
for display in - ":$free_display"; do
  check "--version (DISPLAY=$display)" 0 "CinevoViewer $v$nl" "" "$display" --version
  check "--help (DISPLAY=$display)" 0 "${usage}.*--version  print the version and exit$nl" "" "$display" --help
done
for args in "-h" "--verbose" "--version --help" "movie.mp4" "-display :0"; do
  # shellcheck disable=SC2086
  check "wrong argument(s) '$args'" 2 "" "$usage" - $args
done

# No X display: one line on stderr and the same line in the log, status 1.
check "no DISPLAY" 1 "" "CinevoViewer: No X display: DISPLAY is not set; CinevoViewer needs an X server$nl" -
grep -q '\] No X display: DISPLAY is not set; CinevoViewer needs an X server$' CinevoViewer.txt 2>/dev/null ||
  { echo "FAIL no DISPLAY: the line is not in CinevoViewer.txt"; failures=$((failures + 1)); }
check "DISPLAY with no server" 1 "" "CinevoViewer: No X display: cannot open \":$free_display\"; CinevoViewer needs an X server$nl" ":$free_display"
grep -q "\] No X display: cannot open \":$free_display\"" CinevoViewer.txt 2>/dev/null ||
  { echo "FAIL DISPLAY with no server: the line is not in CinevoViewer.txt"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all passed" || echo "$failures failed"
[ "$failures" -eq 0 ]
