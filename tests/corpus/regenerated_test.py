#!/usr/bin/env python3
"""The committed bad-input corpus and fuzz seeds are what their scripts write:
a change to a script that was not rerun, or a file edited, added or removed
by hand, fails here. Each script writes into a temporary folder, which must
hold the same files, byte for byte, as the committed one (apart from the
script itself)."""
import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# (script, the folder it writes)
CORPORA = [("tests/corpus/bad/make_corpus.py", "tests/corpus/bad"),
           ("tests/fuzz/make_seeds.py", "tests/fuzz/seeds")]


def files_below(folder, leave_out=()):
    """Paths of every file below `folder`, relative to it."""
    found = set()
    for top, dirs, files in os.walk(folder):
        dirs[:] = [d for d in dirs if d != "__pycache__"]
        found.update(os.path.relpath(os.path.join(top, f), folder) for f in files)
    return found - set(leave_out)


def stale_files(script, committed):
    """What differs between `committed` and a fresh run of `script`."""
    with tempfile.TemporaryDirectory() as fresh:
        subprocess.run([sys.executable, "-B", os.path.join(ROOT, script), "--out", fresh], check=True,
                       stdout=subprocess.DEVNULL)
        made = files_below(fresh)
        kept = files_below(os.path.join(ROOT, committed), [os.path.relpath(script, committed)])
        differ = {f for f in made & kept
                  if not filecmp.cmp(os.path.join(fresh, f), os.path.join(ROOT, committed, f), shallow=False)}
    return ([f"{committed}/{f} differs" for f in sorted(differ)] +
            [f"{committed}/{f} is missing" for f in sorted(made - kept)] +
            [f"{committed}/{f} is not written by the script" for f in sorted(kept - made)])


def main():
    failed = False
    for script, committed in CORPORA:
        stale = stale_files(script, committed)
        if stale:
            failed = True
            print(f"{committed} is not what {script} writes (run it):\n  " + "\n  ".join(stale), file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
