#!/usr/bin/python3
"""Plugins handling images, textures, archives and the shared store through the orvo module:
orvo.Image (loading, formats, conversions, block compression, mipmaps, writing files),
orvo.Texture (shared cache entries, sampler settings, previews), compareImages and
generateDifferenceImage, compressFile and compressFolder, and store values passed from one
plugin to another.

Each case writes a script into a fresh folder and runs `kelvane -headless SCRIPT`; the script
prints "R=<json>" lines. What it writes is judged by tools that share nothing with the program:
Pillow and numpy for PNG, TGA and DDS, oiiotool for EXR, tar, gzip and Python's tarfile for
archives. The store case drives the plugin menu through `kvtool gui run`.

Usage: check_images.py KELVANE KVTOOL"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import time
import zlib

import numpy
from PIL import Image
from headlessrun import run_cache_folder  # noqa: E402

problems = []
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def check(ok, message):
    if not ok:
        problems.append(message)
        print("FAIL", message)


def srgb_to_linear(c):
    """IEC 61966-2-1."""
    return numpy.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def exr_pixels(path):
    """An EXR file's pixels as float32 rows top first, through oiiotool's dump."""
    p = subprocess.run(["oiiotool", "--dumpdata", path], capture_output=True, text=True, timeout=60)
    rows = {}
    for line in p.stdout.splitlines():
        line = line.strip()
        if line.startswith("Pixel ("):
            head, _, values = line.partition(":")
            x, y = (int(v) for v in head[7:-1].split(","))
            rows.setdefault(y, {})[x] = [float(v) for v in values.split()]
    return numpy.array([[rows[y][x] for x in sorted(rows[y])] for y in sorted(rows)], dtype=numpy.float32)


def photograph(width, height, seed):
    """A photograph-like RGB picture (soft lighting, hard edges, fine texture, noise): the picture
    the block-compression checks judge BC7 by."""
    rng = numpy.random.default_rng(seed)
    y, x = numpy.mgrid[0:height, 0:width].astype(numpy.float32)
    u, v = x / width, y / height
    r = 0.55 + 0.35 * numpy.sin(6 * u + 1.3) * numpy.cos(4 * v)
    g = 0.45 + 0.30 * numpy.sin(5 * v + 2 * u)
    b = 0.35 + 0.25 * numpy.cos(7 * u * v + 0.5)
    img = numpy.stack([r, g, b], axis=-1)
    img[(u - 0.62) ** 2 + (v - 0.4) ** 2 < 0.04] = [0.9, 0.75, 0.2]
    img[(u > 0.15) & (u < 0.25)] *= 0.3
    img += (0.03 * numpy.sin(x * 0.9) * numpy.sin(y * 1.1))[..., None]
    img += rng.normal(0, 0.01, img.shape)
    return (numpy.clip(img, 0, 1) * 255 + 0.5).astype(numpy.uint8)


def raw_png(path, width, height, data=b""):
    """A PNG whose header claims any size (for hostile files)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))


class Run:
    def __init__(self, kelvane, folder):
        self.kelvane, self.folder = kelvane, folder
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH", "PYTHONHOME")}
        env.update(XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(folder))
        self.env = env

    def path(self, name):
        return os.path.join(self.folder, name)

    def save(self, name, rgba):
        Image.fromarray(numpy.asarray(rgba, dtype=numpy.uint8), "RGBA").save(self.path(name))
        return self.path(name)

    def run(self, name, body, commands=None):
        script = self.path(name)
        with open(script, "w", encoding="utf-8") as f:
            f.write("import orvo, json, os, time\nos.chdir(%r)\n" % self.folder +
                    "def out(v):\n    print('R=' + json.dumps(v), flush=True)\n"
                    "def error(f):\n    try:\n        f()\n        return None\n"
                    "    except Exception as e:\n        return [type(e).__name__, str(e)]\n" + body)
        switches = ["-frames", "3"]
        if commands is not None:
            with open(self.path(name + ".commands"), "w", encoding="utf-8") as f:
                f.write(commands)
            switches = ["-commands", self.path(name + ".commands")]
        p = subprocess.run([self.kelvane, "-headless", *switches, script], env=self.env, cwd=self.folder,
                           capture_output=True, text=True, timeout=240)
        results = [json.loads(l[2:]) for l in p.stdout.splitlines() if l.startswith("R=")]
        return p, results


# A 2 x 2 picture (top row first): opaque red and green, a half-transparent blue, a dim grey.
PICTURE = numpy.array([[[255, 0, 0, 255], [0, 255, 0, 255]], [[0, 0, 255, 128], [10, 20, 30, 40]]], numpy.uint8)


def case_images(r):
    r.save("a.png", PICTURE)
    Image.fromarray(numpy.full((128, 256, 4), [200, 100, 50, 255], numpy.uint8), "RGBA").save(r.path("wide.png"))
    photo = photograph(256, 192, 7)
    Image.fromarray(photo, "RGB").save(r.path("photo.png"))
    # Six rows, a step of 40 each in red (top row first) and of 25 a column in green: blocks of
    # a height no multiple of 4.
    rows = numpy.zeros((6, 10, 3), numpy.uint8)
    rows[..., 0] = (20 + 40 * numpy.arange(6))[:, None]
    rows[..., 1] = 25 * numpy.arange(10)[None, :]
    Image.fromarray(rows, "RGB").save(r.path("rows.png"))
    p, res = r.run("images.py", """
a = orvo.Image("a.png")
out([a.getPixelFormat(), orvo.Image() is None, orvo.Image("") is None, orvo.Image(path="missing.png") is None])
a.writeOut("same.png")
f = a.duplicate(); f.flipVertical(); f.writeOut("flipped.png")
lin = a.duplicate(); lin.sRGBToLinear(); lin.writeOut("linear.png")
fl = a.duplicate(); fl.convertPixelFormat(3)
out([fl.getPixelFormat(), a.getPixelFormat()])
for name in ("float.png", "float.tga", "float.exr"):
    fl.writeOut(name)
out([error(lambda: a.convertPixelFormat(26)), error(lambda: a.convertPixelFormat(-1)),
     error(lambda: a.convertPixelFormat("3")), error(lambda: a.writeOut("x.bmp")), error(lambda: a.writeOut("x.hdr")),
     error(lambda: a.writeOut(3)), error(lambda: a.writeOut("")), error(lambda: a.compressBCn(3))])
w = orvo.Image("wide.png"); w.generateMipmaps(); w.writeOut("wide.dds")
ph2 = orvo.Image("photo.png"); keep = ph2.duplicate()
ph2.compressBCn(7); ph2.writeOut("photo_bc7.dds")
for mode, fmt in ((4, 13), (5, 15)):
    rows = orvo.Image("rows.png"); rows.convertPixelFormat(fmt); rows.compressBCn(mode); rows.writeOut("rows_bc%d.dds" % mode)
out([ph2.getPixelFormat(), keep.getPixelFormat(), error(lambda: ph2.convertPixelFormat(0)),
     error(lambda: ph2.generateMipmaps()), error(lambda: ph2.flipVertical())])
r8 = orvo.Image("photo.png"); r8.convertPixelFormat(13)
rg8 = orvo.Image("photo.png"); rg8.convertPixelFormat(15); rg8.compressBCn(5)
out([error(lambda: r8.compressBCn(5)), rg8.getPixelFormat(), error(lambda: r8.compressBCn(6))])
out([type(a.createTexture()).__name__, a.createTexture().sRGB, a.createTexture(False).sRGB,
     a.createTexture().path, error(lambda: a.createTexture(1, 2))])
""")
    check(p.returncode == 0 and len(res) == 6, f"images: exit {p.returncode} {res} {p.stdout[-1500:]}")
    if len(res) < 6:
        return
    check(res[0] == [0, True, True, True], f"images: load {res[0]}")
    check(res[1] == [3, 0], f"images: float conversion holds format 3, the source stays BGRA8 {res[1]}")
    invalid = ["Exception", "invalid pixel format specified"]
    unwritten = ["Exception", "image file could not be written"]
    check(res[2] == [invalid, invalid, invalid, unwritten, unwritten,
                     ["Exception", "invalid argument - specified path must be a string"],
                     ["FileNotFoundError", "invalid path"],
                     ["Exception", "invalid or unsupported block encoding - supported values are 4, 5, 6 and 7"]],
          f"images: errors {res[2]}")
    check(not os.path.exists(r.path("x.bmp")) and not os.path.exists(r.path("x.hdr")), "images: no bmp or hdr written")
    same = numpy.asarray(Image.open(r.path("same.png")).convert("RGBA"))
    check(numpy.array_equal(same, PICTURE), f"images: the PNG loads with its pixels {same.tolist()}")
    flipped = numpy.asarray(Image.open(r.path("flipped.png")).convert("RGBA"))
    check(numpy.array_equal(flipped, PICTURE[::-1]), f"images: flipVertical {flipped.tolist()}")
    linear = numpy.asarray(Image.open(r.path("linear.png")).convert("RGBA")).astype(numpy.float64)
    expected = PICTURE.astype(numpy.float64)
    expected[..., :3] = srgb_to_linear(expected[..., :3] / 255) * 255
    check(numpy.abs(linear - expected).max() <= 1.0, f"images: sRGBToLinear {linear.tolist()} {expected.tolist()}")
    for name in ("float.png", "float.tga"):
        back = numpy.asarray(Image.open(r.path(name)).convert("RGBA")).astype(int)
        check(numpy.abs(back - PICTURE).max() <= 1, f"images: {name} {back.tolist()}")
    exr = exr_pixels(r.path("float.exr"))
    check(exr.shape == (2, 2, 4) and numpy.array_equal(exr, PICTURE.astype(numpy.float32) / numpy.float32(255)),
          f"images: float.exr {exr.tolist()}")
    # The DDS header's mip count (offset 28) and the BC7 decode by Pillow.
    dds = open(r.path("wide.dds"), "rb").read()
    check(struct.unpack_from("<I", dds, 28)[0] == 9, f"images: 256 x 128 mips {struct.unpack_from('<I', dds, 28)}")
    check(res[3][:2] == [12, 0] and res[3][2] == ["Exception", "pixel format conversion failed - format may not be supported"]
          and res[3][3][1].startswith("mipmap generation failed") and res[3][4][1].startswith("image could not be flipped"),
          f"images: BC7 {res[3]}")
    # The right way up: an upside-down file would score far below 38 dB.
    decoded = numpy.asarray(Image.open(r.path("photo_bc7.dds")).convert("RGB")).astype(numpy.float64)
    mse = numpy.mean((decoded - photo.astype(numpy.float64)) ** 2)
    psnr = 10 * numpy.log10(255 ** 2 / mse) if mse > 0 else 99
    check(psnr >= 38.0, f"images: BC7 PSNR {psnr:.2f} dB >= 38")
    # BC4 and BC5 of six rows, read by OpenImageIO: every row where it was (a row moved by the
    # last block row's unused rows would be 40 or more off), within two encodings' error.
    for mode, channels in ((4, 1), (5, 2)):
        dds = r.path("rows_bc%d.dds" % mode)
        subprocess.run(["oiiotool", dds, "-d", "float", "-o", dds + ".exr"], capture_output=True, timeout=60)
        got = exr_pixels(dds + ".exr") if os.path.exists(dds + ".exr") else numpy.zeros(0)
        ok = got.shape[:2] == (6, 10) and numpy.abs(got[..., :channels] * 255 - rows[..., :channels]).max() <= 12
        check(ok, f"images: BC{mode} of six rows {numpy.round(got[..., 0] * 255).tolist() if got.ndim == 3 else got}")
    check(res[4][0][1].startswith("block encoding failed") and res[4][1] == 10 and res[4][2][1].startswith("block"),
          f"images: BC5 {res[4]}")
    check(res[5] == ["Texture", True, False, "", ["Exception", "invalid argument"]], f"images: createTexture {res[5]}")


def case_compare(r):
    base = numpy.full((2, 2, 4), [0, 128, 64, 255], numpy.uint8)
    changed = base.copy()
    changed[0, 0, 0] = 255
    r.save("l.png", base)
    r.save("r.png", changed)
    r.save("wide.png", numpy.zeros((2, 3, 4), numpy.uint8))
    r.save("mixed.png", PICTURE)
    # A float render with one NaN pixel against its clean reference (PFM: bottom row first).
    for name, value in (("clean.pfm", 0.0), ("nan.pfm", float("nan"))):
        pixels = numpy.zeros((2, 2, 3), "<f4")
        pixels[0, 0, 0] = value
        with open(r.path(name), "wb") as f:
            f.write(b"PF\n2 2\n-1.0\n" + pixels.tobytes())
    p, res = r.run("compare.py", """
l = orvo.Image("l.png"); rr = orvo.Image("r.png")
out([orvo.compareImages(l, rr, "mae"), orvo.compareImages(l, rr, "mse"), orvo.compareImages(l, rr, "MSE"),
     orvo.compareImages(l, l, "mse"), orvo.compareImages(l, orvo.Image("l.png"), "rmse")])
out(repr(orvo.compareImages(l, orvo.Image("wide.png"), "mae")))
out(orvo.generateDifferenceImage(l, orvo.Image("wide.png"), 0.0) is None)
out([error(lambda: orvo.compareImages(l, 3, "mse")), error(lambda: orvo.generateDifferenceImage(None, l, 0.0))])
n = orvo.Image("nan.pfm"); c = orvo.Image("clean.pfm")
out([repr(orvo.compareImages(n, c, "mse")), repr(orvo.compareImages(c, n, "mae")), orvo.compareImages(n, orvo.Image("nan.pfm"), "mse"),
     error(lambda: orvo.generateDifferenceImage(l, rr, float("nan")))])
m = orvo.Image("mixed.png"); m2 = m.duplicate(); m2.flipVertical()
orvo.generateDifferenceImage(m, m2, 0.0).writeOut("diff.png")
orvo.generateDifferenceImage(m, m.duplicate(), 0.0).writeOut("same.png")
""")
    check(p.returncode == 0 and len(res) == 5, f"compare: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 5:
        return
    check(res[0] == [0.0625, 0.0625, 0.0625, 0.0, 0.0], f"compare: metrics {res[0]}")
    check(res[1] == "inf" and "Images for comparison have different width" in p.stdout, f"compare: widths {res[1]}")
    check(res[2] is True, "compare: difference of different widths is None")
    check(res[3] == [["TypeError", "The attribute value must be an Image"]] * 2, f"compare: types {res[3]}")
    # A NaN pixel is infinitely different from a number (never below a tolerance) and equal to
    # NaN; a NaN fuzziness, which no difference exceeds, is refused.
    check(res[4] == ["inf", "inf", 0.0, ["ValueError", "The fuzziness must be a number, not NaN"]],
          f"compare: NaN pixels {res[4]}")
    # The difference picture by the numpy formula: premultiplied differences squared against the
    # fuzziness 0, a red or white marker at weight 0.8 over the left colour.
    left = PICTURE.astype(numpy.float64) / 255
    right = left[::-1]
    pl = left[..., :3] * left[..., 3:]
    pr = right[..., :3] * right[..., 3:]
    d = numpy.concatenate([pl - pr, left[..., 3:] - right[..., 3:]], -1)
    differs = (d ** 2 > 0).any(-1)
    for name, mask in (("diff.png", differs), ("same.png", numpy.zeros((2, 2), bool))):
        marker = numpy.where(mask[..., None], [0.95, 0.0, 0.12], [1.0, 1.0, 1.0])
        want = numpy.concatenate([0.8 * marker + 0.2 * (left[..., :3] * left[..., 3:]), left[..., 3:] * 0.2 + 0.8], -1)
        got = numpy.asarray(Image.open(r.path(name)).convert("RGBA")).astype(numpy.float64) / 255
        check(numpy.abs(got - want).max() <= 1 / 255 + 1e-9, f"compare: {name} {got.tolist()} {want.tolist()}")


def case_archives(r):
    tree = r.path("tree")
    long_name = "n" * 146 + ".txt"  # 150 bytes
    files = {"x.png": b"png bytes", "sub/y.txt": b"why", "README": b"read me", "v1.2/z.txt": b"zed",
             long_name: b"long"}
    for name, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
        with open(os.path.join(tree, name), "wb") as f:
            f.write(data)
    os.symlink(os.path.join(tree, "README"), os.path.join(tree, "link.txt"))
    os.symlink("/etc", os.path.join(tree, "etc"))
    os.makedirs(r.path("A"))
    with open(r.path("A/b.txt"), "wb") as f:
        f.write(b"bee")
    with open(r.path("blocker"), "wb") as f:
        f.write(b"a file where a folder should be")
    p, res = r.run("archives.py", """
out([orvo.compressFolder("tree/", "tree.tar.gz"), orvo.compressFile("A/b.txt", "b.tar.gz"),
     orvo.compressFile(os.path.abspath("A/b.txt"), "abs.tar.gz"),
     orvo.compressFolder("tree", "blocker/out.tar.gz"), orvo.compressFile("A/b.txt", "missing/out.tar.gz"),
     orvo.compressFile("A/none.txt", "none.tar.gz"), orvo.compressFolder("nofolder", "nf.tar.gz"),
     orvo.compressFolder("", "empty.tar.gz")])
os.symlink(os.path.abspath("A/b.txt"), "A/to-b.tar.gz")
out([orvo.compressFile("A/b.txt", "A/b.txt"), orvo.compressFile("A/b.txt", "A/to-b.tar.gz"), open("A/b.txt").read()])
""")
    check(p.returncode == 0 and res[:1] == [[True, True, True, False, False, False, False, False]],
          f"archives: results {res} {p.stdout[-800:]}")
    # An archive over the file it archives, by name or through a link, is refused: the file stays.
    check(res[1:] == [[False, False, "bee"]] and "over the file it archives" in p.stdout,
          f"archives: a file archived into itself {res[1:]}")
    want = sorted(files)
    listed = subprocess.run(["tar", "tzf", r.path("tree.tar.gz")], capture_output=True, text=True)
    check(listed.returncode == 0 and sorted(listed.stdout.split()) == want, f"archives: tar tzf {listed.stdout!r}")
    check(subprocess.run(["gzip", "-t", r.path("tree.tar.gz")]).returncode == 0, "archives: gzip -t")
    with tarfile.open(r.path("tree.tar.gz")) as t:
        members = [m for m in t.getmembers()]
        check(sorted(m.name for m in members) == want and all(m.isfile() for m in members),
              f"archives: tarfile {[(m.name, m.type) for m in members]}")
        check(all(t.extractfile(m).read() == files[m.name] for m in members), "archives: contents")
    with tarfile.open(r.path("b.tar.gz")) as t:
        check(t.getnames() == ["b.txt"] and t.extractfile("b.txt").read() == b"bee", f"archives: b {t.getnames()}")
    with tarfile.open(r.path("abs.tar.gz")) as t:
        check(t.getnames() == ["b.txt"], f"archives: absolute source {t.getnames()}")
    for leftover in ("missing/out.tar.gz", "none.tar.gz", "nf.tar.gz", "empty.tar.gz"):
        check(not os.path.exists(r.path(leftover)), f"archives: no {leftover} left")
    check("is not added to the TAR archive" in p.stdout and "is not followed into the TAR archive" in p.stdout,
          "archives: the links are reported")


def case_textures(r):
    r.save("flat.png", numpy.full((8, 8, 4), [180, 90, 30, 255], numpy.uint8))
    gradient = numpy.zeros((4, 4, 4), numpy.uint8)
    gradient[..., 0] = numpy.arange(4)[None, :] * 60
    gradient[..., 1] = numpy.arange(4)[:, None] * 60
    gradient[..., 3] = 255
    r.save("grad.png", gradient)
    r.save("brush_2x.png", numpy.kron(numpy.array([[[0, 0, 0, 255], [255, 255, 255, 255]],
                                                    [[255, 0, 0, 255], [0, 0, 255, 255]]], numpy.uint8),
                                      numpy.ones((4, 4, 1), numpy.uint8)))
    p, res = r.run("textures.py", """
a = orvo.Texture("flat.png"); b = orvo.Texture(path="flat.png")
out([orvo.Texture() is None, orvo.Texture("") is None, orvo.Texture("missing.png") is None,
     a.path == os.path.abspath("flat.png"), a.wrapping, a.useFiltering, a.anisotropicFiltering, a.sRGB, a.useMipmaps])
a.wrapping = "mirror"; w1 = b.wrapping
a.wrapping = "Repeat"; w2 = b.wrapping
a.anisotropicFiltering = 3; n3 = b.anisotropicFiltering
a.anisotropicFiltering = 8; n8 = b.anisotropicFiltering
a.anisotropicFiltering = 32; n32 = b.anisotropicFiltering
a.useFiltering = False; f = b.useFiltering
a.useMipmaps = True; m1 = b.useMipmaps
a.useMipmaps = False; m2 = b.useMipmaps
a.sRGB = True; s = b.sRGB
out([w1, w2, n3, n8, n32, f, m1, m2, s])
import warnings
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    a.path = "other.png"
out([a.path == os.path.abspath("flat.png"), [w.category.__name__ for w in caught],
     error(lambda: setattr(a, "wrapping", 3)), error(lambda: setattr(a, "sRGB", 1)),
     error(lambda: setattr(a, "anisotropicFiltering", "8")), error(lambda: delattr(a, "wrapping"))])
a.sRGB = False; a.useFiltering = True
a.renderPreview(32, 32).writeOut("preview.png")
orvo.Texture("grad.png").renderPreview(4, 4).writeOut("grad_preview.png")
orvo.Texture("brush_2x.png").renderPreview(4, 4, "brush_2x.png").writeOut("frame_preview.png")
one = orvo.Image("grad.png"); one.convertPixelFormat(13)
one.createTexture(False).renderPreview(4, 4).writeOut("r8_preview.png")
made = orvo.Image("grad.png").createTexture(False)
made.wrapping = "clamp"
out([made.wrapping, made.path, error(lambda: a.renderPreview()), error(lambda: a.renderPreview(0, 4)),
     error(lambda: a.renderPreview(1 << 20, 4))])
""")
    check(p.returncode == 0 and len(res) == 4, f"textures: exit {p.returncode} {res} {p.stdout[-1500:]}")
    if len(res) < 4:
        return
    check(res[0] == [True, True, True, True, "repeat", True, 1, False, False], f"textures: defaults {res[0]}")
    check(res[1] == ["mirror", "mirror", 1, 8, 8, False, True, False, True],
          f"textures: shared settings {res[1]}")
    check(res[2] == [True, ["ResourceWarning"], ["TypeError", "The attribute value must be a string"],
                     ["TypeError", "The attribute value must be a boolean"],
                     ["TypeError", "The attribute value must be an int"],
                     ["TypeError", "Cannot delete the attribute"]], f"textures: path and errors {res[2]}")
    preview = numpy.asarray(Image.open(r.path("preview.png")).convert("RGBA")).astype(int)
    check(preview.shape == (32, 32, 4) and numpy.abs(preview - [180, 90, 30, 255]).max() <= 1,
          f"textures: preview {preview.shape} {preview[0, 0].tolist()} {preview.min((0, 1)).tolist()}")
    grad = numpy.asarray(Image.open(r.path("grad_preview.png")).convert("RGBA")).astype(int)
    check(numpy.abs(grad - gradient).max() <= 1, f"textures: preview orientation {grad[..., :2].tolist()}")
    grey = numpy.asarray(Image.open(r.path("r8_preview.png")).convert("RGB")).astype(int)
    check(numpy.abs(grey - gradient[..., :1]).max() <= 1, f"textures: one-channel preview {grey[..., 0].tolist()}")
    # The first frame of a two-frame flip book: the quarter at texture coordinate 0 (the bottom
    # left of the picture), scaled to the whole preview.
    frame = numpy.asarray(Image.open(r.path("frame_preview.png")).convert("RGBA")).astype(int)
    check(numpy.abs(frame - [255, 0, 0, 255]).max() <= 1, f"textures: flip-book frame {frame[..., :3].tolist()}")
    # A texture made from an image has no file to rebuild from: its settings stay.
    check(res[3] == ["repeat", "", ["Exception", "invalid arguments - width and height must be specified"],
                     ["Exception", "could not allocate preview surface"],
                     ["Exception", "could not allocate preview surface"]], f"textures: made and errors {res[3]}")


def case_made_textures_saved(r):
    """Textures a plugin made from images and put into materials are written beside the scene
    when it is saved, never over a file already there, and come back when it is opened; a
    second save writes no second copy."""
    gradient = numpy.zeros((4, 4, 4), numpy.uint8)
    gradient[..., 0] = numpy.arange(4)[None, :] * 60
    gradient[..., 1] = numpy.arange(4)[:, None] * 60
    gradient[..., 3] = 255
    r.save("grad.png", gradient)
    os.makedirs(r.path("made_textures"))
    with open(r.path("made_textures/texture_1.png"), "wb") as f:
        f.write(b"kept")
    p, res = r.run("made.py", """
m = orvo.Material("Made"); m.albedo.setField("Albedo Map", orvo.Image("grad.png").createTexture())
f = orvo.Image("grad.png"); f.convertPixelFormat(3)
h = orvo.Material("Made HDR"); h.albedo.setField("Albedo Map", f.createTexture(False))
orvo.saveScene(os.path.abspath("made.qxscene"))
out(sorted(os.listdir("made_textures")))
orvo.newScene()
orvo.loadScene(os.path.abspath("made.qxscene"))
found = {x.name: x for x in orvo.getAllMaterials()}
back = [found[n].albedo.getField("Albedo Map") for n in ("Made", "Made HDR")]
out([t and os.path.relpath(t.path) for t in back])
orvo.saveScene(os.path.abspath("made.qxscene"))
out(sorted(os.listdir("made_textures")))
""")
    check(p.returncode == 0 and len(res) == 3, f"made textures: exit {p.returncode} {res} {p.stdout[-1500:]}")
    if len(res) < 3:
        return
    files = ["texture_1.png", "texture_2.png", "texture_3.exr"]
    check(res[0] == files and res[2] == files, f"made textures: files beside the scene {res[0]} {res[2]}")
    check(res[1] == ["made_textures/texture_2.png", "made_textures/texture_3.exr"], f"made textures: reopened {res[1]}")
    check(open(r.path("made_textures/texture_1.png"), "rb").read() == b"kept", "made textures: a file there was replaced")
    written = numpy.asarray(Image.open(r.path("made_textures/texture_2.png")).convert("RGBA")).astype(int)
    check(numpy.abs(written - gradient).max() <= 1, f"made textures: written pixels {written[..., :2].tolist()}")
    hdr = exr_pixels(r.path("made_textures/texture_3.exr"))
    check(hdr.shape[:2] == (4, 4) and numpy.abs(hdr[..., :2] * 255 - gradient[..., :2]).max() <= 1,
          f"made textures: EXR pixels {hdr.shape} {(hdr[..., :2] * 255).round().tolist()}")
    # Saving is no edit: the writes neither add a history step nor leave the scene changed, and
    # a second save before reopening writes no second copy.
    scene = r.path("kept.qxscene")
    p, _ = r.run("kept.py", """
m = orvo.Material("Kept"); m.albedo.setField("Albedo Map", orvo.Image("grad.png").createTexture())
""", f"commit\nprint\nsave {scene}\ncommit\nprint\nsave {scene}\ncommit\nprint\nquit\n")
    prints = [dict(w.split("=", 1) for w in l.split()[1:] if "=" in w and w.split("=")[0] in ("dirty", "step"))
              for l in p.stdout.splitlines() if l.startswith("scene path=")]
    check(p.returncode == 0 and len(prints) == 3 and [x["dirty"] for x in prints] == ["1", "0", "0"] and
          len({x["step"] for x in prints}) == 1, f"made textures: a save changed the scene {prints} {p.stdout[-1500:]}")
    kept = sorted(os.listdir(r.path("kept_textures"))) if os.path.isdir(r.path("kept_textures")) else None
    check(kept == ["texture_1.png"], f"made textures: files of two saves {kept}")
    # A copy saved elsewhere first keeps its file to itself: the scene's own save writes one
    # beside the scene, where it named the copy's. An autosave names the scene's file, where it
    # wrote nil and a recovered scene lost the texture. Saved sampler settings come back in a
    # fresh process, where the field's anisotropy 4 replaced them.
    for folder in ("copy", "own"):
        os.makedirs(r.path(folder))
    r.save("grad8.png", gradient)
    p, _ = r.run("moved.py", """
m = orvo.Material("Moved"); m.albedo.setField("Albedo Map", orvo.Image("grad.png").createTexture())
a = orvo.Material("Aniso 1"); a.albedo.setField("Albedo Map", orvo.Texture("grad.png"))
t = orvo.Texture("grad8.png"); t.anisotropicFiltering = 8; t.wrapping = "mirror"
e = orvo.Material("Aniso 8"); e.albedo.setField("Albedo Map", t)
""", f"commit\nsave {r.path('copy/copy.qxscene')}\nsave {r.path('own/own.qxscene')}\n"
     f"save {r.path('own/auto.qxscene')} 2\nquit\n")
    own = open(r.path("own/own.qxscene"), "rb").read() if os.path.exists(r.path("own/own.qxscene")) else b""
    check(p.returncode == 0 and os.path.isfile(r.path("own/own_textures/texture_1.png")) and b"copy_textures" not in own,
          f"made textures: a save after a copy elsewhere {os.listdir(r.path('own'))} {p.stdout[-800:]}")
    p, res = r.run("recovered.py", """
orvo.loadScene(os.path.abspath("own/auto.qxscene"))
found = {x.name: x.albedo.getField("Albedo Map") for x in orvo.getAllMaterials()}
out([found["Moved"] and os.path.relpath(found["Moved"].path),
     [found[n] and [found[n].anisotropicFiltering, found[n].wrapping] for n in ("Aniso 1", "Aniso 8")]])
""")
    check(p.returncode == 0 and res[-1:] == [["own/own_textures/texture_1.png", [[1, "repeat"], [8, "mirror"]]]],
          f"made textures: the autosave read back {res} {p.stdout[-800:]}")
    # A scene named near the longest file name keeps its texture in a folder of a cut name,
    # where the folder could not be made and the texture was saved as nil.
    long_name = "Größe" + "y" * 240 + ".qxscene"
    p, res = r.run("long.py", """
m = orvo.Material("Long"); m.albedo.setField("Albedo Map", orvo.Image("grad.png").createTexture())
orvo.saveScene(os.path.abspath(%r)); orvo.newScene(); orvo.loadScene(os.path.abspath(%r))
t = {x.name: x.albedo.getField("Albedo Map") for x in orvo.getAllMaterials()}["Long"]
out([t and len(os.path.basename(os.path.dirname(t.path)).encode()), t and os.path.basename(t.path)])
""" % (long_name, long_name))
    check(res[-1:] == [[255, "texture_1.png"]], f"made textures: a long scene name {res} {p.stdout[-600:]}")
    # A texture no save wrote yet gets its file from the autosave, beside an untitled scene's
    # autosaves (once for all of them), where the autosave wrote nil and a crash lost it.
    os.makedirs(r.path("auto"))
    p, _ = r.run("untitled.py", """
m = orvo.Material("Untitled"); m.albedo.setField("Albedo Map", orvo.Image("grad.png").createTexture())
""", f"commit\nsave {r.path('auto/Untitled_001.qxscene')} 2\nsave {r.path('auto/Untitled_002.qxscene')} 2\nquit\n")
    p, res = r.run("untitled_back.py", """
orvo.loadScene(os.path.abspath("auto/Untitled_002.qxscene"))
t = {x.name: x.albedo.getField("Albedo Map") for x in orvo.getAllMaterials()}["Untitled"]
out([t and os.path.relpath(t.path), sorted(os.listdir("auto"))])
""")
    check(res[-1:] == [["auto/Untitled_textures/texture_1.png",
                        ["Untitled_001.qxscene", "Untitled_002.qxscene", "Untitled_textures"]]],
          f"made textures: an untitled scene's autosave {res} {p.stdout[-800:]}")
    # Pruning an untitled scene's autosaves removes the texture files no kept autosave names,
    # and the folder once empty, where they stayed for good; a file a kept one names stays.
    os.makedirs(r.path("pruned"))
    auto = """
p = orvo.getPreferences(); p.autoSaveDuration = 0.01; p.autoSaveMaxCount = 1; p.autoSaveLocation = os.path.abspath("pruned")
"""
    made = auto + """m = orvo.Material("Made"); m.albedo.setField("Albedo Map", orvo.Image("grad.png").createTexture())\n"""
    kept = []
    for name, body in (("first", made), ("second", made), ("none", auto)):
        p, _ = r.run(f"pruned_{name}.py", body, "rename Sky Edited\nwait 2.5\nquit\n")
        textures = r.path("pruned/Untitled_textures")
        kept.append([sorted(os.listdir(r.path("pruned"))), os.path.isdir(textures) and sorted(os.listdir(textures))])
        # The recovered autosave saved as a scene keeps a copy of its texture beside it, where
        # it named the autosave's file, which the next pruning removed.
        if name == "second":
            os.makedirs(r.path("saved"))
            p, res = r.run("pruned_saved.py", auto + """
orvo.loadScene(os.path.abspath("pruned/Untitled_002.qxscene"))
orvo.saveScene(os.path.abspath("saved/saved.qxscene")); orvo.saveScene(os.path.abspath("saved/saved.qxscene"))
orvo.newScene(); orvo.loadScene(os.path.abspath("saved/saved.qxscene"))
t = {x.name: x.albedo.getField("Albedo Map") for x in orvo.getAllMaterials()}["Made"]
out([t and os.path.relpath(t.path), sorted(os.listdir("saved/saved_textures"))])
""")
            check(res[-1:] == [["saved/saved_textures/texture_1.png", ["texture_1.png"]]],
                  f"made textures: a recovered untitled scene saved {res} {p.stdout[-800:]}")
    check(kept == [[["Untitled_001.qxscene", "Untitled_textures"], ["texture_1.png"]],
                   [["Untitled_002.qxscene", "Untitled_textures"], ["texture_2.png"]],
                   [["Untitled_003.qxscene"], False]], f"made textures: pruned autosaves' textures {kept}")
    saved = open(r.path("saved/saved.qxscene"), "rb").read() if os.path.exists(r.path("saved/saved.qxscene")) else b""
    check(b"saved_textures/texture_1.png" in saved and b"Untitled_textures" not in saved and
          os.path.isfile(r.path("saved/saved_textures/texture_1.png")), "made textures: the saved scene's texture")


def case_hostile(r):
    raw_png(r.path("huge.png"), 1 << 20, 1 << 20, b"\0" * 64)
    with open(r.path("broken.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + b"\xff" * 40)
    r.save("a.png", PICTURE)
    with open(r.path("old.png"), "wb") as f:
        f.write(b"older bytes")
    p, res = r.run("hostile.py", """
t = time.monotonic()
out([orvo.Image("huge.png") is None, orvo.Texture("huge.png") is None, orvo.Image("broken.png") is None,
     time.monotonic() - t < 2.0])
a = orvo.Image("a.png")
out([error(lambda: a.writeOut("nofolder/x.png")), error(lambda: a.writeOut("old.bmp"))])
bc = orvo.Image("a.png"); bc.compressBCn(7)
out(error(lambda: bc.writeOut("old.png")))
out([orvo.readAndExportStamp("stamps", "out.qxtool"), error(lambda: orvo.readAndExportStamp(1, 2))])
orvo.newScene()
t = orvo.TextureProjectObject(); t.projectWidth = 64; t.projectHeight = 64; t.addDefaultProjectMaps()
t.addLayer("Paint")
os.mkdir("emptystamp")
out([orvo.readAndExportStamp("nostamps", "missing.qxtool"), orvo.readAndExportStamp("a.png", "file.qxtool"),
     orvo.readAndExportStamp("emptystamp", "empty.qxtool")])
orvo.saveScene(os.path.abspath("stamped.qxscene")); orvo.newScene(); orvo.loadScene(os.path.abspath("stamped.qxscene"))
before = [o.name for o in orvo.getSelectedObjects()]
out([before, orvo.readAndExportStamp("emptystamp", "picked.qxtool"), [o.name for o in orvo.getSelectedObjects()]])
""")
    check(p.returncode == 0 and len(res) == 6, f"hostile: exit {p.returncode} {res} {p.stdout[-800:]}")
    if len(res) < 6:
        return
    check(res[0] == [True, True, True, True], f"hostile: huge and broken files {res[0]}")
    unwritten = ["Exception", "image file could not be written"]
    check(res[1] == [unwritten, unwritten] and not os.path.exists(r.path("nofolder")), f"hostile: writes {res[1]}")
    check(res[2] == unwritten and open(r.path("old.png"), "rb").read() == b"older bytes",
          f"hostile: a failed write keeps the older file {res[2]}")
    check(not [n for n in os.listdir(r.folder) if ".tmp-" in n], "hostile: no temporary files left")
    # No texture project in the scene: no paint layer to import into, nothing written.
    check(res[3][0] is False and res[3][1][0] == "TypeError" and not os.path.exists(r.path("out.qxtool")),
          f"hostile: stamp export {res[3]}")
    # A paint layer selected: a folder that is not there (or a file) leaves its tool alone and
    # saves nothing; an empty folder is a folder and gives a preset of an emptied tool.
    written = [os.path.exists(r.path(n)) for n in ("missing.qxtool", "file.qxtool", "empty.qxtool")]
    check(res[4] == [False, False, True] and written == [False, False, True],
          f"hostile: stamp export of a missing folder, a file, an empty folder {res[4]} written {written}")
    # No project active (a scene just loaded): the scene's texture project is selected in the
    # scene, as the user would pick it, and the stamp goes into its paint layer.
    check(res[5] == [[], True, ["Texture Project"]], f"hostile: stamp export with no project active {res[5]}")


def case_store(kvtool, folder):
    """One plugin stores values, a second one started later from the plugin menu reads them."""
    data = os.path.join(folder, "data")
    os.makedirs(data)
    for name in os.listdir(os.path.join(SOURCE, "data")):
        if name != "plugin":
            os.symlink(os.path.join(SOURCE, "data", name), os.path.join(data, name))
    plugins = os.path.join(data, "plugin")
    os.makedirs(plugins)
    os.makedirs(os.path.join(folder, "xdg", "Pellivar Kelvane 4", "plugins"))
    with open(os.path.join(plugins, "writer.py"), "w") as f:
        f.write("import orvo\norvo.setStoreItem('n', 42)\norvo.setStoreItem('d', {'a': [1, 2.5, 'x']})\n"
                "orvo.setStoreItem('n', None)\nprint('writer done')\n")
    with open(os.path.join(plugins, "reader.py"), "w") as f:
        f.write("import orvo, json\nprint('store=' + json.dumps([orvo.getStoreItem('n'), orvo.getStoreItem('d'), "
                "orvo.getStoreItem('missing'), orvo.getStoreItem('')]))\n")
    script = os.path.join(folder, "run.kvs")
    with open(script, "w") as f:
        f.write("main 1000 700\npluginmenu writer\npass 2\npluginmenu reader\npass 2\nprint logged\n")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), HOME=folder, KELVANE_DATA_DIR=data)
    p = subprocess.run([kvtool, "gui", "run", script], env=env, cwd=SOURCE, capture_output=True, text=True, timeout=300)
    stored = None
    for line in p.stdout.splitlines():
        if line.startswith("logged="):
            for entry in json.loads(line[len("logged="):]):
                if entry.startswith("store="):
                    stored = json.loads(entry[len("store="):])
    check(p.returncode == 0 and stored == [42, {"a": [1, 2.5, "x"]}, None, None],
          f"store: {stored} {p.stdout[-1200:]} {p.stderr[-400:]}")


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    for case in (case_images, case_compare, case_archives, case_textures, case_made_textures_saved, case_hostile):
        folder = tempfile.mkdtemp(prefix="kvimg-")
        try:
            case(Run(kelvane, folder))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    folder = tempfile.mkdtemp(prefix="kvimg-")
    try:
        case_store(kvtool, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for message in problems:
        print("problem:", message)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
