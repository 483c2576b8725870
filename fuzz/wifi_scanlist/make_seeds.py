#!/usr/bin/env python3
"""Writes the seed corpus: driver scan lists and NDIS BSSID lists as drivers return them."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def esp_item(ssid, rssi, mode, length=None, bssid=b"\x02\x11\x22\x33\x44\x55"):
    raw = ssid.encode("utf-8")[:32].ljust(32, b"\0")
    return bssid + raw + bytes([len(ssid.encode("utf-8")) if length is None else length, 0]) + struct.pack("<bB", rssi, mode)


def esp_list(items, count=None):
    return struct.pack("<I", len(items) if count is None else count) + b"".join(items)


def ndis_entry(ssid, rssi, capabilities, elements=b""):
    ies = b"\0" * 10 + struct.pack("<H", capabilities) + elements
    head_len = 116
    raw = ssid.encode("utf-8")[:32].ljust(32, b"\0")
    head = struct.pack("<I", head_len + len(ies)) + b"\x0a\x0b\x0c\x0d\x0e\x0f" + b"\0\0"
    head += struct.pack("<I", len(ssid.encode("utf-8"))) + raw + struct.pack("<Ii", capabilities >> 4 & 1, rssi)
    head += struct.pack("<I", 0) + b"\0" * 32 + struct.pack("<I", 1) + b"\0" * 16 + struct.pack("<I", len(ies))
    return head + ies


def ndis_list(entries, count=None):
    return struct.pack("<I", len(entries) if count is None else count) + b"".join(entries)


RSN = bytes([48, 20, 1, 0, 0, 0x0F, 0xAC, 4, 1, 0, 0, 0x0F, 0xAC, 4, 1, 0, 0, 0x0F, 0xAC, 2, 0, 0])
WPA = bytes([221, 22, 0, 0x50, 0xF2, 1, 1, 0, 0, 0x50, 0xF2, 2, 1, 0, 0, 0x50, 0xF2, 2, 1, 0, 0, 0x50, 0xF2, 2])

SEEDS = {
    "esp_empty": esp_list([]),
    "esp_home": esp_list([esp_item("HomeWPA2", -48, 3), esp_item("Open", -70, 0), esp_item("Old WEP", -80, 1)]),
    "esp_equal_rssi": esp_list([esp_item("A", -60, 0), esp_item("B", -40, 2), esp_item("C", -60, 4)]),
    "esp_cyrillic": esp_list([esp_item("Дом-5G", -55, 5)]),
    "esp_overstated_count": esp_list([esp_item("Cut", -50, 2)], count=1000),
    "esp_truncated": esp_list([esp_item("One", -50, 2), esp_item("Two", -51, 2)])[:-7],
    "esp_long_ssid_length": esp_list([esp_item("x" * 32, -30, 3, length=200)]),
    "esp_future_modes": esp_list([esp_item("Enterprise3", -45, 6), esp_item("Weird", -45, 255)]),
    "esp_short": b"\x01\x00",
    "ndis_two": ndis_list([ndis_entry("Office", -55, 0x10, RSN), ndis_entry("Cafe", -40, 0)]),
    "ndis_wpa_mixed": ndis_list([ndis_entry("Mixed", -50, 0x10, WPA + RSN)]),
    "ndis_bad_length": ndis_list([ndis_entry("Bad", -50, 0x10, RSN)])[:-5],
}

os.makedirs(HERE, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
