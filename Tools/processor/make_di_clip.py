#!/usr/bin/env python3
"""Synthesises a short guitar DI clip: a riff of single notes and chords on plucked strings.

    make_di_clip.py OUTPUT.wav

Extended Karplus-Strong strings (pick position comb, a bright pick click, a damped one-pole
loss filter, palm-muted notes), 48 kHz mono 24-bit, at DI level (peaks near -6 dBFS). The
same file comes out on every run: the noise of each pluck has a seed of its own.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 48000
TEMPO = 120.0
BEAT = 60.0 / TEMPO

# Standard tuning, low E to high E, as MIDI notes.
STRINGS = [40, 45, 50, 55, 59, 64]


def frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def pluck(note, seconds, velocity, seed, muted=False, pick_position=0.18):
    """One string: a burst shaped by the pick, circulating through a lossy delay line."""
    rng = random.Random(seed)
    period = RATE / frequency(note)
    length = int(period)
    fraction = period - length
    n = int(seconds * RATE)
    # Excitation: noise, low-passed a little for a softer pick at low velocity.
    burst = []
    state = 0.0
    smooth = 0.25 + 0.6 * (1.0 - velocity)
    for _ in range(length):
        state = smooth * state + (1.0 - smooth) * rng.uniform(-1.0, 1.0)
        burst.append(state)
    # Pick position: a comb that removes the harmonics with a node at the pick.
    offset = max(1, int(pick_position * length))
    line = [burst[i] - (burst[i - offset] if i >= offset else 0.0) for i in range(length)]
    mean = sum(line) / length
    line = [velocity * (x - mean) for x in line]

    decay = 0.9935 if muted else 0.99965
    brightness = 0.35 if muted else 0.5
    out = [0.0] * n
    index = 0
    previous = 0.0
    allpass_state = 0.0
    coefficient = (1.0 - fraction) / (1.0 + fraction)
    for i in range(n):
        current = line[index]
        # Loss filter: a weighted average of neighbours, then a fractional-delay all-pass for tuning.
        filtered = decay * ((1.0 - brightness) * current + brightness * previous)
        tuned = coefficient * filtered + allpass_state
        allpass_state = filtered - coefficient * tuned
        previous = current
        line[index] = tuned
        index = (index + 1) % length
        out[i] = current
    # The click of the pick on the string: a few milliseconds of bright noise.
    click = int(0.004 * RATE)
    for i in range(min(click, n)):
        out[i] += 0.25 * velocity * rng.uniform(-1.0, 1.0) * (1.0 - i / click) ** 2
    # Release: the fretting hand lets go.
    release = int(0.03 * RATE)
    for i in range(max(0, n - release), n):
        out[i] *= (n - i) / release
    return out


def riff():
    """(start beat, beats, [notes], velocity, muted): single notes, chugs and two chords."""
    events = []
    # Bar 1: palm-muted low E chugs and a climb.
    for k in range(4):
        events.append((k * 0.5, 0.45, [40], 0.8, True))
    for k, note in enumerate([43, 45, 47, 50]):
        events.append((2.0 + k * 0.5, 0.5, [note], 0.9, False))
    # Bar 2: power chords E5 and G5, then an A5 ringing.
    events.append((4.0, 1.0, [40, 47, 52], 1.0, False))
    events.append((5.0, 1.0, [43, 50, 55], 1.0, False))
    events.append((6.0, 2.0, [45, 52, 57], 1.0, False))
    # Bar 3: a lick on the high strings and an open E major chord to end.
    for k, note in enumerate([64, 67, 69, 67, 64, 62]):
        events.append((8.0 + k * 0.333, 0.4, [note], 0.75, False))
    events.append((10.0, 2.5, [40, 47, 52, 56, 59, 64], 0.95, False))
    return events


def render():
    events = riff()
    total = int((max(s + d for s, d, _, _, _ in events) * BEAT + 0.5) * RATE)
    mix = [0.0] * total
    seed = 1
    for start, beats, notes, velocity, muted in events:
        # Chords are strummed downwards, 12 ms from string to string.
        for k, note in enumerate(notes):
            begin = int((start * BEAT + 0.012 * k) * RATE)
            seconds = beats * BEAT - 0.012 * k
            voice = pluck(note, seconds, velocity * (0.9 if len(notes) > 1 else 1.0), seed, muted)
            seed += 1
            for i, x in enumerate(voice):
                if begin + i < total:
                    mix[begin + i] += x
    peak = max(abs(x) for x in mix) or 1.0
    gain = 0.5 / peak
    return [x * gain for x in mix]


def write(path, samples):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    frames = bytearray()
    for x in samples:
        v = max(-8388608, min(8388607, int(round(x * 8388607.0))))
        frames += struct.pack("<i", v)[:3]
    temporary = path + ".tmp"
    with wave.open(temporary, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(3)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    write(argv[1], render())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
