#!/usr/bin/python3
"""kvtool render final, sequence, settings, object and outpath end to end: a white Lambert sphere
in a uniform white sky (every pixel 1, so tile seams and output encodings show exactly), its
files read back by OpenImageIO, Pillow and ffprobe; the tile retries under a frame-backing size
limit; sequences as numbered files and as H.264; the "RenSO" block written and read back;
output names against files made by hand; the render object's cameras x passes and its "open
when done" through a stand-in launcher on PATH.

usage: kvtool_finalrender_check.py KVTOOL
"""
import json
import os
import resource
import stat
import subprocess
import sys
import time

import numpy as np
import OpenImageIO as oiio
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402
import kvtoolserver  # noqa: E402
from objmodels import uv_sphere_obj  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvfinal")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
HOME = os.path.join(TMP, "home")
os.makedirs(HOME)
ENV = dict(os.environ, HOME=HOME, XDG_CACHE_HOME=run_cache_folder())

SPHERE = write("sphere.obj", uv_sphere_obj("Ball", 24, 48))
LAMBERT = ("@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
           "@Sub SRAlbedo = SRAlbedoMap\n    Color = %s\n@End\n")
WHITE = write("white.mat", LAMBERT % "1 1 1")
GREY = write("grey.mat", LAMBERT % "0.2140 0.2140 0.2140")  # linear 0.214 is sRGB 0.5


def write_pfm(name, image):
    path = os.path.join(TMP, name)
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (image.shape[1], image.shape[0]))
        f.write(np.ascontiguousarray(image, "<f4").tobytes())
    return path


SKY = write_pfm("uniform.pfm", np.ones((64, 128, 3), np.float32))
SCENE = write("uniform.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n" % (SPHERE, SKY))
TWO = write("two.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                       "add CAMO Cam:1\nadd CAMO Top\nadd CAMO Cam?1\n" % (SPHERE, SKY))
# A perspective view: the sky fills every pixel around the sphere (an orthographic view shows the
# backdrop colour instead of the sky).
VIEW = ["--look-at", "0,0,5,0,0,0"]
TRACE = ["--set", "rayTracing=1", "--set", "denoise.mode=0"]


def kv(*args, material=WHITE, env=None):
    command = [KVTOOL, "render", *map(str, args)]
    if material and args[0] in ("final", "sequence", "object"):
        command += ["--material", "Ball=" + material]
    return kvtoolserver.run(command, capture_output=True, text=True, env=env or ENV)


def final(out, *args, material=WHITE):
    path = out if os.path.isabs(out) else os.path.join(TMP, out)
    if os.path.exists(path):
        os.remove(path)
    r = kv("final", SCENE, "-o", path, *VIEW, *args, material=material)
    last = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
    return r, path, last


def read(path):
    image = oiio.ImageInput.open(path)
    if not image:
        return None, None
    spec = image.spec()
    pixels = image.read_image(format="float")
    image.close()
    return spec, pixels


# ---------------------------------------------------------------- tiles
r, path, last = final("tiles.exr", "--format", 6, "--size", "300x200", "--tile", 128, "--samples", 8, *TRACE)
check(r.returncode == 0 and last == "result=0 written=" + path, "tiled render: %r\n%s" % (last, r.stderr[-1500:]))
check("attempt tile=128 grid=3x2" in r.stdout, "tiled render: attempts %r" % r.stdout)
spec, pixels = read(path)
if spec is not None:
    g = pixels[..., 1]
    check(abs(g.mean() - 1.0) <= 0.01, "tiled furnace: mean %.4f" % g.mean())
    columns, rows = g.mean(0), g.mean(1)
    check(np.abs(np.diff(columns)).max() <= 0.02, "tiled furnace: column step %.4f" % np.abs(np.diff(columns)).max())
    check(np.abs(np.diff(rows)).max() <= 0.02, "tiled furnace: row step %.4f" % np.abs(np.diff(rows)).max())

# A sky image with a NaN and an infinite texel lights the white sphere as the rest of the sky
# does, raster and traced: one bad texel of 8192 may darken the light by its share, no more.
BROKEN = np.ones((64, 128, 3), np.float32)
BROKEN[20, 40, :], BROKEN[40, 100, :] = np.nan, np.inf
BROKEN_SKY = write("broken.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                   % (SPHERE, write_pfm("broken.pfm", BROKEN)))
for traced in ("0", "1"):
    path = os.path.join(TMP, "broken%s.exr" % traced)
    r = kv("final", BROKEN_SKY, "-o", path, "--format", 6, "--size", "48x32", "--samples", 32, *VIEW,
           "--set", "rayTracing=" + traced, "--set", "denoise.mode=0")
    spec, pixels = read(path)
    ball = pixels[12:20, 20:28, :3] if spec is not None else None
    check(ball is not None and np.isfinite(pixels).all() and np.abs(ball - 1.0).max() < 0.03,
          "sky with bad texels, rayTracing=%s: the sphere reads %s\n%s" %
          (traced, None if ball is None else ball.reshape(-1, 3)[[0, 27]].tolist(), r.stderr[-400:]))

# The ambient occlusion pass of a lone sphere, traced and on the raster route (whose occlusion
# rays are traced as well): nothing occludes a convex surface, so its inner disc is white. The
# rays used to start on the surface they were rebuilt from, and to leave along a normal read in
# the wrong form, and stopped on the sphere itself.
for traced in ("0", "1"):
    path = os.path.join(TMP, "occlusion%s.exr" % traced)
    r = kv("final", SCENE, "-o", path, "--format", 6, "--size", "48x32", "--samples", 16, *VIEW,
           "--set", "rayTracing=" + traced, "--set", "denoise.mode=0", "--set", "viewMode=19")
    spec, pixels = read(path)
    inner = pixels[11:21, 19:29, 0] if spec is not None else None
    check(inner is not None and inner.min() > 0.9, "lone sphere's occlusion, rayTracing=%s: inner disc %s\n%s" %
          (traced, None if inner is None else "%.3f..%.3f" % (inner.min(), inner.max()), r.stderr[-400:]))

# Tiles land where they belong: a sky brighter above and redder to one side seen at an angle
# renders the same in 3 x 2 tiles as in one piece (up to the noise of 16 samples).
GRAD = np.zeros((64, 128, 3), np.float32)
GRAD[..., 0] = (1.0 + 0.8 * np.cos(np.pi * (np.arange(64) + 0.5) / 64))[:, None]
GRAD[..., 1] = np.linspace(0.0, 1.0, 128)[None, :]
GRAD[..., 2] = 0.5
GRADIENT = write("gradient.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                 % (SPHERE, write_pfm("gradient.pfm", np.ascontiguousarray(np.flipud(GRAD)))))
pieces = []
for tile in (128, 8192):
    path = os.path.join(TMP, "gradient%d.exr" % tile)
    r = kv("final", GRADIENT, "-o", path, "--format", 6, "--size", "300x200", "--tile", tile, "--samples", 16,
           "--look-at", "0.5,0.3,4,0,0,0", *TRACE)
    pieces.append(read(path)[1])
if pieces[0] is not None and pieces[1] is not None:
    difference = np.abs(pieces[0] - pieces[1]).mean()
    check(difference < 0.05, "tiled and one-piece frames differ by %.4f on average" % difference)

# The raster route's local diffuse light (a screen-space bounce) of a red ball on a white floor,
# the contact at the image's middle where four 128-pixel tiles meet: each tile is rendered with
# a border of its neighbours, so the light gathered along the seams is the one-piece frame's
# (tiles used to end at their own edges and lose almost all of it there).
BALL_OBJ = uv_sphere_obj("Ball", 24, 48)
FLOOR = write("floored.obj", BALL_OBJ + "".join("v %d -1 %d\n" % c for c in ((-4, -4), (4, -4), (4, 4), (-4, 4))) +
              "vn 0 1 0\nusemtl Floor\nf {0}//{4} {3}//{4} {2}//{4}\nf {0}//{4} {2}//{4} {1}//{4}\n".format(
                  *(BALL_OBJ.count("vn ") + i for i in range(1, 5)), BALL_OBJ.count("vn ") + 1))
FLOORED = write("floored.txt", "new\nmesh S %s\nadd LITO Sun\nset Sun type 0\nset Sun castShadows 1\n"
                               "set Sun rotation -40 30 0\n" % FLOOR)
RED = write("red.mat", LAMBERT % "1 0.1 0.1")
bounce = {}
for name, tile, local in (("none", 8192, 0), ("one", 8192, 1), ("tiled", 128, 1)):
    path = os.path.join(TMP, "bounce_%s.exr" % name)
    r = kv("final", FLOORED, "-o", path, "--format", 6, "--size", "256x192", "--tile", tile, "--samples", 8,
           "--look-at", "0,1.5,5,0,-0.3,0", "--set", "localDiffuse=%d" % local, "--material", "Floor=" + WHITE,
           material=RED)
    check(r.returncode == 0, "local diffuse, %s: %s" % (name, r.stderr[-600:]))
    bounce[name] = read(path)[1][..., :3].mean(2) if r.returncode == 0 else None
if all(v is not None for v in bounce.values()):
    seams = np.zeros(bounce["one"].shape, bool)
    seams[:, 124:132] = seams[124:132, :] = True
    gain = {k: (bounce[k] - bounce["none"])[seams].mean() for k in ("one", "tiled")}
    check(gain["one"] > 0.01 and abs(gain["tiled"] - gain["one"]) < 0.1 * gain["one"],
          "local diffuse along the tile seams: %.4f in one piece, %.4f tiled" % (gain["one"], gain["tiled"]))

# --set projection=1 renders the camera orthographic: a cube seen from above at an angle keeps its
# vertical edges vertical (the left and right outline within one pixel over the middle rows of the
# image), where the perspective view leans them toward each other.
CUBE = write("cube.obj", "".join("v %d %d %d\n" % (x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)) +
             "usemtl Ball\nf 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n")
CUBE_SCENE = write("cube.txt", "new\nset Scene uscene 2\nmesh C %s\n" % CUBE)
lean = {}
for projection in (0, 1):
    path = os.path.join(TMP, "cube%d.png" % projection)
    r = kv("final", CUBE_SCENE, "-o", path, "--size", "200x200", "--samples", 1, "--alpha", "--look-at", "4,3,5,0,0,0",
           "--set", "projection=%d" % projection, "--set", "orthoHeight=4")
    check(r.returncode == 0, "cube, projection %d: %s" % (projection, r.stderr[-400:]))
    covered = np.array(Image.open(path))[..., 3] > 127 if r.returncode == 0 else np.zeros((1, 1), bool)
    rows = np.flatnonzero(covered.any(1))
    band = rows[len(rows) * 3 // 10:len(rows) * 7 // 10]
    outline = [[np.flatnonzero(covered[y])[k] for y in band] for k in (0, -1)]
    lean[projection] = [int(np.ptp(x)) if len(x) else -1 for x in outline]
check(all(0 <= x <= 1 for x in lean[1]), "orthographic cube: its vertical edges lean by %s pixels" % lean[1])
check(min(lean[0]) >= 2, "perspective cube: its vertical edges lean by %s pixels" % lean[0])

# The finished frame read back in bands (one row; 3000 bytes: 12 rows of 8-bit colour, 3 of
# float, a shorter band last) is the frame read back whole, byte for byte; the cube off-centre
# makes every row and column tell.
for fmt, name in ((1, "band%s.png"), (6, "band%s.exr")):
    files = []
    for band in (None, 1, 3000):
        path = os.path.join(TMP, name % (band or "whole"))
        r = kv("final", CUBE_SCENE, "-o", path, "--format", fmt, "--size", "61x37", "--samples", 1, "--alpha",
               "--look-at", "4,3,5,1,0.5,0", *(["--readback-band", band] if band else []))
        check(r.returncode == 0, "read back in bands of %s: %s" % (band, r.stderr[-400:]))
        files.append(open(path, "rb").read() if os.path.exists(path) else b"")
    pixels = read(os.path.join(TMP, name % "whole"))[1]
    check(pixels is not None and np.ptp(pixels[..., 3]) > 0, "banded read-back: the cube does not show")
    check(files[0] and files[1] == files[0] and files[2] == files[0], "bands of the %s frame differ from it whole" % name[-3:])

r, path, last = final("wide.exr", "--format", 5, "--size", "2050x40", "--samples", 1, "--oom-above", 1024, *TRACE)
check("reducing tile size to 1024 and restarting render..." in r.stderr, "retry at 1024: %s" % r.stderr[-800:])
check(r.returncode == 0 and last.startswith("result=0 written=") and os.path.exists(path), "retry: %r" % last)
r, path, last = final("none.exr", "--format", 5, "--size", "2050x40", "--samples", 1, "--oom-above", 200, *TRACE)
check("out of memory when rendering a frame" in r.stderr, "give up below 256: %s" % r.stderr[-800:])
check(r.returncode == 1 and last == "result=1 written=" and not os.path.exists(path), "give up: %r" % last)

# A denoise that fails ends with result 3 and exit 1 but keeps the undenoised frame under the
# output name; tiles without a denoise backend have nowhere to go.
for size, tile in (("48x32", 8192), ("48x32", 32)):
    r, path, last = final("undenoised.exr", "--format", 6, "--size", size, "--tile", tile, "--samples", 2,
                          "--set", "rayTracing=1", "--set", "denoise.mode=1", "--denoise-fails")
    check(r.returncode == 1 and last == "result=3 written=" + path and "denoising failed" in r.stderr and
          "denoising failed: %s was written without denoising" % path in r.stderr, "failed denoise (tile %d): %r\n%s"
          % (tile, last, r.stderr[-600:]))
    spec, pixels = read(path)
    check(spec is not None and abs(pixels[..., 1].mean() - 1.0) < 0.01, "the undenoised frame is kept (tile %d)" % tile)
# In a sequence the failed frame ends it: as a numbered image it is written undenoised; a video
# is not made (the older file at its path stays), and the log says so, not that it was written.
older = write("undenoised.mp4", "the last video")
for name, wrote, told in (("undenoised.exr", 1, "denoising failed: frame 0 was written without denoising"),
                          ("undenoised.mp4", 0, "denoising failed at frame 0: no video was written to " + older)):
    r = kv("sequence", SCENE, "-o", os.path.join(TMP, name), "--range", "0-1", "--size", "16x16", "--samples", 1,
           "--set", "rayTracing=1", "--set", "denoise.mode=1", "--denoise-fails")
    check(r.returncode == 1 and r.stdout.split("\n")[-2] == "sequence=0 frames=%d" % wrote and told in r.stderr and
          (wrote or "was written without denoising" not in r.stderr), "failed denoise in %s: %r %s" %
          (name, r.stdout[-200:], r.stderr[-500:]))
check(open(older, "rb").read() == b"the last video" and os.path.exists(os.path.join(TMP, "undenoised_00000.exr")) and
      not os.path.exists(os.path.join(TMP, "undenoised_00001.exr")), "failed denoise in a sequence: %s" % os.listdir(TMP))
r, path, last = final("nodenoise.exr", "--size", "48x32", "--tile", 32, "--samples", 1, "--no-denoise-backend", *TRACE)
check(r.returncode == 1 and last == "result=3 written=" and "cannot render tiles without a denoise backend" in r.stderr,
      "tiles without a denoise backend: %r %s" % (last, r.stderr[-400:]))
r, path, last = final("untiled.exr", "--size", "48x32", "--samples", 1, "--no-denoise-backend", *TRACE)
check(r.returncode == 0 and last == "result=0 written=" + path, "one piece without a denoise backend: %r" % last)

# ---------------------------------------------------------------- formats
for code, kind in ((5, "half"), (6, "float")):
    r, path, last = final("f%d.exr" % code, "--format", code, "--size", "32x24", "--samples", 2, *TRACE)
    spec, pixels = read(path)
    check(spec is not None and str(spec.format) == kind, "EXR %d: %s" % (code, spec and spec.format))
    if spec is not None:
        check(abs(pixels[..., :3].mean() - 1.0) < 0.01, "EXR %d is linear: mean %.4f" % (code, pixels.mean()))

r, path, last = final("grey.psd", "--format", 4, "--size", "32x24", "--samples", 2, *TRACE, material=GREY)
spec, pixels = read(path)
check(spec is not None and str(spec.format) == "uint16", "PSD 16-bit: %s" % (spec and spec.format))
if spec is not None:
    centre = pixels[8:16, 12:20, :3].mean()
    check(abs(centre - 0.5) < 0.03, "PSD 16-bit is sRGB encoded: mid grey reads %.4f" % centre)

for name, args, mode in (("a.png", ["--alpha"], "RGBA"), ("b.png", [], "RGB"), ("c.jpg", ["--alpha"], "RGB")):
    r, path, last = final(name, "--size", "32x24", "--samples", 1, *args)
    check(os.path.exists(path) and Image.open(path).mode == mode,
          "%s %s: %s" % (name, args, os.path.exists(path) and Image.open(path).mode))
# A transparent render keeps nothing of the sky behind the scene (it still lights it): the mid grey
# sphere (linear 0.214) in the white sky has colour 0 under alpha 0 and its edges premultiplied by
# their coverage in the EXR, as OpenImageIO and compositors take the format, and straight colour
# in PNG and TGA (Pillow reads the stored values), the sphere's own grey at every coverage.
for label, extra in (("raster", []), ("traced", TRACE)):
    r, path, last = final("transparent.exr", "--format", 6, "--size", "48x48", "--samples", 8, "--alpha", *extra,
                          material=GREY)
    spec, pixels = read(path)
    if spec is None:
        check(False, "transparent EXR, %s: %s" % (label, r.stderr[-400:]))
        continue
    alpha, green = pixels[..., 3], pixels[..., 1]
    edge = (alpha > 0.1) & (alpha < 0.9)
    check(np.abs(pixels[alpha == 0, :3]).max(initial=0.0) < 1e-4, "transparent EXR, %s: colour under alpha 0 up to "
          "%.4f" % (label, np.abs(pixels[alpha == 0, :3]).max(initial=0.0)))
    check(edge.sum() >= 8 and np.abs(green[edge] - 0.214 * alpha[edge]).max() < 0.03,
          "transparent EXR, %s: %d edge pixels, premultiplied up to %.4f off" % (label, edge.sum(),
          np.abs(green[edge] - 0.214 * alpha[edge]).max(initial=0.0)))
# Glass in a transparent raster render shows the sky behind it as in the opaque render (the
# frame behind the surfaces keeps the sky; only the written pixels lose it): a glass sphere
# before a sky of two colours with bright stripes. The opaque frame's packed colour format
# rounds down by a few per cent, hence the tolerance; glass that saw nothing behind it was black.
STRIPES = np.ones((64, 128, 3), np.float32)
STRIPES[:32] *= np.array([1.0, 0.5, 0.2], np.float32)
STRIPES[32:] *= np.array([0.1, 0.3, 1.0], np.float32)
STRIPES[:, ::16] = 2.0
STRIPED = write("striped.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                % (SPHERE, write_pfm("stripes.pfm", STRIPES)))
GLASS = write("glass.mat", LAMBERT % "1 1 1" + "\n@Sub SRTransmission = SRTransmissionRefraction\n@End\n")
glass = {}
for name, args in (("glass-opaque.exr", []), ("glass-transparent.exr", ["--alpha"])):
    path = os.path.join(TMP, name)
    r = kv("final", STRIPED, "-o", path, *VIEW, "--format", 6, "--size", "48x48", "--samples", 8, *args,
           material=GLASS)
    glass[name] = read(path)[1]
    check(glass[name] is not None, "%s: %s" % (name, r.stderr[-400:]))
opaque, clear = glass["glass-opaque.exr"], glass["glass-transparent.exr"]
if opaque is not None and clear is not None:
    covered, bare = clear[..., 3] >= 0.999, clear[..., 3] == 0
    ratio = clear[covered, :3] / np.maximum(opaque[covered, :3], 1e-3)
    check(covered.sum() >= 300 and np.abs(ratio - 1).max() < 0.1 and bare.sum() >= 1000 and
          np.abs(clear[bare, :3]).max() < 1e-4,
          "transparent glass: %d covered pixels, their colour %.3f to %.3f times the opaque render's; %d uncovered "
          "pixels, colour up to %.4f" % (covered.sum(), ratio.min(initial=0), ratio.max(initial=0), bare.sum(),
                                         np.abs(clear[bare, :3]).max(initial=0)))
for name in ("transparent.png", "transparent.tga"):
    r, path, last = final(name, "--size", "48x48", "--samples", 8, "--alpha", material=GREY)
    if not os.path.exists(path):
        check(False, "%s: %s" % (name, r.stderr[-400:]))
        continue
    stored = np.asarray(Image.open(path).convert("RGBA")).astype(np.float64)
    edge = (stored[..., 3] >= 50) & (stored[..., 3] <= 230)
    check(edge.sum() >= 8 and np.abs(stored[edge, 1] - 128).max() <= 6,
          "%s: %d edge pixels, straight grey 128 up to %d off" % (name, edge.sum(),
          np.abs(stored[edge, 1] - 128).max(initial=0)))
# "DDS (16-bit)" and "DDS (32-bit)" hold half and full floats (four-character codes 113 and 116,
# which OpenImageIO 2.4 does not read: the pixels are taken from the file as laid out), linear as
# in the EXR outputs, with straight alpha as the other DDS output: the mid grey sphere reads
# 0.214 in the middle and at every coverage of its edge.
def read_dds(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 128 or data[:4] != b"DDS ":
        return None
    header = np.frombuffer(data, "<u4", 31, 4)
    height, width, code, bits = int(header[2]), int(header[3]), int(header[20]), int(header[21])
    kind = {113: np.float16, 116: np.float32}.get(code)
    if kind is None or len(data) < 128 + width * height * bits // 8:
        return code, bits, None
    return code, bits, np.frombuffer(data, kind, width * height * 4, 128).reshape(height, width, 4).astype(np.float32)


for code, expected in ((7, (113, 64)), (8, (116, 128))):
    r, path, last = final("deep%d.dds" % code, "--format", code, "--size", "48x48", "--samples", 8, "--alpha",
                          material=GREY)
    dds = read_dds(path) if os.path.exists(path) else None
    check(dds is not None and dds[:2] == expected and dds[2] is not None,
          "DDS %d: code and bits %s, %s" % (code, dds and dds[:2], r.stderr[-300:]))
    if dds is not None and dds[2] is not None:
        pixels = dds[2]
        alpha, green = pixels[..., 3], pixels[..., 1]
        edge = (alpha > 0.1) & (alpha < 0.9)
        centre = pixels[20:28, 20:28, :3].mean()
        check(abs(centre - 0.214) < 0.02 and edge.sum() >= 8 and np.abs(green[edge] - 0.214).max() < 0.03,
              "DDS %d: linear mid grey reads %.4f in the middle; %d edge pixels, straight up to %.4f off"
              % (code, centre, edge.sum(), np.abs(green[edge] - 0.214).max(initial=0.0)))

r, path, last = final("d.pfm", "--size", "32x24", "--samples", 1, "--alpha")
with open(path, "rb") as f:
    check(f.readline().strip() == b"PF", "PFM without alpha is three-channel")
# A float map holds linear values: the mid grey sphere (linear 0.214) reads 0.214, not its sRGB
# encoding 0.5, as in the EXR outputs.
r, path, last = final("grey.pfm", "--format", 9, "--size", "32x24", "--samples", 2, *TRACE, material=GREY)
spec, pixels = read(path)
if spec is not None:
    centre = pixels[8:16, 12:20, :3].mean()
    check(abs(centre - 0.214) < 0.02, "PFM is linear: mid grey reads %.4f" % centre)
else:
    check(False, "grey.pfm: %r %s" % (last, r.stderr[-300:]))
# "PFM (32-bit)" holds full floats, not 8-bit values widened: the white sphere in a sky of 4
# reads 4, and the DDS outputs keep it as well.
BRIGHT = write("bright.txt", "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
               % (SPHERE, write_pfm("brightsky.pfm", np.full((64, 128, 3), 4.0, np.float32))))
for out, code in (("bright.pfm", 9), ("bright.dds", 7), ("bright32.dds", 8)):
    path = os.path.join(TMP, out)
    r = kv("final", BRIGHT, "-o", path, *VIEW, "--format", code, "--size", "32x24", "--samples", 2, *TRACE)
    pixels = read(path)[1] if code == 9 else (read_dds(path) or (0, 0, None))[2] if os.path.exists(path) else None
    centre = pixels[8:16, 12:20, :3].mean() if pixels is not None else None
    check(centre is not None and abs(centre - 4.0) < 0.1, "%s: the sphere in a sky of 4 reads %s %s"
          % (out, centre, r.stderr[-300:]))

# A position pass left in scene units in a 32-bit EXR holds the positions as they are: the sphere's
# left and lower halves negative and its front at z = 1 (the frame's packed colour has no sign and
# 6-bit mantissas: every negative came out 0 and the values in steps of 1/64 of their size).
r, path, last = final("position.exr", "--format", 6, "--size", "32x32", "--samples", 1, "--set", "viewMode=9",
                      "--set", "componentView.positionNormalization=2")
_, position = read(path) if r.returncode == 0 else (None, None)
check(position is not None and position[..., 0].min() < -0.8 and position[..., 1].min() < -0.8 and
      abs(position[15:17, 15:17, 2].mean() - 0.995) < 0.01 and len(np.unique(position[..., 0])) > 50,
      "position pass in scene units: %r" % ((None if position is None else
                                             (position[..., 0].min(), position[..., 1].min(), position[15:17, 15:17, 2])),))
r, path, last = final("x.tif", "--format", 12, "--size", "16x16")
check(r.returncode == 1 and "unable to determine output format from path" in r.stderr and not os.path.exists(path),
      "x.tif: %s" % r.stderr[-400:])
# A still to a video's path (format Auto) is refused before it renders, not thrown away after the
# whole render: no image writer takes .mp4 or .avi, nor is anything written to the output folder.
for name in ("still.mp4", "still.AVI"):
    r, path, last = final(name, "--format", 12, "--size", "16x16", "--samples", 1)
    check(r.returncode == 1 and "a still image cannot be written as a video" in r.stderr and
          "attempt" not in r.stdout and not os.path.exists(path) and not os.path.exists(os.path.join(HOME, name)),
          "%s: %d %r %s" % (name, r.returncode, r.stdout[-200:], r.stderr[-400:]))
# A path that cannot be written is refused before rendering: nothing is written anywhere.
r, path, last = final("/proc/no/such/shot.png", "--size", "16x16", "--samples", 1)
fallback = os.path.join(HOME, "shot.png")
check(r.returncode == 1 and last == "" and "/proc/no/such/shot.png" in r.stderr and not os.path.exists(fallback),
      "unwritable folder: %d %r %r" % (r.returncode, last, r.stderr[-300:]))

# Motion blur instants wrapped around a timeline whose stored length is far below the shutter
# time (or with a shutter that is no number) still render, in one step each.
for length, shutter in (("1e-10", "0.02"), ("1e-30", "0.5"), ("10", "inf")):
    scene = write("tiny%s.txt" % length, "new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                                         "timeline len %s\n" % (SPHERE, SKY, length))
    path = os.path.join(TMP, "blur%s.png" % length)
    try:
        r = kvtoolserver.run([KVTOOL, "render", "final", scene, "-o", path, *VIEW, "--size", "16x16", "--samples", "2",
                              "--set", "motionBlur=1", "--set", "motionBlurFrameWrap=1", "--set",
                              "shutterTime=" + shutter, "--set", "motionBlurSamples=1", "--material", "Ball=" + WHITE],
                             capture_output=True, text=True, env=ENV, timeout=60)
        done = r.returncode == 0 and os.path.exists(path)
    except subprocess.TimeoutExpired:
        done = False
    check(done, "motion blur over a %s s timeline with a %s s shutter is rendered" % (length, shutter))

# ---------------------------------------------------------------- sequences
out = os.path.join(TMP, "seq", "out.exr")
os.makedirs(os.path.dirname(out))
r = kv("sequence", SCENE, "-o", out, "--range", "0-2", "--size", "16x16", "--samples", 1)
names = ["out_%05d.exr" % i for i in range(3)]
check(r.stdout.split("\n")[-2] == "sequence=1 frames=3", "sequence: %r %s" % (r.stdout, r.stderr[-500:]))
check(sorted(os.listdir(os.path.dirname(out))) == names, "sequence files: %s" % os.listdir(os.path.dirname(out)))
check([l for l in r.stdout.splitlines() if l.startswith("wrote")] ==
      ["wrote " + os.path.join(os.path.dirname(out), n) for n in names], "sequence wrote lines: %r" % r.stdout)
# A sequence takes the still's camera placement and alpha: its frame is the still's image.
r, still, last = final("still.png", "--size", "24x16", "--samples", 1, "--alpha")
framed = os.path.join(TMP, "framed")
os.makedirs(framed)
r = kv("sequence", SCENE, "-o", os.path.join(framed, "f.png"), "--range", "0-0", "--size", "24x16", "--samples", 1,
       "--alpha", *VIEW)
frame = os.path.join(framed, "f_00000.png")
check(r.returncode == 0 and os.path.exists(frame) and Image.open(frame).mode == "RGBA" and
      np.array_equal(np.asarray(Image.open(frame)), np.asarray(Image.open(still))),
      "a sequence's frame with --alpha and --look-at: %s %s" % (os.listdir(framed), r.stderr[-300:]))
# A '.' in a folder name is no extension: the frames of v1.5/out go into v1.5, not beside it.
dotted = os.path.join(TMP, "v1.5")
os.makedirs(dotted)
r = kv("sequence", SCENE, "-o", os.path.join(dotted, "out"), "--format", 1, "--range", "0-1", "--size", "16x16",
       "--samples", 1)
check(r.returncode == 0 and sorted(os.listdir(dotted)) == ["out_00000.png", "out_00001.png"] and
      not [n for n in os.listdir(TMP) if n.startswith("v1_")], "sequence in a dotted folder: %s %s" %
      (os.listdir(dotted), r.stderr[-300:]))

video = os.path.join(TMP, "v.mp4")
r = kv("sequence", SCENE, "-o", video, "--range", "0-11", "--fps", 24, "--size", "64x48", "--samples", 1)
check(r.returncode == 0, "mp4: %s" % r.stderr[-500:])
probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=codec_name,width,height,nb_read_frames,r_frame_rate", "-of", "json", video],
                       capture_output=True, text=True)
stream = (json.loads(probe.stdout or "{}").get("streams") or [{}])[0]
check(stream.get("codec_name") == "h264" and stream.get("width") == 64 and stream.get("height") == 48 and
      stream.get("nb_read_frames") == "12" and stream.get("r_frame_rate") == "24/1", "mp4 stream: %s" % stream)
# A PSD or EXR still that cannot be written (a file-size limit, here for the output folder too)
# says why, as the other formats do, before the render gives up on it.
for code, name in ((6, "limited.exr"), (3, "limited.psd")):
    path = os.path.join(TMP, name)
    r = kvtoolserver.run([KVTOOL, "render", "final", SCENE, "-o", path, "--format", str(code), "--size", "64x64",
                          "--samples", "1", *VIEW, "--material", "Ball=" + WHITE], capture_output=True, text=True,
                         env=ENV, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000)))
    check(r.returncode == 1 and "cannot write image %s: File too large" % path in r.stderr and
          "cannot write image %s: File too large" % os.path.join(HOME, name) in r.stderr and
          not os.path.exists(path), "%s over a file-size limit: %d %s" % (name, r.returncode, r.stderr[-400:]))
# A video whose file fills the disk while it is finished (a file-size limit in its place) is no
# success: the sequence fails and the older video at the path stays as it was.
full = write("full.mp4", "the last video")
r = kvtoolserver.run([KVTOOL, "render", "sequence", SCENE, "-o", full, "--range", "0-3", "--size", "256x256",
                      "--samples", "1", "--material", "Ball=" + WHITE], capture_output=True, text=True, env=ENV,
                     preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000)))
check(r.returncode == 1 and r.stdout.split("\n")[-2].startswith("sequence=0 ") and
      "cannot finish video file" in r.stderr and open(full).read() == "the last video" and
      not [n for n in os.listdir(TMP) if n.startswith(".full.mp4")],
      "video over a file-size limit: %d %r %s" % (r.returncode, r.stdout[-100:], r.stderr[-300:]))
# Each reason is logged once: the exporter leaves the telling to the render.
r = kv("sequence", SCENE, "-o", os.path.join(TMP, "odd.mp4"), "--range", "0-1", "--size", "65x48", "--samples", 1)
check(r.returncode == 1 and "cannot export video. Try editing your video configuration. " in r.stderr and
      r.stderr.count("Video resolution must be even.") == 1, "odd video: %s" % r.stderr[-500:])

# ---------------------------------------------------------------- settings blocks
block = os.path.join(TMP, "settings.bin")
r = kv("settings", "write", block, "--cameras", "11:1,7:0,9:1", "--passes", "0:1,8:0,20:1", "--out", "outputPath=a b/c.exr",
       "--out", "format=6", "--out", "denoise.strength=0.25", "--out", "overwrite=1", "--set", "directClamp=999.5",
       "--set", "rayTracing=1", "--set", "accumulationCount=64")
check(r.returncode == 0, "settings write: %s" % r.stderr)
first = kv("settings", "read", block).stdout
again = os.path.join(TMP, "again.bin")
lines = dict(l.split("=", 1) for l in first.splitlines())
check(lines.get("cameras") == "11:1,7:0,9:1" and lines.get("passes") == "0:1,8:0,20:1", "lists: %r" % first[-80:])
check(lines.get("imgPath") == '"a b/c.exr"' and lines.get("imgFmt") == "6" and lines.get("imgOW") == "1" and
      lines.get("imgDnS") == "0.25" and lines.get("rtClamp") == "999.5" and lines.get("acmCount") == "64",
      "fields: %r" % first)
check(len(first.splitlines()) == 95 - 6 + 2, "one line per field: %d" % len(first.splitlines()))

# ---------------------------------------------------------------- output names
out_dir = os.path.join(TMP, "names")
os.makedirs(out_dir)


def fnv1a(text):
    """The hash a long name's cut file name ends in."""
    h = 2166136261
    for c in text.encode():
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return "%08x" % h


def outpath(*args):
    r = kv("outpath", SCENE, *args)
    last = r.stdout.strip().splitlines()[-1] if r.stdout.strip() else ""
    return last[len("path="):] if last.startswith("path=") else r.stderr


shot = os.path.join(out_dir, "shot.png")
for name in ("shot.png", "shot_001.png"):
    open(os.path.join(out_dir, name), "w").close()
for args, expected in ((["--camera", "x"], "shot_002.png"), (["--camera", "x", "--keep-last"], "shot_001.png"),
                       (["--camera", "x", "--out", "overwrite=1"], "shot.png"),
                       (["--camera", "a<b>:c", "--cameras", 2], "shot_a_b__c.png"), ([], "shot_Viewport.png"),
                       # A name a model gave may run long: the file name still fits.
                       (["--camera", "C" * 300, "--cameras", 2], "shot_" + "C" * 111 + "-" + fnv1a("C" * 300) + ".png"),
                       (["--camera", "x", "--pass", 20, "--passes", 2], "shot_Lighting(Direct).png")):
    got = outpath("--out", "outputPath=" + shot, *args)
    check(got == os.path.join(out_dir, expected), "outpath %s: %s" % (args, got))
check(outpath("--out", "outputPath=" + out_dir, "--camera", "x") == os.path.join(out_dir, "qxrender.png"), "folder name")
# A name without an extension gets the format's, also in a folder whose name has a '.'.
for fmt, expected in ((1, "shot.png"), (11, "shot.mp4")):
    got = outpath("--out", "outputPath=" + os.path.join(dotted, "shot"), "--out", "format=%d" % fmt, "--camera", "x")
    check(got == os.path.join(dotted, expected), "outpath in a dotted folder: %s" % got)
open(os.path.join(out_dir, "seq_00001.png"), "w").close()
got = outpath("--out", "outputPath=" + os.path.join(out_dir, "seq.png"), "--camera", "x", "--frame-numbered")
check(got == os.path.join(out_dir, "seq_001.png"), "frame-numbered test: %s" % got)
# A set is there when a file of any frame the sequence writes is: a one-frame timeline, and a
# range that starts on an older set's later frames, take a new name; a range past them does not.
# The frames carry the format's extension, however the path spells it.
for name, existing, frames, fmt, wanted in (("one.png", "one_00000.png", "0-0", 1, "one_001.png"),
                                            ("late.png", "late_00007.png", "5-9", 1, "late_001.png"),
                                            ("later.png", "later_00007.png", "8-9", 1, "later.png"),
                                            ("caps.PNG", "caps_00000.png", "0-1", 1, "caps_001.PNG"),
                                            ("long.jpeg", "long_00001.jpg", "0-1", 0, "long_001.jpeg"),
                                            ("auto.tga", "auto_00001.tga", "0-1", 12, "auto_001.tga"),
                                            # A range of billions of frames: a late frame's file,
                                            # and files of other names only.
                                            ("huge.png", "huge_4000000000.png", "0-4294967294", 1, "huge_001.png"),
                                            ("wide.png", "wide_123456.png", "100000-200000", 1, "wide_001.png"),
                                            ("free.png", "free_00000.txt", "0-4294967294", 1, "free.png"),
                                            ("padded.png", "padded_0123456.png", "0-4294967294", 1, "padded.png")):
    open(os.path.join(out_dir, existing), "w").close()
    got = outpath("--out", "outputPath=" + os.path.join(out_dir, name), "--out", "format=%d" % fmt, "--camera", "x",
                  "--frame-numbered", "--range", frames)
    check(got == os.path.join(out_dir, wanted), "frame-numbered test of %s over %s: %s" % (name, frames, got))

# ---------------------------------------------------------------- the render object
objects = os.path.join(TMP, "objects")
os.makedirs(objects)
base = os.path.join(objects, "base.png")
r = kv("object", TWO, "--images", "--cameras", "Cam:1,Top", "--passes", "0,8", "--out", "outputPath=" + base,
       "--out", "width=32", "--out", "height=24", "--out", "samples=1", "--set", "rayTracing=1")
wrote = [l[len("wrote "):] for l in r.stdout.splitlines() if l.startswith("wrote ")]
expected = [os.path.join(objects, n) for n in ("base_Cam_1_FullQuality.png", "base_Cam_1_Normals.png",
                                                "base_Top_FullQuality.png", "base_Top_Normals.png")]
check(wrote == expected and all(map(os.path.exists, expected)), "object images: %r\n%s" % (wrote, r.stderr[-500:]))
# A Cancel ends only the image being rendered: the next camera renders whole and is written,
# and nothing of the cancelled one is left in the folder.
cut = os.path.join(TMP, "cut")
os.makedirs(cut)
r = kv("object", TWO, "--images", "--cancel-first", "--cameras", "Cam:1,Top", "--out",
       "outputPath=" + os.path.join(cut, "cut.png"), "--out", "width=16", "--out", "height=16", "--out", "samples=4")
lines = r.stdout.splitlines()
check("cancel" in lines and lines[lines.index("cancel") + 1:] == ["wrote " + os.path.join(cut, "cut_Top.png")] and
      sorted(os.listdir(cut)) == ["cut_Top.png"] and Image.open(os.path.join(cut, "cut_Top.png")).size == (16, 16),
      "render all after a cancel: %r %r %s" % (lines, sorted(os.listdir(cut)), r.stderr[-300:]))
# Two cameras whose names read alike in a file name each keep their render, overwrite on: the
# second is numbered, and a second run writes over the same two.
for run in range(2):
    r = kv("object", TWO, "--images", "--cameras", "Cam:1,Cam?1", "--out", "outputPath=" + base, "--out",
           "overwrite=1", "--out", "width=16", "--out", "height=16", "--out", "samples=1")
    wrote = [l[len("wrote "):] for l in r.stdout.splitlines() if l.startswith("wrote ")]
    check(wrote == [os.path.join(objects, n) for n in ("base_Cam_1.png", "base_Cam_1_001.png")],
          "cameras named alike, run %d: %r %s" % (run, wrote, r.stderr[-300:]))
r = kv("object", TWO, "--images", "--cameras", "Top", "--passes", "0:0", "--out", "outputPath=" + base)
check(r.returncode == 0 and "wrote" not in r.stdout, "a disabled pass renders nothing: %r" % r.stdout)
# A pass code no pass has (a damaged file) is not rendered: its image would take the plain name.
r = kv("object", TWO, "--images", "--cameras", "Top", "--passes", "8,999,-5", "--out", "outputPath=" + base,
       "--out", "width=16", "--out", "height=16", "--out", "samples=1")
check(r.returncode == 0 and [l for l in r.stdout.splitlines() if l.startswith("wrote ")] ==
      ["wrote " + os.path.join(objects, "base_Normals.png")] and "render pass 999 is unknown" in r.stderr,
      "unknown passes: %r %s" % (r.stdout, r.stderr[-300:]))
# A sequence whose range ends at the last frame number, 4294967295 (a script's raw timeline
# line; scene files keep ranges smaller), ends there: the frame counter wrapped to 0 and the
# render wrote frames 0, 1, 2, ... without end.
edge = os.path.join(TMP, "edge")
os.makedirs(edge)
EDGE = os.path.join(edge, "edge.txt")
with open(EDGE, "w") as f:
    f.write("new\ntimeline frames 4294967295\ntimeline sldrdmin 4294967294\ntimeline sldrmax 4294967295\n")
try:
    r = kvtoolserver.run([KVTOOL, "render", "object", EDGE, "--videos", "--out",
                          "outputPath=" + os.path.join(edge, "f.png"), "--out", "format=1", "--out", "width=8",
                          "--out", "height=8", "--out", "samples=1"], capture_output=True, text=True, env=ENV,
                         timeout=120)
    check(r.returncode == 0 and sorted(n for n in os.listdir(edge) if n.endswith(".png")) ==
          ["f_4294967294.png", "f_4294967295.png"],
          "a range ending at frame 4294967295: %d %r" % (r.returncode, r.stdout.splitlines()[:4]))
except subprocess.TimeoutExpired:
    check(False, "a range ending at frame 4294967295 renders without end: %r" % sorted(os.listdir(edge))[:4])
# What the render object cannot do is an error and a failed run: a missing output folder, a video
# size the exporter refuses, a path whose extension names another format than the output's (an
# EXR written as mixed.png). Nothing is written for it.
MIXED = "doesn't match its format"
for what, output, message in (
        ("--images", ["outputPath=" + os.path.join(objects, "gone", "x.png")], "Image output path"),
        ("--videos", ["outputPath=" + os.path.join(objects, "gone", "x.mp4")], "Video output path"),
        ("--videos", ["outputPath=" + os.path.join(objects, "odd.mp4"), "width=31", "height=32"],
         "Video resolution must be even. "),
        ("--images", ["outputPath=" + os.path.join(objects, "mixed.png"), "format=5"], MIXED),
        ("--images", ["outputPath=" + os.path.join(objects, "mixed.mp4"), "format=1"], MIXED),
        ("--videos", ["outputPath=" + os.path.join(objects, "mixed.avi"), "format=11"], MIXED),
        ("--images", ["outputPath=" + os.path.join(objects, "mixed.mp4"), "format=12"],
         "a still image cannot be written as a video")):
    outs = [a for o in ["samples=1", "width=16", "height=16"] + output for a in ("--out", o)]
    r = kv("object", SCENE, what, "--range", "0-1", *outs)
    check(r.returncode == 1 and message in r.stderr and "wrote" not in r.stdout and
          not [n for n in os.listdir(objects) if n.startswith(("odd", "mixed"))],
          "render object %s %s: %d %r %s" % (what, output, r.returncode, r.stdout[-200:], r.stderr[-300:]))

# The reason an exporter refuses its video is the last error, the one the status bar shows, not
# only the advice to edit the configuration.
outs = [a for o in ["samples=1", "width=16384", "height=16384", "format=10",
                    "outputPath=" + os.path.join(objects, "huge.avi")] for a in ("--out", o)]
r = kv("object", SCENE, "--videos", "--range", "0-1", *outs)
errors = [l for l in r.stderr.splitlines() if l.strip() and not l.startswith("[")]
check(r.returncode == 1 and errors and "video size 16384 x 16384 is too large" in errors[-1] and
      r.stderr.count("video size 16384 x 16384 is too large") == 1 and
      not os.path.exists(os.path.join(objects, "huge.avi")), "huge video: %d %s" % (r.returncode, r.stderr[-400:]))

# A path that ends in its dot has no extension: it gets the format's, as a path without one does
# (a PNG was written as "dot." and an MPEG4 output refused as not matching).
for what, name, fmt, wanted in (("--images", "dot.", 1, "dot.png"), ("--images", "dotj.", 0, "dotj.jpg"),
                                ("--videos", "dotv.", 11, "dotv.mp4")):
    outs = [a for o in ["samples=1", "width=16", "height=16", "format=%d" % fmt,
                        "outputPath=" + os.path.join(objects, name)] for a in ("--out", o)]
    r = kv("object", SCENE, what, "--range", "0-1", *outs)
    check(r.returncode == 0 and "wrote " + os.path.join(objects, wanted) in r.stdout.splitlines() and
          os.path.exists(os.path.join(objects, wanted)) and not os.path.exists(os.path.join(objects, name)),
          "%s to %s: %r %s" % (what, name, r.stdout[-200:], r.stderr[-300:]))

# A still whose folder cannot be written (/sys/ refuses even root) goes to the output directory
# under a name of its own there: an older render of that name is kept, "Overwrite Existing" off.
older = os.path.join(HOME, "kept.png")
with open(older, "w") as f:
    f.write("the last render")
r = kv("object", SCENE, "--images", "--out", "outputPath=/sys/kept.png", "--out", "width=16", "--out", "height=16",
       "--out", "samples=1")
moved = os.path.join(HOME, "kept_001.png")
check("wrote " + moved in r.stdout.splitlines() and open(older).read() == "the last render"
      and os.path.exists(moved) and Image.open(moved).size == (16, 16),
      "fallback beside an older render: %r %s" % (r.stdout[-200:], r.stderr[-300:]))

# A sequence of numbered images is reported file by file, and without xdg-open on the PATH its
# "Open When Done" is one warning.
seq = os.path.join(objects, "seq.png")
bare = dict(ENV, PATH=os.pathsep.join(d for d in os.environ.get("PATH", "").split(os.pathsep)
                                      if d and not os.path.exists(os.path.join(d, "xdg-open"))))
r = kv("object", SCENE, "--videos", "--range", "0-2", "--open-when-done", "--out", "outputPath=" + seq,
       "--out", "format=1", "--out", "width=16", "--out", "height=16", "--out", "samples=1", env=bare)
wrote = [l[len("wrote "):] for l in r.stdout.splitlines() if l.startswith("wrote ")]
frames = [os.path.join(objects, "seq_%05d.png" % n) for n in range(3)]
check(r.returncode == 0 and wrote == frames and all(map(os.path.exists, frames)), "sequence frames: %r" % wrote)
said = [l for l in (r.stdout + r.stderr).splitlines() if "xdg-open" in l]
check(len(said) == 1 and said[0].startswith("WARNING: ") and frames[0] in said[0], "without xdg-open: %r" % said)
# "Auto" with a video path is a video as MPEG4 is: a new name beside the older video (overwrite
# off), reported once.
clip = write("objects/clip.mp4", "the last video")
r = kv("object", SCENE, "--videos", "--range", "0-1", "--out", "outputPath=" + clip, "--out", "format=12",
       "--out", "width=16", "--out", "height=16", "--out", "samples=1")
check(r.returncode == 0 and [l for l in r.stdout.splitlines() if l.startswith("wrote ")] ==
      ["wrote " + os.path.join(objects, "clip_001.mp4")] and open(clip).read() == "the last video",
      "Auto video beside an older one: %r %s" % (r.stdout, r.stderr[-300:]))

launcher_dir = os.path.join(TMP, "bin")
os.makedirs(launcher_dir)
record = os.path.join(TMP, "launched.json")
launcher = write("bin/xdg-open", "#!/usr/bin/python3\nimport json, sys\njson.dump(sys.argv[1:], open(%r, 'w'))\n" % record)
os.chmod(launcher, os.stat(launcher).st_mode | stat.S_IEXEC)
odd = os.path.join(TMP, "odd name; $(touch pwned)")
os.makedirs(odd)
env = dict(ENV, PATH=launcher_dir + os.pathsep + os.environ.get("PATH", ""))
r = kv("object", SCENE, "--images", "--open-when-done", "--out", "outputPath=" + os.path.join(odd, "x.png"),
       "--out", "width=16", "--out", "height=16", "--out", "samples=1", env=env)
target = os.path.join(odd, "x.png")
check("open " + target in r.stdout.splitlines(), "open line: %r" % r.stdout)
for _ in range(50):
    if os.path.exists(record):
        break
    time.sleep(0.1)
check(os.path.exists(record) and json.load(open(record)) == [target], "launcher arguments: %s" %
      (open(record).read() if os.path.exists(record) else "never started"))
check(not os.path.exists("pwned") and not os.path.exists(os.path.join(TMP, "pwned")), "nothing else started")

if FAILURES:
    print("%d failure(s); scratch files in %s" % (len(FAILURES), TMP))
    sys.exit(1)
print("all final render checks passed")
