#!/usr/bin/env python3
"""kvtool fx on the gradient and adjustment effects, rendered on the software Vulkan driver:
the gradient projector's five shapes, invert and scale against the shape formulas; the
gradient map against the gradient's own evaluation; invert and hue/saturation on stored
values and an adjustment blended as Fade Replace; the per-channel hashes; and files read from
this check's own blocks (selected channels, channel counts, refused stop lists, clamped hue and
saturation values, out-of-range modes).

Usage: check_fx_adjustments.py KVTOOL (run from the source tree)."""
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
TMP = tempfile.mkdtemp(prefix="fx_adjust_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
failures = []
STEP = 1.0 / 255


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=300)
    check(done.returncode == expect, f"{' '.join(args)[:120]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def write(name, data):
    path = os.path.join(TMP, name)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    return path


def scene(lines, name="s.kvs"):
    return write(name, "\n".join(lines) + "\n")


def pfm(path):
    with open(path, "rb") as f:
        kind = f.readline().strip()
        w, h = map(int, f.readline().split())
        f.readline()
        data = np.frombuffer(f.read(), dtype="<f4").reshape(h, w, 3 if kind == b"PF" else 1)
    return data[::-1].astype(np.float64)  # row 0 the top (v = 1)


def render(lines, channel, name="out"):
    out = os.path.join(TMP, name + ".pfm")
    run(["fx", "render", scene(lines, name + ".kvs"), "-o", out, "--channel", str(channel)])
    return pfm(out)


def passes(lines, layer, channel):
    out = run(["fx", "passes", scene(lines, "p.kvs"), "--layer", layer, "--channel", str(channel)]).stdout
    uniforms = {k: [float(x) for x in v.split(",")] for k, v in re.findall(r"^uniform (\w+)=(\S+)$", out, re.M)}
    textures = dict(re.findall(r"^texture (\w+)=(\S+)$", out, re.M))
    return uniforms, textures


def hashes(lines, layer, channels):
    args = ["fx", "hash", scene(lines, "h.kvs"), "--layer", layer]
    for c in channels:
        args += ["--channel", str(c)]
    return {int(c): h for c, h in re.findall(r"^hash (\d+)=0x([0-9a-f]{16})$", run(args).stdout, re.M)}


# ---- 1. the gradient projector in UV mode on a 16-bit Roughness map, black to white
SIZE = 256
PROJ = ["add PNTO P", f"project P size {SIZE} {SIZE}", "project P format 5 7", "layers P layer G",
        "layers P effect G GRPJ", "layers P projection G UV"]
u = (np.arange(SIZE) + 0.5) / SIZE
U, V = np.meshgrid(u, u[::-1])  # rows from v = 1 at the top
SHAPES = {  # mode: (formula, kinks to stay away from as a mask of good texels)
    0: (U, np.abs(U - 0.5) < 0.49),
    2: (1 - np.abs(2 * U - 1), np.abs(U - 0.5) > 2.0 / SIZE),
    1: (np.minimum(1, 2 * np.hypot(U - 0.5, V - 0.5)), np.abs(2 * np.hypot(U - 0.5, V - 0.5) - 1) > 2.0 / SIZE),
    3: (np.minimum(1, np.abs(2 * U - 1) + np.abs(2 * V - 1)),
        np.abs(np.abs(2 * U - 1) + np.abs(2 * V - 1) - 1) > 2.0 / SIZE),
}
inner = np.zeros((SIZE, SIZE), bool)
inner[2:-2, 2:-2] = True
images = {}
for mode in (0, 2, 1, 3, 4):
    images[mode] = render(PROJ + [f"layers P field G mode {mode}"], 5, f"mode{mode}")[..., 0]
for mode, (want, good) in SHAPES.items():
    keep = inner & good
    worst = np.abs(images[mode] - want)[keep].max()
    check(worst <= 2 * STEP, f"mode {mode}: worst {worst:.4f} against its shape")
knurled = images[4]
check(np.abs(knurled - np.rot90(knurled)).max() <= 2 * STEP, "knurled equals itself turned a quarter")
check(all(np.abs(knurled - images[m]).max() > 0.1 for m in (0, 1, 2, 3)), "knurled differs from the other shapes")
inverted = render(PROJ + ["layers P param G invert 1"], 5, "inv")[..., 0]
check(np.abs(inverted - (1 - images[0]))[inner].max() <= 2 * STEP, "invert gives 1 - t")
twice = render(PROJ + ["layers P param G scale 2"], 5, "scale2")[..., 0]
want = 2 * U - np.floor(2 * U)
keep = inner & (np.abs(2 * U - np.round(2 * U)) > 2.0 / SIZE)
check(np.abs(twice - want)[keep].max() <= 2 * STEP, "scale 2 repeats the linear shape twice")
contrast = render(PROJ + ["layers P param G intensity 2"], 5, "contrast")[..., 0]
check(np.abs(contrast - np.clip((U - 0.5) * 2 + 0.5, 0, 1))[inner].max() <= 2 * STEP, "intensity scales the contrast")
# Pass inputs: the textures a colour and a plain channel sample, the projection flag.
uniforms, textures = passes(PROJ, "G", 2)
check(textures.get("tTextureColorGradient") == "gradient:2:srgb" and textures.get("tTextureAlphaGradient") ==
      "gradient:2:srgb", f"Albedo samples the sRGB ramps: {textures}")
check(uniforms.get("uPlanar") == [0], f"UV: uPlanar {uniforms.get('uPlanar')}")
uniforms, textures = passes(PROJ[:-1], "G", 5)
check(textures.get("tTextureColorGradient") == "gradient:5:plain", f"Roughness samples the plain ramps: {textures}")
check(uniforms.get("uPlanar") == [1] and uniforms.get("uGradientMode") == [0] and uniforms.get("uContrast") == [1] and
      uniforms.get("uScale") == [1] and uniforms.get("uInvertEffect") == [0], f"defaults in Planar: {uniforms}")
# kvtool's --set of the stored mode writes it as the integer it is.
done = run(["fx", "single", "GRPJ", "--size", "16", "--set", "mode=3", "--print-uniforms", "-o", os.path.join(TMP, "m3")])
check(re.search(r"^uniform 0 uGradientMode=3$", done.stdout, re.M), "fx single --set mode=3 draws the diamond")
made = run(["fx", "create", "GRPJ"]).stdout
check("channels=0x00FFFFFD positional=1 adjustment=0" in made, f"a new gradient effect: {made.splitlines()[0]}")

# ---- 2. the gradient map
ROUGH = ["add PNTO P", "project P size 64 64", "project P format 5 7", "layers P layer F", "layers P effect F FILL",
         "layers P color F 5 0.25 0.25 0.25 1", "layers P layer M", "layers P effect M GRMP",
         "layers P gradient M 5 color 0:0.2:0.2:0.2:1,1:0.8:0.8:0.8:1"]
mapped = render(ROUGH, 5, "map")[..., 0]
check(np.abs(mapped - 0.35).max() <= STEP, f"0.25 through 0.2 -> 0.8: {mapped.min():.4f}..{mapped.max():.4f}")
RAMP = PROJ + ["layers P layer M", "layers P effect M GRMP",
               "layers P gradient M 5 color 0:0.1:0.1:0.1:1,0.5:0.9:0.9:0.9:1,1:0.2:0.2:0.2:1"]
ramp = render(RAMP, 5, "mapramp")[..., 0][SIZE // 2]
spec = write("g.json", '{"handles": [{"pos": 0, "color": [0.1, 0.1, 0.1, 1]}, {"pos": 0.5, "color": [0.9, 0.9, 0.9, 1]},'
                       ' {"pos": 1, "color": [0.2, 0.2, 0.2, 1]}]}')
evals = run(["fx", "gradient", spec, "--eval", ",".join("%.9g" % x for x in u)]).stdout
want = np.array([float(v) for v in re.findall(r"^eval x=\S+ color=([^,]+),", evals, re.M)])
check(len(want) == SIZE and np.abs(ramp - want)[2:-2].max() <= 2 * STEP,
      f"a 16-bit ramp through three stops follows the gradient: worst {np.abs(ramp - want)[2:-2].max():.4f}")
albedo8 = ["add PNTO P", "project P size 32 32", "layers P layer F", "layers P effect F FILL", "layers P layer M",
           "layers P effect M GRMP"]
uniforms, textures = passes(albedo8, "M", 2)
check(uniforms.get("uSRGBInput") == [1] and textures.get("tTextureColorGradient") == "gradient:2:srgb",
      f"8-bit Albedo: {uniforms.get('uSRGBInput')} {textures}")
uniforms, textures = passes(albedo8[:1] + ["project P size 32 32", "project P format 2 2"] + albedo8[2:], "M", 2)
check(uniforms.get("uSRGBInput") == [0] and textures.get("tTextureColorGradient") == "gradient:2:plain",
      f"16-bit Albedo: {uniforms.get('uSRGBInput')} {textures}")

# ---- 3. invert and hue/saturation
CHECKER = ["add PNTO P", "project P size 64 64", "project P format 5 7", "layers P layer C", "layers P effect C CXRD",
           'layers P param C "tile count" 4', "layers P param C A:5 0.2 0.2 0.2 1",
           "layers P param C B:5 0.7 0.7 0.7 1"]
base = render(CHECKER, 5, "checker")[..., 0]
once = render(CHECKER + ["layers P layer I", "layers P effect I INVT"], 5, "inv1")[..., 0]
twice = render(CHECKER + ["layers P layer I", "layers P effect I INVT", "layers P layer J", "layers P effect J INVT"], 5,
               "inv2")[..., 0]
check(np.abs(once - (1 - base)).max() <= STEP, "invert gives 1 - x")
check(np.abs(twice - base).max() <= STEP, "invert twice is the identity")
half = render(CHECKER + ["layers P layer I", "layers P effect I INVT", "layers P set I opacity 5 0.5"], 5, "invhalf")
check(np.abs(half[..., 0] - 0.5).max() <= STEP, "an adjustment at opacity 0.5 gives the mean of input and result")

FILLED = ["add PNTO P", "project P size 32 32", "project P format 2 2", "project P format 5 7", "layers P layer F",
          "layers P effect F FILL", "layers P color F 2 1 0 0 1", "layers P color F 5 0.6 0.6 0.6 1",
          "layers P layer H", "layers P effect H HSVF"]
# Albedo is stored "RGB 16-bit (sRGB)", whose map holds linear values: the value scale applies to
# the sRGB encoding, as on every sRGB format, so half of red is the decoding of 0.5.
HSV = [  # settings, channel, expected texel
    (["hue:2 0.5"], 2, [0, 1, 1]),
    (["saturation:2 0"], 2, [1, 1, 1]),
    (["value:2 0.5"], 2, [((0.5 + 0.055) / 1.055) ** 2.4, 0, 0]),
    (["contrast:5 2"], 5, [0.7]),
    (["value:5 0.5"], 5, [0.3]),
    (["hue:5 0.5", "saturation:5 0"], 5, [0.6]),  # no hue or saturation outside colour channels
    # Values past the panel's ranges render as the saved project reopens them (held as below).
    (["contrast:5 -4"], 5, [0.5]),
]
for settings, channel, want in HSV:
    got = render(FILLED + [f"layers P param H {s}" for s in settings], channel, "hsv")[5, 5, :len(want)]
    check(np.abs(got - want).max() <= 2 * STEP, f"HSV {settings}: {np.round(got, 4)} want {want}")
mixed = render(FILLED[:6] + ["layers P color F 2 0.8 0.3 0.1 1", "layers P layer H", "layers P effect H HSVF",
                             "layers P param H saturation:2 0"], 2, "hsvmix")[5, 5]
check(np.ptp(mixed) <= STEP, f"saturation 0 gives grey: {mixed}")
# On a colour channel stored linear ("RGB 8-bit (Linear)", "RGB 16-bit (Linear)") a fill's
# (encoded) colour is stored decoded, as the root's base and an input map are, and the stored
# values are adjusted as they are: invert gives 1 - x, value 0.5 halves x, the identity curves
# and levels keep x.
for code in (1, 3):
    LINEAR = ["add PNTO P", "project P size 32 32", f"project P format 2 {code}", "layers P layer F",
              "layers P effect F FILL", "layers P color F 2 0.5 0.25 0.75 1"]
    kept = render(LINEAR, 2, f"linear{code}")[5, 5]
    want = [srgb_decode(v) for v in (0.5, 0.25, 0.75)]
    check(np.abs(kept - want).max() <= STEP, f"code {code}: the fill is stored decoded: {kept} want {want}")
    for tag, extra, want in (("INVT", [], 1 - kept), ("HSVF", ["layers P param A value:2 0.5"], 0.5 * kept),
                             ("CURV", [], kept), ("LEVL", [], kept)):
        got = render(LINEAR + ["layers P layer A", "layers P effect A " + tag] + extra, 2,
                     f"linear{code}{tag}")[5, 5]
        check(np.abs(got - want).max() <= 2 * STEP, f"code {code} {tag}: {np.round(got, 4)} want {np.round(want, 4)}")

made = run(["fx", "create", "HSVF"]).stdout
check("channels=0x00FFFFFD" in made and "adjustment=1" in made, f"a new hue/saturation effect: {made[:120]}")

# ---- 4. per-channel hashes
ALL = list(range(24))
plain = hashes(PROJ, "G", ALL)
alpha3 = hashes(PROJ + ["layers P gradient G 3 alpha 0:1:1:1:1,1:0.5:0.5:0.5:1"], "G", ALL)
check([c for c in ALL if plain[c] != alpha3[c]] == [3], "channel 3's alpha gradient changes channel 3's hash only")
plain = hashes(FILLED, "H", ALL)
hue = hashes(FILLED + ["layers P param H hue:2 0.25"], "H", ALL)
# The filter's hash folds every channel's settings, so a hue anywhere changes every channel's hash.
check([c for c in ALL if plain[c] != hue[c]] == ALL, "Albedo's hue changes the hash of every channel")


# ---- 5. files from this check's own blocks
def block(name, fields):
    headers, data = b"", b""
    for field, value in fields:
        headers += field.encode().ljust(8, b"\0") + struct.pack("<II", len(data), len(value))
        data += value
    return name.encode().ljust(8, b"\0") + struct.pack("<II", len(fields), len(data)) + headers + data


def gradient(stops, selected=0, count=None):
    out = block("Gradient", [("num", struct.pack("<I", len(stops) if count is None else count)),
                             ("selindex", struct.pack("<I", selected))])
    for pos, grey in stops:
        out += block("clrinfo", [("wvalue", struct.pack("<f", pos)), ("handle", struct.pack("<4f", grey, grey, grey, pos))])
    return out


def blocks(data):
    """[(name, {field: bytes})] of a run of blocks."""
    out, at = [], 0
    while at + 16 <= len(data):
        name = data[at:at + 8].rstrip(b"\0").decode()
        count, size = struct.unpack_from("<II", data, at + 8)
        fields, start = {}, at + 16 + count * 16
        for i in range(count):
            field = data[at + 16 + i * 16:at + 24 + i * 16].rstrip(b"\0").decode()
            offset, length = struct.unpack_from("<II", data, at + 24 + i * 16)
            fields[field] = data[start + offset:start + offset + length]
        out.append((name, fields))
        at = start + size
    return out


def stored_gradients(data):
    """The grey colour of each stop of each "Gradient" block, in order."""
    out = []
    for name, fields in blocks(data):
        if name == "Gradient":
            out.append([])
        elif name == "clrinfo":
            out[-1].append(round(struct.unpack("<4f", fields["handle"])[0], 4))
    return out


BASE = block("EfBase", [("numHash", struct.pack("<i", 0)), ("UID", struct.pack("<Q", 9))])


def read_back(tag, data, name):
    out = os.path.join(TMP, name + ".out.blk")
    started = time.time()
    done = run(["fx", "read", tag, write(name + ".blk", data), "-o", out])
    check(time.time() - started < 30, f"{name}: read in {time.time() - started:.1f} s")
    with open(out, "rb") as f:
        return done, f.read()


RED = [(0.0, 0.3), (1.0, 0.6)]
own = []  # colour then alpha of channels 0..23 but 5
for c in range(24):
    if c != 5:
        own += [gradient(RED), gradient([(0.0, 1.0), (1.0, 1.0)])]
data = BASE + block("EfGRMP", [("chanmax", struct.pack("<i", 24)), ("selchan", struct.pack("<I", 0xFFFFDF))]) + b"".join(own)
_, back = read_back("GRMP", data, "selchan")
stored = stored_gradients(back)
check(len(stored) == 46, f"23 channels written back: {len(stored)}")  # channel bits lack Normal
check(stored[0] == [0.3, 0.6] and stored[2 * 4] == [0.0, 1.0],
      f"channel 0 read, channel 5 kept its default: {stored[0]} {stored[8] if len(stored) > 8 else None}")
many = b"".join(gradient(RED) + gradient([(0.0, 1.0), (1.0, 1.0)]) for _ in range(30))
data = BASE + block("EfGRMP", [("chanmax", struct.pack("<i", 30)), ("selchan", struct.pack("<I", 0xFFFFFFFF))]) + many
done, back = read_back("GRMP", data, "chanmax30")
check(stored_gradients(back)[0] == [0.3, 0.6] and re.search(r"^read=1$", done.stdout, re.M), "chanmax 30 reads 24")
huge = block("Gradient", [("num", struct.pack("<I", 100000)), ("selindex", struct.pack("<I", 0))]) + b"".join(
    block("clrinfo", [("wvalue", struct.pack("<f", 0.5)), ("handle", struct.pack("<4f", 0.5, 0.5, 0.5, i / 100000))])
    for i in range(100000))
data = BASE + block("EfGRMP", [("chanmax", struct.pack("<i", 1)), ("selchan", struct.pack("<I", 1))]) + huge + gradient(
    [(0.0, 0.0), (1.0, 0.25)])
done, back = read_back("GRMP", data, "huge")
check("gradient of Mask has 100000 stops; at most 256 are read" in done.stderr, f"refused stops: {done.stderr[-200:]!r}")
stored = stored_gradients(back)
check(stored[0] == [0.0, 1.0] and stored[1] == [0.0, 0.25], f"the refused gradient kept, the next one read: {stored[:2]}")
data = BASE + block("Ef3D", []) + block("EfGRPJ", [("mode", struct.pack("<i", 7)), ("selchan", struct.pack("<I", 1))]) + \
    gradient(RED)
_, back = read_back("GRPJ", data, "nochanmax")
own = dict(blocks(back))["EfGRPJ"]
check(struct.unpack("<i", own["mode"])[0] == 0, "a mode outside 0-4 reads as linear")
check(stored_gradients(back)[0] == [0.0, 1.0], "an EfGRPJ block without chanmax keeps the default gradients")
for bad in (float("nan"), float("inf"), float("-inf")):
    data = BASE + block("Ef3D", []) + block("EfGRPJ", [("contrast", struct.pack("<f", bad)),
                                                        ("scale", struct.pack("<f", bad))])
    _, back = read_back("GRPJ", data, "nonfinite")
    own = dict(blocks(back))["EfGRPJ"]
    kept = struct.unpack("<f", own["contrast"])[0], struct.unpack("<f", own["scale"])[0]
    check(kept == (1.0, 1.0), f"stored contrast and scale {bad} keep their values: {kept}")
nan = struct.pack("<f", float("nan"))
fields = [("chanmax", struct.pack("<i", 24)),
          ("huecycle", struct.pack("<f", 1.25) + nan + struct.pack("<22f", *[0] * 22)),
          ("saturate", nan + struct.pack("<f", -3) + struct.pack("<22f", *[1] * 22)),
          ("value", struct.pack("<f", 50) + struct.pack("<23f", *[1] * 23)),
          ("contrast", nan + struct.pack("<f", 50) + struct.pack("<22f", *[1] * 22))]
_, back = read_back("HSVF", BASE + block("EfHSVF", fields), "hsv")
own = dict(blocks(back))["EfHSVF"]
values = {k: struct.unpack("<24f", own[k])[:2] for k in ("huecycle", "saturate", "value", "contrast")}
check(values == {"huecycle": (0.25, 0.0), "saturate": (1.0, 0.0), "value": (4.0, 1.0), "contrast": (1.0, 10.0)},
      f"stored HSV values held to the panel's ranges: {values}")
_, back = read_back("INVT", BASE, "invert")
check([name for name, _ in blocks(back)] == ["EfBase"], "the invert effect stores the base block only")

print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
