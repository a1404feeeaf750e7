#!/usr/bin/env python3
"""Writes data/texture/grain/dirt.tga: the 128 dirt sprites of the film-grain overlay, a sheet
of 16 x 8 cells of 32 x 32 texels (sprite n in column n mod 16, row n div 16, rows from the
top), 512 x 256 RGBA, white with the dirt's coverage in alpha. The overlay darkens the picture
by coverage x opacity.

Kinds, in turns: specks (soft round blots with a ragged rim), hairs (thin curved strands),
scratches (short straight lines) and clusters of grit. Each sprite stays inside its cell with a
one-texel clear border, so linear filtering never reaches a neighbour.

Usage: make_grain_dirt.py [OUTPUT]   (default: data/texture/grain/dirt.tga beside this script's
repository). The output is the same on every run (fixed seed)."""
import os
import struct
import sys

import numpy as np

CELL = 32
COLUMNS, ROWS = 16, 8
SEED = 4242


def speck(rng, y, x):
    cy, cx = rng.uniform(12, 20, 2)
    radius = rng.uniform(3.0, 8.0)
    angle = np.arctan2(y - cy, x - cx)
    rim = radius * (1.0 + 0.25 * np.sin(3 * angle + rng.uniform(0, 6.3)) + 0.1 * np.sin(7 * angle))
    d = np.hypot(y - cy, x - cx)
    return np.clip((rim - d) / 1.5, 0.0, 1.0) * rng.uniform(0.6, 1.0)


def strand(y, x, points, width):
    cover = np.zeros_like(x)
    for (y0, x0), (y1, x1) in zip(points[:-1], points[1:]):
        dy, dx = y1 - y0, x1 - x0
        length2 = max(dy * dy + dx * dx, 1e-6)
        t = np.clip(((y - y0) * dy + (x - x0) * dx) / length2, 0.0, 1.0)
        d = np.hypot(y - (y0 + t * dy), x - (x0 + t * dx))
        cover = np.maximum(cover, np.clip(1.0 - d / width, 0.0, 1.0))
    return cover


def hair(rng, y, x):
    start = rng.uniform(4, 28, 2)
    heading = rng.uniform(0, 2 * np.pi)
    points = [start]
    for _ in range(10):
        heading += rng.normal(0, 0.35)
        step = np.array([np.sin(heading), np.cos(heading)]) * 2.6
        points.append(np.clip(points[-1] + step, 2.0, 29.0))
    return strand(y, x, points, rng.uniform(0.8, 1.3)) * rng.uniform(0.7, 1.0)


def scratch(rng, y, x):
    angle = rng.uniform(0, np.pi)
    half = rng.uniform(6, 13)
    c = np.array([16.0, 16.0]) + rng.uniform(-3, 3, 2)
    d = np.array([np.sin(angle), np.cos(angle)]) * half
    return strand(y, x, [c - d, c + d], rng.uniform(0.6, 1.0)) * rng.uniform(0.5, 0.9)


def grit(rng, y, x):
    cover = np.zeros_like(x)
    for _ in range(rng.integers(3, 9)):
        cy, cx = rng.uniform(5, 27, 2)
        r = rng.uniform(0.8, 2.2)
        cover = np.maximum(cover, np.clip((r - np.hypot(y - cy, x - cx)) / 0.8, 0.0, 1.0))
    return cover * rng.uniform(0.6, 1.0)


def sheet():
    rng = np.random.default_rng(SEED)
    y, x = np.mgrid[0:CELL, 0:CELL].astype(np.float64) + 0.5
    kinds = (speck, hair, scratch, grit)
    alpha = np.zeros((ROWS * CELL, COLUMNS * CELL))
    for n in range(COLUMNS * ROWS):
        cover = kinds[n % 4](rng, y, x)
        cover[0, :] = cover[-1, :] = cover[:, 0] = cover[:, -1] = 0.0
        row, column = divmod(n, COLUMNS)
        alpha[row * CELL:(row + 1) * CELL, column * CELL:(column + 1) * CELL] = cover
    return np.round(alpha * 255).astype(np.uint8)


def tga(alpha):
    height, width = alpha.shape
    # Type 2 (uncompressed true colour), 32 bits, 8 alpha bits, rows top first (bit 5).
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    bgra = np.full((height, width, 4), 255, dtype=np.uint8)
    bgra[..., 3] = alpha
    return header + bgra.tobytes()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "texture", "grain", "dirt.tga")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(tga(sheet()))


if __name__ == "__main__":
    main()
