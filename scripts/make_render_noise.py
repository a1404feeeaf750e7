#!/usr/bin/env python3
"""Writes the noise and constant textures of the scene renderer into data/texture:

  blackTransparent.tga   4 x 4 BGRA8, every texel (0, 0, 0, 0)
  rotationNoise.tga      64 x 64 BGRA8 (read with point filtering, tiled over the screen): red
                         and green hold the cosine and sine of a random angle as 0.5 + 0.5 x value,
                         blue and alpha two independent uniform random values
  noise/sobol256.dds     256 x 256 R8: texel (d, i) holds the first 8 bits of coordinate d of
                         point i of the unscrambled Sobol sequence in 256 dimensions (Joe and
                         Kuo's direction numbers, the table new-joe-kuo-6.21201, points in their
                         Gray-code order), point 0 being the origin; every column is a
                         permutation of 0..255
  noise/scrambleN.dds    1024 x 128 R8 for N = 1, 2, 4, ..., 256: the scrambling tile of the
                         low-discrepancy sampler for N samples per pixel; texel (8 x + k, y)
                         holds the 8-bit value XOR-ed onto dimension k mod 8 at screen pixel
                         (x, y) mod 128
  noise/rankN.dds        1024 x 128 R8, same layout: the value in 0..N-1 XOR-ed onto the sample
                         index, so that each pixel walks the first N points in its own order
                         (all 0 for N = 1)

The sampler reads texel (d, i) of the Sobol table at sample index i XOR rank and XORs the
scramble onto it (data/shader/scene/ldsampler.h). The rows of the DDS files are stored bottom
up: the DDS reader flips rows into bottom-up images, which are uploaded as they are, so that
file row H - 1 - y becomes texture row y. The random tiles are drawn from numpy's PCG64 with
fixed seeds, so the output is the same on every run.

Usage: make_render_noise.py [TEXTURE_FOLDER]   (default: data/texture of the repository)."""
import os
import struct
import sys

import numpy as np
from scipy.stats import qmc

DIMENSIONS = 256
POINTS = 256
TILE = 128
TILE_DIMENSIONS = 8
ROTATION_SIZE = 64

# The first rows of new-joe-kuo-6.21201 (dimension, s, a, m_1..m_s): the script checks the
# table scipy uses against these before it writes anything.
JOE_KUO_HEAD = [(2, 1, 0, [1]), (3, 2, 1, [1, 3]), (4, 3, 1, [1, 3, 1]), (5, 3, 2, [1, 1, 1]),
                (6, 4, 1, [1, 1, 3, 3]), (7, 4, 4, [1, 3, 5, 13]), (8, 5, 2, [1, 1, 5, 5, 17]),
                (9, 5, 4, [1, 1, 5, 5, 5]), (10, 5, 7, [1, 1, 7, 11, 19])]

DXGI_R8_UNORM = 61


def tga(width, height, bgra_rows_top_first):
    # Type 2 (uncompressed true colour), 32 bits, 8 alpha bits, rows top first (bit 5).
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + np.ascontiguousarray(bgra_rows_top_first, dtype=np.uint8).tobytes()


def r8_dds(rows):
    """A DX10 DDS of one R8_UNORM level; rows[y] is texture row y (written bottom up)."""
    rows = np.ascontiguousarray(rows, dtype=np.uint8)
    height, width = rows.shape
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000  # caps, height, width, pitch, pixel format
    header = struct.pack("<4s7I44x", b"DDS ", 124, flags, height, width, width, 0, 1)
    header += struct.pack("<2I4s5I", 32, 0x4, b"DX10", 0, 0, 0, 0, 0)
    header += struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    header += struct.pack("<5I", DXGI_R8_UNORM, 3, 0, 1, 0)  # 2D texture, one element
    assert len(header) == 148
    return header + rows[::-1].tobytes()


def joe_kuo_column(s, a, m, count):
    """8-bit coordinates of the first count points of one dimension, in Joe and Kuo's order:
    point i is the XOR of the direction numbers of the set bits of the Gray code i ^ (i >> 1)."""
    v = [0] * 9
    for k in range(1, 9):
        if k <= s:
            v[k] = m[k - 1] << (8 - k)
        else:
            value = v[k - s] ^ (v[k - s] >> s)
            for j in range(1, s):
                value ^= ((a >> (s - 1 - j)) & 1) * v[k - j]
            v[k] = value
    out = []
    for i in range(count):
        x = 0
        gray = i ^ (i >> 1)
        for k in range(1, 9):
            if (gray >> (k - 1)) & 1:
                x ^= v[k]
        out.append(x)
    return out


def sobol_table():
    points = qmc.Sobol(d=DIMENSIONS, scramble=False).random_base2(8)  # 256 x 256 in [0, 1)
    table = np.floor(points * 256.0).astype(np.int64)
    assert table.shape == (POINTS, DIMENSIONS)
    assert list(table[:, 0]) == joe_kuo_column(8, 0, [1] * 8, POINTS)  # the first dimension: every m is 1
    for dimension, s, a, m in JOE_KUO_HEAD:
        assert list(table[:, dimension - 1]) == joe_kuo_column(s, a, m, POINTS), dimension
    for d in range(DIMENSIONS):
        assert sorted(table[:, d]) == list(range(256)), d
    # Texel (d, i): row i holds point i.
    return table.astype(np.uint8)


def tiles(count, level):
    rng = np.random.default_rng(4099 + level)
    scramble = rng.integers(0, 256, size=(TILE, TILE * TILE_DIMENSIONS), dtype=np.uint8)
    rank = rng.integers(0, count, size=(TILE, TILE * TILE_DIMENSIONS), dtype=np.uint8) if count > 1 \
        else np.zeros((TILE, TILE * TILE_DIMENSIONS), dtype=np.uint8)
    return scramble, rank


def rotation_noise():
    rng = np.random.default_rng(2311)
    angle = rng.uniform(0.0, 2.0 * np.pi, size=(ROTATION_SIZE, ROTATION_SIZE))
    extra = rng.integers(0, 256, size=(2, ROTATION_SIZE, ROTATION_SIZE))
    r = np.round(127.5 + 127.5 * np.cos(angle))
    g = np.round(127.5 + 127.5 * np.sin(angle))
    return np.stack([extra[0], g, r, extra[1]], axis=-1).astype(np.uint8)  # B, G, R, A


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "texture")
    os.makedirs(os.path.join(folder, "noise"), exist_ok=True)
    outputs = {
        "blackTransparent.tga": tga(4, 4, np.zeros((4, 4, 4), dtype=np.uint8)),
        "rotationNoise.tga": tga(ROTATION_SIZE, ROTATION_SIZE, rotation_noise()),
        "noise/sobol256.dds": r8_dds(sobol_table()),
    }
    for level in range(9):
        count = 1 << level
        scramble, rank = tiles(count, level)
        outputs["noise/scramble%d.dds" % count] = r8_dds(scramble)
        outputs["noise/rank%d.dds" % count] = r8_dds(rank)
    for name, data in outputs.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
