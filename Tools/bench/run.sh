#!/usr/bin/env bash
# Builds korvel_bench in Release and runs it; extra arguments go to Google Benchmark,
# e.g. Tools/bench/run.sh --benchmark_filter=Oversampl
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${KORVEL_BENCH_BUILD:-$ROOT/build}"
JOBS="${KORVEL_JOBS:-6}"
export CCACHE_NOHASHDIR=1
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target korvel_bench
exec "$BUILD/Tools/bench/korvel_bench" --benchmark_counters_tabular=true "$@"
