#!/usr/bin/env bash
# Builds the Debian package (debian/) from the working tree: the files git
# knows (committed or new, not ignored) are copied to
# build/deb/cinevo-viewer-<version>/, dpkg-buildpackage builds the binary
# package there, and the .deb is copied to build/. For the architecture
# CV_ARCH (make package ARCH=...; by default this machine's); another one is
# cross-built as Debian does it (dpkg-buildpackage -a, the profiles cross and
# nocheck). Needs the build dependencies of debian/control for it (make deps
# [ARCH=...] installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

version="$(dpkg-parsechangelog -S Version)"
project_version="$(sed -nE 's/^project\(CinevoViewer VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
if [ "$version" != "$project_version" ]; then
  echo "debian/changelog says $version, CMakeLists.txt project(VERSION) says $project_version" >&2
  exit 1
fi
native="$(dpkg --print-architecture)"
arch="${CV_ARCH:-$native}"
cross=()
if [ "$arch" != "$native" ]; then
  cross=(-a"$arch" -Pcross,nocheck)
  export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }nocheck"
fi
deb="cinevo-viewer_${version}_${arch}.deb"
out=build/deb
src="$out/cinevo-viewer-$version"

rm -rf "$out" "build/$deb"
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C "$src"

# The build compiles through ccache when it is installed, as the tree's
# builds do (CV_CCACHE), into the same cache: debhelper gives the build a
# home of its own, so the cache is named here, outside it. The tree is the
# base dir, so that the package built in another clone hits the cache too.
# After make build (whose flags are the package's), every compile is a hit;
# the count is shown.
stats=""
if command -v ccache >/dev/null; then
  CCACHE_DIR="${CCACHE_DIR:-$(ccache --get-config cache_dir)}"
  stats="$PWD/$out/ccache-stats.log"
  export CCACHE_DIR CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true CCACHE_STATSLOG="$stats"
fi

echo "Building $deb (log: $out/build.log)"
if ! (cd "$src" && dpkg-buildpackage -b "${cross[@]}" -us -uc -j"${JOBS:-$(nproc)}") >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log" >&2
  echo "dpkg-buildpackage failed; the whole log is $out/build.log" >&2
  exit 1
fi
if [ -n "$stats" ] && [ -s "$stats" ]; then
  ccache --show-log-stats -v 2>/dev/null | awk '
    $1 == "Hits:" { hits = $2; calls = $4 }
    END { if (calls != "") printf "Compiled for the package: %d of %d from the compiler cache\n", hits, calls }'
fi
cp "$out/$deb" "build/$deb"
echo "build/$deb"
