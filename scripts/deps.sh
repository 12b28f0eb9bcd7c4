#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need.
# Idempotent and silent when everything is present.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev openjdk-17-jdk
  qt6-base-dev qt6-qpa-plugins libmpv-dev mpv ffmpeg
  libcurl4-openssl-dev curl nginx-light openssl
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-screensaver0-dev libxcb-randr0-dev dbus-daemon
  xvfb openbox tint2 icewm sway grim xwayland acl x11-utils x11-apps x11-xserver-utils xdotool imagemagick fonts-dejavu-core
  python3 procps psmisc time pulseaudio pulseaudio-utils
  debhelper dpkg-dev fakeroot lintian man-db
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
