#!/usr/bin/env python3
"""Writes the SNTP reply fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Each seed is the request's 8-byte transmit timestamp followed by a datagram: replies of version 3
and 4 servers (one echoing the request, one a minute ahead, one from the era after 2036), a
kiss-o'-death, a client-mode and a broadcast packet, a reply to another request, a 47-byte and
a 68-byte datagram (extension field), and an empty one.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
EPOCH = 2208988800


def ts(unix_seconds, micros=0):
    return ((int(unix_seconds + EPOCH) & 0xFFFFFFFF) << 32) | (micros * 4294967295 // 1000000)


def packet(first, stratum, originate, receive, transmit, ref_id=b"GPS\0"):
    return struct.pack(">BBbbII4sQQQQ", first, stratum, 6, -20, 0, 0, ref_id, receive, originate, receive,
                       transmit)


def seed(request, datagram):
    return struct.pack(">Q", request) + datagram


NOW = 1796000000
REQ = ts(NOW, 250000)
SEEDS = {
    "v4_server": seed(REQ, packet(0x24, 2, REQ, ts(NOW, 260000), ts(NOW, 260100))),
    "v3_server_minute_ahead": seed(REQ, packet(0x1C, 1, REQ, ts(NOW + 60, 252000), ts(NOW + 60, 252050))),
    "era1_2040": seed(ts(2208988800 + 86400), packet(0x24, 2, ts(2208988800 + 86400), ts(2208988800 + 86401),
                                                      ts(2208988800 + 86401))),
    "kiss_of_death": seed(REQ, packet(0xE4, 0, REQ, 0, 0, b"RATE")),
    "client_mode": seed(REQ, packet(0x23, 2, REQ, ts(NOW), ts(NOW))),
    "broadcast": seed(REQ, packet(0x25, 2, 0, ts(NOW), ts(NOW))),
    "other_request": seed(REQ, packet(0x24, 2, REQ ^ 1, ts(NOW), ts(NOW))),
    "short_47": seed(REQ, packet(0x24, 2, REQ, ts(NOW), ts(NOW))[:47]),
    "extension_68": seed(REQ, packet(0x24, 2, REQ, ts(NOW), ts(NOW)) + b"\x00\x01\x00\x14" + b"\xAB" * 16),
    "max_timestamps": seed(0xFFFFFFFFFFFFFFFF, packet(0xFC, 255, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF,
                                                      0xFFFFFFFFFFFFFFFF)),
    "empty": seed(REQ, b""),
}


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(CORPUS, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
