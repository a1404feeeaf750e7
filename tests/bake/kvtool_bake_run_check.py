#!/usr/bin/python3
"""kvtool bake pair and bake run on the software Vulkan driver, read back with OpenImageIO,
Pillow and psd-tools and compared with this script's own ray casts.

- an analytic sphere: the object-space normals against the unit sphere's normal where each
  texel's ray (from the low sphere's offset surface, along its inward normal) meets it;
- tangent space: a quad under a tilted copy, with Left-Handed and the flips;
- a source material's normal map: its normals come back in both maps, texel for texel;
- byte-identical runs (twice, and with different thread counts), tiles against one tile, padding;
- file types and depths with their corrections, the layered PSD's layers, the file names;
- hostile input: a missing folder, an unwritable target, bad sizes, a folder in the target's
  place, non-finite vertices and texture coordinates, zero-area UVs and a mismatched cage; no
  temporary file left;
- Blender's Cycles object-space NORMAL bake (selected to active) of a bumpy sphere onto a low
  sphere, against ours of the same OBJ pair, when Blender is installed.

usage: kvtool_bake_run_check.py KVTOOL
"""
import glob
import math
import os
import shutil
import subprocess
import sys
import time

import numpy as np
import OpenImageIO as oiio
from PIL import Image
from psd_tools import PSDImage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbakerun")
check = RUN.check
ENV = dict(os.environ, HOME=os.path.join(RUN.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)


def kv(args, expect=0, timeout=300):
    start = time.time()
    r = subprocess.run([KVTOOL, "bake"] + args, cwd=RUN.tmp, capture_output=True, text=True, timeout=timeout, env=ENV)
    if expect is not None:
        check(r.returncode == expect, "%s: exit %d, stderr %s" % (args, r.returncode, r.stderr[-800:]))
    return r.stdout, r.stderr, time.time() - start


def path(name):
    return os.path.join(RUN.tmp, name)


# ---- fixtures ----

def sphere_grid(r, nu, nv):
    """Vertices (position, uv, normal) of a UV sphere; v = 0 at y = -r."""
    verts = []
    for j in range(nv + 1):
        th = math.pi * j / nv
        for i in range(nu + 1):
            ph = 2 * math.pi * i / nu
            p = (r * math.sin(th) * math.cos(ph), -r * math.cos(th), -r * math.sin(th) * math.sin(ph))
            verts.append((p, (i / nu, j / nv), tuple(c / r for c in p)))
    return verts


def write_grid_obj(name, verts, nu, nv, skip=()):
    lines = []
    for p, uv, n in verts:
        lines += ["v %r %r %r" % p, "vt %r %r" % uv, "vn %r %r %r" % n]
    for j in range(nv):
        for i in range(nu):
            a = j * (nu + 1) + i + 1
            b, c, d = a + 1, a + nu + 1, a + nu + 2
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (a, a, a, b, b, b, d, d, d))
            lines.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (a, a, a, d, d, d, c, c, c))
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return path(name)


def quad_obj(name, corners, uvs=((0, 0), (1, 0), (1, 1), (0, 1)), normal=(0, 0, 1)):
    lines = ["v %r %r %r" % tuple(c) for c in corners] + ["vt %r %r" % tuple(t) for t in uvs]
    lines += ["vn %r %r %r" % tuple(normal), "f 1/1/1 2/2/1 3/3/1", "f 1/1/1 3/3/1 4/4/1"]
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return path(name)


def read(file):
    """The file's pixels as floats 0..1 (rows top first), and its bit depth."""
    image = oiio.ImageInput.open(file)
    check(image is not None, "cannot read " + file)
    if image is None:
        return None, 0
    spec = image.spec()
    bits = {oiio.UINT8: 8, oiio.UINT16: 16}.get(spec.format.basetype, 32)
    pixels = image.read_image(oiio.FLOAT)
    image.close()
    return np.asarray(pixels), bits


def decode(pixels):
    n = pixels[..., :3] * 2.0 - 1.0
    return n / np.maximum(np.linalg.norm(n, axis=-1, keepdims=True), 1e-12)


# ---- 1. the analytic sphere ----

def check_sphere():
    nu, nv, r_low, offset = 24, 12, 0.97, 0.1
    write_grid_obj("high.obj", sphere_grid(1.0, 96, 48), 96, 48)
    low_verts = sphere_grid(r_low, nu, nv)
    write_grid_obj("low.obj", low_verts, nu, nv)
    W, H = 512, 256
    out, err, _ = kv(["pair", path("high.obj"), path("low.obj"), "-o", path("sphere.png"), "--size", "%dx%d" % (W, H),
                      "--maps", "nrmobj", "--set", "ofmt=1", "--set", "osamp=0", "--set", "oedgep=0",
                      "--set", "osfilt=0", "--set", "bakeoff=%r" % offset])
    check("wrote %s %dx%d 16" % (path("sphere_normalobj.png"), W, H) in out, "sphere: " + out)
    pixels, bits = read(path("sphere_normalobj.png"))
    if pixels is None:
        return
    check(bits == 16, "sphere: %d bits" % bits)
    # Each texel's ray: the low triangle under its centre, the interpolated position and normal.
    P = np.array([v[0] for v in low_verts]).reshape(nv + 1, nu + 1, 3)
    N = np.array([v[2] for v in low_verts]).reshape(nv + 1, nu + 1, 3)
    y, x = np.mgrid[0:H, 0:W]
    u = (x + 0.5) / W
    v = 1.0 - (y + 0.5) / H
    i = np.minimum((u * nu).astype(int), nu - 1)
    j = np.minimum((v * nv).astype(int), nv - 1)
    s = u * nu - i
    t = v * nv - j
    upper = t > s  # triangle (a, d, c), else (a, b, d)
    wa = np.where(upper, 1 - t, 1 - s)
    wd = np.where(upper, s, t)
    wbc = np.where(upper, t - s, s - t)
    corner_bc = np.where(upper[..., None], (j + 1)[..., None] * 0 + 1, 0)
    pa, pd = P[j, i], P[j + 1, i + 1]
    pb = np.where(upper[..., None], P[j + 1, i], P[j, i + 1])
    na, nd = N[j, i], N[j + 1, i + 1]
    nb = np.where(upper[..., None], N[j + 1, i], N[j, i + 1])
    del corner_bc
    pos = wa[..., None] * pa + wd[..., None] * pd + wbc[..., None] * pb
    nrm = wa[..., None] * na + wd[..., None] * nd + wbc[..., None] * nb
    nrm /= np.linalg.norm(nrm, axis=-1, keepdims=True)
    origin = pos + nrm * offset
    d = -nrm
    # The ray against the unit sphere: the nearer root.
    b = np.sum(origin * d, axis=-1)
    c = np.sum(origin * origin, axis=-1) - 1.0
    tt = -b - np.sqrt(np.maximum(b * b - c, 0.0))
    expected = origin + d * tt[..., None]
    expected /= np.linalg.norm(expected, axis=-1, keepdims=True)
    got = decode(pixels)
    angle = np.degrees(np.arccos(np.clip(np.sum(got * expected, axis=-1), -1, 1)))
    rows = slice(H // 12, H - H // 12)  # pole rows excluded
    a = angle[rows].ravel()
    mean, p99 = float(a.mean()), float(np.percentile(a, 99))
    print("sphere: mean %.3f deg, p99 %.3f deg" % (mean, p99))
    check(mean < 0.5 and p99 < 2.0, "sphere normals: mean %.3f p99 %.3f" % (mean, p99))



def check_smooth_cage():
    """A hard-edged cube (each face its own UV island) inside the unit sphere: with Smooth Cage the rays leave
    a cage pushed out along the normals averaged at each corner, and point back along them; without it they
    leave each face along its own normal. The object-space normals against the sphere's normal where each
    texel's ray meets it, both ways."""
    faces = [((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0)), ((1, 0, 0), (0, 0, -1), (0, 1, 0)),
             ((-1, 0, 0), (0, 0, 1), (0, 1, 0)), ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1))]
    h, offset, W, H = 0.5, 0.6, 192, 128
    square = ((-1, -1), (1, -1), (1, 1), (-1, 1))
    lines, tris = [], []
    for q, (n, u, v) in enumerate(faces):
        for a, b in square:
            lines.append("v %r %r %r" % tuple(h * (n[k] + a * u[k] + b * v[k]) for k in range(3)))
            lines.append("vt %r %r" % ((q % 3 + 0.05 + 0.45 * (a + 1)) / 3, (q // 3 + 0.05 + 0.45 * (b + 1)) / 2))
        lines.append("vn %r %r %r" % n)
        c = 4 * q + 1
        tris += ["f %d/%d/%d %d/%d/%d %d/%d/%d" % (c, c, q + 1, c + 1, c + 1, q + 1, c + 2, c + 2, q + 1),
                 "f %d/%d/%d %d/%d/%d %d/%d/%d" % (c, c, q + 1, c + 2, c + 2, q + 1, c + 3, c + 3, q + 1)]
    with open(path("hardcube.obj"), "w") as f:
        f.write("\n".join(lines + tris) + "\n")
    write_grid_obj("cagesphere.obj", sphere_grid(1.0, 96, 48), 96, 48)
    y, x = np.mgrid[0:H, 0:W]
    su, sv = (x + 0.5) / W * 3, (1.0 - (y + 0.5) / H) * 2
    cell = np.floor(sv).astype(int) * 3 + np.floor(su).astype(int)
    a = (su - np.floor(su) - 0.05) / 0.45 - 1
    b = (sv - np.floor(sv) - 0.05) / 0.45 - 1
    inside = (np.abs(a) < 1 - 3.0 / 64) & (np.abs(b) < 1 - 3.0 / 64)
    N, U, V = (np.array([f[k] for f in faces])[cell] for k in range(3))
    pos = h * (N + a[..., None] * U + b[..., None] * V)
    # The corners' averaged normals, interpolated over the face's two triangles (split from (-1, -1) to (1, 1)).
    corner = [N + ca * U + cb * V for ca, cb in square]
    corner = [c / np.linalg.norm(c, axis=-1, keepdims=True) for c in corner]
    lower = b <= a
    w0 = np.where(lower, (1 - a) / 2, (1 - b) / 2)[..., None]
    w2 = np.where(lower, (b + 1) / 2, (a + 1) / 2)[..., None]
    side = np.where(lower[..., None], corner[1], corner[3])  # the triangle's third corner
    smooth = w0 * corner[0] + w2 * corner[2] + (1 - w0 - w2) * side
    smooth /= np.linalg.norm(smooth, axis=-1, keepdims=True)
    for setting, cage in (("1", smooth), ("0", N.astype(float))):
        name = "smoothcage%s" % setting
        kv(["pair", path("cagesphere.obj"), path("hardcube.obj"), "-o", path(name + ".png"), "--size", "%dx%d" % (W, H),
            "--maps", "nrmobj", "--set", "ofmt=1", "--set", "osamp=0", "--set", "oedgep=0", "--set", "osfilt=0",
            "--set", "osmooth=" + setting, "--set", "bakeoff=%r" % offset])
        pixels, _ = read(path(name + "_normalobj.png"))
        if pixels is None:
            continue
        origin = pos + cage * offset
        d = -cage
        bb = np.sum(origin * d, axis=-1)
        t = -bb - np.sqrt(np.maximum(bb * bb - (np.sum(origin * origin, axis=-1) - 1.0), 0.0))
        want = origin + d * t[..., None]
        want /= np.linalg.norm(want, axis=-1, keepdims=True)
        angle = np.degrees(np.arccos(np.clip(np.sum(decode(pixels) * want, axis=-1), -1, 1)))[inside]
        mean, p99 = float(angle.mean()), float(np.percentile(angle, 99))
        print("hard cube, Smooth Cage %s: mean %.3f deg, p99 %.3f deg" % (setting, mean, p99))
        check(mean < 0.5 and p99 < 2.0, "hard cube, Smooth Cage %s: mean %.3f p99 %.3f deg" % (setting, mean, p99))


# ---- 2. tangent space ----

def check_cage_per_set():
    """A custom cage with two texture sets whose layouts share the square: material A's quad lies
    under a source 0.1 above, B's beside it under one 0.3 above; the cage is the low mesh lifted
    0.5. Each set's height map is traced from its own part of the cage."""
    def two_quads(name, z_a, z_b, materials=("MatA", "MatB")):
        lines = ["v -1 -1 %r\nv 0 -1 %r\nv 0 1 %r\nv -1 1 %r" % ((z_a,) * 4),
                 "v 0 -1 %r\nv 1 -1 %r\nv 1 1 %r\nv 0 1 %r" % ((z_b,) * 4), "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1"]
        for k, material in enumerate(materials):
            a, b, c, d = (4 * k + i for i in (1, 2, 3, 4))
            lines.append("usemtl %s\nf %d/1/1 %d/2/1 %d/3/1\nf %d/1/1 %d/3/1 %d/4/1" % (material, a, b, c, a, c, d))
        with open(path(name), "w") as f:
            f.write("\n".join(lines) + "\n")
        return path(name)
    high = two_quads("sethigh.obj", 0.1, 0.3, ("High", "High"))
    low = two_quads("setlow.obj", 0.0, 0.0)
    cage = two_quads("setcage.obj", 0.5, 0.5)
    group = "Scene/Baker/Bake Group"
    with open(path("setcage.txt"), "w") as f:
        f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\nmesh HighMesh "%s" "%s/High"\n' % (high, group))
        f.write('mesh LowMesh "%s" "%s/Low"\ncall useCustomCage "%s/Low"\n' % (low, group, group))
        f.write('mesh CageMesh "%s" "%s/Low/Cage"\nset "Scene/Baker" opath "%s"\n' % (cage, group, path("setcage.png")))
        f.write('set "Scene/Baker" owidth 32\nset "Scene/Baker" oheight 32\nset "Scene/Baker" texseten 1\n'
                'call syncTextureSets "Scene/Baker"\n')
    kv(["run", path("setcage.txt"), "--maps", "height", "--set", "ofmt=1"])
    for material, want in (("MatA", 0.6), ("MatB", 0.8)):
        pixels, _ = read(path("setcage_%s_height.png" % material))
        if pixels is not None:
            check(np.abs(pixels[..., 0] - want).max() < 1e-3, "set %s with a custom cage: height %.4f..%.4f, want %.1f" %
                  (material, pixels[..., 0].min(), pixels[..., 0].max(), want))


def check_tangent_space():
    quad_obj("flat.obj", [(-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0)])
    a = math.radians(10)
    # Tilted about x (the normal leans to +y) and about y (it leans to +x).
    c, s = math.cos(a), math.sin(a)
    quad_obj("tiltx.obj", [(-2, -2 * c, 2 * s), (2, -2 * c, 2 * s), (2, 2 * c, -2 * s), (-2, 2 * c, -2 * s)],
             normal=(0, s, c))
    quad_obj("tilty.obj", [(-2 * c, -2, -2 * s), (2 * c, -2, 2 * s), (2 * c, 2, 2 * s), (-2 * c, 2, -2 * s)],
             normal=(-s, 0, c))
    cases = [
        ("tiltx.obj", [], (0.5, 0.5 + 0.5 * s, 0.5 + 0.5 * c)),
        ("tiltx.obj", ["--set", "tancurl=1"], (0.5, 0.5 - 0.5 * s, 0.5 + 0.5 * c)),
        ("tilty.obj", [], (0.5 - 0.5 * s, 0.5, 0.5 + 0.5 * c)),
        ("tilty.obj", ["--set", "nrmtanfp=1 0 0"], (0.5 + 0.5 * s, 0.5, 0.5 + 0.5 * c)),
    ]
    for k, (high, extra, want) in enumerate(cases):
        name = "tan%d.png" % k
        kv(["pair", path(high), path("flat.obj"), "-o", path(name), "--size", "64x64", "--maps", "nrmtan",
            "--set", "bakeoff=0.5"] + extra)
        pixels, _ = read(path("tan%d_normal.png" % k))
        if pixels is None:
            continue
        centre = pixels[8:56, 8:56, :3].reshape(-1, 3)
        err = np.abs(centre - np.array(want)).max()
        check(err <= 2.0 / 255, "tangent case %d %s: %s against %s" % (k, extra, centre.mean(0), want))


def check_source_normal_map():
    """A flat source over the destination's own UV layout whose material has a tangent-space
    normal map leaning along u and v: both normal maps hold the map's normals (its tangent frame is
    the destination's and the object's), with Left-Handed flipping the tangent map's green only.
    The material's map was never bound, so every texel came out flat (26 degrees off here)."""
    n = 32
    lean_u = (np.arange(n) / (n - 1) - 0.5) * 0.8
    lean_v = (np.arange(n)[::-1] / (n - 1) - 0.5) * 0.6  # row 0 at the top, v = 1
    normals = np.stack(np.broadcast_arrays(lean_u[None, :], lean_v[:, None], np.ones((n, n))), -1)
    normals /= np.linalg.norm(normals, axis=-1, keepdims=True)
    texture = np.round((normals * 0.5 + 0.5) * 65535).astype(np.uint16)
    out = oiio.ImageOutput.create(path("leaning.png"))
    out.open(path("leaning.png"), oiio.ImageSpec(n, n, 3, oiio.UINT16))
    out.write_image(np.ascontiguousarray(texture))
    out.close()
    with open(path("leaning.mat"), "w") as f:
        f.write('@Sub SRSurface = SRSurfaceNormalMap\n    Normal Map = @Tex file "%s" srgb 0 @EndTex\n'
                '    Scale & Bias = 1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n' % path("leaning.png"))
    quad_obj("flatlow.obj", [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    lines = open(quad_obj("flathigh.obj", [(0, 0, 0.02), (1, 0, 0.02), (1, 1, 0.02), (0, 1, 0.02)])).read()
    with open(path("flathigh.obj"), "w") as f:
        f.write(lines.replace("f 1/1/1", "usemtl Leaning\nf 1/1/1", 1))
    want = texture.astype(np.float64) / 65535 * 2 - 1
    for left in (0, 1):
        name = "leaning%d.png" % left
        kv(["pair", path("flathigh.obj"), path("flatlow.obj"), "-o", path(name), "--size", "%dx%d" % (n, n),
            "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.5", "--set", "osamp=0", "--set", "ofmt=1",
            "--set", "tancurl=%d" % left, "--material", "Leaning=" + path("leaning.mat")])
        for suffix, flip in (("normal", (1, -1 if left else 1, 1)), ("normalobj", (1, 1, 1))):
            pixels, _ = read(path("leaning%d_%s.png" % (left, suffix)))
            if pixels is None:
                continue
            expected = want * np.array(flip)
            expected /= np.linalg.norm(expected, axis=-1, keepdims=True)
            angle = np.degrees(np.arccos(np.clip(np.sum(decode(pixels) * expected, axis=-1), -1, 1)))
            check(angle.max() < 0.1, "source normal map, %s-handed %s: %.2f degrees off at most" %
                  ("left" if left else "right", suffix, angle.max()))


def check_shared_suffixes():
    """Map suffixes given twice: a map that is not baked leaves the baked one's file alone, and two
    baked maps with one suffix stop the bake before it writes over an older file."""
    a = math.radians(10)
    want = (0.5, 0.5 + 0.5 * math.sin(a), 0.5 + 0.5 * math.cos(a))
    kv(["pair", path("tiltx.obj"), path("flat.obj"), "-o", path("shared.png"), "--size", "64x64", "--maps", "nrmtan",
        "--set", "bakeoff=0.5", "--set", "nrmobjsk=normal", "--set", "nrmobjfp=0 0 1"])
    pixels, _ = read(path("shared_normal.png"))
    if pixels is not None:
        centre = pixels[8:56, 8:56, :3].reshape(-1, 3)
        check(np.abs(centre - np.array(want)).max() <= 2.0 / 255,
              "an unbaked map of the same suffix: the tangent map holds %s, not %s" % (centre.mean(0), want))
    with open(path("clash_normal.png"), "wb") as f:
        f.write(b"older")
    out, err, _ = kv(["pair", path("tiltx.obj"), path("flat.obj"), "-o", path("clash.png"), "--size", "64x64",
                      "--maps", "nrmtan,height", "--set", "bakeoff=0.5", "--set", "heightsk=normal"], expect=1)
    check('The maps Normals and Height have the same file suffix "normal"' in err and "bake=0 files=0" in out,
          "two baked maps of one suffix: %s %s" % (out[-200:], err[-300:]))
    check(open(path("clash_normal.png"), "rb").read() == b"older" and glob.glob(path("clash*")) ==
          [path("clash_normal.png")], "two baked maps of one suffix wrote %s" % glob.glob(path("clash*")))
    # The layers of one Multi-Layer PSD are named after the maps: there one suffix may serve both.
    kv(["pair", path("tiltx.obj"), path("flat.obj"), "-o", path("clash.psd"), "--size", "64x64", "--maps",
        "nrmtan,height", "--set", "bakeoff=0.5", "--set", "heightsk=normal", "--set", "opsd=1"])
    if os.path.exists(path("clash.psd")):
        check(sorted(layer.name for layer in PSDImage.open(path("clash.psd"))) == ["Height", "Normals"],
              "a layered bake with one suffix twice: %s" % [layer.name for layer in PSDImage.open(path("clash.psd"))])
    else:
        check(False, "a layered bake with one suffix twice wrote no document")


def check_mirrored_islands():
    """A strip whose right half is a mirrored copy of its left half's UV island, under a plane whose normal
    leans to +x and +y, baked at 16 bits: the tangent map's red flips on the mirrored island, its green and
    the object map do not, and a source without a normal map gives its own normal exactly (a flat map that
    decoded to a slight tilt leaned every texel by a third of a degree). Against Cycles when installed."""
    n = np.array([math.sin(math.radians(12)), math.sin(math.radians(8)), 1.0])
    n /= np.linalg.norm(n)
    high = quad_obj("leaning.obj", [(x, y, -(n[0] * x + n[1] * y) / n[2]) for x, y in ((-3, -3), (3, -3), (3, 3), (-3, 3))],
                    normal=tuple(n))
    lines = ["v %r %r %r" % c for c in ((-1, -.5, 0), (0, -.5, 0), (0, .5, 0), (-1, .5, 0), (1, -.5, 0), (1, .5, 0))]
    lines += ["vt %r %r" % t for t in ((0, 0), (.5, 0), (.5, 1), (0, 1), (1, 0), (1, 1), (.5, 0), (.5, 1))]
    lines += ["vn 0 0 1", "f 1/1/1 2/2/1 3/3/1", "f 1/1/1 3/3/1 4/4/1", "f 2/5/1 5/7/1 6/8/1", "f 2/5/1 6/8/1 3/6/1"]
    with open(path("mirrored.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")
    W, H, extrusion = 128, 64, 0.5
    kv(["pair", high, path("mirrored.obj"), "-o", path("mirrored.png"), "--size", "%dx%d" % (W, H), "--maps",
        "nrmtan,nrmobj", "--set", "ofmt=1", "--set", "osamp=0", "--set", "bakeoff=%r" % extrusion])
    mirrored = n * (-1, 1, 1)
    inside = (slice(3, H - 3), np.r_[3:W // 2 - 3, W // 2 + 3:W - 3])
    want = {"normal": np.where(np.arange(W)[None, :, None] < W // 2, n, mirrored) * np.ones((H, 1, 1)),
            "normalobj": np.broadcast_to(n, (H, W, 3))}
    blender = shutil.which("blender")
    for map_name, space in (("normal", "TANGENT"), ("normalobj", "OBJECT")):
        pixels, _ = read(path("mirrored_%s.png" % map_name))
        if pixels is None:
            continue
        got = decode(pixels)
        references = [("analytic", want[map_name])]
        raw = path("mirrored_%s.raw" % space.lower())
        if blender:
            r = subprocess.run([blender, "-b", "--factory-startup", "--python",
                                os.path.join(os.path.dirname(os.path.abspath(__file__)), "cycles_normal_bake.py"), "--",
                                high, path("mirrored.obj"), raw, str(W), str(H), "1", repr(extrusion), space],
                               capture_output=True, text=True, timeout=300, env=ENV)
            check(r.returncode == 0 and os.path.exists(raw), "blender %s: exit %d" % (space, r.returncode))
            if os.path.exists(raw):
                references.append(("Cycles", decode(np.fromfile(raw, dtype=np.float32).reshape(H, W, 4)[::-1])))
        for label, reference in references:
            cosine = np.sum(got[inside] * reference[inside], axis=-1)
            worst = float(np.degrees(np.arccos(np.clip(cosine, -1, 1))).max())
            print("mirrored islands, %s against %s: worst %.3f deg" % (map_name, label, worst))
            check(worst < 0.1, "mirrored islands, %s against %s: worst %.3f deg" % (map_name, label, worst))



def check_island_edges():
    """A quad facing +x whose UV island ends half-way across a texel column on either side, baked with 4 and
    16 samples and 3 texels of padding under a copy turned 10 degrees about z: the texels the edge cuts and the
    padding grown from them hold the baked normals, not a blend with the cleared flat (0.5, 0.5, 1), which in
    object space is +z."""
    a = math.radians(10)
    n = (math.cos(a), math.sin(a), 0.0)
    quad_obj("edgelow.obj", [(0, -1, 1), (0, -1, -1), (0, 1, -1), (0, 1, 1)],
             uvs=((16.5 / 64, 16.5 / 64), (47.5 / 64, 16.5 / 64), (47.5 / 64, 47.5 / 64), (16.5 / 64, 47.5 / 64)),
             normal=(1, 0, 0))
    quad_obj("edgehigh.obj", [(3 * n[1], -3 * n[0], 3), (3 * n[1], -3 * n[0], -3), (-3 * n[1], 3 * n[0], -3),
                              (-3 * n[1], 3 * n[0], 3)], normal=n)
    # The low quad's tangent runs along -z (u) and its bitangent along +y (v).
    want = {"normalobj": np.array(n), "normal": np.array([0.0, n[1], n[0]])}
    inside = np.zeros((64, 64), bool)
    inside[16 - 3:48 + 3, 16 - 3:48 + 3] = True  # the island and its padding
    for samples in (1, 2):
        name = "edges%d" % samples
        kv(["pair", path("edgehigh.obj"), path("edgelow.obj"), "-o", path(name + ".png"), "--size", "64x64",
            "--maps", "nrmtan,nrmobj", "--set", "ofmt=1", "--set", "osamp=%d" % samples, "--set", "oedgep=3",
            "--set", "oedgeps=3", "--set", "osfilt=0", "--set", "bakeoff=0.5"])
        for map_name, reference in want.items():
            pixels, _ = read(path("%s_%s.png" % (name, map_name)))
            if pixels is None:
                continue
            cosine = np.clip(np.sum(decode(pixels)[inside] * reference, axis=-1), -1, 1)
            worst = float(np.degrees(np.arccos(cosine)).max())
            check(worst < 0.5, "island edges, %s at sample level %d: worst %.2f deg off" % (map_name, samples, worst))


def check_uneven_supersampling():
    """A position map over a quad that fills the whole layout: a position is linear, so a texel's
    mean over its samples is its value at the centre, which one sample a texel gives. At 4, 16 and
    64 samples the map must read the same where a side is not a multiple of the tiles per side
    (2, 4, 8): a 1-wide map at 16 samples read 0.588 for 0.5 (one tile's sample, not the mean),
    6 x 6 drifted by a fifth of a texel at the tiles' seams."""
    high = quad_obj("evenhigh.obj", [(0, 0, 0.02), (1, 0, 0.02), (1, 1, 0.02), (0, 1, 0.02)])
    low = quad_obj("evenlow.obj", [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    for size in ("1x4", "6x6", "4x4", "3x13"):
        maps = {}
        for level in (0, 1, 2, 3):
            name = "uneven_%s_%d" % (size, level)
            kv(["pair", high, low, "-o", path(name + ".png"), "--size", size, "--maps", "pos", "--set", "ofmt=1",
                "--set", "osamp=%d" % level, "--set", "oedgep=0", "--set", "osfilt=0", "--set", "bakeoff=0.5"])
            maps[level], _ = read(path(name + "_position.png"))
        if any(m is None for m in maps.values()):
            continue
        worst = max(float(np.abs(maps[level][..., :3] - maps[0][..., :3]).max()) for level in (1, 2, 3))
        check(worst <= 2.0 / 65535, "position map %s: supersampled texels off by up to %.4f" % (size, worst))
    # A tall map under a trace limit: the storage halves both sides (1 x 2048 for 1 x 4096), and the
    # tiles must too, or the lower half of the map gets no texels at all.
    for level in (0, 1):
        maps = []
        for limit in ([], ["--trace-limit", "2048"]):
            name = "tall_%d_%d" % (level, len(limit))
            kv(["pair", high, low, "-o", path(name + ".png"), "--size", "1x4096", "--maps", "pos", "--set", "ofmt=1",
                "--set", "osamp=%d" % level, "--set", "oedgep=0", "--set", "osfilt=0", "--set", "bakeoff=0.5"] + limit)
            maps.append(read(path(name + "_position.png"))[0])
        if maps[0] is not None and maps[1] is not None:
            worst = float(np.abs(maps[1][..., :3] - maps[0][..., :3]).max())
            check(worst <= 2.0 / 65535, "1 x 4096 at level %d under a 2048 trace limit: off by up to %.4f" % (level, worst))


# ---- 4. determinism, tiles, padding ----

def check_determinism_and_padding():
    write_grid_obj("high_small.obj", sphere_grid(1.0, 32, 16), 32, 16)
    base = ["pair", path("high_small.obj"), path("low.obj"), "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.1"]
    files = {}
    for name, extra in [("a", []), ("b", []), ("t1", ["--threads", "1"]), ("t8", ["--threads", "8"])]:
        kv(base + ["-o", path("det_%s.png" % name), "--size", "128x64"] + extra)
        files[name] = [open(path("det_%s_%s.png" % (name, m)), "rb").read() for m in ("normal", "normalobj")]
    check(files["a"] == files["b"], "two runs differ")
    check(files["t1"] == files["t8"], "--threads 1 and --threads 8 differ")
    # 16 tiles of 256 against one tile of 1024.
    plan, _, _ = kv(base + ["-o", path("tiles.png"), "--size", "1024x1024", "--set", "osamp=0", "--trace-limit", "256",
                            "--print-plan"])
    check("plan pass=Normals storage=256x256 tiles=16 level=0" in plan, "tiled plan: " + plan)
    kv(base + ["-o", path("one.png"), "--size", "1024x1024", "--set", "osamp=0"])
    for m in ("normal", "normalobj"):
        tiled, _ = read(path("tiles_%s.png" % m))
        single, _ = read(path("one_%s.png" % m))
        if tiled is not None and single is not None:
            diff = np.abs(tiled - single).max()
            check(diff <= 1.0 / 255 + 1e-6, "16 tiles against one tile (%s): %.4f" % (m, diff))
    # Custom padding 4 around a quad that covers the middle of the layout only.
    quad_obj("inner.obj", [(-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0)],
             uvs=((0.25, 0.25), (0.75, 0.25), (0.75, 0.75), (0.25, 0.75)))
    quad_obj("big.obj", [(-2, -2, -0.05), (2, -2, -0.05), (2, 2, -0.05), (-2, 2, -0.05)])
    kv(["pair", path("big.obj"), path("inner.obj"), "-o", path("pad.tga"), "--size", "64x64", "--maps", "nrmobj",
        "--set", "oedgep=3", "--set", "oedgeps=4", "--set", "osamp=0", "--set", "osfilt=0", "--set", "bakeoff=0.2"])
    with Image.open(path("pad_normalobj.tga")) as im:
        rgba = np.asarray(im.convert("RGBA")).astype(int)
    check(rgba[..., 3].min() == 255, "padding: alpha is not 1 everywhere")
    covered = np.zeros((64, 64), bool)
    covered[16:48, 16:48] = True
    flat = (rgba[..., 0] == 128) & (rgba[..., 1] == 128) & (rgba[..., 2] == 255)
    ring = np.zeros_like(covered)
    ring[12:52, 12:52] = True
    # Within 4 steps the baked normal (0, 0, 1) of the big quad has spread: the texels carry the
    # covered value, not the cleared one with zero alpha.
    near = ring & ~covered
    check(near.sum() > 0 and np.all(np.abs(rgba[near][:, :3] - rgba[32, 32, :3]).max(axis=1) <= 1),
          "padding 4 does not cover the ring around the coverage")
    del flat


# ---- 5. file types and depths ----

def check_formats():
    base = ["pair", path("high_small.obj"), path("low.obj"), "--size", "64x32", "--maps", "nrmtan,nrmobj",
            "--set", "bakeoff=0.1"]
    for name, fmt, ext, bits, message in [
        ("f8.png", 0, ".png", 8, None), ("f16.png", 1, ".png", 16, None), ("f8.tga", 0, ".tga", 8, None),
        ("f16.tga", 1, ".tga", 8, ".tga files do not support bit depths higher than 8 bit."),
        ("f32.png", 2, ".png", 8, "PNG files do not support bit depths higher than 16 bit."),
        ("fb.bmp", 0, ".psd", 8, ".bmp files are not supported by the baker. File extension has been changed to PSD."),
        ("fe.exr", 1, ".psd", 16, ".exr files are not supported by the baker."),
        ("ft.tif", 0, ".psd", 8, ".tif files are not supported by the baker."),
    ]:
        out, err, _ = kv(base + ["-o", path(name), "--set", "ofmt=%d" % fmt])
        stem = os.path.splitext(name)[0]
        for m in ("normal", "normalobj"):
            f = path(stem + "_" + m + ext)
            check(os.path.exists(f), "%s: %s missing (%s)" % (name, f, out))
            if os.path.exists(f) and ext != ".psd":
                _, got = read(f)
                check(got == bits, "%s: %s has %d bits, not %d" % (name, f, got, bits))
                if ext == ".png":
                    with Image.open(f) as im:
                        check(im.size == (64, 32), "%s: Pillow size %s" % (f, im.size))
        if message:
            check(message in err, "%s: message %r missing from %r" % (name, message, err[-400:]))
    out, _, _ = kv(base + ["-o", path("layers.tga"), "--set", "opsd=1"])
    check("wrote %s 64x32 8" % path("layers.psd") in out, "layered PSD: " + out)
    if os.path.exists(path("layers.psd")):
        names = [layer.name for layer in PSDImage.open(path("layers.psd"))]
        check(sorted(names) == ["Normals", "Normals (Object)"], "PSD layers %s" % names)
        # Cancelled in its second pass (64 tiles a pass): the document of the last finished bake
        # stays as it was, not one of the first pass's layers only.
        before = open(path("layers.psd"), "rb").read()
        out, _, _ = kv(["pair", path("high_small.obj"), path("low.obj"), "--size", "64x32", "--maps", "nrmtan,height",
                        "--set", "bakeoff=0.1", "-o", path("layers.psd"), "--set", "opsd=1", "--trace-limit", "16",
                        "--cancel-after", "70"], expect=1)
        check("bake=0 files=0" in out, "cancelled layered bake: " + out[-300:])
        check(open(path("layers.psd"), "rb").read() == before, "a cancelled bake rewrote the layered PSD")
    # A bake cancelled in its second pass still hands the first pass's map to the linked project.
    scene = path("linked.qxscene")
    with open(path("linked.txt"), "w") as f:
        f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\nmesh HighMesh "%s" "Scene/Baker/Bake Group/High"\n'
                'mesh LowMesh "%s" "Scene/Baker/Bake Group/Low"\nset "Scene/Baker" opath "%s"\nadd PNTO Paint\n'
                'get Paint uid\nsave "%s"\n' % (path("high_small.obj"), path("low.obj"), path("linked.png"), scene))
    uid = subprocess.run([KVTOOL, "scene", "run", path("linked.txt")], capture_output=True, text=True, cwd=RUN.tmp,
                         env=ENV).stdout.split()[-1]
    out, _, _ = kv(["run", scene, "--maps", "nrmtan,height", "--set", "mstpid=" + uid, "--set", "owidth=32",
                    "--set", "oheight=32", "--set", "bakeoff=0.1", "--cancel-after", "5", "--save", scene], expect=1)
    inputs = subprocess.run([KVTOOL, "layers", "project", scene, "--object", "Paint", "--inputs"], capture_output=True,
                            text=True, cwd=RUN.tmp, env=ENV).stdout
    check("bake=0 files=1" in out and 'input slot=2 name="%s" loaded=1' % path("linked_normal.png") in inputs,
          "a cancelled bake's project: %s %s" % (out[-300:], inputs[-300:]))


# ---- 6. hostile input ----

def check_hostile():
    base = ["pair", path("high_small.obj"), path("low.obj"), "--maps", "nrmtan", "--set", "bakeoff=0.1"]
    out, err, seconds = kv(base + ["-o", path("nowhere/x.png"), "--size", "32x32"], expect=1)
    check("Baker output path (%s/nowhere/) doesn't exist." % RUN.tmp in err and seconds < 10,
          "missing folder: %s (%.1f s)" % (err[-300:], seconds))
    _, err, _ = kv(base + ["-o", "/proc/bake.png", "--size", "32x32"], expect=1)
    check("cannot write /proc/bake_normal.png" in err and not os.path.exists("/proc/bake_normal.png"),
          "unwritable target: " + err[-300:])
    for size in ("0x0", "70000x70000"):
        w = size.split("x")[0]
        _, err, _ = kv(base + ["-o", path("size%s.png" % w), "--size", size], expect=1)
        check("baker output size %s is not supported" % size in err, "size %s: %s" % (size, err[-300:]))
        check(not glob.glob(path("size%s*" % w)), "size %s left a file" % size)
    # A folder where the map file would go: the older sibling file keeps its bytes.
    os.makedirs(path("keep_normal.png"))
    with open(path("keep_normalobj.png"), "wb") as f:
        f.write(b"older")
    _, err, _ = kv(["pair", path("high_small.obj"), path("low.obj"), "--maps", "nrmtan", "-o", path("keep.png"),
                    "--size", "32x32", "--set", "bakeoff=0.1"], expect=1)
    # The path once, then the system's reason.
    check("cannot write %s: Is a directory" % path("keep_normal.png") in err, "folder target: " + err[-300:])
    check(open(path("keep_normalobj.png"), "rb").read() == b"older", "the older file changed")
    # A high- or low-poly model that brings no mesh (not an FBX inside, a PLY cut short) fails as
    # a broken OBJ does, naming it, and bakes nothing.
    with open(path("broken.fbx"), "wb") as f:
        f.write(bytes(range(256)))
    with open(path("cut.ply"), "w") as f:
        f.write("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n")
    for high, low in ((path("broken.fbx"), path("low.obj")), (path("high_small.obj"), path("cut.ply"))):
        bad = high if high.endswith(".fbx") else low
        _, err, _ = kv(["pair", high, low, "--maps", "nrmtan", "-o", path("nomesh.png"), "--size", "32x32"], expect=1)
        check("bake pair: %s brought no mesh" % bad in err, "%s: %s" % (bad, err[-300:]))
        check(not glob.glob(path("nomesh*")), "%s: a map was written" % bad)
    # Broken geometry: non-finite vertices, zero-area UV triangles, a cage of another size.
    verts = sphere_grid(0.97, 24, 12)
    bad = [((float("nan"), p[1], p[2]) if k == 40 else p, (uv if k != 41 else verts[40][1]), n)
           for k, (p, uv, n) in enumerate(verts)]
    write_grid_obj("lownan.obj", bad, 24, 12)
    write_grid_obj("cage.obj", sphere_grid(1.1, 12, 6), 12, 6)
    out, err, _ = kv(["pair", path("high_small.obj"), path("lownan.obj"), "--cage", path("cage.obj"),
                      "-o", path("broken.tga"), "--size", "64x32", "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.1"])
    check("triangles with non-finite vertices skipped in LowMesh" in err, "NaN warning: " + err[-400:])
    check("cage CageMesh does not match destination LowMesh; the cage is ignored" in err, "cage warning: " + err[-400:])
    for m in ("normal", "normalobj"):
        pixels, _ = read(path("broken_%s.tga" % m))
        check(pixels is not None and np.isfinite(pixels).all(), "broken: %s holds NaN" % m)
    # A texture coordinate of NaN: its triangles cover no texel, so their part of the maps stays
    # empty; the bake says so.
    write_grid_obj("lownanuv.obj", [(p, (float("nan"), uv[1]) if k == 40 else uv, n) for k, (p, uv, n) in enumerate(verts)],
                   24, 12)
    out, err, _ = kv(["pair", path("high_small.obj"), path("lownanuv.obj"), "-o", path("nanuv.png"), "--size", "32x16",
                      "--maps", "nrmtan", "--set", "bakeoff=0.1"])
    check("6 triangles with non-finite texture coordinates skipped in LowMesh" in err and
          "non-finite vertices" not in err, "NaN texture coordinate: " + err[-400:])
    # A cage of the destination's triangles but without texture coordinates cannot be laid on the
    # texels: it is dropped, and the maps are those of the offset surface (the 16-bit PNGs above).
    lines = open(write_grid_obj("cagenouv.obj", sphere_grid(1.05, 24, 12), 24, 12)).read().splitlines()
    lines = [l for l in lines if not l.startswith("vt ")]
    lines = [" ".join(["f"] + ["%s//%s" % tuple(c.split("/")[0::2]) for c in l.split()[1:]]) if l.startswith("f ")
             else l for l in lines]
    with open(path("cagenouv.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")
    out, err, _ = kv(["pair", path("high_small.obj"), path("low.obj"), "--cage", path("cagenouv.obj"), "-o",
                      path("nouv.png"), "--size", "64x32", "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.1",
                      "--set", "ofmt=1"])
    check("cage CageMesh has no texture coordinates; the cage is ignored" in err, "cage without UVs: " + err[-400:])
    # So is a cage with a non-finite corner: the rays of its texels would start at NaN and miss.
    write_grid_obj("cagenan.obj", [((float("nan"), p[1], p[2]) if k == 40 else p, uv, n)
                                   for k, (p, uv, n) in enumerate(sphere_grid(1.05, 24, 12))], 24, 12)
    out, err, _ = kv(["pair", path("high_small.obj"), path("low.obj"), "--cage", path("cagenan.obj"), "-o",
                      path("cagenan.png"), "--size", "64x32", "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.1",
                      "--set", "ofmt=1"])
    check("cage CageMesh has non-finite vertices; the cage is ignored" in err, "cage with NaN: " + err[-400:])
    for m in ("normal", "normalobj"):
        for name in ("nouv", "cagenan"):
            check(open(path("%s_%s.png" % (name, m)), "rb").read() == open(path("f16_%s.png" % m), "rb").read(),
                  "cage %s: %s is not the offset surface's" % (name, m))
    # A destination without texture coordinates covers no texel: alone it stops the bake (an older
    # map keeps its bytes); beside one that has them it is left out and the other bakes as alone.
    lines = open(path("low.obj")).read().splitlines()
    lines = [l for l in lines if not l.startswith("vt ")]
    lines = [" ".join(["f"] + ["%s//%s" % tuple(c.split("/")[0::2]) for c in l.split()[1:]]) if l.startswith("f ")
             else l for l in lines]
    with open(path("lownouv.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(path("lownouv_normal.png"), "wb") as f:
        f.write(b"older")
    out, err, _ = kv(["pair", path("high_small.obj"), path("lownouv.obj"), "-o", path("lownouv.png"), "--size",
                      "64x32", "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.1", "--set", "ofmt=1"], expect=1)
    check("LowMesh has no texture coordinates; it is left out of the bake" in err and "bake=0 files=0" in out,
          "destination without UVs: %s %s" % (out[-200:], err[-400:]))
    check(open(path("lownouv_normal.png"), "rb").read() == b"older" and not os.path.exists(path("lownouv_normalobj.png")),
          "destination without UVs: a map was written")
    # Texture coordinates that all lie on the next UDIM tile, or all on one point, cover no texel
    # either: alone such a destination stops the bake, beside another it is left out.
    lines = open(path("low.obj")).read().splitlines()
    with open(path("lowudim.obj"), "w") as f:
        f.write("\n".join("vt %r %s" % (float(l.split()[1]) + 1.0, l.split()[2]) if l.startswith("vt ") else l
                          for l in lines) + "\n")
    with open(path("lowpoint.obj"), "w") as f:
        f.write("\n".join("vt 0.5 0.5" if l.startswith("vt ") else l for l in lines) + "\n")
    with open(path("lowudim_normal.png"), "wb") as f:
        f.write(b"older")
    out, err, _ = kv(["pair", path("high_small.obj"), path("lowudim.obj"), "-o", path("lowudim.png"), "--size",
                      "64x32", "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.1", "--set", "ofmt=1"], expect=1)
    check("LowMesh has no texture coordinates inside the 0 to 1 square; it is left out of the bake" in err and
          "nothing to bake" in err and "bake=0 files=0" in out, "destination on another tile: %s %s" % (out[-200:], err[-400:]))
    check(open(path("lowudim_normal.png"), "rb").read() == b"older" and not os.path.exists(path("lowudim_normalobj.png")),
          "destination on another tile: a map was written")
    # Corners all on one line (a mesh scaled to nothing on two axes) cover the texels at their
    # texture coordinates but give the rays no surface: the maps came out blank as a success.
    with open(path("lowflat.obj"), "w") as f:
        f.write("\n".join("v %s 0 0" % l.split()[1] if l.startswith("v ") else l for l in lines) + "\n")
    out, err, _ = kv(["pair", path("high_small.obj"), path("lowflat.obj"), "-o", path("lowudim.png"), "--size",
                      "64x32", "--maps", "nrmtan,nrmobj", "--set", "bakeoff=0.1", "--set", "ofmt=1"], expect=1)
    check("LowMesh has only triangles of no area (its corners on one point or line); it is left out of the bake" in err
          and "no destination mesh of the baker has a triangle of some area; nothing to bake" in err and
          "bake=0 files=0" in out, "destination of no area: %s %s" % (out[-200:], err[-400:]))
    check(open(path("lowudim_normal.png"), "rb").read() == b"older", "destination of no area: a map was written")
    # As a high-poly mesh it gives the rays nothing to hit: the bake says so, as for a group without one.
    out, err, _ = kv(["pair", path("lowflat.obj"), path("low.obj"), "-o", path("highflat.png"), "--size", "32x16",
                      "--maps", "nrmtan", "--set", "bakeoff=0.1"])
    check("the high-poly mesh HighMesh has only triangles of no area (its corners on one point or line); the rays "
          "find nothing of it" in err and "bake=1 files=1" in out, "source of no area: %s %s" % (out[-200:], err[-400:]))
    group = "Scene/Baker/Bake Group"
    with open(path("twolows.txt"), "w") as f:
        f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\n')
        f.write('mesh HighMesh "%s" "%s/High"\n' % (path("high_small.obj"), group))
        f.write('mesh LowMesh "%s" "%s/Low"\n' % (path("low.obj"), group))
        f.write('mesh NoUVMesh "%s" "%s/Low"\n' % (path("lownouv.obj"), group))
        f.write('mesh PointUVMesh "%s" "%s/Low"\n' % (path("lowpoint.obj"), group))
        f.write('set "Scene/Baker" opath "%s"\n' % path("twolows.png"))
        f.write('set "Scene/Baker" owidth 64\nset "Scene/Baker" oheight 32\nset "%s/Low" bakeoff 0.1\n' % group)
    out, err, _ = kv(["run", path("twolows.txt"), "--maps", "nrmtan,nrmobj", "--set", "ofmt=1"])
    check("NoUVMesh has no texture coordinates; it is left out of the bake" in err, "second destination: " + err[-400:])
    check("PointUVMesh has no texture coordinates inside the 0 to 1 square; it is left out of the bake" in err,
          "third destination: " + err[-400:])
    for m in ("normal", "normalobj"):
        check(os.path.exists(path("twolows_%s.png" % m)) and
              open(path("twolows_%s.png" % m), "rb").read() == open(path("f16_%s.png" % m), "rb").read(),
              "a destination without UVs beside one with them: %s is not the lone destination's" % m)
    # Two texture sets whose material names come to one file name ("Paint:Trim" and "Paint_Trim")
    # stop the bake before the second set's maps replace the first's.
    with open(path("trim.obj"), "w") as f:
        f.write("v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv 0 -1 0\nv 1 -1 0\nv 1 1 0\nv 0 1 0\n"
                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl Paint:Trim\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
                "usemtl Paint_Trim\nf 5/1/1 6/2/1 7/3/1\nf 5/1/1 7/3/1 8/4/1\n")
    with open(path("trim.txt"), "w") as f:
        f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\n')
        f.write('mesh HighMesh "%s" "%s/High"\n' % (path("high_small.obj"), group))
        f.write('mesh LowMesh "%s" "%s/Low"\n' % (path("trim.obj"), group))
        f.write('set "Scene/Baker" opath "%s"\nset "Scene/Baker" texseten 1\n' % path("trim.png"))
        f.write('call syncTextureSets "Scene/Baker"\n')
    out, err, _ = kv(["run", path("trim.txt"), "--maps", "nrmobj"], expect=1)
    check("The texture sets Paint:Trim and Paint_Trim would both be written to %s" % path("trim_Paint_Trim.png") in err
          and "bake=0 files=0" in out and not glob.glob(path("trim_*")), "texture sets of one file name: %s %s %s" %
          (out[-300:], err[-300:], glob.glob(path("trim_*"))))
    # A texture set whose triangles all lie on the next UDIM tile is left out (its maps would be
    # blank); when it is the only set left to bake, the bake fails.
    with open(path("tile.obj"), "w") as f:
        f.write("v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv 0 -1 0\nv 1 -1 0\nv 1 1 0\nv 0 1 0\n"
                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 1 0\nvt 2 0\nvt 2 1\nvt 1 1\nvn 0 0 1\n"
                "usemtl Body\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
                "usemtl Trim\nf 5/5/1 6/6/1 7/7/1\nf 5/5/1 7/7/1 8/8/1\n")
    lines = open(path("trim.txt")).read().replace(path("trim.obj"), path("tile.obj")).replace(path("trim.png"),
                                                                                             path("tile.png"))
    with open(path("tile.txt"), "w") as f:
        f.write(lines)
    with open(path("tileoff.txt"), "w") as f:
        f.write(lines + 'set "Scene/Baker" tse0 0\n')
    out, err, _ = kv(["run", path("tile.txt"), "--maps", "nrmobj", "--set", "owidth=16", "--set", "oheight=16"])
    message = "the texture set Trim has no texture coordinates inside the 0 to 1 square; it is left out of the bake"
    check(message in err and "bake=1 files=1" in out and os.path.exists(path("tile_Body_normalobj.png"))
          and not glob.glob(path("tile_Trim*")), "texture set on another tile: %s %s" % (out[-300:], err[-300:]))
    out, err, _ = kv(["run", path("tileoff.txt"), "--maps", "nrmobj", "--set", "owidth=16", "--set", "oheight=16"],
                     expect=1)
    check(message in err and "bake=0 files=0" in out and "nothing to bake" in err,
          "the only texture set on another tile: %s %s" % (out[-300:], err[-300:]))
    # So is a set whose triangles are inside the square but have no area in space.
    with open(path("flatset.obj"), "w") as f:
        f.write("v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\n"
                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                "usemtl Body\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
                "usemtl Trim\nf 5/1/1 6/2/1 7/3/1\nf 5/1/1 7/3/1 8/4/1\n")
    with open(path("flatset.txt"), "w") as f:
        f.write(lines.replace(path("tile.obj"), path("flatset.obj")).replace(path("tile.png"), path("flatset.png")))
    out, err, _ = kv(["run", path("flatset.txt"), "--maps", "nrmobj", "--set", "owidth=16", "--set", "oheight=16"])
    check("the texture set Trim has only triangles of no area; it is left out of the bake" in err and
          "bake=1 files=1" in out and not glob.glob(path("flatset_Trim*")),
          "texture set of no area: %s %s" % (out[-300:], err[-300:]))
    # A set kept from a file whose material no low-poly mesh has any more (renamed since) is left
    # out with its reason: its maps would be blank files over the ones baked for it before.
    with open(path("gone.obj"), "w") as f:
        f.write("v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv 0 -1 0\nv 1 -1 0\nv 1 1 0\nv 0 1 0\n"
                "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                "usemtl Body\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
                "usemtl Trim\nf 5/1/1 6/2/1 7/3/1\nf 5/1/1 7/3/1 8/4/1\n")
    with open(path("gone.txt"), "w") as f:
        f.write(lines.replace(path("tile.obj"), path("gone.obj")).replace(path("tile.png"), path("gone.png")) +
                'set "Scene/Baker" tsn1 Gone\nsave "%s"\n' % path("gone.qxscene"))
    kv(["run", path("gone.txt"), "--maps", "nrmobj", "--set", "owidth=16", "--set", "oheight=16"])
    with open(path("gone_Gone_normalobj.png"), "wb") as f:
        f.write(b"the map baked for Gone before")
    # The bake brings the list in line with the materials first: the set is Trim's again.
    out, err, _ = kv(["run", path("gone.qxscene"), "--maps", "nrmobj", "--set", "tsw0=16", "--set", "tsh0=16"])
    check("bake=1 files=2" in out and os.path.exists(path("gone_Body_normalobj.png")) and
          os.path.exists(path("gone_Trim_normalobj.png")) and
          open(path("gone_Gone_normalobj.png"), "rb").read() == b"the map baked for Gone before",
          "a texture set without meshes: %s %s" % (out[-300:], err[-300:]))
    # A scene script that switches Multiple Texture Sets on and never brings the list in line (as
    # the viewport guide does in the window) bakes one set per material.
    with open(path("nosync.txt"), "w") as f:
        f.write(lines.replace(path("tile.obj"), path("gone.obj")).replace(path("tile.png"), path("nosync.png"))
                .replace('call syncTextureSets "Scene/Baker"\n', ""))
    out, err, _ = kv(["run", path("nosync.txt"), "--maps", "nrmobj", "--set", "owidth=16", "--set", "oheight=16"])
    check("bake=1 files=2" in out and sorted(glob.glob(path("nosync_*"))) ==
          [path("nosync_Body_normalobj.png"), path("nosync_Trim_normalobj.png")],
          "texture sets never synced: %s %s" % (out[-300:], err[-300:]))
    # Every set switched off: nothing is baked, and the bake says so.
    with open(path("alloff.txt"), "w") as f:
        f.write(lines.replace(path("tile.obj"), path("gone.obj")).replace(path("tile.png"), path("alloff.png")) +
                'set "Scene/Baker" tse0 0\nset "Scene/Baker" tse1 0\n')
    out, err, _ = kv(["run", path("alloff.txt"), "--maps", "nrmobj", "--set", "owidth=16", "--set", "oheight=16"])
    check("every texture set of the baker is switched off; no map is baked" in err and "files=0" in out and
          not glob.glob(path("alloff_*")), "every texture set off: %s %s" % (out[-300:], err[-300:]))
    # Use Hidden Meshes off leaves the group's hidden High out: the normal map is told to hold
    # nothing of a source; a UV island map, which needs none, is not.
    with open(path("hidden.txt"), "w") as f:
        f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\nset "%s/High" hidden 1\n' % group)
        f.write('mesh HighMesh "%s" "%s/High"\nmesh LowMesh "%s" "%s/Low"\n' % (path("high_small.obj"), group,
                                                                          path("low.obj"), group))
        f.write('set "Scene/Baker" opath "%s"\nset "Scene/Baker" ousehid 0\n' % path("hidden.png"))
        f.write('set "Scene/Baker" owidth 32\nset "Scene/Baker" oheight 32\n')
    warning = "the bake group of LowMesh has no high-poly mesh (hidden meshes are left out)"
    # No map ticked: nothing is made, and the bake fails with its reason.
    out, err, _ = kv(["run", path("hidden.txt"), "--set", "ennrmtan=0"], expect=1)
    check("no map of the baker is ticked; nothing to bake" in err and "bake=0 files=0" in out and
          not glob.glob(path("hidden_*")), "a bake of no map: %s %s" % (out[-300:], err[-300:]))
    _, err, _ = kv(["run", path("hidden.txt"), "--maps", "nrmtan"])
    check(warning in err, "a group without sources: " + err[-400:])
    _, err, _ = kv(["run", path("hidden.txt"), "--maps", "uvisl"])
    check("no high-poly mesh" not in err, "a UV island bake without sources: " + err[-400:])
    # An output path naming a folder ("into/") becomes "into/.psd": the maps go into the folder.
    os.makedirs(path("into"))
    out, err, _ = kv(base + ["-o", path("into") + "/", "--size", "32x32"])
    check("wrote %s 32x32 8" % path("into/_normal.psd") in out and os.path.isfile(path("into/_normal.psd")),
          "output into a folder: %s %s %s" % (out[-300:], err[-300:], os.listdir(path("into"))))
    # Non-finite cage offsets are taken as unset (found from the destination's size), not as rays
    # from infinity that hit nothing.
    maps = {}
    for name, sets in (("autooff", []), ("nanoff", ["--set", "bakeoff=nan", "--set", "bakoffmn=inf"])):
        _, err, _ = kv(["pair", path("high_small.obj"), path("low.obj"), "-o", path(name + ".png"), "--size", "32x16",
                        "--maps", "nrmobj", "--set", "ofmt=1"] + sets)
        maps[name], _ = read(path(name + "_normalobj.png"))
    check("baker setting bakeoff of Low is not a finite number; the offset is found from its size" in err,
          "non-finite offset: " + err[-400:])
    if maps["autooff"] is not None and maps["nanoff"] is not None:
        check(np.ptp(maps["autooff"][..., 0]) > 0.2, "the offset found from the size hits nothing")
        check(np.array_equal(maps["autooff"], maps["nanoff"]), "non-finite offsets: not the maps of unset ones")
    left = glob.glob(os.path.join(RUN.tmp, ".*.tmp-*")) + glob.glob(os.path.join(RUN.tmp, "*", ".*.tmp-*"))
    check(not left, "temporary files left: %s" % left)


# ---- 3. against Cycles ----

def bumpy_sphere_obj(name, nu, nv, radius):
    """A UV sphere of radius(theta, phi) with area-weighted vertex normals, welded across the seam
    and the poles, so that both bakers shade the same smooth surface. The faces are in smoothing
    group 1: Blender shades faces outside a smoothing group flat, and Cycles' tangent frame then
    takes the face normal, not the file's normals."""
    P, T = [], []
    for j in range(nv + 1):
        th = math.pi * j / nv
        for i in range(nu + 1):
            ph = 2 * math.pi * i / nu
            r = radius(th, ph)
            P.append((r * math.sin(th) * math.cos(ph), -r * math.cos(th), -r * math.sin(th) * math.sin(ph)))
            T.append((i / nu, j / nv))
    F = []
    for j in range(nv):
        for i in range(nu):
            a = j * (nu + 1) + i
            F += [(a, a + 1, a + nu + 2), (a, a + nu + 2, a + nu + 1)]
    P, F = np.array(P), np.array(F)
    _, weld = np.unique(np.round(P, 9), axis=0, return_inverse=True)
    weld = weld.reshape(-1)
    face_normals = np.cross(P[F[:, 1]] - P[F[:, 0]], P[F[:, 2]] - P[F[:, 0]])
    summed = np.zeros((weld.max() + 1, 3))
    for k in range(3):
        np.add.at(summed, weld[F[:, k]], face_normals)
    N = summed[weld]
    N /= np.linalg.norm(N, axis=1, keepdims=True)
    lines = ["v %r %r %r" % tuple(p) for p in P] + ["vt %r %r" % t for t in T] + ["vn %r %r %r" % tuple(n) for n in N]
    lines += ["s 1"] + ["f " + " ".join("%d/%d/%d" % (k + 1, k + 1, k + 1) for k in f) for f in F]
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return path(name)


def check_against_cycles():
    blender = shutil.which("blender")
    if not blender:
        print("blender is not installed: the Cycles comparison was skipped")
        return
    W, H, extrusion = 512, 256, 0.05
    # The bumps stay inside the cage: the low sphere's flat facets pushed out by the extrusion
    # reach only 0.98 + 0.05 scaled by cos(7.5 deg) twice, about 1.012, at a quad's centre.
    high = bumpy_sphere_obj("bumpy.obj", 192, 96, lambda th, ph: 1.0 + 0.01 * math.sin(6 * ph) * math.sin(4 * th))
    low = bumpy_sphere_obj("lowsphere.obj", 24, 12, lambda th, ph: 0.98)
    kv(["pair", high, low, "-o", path("cycles.png"), "--size", "%dx%d" % (W, H), "--maps", "nrmtan,nrmobj",
        "--set", "ofmt=1", "--set", "osamp=0", "--set", "oedgep=0", "--set", "osfilt=0", "--set", "bakeoff=%r" % extrusion])
    here = os.path.dirname(os.path.abspath(__file__))
    rows = slice(H // 12, H - H // 12)  # the poles' tangent frames are degenerate
    for space, ours in (("TANGENT", "cycles_normal.png"), ("OBJECT", "cycles_normalobj.png")):
        raw = path("cycles_%s.raw" % space.lower())
        r = subprocess.run([blender, "-b", "--factory-startup", "--python", os.path.join(here, "cycles_normal_bake.py"),
                            "--", high, low, raw, str(W), str(H), "4", repr(extrusion), space],
                           capture_output=True, text=True, timeout=600, env=ENV)
        check(r.returncode == 0 and os.path.exists(raw), "blender %s: exit %d %s" % (space, r.returncode, r.stderr[-800:]))
        pixels, _ = read(path(ours))
        if pixels is None or not os.path.exists(raw):
            continue
        theirs = np.fromfile(raw, dtype=np.float32).reshape(H, W, 4)[::-1]
        both = theirs[..., 3] > 0.5
        angle = np.degrees(np.arccos(np.clip(np.sum(decode(pixels) * decode(theirs), axis=-1), -1, 1)))
        a = angle[rows][both[rows]]
        check(a.size > 0.9 * both[rows].size and both[rows].mean() > 0.9, "%s: Cycles covered %.3f of the texels" %
              (space, float(both[rows].mean())))
        if a.size == 0:
            continue
        mean, p95 = float(a.mean()), float(np.percentile(a, 95))
        print("against Cycles, %s space: mean %.3f deg, p95 %.3f deg" % (space.lower(), mean, p95))
        check(mean < 2.0 and p95 < 4.0, "%s space against Cycles: mean %.3f p95 %.3f" % (space.lower(), mean, p95))


check_sphere()
check_smooth_cage()
check_cage_per_set()
check_tangent_space()
check_source_normal_map()
check_shared_suffixes()
check_mirrored_islands()
check_island_edges()
check_uneven_supersampling()
check_against_cycles()
check_determinism_and_padding()
check_formats()
check_hostile()
if RUN.failures:
    print("%d failures (scratch %s)" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")
