#!/usr/bin/env python3
"""Writes the repacking fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Fragmented M4A files made by ffmpeg (one index before the fragments at 44.1 kHz stereo and
48 kHz mono, an index before every fragment as DASH segmenters write, fragments without an
index), and hand-made files: a three-sample run with durations and sizes, a run without sizes,
samples beyond the media data, a reference to another index, a box before a fragment, and a
cut file.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def box(kind, body):
    return struct.pack(">I", len(body) + 8) + kind + body


def full(kind, version, flags, body):
    return box(kind, struct.pack(">I", (version << 24) | flags) + body)


def mvhd(timescale, duration):
    body = struct.pack(">IIIIII", 0, 0, timescale, duration, 0x10000, 0x1000000) + bytes(8)
    body += b"".join(struct.pack(">I", 0x10000 if i % 4 == 0 else 0) for i in range(9)) + bytes(24) + struct.pack(">I", 2)
    return full(b"mvhd", 0, 0, body)


def segment(n, sizes, flags=0x201, short_by=0, lead=b""):
    run = struct.pack(">I", len(sizes))
    if flags & 1:
        run += struct.pack(">I", 0)
    for size in sizes:
        if flags & 0x100:
            run += struct.pack(">I", 1024)
        if flags & 0x200:
            run += struct.pack(">I", size)
    traf = full(b"tfhd", 0, 0x20000, struct.pack(">I", 1)) + full(b"trun", 0, flags, run)
    moof = box(b"moof", full(b"mfhd", 0, 0, struct.pack(">I", n + 1)) + box(b"traf", traf))
    media = bytes((n * 61 + k * 7 + i) & 0xFF for k, size in enumerate(sizes) for i in range(size))
    return lead + moof + box(b"mdat", media[: len(media) - short_by])


def file_of(segments, durations, type_bit=0, timescale=44100):
    head = box(b"ftyp", b"dash" + bytes(4) + b"iso6mp41") + box(b"moov", mvhd(timescale, sum(durations)))
    index = struct.pack(">IIIII", 1, timescale, 0, 0, len(segments))
    for data, duration in zip(segments, durations):
        index += struct.pack(">III", len(data) | type_bit, duration, 0x90000000)
    return head + full(b"sidx", 0, 0, index) + b"".join(segments)


def ffmpeg_seed(name, rate, channels, flags):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=2", "-ac", str(channels), "-ar", str(rate), "-c:a", "aac",
                        "-b:a", "24k", "-f", "mp4", "-movflags", flags, "-frag_duration", "500000", path], check=True)
        with open(path, "rb") as made:
            return made.read()


def main():
    os.makedirs(CORPUS, exist_ok=True)
    global_index = "+frag_keyframe+empty_moov+default_base_moof+global_sidx"
    seeds = {
        "ffmpeg_stereo44100.m4a": ffmpeg_seed("a.m4a", 44100, 2, global_index),
        "ffmpeg_mono48000.m4a": ffmpeg_seed("b.m4a", 48000, 1, global_index),
        "ffmpeg_index_per_segment.m4a": ffmpeg_seed("c.m4a", 44100, 2, "+dash"),
        "ffmpeg_no_index.m4a": ffmpeg_seed("d.m4a", 44100, 2, "+frag_keyframe+empty_moov+default_base_moof"),
        "three_samples.m4a": file_of([segment(0, [10, 20, 30], 0x301)], [3072]),
        "sizes_only.m4a": file_of([segment(0, [10, 20, 30]), segment(1, [5, 5])], [3072, 2048]),
        "run_without_sizes.m4a": file_of([segment(0, [10, 20], 0x101)], [2048]),
        "samples_beyond_media.m4a": file_of([segment(0, [10, 20], short_by=3)], [2048]),
        "reference_to_index.m4a": file_of([segment(0, [10])], [1024], type_bit=0x80000000),
        "box_before_fragment.m4a": file_of([segment(0, [10]), segment(1, [12], lead=box(b"styp", b"msdh" + bytes(4)))],
                                           [1024, 1024]),
    }
    whole = seeds["sizes_only.m4a"]
    seeds["cut.m4a"] = whole[: len(whole) - 20]
    for name, data in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
