#!/usr/bin/env python3
"""Writes the box stream parser fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Each seed is one byte that draws the piece lengths, then the stream. Streams: fragmented M4A
made by ffmpeg (one index before the fragments; an index per fragment as DASH packagers write),
hand-made init segments with encrypted audio and video entries, both segment index versions,
track runs of every flag set, and the broken cases: sizes 0, 1 and below the header, counts
beyond their boxes, a child beyond its container, nesting beyond the bound, a cut file.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def box(kind, body=b""):
    return struct.pack(">I", len(body) + 8) + kind + body


def sized(size, kind, body=b""):
    return struct.pack(">I", size) + kind + body


def full(version, flags):
    return struct.pack(">I", (version << 24) | flags)


def descriptor(tag, body):
    return bytes([tag, len(body)]) + body


def esds(asc):
    config = descriptor(4, bytes([0x40, 0x15]) + b"\0\0\0" + struct.pack(">II", 128000, 96000) + descriptor(5, asc))
    return box(b"esds", full(0, 0) + descriptor(3, struct.pack(">HB", 1, 0) + config + descriptor(6, b"\x02")))


def audio_entry(kind, channels, rate, children):
    return box(kind, b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 8 + struct.pack(">HH", channels, 16) + b"\0" * 4
               + struct.pack(">I", rate << 16) + children)


def visual_entry(kind, children):
    return box(kind, b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 16 + struct.pack(">HH", 320, 240) + b"\0" * 50 + children)


def tenc():
    return box(b"tenc", full(0, 0) + b"\0\0\x01\x08" + bytes(range(16)))


def sinf(original):
    return box(b"sinf", box(b"frma", original) + box(b"schm", full(0, 0) + b"cenc" + struct.pack(">I", 0x10000))
               + box(b"schi", tenc()))


def moov(entry, handler=b"soun"):
    stbl = box(b"stbl", box(b"stsd", full(0, 0) + struct.pack(">I", 1) + entry))
    mdhd = box(b"mdhd", full(0, 0) + struct.pack(">IIII", 0, 0, 44100, 0) + b"\x15\xc7\0\0")
    hdlr = box(b"hdlr", full(0, 0) + b"\0\0\0\0" + handler + b"\0" * 13)
    mdia = box(b"mdia", mdhd + hdlr + box(b"minf", stbl))
    mvhd = box(b"mvhd", full(0, 0) + struct.pack(">IIII", 0, 0, 1000, 0) + b"\0" * 80)
    trex = box(b"mvex", box(b"trex", full(0, 0) + struct.pack(">IIIII", 1, 1, 1024, 0, 0)))
    return box(b"moov", mvhd + box(b"trak", mdia) + trex)


def sidx(version, refs):
    body = full(version, 0) + struct.pack(">II", 1, 44100)
    body += struct.pack(">QQ", 0, 0) if version else struct.pack(">II", 0, 0)
    body += struct.pack(">HH", 0, len(refs))
    for size, duration in refs:
        body += struct.pack(">III", size, duration, 0x90000000)
    return box(b"sidx", body)


def trun(flags, samples, version=0):
    body = full(version, flags) + struct.pack(">I", len(samples))
    if flags & 1:
        body += struct.pack(">i", 100)
    if flags & 4:
        body += struct.pack(">I", 0x02000000)
    for sample in samples:
        for bit in (0x100, 0x200, 0x400, 0x800):
            if flags & bit:
                body += struct.pack(">I", sample)
    return box(b"trun", body)


def fragment(sizes, flags=0x301):
    traf = box(b"traf", box(b"tfhd", full(0, 0x020000) + struct.pack(">I", 1))
               + box(b"tfdt", full(1, 0) + struct.pack(">Q", 0)) + trun(flags, sizes))
    return box(b"moof", box(b"mfhd", full(0, 0) + struct.pack(">I", 1)) + traf) + box(b"mdat", bytes(sum(sizes)))


FTYP = box(b"ftyp", b"dash\0\0\0\0iso6mp41")


def ffmpeg(flags, rate, channels, seconds):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out.m4a")
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=%d" % seconds, "-ac", str(channels), "-ar", str(rate),
                        "-c:a", "aac", "-b:a", "32k", "-f", "mp4", "-movflags", flags, "-frag_duration", "500000",
                        path], check=True)
        with open(path, "rb") as f:
            return f.read()


def main():
    os.makedirs(CORPUS, exist_ok=True)
    frags = fragment([300, 310, 290]) + fragment([7]) + fragment([5, 5], flags=0x001)
    nested = box(b"free")
    for _ in range(30):
        nested = box(b"moov", nested)
    global_index = ffmpeg("+frag_keyframe+empty_moov+default_base_moof+global_sidx", 44100, 2, 2)
    seeds = {
        "ffmpeg_global_index.m4a": (0, global_index),
        "ffmpeg_global_index_pieces.m4a": (7, global_index),
        "ffmpeg_dash_mono48k.m4a": (200, ffmpeg("+dash", 48000, 1, 2)),
        "ffmpeg_cut.m4a": (33, global_index[: len(global_index) * 2 // 3]),
        "handmade_audio.mp4": (1, FTYP + moov(audio_entry(b"mp4a", 2, 44100, esds(b"\x12\x10")))
                               + sidx(0, [(len(frags), 3072)]) + frags),
        "handmade_he_aac_sidx_v1.mp4": (2, FTYP + moov(audio_entry(b"mp4a", 2, 22050, esds(b"\x2b\x92\x08\x00")))
                                        + sidx(1, [(100, 1024), (200, 1024)]) + sidx(0, [])),
        "handmade_enca.mp4": (3, FTYP + moov(audio_entry(b"enca", 1, 48000, esds(b"\x11\x88") + sinf(b"mp4a")))),
        "handmade_encv.mp4": (4, FTYP + moov(visual_entry(b"encv", box(b"avcC", b"\x01\x64\x00\x1f\xff\xe1\x00")
                                                           + sinf(b"avc1")), b"vide")),
        "trun_all_flags.mp4": (5, box(b"moof", box(b"traf", trun(0xF05, [1, 2, 3], version=1)))),
        "trun_no_sample_fields.mp4": (6, box(b"moof", box(b"traf", trun(0x005, [0] * 4)))),
        "size_zero.mp4": (8, FTYP + sized(0, b"mdat", b"\0" * 16)),
        "size_one.mp4": (9, FTYP + sized(1, b"mdat", struct.pack(">QQ", 24, 0))),
        "size_small.mp4": (10, sized(5, b"free", b"\0" * 12)),
        "child_beyond_container.mp4": (11, box(b"moov", sized(200, b"trak", b"\0" * 8))),
        "trun_count_beyond.mp4": (12, box(b"moof", box(b"traf", box(b"trun", full(0, 0x200) + struct.pack(">II", 99, 7))))),
        "sidx_count_beyond.mp4": (13, box(b"sidx", full(0, 0) + struct.pack(">IIIIHH", 1, 1000, 0, 0, 0, 500))),
        "nested_beyond_bound.mp4": (14, nested),
        "huge_mdat.mp4": (15, FTYP + sized(0x7FFFFFF0, b"mdat", b"\0" * 64)),
        "esds_bad_descriptor.mp4": (16, box(b"esds", full(0, 0) + b"\x03\x80\x80\x80\x7f\x00\x01\x00")),
        "empty.mp4": (17, b""),
    }
    for name, (selector, stream) in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as f:
            f.write(bytes([selector]) + stream)


if __name__ == "__main__":
    main()
