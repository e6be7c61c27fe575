"""Small baseline JPEG files built segment by segment, with blocks that hold
only a DC value (flat 8x8 squares), and the pixels that our decoder makes of
them, worked out from its fixed-point rules. Used to craft the fuzz seeds and
the bad-input corpus, where every byte must be under control."""

import struct

SOI, EOI = b"\xff\xd8", b"\xff\xd9"

# Huffman tables of our own: every DC size category 0-11 a 4-bit code, and a
# few AC symbols (EOB the shortest) for blocks that need more than EOB.
DC_COUNTS = [0, 0, 0, 12] + [0] * 12
DC_SYMBOLS = list(range(12))
AC_COUNTS = [0, 1, 0, 4, 0, 4] + [0] * 10
AC_SYMBOLS = [0x00, 0x01, 0x02, 0x11, 0xF0, 0x21, 0x31, 0x03, 0x04]

AAN0 = 256  # the inverse DCT's prescale of the DC coefficient (1.0 in 8.8)


def segment(marker, body):
    return struct.pack(">HH", marker, len(body) + 2) + body


def app(n, body=b"JFIF\0\1\1\0\0\1\0\1\0\0"):
    return segment(0xFFE0 + n, body)


def com(text=b"quorlen"):
    return segment(0xFFFE, text)


def dqt(tables):
    """tables: [(slot, value)], every one of the 64 entries `value`."""
    return segment(0xFFDB, b"".join(bytes([slot]) + bytes([value] * 64) for slot, value in tables))


def sof0(width, height, components, marker=0xFFC0, precision=8):
    """components: [(id, h, v, quant slot)]"""
    body = struct.pack(">BHHB", precision, height, width, len(components))
    body += b"".join(bytes([c, h << 4 | v, tq]) for c, h, v, tq in components)
    return segment(marker, body)


def dht(tables):
    """tables: [(class, slot, counts, symbols)]"""
    return segment(0xFFC4, b"".join(bytes([k << 4 | slot] + list(counts) + list(symbols))
                                    for k, slot, counts, symbols in tables))


def standard_dht(slots=(0,)):
    return dht([t for s in slots for t in ((0, s, DC_COUNTS, DC_SYMBOLS), (1, s, AC_COUNTS, AC_SYMBOLS))])


def dri(interval):
    return struct.pack(">HHH", 0xFFDD, 4, interval)


# EXIF in APP1: a TIFF header and IFD0, with the orientation tag (0x0112).
SHORT, LONG = 3, 4
ORIENTATION = 0x0112


def exif(entries, order=b"II", ifd0=8, next_ifd=0, tail=b""):
    """An APP1 Exif segment: the TIFF header naming IFD0 at `ifd0`, then
    right after it an IFD of `entries` [(tag, type, count, 4-byte value
    field)], its link `next_ifd`, and `tail`."""
    e = "<" if order == b"II" else ">"
    tiff = order + struct.pack(e + "HI", 42, ifd0)
    tiff += struct.pack(e + "H", len(entries))
    tiff += b"".join(struct.pack(e + "HHI", tag, kind, count) + value for tag, kind, count, value in entries)
    tiff += struct.pack(e + "I", next_ifd) + tail
    return app(1, b"Exif\0\0" + tiff)


def short_value(value, order=b"II"):
    """A SHORT in a 4-byte value field: its first two bytes."""
    return struct.pack("<H" if order == b"II" else ">H", value) + b"\0\0"


def orientation(value, order=b"II"):
    return exif([(ORIENTATION, SHORT, 1, short_value(value, order))], order)


def after_soi(data, *segments):
    """A file with segments inserted right after its SOI, where a camera
    puts its APP1 Exif segment."""
    return data[:2] + b"".join(segments) + data[2:]


def sos(components, tail=(0, 63, 0)):
    """components: [(id, dc slot, ac slot)]"""
    body = bytes([len(components)]) + b"".join(bytes([c, td << 4 | ta]) for c, td, ta in components)
    return segment(0xFFDA, body + bytes(tail))


def codes(counts, symbols):
    """Canonical code of every symbol: {symbol: (code, length)}."""
    table, code, k = {}, 0, 0
    for length, n in enumerate(counts, 1):
        for _ in range(n):
            table[symbols[k]] = (code, length)
            code, k = code + 1, k + 1
        code <<= 1
    return table


DC_CODES = codes(DC_COUNTS, DC_SYMBOLS)
AC_CODES = codes(AC_COUNTS, AC_SYMBOLS)


class Bits:
    """Entropy-coded bytes: stuffing after 0xFF, padding with 1 bits."""

    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0
        self.block_ends = []  # bit position after each block

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = self.acc << 1 | (value >> i) & 1
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0

    def bit_position(self):
        return 8 * len(self.out) + self.n

    def flush(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)
        return bytes(self.out)

    def dc_block(self, diff):
        size = abs(diff).bit_length()
        code, length = DC_CODES[size]
        self.put(code, length)
        if size:
            self.put(diff if diff > 0 else diff + (1 << size) - 1, size)
        code, length = AC_CODES[0x00]
        self.put(code, length)


def entropy(mcus, blocks_per_mcu, restart=0, markers=True):
    """mcus: a list of MCUs, each the list of its blocks' DC values (absolute),
    in scan order; `blocks_per_mcu` gives for each block the index of its scan
    component, for the DC prediction. Restart markers after every `restart`
    MCUs (none after the last) unless `markers` is false."""
    out = bytearray()
    bits = Bits()
    last = {}
    for m, mcu in enumerate(mcus):
        for value, comp in zip(mcu, blocks_per_mcu):
            bits.dc_block(value - last.get(comp, 0))
            last[comp] = value
        if restart and (m + 1) % restart == 0 and m + 1 < len(mcus):
            out += bits.flush()
            if markers:
                out += bytes([0xFF, 0xD0 + (m // restart) % 8])
            bits, last = Bits(), {}
    return bytes(out + bits.flush())


# ---------------------------------------------------------------------------
# Progressive scans of flat blocks: DC terms alone, AC bands that end at once.

def dc_scan(mcus, blocks_per_mcu, al=0, restart=0):
    """A DC first scan of `mcus` (as for `entropy`): each block's DC term
    with point transform `al`, its difference alone; RST markers after every
    `restart` MCUs but the last."""
    out, bits, last = bytearray(), Bits(), {}
    for m, mcu in enumerate(mcus):
        for value, comp in zip(mcu, blocks_per_mcu):
            v = value >> al
            diff, last[comp] = v - last.get(comp, 0), v
            size = abs(diff).bit_length()
            bits.put(*DC_CODES[size])
            if size:
                bits.put(diff if diff > 0 else diff + (1 << size) - 1, size)
        if restart and (m + 1) % restart == 0 and m + 1 < len(mcus):
            out += bits.flush() + bytes([0xFF, 0xD0 + (m // restart) % 8])
            bits, last = Bits(), {}
    return bytes(out + bits.flush())


def refine_dc_scan(mcus, al):
    """A DC refinement scan: bit `al` of each block's DC term."""
    bits = Bits()
    for mcu in mcus:
        for value in mcu:
            bits.put(value >> al & 1, 1)
    return bits.flush()


def symbol_scan(symbols, table=None):
    """An AC scan of the given symbols [(symbol, extra bits, their count)]
    with `table` ({symbol: (code, length)}, AC_CODES by default)."""
    table = table or AC_CODES
    bits = Bits()
    for symbol, extra, count in symbols:
        bits.put(*table[symbol])
        if count:
            bits.put(extra, count)
    return bits.flush()


def eob_scan(blocks):
    """An AC first scan in which each of `blocks` blocks ends at once."""
    return symbol_scan([(0x00, 0, 0)] * blocks)


def raster_blocks(mcus, mcus_across, h, v, first):
    """One component's DC values in the raster order of its own blocks, as a
    one-component scan codes them: its h x v blocks of each MCU start at
    index `first` of the MCU's list."""
    rows = len(mcus) // mcus_across
    out = []
    for r in range(rows * v):
        for c in range(mcus_across * h):
            m = (r // v) * mcus_across + c // h
            out.append([mcus[m][first + (r % v) * h + c % h]])
    return out


# ---------------------------------------------------------------------------
# What the decoder makes of flat blocks.

def wrap8(v):
    v &= 0xFF
    return v - 256 if v > 127 else v


def flat_sample(dc, q):
    """The half-scale sample of a block whose only coefficient is `dc`, with
    quantisation value q: the DC term passes both 1-D transforms unchanged."""
    v = (dc * q * AAN0) & 0xFFFFFFFF
    if v >= 1 << 31:
        v -= 1 << 32
    return wrap8(v >> 12)


RANGE = [min(max(i - 32, 0), 31) for i in range(96)]


def pixel(y, cb, cr):
    def channel(index):
        return RANGE[32 + min(max(index, -32), 63)]
    y += 63
    r = channel((y + ((cr * 359) >> 8)) >> 2)
    g = channel((y - ((cb * 88) >> 8) - ((cr * 183) >> 8)) >> 2)
    b = channel((y + ((cb * 454) >> 8)) >> 2)
    return r | g << 5 | b << 10 | 0x8000


UNWRITTEN = 0x1234  # what the tests put in the output before decoding


def expected_pixels(width, height, components, quant, mcus, out_w, out_h, mcu_count=None):
    """The output after decoding the first `mcu_count` MCUs (all by default)
    of a picture of flat blocks. components: [(id, h, v, quant slot)] in frame
    order, equal to the scan order; quant: {slot: value}."""
    out = [UNWRITTEN] * (max(out_w, 0) * max(out_h, 0))
    hmax = max(h for _, h, _, _ in components)
    vmax = max(v for _, _, v, _ in components)
    if len(components) == 1:
        hmax = vmax = 1
    mw, mh = 8 * hmax, 8 * vmax
    cols = -(-width // mw)
    rows = -(-height // mh)
    count = cols * rows if mcu_count is None else mcu_count
    for m in range(count):
        bx, by = m % cols * mw, m // cols * mh
        if bx + mw > out_w or by + mh > out_h:
            continue
        planes, k = {}, 0
        for cid, h, v, tq in components:
            if len(components) == 1:
                h = v = 1
            samples = []
            for _ in range(h * v):
                samples.append(flat_sample(mcus[m][k], quant[tq]))
                k += 1
            planes[cid] = (h, v, samples)

        def sample_at(cid, px, py, default):
            if cid not in planes:
                return default
            h, v, samples = planes[cid]
            sx = (px * h * 256 // hmax) >> 8  # 8.8 position, block column x 8 + column
            sy = (py * v * 256 // vmax) >> 8
            return samples[(sy // 8) * h + sx // 8]

        # A missing Y is an area of no blocks at the start of the MCU buffer,
        # read at its first byte for every pixel: the Cb area's first sample
        # (0 when Cb is missing too, its default area being cleared).
        y_missing = sample_at(2, 0, 0, 0)
        for py in range(mh):
            for px in range(mw):
                y = sample_at(1, px, py, y_missing)
                out[(by + py) * out_w + bx + px] = pixel(y, sample_at(2, px, py, 0), sample_at(3, px, py, 0))
    return out


def checksum(pixels):
    """FNV-1a over the pixels as little-endian halfwords."""
    h = 0x811C9DC5
    for p in pixels:
        for byte in (p & 0xFF, p >> 8):
            h = ((h ^ byte) * 0x01000193) & 0xFFFFFFFF
    return h


def picture(width, height, components, quant_value=8, restart=0, mcus=None, markers=True,
            values=None, dht_segment=None, extra=b"", eoi=True):
    """A whole file of flat blocks. Returns (bytes, mcus). Each block's DC
    value follows `values(m, k)` (MCU, block) unless `mcus` is given."""
    hmax = max(h for _, h, _, _ in components)
    vmax = max(v for _, _, v, _ in components)
    single = len(components) == 1
    mw, mh = (8, 8) if single else (8 * hmax, 8 * vmax)
    count = -(-width // mw) * -(-height // mh)
    layout = [i for i, (_, h, v, _) in enumerate(components) for _ in range(1 if single else h * v)]
    if mcus is None:
        values = values or (lambda m, k: (m * 7 + k * 3) % 21 - 10)
        mcus = [[values(m, k) for k in range(len(layout))] for m in range(count)]
    slots = sorted({tq for _, _, _, tq in components})
    head = SOI + app(0) + dqt([(s, quant_value) for s in slots]) + sof0(width, height, components)
    head += dht_segment if dht_segment is not None else standard_dht()
    if restart:
        head += dri(restart)
    head += extra + sos([(c, 0, 0) for c, _, _, _ in components])
    body = entropy(mcus, layout, restart, markers)
    return head + body + (EOI if eoi else b""), mcus
