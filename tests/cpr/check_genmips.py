#!/usr/bin/python3
"""Mip level 1 made by the GPU (`kvtool gpu genmips`, plain and sRGB textures) against the CPU
box mips of `kvtool image mips` and against a 2x2 average computed here: within 1 of 255 for
even sizes. The sRGB texture filters its stored values, so both GPU runs agree with the plain
box. An odd-sized picture still gives a level of the halved size."""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image


def run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(args)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def load(path):
    return np.asarray(Image.open(path).convert("RGBA")).astype(np.int32)


def main():
    kvtool = sys.argv[1]
    rng = np.random.default_rng(7)
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "picture.png")
        # Noise over a gradient: neighbouring texels differ, and so do the 2x2 averages.
        y, x = np.mgrid[0:64, 0:96]
        base = np.stack([x * 2, y * 3, (x + y) % 256, 255 - y], axis=-1)
        picture = ((base + rng.integers(0, 40, base.shape)) % 256).astype(np.uint8)
        Image.fromarray(picture, "RGBA").save(source)
        run([kvtool, "image", "mips", source, os.path.join(folder, "cpu")])
        cpu = load(os.path.join(folder, "cpu", "picture_mip1.png"))
        exact = picture.astype(np.float64)
        box = (exact[0::2, 0::2] + exact[1::2, 0::2] + exact[0::2, 1::2] + exact[1::2, 1::2]) / 4.0
        for flags in ([], ["--srgb"]):
            out = os.path.join(folder, "gpu%s.png" % ("".join(flags)))
            run([kvtool, "gpu", "genmips", source, out, "--validate"] + flags)
            gpu = load(out)
            if gpu.shape != cpu.shape:
                sys.exit(f"GPU level 1 is {gpu.shape}, CPU level 1 {cpu.shape}")
            against_cpu = np.abs(gpu - cpu).max()
            against_box = np.abs(gpu - box).max()
            print(f"genmips {' '.join(flags) or 'plain'}: max difference {against_cpu} to the CPU mips, "
                  f"{against_box} to the box")
            if against_cpu > 1 or against_box > 1:
                sys.exit("level 1 differs by more than 1/255")

        odd = os.path.join(folder, "odd.png")
        Image.fromarray(picture[:37, :45], "RGBA").save(odd)
        run([kvtool, "gpu", "genmips", odd, os.path.join(folder, "odd1.png"), "--validate"])
        if load(os.path.join(folder, "odd1.png")).shape != (18, 22, 4):
            sys.exit("odd-sized picture: wrong level size")
    print("genmips ok")


if __name__ == "__main__":
    main()
