#!/usr/bin/env bash
# make bench: every benchmark, each printing its ratio against a peer
# measured side by side in the same run. Not part of the tests.
#   bench/run_all.sh [build dir]            (default: build)
# BENCH_ONLY="players keys store download" picks some; the player benchmark
# takes BENCH_RUNS runs of each player with BENCH_SECONDS of playback (2, 10)
# and BENCH_SHORT_RUNS extra start-ups (6); the download benchmark has its own settings (see its script).
# A quiet machine gives steadier figures: the players share two cores with
# whatever else runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
only=${BENCH_ONLY:-players keys store download}
started=$SECONDS

viewer_parts=()
for part in players store; do
  [[ " $only " == *" $part "* ]] && viewer_parts+=("$part")
done
if [ ${#viewer_parts[@]} -gt 0 ]; then
  echo "== the viewer against bare mpv, and the store (bench/viewer_bench.py)"
  # A private X session: Xvfb takes the lowest free display number, below 10
  # on any ordinary machine (mpv draws without shared memory on :10 and up).
  "$here/../tests/xsession/run_in_xsession.sh" -- python3 "$here/viewer_bench.py" --build "$build" \
    --runs "${BENCH_RUNS:-2}" --seconds "${BENCH_SECONDS:-10}" --short-runs "${BENCH_SHORT_RUNS:-6}" --only "${viewer_parts[@]}"
fi
if [[ " $only " == *" keys "* ]]; then
  echo
  echo "== remote-key latency: the wake-up against the poll alone (bench/key_bench.py)"
  "$here/../tests/xsession/run_in_xsession.sh" -- python3 "$here/key_bench.py" --build "$build"
fi
if [[ " $only " == *" download "* ]]; then
  echo
  echo "== downloads: the queue against the curl tool (bench/download_bench.sh)"
  "$here/download_bench.sh" "$build"
fi
echo
echo "bench: finished in $((SECONDS - started)) s"
