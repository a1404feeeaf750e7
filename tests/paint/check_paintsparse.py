#!/usr/bin/env python3
"""kvtool paint coverage / chunk-keys / sparse-array against the check's own FNV-1, bounds,
intersection and key formula (edge cases and random maps and chunk lists), and sparse texture
arrays on the software Vulkan device: every covered sector back byte for byte, the rest zero,
slice counts and tile tables with and without the cleared slice, shared keys and BC4."""
import atexit
import shutil
import os
import random
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintsparse_")
atexit.register(shutil.rmtree, work, ignore_errors=True)
problems = []
MASK64 = (1 << 64) - 1


def path(name):
    return os.path.join(work, name)


def kv(*args, check=True):
    run = subprocess.run([KVTOOL, "paint", *args], capture_output=True, text=True, timeout=120)
    if check and run.returncode != 0:
        raise SystemExit(f"kvtool paint {' '.join(args)} failed: {run.stderr}")
    return run


def expect(cond, what):
    if not cond:
        problems.append(what)


def fnv1(h, data):
    for b in data:
        h = ((h * 0x100000001B3) & MASK64) ^ b
    return h


class Cov:
    """The check's own coverage record."""

    def __init__(self, kind, sectors=None, key=0):
        self.key = key
        self.sectors = bytes(256) if sectors is None else bytes(sectors)
        if kind == "full":
            self.full()
        elif kind == "empty":
            self.empty()
        else:
            self.sparse = True
            self.update()

    def full(self):
        self.map_hash, self.sparse, self.cover, self.bounds = 1, False, 1.0, (0, 0, 1, 1)

    def empty(self):
        self.map_hash, self.sparse, self.cover, self.bounds = 0, False, 0.0, (0, 0, 0, 0)

    def is_full(self):
        return not self.sparse and self.bounds[2] != 0

    def is_empty(self):
        return not self.sparse and self.bounds[2] == 0

    def update(self):
        on = [i for i in range(256) if self.sectors[i]]
        if not on:
            self.empty()
        elif len(on) == 256:
            self.full()
        else:
            rows = [i // 16 for i in on]
            cols = [i % 16 for i in on]
            self.bounds = (min(cols) / 16, min(rows) / 16, (max(cols) - min(cols) + 1) / 16,
                           (max(rows) - min(rows) + 1) / 16)
            self.cover = len(on) / 256
            self.map_hash = fnv1(0xCBF29CE484222325, self.sectors)

    def intersect(self, other):
        out = Cov("full")
        key = fnv1(self.key, struct.pack("<Q", other.key))
        src = other if self.is_full() else self
        out.map_hash, out.sparse, out.cover, out.bounds, out.sectors = (src.map_hash, src.sparse, src.cover,
                                                                        src.bounds, src.sectors)
        if not (self.is_full() or other.is_full() or self.is_empty() or other.is_empty()):
            out.sectors = bytes(a & b for a, b in zip(self.sectors, other.sectors))
            out.sparse = True
            out.update()
        out.key = key
        return out

    def line(self):
        if self.is_empty():
            active = "-"
        else:
            active = ",".join(str(i) for i in range(256) if self.is_full() or self.sectors[i]) or "-"
        return dict(sparse=int(self.sparse), coverage=self.cover, bounds=self.bounds, hash=self.map_hash,
                    key=self.key, active=active)


def parse_coverage(text):
    assert text.startswith("coverage "), text
    fields = dict(item.split("=", 1) for item in text.split()[1:])
    return dict(sparse=int(fields["sparse"]), coverage=float(fields["coverage"]),
                bounds=tuple(float(v) for v in fields["bounds"].split(",")), hash=int(fields["hash"], 16),
                key=int(fields["key"], 16), active=fields["active"])


def same(got, want, what):
    ok = (got["sparse"] == want["sparse"] and abs(got["coverage"] - want["coverage"]) < 1e-6
          and all(abs(a - b) < 1e-7 for a, b in zip(got["bounds"], want["bounds"]))
          and got["hash"] == want["hash"] and got["key"] == want["key"] and got["active"] == want["active"])
    expect(ok, f"{what}: got {got}, want {want}")


def map_arg(kind, sectors, name):
    if kind in ("full", "empty"):
        return kind
    with open(path(name), "wb") as f:
        f.write(bytes(sectors))
    return path(name)


# ---- coverage: the edge cases, then random maps with keys and intersections.
one = [0] * 256
one[16 * 3 + 5] = 1
cases = [("full", None), ("empty", None), ("map", one), ("map", [1] * 256), ("map", [0] * 256),
         ("map", [7 if i % 5 == 0 else 0 for i in range(256)])]
rng = random.Random(155)
for _ in range(200):
    density = rng.choice([0.02, 0.3, 0.9, 0.995])
    cases.append(("map", [rng.choice([1, 2, 255]) if rng.random() < density else 0 for _ in range(256)]))
for n, (kind, sectors) in enumerate(cases):
    key = rng.getrandbits(64)
    cov = Cov(kind, sectors, key)
    got = parse_coverage(kv("coverage", map_arg(kind, sectors, "a.map"), "--key", str(key)).stdout.strip())
    same(got, cov.line(), f"coverage case {n}")
    kind2, sectors2 = rng.choice(cases)
    key2 = rng.getrandbits(64)
    other = Cov(kind2, sectors2, key2)
    got = parse_coverage(kv("coverage", map_arg(kind, sectors, "a.map"), "--key", str(key), "--intersect",
                            map_arg(kind2, sectors2, "b.map"), "--key2", str(key2)).stdout.strip())
    same(got, cov.intersect(other).line(), f"intersect case {n}")
single = parse_coverage(kv("coverage", map_arg("map", one, "a.map")).stdout.strip())
expect(single["bounds"] == (5 / 16, 3 / 16, 1 / 16, 1 / 16) and single["coverage"] == 1 / 256,
       f"one sector at row 3, column 5: {single}")
for bad in (["coverage", path("missing.map")], ["coverage", "full", "--key", "-1"], ["coverage"],
            ["coverage", "full", "--key2", "3"]):
    run = kv(*bad, check=False)
    expect(run.returncode == 1 and run.stderr, f"{bad} should fail with a message: {run.returncode}")
with open(path("short.map"), "wb") as f:
    f.write(bytes(100))
run = kv("coverage", path("short.map"), check=False)
expect(run.returncode == 1 and "256" in run.stderr, f"a 100-byte map: {run.stderr}")


# ---- chunk-keys: the key formula on random chunk lists.
def i32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def chunk_keys(w, h, d, chunks):
    sectors, keys = [0] * 256, [0] * 256
    if w == 0:
        return sectors, keys, Cov("full")
    if h == 0:
        return sectors, keys, Cov("full")
    # The sectors a chunk's UV span touches (sides of any size, below 16 texels too).
    for x, y, cid in chunks:
        c0, c1 = 16 * x // w, (16 * (x + d) - 1) // w
        ra, rb = 15 - 16 * y // h, 15 - (16 * (y + d) - 1) // h
        cols = c1 - c0 + 1
        for c in range(c0, c1 + 1):
            for r in range(rb, ra + 1):
                if not (0 <= r < 16 and 0 <= c < 16):
                    continue
                k = r - rb
                i = 16 * r + c
                sectors[i] = 1
                key = keys[i] or 5381
                keys[i] = i32((i32(key * 33 + cid)) * 33 + cols * (k + 1 - (ra - rb)) + (c - c0))
    return sectors, keys, Cov("map", sectors)


lists = [(256, 256, 16, [(0, 0, 7), (16, 0, 7)]), (256, 256, 16, [(-32, 0, 3), (300, 0, 4), (0, -64, 5)]),
         (0, 0, 16, [(0, 0, 1)]), (100, 60, 60, [(0, 0, 9), (60, 0, 10)]), (256, 256, 128, [(128, 128, 0x7FFFFFFF)]),
         # Below 16 texels one chunk covers the whole square; on a side of 257 the chunk at 128
         # starts inside sector 7 (texel 128's centre lies below u = 1/2).
         (8, 8, 8, [(0, 0, 5)]), (12, 5, 5, [(5, 0, 6)]), (257, 256, 128, [(128, 0, 3)])]
for _ in range(200):
    w = rng.choice([5, 16, 17, 64, 100, 256, 257, 1000, 2048])
    h = rng.choice([3, 16, 64, 256, 300, 1024])
    d = min(rng.choice([8, 16, 32, 128]), w, h)
    chunks = [(rng.randrange(-2, w // d + 2) * d, rng.randrange(-2, h // d + 2) * d, rng.getrandbits(32))
              for _ in range(rng.randrange(0, 12))]
    lists.append((w, h, d, chunks))
for n, (w, h, d, chunks) in enumerate(lists):
    out = kv("chunk-keys", str(w), str(h), str(d), *[f"{x},{y},{c}" for x, y, c in chunks]).stdout.splitlines()
    sectors, keys, cov = chunk_keys(w, h, d, chunks)
    expect(out[0] == "map=" + "".join("1" if s else "0" for s in sectors), f"chunk-keys {n} map")
    expect(out[1] == "keys=" + ",".join(str(k) for k in keys), f"chunk-keys {n} keys")
    same(parse_coverage(out[-1]), cov.line(), f"chunk-keys {n} coverage")
run = kv("chunk-keys", "256", "256", "16", "1,2", check=False)
expect(run.returncode == 1 and "X,Y,ID" in run.stderr, f"a bad chunk: {run.stderr}")

# ---- sparse-array on the GPU.
W, T = 256, 16
nrng = np.random.default_rng(155)
src = nrng.integers(0, 256, (W, W, 4), dtype=np.uint8)
src[..., 3] = nrng.integers(1, 256, (W, W))
Image.fromarray(src, "RGBA").save(path("src.png"))


def sector(img, i):
    r, c = divmod(i, 16)
    y0 = W - (r + 1) * T  # v up: sector row 0 is the file's bottom
    return img[y0:y0 + T, c * T:(c + 1) * T]


def array_run(*args, image="src.png"):
    out = kv("sparse-array", path(image), *args, "-o", path("out.png")).stdout.splitlines()
    head = dict(item.split("=") for item in out[0].split()[1:])
    table = [int(v) for v in out[1][len("table="):].split(",")]
    return head, table, out[-1], np.array(Image.open(path("out.png")))


smap = (nrng.random(256) < 0.3).astype(np.uint8)
with open(path("s.map"), "wb") as f:
    f.write(smap.tobytes())
n = int(smap.sum())
for fmt in (26, 13):
    for branch in (0, 1):
        head, table, last, out = array_run("--coverage", path("s.map"), "--format", str(fmt), "--branch", str(branch))
        want_slices = n + (1 if branch else 0)
        expect(head["slices"] == str(want_slices) and head["tile"] == "16x16" and head["valid"] == "1",
               f"format {fmt} branch {branch}: {head}")
        order = np.cumsum(smap) - 1
        want = [int(order[i]) if smap[i] else (n if branch else -1) for i in range(256)]
        expect(table == want, f"format {fmt} branch {branch}: table")
        expect(last == f"reconstituted=256x256 format={0 if fmt == 26 else 13}", last)
        bad = 0
        for i in range(256):
            got = sector(out, i)
            ref = sector(src, i) if fmt == 26 else sector(src, i)[..., 0]
            if got.ndim == 3 and fmt == 13:
                got = got[..., 0]
            bad += (not np.array_equal(got, ref)) if smap[i] else bool(got.any())
        expect(bad == 0, f"format {fmt} branch {branch}: {bad} sectors differ")
for kind, slices, entry in (("empty", 1, -1), ("full", 256, None)):
    head, table, _, _ = array_run("--coverage", kind, "--branch", "0")
    expect(head["slices"] == str(slices) and (entry is None or table == [entry] * 256), f"{kind} branch 0: {head}")
head, table, _, _ = array_run("--coverage", "empty", "--branch", "1")
expect(head["slices"] == "2" and table == [1] * 256, f"empty branch 1: {head} {set(table)}")

# Shared keys: equal keys share one slice (ascending), key 0 the cleared slice.
keys = [int(nrng.integers(1, 4)) if smap[i] else 0 for i in range(256)]
keys[5] = -7
with open(path("keys.bin"), "wb") as f:
    f.write(struct.pack("<256i", *keys))
first = {}
for i, k in enumerate(keys):
    first.setdefault(k, i)
ordinal = {k: o for o, k in enumerate(sorted(first))}
# BC4 keeps smooth content within 8/255: a sector-wise level with a gentle ramp.
smooth = np.zeros((W, W, 4), np.uint8)
levels = nrng.integers(0, 200, 256)
for i in range(256):
    r, c = divmod(i, 16)
    ramp = np.add.outer(np.arange(T), np.arange(T)) // 2
    smooth[W - (r + 1) * T:W - r * T, c * T:(c + 1) * T, 0] = levels[i] + ramp
smooth[..., 3] = 255
Image.fromarray(smooth, "RGBA").save(path("smooth.png"))
for fmt in (26, 13, 9):
    image = "smooth.png" if fmt == 9 else "src.png"
    pixels = smooth if fmt == 9 else src
    head, table, last, out = array_run("--keys", path("keys.bin"), "--format", str(fmt), image=image)
    expect(head["slices"] == str(len(first)) and table == [ordinal[k] for k in keys], f"keys format {fmt}: {head}")
    expect(last == f"reconstituted=256x256 format={0 if fmt == 26 else 13}", f"keys format {fmt}: {last}")
    worst = 0
    for i in range(256):
        ref = sector(pixels, first[keys[i]]) if keys[i] else np.zeros((T, T, 4), np.uint8)
        got = sector(out, i)
        if fmt != 26:
            ref = ref[..., 0]
            got = got if got.ndim == 2 else got[..., 0]
        worst = max(worst, int(np.abs(got.astype(int) - ref.astype(int)).max()))
    expect(worst <= (8 if fmt == 9 else 0), f"keys format {fmt}: worst difference {worst}")
with open(path("zero.bin"), "wb") as f:
    f.write(bytes(1024))
head, table, _, out = array_run("--keys", path("zero.bin"))
expect(head["slices"] == "1" and table == [0] * 256 and not out.any(), f"all-zero keys: {head}")
for bad in (["--coverage", "full", "--format", "9"], ["--coverage", "full", "--format", "12"],
            ["--keys", path("s.map")], ["--coverage", "full", "--branch", "2"], []):
    run = kv("sparse-array", path("src.png"), *bad, "-o", path("bad.png"), check=False)
    expect(run.returncode == 1 and run.stderr, f"sparse-array {bad} should fail")

if problems:
    print("\n".join(problems[:40]))
    sys.exit(1)
print("paint sparse checks passed")
