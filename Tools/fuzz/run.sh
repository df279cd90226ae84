#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, coverage on the in-house
# code) and runs each one for a bounded time. Not part of CI.
#   Tools/fuzz/run.sh [seconds per fuzzer, default 60] [build folder]
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=${2:-build-fuzz}
export CCACHE_NOHASHDIR=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DKORVEL_WITH_JUCE=OFF -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF -DKORVEL_TESTS=OFF -DKORVEL_FUZZ=ON

fuzzers=()
for source in Tools/fuzz/*_fuzzer.cpp; do
  fuzzers+=("$(basename "$source" .cpp)")
done
cmake --build "$build" -j 6 --target "${fuzzers[@]}"

status=0
for name in "${fuzzers[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="Tools/fuzz/seeds/$name"
  echo "== $name: ${seconds}s"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if ! "$build/Tools/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$name-" "${args[@]}"; then
    echo "== $name found a fault; see $build/$name-*"
    status=1
  fi
done
exit $status
