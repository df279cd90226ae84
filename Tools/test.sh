#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the normal build first, then the in-house code alone under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Tools/install-deps.sh

# Every C++ file of ours is in the tree's one format.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c' '*.hpp' 2>/dev/null || find Source Tests Tools -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}" 2>/tmp/korvel-format.log; then
  head -40 /tmp/korvel-format.log
  echo "Some files are not formatted: run clang-format -i on them." >&2
  exit 1
fi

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
