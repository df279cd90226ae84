#!/usr/bin/env bash
# Starts the built Standalone on a virtual X display, lets it run with its editor open, and
# fails if it exits or crashes before it is stopped. Usage: standalone_check.sh [--build DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."

build=build
[ "${1:-}" = "--build" ] && build=$2
app="$build/Tools/processor/korvel_plugin_artefacts/Release/Standalone/Korvel Pell"
seconds=${KORVEL_STANDALONE_SECONDS:-8}

if [ ! -x "$app" ]; then
  echo "Standalone check: $app was not built." >&2
  exit 1
fi
if ! command -v xvfb-run >/dev/null; then
  echo "Standalone check: xvfb-run is missing (Tools/install-deps.sh installs it)." >&2
  exit 1
fi

log=$(mktemp)
start=$(date +%s)
timeout -s TERM "$seconds" xvfb-run -a "$app" >"$log" 2>&1
rc=$?
ran=$(($(date +%s) - start))
if [ $rc -ne 124 ]; then
  echo "Standalone check failed: the Standalone ended after ${ran} s with status $rc." >&2
  tail -30 "$log" >&2
  rm -f "$log"
  exit 1
fi
rm -f "$log"
echo "Standalone check passed: it ran ${seconds} s on a virtual display without ending or crashing."
