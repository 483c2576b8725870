#!/usr/bin/env python3
"""Writes the seed corpus: frames as the Bluetooth module sends them, and broken ones.
Each seed starts with the piece-length byte of the fuzz target."""
import base64
import os
import struct

STX, ETX, DC1 = 0x02, 0x03, 0x11


def binary(type_, opcode, payload=b""):
    length = len(payload)
    checksum = (type_ + opcode + (length & 0xFF) + (length >> 8)) & 0xFF
    return bytes([STX, type_, opcode]) + struct.pack("<H", length) + bytes([checksum]) + payload + bytes([ETX])


def text(packet, pad=False):
    encoded = base64.b64encode(packet)
    if not pad:
        encoded = encoded.rstrip(b"=")
    return bytes([DC1]) + encoded + bytes([ETX])


def event(code, params, sequence=1):
    envelope = bytearray(11)
    envelope[3] = sequence
    envelope[4] = 4
    envelope[9:11] = struct.pack("<H", len(params) + 2)
    return bytes(envelope) + bytes([code, len(params)]) + bytes(params)


def log_line(line):
    envelope = bytearray(11)
    envelope[4] = 255
    envelope[7:9] = struct.pack("<H", len(line))
    return bytes(envelope) + line


def record(last, name):
    body = bytes([0x10, 0x20, 0x30, 0x40, 0x50, last, 1, 0x04, 0x04, 0x24, 0, 0x34, 0x12, 0xC4]) + name
    return body + bytes(142 - len(body))


SEEDS = {
    "scan.bin": bytes([63]) + binary(0x91, 1) + binary(0x91, 2, record(0xA1, b"Headset"))
    + binary(0x91, 2, record(0xB2, b"Speaker")[:40]) + binary(0x91, 3),
    "connect.bin": bytes([7]) + text(event(0x60, [2])) + binary(0x52, 0x32, b"\x00")
    + text(event(0x03, [0, 1, 0])) + text(event(0x61, [1])),
    "keys.bin": bytes([255]) + text(event(0xEC, [0x1C, 0, 0, 0x44])) + text(event(0xEC, [0x1C, 0, 0, 0x41]), pad=True),
    "disconnect.bin": bytes([1]) + binary(0x52, 0x33, b"\x00") + text(event(0x05, [0x16, 1, 0])) + text(event(0x61, [0])),
    "log.bin": bytes([15]) + text(log_line(b"a2dp sink ready")) + text(event(0x0E, [1] * 38)),
    "broken.bin": bytes([255]) + binary(0x52, 0x32, bytes(340)) + binary(0x52, 0x33)[:-2] + b"\x00\x03"
    + bytes([DC1]) + b"Q" * 89 + bytes([ETX]) + bytes([DC1]) + b"AAA*" + bytes([ETX])
    + text(event(0xEC, [0x1C]))[:-1] + bytes([ETX]),
    "etx_payload.bin": bytes([2]) + binary(0x52, 0x32, bytes([ETX, ETX, STX, DC1]) * 80),
}

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(folder, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
