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


def main():
    data, out = sys.argv[1], sys.argv[2]
    root = os.path.join(data, "Zelv", "Korvel Pell")
    cabinets = os.path.join(root, "Resources", "Cabinets")
    for name in sorted(os.listdir(cabinets)):
        if name.endswith(".kvc"):
            write(out, "cabinet_pack_fuzzer", name, read(os.path.join(cabinets, name)))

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
