#!/usr/bin/env python3
"""make-library.py FOLDER [COUNT]: a folder of MP3 files for the stream-info benchmark.

A few base files come from sox and lame; the rest are derived from them by cheap byte edits, so
that the folder holds what a real music folder holds: CBR and VBR streams, ID3v1 and ID3v2 tags,
tags with pictures of over 1 MB, and broken files (truncated, junk before the audio, no audio at
all). The output is the same for the same script, so timings stay comparable between runs.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

# (name, lame arguments, channels): each base is 4 seconds long.
BASES = [
    ("cbr128-info", ["-b", "128"], 2),
    ("cbr192-noheader", ["-b", "192", "-t"], 2),
    ("vbr-v2", ["-V", "2"], 2),
    ("vbr-v5-mono", ["-V", "5", "-m", "m"], 1),
    ("vbr-mpeg2", ["-V", "6", "--resample", "22.05"], 2),
    ("cbr64-mono", ["-b", "64", "-m", "m"], 1),
]


def make_bases(work):
    bases = []
    for name, lame_args, channels in BASES:
        wav = os.path.join(work, f"{name}.wav")
        mp3 = os.path.join(work, f"{name}.mp3")
        subprocess.run(["sox", "-R", "-q", "-n", "-r", "44100", "-c", str(channels), "-b", "16", wav,
                        "synth", "4", "pinknoise", "vol", "0.3"], check=True)
        subprocess.run(["lame", "--quiet", *lame_args, wav, mp3], check=True)
        with open(mp3, "rb") as f:
            bases.append((name, f.read()))
    return bases


def syncsafe(n):
    return bytes(((n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F))


def id3v23_frame(frame_id, body):
    return frame_id.encode() + struct.pack(">I", len(body)) + b"\0\0" + body


def text_frame(frame_id, text):
    return id3v23_frame(frame_id, b"\0" + text.encode("latin-1"))


def picture_frame(rng, size):
    # A JPEG-looking picture: start of image, then noise.
    data = b"\xFF\xD8\xFF\xE0" + rng.randbytes(size - 4)
    return id3v23_frame("APIC", b"\0image/jpeg\0\x03cover\0" + data)


def id3v2_tag(frames, padding):
    body = b"".join(frames) + b"\0" * padding
    return b"ID3\x03\x00\x00" + syncsafe(len(body)) + body


def id3v1_tag(i):
    def field(text, size):
        return text.encode("latin-1")[:size].ljust(size, b"\0")
    return (b"TAG" + field(f"Title {i}", 30) + field("Artist", 30) + field("Album", 30) +
            field("2024", 4) + field("comment", 28) + b"\0" + bytes((i % 20 + 1, 12)))


def derive(i, rng, base):
    """One library file from a base: the kind depends on i, the details on rng."""
    kind = i % 20
    if kind == 0:  # broken: cut somewhere in the audio
        return "truncated", base[: rng.randint(len(base) // 10, len(base) * 9 // 10)]
    if kind == 1:  # broken: junk before the first frame
        return "junk-prefix", rng.randbytes(rng.randint(2000, 9000)) + base
    if kind == 2 and i % 40 == 2:  # broken: no audio at all
        return "junk-only", rng.randbytes(rng.randint(10_000, 100_000))
    texts = [text_frame("TIT2", f"Track {i}"), text_frame("TPE1", "Some Artist"),
             text_frame("TALB", "Some Album"), text_frame("TRCK", str(i % 20 + 1))]
    if kind == 3:  # a cover picture of over 1 MB
        tag = id3v2_tag(texts + [picture_frame(rng, rng.randint(1_050_000, 1_400_000))], 1024)
        return "picture", tag + base + id3v1_tag(i)
    if kind in (4, 5, 6, 7, 8, 9):
        return "id3v2", id3v2_tag(texts, rng.choice((0, 512, 2048))) + base
    if kind in (10, 11, 12, 13):
        return "id3v1", base + id3v1_tag(i)
    if kind in (14, 15, 16):
        return "both-tags", id3v2_tag(texts, 256) + base + id3v1_tag(i)
    return "plain", base


def main():
    folder = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1200
    rng = random.Random(20240611)
    staging = folder + ".new"
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    with tempfile.TemporaryDirectory() as work:
        bases = make_bases(work)
    for i in range(count):
        name, data = bases[i % len(bases)]
        kind, content = derive(i, rng, data)
        with open(os.path.join(staging, f"{i:05d}-{name}-{kind}.mp3"), "wb") as f:
            f.write(content)
    # Replace the old library only once the new one is complete.
    shutil.rmtree(folder, ignore_errors=True)
    os.rename(staging, folder)


if __name__ == "__main__":
    main()
