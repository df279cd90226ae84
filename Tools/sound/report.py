#!/usr/bin/python3
"""Measures what a program of the processor sounds like, through the offline host.

    report.py [--build DIR] [--host PATH] [--riff DI.wav] [--state NAME=FILE ...] [--work DIR]

For the default program, every preset of the core pack (loaded by the offline host's --preset,
through the processor's own pack preset loading) and every state given, it renders the DI
riff at 48 kHz and test tones, and prints per program: the riff's RMS and true peak (4x interpolated), the
small-signal gain (a 1 kHz sine at -120 dBFS), the non-harmonic energy of a 1959 Hz sine at
-20 dBFS at 44.1 and 48 kHz (everything that is not a harmonic of it, against the
fundamental, Hann-weighted least squares over the second half of a second, with the effects off) and the
cost per second of audio (wall time of the riff's render over its length). Then the aliasing grid:
the same non-harmonic figure for tones of 1, 2, 3, 4 and 5 kHz (1 Hz higher at 48 kHz, where the
kilohertz divide the rate) at -20 and -6 dBFS, at 44.1 and 48 kHz, against the goal of -60 dBc.
Standard library only.

The effects are off for the non-harmonic figure because it measures what the amp's nonlinear
stages fold back: the plate reverb's modulated read spreads a steady tone into sidebands by
design (preset 02 reads -24 dBc with its reverb on, -64 dBc with it off, and worse, not better,
over a later window), and no time-varying effect keeps a tone a sum of its harmonics.
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import time


def write_float_wav(path, samples, rate):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    """Channels of a PCM or float WAV as lists of floats, and the rate."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError("%s is not a WAV file" % path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE:
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif cid == b"data":
            data = body
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    width = bits // 8
    count = len(data) // width
    if tag == 3:
        values = struct.unpack("<%d%s" % (count, "f" if bits == 32 else "d"), data[:count * width])
    elif bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % count, data[:count * 2])]
    elif bits == 24:
        values = [int.from_bytes(data[i:i + 3], "little", signed=True) / 8388608.0 for i in range(0, count * 3, 3)]
    else:
        values = [v / 2147483648.0 for v in struct.unpack("<%di" % count, data[:count * 4])]
    return [list(values[c::channels]) for c in range(channels)], rate


def db(x):
    return 20.0 * math.log10(x) if x > 0.0 else -400.0


def true_peak(x):
    """Peak of a 4x band-limited interpolation (windowed sinc, 32 taps a side)."""
    taps = 32
    kernels = []
    for phase in (0.25, 0.5, 0.75):
        k = []
        for n in range(-taps + 1, taps + 1):
            t = n - phase
            w = 0.5 + 0.5 * math.cos(math.pi * t / taps)
            k.append(w * math.sin(math.pi * t) / (math.pi * t))
        kernels.append(k)
    peak = max(abs(v) for v in x)
    # Only around the loudest stretches: the interpolated peak sits near a sample peak.
    candidates = sorted(range(len(x)), key=lambda i: -abs(x[i]))[:2000]
    for i in candidates:
        for k in kernels:
            s = 0.0
            for j, c in enumerate(k):
                m = i + j - taps + 1
                if 0 <= m < len(x):
                    s += c * x[m]
            peak = max(peak, abs(s))
    return peak


def harmonic_fit(x, f0, rate):
    """Fundamental amplitude and the energy left when every harmonic is fitted out."""
    n = len(x)
    w = [0.5 - 0.5 * math.cos(2.0 * math.pi * (i + 0.5) / n) for i in range(n)]
    sw = sum(w)
    mean = sum(wi * xi for wi, xi in zip(w, x)) / sw
    r = [xi - mean for xi in x]
    fundamental = 0.0
    k = 1
    while k * f0 < 0.5 * rate - 20.0:
        step = 2.0 * math.pi * k * f0 / rate
        c = [math.cos(step * i) for i in range(n)]
        s = [math.sin(step * i) for i in range(n)]
        a = 2.0 * sum(wi * ri * ci for wi, ri, ci in zip(w, r, c)) / sw
        b = 2.0 * sum(wi * ri * si for wi, ri, si in zip(w, r, s)) / sw
        if k == 1:
            fundamental = math.hypot(a, b)
        r = [ri - a * ci - b * si for ri, ci, si in zip(r, c, s)]
        k += 1
    residual = sum(wi * ri * ri for wi, ri in zip(w, r)) / sw
    return fundamental, residual


def render(host, inp, out, rate, program, script=None):
    cmd = [host, "--in", inp, "--out", out, "--rate", str(rate), "--block", "128", "--layout", "mono-stereo"]
    cmd += program
    if script is not None:
        cmd += ["--script", script]
    start = time.monotonic()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def measure(host, riff, program, work, levels_only=False):
    row = {}
    out = os.path.join(work, "out.wav")
    seconds = render(host, riff, out, 48000, program)
    (left, *rest), rate = read_wav(out)
    row["rms"] = db(math.sqrt(sum(v * v for v in left) / len(left)))
    row["peak"] = db(true_peak(left))
    row["cost"] = seconds / (len(left) / rate)
    if levels_only:
        return row

    tone = os.path.join(work, "tone.wav")
    level = 10.0 ** (-120.0 / 20.0)
    write_float_wav(tone, [level * math.sin(2.0 * math.pi * 1000.0 * i / 48000) for i in range(24000)], 48000)
    render(host, tone, out, 48000, program)
    (left, *rest), _ = read_wav(out)
    fundamental, _ = harmonic_fit(left[12000:], 1000.0, 48000)
    row["gain"] = db(fundamental / level)

    for rate in (44100, 48000):
        row["alias%d" % rate] = non_harmonic(host, program, work, rate, 1959.0, -20.0)
    row["grid"] = {(rate, level, k): non_harmonic(host, program, work, rate, grid_tone(rate, k), level)
                   for rate in GRID_RATES for level in GRID_LEVELS for k in GRID_KHZ}
    return row


# The aliasing grid: tones of 1 to 5 kHz at -20 and -6 dBFS, at 44.1 and 48 kHz. A tone whose
# period is a whole number of samples folds its aliases onto its own harmonics and hides them,
# so at 48 kHz the tones sit 1 Hz above the kilohertz.
GRID_RATES = (44100, 48000)
GRID_LEVELS = (-20.0, -6.0)
GRID_KHZ = (1, 2, 3, 4, 5)
GRID_GOAL = -60.0


def grid_tone(rate, khz):
    return 1000.0 * khz + (1.0 if rate % (1000 * khz) == 0 else 0.0)


def non_harmonic(host, program, work, rate, f0, level):
    """Non-harmonic energy against the fundamental (dBc) of a sine through the program, effects off."""
    tone = os.path.join(work, "tone.wav")
    out = os.path.join(work, "out.wav")
    effects_off = os.path.join(work, "effects-off.json")
    with open(effects_off, "w") as f:
        f.write('{"events": [{"sample": 0, "type": "param", "id": "Effects Status", "value": 0}]}')
    a = 10.0 ** (level / 20.0)
    # A second to play, the last half analysed: the power amp's sag settles for longer than a
    # quarter of a second, and its drifting gain is no fold-back.
    write_float_wav(tone, [a * math.sin(2.0 * math.pi * f0 * i / rate) for i in range(rate)], rate)
    render(host, tone, out, rate, program, effects_off)
    (left, *rest), _ = read_wav(out)
    fundamental, residual = harmonic_fit(left[rate // 2:], f0, rate)
    return 10.0 * math.log10(max(residual, 1e-30) / max(0.5 * fundamental ** 2, 1e-30))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, "..", "..")
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(root, "build"))
    ap.add_argument("--host", default=None)
    ap.add_argument("--riff", default=None)
    ap.add_argument("--state", action="append", default=[], help="NAME=FILE, a saved processor state")
    ap.add_argument("--work", default=None)
    ap.add_argument("--levels", action="store_true", help="only the riff's RMS and true peak")
    args = ap.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="korvel-sound-")
    os.makedirs(work, exist_ok=True)
    host = args.host or os.path.join(args.build, "Source", "host", "korvel-offline-host")
    riff = args.riff or os.path.join(args.build, "Demo", "Korvel DI Riff.wav")
    listed = subprocess.run([host, "--list-presets"], check=True, capture_output=True, text=True).stdout
    presets = [p for p in listed.splitlines() if p.startswith("Korvel Pell Core/")]
    programs = [("default program", [])] + [(p.split("/", 1)[1], ["--preset", p]) for p in presets]
    programs += [(name, ["--load-state", path]) for name, path in (s.split("=", 1) for s in args.state)]
    print("| program | RMS dBFS | true peak dBFS | small-signal gain dB | non-harmonic 44.1 kHz dBc |"
          " non-harmonic 48 kHz dBc | cost s/s |")
    print("|---|---|---|---|---|---|---|")
    rows = []
    for name, program in programs:
        r = measure(host, riff, program, work, args.levels)
        if args.levels:
            print("| %s | %.1f | %.1f |" % (name, r["rms"], r["peak"]))
            continue
        rows.append((name, r))
        print("| %s | %.1f | %.1f | %+.1f | %.1f | %.1f | %.3f |" % (name, r["rms"], r["peak"], r["gain"],
                                                                    r["alias44100"], r["alias48000"], r["cost"]))
        sys.stdout.flush()
    if args.levels:
        return

    print()
    print("Non-harmonic energy in dBc (goal: at most %.0f everywhere); at 48 kHz the tones are 1 Hz higher."
          % GRID_GOAL)
    print()
    print("| program | rate kHz | level dBFS | " + " | ".join("%d kHz" % k for k in GRID_KHZ) + " | worst |")
    print("|---|---|---|" + "---|" * (len(GRID_KHZ) + 1))
    worst_of_all = -400.0
    for name, r in rows:
        for rate in GRID_RATES:
            for level in GRID_LEVELS:
                cells = [r["grid"][(rate, level, k)] for k in GRID_KHZ]
                worst_of_all = max(worst_of_all, max(cells))
                print("| %s | %.1f | %.0f | %s | %.1f |" % (name, rate / 1000.0, level,
                                                             " | ".join("%.1f" % c for c in cells), max(cells)))
    print()
    print("worst of the grid: %.1f dBc (%s)" % (worst_of_all, "meets the goal" if worst_of_all <= GRID_GOAL
                                                  else "misses the goal"))


if __name__ == "__main__":
    main()
