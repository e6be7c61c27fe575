#!/usr/bin/env python3
"""Writes the bad-input corpus in the input form of one fuzz target, so that
the target's replay decodes each file as its table says:

- decoder: each file behind the three bytes of the output size that
  expected.txt gives it (see decoder_fuzz.cpp);
- headers and reference: the files as they are;
- huffman: every Huffman table of the files, counts then symbols;
- view: each file behind the view record of its output at full size, and
  each file of view.txt behind its own view record (see view_fuzz.cpp);
- stream: the files of expected.txt behind a reading record of 1-byte
  chunks into a 7-byte buffer, the facts first (see stream_fuzz.cpp);
- info: the files of all four tables as they are;
- progressive: each file of progressive.txt behind the byte of its scale and
  memory (see progressive_fuzz.cpp);
- keyboard: nothing (its inputs are pen records, not JPEG files).

    corpus_inputs.py TARGET CORPUS OUT"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_seeds  # noqa: E402


def rows(corpus, table):
    """The fields of each row of one of the corpus's tables."""
    with open(os.path.join(corpus, table)) as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def read(corpus, name):
    with open(os.path.join(corpus, name), "rb") as f:
        return f.read()


def expected_sizes(corpus):
    """file name -> (output width, output height), from expected.txt."""
    return {name: (int(width), int(height)) for name, width, height, *_ in rows(corpus, "expected.txt")}


def view_inputs(corpus):
    for name, (width, height) in expected_sizes(corpus).items():
        yield name, make_seeds.view_prefix(width, height) + read(corpus, name)
    for name, output, pitch, width, height, scale, x, y, *_ in rows(corpus, "view.txt"):
        prefix = make_seeds.view_prefix(int(width), int(height), int(pitch), int(scale), int(x), int(y),
                                        output == "null")
        yield name, prefix + read(corpus, name)


def inputs(target, corpus):
    """(name, bytes) of every input for `target`."""
    if target == "keyboard":
        return
    if target == "view":
        yield from view_inputs(corpus)
        return
    if target == "stream":
        for name in sorted(expected_sizes(corpus)):
            yield name, make_seeds.stream_prefix(1, True, buffer=7, chunks=(1, 2, 3, 1)) + read(corpus, name)
        return
    if target == "progressive":
        for name, scale, memory, *_ in rows(corpus, "progressive.txt"):
            yield name, make_seeds.progressive_prefix(int(scale), memory == "short") + read(corpus, name)
        return
    if target == "info":
        for table in ("expected.txt", "view.txt", "progressive.txt", "info.txt"):
            for name, *_ in rows(corpus, table):
                yield name, read(corpus, name)
        return
    sizes = expected_sizes(corpus)
    for name in sorted(sizes):
        data = read(corpus, name)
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
