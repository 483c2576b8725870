#!/usr/bin/env python3
"""Writes the seed corpus: first byte piece length - 1, second byte size skew, then the NDEF
message. Messages as tags carry them (text, text to speak, Wi-Fi credential, Bluetooth label,
URI, several records, long records) and broken ones."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def record(tnf, rtype, payload, mb=True, me=True, rid=b""):
    flags = (0x80 if mb else 0) | (0x40 if me else 0) | (0x08 if rid else 0) | tnf
    if len(payload) < 256:
        head = bytes([flags | 0x10, len(rtype), len(payload)])
    else:
        head = bytes([flags, len(rtype)]) + struct.pack(">I", len(payload))
    if rid:
        head += bytes([len(rid)])
    return head + rtype + rid + payload


def attr(kind, value):
    return struct.pack(">HH", kind, len(value)) + value


def wifi(ssid, auth, enc, key):
    inner = attr(0x1026, b"\x01") + attr(0x1045, ssid) + attr(0x1049, b"\x00\x37\x2a\x00") \
        + attr(0x1003, struct.pack(">H", auth)) + attr(0x100F, struct.pack(">H", enc)) \
        + attr(0x1027, key) + attr(0x1020, b"\xff" * 6)
    return attr(0x100E, inner)


def text(words, lang=b"ru"):
    return bytes([len(lang)]) + lang + words.encode()


SEEDS = {
    "text_ru": (255, 0, record(1, b"T", text("Привет, мир"))),
    "speak_long": (255, 0, record(2, b"w8/5", ("Текст для чтения вслух. " * 30).encode())),
    "speak_small_pieces": (15, 0, record(2, b"w8/5", ("Ещё текст. " * 20).encode())),
    "wifi_wrapped": (255, 0, record(2, b"application/vnd.wfa.wsc", wifi(b"Home", 0x20, 0x08, b"secret12"))),
    "wifi_bare": (255, 0, record(2, b"application/vnd.wfa.wsc",
                                  attr(0x1045, b"Cafe") + attr(0x1003, b"\x00\x01") + attr(0x1027, b""))),
    "bluetooth": (255, 0, record(2, b"application/vnd.bluetooth.ep.oob",
                                 b"\x12\x00\x13\x71\xda\x7d\x1a\x00\x09\x09Headset")),
    "uri_and_poster": (255, 0, record(1, b"U", b"\x04example.org/a", me=False)
                       + record(1, b"Sp", b"\xd1\x01\x04T\x02enhi", mb=False, me=False)
                       + record(1, b"Hs", b"\x12", mb=False, me=False, rid=b"0")
                       + record(2, b"text/vcard", b"BEGIN:VCARD\nEND:VCARD", mb=False)),
    "uri_unknown_prefix": (255, 0, record(1, b"U", b"\x07example.org")),
    "announced_larger": (63, 41, record(1, b"T", text("words", b"en"))),
    "announced_smaller": (7, 20, record(2, b"w8/5", b"x" * 300)),
    "no_me": (255, 0, record(1, b"T", text("a"), me=False)),
    "cut_payload": (255, 0, record(1, b"T", text("обрезано"))[:-3]),
    "wrapping_length": (255, 0, bytes([0xC1, 0x01, 0xFF, 0xFF, 0xFF, 0xF0, 0x54, 0x00])),
    "wifi_overrun": (255, 0, record(2, b"application/vnd.wfa.wsc", attr(0x1045, b"Net") + b"\x10\x27\x00\x40k")),
    "empty": (255, 0, b""),
}

os.makedirs(HERE, exist_ok=True)
for name, (piece, skew, message) in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(bytes([piece, skew]) + message)
