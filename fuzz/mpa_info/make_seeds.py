#!/usr/bin/env python3
"""Writes the seed corpus: short MP3 files of libmp3lame (ffmpeg) at several rates, with the
tags and VBR headers the parser knows written around them, and a few broken ones."""
import os
import struct
import subprocess
import tempfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def mp3(rate, channels, vbr, xing=True, tags=True, seconds="0.15"):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "a.mp3")
        args = ["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                f"sine=frequency=440:sample_rate={rate}:duration={seconds}", "-ac", str(channels),
                "-ar", str(rate), "-c:a", "libmp3lame"]
        args += ["-q:a", "4"] if vbr else ["-b:a", "32k"]
        if not xing:
            args += ["-write_xing", "0"]
        if not tags:
            args += ["-id3v2_version", "0", "-map_metadata", "-1"]
        subprocess.run(args + [path], check=True)
        return open(path, "rb").read()


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3v1():
    return b"TAG" + b" " * 122 + b"\x00\x07\x00"


def ape():
    items = struct.pack("<II", 5, 0) + b"Title\x00Hello"
    size = len(items) + 32
    block = lambda flags: b"APETAGEX" + struct.pack("<IIII", 2000, size, 1, flags) + bytes(8)
    return block(0xA0000000) + items + block(0x80000000)


def lyrics3v2():
    body = b"LYRICSBEGININD0000210LYR00011Hello world"
    return body + b"%06d" % len(body) + b"LYRICS200"


def music_match(start):
    tag = b"18273645" + b" " * 248
    image = start + len(tag)
    tag += b"jpg " + struct.pack("<I", 4) + b"IMG!" + bytes(4)
    info = start + len(tag)
    tag += b"18273645" + b" " * 248 + b" " * 8004
    tag += struct.pack("<IIIII", image, image + 4, image + 12, info, info + 256)
    return tag + b"Brava Software Inc.             " + b"3.05" + b" " * 12


def vbri(frame):
    header = frame[:4]
    body = (b"VBRI" + struct.pack(">HHHIIHHHH", 1, 576, 75, 40000, 100, 9, 2, 2, 10)
            + b"".join(struct.pack(">H", 2000) for _ in range(10)))
    first = bytearray(417)
    first[:4] = header
    first[36:36 + len(body)] = body
    return bytes(first)


def main():
    os.makedirs(HERE, exist_ok=True)
    raw = mp3(44100, 2, False, xing=False, tags=False)
    device = (b"ID3\x04\x00\x00\x00\x00\x00\x13XDEV\x00\x00\x00\x09\x00\x00\x03KVRA302\x00")
    seeds = {
        "cbr_44100_stereo_info.mp3": mp3(44100, 2, False),
        "vbr_48000_mono_xing.mp3": mp3(48000, 1, True),
        "vbr_22050_stereo_xing.mp3": mp3(22050, 2, True),
        "cbr_11025_mono_mpeg25.mp3": mp3(11025, 1, False),
        "vbr_8000_mono_mpeg25.mp3": mp3(8000, 1, True),
        "device_recording.mp3": device + mp3(16000, 1, False, xing=False, tags=False),
        "ape_then_id3v1.mp3": raw + ape() + id3v1(),
        "lyrics3v2_id3v1.mp3": raw + lyrics3v2() + id3v1(),
        "lyrics3v1.mp3": raw + b"LYRICSBEGIN[00:01]Hello" + b"LYRICSEND",
        "musicmatch.mp3": raw + music_match(len(raw)),
        "leading_ape_trailing_id3v2_footer.mp3":
            ape() + raw + b"ID3\x04\x00\x10" + synchsafe(20) + bytes(20) + b"3DI\x04\x00\x10" + synchsafe(20),
        "vbri.mp3": vbri(raw) + raw,
        "free_format_then_frames.mp3": b"\xff\xfb\x00\x64" + bytes(300) + raw,
        "ape_size_beyond_file.mp3": raw[:2000] + ape()[:-20] + struct.pack("<I", 0x7FFFFFF0) + bytes(16),
        "garbage.bin": bytes((i * 37 + 11) & 0xFF for i in range(3000)),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
