#!/usr/bin/env python3
"""Builds profile packs from profile sources.

A pack source is a folder holding pack.json (name, artist, kind, picture colours) and one JSON
file per preset (name, parameters by schema name, metadata). For each pack the tool writes, into
the output folder:

  <name>.kvt    a zip with one entry, the bank JSON of the tracer application
  <name>.kvp    the pack picture (PNG)
  <name>.kvi    "artist;;kind"
  <name>.kvidx  the index table the preset browser reads without loading the bank

Presets list only what differs from the profile schema; every other parameter takes the schema's
default, read from Source/library/ProfileSchema.cpp, so the schema has one source. The output is
the same bytes on every machine (fixed zip times, no randomness).

    make_packs.py OUTPUT_FOLDER PACK_SOURCE_FOLDER [PACK_SOURCE_FOLDER ...]
    make_packs.py --program PRESET_JSON       prints one preset as a program JSON text
"""

import json
import os
import re
import struct
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA_SOURCE = os.path.join(HERE, "..", "..", "Source", "library", "ProfileSchema.cpp")
METADATA_KEYS = [
    "PreampModel", "TonestackModel", "PowerampModel", "PowerampTubes", "Routing", "OutputMode", "MatchingEq",
    "TraceGuitar", "TracePickup", "TraceAmplifier", "TraceCabinet", "TraceMicrophone", "TraceNotes",
    "TraceInstrumentType", "TraceGainType", "TraceGainLevel", "TracePedals", "TraceArtist", "ReverbAlgorithm",
]
APPLICATION = {"Name": "Korvel - Tracer", "Vendor": "Zelvane", "Version": "2.0.1"}
BANK_VERSION = 910  # loads on every plug-in version
# Index columns, in the order the preset browser reads them (value 2, the artist, is not read).
INDEX_HEADER = ["Preset", "Pack", "Artist", "Amplifier", "Cabinet", "Microphone", "Guitar", "Pickup", "Notes",
                "Instrument", "Gain Type", "Gain Level", "Stomp"]
INDEX_KEYS = [None, None, "TraceArtist", "TraceAmplifier", "TraceCabinet", "TraceMicrophone", "TraceGuitar",
              "TracePickup", "TraceNotes", "TraceInstrumentType", "TraceGainType", "TraceGainLevel", "TracePedals"]


def read_schema():
    text = open(SCHEMA_SOURCE, encoding="utf-8").read()
    rows = re.findall(r'\{\s*"([^"]+)",\s*([0-9.]+)f\s*\}', text)
    if len(rows) != 160:
        raise SystemExit("expected 160 schema parameters in %s, found %d" % (SCHEMA_SOURCE, len(rows)))
    return [(name, float(value)) for name, value in rows]


def program_json(preset, bank_name, schema):
    names = {name for name, _ in schema}
    unknown = sorted(set(preset.get("parameters", {})) - names)
    if unknown:
        raise SystemExit("%s: not schema parameters: %s" % (preset["name"], ", ".join(unknown)))
    unknown_keys = sorted(set(preset.get("metadata", {})) - set(METADATA_KEYS))
    if unknown_keys:
        raise SystemExit("%s: not schema metadata keys: %s" % (preset["name"], ", ".join(unknown_keys)))
    parameters = []
    for name, default in schema:
        value = float(preset.get("parameters", {}).get(name, default))
        if not 0.0 <= value <= 1.0:
            raise SystemExit("%s: %s is %g, outside 0..1" % (preset["name"], name, value))
        parameters.append({name: value})
    metadata = {key: str(preset.get("metadata", {}).get(key, "")) for key in METADATA_KEYS}
    return {
        "Model": None,
        "Name": preset["name"],
        "Attributes": {"Read Only": False, "Copyable": True, "Bank": bank_name, "Version": 1000},
        "Parameters": parameters,
        "Metadata": metadata,
    }


def load_pack(folder):
    info = json.load(open(os.path.join(folder, "pack.json"), encoding="utf-8"))
    presets = []
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".json") and entry != "pack.json":
            presets.append(json.load(open(os.path.join(folder, entry), encoding="utf-8")))
    return info, presets


def bank_json(info, presets, schema):
    return {
        "Name": info["name"],
        "Application": APPLICATION,
        "Attributes": {"Read Only": True, "Version": BANK_VERSION},
        "Programs": [program_json(p, info["name"], schema) for p in presets],
        "Default Program": 0,
    }


def png(width, height, pixel):
    """A truecolour PNG from pixel(x, y) -> (r, g, b)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def pack_picture(colours, size=256):
    """A speaker-grille picture: a vertical gradient, a woven grille and a ring in the accent colour."""
    top, bottom, accent = colours["top"], colours["bottom"], colours["accent"]
    centre = (size - 1) / 2.0

    def pixel(x, y):
        t = y / (size - 1)
        base = [round(top[i] * (1 - t) + bottom[i] * t) for i in range(3)]
        if (x // 4 + y // 4) % 2 == 0 and 24 < x < size - 24 and 24 < y < size - 24:
            base = [max(0, c - 10) for c in base]
        dx, dy = x - centre, y - centre
        r2 = dx * dx + dy * dy
        if (size * 0.30) ** 2 < r2 < (size * 0.34) ** 2:
            base = list(accent)
        elif r2 < (size * 0.08) ** 2:
            base = [min(255, c + 40) for c in accent]
        return bytes(base)

    return png(size, size, pixel)


def index_table(info, presets):
    lines = [";".join(INDEX_HEADER)]
    for p in sorted(presets, key=lambda p: p["name"].lower()):
        metadata = p.get("metadata", {})
        values = []
        for column, key in enumerate(INDEX_KEYS):
            if column == 0:
                value = p["name"]
            elif column == 1:
                value = info["name"]
            else:
                value = str(metadata.get(key, ""))
            # The table has no quoting: a separator or line break inside a value would break it.
            values.append(value.replace(";", ",").replace("\n", " ").replace("\r", " "))
        lines.append(";".join(values))
    return "\n".join(lines) + "\n"


def write_zip(path, entry_name, data):
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        info = zipfile.ZipInfo(entry_name, date_time=(2026, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        z.writestr(info, data)


def write_atomically(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def build_pack(folder, output, schema):
    info, presets = load_pack(folder)
    name = info["name"]
    text = json.dumps(bank_json(info, presets, schema), indent=None, separators=(", ", " : "), ensure_ascii=True)
    temporary = os.path.join(output, name + ".kvt.tmp")
    write_zip(temporary, name + ".json", text.encode("ascii"))
    os.replace(temporary, os.path.join(output, name + ".kvt"))
    write_atomically(os.path.join(output, name + ".kvp"), pack_picture(info["picture"]))
    write_atomically(os.path.join(output, name + ".kvi"), ("%s;;%s" % (info["artist"], info["kind"])).encode("utf-8"))
    write_atomically(os.path.join(output, name + ".kvidx"), index_table(info, presets).encode("utf-8"))
    return name, len(presets)


def main(argv):
    schema = read_schema()
    if len(argv) == 3 and argv[1] == "--program":
        preset = json.load(open(argv[2], encoding="utf-8"))
        bank = os.path.basename(os.path.dirname(os.path.abspath(argv[2])))
        print(json.dumps(program_json(preset, bank, schema), separators=(", ", " : ")))
        return 0
    if len(argv) < 3:
        print(__doc__)
        return 2
    output = argv[1]
    os.makedirs(output, exist_ok=True)
    for folder in argv[2:]:
        name, count = build_pack(folder, output, schema)
        print("pack \"%s\": %d presets" % (name, count))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
