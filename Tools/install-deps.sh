#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
#   Tools/install-deps.sh          everything the test command needs
#   Tools/install-deps.sh --main   only what building and running the offline host needs
set -euo pipefail

main_only=0
case "${1:-}" in
  "") ;;
  --main) main_only=1 ;;
  *) echo "Unknown option: $1 (use --main or nothing)" >&2; exit 2 ;;
esac

# Building the plug-in's code and the offline host, and generating the installed data.
packages=(
  build-essential cmake ninja-build ccache pkg-config git python3
  juce-modules-source
  zlib1g-dev libfftw3-dev libsoxr-dev libsndfile1-dev nlohmann-json3-dev libopenblas-dev libopenblas-serial-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev libgl-dev libcurl4-openssl-dev
  # The window's faces, compiled into the looks: Inter and the seven-segment DSEG7.
  fonts-inter fonts-dseg
  # The user manual, typeset to PDF (groff-base has no PDF device).
  groff
)
if [ "$main_only" -eq 0 ]; then
  packages+=(
    clang clang-format
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    # The manager's tests read the encrypted item files back with OpenSSL's AES.
    libssl-dev
    # The Ardour check of the plug-ins (Tools/hosting): the DAW and numpy for its comparisons.
    ardour python3-numpy
    # The Standalone's check: a virtual X display, xwininfo to find its window, xwd to grab it,
    # xdotool to click and type in it, and a window manager to resize it as a desktop does.
    xvfb xauth x11-utils x11-apps xdotool openbox
    # The LV2 bundle's check: sord_validate and the LV2 schemas it validates against.
    sordi lv2-dev
    # The pedals' 50-digit reference responses (Tools/pedals/make_references.py).
    python3-mpmath
  )
fi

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
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Dawn's WebGPU library (npm) and Mesa's lavapipe (bookworm-backports, unpacked into the
# project's cache, the system's Mesa untouched) for the GPU training tests.
if [ "$main_only" -eq 0 ]; then
  bash "$(dirname "$0")/gpu/install-webgpu.sh"
fi
