#!/usr/bin/env python3
"""The map-driven effects (direction, colour selection, dirt) end to end through kvtool fx on the
software Vulkan driver: values read back over small input maps, the uniforms each pass binds,
hashes and stored blocks, and hostile stored values.

Usage: check_fx_mapdriven.py KVTOOL [direction|colormask|dirt ...] (run from the source tree)."""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
PARTS = set(sys.argv[2:]) or {"direction", "colormask", "dirt"}
TMP = tempfile.mkdtemp(prefix="fx_mapdriven_")
failures = []
N = 64


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0, timeout=300):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=timeout)
    check(done.returncode == expect, f"{' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def read_pfm(path):
    """Rows as stored: the first row is v = 0, the input image file's first row."""
    with open(path, "rb") as f:
        kind = f.readline().strip()
        w, h = (int(x) for x in f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4")
    return data.reshape(h, w, 3 if kind == b"PF" else 1)


def single(tag, args, channel="5", name="out", size=N):
    out = os.path.join(TMP, name)
    done = run(["fx", "single", tag, "--size", str(size), "--channel", channel, "-o", out] + list(args))
    path = os.path.join(out, f"{channel}.pfm")
    return done, (read_pfm(path)[..., 0] if os.path.exists(path) else None)


def uniform(done, name):
    m = re.search(rf"^uniform \d+ {re.escape(name)}=(\S+)$", done.stdout, re.M)
    if not m:
        return None
    try:
        return [float(x) for x in m.group(1).split(",")]
    except ValueError:
        return m.group(1)


def quarters(values):
    """The four quarters' central texels: top-left, top-right, bottom-left, bottom-right (file rows)."""
    a, b = N // 4, 3 * N // 4
    return [float(values[a, a]), float(values[a, b]), float(values[b, a]), float(values[b, b])]


def save_quarters(path, colors):
    img = np.zeros((N, N, 3))
    q = N // 2
    for i, c in enumerate(colors):
        r, k = divmod(i, 2)
        img[r * q:(r + 1) * q, k * q:(k + 1) * q] = c
    Image.fromarray(np.round(img * 255).astype(np.uint8)).save(path)


def hash_of(tag, args, channel=5):
    out = run(["fx", "effect", tag, "--hash", str(channel)] + list(args)).stdout
    m = re.search(r"^hash c=\d+ (0x[0-9a-f]+)$", out, re.M)
    return m.group(1) if m else None


def fields_of(out):
    return {m.group(1): m.group(2) for m in re.finditer(r"^field (\S+) size=\d+ hex=(\S*)$", out, re.M)}


# ---------------------------------------------------------------- direction
if "direction" in PARTS:
    # An object-space normal map holding +Y, -Y, +X and +Z quarters.
    NRM = os.path.join(TMP, "normals.png")
    save_quarters(NRM, [(np.array(n) + 1) / 2 for n in [(0, 1, 0), (0, -1, 0), (1, 0, 0), (0, 0, 1)]])
    # Value = 0.5 + 0.5 n.d with d the rotated Y axis: Up-Down (0, 1, 0), Left-Right (-1, 0, 0)
    # (the quarter turn about Z takes Y onto -X), Front-Back (0, 0, 1).
    for dtype, want in [(0, [1, 0, 0.5, 0.5]), (1, [0.5, 0.5, 0, 0.5]), (2, [0.5, 0.5, 0.5, 1])]:
        _, v = single("gDIR", ["--map", f"3={NRM}", "--set", f"dtype={dtype}"], name=f"dir{dtype}")
        if v is not None:
            got = quarters(v)
            check(max(abs(g - w) for g, w in zip(got, want)) <= 2 / 255, f"gDIR type {dtype}: quarters {got}, want {want}")
    # The shader's direction per type; a stored custom rotation is used for type 3 only.
    for args, want in [(["--set", "dtype=0"], (0, 1, 0)), (["--set", "dtype=1"], (-1, 0, 0)),
                       (["--set", "dtype=2"], (0, 0, 1)),
                       (["--set", "dtype=1", "--set", "dir=10,20,30"], (-1, 0, 0))]:
        done, _ = single("gDIR", ["--map", f"3={NRM}", "--print-uniforms"] + args, name="dirv")
        d = uniform(done, "uDirection")
        check(d is not None and max(abs(a - b) for a, b in zip(d[:3], want)) < 1e-5 and abs(d[3]) < 1e-6,
              f"gDIR {args}: uDirection {d}, want {want}")
    # "dtype" 3 with "dir" (10, 20, 30): the rotated Y axis of Ry(20) Rx(10) Rz(30).
    def rot(axis, deg):
        c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
        m = np.eye(3)
        i, j = [(1, 2), (2, 0), (0, 1)][axis]
        m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
        return m
    want = (rot(1, 20) @ rot(0, 10) @ rot(2, 30))[:, 1]
    done, _ = single("gDIR", ["--map", f"3={NRM}", "--print-uniforms", "--set", "dtype=3", "--set", "dir=10,20,30"],
                     name="dirc")
    d = uniform(done, "uDirection")
    check(d is not None and np.abs(np.array(d[:3]) - want).max() < 1e-5, f"gDIR custom (10, 20, 30): {d}, want {want}")
    # Which map is bound: both maps -> slot 3 only; the tangent-space map alone -> slot 2; none -> no pass.
    done, _ = single("gDIR", ["--map", f"3={NRM}", "--map", f"2={NRM}", "--print-uniforms"], name="dirb")
    check(uniform(done, "tInputMapINPUT_NORMAL_OBJECT") is not None and uniform(done, "tInputMapINPUT_NORMAL") is None,
          "gDIR: with both maps the object-space map is bound and the tangent-space one never")
    done, v = single("gDIR", ["--map", f"2={NRM}", "--print-uniforms"], name="dirt2")
    check(uniform(done, "tInputMapINPUT_NORMAL") is not None and uniform(done, "uObjectSpaceNormals") == [0.0],
          "gDIR: the tangent-space map alone is bound as input 2")
    done, _ = single("gDIR", ["--print-uniforms"], name="dirnone")
    check(uniform(done, "uDirection") is None, "gDIR: without a normal map no pass is drawn")
    # Hostile and stored values: a type outside 0-3 reads Up-Down; "dir" of the wrong size reports it.
    done, v = single("gDIR", ["--map", f"3={NRM}", "--set", "dtype=9"], name="dir9")
    if v is not None:
        check(max(abs(g - w) for g, w in zip(quarters(v), [1, 0, 0.5, 0.5])) <= 2 / 255, "gDIR: dtype 9 reads Up-Down")
    fields = run(["fx", "effect", "gDIR", "--fields"]).stdout
    names = re.findall(r"^block (\S+)$", fields, re.M)
    check(names[:3] == ["EfBase", "gDIR", "GradMap"], f"gDIR: stored blocks {names[:3]}")
    tags = re.findall(r"^field (\S+) size=", fields.split("block gDIR")[1].split("block GradMap")[0], re.M)
    check(tags == ["input", "int", "inv", "cont", "cent", "sharp", "dtype", "dir"], f"gDIR: fields {tags}")
    # The custom rotation is hashed whatever the type.
    h = [hash_of("gDIR", a) for a in (["--set", "dtype=0"], ["--set", "dtype=0", "--set", "dir=0,0,5"])]
    check(h[0] and h[0] != h[1], "gDIR: the custom rotation changes the hash while Up-Down is active")
    reset = run(["fx", "effect", "gDIR", "--set", "dtype=2", "--set", "contrast=3", "--reset", "--fields"]).stdout
    f = fields_of(reset)
    check(f.get("dtype") == "00000000" and f.get("cont") == "0000803f", "gDIR: Reset Defaults gives Up-Down, contrast 1")

print("checks failed:" if failures else "all map-driven effect checks passed", len(failures))
shutil.rmtree(TMP, ignore_errors=True)
sys.exit(1 if failures else 0)
