#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need,
# on Debian 12 or 13; with "debian13", those that make test-debian13 needs to
# make a Debian 13 system and run in it. Idempotent and silent when
# everything is present.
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
  $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
}
if [ "${1:-}" = debian13 ]; then
  install_missing mmdebstrap debian-archive-keyring util-linux iproute2 tar git
  exit 0
fi
install_missing "${packages[@]}"
# The sanitizer runtimes and libFuzzer of the release's own clang (14 on
# Debian 12, 19 on Debian 13): their packages carry its version.
llvm="$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)"
[ -n "$llvm" ] || { echo "cannot tell the version of clang" >&2; exit 1; }
install_missing "libclang-rt-$llvm-dev" "libfuzzer-$llvm-dev"
