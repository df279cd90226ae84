#!/usr/bin/env bash
# Korvel Pell in a real DAW: Debian's Ardour 7 renders the built VST3 and LV2 headless, in its
# Lua session shell on the dummy backend, as a user would: a 48 kHz session with the DI clip
# on a stereo track, the plug-in with its default program, "Output Level" automated from 0 dB
# to -12 dB at 3 s, exported, saved, reopened and exported again. Each render must match the
# offline host's render of the same clip and automation, and the render after reopening must
# match the first one. Two stretches are left out of the first comparison: the first 0.25 s
# (Ardour runs the plug-in on silence before it exports, the offline host starts it cold, so
# the start-up transition and the smoothers' first glides differ) and 50 ms before to 60 ms
# after the level change (Ardour's VST3 takes it at the start of its block, with a glide).
#
#   Tools/hosting/ardour_check.sh [--build DIR] [--work DIR] [--formats "VST3 LV2"]
#
# Needs the built plug-ins, the offline host and the DI clip in the build folder, and the
# packages ardour and python3-numpy. Prints one line per case and "N passed, N failed";
# exits non-zero when a case fails.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/Tools/hosting"
build="$root/build"
work=""
formats="VST3 LV2"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$(realpath "$2")"; shift 2 ;;
    --work) work="$(realpath -m "$2")"; shift 2 ;;
    --formats) formats="$2"; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done
[ -n "$work" ] || work="$build/ArdourCheck"

artefacts="$build/Tools/processor/korvel_plugin_artefacts/Release"
[ -d "$artefacts" ] || artefacts="$(dirname "$(find "$build/Tools/processor/korvel_plugin_artefacts" -maxdepth 2 -name VST3 -type d | head -1)")"
host="$build/Source/host/korvel-offline-host"
clip="$build/Demo/Korvel DI Riff.wav"
# Debian's python with numpy, whatever python3 the PATH finds first.
python=/usr/bin/python3
lua=(ardour7-lua --) # "--": the shell's getopt would take "-12" for an option

for needed in "$artefacts/VST3/Korvel Pell.vst3" "$artefacts/LV2/Korvel Pell.lv2" "$host" "$clip"; do
  [ -e "$needed" ] || { echo "Missing $needed: build korvel_plugin_All, korvel-offline-host and korvel_demo_di_clip" >&2; exit 1; }
done
command -v ardour7-lua > /dev/null || { echo "ardour7-lua is missing: install the package ardour" >&2; exit 1; }
"$python" -c "import numpy" 2> /dev/null || { echo "numpy is missing: install python3-numpy" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/logs" "$work/renders" "$work/sessions"
# Ardour's own settings, caches and plug-in paths, apart from the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/korvel-float.format" "$here/korvel-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"
export VST3_PATH="$artefacts/VST3" LV2_PATH="$artefacts/LV2"
# Ardour 7.3's AVX-512 mixing routine adds 4 or 8 samples while it aligns the destination,
# without checking how many are left: a mix of fewer than 8 samples into a buffer that is not
# 64-byte aligned writes up to 7 past its end. Its export mixes such short stretches into its
# channel buffers, so now and then an export ends in "free(): invalid next size", whatever the
# plug-in (a watchpoint on the heap chunk after an export buffer caught it). Its AVX and SSE
# routines are sound: use those.
if grep -qw avx512f /proc/cpuinfo 2> /dev/null; then
  fpu=15 # flush to zero, denormals are zero, SSE, SSE2
  grep -qw avx /proc/cpuinfo && fpu=$((fpu + 16))
  grep -qw fma /proc/cpuinfo && fpu=$((fpu + 64))
  export ARDOUR_FPU_FLAGS="$fpu"
fi
started=$(date +%s.%N)
seconds_since() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# The Lua shell reads Ardour's VST3 cache and never scans: scan first.
if [[ " $formats " == *" VST3 "* ]]; then
  LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$artefacts/VST3/Korvel Pell.vst3" \
    > "$work/logs/vst3-scan.log" 2>&1 || { echo "The VST3 scan failed:"; tail -20 "$work/logs/vst3-scan.log"; exit 1; }
fi

# The clip in stereo, and the offline host's render of it with the same automation.
at=3.0
from_db=0 # the level the Lua driver automates from
to_db=-12
di="$work/Korvel DI.wav"
"$python" "$here/session_tools.py" stereo "$clip" "$di" > "$work/logs/clip.log"
step=$(awk -v a="$at" 'BEGIN { printf "%d", a * 48000 + 0.5 }')
level_of() { awk -v d="$1" 'BEGIN { printf "%.6f", (d + 24) / 48 }'; }
# Ardour's automation holds the level from the session's start, over the default program's
# own (-6 dB): the offline host gets it at sample 0 too.
printf '{"events": [{"sample": 0, "type": "param", "index": 113, "value": %s}, {"sample": %d, "type": "param", "index": 113, "value": %s}]}\n' \
  "$(level_of "$from_db")" "$step" "$(level_of "$to_db")" > "$work/automation.json"
"$host" --processor korvel --in "$di" --out "$work/renders/offline.wav" --script "$work/automation.json" \
  --rate 48000 --block 1024 --layout stereo --bits 32 --tail 0 > "$work/logs/offline.log" 2>&1 \
  || { echo "The offline host failed:"; tail -20 "$work/logs/offline.log"; exit 1; }
skips=(--skip 0:0.25 --skip "$(awk -v a="$at" 'BEGIN { printf "%.3f:%.3f", a - 0.05, a + 0.06 }')")

passed=0
failed=0
run_lua() { # LOG ARGS...: the driver, its log kept; fails unless it says it is done (2: it crashed)
  local log="$1" status=0
  shift
  # Ardour's own errors go to a log of their own: libxml2 writes a message in pieces on
  # standard error, and one once cut the driver's last line in two.
  "${lua[@]}" "$here/ardour_session.lua" "$@" > "$log" 2> "${log%.log}.stderr.log" || status=$?
  if [ $status -ne 0 ] || ! grep -q '^korvel: done' "$log"; then
    echo "  ardour7-lua $1 failed with status $status ($log):"
    grep -v 'encoder is not available' "$log" | tail -12 | sed 's/^/    /'
    grep -v 'encoder is not available' "${log%.log}.stderr.log" | tail -12 | sed 's/^/    /'
    [ $status -ge 128 ] && return 2
    return 1
  fi
  grep '^korvel: ' "$log" | grep -v '^korvel: done' | sed 's/^korvel: /  /'
}
compare() { # NAME RENDER REFERENCE [OPTIONS]: the comparison's verdict, its figures in the log
  local name="$1"
  shift
  if "$python" "$here/session_tools.py" compare "$@" > "$work/logs/$name.json"; then
    echo "  $name: $(cat "$work/logs/$name.json")"
    return 0
  fi
  echo "  $name FAILED: $(cat "$work/logs/$name.json")"
  return 1
}

# One case: 0 passed, 1 failed, 2 Ardour crashed on the way.
check_case() {
  local format="$1" name="Korvel_$1" status=0
  local session="$work/sessions/$name" log="$work/logs/$name"
  rm -rf "$session"
  run_lua "$log.new.log" new "$session" "$name" || status=$?
  # Making the session loads no plug-in into Ardour's process (it reads the bundles' text only),
  # so a crash there is Ardour's alone: it makes the session once more, and says so.
  if [ $status = 2 ]; then
    echo "  Ardour crashed making an empty session of one track; made again"
    rm -rf "$session"
    status=0
    run_lua "$log.new-again.log" new "$session" "$name" || status=$?
  fi
  [ $status = 0 ] || return $status
  "$python" "$here/session_tools.py" import "$session" "$name" DI "$di" > "$log.import.log" || return 1
  run_lua "$log.render.log" render "$session" "$name" "$format" "$work/renders" "$name" "$at" "$to_db" || return $?
  compare "$name-against-offline-host" "$work/renders/$name.wav" "$work/renders/offline.wav" "${skips[@]}" || return 1
  run_lua "$log.again.log" again "$session" "$name" "$format" "$work/renders" "${name}_reopened" || return $?
  compare "$name-reopened" "$work/renders/${name}_reopened.wav" "$work/renders/$name.wav" --tolerance 1e-6 || return 1
  return 0
}

crashed=0
for format in $formats; do
  case_started=$(date +%s.%N)
  echo "== $format: the DI through the default program, Output Level to $to_db dB at $at s"
  status=0
  check_case "$format" || status=$?
  if [ $status = 2 ]; then
    crashed=$((crashed + 1))
    echo "  Ardour crashed during the $format case"
  fi
  if [ $status = 0 ]; then
    passed=$((passed + 1))
    echo "  PASS $format in $(seconds_since "$case_started") s"
  else
    failed=$((failed + 1))
    echo "  FAIL $format (logs in $work/logs)"
  fi
done
echo "Ardour check: $passed passed, $failed failed ($crashed crashes of Ardour) in $(seconds_since "$started") s"
[ $failed = 0 ]
