#!/usr/bin/env python3
"""Where a callgrind run spent its instructions in one source file.

At -O2 most of the decoder is inlined into a few functions, so callgrind's own
per-function figures say little. This reads the per-line self costs (a run
made with --compress-pos=no --compress-strings=no), gives each line of the
source file to the function whose definition holds it, and prints the cost
per source function and the hottest lines.

  tests/bench/hot_lines.py CALLGRIND_OUT SOURCE_FILE PIXELS [LINES]
"""
import os
import re
import sys

# A definition starts in column 0 with its return type (after any attribute)
# and names a JPEG_ function.
DEFINITION = re.compile(r"^(?![\s}#/])(?:__attribute__\(\([^)]*\)\)\s*)?[^;(]*?\b(JPEG_\w+)\(")


def line_costs(callgrind_out):
    """{(file, line): self instructions} from an uncompressed callgrind file."""
    costs = {}
    file_now = function_file = None
    skip_call_cost = False
    with open(callgrind_out) as out:
        for text in out:
            if text.startswith("fl="):
                function_file = file_now = text[3:].strip()
            elif text.startswith(("fi=", "fe=")):
                file_now = text[3:].strip()
            elif text.startswith("fn="):
                file_now = function_file
            elif text.startswith("calls="):
                skip_call_cost = True  # the next cost line is the callee's, inclusive
            elif text[:1].isdigit():
                if skip_call_cost:
                    skip_call_cost = False
                    continue
                fields = text.split()
                if len(fields) >= 2:
                    key = (file_now, int(fields[0]))
                    costs[key] = costs.get(key, 0) + int(fields[1])
    return costs


def enclosing_functions(source_lines):
    """For each line number (1-based), the JPEG_ function defined at or above it."""
    owner, current = {}, "(file scope)"
    for number, text in enumerate(source_lines, 1):
        definition = DEFINITION.match(text)
        if definition:
            current = definition.group(1)
        owner[number] = current
    return owner


def main():
    callgrind_out, source_path, pixels = sys.argv[1], sys.argv[2], int(sys.argv[3])
    shown = int(sys.argv[4]) if len(sys.argv) > 4 else 15
    with open(source_path) as source:
        source_lines = source.read().splitlines()
    wanted = os.path.basename(source_path)
    costs = {line: cost for (file, line), cost in line_costs(callgrind_out).items()
             if file and os.path.basename(file) == wanted}
    total = sum(costs.values())
    if total == 0:
        print("  no instructions counted in", source_path)
        return
    owner = enclosing_functions(source_lines)
    by_function = {}
    for line, cost in costs.items():
        name = owner.get(line, "(file scope)")
        by_function[name] = by_function.get(name, 0) + cost

    print(f"  by source function, inlined code counted where it is written ({total} instructions in the file):")
    for name, cost in sorted(by_function.items(), key=lambda item: -item[1]):
        print(f"    {name:28} {cost:10d}  {100 * cost / total:5.1f}%  {cost / pixels:6.1f} per pixel")
    print(f"  the {shown} hottest lines:")
    for line, cost in sorted(costs.items(), key=lambda item: -item[1])[:shown]:
        text = source_lines[line - 1].strip() if 0 < line <= len(source_lines) else ""
        print(f"    {line:5d} {cost:10d}  {100 * cost / total:5.1f}%  {text[:80]}")


if __name__ == "__main__":
    main()
