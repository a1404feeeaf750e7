#!/usr/bin/python3
# Makes the small image files the reader table test loads, with Debian's tools: Pillow,
# ImageMagick, OpenImageIO's oiiotool, libtiff's tiffcp and OpenEXR's exrmultipart; the
# layouts those tools cannot produce (top-down BMP, ATI1/ATI2 and DX10 DDS, cube maps, Radiance
# and PFM variants) are written here byte by byte.
#
# Run from anywhere with Debian's Python: /usr/bin/python3 tests/data/imagefile/make_fixtures.py
# [GROUP...]; without groups every file is made again (the OpenEXR and PNG writers stamp the
# time, so only the groups that changed need making). Groups: the names in GROUPS below.
#
# Files named ref_* are other decoders' readings of a fixture (Pillow, OpenImageIO, OpenEXR's
# RGBA interface), saved for the test to compare with. Where the reference is the test's own
# picture, the script checks that the outside decoder reads the fixture as that picture.
#
# Every picture is 12 x 8 (DDS block pictures 8 x 8) and described top-down: (x, y) with y = 0
# the top row. The reader test computes the same values (see test_readers.cpp).
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 12, 8


def out(name):
    return os.path.join(HERE, name)


def check(condition, what):
    if not condition:
        raise SystemExit("make_fixtures: " + what)


def run(*args):
    if args[0] == "oiiotool":
        args = (args[0], "--nosoftwareattrib") + args[1:]
    subprocess.run(list(args), check=True, stdout=subprocess.DEVNULL)


def ref_rgb(x, y):
    corners = {(0, 0): (255, 0, 0), (W - 1, 0): (0, 255, 0), (0, H - 1): (0, 0, 255), (W - 1, H - 1): (255, 255, 255)}
    return corners.get((x, y), (20 * x, 30 * y, 100))


def ref_alpha(x, y):
    return 255 - 8 * (x + y)


def ref_grey(x, y):
    return 16 * x + 8 * y + 10


def grey4(x, y):
    return 17 * ((x + y) % 16)


def rgb_array():
    return np.array([[ref_rgb(x, y) for x in range(W)] for y in range(H)], dtype=np.uint8)


def rgba_array():
    return np.array([[ref_rgb(x, y) + (ref_alpha(x, y),) for x in range(W)] for y in range(H)], dtype=np.uint8)


def grey_array():
    return np.array([[ref_grey(x, y) for x in range(W)] for y in range(H)], dtype=np.uint8)


def palette_image(rgba):
    """A P-mode image holding exactly the given colours (no quantisation)."""
    colours = []
    index = np.zeros((H, W), dtype=np.uint8)
    for y in range(H):
        for x in range(W):
            c = tuple(int(v) for v in rgba[y, x])
            if c not in colours:
                colours.append(c)
            index[y, x] = colours.index(c)
    im = Image.fromarray(index, "P")
    im.putpalette([v for c in colours for v in c[:3]])
    return im, colours


def bmp_fixtures(tmp):
    palette_image(np.dstack([rgb_array(), np.full((H, W), 255, np.uint8)]))[0].save(out("bmp8.bmp"))
    Image.fromarray(rgb_array(), "RGB").save(out("bmp24.bmp"))
    Image.fromarray(rgba_array(), "RGBA").save(out("bmp32.bmp"))
    # 16-bit 5-5-5 without colour masks (compression 0), written here: ImageMagick writes
    # 16-bit files with masks.
    row = (W * 2 + 3) // 4 * 4
    pixels = b""
    for y in range(H - 1, -1, -1):
        r = b"".join(struct.pack("<H", (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3)
                     for c in (ref_rgb(x, y) for x in range(W)))
        pixels += r + bytes(row - len(r))
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 16, 0, len(pixels), 2835, 2835, 0, 0)
    open(out("bmp16.bmp"), "wb").write(b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54) + info + pixels)
    # Top-down: the 24-bit file with its rows reversed and its height negated.
    data = bytearray(open(out("bmp24.bmp"), "rb").read())
    offset = struct.unpack_from("<I", data, 10)[0]
    row = (W * 3 + 3) // 4 * 4
    rows = [data[offset + i * row: offset + (i + 1) * row] for i in range(H)]
    data[offset:offset + row * H] = b"".join(reversed(rows))
    struct.pack_into("<i", data, 22, -H)
    open(out("bmptopdown.bmp"), "wb").write(data)


def bmp_layout_fixtures():
    # The pixel data offset written as the end of the info header, as if there were no palette
    # (as in Pillow's mmap_error.bmp): Pillow reads the pixels after the palette.
    data = bytearray(open(out("bmp8.bmp"), "rb").read())
    struct.pack_into("<I", data, 10, 14 + 40)
    open(out("bmp_palette_offset.bmp"), "wb").write(data)
    check((np.asarray(Image.open(out("bmp_palette_offset.bmp")).convert("RGB")) == rgb_array()).all(),
          "Pillow reads bmp_palette_offset.bmp as the picture")
    # Three rows of eight: Pillow refuses it as truncated.
    data = open(out("bmp24.bmp"), "rb").read()
    open(out("bmp_truncated.bmp"), "wb").write(data[:54 + 3 * 36])
    try:
        Image.open(out("bmp_truncated.bmp")).load()
        check(False, "Pillow refuses bmp_truncated.bmp")
    except OSError:
        pass


def tga_fixtures():
    rgb = Image.fromarray(rgb_array(), "RGB")
    rgba = Image.fromarray(rgba_array(), "RGBA")
    rgb.save(out("tga_plain_bottom.tga"))
    rgba.save(out("tga_plain_top.tga"), orientation=1)
    rgb.save(out("tga_rle_bottom.tga"), compression="tga_rle")
    rgba.save(out("tga_rle_top.tga"), compression="tga_rle", orientation=1)
    palette_image(np.dstack([rgb_array(), np.full((H, W), 255, np.uint8)]))[0].save(out("tga_cmap.tga"))
    Image.fromarray(grey_array(), "L").save(out("tga_grey_rle.tga"), compression="tga_rle")
    data = open(out("tga_plain_bottom.tga"), "rb").read()
    open(out("tga_truncated.tga"), "wb").write(data[:18 + W * 3 * 3])
    # Grey with alpha: 16 bits per pixel in image types 3 and 11.
    alpha = np.array([[ref_alpha(x, y) for x in range(W)] for y in range(H)], dtype=np.uint8)
    grey_alpha = Image.fromarray(np.dstack([grey_array(), alpha]), "LA")
    grey_alpha.save(out("tga_grey_alpha.tga"))
    grey_alpha.save(out("tga_grey_alpha_rle.tga"), compression="tga_rle")
    # Rows stored from the right (descriptor bit 4): ImageMagick keeps the pixel order and sets
    # the bit, so the mirrored picture goes in and Pillow and OpenImageIO read the reference.
    mirrored = os.path.join(HERE, "mirrored.png")
    rgb.transpose(Image.FLIP_LEFT_RIGHT).save(mirrored)
    run("/usr/bin/convert", mirrored, "-orient", "TopRight", out("tga_right_to_left.tga"))
    os.remove(mirrored)


# ---- DDS -------------------------------------------------------------------------------

def dds_header(width, height, mips, pf_flags, fourcc=b"\0\0\0\0", bits=0, masks=(0, 0, 0, 0), caps2=0):
    h = bytearray(128)
    h[0:4] = b"DDS "
    struct.pack_into("<7I", h, 4, 124, 0x1007 | (0x20000 if mips > 1 else 0), height, width, 0, 0, mips)
    struct.pack_into("<2I4sI4I", h, 76, 32, pf_flags, fourcc, bits, *masks)
    struct.pack_into("<2I", h, 108, 0x1000 | (0x400008 if mips > 1 else 0), caps2)
    return bytes(h)


def dx10(dxgi):
    return struct.pack("<5I", dxgi, 3, 0, 1, 0)


def bc4_block(values):
    """One BC4 block of 16 values (rows top first): endpoints max and min, nearest indices."""
    hi, lo = max(values), min(values)
    if hi == lo:
        return bytes([hi, lo]) + bytes(6)
    palette = [hi, lo] + [((7 - i) * hi + i * lo) / 7 for i in range(1, 7)]
    bits = 0
    for t, v in enumerate(values):
        best = min(range(8), key=lambda i: abs(palette[i] - v))
        bits |= best << (3 * t)
    return bytes([hi, lo]) + bits.to_bytes(6, "little")


def bc_blocks(channel, width, height):
    blocks = b""
    for by in range(0, height, 4):
        for bx in range(0, width, 4):
            blocks += bc4_block([channel(bx + i, by + j) for j in range(4) for i in range(4)])
    return blocks


def bc4_red(x, y):
    return 255 - 30 * y


def bc5_green(x, y):
    return 50 + 20 * x


def quadrant(x, y):
    """The DXT test picture: 8 x 8, four flat quadrants with their own alpha."""
    q = (1 if x >= 4 else 0) + (2 if y >= 4 else 0)
    return [(255, 0, 0, 255), (0, 255, 0, 136), (0, 0, 255, 68), (255, 255, 255, 0)][q]


def dds_fixtures(tmp):
    quad = Image.fromarray(np.array([[quadrant(x, y) for x in range(8)] for y in range(8)], np.uint8), "RGBA")
    quad.save(os.path.join(tmp, "quad.png"))
    quad.convert("RGB").save(os.path.join(tmp, "quad_opaque.png"))
    run("/usr/bin/convert", os.path.join(tmp, "quad_opaque.png"), "-define", "dds:compression=dxt1", "-define",
        "dds:mipmaps=0", out("dds_dxt1.dds"))
    run("/usr/bin/convert", os.path.join(tmp, "quad.png"), "-define", "dds:compression=dxt5", "-define",
        "dds:mipmaps=0", out("dds_dxt5.dds"))
    # DXT3 (ImageMagick writes DXT5 when asked for it): flat blocks, 4-bit alpha per texel.
    blocks = b""
    for by in range(0, 8, 4):
        for bx in range(0, 8, 4):
            r, g, b, a = quadrant(bx, by)
            colour = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
            blocks += bytes([(a >> 4) * 17]) * 8 + struct.pack("<HHI", colour, colour, 0)
    open(out("dds_dxt3.dds"), "wb").write(dds_header(8, 8, 1, 0x4, b"DXT3") + blocks)
    # ATI1 / ATI2 (BC4 / BC5), four-character codes of the old header.
    open(out("dds_ati1.dds"), "wb").write(dds_header(8, 8, 1, 0x4, b"ATI1") + bc_blocks(bc4_red, 8, 8))
    red = [bc_blocks(bc4_red, 8, 8)[i:i + 8] for i in range(0, 32, 8)]
    green = [bc_blocks(bc5_green, 8, 8)[i:i + 8] for i in range(0, 32, 8)]
    open(out("dds_ati2.dds"), "wb").write(dds_header(8, 8, 1, 0x4, b"ATI2") + b"".join(r + g for r, g in zip(red, green)))
    # DX10 headers: BGRA8 (DXGI 87) of the reference picture and RGBA_FLOAT16 (DXGI 10).
    rows = [bytes(v for x in range(W) for v in (ref_rgb(x, y)[2], ref_rgb(x, y)[1], ref_rgb(x, y)[0], ref_alpha(x, y)))
            for y in range(H)]
    open(out("dds_dx10_bgra.dds"), "wb").write(dds_header(W, H, 1, 0x4, b"DX10") + dx10(87) + b"".join(rows))
    half = np.array([[[c / 255 * 2 for c in ref_rgb(x, y)] + [1.0] for x in range(W)] for y in range(H)], np.float16)
    open(out("dds_dx10_half.dds"), "wb").write(dds_header(W, H, 1, 0x4, b"DX10") + dx10(10) + half.tobytes())
    # A cube map with three mips: each face and level flat, value 30 x face + 40 x mip in blue
    # and green = 255, red = the row (top first) of the level, so orientation shows.
    data = b""
    for face in range(6):
        for mip in range(3):
            size = 4 >> mip
            for y in range(size):
                data += bytes((30 * face + 40 * mip, 255, 10 * y, 255)) * size
    open(out("dds_cube_mips.dds"), "wb").write(
        dds_header(4, 4, 3, 0x41, b"\0\0\0\0", 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0xFE00) + data)
    # Refusals.
    good = open(out("dds_ati1.dds"), "rb").read()
    open(out("dds_badmagic.dds"), "wb").write(b"DDX " + good[4:])
    open(out("dds_unsupported.dds"), "wb").write(dds_header(8, 8, 1, 0x4, b"XYZW") + bytes(64))


def dds_srgb_fixtures():
    # DX10 header with R8G8B8A8_UNORM_SRGB (DXGI 29) of the reference picture; Pillow reads it.
    rows = [bytes(v for x in range(W) for v in ref_rgb(x, y) + (ref_alpha(x, y),)) for y in range(H)]
    open(out("dds_dx10_rgba_srgb.dds"), "wb").write(dds_header(W, H, 1, 0x4, b"DX10") + dx10(29) + b"".join(rows))
    check((np.asarray(Image.open(out("dds_dx10_rgba_srgb.dds")).convert("RGBA")) == rgba_array()).all(),
          "Pillow reads dds_dx10_rgba_srgb.dds as the picture")


def dds_partial_fixtures(tmp):
    # Block pictures whose height is no multiple of 4: the last block row is partly used. DXT1
    # and DXT5 of a 5 x 7 picture by ImageMagick, with Pillow's readings as references; ATI2
    # 5 x 7 and ATI1 8 x 12 with three mips (12, 6, 3 rows), written here. Block rows cover the
    # picture from its top row.
    pixels = np.array([[(36 * y, 255 - 36 * y, 60 * x, 255 - 20 * x) for x in range(5)] for y in range(7)], np.uint8)
    Image.fromarray(pixels, "RGBA").save(os.path.join(tmp, "partial.png"))
    Image.fromarray(pixels[..., :3], "RGB").save(os.path.join(tmp, "partial_opaque.png"))
    for name, source, compression in (("dds_dxt1_5x7", "partial_opaque.png", "dxt1"),
                                      ("dds_dxt5_5x7", "partial.png", "dxt5")):
        run("/usr/bin/convert", os.path.join(tmp, source), "-define", "dds:compression=" + compression, "-define",
            "dds:mipmaps=0", out(name + ".dds"))
        Image.open(out(name + ".dds")).convert("RGBA").save(out("ref_" + name + ".png"))
    red = [bc_blocks(bc4_red, 5, 7)[i:i + 8] for i in range(0, 32, 8)]
    green = [bc_blocks(bc5_green, 5, 7)[i:i + 8] for i in range(0, 32, 8)]
    open(out("dds_ati2_5x7.dds"), "wb").write(dds_header(5, 7, 1, 0x4, b"ATI2") +
                                              b"".join(r + g for r, g in zip(red, green)))
    levels = b"".join(bc_blocks(lambda x, y, m=mip: 250 - 20 * y + 2 * m, 8 >> mip, 12 >> mip) for mip in range(3))
    open(out("dds_ati1_8x12_mips.dds"), "wb").write(dds_header(8, 12, 3, 0x4, b"ATI1") + levels)


# ---- PNG ---------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(width, height, depth, colour_type, raw):
    ihdr = struct.pack(">2I5B", width, height, depth, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw)) +
            png_chunk(b"IEND", b""))


def png_fixtures(tmp):
    im, colours = palette_image(rgba_array())
    im.info["transparency"] = bytes(c[3] for c in colours)
    im.save(out("png_palette_trns.png"), transparency=bytes(c[3] for c in colours))
    Image.fromarray(grey_array(), "L").save(os.path.join(tmp, "grey.png"))
    grey4_array = np.array([[grey4(x, y) for x in range(W)] for y in range(H)], np.uint8)
    Image.fromarray(grey4_array, "L").save(os.path.join(tmp, "grey4.png"))
    # Grey with a transparency chunk: one channel has no room for it.
    Image.fromarray(grey_array(), "L").save(out("png_grey_trns.png"), transparency=int(grey_array()[0, 0]))
    # 4-bit grey, written here: two pixels a byte, each row after a filter byte of 0.
    raw = b""
    for y in range(H):
        row = [grey4(x, y) // 17 for x in range(W)]
        raw += b"\0" + bytes(row[i] << 4 | row[i + 1] for i in range(0, W, 2))
    open(out("png_grey4.png"), "wb").write(png_file(W, H, 4, 0, raw))
    Image.fromarray(rgb_array(), "RGB").save(os.path.join(tmp, "rgb.png"))
    run("/usr/bin/convert", os.path.join(tmp, "rgb.png"), "-depth", "16", "-define", "png:color-type=2",
        "PNG48:" + out("png_rgb16.png"))
    data = bytearray(open(out("png_grey4.png"), "rb").read())
    idat = data.find(b"IDAT")
    data[idat + 6] ^= 0x55  # a damaged byte in the compressed data: its checksum fails
    open(out("png_damaged.png"), "wb").write(data)


def grey1_trns(x, y):
    return 255 * ((x + y) % 2)


def grey16(x, y):
    return 5000 * x + 611 * y + 1


def png_grey_transparency_fixtures():
    # Grey files with a transparency chunk: 1-bit (black transparent) and 16-bit (the value at
    # (5, 3) transparent), written by Pillow. Pillow (1 bit) and OpenImageIO (16 bits, alpha
    # not premultiplied) read alpha 0 exactly where the grey value is the chunk's.
    grey1 = np.array([[grey1_trns(x, y) for x in range(W)] for y in range(H)], np.uint8)
    Image.fromarray(grey1, "L").convert("1").save(out("png_grey1_trns.png"), transparency=0)
    rgba = np.asarray(Image.open(out("png_grey1_trns.png")).convert("RGBA"))
    check((rgba[..., 0] == grey1).all() and (rgba[..., 3] == grey1).all(), "Pillow reads png_grey1_trns.png")
    values = np.array([[grey16(x, y) for x in range(W)] for y in range(H)], np.int32)
    Image.fromarray(values, "I").save(out("png_grey16_trns.png"), transparency=grey16(5, 3))
    import OpenImageIO as oiio
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    pixels = oiio.ImageBuf(out("png_grey16_trns.png"), 0, 0, config).get_pixels(oiio.UINT16)
    alpha = np.where(values == grey16(5, 3), 0, 65535)
    check((pixels[..., 0] == values).all() and (pixels[..., 1] == alpha).all(), "OpenImageIO reads png_grey16_trns.png")


# ---- TIFF --------------------------------------------------------------------------------

def tiff_fixtures(tmp):
    rgb = os.path.join(tmp, "rgb.png")
    # 8-bit RGB with unassociated alpha in separate planes (read as stored, not premultiplied),
    # and 16-bit CMYK (refused).
    rgba8 = os.path.join(tmp, "rgba8.tif")
    Image.fromarray(rgba_array(), "RGBA").save(rgba8)
    run("tiffcp", "-p", "separate", rgba8, out("tiff_rgba8_planar.tif"))
    run("/usr/bin/convert", rgb, "-depth", "16", "-colorspace", "CMYK", "-compress", "none", out("tiff_cmyk16.tif"))
    rgb16 = os.path.join(tmp, "rgb16.tif")
    run("/usr/bin/convert", rgb, "-depth", "16", "-compress", "none", rgb16)
    run("tiffcp", "-c", "lzw", "-t", "-w", "16", "-l", "16", rgb16, out("tiff_tiled16.tif"))
    run("/usr/bin/convert", rgb, "-depth", "16", "-interlace", "plane", "-compress", "none", out("tiff_planar16.tif"))
    run("/usr/bin/convert", rgb, "-depth", "16", "-interlace", "plane", "-define", "tiff:tile-geometry=16x16",
        "-compress", "zip", out("tiff_tiled_planar16.tif"))
    run("/usr/bin/convert", rgb, "-define", "quantum:format=floating-point", "-depth", "16", "-compress", "zip",
        out("tiff_half.tif"))
    run("/usr/bin/convert", rgb, "-define", "quantum:format=floating-point", "-depth", "32", out("tiff_float.tif"))
    run("/usr/bin/convert", rgb, "-depth", "8", "-compress", "lzw", out("tiff_rgb8.tif"))
    run("/usr/bin/convert", rgb, "-depth", "12", "-compress", "none", out("tiff_12bit.tif"))


def tiff_alpha_fixtures(tmp):
    # RGBA with associated alpha, written by ImageMagick (colour stored premultiplied), at 8 and
    # 16 bits. References: Pillow's reading of the 8-bit file (colour divided by alpha) and
    # OpenImageIO's of the 16-bit one, divided by alpha (--unpremult).
    rgba = os.path.join(tmp, "rgba.png")
    Image.fromarray(rgba_array(), "RGBA").save(rgba)
    run("/usr/bin/convert", rgba, "-define", "tiff:alpha=associated", "-compress", "none", out("tiff_assoc_alpha8.tif"))
    run("/usr/bin/convert", rgba, "-depth", "16", "-define", "tiff:alpha=associated", "-compress", "none",
        out("tiff_assoc_alpha16.tif"))
    Image.open(out("tiff_assoc_alpha8.tif")).convert("RGBA").save(out("ref_tiff_assoc_alpha8.png"))
    run("oiiotool", out("tiff_assoc_alpha16.tif"), "--unpremult", "-d", "uint16", "-o", out("ref_tiff_assoc_alpha16.png"))


# ---- OpenEXR -----------------------------------------------------------------------------

def exr_fixtures(tmp):
    rgb = os.path.join(tmp, "rgb.png")
    rgba = os.path.join(tmp, "rgba.png")
    Image.fromarray(rgba_array(), "RGBA").save(rgba)
    run("oiiotool", rgb, "-d", "half", "-o", out("exr_half.exr"))
    run("oiiotool", rgba, "--unpremult", "-d", "float", "--compression", "zip", "-o", out("exr_float_alpha.exr"))
    run("oiiotool", rgb, "-d", "uint32", "-o", out("exr_uint.exr"))
    run("oiiotool", rgb, "-d", "half", "--tile", "8", "8", "-o", out("exr_tiled.exr"))
    run("oiiotool", os.path.join(tmp, "grey.png"), "-d", "half", "-o", out("exr_lum.exr"))  # one channel, "Y"
    run("oiiotool", rgb, "-d", "half", "--attrib", "openexr:lineOrder", "decreasingY", "-o", out("exr_decreasing.exr"))
    run("exrmultipart", "-combine", "-i", out("exr_half.exr"), out("exr_uint.exr"), "-o", out("exr_multipart.exr"))


def exr_layer_fixtures():
    # Channels inside layers, as renderers name their passes ("ViewLayer.Combined.R", Blender's
    # multilayer files): a layer's RGBA beside a depth channel, Blender's passes of which
    # "Combined" is the picture although "AO" comes first in name order, two layers without a
    # "Combined" of which the first in name order ("Albedo", three channels) is the picture, and
    # half R, G, B outside any layer (the picture) after a float layer "AO" in name order.
    import OpenImageIO as oiio
    rgba = rgba_array().astype(np.float32) / 255
    depth = np.full((H, W, 1), 7.5, np.float32)
    other = np.full((H, W, 4), 0.25, np.float32)
    for name, names, pixels in (
            ("exr_layer_rgba.exr", ("ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B",
                                    "ViewLayer.Combined.A", "ViewLayer.Depth.Z"), np.concatenate([rgba, depth], 2)),
            ("exr_layers_combined.exr", ("ViewLayer.AO.R", "ViewLayer.AO.G", "ViewLayer.AO.B",
                                         "ViewLayer.Combined.R", "ViewLayer.Combined.G", "ViewLayer.Combined.B",
                                         "ViewLayer.Combined.A", "ViewLayer.Depth.Z"),
             np.concatenate([other[..., :3], rgba, depth], 2)),
            ("exr_layers_first.exr", ("Albedo.R", "Albedo.G", "Albedo.B", "Diffuse.R", "Diffuse.G", "Diffuse.B",
                                      "Diffuse.A"), np.concatenate([rgba[..., :3], other], 2))):
        spec = oiio.ImageSpec(W, H, len(names), "half")
        spec.channelnames = names
        output = oiio.ImageOutput.create(out(name))
        check(output.open(out(name), spec) and output.write_image(np.ascontiguousarray(pixels)), "OpenImageIO writes " + name)
        output.close()
        check(oiio.ImageBuf(out(name)).spec().channelnames == names, name + " keeps its channel names")
    name = "exr_layer_default.exr"
    spec = oiio.ImageSpec(W, H, 6, "half")
    spec.channelnames = ("R", "G", "B", "AO.R", "AO.G", "AO.B")
    spec.channelformats = ("half",) * 3 + ("float",) * 3
    output = oiio.ImageOutput.create(out(name))
    check(output.open(out(name), spec) and output.write_image(np.ascontiguousarray(np.concatenate([rgba[..., :3], other[..., :3]], 2))),
          "OpenImageIO writes " + name)
    output.close()


def exr_mixed_fixtures():
    # Channels of both float types in one picture, as compositors write them: half colour with
    # float alpha, and float colour with half alpha (alpha comes first in name order).
    import OpenImageIO as oiio
    rgba = np.ascontiguousarray(rgba_array().astype(np.float32) / 255)
    for name, formats in (("exr_mixed_float_alpha.exr", ("half",) * 3 + ("float",)),
                          ("exr_mixed_half_alpha.exr", ("float",) * 3 + ("half",))):
        spec = oiio.ImageSpec(W, H, 4, "float")
        spec.channelformats = formats
        output = oiio.ImageOutput.create(out(name))
        check(output.open(out(name), spec) and output.write_image(rgba), "OpenImageIO writes " + name)
        output.close()


# Writes a luminance-chroma file with OpenEXR's RGBA interface (Y, RY and BY, chroma
# subsampled 2 x 2, and A) from RGBA floats on standard input, top row first, and the same
# file as that interface reads it back, as a plain RGBA half file.
EXR_YCA_WRITER = r"""
#include <ImfRgbaFile.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
int main(int argc, char** argv) {
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  std::vector<Imf::Rgba> pixels(size_t(w) * h);
  for (Imf::Rgba& p : pixels) {
    float v[4];
    if (std::fread(v, 4, 4, stdin) != 4) return 1;
    p = Imf::Rgba(v[0], v[1], v[2], v[3]);
  }
  {
    Imf::RgbaOutputFile yca(argv[1], w, h, Imf::WRITE_YCA);
    yca.setFrameBuffer(pixels.data(), 1, w);
    yca.writePixels(h);
  }
  Imf::RgbaInputFile in(argv[1]);
  std::vector<Imf::Rgba> decoded(size_t(w) * h);
  in.setFrameBuffer(decoded.data(), 1, w);
  in.readPixels(0, h - 1);
  Imf::RgbaOutputFile rgba(argv[2], w, h, Imf::WRITE_RGBA);
  rgba.setFrameBuffer(decoded.data(), 1, w);
  rgba.writePixels(h);
  return 0;
}
"""


def yca_value(x, y):
    return [0.2 + 0.05 * x, 0.1 + 0.08 * y, 0.6 - 0.03 * x, 1 - 0.05 * (x + y)]


def exr_luminance_fixtures(tmp):
    # Luminance with alpha, float, written by OpenImageIO (channels "Y" and "A", stored as given).
    import OpenImageIO as oiio
    grey_alpha = np.array([[[ref_grey(x, y) / 255, ref_alpha(x, y) / 255] for x in range(W)] for y in range(H)],
                          np.float32)
    spec = oiio.ImageSpec(W, H, 2, "float")
    spec.channelnames = ("Y", "A")
    spec.alpha_channel = 1
    output = oiio.ImageOutput.create(out("exr_lum_alpha.exr"))
    check(output.open(out("exr_lum_alpha.exr"), spec) and output.write_image(grey_alpha), "OpenImageIO writes YA")
    output.close()
    # Luminance-chroma with alpha, from OpenEXR's RGBA interface, and its reading of the file.
    source = os.path.join(tmp, "exr_yca.cpp")
    program = os.path.join(tmp, "exr_yca")
    open(source, "w").write(EXR_YCA_WRITER)
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "OpenEXR"], check=True, capture_output=True,
                           text=True).stdout.split()
    subprocess.run(["c++", "-std=c++17", source, "-o", program] + flags, check=True)
    values = np.array([[yca_value(x, y) for x in range(W)] for y in range(H)], np.float32)
    subprocess.run([program, out("exr_yca.exr"), out("ref_exr_yca.exr"), str(W), str(H)], input=values.tobytes(),
                   check=True)


# ---- Radiance HDR and PFM ----------------------------------------------------------------

def hdr_value(x, y):
    return [c / 255 * 4 for c in ref_rgb(x, y)]


def rgbe(rgb):
    """Radiance's float-to-RGBE: the mantissa bytes are value x 256 / 2^e, truncated."""
    m = max(rgb)
    if m < 1e-32:
        return bytes(4)
    f, e = math.frexp(m)
    scale = f * 256 / m
    return bytes([int(c * scale) for c in rgb] + [e + 128])


def rle_component(values):
    """New-style runs of one component: a run of 3 or more equal bytes is a run, the rest
    literal."""
    out_bytes = b""
    i = 0
    while i < len(values):
        j = i
        while j < len(values) and values[j] == values[i] and j - i < 127:
            j += 1
        if j - i >= 3:
            out_bytes += bytes([128 + j - i, values[i]])
            i = j
            continue
        k = i
        while k < len(values) and k - i < 128 and not (k + 2 < len(values) and values[k] == values[k + 1] == values[k + 2]):
            k += 1
        k = max(k, i + 1)
        out_bytes += bytes([k - i]) + bytes(values[i:k])
        i = k
    return out_bytes


def hdr_file(name, rle, top_first, extra_header=b"", value=hdr_value, xyz=False):
    header = b"#?RADIANCE\n# made for the reader tests\n" + extra_header
    header += b"FORMAT=32-bit_rle_xyze\n" if xyz else b"FORMAT=32-bit_rle_rgbe\n"
    header += b"\n" + (b"-Y %d +X %d\n" % (H, W) if top_first else b"+Y %d +X %d\n" % (H, W))
    rows = range(H) if top_first else range(H - 1, -1, -1)
    data = b""
    for y in rows:
        pixels = [rgbe(value(x, y)) for x in range(W)]
        if rle:
            data += bytes([2, 2, W >> 8, W & 255])
            for c in range(4):
                data += rle_component([p[c] for p in pixels])
        else:
            data += b"".join(pixels)
    open(out(name), "wb").write(header + data)


def hdr_fixtures(tmp):
    hdr_file("hdr_flat_top.hdr", False, True)
    hdr_file("hdr_flat_bottom.hdr", False, False)
    hdr_file("hdr_rle_top.hdr", True, True)
    hdr_file("hdr_rle_bottom.hdr", True, False)
    # Stored values carry an exposure of 2: the picture itself is half of what is stored.
    hdr_file("hdr_exposure.hdr", True, True, b"EXPOSURE=2\n", lambda x, y: [v * 2 for v in hdr_value(x, y)])
    hdr_file("hdr_xyze.hdr", False, True, b"", lambda x, y: [1.0, 1.0, 1.0], True)
    run("oiiotool", os.path.join(tmp, "rgb.png"), "-o", out("hdr_oiio.hdr"))
    # Damaged: the first run of the first scanline claims more bytes than the width.
    data = bytearray(open(out("hdr_rle_top.hdr"), "rb").read())
    start = data.find(bytes([2, 2, 0, W]))
    data[start + 4] = 128 + 100
    open(out("hdr_damaged.hdr"), "wb").write(data)


def pfm_fixtures():
    rows = [[hdr_value(x, y) for x in range(W)] for y in range(H - 1, -1, -1)]  # bottom row first
    rgb = np.array(rows, np.float32)
    open(out("pfm_le.pfm"), "wb").write(b"PF\n%d %d\n-1.0\n" % (W, H) + rgb.astype("<f4").tobytes())
    open(out("pfm_be.pfm"), "wb").write(b"PF\n%d %d\n1.0\n" % (W, H) + rgb.astype(">f4").tobytes())
    grey = np.array([[ref_grey(x, y) / 255 for x in range(W)] for y in range(H - 1, -1, -1)], np.float32)
    open(out("pfm_grey_scaled.pfm"), "wb").write(b"Pf\n%d %d\n-2.0\n" % (W, H) + grey.astype("<f4").tobytes())


# ---- JPEG --------------------------------------------------------------------------------

def jpeg_fixtures(tmp):
    run("/usr/bin/convert", os.path.join(tmp, "rgb.png"), "-quality", "95", "-sampling-factor", "1x1", out("jpg_rgb.jpg"))
    run("/usr/bin/convert", os.path.join(tmp, "grey.png"), "-quality", "95", out("jpg_grey.jpg"))
    run("/usr/bin/convert", os.path.join(tmp, "rgb.png"), "-colorspace", "CMYK", out("jpg_cmyk.jpg"))


GROUPS = {
    "bmp": lambda tmp: bmp_fixtures(tmp),
    "bmp_layout": lambda tmp: bmp_layout_fixtures(),
    "tga": lambda tmp: tga_fixtures(),
    "dds": lambda tmp: dds_fixtures(tmp),
    "dds_srgb": lambda tmp: dds_srgb_fixtures(),
    "dds_partial": lambda tmp: dds_partial_fixtures(tmp),
    "png": lambda tmp: png_fixtures(tmp),
    "png_grey_transparency": lambda tmp: png_grey_transparency_fixtures(),
    "tiff": lambda tmp: tiff_fixtures(tmp),
    "tiff_alpha": lambda tmp: tiff_alpha_fixtures(tmp),
    "exr": lambda tmp: exr_fixtures(tmp),
    "exr_luminance": lambda tmp: exr_luminance_fixtures(tmp),
    "exr_layers": lambda tmp: exr_layer_fixtures(),
    "exr_mixed": lambda tmp: exr_mixed_fixtures(),
    "hdr": lambda tmp: hdr_fixtures(tmp),
    "pfm": lambda tmp: pfm_fixtures(),
    "jpeg": lambda tmp: jpeg_fixtures(tmp),
}


def main():
    groups = sys.argv[1:] or list(GROUPS)
    unknown = [g for g in groups if g not in GROUPS]
    check(not unknown, "unknown groups: " + " ".join(unknown))
    with tempfile.TemporaryDirectory() as tmp:
        # Every group may use the plain pictures as PNG files.
        Image.fromarray(rgb_array(), "RGB").save(os.path.join(tmp, "rgb.png"))
        Image.fromarray(grey_array(), "L").save(os.path.join(tmp, "grey.png"))
        for group in groups:
            GROUPS[group](tmp)


if __name__ == "__main__":
    main()
