#!/usr/bin/env python3
"""The ARM9 speed figures from the emulator, with their targets.

Runs in DeSmuME's libretro core, in its interpreter with advanced timing:
  - quorlen-decoder-bench.nds, the decoder alone in ARM and in Thumb state
    with its code, tables and stack in main RAM, and prints its cycles per
    pixel per picture and their mean;
  - quorlen-bench.nds, the program's own placement (the decoder's hot code in
    ITCM, stack in DTCM), and prints its title decode time, and the times and
    coefficient memory of progressive twins of the title at 1/1 and of the
    1024x768 photograph at 1/4 and 1/8, in the interpreter and with the JIT;
  - quorlen-large-photo-bench.nds, a 4000x3000 photograph read through a
    reader of 512 bytes a call at 1/8, and prints its size, its bits per
    pixel, the time in both, the memory the decode took, and whether its
    pixels are quorlen-jpeg's.

  tests/bench/rom_figures.py QUORLEN_ROM ROM_DIR QUORLEN_JPEG
"""
import os
import re
import subprocess
import sys
import tempfile

TARGET_MEAN = {"ARM": 65, "Thumb": 118}  # cycles per pixel
TARGET_TITLE_MS = 40  # in the interpreter
VIEW_STACK_BUDGET = 8 * 1024  # bytes: the view's share of the DS's 15.6 KB DTCM stack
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


def timed_console(quorlen_rom, rom, *options):
    """quorlen-bench.nds's console up to its last line, or as far as it got."""
    run = subprocess.run([quorlen_rom, *options, "--frames", "1200", "--until", "pixels prog title", "--text", rom],
                         capture_output=True, text=True)
    return run.stdout.splitlines()


def line_figure(lines, pattern):
    """The first number that pattern's group captures in the lines, or None."""
    for line in lines:
        found = re.search(pattern, line)
        if found:
            return int(found.group(1))
    return None


def title_ms(lines):
    micros = line_figure(lines, r"^decode (\d+) us")
    return micros / 1000 if micros is not None else None


def print_title(quorlen_rom, rom_dir):
    rom = f"{rom_dir}/quorlen-bench.nds"
    interpreted_lines, jit_lines = timed_console(quorlen_rom, rom, "--interpreter"), timed_console(quorlen_rom, rom)
    interpreted, jit = title_ms(interpreted_lines), title_ms(jit_lines)
    print("The program's title decode (quorlen-bench.nds: decoder code in ITCM, stack in DTCM):")
    if interpreted is None:
        print("  interpreter: no decode time on the ROM's console")
    else:
        print(f"  interpreter {interpreted:.1f} ms (target <= {TARGET_TITLE_MS} ms: "
              f"{verdict(interpreted, TARGET_TITLE_MS)})")
    print(f"  JIT {jit:.1f} ms (fixed cycles per instruction; no target)" if jit is not None
          else "  JIT: no decode time on the ROM's console")
    print("Progressive twins (jpegtran -progressive of the title and of the 1024x768 photograph, the same\n"
          "coefficients) through the view in the same ROM, with the coefficient memory each needs lent from\n"
          "a static buffer in main RAM; 'baseline' is the baseline file's decode, and its pixels:")
    for label, name, baseline in (("prog title", "title 256x192 at 1/1", "decode"),
                                  ("prog 1/4", "photo 1024x768 at 1/4", "view 1/4"),
                                  ("prog 1/8", "photo 1024x768 at 1/8", "view 1/8")):
        escaped = re.escape(label)
        times = [line_figure(lines, rf"^{escaped} (\d+) us") for lines in (interpreted_lines, jit_lines)]
        if times[0] is None or times[1] is None:
            refusal = next((line for line in interpreted_lines + jit_lines if line.startswith(label)), "nothing")
            print(f"  {name}: no time on the ROM's console ({refusal.strip()})")
            continue
        baselines = [line_figure(lines, rf"^{re.escape(baseline)} (\d+) us") for lines in (interpreted_lines, jit_lines)]
        memory = line_figure(interpreted_lines, rf"^need {escaped} (\d+) B")
        pixels = next((line.split()[-1] for line in interpreted_lines if line.startswith(f"pixels {label} ")), "?")
        ratio = f" ({times[0] / baselines[0]:.2f}x baseline)" if baselines[0] else ""
        print(f"  {name + ':':23} interpreter {times[0] / 1000:6.1f} ms{ratio}, JIT {times[1] / 1000:6.1f} ms, "
              f"{memory} bytes, pixels " + ("same" if pixels == "same" else f"DIFFER ({pixels})"))
    print(f"  ({EMULATOR})")


def large_photo_figures(quorlen_rom, rom, *options):
    """{key: the rest of its line} of the large-photo bench's console, up to "done"."""
    lines = console(quorlen_rom, rom, *options, "--frames", "20000", "--until", "done")
    figures = {}
    for line in lines:
        key, _, rest = line.strip().partition(" ")
        if key:
            figures.setdefault(key, rest)
    return figures, lines


def fingerprint(path):
    """FNV-1a over a file's bytes, as the bench ROMs hash their output's pixels."""
    hash_value = 2166136261
    with open(path, "rb") as raw:
        for byte in raw.read():
            hash_value = ((hash_value ^ byte) * 16777619) & 0xFFFFFFFF
    return f"{hash_value:x}"


def host_fingerprint(quorlen_jpeg, photo, window):
    """The host decoder's output for the ROM's window ("X,Y WxH 1/N"), hashed, or why there is none."""
    origin, size, scale = window.split()
    with tempfile.TemporaryDirectory() as work:
        raw = os.path.join(work, "window.bin")
        run = subprocess.run([quorlen_jpeg, photo, os.path.join(work, "window.png"), "--scale", scale,
                              "--window", origin, "--size", size, "--raw", raw], capture_output=True, text=True)
        if run.returncode != 0:
            return f"quorlen-jpeg failed: {run.stderr.strip()}"
        return fingerprint(raw)


def micros(text):
    """The microseconds of a "N us ..." figure, or None."""
    found = re.match(r"(\d+) us", text or "")
    return int(found.group(1)) if found else None


def print_large_photo(quorlen_rom, rom_dir, quorlen_jpeg):
    rom = f"{rom_dir}/quorlen-large-photo-bench.nds"
    figures, lines = large_photo_figures(quorlen_rom, rom, "--interpreter")
    print("A camera's photograph through a reader (quorlen-large-photo-bench.nds: the file in main RAM, read\n"
          "512 bytes a call as a flash card's sectors are; the decoder's hot code in ITCM, stack in DTCM),\n"
          "at 1/8 through a 256x192 window at its bottom right, so that every MCU row is read:")
    if micros(figures.get("reader")) is None or micros(figures.get("in-memory")) is None:
        print("  no times on the ROM's console:\n    " + "\n    ".join(line for line in lines if line.strip()))
        return
    jit, _ = large_photo_figures(quorlen_rom, rom)
    print(f"  picture {figures['picture']}, {figures['file']}, {figures['bits/pixel']} bits per pixel "
          "(4:2:0, quality 90)")
    for way, name in (("reader", "through the reader"), ("in-memory", "from the block in memory")):
        interpreted, jitted = micros(figures[way]), micros(jit.get(way))
        print(f"  {name + ':':26} interpreter {interpreted / 1000:7.1f} ms, JIT " +
              (f"{jitted / 1000:7.1f} ms" if jitted is not None else "no time"))
    ratio = micros(figures["reader"]) / micros(figures["in-memory"])
    print(f"  the reader's way takes {ratio:.3f} times the in-memory way's time (interpreter); "
          f"{figures['reads'].split()[0]} reader calls")
    stack, memory_stack = (int(figure) for figure in figures["stack"].split())
    print(f"  memory through the reader {figures['memory']} bytes: buffer {figures['buffer']}, stream record "
          f"{figures['record']}, deepest stack {stack} (budget <= {VIEW_STACK_BUDGET}: "
          f"{verdict(stack, VIEW_STACK_BUDGET)})")
    print(f"  deepest stack in memory {memory_stack} (budget <= {VIEW_STACK_BUDGET}: "
          f"{verdict(memory_stack, VIEW_STACK_BUDGET)})")
    used, _, limit = figures["image"].partition(" of ")
    print(f"  main RAM: the image, photograph included, takes {used} of the {limit} bytes that the linker\n"
          "  script gives it")
    host = host_fingerprint(quorlen_jpeg, f"{rom_dir}/large-photo.jpg", figures["window"])
    for way in ("reader", "in-memory"):
        rom_print = figures[way].split()[-1]
        print(f"  pixels {way}: " + ("as quorlen-jpeg decodes them" if rom_print == host else
                                     f"DIFFER from quorlen-jpeg's (ROM {rom_print}, host {host})"))
    print(f"  ({EMULATOR})")


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: rom_figures.py QUORLEN_ROM ROM_DIR QUORLEN_JPEG")
    quorlen_rom, rom_dir, quorlen_jpeg = sys.argv[1:]
    try:
        print_decoder_bench(quorlen_rom, rom_dir)
        print_title(quorlen_rom, rom_dir)
        print_large_photo(quorlen_rom, rom_dir, quorlen_jpeg)
    except RuntimeError as failure:
        sys.exit(f"rom_figures.py: {failure}")


if __name__ == "__main__":
    main()
