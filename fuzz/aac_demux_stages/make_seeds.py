#!/usr/bin/env python3
"""Writes the demultiplexer stages fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Each seed is one byte that sets the block length (0: the whole input at once), then the resource.
The files of the box parser's corpus that a video service could send (ffmpeg's two layouts, a cut
file, hand-made audio, HE-AAC, encrypted and video entries) are taken as they are; the seeds made
here add what only the stages look at: two fragments in one block, a video track with fragments,
runs that take sizes from the track defaults, samples beyond the media data, a sample too long
for an ADTS frame, and a run without its media data.
"""
import importlib.util
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
BOXES = os.path.join(HERE, "..", "box_stream_parser")

spec = importlib.util.spec_from_file_location("box_seeds", os.path.join(BOXES, "make_seeds.py"))
b = importlib.util.module_from_spec(spec)
spec.loader.exec_module(b)

TAKEN = ["ffmpeg_global_index.m4a", "ffmpeg_global_index_pieces.m4a", "ffmpeg_dash_mono48k.m4a",
         "ffmpeg_cut.m4a", "handmade_audio.mp4", "handmade_he_aac_sidx_v1.mp4", "handmade_enca.mp4",
         "handmade_encv.mp4", "huge_mdat.mp4", "empty.mp4"]


def audio_file(fragments, asc=b"\x11\x88"):
    return (b.FTYP + b.moov(b.audio_entry(b"mp4a", 1, 48000, b.esds(asc)))
            + b.sidx(0, [(len(fragments), 3072)]) + fragments)


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name in TAKEN:
        shutil.copy(os.path.join(BOXES, "corpus", name), os.path.join(CORPUS, name))
    mfhd = b.box(b"mfhd", b.full(0, 0) + struct.pack(">I", 1))
    tfhd_defaults = b.box(b"tfhd", b.full(0, 0x020018) + struct.pack(">III", 1, 1024, 9))
    defaults_run = b.box(b"moof", mfhd + b.box(b"traf", tfhd_defaults + b.box(b"trun", b.full(0, 0) + struct.pack(">I", 3))))
    short_run = b.box(b"moof", mfhd + b.box(b"traf", b.box(b"tfhd", b.full(0, 0x020000) + struct.pack(">I", 1))
                                         + b.trun(0x301, [10, 20])))
    video = (b.FTYP + b.moov(b.visual_entry(b"avc1", b.box(b"avcC", b"\x01\x64\x00\x1f\xff\xe1\x00")), b"vide")
             + b.sidx(0, [(100, 3000)]) + b.fragment([40, 50]))
    seeds = {
        "two_fragments_one_block.mp4": (0, audio_file(b.fragment([10, 20, 30]) + b.fragment([5]))),
        "two_fragments_bytewise.mp4": (1, audio_file(b.fragment([10, 20, 30]) + b.fragment([5]))),
        "video_fragments.mp4": (0, video),
        "run_of_track_defaults.mp4": (0, audio_file(defaults_run + b.box(b"mdat", b"\x07" * 27))),
        "samples_beyond_mdat.mp4": (0, audio_file(short_run + b.box(b"mdat", b"\x01" * 29))),
        "sample_too_long.mp4": (0, audio_file(b.fragment([8185]))),
        "run_without_mdat.mp4": (2, audio_file(short_run + b.box(b"free", b"\0" * 40))),
    }
    for name, (piece, data) in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as f:
            f.write(bytes([piece]) + data)


if __name__ == "__main__":
    main()
