#!/usr/bin/env python3
# Writes the seed corpus: small sound navigation files (with headings, pages and groups, and
# one without clips) and damaged ones (wrong version, cut, a link out of range, an
# unterminated label).
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def header(count, depth=1, pages=1, groups=1, total=None, version=5):
    total = count * 1000 if total is None else total
    head = struct.pack("<6i", version, count, depth, pages, groups, total)
    head += b"Seed book".ljust(128, b"\0") + b"Seed author".ljust(128, b"\0") + b"utf-8".ljust(32, b"\0")
    return head.ljust(512, b"\0")


def record(index, count, masks, path=b"/USB Disk/seed/a.mp3", label=b""):
    out = path.ljust(256, b"\0") + struct.pack("<2i", index * 1000, index * 1000 + 1000)
    for pair in range(8):
        prev = next((j for j in range(index - 1, -1, -1) if masks[j] & (1 << pair)), -1)
        nxt = next((j for j in range(index + 1, count) if masks[j] & (1 << pair)), -1)
        out += struct.pack("<2i", prev, nxt)
    out += struct.pack("<12i", *([-1] * 12))
    out += struct.pack("<3i", index * 1000, masks[index], 0)
    out += b"\0" * 128 + struct.pack("<i", 3 if masks[index] & 0x40 else 0)
    out += label.ljust(500, b"\0")
    assert len(out) == 1020
    return out


def book(masks, **kwargs):
    count = len(masks)
    body = b"".join(record(i, count, masks, label=b"Point" if masks[i] else b"") for i in range(count))
    return header(count, **kwargs) + body


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


os.makedirs(HERE, exist_ok=True)
sound = book([0x1 | 0x80, 0, 0x40, 0x2, 0, 0x1 | 0x80])
write("sound_book", sound)
write("no_clips", header(0, depth=0, pages=0, groups=0))
write("wrong_version", book([0x1, 0], version=4))
write("cut_record", sound[:-300])
bad_link = bytearray(sound)
bad_link[512 + 268:512 + 272] = struct.pack("<i", 6)
write("link_out_of_range", bytes(bad_link))
no_terminator = bytearray(sound)
no_terminator[512 + 520:512 + 1020] = b"L" * 500
write("label_unterminated", bytes(no_terminator))
