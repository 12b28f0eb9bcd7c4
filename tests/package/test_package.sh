#!/usr/bin/env bash
# Checks the Debian package that `make package` built: its file list and
# dependencies, lintian, and then the installed package itself: apt installs
# it, the viewer answers --version from PATH and holds no test hook, a JVM
# loads the library by name from the multiarch jni directory and calls a
# native method; apt removes it again (unless it was installed before).
# For the architecture CV_ARCH (make test-package ARCH=...; by default this
# machine's): a package of another one (on a machine set up by make deps
# ARCH=arm64) is installed as a foreign package, and its programs and a JVM
# of its architecture run under qemu-user. Needs root or sudo for apt.
set -euo pipefail
cd "$(dirname "$0")/../.."
tests="$PWD/tests/package"

version="$(dpkg-parsechangelog -S Version)"
native="$(dpkg --print-architecture)"
arch="${CV_ARCH:-$native}"
triplet="$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)"
cpu="$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)"
run=()  # what runs a program of the package: qemu-user for another architecture
java=java
if [ "$arch" != "$native" ]; then
  run=("qemu-$cpu")
  java_home="$(realpath "$(command -v java)")"
  java_home="${java_home%/bin/java}"
  java="${java_home%-"$native"}-$arch/bin/java"
fi
deb="$PWD/build/cinevo-viewer_${version}_${arch}.deb"
[ -f "$deb" ] || { echo "no $deb: run make package" >&2; exit 1; }
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok   $*"; }

# --- What the package holds ------------------------------------------------
want="$(sort <<LIST
/usr/bin/CinevoViewer
/usr/lib/$triplet/jni/libCinevoViewerJNI.so
/usr/share/doc/cinevo-viewer/changelog.gz
/usr/share/doc/cinevo-viewer/copyright
/usr/share/java/cinevo-host-$version.jar
/usr/share/java/cinevo-host.jar -> cinevo-host-$version.jar
/usr/share/man/man1/CinevoViewer.1.gz
LIST
)"
have="$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/^\./, ""); print }' | sort)"
if [ "$have" = "$want" ]; then pass "file list"; else
  fail "file list"; diff <(echo "$want") <(echo "$have") | sed 's/^/    /' || true; fi

# Every ELF file is built for the package's machine (the ELF header's
# e_machine, bytes 18-19).
declare -A machines=([x86_64]=62 [aarch64]=183 [i686]=3 [arm]=40 [riscv64]=243 [powerpc64le]=21 [s390x]=22)
unpacked="$(mktemp -d)"
dpkg-deb -x "$deb" "$unpacked"
elves=0
while IFS= read -r -d '' file; do
  [ "$(head -c4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  elves=$((elves + 1))
  machine="$(od -An -t u2 -j 18 -N 2 --endian=little "$file" | tr -d ' ')"
  [ "$machine" = "${machines[$cpu]:-?}" ] || fail "${file#"$unpacked"} is for ELF machine $machine, not $cpu"
done < <(find "$unpacked" -type f -print0)
rm -rf "$unpacked"
[ "$elves" -eq 2 ] && pass "both ELF files (program and library) are for $cpu" || fail "$elves ELF files, not 2"

depends="$(dpkg-deb -f "$deb" Depends)"
# Each shared library the binaries link, by the package that holds it on this
# release (libcurl4 on Debian 12, libcurl4t64 on 13).
for library in libmpv.so.2 libQt6Widgets.so.6 libcurl.so.4 libxcb.so.1 libxcb-ewmh.so.2; do
  needed="$(dpkg-query -S "/usr/lib/$triplet/$library" 2>/dev/null | sed -n '1s/[:,].*//p')"
  if [ -z "$needed" ]; then fail "no package holds /usr/lib/$triplet/$library"; continue; fi
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "Depends lacks $needed: $depends"
done
tools='(^|, )([a-z0-9.+-]*-dev|gcc|g\+\+|clang|cmake|ninja-build|build-essential|debhelper|lintian|python3|xvfb|openbox|tint2|xdotool|x11-utils|x11-apps|imagemagick|ffmpeg|mpv|curl|pulseaudio[a-z-]*|procps|psmisc|time|googletest)( |,|$)'
if [[ "$depends" =~ $tools ]]; then fail "Depends names a build or test tool (${BASH_REMATCH[2]}): $depends"
else pass "Depends from the binaries, no build or test tools: $depends"; fi

# --- lintian -----------------------------------------------------------------
report="$(lintian --display-info --display-experimental --pedantic "$deb" 2>/dev/null || true)"
echo "$report" | grep -E '^[EWIPX]: ' | sed 's/^/    /' || true
allowed="$(grep -vE '^\s*(#|$)' "$tests/lintian-allowed" | awk '{print $1}' || true)"
bad="$(echo "$report" | awk '/^E: / {print $3; next} /^W: / {print $3}' | sort -u |
       grep -vxF -f <(echo "$allowed"; echo "__none__") || true)"
if [ -z "$bad" ]; then pass "lintian: no errors, no unexplained warnings"
else fail "lintian: $(echo "$bad" | tr '\n' ' ')"; fi

# --- The installed package ---------------------------------------------------
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@"; }
installed_before=false
dpkg-query -W -f='${Status}' cinevo-viewer 2>/dev/null | grep -q 'install ok installed' && installed_before=true
work="$(mktemp -d)"
block="/cv_package_test_$$"
cleanup() {
  rm -rf "$work" "/dev/shm$block"
  if [ "$installed_before" = false ]; then apt_get purge cinevo-viewer >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
apt_get install --reinstall "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install"; exit 1; }
pass "apt-get install $(basename "$deb")"

cd "$work"
where="$(command -v CinevoViewer || true)"
[ "$where" = /usr/bin/CinevoViewer ] && pass "CinevoViewer on PATH" || fail "CinevoViewer on PATH: '$where'"
answer="$(env -u DISPLAY "${run[@]}" "$where" --version 2>&1)" && [ "$answer" = "CinevoViewer $version" ] &&
  pass "CinevoViewer --version: $answer" || fail "CinevoViewer --version: '$answer'"
# None of the test build's hooks (CINEVO_TEST_... variables) in the program.
hooks="$(strings -a /usr/bin/CinevoViewer | grep -o 'CINEVO_TEST[A-Z_]*' | sort -u | tr '\n' ' ' || true)"
if [ -z "$hooks" ]; then pass "no test hooks in /usr/bin/CinevoViewer"; else fail "test hooks in /usr/bin/CinevoViewer: $hooks"; fi
[ "$(man -w CinevoViewer 2>/dev/null)" = /usr/share/man/man1/CinevoViewer.1.gz ] && pass "man CinevoViewer" ||
  fail "man -w CinevoViewer: '$(man -w CinevoViewer 2>&1)'"

# The host's way: the jar from /usr/share/java, the library by name alone,
# in a JVM of the package's architecture (the probe compiled beforehand: a
# JRE has no compiler).
javac -d "$work" -cp /usr/share/java/cinevo-host.jar "$tests/LoadByName.java"
jvm_out="$(env -u DISPLAY -u LD_LIBRARY_PATH -u JAVA_TOOL_OPTIONS -u _JAVA_OPTIONS CINEVO_BLOCK_NAME="$block" \
           "${run[@]}" "$java" -cp "/usr/share/java/cinevo-host.jar:$work" LoadByName 2>&1)" || true
echo "$jvm_out" | sed 's/^/    /'
grep -qx "loaded /usr/lib/$triplet/jni/libCinevoViewerJNI.so" <<<"$jvm_out" &&
  pass "JVM loads the library by name from /usr/lib/$triplet/jni" || fail "JVM load by name"
grep -qx "getActiveQueueIndex 20" <<<"$jvm_out" && pass "a native method answers (idle queue: 20)" ||
  fail "native call"
[ -s CinevoViewerJNI.txt ] && pass "the library's log CinevoViewerJNI.txt" || fail "no CinevoViewerJNI.txt"

if [ "$installed_before" = false ]; then
  apt_get purge cinevo-viewer >/dev/null 2>&1 && [ ! -e /usr/bin/CinevoViewer ] &&
    [ ! -e "/usr/lib/$triplet/jni/libCinevoViewerJNI.so" ] && pass "apt-get purge leaves nothing" ||
    fail "apt-get purge"
fi

[ "$failures" -eq 0 ] && echo "test-package: all passed" || echo "test-package: $failures failed"
[ "$failures" -eq 0 ]
