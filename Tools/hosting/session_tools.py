#!/usr/bin/python3
"""Helpers of the Ardour check (Debian's python3 with python3-numpy).

    session_tools.py stereo IN.wav OUT.wav
        IN (PCM 16/24/32 or float, mono or stereo) as a stereo 32-bit float WAV.
    session_tools.py import SESSION_FOLDER NAME TRACK CLIP.wav
        Puts CLIP (stereo float at the session's rate) on TRACK of the closed session, as
        Ardour's "Import, copy files to session, add to track" does; headless Ardour 7.3 has no
        import of its own. The region has no fades, so a render can be compared sample by sample.
    session_tools.py compare RENDER.wav REFERENCE.wav [--skip FROM:TO] [--tolerance T]
        Fails unless both have the same length and channels and differ by at most T (default
        1e-5) outside the seconds FROM..TO, and RENDER is not silent there.
"""
import json
import os
import struct
import sys
import xml.etree.ElementTree as ET

import numpy as np


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a RIFF WAVE file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            code, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if code == 0xFFFE:  # extensible: the sub-format's first two bytes are the code
                code = struct.unpack("<H", body[24:26])[0]
            fmt = (code, channels, rate, bits)
        elif tag == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        sys.exit(f"{path}: no fmt or data chunk")
    code, channels, rate, bits = fmt
    if code == 3 and bits == 32:
        x = np.frombuffer(frames, dtype="<f4").astype(np.float64)
    elif code == 1 and bits == 16:
        x = np.frombuffer(frames, dtype="<i2") / 32768.0
    elif code == 1 and bits == 24:
        b = np.frombuffer(frames[:len(frames) // 3 * 3], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)
    elif code == 1 and bits == 32:
        x = np.frombuffer(frames, dtype="<i4") / 2147483648.0
    else:
        sys.exit(f"{path}: format {code} with {bits} bits is not read here")
    return x[:len(x) // channels * channels].reshape(-1, channels), rate


def write_float_wav(path, x, rate):
    x = np.asarray(x, dtype="<f4")
    if x.ndim == 1:
        x = x[:, None]
    frames, channels = x.shape
    payload = x.tobytes()
    header = b"RIFF" + struct.pack("<I", 4 + 8 + 16 + 8 + len(payload)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
    header += b"data" + struct.pack("<I", len(payload))
    with open(path, "wb") as f:
        f.write(header + payload)


def stereo(source, target):
    x, rate = read_wav(source)
    if x.shape[1] == 1:
        x = np.repeat(x, 2, axis=1)
    write_float_wav(target, x[:, :2], rate)
    print(f"{target}: {x.shape[0]} frames at {rate} Hz")


def import_clip(folder, name, track, clip):
    session_file = os.path.join(folder, name + ".ardour")
    tree = ET.parse(session_file)
    session = tree.getroot()
    rate = int(session.get("sample-rate"))
    x, clip_rate = read_wav(clip)
    if clip_rate != rate:
        sys.exit(f"{clip} is at {clip_rate} Hz, the session at {rate} Hz")
    if x.shape[1] != 2:
        sys.exit(f"{clip} must be stereo")
    frames = x.shape[0]

    # Ardour's positions are in superclock ticks ("a" for audio time).
    tempo_map = session.find("TempoMap")
    ticks_per_second = int(tempo_map.get("superclocks-per-second", "282240000")) if tempo_map is not None else 282240000
    if ticks_per_second % rate:
        sys.exit("the session's clock is not a multiple of its rate")
    end = f"a{frames * (ticks_per_second // rate)}"
    length = f"{end}@a0"

    counter = int(session.get("id-counter"))

    def next_id():
        nonlocal counter
        counter += 1
        return str(counter - 1)

    # Ardour keeps one mono file per channel under interchange/<session folder>/audiofiles.
    audio_folder = os.path.join(folder, "interchange", os.path.basename(os.path.normpath(folder)), "audiofiles")
    os.makedirs(audio_folder, exist_ok=True)
    stem = os.path.splitext(os.path.basename(clip))[0]
    sources = []
    for channel, suffix in enumerate(("%L", "%R")):
        file_name = stem + suffix + ".wav"
        write_float_wav(os.path.join(audio_folder, file_name), x[:, channel], rate)
        source_id = next_id()
        sources.append(source_id)
        # An empty origin: Ardour reads the copy in the session, not the file we came from.
        ET.SubElement(session.find("Sources"), "Source", {
            "name": file_name, "type": "audio", "flags": "", "id": source_id, "take-id": "",
            "natural-position": "a0", "channel": "0", "origin": "", "gain": "1"})

    def region(region_name, whole_file):
        fields = {
            "name": region_name, "id": next_id(), "type": "audio", "channels": "2",
            "whole-file": "1" if whole_file else "0", "import": "1", "external": "0",
            "start": "a0", "length": length, "sync-position": "a0",
            "ancestral-start": "a0", "ancestral-length": "a0@a0", "stretch": "1", "shift": "1",
            "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "automatic": "0",
            "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
            "position-locked": "0", "valid-transients": "0", "layering-index": "0", "tags": "",
            "contents": "0", "first-edit": "nothing", "scale-amplitude": "1", "envelope-active": "0",
            # No fades: the render can be compared sample by sample.
            "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
        }
        for channel, source_id in enumerate(sources):
            fields[f"source-{channel}"] = source_id
            fields[f"master-source-{channel}"] = source_id
        return fields

    ET.SubElement(session.find("Regions"), "Region", region(stem, True))

    route = next((r for r in session.iter("Route") if r.get("name") == track), None)
    if route is None:
        sys.exit(f"the session has no track {track!r}")
    playlist = next((p for p in session.find("Playlists").iter("Playlist")
                     if p.get("id") == route.get("audio-playlist")), None)
    if playlist is None:
        sys.exit(f"the playlist of {track!r} is missing")
    on_track = ET.SubElement(playlist, "Region", region(stem + ".1", False))
    ET.SubElement(on_track, "Envelope", {"default": "yes"})

    locations = session.find("Locations")
    if not any("IsSessionRange" in (l.get("flags") or "") for l in locations.iter("Location")):
        ET.SubElement(locations, "Location", {
            "id": next_id(), "name": "session", "start": "a0", "end": end, "flags": "IsSessionRange",
            "locked": "0", "timestamp": "0", "cue": "0"})

    session.set("id-counter", str(counter))
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)
    print(f"{clip}: {frames} frames on {track!r} of {session_file}")


def compare(render, reference, skip, tolerance):
    a, rate = read_wav(render)
    b, reference_rate = read_wav(reference)
    result = {"render": render, "reference": reference}
    problems = []
    if rate != reference_rate or a.shape != b.shape:
        problems.append(f"shapes differ: {a.shape} at {rate} Hz against {b.shape} at {reference_rate} Hz")
    else:
        keep = np.ones(a.shape[0], dtype=bool)
        if skip:
            keep[max(0, int(skip[0] * rate)):max(0, int(skip[1] * rate))] = False
        difference = float(np.max(np.abs(a[keep] - b[keep]))) if keep.any() else 0.0
        level = float(np.sqrt(np.mean(a[keep] ** 2))) if keep.any() else 0.0
        result.update({"largest_difference": difference, "rms": level})
        if not np.all(np.isfinite(a)):
            problems.append("the render holds values that are not finite")
        if difference > tolerance:
            problems.append(f"they differ by {difference:.3g}, more than {tolerance:g}")
        if level < 1e-3:
            problems.append("the render is silent")
    result["ok"] = not problems
    result["problems"] = problems
    print(json.dumps(result))
    return 0 if not problems else 1


def main(argv):
    if len(argv) >= 3 and argv[0] == "stereo":
        stereo(argv[1], argv[2])
        return 0
    if len(argv) >= 5 and argv[0] == "import":
        import_clip(*argv[1:5])
        return 0
    if len(argv) >= 3 and argv[0] == "compare":
        skip, tolerance, rest = None, 1e-5, argv[3:]
        while rest:
            if rest[0] == "--skip":
                skip = tuple(float(v) for v in rest[1].split(":"))
            elif rest[0] == "--tolerance":
                tolerance = float(rest[1])
            else:
                sys.exit(f"unknown option {rest[0]}")
            rest = rest[2:]
        return compare(argv[1], argv[2], skip, tolerance)
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
