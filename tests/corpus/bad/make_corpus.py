#!/usr/bin/env python3
"""Writes the bad-input corpus: one small file for each class of hostile or
broken input, and expected.txt, the table of what decoding each one into its
output must give (view.txt, info.txt and progressive.txt, at their cases
below, do the same for the view entry, the facts reader and progressive and
multi-scan frames in lent memory):

    file  output-width  output-height  result  reason  checksum

`result` is what JPEG_DecompressImage returns, `reason` the decoder's failure
code (without its JPEG_Failure_ prefix), `checksum` the FNV-1a of the output
pixels (little-endian halfwords) when the output was filled with 0x1234
before the call: it shows which MCUs were written and with what.

Run it from anywhere: python3 tests/corpus/bad/make_corpus.py"""

import argparse
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "fuzz"))
import jpeg_writer as jw  # noqa: E402

# The usual layout: Y 2x2, Cb and Cr 1x1, two quantisation tables.
YUV420 = [(1, 2, 2, 0), (2, 1, 1, 1), (3, 1, 1, 1)]
QUANT = {0: 8, 1: 8}

cases = []


def case(name, data, out_w, out_h, result, reason, pixels=None):
    if pixels is None:
        pixels = [jw.UNWRITTEN] * (max(out_w, 0) * max(out_h, 0))
    cases.append((name, data, out_w, out_h, result, reason, jw.checksum(pixels)))


def refused(name, data, reason, out_w=32, out_h=16):
    case(name, data, out_w, out_h, 0, reason)


def good(width=32, height=16, components=YUV420, **kw):
    data, mcus = jw.picture(width, height, components, **kw)
    return data, mcus


def pixels_of(mcus, width=32, height=16, components=YUV420, out_w=32, out_h=16, mcu_count=None):
    return jw.expected_pixels(width, height, components, QUANT, mcus, out_w, out_h, mcu_count)


def head_and_scan(data):
    """Splits a file after its SOS segment: the headers and the rest."""
    i = data.index(b"\xff\xda")
    length = struct.unpack(">H", data[i + 2:i + 4])[0]
    return data[:i + 2 + length], data[i + 2 + length:]


base, base_mcus = good()
head, scan = head_and_scan(base)

# --- Cut short inside each kind of segment, and inside the entropy data.
def cut_inside(marker, keep):
    i = base.index(marker)
    return base[:i + keep]


refused("cut_in_app0.jpg", cut_inside(b"\xff\xe0", 9), "Truncated")
refused("cut_in_dqt.jpg", cut_inside(b"\xff\xdb", 40), "Truncated")
refused("cut_in_sof0.jpg", cut_inside(b"\xff\xc0", 12), "Truncated")
refused("cut_in_dht.jpg", cut_inside(b"\xff\xc4", 30), "Truncated")
refused("cut_in_dht_counts.jpg", cut_inside(b"\xff\xc4", 12), "Truncated")
refused("cut_in_sos.jpg", cut_inside(b"\xff\xda", 8), "Truncated")
refused("cut_before_sos.jpg", base[:base.index(b"\xff\xda")], "Truncated")
# A frame, then the end of the picture before any scan.
refused("eoi_before_sos.jpg", base[:base.index(b"\xff\xda")] + jw.EOI, "Truncated")
with_dri, _ = good(restart=1)
refused("cut_in_dri.jpg", with_dri[:with_dri.index(b"\xff\xdd") + 4], "Truncated")
refused("cut_in_com.jpg", jw.SOI + jw.com(b"a comment that goes on")[:10], "Truncated")
refused("only_soi.jpg", jw.SOI, "Truncated")
refused("empty.jpg", b"", "Truncated")
refused("one_byte.jpg", b"\xff", "Truncated")

# The first MCU's bits are all there, the second's are not: the first is written.
first_only = jw.entropy(base_mcus[:1], [0, 0, 0, 0, 1, 2])
cut = head + scan[:len(first_only)]
case("cut_in_entropy_data.jpg", cut, 32, 16, 0, "Truncated", pixels_of(base_mcus, mcu_count=1))
# Nothing after the scan header at all.
refused("cut_at_entropy_data.jpg", head, "Truncated")

# A file that ends with the last MCU's bits: nothing is missing but the EOI.
case("missing_eoi.jpg", base[:-2], 32, 16, 1, "None", pixels_of(base_mcus))
# A fill byte run before the EOI changes nothing.
case("fill_before_eoi.jpg", base[:-2] + b"\xff\xff\xff\xd9", 32, 16, 1, "None", pixels_of(base_mcus))

# --- Segment lengths of 0 and 1.
# An APP0 of length 0 or 1 steps 0 or 1 byte: its length field is then
# scanned as two ordinary bytes, and the file goes on as usual.
rest = base[2:]
case("app_length_0.jpg", jw.SOI + b"\xff\xe0\x00\x00" + rest, 32, 16, 1, "None", pixels_of(base_mcus))
case("app_length_1.jpg", jw.SOI + b"\xff\xe0\x00\x01\x00" + rest, 32, 16, 1, "None", pixels_of(base_mcus))
# A DHT or DQT of length 0 or 1 holds no table: the scan's table is undefined.
no_dht = base.replace(jw.standard_dht(), b"\xff\xc4\x00\x00")
refused("dht_length_0.jpg", no_dht, "UndefinedTable")
no_dqt = base.replace(jw.dqt([(0, 8), (1, 8)]), b"\xff\xdb\x00\x01")
refused("dqt_length_1.jpg", no_dqt, "UndefinedTable")
# A COM whose length runs past the end of the data.
refused("com_length_past_end.jpg", jw.SOI + b"\xff\xfe\xff\xf0" + b"\0" * 20, "Truncated")

# --- Corrupt Huffman tables.
def with_tables(tables):
    return base.replace(jw.standard_dht(), jw.dht(tables))


over_255 = [0] * 15 + [0]
over_255[15] = 255
over_255[14] = 1  # 256 symbols in all
refused("dht_counts_past_255.jpg",
        with_tables([(0, 0, over_255, [0] * 256), (1, 0, jw.AC_COUNTS, jw.AC_SYMBOLS)]), "BadHuffmanTable")
refused("dht_overfull_length.jpg",
        with_tables([(0, 0, [3] + [0] * 15, [0, 1, 2]), (1, 0, jw.AC_COUNTS, jw.AC_SYMBOLS)]),
        "BadHuffmanTable")
# One code of each length 1-8 (0, 10, ..., 11111110), then four of length 9
# where only two fit.
refused("dht_overfull_long_length.jpg",
        with_tables([(0, 0, [1] * 8 + [4] + [0] * 7, list(range(12))), (1, 0, jw.AC_COUNTS, jw.AC_SYMBOLS)]),
        "BadHuffmanTable")
# Three codes of two bits (00, 01, 10), then three of three bits where only
# two (110, 111) fit.
refused("dht_overfull_length_3.jpg",
        with_tables([(0, 0, [0, 3, 3] + [0] * 13, list(range(6))), (1, 0, jw.AC_COUNTS, jw.AC_SYMBOLS)]),
        "BadHuffmanTable")
# Counts that promise more symbols than the segment and the file hold.
refused("dht_symbols_past_end.jpg", head[:head.index(b"\xff\xc4") + 5] + bytes([0, 0, 0, 200] + [0] * 12) + b"\0" * 10,
        "Truncated")
# Every count 0: a table that matches nothing, so the first block is damage.
refused("dht_all_counts_zero.jpg",
        with_tables([(0, 0, [0] * 16, []), (1, 0, jw.AC_COUNTS, jw.AC_SYMBOLS)]), "Damaged")

# --- Slot ids 4-15.
for slot in (4, 15):
    refused(f"dht_slot_{slot}.jpg", with_tables([(0, slot, jw.DC_COUNTS, jw.DC_SYMBOLS)]), "BadTableId")
    refused(f"dqt_slot_{slot}.jpg", base.replace(jw.dqt([(0, 8), (1, 8)]), jw.dqt([(slot, 8)])), "BadTableId")
refused("sof0_quant_id_4.jpg", base.replace(jw.sof0(32, 16, YUV420), jw.sof0(32, 16, [(1, 2, 2, 4), (2, 1, 1, 1), (3, 1, 1, 1)])),
        "BadTableId")
refused("sof0_undefined_quant_table.jpg",
        base.replace(jw.sof0(32, 16, YUV420), jw.sof0(32, 16, [(1, 2, 2, 0), (2, 1, 1, 2), (3, 1, 1, 1)])),
        "UndefinedTable")
sos_ids = jw.sos([(1, 0, 0), (2, 0, 0), (3, 0, 0)])
refused("sos_table_id_5.jpg", base.replace(sos_ids, jw.sos([(1, 5, 0), (2, 0, 0), (3, 0, 0)])), "BadTableId")
refused("sos_ac_table_id_9.jpg", base.replace(sos_ids, jw.sos([(1, 0, 0), (2, 0, 9), (3, 0, 0)])), "BadTableId")
refused("sos_undefined_table.jpg", base.replace(sos_ids, jw.sos([(1, 0, 0), (2, 0, 2), (3, 0, 0)])),
        "UndefinedTable")
refused("sos_third_table.jpg",
        base.replace(jw.standard_dht(), jw.standard_dht((0, 1, 2))).replace(
            sos_ids, jw.sos([(1, 0, 0), (2, 1, 1), (3, 2, 2)])), "BadTableId")
# The same with one DC table: only the AC tables are three.
refused("sos_third_ac_table.jpg",
        base.replace(jw.standard_dht(), jw.standard_dht((0, 1, 2))).replace(
            sos_ids, jw.sos([(1, 0, 0), (2, 0, 1), (3, 0, 2)])), "BadTableId")
refused("dqt_sixteen_bit.jpg", base.replace(jw.dqt([(0, 8), (1, 8)]),
                                            jw.segment(0xFFDB, b"\x10" + b"\0\x08" * 64 + b"\x01" + b"\x08" * 64)),
        "SixteenBitTables")

# --- Component counts 0 and 5.
sof = jw.sof0(32, 16, YUV420)
# No frame components: the scan's three pair up with nothing; with an empty
# scan too the MCU would have no size.
refused("sof0_no_components.jpg", base.replace(sof, jw.sof0(32, 16, [])), "ScanComponents")
refused("sof0_and_sos_no_components.jpg", base.replace(sof, jw.sof0(32, 16, [])).replace(sos_ids, jw.sos([])),
        "Sampling")
five = [(1, 1, 1, 0), (2, 1, 1, 1), (3, 1, 1, 1), (4, 1, 1, 1), (5, 1, 1, 1)]
refused("sof0_five_components.jpg", base.replace(sof, jw.sof0(32, 16, five)), "TooManyComponents")
refused("sos_five_components.jpg",
        base.replace(sos_ids, jw.sos([(1, 0, 0), (2, 0, 0), (3, 0, 0), (4, 0, 0), (5, 0, 0)])), "TooManyComponents")
refused("sos_no_components.jpg", base.replace(sos_ids, jw.sos([])), "ScanComponents")
refused("sof0_255_components.jpg", head[:head.index(b"\xff\xc0")] + b"\xff\xc0\x00\x0b\x08\x00\x10\x00\x20\xff" + b"\x01\x11\x00" * 3,
        "TooManyComponents")

# --- Sampling factors 0, 3 and 5, and more than ten blocks per MCU.
for name, comps in [("sampling_0", [(1, 0, 2, 0), (2, 1, 1, 1), (3, 1, 1, 1)]),
                    ("sampling_3_largest", [(1, 3, 1, 0), (2, 1, 1, 1), (3, 1, 1, 1)]),
                    ("sampling_5", [(1, 5, 1, 0), (2, 1, 1, 1), (3, 1, 1, 1)]),
                    ("sampling_15", [(1, 1, 15, 0), (2, 1, 1, 1), (3, 1, 1, 1)])]:
    refused(f"{name}.jpg", base.replace(sof, jw.sof0(32, 16, comps)), "Sampling")
refused("eleven_blocks.jpg", base.replace(sof, jw.sof0(32, 16, [(1, 4, 2, 0), (2, 2, 1, 1), (3, 1, 1, 1)])),
        "TooManyBlocks")
# Without Cr: ten blocks in the scan, but a missing Cb or Cr keeps its
# one-block area, which makes eleven.
refused("eleven_blocks_without_cr.jpg",
        base.replace(sof, jw.sof0(32, 16, [(1, 4, 2, 0), (2, 2, 1, 1)])).replace(
            sos_ids, jw.sos([(1, 0, 0), (2, 0, 0)])), "TooManyBlocks")
refused("sixteen_blocks_in_y.jpg", base.replace(sof, jw.sof0(32, 16, [(1, 4, 4, 0), (2, 1, 1, 1), (3, 1, 1, 1)])),
        "TooManyBlocks")

# --- Frames that are not baseline, and no frame at all.
for marker, reason in [(0xFFC2, "Progressive"), (0xFFC1, "UnsupportedFrame"), (0xFFC3, "UnsupportedFrame"),
                       (0xFFC9, "Arithmetic"), (0xFFCA, "Arithmetic"), (0xFFC5, "UnsupportedFrame")]:
    # The segment of a marker that is not read is scanned in two-byte steps:
    # a byte after it keeps the markers that follow on even steps.
    refused(f"sof_{marker:04x}.jpg", base.replace(sof, jw.sof0(32, 16, YUV420, marker=marker) + b"\0"), reason)
refused("no_frame.jpg", base.replace(sof, b""), "NoFrame")
refused("empty_frame_width_0.jpg", base.replace(sof, jw.sof0(0, 16, YUV420)), "EmptyFrame")
refused("empty_frame_height_0.jpg", base.replace(sof, jw.sof0(32, 0, YUV420)), "EmptyFrame")

# --- Scan components that do not pair up with the frame's.
refused("sos_unknown_component.jpg", base.replace(sos_ids, jw.sos([(1, 0, 0), (2, 0, 0), (9, 0, 0)])),
        "ScanComponents")
refused("sos_repeated_component.jpg", base.replace(sos_ids, jw.sos([(1, 0, 0), (2, 0, 0), (2, 0, 0)])),
        "ScanComponents")
refused("sos_missing_component.jpg", base.replace(sos_ids, jw.sos([(1, 0, 0), (2, 0, 0)])), "ScanComponents")
refused("sof0_repeated_component.jpg",
        base.replace(sof, jw.sof0(32, 16, [(1, 2, 2, 0), (2, 1, 1, 1), (2, 1, 1, 1)])), "ScanComponents")

# --- Restart intervals.
# Four 8x8 MCUs, a restart after each: an EOI in place of the second RST.
grey = [(1, 1, 1, 0)]
r_data, r_mcus = jw.picture(32, 8, grey, restart=1)
second_rst = r_data.index(b"\xff\xd1")
early = r_data[:second_rst] + jw.EOI
case("eoi_where_restart_due.jpg", early, 32, 8, 0, "EarlyEnd",
     jw.expected_pixels(32, 8, grey, QUANT, r_mcus, 32, 8, mcu_count=2))
# The restart markers left out: each restart steps over two bytes of the
# data instead, and the bits that follow are not what the encoder meant.
r2_data, r2_mcus = jw.picture(32, 8, grey, restart=2, markers=False,
                              values=lambda m, k: 0)
case("restart_markers_missing.jpg", r2_data, 32, 8, 0, "Damaged",
     jw.expected_pixels(32, 8, grey, QUANT, r2_mcus, 32, 8, mcu_count=2))
# The interval divides the MCU count: the sequence after the last MCU meets EOI.
case("restart_interval_ends_at_eoi.jpg", r_data, 32, 8, 1, "None",
     jw.expected_pixels(32, 8, grey, QUANT, r_mcus, 32, 8))
# Any RST number is taken where one is due.
shuffled = r_data.replace(b"\xff\xd0", b"\xff\xd5").replace(b"\xff\xd2", b"\xff\xd7")
case("restart_numbers_out_of_order.jpg", shuffled, 32, 8, 1, "None",
     jw.expected_pixels(32, 8, grey, QUANT, r_mcus, 32, 8))

# A stray byte before each RST marker (found by the reference fuzzer, where
# libjpeg-turbo discards such bytes silently): the restart takes the stray
# byte and the marker's 0xFF for the marker, and the bits after are damage.
stray = r_data
for n in range(3):
    stray = stray.replace(bytes([0xFF, 0xD0 + n]), bytes([0x00, 0xFF, 0xD0 + n]))
case("stray_byte_before_rst.jpg", stray, 32, 8, 0, "Damaged",
     jw.expected_pixels(32, 8, grey, QUANT, r_mcus, 32, 8, mcu_count=1))

# A stuffed 0xFF 0x00 in the entropy data, and the same with a fill byte
# 0xFF before it (found by the reference fuzzer: libjpeg-turbo skips fill
# bytes there). Our refill takes 0xFF 0xFF as the data byte 0xFF and then the
# 0x00 as a data byte of its own, so the bits that follow slip by a byte:
# here the second MCU then reads four ZRLs, past position 63.
ff_ac = ([1, 1] + [0] * 14, [0xF0, 0x00])  # '0' ZRL, '10' EOB
ff_head = (jw.SOI + jw.dqt([(0, 1)]) + jw.sof0(16, 8, grey) +
           jw.dht([(0, 0, jw.DC_COUNTS, jw.DC_SYMBOLS), (1, 0) + ff_ac]) + jw.sos([(1, 0, 0)]))
ff_mcus = [[2047], [2047]]  # DC 2047 (code 1011, eleven 1s), EOB; then DC size 0, EOB
case("stuffed_ff_in_data.jpg", ff_head + b"\xbf\xff\x00\x05" + jw.EOI, 16, 8, 1, "None",
     jw.expected_pixels(16, 8, grey, {0: 1}, ff_mcus, 16, 8))
case("fill_byte_before_stuffed_ff.jpg", ff_head + b"\xbf\xff\xff\x00\x05" + jw.EOI, 16, 8, 0, "Damaged",
     jw.expected_pixels(16, 8, grey, {0: 1}, ff_mcus, 16, 8, mcu_count=1))

# --- A huge declared size with almost no data.
huge_sof = jw.sof0(65535, 65535, YUV420)
huge = head.replace(sof, huge_sof) + scan[:3]
case("huge_size_little_data.jpg", huge, 32, 16, 0, "Truncated",
     [jw.UNWRITTEN] * (32 * 16))
# One block's bits, ending on a byte boundary (DC size 2: 4 + 2 + 2 bits):
# the second MCU is decoded from the zeros beyond the end, which is damage.
huge_grey, huge_mcus = jw.picture(8, 8, grey, mcus=[[2]], eoi=False)
huge_grey = huge_grey.replace(jw.sof0(8, 8, grey), jw.sof0(65535, 65535, grey))
case("huge_size_one_block.jpg", huge_grey, 16, 16, 0, "Truncated",
     jw.expected_pixels(65535, 65535, grey, QUANT, huge_mcus, 16, 16, mcu_count=1))

# --- Damage inside the entropy data.
# A code that no table holds (the DC table's codes stop at 1011).
damaged = head + b"\xf0\x00" * 4 + jw.EOI
refused("dc_code_matches_nothing.jpg", damaged, "Damaged")
# A run that would put a coefficient past position 63: after DC 0 (code
# 0000), ZRL four times (index 65).
bits = jw.Bits()
bits.put(*jw.DC_CODES[0])
for _ in range(4):
    bits.put(*jw.AC_CODES[0xF0])
run_past = jw.SOI + jw.dqt([(0, 8)]) + jw.sof0(8, 8, grey) + jw.standard_dht() + jw.sos([(1, 0, 0)])
refused("run_past_63.jpg", run_past + bits.flush() + jw.EOI, "Damaged", 8, 8)

# --- Pictures and outputs of other sizes (all decode).
odd, odd_mcus = jw.picture(20, 12, YUV420)
case("width_not_mcu_multiple_wide_output.jpg", odd, 32, 16, 1, "None",
     jw.expected_pixels(20, 12, YUV420, QUANT, odd_mcus, 32, 16))
case("width_not_mcu_multiple_exact_output.jpg", odd, 20, 12, 1, "None",
     jw.expected_pixels(20, 12, YUV420, QUANT, odd_mcus, 20, 12))
case("output_0x0.jpg", base, 0, 0, 1, "None", [])
case("output_negative.jpg", base, -32, 16, 1, "None", [])
case("output_smaller_than_picture.jpg", base, 24, 16, 1, "None", pixels_of(base_mcus, out_w=24, out_h=16))
# DC values that wrap the 8-bit sample: every block a large DC with quantisation 255.
wrap, wrap_mcus = jw.picture(16, 16, YUV420, quant_value=255, values=lambda m, k: 1000 if k % 2 else -1000)
case("wrapping_samples.jpg", wrap, 16, 16, 1, "None",
     jw.expected_pixels(16, 16, YUV420, {0: 255, 1: 255}, wrap_mcus, 16, 16))

# The same for the general conversion path: 4:2:2, a factor of 3 below a
# largest of 4, and grey, with DC values all over the wrapping range.
def spread(m, k):
    return (m * 37 + k * 91) % 2001 - 1000


for name, comps, w, h in [("wrapping_samples_422.jpg", [(1, 2, 1, 0), (2, 1, 1, 1), (3, 1, 1, 1)], 32, 16),
                          ("wrapping_samples_4x1_3x1.jpg", [(1, 4, 1, 0), (2, 3, 1, 1), (3, 1, 1, 1)], 64, 16),
                          ("wrapping_samples_grey.jpg", [(1, 1, 1, 0)], 24, 24)]:
    pic, pic_mcus = jw.picture(w, h, comps, quant_value=255, values=spread)
    case(name, pic, w, h, 1, "None", jw.expected_pixels(w, h, comps, {0: 255, 1: 255}, pic_mcus, w, h))

# Component ids other than 1, 2 and 3: decoded to keep the bits in step, but
# not stored. Ids 0, 1, 2 make 1 the Y and 2 the Cb, with neutral Cr; a fourth
# component is dropped; a frame without Y shows the Cb area's first sample as
# its luma; a lone component 5 is grey.
for name, comps, w, h in [("component_ids_0_1_2.jpg", [(0, 1, 1, 0), (1, 2, 2, 0), (2, 1, 1, 1)], 32, 16),
                          ("four_components.jpg", [(1, 1, 1, 0), (2, 1, 1, 1), (3, 1, 1, 1), (4, 1, 1, 1)], 16, 8),
                          ("no_y_component.jpg", [(2, 2, 1, 1), (3, 1, 1, 1)], 32, 8),
                          ("lone_component_5.jpg", [(5, 1, 1, 0)], 16, 8)]:
    pic, pic_mcus = jw.picture(w, h, comps)
    case(name, pic, w, h, 1, "None", jw.expected_pixels(w, h, comps, QUANT, pic_mcus, w, h))


# --- Views (view.txt): the view entry's record beside each file. Refused
# views leave the output untouched; the others write exactly the part of the
# reduced picture that the window shows. A picture of flat blocks has the
# same colour at every scale, so the reduced picture is the full one taken
# at every Nth pixel.
views = []


def view_case(name, data, result, reason, pitch, width, height, scale=1, x=0, y=0, out="area", pixels=None):
    area = max(height, 0) * max(pitch, width, 0)
    if pixels is None:
        pixels = [jw.UNWRITTEN] * area
    views.append((name, data, out, pitch, width, height, scale, x, y, result, reason, jw.checksum(pixels)))


def window(full, full_w, pic_w, pic_h, scale, x, y, pitch, width, height):
    """The output of a view of a flat-block picture whose full-size pixels
    (every MCU written, rows `full_w` long) are `full`."""
    out = [jw.UNWRITTEN] * (height * max(pitch, width))
    reduced_w, reduced_h = -(-pic_w // scale), -(-pic_h // scale)
    for row in range(min(height, reduced_h - y)):
        for col in range(min(width, reduced_w - x)):
            out[row * pitch + col] = full[((y + row) * scale) * full_w + (x + col) * scale]
    return out


def bad_view(name, **view):
    view_case(f"view_{name}.jpg", base, 0, "BadView", **view)


bad_view("pitch_below_width", pitch=31, width=32, height=16)
bad_view("scale_0", pitch=32, width=32, height=16, scale=0)
bad_view("scale_3", pitch=32, width=32, height=16, scale=3)
bad_view("scale_16", pitch=32, width=32, height=16, scale=16)
bad_view("x_negative", pitch=32, width=32, height=16, x=-1)
bad_view("y_negative", pitch=32, width=32, height=16, y=-1)
bad_view("width_negative", pitch=32, width=-32, height=16)
bad_view("height_negative", pitch=32, width=32, height=-16)
bad_view("null_output", pitch=32, width=32, height=16, out="null")
# Views that write nothing and succeed: an empty output, a window past the
# reduced picture (32x16 at 1/2 is 16x8).
view_case("view_null_output_0x0.jpg", base, 1, "None", 0, 0, 0, out="null")
view_case("view_width_0.jpg", base, 1, "None", 0, 0, 16)
view_case("view_height_0.jpg", base, 1, "None", 32, 32, 0)
view_case("view_window_right_of_picture.jpg", base, 1, "None", 8, 8, 8, scale=2, x=16)
view_case("view_window_below_picture.jpg", base, 1, "None", 8, 8, 8, scale=2, y=8)
# Views that write: the whole picture at each scale; a pitch wider than the
# output (the gap after each row untouched); windows cut by the picture's
# edge, of a picture that is not whole MCUs (20x12, MCUs 16x16).
full_base = pixels_of(base_mcus)
for scale in (1, 2, 4, 8):
    w, h = -(-32 // scale), -(-16 // scale)
    view_case(f"view_whole_1of{scale}.jpg", base, 1, "None", w, w, h, scale=scale,
              pixels=window(full_base, 32, 32, 16, scale, 0, 0, w, w, h))
view_case("view_pitch_wider.jpg", base, 1, "None", 40, 32, 16,
          pixels=window(full_base, 32, 32, 16, 1, 0, 0, 40, 32, 16))
full_odd = jw.expected_pixels(20, 12, YUV420, QUANT, odd_mcus, 32, 16)
for scale, x, y, w, h in [(1, 13, 5, 10, 10), (2, 3, 2, 8, 8), (4, 4, 2, 4, 4), (8, 2, 1, 3, 3), (2, 9, 5, 1, 1)]:
    view_case(f"view_odd_window_1of{scale}_at_{x}_{y}.jpg", odd, 1, "None", w, w, h, scale=scale, x=x, y=y,
              pixels=window(full_odd, 32, 20, 12, scale, x, y, w, w, h))


# --- Progressive and multi-scan frames (progressive.txt): each file decoded
# whole at 1/scale with coefficient memory lent as `memory` says: exactly
# what the facts reader asks for, 2 bytes short, null, or at an address 2
# bytes past a 4-byte boundary. Flat blocks again: DC scans carry the
# picture, AC scans end every block at once. A scan refused after the first
# one leaves the picture that the scans before it make.
progressives = []


def progressive_case(name, data, result, reason, scale=1, memory="exact", pixels=None, unwritten=False):
    w, h = -(-32 // scale), -(-16 // scale)
    if unwritten:
        pixels = [jw.UNWRITTEN] * (w * h)
    progressives.append((name, data, scale, memory, result, reason, jw.checksum(pixels)))


def scan(components, ss, se, ah, al, data, table=0):
    """A scan header of components given by id (`table` the slot of both
    kinds) and its entropy-coded data."""
    return jw.sos([(c, table, table) for c in components], (ss, se, ah << 4 | al)) + data


P_LAYOUT = [0, 0, 0, 0, 1, 2]  # the scan components of a 4:2:0 MCU's blocks
p_head = (jw.SOI + jw.dqt([(0, 8), (1, 8)]) + jw.sof0(32, 16, YUV420, marker=0xFFC2) + jw.standard_dht())
dc_first = scan([1, 2, 3], 0, 0, 0, 0, jw.dc_scan(base_mcus, P_LAYOUT))
# The AC bands of every component, each block ending at once: Y has 4x2
# blocks of its own, Cb and Cr 2x1.
ac_ends = scan([1], 1, 63, 0, 0, jw.eob_scan(8)) + scan([2], 1, 63, 0, 0, jw.eob_scan(2)) + \
    scan([3], 1, 63, 0, 0, jw.eob_scan(2))


def prog(*scans, head=None, eoi=True):
    return (head or p_head) + b"".join(scans) + (jw.EOI if eoi else b"")


full_pixels = pixels_of(base_mcus)


def scaled(pixels, scale):
    w, h = -(-32 // scale), -(-16 // scale)
    return window(pixels, 32, 32, 16, scale, 0, 0, w, w, h)


good_prog = prog(dc_first, ac_ends)
for scale in (1, 2, 4, 8):
    progressive_case(f"prog_dc_and_ac_1of{scale}.jpg", good_prog, 1, "None", scale, pixels=scaled(full_pixels, scale))
# A sequential frame in three scans, one a component: the same picture.
seq_scans = b"".join(
    jw.sos([(cid, 0, 0)]) + jw.entropy(jw.raster_blocks(base_mcus, 2, h, v, first), [0])
    for (cid, h, v, _), first in zip(YUV420, (0, 4, 5)))
seq_head = jw.SOI + jw.dqt([(0, 8), (1, 8)]) + jw.sof0(32, 16, YUV420) + jw.standard_dht()
progressive_case("seq_three_scans.jpg", seq_head + seq_scans + jw.EOI, 1, "None", pixels=full_pixels)
progressive_case("seq_three_scans_1of8.jpg", seq_head + seq_scans + jw.EOI, 1, "None", 8, pixels=scaled(full_pixels, 8))
first_seq_scan = seq_scans[:seq_scans.index(b"\xff\xda", 2)]
progressive_case("seq_component_twice.jpg", seq_head + seq_scans + first_seq_scan + jw.EOI, 0, "ScanOrder",
                 pixels=full_pixels)

# Tables between scans: Y's first scan takes slot 0 as 8; slot 0 redefined
# as 16 after it changes nothing for Y, slot 1 redefined as 4 before the
# chroma's first scan is what Cb and Cr take. With a DRI, COM and APP
# segment between scans too, and restart markers in each DC scan.
y_blocks = jw.raster_blocks(base_mcus, 2, 2, 2, 0)
chroma_mcus = [m[4:] for m in base_mcus]
between = prog(jw.dri(1), scan([1], 0, 0, 0, 0, jw.dc_scan(y_blocks, [0], restart=1)),
               jw.dqt([(0, 16), (1, 4)]), jw.com(), jw.app(3, b"between"), jw.standard_dht(),
               scan([2, 3], 0, 0, 0, 0, jw.dc_scan(chroma_mcus, [0, 1], restart=1)), jw.dri(0), ac_ends)
progressive_case("prog_tables_between_scans.jpg", between, 1, "None",
                 pixels=jw.expected_pixels(32, 16, YUV420, {0: 8, 1: 4}, base_mcus, 32, 16))

# Successive approximation of DC: values that are multiples of 4 sent as
# bits 2 and up, then bit 1, then bit 0.
sa_mcus = [[v * 4 for v in m] for m in base_mcus]
sa_pixels = pixels_of(sa_mcus)
sa_first = scan([1, 2, 3], 0, 0, 0, 2, jw.dc_scan(sa_mcus, P_LAYOUT, al=2))
sa_all = prog(sa_first, scan([1, 2, 3], 0, 0, 2, 1, jw.refine_dc_scan(sa_mcus, 1)),
              scan([1, 2, 3], 0, 0, 1, 0, jw.refine_dc_scan(sa_mcus, 0)), ac_ends)
progressive_case("prog_dc_refined.jpg", sa_all, 1, "None", pixels=sa_pixels)

# End-of-band runs (an AC table of EOB, EOB3, EOB2 in slot 1): one run over
# all eight of Y's blocks; one of nine, past the scan; and two of four with a
# restart between, which the interval of four of Y's own blocks puts there.
run_codes = jw.codes([1, 2] + [0] * 14, [0x00, 0x30, 0x20])
run_dht = jw.dht([(1, 1, [1, 2] + [0] * 14, [0x00, 0x30, 0x20])])
y_run = lambda extra: scan([1], 1, 63, 0, 0, jw.symbol_scan([(0x30, extra, 3)], run_codes), table=1)
chroma_ac = scan([2], 1, 63, 0, 0, jw.eob_scan(2)) + scan([3], 1, 63, 0, 0, jw.eob_scan(2))
progressive_case("prog_eob_run_to_last_block.jpg", prog(run_dht, dc_first, y_run(0), chroma_ac), 1, "None",
                 pixels=full_pixels)
progressive_case("prog_eob_run_past_scan.jpg", prog(run_dht, dc_first, y_run(1), chroma_ac), 0, "Damaged",
                 pixels=full_pixels)
half_run = jw.symbol_scan([(0x20, 0, 2)], run_codes)
restarted = scan([1], 1, 63, 0, 0, half_run + b"\xff\xd0" + half_run, table=1)
progressive_case("prog_eob_runs_end_at_restart.jpg", prog(run_dht, dc_first, jw.dri(4), restarted, chroma_ac), 1,
                 "None", pixels=full_pixels)

# Scans refused: first scans write nothing, later ones leave the picture.
for name, bad, first in [
    ("ss_above_se", scan([1], 5, 3, 0, 0, b""), False),
    ("se_above_63", scan([1], 1, 64, 0, 0, b""), False),
    ("dc_scan_with_se_5", scan([1, 2, 3], 0, 5, 0, 0, b""), True),
    ("ac_scan_of_two_components", scan([2, 3], 1, 63, 0, 0, b""), False),
    ("al_14", scan([1, 2, 3], 0, 0, 0, 14, b""), True),
]:
    progressive_case(f"prog_{name}.jpg", prog(bad) if first else prog(dc_first, bad), 0, "BadScan",
                     unwritten=first, pixels=None if first else full_pixels)
progressive_case("prog_refinement_al_not_ah_less_1.jpg", prog(sa_first, scan([1, 2, 3], 0, 0, 2, 0, b"")), 0,
                 "BadScan", pixels=sa_pixels)
progressive_case("prog_refines_bit_never_sent.jpg", prog(sa_first, scan([1, 2, 3], 0, 0, 3, 2, b"")), 0,
                 "ScanOrder", pixels=sa_pixels)
# Y's band 1-9 sent down to bit 1, 10-63 down to bit 2: a refinement of 1-63
# from bit 1 meets coefficients whose last bit was 2.
mixed = prog(dc_first, scan([1], 1, 9, 0, 1, jw.eob_scan(8)), scan([1], 10, 63, 0, 2, jw.eob_scan(8)),
             scan([1], 1, 63, 1, 0, b""))
progressive_case("prog_refinement_band_of_mixed_bits.jpg", mixed, 0, "ScanOrder", pixels=full_pixels)
progressive_case("prog_dc_sent_twice.jpg", prog(dc_first, dc_first), 0, "ScanOrder", pixels=full_pixels)
progressive_case("prog_ac_before_dc.jpg", prog(scan([1], 1, 63, 0, 0, jw.eob_scan(8))), 0, "ScanOrder",
                 unwritten=True)
progressive_case("prog_component_twice_in_scan.jpg", prog(scan([1, 1, 2], 0, 0, 0, 0, b"")), 0, "ScanComponents",
                 unwritten=True)
progressive_case("prog_component_not_in_frame.jpg", prog(dc_first, scan([9], 1, 63, 0, 0, b"")), 0,
                 "ScanComponents", pixels=full_pixels)
# Scans of one coefficient each: the DC scan and 99 more are read, a 101st
# is refused.
single = [scan([cid], k, k, 0, 0, jw.eob_scan(8 if cid == 1 else 2)) for cid in (1, 2) for k in range(1, 64)]
progressive_case("prog_100_scans.jpg", prog(dc_first, *single[:99]), 1, "None", pixels=full_pixels)
progressive_case("prog_101_scans.jpg", prog(dc_first, *single[:100]), 0, "TooManyScans", pixels=full_pixels)
# Data that ends early: inside the DC scan (the first MCU's bits all there,
# the second's not: it stays as the memory was cleared, DC 0), and after the
# DC scan with no EOI.
first_dc = jw.dc_scan(base_mcus[:1], P_LAYOUT)
cut_mcus = [base_mcus[0], [0] * 6]
progressive_case("prog_cut_in_dc_scan.jpg", prog(dc_first, eoi=False)[:len(p_head) + 14 + len(first_dc)], 0,
                 "Truncated", pixels=pixels_of(cut_mcus))
progressive_case("prog_cut_after_dc_scan.jpg", prog(dc_first, eoi=False), 0, "Truncated", pixels=full_pixels)
# The lent memory: too little, none, misaligned; a picture whose memory does
# not fit 32 bits (65535x65535, three full-size components).
for memory in ("short", "null", "misaligned"):
    progressive_case(f"prog_memory_{memory}.jpg", good_prog, 0, "NoMemory", memory=memory, unwritten=True)
huge_head = p_head.replace(jw.sof0(32, 16, YUV420, marker=0xFFC2),
                           jw.sof0(65535, 65535, [(1, 1, 1, 0), (2, 1, 1, 1), (3, 1, 1, 1)], marker=0xFFC2))
progressive_case("prog_memory_past_32_bits.jpg", prog(dc_first, head=huge_head), 0, "MemoryOverflow", memory="null",
                 unwritten=True)


# --- Facts (info.txt): what the facts reader gives for each file. EXIF
# orientation comes from IFD0 of the first APP1 "Exif\0\0" segment only: a
# SHORT, count 1, value 1-8 in the first two bytes of the value field; any
# lie reads as absent (0), and the file still decodes.
infos = []


def info_case(name, data, orientation, result=1, reason="None", frame="Baseline", unsupported="None",
              width=32, height=16):
    infos.append((name, data, result, reason, frame, unsupported, width, height, orientation))


def with_exif(*segments):
    return jw.after_soi(base, *segments)


info_case("info_plain.jpg", base, 0)
info_case("exif_orientation_6_ii.jpg", with_exif(jw.orientation(6)), 6)
info_case("exif_orientation_8_mm.jpg", with_exif(jw.orientation(8, b"MM")), 8)
info_case("exif_orientation_after_other_tags.jpg", with_exif(jw.exif(
    [(0x010F, 2, 4, b"Cam\0"), (0x0110, 2, 4, b"One\0"), (jw.ORIENTATION, jw.SHORT, 1, jw.short_value(3))])), 3)
info_case("exif_orientation_0.jpg", with_exif(jw.orientation(0)), 0)
info_case("exif_orientation_9.jpg", with_exif(jw.orientation(9)), 0)
info_case("exif_orientation_long.jpg", with_exif(jw.exif([(jw.ORIENTATION, jw.LONG, 1, struct.pack("<I", 6))])), 0)
info_case("exif_orientation_count_2.jpg", with_exif(jw.exif([(jw.ORIENTATION, jw.SHORT, 2, b"\x06\0\x06\0")])), 0)
# A count whose byte size wraps 32 bits to 2: still not a count of 1.
info_case("exif_orientation_count_wraps.jpg", with_exif(jw.exif([(jw.ORIENTATION, jw.SHORT, 0x80000001, jw.short_value(6))])), 0)
# Big-endian with the value in the field's last two bytes: the first two hold 0.
info_case("exif_orientation_mm_low_half.jpg", with_exif(jw.exif([(jw.ORIENTATION, jw.SHORT, 1, b"\0\0\0\x06")], b"MM")), 0)
info_case("exif_byte_order_unknown.jpg", with_exif(jw.orientation(6).replace(b"II*\0", b"IM*\0")), 0)
# The second APP1 Exif is not read; an APP1 that is not Exif comes before one that is.
info_case("exif_second_app1_not_read.jpg", with_exif(jw.exif([]), jw.orientation(5)), 0)
info_case("exif_after_xmp_app1.jpg", with_exif(jw.app(1, b"http://ns.adobe.com/xap/1.0/\0<x/>"), jw.orientation(7)), 7)
info_case("exif_in_app2_not_read.jpg", with_exif(jw.app(2, jw.orientation(6)[4:])), 0)
# Orientation only in IFD1, linked from IFD0: links are not followed.
ifd1 = struct.pack("<H", 1) + struct.pack("<HHI", jw.ORIENTATION, jw.SHORT, 1) + jw.short_value(6) + struct.pack("<I", 0)
info_case("exif_orientation_in_ifd1.jpg", with_exif(jw.exif([], next_ifd=14, tail=ifd1)), 0)
# Lies: IFD0 past the segment (inside the file's next segment, and past the
# file); entry counts that run past the segment (the entries inside it are
# read); an IFD that links to itself; a segment cut inside the TIFF header
# and inside the orientation's entry.
# Each segment's TIFF header starts 10 bytes in (marker, length, "Exif\0\0"),
# so the IFD0 of the APP1 that follows, which holds an orientation, lies at
# the first segment's length + 8 from the first TIFF header.
info_case("exif_ifd0_past_segment.jpg", with_exif(jw.exif([], ifd0=len(jw.exif([])) + 8), jw.orientation(6)), 0)
info_case("exif_ifd0_past_file.jpg", with_exif(jw.exif([], ifd0=0xFFFFFFF0)), 0)
info_case("exif_entry_count_past_segment.jpg",
          with_exif(jw.orientation(6).replace(b"\x08\0\0\0\x01\0", b"\x08\0\0\0\x02\0", 1)), 6)
info_case("exif_entry_count_65535.jpg", with_exif(jw.orientation(6).replace(b"\x08\0\0\0\x01\0", b"\x08\0\0\0\xff\xff", 1)), 6)
info_case("exif_entry_count_65535_no_orientation.jpg", with_exif(jw.exif(
    [(0x010F, 2, 4, b"Cam\0")]).replace(b"\x08\0\0\0\x01\0", b"\x08\0\0\0\xff\xff", 1)), 0)
info_case("exif_ifd_links_to_itself.jpg", with_exif(jw.exif([(0x010F, 2, 4, b"Cam\0")], next_ifd=8)), 0)
info_case("exif_ifd0_at_header.jpg", with_exif(jw.exif([], ifd0=0)), 0)
info_case("exif_cut_in_tiff_header.jpg", with_exif(jw.app(1, b"Exif\0\0II*\0")), 0)
info_case("exif_cut_in_entry.jpg", with_exif(jw.app(1, jw.orientation(6)[4:-8])), 0)
info_case("exif_only_signature.jpg", with_exif(jw.app(1, b"Exif\0\0")), 0)
info_case("exif_signature_cut.jpg", with_exif(jw.app(1, b"Exif\0")), 0)
# Frames the view cannot decode are still described: `frame` is the kind of
# frame, `unsupported` why the view would refuse it.
info_case("info_progressive.jpg", good_prog, 0, frame="Progressive")
info_case("info_extended.jpg", base.replace(sof, jw.sof0(32, 16, YUV420, marker=0xFFC1)), 0, frame="Extended")
info_case("info_twelve_bit.jpg", base.replace(sof, jw.sof0(32, 16, YUV420, marker=0xFFC1, precision=12)), 0,
          frame="Unsupported", unsupported="Precision")
info_case("info_arithmetic.jpg", base.replace(sof, jw.sof0(32, 16, YUV420, marker=0xFFC9)), 0,
          frame="Unsupported", unsupported="Arithmetic")
info_case("info_eleven_blocks.jpg", base.replace(sof, jw.sof0(32, 16, [(1, 4, 2, 0), (2, 2, 1, 1), (3, 1, 1, 1)])), 0,
          unsupported="TooManyBlocks")
# Headers that cannot be read: nothing else is told.
info_case("info_cut_before_frame.jpg", base[:base.index(sof)], "-", result=0, reason="Truncated", frame="-",
          unsupported="-", width="-", height="-")
info_case("info_not_a_jpeg.jpg", b"\x89PNG\r\n\x1a\n", "-", result=0, reason="Truncated", frame="-",
          unsupported="-", width="-", height="-")


def main():
    parser = argparse.ArgumentParser(description="Writes the bad-input corpus and its tables.")
    parser.add_argument("--out", default=HERE, help="the folder to write (default: this script's)")
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    for f in os.listdir(out):
        if f.endswith(".jpg"):
            os.remove(os.path.join(out, f))

    def write(table, header, rows):
        with open(os.path.join(out, table), "w") as f:
            f.write("\n".join([header] + [" ".join(str(v) for v in row) for row in rows]) + "\n")

    def files(rows):
        for name, data, *fields in rows:
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
            yield [name] + fields

    write("expected.txt", "# file  output-width  output-height  result  reason  checksum (written by make_corpus.py)",
          [row[:-1] + [f"{row[-1]:08x}"] for row in files(cases)])
    write("view.txt", "# file  output(area|null)  pitch  width  height  scale  x  y  result  reason  checksum"
          " (written by make_corpus.py)", [row[:-1] + [f"{row[-1]:08x}"] for row in files(views)])
    write("progressive.txt", "# file  scale  memory(exact|short|null|misaligned)  result  reason  checksum"
          " (written by make_corpus.py)", [row[:-1] + [f"{row[-1]:08x}"] for row in files(progressives)])
    write("info.txt", "# file  result  reason  frame  unsupported  width  height  orientation"
          " (written by make_corpus.py)", list(files(infos)))
    print(f"{len(cases) + len(views) + len(progressives) + len(infos)} files in {out}")


if __name__ == "__main__":
    main()
