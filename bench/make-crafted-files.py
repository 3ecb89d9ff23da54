#!/usr/bin/python3
"""Writes files made to cost a reader much for few bytes, or to write outside its buffers, into
the folder given: each must be refused or converted in little time and memory.
usage: make-crafted-files.py OUT_DIR   (needs python3-brotli and cjxl)"""

import os
import struct
import subprocess
import sys
import zlib

import brotli

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def write(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def rle_bmp(width, height, runs, bits=8, compression=1):
    palette = bytes([0, 0, 255, 0, 0, 255, 0, 0])
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(runs), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(runs),
                       2835, 2835, 2, 0)
    return header + info + palette + runs


def gif(screen_w, screen_h, width, height, interlaced):
    data = b"GIF89a" + struct.pack("<HH", screen_w, screen_h) + bytes([0x80, 0, 0])
    data += bytes([0, 0, 0, 255, 255, 255, 0x2C]) + struct.pack("<HHHH", 0, 0, width, height)
    return data + bytes([0x40 if interlaced else 0, 2, 2, 0x44, 0x01, 0, 0x3B])


def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def png(width, height):
    row = b"\0" + b"\x80" * (width * 3)
    raw = zlib.compress(row * height, 9)
    chunk = lambda k, d: struct.pack(">I", len(d)) + k + d + struct.pack(">I", zlib.crc32(k + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


# Moves right that add up past 2^31 columns, then a run: a write before the row once.
moves = b"\0\2\xff\0" * 8421505
write("bmp-moves-past-2-31.bmp", rle_bmp(16, 1, moves + b"\4\1\0\1"))
write("bmp-16843009-moves.bmp", rle_bmp(16, 1, b"\0\2\xff\0" * 16843009 + b"\4\1\0\1"))
write("bmp-rle-1k-65500.bmp", rle_bmp(65500, 65500, b"\xff\1" * 500))
write("gif-interlaced-frame-65535-on-16.gif", gif(16, 16, 65535, 65535, True))
write("gif-interlaced-frame-30000-on-16.gif", gif(16, 16, 30000, 30000, True))
write("gif-screen-65500.gif", gif(65500, 65500, 1, 1, False))
write("pbm-text-65500.pbm", b"P1 65500 65500 0 1 0")
write("pam-maxval-2-32.pam", b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 4294967295\nENDHDR\n\1")
write("pam-word-50mb.pam", b"P7\nWIDTH 1\nHEIGHT 1\n" + b"\x1b[31m" + b"W" * (50 << 20) + b"\nENDHDR\n")

# A small JPEG XL picture, then 200 Brotli boxes that inflate to 16 MB of EXIF each.
small_png = os.path.join(out, "small.png")
with open(small_png, "wb") as f:
    f.write(png(64, 64))
codestream = os.path.join(out, "small.jxl")
subprocess.run(["cjxl", "-q", "90", small_png, codestream], check=True, capture_output=True)
with open(codestream, "rb") as f:
    code = f.read()
if code[:2] == b"\xff\x0a":
    container = box(b"JXL ", b"\r\n\x87\n") + box(b"ftyp", b"jxl \0\0\0\0jxl ") + box(b"jxlc", code)
else:
    container = code
packed = brotli.compress(b"\0" * (16 << 20), quality=11)
write("jxl-200-inflating-boxes.jxl", container + box(b"brob", b"Exif" + packed) * 200)
os.remove(codestream)
os.remove(small_png)

# A valid JPEG XL of 16000 x 16000 in a few kilobytes: bounded by --max-pixels.
big_png = os.path.join(out, "big.png")
with open(big_png, "wb") as f:
    f.write(png(16000, 16000))
subprocess.run(["cjxl", "-d", "1", "-e", "1", big_png, os.path.join(out, "jxl-16000.jxl")],
               check=True, capture_output=True)
os.remove(big_png)
