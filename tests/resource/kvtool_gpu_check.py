#!/usr/bin/env python3
# SPDX-License-Identifier: LicenseRef-Kelvane-Proprietary
"""GPU block compression and the GPU averager end to end, judged by Pillow and numpy.

kvtool bc gpu-compress encodes pictures on the GPU (the software driver here), kvtool bc
compress encodes the same pictures on the CPU; Pillow decodes both DDS files (and nvdecompress
checks them when it is installed). Every GPU-decoded texel must lie within the BC4 error bound
of its block (a seventh of half the block's range, plus rounding), and the GPU result may not be
much worse than the CPU encoder's. kvtool res average must give the picture's mean within 1/255.
kvtool runs in a scratch folder, not the source tree: it finds its shaders from anywhere, and
relative output paths land in the working folder.

Usage: kvtool_gpu_check.py KVTOOL
Prints 'N passed, N failed' and exits 1 on any failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
    else:
        failed += 1
        print("FAILED:", what)


def run(*args):
    return subprocess.run([KVTOOL, *args], capture_output=True, text=True, cwd=WORK)


def picture(width, height, seed):
    """Smooth shading, an edge and noise in red and green; blue constant."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    r = 0.5 + 0.4 * np.sin(x / width * 5.0) * np.cos(y / height * 3.0)
    g = 0.3 + 0.5 * (x + y) / (width + height)
    g[(x > width * 0.6)] += 0.2
    img = np.stack([r, g, np.full_like(r, 0.2)], axis=-1) + rng.normal(0, 0.02, (height, width, 3))
    return (np.clip(img, 0, 1) * 255 + 0.5).astype(np.uint8)


def block_bound(channel):
    """Per texel: the BC4 bound of its 4x4 block (range / 14, plus one for rounding)."""
    h, w = channel.shape
    bound = np.zeros((h, w))
    for by in range(0, h, 4):
        for bx in range(0, w, 4):
            block = channel[by:by + 4, bx:bx + 4].astype(int)
            bound[by:by + 4, bx:bx + 4] = (block.max() - block.min()) / 14.0 + 1.0
    return bound


def decode(path, mode):
    return np.asarray(Image.open(path).convert(mode)).astype(int)


with tempfile.TemporaryDirectory() as tmp:
    WORK = tmp
    for width, height in ((64, 64), (90, 70)):
        pixels = picture(width, height, width)
        source = os.path.join(tmp, f"source{width}.png")
        Image.fromarray(pixels, "RGB").save(source)
        for fmt, channels in (("bc4", 1), ("bc5", 2)):
            gpu_name = f"gpu{width}.{fmt}.dds"
            gpu = os.path.join(tmp, gpu_name)
            cpu = os.path.join(tmp, f"cpu{width}.{fmt}.dds")
            r = run("bc", "gpu-compress", "--format", fmt, source, gpu_name, "--validate")
            check(r.returncode == 0, f"{fmt} {width}x{height} gpu-compress: {r.stderr}")
            r = run("bc", "compress", "--format", fmt, source, cpu)
            check(r.returncode == 0, f"{fmt} {width}x{height} compress: {r.stderr}")
            if not (os.path.exists(gpu) and os.path.exists(cpu)):
                continue
            with open(gpu, "rb") as f:
                check(f.read(88)[84:88] == (b"ATI1" if fmt == "bc4" else b"ATI2"), f"{fmt} code")
            got = decode(gpu, "RGB")
            reference = decode(cpu, "RGB")
            check(got.shape[:2] == (height, width), f"{fmt} size {got.shape}")
            for c in range(channels):
                error = np.abs(got[..., c] - pixels[..., c].astype(int))
                bound = block_bound(pixels[..., c])
                check(np.all(error <= bound + 1e-9), f"{fmt} {width}x{height} channel {c}: max error {error.max()} "
                      f"beyond the block bound at {np.argwhere(error > bound)[:3].tolist()}")
                gpu_rmse = np.sqrt(np.mean(error ** 2))
                cpu_rmse = np.sqrt(np.mean((reference[..., c] - pixels[..., c].astype(int)) ** 2))
                check(gpu_rmse <= 2.0 * cpu_rmse + 1.0, f"{fmt} channel {c}: GPU rmse {gpu_rmse:.2f}, CPU {cpu_rmse:.2f}")
            nvdecompress = shutil.which("nvdecompress")
            if nvdecompress:
                r = subprocess.run([nvdecompress, gpu, os.path.join(tmp, "nv.tga")], capture_output=True, text=True,
                                   cwd=tmp)
                if r.returncode == 0 and os.path.exists(gpu[:-4] + ".tga"):
                    nv = decode(gpu[:-4] + ".tga", "RGB")
                    check(np.array_equal(nv[..., 0], got[..., 0]), f"{fmt}: nvdecompress and Pillow differ")

        # The averager: the mean of every channel, and of the left half under a mask.
        r = run("res", "average", source, "--validate")
        check(r.returncode == 0, f"average: {r.stderr}")
        mean = np.floor(pixels.reshape(-1, 3).mean(axis=0) + 0.5).astype(int)
        if r.returncode == 0:
            got = [int(v) for v in r.stdout.strip().splitlines()[-1].split()[1:]]
            check(all(abs(got[c] - mean[c]) <= 1 for c in range(3)) and got[3] == 1, f"average {got} vs {mean}")
        mask = np.zeros((height, width), np.uint8)
        mask[:, : width // 2] = 255
        mask_path = os.path.join(tmp, f"mask{width}.png")
        Image.fromarray(mask, "L").save(mask_path)
        r = run("res", "average", source, "--mask", mask_path, "--validate")
        check(r.returncode == 0, f"masked average: {r.stderr}")
        half = np.floor(pixels[:, : width // 2].reshape(-1, 3).mean(axis=0) + 0.5).astype(int)
        if r.returncode == 0:
            got = [int(v) for v in r.stdout.strip().splitlines()[-1].split()[1:]]
            check(all(abs(got[c] - half[c]) <= 1 for c in range(3)), f"masked average {got} vs {half}")

    bad = run("bc", "gpu-compress", "--format", "bc7", "x.png", "y.dds")
    check(bad.returncode == 1 and "bc gpu-compress:" in bad.stderr, f"bc7 refused: {bad.stderr}")

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
