#!/usr/bin/env python3
"""Writes data/texture/noise/bluenoise256.dds: 256 x 256 blue noise by the void-and-cluster
method, four independent channels (BGRA8, uncompressed, one mip level), each channel holding
every value 0..255 exactly 256 times. The post pass dithers with it and the sky's
spherical-harmonics mode breaks up banding with it; both read texels by position, so the
texture tiles without seams (all distances are measured on the torus).

Usage: make_blue_noise.py [OUTPUT]   (default: data/texture/noise/bluenoise256.dds beside this
script's repository). The output is the same on every run (fixed seeds); a run takes about a
minute.

Method (one channel): a binary pattern with a tenth of the cells set is relaxed by moving the
tightest cluster into the largest void until that changes nothing; the set cells are ranked by
removing tightest clusters, then the empty ones by filling largest voids (the first half) and,
on the inverted pattern, by removing the tightest clusters of empty cells. Cluster and void are
measured by a Gaussian energy of sigma 1.5 texels. Rank r becomes the byte floor(r / 256)."""
import os
import struct
import sys

import numpy as np

SIZE = 256
SIGMA = 1.5
RADIUS = 7  # exp(-49 / 4.5) ~ 2e-5: the energy beyond is negligible
SEEDS = (11, 23, 37, 53)

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH, DDSD_PIXELFORMAT = 0x1, 0x2, 0x4, 0x8, 0x1000
DDPF_ALPHAPIXELS, DDPF_RGB = 0x1, 0x40
DDSCAPS_TEXTURE = 0x1000

OFFSETS = np.arange(-RADIUS, RADIUS + 1)
KERNEL = np.exp(-(OFFSETS[:, None] ** 2 + OFFSETS[None, :] ** 2) / (2.0 * SIGMA * SIGMA))


class Energy:
    """The Gaussian energy of a set of cells on the torus, kept up to date cell by cell."""

    def __init__(self, pattern):
        f = np.fft.fftfreq(SIZE) * SIZE
        d = np.minimum(np.abs(f), SIZE - np.abs(f))
        full = np.exp(-(d[:, None] ** 2 + d[None, :] ** 2) / (2.0 * SIGMA * SIGMA))
        self.values = np.real(np.fft.ifft2(np.fft.fft2(pattern.astype(np.float64)) * np.fft.fft2(full)))

    def change(self, y, x, sign):
        rows = (y + OFFSETS) % SIZE
        cols = (x + OFFSETS) % SIZE
        self.values[np.ix_(rows, cols)] += sign * KERNEL


def tightest_cluster(pattern, energy):
    masked = np.where(pattern, energy.values, -np.inf)
    return np.unravel_index(np.argmax(masked), pattern.shape)


def largest_void(pattern, energy):
    masked = np.where(pattern, np.inf, energy.values)
    return np.unravel_index(np.argmin(masked), pattern.shape)


def initial_pattern(rng):
    pattern = np.zeros((SIZE, SIZE), dtype=bool)
    ones = SIZE * SIZE // 10
    pattern.flat[rng.choice(SIZE * SIZE, ones, replace=False)] = True
    energy = Energy(pattern)
    while True:
        cy, cx = tightest_cluster(pattern, energy)
        pattern[cy, cx] = False
        energy.change(cy, cx, -1.0)
        vy, vx = largest_void(pattern, energy)
        if (vy, vx) == (cy, cx):
            pattern[cy, cx] = True
            energy.change(cy, cx, 1.0)
            return pattern
        pattern[vy, vx] = True
        energy.change(vy, vx, 1.0)


def ranks(seed):
    rng = np.random.default_rng(seed)
    start = initial_pattern(rng)
    rank = np.zeros((SIZE, SIZE), dtype=np.int64)
    ones = int(start.sum())
    # Phase 1: rank the set cells, tightest cluster last in, first out.
    pattern = start.copy()
    energy = Energy(pattern)
    for r in range(ones - 1, -1, -1):
        y, x = tightest_cluster(pattern, energy)
        pattern[y, x] = False
        energy.change(y, x, -1.0)
        rank[y, x] = r
    # Phase 2: fill largest voids up to half the cells.
    pattern = start.copy()
    energy = Energy(pattern)
    half = SIZE * SIZE // 2
    for r in range(ones, half):
        y, x = largest_void(pattern, energy)
        pattern[y, x] = True
        energy.change(y, x, 1.0)
        rank[y, x] = r
    # Phase 3: the rest, as the tightest clusters of the still empty cells.
    empty = ~pattern
    energy = Energy(empty)
    for r in range(half, SIZE * SIZE):
        y, x = tightest_cluster(empty, energy)
        empty[y, x] = False
        energy.change(y, x, -1.0)
        rank[y, x] = r
    return rank


def dds_bgra8(bgra):
    height, width = bgra.shape[:2]
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_PITCH
    header = struct.pack("<4s7I44x", b"DDS ", 124, flags, height, width, width * 4, 0, 1)
    header += struct.pack("<2I4s5I", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0\0\0\0", 32, 0xFF0000, 0xFF00, 0xFF,
                          0xFF000000)
    header += struct.pack("<5I", DDSCAPS_TEXTURE, 0, 0, 0, 0)
    assert len(header) == 128
    return header + bgra.astype(np.uint8).tobytes()


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "texture", "noise", "bluenoise256.dds")
    channels = [(ranks(seed) * 256 // (SIZE * SIZE)).astype(np.uint8) for seed in SEEDS]
    r, g, b, a = channels
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(dds_bgra8(np.stack([b, g, r, a], axis=-1)))


if __name__ == "__main__":
    main()
