#!/usr/bin/env python3
"""Makes sync-pulse.png, the sidebar's "Syncing" dot: an animated PNG of the
green dot whose opacity eases from 0.25 to 1 and back every 1.4 s.

A picture that animates itself costs the page a small repaint per frame of
the picture (ten a second); an animated style makes the engine update and
composite the whole window at the display's rate for as long as a sync runs.
Drawn at twice its 8 px size for high-density screens. Run it again after
changing a number below and commit the picture."""

import math
import os
import struct
import zlib

SIZE = 16
FRAMES = 14
FRAME_MS = 100
RGB = (74, 222, 128)
LOW, HIGH = 0.25, 1.0


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def coverage(x, y):
    """Share of the pixel inside the disc, from 4x4 samples: a soft edge."""
    inside = 0
    for i in range(4):
        for j in range(4):
            px, py = x + (i + 0.5) / 4, y + (j + 0.5) / 4
            inside += (px - SIZE / 2) ** 2 + (py - SIZE / 2) ** 2 <= (SIZE / 2) ** 2
    return inside / 16


def frame(opacity):
    rows = b""
    for y in range(SIZE):
        rows += b"\0" + b"".join(struct.pack("4B", *RGB, round(255 * opacity * coverage(x, y)))
                                 for x in range(SIZE))
    return zlib.compress(rows, 9)


def picture():
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", FRAMES, 0))  # 0: loops for ever
    seq = 0
    for k in range(FRAMES):
        opacity = LOW + (HIGH - LOW) * (0.5 - 0.5 * math.cos(2 * math.pi * k / FRAMES))
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", seq, SIZE, SIZE, 0, 0, FRAME_MS, 1000, 0, 0))
        seq += 1
        if k == 0:
            out += chunk(b"IDAT", frame(opacity))
        else:
            out += chunk(b"fdAT", struct.pack(">I", seq) + frame(opacity))
            seq += 1
    return out + chunk(b"IEND", b"")


if __name__ == "__main__":
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "sync-pulse.png"), "wb") as f:
        f.write(picture())
