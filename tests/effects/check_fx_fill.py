#!/usr/bin/env python3
"""kvtool fx single and fx effect on the fill effect: a new fill over a constant or an image
costs no drawing and gives each channel's default colour exactly; a UV texture fill reproduces
the texture; a flat Normal drawn through the pass over another fill; a Tri-Planar fill opens its own profiling zone; a marked
picture through an input, a UV fill and a Tri-Planar fill, in kvtool's files and on the screen of render scene; a stored
fill without its "EfFill" block still reads its surface; wrong fill options are refused with one message.

Usage: check_fx_fill.py KVTOOL (run from the source tree)."""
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
TMP = tempfile.mkdtemp(prefix="fx_fill_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL, "fx"] + args, capture_output=True, text=True, timeout=120)
    check(done.returncode == expect, f"fx {' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def pfm(path):
    with open(path, "rb") as f:
        kind, size, scale = f.readline().strip(), f.readline().split(), float(f.readline())
        w, h = int(size[0]), int(size[1])
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(h, w, 3)
    return data[::-1]  # top row first (v = 1)


def single(out, *extra, expect=0):
    done = run(["single", "FILL", "-o", os.path.join(TMP, out)] + list(extra), expect)
    lines = {int(c): (int(w), int(h), s == "1")
             for c, w, h, s in re.findall(r"^channel c=(\d+) buffer=(\d+)x(\d+) same=([01])$", done.stdout, re.M)}
    return done, lines


def fields(stdout):
    out, current = {}, None
    for line in stdout.splitlines():
        m = re.match(r"^block (\S+)$", line)
        if m:
            current = out.setdefault(m.group(1), {})
        m = re.match(r"^field (\S+) size=(\d+) hex=([0-9a-f]*)$", line)
        if m and current is not None:
            current[m.group(1)] = bytes.fromhex(m.group(3))
    return out


# ---- a new fill over a constant: the input itself, 1 x 1, holding the channel's default colour
done, lines = single("const", "--channel", "0,1,2,5")
for channel, rgb in [(0, (1, 1, 1)), (1, (0.5, 0.5, 1)), (2, (1, 1, 1)), (5, (0.3, 0.3, 0.3))]:
    check(lines.get(channel) == (1, 1, True), f"channel {channel}: buffer=1x1 same=1: {lines}")
    got = pfm(os.path.join(TMP, "const", f"{channel}.pfm"))[0, 0]
    want = np.array(rgb, dtype=np.float32)
    # On a one-component format green and blue are 1.
    ok = np.array_equal(got, want) or (np.float32(got[0]) == want[0] and got[1] == 1 and got[2] == 1)
    check(ok, f"channel {channel} holds its default {rgb} exactly: {got}")

# ---- over an image: the input itself, cleared to the colour
ramp = np.zeros((16, 16, 3), np.uint8)
ramp[..., 0] = np.arange(16)[None, :] * 16
ramp[..., 1] = 200
Image.fromarray(ramp).save(os.path.join(TMP, "below.png"))
done, lines = single("image", "--size", "16", "--channel", "5", "--below", os.path.join(TMP, "below.png"))
check(lines.get(5, (0, 0, False))[2], f"a fill over an image gives the input back: {lines}")
got = pfm(os.path.join(TMP, "image", "5.pfm"))
check(got.shape[:2] == (16, 16) and np.abs(got[..., 0] - 0.3).max() <= 1 / 255 + 1e-6,
      f"the image is cleared to 0.3: {got[..., 0].min()}..{got[..., 0].max()}")

# ---- a UV texture fill reproduces the texture (Roughness, plain values)
tex = np.zeros((16, 16, 3), np.uint8)
tex[..., 0] = (np.arange(16)[None, :] * 15 + np.arange(16)[:, None] * 1).astype(np.uint8)
tex[..., 1] = tex[..., 0]
tex[..., 2] = tex[..., 0]
Image.fromarray(tex).save(os.path.join(TMP, "tex.png"))
done, lines = single("uv", "--size", "16", "--channel", "5", "--projection", "uv",
                     "--fill-texture", "5=" + os.path.join(TMP, "tex.png"), "--zones")
got = pfm(os.path.join(TMP, "uv", "5.pfm"))
want = tex[..., 0].astype(np.float32) / 255
check(got.shape[:2] == (16, 16) and np.abs(got[..., 0] - want).max() <= 1 / 255 + 1e-5,
      f"the UV fill reproduces the texture: max error {np.abs(got[..., 0] - want).max() * 255:.2f}/255")
check("zone Fill\n" in done.stdout or re.search(r"^zone Fill$", done.stdout, re.M),
      f"a UV fill opens the zone Fill: {done.stdout[-300:]}")

# ---- Tri-Planar: its own zone
done, lines = single("tri", "--size", "16", "--channel", "5", "--projection", "triplanar",
                     "--fill-texture", "5=" + os.path.join(TMP, "tex.png"), "--zones")
check(re.search(r"^zone Fill\(Triplanar\)$", done.stdout, re.M), f"zone Fill(Triplanar): {done.stdout[-300:]}")

# ---- Tri-Planar over a mesh follows the surface, not the UV layout: a flat quad whose UVs are
# turned by 90 degrees gives the same fill on the surface, that is the image turned back; a UV
# fill of the same two quads does change (the fixture's UVs really turn).
QUAD = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n%svn 0 0 1\nusemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
with open(os.path.join(TMP, "quad.obj"), "w") as f:
    f.write(QUAD % "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n")
with open(os.path.join(TMP, "turned.obj"), "w") as f:
    f.write(QUAD % "vt 1 0\nvt 1 1\nvt 0 1\nvt 0 0\n")
grad = np.zeros((32, 32, 3), np.uint8)
grad[..., 0] = np.arange(32)[None, :] * 8
grad[..., 1] = np.arange(32)[:, None] * 8
grad[..., 2] = 60
Image.fromarray(grad).save(os.path.join(TMP, "grad.png"))
for projection, invariant in [("triplanar", True), ("uv", False)]:
    images = []
    for mesh in ("quad", "turned"):
        out = f"{projection}_{mesh}"
        done, lines = single(out, "--size", "64", "--mesh", os.path.join(TMP, mesh + ".obj"), "--channel", "2",
                             "--projection", projection, "--fill-texture", "2=" + os.path.join(TMP, "grad.png"),
                             "--validate")
        images.append(pfm(os.path.join(TMP, out, "2.pfm")))
    plain, turned = images
    # Position (x, y) sits at UV (1 - y, x) on the turned quad; a quarter turn clockwise undoes it.
    error = np.abs(np.rot90(turned, -1) - plain).max() * 255
    check(np.ptp(plain[..., 0]) > 0.5 and np.ptp(plain[..., 1]) > 0.5, f"{projection}: the fill varies over the quad")
    if invariant:
        check(error <= 2, f"Tri-Planar under turned UVs: the surface keeps its fill, max error {error:.2f}/255")
    else:
        check(error > 50, f"a UV fill follows the turned UVs: max difference {error:.2f}/255")

# ---- a flat Normal drawn through the pass: a fill at half opacity over another lays its own
# direction over the one below (blend "Normal": the mix of the stored values, renormalised), with
# Albedo as control. The lower fill's normal has unit length.
def normalized(n):
    v = np.asarray(n, np.float64) * 2 - 1
    return (v / np.linalg.norm(v)) * 0.5 + 0.5


STACK = ["add PNTO P", "project P size 16 16", "project P channel disable 12", "layers P layer A",
         "layers P effect A FILL", "layers P color A 1 0.2 0.5 0.9 1", "layers P color A 2 0.2 0.4 0.6 1",
         "layers P layer B", "layers P effect B FILL", "layers P color B 1 0.7 0.6 0.8 1",
         "layers P color B 2 0.8 0.6 0.4 1", "layers P set B opacity 1 0.5", "layers P set B opacity 2 0.5"]
with open(os.path.join(TMP, "normals.kvs"), "w") as f:
    f.write("\n".join(STACK) + "\n")
for channel, want in [(1, normalized((np.array([0.2, 0.5, 0.9]) + [0.7, 0.6, 0.8]) / 2)),
                      (2, (0.5, 0.5, 0.5))]:
    out = os.path.join(TMP, f"normals{channel}.pfm")
    run(["render", os.path.join(TMP, "normals.kvs"), "-o", out, "--channel", str(channel)])
    got = pfm(out)[8, 8].astype(np.float64)
    check(np.abs(got - want).max() <= 2 / 255 + 1e-6, f"channel {channel} of a fill at 0.5 over a fill: "
          f"{np.round(got, 4)}, want {np.round(want, 4)}")

# A fill covering the one below at full opacity, which needs no drawing, gives the direction a
# drawn one gives: its Normal of no unit length renormalised, as at an opacity just below 1.
for opacity in ("1", "0.999"):
    with open(os.path.join(TMP, "cover.kvs"), "w") as f:
        f.write("\n".join(STACK[:-2] + [f"layers P set B opacity 1 {opacity}"]) + "\n")
    out = os.path.join(TMP, f"cover{opacity}.pfm")
    run(["render", os.path.join(TMP, "cover.kvs"), "-o", out, "--channel", "1"])
    got = pfm(out)[8, 8].astype(np.float64)
    want = normalized([0.7, 0.6, 0.8])
    check(np.abs(got - want).max() <= 2 / 255 + 1e-6,
          f"a Normal fill at opacity {opacity} over a fill: {np.round(got, 4)}, want {np.round(want, 4)}")

# ---- one marked picture through every road into a layer, read back as the file holds it and
# seen on the screen: red in the top-left corner, green top-right, blue bottom-left.
#
#   +---+-------+---+
#   | R |       | G |     kvtool fx single over the quad: the picture below (an input of the
#   +---+       +---+     stack) and a UV fill of it come out as the file; kvtool render scene
#   |               |     of the quad seen from the front shows an input map and the UV fill
#   +---+           |     with the same corners, and a Tri-Planar fill (two repeats over the
#   | B |           |     quad's span of the projector) upright, the same under turned UVs.
#   +---+-----------+
mark = np.full((32, 32, 3), 128, np.uint8)
mark[:8, :8], mark[:8, 24:], mark[24:, :8] = (255, 0, 0), (0, 255, 0), (0, 0, 255)
MARK = os.path.join(TMP, "mark.png")
Image.fromarray(mark).save(MARK)
for out, extra in [("markbelow", ["--below", MARK, "--opacity", "0"]),
                   ("markuv", ["--projection", "uv", "--fill-texture", "2=" + MARK])]:
    single(out, "--size", "32", "--mesh", os.path.join(TMP, "quad.obj"), "--channel", "2", *extra)
    path = os.path.join(TMP, out, "2.pfm")
    got = pfm(path) if os.path.exists(path) else np.zeros((32, 32, 3))
    check(np.abs(got * 255 - mark).max() <= 1.01, f"{out}: the map holds the picture as the file does, "
          f"corners {np.round(got[4, 4] * 255)} {np.round(got[4, 28] * 255)} {np.round(got[28, 4] * 255)}")


def corners(image, x0, y0, x1, y1):
    """The colours at the centres of the marked cells (top-left, top-right, bottom-left) and of the
    bottom-right one of a region of a screen: R, G, B, or "." for grey."""
    names = {"R": (1, 0, 0), "G": (0, 1, 0), "B": (0, 0, 1)}
    cells = ""
    for fy, fx in [(1, 1), (1, 7), (7, 1), (7, 7)]:
        pixel = image[y0 + (y1 - y0) * fy // 8, x0 + (x1 - x0) * fx // 8]
        if pixel.max() - pixel.min() <= 40:
            cells += "."
        else:
            cells += max(names, key=lambda k: float(np.dot(pixel - pixel.mean(), names[k])))
    return cells


screens = {}
for mesh in ("quad", "turned"):
    for name, lines in [("input", ["project P input 6 " + MARK, "layers P layer E", "layers P effect E FILL",
                                   "layers P color E 2 0 1 0 1", "layers P set E opacity 2 0"]),
                        ("uv", ["layers P layer E", "layers P effect E FILL", "layers P projection E UV",
                                "project P smart fill-texture E 2 " + MARK]),
                        ("tri", ["layers P layer E", "layers P effect E FILL", "layers P projection E Tri-Planar",
                                 "project P smart fill-texture E 2 " + MARK])]:
        script = os.path.join(TMP, f"screen_{mesh}_{name}.kvs")
        with open(script, "w") as f:
            f.write("\n".join([f"mesh Model {os.path.join(TMP, mesh + '.obj')}", "add PNTO P", "project P size 64 64",
                                "project P link Q"] + lines) + "\n")
        out = os.path.join(TMP, f"screen_{mesh}_{name}.png")
        done = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--size", "128x128",
                               "--look-at", "0.5,0.5,1.6,0.5,0.5,0"], capture_output=True, text=True, timeout=120)
        check(done.returncode == 0 and os.path.exists(out), f"render scene {mesh} {name}: {done.stderr[-300:]}")
        screens[mesh, name] = np.asarray(Image.open(out).convert("RGB"), np.float64) if os.path.exists(out) else None
plain = screens["quad", "input"]
if plain is not None:
    # The quad's corners on the screen: where the input map's grey picture stands out from the sky.
    inside = np.argwhere(np.abs(plain - plain[64, 64]).sum(-1) < 30)
    (y0, x0), (y1, x1) = inside.min(0), inside.max(0) + 1
    check(corners(plain, x0, y0, x1, y1) == "RGB.", f"the input map on the screen: {corners(plain, x0, y0, x1, y1)}")
    for mesh in ("quad", "turned"):
        uv, tri = screens[mesh, "uv"], screens[mesh, "tri"]
        if uv is not None and mesh == "quad":
            check(corners(uv, x0, y0, x1, y1) == "RGB.", f"a UV fill on the {mesh} on the screen: {corners(uv, x0, y0, x1, y1)}")
        if tri is not None:
            xm, ym = (x0 + x1) // 2, (y0 + y1) // 2
            check(corners(tri, x0, y0, xm, ym) == "RGB.",
                  f"a Tri-Planar fill on the {mesh}: the top-left repeat stands upright, {corners(tri, x0, y0, xm, ym)}")
    # A face along x seen from +x, and one along y seen from above and in front (their UVs upright
    # there): the Tri-Planar picture stands upright and reads left to right, where it lay on its
    # side on the first and upside down on the second.
    FACES = {"side": ("v 0 0 1\nv 0 0 0\nv 0 1 0\nv 0 1 1\n", "vn 1 0 0\n", "1.6,0.5,0.5,0,0.5,0.5"),
             "top": ("v 0 0 1\nv 1 0 1\nv 1 0 0\nv 0 0 0\n", "vn 0 1 0\n", "0.5,1.6,1.2,0.5,0,0.5")}
    for face, (positions, normal, look) in FACES.items():
        with open(os.path.join(TMP, face + ".obj"), "w") as f:
            f.write(positions + "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n" + normal + "usemtl Q\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
        shots = {}
        for name, projection in [("uv", "UV"), ("tri", "Tri-Planar")]:
            script = os.path.join(TMP, f"screen_{face}_{name}.kvs")
            with open(script, "w") as f:
                f.write("\n".join([f"mesh Model {os.path.join(TMP, face + '.obj')}", "add PNTO P", "project P size 64 64",
                                    "project P link Q", "layers P layer E", "layers P effect E FILL",
                                    f"layers P projection E {projection}", "project P smart fill-texture E 2 " + MARK]) + "\n")
            out = os.path.join(TMP, f"screen_{face}_{name}.png")
            done = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--size", "128x128", "--look-at", look],
                                  capture_output=True, text=True, timeout=120)
            check(done.returncode == 0 and os.path.exists(out), f"render scene {face} {name}: {done.stderr[-300:]}")
            shots[name] = np.asarray(Image.open(out).convert("RGB"), np.float64) if os.path.exists(out) else None
        if shots["uv"] is not None and shots["tri"] is not None:
            # The face's box on the screen from the centres of the UV fill's marks (at an eighth of
            # the face from its edges), then the Tri-Planar repeat at its top left.
            uv = shots["uv"]
            centre = {}
            for k, c in enumerate("RGB"):
                others = np.delete(uv, k, axis=-1)
                spots = np.argwhere((uv[..., k] > 120) & (others.max(-1) < 80))
                centre[c] = spots.mean(0) if len(spots) else np.array([0.0, 0.0])
            dx, dy = (centre["G"][1] - centre["R"][1]) / 6, (centre["B"][0] - centre["R"][0]) / 6
            fx0, fx1 = int(centre["R"][1] - dx), int(centre["G"][1] + dx)
            fy0, fy1 = int(centre["R"][0] - dy), int(centre["B"][0] + dy)
            got = corners(shots["tri"], fx0, fy0, (fx0 + fx1) // 2, (fy0 + fy1) // 2)
            # The perspective of the top face narrows its far repeats: only the three marks are read.
            check(got[:3] == "RGB", f"a Tri-Planar fill on the {face} face: the top-left repeat stands upright, {got}")
    turned, flat = screens["turned", "tri"], screens["quad", "tri"]
    if turned is not None and flat is not None:
        moved = (np.abs(turned - flat).sum(-1) > 30).mean()
        check(moved < 0.01, f"a Tri-Planar fill on the screen keeps its place under turned UVs: {moved:.1%} of pixels move")

# ---- stored form: EfBase, EfFill, MatSrf; a missing EfFill still reads the surface
new = run(["effect", "FILL", "--fill-color", "5=0.7,0.1,0.2", "--fields", "--write", os.path.join(TMP, "fill.blk")])
stored = fields(new.stdout)
check(list(stored)[:3] == ["EfBase", "EfFill", "MatSrf"], f"FILL stores EfBase, EfFill, MatSrf: {list(stored)}")
check(stored.get("EfFill") == {}, f"EfFill has no fields: {stored.get('EfFill')}")
raw = open(os.path.join(TMP, "fill.blk"), "rb").read()
at = raw.find(b"EfFill\0\0")
check(at > 0, "the written run holds EfFill")
count, size = struct.unpack_from("<II", raw, at + 8)
stripped = raw[:at] + raw[at + 16 + count * 16 + size:]
open(os.path.join(TMP, "nofill.blk"), "wb").write(stripped)
back = run(["effect", "FILL", "--read", os.path.join(TMP, "nofill.blk"), "--fields"])
check(fields(back.stdout).get("MatSrf") == stored.get("MatSrf"), "without EfFill the surface still reads")
h1 = run(["effect", "FILL", "--read", os.path.join(TMP, "fill.blk"), "--hash", "5"]).stdout
h0 = run(["effect", "FILL", "--hash", "5"]).stdout
check(h1 != h0, "the channel colour changes the channel's hash")

# ---- refusals
for args in [["effect", "FILL", "--fill-color", "5=1,2"], ["effect", "FILL", "--fill-color", "24=1,1,1"],
             ["effect", "FILL", "--fill-color", "5=nan,1,1"], ["effect", "BASE", "--fill-color", "5=1,1,1"],
             ["effect", "FILL", "--fill-texture", "5=" + os.path.join(TMP, "missing.png")],
             ["effect", "FILL", "--fill-texture", "x"]]:
    done = run(args, 1)
    errors = [line for line in done.stderr.splitlines() if line.startswith("kvtool:")]
    check(len(errors) == 1, f"fx {' '.join(args)} gives one message: {done.stderr!r}")

print("fx fill checks:", "FAIL" if failures else "ok")
sys.exit(1 if failures else 0)
