#!/usr/bin/env python3
"""Writes the film-grain noise textures of the post effect: data/texture/grain/
film_grain_{fine,medium,coarse}.zpic (one channel of grain, stored in red, green and blue) and
digital_grain_{fine,medium,coarse}.zpic (independent noise per colour channel), 256 x 256 and
tileable (the noise is blurred with wrap-around), mean 128.

Usage: make_grain_textures.py KVTOOL [OUTPUT_FOLDER]   (default: data/texture/grain beside this
script's repository). kvtool converts the PNG drawn here into the zpic container. The output
is the same on every run (fixed seeds)."""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SIZE = 256
# Grain size per scale: the standard deviation of the blur in texels.
SCALES = {"fine": 0.6, "medium": 1.2, "coarse": 2.0}


def grain(seed, sigma, channels):
    rng = np.random.default_rng(seed)
    noise = rng.standard_normal((channels, SIZE, SIZE))
    f = np.fft.fftfreq(SIZE)
    kernel = np.exp(-2 * (np.pi * sigma) ** 2 * (f[:, None] ** 2 + f[None, :] ** 2))
    blurred = np.real(np.fft.ifft2(np.fft.fft2(noise) * kernel))
    blurred /= blurred.std(axis=(1, 2), keepdims=True)
    return np.clip(np.round(128 + 40 * blurred), 0, 255).astype(np.uint8)


def main():
    kvtool = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "data", "texture", "grain")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for index, (scale, sigma) in enumerate(SCALES.items()):
            film = grain(100 + index, sigma, 1)[0]
            digital = grain(200 + index, sigma, 3)
            for name, pixels in (("film", np.stack([film] * 3, axis=-1)), ("digital", np.moveaxis(digital, 0, -1))):
                png = os.path.join(tmp, "%s_%s.png" % (name, scale))
                Image.fromarray(pixels, "RGB").save(png)
                out = os.path.join(folder, "%s_grain_%s.zpic" % (name, scale))
                subprocess.run([kvtool, "image", "convert", png, out], check=True, capture_output=True)


if __name__ == "__main__":
    main()
