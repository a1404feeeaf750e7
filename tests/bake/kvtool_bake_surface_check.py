#!/usr/bin/python3
"""kvtool bake pair and bake run of the surface and mask maps on the software Vulkan driver,
read back with Pillow and OpenImageIO and compared with this script's own expectations:

- height over a displaced grid against numpy's height field, and its saturation;
- position with "Bounding Box" linear in u and v;
- material, object and group IDs against the colour rule, across two groups, twice;
- curvature on a plane and on two spheres, 8-bit against 16-bit;
- the alpha mask of a half-covering source;
- UV islands with their SVG: xmllint, the text's form, an independent render against the map;
  an SVG that cannot be written;
- vertex colours from a PLY source with and without "Use Alpha"; the wireframe of a grid.

usage: kvtool_bake_surface_check.py KVTOOL
"""
import colorsys
import math
import os
import re
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bakecheck import BakeCheck  # noqa: E402

KVTOOL = sys.argv[1]
BAKE = BakeCheck("kvbakesurface", KVTOOL)
RUN = BAKE.run
check = RUN.check
kv = BAKE.kv
path = BAKE.path


def pair(high, low, out, size, maps, *sets, expect=0):
    args = ["pair", path(high), path(low), "-o", path(out), "--size", size, "--maps", maps, "--set", "oedgep=0",
            "--set", "osamp=0", "--set", "osfilt=0"]
    for s in sets:
        args += ["--set", s]
    return kv(args, expect)


def read(file):
    """The file's pixels as floats 0..1, rows top first (v = 1 at the top)."""
    image = oiio.ImageInput.open(path(file))
    check(image is not None, "cannot read " + file)
    if image is None:
        return None
    pixels = np.asarray(image.read_image(oiio.FLOAT))
    image.close()
    return pixels


def rule(i):
    """The identifier colour rule as bytes."""
    hue = math.fmod(float(np.float32(i * 360.0 * 0.618033988749895)), 360.0)
    return tuple(int(c * 255) for c in colorsys.hsv_to_rgb(hue / 360.0, 1.0, 1.0))


# ---- fixtures ----

def bake_script(name, groups, width, height, maps, *sets, expect=0):
    """kvtool bake run of a scene with one group per (GROUP, HIGHNAME, HIGHFILE, LOWNAME,
    LOWFILE); a high file other than OBJ comes in through the model import."""
    lines = ["add BAKO Baker"]
    # A new group goes first in the baker, so the groups are added last first.
    for group, high_name, high, low_name, low in reversed(groups):
        lines.append('call addGroup "Scene/Baker" "%s"' % group)
        if high.endswith(".obj"):
            lines.append('mesh %s "%s" "Scene/Baker/%s/High"' % (high_name, path(high), group))
        else:
            lines.append('import "%s" "Scene/Baker/%s/High"' % (path(high), group))
        lines.append('mesh %s "%s" "Scene/Baker/%s/Low"' % (low_name, path(low), group))
    lines += ['set "Scene/Baker" opath "%s"' % path(name + ".png"), 'set "Scene/Baker" owidth %d' % width,
              'set "Scene/Baker" oheight %d' % height, ""]
    with open(path(name + ".txt"), "w") as f:
        f.write("\n".join(lines))
    args = ["run", path(name + ".txt"), "--maps", maps, "--set", "oedgep=0", "--set", "osamp=0", "--set", "osfilt=0",
            "--set", "bakeoff=0.1", "--set", "bakoffmn=-0.1"]
    for s in sets:
        args += ["--set", s]
    return kv(args, expect)


def write_obj(name, positions, uvs, faces, normal=(0, 1, 0), groups=None):
    """faces: tuples of 1-based corner indices (position = uv); groups: (material, first face)."""
    lines = ["v %r %r %r" % tuple(p) for p in positions] + ["vt %r %r" % tuple(t) for t in uvs]
    lines.append("vn %r %r %r" % tuple(normal))
    starts = dict((first, material) for material, first in (groups or []))
    for k, face in enumerate(faces):
        if k in starts:
            lines.append("usemtl %s" % starts[k])
        lines.append("f " + " ".join("%d/%d/1" % (c, c) for c in face))
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")


def plane(name, x0=-0.5, x1=0.5, y=0.0, u0=0.0, u1=1.0):
    """A quad in y = const over x0..x1, z -0.5..0.5, u along x and v along -z."""
    write_obj(name, [(x0, y, 0.5), (x1, y, 0.5), (x1, y, -0.5), (x0, y, -0.5)],
              [(u0, 0), (u1, 0), (u1, 1), (u0, 1)], [(1, 2, 3), (1, 3, 4)])


def grid(name, n, height, materials=None, x0=-0.5, x1=0.5):
    """An n x n grid over x in x0..x1, z in -0.5..0.5 at y = height(x, z), as quads; materials
    splits its columns into equal strips, one material each."""
    positions, uvs, faces, groups = [], [], [], []
    for j in range(n + 1):
        for i in range(n + 1):
            x, z = x0 + (x1 - x0) * i / n, 0.5 - j / n
            positions.append((x, height(x, z), z))
            uvs.append((i / n, j / n))
    strips = len(materials) if materials else 1
    for s in range(strips):
        if materials:
            groups.append((materials[s], len(faces)))
        for j in range(n):
            for i in range(s * n // strips, (s + 1) * n // strips):
                a = j * (n + 1) + i + 1
                faces.append((a, a + 1, a + n + 2, a + n + 1))
    write_obj(name, positions, uvs, faces, groups=groups)


def sphere(name, r, nu, nv):
    positions, uvs, faces = [], [], []
    for j in range(nv + 1):
        th = math.pi * j / nv
        for i in range(nu + 1):
            ph = 2 * math.pi * i / nu
            positions.append((r * math.sin(th) * math.cos(ph), -r * math.cos(th), -r * math.sin(th) * math.sin(ph)))
            uvs.append((i / nu, j / nv))
    for j in range(nv):
        for i in range(nu):
            a = j * (nu + 1) + i + 1
            faces += [(a, a + 1, a + nu + 2), (a, a + nu + 2, a + nu + 1)]
    lines = ["v %r %r %r" % p for p in positions] + ["vt %r %r" % t for t in uvs]
    lines += ["vn %r %r %r" % tuple(c / r for c in p) for p in positions]
    lines += ["f " + " ".join("%d/%d/%d" % (c, c, c) for c in f) for f in faces]
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")


# ---- 1. height ----

def check_height():
    n = 256
    amp = 0.08
    grid("displaced.obj", n, lambda x, z: amp * math.sin(2 * math.pi * x) * math.cos(2 * math.pi * z))
    plane("low.obj")
    W = 128
    y, x = np.mgrid[0:W, 0:W]
    px, pz = (x + 0.5) / W - 0.5, (y + 0.5) / W - 0.5
    h = amp * np.sin(2 * np.pi * px) * np.cos(2 * np.pi * pz)
    for inner, outer, name in ((-0.5, 0.5, "h1"), (-0.05, 0.05, "h2")):
        pair("displaced.obj", "low.obj", name + ".png", "%dx%d" % (W, W), "height", "ofmt=1", "bakeoff=0.2",
             "bakoffmn=-0.2", "ohmin=%r" % inner, "ohmax=%r" % outer)
        got = read(name + "_height.png")
        if got is None:
            continue
        want = np.clip((h - inner) / (outer - inner), 0, 1)
        err = np.abs(got[..., 0] - want)
        print("height %s: max error %.5f" % (name, err.max()))
        check(err.max() < 0.004, "height %g..%g: max error %.5f" % (inner, outer, err.max()))
        if name == "h2":
            saturated = np.abs(h) > 0.055
            check(saturated.any() and np.all((got[..., 0][saturated] < 0.001) | (got[..., 0][saturated] > 0.999)),
                  "height: |h| past the range does not saturate")


# ---- 2. position ----

def check_position():
    plane("low.obj")
    pair("low.obj", "low.obj", "pos.png", "64x64", "pos", "ofmt=1", "bakeoff=0.1", "bakoffmn=-0.1", "posnrm=0")
    got = read("pos_position.png")
    if got is None:
        return
    y, x = np.mgrid[0:64, 0:64]
    u, v = (x + 0.5) / 64, 1 - (y + 0.5) / 64
    for channel, coordinate in ((0, u), (2, v)):
        a = np.vstack([coordinate.ravel(), np.ones(coordinate.size)]).T
        values = got[..., channel].ravel()
        fit, residual = np.linalg.lstsq(a, values, rcond=None)[:2]
        r2 = 1 - float(residual[0]) / float(((values - values.mean()) ** 2).sum())
        # Red follows x (u), blue follows z, which runs against v on this plane.
        check(r2 > 0.9999 and abs(abs(fit[0]) - 1) < 0.02, "position channel %d: R^2 %.6f slope %.4f" % (channel, r2, fit[0]))
    # Supersampled at sides that are no multiple of the tiles per side (2^level tiles here): a
    # texel within one tile is the mean of its own samples, as it is at one sample since the map
    # is linear; one that two tiles share is within a texel of it.
    for size, level in (("3x5", 1), ("5x3", 2)):
        width = int(size.split("x")[0])
        flat = "pos_%s_0.png" % size
        pair("low.obj", "low.obj", flat, size, "pos", "ofmt=1", "bakeoff=0.1", "bakoffmn=-0.1", "posnrm=0")
        pair("low.obj", "low.obj", "pos_%s_%d.png" % (size, level), size, "pos", "ofmt=1", "bakeoff=0.1",
             "bakoffmn=-0.1", "posnrm=0", "osamp=%d" % level)
        one, many = read("pos_%s_0_position.png" % size), read("pos_%s_%d_position.png" % (size, level))
        if one is None or many is None:
            continue
        tiles = 2 ** level
        for x in range(width):
            shared = any(x < t * width / tiles < x + 1 for t in range(1, tiles))
            error = float(np.abs(many[:, x, 0] - one[:, x, 0]).max())
            check(error < (1.0 / width if shared else 1.0 / 1024),
                  "position %s at %d samples: column %d (%s) is %.4f off" %
                  (size, tiles * tiles, x, "shared" if shared else "own", error))


# ---- 3. IDs ----

def colours(pixels):
    return set(map(tuple, (np.round(pixels[..., :3] * 255)).astype(int).reshape(-1, 3)))


def check_ids():
    plane("low.obj")
    grid("halves.obj", 8, lambda x, z: 0.0, materials=["MatA", "MatB"])
    pair("halves.obj", "low.obj", "ids.png", "64x64", "matid,objid,grpid", "bakeoff=0.1", "bakoffmn=-0.1")
    got = read("ids_matid.png")
    if got is not None:
        check(colours(got) == {rule(0), rule(1)}, "material ID colours %s" % colours(got))
        row = np.round(got[32, :, :3] * 255).astype(int)
        left = [tuple(c) == rule(0) for c in row]
        edge = left.index(False) if False in left else 64
        check(all(left[:edge]) and not any(left[edge:]) and abs(edge - 32) <= 1,
              "material ID split at column %d" % edge)
        check(rule(1) == (0, 0x4A, 0xFF) and rule(2) == (0x94, 0xFF, 0), "the colour rule itself")
    first = [open(path("ids_%s.png" % m), "rb").read() for m in ("matid", "objid", "grpid")]
    pair("halves.obj", "low.obj", "ids.png", "64x64", "matid,objid,grpid", "bakeoff=0.1", "bakoffmn=-0.1")
    check(first == [open(path("ids_%s.png" % m), "rb").read() for m in ("matid", "objid", "grpid")],
          "a second ID bake differs")
    # Two groups: three parts over the left half, one over the right.
    plane("lowleft.obj", -0.5, 0.0, u0=0.0, u1=0.5)
    plane("lowright.obj", 0.0, 0.5, u0=0.5, u1=1.0)
    grid("three.obj", 6, lambda x, z: 0.0, materials=["MatA", "MatB", "MatC"], x1=0.0)
    write_obj("right.obj", [(0.0, 0, 0.5), (0.5, 0, 0.5), (0.5, 0, -0.5), (0.0, 0, -0.5)],
              [(0, 0), (1, 0), (1, 1), (0, 1)], [(1, 2, 3), (1, 3, 4)], groups=[("MatA", 0)])
    bake_script("groups", [("G1", "Three", "three.obj", "Left", "lowleft.obj"),
                           ("G2", "Right", "right.obj", "RightLow", "lowright.obj")], 64, 64, "matid,objid,grpid")
    objects = read("groups_objid.png")
    groups = read("groups_grpid.png")
    materials = read("groups_matid.png")
    if objects is None or groups is None or materials is None:
        return
    check(colours(objects[:, 4:28]) == {rule(0), rule(1), rule(2)}, "object IDs of group 1: %s" % colours(objects[:, 4:28]))
    check(colours(objects[:, 36:60]) == {rule(3)}, "object ID of group 2's first part: %s" % colours(objects[:, 36:60]))
    check(colours(groups[:, 4:28]) == {rule(0)} and colours(groups[:, 36:60]) == {rule(1)}, "group IDs")
    check(colours(materials[:, 36:60]) == {rule(0)}, "MatA keeps identifier 0 in the second group")


# ---- 4. curvature ----

def check_curvature():
    plane("low.obj")
    plane("flathigh.obj", y=0.05)
    pair("flathigh.obj", "low.obj", "flat.png", "64x64", "curve,convex,concav", "bakeoff=0.1", "bakoffmn=-0.1")
    for suffix, want in (("curve", 0.5), ("convex", 0.0), ("cavity", 1.0)):
        got = read("flat_%s.png" % suffix)
        if got is not None:
            check(np.abs(got[..., 0] - want).max() <= 1.0 / 255 + 1e-6, "flat %s: %s" % (suffix, got[..., 0].mean()))
    means = []
    for r in (1.0, 0.5):
        sphere("sph_high.obj", r, 96, 48)
        sphere("sph_low.obj", r * 0.97, 48, 24)
        name = "sph%g" % r
        pair("sph_high.obj", "sph_low.obj", name + ".png", "256x128", "curve", "ofmt=1", "bakeoff=%r" % (0.1 * r),
             "curvedt=0")
        got = read(name + "_curve.png")
        if got is None:
            return
        band = got[24:104, 8:248, 0]  # away from the poles and the seam
        means.append(band.mean())
        print("curvature r=%g: mean %.4f std %.5f" % (r, band.mean(), band.std()))
        check(band.std() < 2.0 / 255, "curvature r=%g not uniform: std %.5f" % (r, band.std()))
        if r == 0.5:
            pair("sph_high.obj", "sph_low.obj", name + "_8.png", "256x128", "curve", "ofmt=0",
                 "bakeoff=%r" % (0.1 * r), "curvedt=0")
            eight = np.asarray(Image.open(path(name + "_8_curve.png"))).astype(int)[..., 0]
            sixteen = np.round(got[..., 0] * 65535).astype(int) >> 8
            diff = np.abs(eight - sixteen)
            check(diff.max() == 0, "8-bit curvature is not the 16-bit high byte: max %d, equal %.4f" %
                  (diff.max(), (diff == 0).mean()))
    if len(means) == 2:
        check(0.5 < means[0] < means[1] < 1.0, "curvature means %s" % means)


# ---- 5. alpha mask ----

def check_alpha():
    plane("low.obj")
    plane("lefthigh.obj", -0.5, 0.0, y=0.02)
    pair("lefthigh.obj", "low.obj", "alpha.png", "64x64", "almsk", "bakeoff=0.1", "bakoffmn=-0.1")
    got = read("alpha_alphamask.png")
    if got is None:
        return
    white = got[..., 0] > 0.5
    columns = white.all(axis=0)
    edge = int(np.argmin(columns)) if not columns.all() else 64
    check(abs(edge - 32) <= 1 and columns[:edge].all() and not white[:, edge + 1:].any() and
          (got[..., 0][~white] < 0.01).all(), "alpha mask edge at %d" % edge)
    # The prepass marks the uncovered half as black data, so padding does not spread white into it.
    pair("lefthigh.obj", "low.obj", "alphapad.png", "64x64", "almsk", "bakeoff=0.1", "bakoffmn=-0.1", "oedgep=3",
         "oedgeps=8")
    padded = read("alphapad_alphamask.png")
    if padded is not None:
        check(np.array_equal(padded[..., 0] > 0.5, white), "padding changed the alpha mask")


# ---- 6. UV islands and their SVG ----

def check_uv_islands():
    # Island 0: a quad; 1: a square ring around (0.5, 0.25) with its hole; 2: a triangle.
    uvs = [(0.05, 0.55), (0.35, 0.55), (0.35, 0.95), (0.05, 0.95)]
    faces = [(1, 2, 3), (1, 3, 4)]
    outer = [(0.3, 0.05), (0.7, 0.05), (0.7, 0.45), (0.3, 0.45)]
    inner = [(0.45, 0.2), (0.55, 0.2), (0.55, 0.3), (0.45, 0.3)]
    base = len(uvs) + 1
    uvs += outer + inner
    for k in range(4):
        o0, o1, i0, i1 = base + k, base + (k + 1) % 4, base + 4 + k, base + 4 + (k + 1) % 4
        faces += [(o0, o1, i1), (o0, i1, i0)]
    base = len(uvs) + 1
    uvs += [(0.6, 0.6), (0.95, 0.6), (0.8, 0.9)]
    faces.append((base, base + 1, base + 2))
    positions = [(u - 0.5, 0.0, 0.5 - v) for u, v in uvs]
    write_obj("islands.obj", positions, uvs, faces)
    plane("bighigh.obj", -1, 1, y=0.0)
    out, _ = pair("bighigh.obj", "islands.obj", "isl.png", "1024x512", "uvisl", "uvisvg=1", "bakeoff=0.1",
                  "bakoffmn=-0.1")
    svg = path("isl_uvisland.svg")
    check(("wrote %s 1024x512" % svg) in out, "no wrote line for the SVG: " + out)
    if not os.path.exists(svg):
        return
    lint = subprocess.run(["xmllint", "--noout", svg], capture_output=True, text=True)
    check(lint.returncode == 0, "xmllint: " + lint.stderr)
    text = open(svg).read()
    lines = text.split("\n")
    check(lines[0] == '<svg id="Pellivar Kelvane SVG Export" xmlns="http://www.w3.org/2000/svg" version="1.1" '
          'width="1024" height="512">', "opening line " + lines[0])
    check(text.endswith("\n </svg>\n"), "closing line")
    fills = re.findall(r"fill: #([0-9A-F]{6});", text)
    check(fills == ["FF0000", "004AFF", "94FF00"], "fills %s" % fills)
    paths = re.findall(r' d="([^"]*)"', text)
    check(len(paths) == 3 and paths[1].count("M ") == 2 and "\n" in paths[1] and paths[0].count("M ") == 1,
          "subpaths %s" % [p.count("M ") for p in paths])
    # The quad of island 0 walks its four corners and closes on the first.
    check(re.fullmatch(r"M (\S+ ){5}z", paths[0]) is not None, "quad subpath " + paths[0])
    # An independent render of the outlines against the map's coverage.
    png = path("isl_svg.png")
    render = subprocess.run(["rsvg-convert", "-w", "1024", "-h", "512", "-b", "black", "-o", png, svg],
                            capture_output=True, text=True)
    check(render.returncode == 0, "rsvg-convert: " + render.stderr)
    mapped = read("isl_uvisland.png")
    if render.returncode != 0 or mapped is None:
        return
    drawn = np.asarray(Image.open(png).convert("RGB")).astype(int)
    a = drawn.max(axis=-1) > 127
    b = mapped[..., :3].max(axis=-1) > 0.5
    iou = (a & b).sum() / max((a | b).sum(), 1)
    print("UV islands: IoU %.4f" % iou)
    check(iou > 0.98, "SVG against the map: IoU %.4f" % iou)
    # The map's island colours follow the same rule.
    check(tuple(np.round(mapped[512 - int(0.75 * 512), int(0.2 * 1024), :3] * 255).astype(int)) == rule(0) and
          tuple(np.round(mapped[512 - int(0.1 * 512), int(0.5 * 1024), :3] * 255).astype(int)) == rule(1),
          "island colours in the map")
    # The hole's point (0.5, 0.25) is written as 512.000000,384.000000.
    hole = [(0.45, 0.2), (0.5, 0.2), (0.5, 0.25)]
    write_obj("point.obj", [(u, 0, -v) for u, v in hole], hole, [(1, 2, 3)])
    out, _ = pair("bighigh.obj", "point.obj", "pt.png", "1024x512", "uvisl", "uvisvg=1", "bakeoff=0.1", "bakoffmn=-0.1")
    if os.path.exists(path("pt_uvisland.svg")):
        check("512.000000,384.000000 " in open(path("pt_uvisland.svg")).read(), "the point (0.5, 0.25)")
    # Without "Enable SVG UV Island" no outline file is written.
    out, _ = pair("bighigh.obj", "islands.obj", "nosvg.png", "64x32", "uvisl", "bakeoff=0.1", "bakoffmn=-0.1")
    check(not os.path.exists(path("nosvg_uvisland.svg")) and ".svg" not in out, "an SVG without uvisvg: " + out)
    # An SVG that cannot be written: a folder in its place.
    os.makedirs(path("blocked_uvisland.svg"), exist_ok=True)
    out, err = pair("bighigh.obj", "islands.obj", "blocked.png", "64x32", "uvisl", "uvisvg=1", "bakeoff=0.1",
                    "bakoffmn=-0.1", expect=1)
    check(("cannot write %s: " % path("blocked_uvisland.svg")) in err and "bake=0" in out,
          "unwritable SVG: %s %s" % (out, err[-300:]))


# ---- 7. vertex colours and wireframe ----

def colors_ply(name, colour):
    """A PLY grid over x, z in -0.5..0.5 whose vertex at x gets colour(x) (RGBA bytes)."""
    n = 8
    verts, faces = [], []
    for j in range(n + 1):
        for i in range(n + 1):
            x, z = i / n - 0.5, 0.5 - j / n
            verts.append((x, 0.0, z) + tuple(colour(x)))
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i
            faces.append((a, a + 1, a + n + 2))
            faces.append((a, a + n + 2, a + n + 1))
    header = ["ply", "format ascii 1.0", "element vertex %d" % len(verts), "property float x", "property float y",
              "property float z", "property uchar red", "property uchar green", "property uchar blue",
              "property uchar alpha", "element face %d" % len(faces), "property list uchar int vertex_indices",
              "end_header"]
    body = ["%r %r %r %d %d %d %d" % v for v in verts] + ["3 %d %d %d" % f for f in faces]
    with open(path(name), "w") as f:
        f.write("\n".join(header + body) + "\n")


def check_vertex_colors():
    # A PLY grid: red vertices left of x = 0, blue right, alpha 128.
    colors_ply("colors.ply", lambda x: (255, 0, 0, 128) if x <= 0 else (0, 0, 255, 128))
    plane("low.obj")
    for use_alpha in (None, 0):
        extra = [] if use_alpha is None else ["vclra=0"]
        pair("colors.ply", "low.obj", "vc.png", "64x64", "vclr", "bakeoff=0.1", "bakoffmn=-0.1", *extra)
        # Pillow keeps the stored colour (OpenImageIO would multiply it by alpha).
        got = np.asarray(Image.open(path("vc_vertexcolor.png"))).astype(float) / 255.0
        left, right = got[8:56, 4:24], got[8:56, 40:60]
        check(np.abs(left[..., :3] - [1, 0, 0]).max() <= 2 / 255 and np.abs(right[..., :3] - [0, 0, 1]).max() <= 2 / 255,
              "vertex colours %s %s" % (left[..., :3].mean((0, 1)), right[..., :3].mean((0, 1))))
        a = 128 / 255.0
        want = 1.0 if use_alpha == 0 else a - 8 / 255.0 * (1 - a)
        alpha = got[8:56, 4:60, 3] if got.shape[-1] == 4 else np.ones((48, 56))
        check(np.abs(alpha - want).max() <= 2 / 255, "vertex colour alpha with vclra=%s: %s" % (use_alpha, alpha.mean()))

    # With Gamma Curve (the default) the stored colours are display values: they come back as
    # stored at 8 and at 16 bits, dark ones too (a plain 2.2 power under the sRGB encoding took
    # 20 to 12 and 64 to 62).
    stored = (20, 64, 200, 255)
    colors_ply("dark.ply", lambda x: stored)
    for fmt in (0, 1):
        pair("dark.ply", "low.obj", "dark%d.png" % fmt, "16x16", "vclr", "bakeoff=0.1", "bakoffmn=-0.1", "ofmt=%d" % fmt)
        got = read("dark%d_vertexcolor.png" % fmt)
        if got is None:
            continue
        err = np.abs(got[2:14, 2:14, :3] * 255 - stored[:3]).max()
        check(err <= 1.0, "%d-bit vertex colours %s against the stored %s" % (8 << fmt, got[8, 8, :3] * 255, stored[:3]))


def check_wireframe():
    # A 4 x 4 grid whose lines fall on texel centres of a 65 x 65 map: columns and rows 0, 16,
    # 32, 48 and 64.
    W, n = 65, 4
    positions, uvs, faces = [], [], []
    for j in range(n + 1):
        for i in range(n + 1):
            positions.append((i / n - 0.5, 0.0, 0.5 - j / n))
            uvs.append(((0.5 + 16 * i) / W, (0.5 + 16 * j) / W))
    for j in range(n):
        for i in range(n):
            a = j * (n + 1) + i + 1
            faces.append((a, a + 1, a + n + 2, a + n + 1))
    write_obj("grid4.obj", positions, uvs, faces)
    pair("grid4.obj", "grid4.obj", "wire.png", "%dx%d" % (W, W), "wire", "bakeoff=0.1", "bakoffmn=-0.1")
    got = read("wire_wireframe.png")
    if got is None:
        return
    white = got[..., 0] > 0.5
    check(set(np.unique(np.round(got[..., :3] * 255))) <= {0.0, 255.0}, "wireframe is not black and white")
    for axis, name in ((0, "columns"), (1, "rows")):
        sums = white.sum(axis=axis)
        lines = [int(k) for k in np.nonzero(sums > W / 2)[0]]
        check(lines == [0, 16, 32, 48, 64], "%s with lines: %s" % (name, lines))
        check(sums[[k for k in range(W) if k % 16]].max() <= 5, "%s off the lines: %s" % (name, sums.tolist()))
    # The grid over the whole map at 128 x 128, thickness 1: lines fall on texel boundaries, the
    # inner ones take the texel below the boundary (31, 63, 95) and those on the map's edges are
    # drawn inside it (0 and 127), on all four edges.
    W = 128
    uvs = [(i / n, j / n) for j in range(n + 1) for i in range(n + 1)]
    write_obj("grid4full.obj", positions, uvs, faces)
    pair("grid4full.obj", "grid4full.obj", "wirefull.png", "%dx%d" % (W, W), "wire", "bakeoff=0.1", "bakoffmn=-0.1")
    got = read("wirefull_wireframe.png")
    if got is None:
        return
    white = got[..., 0] > 0.5
    for axis, name in ((0, "columns"), (1, "rows")):
        sums = white.sum(axis=axis)
        lines = [int(k) for k in np.nonzero(sums > W / 2)[0]]
        check(lines == [0, 31, 63, 95, 127], "full grid: %s with lines: %s" % (name, lines))


check_height()
check_position()
check_ids()
check_curvature()
check_alpha()
check_uv_islands()
check_vertex_colors()
check_wireframe()

if RUN.failures:
    print("%d failures; scratch in %s" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("bake surface check: all passed")
