#!/usr/bin/env python3
"""The committed keyboard data and console font are what their generators
make from the committed descriptions: an edit of a description that was not
regenerated, or a hand edit of a generated file, fails here."""
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KEYBOARD_FILES = ["keyboard.%s.%s" % (part, ext) for part in ("hit", "map", "pal", "raw") for ext in ("cpp", "h")]


def main():
    stale = []
    with tempfile.TemporaryDirectory() as out:
        for command in ([os.path.join(ROOT, "tools", "keyboard", "make_keyboard.py"), "--out", out],
                        [os.path.join(ROOT, "tools", "font", "make_font.py"), "--out",
                         os.path.join(out, "default_font.cpp")]):
            subprocess.run([sys.executable, "-B"] + command, check=True, stdout=subprocess.DEVNULL)
        pairs = [(name, os.path.join(ROOT, "source", name)) for name in KEYBOARD_FILES]
        pairs.append(("default_font.cpp", os.path.join(ROOT, "platform", "common", "default_font.cpp")))
        for name, committed in pairs:
            if not os.path.exists(committed) or not filecmp.cmp(os.path.join(out, name), committed, shallow=False):
                stale.append(os.path.relpath(committed, ROOT))
    if stale:
        print("differs from a fresh regeneration (run tools/keyboard/make_keyboard.py and "
              "tools/font/make_font.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
