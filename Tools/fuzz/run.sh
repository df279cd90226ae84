#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan, coverage on the in-house
# code) and runs each one for a bounded time, or for a number of inputs. Not part of CI,
# which only builds them (--build-only) so that they keep building.
#   Tools/fuzz/run.sh [seconds per fuzzer, default 60] [build folder] [inputs per fuzzer]
#   Tools/fuzz/run.sh --build-only [build folder]
#   FUZZERS="json_fuzzer zip_fuzzer" Tools/fuzz/run.sh ...   runs only those
# The seed corpora come from Tools/fuzz/make_seeds.py (Tools/fuzz/seeds/) and, for the readers
# of outside files, from the installed data of a normal build (KORVEL_FUZZ_DATA, by default
# build/InstalledData) through Tools/fuzz/seeds_from_build.py; with the offline host of that
# build (build/Source/host/korvel-offline-host) the state fuzzer also starts from a real state.
set -euo pipefail
cd "$(dirname "$0")/../.."

buildOnly=0
if [ "${1:-}" = "--build-only" ]; then
  buildOnly=1
  shift
  build=${1:-build-fuzz}
else
  seconds=${1:-60}
  build=${2:-build-fuzz}
  runs=${3:-}
fi
export CCACHE_NOHASHDIR=1

# Built only to show that they build, they need neither speed nor line tables: unoptimised, a
# tree compiles in about half the time.
buildType=RelWithDebInfo
[ "$buildOnly" = 1 ] && buildType=BuildCheck
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=$buildType \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
      -DKORVEL_WITH_JUCE=ON -DKORVEL_GPU=OFF -DKORVEL_SANITIZE=ON -DKORVEL_BENCH=OFF -DKORVEL_TESTS=OFF \
      -DKORVEL_FUZZ=ON

fuzzers=()
if [ -n "${FUZZERS:-}" ]; then
  read -r -a fuzzers <<< "$FUZZERS"
else
  for source in Tools/fuzz/*_fuzzer.cpp; do
    fuzzers+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build" -j "${FUZZ_JOBS:-4}" --target "${fuzzers[@]}"
[ "$buildOnly" = 1 ] && exit 0

data=${KORVEL_FUZZ_DATA:-build/InstalledData}
if [ -d "$data" ]; then
  export KORVEL_FUZZ_DATA="$(cd "$data" && pwd)"
  python3 Tools/fuzz/seeds_from_build.py "$KORVEL_FUZZ_DATA" "$build/seeds"
  host=build/Source/host/korvel-offline-host
  if [ -x "$host" ]; then
    home=$(mktemp -d)
    HOME="$home" "$host" --in "$KORVEL_FUZZ_DATA/Zelv/Korvel Pell/Audio/WhiteNoise.wav" --out "$home/out.wav" \
      --save-state "$build/seeds/state_fuzzer/default.state" --tail 0 > /dev/null || true
    rm -rf "$home"
  fi
fi

# The fuzzers' scratch files live in memory when they can: a settings or pack input written to
# a disk costs its fsyncs and inode work, many times the reading that is fuzzed.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

status=0
for name in "${fuzzers[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  if [ -n "$runs" ]; then
    echo "== $name: $runs inputs"
    limit=(-runs="$runs")
  else
    echo "== $name: ${seconds}s"
    limit=(-max_total_time="$seconds")
  fi
  args=("$corpus")
  for seeds in "Tools/fuzz/seeds/$name" "$build/seeds/$name"; do
    [ -d "$seeds" ] && args+=("$seeds")
  done
  if ! "$build/Tools/fuzz/$name" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/$name-" "${args[@]}"; then
    echo "== $name found a fault; see $build/$name-*"
    status=1
  fi
done
exit $status
