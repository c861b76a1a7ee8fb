#!/usr/bin/env python3
"""Draw the pictures in docs/ with the kestrum tool, or check that the committed ones are current.

Each picture is the tool's --svg output for one command line, the one the README quotes beside
it. The pictures depend on the library's results and the tool's drawing alone, so a change to
either that moves them shows up here, and the committed files are refreshed by running this
script (with the tool built by the default preset):

    python3 tools/gen_pictures.py --tool build/default/kestrum            # rewrite docs/*.svg
    python3 tools/gen_pictures.py --tool build/default/kestrum --check    # fail if any differs
"""

import argparse
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent

# docs/ file, and the tool's arguments before --svg.
PICTURES = [
    ("sin-inverse.svg", ["sin(1/x)", "0.01", "1", "--method", "adaptive", "--rule", "61"]),
    ("automatic-levels.svg", ["1/sqrt(x) + (x < 1/3 ? 0 : 1)", "0", "1"]),
    ("real-line.svg", ["cos(x)/(1+x^2)", "-inf", "inf"]),
]


def draw(tool, directory):
    for name, args in PICTURES:
        done = subprocess.run([tool, *args, "--svg", str(directory / name)],
                              capture_output=True, text=True)
        # 0: the tolerance was met; 1: another status, still drawn.
        if done.returncode not in (0, 1):
            sys.exit(f"kestrum {' '.join(args)} failed: {done.stderr.strip()}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the kestrum executable")
    parser.add_argument("--check", action="store_true",
                        help="draw into a temporary directory and compare with docs/")
    options = parser.parse_args()
    docs = ROOT / "docs"
    if not options.check:
        draw(options.tool, docs)
        return
    with tempfile.TemporaryDirectory() as directory:
        fresh = pathlib.Path(directory)
        draw(options.tool, fresh)
        stale = [name for name, _ in PICTURES
                 if not (docs / name).exists()
                 or (fresh / name).read_bytes() != (docs / name).read_bytes()]
    if stale:
        sys.exit(f"docs/ pictures differ from a fresh drawing: {', '.join(stale)}; rerun "
                 "python3 tools/gen_pictures.py --tool build/default/kestrum")


if __name__ == "__main__":
    main()
