#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, coverage on the in-house
# code) and runs each one for a bounded time, or for a number of inputs. Not part of CI.
#   Tools/fuzz/run.sh [seconds per fuzzer, default 60] [build folder] [inputs per fuzzer]
#   FUZZERS="json_fuzzer zip_fuzzer" Tools/fuzz/run.sh ...   runs only those
# The seed corpora come from Tools/fuzz/make_seeds.py.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-60}
build=${2:-build-fuzz}
runs=${3:-}
export CCACHE_NOHASHDIR=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DKORVEL_WITH_JUCE=OFF -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF -DKORVEL_TESTS=OFF -DKORVEL_FUZZ=ON

fuzzers=()
if [ -n "${FUZZERS:-}" ]; then
  read -r -a fuzzers <<< "$FUZZERS"
else
  for source in Tools/fuzz/*_fuzzer.cpp; do
    fuzzers+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target "${fuzzers[@]}"

status=0
for name in "${fuzzers[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds="Tools/fuzz/seeds/$name"
  if [ -n "$runs" ]; then
    echo "== $name: $runs inputs"
    limit=(-runs="$runs")
  else
    echo "== $name: ${seconds}s"
    limit=(-max_total_time="$seconds")
  fi
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  if ! "$build/Tools/fuzz/$name" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$name-" "${args[@]}"; then
    echo "== $name found a fault; see $build/$name-*"
    status=1
  fi
done
exit $status
