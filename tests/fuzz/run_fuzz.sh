#!/usr/bin/env bash
# run_fuzz.sh <fuzzer> <seed corpus dir>: fuzzes for FUZZ_SECONDS (60) in a
# scratch copy of the seeds, so the repository's corpus stays as committed.
# The scratch folder is the fuzzer's working folder too (its crash and leak
# files), one per run, so that the targets can fuzz side by side.
set -euo pipefail
fuzzer="$1" seeds="$2"
work="$(mktemp -d /tmp/cv_fuzz.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
if [ -d "$seeds" ]; then cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true; fi
cd "$work"
exec "$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
     -print_final_stats=1 "$work/corpus"
