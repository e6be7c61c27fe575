#!/usr/bin/env python3
"""The pictures in docs/ are what `make art` renders through the simulated DS
now: quorlen_art writes them into a temporary folder, and each must show the
same pixels as the committed one (compared after decoding, by ImageMagick,
so that a different PNG encoder's bytes do not matter).

    pictures_test.py QUORLEN_ART"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(ROOT, "docs")


def pixels(path):
    """The picture's size and 8-bit RGBA samples, as one PAM file."""
    return subprocess.run(["convert", path, "-depth", "8", "pam:-"], check=True, capture_output=True).stdout


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run([sys.argv[1], fresh], check=True, stdout=subprocess.DEVNULL)
        made = sorted(os.listdir(fresh))
        stale = [f"docs/{name}" for name in made
                 if not os.path.exists(os.path.join(DOCS, name))
                 or pixels(os.path.join(fresh, name)) != pixels(os.path.join(DOCS, name))]
    if not made:
        print("quorlen_art wrote no picture", file=sys.stderr)
        return 1
    if stale:
        print("differs from what the simulator shows now (run make art): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
