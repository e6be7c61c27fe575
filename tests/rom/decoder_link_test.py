#!/usr/bin/env python3
"""The keyboard ROM links the whole-file decoder and nothing else of jpeg.cpp.

Every symbol of the decoder's object that quorlen.nds's ARM9 image (and the
cached one's) holds must be one that a link of that object from
JPEG_DecompressImage and JPEG_Decoder_DecompressImage alone keeps
(ld --gc-sections): the view, the facts reader and anything only they use
stay out of the program. And all of that code runs from the ITCM, between
the image's __itcm_start and __itcm_end. The cross build names the files in
keyboard-decoder-link.txt.

  tests/rom/decoder_link_test.py ROM_DIR [WHY_THE_ROM_IS_MISSING]
Exit status 77 (a skip) when the ROM is not built, with the reason.
"""
import os
import re
import subprocess
import sys
import tempfile

SKIPPED = 77
WHOLE_FILE_ENTRIES = ("JPEG_DecompressImage", "JPEG_Decoder_DecompressImage")


def defined_symbols(nm, path):
    """(type letter, address) by name of what `path` defines, without the ARM
    mapping symbols ($a, $d, $t)."""
    out = subprocess.run([nm, "--defined-only", path], check=True, capture_output=True, text=True).stdout
    return {fields[2]: (fields[1], int(fields[0], 16)) for fields in (line.split() for line in out.splitlines())
            if len(fields) == 3 and not fields[2].startswith("$")}


def code(symbols):
    """The names of the functions among `symbols`."""
    return {name for name, (kind, _) in symbols.items() if kind in "tT"}


def mangled(symbols, entry):
    """The C++ name of a decoder entry, whatever its signature."""
    names = [name for name in symbols if re.fullmatch(r"_Z\d+" + entry + r"P.*", name)]
    if len(names) != 1:
        sys.exit(f"decoder_link_test: the decoder's object defines {len(names)} {entry}")
    return names[0]


def readable(names):
    """The names demangled, one a line."""
    try:
        out = subprocess.run(["c++filt"], input="\n".join(sorted(names)), check=True, capture_output=True,
                             text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        out = "\n".join(sorted(names))
    return "\n".join("  " + line for line in out.splitlines())


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: decoder_link_test.py ROM_DIR [WHY_THE_ROM_IS_MISSING]")
    if len(sys.argv) == 3 and sys.argv[2]:
        print(f"skipped: {sys.argv[2]}")
        return SKIPPED
    facts = {}
    with open(os.path.join(sys.argv[1], "keyboard-decoder-link.txt")) as listing:
        for line in listing:
            key, _, path = line.rstrip("\n").partition(" ")
            facts.setdefault(key, []).append(path)
    nm, ld, decoder = facts["nm"][0], facts["ld"][0], facts["decoder"][0]

    decoder_symbols = defined_symbols(nm, decoder)
    roots = [mangled(decoder_symbols, entry) for entry in WHOLE_FILE_ENTRIES]
    with tempfile.TemporaryDirectory() as work:
        whole_file = os.path.join(work, "whole-file.elf")
        subprocess.run([ld, "--gc-sections", "-e", roots[0], *(f"--undefined={root}" for root in roots[1:]),
                        "-o", whole_file, decoder], check=True)
        allowed = set(defined_symbols(nm, whole_file))

    failed = False
    for image in facts["image"]:
        symbols = defined_symbols(nm, image)
        linked = symbols.keys() & decoder_symbols.keys()
        if roots[0] not in linked:
            print(f"{image}: JPEG_DecompressImage is not linked: the check would prove nothing")
            failed = True
        extra = linked - allowed
        if extra:
            print(f"{image} links decoder code that JPEG_DecompressImage does not need:\n{readable(extra)}")
            failed = True
        itcm = range(symbols["__itcm_start"][1], symbols["__itcm_end"][1])
        outside = {name for name in linked & code(decoder_symbols) if symbols[name][1] not in itcm}
        if outside:
            print(f"{image} runs decoder code from outside the ITCM:\n{readable(outside)}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
