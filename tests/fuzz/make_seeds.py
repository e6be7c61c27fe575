#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into tests/fuzz/seeds/<target>:

- decoder: the built-in picture and small pictures of every sampling, with
  and without a restart interval, APPn and COM segments, each behind the
  three bytes of the output size (see decoder_fuzz.cpp);
- headers and reference: the same files without the size bytes;
- huffman: every Huffman table of those files, counts then symbols;
- view: the same files behind a view record, at every scale, with windows,
  pitches and bad records (see view_fuzz.cpp);
- info: the same files, and some with EXIF blocks;
- stream: the same files behind a reading record: buffers and chunks of
  1 to 256 bytes, the facts first or not, a reader that fails part way
  (see stream_fuzz.cpp);
- keyboard: input records that leave the title and type, shift, backspace,
  wrap and scroll (see keyboard_fuzz.cpp).

Pictures come from jpeg_writer (flat blocks, our own tables) and from
cjpeg (libjpeg-turbo), whose tables and block data are realistic.
Run it from anywhere: python3 tests/fuzz/make_seeds.py"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, HERE)
import jpeg_writer as jw  # noqa: E402

SEEDS = os.path.join(HERE, "seeds")


def ppm(width, height, grey=False):
    """A picture with edges and gradients, so that AC coefficients occur."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            r, g, b = (x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1), ((x // 4 + y // 4) % 2) * 255)
            out += bytes([(r + g + b) // 3]) if grey else bytes([r, g, b])
    magic = b"P5" if grey else b"P6"
    return magic + f"\n{width} {height}\n255\n".encode() + bytes(out)


def cjpeg(picture, *options):
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.pnm")
        with open(src, "wb") as f:
            f.write(picture)
        return subprocess.run(["cjpeg", *options, src], check=True, capture_output=True).stdout


def pictures():
    yield "titlescreen", open(os.path.join(ROOT, "data", "titlescreen.jpg"), "rb").read(), 256, 192
    colour = ppm(24, 17)
    for sampling in ("1x1,1x1,1x1", "2x1,1x1,1x1", "1x2,1x1,1x1", "2x2,1x1,1x1", "4x1,1x1,1x1",
                     "4x2,1x1,1x1", "2x2,2x1,1x1"):
        name = "cjpeg_" + sampling.replace(",", "_")
        yield name, cjpeg(colour, "-baseline", "-sample", sampling, "-quality", "60"), 24, 17
    yield "cjpeg_restart", cjpeg(colour, "-baseline", "-sample", "2x2,1x1,1x1", "-restart", "1B"), 32, 16
    yield "cjpeg_grey", cjpeg(ppm(13, 9, grey=True), "-baseline", "-grayscale"), 16, 16
    yield "cjpeg_optimized", cjpeg(colour, "-optimize"), 24, 17
    # Our own: flat blocks, two quantisation slots, several table slots, APPn and COM.
    yield "flat_420", jw.picture(32, 16, [(1, 2, 2, 0), (2, 1, 1, 1), (3, 1, 1, 1)])[0], 32, 16
    yield "flat_grey_restart_2", jw.picture(40, 8, [(1, 1, 1, 0)], restart=2)[0], 40, 8
    yield "flat_422", jw.picture(16, 8, [(1, 2, 1, 0), (2, 1, 1, 0), (3, 1, 1, 0)])[0], 16, 8
    yield "flat_4x1_3x1", jw.picture(32, 8, [(1, 4, 1, 0), (2, 3, 1, 0), (3, 1, 1, 0)])[0], 32, 8
    # Component ids other than 1, 2 and 3, which are decoded but not stored.
    yield "flat_ids_0_1_2", jw.picture(32, 16, [(0, 1, 1, 0), (1, 2, 2, 0), (2, 1, 1, 0)])[0], 32, 16
    yield "flat_four_components", jw.picture(16, 8, [(1, 1, 1, 0), (2, 1, 1, 0), (3, 1, 1, 0), (4, 1, 1, 0)])[0], 16, 8
    yield "flat_no_y", jw.picture(32, 8, [(2, 2, 1, 0), (3, 1, 1, 0)])[0], 32, 8
    extra = jw.app(1, b"Exif\0\0") + jw.com() + jw.app(14, b"Adobe")
    yield "flat_segments", jw.picture(8, 8, [(1, 1, 1, 0)], extra=extra)[0], 8, 8


def size_prefix(width, height):
    """The decoder target's output size: the low bits of the width and the
    height, then their ninth bits and their signs."""
    w, h = abs(width), abs(height)
    assert w < 512 and h < 512, (width, height)
    return bytes([w & 0xFF, h & 0xFF, w >> 8 | (h >> 8) << 1 | (width < 0) << 2 | (height < 0) << 3])


def view_prefix(width, height, pitch=None, scale=1, x=0, y=0, null=False):
    """The view target's view record (see view_fuzz.cpp): the output size as
    the decoder target's, a null output, the pitch as its excess over the
    width, the scale, the window's origin."""
    size = size_prefix(width, height)
    pitch = width if pitch is None else pitch
    assert -128 <= pitch - width < 128 and -32768 <= x < 32768 and -32768 <= y < 32768, (pitch, width, x, y)
    scale_byte = {1: 0, 2: 1, 4: 2, 8: 3}.get(scale, 0x80 | scale & 0x7F)
    return size[:2] + bytes([size[2] | null << 4, (pitch - width) & 0xFF, scale_byte]) + struct.pack("<hh", x, y)


def stream_prefix(scale=1, facts_first=False, fail_at=None, buffer=512, chunks=(256, 256, 256, 256)):
    """The stream target's reading record (see stream_fuzz.cpp): the scale,
    the facts first, where the reader fails, the buffer's size and four
    chunk sizes, each 1-256."""
    flags = {1: 0, 2: 1, 4: 2, 8: 3}[scale] | facts_first << 2 | (fail_at is not None) << 3
    assert 1 <= buffer <= 256 and all(1 <= c <= 256 for c in chunks), (buffer, chunks)
    return bytes([flags]) + struct.pack("<H", fail_at or 0) + bytes([buffer - 1] + [c - 1 for c in chunks])
def progressive_prefix(scale, short=False, centred=False):
    """The progressive target's byte of view (see progressive_fuzz.cpp)."""
    return bytes([scale.bit_length() - 1 | short << 2 | centred << 3])


# Scan scripts for cjpeg -scans (three components): spectral selection alone
# (bands), successive approximation alone, and both with refinement bands
# other than the first scans' bands and DC scans of one component.
SCAN_SCRIPTS = {
    "bands": "0,1,2: 0-0, 0, 0; 0: 1-5, 0, 0; 2: 1-63, 0, 0; 0: 6-63, 0, 0; 1: 1-63, 0, 0;",
    "successive": "0,1,2: 0-0, 0, 2; 0: 1-63, 0, 2; 1: 1-63, 0, 1; 2: 1-63, 0, 1; 0,1,2: 0-0, 2, 1;"
                  "0: 1-63, 2, 1; 0,1,2: 0-0, 1, 0; 0: 1-63, 1, 0; 1: 1-63, 1, 0; 2: 1-63, 1, 0;",
    "both": "0: 0-0, 0, 1; 1: 0-0, 0, 1; 2: 0-0, 0, 0; 0: 1-9, 0, 2; 0: 10-63, 0, 2; 2: 1-63, 0, 0;"
            "1: 1-63, 0, 1; 0: 1-63, 2, 1; 0,1: 0-0, 1, 0; 0: 1-20, 1, 0; 0: 21-63, 1, 0; 1: 1-63, 1, 0;",
    "sequential": "0: 0-63, 0, 0; 1, 2: 0-63, 0, 0;",
}


def progressive_pictures():
    """Progressive and multi-scan files: libjpeg's default script (with and
    without restarts, colour and grey) and each script above."""
    colour = ppm(24, 17)
    yield "default_420", cjpeg(colour, "-progressive", "-sample", "2x2,1x1,1x1")
    yield "default_444_restart", cjpeg(colour, "-progressive", "-sample", "1x1,1x1,1x1", "-restart", "1B")
    yield "default_grey", cjpeg(ppm(13, 9, grey=True), "-progressive", "-grayscale")
    for name, script in SCAN_SCRIPTS.items():
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "scans")
            with open(path, "w") as f:
                f.write(script)
            yield name, cjpeg(colour, "-scans", path, "-sample", "2x2,1x1,1x1")


def huffman_tables(data):
    """Every table (counts and symbols) of every DHT segment."""
    i = 2
    while i + 4 <= len(data):
        marker, length = struct.unpack(">HH", data[i:i + 4])
        if marker == 0xFFDA:
            return
        if marker == 0xFFC4:
            j = i + 5
            while j < i + 2 + length:
                total = sum(data[j:j + 16])
                yield data[j:j + 16 + total]
                j += 16 + total + 1
        i += 2 + length


# Taps on keys, as cell centres (column, row) of the layout.
KEYS = {"q": (3, 5), "w": (5, 5), "1": (2, 3), "a": (4, 7), "z": (5, 9), "space": (10, 11),
        "backspace": (27, 3), "enter": (26, 7), "shift": (2, 9), "caps": (2, 7), "esc": (2, 1)}


def record(pen=False, a=False, x=0, y=0):
    return bytes([int(pen) | int(a) << 1]) + struct.pack("<hh", x, y)


def tap(key):
    col, row = KEYS[key]
    return record(True, x=col * 8 + 4, y=row * 8 + 4) + record()


LEAVE_TITLE = record(a=True) + record() + record()


def keyboard_inputs():
    yield "leave_with_a", LEAVE_TITLE
    yield "leave_with_touch", record(True, x=100, y=100) + record() + record()
    yield "type_shift_backspace_enter", LEAVE_TITLE + b"".join(
        tap(k) for k in ["q", "w", "shift", "q", "1", "caps", "a", "backspace", "enter", "enter", "z"])
    yield "wrap_and_backspace", LEAVE_TITLE + tap("q") * 33 + tap("backspace") * 3 + tap("enter")
    yield "full_line", LEAVE_TITLE + tap("space") * 257 + tap("backspace") + tap("enter")
    yield "scroll", LEAVE_TITLE + tap("enter") * 22 + tap("a") * 32 + tap("enter") + tap("z")
    yield "drift_and_cancel", LEAVE_TITLE + record(True, x=28, y=44) + record(True, x=40, y=50) + \
        record(True, x=60, y=50) + record() + record(True, x=-8, y=-8) + record() + \
        record(True, x=32767, y=-32768) + record()
    yield "dead_keys", LEAVE_TITLE + tap("esc") + record(True, x=250, y=44) + record()


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description="Writes the fuzz targets' seed corpora.")
    parser.add_argument("--out", default=SEEDS, help="the folder to write (default: seeds/ beside this script)")
    seeds = parser.parse_args().out
    shutil.rmtree(seeds, ignore_errors=True)
    tables = {}
    for name, data, width, height in pictures():
        write(os.path.join(seeds, "headers"), name, data)
        write(os.path.join(seeds, "reference"), name, data)
        write(os.path.join(seeds, "decoder"), name, size_prefix(width, height) + data)
        for table in huffman_tables(data):
            tables.setdefault(table, f"{name}_{len(tables)}")
    # Output sizes other than the picture's: none, smaller, larger, not a multiple of the MCU.
    flat, _ = jw.picture(32, 16, [(1, 2, 2, 0), (2, 1, 1, 1), (3, 1, 1, 1)])
    for width, height in ((0, 0), (8, 8), (300, 200), (25, 15)):
        write(os.path.join(seeds, "decoder"), f"flat_420_into_{width}x{height}", size_prefix(width, height) + flat)
    for table, name in tables.items():
        write(os.path.join(seeds, "huffman"), name, table)
    # The view: each picture whole at every scale; windows at the edges and
    # past them; a wider pitch; a few bad records.
    for name, data, width, height in pictures():
        for scale in (1, 2, 4, 8):
            w, h = -(-width // scale), -(-height // scale)
            write(os.path.join(seeds, "view"), f"{name}_1of{scale}", view_prefix(w, h, scale=scale) + data)
    for name, prefix in [("window_right_edge", view_prefix(8, 8, scale=2, x=12)),
                         ("window_bottom_right", view_prefix(10, 10, scale=1, x=25, y=9)),
                         ("window_past_picture", view_prefix(8, 8, scale=4, x=9, y=5)),
                         ("pitch_wider", view_prefix(20, 10, pitch=27, scale=2, x=1, y=1)),
                         ("pitch_below_width", view_prefix(16, 8, pitch=15)),
                         ("scale_3", view_prefix(16, 8, scale=3)),
                         ("origin_negative", view_prefix(16, 8, x=-4)),
                         ("null_output", view_prefix(16, 8, null=True))]:
        write(os.path.join(seeds, "view"), f"flat_420_{name}", prefix + flat)
    # The facts reader: the pictures, and EXIF blocks with an orientation
    # in both byte orders.
    for name, data, _, _ in pictures():
        write(os.path.join(seeds, "info"), name, data)
    for order in (b"II", b"MM"):
        write(os.path.join(seeds, "info"), f"exif_orientation_6_{order.decode().lower()}",
              jw.after_soi(flat, jw.orientation(6, order)))
    write(os.path.join(seeds, "info"), "exif_two_tags", jw.after_soi(flat, jw.exif(
        [(0x010F, 2, 4, b"Cam\0"), (jw.ORIENTATION, jw.SHORT, 1, jw.short_value(3))], next_ifd=8)))
    # Through a reader: every picture at a few buffer and chunk sizes and
    # scales, the facts first or not; some cut by a failing reader.
    for name, data, _, _ in pictures():
        for label, prefix in [("1byte", stream_prefix(buffer=1, chunks=(1, 1, 1, 1))),
                              ("odd_chunks_facts_1of2", stream_prefix(2, True, buffer=7, chunks=(3, 1, 7, 2))),
                              ("256_1of8", stream_prefix(8, buffer=256)),
                              ("fails_midway", stream_prefix(4, fail_at=len(data) // 2, buffer=5, chunks=(2, 5, 1, 3)))]:
            write(os.path.join(seeds, "stream"), f"{name}_{label}", prefix + data)
    # Progressive files at every scale, whole and from the centre, and with memory 2 bytes short.
    for name, data in progressive_pictures():
        for scale in (1, 2, 4, 8):
            write(os.path.join(seeds, "progressive"), f"{name}_1of{scale}", progressive_prefix(scale) + data)
        write(os.path.join(seeds, "progressive"), f"{name}_centre", progressive_prefix(2, centred=True) + data)
        write(os.path.join(seeds, "progressive"), f"{name}_memory_short", progressive_prefix(1, short=True) + data)
    for name, data in keyboard_inputs():
        write(os.path.join(seeds, "keyboard"), name, data)
    for folder in sorted(os.listdir(seeds)):
        print(folder, len(os.listdir(os.path.join(seeds, folder))))


if __name__ == "__main__":
    main()
