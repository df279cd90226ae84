#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  clang clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source
  zlib1g-dev libfftw3-dev libsoxr-dev libsndfile1-dev nlohmann-json3-dev libopenblas-dev libopenblas-serial-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libgl-dev libcurl4-openssl-dev
  # The Ardour check of the plug-ins (Tools/hosting): the DAW and numpy for its comparisons.
  ardour python3-numpy
  # The Standalone's start-up check: a virtual X display.
  xvfb xauth
  # The LV2 bundle's check: sord_validate and the LV2 schemas it validates against.
  sordi lv2-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Dawn's WebGPU library (npm) and Mesa's lavapipe (bookworm-backports, unpacked into the
# project's cache, the system's Mesa untouched) for the GPU training tests.
bash "$(dirname "$0")/gpu/install-webgpu.sh"
