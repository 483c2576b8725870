#!/usr/bin/env python3
"""Writes the seed corpus: NDEF messages as tags carry them (text, text to speak, Wi-Fi
credentials with vendor attributes or without their header, Bluetooth labels with long names
and other fields, several records) and damaged ones (overrunning fields and codes, bytes after
the last record)."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
WSC = b"application/vnd.wfa.wsc"
OOB = b"application/vnd.bluetooth.ep.oob"


def record(tnf, rtype, payload, mb=True, me=True):
    flags = (0x80 if mb else 0) | (0x40 if me else 0) | tnf
    if len(payload) < 256:
        head = bytes([flags | 0x10, len(rtype), len(payload)])
    else:
        head = bytes([flags, len(rtype)]) + struct.pack(">I", len(payload))
    return head + rtype + payload


def attr(kind, value):
    return struct.pack(">HH", kind, len(value)) + value


def credential(ssid, key, extra=b""):
    return attr(0x1026, b"\x01") + extra + attr(0x1045, ssid) + attr(0x1003, b"\x00\x20") \
        + attr(0x100F, b"\x00\x08") + attr(0x1027, key) + attr(0x1020, b"\xff" * 6)


def oob(fields):
    payload = b"\x00\x00" + bytes([0x13, 0x71, 0xDA, 0x7D, 0x1A, 0x00]) + fields
    return struct.pack("<H", len(payload)) + payload[2:]


def name(text):
    return bytes([len(text) + 1, 0x09]) + text


SEEDS = {
    "text_status_2": record(1, b"T", b"\x02enhello"),
    "text_ru": record(1, b"T", b"\x02ru" + "Книга на полке".encode()),
    "text_code_overruns": record(1, b"T", b"\x3fru"),
    "speak_whole": record(2, b"w8/5", b"\x02enhello"),
    "speak_long": record(2, b"w8/5", ("Текст для чтения вслух. " * 30).encode()),
    "wifi_wrapped": record(2, WSC, attr(0x100E, credential(b"Home", b"secret12"))),
    "wifi_vendor": record(2, WSC, attr(0x100E, credential(b"Office", b"k3y", attr(0x1049, b"\x00\x37\x2a\x00\x01\x20")))),
    "wifi_bare": record(2, WSC, credential(b"Cafe", b"latte")),
    "wifi_no_ssid": record(2, WSC, attr(0x1027, b"pw")),
    "wifi_overrun": record(2, WSC, attr(0x1045, b"Net") + b"\x10\x27\x00\x40k"),
    "wifi_long_length": record(2, WSC, b"\x10\x45\x01\x04Low1" + attr(0x1027, b"x")),
    "oob_name_12": record(2, OOB, oob(name(b"Headset 1234"))),
    "oob_name_200": record(2, OOB, oob(name(b"n" * 200))),
    "oob_fields": record(2, OOB, oob(b"\x04\x0d\x04\x04\x20" + name(b"AB") + b"\x00\x05\x09")),
    "oob_overrun": record(2, OOB, oob(name(b"OK") + b"\x09\x09cut")),
    "oob_short": record(2, OOB, b"\x07\x00\x13\x71\xda\x7d\x1a"),
    "all_kinds": record(1, b"T", b"\x02enhello", me=False)
    + record(2, WSC, attr(0x100E, credential(b"Home", b"pw")), mb=False, me=False)
    + record(1, b"U", b"\x04example.org", mb=False, me=False)
    + record(2, OOB, oob(name(b"Phones")), mb=False),
    "after_the_end": record(2, b"w8/5", b"spoken") + record(2, WSC, credential(b"Late", b"")),
    "cut_record": record(2, WSC, credential(b"Home", b"k"), me=False) + record(2, b"w8/5", b"never")[:-2],
}

os.makedirs(HERE, exist_ok=True)
for seed, message in SEEDS.items():
    with open(os.path.join(HERE, seed), "wb") as out:
        out.write(message)
