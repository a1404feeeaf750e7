#!/usr/bin/env python3
"""kvtool fx's effect verbs end to end: the factory's rows, parameter maps and hashes, the
"EfBase" block read from this check's own blocks (hostile counts and UIDs), cloning and the
stored round trip, and the checkered effect rendered on the software Vulkan driver (squares,
colours, invert, stored tile counts) with its pass uniforms, and a layer without a channel
leaving that channel's backing unchanged.

Usage: check_fx_effects.py KVTOOL (run from the source tree)."""
import atexit
import shutil
import os
import re
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="fx_effects_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
failures = []

ROWS = {  # tag: (class, name, base)
    "BASE": ("EffectBaseColor", "Base Color", "Effect"), "BLUR": ("EffectBlur", "Blur", "Effect3D"),
    "CELL": ("EffectCellular", "Cellular", "EffectMapped"), "CLDS": ("EffectClouds", "Clouds", "EffectMapped"),
    "CURV": ("EffectCurves", "Curves", "EffectColorLUT"), "CXRD": ("EffectCheckered", "Checkered", "Effect3D"),
    "DIRT": ("EffectDirtGenerator", "Dirt", "Effect3D"), "DIST": ("EffectDistort", "Distort", "Effect"),
    "FILL": ("EffectFill", "Fill", "Effect"), "GRMP": ("EffectGradientMap", "Gradient Map", "Effect"),
    "GRPJ": ("EffectGradientProjector", "Gradient", "Effect3D"),
    "HSVF": ("EffectHSVFilter", "Hue / Saturation", "Effect"), "INVT": ("EffectInvert", "Invert", "Effect"),
    "LEVL": ("EffectLevels", "Levels", "EffectColorLUT"), "PINT": ("EffectPaint", "Paint", "Effect"),
    "PRLN": ("EffectNoise", "Perlin", "EffectMapped"), "SCRT": ("EffectScratchGenerator", "Scratch", "Effect3D"),
    "SHRP": ("EffectSharpen", "Sharpen", "Effect"), "TILE": ("EffectTiles", "Tiles", "Effect3D"),
    "TURB": ("EffectTurbulence", "Turbulence", "EffectMapped"), "VRNI": ("EffectVoronoi", "Voronoi", "EffectMapped"),
    "gCLS": ("EffectColorMask", "Color Selection", "Effect"), "gCUR": ("EffectCurvature", "Curvature", "EffectGenerator"),
    "gDIR": ("EffectDirection", "Direction", "EffectGenerator"), "gHEI": ("EffectHeight", "Height", "EffectGenerator"),
    "gOCC": ("EffectOcclusion", "Occlusion", "EffectGenerator"),
    "gTHK": ("EffectThickness", "Thickness", "EffectGenerator"),
}
NORMAL = {"BASE", "BLUR", "DIST", "FILL", "PINT", "SHRP"}
BASIS = 0xCBF29CE484222325


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=300)
    check(done.returncode == expect, f"{' '.join(args)[:120]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def hashes(stdout):
    return {int(c): int(h, 16) for c, h in re.findall(r"^hash (\d+)=0x([0-9a-f]{16})$", stdout, re.M)}


def block(name, fields):
    """A serializer block: header, field headers, data (fields: [(name, bytes)])."""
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


def scene(name, lines):
    return write(name, ("\n".join(lines) + "\n").encode())


# ---- 1. the factory's rows
tags = run(["fx", "tags"]).stdout.splitlines()
rows = [dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line)) for line in tags[:-1]]
check(tags[-1] == "tags=27" and len(rows) == 27, f"tags: {tags[-1:]}")
for row in rows:
    tag = row["tag"]
    want = ROWS.get(tag)
    check(want is not None, f"unexpected tag {tag}")
    if not want:
        continue
    check(int(row["hex"], 16) == int.from_bytes(tag.encode(), "big"), f"{tag} hex {row['hex']}")
    check((row["class"], row["name"].strip('"'), row["base"]) == want, f"{tag} row {row}")
    check(row["normal"] == ("1" if tag in NORMAL else "0"), f"{tag} normal={row['normal']}")
    made = run(["fx", "create", tag]).stdout
    m = re.search(r"^effect tag=(\S+) .*channels=0x([0-9A-F]{8})", made, re.M)
    check(m and m.group(1) == tag, f"create {tag}: {made[:200]}")
    if m:
        check(bool(int(m.group(2), 16) & 2) == (tag in NORMAL), f"{tag} channel bits 0x{m.group(2)}")
bad = run(["fx", "create", "ABCD"], expect=1)
check("Invalid EffectType ABCD" in bad.stderr, f"ABCD: {bad.stderr!r}")
voronoi = re.findall(r"^param (.+)=", run(["fx", "create", "VRNI"]).stdout, re.M)
check(voronoi == ["intensity", "invert", "jitter", "material properties", "phase", "projection", "random seed",
                  "scale", "smoothing", "warp amount", "warp detail"], f"Voronoi walk {voronoi}")

# ---- 2. the checkered effect's parameters and hashes
made = run(["fx", "create", "CXRD"]).stdout
params = dict(re.findall(r"^param (.+)=(\S+)$", made, re.M))
check(params == {"A": "vect", "B": "vect", "intensity": "float", "invert": "bool", "tile count": "int",
                 "warp amount": "float", "warp detail": "float"}, f"CXRD params {params}")
ALL = [a for c in range(25) for a in ("--channel", str(c))]
plain = hashes(run(["fx", "hash", "CXRD"] + ALL).stdout)
bumped = hashes(run(["fx", "hash", "CXRD", "--bump", "3"] + ALL).stdout)
check([c for c in range(25) if plain[c] != bumped[c]] == [3], "--bump 3 changes channel 3 only")
red = hashes(run(["fx", "hash", "CXRD", "--set", "A:5=0.5 0 0 1"] + ALL).stdout)
check(all(red[c] != plain[c] for c in range(24)), "colour A of Roughness changes every channel's hash")
alpha = hashes(run(["fx", "hash", "CXRD", "--set", "A:5=0 0 0 0.25"] + ALL).stdout)
check(alpha == plain, "an alpha change leaves every hash")
check(hashes(run(["fx", "hash", "INVT", "--channel", "24"]).stdout) == {24: BASIS}, "channel 24 of a base-only effect")
wrong = run(["fx", "create", "CXRD", "--set", "tile count=2.5"], expect=1)
check("parameter tile count of Checkered takes int" in wrong.stderr, f"wrong kind: {wrong.stderr!r}")

# ---- 3. "EfBase" from this check's own blocks
def base(num_hash, entries, uid):
    fields = [("numHash", struct.pack("<i", num_hash))]
    if entries is not None:
        fields.append(("hashes", b"".join(struct.pack("<Q", 100 + i) for i in range(entries))))
    fields.append(("UID", struct.pack("<Q", uid)))
    return block("EfBase", fields)


def read(data, counter=5):
    done = run(["fx", "read", "CXRD", write("base.blk", data), "--counter", str(counter)])
    revisions = {int(c): int(r) for c, r in re.findall(r"^revision (\d+)=(\d+)$", done.stdout, re.M)}
    uid = re.search(r"uid=(\d+)", done.stdout)
    count = re.search(r"^counter=(\d+)$", done.stdout, re.M)
    return revisions, int(uid.group(1)) if uid else None, int(count.group(1)) if count else None, done


CASES = [  # numHash, stored entries, revisions expected
    (30, 30, {c: 100 + c for c in range(24)}),
    (10, 10, {c: 100 + c for c in range(10)}),
    (-5, 3, {}),
    (2**31 - 1, 4, {c: 100 + c for c in range(4)}),
    (24, None, {}),
]
for num_hash, entries, want in CASES:
    revisions, _, _, done = read(base(num_hash, entries, 77))
    check(revisions == want, f"numHash {num_hash} with {entries} entries: {revisions}")
    if entries is not None and entries * 8 != max(num_hash, 0) * 8:
        check("size error" in done.stderr, f"numHash {num_hash}: no size error logged")
for uid, counter, want_uid, want_counter in [(1000, 5, 1000, 1000), (3, 5, 3, 5), (0, 5, 6, 6), (2**63, 5, 6, 6)]:
    _, got_uid, got_counter, done = read(base(24, 24, uid), counter)
    check((got_uid, got_counter) == (want_uid, want_counter), f"UID {uid} counter {counter}: {got_uid}/{got_counter}")
    if uid >= 2**63:
        check(f"effect UID {uid} out of range; a fresh UID was given" in done.stderr, f"UID 2^63: {done.stderr!r}")

# ---- 4. clone and the stored round trip
clone = run(["fx", "clone", "CXRD", "--set", "tile count=9", "--set", "B:2=0.1 0.2 0.3 1"]).stdout
a, b = re.search(r"source uid=(\d+)", clone), re.search(r"clone uid=(\d+)", clone)
check(a and b and a.group(1) != b.group(1) and clone.strip().endswith("same=1"), f"clone: {clone}")
first = os.path.join(TMP, "first.blk")
written = run(["fx", "write", "CXRD", "--set", "warp amount=0.25", "--uid", "4242", "-o", first]).stdout
check(re.search(r"^wrote blocks=3 bytes=\d+$", written, re.M), f"write: {written}")
second = os.path.join(TMP, "second.blk")
back = run(["fx", "read", "CXRD", first, "-o", second]).stdout
check("value warp amount=0.25" in back and "uid=4242" in back, f"read back: {back[:300]}")
check(open(first, "rb").read() == open(second, "rb").read(), "write, read and write again give the same bytes")

# ---- 5. the checkered effect rendered
SIZE = 256
HEAD = ["add PNTO P", f"project P size {SIZE} {SIZE}", "layers P layer C", "layers P effect C CXRD",
        'layers P param C "tile count" 8', "layers P param C A:2 0.2 0.4 0.6 1", "layers P param C B:2 0.9 0.8 0.1 1"]


def render(lines, channel=2, name="out.png"):
    out = os.path.join(TMP, name)
    run(["fx", "render", scene("s.kvs", lines), "-o", out, "--channel", str(channel)])
    image = np.asarray(Image.open(out).convert("RGB"), dtype=np.float64)
    return image / (65535.0 if image.max() > 255 else 255.0)


A, B = np.array([0.2, 0.4, 0.6]), np.array([0.9, 0.8, 0.1])
image = render(HEAD)
ys, xs = np.mgrid[0:SIZE, 0:SIZE]
# The squares count from the map's top-left corner (the pattern runs down from v = 1): square
# (i, j) of texel (x, y) of the file has i = x // 32, j = y // 32.
odd = ((xs // 32) + (ys // 32)) % 2 == 1
want = np.where(odd[..., None], B, A)
check(np.abs(image - want).max() <= 1.0 / 255 + 1e-6, f"8 x 8 squares of A and B: worst {np.abs(image - want).max():.4f}")
RED = ["layers P layer U", "layers P effect U FILL", "layers P color U 2 1 0 0 1"]
# An intensity far past the slider saturates each component about the colours' mean and leaves the
# squares opaque: at 1e9 the equal alphas cancelled to 0 and the red below showed everywhere.
hard = render(HEAD[:2] + RED + HEAD[2:] + ["layers P param C intensity 1e9"], name="hard.png")
want_hard = np.where(odd[..., None], np.array([1.0, 1.0, 0.0]), np.array([0.0, 0.0, 1.0]))
check(np.abs(hard - want_hard).max() <= 1.0 / 255 + 1e-6,
      f"intensity 1e9 gives saturated opaque squares: worst {np.abs(hard - want_hard).max():.4f}")
inverted = render(HEAD + ["layers P param C invert 1"])
check(np.abs(inverted - np.where(odd[..., None], A, B)).max() <= 1.0 / 255 + 1e-6, "invert swaps the colours")
# A warped checker in UV repeats across the texture's edges: the step from the last column (row)
# to the first is no larger than the largest step between neighbours inside the texture.
for detail in ("0.5", "0.33"):
    warped = render(HEAD + ['layers P param C "warp amount" 0.3', f'layers P param C "warp detail" {detail}'],
                    name="warped.png").mean(axis=2)
    steps_u = np.abs(warped - np.roll(warped, 1, axis=1)).mean(axis=0)
    steps_v = np.abs(warped - np.roll(warped, 1, axis=0)).mean(axis=1)
    check(steps_u[0] <= steps_u[1:].max() and steps_v[0] <= steps_v[1:].max(),
          f"warp detail {detail}: edge steps {steps_u[0]:.3f}, {steps_v[0]:.3f} against at most "
          f"{steps_u[1:].max():.3f}, {steps_v[1:].max():.3f} inside")


def passes(lines, channel=2):
    out = run(["fx", "passes", scene("p.kvs", lines), "--layer", "C", "--channel", str(channel)]).stdout
    return {k: [float(x) for x in v.split(",")] for k, v in re.findall(r"^uniform (\w+)=(\S+)$", out, re.M)}


for lines, scale in [([], 1), (["layers P field C tilecnt 0"], 1), (["layers P field C tilecnt 2147483648"], 1024),
                     (['layers P param C "tile count" 0'], 1), (['layers P param C "tile count" -7'], 1),
                     (['layers P param C "tile count" 5000'], 1024)]:
    got = passes(HEAD + lines)
    if lines:
        warp = got.get("uWarpScale")
        check(got.get("uScale") == [scale] and warp and abs(warp[0] * scale - 1) < 1e-5,
              f"{lines}: uScale {got.get('uScale')} uWarpScale {got.get('uWarpScale')}")
one = render(HEAD + ["layers P field C tilecnt 0"], name="one.png")
check(np.abs(one - one[0, 0]).max() <= 1.0 / 255 + 1e-6, "a stored tile count of 0 renders one square")
for mode, scale in [("UV", 8), ("3D", 2), ("Planar", 2), ("Tri-Planar", 4)]:
    got = passes(HEAD + [f"layers P projection C {mode}"])
    check(got.get("uScale") == [scale], f"{mode}: uScale {got.get('uScale')}")
default = passes(["add PNTO P", f"project P size {SIZE} {SIZE}", "layers P layer C", "layers P effect C CXRD"])
check(default.get("uWarpFrequency") == [25] and default.get("uWarpScale") == [0.0078125],
      f"warp uniforms {default.get('uWarpFrequency')} {default.get('uWarpScale')}")
check(default.get("uColorA") == [1, 1, 1, 1] and default.get("uColorB") == [0, 0, 0, 1], "uColorA is colour B")
# Stored numbers that are no finite numbers keep the values they replace, colours component by
# component.
plain = passes(HEAD)
for value in ("nan", "inf", "-inf"):
    colors = " ".join([f"{value} 0.5 {value} 1"] * 24)
    got = passes(HEAD + [f"layers P field C {field} {value}" for field in ("contrast", "warpamp", "warpfreq")] +
                 [f"layers P field C colorA {colors}", f"layers P field C colorB {colors}"])
    for name in ("uContrast", "uWarpAmplitude", "uWarpFrequency"):
        check(got.get(name) == plain.get(name), f"stored {value}: {name} {got.get(name)}, not {plain.get(name)}")
    for name, kept in (("uColorA", plain.get("uColorA")), ("uColorB", plain.get("uColorB"))):
        want = kept and [kept[0], 0.5, kept[2], 1]
        check(got.get(name) == want, f"stored {value}: {name} {got.get(name)}, not {want}")

# ---- 6. a layer without Roughness leaves the Roughness backing as it was
BACK = ["add PNTO P", "project P size 64 64", "layers P layer F", "layers P effect F FILL",
        "layers P color F 5 0.3 0.3 0.3 1"]
alone = render(BACK, channel=5, name="r0.png")
covered = render(BACK + ["layers P layer C", "layers P effect C CXRD", "layers P set C channelMask ffffdf"],
                 channel=5, name="r1.png")
check(np.array_equal(alone, covered), "the Roughness backing is unchanged under a layer without Roughness")
drawn = render(BACK + ["layers P layer C", "layers P effect C CXRD"], channel=5, name="r2.png")
check(not np.array_equal(alone, drawn), "with Roughness the checker is drawn")

print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
