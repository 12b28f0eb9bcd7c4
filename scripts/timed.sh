#!/usr/bin/env bash
# How long each part of a run took.
#
#   scripts/timed.sh LABEL COMMAND...   runs COMMAND and, when CV_TIMINGS names
#                                       a file, appends a line "LABEL<tab>SECONDS
#                                       <tab>STATUS" to it, passed or failed;
#                                       ends with COMMAND's status
#   scripts/timed.sh --summary FILE     prints FILE as a table, the parts of one
#                                       label added up (a configure step and the
#                                       build after it), and their total last
#
# Without CV_TIMINGS the command just runs.
set -uo pipefail

if [ "${1:-}" = --summary ]; then
  [ -s "${2:-}" ] || { echo "    (nothing timed)"; exit 0; }
  awk -F '\t' '
    !($1 in seconds) { order[++n] = $1 }
    { seconds[$1] += $2; if ($3 != 0) failed[$1] = 1; total += $2 }
    END {
      for (i = 1; i <= n; i++)
        printf "    %-40s %6d s%s\n", order[i], seconds[order[i]], failed[order[i]] ? "  (failed)" : ""
      printf "    %-40s %6d s\n", "total", total
    }' "$2"
  exit 0
fi

[ $# -ge 2 ] || { echo "usage: $0 LABEL COMMAND... | --summary FILE" >&2; exit 2; }
label=$1
shift
started=$SECONDS
status=0
"$@" || status=$?
if [ -n "${CV_TIMINGS:-}" ]; then
  printf '%s\t%d\t%d\n' "$label" $((SECONDS - started)) "$status" >>"$CV_TIMINGS"
fi
exit "$status"
