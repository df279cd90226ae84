#!/usr/bin/env bash
# The main job in one command: installs what is missing, builds the offline host, and renders a
# guitar DI through the plug-in's default program, printing where the render is and how long it
# took against real time.
#
#   Tools/processor/render_demo.sh [--in DI.wav] [--state STATE] [--preset PACK/PRESET]
#                                  [--out OUT.wav] [--build DIR] [--list-presets]
#
# Without --in it renders the DI riff that the build synthesises; --state restores a processor
# state (as the offline host's --save-state writes it) and --preset loads an installed pack
# preset before rendering; --list-presets prints the presets' names.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build"
input=""
state=""
preset=""
list_presets=0
output=""
while [ $# -gt 0 ]; do
  case "$1" in
    --in) input="$2"; shift 2 ;;
    --state) state="$2"; shift 2 ;;
    --preset) preset="$2"; shift 2 ;;
    --list-presets) list_presets=1; shift ;;
    --out) output="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done

# Only what building and running the offline host needs; the test command installs the rest.
bash "$root/Tools/install-deps.sh" --main

export CCACHE_NOHASHDIR=1 CCACHE_BASEDIR="$root"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVEL_BENCH=OFF -DKORVEL_TESTS=OFF
fi
cmake --build "$build" -j "$(nproc)" --target korvel-offline-host korvel_demo_di_clip
host="$build/Source/host/korvel-offline-host"
if [ "$list_presets" -eq 1 ]; then
  exec "$host" --list-presets
fi

[ -n "$input" ] || input="$build/Demo/Korvel DI Riff.wav"
[ -n "$output" ] || output="$build/Demo/Korvel Render.wav"
if [ ! -f "$input" ]; then
  echo "No such input file: $input" >&2
  exit 1
fi
args=(--processor korvel --in "$input" --out "$output" --layout mono-stereo --block 128 --bits 24)
if [ -n "$state" ]; then
  [ -f "$state" ] || { echo "No such state file: $state" >&2; exit 1; }
  args+=(--load-state "$state")
fi
[ -z "$preset" ] || args+=(--preset "$preset")

start=$(date +%s.%N)
"$host" "${args[@]}"
end=$(date +%s.%N)

python3 - "$input" "$start" "$end" <<'PY'
import struct, sys

def seconds(path):
    # The length of a RIFF WAV from its fmt and data chunks, whatever the sample format.
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        return None
    pos, rate, align, frames = 12, 0, 0, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"fmt ":
            rate = struct.unpack("<I", data[pos + 12:pos + 16])[0]
            align = struct.unpack("<H", data[pos + 20:pos + 22])[0]
        elif tag == b"data" and align:
            frames = size // align
        pos += 8 + size + (size & 1)
    return frames / rate if frames is not None and rate else None

source, start, end = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
took = end - start
length = seconds(source)
if length:
    print("The whole run, the host's start-up and exit included: %.2f s of audio in %.3f s, %.1f times real time"
          % (length, took, length / took if took > 0 else float("inf")))
else:
    print("The whole run took %.3f s" % took)
PY
