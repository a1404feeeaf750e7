#!/usr/bin/env python3
"""Writes the input maps of the smart-material preview model (the ball resting on a plinth that
the material previewer builds): ambient occlusion, curvature, tangent-space normal, object-space
normal and thickness over the ball's latitude-longitude UV layout (u = longitude / 360 degrees,
v = 0 at the top of the ball, 1 at the bottom), 256 x 256, as PNG files that kvtool converts to
the program's ZPIC images.

Usage: make_smartmat_maps.py KVTOOL OUTDIR
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SIZE = 256


def ball_normals():
    # Image rows from the top: the top row holds v = 1 (the bottom of the ball).
    v = 1.0 - (np.arange(SIZE) + 0.5) / SIZE
    u = (np.arange(SIZE) + 0.5) / SIZE
    theta = np.pi * v[:, None]
    phi = 2.0 * np.pi * u[None, :]
    return np.stack([np.sin(theta) * np.cos(phi), np.cos(theta) * np.ones_like(phi),
                     -np.sin(theta) * np.sin(phi)], axis=-1)


def main():
    kvtool, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    n = ball_normals()
    down = np.clip(-n[:, :, 1], 0.0, 1.0)
    # The plinth under the ball hides the sky from the lower half; darkest at the contact point.
    ao = 1.0 - 0.65 * down ** 2
    maps = {
        "smartmat_ao": np.repeat((ao * 255 + 0.5).astype(np.uint8)[:, :, None], 3, axis=2),
        # A ball is convex everywhere: a little above the neutral 0.5.
        "smartmat_curve": np.full((SIZE, SIZE, 3), 158, np.uint8),
        "smartmat_normal": np.broadcast_to(np.array([128, 128, 255], np.uint8), (SIZE, SIZE, 3)).copy(),
        "smartmat_normalobj": (np.clip(n * 0.5 + 0.5, 0, 1) * 255 + 0.5).astype(np.uint8),
        # Straight through the ball is its diameter, 0.7 of the model's size.
        "smartmat_thickness": np.full((SIZE, SIZE, 3), 179, np.uint8),
    }
    with tempfile.TemporaryDirectory() as work:
        for name, pixels in maps.items():
            png = os.path.join(work, name + ".png")
            Image.fromarray(pixels, "RGB").save(png)
            done = subprocess.run([kvtool, "image", "convert", png, os.path.join(out, name + ".zpic")],
                                  capture_output=True, text=True)
            if done.returncode:
                sys.exit(f"{name}: {done.stderr}")


if __name__ == "__main__":
    main()
