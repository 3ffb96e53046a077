#!/usr/bin/env bash
# Installs every Debian 12 package the build, the program and the tests need.
# Packages already present are skipped; the package lists are refreshed once, only when needed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  libglfw3-dev libglew-dev libgl-dev libegl-dev libx11-dev libgl1-mesa-dri libegl-mesa0 mesa-utils
  libimgui-dev libstb-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  librtmidi-dev portaudio19-dev libsndfile1-dev liblo-dev liblo-tools jackd1 jack-midi-clock
  nlohmann-json3-dev libtinyxml2-dev libharfbuzz-dev libfreetype-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth ffmpeg glslang-tools libcmark-dev jq
  fonts-dejavu-core fonts-inter-variable libxtst-dev xdotool libfribidi-dev libharfbuzz-bin unicode-data
  ola libeigen3-dev librsvg2-bin gdb
)

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
