#!/usr/bin/env python3
"""Synthesises Talvera Phone's ringtone and writes ui/public/ringtone.mp3.

A soft two-tone ring: two bursts of alternating bell-like notes (E5 and C5, a major third
apart), each note a sine with two quiet overtones and an exponential decay, followed by a
quiet tail so that the clip loops without a click. 3.5 s, 44.1 kHz, mono.

The PCM is encoded with Debian's `lame` (apt-get install lame); lame's own tagging is off,
and an ID3v2.4 tag written here is put in front of the MPEG frames.
Run it from anywhere: python3 ui/artwork/make-ringtone.py
"""

import math
import struct
import subprocess
from pathlib import Path

OUTPUT = Path(__file__).resolve().parents[2] / "ui" / "public" / "ringtone.mp3"

RATE = 44100
LENGTH_S = 3.5
HIGH, LOW = 659.25, 523.25  # E5, C5
NOTE_S = 0.19  # one note every 0.19 s
BURST = (HIGH, LOW, HIGH, LOW, HIGH, LOW)
BURST_STARTS_S = (0.0, 1.6)
DECAY_S = 0.16
ATTACK_S = 0.006
PEAK = 0.55  # of full scale


def note(frequency, t):
    """One struck note at t seconds after its start."""
    if t < 0:
        return 0.0
    envelope = min(t / ATTACK_S, 1.0) * math.exp(-t / DECAY_S)
    w = 2 * math.pi * frequency * t
    return envelope * (math.sin(w) + 0.25 * math.sin(2 * w) + 0.08 * math.sin(3 * w))


def samples():
    onsets = [
        (start + i * NOTE_S, frequency)
        for start in BURST_STARTS_S
        for i, frequency in enumerate(BURST)
    ]
    total = int(RATE * LENGTH_S)
    mixed = []
    for n in range(total):
        t = n / RATE
        mixed.append(sum(note(f, t - onset) for onset, f in onsets if 0 <= t - onset < 1.5))
    loudest = max(abs(v) for v in mixed)
    fade = int(RATE * 0.05)
    for n in range(total - fade, total):  # the last 50 ms go to silence for a clean loop
        mixed[n] *= (total - n) / fade
    return [round(v / loudest * PEAK * 32767) for v in mixed]


def encode_mp3(pcm):
    raw = struct.pack("<%dh" % len(pcm), *pcm)
    return subprocess.run(
        [
            "lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
            "--little-endian", "-m", "m", "-b", "96", "--noreplaygain", "-", "-",
        ],
        input=raw,
        stdout=subprocess.PIPE,
        check=True,
    ).stdout


def synchsafe(value):
    return bytes((value >> shift) & 0x7F for shift in (21, 14, 7, 0))


def text_frame(frame_id, text):
    body = b"\x03" + text.encode("utf-8")  # encoding 3: UTF-8
    return frame_id.encode("ascii") + synchsafe(len(body)) + b"\x00\x00" + body


def id3v24_tag():
    frames = (
        text_frame("TIT2", "Talvera Ring")
        + text_frame("TPE1", "Talvera Phone")
        + text_frame("TCON", "Ringtone")
    )
    return b"ID3\x04\x00\x00" + synchsafe(len(frames)) + frames


def main():
    mp3 = encode_mp3(samples())
    if mp3[:3] == b"ID3" or mp3[:1] != b"\xff":
        raise SystemExit("lame wrote something other than bare MPEG frames")
    OUTPUT.write_bytes(id3v24_tag() + mp3)


if __name__ == "__main__":
    main()
