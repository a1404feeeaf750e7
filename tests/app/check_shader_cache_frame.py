#!/usr/bin/python3
"""The program's compiled-shader cache on the X display (run by the caller under Xvfb):
- a first run with an empty cache folder presents its first frame and leaves (-frames 1) with the
  code of every program it compiled in the cache folder;
- a second run with that folder compiles nothing: no cache file is added or written again;
- both first frames (-first-frame) are the same pixels, so code taken from the cache and
  programs made on first use draw what freshly compiled ones did;
- a cache file cut short or with a flipped byte is a miss: the third run rebuilds it and still
  presents the same first frame, but for the status bar, which shows the report of the damaged file.

Usage: check_shader_cache_frame.py KELVANE"""
import os
import sys
import tempfile

import numpy
from PIL import Image

from xwindows import Program, report


def cache_files(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if name.endswith(".o"):
                path = os.path.join(root, name)
                found[path] = os.stat(path).st_mtime_ns
    return found


def first_frame(kelvane, env, path, problems, label):
    program = Program([kelvane, "-frames", "1", "-first-frame", path], env=env)
    code = program.finish(timeout=240)
    if code != 0 or not os.path.exists(path):
        problems.append(f"{label}: exit code {code}, output {program.lines[-5:]}")
        return None
    if any("CPR Error" in l for l in program.lines):
        problems.append(f"{label}: errors logged: " + "; ".join(l for l in program.lines if "Error" in l))
    return numpy.asarray(Image.open(path).convert("RGBA"))


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        cache = os.path.join(folder, "cache")
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "user"), XDG_CACHE_HOME=cache,
                   XDG_DATA_DIRS=os.path.join(folder, "shared") + ":/usr/local/share:/usr/share")
        os.makedirs(os.path.join(folder, "shared"))
        os.makedirs(os.path.join(folder, "user", "Pellivar Kelvane 4"))
        with open(os.path.join(folder, "user", "Pellivar Kelvane 4", "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\n")

        cold = first_frame(kelvane, env, os.path.join(folder, "cold.png"), problems, "empty cache")
        stored = cache_files(cache)
        if len(stored) < 20:
            problems.append(f"the first run left {len(stored)} cache files")
        warm = first_frame(kelvane, env, os.path.join(folder, "warm.png"), problems, "filled cache")
        again = cache_files(cache)
        added = sorted(set(again) - set(stored))
        rewritten = sorted(p for p in stored if p in again and again[p] != stored[p])
        if added or rewritten:
            problems.append(f"the second run compiled: {len(added)} files added, {len(rewritten)} written again")
        if cold is not None and warm is not None and not numpy.array_equal(cold, warm):
            problems.append(f"the first frames differ by up to {numpy.abs(cold.astype(int) - warm.astype(int)).max()}/255")

        # A cut and a damaged file are rebuilt.
        paths = sorted(again)
        if len(paths) >= 2:
            with open(paths[0], "r+b") as f:
                f.truncate(os.path.getsize(paths[0]) - 5)
            with open(paths[1], "r+b") as f:
                f.seek(40)
                byte = f.read(1)
                f.seek(40)
                f.write(bytes([byte[0] ^ 0x01]))
            damaged = {p: os.path.getsize(p) for p in paths[:2]}
            repaired = first_frame(kelvane, env, os.path.join(folder, "repaired.png"), problems, "damaged files")
            after = cache_files(cache)
            for path in paths[:2]:
                if after.get(path) == again[path]:
                    problems.append(f"{os.path.basename(path)} was not rebuilt")
            if os.path.getsize(paths[0]) == damaged[paths[0]]:
                problems.append("the cut file keeps its length")
            # The status bar (the bottom 30 rows) reports the damaged file.
            if repaired is not None and cold is not None and not numpy.array_equal(cold[:-30], repaired[:-30]):
                problems.append("the first frame after rebuilding damaged files differs")
    return report(problems, "shader cache frame")


if __name__ == "__main__":
    sys.exit(main())
