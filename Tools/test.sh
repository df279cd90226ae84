#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the normal build first, with the Ardour check of the built plug-ins, then the in-house
# code alone under ASan and UBSan, then everything (the JUCE bridge and the host too) under
# ThreadSanitizer. Our own targets
# build with warnings as errors. KORVEL_JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
stage_started=$SECONDS
# Each stage's time at its end, and the whole command's so far.
stage_done() {
  echo "== $1: $((SECONDS - stage_started)) s (all stages so far: $((SECONDS - started)) s)"
  stage_started=$SECONDS
}

bash Tools/install-deps.sh
stage_done "dependencies"

# Every C++ file of ours is in the tree's one format.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c' '*.hpp' 2>/dev/null || find Source Tests Tools -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}" 2>/tmp/korvel-format.log; then
  head -40 /tmp/korvel-format.log
  echo "Some files are not formatted: run clang-format -i on them." >&2
  exit 1
fi
stage_done "format check"

jobs=${KORVEL_JOBS:-$(nproc)}
export CCACHE_NOHASHDIR=1
# Paths relative to the checkout, so a new clone in another folder still hits the cache.
export CCACHE_BASEDIR="$PWD"

# Tests and benchmarks on explicitly: the main job may have configured this folder without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_WERROR=ON -DKORVEL_TESTS=ON -DKORVEL_BENCH=ON
cmake --build build -j "$jobs"
stage_done "release build"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
stage_done "release tests"

# The built VST3 and LV2 in a real DAW: Ardour renders, saves, reopens and renders again.
bash Tools/hosting/ardour_check.sh --build build
stage_done "Ardour check"

# The Standalone starts, opens its window on a virtual display and keeps running.
bash Tools/hosting/standalone_check.sh --build build
stage_done "Standalone check"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKORVEL_WITH_JUCE=OFF -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF -DKORVEL_WERROR=ON
cmake --build build-asan -j "$jobs"
stage_done "sanitizer build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
stage_done "sanitizer tests"

# The libFuzzer targets are built (not run) with Debian's clang, so they keep building:
# only the fuzz targets and what they link, through ccache. A run is Tools/fuzz/run.sh.
FUZZ_JOBS="$jobs" bash Tools/fuzz/run.sh --build-only build-fuzz
stage_done "fuzzer build"

# The threaded hand-overs (audio thread, message thread, setting threads, workers, jobs, the
# stand-in) under ThreadSanitizer; any report fails the test that raised it. A test its file
# marks as working on one thread alone (label one_thread, Tests/support/TestMarks.h) gives the
# sanitizer nothing to watch and ran above. Warnings are the two builds above's business:
# GCC 12 gives false overflow warnings on instrumented code.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKORVEL_TSAN=ON -DKORVEL_BENCH=OFF
cmake --build build-tsan -j "$jobs"
stage_done "ThreadSanitizer build"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -j "$jobs" --label-exclude one_thread --output-on-failure --timeout 900
stage_done "ThreadSanitizer tests"
