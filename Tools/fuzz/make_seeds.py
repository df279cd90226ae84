#!/usr/bin/env python3
"""Writes the small, valid inputs the fuzzers start from (Tools/fuzz/seeds/<fuzzer>/).

Deterministic: running it again gives the same bytes. Each seed reaches a different
path of its reader (formats, chunk layouts, JSON shapes), which raises the coverage a
fuzzer reaches in its first minutes far above what it finds from nothing."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(fuzzer, name, data):
    folder = os.path.join(HERE, "seeds", fuzzer)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def sine(frames, channels):
    return [[math.sin(2 * math.pi * (i * (c + 1)) / 16) * 0.5 for i in range(frames)] for c in range(channels)]


def chunk(id_, body, big=False):
    size = struct.pack(">I" if big else "<I", len(body))
    return id_ + size + body + (b"\0" if len(body) % 2 else b"")


def pcm(value, width, big=False, unsigned8=False):
    if width == 1:
        v = int(round(value * 127))
        return struct.pack("B", (v + 128) & 0xFF) if unsigned8 else struct.pack("b", v)
    full = int(round(value * ((1 << (8 * width - 1)) - 1)))
    b = full.to_bytes(width, "big" if big else "little", signed=True)
    return b


def wav(channels, bits, frames=8, tag=1, extensible=False, before_data=b"", rate=48000):
    width = (bits + 7) // 8
    data = bytearray()
    signal = sine(frames, channels)
    for i in range(frames):
        for c in range(channels):
            if tag == 3:
                data += struct.pack("<f", signal[c][i])
            elif bits == 12:
                data += struct.pack("<h", int(round(signal[c][i] * 2047)) << 4)
            else:
                data += pcm(signal[c][i], width, unsigned8=True)
    block = width * channels
    fmt = struct.pack("<HHIIHH", 0xFFFE if extensible else tag, channels, rate, rate * block, block, bits)
    if extensible:
        guid = struct.pack("<H", tag) + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        fmt += struct.pack("<HHI", 22, bits, 3 if channels == 2 else 4) + guid
    body = b"WAVE" + chunk(b"fmt ", fmt) + before_data + chunk(b"data", bytes(data))
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended(rate):
    exponent = 16383 + 31
    mantissa = rate
    while mantissa < (1 << 31):
        mantissa <<= 1
        exponent -= 1
    return struct.pack(">HII", exponent, mantissa, 0)


def aiff(channels, bits, frames=8, compression=None):
    width = (bits + 7) // 8
    data = bytearray()
    signal = sine(frames, channels)
    for i in range(frames):
        for c in range(channels):
            if compression == b"fl32":
                data += struct.pack(">f", signal[c][i])
            else:
                data += pcm(signal[c][i], width, big=True)
    comm = struct.pack(">HIH", channels, frames, bits) + extended(44100)
    if compression is not None:
        comm += compression + b"\x04none"
    form = b"AIFC" if compression is not None else b"AIFF"
    body = form
    if compression is not None:
        body += chunk(b"FVER", struct.pack(">I", 0xA2805140), big=True)
    body += chunk(b"COMM", comm, big=True) + chunk(b"SSND", struct.pack(">II", 0, 0) + bytes(data), big=True)
    return b"FORM" + struct.pack(">I", len(body)) + body


def audiofile_seeds():
    f = "audiofile_fuzzer"
    write(f, "pcm8-mono.wav", wav(1, 8))
    write(f, "pcm12-mono.wav", wav(1, 12))
    write(f, "pcm16-stereo.wav", wav(2, 16))
    write(f, "pcm24-mono.wav", wav(1, 24))
    write(f, "pcm32-stereo.wav", wav(2, 32))
    write(f, "float-stereo.wav", wav(2, 32, tag=3))
    write(f, "extensible-float.wav", wav(2, 32, tag=3, extensible=True))
    write(f, "extensible-pcm24.wav", wav(1, 24, extensible=True))
    write(f, "list-before-data.wav", wav(1, 16, before_data=chunk(b"LIST", b"INFOISFT\x05\x00\x00\x00Korv\x00")))
    write(f, "odd-chunk-before-data.wav", wav(2, 16, before_data=chunk(b"junk", b"abc")))
    write(f, "pcm16-stereo.aiff", aiff(2, 16))
    write(f, "pcm24-mono.aiff", aiff(1, 24))
    write(f, "pcm8-mono.aiff", aiff(1, 8))
    write(f, "float-stereo.aifc", aiff(2, 32, compression=b"fl32"))
    write(f, "none-mono.aifc", aiff(1, 16, compression=b"NONE"))


PROGRAM = ('{ "Model" : "Amp", "Name" : "Crunch", "Attributes" : { "Read Only" : false, "Copyable" : true, '
           '"Bank" : "Factory", "Version" : 2 }, "Parameters" : [ { "Gain" : 0.700000 }, { "Bass" : 0.300000 } ], '
           '"Metadata" : { "Author" : "Korvel", "Rating" : 4 } }')


def program_seeds():
    f = "program_fuzzer"
    write(f, "program-full.json", PROGRAM)
    write(f, "program-values.json", '{ "Name" : "Plain", "Parameters" : [ 0.5, 0.25 ] }')
    write(f, "bank.json", '{ "Name" : "Factory", "Application" : { "Name" : "Korvel", "Vendor" : "Tavrin", '
          '"Version" : "2.0.1" }, "Attributes" : { "Read Only" : true, "Version" : 2 }, '
          '"Metadata" : { "Pack" : "Core" }, "Programs" : [ ' + PROGRAM + ' ], "Default Program" : 0 }')
    write(f, "aggregator.json", '{ "Program Banks" : [ { "Name" : "User", "Programs" : [ ' + PROGRAM
          + ' ], "Default Program" : 0 } ], "Default Program Bank" : 0 }')
    write(f, "bindings.json", '{ "CC" : [ { "7" : "Gain", "Min" : 0.000000, "Max" : 1.000000, "Data" : null, '
          '"Tap" : false }, { "64" : "Bass", "Min" : 0.25, "Max" : 0.75, "Data" : 3, "Tap" : true } ], '
          '"Program Change" : true }')


def json_seeds():
    f = "json_fuzzer"
    write(f, "utf8.json", '{ "\u00c9t\u00e9" : "\u20ac \U0001F3B8", "Escapes" : "a\\"b\\\\c" }')
    write(f, "numbers.json", '[ 0, -1, 2147483647, -2147483648, 1.5e300, -2.5E-300, 0.000001, 12.75 ]')
    write(f, "nested.json", '{ "a" : [ { "b" : [ [ ], { } ] }, null, true, false ] }')
    write(f, "duplicate-keys.json", '{ "a" : 1, "a" : [ 2 ], "b" : { "a" : "x" } }')
    # past 16 members names are found through an index: repeats on both sides of it
    write(f, "many-members.json", "{" + ",".join('"m%d":%d' % (i % 20, i) for i in range(40)) + "}")
    write(f, "after-zero.json", b'{"a":1}\0{"b":2}')
    # the dearest trees per byte of text, which a reader's own bound refuses first
    write(f, "dense-numbers.json", "[" + ",".join("0" for _ in range(4000)) + "]")
    write(f, "dense-containers.json", "[" + ",".join("[]" if i % 2 else "{}" for i in range(3000)) + "]")
    write(f, "dense-members.json", "{" + ",".join('"%d":""' % i for i in range(2000)) + "}")


def pack(kvt, kvp=b"x", kvi=b"Artist;;amp", kvidx=b"Preset;Pack\nA;P\n"):
    """The pack fuzzer's layout: three 16-bit lengths, then the bank, picture, info and index."""
    kvt = kvt.encode("utf-8") if isinstance(kvt, str) else kvt
    return struct.pack(">HHH", len(kvt), len(kvp), len(kvi)) + kvt + kvp + kvi + kvidx


def pack_seeds():
    f = "pack_fuzzer"
    bank = '{"Name":"Pack","Application":{"Name":"Korvel - Tracer"},"Attributes":{"Version":910},%s}'
    one = '{"Name":"A","Parameters":[{"Preamp Gain":0.5}],"Metadata":{"TraceNotes":"n"}}'
    write(f, "bank.bin", pack(bank % ('"Programs":[' + one + "]")))
    # programs of a few bytes each, past the count a pack may hold
    write(f, "short-programs.bin", pack(bank % ('"Programs":[' + ",".join('{"Name":"a","Parameters":[]}'
                                                                           for _ in range(1100)) + "]")))
    # a member of many numbers, the shape of a bank that swells as it is read
    write(f, "numbers.bin", pack(bank % ('"Metadata":{"x":[' + ",".join("0" for _ in range(20000)) + ']},'
                                         '"Programs":[' + one + "]")))


def settings_seeds():
    f = "settings_fuzzer"
    # names and titles in the characters the writer makes longest: escaped quotes and
    # backslashes, and bytes that are no UTF-8 (each written as U+FFFD)
    names = ['"' + ('\\"' * 20) + '"', '"' + ('\\\\' * 20) + '"']
    text = ('{"Favorite Packs":[' + ",".join(names) + ',"\xff\xfe"],"Preset Table Settings":[{"id":1,"index":0,'
            '"name":"\\"\\"\\"","width":120,"visible":true,"sorting":1}],"Trace Filter Component Settings":'
            '[{"id":2,"index":0,"width":80,"visible":false}],"Loading Amp Trace Alert Bypass":1}')
    write(f, "worst-characters.json", text.encode("latin-1"))
    # a member of another that grows as it is rewritten (numbers to six decimals, blanks)
    write(f, "growing-member.json", '{"Favorite Packs":["A"],"Theirs":[' + ",".join("0.5" for _ in range(4000)) + "]}")


def model_seeds():
    """Models the player would refuse, made from the one NAM model kept as a seed, for both the
    check and the loader: weights beyond any trained model's, rates between two whole ones, the
    public trainer's newest layout under its own version and relabelled."""
    import json
    with open(os.path.join(HERE, "seeds", "nam_fuzzer", "tiny.nam")) as source:
        tiny = json.load(source)

    def every_weight(value):
        return lambda m: m.__setitem__("weights", [value] * len(m["weights"]))

    def newest(version):
        def change(m):
            m["version"] = version
            m["sample_rate"] = m.pop("samplerate")
            for layer in m["config"]["layers"]:
                layer["kernel_sizes"] = [layer.pop("kernel_size")] * len(layer["dilations"])
                layer["activation"] = {"type": "LeakyReLU", "negative_slope": 0.01}
        return change

    seeds = (("weight-beyond-float.nam", lambda m: m["weights"].__setitem__(0, 1e300)),
             ("weight-too-many.nam", lambda m: m["weights"].append(0.5)),
             ("weights-1e20.nam", every_weight(1e20)),
             ("weights-largest-float.nam", every_weight(3.4028234663852886e38)),
             ("weights-at-the-bound.nam", every_weight(-10000.0)),
             ("rate-between-two.nam", lambda m: m.__setitem__("samplerate", 44100.5)),
             ("public-rate-between-two.nam", lambda m: m.__setitem__("sample_rate", 44100.5) or m.pop("samplerate")),
             ("newest-layout.nam", newest("0.7.0")),
             ("newest-layout-relabelled.nam", newest("0.5.4")))
    for name, change in seeds:
        model = json.loads(json.dumps(tiny))
        change(model)
        for fuzzer in ("model_json_fuzzer", "nam_fuzzer"):
            write(fuzzer, name, json.dumps(model))


def stored_zip(entries):
    """A zip archive of stored and deflated entries, with its central directory."""
    local = bytearray()
    central = bytearray()
    for name, data, deflate in entries:
        name = name.encode()
        crc = zlib.crc32(data) & 0xFFFFFFFF
        if deflate:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = c.compress(data) + c.flush()
        else:
            packed = data
        method = 8 if deflate else 0
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0, crc, len(packed), len(data),
                             len(name), 0) + name + packed
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0, crc, len(packed),
                               len(data), len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return bytes(local + central + end)


def segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def progressive_jpeg(width, height, dc_scans=1, coded_bytes=None):
    """A grey progressive JPEG whose coefficients are all zero: one DC scan (repeated dc_scans
    times, each cut to coded_bytes of data when given) and one AC scan, each block coded by the
    one symbol of its table (a DC difference of 0, an end of band)."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    coded = bytes(blocks // 8) + (bytes([0xFF >> (blocks % 8)]) if blocks % 8 else b"")
    if coded_bytes is not None:
        coded = coded[:coded_bytes]
    one_symbol = bytes([1] + [0] * 15 + [0])
    out = b"\xff\xd8" + segment(0xDB, b"\x00" + bytes([1] * 64))
    out += segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    out += segment(0xC4, b"\x00" + one_symbol)
    for _ in range(dc_scans):
        out += segment(0xDA, b"\x01\x01\x00" + bytes([0, 0, 0])) + coded
    out += segment(0xC4, b"\x10" + one_symbol)
    out += segment(0xDA, b"\x01\x01\x00" + bytes([1, 63, 0])) + coded
    return out + b"\xff\xd9"


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def png(width, height, depth, colour, data, before_data=b""):
    """A PNG of the given header whose image data is `data` as it stands, with chunks before it."""
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + before_data + png_chunk(b"IDAT", data)
            + png_chunk(b"IEND", b""))


def noise(count, seed):
    out = bytearray()
    for _ in range(count):
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        out.append(seed >> 24)
    return bytes(out)


def picture_seeds():
    # Archives of pictures: an honest one, and one with APNG chunks before its data.
    rows = b"".join(b"\0" + bytes([x * 16, 255 - x * 16, 128, 255]) * 8 for x in range(8))
    honest = png(8, 8, 8, 6, zlib.compress(rows))
    actl = png_chunk(b"acTL", struct.pack(">II", 1, 0))
    fctl = png_chunk(b"fcTL", struct.pack(">IIIIIHHBB", 0, 8, 8, 0, 0, 1, 10, 0, 0))
    write("ui_archive_fuzzer", "pictures.rsc", stored_zip([("KnobTuner.png", honest, False),
                                                           ("Animated.png", png(8, 8, 8, 6, zlib.compress(rows),
                                                                                actl + fctl), True),
                                                           ("IconClose.svg", b'<svg><path d="M1 1 L2 2"/></svg>',
                                                            True)]))
    # Headers that lie about the size: 8192 x 4096 with 100 bytes of data, 16 times (data that
    # cannot fill it), and a 1-bit 32768 x 1024 one whose 8 KB of noise could.
    write("ui_archive_fuzzer", "lying_headers.rsc",
          stored_zip([("Lie%d.png" % i, png(8192, 4096, 8, 6, noise(100, i + 1)), False) for i in range(16)]))
    write("ui_archive_fuzzer", "lying_noise.rsc",
          stored_zip([("Noise.png", png(32768, 1024, 1, 0, noise(8192, 7)), False)]))
    # Records alike in checksum and size: zeros, and a JPEG's first bytes before zeros.
    zeros = bytes(1 << 20)
    jpeg = b"\xff\xd8\xff" + bytes((1 << 20) - 3)
    write("ui_archive_fuzzer", "look_alikes.rsc",
          stored_zip([("Zeros%d.png" % i, zeros, True) for i in range(4)]
                     + [("Jpeg%d.jpg" % i, jpeg, True) for i in range(4)]))

    # Progressive JPEGs: an honest one, one repeating its DC scan past the count of scans, and a
    # large one whose short scans pass that count's work per pixel.
    write("ui_archive_fuzzer", "progressive.jpg", progressive_jpeg(16, 16))
    write("ui_archive_fuzzer", "progressive_repeated_scan.jpg", progressive_jpeg(16, 16, dc_scans=200))
    write("ui_archive_fuzzer", "progressive_large_short_scans.jpg",
          progressive_jpeg(2048, 1024, dc_scans=120, coded_bytes=2))


def zip_seeds():
    f = "zip_fuzzer"
    write(f, "folders.zip", stored_zip([("Skins/", b"", False), ("Skins/Dark/panel.json", b'{ "w" : 640 }', True),
                                        ("Skins/Dark/readme.txt", b"dark skin " * 20, True)]))


def reply_seeds():
    f = "reply_fuzzer"
    # The update host's answer.
    write(f, "update.json", '{"version":"2.1.0"}')
    write(f, "update-number.json", '{"version":3}')
    write(f, "update-beta.json", '{"version":"2.1.0 beta2","notes":["fixes",{"id":7}]}')
    write(f, "update-array.json", '["2.0.1"]')
    # The registration's refusals and a page of items.
    write(f, "register-detail.json", '{"detail":"This username is already taken."}')
    write(f, "register-empty-detail.json", '{"detail":""}')
    write(f, "register-escapes.json", '{"detail":"\\u00c9t\\u00e9 \\"quoted\\" [not nested]"}')
    write(f, "register-single-quotes.json", "['\"', [[1]], 'a]b']")
    write(f, "items.json", '{"items":[{"id":"a1","name":"Lead","likes":3,"tags":[]}],"page":1,"total_pages":2}')
    write(f, "nested-at-limit.json", "[" * 64 + "]" * 64)
    write(f, "nested-past-limit.json", "[" * 65 + "]" * 65)
    # Characters of two, three and four bytes up to U+10FFFF, which pass; then byte sequences
    # that are no shortest-form UTF-8, which JUCE would still decode: overlong forms of every
    # byte the reader counts, surrogates, values past U+10FFFF and sequences cut short.
    write(f, "multibyte-name.json",
          '{"items":[{"id":"a1","name":"Lead/Clean \u00e9\u20ac\U0001f600\ud7ff\ue000\U0010ffff"}]}')

    def overlong(c):
        return bytes([0xC0 | (ord(c) >> 6), 0x80 | (ord(c) & 0x3F)])
    write(f, "overlong-brackets.bin", overlong("[") * 70)
    write(f, "overlong-braces.bin", (b'{"a"' + overlong(":")) * 70)
    write(f, "overlong-quote-then-deep.bin", b'["a' + overlong('"') + b"," + b"[" * 70)
    write(f, "overlong-digits.bin", b"[" + overlong("9") * 19 + b"]")
    honest = b'{"detail":"Name taken.","version":"2.1.0","items":[{"id":"a1","name":"Lead/Clean"}]}'
    for name, c in (("open-bracket", "["), ("close-bracket", "]"), ("open-brace", "{"), ("close-brace", "}"),
                    ("quote", '"'), ("colon", ":"), ("comma", ","), ("slash", "/"), ("digit", "2")):
        write(f, "overlong-" + name + ".bin", honest.replace(c.encode(), overlong(c), 1))
    for name, spelling in (("overlong-slash-3", b"\xE0\x80\xAF"), ("overlong-slash-4", b"\xF0\x80\x80\xAF"),
                           ("surrogate", b"\xED\xA0\x80"), ("surrogate-pair", b"\xED\xA0\xBD\xED\xB8\x80"),
                           ("past-10ffff", b"\xF4\x90\x80\x80"), ("f5", b"\xF5\x80\x80\x80"),
                           ("cut-short", b"\xE2\x82")):
        write(f, name + ".bin", honest.replace(b"/", spelling, 1))
    write(f, "cut-short-at-end.bin", honest + b"\xF0\x9F\x98")


if __name__ == "__main__":
    audiofile_seeds()
    program_seeds()
    json_seeds()
    pack_seeds()
    settings_seeds()
    model_seeds()
    zip_seeds()
    picture_seeds()
    reply_seeds()
