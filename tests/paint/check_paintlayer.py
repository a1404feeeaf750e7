#!/usr/bin/env python3
"""kvtool paint layer on the software Vulkan device: write, read, write byte for byte, exports
equal to the source images, a 1000 x 1000 channel kept whole, sparsify then reconstitute keeping
every covered sector, the stasis cycle decoding nothing (and only a changed channel), tool
presets on the current slot and on a mask layer, and hostile streams patched with struct."""
import atexit
import shutil
import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintlayer_")
atexit.register(shutil.rmtree, work, ignore_errors=True)
problems = []


def path(name):
    return os.path.join(work, name)


def kv(*args, check=True, verbose=False):
    cmd = [KVTOOL] + (["-v"] if verbose else []) + ["paint", "layer", *args]
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
    if check and run.returncode != 0:
        raise SystemExit(f"kvtool paint layer {' '.join(args)} failed: {run.stderr[-800:]}")
    return run


def expect(cond, what):
    if not cond:
        problems.append(what)


def parse(run):
    channels, slots, last = {}, {}, None
    for line in run.stdout.splitlines():
        words = line.split()
        fields = dict(w.split("=", 1) for w in words[1:] if "=" in w) if words else {}
        if words and words[0] == "channel":
            channels[int(words[1])] = fields
        elif words and words[0] == "slot":
            slots[int(words[1])] = fields
        elif words and words[0] == "layer":
            last = fields
    return channels, slots, last


def blocks(data):
    """The stream's blocks in order: (name, start, field headers {name: (offset, size)}, data start)."""
    out, at = [], 0
    while at + 16 <= len(data):
        name = data[at:at + 8].rstrip(b"\0").decode("latin1")
        count, size = struct.unpack_from("<II", data, at + 8)
        fields = {}
        for k in range(count):
            h = at + 16 + 16 * k
            fields[data[h:h + 8].rstrip(b"\0").decode("latin1")] = struct.unpack_from("<II", data, h + 8)
        start = at + 16 + 16 * count
        out.append((name, at, fields, start))
        at = start + size
    return out


def patch(data, block, field, value):
    data = bytearray(data)
    for name, _, fields, start in blocks(bytes(data)):
        if name == block and field in fields:
            offset, size = fields[field]
            data[start + offset:start + offset + size] = value
            return bytes(data)
    raise SystemExit(f"no {block}.{field}")


rng = np.random.default_rng(155)
src = np.zeros((256, 256, 4), np.uint8)
src[190:250, 10:70] = rng.integers(1, 256, (60, 60, 4))  # two 128-texel chunks hold content
src[20:40, 200:230] = rng.integers(1, 256, (20, 30, 4))
Image.fromarray(src, "RGBA").save(path("a.png"))
other = np.zeros_like(src)
other[5:60, 5:60] = 90
Image.fromarray(other, "RGBA").save(path("b.png"))

# ---- write, read, write; exports equal the sources.
kv("new", "--size", "256x256", "--channel", "3=" + path("a.png"), "--channel", "2=" + path("b.png"),
   "--write", path("one.blk"))
channels, slots, last = parse(kv(path("one.blk"), "--size", "256x256", "--write", path("two.blk"), "--export",
                                 "3=" + path("a_out.png"), "--export", "2=" + path("b_out.png")))
expect(open(path("one.blk"), "rb").read() == open(path("two.blk"), "rb").read(), "write, read, write differs")
for name, ref in (("a_out.png", src), ("b_out.png", other)):
    expect(np.array_equal(np.array(Image.open(path(name))), ref), f"{name} differs from its source")
expect(last == {"channels": "2", "strokes": "0", "decoded": "3"}, f"read of one.blk: {last}")
expect(channels.get(3, {}).get("form") == "sparse" and channels[3]["coverage"] == "0.5", f"channel 3: {channels}")
expect(all(s["mask"] == "0xffffff" for s in slots.values()) and len(slots) == 3, f"slots: {slots}")

# ---- channels of fewer than 256 texels (one chunk each) come back whole from a read.
for w, h in [(8, 8), (5, 3), (15, 17)]:
    tiny = rng.integers(0, 256, (h, w, 4)).astype(np.uint8)
    tiny[0, 0] = 0
    Image.fromarray(tiny, "RGBA").save(path(f"tiny{w}.png"))
    kv("new", "--size", f"{w}x{h}", "--channel", f"2={path(f'tiny{w}.png')}", "--write", path(f"tiny{w}.blk"))
    run = kv(path(f"tiny{w}.blk"), "--size", f"{w}x{h}", "--export", f"2={path(f'tiny{w}_out.png')}", check=False)
    expect(run.returncode == 0 and np.array_equal(np.array(Image.open(path(f"tiny{w}_out.png"))), tiny),
           f"a {w}x{h} channel read back: {run.stderr[-300:]}")

# ---- a 1000 x 1000 channel stays whole; sparsify then reconstitute keeps the covered sectors.
big = np.zeros((1000, 1000, 4), np.uint8)
big[900:950, 10:60] = 200
Image.fromarray(big, "RGBA").save(path("big.png"))
channels, _, _ = parse(kv("new", "--size", "1000x1000", "--channel", "3=" + path("big.png"), "--sparsify"))
expect(channels.get(3, {}).get("form") == "texture", f"1000x1000: {channels}")
channels, _, _ = parse(kv("new", "--size", "256x256", "--channel", "3=" + path("a.png"), "--sparsify"))
expect(channels.get(3, {}).get("form") == "sparse" and channels[3]["slices"] != "0", f"sparsify: {channels}")
channels, _, _ = parse(kv("new", "--size", "256x256", "--channel", "3=" + path("a.png"), "--sparsify",
                          "--reconstitute", "--export", "3=" + path("re.png")))
expect(channels.get(3, {}).get("form") == "texture", f"reconstitute: {channels}")
expect(np.array_equal(np.array(Image.open(path("re.png"))), src), "sparsify then reconstitute lost texels")

# ---- stasis: nothing decoded when unchanged, only the changed channel otherwise.
_, _, last = parse(kv(path("one.blk"), "--size", "256x256", "--stasis-cycle", "--export", "3=" + path("st.png")))
expect(last["decoded"] == "0", f"stasis cycle decoded {last}")
expect(np.array_equal(np.array(Image.open(path("st.png"))), src), "the stasis cycle changed channel 3")
_, _, last = parse(kv(path("one.blk"), "--size", "256x256", "--channel", "2=" + path("a.png"), "--stasis-cycle"))
expect(last["decoded"] == "2", f"a changed channel 2 decodes its 2 chunks only: {last}")

# ---- presets.
presets = path("presets")
os.makedirs(presets)
Image.new("L", (8, 8), 200).save(os.path.join(presets, "tip.png"))


def preset(name, body):
    with open(os.path.join(presets, name), "w") as f:
        f.write(body)
    return os.path.join(presets, name)


tip = {"file": "/nowhere/tip.png", "relfile": "tip.png", "SRGB": False, "filter": True, "mipmaps": True,
       "anisoFiltering": 0, "wrap": 0}
import json  # noqa: E402

brush = preset("brush.json", json.dumps({"Brush": {"size": {"value": 7}, "texture": tip}}))
_, slots, _ = parse(kv("new", "--size", "64x64", "--preset", brush))
expect(slots[0]["size"] == "7" and slots[0]["mask"] == "0xffffff" and slots[1]["size"] == "25",
       f"a Brush preset: {slots}")
run = kv("new", "--size", "64x64", "--preset", brush, verbose=True)
expect(os.path.join(presets, "tip.png") in run.stderr, "the relative tip path is not resolved in the preset's folder")
maps = preset("maps.json", json.dumps({"Active Maps": ["Roughness", "Metalness"]}))
_, slots, _ = parse(kv("new", "--size", "64x64", "--preset", maps))
both = int(slots[0]["mask"], 16)
_, slots, _ = parse(kv("new", "--size", "64x64", "--preset", maps, "--project-channels", "%06x" % (0xFFFFFF & ~(both & -both))))
expect(bin(both).count("1") == 2 and int(slots[0]["mask"], 16) == both & ~(both & -both),
       f"Active Maps with a disabled channel: {both:#x} then {slots[0]}")
_, slots, _ = parse(kv("new", "--size", "64x64", "--mask", "--preset", maps))
expect(slots[1]["mask"] == "0x000001" and slots[2]["mask"] == "0x000001", f"a mask layer: {slots}")
bad = preset("bad.json", "not json")
run = kv("new", "--size", "64x64", "--preset", bad, check=False)
expect(run.returncode == 1 and "cannot" in run.stderr, f"a broken preset: {run.returncode}")

# ---- hostile streams: each read ends with exit 0, in bounded time.
one = open(path("one.blk"), "rb").read()


def hostile(name, data, message=None, want=None):
    with open(path(name), "wb") as f:
        f.write(data)
    start = time.time()
    run = kv(path(name), "--size", "256x256", check=False, verbose=True)
    expect(run.returncode == 0, f"{name}: exit {run.returncode} {run.stderr[-300:]}")
    expect(time.time() - start < 10, f"{name}: {time.time() - start:.1f} s")
    if message:
        expect(message in run.stderr, f"{name}: no '{message}'")
    if want:
        got = parse(run)
        expect(want(got), f"{name}: {run.stdout}")


hostile("surfs.blk", patch(one, "EfPaint", "surfs", struct.pack("<I", 300)),
        "Invalid surface count for PaintEffect : 300", lambda g: g[2]["channels"] == "0")
first = next(start for name, start, fields, _ in blocks(one) if name == "PaintSrf")
hostile("chan.blk", patch(one, "PaintSrf", "chan", struct.pack("<I", 30)), None,
        lambda g: g[2]["channels"] == "2")
hostile("strokes.blk", patch(one, "EfPaint", "strokes", struct.pack("<i", 2**31 - 1)),
        "stroke count 2147483647 exceeds the 0 stored strokes", lambda g: g[2]["strokes"] == "0")
selchan = patch(one, "EfPaint", "selchan", struct.pack("<I", 0xFFFFFFFF))
hostile("selchan.blk", selchan)
with open(path("selchan.blk"), "wb") as f:
    f.write(selchan)
kv(path("selchan.blk"), "--size", "256x256", "--write", path("selchan2.blk"))
again = open(path("selchan2.blk"), "rb").read()
for name, _, fields, start in blocks(again):
    if name == "EfPaint":
        offset, _ = fields["selchan"]
        expect(struct.unpack_from("<I", again, start + offset)[0] == 0x00FFFFFF, "selchan not cut to 24 bits")
blob = next(start for name, start, fields, _ in blocks(one) if name == "Blob")
hostile("cut.blk", one[:blob + 40], None, lambda g: g[2] is not None)

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint layer checks passed")
