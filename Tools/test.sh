#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the normal build first, then the in-house code alone under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Tools/install-deps.sh

jobs=$(nproc)
export CCACHE_NOHASHDIR=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKORVEL_WITH_JUCE=OFF -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
