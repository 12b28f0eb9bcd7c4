#!/usr/bin/env bash
# Download throughput of the queue and of the curl tool from one local
# server, and the queue's memory growth, for a 1 GiB file and a 64 MiB one.
#   bench/download_bench.sh [build dir]
# BENCH_SIZE_MIB (1024), BENCH_RUNS (3), BENCH_DIR (parent of the work folder,
# default $TMPDIR or /tmp).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
size=${BENCH_SIZE_MIB:-1024}
runs=${BENCH_RUNS:-3}
dir=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/cv_download_bench.XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir "$dir/root" "$dir/work"
truncate -s "${size}M" "$dir/root/big.bin"
truncate -s 64M "$dir/root/small.bin"
python3 "$here/../tests/http/http_test_server.py" --root "$dir/root" > "$dir/port" &
server=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
port=$(head -n1 "$dir/port")
base="http://127.0.0.1:$port"

"$build/bench/download_bench" --curl "$(command -v curl)" --dir "$dir/work" --runs "$runs" \
  --warmup "$base/file/1000" "$base/data/big.bin" "$base/data/small.bin"
