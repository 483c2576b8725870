#!/usr/bin/env python3
"""Writes the box model fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Fragmented M4A files as ffmpeg writes them (one index before the fragments; an index per
fragment as DASH segmenters write), a head cut inside the movie box, and hand-made boxes whose
sizes lie: 0, 1 with a 64-bit size, below a header, beyond the parent and the file, counts of
runs and indexes beyond their box, deep nesting, an unknown box above the 10 MiB limit, the
"dts\\0" container, a user-data list ending in a zero word.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def box(kind, body, size=None):
    return struct.pack(">I", 8 + len(body) if size is None else size) + kind + body


def full(kind, version, flags, body, size=None):
    return box(kind, struct.pack(">I", (version << 24) | flags) + body, size)


def ffmpeg_m4a(seconds, rate, channels, flags):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out.m4a")
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=%d" % seconds, "-ac", str(channels), "-ar", str(rate),
                        "-c:a", "aac", "-b:a", "32k", "-f", "mp4", "-movflags", flags, "-frag_duration", "1000000",
                        path], check=True)
        with open(path, "rb") as f:
            return f.read()


def main():
    os.makedirs(CORPUS, exist_ok=True)
    global_index = ffmpeg_m4a(3, 44100, 2, "+frag_keyframe+empty_moov+default_base_moof+global_sidx")
    dash = ffmpeg_m4a(2, 48000, 1, "+dash")
    ftyp = box(b"ftyp", b"M4A " + struct.pack(">I", 512) + b"isomiso2")
    trun = full(b"trun", 0, 0x305, struct.pack(">IIIIIIIII", 3, 100, 0x2000000, 1024, 10, 1024, 20, 1024, 30))
    sidx = full(b"sidx", 1, 0, struct.pack(">IIQQI", 1, 44100, 0, 0, 1) + struct.pack(">III", 60, 44100, 0x90000000))
    moof = box(b"moof", full(b"mfhd", 0, 0, struct.pack(">I", 1)) + box(b"traf", trun))
    seeds = {
        "global_index_44100_stereo.m4a": global_index,
        "index_per_fragment_48000_mono.m4a": dash,
        "head_cut_in_moov.m4a": global_index[:400],
        "small_fragmented.mp4": ftyp + sidx + moof + box(b"mdat", bytes(60)),
        "size_0.mp4": ftyp + box(b"mdat", bytes(16), 0),
        "size_1_largesize.mp4": ftyp + box(b"mdat", struct.pack(">Q", 24) + bytes(8), 1),
        "size_7.mp4": ftyp + box(b"free", bytes(8), 7),
        "child_beyond_parent.mp4": box(b"moov", box(b"free", bytes(20), 100)),
        "box_beyond_file.mp4": ftyp + box(b"junk", bytes(10), 0xFFFFFFF0),
        "trun_count_beyond_box.mp4": full(b"trun", 0, 0x200, struct.pack(">III", 1000, 10, 20)),
        "sidx_count_beyond_box.mp4": full(b"sidx", 0, 0, struct.pack(">IIIII", 1, 1000, 0, 0, 0xFFFF) + bytes(12)),
        "mvhd_version_1.mp4": box(b"moov", full(b"mvhd", 1, 0, bytes(108))),
        "hdlr_short.mp4": full(b"hdlr", 0, 0, bytes(20)),
        "deep_nesting.mp4": b"",
        "unknown_above_limit.mp4": ftyp + box(b"mdat", bytes(32), 0xA00001),
        "dts_container.mp4": box(b"dts\0", box(b"free", b"")) + box(b"dts ", b"xyz"),
        "udta_zero_word.mp4": box(b"moov", box(b"udta", box(b"cprt", b"x") + bytes(4))),
    }
    nested = box(b"free", b"")
    for level in range(60):
        nested = box(b"moov" if level % 2 else b"trak", nested)
    seeds["deep_nesting.mp4"] = nested
    for name, data in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
