#!/usr/bin/env python3
"""Writes the bad-input corpus in the input form of one fuzz target, so that
the target's replay decodes each file as its table says:

- decoder: each file behind the three bytes of the output size that
  expected.txt gives it (see decoder_fuzz.cpp);
- headers and reference: the files as they are;
- huffman: every Huffman table of the files, counts then symbols;
- keyboard: nothing (its inputs are pen records, not JPEG files).

    corpus_inputs.py TARGET CORPUS OUT"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_seeds  # noqa: E402


def expected_sizes(corpus):
    """file name -> (output width, output height), from the corpus's table."""
    sizes = {}
    with open(os.path.join(corpus, "expected.txt")) as table:
        for line in table:
            if line.strip() and not line.startswith("#"):
                name, width, height = line.split()[:3]
                sizes[name] = int(width), int(height)
    return sizes


def inputs(target, corpus):
    """(name, bytes) of every input for `target`."""
    if target == "keyboard":
        return
    sizes = expected_sizes(corpus)
    for name in sorted(sizes):
        with open(os.path.join(corpus, name), "rb") as f:
            data = f.read()
        if target == "decoder":
            yield name, make_seeds.size_prefix(*sizes[name]) + data
        elif target == "huffman":
            for i, table in enumerate(make_seeds.huffman_tables(data)):
                yield f"{name}_{i}", table
        elif target in ("headers", "reference"):
            yield name, data
        else:
            raise SystemExit(f"corpus_inputs.py: no input form for the target {target!r}")


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    target, corpus, out = sys.argv[1:]
    os.makedirs(out, exist_ok=True)
    for name, data in inputs(target, corpus):
        make_seeds.write(out, name, data)


if __name__ == "__main__":
    main()
