#!/usr/bin/env bash
# Starts the built Standalone on a virtual X display and checks its window: found by
# xwininfo with the editor at its opening size of 1116 x 783 (inside the Standalone's frame),
# grabbed with xwd and compared with the editor's opening reference within the snapshot
# tolerance; then it must keep running until it is stopped. Usage:
# standalone_check.sh [--build DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."

build=build
[ "${1:-}" = "--build" ] && build=$2
app="$build/Tools/processor/korvel_plugin_artefacts/Release/Standalone/Korvel Pell"
compare="$build/Tests/korvel_ui_compare"
reference="Tests/ui/editor/references/editor-opening-Dark-1.0.png"
seconds=${KORVEL_STANDALONE_SECONDS:-8}

if [ "${1:-}" = "--on-display" ]; then
  # Runs inside xvfb-run: $2 the app, $3 a scratch folder, $4 the comparer, $5 the reference.
  app=$2 scratch=$3 compare=$4 reference=$5
  # A home of its own: no window state or plug-in state saved by an earlier run.
  HOME="$scratch/home" "$app" >"$scratch/app.log" 2>&1 &
  pid=$!
  start=$(date +%s)
  id=
  for _ in $(seq 1 60); do
    sleep 0.5
    kill -0 $pid 2>/dev/null || break
    id=$(xwininfo -root -tree 2>/dev/null | grep '"Korvel Pell":' | head -1 | awk '{print $1}')
    [ -n "$id" ] && break
  done
  fail() { echo "Standalone check failed: $1" >&2; tail -30 "$scratch/app.log" >&2; kill $pid 2>/dev/null; exit 1; }
  [ -n "$id" ] || fail "no window named \"Korvel Pell\" appeared."
  sleep 2 # its first paint
  width=$(xwininfo -id "$id" | awk '/^  Width:/ {print $2}')
  height=$(xwininfo -id "$id" | awk '/^  Height:/ {print $2}')
  # The Standalone's frame adds at most a one-pixel border around the editor.
  frame=$((width - 1116))
  if [ "$frame" -lt 0 ] || [ "$frame" -gt 2 ] || [ "$height" -lt 783 ]; then
    fail "the window is ${width} x ${height}: no room for the editor's 1116 x 783."
  fi
  xwd -silent -id "$id" -out "$scratch/window.xwd" || fail "xwd could not grab the window."
  # The window draws at an offset inside its peer, which shades an icon's diagonal edge a few
  # levels apart from the headless reference (six pixels of the file icon's fold); 32 of the
  # window's 873,828 pixels may differ, no more.
  if ! "$compare" "$scratch/window.xwd" "$reference" "$scratch/differences" 32; then
    fail "the window does not show the editor's opening view (pictures in $scratch/differences)."
  fi
  while [ $(($(date +%s) - start)) -lt "$seconds" ]; do
    kill -0 $pid 2>/dev/null || fail "the Standalone ended after $(($(date +%s) - start)) s."
    sleep 0.5
  done
  kill -0 $pid 2>/dev/null || fail "the Standalone ended."
  kill $pid
  wait $pid 2>/dev/null
  echo "Standalone check passed: its ${width} x ${height} window holds the 1116 x 783 editor as the reference shows, and it ran ${seconds} s."
  exit 0
fi

for tool in "$app" "$compare"; do
  if [ ! -x "$tool" ]; then
    echo "Standalone check: $tool was not built." >&2
    exit 1
  fi
done
for command in xvfb-run xwininfo xwd; do
  if ! command -v $command >/dev/null; then
    echo "Standalone check: $command is missing (Tools/install-deps.sh installs it)." >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
mkdir -p "$scratch/home"
timeout -s TERM $((seconds + 60)) xvfb-run -a -s "-screen 0 1920x1080x24" \
  bash "$0" --on-display "$app" "$scratch" "$compare" "$reference"
rc=$?
# A failure keeps what it grabbed.
[ $rc -eq 0 ] && rm -rf "$scratch"
exit $rc
