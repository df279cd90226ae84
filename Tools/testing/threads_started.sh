#!/usr/bin/env bash
# How many threads each test of a test binary starts, and the names they give themselves:
#   bash Tools/testing/threads_started.sh build/Tests/effects_tests ['HallEngine.*']
# Each test runs alone under strace (Debian's strace), so a Release binary is the quick one.
# A test that starts none has nothing for ThreadSanitizer (see docs/building.md).
set -euo pipefail
binary=$(realpath "$1")
filter=${2:-*}
command -v strace > /dev/null || { echo "threads_started.sh needs strace" >&2; exit 1; }
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

"$binary" --gtest_list_tests --gtest_filter="$filter" |
  awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' |
  while read -r test; do
    status=
    (cd "$(dirname "$binary")" &&
      strace -f -qq --seccomp-bpf -e trace=clone,clone3,prctl -e signal=none -o "$trace" \
        "$binary" --gtest_filter="$test" > /dev/null 2>&1) || status=", the test failed"
    threads=$(grep -cE 'clone3?\(.*CLONE_THREAD' "$trace" || true)
    # A thread names itself with PR_SET_NAME; the ones that do not stay unnamed here.
    names=$(grep -oE 'PR_SET_NAME, "[^"]*"' "$trace" | sed -E 's/^PR_SET_NAME, //' | sort | uniq -c |
      awk '{ n = $1; $1 = ""; printf "%s%s x%d", (NR > 1 ? ", " : ""), substr($0, 2), n }' || true)
    echo "$test: $threads threads${names:+ ($names)}$status"
  done
