#!/usr/bin/env bash
# Download throughput of the queue and of the curl tool from one local nginx
# (Debian's nginx-light, sendfile on), over HTTP and over HTTPS with a
# certificate made here, for a 1 GiB file and a 64 MiB one.
#   bench/download_bench.sh [build dir]
# BENCH_SIZE_MIB (1024), BENCH_RUNS (3), BENCH_DIR (parent of the work folder,
# default $TMPDIR or /tmp), BENCH_TLS (1: also over HTTPS).
# nginx runs as this user, from a config in the work folder, on 127.0.0.1
# only, and is ended on exit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
size=${BENCH_SIZE_MIB:-1024}
runs=${BENCH_RUNS:-3}
tls=${BENCH_TLS:-1}
nginx=$(command -v nginx || echo /usr/sbin/nginx)
dir=$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/cv_download_bench.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

mkdir -p "$dir/root" "$dir/work" "$dir/tmp" "$dir/tls"
truncate -s "${size}M" "$dir/root/big.bin"
truncate -s 64M "$dir/root/small.bin"
printf 'warm' > "$dir/root/warm.bin"

# A CA of our own and a certificate for 127.0.0.1 signed by it.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=CinevoViewer bench CA" \
  -keyout "$dir/tls/ca.key" -out "$dir/tls/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$dir/tls/server.key" -out "$dir/tls/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\n' > "$dir/tls/ext"
openssl x509 -req -days 2 -in "$dir/tls/server.csr" -CA "$dir/tls/ca.pem" -CAkey "$dir/tls/ca.key" \
  -CAcreateserial -extfile "$dir/tls/ext" -out "$dir/tls/server.pem" 2>/dev/null

port=$(free_port)
tls_port=$(free_port)
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root root;"  # workers may read the work folder
cat > "$dir/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  server { listen 127.0.0.1:$port; root $dir/root; }
  server {
    listen 127.0.0.1:$tls_port ssl;
    ssl_certificate $dir/tls/server.pem;
    ssl_certificate_key $dir/tls/server.key;
    root $dir/root;
  }
}
CONF
"$nginx" -p "$dir" -c "$dir/nginx.conf" &
server=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/warm.bin" && break; sleep 0.1; done

echo "nginx $("$nginx" -v 2>&1 | sed 's/.*\///'), curl $(curl --version | head -n1 | cut -d' ' -f2); $(nproc) cores, shared with whatever else runs"
base="http://127.0.0.1:$port"
"$build/bench/download_bench" --curl "$(command -v curl)" --dir "$dir/work" --runs "$runs" \
  --warmup "$base/warm.bin" "$base/big.bin" "$base/small.bin"
if [ "$tls" = 1 ]; then
  tls_base="https://127.0.0.1:$tls_port"
  # Our CA alone, by SSL_CERT_FILE (curl reads SSL_CERT_DIR before it).
  env -u SSL_CERT_DIR SSL_CERT_FILE="$dir/tls/ca.pem" "$build/bench/download_bench" --curl "$(command -v curl)" \
    --dir "$dir/work" --runs "$runs" --warmup "$tls_base/warm.bin" "$tls_base/big.bin" "$tls_base/small.bin"
fi
