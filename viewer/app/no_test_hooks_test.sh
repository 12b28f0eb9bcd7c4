#!/usr/bin/env bash
# The program users run holds none of its test build's hooks: no text of
# theirs (their environment variables are named CINEVO_TEST_...) is in its
# binary. The test build is the counter-check that such a text shows where
# it is.
# Usage: no_test_hooks_test.sh VIEWER TEST_BUILD_VIEWER
set -uo pipefail
if [ ! -f "$1" ] || [ ! -f "$2" ]; then echo "FAIL: no program at $1 or $2"; exit 1; fi
command -v strings >/dev/null || { echo "FAIL: strings (binutils) is missing"; exit 1; }
failures=0
names() { strings -a "$1" | grep -o 'CINEVO_TEST[A-Z_]*' | sort -u | tr '\n' ' '; }

found="$(names "$1")"
if [ -z "$found" ]; then
  echo "ok: $1 names no CINEVO_TEST hook"
else
  echo "FAIL: $1 names test hooks: $found"
  failures=$((failures + 1))
fi
hooks="$(names "$2")"
if [ -n "$hooks" ]; then
  echo "ok: the test build names its hooks: $hooks"
else
  echo "FAIL: $2 names no CINEVO_TEST hook; the look finds nothing"
  failures=$((failures + 1))
fi
exit $((failures > 0))
