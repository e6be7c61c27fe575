#!/usr/bin/env python3
"""Builds the keyboard's built-in data from its readable description.

    tools/keyboard/make_keyboard.py [--layout FILE] [--legends FILE] [--font FILE] [--out DIR]

Reads the layout (tools/keyboard/keyboard.txt), the legend drawings
(tools/keyboard/legends.txt) and the console font (tools/font/font.txt), and
writes keyboard.hit, keyboard.map, keyboard.pal and keyboard.raw, each a .cpp
with its .h, into DIR (default source/). It draws both layers of the
keyboard picture, cuts them into 8x8 cells and keeps one copy of every tile,
reusing a tile through the flip bits where a cell is its mirror. Before
writing anything it checks the description and what it would write, and
stops naming the first rule broken.
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "font"))
import make_font  # noqa: E402

COLUMNS, ROWS = 32, 16  # the map rows the keyboard owns
WIDTH, HEIGHT = COLUMNS * 8, ROWS * 8
MAX_TILES = 1024  # tile numbers have 10 bits
KEY_ROWS = range(3, 13)  # the cells that the key action accepts
KEY_COLUMNS = range(2, 30)
HFLIP, VFLIP = 1 << 10, 1 << 11

# Colours of the picture; the palette gives their values.
TRANSPARENT, CAP_OTHER, CAP_CHARACTER, BODY, INK = 0, 1, 2, 3, 4
PALETTE = [0x0000, 0x6A31, 0x72D6, 0x7FFF] + [0x0000] * 12

CODES = {"none": 0, "caps": 2, "shift": 4, "backspace": 8, "enter": 10, "space": 32}
FUNCTION_CODES = (2, 4, 8, 10)  # the same in both layers; the other codes are characters

# Top-left corners of the rounded shapes, mirrored for the other corners:
# 'o' leaves what lies below, '#' is outline, '.' the inside.
FRAME_CORNER = ["ooo##", "o##..", "o#...", "#....", "#...."]
BAR_CORNER = ["o#", "#."]
CAP_CORNER = ["o"]


class KeyboardError(Exception):
    """A description, or its outputs, breaking a rule; the message names it."""


class Key:
    def __init__(self, line, rows, cols, layers, legend):
        self.line = line  # where the description gives the key
        self.rows = rows  # (first, last) cell row
        self.cols = cols  # (first, last) cell column
        self.layers = layers  # (normal, shifted): a character or a name of CODES
        self.legend = legend  # lines: ("text", str) or ("symbol", name)

    def code(self, layer):
        value = self.layers[layer]
        return CODES[value] if value in CODES else ord(value)

    def types_characters(self):
        return all(value not in CODES for value in self.layers)


class Layout:
    def __init__(self):
        self.frame = None  # (col0, col1, row0, row1)
        self.bar = None
        self.keys = []


def parse_span(word, where):
    first, sep, last = word.partition("-")
    try:
        span = (int(first), int(last if sep else first))
    except ValueError:
        raise KeyboardError("%s: %r is not a span of cells like 3-4" % (where, word))
    if span[0] > span[1]:
        raise KeyboardError("%s: the span %r runs backwards" % (where, word))
    return span


def parse_area(words, where):
    if len(words) != 5 or words[1] != "cols" or words[3] != "rows":
        raise KeyboardError("%s: expected '%s cols A-B rows C-D'" % (where, words[0]))
    return parse_span(words[2], where) + parse_span(words[4], where)


def parse_layer(word, where):
    if word in CODES or (len(word) == 1 and 33 <= ord(word) <= 126):
        return word
    raise KeyboardError("%s: %r is neither a printable character nor one of %s" % (where, word, ", ".join(CODES)))


def parse_legend(words, where):
    legend = []
    for word in words:
        if len(word) >= 2 and word[0] == '"' and word[-1] == '"':
            legend.append(("text", word[1:-1]))
        elif len(word) >= 2 and word[0] == "@":
            legend.append(("symbol", word[1:]))
        else:
            raise KeyboardError('%s: a legend line is "TEXT" or @SYMBOL, found %r' % (where, word))
    return legend


def parse_layout(text, name="layout"):
    layout = Layout()
    for number, line in enumerate(text.split("\n"), 1):
        words = line.split()
        if not words or words[0].startswith(";"):
            continue
        where = "%s:%d" % (name, number)
        if words[0] in ("frame", "bar"):
            setattr(layout, words[0], parse_area(words, where))
        elif words[0] == "key":
            if len(words) < 5:
                raise KeyboardError("%s: expected 'key ROWS COLS NORMAL SHIFTED [LEGEND...]'" % where)
            layout.keys.append(Key(where, parse_span(words[1], where), parse_span(words[2], where),
                                   (parse_layer(words[3], where), parse_layer(words[4], where)),
                                   parse_legend(words[5:], where)))
        else:
            raise KeyboardError("%s: unknown line %r" % (where, words[0]))
    if layout.frame is None:
        raise KeyboardError("%s: the frame is missing" % name)
    return layout


def parse_drawings(text, name="legends"):
    """Returns {"letter": {char: rows}, "symbol": {name: rows}}, rows of booleans."""
    drawings = {"letter": {}, "symbol": {}}
    lines = text.split("\n") + [""]
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words or words[0].startswith(";"):
            continue
        where = "%s:%d" % (name, i)
        if words[0] not in drawings or len(words) != 2:
            raise KeyboardError("%s: expected 'letter C' or 'symbol NAME'" % where)
        kind, label = words
        rows = []
        while lines[i].strip():
            row = lines[i].strip()
            if set(row) - set("#.") or (rows and len(row) != len(rows[0])):
                raise KeyboardError("%s:%d: rows of a drawing are '#' and '.', all of one width" % (name, i + 1))
            rows.append([c == "#" for c in row])
            i += 1
        if not rows:
            raise KeyboardError("%s: %s %s has no rows" % (where, kind, label))
        if label in drawings[kind]:
            raise KeyboardError("%s: %s %s is drawn twice" % (where, kind, label))
        drawings[kind][label] = rows
    return drawings


# ---- Drawing ------------------------------------------------------------

def new_canvas():
    return [bytearray(WIDTH) for _ in range(HEIGHT)]


def rounded_box(canvas, x0, y0, x1, y1, corner, fill):
    """A box with a one-pixel outline, its corners cut by `corner`."""
    size = len(corner)
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            dx = min(x - x0, x1 - x)
            dy = min(y - y0, y1 - y)
            if dx < size and dy < size:
                mark = corner[dy][dx]
                if mark == "o":
                    continue
                canvas[y][x] = INK if mark == "#" else fill
            else:
                canvas[y][x] = INK if dx == 0 or dy == 0 else fill


def text_rows(text, letters, where):
    """A word in the legend letters, one pixel between letters."""
    rows = None
    for c in text:
        if c not in letters:
            raise KeyboardError("%s: the legend letter %r is not drawn in the legends" % (where, c))
        glyph = letters[c]
        if rows is None:
            rows = [list(r) for r in glyph]
        elif len(glyph) != len(rows):
            raise KeyboardError("%s: legend letters of one word must be of one height" % where)
        else:
            rows = [r + [False] + g for r, g in zip(rows, glyph)]
    return rows or [[]]


def legend_lines(key, drawings):
    lines = []
    for kind, value in key.legend:
        if kind == "text":
            lines.append(text_rows(value, drawings["letter"], key.line))
        elif value in drawings["symbol"]:
            lines.append(drawings["symbol"][value])
        else:
            raise KeyboardError("%s: the symbol @%s is not drawn in the legends" % (key.line, value))
    return lines


def cap_box(key):
    """The cap's outline box: the cell rows' last pixel column and row are the
    separator, the first row a margin, so that a cap reads the same upside
    down and the picture can share its upper and lower cells."""
    return key.cols[0] * 8, key.rows[0] * 8 + 1, key.cols[1] * 8 + 6, key.rows[1] * 8 + 6


def draw_key(canvas, key, layer, drawings, font):
    x0, y0, x1, y1 = cap_box(key)
    rounded_box(canvas, x0, y0, x1, y1, CAP_CORNER, CAP_CHARACTER if key.types_characters() else CAP_OTHER)
    if key.types_characters() and not key.legend:
        # Every character sits on the same grid, centred on the cap: the
        # glyph's ink spans columns 1-5 of its 8x8 cell.
        gx = (x0 + x1) // 2 - 3
        gy = (y0 + y1 + 1) // 2 - 4
        glyph = font[ord(key.layers[layer])]
        for dy in range(8):
            for dx in range(8):
                if glyph[dy][dx]:
                    canvas[gy + dy][gx + dx] = INK
        return
    lines = legend_lines(key, drawings)
    if not lines:
        return
    inside_w, inside_h = x1 - x0 - 1, y1 - y0 - 1
    height = sum(len(rows) for rows in lines) + len(lines) - 1
    width = max(len(rows[0]) for rows in lines)
    if width > inside_w or height > inside_h:
        raise KeyboardError("%s: the legend (%dx%d pixels) does not fit inside the cap (%dx%d)"
                            % (key.line, width, height, inside_w, inside_h))
    y = y0 + 1 + (inside_h - height) // 2
    for rows in lines:
        x = x0 + 1 + (inside_w - len(rows[0])) // 2
        for dy, row in enumerate(rows):
            for dx, ink in enumerate(row):
                if ink:
                    canvas[y + dy][x + dx] = INK
        y += len(rows) + 1


def draw_layer(layout, drawings, font, layer):
    canvas = new_canvas()
    c0, c1, r0, r1 = layout.frame
    rounded_box(canvas, c0 * 8, r0 * 8, c1 * 8 + 7, r1 * 8 + 7, FRAME_CORNER, BODY)
    if layout.bar:
        c0, c1, r0, r1 = layout.bar
        rounded_box(canvas, c0 * 8, r0 * 8 + 1, c1 * 8 + 7, r1 * 8 + 4, BAR_CORNER, BODY)
    for key in layout.keys:
        draw_key(canvas, key, layer, drawings, font)
    return canvas


# ---- Checks of the description ------------------------------------------

def key_cells(key):
    return [(r, c) for r in range(key.rows[0], key.rows[1] + 1) for c in range(key.cols[0], key.cols[1] + 1)]


def check_layout(layout):
    c0, c1, r0, r1 = layout.frame
    if c1 >= COLUMNS or r1 >= ROWS:
        raise KeyboardError("the frame runs past the keyboard's %d columns and %d rows" % (COLUMNS, ROWS))
    owner = {}
    for key in layout.keys:
        if key.rows[1] - key.rows[0] != 1:
            raise KeyboardError("%s: each key covers two cell rows" % key.line)
        if not (c0 < key.cols[0] and key.cols[1] < c1 and r0 < key.rows[0] and key.rows[1] < r1):
            raise KeyboardError("%s: the key lies outside the frame's inside" % key.line)
        for cell in key_cells(key):
            if cell in owner:
                raise KeyboardError("%s: the key overlaps the key of %s" % (key.line, owner[cell]))
            owner[cell] = key.line


# ---- Outputs ------------------------------------------------------------

def hit_tables(layout):
    tables = ([0] * 512, [0] * 512)
    for key in layout.keys:
        for row, col in key_cells(key):
            for layer in (0, 1):
                tables[layer][row * COLUMNS + col] = key.code(layer)
    return tables


def cell_tile(canvas, row, col):
    return tuple(canvas[row * 8 + y][col * 8 + x] for y in range(8) for x in range(8))


def mirrored(tile, flags):
    rows = [tile[y * 8:(y + 1) * 8] for y in range(8)]
    if flags & HFLIP:
        rows = [r[::-1] for r in rows]
    if flags & VFLIP:
        rows = rows[::-1]
    return tuple(p for r in rows for p in r)


def cut_tiles(canvases):
    """Map entries of every layer in turn, row by row, and the tiles they use.
    A tile is numbered where it first appears; a later cell equal to it, or
    to one of its mirrors, reuses it, an exact copy first."""
    tiles, numbers, entries = [], {}, []
    for canvas in canvases:
        for row in range(ROWS):
            for col in range(COLUMNS):
                tile = cell_tile(canvas, row, col)
                for flags in (0, HFLIP, VFLIP, HFLIP | VFLIP):
                    number = numbers.get(mirrored(tile, flags))
                    if number is not None:
                        entries.append(number | flags)
                        break
                else:
                    numbers[tile] = len(tiles)
                    entries.append(len(tiles))
                    tiles.append(tile)
    return tiles, entries


def check_outputs(hit_normal, hit_shifted, entries, tiles):
    """The rules that the written data keeps, whatever the description."""
    for table, name in ((hit_normal, "normal"), (hit_shifted, "shifted")):
        for cell, code in enumerate(table):
            row, col = divmod(cell, COLUMNS)
            if code and not (row in KEY_ROWS and col in KEY_COLUMNS):
                raise KeyboardError("rule: every key lies inside rows 3-12 and columns 2-29 (code %d at row %d, "
                                    "column %d of the %s layer)" % (code, row, col, name))
    for cell, (normal, shifted) in enumerate(zip(hit_normal, hit_shifted)):
        row, col = divmod(cell, COLUMNS)
        if (normal == 0) != (shifted == 0) or (
                (normal in FUNCTION_CODES or shifted in FUNCTION_CODES) and normal != shifted):
            raise KeyboardError("rule: both hit tables hold the same keys in the same cells (row %d, column %d: "
                                "code %d in the normal layer, %d in the shifted)" % (row, col, normal, shifted))
    if len(tiles) > MAX_TILES:
        raise KeyboardError("rule: at most %d tiles (this picture needs %d)" % (MAX_TILES, len(tiles)))
    if not tiles or any(tiles[0]):
        raise KeyboardError("rule: tile 0 is transparent (the first cell of the picture is not empty)")
    for index, entry in enumerate(entries):
        if entry >> 12:
            raise KeyboardError("rule: every map entry uses palette 0 (entry %d is 0x%04X)" % (index, entry))


def build(layout_text, legends_text, font, names=("layout", "legends")):
    """Returns (hit_normal, hit_shifted, map entries, tiles), checked."""
    layout = parse_layout(layout_text, names[0])
    drawings = parse_drawings(legends_text, names[1])
    check_layout(layout)
    hit_normal, hit_shifted = hit_tables(layout)
    tiles, entries = cut_tiles([draw_layer(layout, drawings, font, layer) for layer in (0, 1)])
    check_outputs(hit_normal, hit_shifted, entries, tiles)
    return hit_normal, hit_shifted, entries, tiles


# ---- Writing ------------------------------------------------------------

GENERATED = ("// Generated by tools/keyboard/make_keyboard.py from tools/keyboard/keyboard.txt and\n"
             "// legends.txt: edit those, not this.\n")


def array(declaration, values, per_line, form):
    lines = [declaration + " = {"]
    for i in range(0, len(values), per_line):
        lines.append("    " + " ".join(form % v + "," for v in values[i:i + per_line]))
    lines.append("};")
    return "\n".join(lines)


def tile_bytes(tile):
    return [tile[i] | tile[i + 1] << 4 for i in range(0, 64, 2)]


def sources(hit_normal, hit_shifted, entries, tiles):
    data = [b for tile in tiles for b in tile_bytes(tile)]
    return {
        "keyboard.hit.h": GENERATED + (
            "// The key code of every cell of keyboard rows 0-15, 32 cells a row, for the\n"
            "// normal and the shifted layer: 0 no key, 2 Caps, 4 Shift, 8 Backspace,\n"
            "// 10 Enter, anything else the character typed.\n"
            "#pragma once\n\n"
            "extern const unsigned char keyboard_Hit[512];\n"
            "extern const unsigned char keyboard_Hit_Shift[512];\n"),
        "keyboard.hit.cpp": GENERATED + '#include "keyboard.hit.h"\n\n' +
            array("alignas(4) const unsigned char keyboard_Hit[512]", hit_normal, 32, "%d") + "\n\n" +
            array("alignas(4) const unsigned char keyboard_Hit_Shift[512]", hit_shifted, 32, "%d") + "\n",
        "keyboard.map.h": GENERATED + (
            "// The keyboard's map, rows 0-15: entries 0-511 the normal layer, 512-1023 the shifted one.\n"
            "#pragma once\n#include <cstdint>\n\n"
            "extern const uint16_t keyboard_Map[1024];\n"),
        "keyboard.map.cpp": GENERATED + '#include "keyboard.map.h"\n\n' +
            array("alignas(4) const uint16_t keyboard_Map[1024]", entries, 16, "0x%04X") + "\n",
        "keyboard.pal.h": GENERATED + (
            "// The keyboard's 16 colours (main background palette 0).\n"
            "#pragma once\n#include <cstdint>\n\n"
            "extern const uint16_t keyboard_Palette[16];\n"),
        "keyboard.pal.cpp": GENERATED + '#include "keyboard.pal.h"\n\n' +
            array("alignas(4) const uint16_t keyboard_Palette[16]", PALETTE, 16, "0x%04X") + "\n",
        "keyboard.raw.h": GENERATED + (
            "// The keyboard's 4-bit tiles, %d of them; tile 0 is transparent.\n"
            "#pragma once\n#include <cstdint>\n\n"
            "constexpr unsigned keyboard_TilesLen = %d;\n"
            "extern const uint8_t keyboard_Tiles[keyboard_TilesLen];\n" % (len(tiles), len(data))),
        "keyboard.raw.cpp": GENERATED + '#include "keyboard.raw.h"\n\n' +
            array("alignas(4) const uint8_t keyboard_Tiles[keyboard_TilesLen]", data, 32, "0x%02X") + "\n",
    }


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def main(argv):
    parser = argparse.ArgumentParser(description="Builds the keyboard's tables and tiles from its description.")
    parser.add_argument("--layout", default=os.path.join(HERE, "keyboard.txt"))
    parser.add_argument("--legends", default=os.path.join(HERE, "legends.txt"))
    parser.add_argument("--font", default=os.path.join(ROOT, "tools", "font", "font.txt"))
    parser.add_argument("--out", default=os.path.join(ROOT, "source"))
    args = parser.parse_args(argv)
    try:
        font = make_font.read_font(args.font)
        outputs = build(read(args.layout), read(args.legends), font,
                        (os.path.relpath(args.layout, ROOT), os.path.relpath(args.legends, ROOT)))
    except (KeyboardError, make_font.FontError) as error:
        print("make_keyboard: %s" % error, file=sys.stderr)
        return 1
    for name, text in sources(*outputs).items():
        with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
            f.write(text)
    print("make_keyboard: %d tiles" % len(outputs[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
