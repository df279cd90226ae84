#!/usr/bin/env python3
"""Seeds the fuzzers of outside files from a build's installed data.

    python3 Tools/fuzz/seeds_from_build.py BUILD/InstalledData OUT

writes OUT/<fuzzer>/ for the cabinet pack, pack, UI archive, settings, payload, state, model
JSON and tracing-audio fuzzers: the real cabinet pack, the core pack (its four files in the pack
fuzzer's layout), the UI archive's pictures and drawings (each small entry on its own, and a
small archive of a few), a settings object, tracing audio cut short, and the program texts and
payloads the core pack's bank holds. Seeds are copies or cuts of what the build installs."""
import io
import json
import os
import struct
import sys
import zipfile


def write(out, fuzzer, name, data):
    folder = os.path.join(out, fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def short_wav(wav, frames):
    """The same WAV with only its first frames: every chunk kept, the data chunk cut."""
    out, at = [], 12
    while at + 8 <= len(wav):
        tag, size = wav[at:at + 4], struct.unpack("<I", wav[at + 4:at + 8])[0]
        body = wav[at + 8:at + 8 + size]
        if tag == b"data":
            channels, bits = struct.unpack("<H", wav[22:24])[0], struct.unpack("<H", wav[34:36])[0]
            body = body[:frames * channels * bits // 8]
        out.append(tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b""))
        at += 8 + size + (size % 2)
    rest = b"".join(out)
    return b"RIFF" + struct.pack("<I", 4 + len(rest)) + b"WAVE" + rest


def small_cabinet(kvc, frames=32):
    """The smallest playable grid cut from a real pack (two points on every axis, short IRs):
    the loader's paths at a fraction of a full pack's bytes, so the fuzzer runs many times faster."""
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(kvc)) as pack, zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as small:
        config = json.loads(pack.read("Config.json"))
        irs = config["IRs"]
        for axis in ("nc", "na", "nd", "nr"):
            irs[axis] = min(irs[axis], 2)
        irs["ns"] = frames
        small.writestr("Config.json", json.dumps(config, separators=(",", ":")))
        for name in pack.namelist():
            if name == "Filter.wav" or (name.startswith("P") and name.endswith(".wav")
                                         and int(name[3:5]) < 2 and int(name[8:10]) < 2
                                         and int(name[12:14]) < 2):
                small.writestr(name, short_wav(pack.read(name), frames))
    return out.getvalue()


def main():
    data, out = sys.argv[1], sys.argv[2]
    root = os.path.join(data, "Zelv", "Korvel Pell")
    cabinets = os.path.join(root, "Resources", "Cabinets")
    for name in sorted(os.listdir(cabinets)):
        if name.endswith(".kvc"):
            kvc = read(os.path.join(cabinets, name))
            write(out, "cabinet_pack_fuzzer", name, kvc)
            write(out, "cabinet_pack_fuzzer", "small " + name, small_cabinet(kvc))

    traces = os.path.join(root, "Traces")
    base = os.path.join(traces, "Korvel Pell Core")
    parts = [read(base + ext) for ext in (".kvt", ".kvp", ".kvi", ".kvidx")]
    header = b"".join(len(part).to_bytes(2, "big") for part in parts[:3])
    write(out, "pack_fuzzer", "core-pack", bytes(header) + b"".join(parts))
    write(out, "payload_fuzzer", "core-bank.kvt", parts[0])
    with zipfile.ZipFile(io.BytesIO(parts[0])) as bank:
        text = bank.read(bank.namelist()[0])
    write(out, "payload_fuzzer", "core-bank.json", text)
    write(out, "settings_fuzzer", "core-bank.json", text)
    for program in json.loads(text).get("Programs", [])[:2]:
        write(out, "payload_fuzzer", "program-%d.json" % len(os.listdir(os.path.join(out, "payload_fuzzer"))),
              json.dumps(program))
        write(out, "state_fuzzer", "program-%d.json" % len(os.listdir(os.path.join(out, "payload_fuzzer"))),
              json.dumps(program))

    write(out, "settings_fuzzer", "settings.json",
          '{ "Favorite Packs" : [ "Korvel Pell Core" ], "Preset Table Settings" : { }, '
          '"Loading Amp Trace Alert Bypass" : 0, "TracePayloadKey" : "KorvelPell/Trace" }')

    with zipfile.ZipFile(os.path.join(root, "Resources", "Korvel.rsc")) as archive:
        small = [i for i in archive.infolist() if 0 < i.file_size <= 64 * 1024]
        for info in small[:40]:
            write(out, "ui_archive_fuzzer", os.path.basename(info.filename), archive.read(info))
        few = io.BytesIO()
        with zipfile.ZipFile(few, "w", zipfile.ZIP_DEFLATED) as z:
            for info in small[:4]:
                z.writestr(info.filename, archive.read(info))
        write(out, "ui_archive_fuzzer", "few.rsc", few.getvalue())

    for name in ("WhiteNoise.wav", "TracerTone.wav"):
        wav = read(os.path.join(root, "Audio", name))
        write(out, "tracing_audio_fuzzer", name + ".cut", wav[:64 * 1024])

    # Model JSON: the NAM seeds of make_seeds.py serve both readers.
    seeds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "nam_fuzzer")
    for name in sorted(os.listdir(seeds)):
        write(out, "model_json_fuzzer", name, read(os.path.join(seeds, name)))


if __name__ == "__main__":
    main()
