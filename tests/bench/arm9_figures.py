#!/usr/bin/env python3
"""The decoder's ARM9 figures: code size and the stack of one call.

Compiles source/jpeg.cpp with Debian's arm-none-eabi-g++ for the ARM946E-S
at -O2, once in ARM and once in Thumb mode, and prints for each entry
(JPEG_DecompressImage, which the program links, then the view, the facts
reader and the view through a reader)
  - the text and rodata that a program calling only that entry links
    (-ffunction-sections, then ld --gc-sections from the entry),
    and the whole object's beside them,
  - the largest stack use of one call: the frames that -fstack-usage
    reports, summed along the deepest chain of the call graph that
    -fcallgraph-info writes, printed with that chain.

  tests/bench/arm9_figures.py [SOURCE_DIR]
"""
import os
import re
import subprocess
import sys
import tempfile

# Per entry: the code targets by mode and the stack target, in bytes (None: no target).
ENTRIES = [("JPEG_DecompressImage", {"ARM": 12 * 1024, "Thumb": 8 * 1024}, 6 * 1024),
           ("JPEG_DecodeView", {}, 8 * 1024),
           ("JPEG_ReadInfo", {}, None),
           ("JPEG_Stream_DecodeView", {}, 8 * 1024)]

FLAGS = ["-mcpu=arm946e-s", "-O2", "-std=c++17", "-ffreestanding", "-fno-exceptions", "-fno-rtti",
         "-fno-threadsafe-statics", "-fno-use-cxa-atexit", "-ffunction-sections", "-fdata-sections",
         "-fstack-usage", "-fcallgraph-info=su"]
MODES = [("ARM", ["-marm"]), ("Thumb", ["-mthumb"])]


def compile_decoder(source_dir, mode_flags, out_dir):
    obj = os.path.join(out_dir, "jpeg.o")
    subprocess.run(["arm-none-eabi-g++", *FLAGS, *mode_flags, "-I", os.path.join(source_dir, "source"),
                    "-c", os.path.join(source_dir, "source", "jpeg.cpp"), "-o", obj],
                   check=True, cwd=out_dir)
    return obj


def linked_sizes(obj, entry, out_dir):
    """Bytes of text and rodata that a link from `entry` keeps, with --gc-sections."""
    symbols = subprocess.run(["arm-none-eabi-nm", obj], check=True, capture_output=True, text=True).stdout
    mangled = [fields[2] for fields in (line.split() for line in symbols.splitlines())
               if len(fields) == 3 and fields[1] == "T" and re.match(r"_Z\d+" + entry + r"P", fields[2])]
    elf = os.path.join(out_dir, entry + ".elf")
    subprocess.run(["arm-none-eabi-ld", "--gc-sections", "-e", mangled[0], "-o", elf, obj], check=True)
    return section_sizes(elf)


def section_sizes(path):
    """Bytes of text, rodata and writable data of an object or image, from arm-none-eabi-size -A."""
    out = subprocess.run(["arm-none-eabi-size", "-A", path], check=True, capture_output=True, text=True).stdout
    sizes = {"text": 0, "rodata": 0, "data": 0}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2 or not fields[1].isdigit():
            continue
        name, size = fields[0], int(fields[1])
        for kind in sizes:
            if name == "." + kind or name.startswith("." + kind + "."):
                sizes[kind] += size
        if name == ".bss" or name.startswith(".bss."):
            sizes["data"] += size
    return sizes


NODE = re.compile(r'node: \{ title: "([^"]+)" label: "([^"]*)"')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
FRAME = re.compile(r"(\d+) bytes \(([^)]*)\)")


def read_call_graph(ci_path):
    """Nodes as {name: (readable name, frame bytes or None, qualifier)}, edges as {name: {callee}}."""
    nodes, edges = {}, {}
    with open(ci_path) as ci:
        for line in ci:
            node = NODE.search(line)
            if node:
                name, label = node.groups()
                readable = label.split("\\n")[0]
                frame = FRAME.search(label)
                nodes[name] = (readable, int(frame.group(1)) if frame else None, frame.group(2) if frame else "")
                continue
            edge = EDGE.search(line)
            if edge:
                edges.setdefault(edge.group(1), set()).add(edge.group(2))
    return nodes, edges


def deepest_chain(nodes, edges, root):
    """(bytes, chain) of the costliest path from root; raises on recursion."""
    best = {}

    def visit(name, path):
        if name in path:
            raise ValueError("recursion: " + " -> ".join(nodes[n][0] for n in path + [name]))
        if name in best:
            return best[name]
        frame = nodes.get(name, (name, None, ""))[1] or 0
        deepest = (0, [])
        for callee in sorted(edges.get(name, ())):
            below = visit(callee, path + [name])
            if below[0] > deepest[0] or (below[0] == deepest[0] and len(below[1]) > len(deepest[1])):
                deepest = below
        best[name] = (frame + deepest[0], [name] + deepest[1])
        return best[name]

    return visit(root, [])


def short_name(readable):
    """'int JPEG_Decoder_ReadImage(JPEG_Decoder*, ...)' -> 'JPEG_Decoder_ReadImage'."""
    before_arguments = readable.split("(")[0]
    return before_arguments.split()[-1] if before_arguments.split() else readable


def report(mode, entry, code_targets, stack_target, sizes, nodes, edges):
    code = sizes["text"] + sizes["rodata"]
    code_target = code_targets.get(mode)
    if code_target:
        target = f"target <= {code_target}: {'met' if code <= code_target else 'NOT met'}"
    else:
        target = "no target"
    print(f"  {mode:5} {entry} code: {code} bytes = text {sizes['text']} + rodata {sizes['rodata']} ({target})"
          + (f"; also {sizes['data']} bytes of data/bss" if sizes["data"] else ""))
    roots = [name for name, node in nodes.items() if short_name(node[0]) == entry]
    if not roots:
        print(f"  {mode:5} stack: no {entry} in the call graph")
        return
    try:
        total, chain = deepest_chain(nodes, edges, roots[0])
    except ValueError as recursion:
        print(f"  {mode:5} stack: unbounded, {recursion}")
        return
    steps = []
    for name in chain:
        readable, frame, qualifier = nodes.get(name, (name, None, ""))
        if frame is None:
            steps.append(f"{short_name(readable)} (outside the decoder, not counted)")
        else:
            steps.append(f"{short_name(readable)} {frame}" + ("" if qualifier == "static" else f" ({qualifier})"))
    verdict = f"target <= {stack_target}: {'met' if total <= stack_target else 'NOT met'}" if stack_target \
        else "no target"
    print(f"  {mode:5} stack: {total} bytes for one {entry} call ({verdict})")
    print(f"        deepest chain: {' -> '.join(steps)}")
    dynamic = sorted(short_name(readable) for readable, frame, qualifier in nodes.values()
                     if frame is not None and qualifier != "static")
    if dynamic:
        print(f"        frames that are not static: {', '.join(dynamic)}")
    if any("indirect" in name for name in nodes):
        print("        the graph holds indirect calls, which the sum cannot follow")


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    print("ARM9 (arm-none-eabi-g++ -mcpu=arm946e-s -O2 -ffreestanding -fno-exceptions -fno-rtti):")
    for mode, mode_flags in MODES:
        with tempfile.TemporaryDirectory() as out_dir:
            try:
                obj = compile_decoder(os.path.abspath(source_dir), mode_flags, out_dir)
            except subprocess.CalledProcessError:
                print(f"  {mode:5}: source/jpeg.cpp does not compile for the ARM9")
                continue
            nodes, edges = read_call_graph(os.path.join(out_dir, "jpeg.ci"))
            whole = section_sizes(obj)
            print(f"  {mode:5} whole object: {whole['text'] + whole['rodata']} bytes = text {whole['text']} + "
                  f"rodata {whole['rodata']}")
            for entry, code_targets, stack_target in ENTRIES:
                report(mode, entry, code_targets, stack_target, linked_sizes(obj, entry, out_dir), nodes, edges)


if __name__ == "__main__":
    main()
