#!/usr/bin/env python3
"""Writes the transport-stream fuzzer's seed corpus (run once; the seeds are kept in corpus/).

Segments made by ffmpeg: AAC, MP3 beside H.264, MP2 beside MPEG-2 video, AAC in 192-byte M2TS
packets (private stream type), and 204- and 208-byte packets; then a lost packet, a cut packet,
an adaptation field longer than the packet, a broken PMT CRC, garbage before the first sync.
"""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
SINE = ["-f", "lavfi", "-i", "sine=frequency=440:duration=0.6"]
VIDEO = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=0.6", "-map", "0", "-map", "1"]


def ffmpeg(args, path):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"] + args + [path], check=True)
    with open(path, "rb") as f:
        return f.read()


def padded(ts, size):
    return b"".join(ts[i:i + 188] + bytes((0x47 ^ j) & 0xFF for j in range(188, size))
                    for i in range(0, len(ts) - 187, 188))


def packets(ts):
    return [bytearray(ts[i:i + 188]) for i in range(0, len(ts) - 187, 188)]


def pid(packet):
    return ((packet[1] & 0x1F) << 8) | packet[2]


def main():
    os.makedirs(CORPUS, exist_ok=True)
    seeds = {}
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "s.ts")
        aac = ffmpeg(SINE + ["-c:a", "aac", "-f", "mpegts"], out)
        seeds["aac.ts"] = aac
        seeds["mp3_h264.ts"] = ffmpeg(SINE + VIDEO + ["-c:a", "libmp3lame", "-c:v", "libx264", "-f", "mpegts"], out)
        seeds["mp2_mpeg2video.ts"] = ffmpeg(SINE + VIDEO + ["-c:a", "mp2", "-c:v", "mpeg2video", "-f", "mpegts"], out)
        seeds["aac_m2ts.ts"] = ffmpeg(SINE + ["-c:a", "aac", "-mpegts_m2ts_mode", "1", "-f", "mpegts"], out)
    seeds["aac_204.ts"] = padded(aac, 204)
    seeds["aac_208.ts"] = padded(aac, 208)
    all_packets = packets(aac)
    audio = [i for i, p in enumerate(all_packets) if pid(p) == 0x100]
    seeds["lost_packet.ts"] = b"".join(p for i, p in enumerate(all_packets) if i != audio[5])
    seeds["cut_packet.ts"] = aac[:188 * 12 + 90]
    broken = [bytearray(p) for p in all_packets]
    broken[audio[3]][3] = (broken[audio[3]][3] & 0x0F) | 0x30
    broken[audio[3]][4] = 200
    seeds["long_adaptation.ts"] = b"".join(broken)
    pmt = [bytearray(p) for p in all_packets]
    for p in pmt:
        if pid(p) == 0x1000:
            p[20] ^= 0x5A
    seeds["bad_pmt_crc.ts"] = b"".join(pmt)
    seeds["garbage_first.ts"] = bytes(range(256)) * 3 + aac[:188 * 10]
    seeds["short.ts"] = aac[:150]
    for name, data in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
