#!/usr/bin/python3
# Round trips through kvtool checked by other programs' decoders.
#
#   /usr/bin/python3 check_independent.py KVTOOL WORKDIR
#
# Makes REF.png (RGBA, smooth colour with some noise), runs `kvtool image convert REF.png
# OUT.ext` for every writer, and reads each OUT with Pillow, OpenImageIO and exrheader: the
# lossless formats must equal the source (alpha too where the format keeps it), JPEG at the
# dispatch's quality must reach a PSNR of 38 dB. Also checks that a save to an extension
# without a writer fails with its message and leaves the existing file alone.
#
# The other way round, files in the layouts other programs write (OpenEXR compressions and odd
# tiles, TIFF compressions with tiles and separate planes, interlaced and 16-bit PNG,
# progressive JPEG, compressed PSD) are loaded by kvtool and must hold what OpenImageIO, Pillow
# or psd-tools decode from them.
import math
import os
import struct
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio
from PIL import Image

kvtool, work = sys.argv[1], sys.argv[2]
passed, failed = 0, 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAILED: %s %s" % (name, detail))


def convert(out):
    return subprocess.run([kvtool, "image", "convert", ref_path, out], capture_output=True, text=True)


def oiio_pixels(path):
    buf = oiio.ImageBuf(path)
    pixels = buf.get_pixels(oiio.FLOAT)
    if buf.has_error or pixels is None or pixels.size == 0:
        raise RuntimeError(buf.geterror())
    return pixels


rng = np.random.default_rng(7)
h, w = 48, 64
y, x = np.mgrid[0:h, 0:w]
ref = np.zeros((h, w, 4), np.uint8)
ref[..., 0] = (x * 4) % 256
ref[..., 1] = (y * 5) % 256
ref[..., 2] = np.clip(128 + 40 * np.sin(x / 5.0) + rng.integers(-1, 2, (h, w)), 0, 255)
ref[..., 3] = np.clip(255 - x - y, 0, 255)
ref[0, 0] = (255, 0, 0, 255)  # a marked top-left corner
ref_path = os.path.join(work, "REF.png")
Image.fromarray(ref, "RGBA").save(ref_path)
ref_rgb = ref[..., :3].astype(np.float64)

# Lossless with alpha: TGA, PNG, DDS (BGRA8), each read by Pillow and by OpenImageIO.
for ext in ("tga", "png", "dds"):
    out = os.path.join(work, "OUT." + ext)
    r = convert(out)
    check(ext + " convert", r.returncode == 0, r.stderr)
    got = np.asarray(Image.open(out).convert("RGBA"))
    check(ext + " Pillow equals source", np.array_equal(got, ref), "max diff %s" % np.abs(got.astype(int) - ref).max())
    unassociated = oiio.ImageSpec()
    unassociated.attribute("oiio:UnassociatedAlpha", 1)
    buf = oiio.ImageBuf(out, 0, 0, unassociated)
    px = np.round(buf.get_pixels(oiio.FLOAT) * 255).astype(np.uint8)
    check(ext + " OpenImageIO equals source", px.shape == ref.shape and np.array_equal(px[..., :3], ref[..., :3]),
          "shape %s" % (px.shape,))

# JPEG: PSNR of the colour channels at quality 95.
out = os.path.join(work, "OUT.jpg")
r = convert(out)
check("jpg convert", r.returncode == 0, r.stderr)
got = np.asarray(Image.open(out).convert("RGB")).astype(np.float64)
mse = np.mean((got - ref_rgb) ** 2)
psnr = 10 * math.log10(255 * 255 / mse) if mse > 0 else 99
print("jpeg psnr %.2f dB" % psnr)
check("jpg PSNR >= 38 dB", psnr >= 38, "%.2f" % psnr)

# Float formats: the 8-bit values divided by 255; no alpha channel in the file.
for ext in ("exr", "pfm"):
    out = os.path.join(work, "OUT." + ext)
    r = convert(out)
    check(ext + " convert", r.returncode == 0, r.stderr)
    px = oiio_pixels(out)
    check(ext + " has three channels", px.shape == (h, w, 3), str(px.shape))
    check(ext + " OpenImageIO equals source / 255", np.allclose(px * 255, ref_rgb, atol=1e-3),
          "max diff %s" % np.abs(px * 255 - ref_rgb).max())
header = subprocess.run(["exrheader", os.path.join(work, "OUT.exr")], capture_output=True, text=True)
check("exrheader reads the file", header.returncode == 0 and "B, 32-bit floating-point" in header.stdout and
      "compression (type compression): none" in header.stdout, header.stdout + header.stderr)
identify = subprocess.run(["/usr/bin/identify", os.path.join(work, "OUT.pfm")], capture_output=True, text=True)
check("ImageMagick reads the PFM", identify.returncode == 0 and "64x48" in identify.stdout, identify.stderr)

# Two 8-bit channels (luminance and alpha in a DDS file made here) written back to DDS: Pillow
# and OpenImageIO read them as luminance and alpha.
la = np.stack([ref[..., 0], ref[..., 3]], -1)
header = bytearray(124)
struct.pack_into("<7I", header, 0, 124, 0x1007, h, w, w * 2, 0, 1)
struct.pack_into("<2I", header, 72, 32, 0x20001)
struct.pack_into("<5I", header, 84, 16, 0xFF, 0, 0, 0xFF00)
struct.pack_into("<I", header, 104, 0x1000)
la_in = os.path.join(work, "LA_IN.dds")
open(la_in, "wb").write(b"DDS " + bytes(header) + la.tobytes())
la_out = os.path.join(work, "LA_OUT.dds")
r = subprocess.run([kvtool, "image", "convert", la_in, la_out], capture_output=True, text=True)
check("dds luminance and alpha convert", r.returncode == 0 and " format RG8 " in r.stdout, r.stdout + r.stderr)
try:
    got = Image.open(la_out)
    check("dds luminance and alpha Pillow", got.mode == "LA" and np.array_equal(np.asarray(got), la), got.mode)
except Exception as e:
    check("dds luminance and alpha Pillow", False, str(e))
buf = oiio.ImageBuf(la_out)
px = buf.get_pixels(oiio.UINT8)
check("dds luminance and alpha OpenImageIO", px is not None and np.array_equal(px, la), buf.geterror())

# No writer: the existing file keeps its bytes and the message names the path.
bmp = os.path.join(work, "B.bmp")
open(bmp, "wb").write(b"existing bytes")
r = convert(bmp)
check("bmp refused", r.returncode != 0)
check("bmp message", "cannot determine file type of image to be written, or incompatible (%s)" % bmp in r.stdout + r.stderr,
      r.stdout + r.stderr)
check("bmp untouched", open(bmp, "rb").read() == b"existing bytes")


# ---- Files written by other programs ----------------------------------------------------

def kvtool_pixels(path):
    """The loaded image's format and its pixels, top row first, as stored: `kvtool image
    convert` to DDS keeps the format of every image loaded here and writes rows top first."""
    dump = os.path.join(work, "dump.dds")
    r = subprocess.run([kvtool, "image", "convert", path, dump], capture_output=True, text=True)
    if r.returncode != 0:
        return r.stderr.strip(), None
    fmt = r.stdout.split()[7]
    data = open(dump, "rb").read()
    height, width = struct.unpack_from("<II", data, 12)
    offset = 128 + (20 if data[84:88] == b"DX10" else 0)
    dtype, channels = {"BGRA8": (np.uint8, 4), "R8": (np.uint8, 1), "RGBA16": (np.uint16, 4), "R16": (np.uint16, 1),
                       "RGBA_FLOAT16": (np.float16, 4), "RGBA_FLOAT32": (np.float32, 4),
                       "R_FLOAT32": (np.float32, 1)}[fmt]
    px = np.frombuffer(data, dtype, width * height * channels, offset).reshape(height, width, channels)
    return fmt, (px[..., [2, 1, 0, 3]] if fmt == "BGRA8" else px)


def write_oiio(path, pixels, fmt, names=None, tile=None, **attributes):
    spec = oiio.ImageSpec(pixels.shape[1], pixels.shape[0], pixels.shape[2], fmt)
    if names:
        spec.channelnames = names
    if tile:
        spec.tile_width, spec.tile_height = tile
    spec.attribute("oiio:UnassociatedAlpha", 1)
    for key, value in attributes.items():
        spec.attribute(key.replace("__", ":"), value)
    out = oiio.ImageOutput.create(path)
    ok = out.open(path, spec) and out.write_image(np.ascontiguousarray(pixels))
    out.close()
    if not ok:
        raise RuntimeError(oiio.geterror())


def expect_read(name, path, fmt, expected, tolerance=0):
    """kvtool loads `path` as `fmt` holding `expected` (top row first, channels as stored)."""
    got_fmt, px = kvtool_pixels(path)
    if px is None or got_fmt != fmt:
        check(name, False, "loaded as %s" % got_fmt)
        return
    expected = np.asarray(expected)
    same_shape = px.shape == expected.shape
    diff = np.abs(px.astype(np.float64) - expected.astype(np.float64)).max() if same_shape else None
    check(name, same_shape and diff <= tolerance, "shape %s vs %s, max diff %s" % (px.shape, expected.shape, diff))


def unassociated_oiio(path, fmt=oiio.FLOAT):
    spec = oiio.ImageSpec()
    spec.attribute("oiio:UnassociatedAlpha", 1)
    return oiio.ImageBuf(path, 0, 0, spec).get_pixels(fmt)


th, tw = 19, 23  # odd sizes: partial tiles, strips and chroma blocks
f32 = (rng.random((th, tw, 4)) * 6 - 1).astype(np.float32)
u8 = rng.integers(0, 256, (th, tw, 4), dtype=np.uint8)
u16 = rng.integers(0, 65536, (th, tw, 4)).astype(np.uint16)
opaque8 = np.full((th, tw, 1), 255, np.uint8)
opaque16 = np.full((th, tw, 1), 65535, np.uint16)

# OpenEXR: every compression, scanlines and tiles that do not divide the picture, each file
# compared with OpenImageIO's decoding of it (the lossy ones too).
for compression in ("none", "rle", "zip", "zips", "piz", "pxr24", "b44", "b44a", "dwaa", "dwab"):
    for tile in (None, (7, 5)):
        path = os.path.join(work, "in_%s_%s.exr" % (compression, "tiled" if tile else "lines"))
        write_oiio(path, f32.astype(np.float16), oiio.HALF, tile=tile, compression=compression)
        expect_read("exr half %s %s" % (compression, tile), path, "RGBA_FLOAT16", unassociated_oiio(path))
    path = os.path.join(work, "in_%s_float.exr" % compression)
    write_oiio(path, f32, oiio.FLOAT, compression=compression)
    expect_read("exr float %s" % compression, path, "RGBA_FLOAT32", unassociated_oiio(path))

# TIFF: the compressions with strips, tiles and separate planes, for each sample layout.
layouts = (("grey8", u8[..., :1], oiio.UINT8, "R8", u8[..., :1]),
           ("grey+alpha8", u8[..., :2], oiio.UINT8, "BGRA8", np.stack([u8[..., 0]] * 3 + [u8[..., 1]], -1)),
           ("rgb8", u8[..., :3], oiio.UINT8, "BGRA8", np.concatenate([u8[..., :3], opaque8], -1)),
           ("rgba8", u8, oiio.UINT8, "BGRA8", u8),
           ("grey16", u16[..., :1], oiio.UINT16, "R16", u16[..., :1]),
           ("rgb16", u16[..., :3], oiio.UINT16, "RGBA16", np.concatenate([u16[..., :3], opaque16], -1)),
           ("grey+alpha16", u16[..., :2], oiio.UINT16, "RGBA16", np.stack([u16[..., 0]] * 3 + [u16[..., 1]], -1)),
           ("rgbafloat", f32, oiio.FLOAT, "RGBA_FLOAT32", f32))
for compression, tile, planar in (("lzw", None, "separate"), ("zip", (16, 16), "contig"), ("packbits", (16, 16), "separate")):
    for name, pixels, fmt, loaded, expected in layouts:
        path = os.path.join(work, "in_%s_%s.tif" % (name, compression))
        write_oiio(path, pixels, fmt, tile=tile, compression=compression, planarconfig=planar, tiff__RowsPerStrip=5)
        expect_read("tiff %s %s %s %s" % (name, compression, "tiled" if tile else "strips", planar), path, loaded, expected)
# TIFF orientations: the picture as it is shown, rows and columns exchanged for 5 to 8, through
# each way of decoding (8-bit RGB, 16-bit grey, a palette through libtiff's RGBA interface), as
# ImageMagick's -auto-orient and Pillow's transposes of the stored pixels give it.
shown_by = {2: Image.Transpose.FLIP_LEFT_RIGHT, 3: Image.Transpose.ROTATE_180, 4: Image.Transpose.FLIP_TOP_BOTTOM,
            5: Image.Transpose.TRANSPOSE, 6: Image.Transpose.ROTATE_270, 7: Image.Transpose.TRANSVERSE,
            8: Image.Transpose.ROTATE_90}
for orientation in range(2, 9):
    for name, source in (("rgb8", Image.fromarray(u8[..., :3], "RGB")),
                         ("grey16", Image.fromarray(u16[..., 0].astype(np.uint16), "I;16")),
                         ("palette", Image.fromarray(u8[..., :3], "RGB").quantize(7))):
        path = os.path.join(work, "in_orient%d_%s.tif" % (orientation, name))
        source.save(path, tiffinfo={274: orientation})
        shown = source.transpose(shown_by[orientation])
        if name == "rgb8":
            oriented = os.path.join(work, "in_orient%d_im.png" % orientation)
            subprocess.run(["/usr/bin/convert", path, "-auto-orient", oriented], check=True)
            check("ImageMagick orients %d as Pillow" % orientation,
                  np.array_equal(np.asarray(Image.open(oriented).convert("RGB")), np.asarray(shown)))
        if name == "grey16":
            expected, fmt = np.asarray(shown).astype(np.uint16)[..., None], "R16"
        else:
            expected, fmt = np.asarray(shown.convert("RGBA")), "BGRA8"
        expect_read("tiff orientation %d %s" % (orientation, name), path, fmt, expected)

path = os.path.join(work, "in_jpeg.tif")
Image.fromarray(u8[..., :3], "RGB").save(path, compression="jpeg")
expect_read("tiff jpeg", path, "BGRA8", np.asarray(Image.open(path).convert("RGBA")))

# PNG: interlaced, 16-bit grey with alpha and RGBA, 1- and 2-bit grey.
for name, pixels, fmt, loaded, expected in (
        ("rgba16", u16, oiio.UINT16, "RGBA16", u16),
        ("grey+alpha16", u16[..., :2], oiio.UINT16, "RGBA16", np.stack([u16[..., 0]] * 3 + [u16[..., 1]], -1))):
    path = os.path.join(work, "in_%s.png" % name)
    write_oiio(path, pixels, fmt)
    expect_read("png " + name, path, loaded, expected)
    interlaced = os.path.join(work, "in_%s_interlaced.png" % name)
    subprocess.run(["/usr/bin/convert", path, "-interlace", "PNG", interlaced], check=True)
    expect_read("png interlaced " + name, interlaced, loaded, expected)
for bits in (1, 2):
    path = os.path.join(work, "in_grey%d.png" % bits)
    levels = (1 << bits) - 1
    write_oiio(path, (u8[..., :1] % (levels + 1)) * (255 // levels), oiio.UINT8, oiio__BitsPerSample=bits)
    expect_read("png grey %d-bit" % bits, path, "R8", np.asarray(Image.open(path).convert("L"))[..., None])

# BMP from ImageMagick: pixels under bit masks in its 124-byte header (alpha as 8-8-8-8, 5-6-5,
# 1-5-5-5), as ImageMagick decodes them; its one bit of alpha, which ImageMagick gives as 128,
# is 255 when set.
Image.fromarray(u8, "RGBA").save(os.path.join(work, "in_rgba8.png"))
for subtype in ("ARGB32", "RGB565", "RGB555", "ARGB1555"):
    path = os.path.join(work, "in_%s.bmp" % subtype)
    subprocess.run(["/usr/bin/convert", os.path.join(work, "in_rgba8.png"), "-define", "bmp:subtype=" + subtype, path],
                   check=True)
    check("ImageMagick writes %s with bit masks" % subtype, struct.unpack_from("<I", open(path, "rb").read(34), 30)[0] == 3)
    decoded = os.path.join(work, "in_%s_im.png" % subtype)
    subprocess.run(["/usr/bin/convert", path, "PNG32:" + decoded], check=True)
    expected = np.asarray(Image.open(decoded).convert("RGBA")).copy()
    if subtype == "ARGB1555":
        expected[..., 3] = np.where(expected[..., 3] > 0, 255, 0)
    expect_read("bmp " + subtype, path, "BGRA8", expected)

# JPEG: progressive, 4:2:2, restart markers and progressive grey, as Pillow decodes them.
smooth = np.stack([(x[:th, :tw] * 9) % 256, (y[:th, :tw] * 7) % 256, (x[:th, :tw] + y[:th, :tw]) * 4 % 256], -1).astype(np.uint8)
for name, mode, options in (("progressive", "RGB", {"progressive": True}), ("422", "RGB", {"subsampling": 1}),
                            ("grey progressive", "L", {"progressive": True})):
    path = os.path.join(work, "in_%s.jpg" % name.replace(" ", "_"))
    Image.fromarray(smooth if mode == "RGB" else smooth[..., 0], mode).save(path, quality=90, **options)
    decoded = np.asarray(Image.open(path).convert("RGBA" if mode == "RGB" else "L"))
    expect_read("jpeg " + name, path, "BGRA8" if mode == "RGB" else "R8", decoded if mode == "RGB" else decoded[..., None])
path = os.path.join(work, "in_restart.jpg")
subprocess.run(["/usr/bin/convert", os.path.join(work, "in_progressive.jpg"), "-define", "jpeg:restart-interval=1", path],
               check=True)
expect_read("jpeg restart markers", path, "BGRA8", np.asarray(Image.open(path).convert("RGBA")))

# PSD from ImageMagick: raw, run-length and ZIP channels at 8 and 16 bits (merged image).
Image.fromarray(smooth, "RGB").save(os.path.join(work, "in_smooth.png"))
for depth in (8, 16):
    for compression in ("None", "RLE", "Zip"):
        path = os.path.join(work, "in_%d_%s.psd" % (depth, compression))
        subprocess.run(["/usr/bin/convert", os.path.join(work, "in_smooth.png"), "-depth", str(depth), "-compress",
                        compression, path], check=True)
        wide = smooth.astype(np.uint16) * 257 if depth == 16 else smooth
        opaque = opaque16 if depth == 16 else opaque8
        expect_read("psd %d-bit %s" % (depth, compression), path, "RGBA16" if depth == 16 else "BGRA8",
                    np.concatenate([wide, opaque], -1))

print("%d passed, %d failed" % (passed, failed))
sys.exit(1 if failed else 0)
