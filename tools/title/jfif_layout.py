#!/usr/bin/env python3
"""Rewrites the headers of a baseline JPEG from cjpeg into the title picture's layout.

    jfif_layout.py INPUT.jpg OUTPUT.jpg

cjpeg writes JFIF 1.01 with a 1:1 aspect, one DQT segment per table and one
DHT segment per table. The title picture has, in this order: SOI; APP0 JFIF
1.02, no density units, density 100x100, no thumbnail; an APP12 ("Ducky")
and an APP14 ("Adobe") segment for a reader to step over; one DQT segment
holding tables 0 and 1; SOF0; one DHT segment holding DC 0, DC 1, AC 0 and
AC 1; SOS; the entropy-coded data and EOI exactly as cjpeg wrote them.

Input that does not look like cjpeg's baseline 4:2:0 output is refused, so
that a change of tools shows up here rather than as a different picture.
"""
import struct
import sys

SOI, EOI, SOS, SOF0, DHT, DQT, DRI, APP0 = 0xD8, 0xD9, 0xDA, 0xC0, 0xC4, 0xDB, 0xDD, 0xE0


def fail(message):
    sys.exit("jfif_layout.py: " + message)


def segments(data):
    """The marker segments up to and including SOS, and the offset after SOS."""
    if data[:2] != b"\xff\xd8":
        fail("the input does not start with SOI")
    found = []
    at = 2
    while True:
        if at + 4 > len(data) or data[at] != 0xFF:
            fail("no marker at offset %d" % at)
        marker = data[at + 1]
        (length,) = struct.unpack(">H", data[at + 2:at + 4])
        body = data[at + 4:at + 2 + length]
        if len(body) != length - 2:
            fail("segment 0x%02X at offset %d runs past the end" % (marker, at))
        found.append((marker, body))
        at += 2 + length
        if marker == SOS:
            return found, at


def split_quant_tables(body):
    tables = {}
    at = 0
    while at < len(body):
        precision, slot = body[at] >> 4, body[at] & 15
        if precision != 0:
            fail("a 16-bit quantisation table (run cjpeg with -baseline)")
        tables[slot] = body[at + 1:at + 65]
        at += 65
    return tables


def split_huffman_tables(body):
    tables = {}
    at = 0
    while at < len(body):
        table_class, slot = body[at] >> 4, body[at] & 15
        count = sum(body[at + 1:at + 17])
        tables[(table_class, slot)] = body[at + 1:at + 17 + count]
        at += 17 + count
    return tables


def check_frame(body):
    precision, height, width, count = struct.unpack(">BHHB", body[:6])
    components = [tuple(body[6 + 3 * i:9 + 3 * i]) for i in range(count)]
    if precision != 8 or components != [(1, 0x22, 0), (2, 0x11, 1), (3, 0x11, 1)]:
        fail("the frame is not 8-bit Y 2x2 with Cb and Cr 1x1 (tables 0, 1, 1)")
    return width, height


def segment(marker, body):
    return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = open(sys.argv[1], "rb").read()
    found, scan_start = segments(data)
    if not data.endswith(b"\xff\xd9"):
        fail("the input does not end with EOI")

    quant, huffman, frame, scan = {}, {}, None, None
    for marker, body in found:
        if marker == DQT:
            quant.update(split_quant_tables(body))
        elif marker == DHT:
            huffman.update(split_huffman_tables(body))
        elif marker == SOF0:
            frame = body
        elif marker == SOS:
            scan = body
        elif marker == DRI:
            fail("the input has a restart interval")
        elif marker != APP0:
            fail("unexpected segment 0x%02X" % marker)
    if frame is None or sorted(quant) != [0, 1] or sorted(huffman) != [(0, 0), (0, 1), (1, 0), (1, 1)]:
        fail("the input needs SOF0, quantisation tables 0 and 1 and Huffman tables DC 0, DC 1, AC 0, AC 1")
    check_frame(frame)

    # JFIF 1.02, units 0 (aspect ratio only), density 100x100, no thumbnail.
    jfif = b"JFIF\x00" + struct.pack(">BBBHHBB", 1, 2, 0, 100, 100, 0, 0)
    # Photoshop's "Ducky" block: quality 95, then the end tag.
    ducky = b"Ducky" + struct.pack(">HHI", 1, 4, 95) + struct.pack(">H", 0)
    # Adobe version 100, no flags, colour transform 1 (YCbCr).
    adobe = b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 1)
    out = bytearray(b"\xff\xd8")
    out += segment(APP0, jfif)
    out += segment(APP0 + 12, ducky)
    out += segment(APP0 + 14, adobe)
    out += segment(DQT, b"".join(bytes([slot]) + quant[slot] for slot in (0, 1)))
    out += segment(SOF0, frame)
    out += segment(DHT, b"".join(bytes([c << 4 | s]) + huffman[(c, s)] for c, s in ((0, 0), (0, 1), (1, 0), (1, 1))))
    out += segment(SOS, scan)
    out += data[scan_start:]
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
