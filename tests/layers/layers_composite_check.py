"""kvtool layers composite end to end on the software Vulkan driver: a two-layer stack against a
per-texel reference in sRGB-encoded space, the stack rules (hidden, transparent and channel-off
layers in Albedo and Normal, pass-through and Standard groups, mask bases), the update table (merged flags and reasons, quiet
frames, hashing off), bump detail normals from an input map, rasterized paint content of small,
odd-sized and half-empty projects through a save and reopen, the composite trace with hostile
layer names, a missing output folder, and byte-identical reruns."""
import os
import re
import struct
import subprocess
import sys
import zlib

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_lcomposite_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)

# Fill FILL: albedo (0.8, 0.4, 0.2), roughness 0.7, Standard; then C: albedo 0.5 Multiply at 0.5,
# roughness 0.2 Screen.
BASE = ["add PNTO P", "project P size 32 32",
        "layers P layer FILL", "layers P effect FILL FILL",
        "layers P color FILL 2 0.8 0.4 0.2 1", "layers P color FILL 5 0.7 0.7 0.7 1"]
TOP = ["layers P layer C", "layers P effect C FILL",
       "layers P color C 2 0.5 0.5 0.5 1", "layers P color C 5 0.2 0.2 0.2 1",
       "layers P set C blend 2 Multiply", "layers P set C opacity 2 0.5", "layers P set C blend 5 Screen"]


def composite(name, lines, *flags, expect=0):
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    script = run.write(name + ".kvs", "\n".join(lines) + "\n")
    done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out, *flags], capture_output=True, text=True,
                          timeout=300, env=ENV)
    check(done.returncode == expect, f"{name}: exit {done.returncode}, want {expect}: {done.stderr[-800:]}")
    return out, done


def png(folder, channel):
    return np.asarray(Image.open(os.path.join(folder, f"channel_{channel}.png"))).astype(np.float64)


def srgb_encode(v):
    return v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055


def near(a, want, tol, what):
    err = float(np.max(np.abs(np.asarray(a, dtype=np.float64) - np.asarray(want, dtype=np.float64))))
    check(err <= tol, f"{what}: off by {err:.3f} (tolerance {tol})")


# ---- 1. The main road: the numpy composite in encoded space, flat normals, EXR agreeing.
main, done = composite("main", BASE + TOP, "--validate")
wrote = re.findall(r"wrote (\S+) (\d+)x(\d+) channel=(\d+)", done.stdout)
check({w[3] for w in wrote} == {"1", "2", "5", "6", "7", "12"}, f"main: channel files {wrote}")
check(all(w[1:3] == ("32", "32") for w in wrote), f"main: sizes {wrote}")
fill, top = np.array([0.8, 0.4, 0.2]), np.array([0.5, 0.5, 0.5])
albedo = fill + 0.5 * (fill * top - fill)
near(png(main, 2) / 255.0, np.broadcast_to(albedo, (32, 32, 3)), 1.0 / 255 + 1e-6, "albedo Multiply 0.5")
near(png(main, 5) / 255.0, 1 - (1 - 0.7) * (1 - 0.2), 1.0 / 255 + 1e-6, "roughness Screen")
near(png(main, 1), np.broadcast_to([128, 128, 255], (32, 32, 3)), 1, "flat normal")
# A project map turned off and on again, and Roughness switched to Gloss and back, leave the layers
# writing what they wrote: the fills had lost those channels for good (Albedo came out white).
toggled, _ = composite("channels-off-on", BASE + TOP + ["project P channel disable 2", "project P channel enable 2",
                                                        "project P channel disable 5", "project P channel enable 4",
                                                        "project P channel disable 4", "project P channel enable 5"])
for c in (2, 5):
    near(png(toggled, c), png(main, c), 1, f"channel {c} turned off and on again")
exr_dir, done = composite("mainexr", BASE + TOP, "--format", "exr")
try:
    import OpenImageIO as oiio  # noqa: F401
except ImportError:
    oiio = None
if oiio is not None:
    buf = oiio.ImageBuf(os.path.join(exr_dir, "channel_5.exr"))
    near(np.asarray(buf.get_pixels(oiio.FLOAT))[..., 0], png(main, 5) / 255.0, 1.0 / 255 + 1e-6, "EXR roughness")
check(os.path.getsize(os.path.join(exr_dir, "channel_2.exr")) > 0, "EXR albedo written")

# render scene shows the linked project: a small plane with material M seen from above in the
# albedo view (12), orthographic, shows the decoded albedo; the background stays 0.
PLANE = ("v -0.5 0 -0.5\nv -0.5 0 0.5\nv 0.5 0 0.5\nv 0.5 0 -0.5\nvt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 1 0\n"
         "usemtl M\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
plane = run.write("plane.obj", PLANE)
view = run.write("view.kvs", "\n".join(["new", "mesh Plane " + plane] + BASE + TOP + ["project P link M"]) + "\n")
frame = os.path.join(run.tmp, "view.pfm")
done = subprocess.run([KVTOOL, "render", "scene", view, "-o", frame, "--size", "48x48", "--set", "viewMode=12",
                       "--set", "projection=1", "--set", "orthoHeight=3", "--look-at", "0,5,0,0,0,0", "--validate"],
                      capture_output=True, text=True, timeout=300, env=ENV)
check(done.returncode == 0, f"render scene: {done.stderr[-600:]}")
if done.returncode == 0:
    with open(frame, "rb") as f:
        head = [f.readline() for _ in range(3)]
        pixels = np.frombuffer(f.read(), dtype="<f4" if float(head[2]) < 0 else ">f4").reshape(48, 48, 3)
    decoded = np.where(albedo <= 0.04045, albedo / 12.92, ((albedo + 0.055) / 1.055) ** 2.4)
    near(pixels[20:28, 20:28], np.broadcast_to(decoded, (8, 8, 3)), 0.02, "render scene shows the decoded albedo")
    check(np.all(pixels[:8] == 0) and np.all(pixels[-8:] == 0), "render scene leaves the background unchanged")

# A new project's layers lie over its base, each channel's default value, not over nothing: a fill
# at half opacity is the mean of its colour and the default (Albedo white, mixed in sRGB-encoded
# values; Roughness 0.3; Bump 0.5 in 16 bits; the flat Normal, renormalised), where no layer at all
# leaves the default.
HALF = ["add PNTO P", "project P size 32 32", "layers P layer H", "layers P effect H FILL",
        "layers P color H 2 0.8 0.4 0.2 1", "layers P color H 5 0.8 0.8 0.8 1", "layers P color H 12 0.9 0.9 0.9 1",
        "layers P color H 1 0.2 0.5 0.9 1"] + [f"layers P set H opacity {c} 0.5" for c in (1, 2, 5, 12)]
half, _ = composite("overbase", HALF)
empty, _ = composite("base", HALF[:2])
flat = (np.array([0.2, 0.5, 0.9]) + [0.5, 0.5, 1.0]) - 1
for what, folder, c, scale, want in [
        ("albedo", half, 2, 255.0, (fill + 1) / 2), ("roughness", half, 5, 255.0, 0.55),
        ("bump", half, 12, 65535.0, 0.7), ("normal", half, 1, 255.0, flat / np.linalg.norm(flat) * 0.5 + 0.5),
        ("empty albedo", empty, 2, 255.0, [1, 1, 1]), ("empty roughness", empty, 5, 255.0, 0.3)]:
    got = png(folder, c) / scale
    # Over the base every texel is covered: a map written with an alpha is opaque.
    if got.ndim == 3 and got.shape[2] in (2, 4):
        check(got[..., -1].min() == 1, f"{what} over the base is opaque: alpha {got[..., -1].min():.3f}")
        got = got[..., :-1] if got.shape[2] == 4 else got[..., 0]
    # The renormalised Normal is rounded twice.
    near(got, np.broadcast_to(want, got.shape), (2.0 if c == 1 else 1.0) / 255 + 1e-6, f"{what} over the base")

# ---- 2. Stack rules, each against the base fill alone or the flattened pair.
alone, _ = composite("alone", BASE)
# A stack that reduces to one colour stores it as entered, as a drawn one does: the fill alone,
# and a second fill covering it at full opacity.
near(png(alone, 2) / 255.0, np.broadcast_to(fill, (32, 32, 3)), 1.0 / 255 + 1e-6, "the fill alone")
out, _ = composite("cover", BASE + ["layers P layer C", "layers P effect C FILL", "layers P color C 2 0.2 0.6 0.4 1"])
near(png(out, 2) / 255.0, np.broadcast_to([0.2, 0.6, 0.4], (32, 32, 3)), 1.0 / 255 + 1e-6, "a covering fill")
for name, extra in [("hidden", ["layers P set C visible 0"]), ("opacity0", ["layers P set C opacity 2 0"]),
                    ("channeloff", ["layers P set C channelMask fffffb"]), ("maskbase0", ["layers P maskbase C 0"]),
                    # A mask base below 0 (typed into the Base Color panel's box) covers nothing,
                    # where its negative weight pushed the map past the layer below to black.
                    ("maskbase-negative", ["layers P maskbase C -3"])]:
    out, _ = composite(name, BASE + TOP + extra)
    near(png(out, 2), png(alone, 2), 1, f"{name} changes nothing")
# The same rules in Normal: a fill switched off, or a turbulence layer at opacity 0, leaves the
# switched channel exactly as the layers below made it, Albedo being the control. Bump folds into
# Normal as detail normals, so a layer that still writes Bump still changes the Normal map: the
# Normal cases switch the layer off for Bump too, over checkered bump detail, or run without the
# Bump channel (generators such as turbulence do not write Normal itself).
UNDER = ["add PNTO P", "project P size 32 32", "layers P layer F", "layers P effect F FILL",
         "layers P color F 2 0.4 0.5 0.3 1", "layers P color F 1 0.6 0.5 0.9 1",
         "layers P layer E", "layers P effect E CXRD", 'layers P param E "tile count" 4',
         "layers P param E A:2 0.9 0.2 0.1 1", "layers P param E B:2 0.1 0.3 0.9 1"]
FILLOVER = ["layers P layer L", "layers P effect L FILL", "layers P color L 2 0.2 0.6 0.8 1"]
TURBOVER = ["layers P layer L", "layers P effect L TURB"]
for name, pre, layer, switch, channels in [
        ("normal-fill-off", ["project P channel disable 12"], FILLOVER, ["layers P set L channelMask fffffd"], (1,)),
        ("normal-bump-fill-off", [], FILLOVER, ["layers P set L channelMask ffeffd"], (1, 12)),
        ("normal-bump-turb-opacity0", [], TURBOVER, ["layers P set L opacity 1 0", "layers P set L opacity 12 0"],
         (1, 12)),
        ("albedo-fill-off", [], FILLOVER, ["layers P set L channelMask fffffb"], (2,)),
        ("albedo-turb-opacity0", [], TURBOVER, ["layers P set L opacity 2 0"], (2,))]:
    below, _ = composite(name + "-below", UNDER + pre)
    on, _ = composite(name + "-on", UNDER + pre + layer)
    out, _ = composite(name, UNDER + pre + layer + switch)
    for c in channels:
        ref = png(below, c)
        check(np.abs(png(on, c) - ref).max() > 5, f"{name}: the layer switched on leaves channel {c}")
        near(png(out, c), ref, 0, f"{name}: channel {c} as the layers below made it")
half, _ = composite("maskhalf", BASE + TOP + ["layers P maskbase C 0.5"])
near(png(half, 2) / 255.0, np.broadcast_to(fill + 0.25 * (fill * top - fill), (32, 32, 3)), 1.0 / 255 + 1e-6,
     "mask base 0.5 halves the layer")
PAIR = ["layers P layer X {p}", "layers P effect X FILL", "layers P color X 2 0.2 0.6 0.4 1", "layers P set X opacity 2 0.5",
        "layers P layer Y {p}", "layers P effect Y FILL", "layers P color Y 2 0.9 0.9 0.1 1",
        "layers P set Y blend 2 Multiply", "layers P set Y opacity 2 0.5"]
flat, _ = composite("flat", BASE + [l.format(p="Root") for l in PAIR])
group, _ = composite("group", BASE + ["layers P layer G", "layers P set G blend 2 Pass-Thru"] + [l.format(p="G") for l in PAIR])
near(png(group, 2), png(flat, 2), 1, "Pass-Thru group equals the flattened pair")
# A Standard group is its children composited on their own, then blended by its opacity: a group
# at 0.5 holding X at 0.5 (alone, or through a nested group at full opacity) lays X over the fill
# at 0.25; its own colour is X's, not X darkened by its coverage. A nested group first in its
# group (nothing below it there) fades by its own opacity or mask base of 0.5 all the same.
x = np.array([0.2, 0.6, 0.4])
SOLO = ["layers P layer X {p}", "layers P effect X FILL", "layers P color X 2 0.2 0.6 0.4 1", "layers P set X opacity 2 0.5"]
for name, groups in [("group-standard", ["layers P layer G", "layers P set G opacity 2 0.5"]),
                     ("group-nested", ["layers P layer G", "layers P set G opacity 2 0.5", "layers P layer H G"]),
                     ("group-nested-half", ["layers P layer G", "layers P layer H G", "layers P set H opacity 2 0.5"]),
                     ("group-nested-maskbase", ["layers P layer G", "layers P layer H G", "layers P maskbase H 0.5"])]:
    out, _ = composite(name, BASE + groups + [l.format(p=groups[-1].split()[3]) for l in SOLO])
    near(png(out, 2) / 255.0, np.broadcast_to(fill + 0.25 * (x - fill), (32, 32, 3)), 1.0 / 255 + 1e-6,
         f"{name}: X over the fill at 0.25")
# The same through textures: a checkered layer at 0.5 inside a Standard group at full opacity
# equals the layer alone.
CHECKER = ["layers P effect E CXRD", 'layers P param E "tile count" 4', "layers P param E A:2 0.9 0.2 0.1 1",
           "layers P param E B:2 0.1 0.3 0.9 1", "layers P set E opacity 2 0.5"]
alone_e, _ = composite("checker-alone", BASE + ["layers P layer E"] + CHECKER)
grouped_e, _ = composite("checker-grouped", BASE + ["layers P layer G", "layers P layer E G"] + CHECKER)
near(png(grouped_e, 2), png(alone_e, 2), 1, "a Standard group of one checkered layer equals the layer")
# Rasterizing a layer of the root keeps what it shows: it is rendered alone, over nothing, and is
# not clipped to the root's base it does not see there.
rasterized_e, _ = composite("checker-rasterized", BASE + ["layers P layer E"] + CHECKER +
                            ["project P select E", "project P action rasterize 0"])
near(png(rasterized_e, 2), png(alone_e, 2), 1, "a rasterized checkered layer shows what it showed")

# Grey channels and masks composite as (value, alpha): a Standard group keeps what its children
# leave uncovered, in Roughness and inside a mask stack, and rasterizing a mask stack keeps the
# mask it gave. C (albedo 0.2, 0.6, 0.4) over the fill through a mask of 0.5: a black fill mask at
# 0.5 over a white base (alone, in a group, rasterized), or a white one at 0.5 over a black base.
for name, groups, want in [("grey-group", ["layers P layer G"], 0.7 + 0.5 * (0.2 - 0.7)),
                           ("grey-group-half", ["layers P layer G", "layers P set G opacity 5 0.5"],
                            0.7 + 0.25 * (0.2 - 0.7))]:
    out, _ = composite(name, BASE + groups + ["layers P layer X G", "layers P effect X FILL",
                                              "layers P color X 5 0.2 0.2 0.2 1", "layers P set X opacity 5 0.5"])
    near(png(out, 5) / 255.0, want, 1.0 / 255 + 1e-6, f"{name}: roughness through a Standard group")
# An adjustment inside a Standard group works on what the group's children show, not on their
# colour mixed with their coverage, and keeps that coverage: X at 0.5 in Albedo, Roughness and
# Bump (16 bits) under an invert, a hue/saturation (saturation 0, contrast 0.5), default levels,
# a blur, a sharpen or a gradient map.
xs = {2: x, 5: 0.2, 12: 0.2}
unders = {2: fill, 5: 0.7, 12: 0.5}
for name, effect, params, adjust in [
        ("invert", "INVT", [], lambda v, ch: 1 - v),
        ("hue-saturation", "HSVF", ["layers P param A saturation:2 0"] +
         [f"layers P param A contrast:{ch} 0.5" for ch in (2, 5, 12)],
         lambda v, ch: (np.max(v) - 0.5) * 0.5 + 0.5 if ch == 2 else (v - 0.5) * 0.5 + 0.5),
        ("levels", "LEVL", [], lambda v, ch: v),
        # Blur and sharpen leave a flat colour as it is; the default gradient map takes Albedo to
        # the grey of the Rec. 709 luminance of its decoded colour, encoded again as the map is
        # stored (so a grey keeps its value), and a grey value to itself.
        ("blur", "BLUR", ["layers P param A px 4"], lambda v, ch: v),
        ("sharpen", "SHRP", [], lambda v, ch: v),
        ("gradient-map", "GRMP", [], lambda v, ch: np.full(3, srgb_encode(float(np.dot(
            np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4), [0.2126, 0.7152, 0.0722]))))
         if ch == 2 else v)]:
    out, _ = composite("group-" + name, BASE + [
        "layers P layer G", "layers P layer X G", "layers P effect X FILL", "layers P color X 2 0.2 0.6 0.4 1",
        "layers P color X 5 0.2 0.2 0.2 1", "layers P color X 12 0.2 0.2 0.2 1"] +
        [f"layers P set X opacity {ch} 0.5" for ch in (2, 5, 12)] +
        ["layers P layer A G X", "layers P effect A " + effect] + params)
    for ch, scale in ((2, 255.0), (5, 255.0), (12, 65535.0)):
        want = unders[ch] + 0.5 * (adjust(xs[ch], ch) - unders[ch])
        got = png(out, ch) / scale
        near(got, np.broadcast_to(want, got.shape), 1.0 / 255 + 1e-6, f"{name} in a group: channel {ch}")
# Rasterizing such a group keeps what the live composite shows, on an "RGB 16-bit (sRGB)" Albedo
# map too, whose full-resolution buffers hold another form than the compositing ones: an invert
# and a gradient map over X at half opacity, the group rasterized with its children.
for effect in ("INVT", "GRMP"):
    lines = BASE + ["project P format 2 2", "layers P layer G", "layers P layer X G", "layers P effect X FILL",
                    "layers P color X 2 0.2 0.6 0.4 1", "layers P set X opacity 2 0.5",
                    "layers P layer A G X", "layers P effect A " + effect]
    live, _ = composite("deep-group-" + effect, lines)
    flat, _ = composite("deep-rasterized-" + effect, lines + ["project P select G", "project P action rasterize 1"])
    near(png(flat, 2), png(live, 2), 1, f"a rasterized group with {effect} on a 16-bit sRGB map shows what it showed")
# Under the root the content is taken as it is stored: over an Albedo input map with half its
# opacity an invert inverts the map's colour and default levels keep it.
rgba = os.path.join(run.tmp, "albedo_rgba.png")
Image.fromarray(np.tile(np.array([200, 100, 50, 128], np.uint8), (32, 32, 1)), "RGBA").save(rgba)
INPUT = ["add PNTO P", "project P size 32 32", "project P input 6 " + rgba]
plain_in, _ = composite("input-alpha", INPUT)
stored_in = png(plain_in, 2) / 255.0
for name, effect, want in [("invert", "INVT", 1 - stored_in[..., :3]),
                           ("levels", "LEVL", stored_in[..., :3])]:
    out, _ = composite("input-alpha-" + name, INPUT + ["layers P layer A", "layers P effect A " + effect])
    near(png(out, 2)[..., :3] / 255.0, want, 1.0 / 255 + 1e-6, f"{name} over an input map with opacity")
# Float input maps with texels that are no finite number, read into 8-bit maps: +inf is the top
# of the range and -inf and NaN the bottom, in Albedo (sRGB-encoded) and in AO alike, and a Normal
# texel that gives no direction reads as the flat normal (NaN used to point it backwards, and
# +inf made Albedo black).
odd = os.path.join(run.tmp, "odd.pfm")
with open(odd, "wb") as f:
    f.write(b"PF\n4 1\n-1.0\n" + np.array([[np.nan] * 3, [np.inf] * 3, [-np.inf] * 3, [0.25] * 3], "<f4").tobytes())
out, _ = composite("input-nonfinite", ["add PNTO P", "project P size 4 4", "project P channel enable 7",
                                       "project P input 6 " + odd, "project P input 0 " + odd, "project P input 2 " + odd])
albedo_row, ao_row, normal_row = png(out, 2)[0, :3], png(out, 7)[0, :3], png(out, 1)[0, :3]
check(albedo_row.tolist() == [[0] * 3, [255] * 3, [0] * 3], f"non-finite Albedo input texels: {albedo_row.tolist()}")
check(ao_row.tolist() == [0, 255, 0], f"non-finite AO input texels: {ao_row.tolist()}")
check(normal_row.tolist() == [[128, 128, 255]] * 3, f"non-finite Normal input texels: {normal_row.tolist()}")
# The children of a layer with content lie over that content as it is: an invert under a
# checkered layer of half opacity, clipped to it, meets the layer's colour at half strength.
HALFCHECK = ["add PNTO P", "project P size 32 32", "layers P layer K", "layers P effect K CXRD",
             "layers P param K A:2 0.8 0.4 0.2 0.5", "layers P param K B:2 0.8 0.4 0.2 0.5"]
out, _ = composite("content-child-invert", HALFCHECK + ["layers P layer I K", "layers P effect I INVT"])
k = np.array([0.8, 0.4, 0.2])
near(png(out, 2) / 255.0, np.broadcast_to(1 + 0.5 * ((k + (1 - k)) / 2 - 1), (32, 32, 3)), 1.0 / 255 + 1e-6,
     "an invert under a layer with content")
c = np.array([0.2, 0.6, 0.4])
MASKED = ["layers P layer C", "layers P effect C FILL", "layers P color C 2 0.2 0.6 0.4 1"]
RASTER = ["project P select C", "project P action rasterize-mask"]


def fill_mask(value, base, into="mask M C"):
    """A fill mask of value at opacity 0.5 over a mask base of base; into places it."""
    return [f"layers P maskbase C {base}", f"layers P {into}", "layers P effect M FILL",
            f"layers P color M 0 {value} {value} {value} 1", "layers P set M opacity 0 0.5"]


GROUPED = ["layers P mask MG C"] + fill_mask(0, 1, into="layer M MG")
for name, mask in [("mask-black", fill_mask(0, 1)), ("mask-black-raster", fill_mask(0, 1) + RASTER),
                   ("mask-group", GROUPED), ("mask-group-raster", GROUPED + RASTER),
                   ("mask-white-raster", fill_mask(1, 0) + RASTER)]:
    out, _ = composite(name, BASE + MASKED + mask)
    near(png(out, 2) / 255.0, np.broadcast_to(fill + 0.5 * (c - fill), (32, 32, 3)), 1.0 / 255 + 1e-6,
         f"{name}: C through a mask of 0.5")

# A mask on a mesh is cut to the mesh's UV islands: with a quad whose texture coordinates cover
# 0.25 to 0.75, C's mask (a white fill over the white base) reads 0 outside the island and stays
# white inside, where the same mask of a project without a mesh is white everywhere; the Albedo
# map inside the island is what it was. (The mask was left white everywhere.)
ISLAND = run.write("island.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                   "vt 0.25 0.25\nvt 0.75 0.25\nvt 0.75 0.75\nvt 0.25 0.75\nvn 0 0 1\n"
                   "usemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
island = np.zeros((32, 32), bool)
island[8:24, 8:24] = True
WHITE_MASK = ["layers P maskbase C 1", "layers P mask M C", "layers P effect M FILL", "layers P color M 0 1 1 1 1",
              "project P select C"]
masks = {}
for name, mesh in [("uvmask-none", []), ("uvmask-quad", ["mesh Model " + ISLAND, "project P link Q"])]:
    picture = os.path.join(run.tmp, name + ".png")
    out, _ = composite(name, mesh[:1] + BASE + mesh[1:] + MASKED + WHITE_MASK + [f"project P preview 0 0 {picture}"])
    # A mask cached at a larger size may be what the preview shows: it is looked at per map texel.
    masks[name] = (np.asarray(Image.open(picture).convert("L").resize((32, 32), Image.NEAREST)).astype(int)
                   if os.path.exists(picture) else None, png(out, 2))
plain_mask, plain_albedo = masks["uvmask-none"]
cut_mask, cut_albedo = masks["uvmask-quad"]
if plain_mask is not None and cut_mask is not None:
    check(np.all(plain_mask == 255), "the mask without a mesh is white everywhere")
    check(np.all(cut_mask[island] == 255),
          f"the mask inside the UV island stays white: {sorted(set(cut_mask[island].tolist()))}")
    check(np.all(cut_mask[~island] == 0),
          f"the mask outside the UV island is 0: {sorted(set(cut_mask[~island].tolist()))}")
else:
    check(False, "the mask previews were written")
near(cut_albedo[island], plain_albedo[island], 1, "the Albedo map inside the UV island under the cut mask")

# ---- 2b. Every blend mode against a numpy model of it, at opacity 0, 0.5 and 1: a plain fill and
# a checkered layer of one colour (a drawn texture) over a checkered backing, on Albedo (8-bit
# sRGB), Emissive as "RGB 16-bit (sRGB)" and Specular as "RGB 8-bit (Linear)" (both stored
# linear, blended encoded), Roughness (8-bit),
# Bump (16-bit) and Metalness as "Grayscale 16-bit (sRGB)". Replace lays the layer down as it is,
# covering by its opacity, drawn or not.
def blend_model(cb, cs, mode, w):
    def dodge(b, s):
        with np.errstate(all="ignore"):
            return np.where(b == 0, 0, np.where(s >= 1, 1, np.minimum(1, b / (1 - s))))

    def burn(b, s):
        with np.errstate(all="ignore"):
            return np.where(b >= 1, 1, np.where(s <= 0, 0, 1 - np.minimum(1, (1 - b) / s)))
    overlay = lambda b, s: np.where(b <= 0.5, 2 * b * s, s + (2 * b - 1) - s * (2 * b - 1))
    if w == 0:
        return cb
    if mode == 4:
        return np.broadcast_to(cs, cb.shape)
    f = {2: lambda b, s: b + s, 5: lambda b, s: b * s, 6: overlay, 7: lambda b, s: b + s - b * s, 8: np.maximum,
         9: np.minimum, 10: dodge, 11: burn, 12: lambda b, s: np.maximum(0, b + s - 1)}.get(mode, lambda b, s: s)
    return np.clip(cb + w * (f(cb, cs) - cb), 0, 1)


def srgb_decode(v):
    v = np.asarray(v, np.float64)
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def srgb_encode_all(v):
    v = np.maximum(np.asarray(v, np.float64), 0)
    return np.where(v <= 0.0031308, v * 12.92, 1.055 * v ** (1 / 2.4) - 0.055)


try:
    import OpenImageIO as oiio
except ImportError:
    oiio = None
if oiio is not None:
    straight = oiio.ImageSpec()
    straight.attribute("oiio:UnassociatedAlpha", 1)

    def stored(folder, c):
        return np.asarray(oiio.ImageBuf(os.path.join(folder, f"channel_{c}.png"), 0, 0, straight).get_pixels(oiio.FLOAT),
                          np.float64)

    # channel, format code, backing cells A and B, layer colour; Emissive and Specular are stored linear.
    MODEL = [(2, 0, (0.3, 0.7, 0.45), (0.7, 0.2, 0.55), (0.6, 0.25, 0.8)),
             (13, 2, (0.3, 0.7, 0.45), (0.7, 0.2, 0.55), (0.6, 0.25, 0.8)),
             (3, 1, (0.3, 0.7, 0.45), (0.7, 0.2, 0.55), (0.6, 0.25, 0.8)),
             (5, 5, (0.3,) * 3, (0.7,) * 3, (0.6,) * 3), (12, 7, (0.35,) * 3, (0.8,) * 3, (0.3,) * 3),
             (6, 6, (0.35,) * 3, (0.8,) * 3, (0.7,) * 3)]
    cases = [(m, o) for m in (0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14) for o in (0, 0.5, 1)]
    under = ["add PNTO P", "project P size 32 32", "project P channel enable 13", "project P channel enable 3"] + \
            [f"project P format {c} {f}" for c, f, *_ in MODEL] + \
            ["layers P layer F", "layers P effect F CXRD", 'layers P param F "tile count" 4']
    for c, _, a, b, _ in MODEL:
        under += ["layers P param F A:%d %g %g %g 1" % (c, *a), "layers P param F B:%d %g %g %g 1" % (c, *b)]
    below, _ = composite("model-below", under)
    # Each run gives every channel another (mode, opacity); runs alternate the fill and the
    # checkered layer, and the last two put Replace at 0.5 on Albedo for both.
    runs = [[cases[(r + i * 9) % len(cases)] for i in range(len(MODEL))] for r in range(9)]
    runs += [[(4, 0.5)] + runs[0][1:], [(4, 0.5)] + runs[1][1:]]
    for r, picks in enumerate(runs):
        kind = "FILL" if r % 2 == 0 else "CXRD"
        lines = under + ["layers P layer C", "layers P effect C " + kind]
        for (c, _, _, _, s), (m, o) in zip(MODEL, picks):
            lines += (["layers P color C %d %g %g %g 1" % (c, *s)] if kind == "FILL" else
                      ["layers P param C A:%d %g %g %g 1" % (c, *s), "layers P param C B:%d %g %g %g 1" % (c, *s)])
            lines += [f"layers P set C blend {c} {m}", f"layers P set C opacity {c} {o}"]
        out, _ = composite(f"model-{r}", lines)
        for (c, _, _, _, s), (m, o) in zip(MODEL, picks):
            cb, got = stored(below, c), stored(out, c)
            n = 3 if c in (2, 13, 3) else 1
            want = blend_model(cb[..., :n], np.array(s[:n]), m, o)
            if c in (13, 3):
                want = srgb_decode(blend_model(srgb_encode_all(cb[..., :n]), np.array(s[:n]), m, o))
            near(got[..., :n], want, 1.0 / 255 + 1e-4, f"{kind} {m} at {o} on channel {c}")
            if c == 2:
                alpha = got[..., 3] if got.shape[-1] == 4 else np.ones(got.shape[:2])
                near(alpha, o if m == 4 and o > 0 else 1.0, 1.0 / 255 + 1e-4, f"{kind} {m} at {o}: Albedo coverage")

# ---- 2c. A colour map stored "Linear" holds linear light from every writer: a fill of #804020
# (kept encoded) is stored as its decoding (55, 13, 4 of 255), as a root base of that linear
# colour is; a brush stroke of #804020 is too, as is the paint content a rasterized fill makes.
# (Fills and strokes wrote the encoded bytes there, which the map's readers take for linear.)
if oiio is not None:
    def stored_exr(folder, c):
        return np.asarray(oiio.ImageBuf(os.path.join(folder, f"channel_{c}.exr")).get_pixels(oiio.FLOAT), np.float64)

    HEX = (128 / 255, 64 / 255, 32 / 255)
    LIN = tuple(float(srgb_decode(v)) for v in HEX)
    for code in (0, 1, 3):
        head = ["add PNTO P", "project P size 16 16", f"project P format 2 {code}"]
        want = np.array(HEX if code == 0 else LIN)
        fill, _ = composite(f"linear-fill-{code}", head + ["layers P layer F", "layers P effect F FILL",
                                                          "layers P color F 2 %.9g %.9g %.9g 1" % HEX], "--format", "exr")
        near(stored_exr(fill, 2)[..., :3], np.broadcast_to(want, (16, 16, 3)), 0.6 / 255,
             f"format {code}: a fill of #804020 is stored as the map keeps it")
        if code != 0:
            base, _ = composite(f"linear-base-{code}", head + ["layers P color Root 2 %.9g %.9g %.9g 1" % LIN],
                                "--format", "exr")
            near(stored_exr(base, 2)[..., :3], stored_exr(fill, 2)[..., :3], 0.6 / 255,
                 f"format {code}: the fill is stored as a root base of its linear colour")
            raster, _ = composite(f"linear-raster-{code}", head + [
                "layers P layer F", "layers P effect F FILL", "layers P color F 2 %.9g %.9g %.9g 1" % HEX,
                "project P select F", "project P action rasterize 0"], "--format", "exr")
            near(stored_exr(raster, 2)[..., :3], stored_exr(fill, 2)[..., :3], 0.6 / 255,
                 f"format {code}: the rasterized fill keeps the stored colour")
    quad = run.write("linear-quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                     "vn 0 0 1\nusemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
    strokes = run.write("linear-strokes.txt", "stroke\nuv 0.5 0.5\nend\n")
    painted = os.path.join(run.tmp, "linear-painted.qxscene")
    pdir = os.path.join(run.tmp, "linear-paint")
    os.makedirs(pdir, exist_ok=True)
    done = subprocess.run([KVTOOL, "paint", "stroke", quad, "--size", "32x32", "--strokes", strokes,
                           "--set", "projection.mode=0", "--set", "hardness.value=1", "--set", "size.value=100",
                           "--color", "%.9g,%.9g,%.9g,1" % HEX, "--channels", "2", "--write", painted, "-o", pdir],
                          capture_output=True, text=True, timeout=300, env=ENV)
    check(done.returncode == 0, f"the stroke is painted: {done.stderr[-400:]}")
    maps = {}
    for code in (0, 1):
        out, _ = composite(f"linear-stroke-{code}", ["load " + painted, f'project "Texture Project 1" format 2 {code}'],
                           "--format", "exr")
        maps[code] = stored_exr(out, 2)[..., :3]
    covered = maps[0][..., 0] < 0.9
    check(covered.sum() >= 4, f"the stroke covers the map's middle: {int(covered.sum())} texels")
    near(maps[1][covered], srgb_decode(maps[0][covered]), 1.0 / 255,
         "a stroke in a Linear map is stored as the decoding of the same stroke in an sRGB map")

# ---- 3. The update table.
_, done = composite("merge", BASE, "--request", "0x4:A", "--request", "0x20:B", "--frames", "2")
updates = re.findall(r'update flags=(0x[0-9a-f]+) reason="([^"]*)"', done.stdout)
check(updates == [("0x24", "B")], f"merged request: {updates}")
frames = re.findall(r"frame=(\d+) recomposited=(0x[0-9a-f]+)", done.stdout)
check(len(frames) == 2 and frames[0][1] == "0x10e7" and frames[1][1] == "0x0", f"full then quiet frame: {frames}")
_, done = composite("keep", BASE, "--request", "0x4:A", "--request", "0x4:B")
check(re.findall(r'update flags=(0x[0-9a-f]+) reason="([^"]*)"', done.stdout) == [("0x4", "A")], f"same flags keep A: {done.stdout}")
_, done = composite("nohash", BASE + ["set P hashing 0"], "--request", "0x4:A")
check("frame=1 recomposited=0x10e7" in done.stdout, f"hashing off recomposites every channel: {done.stdout}")


# ---- 4. Bump detail normals from the bump input map (slot 20).
def write_png16(path, rows):
    """A 16-bit grey PNG of the rows (values 0..1)."""
    h, w = rows.shape
    raw = b"".join(b"\0" + struct.pack(">%dH" % w, *(int(round(v * 65535)) for v in row)) for row in rows)
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 0, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


ramp = run.tmp + "/ramp.png"
write_png16(ramp, np.tile(np.linspace(0.2, 0.8, 32), (32, 1)))
const = run.tmp + "/const.png"
write_png16(const, np.full((32, 32), 0.5))
BUMP = ["add PNTO P", "project P size 32 32", "project P undersample 1"]
out, _ = composite("bumpconst", BUMP + ["project P input 20 " + const])
near(png(out, 1), np.broadcast_to([128, 128, 255], (32, 32, 3)), 1, "constant bump leaves Normal flat")
out, _ = composite("bumpramp", BUMP + ["project P input 20 " + ramp, "set P bumpDetailWeight 2"])
n = png(out, 1)[2:-2, 2:-2]
check(float(n[..., 0].max()) < 127.5 and n[:, -1, 0].mean() < n[:, 0, 0].mean() - 3,
      f"a bump rising with u gives red below 0.5, falling with u: {n[14, ::4, 0]}")
# Normal, which no layer writes here, takes the bump once: composited again (hashing off, so the
# request redraws it), the map stays as it was.
again, _ = composite("bumpramp-again", BUMP + ["project P input 20 " + ramp, "set P bumpDetailWeight 2",
                                                "set P hashing 0"], "--request", "0x4:again")
near(png(again, 1), png(out, 1), 1, "a second composite folds the bump into Normal once")
near(n[..., 1], 128, 1, "ramp in u keeps green at 0.5")
out, _ = composite("bumpoff", BUMP + ["project P input 20 " + ramp, "set P useBumpAsDetailNormals 0"])
near(png(out, 1), np.broadcast_to([128, 128, 255], (32, 32, 3)), 1, "option off keeps Normal flat")

# ---- 5. The trace: step files read by Pillow, hostile names kept inside the folder.
out, done = composite("trace", BASE + TOP + ["layers P set C name ../evil"], "--trace", "2", "--validate")
steps = re.findall(r"trace steps=(\d+) files=(\d+)", done.stdout)
check(steps and int(steps[0][0]) >= 3 and int(steps[0][1]) > 0, f"trace steps: {done.stdout}")
tga = sorted(f for f in os.listdir(os.path.join(out, "trace")) if f.endswith(".tga"))
check(tga and tga[0].startswith("step000_"), f"trace files {tga}")
for f in tga:
    check(Image.open(os.path.join(out, "trace", f)).size == (1024, 1024), f"{f} is 1024 x 1024")
check(not os.path.exists(os.path.join(out, "evil")) and not any("/" in f for f in tga), "../evil stays inside trace/")
check(any("_evil" in f for f in tga), f"the layer name appears made safe: {tga}")
# A layer name longer than a file name may be (each "ü" becomes two '_') still gets its files,
# cut short: every step has its result image.
out, done = composite("trace-long", BASE + TOP + ["layers P set C name " + "ü" * 300], "--trace", "2")
steps = re.findall(r"trace steps=(\d+) files=(\d+)", done.stdout)
results = [f for f in os.listdir(os.path.join(out, "trace")) if "_result_" in f]
check("cannot write" not in done.stdout + done.stderr and steps and len(results) == int(steps[0][0]) and
      max(len(f.encode()) for f in results) <= 255, f"a long layer name: {steps} {results} {done.stderr[-300:]}")
missing = os.path.join(run.tmp, "no", "such")
done = subprocess.run([KVTOOL, "layers", "composite", run.write("m.kvs", "\n".join(BASE) + "\n"), "-o", missing],
                      capture_output=True, text=True, timeout=120, env=ENV)
check(done.returncode == 1 and "cannot write" in done.stderr and not os.path.exists(missing),
      f"missing folder: {done.returncode} {done.stderr[-300:]}")

# ---- 5b. Rasterized content of small and odd sizes, and its half-empty (sparse) form: what the
# live layer shows, again after a save and a reopen (a fill under a checker whose B cells are
# clear, so only part of the rasterized content holds texels; once more under a checkered mask).
MASKED = ["layers P mask M E", "layers P effect M CXRD", 'layers P param M "tile count" 4',
          "layers P param M A:0 1 1 1 1", "layers P param M B:0 0 0 0 1"]
for w, h, tiles, mask in [(8, 8, 2, []), (5, 3, 2, []), (257, 257, 2, []), (1000, 300, 5, []), (256, 256, 2, []),
                          (256, 256, 2, MASKED)]:
    name = f"odd-{w}x{h}" + ("-masked" if mask else "")
    saved = os.path.join(run.tmp, name + ".qxscene")
    lines = ["add PNTO P", f"project P size {w} {h}", "layers P layer F", "layers P effect F FILL",
             "layers P color F 2 0.2 0.7 0.4 1", "layers P color F 5 0.6 0.6 0.6 1",
             "layers P layer E", "layers P effect E CXRD", f'layers P param E "tile count" {tiles}',
             "layers P param E A:2 0.9 0.2 0.1 1", "layers P param E B:2 0 0 0 0",
             "layers P param E A:5 0.9 0.9 0.9 1", "layers P param E B:5 0 0 0 0"] + mask
    live, _ = composite(name + "-live", lines)
    flat, _ = composite(name + "-rasterized", lines + ["project P select E", "project P action rasterize 0",
                                                        "save " + saved])
    out = os.path.join(run.tmp, name + "-reopened")
    os.makedirs(out, exist_ok=True)
    done = subprocess.run([KVTOOL, "layers", "composite", saved, "-o", out], capture_output=True, text=True,
                          timeout=300, env=ENV)
    check(done.returncode == 0, f"{name}: reopening: {done.stderr[-400:]}")
    for c, mode in [(2, "RGBA"), (5, "L")]:
        want = np.asarray(Image.open(os.path.join(live, f"channel_{c}.png")).convert(mode)).astype(np.float64)
        for folder, what in [(flat, "rasterized"), (out, "rasterized, saved and reopened")]:
            got = np.asarray(Image.open(os.path.join(folder, f"channel_{c}.png")).convert(mode)).astype(np.float64)
            near(got, want, 1, f"{name} {what}: channel {c} as the live layer showed it")

# ---- 6. Determinism.
again, _ = composite("main2", BASE + TOP)
for c in (1, 2, 5, 12):
    a, b = (open(os.path.join(d, f"channel_{c}.png"), "rb").read() for d in (main, again))
    check(a == b, f"channel {c} differs between runs")

print("layers composite check:", "FAILED" if run.failures else "ok", run.tmp)
sys.exit(1 if run.failures else 0)
