#!/usr/bin/env bash
# Installs what the build, the application and the tests need from Debian's packages.
# Does nothing when everything is already there; uses sudo only when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6opengl6-dev qt6-svg-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libqt6svg6 qt6-image-formats-plugins
  libgl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  xvfb xauth x11-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  ffmpeg libavformat-dev libavcodec-dev libswresample-dev libswscale-dev libavutil-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  pulseaudio
  qt6-httpserver-dev qt6-websockets-dev liblo-dev liblo-tools chromium
  librtmidi-dev libjack-jackd2-dev jackd2
  fonts-dejavu-core
  time
  desktop-file-utils appstream shared-mime-info file
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
