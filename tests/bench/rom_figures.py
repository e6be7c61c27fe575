#!/usr/bin/env python3
"""The ARM9 speed figures from the emulator, with their targets.

Runs in DeSmuME's libretro core, in its interpreter with advanced timing:
  - quorlen-decoder-bench.nds, the decoder alone in ARM and in Thumb state
    with its code, tables and stack in main RAM, and prints its cycles per
    pixel per picture and their mean;
  - quorlen-bench.nds, the program's own placement (decoder code in ITCM,
    stack in DTCM), and prints its title decode time, in the interpreter and
    with the JIT.

  tests/bench/rom_figures.py QUORLEN_ROM ROM_DIR
"""
import re
import subprocess
import sys

TARGET_MEAN = {"ARM": 65, "Thumb": 118}  # cycles per pixel
TARGET_TITLE_MS = 40  # in the interpreter
FIGURES_COLUMN = 11  # where the decoder bench's rows put their figures, after the name
EMULATOR = ("the core times main RAM as if the caches were on, charges each instruction the larger of\n"
            "  its fetch and its execution, and models no interlocks")


def console(quorlen_rom, rom, *options):
    """The upper screen's console text after the run, as lines."""
    run = subprocess.run([quorlen_rom, *options, "--text", rom], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{rom}: {run.stderr.strip() or 'quorlen-rom failed'}")
    return run.stdout.splitlines()


def verdict(value, target):
    return "met" if value <= target else "NOT met"


def decoder_rows(lines):
    """{name: (ARM, Thumb, output)} of the decoder bench's rows; figures are text ('fails' too)."""
    rows = {}
    for line in lines:
        name, figures = line[:FIGURES_COLUMN].strip(), line[FIGURES_COLUMN:].split()
        if name and len(figures) >= 2 and re.fullmatch(r"[0-9.]+|fails", figures[0]):
            rows[name] = (figures[0], figures[1], figures[2] if len(figures) > 2 else "")
    return rows


def print_decoder_bench(quorlen_rom, rom_dir):
    lines = console(quorlen_rom, f"{rom_dir}/quorlen-decoder-bench.nds", "--interpreter", "--frames", "6000",
                    "--until", "done")
    rows = decoder_rows(lines)
    mean_name = next((name for name in rows if name.startswith("mean of")), None)
    print("The decoder alone on the ARM9 (quorlen-decoder-bench.nds: source/jpeg.cpp compiled alone at\n"
          "-mcpu=arm946e-s -O2, code, tables and stack in main RAM, pixels into video memory), in DeSmuME's\n"
          "interpreter with advanced timing; cycles per pixel at 67.03 MHz:")
    print(f"  {'picture':12} {'ARM':>7} {'Thumb':>7}")
    for name, (arm, thumb, output) in rows.items():
        if name == "stack":
            continue
        # The mean's row has no output; a picture's is a fingerprint, or "differ".
        note = "" if name == mean_name or re.fullmatch(r"[0-9a-f]+", output) else f"  (pixels: {output or '?'})"
        print(f"  {name:12} {arm:>7} {thumb:>7}{note}")
        if name == mean_name:
            print("  not in the mean:")
    if mean_name is None:
        print("  no mean on the ROM's console:\n    " + "\n    ".join(lines))
        return
    for mode, figure in zip(("ARM", "Thumb"), rows[mean_name][:2]):
        value = float(figure) if re.fullmatch(r"[0-9.]+", figure) else float("inf")
        print(f"  mean {mode:5} {figure:>6} cycles per pixel (target <= {TARGET_MEAN[mode]}: "
              f"{verdict(value, TARGET_MEAN[mode])})")
    if "stack" in rows:
        print(f"  deepest stack written: ARM {rows['stack'][0]} bytes, Thumb {rows['stack'][1]} bytes")
    print(f"  ({EMULATOR})")


def title_ms(quorlen_rom, rom, *options):
    for line in console(quorlen_rom, rom, *options, "--frames", "120"):
        found = re.search(r"decode (\d+) us", line)
        if found:
            return int(found.group(1)) / 1000
    return None


def print_title(quorlen_rom, rom_dir):
    rom = f"{rom_dir}/quorlen-bench.nds"
    interpreted, jit = title_ms(quorlen_rom, rom, "--interpreter"), title_ms(quorlen_rom, rom)
    print("The program's title decode (quorlen-bench.nds: decoder code in ITCM, stack in DTCM):")
    if interpreted is None:
        print("  interpreter: no decode time on the ROM's console")
    else:
        print(f"  interpreter {interpreted:.1f} ms (target <= {TARGET_TITLE_MS} ms: "
              f"{verdict(interpreted, TARGET_TITLE_MS)})")
    print(f"  JIT {jit:.1f} ms (fixed cycles per instruction; no target)" if jit is not None
          else "  JIT: no decode time on the ROM's console")
    print(f"  ({EMULATOR})")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: rom_figures.py QUORLEN_ROM ROM_DIR")
    quorlen_rom, rom_dir = sys.argv[1:]
    try:
        print_decoder_bench(quorlen_rom, rom_dir)
        print_title(quorlen_rom, rom_dir)
    except RuntimeError as failure:
        sys.exit(f"rom_figures.py: {failure}")


if __name__ == "__main__":
    main()
