#!/usr/bin/env python3
"""kvtool fx effect and fx single end to end: the base-colour effect's constants and its
"EfBsClr" block read from this check's own bytes (a count that promises more than is stored),
the distort effect's pass-through, hash and bit-exact "EfDIST" round trip, an effect
composited over a backing image or colour at an opacity, and the refusals of wrong input.

Usage: check_fx_one.py KVTOOL (run from the source tree)."""
import atexit
import shutil
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="fx_one_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL, "fx"] + args, capture_output=True, text=True, timeout=300)
    check(done.returncode == expect, f"fx {' '.join(args)[:140]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def block(name, fields):
    headers, data = b"", b""
    for field, value in fields:
        headers += field.encode().ljust(8, b"\0") + struct.pack("<II", len(data), len(value))
        data += value
    return name.encode().ljust(8, b"\0") + struct.pack("<II", len(fields), len(data)) + headers + data


def write(name, data):
    path = os.path.join(TMP, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def fields(stdout):
    """{block: {field: bytes}} of --fields."""
    out, current = {}, None
    for line in stdout.splitlines():
        m = re.match(r"^block (\S+)$", line)
        if m:
            current = out.setdefault(m.group(1), {})
        m = re.match(r"^field (\S+) size=(\d+) hex=([0-9a-f]*)$", line)
        if m and current is not None:
            value = bytes.fromhex(m.group(3))
            check(len(value) == int(m.group(2)), f"field {m.group(1)} size matches its bytes")
            current[m.group(1)] = value
    return out


def hashes(stdout):
    return {int(c): int(h, 16) for c, h in re.findall(r"^hash c=(\d+) 0x([0-9a-f]{16})$", stdout, re.M)}


def pfm(path):
    with open(path, "rb") as f:
        kind, size, scale = f.readline().strip(), f.readline().split(), float(f.readline())
        check(kind == b"PF", f"{path} is an RGB PFM")
        w, h = int(size[0]), int(size[1])
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(h, w, 3)
    return data[::-1]  # top row first (v = 1)


def single(tag, out, *extra, expect=0):
    done = run(["single", tag, "-o", os.path.join(TMP, out)] + list(extra), expect)
    lines = {int(c): (int(w), int(h), s == "1")
             for c, w, h, s in re.findall(r"^channel c=(\d+) buffer=(\d+)x(\d+) same=([01])$", done.stdout, re.M)}
    return done, lines


# ---- base colour: new effect's constants, 1 x 1, and the default values per channel
done, lines = single("BASE", "base", "--channel", "0", "--channel", "1", "--channel", "5")
check(done.stdout.strip().splitlines()[-1] == "render channels=3", f"last line: {done.stdout[-80:]}")
for channel, rgb in [(0, (1, 1, 1)), (1, (0.5, 0.5, 1)), (5, (0.3, 1, 1))]:
    check(lines.get(channel, (0, 0, True))[:2] == (1, 1), f"BASE channel {channel} is a 1 x 1 buffer: {lines}")
    got = pfm(os.path.join(TMP, "base", f"{channel}.pfm"))
    check(got.shape == (1, 1, 3) and np.allclose(got[0, 0], rgb, atol=1e-6), f"BASE channel {channel} = {rgb}: {got}")
    check(np.allclose(pfm(os.path.join(TMP, "base", f"{channel}.a.pfm")), 1), f"BASE channel {channel} is opaque")

new = run(["effect", "BASE", "--fields"])
stored = fields(new.stdout)
check(list(stored) == ["EfBase", "EfBsClr"], f"BASE stores EfBase then EfBsClr: {list(stored)}")
colors = np.frombuffer(stored.get("EfBsClr", {}).get("colors", b""), "<f4")
check(stored.get("EfBsClr", {}).get("ccount") == struct.pack("<I", 72) and colors.size == 72,
      "ccount 72 and 72 colour floats")
check(re.search(r'^effect tag=BASE name="Base Color" mask=0x[0-9A-F]{6}$', new.stdout.splitlines()[-1]) is not None,
      f"last line: {new.stdout.splitlines()[-1:]}")

# A block that announces 1000 floats and holds two: both read, the other 70 as they were.
base = stored["EfBase"]
short = block("EfBase", [(k, v) for k, v in base.items()]) + block(
    "EfBsClr", [("ccount", struct.pack("<I", 1000)), ("colors", struct.pack("<2f", 0.125, 0.25))])
start = time.monotonic()
done = run(["effect", "BASE", "--read", write("short.blk", short), "--fields"])
check(time.monotonic() - start < 5, "a count of 1000 reads within 5 s")
read = np.frombuffer(fields(done.stdout).get("EfBsClr", {}).get("colors", b""), "<f4")
check(read.size == 72 and np.array_equal(read[:2], [0.125, 0.25]) and np.array_equal(read[2:], colors[2:]),
      f"two values taken, the rest kept: {read[:4]}")
# The same through field edits, which are written into the stored form together.
done = run(["effect", "BASE", "--set", "ccount=1000", "--set", "colors=0.5,0.75", "--fields"])
read = np.frombuffer(fields(done.stdout).get("EfBsClr", {}).get("colors", b""), "<f4")
check(read.size == 72 and np.array_equal(read[:2], [0.5, 0.75]) and np.array_equal(read[2:], colors[2:]),
      f"--set ccount and colors: {read[:4]}")
done = run(["effect", "BASE", "--set", "colors[3]=0.25", "--fields"])
read = np.frombuffer(fields(done.stdout).get("EfBsClr", {}).get("colors", b""), "<f4")
check(read[3] == 0.25 and np.array_equal(np.delete(read, 3), np.delete(colors, 3)), "colors[3]= sets one element")

# ---- distort: the input comes back, the hash follows freq and ampl, "EfDIST" bit for bit
done, lines = single("DIST", "dist", "--below", "0.2,0.4,0.6", "--set", "freq=0.5")
check(lines.get(2, (0, 0, False))[2], f"DIST hands its input back: {done.stdout}")
check(np.allclose(pfm(os.path.join(TMP, "dist", "2.pfm")), [0.2, 0.4, 0.6], atol=1e-6), "DIST leaves the backing")
seen = {}
for settings in [[], ["--set", "freq=0.5"], ["--set", "ampl=0.5"], ["--set", "freq=0.5", "--set", "ampl=0.5"]]:
    seen[" ".join(settings)] = hashes(run(["effect", "DIST"] + settings + ["--hash", "2"]).stdout).get(2)
check(len(set(seen.values())) == 4 and None not in seen.values(), f"each setting changes the hash: {seen}")
nan = struct.unpack("<f", struct.pack("<I", 0x7FC01234))[0]
dist = block("EfBase", [(k, v) for k, v in base.items()]) + block(
    "EfDIST", [("pad", struct.pack("<I", 0xDEADBEEF)), ("freq", struct.pack("<I", 0x7FC01234)),
               ("ampl", struct.pack("<f", 0.1))])
again = os.path.join(TMP, "again.blk")
done = run(["effect", "DIST", "--read", write("dist.blk", dist), "--write", again, "--fields"])
own = fields(done.stdout).get("EfDIST", {})
check(own == {"pad": struct.pack("<I", 0xDEADBEEF), "freq": struct.pack("<I", 0x7FC01234),
              "ampl": struct.pack("<f", 0.1)}, f"EfDIST reloads bit for bit: {own}")
with open(again, "rb") as f:
    check(f.read().endswith(dist[len(dist) - len(block("EfDIST", [("pad", b"1234"), ("freq", b"1234"), ("ampl", b"1234")])):]),
          "the written EfDIST block equals the one read")

# ---- an effect over a backing image at an opacity: opacity 0 leaves the image
ramp = np.zeros((16, 16, 3), np.uint8)
ramp[..., 0] = np.arange(16)[None, :] * 16
ramp[..., 1] = 200
ramp[..., 2] = np.arange(16)[:, None] * 8  # the top row 0
Image.fromarray(ramp).save(os.path.join(TMP, "below.png"))
done, lines = single("CXRD", "over", "--size", "16", "--below", os.path.join(TMP, "below.png"), "--opacity", "0")
# The map shows the image as the file holds it, top row on top.
got = pfm(os.path.join(TMP, "over", "2.pfm"))
check(got.shape == (16, 16, 3) and np.abs(got * 255 - ramp).max() <= 1.01, f"opacity 0 keeps the backing image: "
      f"{np.abs(got * 255 - ramp).max() if got.shape == (16, 16, 3) else got.shape}")
done, lines = single("CXRD", "full", "--size", "16", "--below", "0.5,0.5,0.5", "--print-uniforms", "--zones")
check(re.search(r"^draw 0 shader=effectcheckered\.frag size=16x16 margin=0$", done.stdout, re.M) is not None,
      f"the draw is listed: {done.stdout[:200]}")
check(re.search(r"^uniform 0 uScale=128$", done.stdout, re.M) is not None, "its uniforms are listed")
check(re.search(r"^zone Checkered$", done.stdout, re.M) is not None, "its profiling zone is listed")

# ---- Reset Defaults through the panel's button, projection, and a mesh the project covers
done = run(["effect", "CXRD", "--set", "tile count=5", "--reset", "--fields"])
check("dirty=1" in done.stdout.splitlines(), f"Reset Defaults marks the project dirty: {done.stdout[:80]}")
check(fields(done.stdout).get("EfCXRD", {}).get("tilecnt") == struct.pack("<i", 128), "Reset Defaults restores the tiles")
PLANE = ("v -0.5 0 -0.5\nv -0.5 0 0.5\nv 0.5 0 0.5\nv 0.5 0 -0.5\nvt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 1 0\n"
         "usemtl M\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
plane = write("plane.obj", PLANE.encode())
quad = hashes(single("CXRD", "quad", "--size", "16", "--projection", "3d", "--hash", "2")[0].stdout)
model = hashes(single("CXRD", "model", "--size", "16", "--projection", "3d", "--hash", "2", "--mesh", plane)[0].stdout)
check(quad and model and quad != model, f"a positional effect's hash follows the mesh: {quad} {model}")

# ---- refusals: one line on standard error, exit 1 (an input map that is no image among them)
broken = write("broken.png", b"\x89PNG\r\n\x1a\n not an image")
for args in [["effect", "ABCD"], ["effect", "BAS"], ["effect", "BASE", "--set", "nosuch=1"],
             ["effect", "BASE", "--set", "colors[72]=1"], ["effect", "BASE", "--projection", "uv"],
             ["effect", "BASE", "--projection", "sideways"], ["effect", "BASE", "--reset"],
             ["effect", "BASE", "--read", os.path.join(TMP, "missing.blk")], ["effect", "BASE", "--hash", "25"],
             ["single", "BASE"], ["single", "BASE", "-o", TMP, "--size", "0"],
             ["single", "BASE", "-o", TMP, "--blend", "99"], ["single", "BASE", "-o", TMP, "--below", "1,2"],
             ["single", "BASE", "-o", TMP, "--channel", "24"], ["single", "BASE", "-o", TMP, "--opacity", "2"],
             ["single", "BASE", "-o", TMP, "--map", "40=x.png"], ["single", "BASE", "-o", TMP, "--runs", "0"],
             ["single", "gDIR", "-o", TMP, "--map", f"3={broken}"]]:
    done = run(args, 1)
    errors = [line for line in done.stderr.splitlines() if line.startswith("kvtool:")]
    check(len(errors) == 1, f"fx {' '.join(args)} gives one message: {done.stderr!r}")
check("Invalid EffectType ABCD" in run(["effect", "ABCD"], 1).stderr, "an unknown tag is named")

print("fx one-effect checks:", "FAIL" if failures else "ok")
sys.exit(1 if failures else 0)
