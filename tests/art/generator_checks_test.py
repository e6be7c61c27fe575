#!/usr/bin/env python3
"""The keyboard and font generators refuse descriptions that break their
rules, each with a message naming the rule broken."""
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "keyboard"))
import make_keyboard  # noqa: E402
from make_keyboard import KeyboardError, make_font  # noqa: E402


def read(*path):
    with open(os.path.join(ROOT, *path), encoding="utf-8") as f:
        return f.read()


LAYOUT = read("tools", "keyboard", "keyboard.txt")
LEGENDS = read("tools", "keyboard", "legends.txt")
FONT_TEXT = read("tools", "font", "font.txt")
FONT = make_font.read_font(os.path.join(ROOT, "tools", "font", "font.txt"))


def changed(text, old, new):
    assert old in text, old
    return text.replace(old, new, 1)


class KeyboardDescription(unittest.TestCase):
    def test_the_committed_description_builds(self):
        hit_normal, hit_shifted, entries, tiles = make_keyboard.build(LAYOUT, LEGENDS, FONT)
        self.assertLessEqual(len(tiles), make_keyboard.MAX_TILES)

    def test_broken_descriptions_are_refused_naming_the_rule(self):
        esc = 'key 1-2 2-3   none none "Esc"'
        cases = [
            ("a key above row 3", LAYOUT, esc, "key 1-2 2-3 x X",
             "every key lies inside rows 3-12 and columns 2-29"),
            ("a key in column 1", changed(LAYOUT, "frame cols 1-30", "frame cols 0-31"),
             "key 5-6 2-2   none none @tab", "key 5-6 1-2 x X",
             "every key lies inside rows 3-12 and columns 2-29"),
            ("a key in one layer only", LAYOUT, "key 3-4 2-3   1 !", "key 3-4 2-3   1 none",
             "both hit tables hold the same keys in the same cells"),
            ("a key doing Caps in one layer and Shift in the other", LAYOUT, "key 7-8 2-3   caps caps",
             "key 7-8 2-3   caps shift", "both hit tables hold the same keys in the same cells"),
            ("a picture whose first cell is not empty", LAYOUT, "frame cols 1-30", "frame cols 0-30",
             "tile 0 is transparent"),
            ("a key three rows high", LAYOUT, "key 3-4 2-3   1 !", "key 3-5 2-3   1 !",
             "each key covers two cell rows"),
            ("two keys on one cell", LAYOUT, "key 3-4 4-5   2 @", "key 3-4 3-4   2 @", "overlaps"),
            ("a key outside the frame", LAYOUT, "frame cols 1-30", "frame cols 1-20", "outside the frame"),
            ("a legend wider than its cap", LAYOUT, '"F10"', '"F10F10"', "does not fit inside the cap"),
            ("an undrawn legend letter", LAYOUT, esc, 'key 1-2 2-3 none none "Esq"', "legend letter 'q'"),
            ("an undrawn symbol", LAYOUT, "@menu", "@compose", "symbol @compose"),
            ("a layer value that is neither character nor key", LAYOUT, "key 3-4 2-3   1 !",
             "key 3-4 2-3   1 bang", "neither a printable character"),
        ]
        for name, base, old, new, rule in cases:
            with self.subTest(name):
                with self.assertRaises(KeyboardError) as caught:
                    make_keyboard.build(changed(base, old, new), LEGENDS, FONT)
                self.assertIn(rule, str(caught.exception))

    def test_outputs_past_what_the_hardware_takes_are_refused(self):
        # A map of 1024 entries can reach at most 1024 tiles, and its entries
        # no palette bits, so no description gets here: these guard the
        # generator's own cutting of tiles.
        hit_normal, hit_shifted, entries, tiles = make_keyboard.build(LAYOUT, LEGENDS, FONT)
        cases = [
            ("1025 tiles", entries, tiles + [(1,) * 64] * (1025 - len(tiles)), "at most 1024 tiles"),
            ("an entry on palette 1", [entries[0] | 0x1000] + entries[1:], tiles, "every map entry uses palette 0"),
        ]
        for name, broken_entries, broken_tiles, rule in cases:
            with self.subTest(name):
                with self.assertRaises(KeyboardError) as caught:
                    make_keyboard.check_outputs(hit_normal, hit_shifted, broken_entries, broken_tiles)
                self.assertIn(rule, str(caught.exception))


def glyph_block(code, rows):
    return "glyph 0x%02X\n%s\n" % (code, "\n".join(rows))


class FontDrawing(unittest.TestCase):
    def test_broken_fonts_are_refused_naming_the_rule(self):
        ink = ["########"] + ["........"] * 7
        a_start = FONT_TEXT.index("glyph 0x41")
        a_end = FONT_TEXT.index("glyph 0x42")
        one = FONT_TEXT[FONT_TEXT.index("glyph 0x31"):FONT_TEXT.index("glyph 0x32")]
        cases = [
            ("the space drawn", FONT_TEXT + glyph_block(32, ink), "glyph 32 must be blank"),
            ("glyph 255 drawn", FONT_TEXT + glyph_block(255, ink), "glyph 255 must be blank"),
            ("A left out", FONT_TEXT[:a_start] + FONT_TEXT[a_end:], "0x41 'A' is blank"),
            ("l drawn as 1", FONT_TEXT.replace("glyph 0x6C", "glyph 0x7F").replace(one, one + one.replace(
                "glyph 0x31", "glyph 0x6C")), "'1' and 'l' are drawn the same"),
            ("a short row", FONT_TEXT + glyph_block(200, ["#######"] + ["........"] * 7), "8 of '#' and '.'"),
            ("ink in column 0", FONT_TEXT[:a_start] + glyph_block(0x41, ["#......."] * 8) + FONT_TEXT[a_end:],
             "0x41 'A' has ink in column 0 or 7"),
            ("ink in column 7", FONT_TEXT[:a_start] + glyph_block(0x41, [".......#"] * 8) + FONT_TEXT[a_end:],
             "0x41 'A' has ink in column 0 or 7"),
            ("a glyph drawn twice", FONT_TEXT + glyph_block(0x41, ink), "drawn twice"),
        ]
        for name, text, rule in cases:
            with self.subTest(name):
                with self.assertRaises(make_font.FontError) as caught:
                    make_font.check_font(make_font.parse_font(text))
                self.assertIn(rule, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
