#!/usr/bin/env bash
# Installs, with apt-get, every Debian 12 package that building, running and
# testing OwlTalk needs. Does nothing when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libgadu-dev zlib1g-dev libicu-dev libsecret-1-dev libsqlite3-dev
  qt6-base-dev libxkbcommon-x11-0 fonts-dejavu-core fonts-noto-color-emoji
  fonts-droid-fallback fonts-nanum
  protobuf-c-compiler libprotobuf-c-dev
  xvfb xauth x11-utils xdotool imagemagick openbox
  libx11-dev libxdamage-dev libxtst-dev
  libfreetype-dev libpng-dev libfontconfig-dev
  dbus-daemon libdbus-1-dev at-spi2-core python3-pyatspi
  librsvg2-bin appstream desktop-file-utils debootstrap
  gnome-keyring libsecret-tools libglib2.0-bin
  weston qt6-wayland
  libxcb1-dev libxcb-shape0-dev libxcb-xtest0-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
