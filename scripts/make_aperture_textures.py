#!/usr/bin/env python3
"""Writes the built-in bokeh shapes of the camera's depth of field: data/texture/aperture/
Hexagon.zpic and Pentagon.zpic (and with "circle" Circle.zpic), 256 x 256: a white disc or regular
polygon of circumradius 115 pixels centred in the image, black outside, edges antialiased (the
covered fraction of each pixel from 16 x 16 samples); the polygons have one vertex straight up.

Usage: make_aperture_textures.py KVTOOL [OUTPUT_FOLDER [circle]]   (default: data/texture/aperture
beside this script's repository). kvtool converts the PNG drawn here into the zpic container. The
output is the same on every run."""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

SIZE = 256
RADIUS = 115.0
SAMPLES = 16
# Shape name and polygon side count (0: the disc).
SHAPES = {"Hexagon": 6, "Pentagon": 5}
# "circle" writes Circle.zpic too (the shipped one was made so).
if "circle" in sys.argv[3:]:
    SHAPES = {"Circle": 0, **SHAPES}


def coverage(sides):
    """The covered fraction of every pixel; x to the right, y up, origin at the image centre."""
    offsets = (np.arange(SAMPLES) + 0.5) / SAMPLES
    xs = (np.arange(SIZE)[:, None] + offsets[None, :]).reshape(-1) - SIZE / 2
    ys = SIZE / 2 - (np.arange(SIZE)[:, None] + offsets[None, :]).reshape(-1)
    x, y = np.meshgrid(xs, ys)
    if sides == 0:
        inside = x * x + y * y <= RADIUS * RADIUS
    else:
        # Inside every edge: the distance along each edge normal stays within the apothem.
        apothem = RADIUS * math.cos(math.pi / sides)
        inside = np.ones_like(x, dtype=bool)
        for k in range(sides):
            # Vertices at 90 + k * 360 / sides degrees; edge normals halfway between them.
            angle = math.pi / 2 + (2 * k + 1) * math.pi / sides
            inside &= x * math.cos(angle) + y * math.sin(angle) <= apothem
    return inside.reshape(SIZE, SAMPLES, SIZE, SAMPLES).mean(axis=(1, 3))


def main():
    kvtool = sys.argv[1]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "data", "texture", "aperture")
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, sides in SHAPES.items():
            grey = np.round(coverage(sides) * 255).astype(np.uint8)
            png = os.path.join(tmp, name + ".png")
            Image.fromarray(np.stack([grey] * 3, axis=-1), "RGB").save(png)
            out = os.path.join(folder, name + ".zpic")
            subprocess.run([kvtool, "image", "convert", png, out], check=True, capture_output=True)


if __name__ == "__main__":
    main()
