#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need,
# on Debian 12 or 13; with "systems", those that make test-debian13 and
# test-arm64 need to make a Debian system and run in it; with "--arch <arch>"
# (make deps ARCH=arm64), those that build the package and the tests for
# that architecture on this one and run them under qemu-user.
# Idempotent and silent when everything is present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache mold clang clang-format
  libgtest-dev default-jdk
  qt6-base-dev qt6-qpa-plugins libmpv-dev mpv ffmpeg
  libcurl4-openssl-dev curl nginx-light openssl
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-screensaver0-dev libxcb-randr0-dev libdbus-1-dev dbus-daemon
  xserver-xorg-core xserver-xorg-video-dummy
  xvfb openbox tint2 icewm sway grim xwayland mutter acl x11-utils x11-apps x11-xserver-utils xdotool imagemagick fonts-dejavu-core
  python3 procps psmisc time pulseaudio pulseaudio-utils gdb
  debhelper dpkg-dev fakeroot lintian man-db
)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0
install_missing() {  # install_missing <package...>: those not yet installed
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [ "$updated" = 0 ]; then $SUDO apt-get update -qq; updated=1; fi
  $SUDO apt-get install -y -qq --no-remove "${missing[@]}" >/dev/null
}
if [ "${1:-}" = systems ]; then
  install_missing mmdebstrap debian-archive-keyring util-linux iproute2 tar git
  exit 0
fi
if [ "${1:-}" = --arch ] && [ "$2" != "$(dpkg --print-architecture)" ]; then
  # Another architecture: the release's cross toolchain; the package's build
  # dependencies for it (apt-get build-dep -a: the libraries' -dev packages
  # of that architecture, the tools of this one, as debian/control says);
  # and what its tests run: qemu-user, the Qt platform plugins and a JVM of
  # that architecture, and this machine's X server, window manager and tools.
  # apt removes nothing here: on Debian 12, libmpv-dev of two architectures
  # cannot be installed side by side (some of the -dev packages it needs are
  # not Multi-Arch: same), so this fails on a machine set up for its own
  # build, and make test-arm64 cross-builds in a system of its own.
  arch="$2"
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "Adding the architecture $arch"
    $SUDO dpkg --add-architecture "$arch"
    $SUDO apt-get update -qq
    updated=1
  fi
  if [ "$updated" = 0 ] && ! apt-cache show default-jre-headless >/dev/null 2>&1; then
    $SUDO apt-get update -qq
    updated=1
  fi
  jre="$(apt-cache depends default-jre-headless | sed -n 's/^ *Depends: \(openjdk-[0-9]*-jre-headless\)$/\1/p' | head -1)"
  [ -n "$jre" ] || { echo "cannot tell the release's JVM (default-jre-headless)" >&2; exit 1; }
  install_missing build-essential cmake ninja-build pkg-config ccache mold default-jdk-headless python3 \
    "crossbuild-essential-$arch" qemu-user \
    xvfb openbox tint2 x11-utils xdotool imagemagick fonts-dejavu-core procps psmisc dbus-daemon gdb \
    debhelper dpkg-dev fakeroot lintian man-db file \
    "qt6-qpa-plugins:$arch" "libgl1-mesa-dri:$arch" "$jre:$arch"
  cd "$(dirname "$0")/.."
  if ! dpkg-checkbuilddeps -a "$arch" >/dev/null 2>&1; then
    echo "Installing the build dependencies for $arch"
    if [ "$updated" = 0 ]; then $SUDO apt-get update -qq; updated=1; fi
    $SUDO apt-get build-dep -y -qq --no-remove -a "$arch" ./ >/dev/null
  fi
  # ffmpeg, which makes the tests' clips, of the target: on Debian 12 this
  # machine's cannot be installed beside the target's libmpv-dev (libjack),
  # so the tests run it under qemu-user. One already here is used as it is.
  command -v ffmpeg >/dev/null || install_missing "ffmpeg:$arch"
  exit 0
fi
install_missing "${packages[@]}"
# The sanitizer runtimes and libFuzzer of the release's own clang (14 on
# Debian 12, 19 on Debian 13): their packages carry its version.
llvm="$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)"
[ -n "$llvm" ] || { echo "cannot tell the version of clang" >&2; exit 1; }
install_missing "libclang-rt-$llvm-dev" "libfuzzer-$llvm-dev"
