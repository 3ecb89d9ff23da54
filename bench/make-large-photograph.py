#!/usr/bin/env python3
"""Writes a WIDTH x HEIGHT binary PPM made of one photograph (a PPM from djpeg) repeated in
mirrored tiles, so the large picture has real photographic content and no seams.

usage: make-large-photograph.py SOURCE.ppm WIDTH HEIGHT OUT.ppm
"""
import sys


def read_ppm(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or fields[3] != b'255':
        sys.exit('%s: not an 8-bit binary PPM' % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    return width, height, [pixels[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def mirrored_row(row, width):
    # The row, then its mirror image, and so on: left to right without a seam.
    pixels = [row[i:i + 3] for i in range(0, len(row), 3)]
    mirrored = b''.join(reversed(pixels))
    period = row + mirrored
    repeats = -(-width * 3 // len(period))
    return (period * repeats)[:width * 3]


def main():
    source, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    tile_width, tile_height, rows = read_ppm(source)
    wide_rows = [mirrored_row(row, width) for row in rows]
    with open(out, 'wb') as ppm:
        ppm.write(b'P6\n%d %d\n255\n' % (width, height))
        for y in range(height):
            band, offset = divmod(y, tile_height)
            ppm.write(wide_rows[offset if band % 2 == 0 else tile_height - 1 - offset])


main()
