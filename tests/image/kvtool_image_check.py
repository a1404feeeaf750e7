#!/usr/bin/env python3
"""Runs the `kvtool image` operation verbs on real files and checks them independently.

- mips: level 1 of a photograph equals a numpy 2x2 box average (linear path) and the average
  of the decoded sRGB values (sRGB path);
- pano2cube / cross2cube: face centres of a six-region panorama, face sizes, refusals;
- compare: mse, rmse and psnr equal numpy's computation of the premultiplied definition;
- flip: a BC1 DDS has its block rows swapped and index rows reversed byte for byte; BC7 is
  refused;
- convert: a grey half-float TIFF (tifffile) saved as EXR and PSD reads back grey in
  OpenImageIO, with the TIFF's values.
Usage: kvtool_image_check.py KVTOOL
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([KVTOOL, "image"] + [str(a) for a in args], capture_output=True, text=True)


def last_number(done):
    return float(done.stdout.strip().splitlines()[-1])


def expect(condition, message):
    if not condition:
        failures.append(message)


def srgb_to_linear(c):
    return np.where(c <= 0.04045, c * 0.07739938, ((c + 0.055) / 1.055) ** 2.4)


def linear_to_srgb(c):
    return np.where(c <= 0.0031308, c * 12.92, 1.055 * np.power(np.maximum(c, 0), 1 / 2.4) - 0.055)


def read_dds(path):
    """Header fields and raw data of an uncompressed or block DDS (DX10 header understood)."""
    data = open(path, "rb").read()
    assert data[:4] == b"DDS ", path
    height, width = struct.unpack_from("<II", data, 12)
    fourcc = data[84:88]
    offset = 128 + (20 if fourcc == b"DX10" else 0)
    return width, height, fourcc, data[offset:]


def write_dds_blocks(path, width, height, fourcc, dxgi, blocks):
    """A 2D DDS of block-compressed data; fourcc 'DX10' writes the extended header."""
    header = bytearray(128)
    header[0:4] = b"DDS "
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000
    struct.pack_into("<IIIIIII", header, 4, 124, flags, height, width, len(blocks), 0, 1)
    struct.pack_into("<II4s", header, 76, 32, 0x4, fourcc)
    struct.pack_into("<I", header, 108, 0x1000)
    extra = struct.pack("<IIIII", dxgi, 3, 0, 1, 0) if fourcc == b"DX10" else b""
    open(path, "wb").write(bytes(header) + extra + blocks)


def check_mips(folder):
    photo = os.path.join(folder, "rose.png")
    # ImageMagick's built-in photograph, enlarged to an even 140 x 92.
    subprocess.run(["convert", "rose:", "-resize", "200%", "-alpha", "off", photo], check=True)
    source = np.asarray(Image.open(photo).convert("RGB"), dtype=np.float64)
    h, w = source.shape[:2]
    box = source.reshape(h // 2, 2, w // 2, 2, 3).mean(axis=(1, 3))
    for srgb in (False, True):
        out = os.path.join(folder, "mips_srgb" if srgb else "mips_linear")
        done = run("mips", *(["--srgb"] if srgb else []), photo, out)
        if done.returncode != 0:
            failures.append(f"mips (srgb {srgb}): exit {done.returncode}: {done.stderr.strip()}")
            continue
        expect(last_number(done) == 8, f"mips: expected 8 levels, printed {done.stdout.strip().splitlines()[-1]}")
        level1 = np.asarray(Image.open(os.path.join(out, "rose_mip1.png")).convert("RGB"), dtype=np.float64)
        expect(level1.shape == (h // 2, w // 2, 3), f"mips: level 1 is {level1.shape}")
        if srgb:
            linear = srgb_to_linear(source / 255.0).reshape(h // 2, 2, w // 2, 2, 3).mean(axis=(1, 3))
            want = linear_to_srgb(linear) * 255.0
            # The plain box average is darker wherever neighbours differ: the sRGB path must not be it.
            expect(np.abs(level1 - box).max() > 3, "mips --srgb: level 1 looks like a plain average")
        else:
            want = box
        error = np.abs(level1 - want).max()
        expect(error <= 1.0, f"mips (srgb {srgb}): level 1 differs from the reference by {error} / 255")
        last = np.asarray(Image.open(os.path.join(out, "rose_mip7.png")))
        expect(last.shape[:2] == (1, 1), f"mips: last level is {last.shape}")


def check_cubes(folder):
    # Panorama, top row first as PNG stores it: v = 1 at the top, u = azimuth / 2 pi + 0.5.
    w, h = 512, 256
    colours = {"+x": (255, 0, 0), "-x": (0, 255, 0), "+y": (0, 0, 255), "-y": (255, 255, 0), "+z": (0, 255, 255),
               "-z": (255, 0, 255)}
    pano = np.zeros((h, w, 3), dtype=np.uint8)
    for row in range(h):
        v = 1.0 - (row + 0.5) / h
        for col in range(w):
            u = (col + 0.5) / w
            if v > 0.8:
                key = "+y"
            elif v < 0.2:
                key = "-y"
            elif u < 0.125 or u >= 0.875:
                key = "-x"
            elif u < 0.375:
                key = "-z"
            elif u < 0.625:
                key = "+x"
            else:
                key = "+z"
            pano[row, col] = colours[key]
    pano_path = os.path.join(folder, "pano.png")
    Image.fromarray(pano).save(pano_path)
    cube_path = os.path.join(folder, "cube.dds")
    done = run("pano2cube", pano_path, cube_path)
    if done.returncode != 0:
        failures.append(f"pano2cube: exit {done.returncode}: {done.stderr.strip()}")
        return
    expect(last_number(done) == 128, f"pano2cube: face size {done.stdout.strip()} (512 wide gives 128)")
    width, height, fourcc, data = read_dds(cube_path)
    expect((width, height) == (128, 128), f"pano2cube: DDS is {width} x {height}")
    faces = np.frombuffer(data[: 6 * 128 * 128 * 16], dtype=np.float32).reshape(6, 128, 128, 4)
    for index, key in enumerate(["+x", "-x", "+y", "-y", "+z", "-z"]):
        centre = faces[index, 63:65, 63:65, :3].mean(axis=(0, 1))
        want = np.array(colours[key]) / 255.0
        expect(np.abs(centre - want).max() < 1e-5, f"pano2cube: face {key} centre is {centre}, want {want}")

    # Cross: 4 x 3 faces of 16 texels; the wrong proportions are refused with a message.
    cross_path = os.path.join(folder, "cross.png")
    Image.fromarray(np.full((48, 64, 3), 200, dtype=np.uint8)).save(cross_path)
    done = run("cross2cube", cross_path, os.path.join(folder, "crosscube.dds"))
    expect(done.returncode == 0 and last_number(done) == 16, f"cross2cube: {done.returncode} {done.stdout} {done.stderr}")
    square_path = os.path.join(folder, "square.png")
    Image.fromarray(np.zeros((64, 64, 3), dtype=np.uint8)).save(square_path)
    done = run("cross2cube", square_path, os.path.join(folder, "never.dds"))
    expect(done.returncode == 1 and "4 faces wide and 3 high" in done.stderr,
           f"cross2cube of a square: exit {done.returncode}, stderr {done.stderr.strip()}")
    expect(not os.path.exists(os.path.join(folder, "never.dds")), "cross2cube: a refused cross wrote a file")
    done = run("cross2cube", "--vertical", cross_path, os.path.join(folder, "never.dds"))
    expect(done.returncode == 1 and "3 faces wide and 4 high" in done.stderr, "cross2cube --vertical of a 4:3 image")


def check_compare(folder):
    rng = np.random.default_rng(7)
    a = rng.integers(0, 256, (37, 53, 4), dtype=np.uint8)
    b = np.clip(a.astype(int) + rng.integers(-20, 21, a.shape), 0, 255).astype(np.uint8)
    a_path, b_path = os.path.join(folder, "a.png"), os.path.join(folder, "b.png")
    Image.fromarray(a, "RGBA").save(a_path)
    Image.fromarray(b, "RGBA").save(b_path)
    fa, fb = a / 255.0, b / 255.0
    diff = np.concatenate([fa[..., :3] * fa[..., 3:] - fb[..., :3] * fb[..., 3:], fa[..., 3:] - fb[..., 3:]], axis=2)
    mse = np.mean(diff ** 2)
    for metric, want in (("mse", mse), ("rmse", np.sqrt(mse)), ("psnr", 10 * np.log10(1 / mse)),
                         ("mae", np.mean(np.abs(diff)))):
        done = run("compare", a_path, b_path, "--metric", metric)
        if done.returncode != 0:
            failures.append(f"compare {metric}: exit {done.returncode}: {done.stderr.strip()}")
            continue
        got = last_number(done)
        expect(abs(got - want) <= 1e-6, f"compare {metric}: {got} != numpy {want}")
    c_path = os.path.join(folder, "c.png")
    Image.fromarray(a[:, :50], "RGBA").save(c_path)
    done = run("compare", a_path, c_path, "--metric", "mse")
    expect(done.returncode == 1 and "Images for comparison have different width" in done.stderr,
           f"compare of different sizes: exit {done.returncode}, stderr {done.stderr.strip()}")
    done = run("compare", a_path, b_path, "--metric", "ssim")
    expect(done.returncode == 1 and "unknown metric" in done.stderr, "compare with an unknown metric")


def check_flip(folder):
    rng = np.random.default_rng(3)
    blocks = rng.integers(0, 256, 2 * 2 * 8, dtype=np.uint8).tobytes()  # 8 x 8 texels, 2 x 2 blocks
    path, out = os.path.join(folder, "bc1.dds"), os.path.join(folder, "bc1_flipped.dds")
    write_dds_blocks(path, 8, 8, b"DXT1", 0, blocks)
    done = run("flip", path, out)
    if done.returncode != 0:
        failures.append(f"flip BC1: exit {done.returncode}: {done.stderr.strip()}")
    else:
        _, _, _, data = read_dds(out)
        block = [blocks[i * 8:(i + 1) * 8] for i in range(4)]  # rows of blocks: (0, 1), (2, 3)
        want = b""
        for index in (2, 3, 0, 1):
            want += block[index][:4] + block[index][4:8][::-1]
        expect(data[:32] == want, "flip BC1: block rows not swapped or index rows not reversed byte for byte")
    bc7 = os.path.join(folder, "bc7.dds")
    write_dds_blocks(bc7, 4, 4, b"DX10", 98, bytes(range(16)))
    done = run("flip", bc7, os.path.join(folder, "bc7_flipped.dds"))
    expect(done.returncode == 1 and "BC7 images cannot be flipped" in done.stderr,
           f"flip BC7: exit {done.returncode}, stderr {done.stderr.strip()}")
    # Other operations that need pixel access refuse BC7 with their own messages.
    done = run("mips", bc7, os.path.join(folder, "bc7mips"))
    expect(done.returncode == 1 and "cannot make mips of BC7 images" in done.stderr, f"mips BC7: {done.stderr.strip()}")
    done = run("compare", bc7, bc7, "--metric", "mse")
    expect(done.returncode == 1 and "LHS image is not in a format viable for comparison" in done.stderr,
           f"compare BC7: {done.stderr.strip()}")


def check_grey_half(folder):
    import OpenImageIO as oiio
    import tifffile
    grey = (np.arange(12, dtype=np.float32).reshape(3, 4) * 0.25).astype(np.float16)
    source = os.path.join(folder, "grey_half.tif")
    tifffile.imwrite(source, grey, photometric="minisblack")
    for extension in ("exr", "psd"):
        out = os.path.join(folder, "grey_half." + extension)
        done = run("convert", source, out)
        if done.returncode != 0:
            failures.append(f"convert grey half TIFF to {extension}: exit {done.returncode}: {done.stderr.strip()}")
            continue
        image = oiio.ImageInput.open(out)
        if not image:
            failures.append(f"convert grey half TIFF to {extension}: OpenImageIO: {oiio.geterror()}")
            continue
        pixels = image.read_image(format="float")
        image.close()
        for channel, name in enumerate("RGB"):
            expect(np.array_equal(pixels[..., channel], grey.astype(np.float32)),
                   f"grey half TIFF as {extension}: channel {name} is {pixels[..., channel].tolist()}")


with tempfile.TemporaryDirectory() as work:
    check_grey_half(work)
    check_mips(work)
    check_cubes(work)
    check_compare(work)
    check_flip(work)

for f in failures:
    print("FAIL:", f)
print("kvtool image checks:", "failed" if failures else "all passed")
sys.exit(1 if failures else 0)
