#!/usr/bin/env python3
"""Writes the textures of the glint reflection into data/texture:

  bsdf/beckmannfresnel.dds   R32F volume 16 x 16 x 16, one level: texel (i, j, k) holds the
                             directional albedo (integral of f cos over the light directions) of
                             the Beckmann BRDF with height-correlated Smith masking
                             G2 = 1 / (1 + Lambda(v) + Lambda(l)) and Schlick's Fresnel at
                             cos(view) = (i + 1/2) / 16, alpha = ((j + 1/2) / 16)^2,
                             F0 = (k + 1/2) / 16. The rows of every slice are stored bottom up
                             (j = 15 first): the DDS reader hands rows to the texture bottom
                             first, so j = 0 lands at texture coordinate 0.
  glints/glintsPDF16f.bin    64 x 16 layers of 64 texels, four float16 channels each
                             (524,288 bytes): slope distributions of a micro-facet surface.
  glints/glintsCDF8.bin      the same layers, four 8-bit channels each (262,144 bytes): channel c
                             of texel t is the running sum of channel c of the PDF texels 0 to t,
                             normalised so that the last texel is 255 and rounded.

The dictionary. Layer e = j + 16 i holds level j of distribution i (i in 0..63). Channels 0, 1
and 2 are three independent distributions (so 192 in all), channel 3 is their common limit.
Each texel t covers the slope interval centred at x_t = (t + 1/2) / 64 * 8 s - 4 s, where
s = 1/sqrt(2) is the standard deviation of a Beckmann slope (alpha = 1) along one axis; values
are probability densities over the slope (they integrate to 1 over the 64 texels, with width
8 s / 64 each). Level j of a distribution is the mean of K = min(2^j, 1024) Gaussian lobes of
deviation 0.2 s whose centres are drawn from a normal law of deviation s sqrt(1 - 0.04), so the
mixture has deviation s at every level: level 0 is one sharp lobe (one visible facet), higher
levels hold more and more facets and tend to the smooth Beckmann marginal, which is channel 3.
Everything is drawn from numpy's PCG64 generator with the fixed seed 1117, so the output is the
same on every run.

Usage: make_glint_textures.py [OUTPUT_FOLDER] (default: data/texture of the repository)."""
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_lookup_textures import r32f_dds  # noqa: E402  (same DDS writer as the GGX table)

RESOLUTION = 64     # texels per layer
LEVELS = 16         # levels per distribution
DISTRIBUTIONS = 64  # layers per level; three distributions per layer (channels 0 to 2)
SLOPE_SIGMA = 1.0 / math.sqrt(2.0)
LOBE_SIGMA = 0.2 * SLOPE_SIGMA
MAX_LOBES = 1024
SEED = 1117


# --- Beckmann directional albedo --------------------------------------------------------------

def erf(x):
    """Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7), vectorised."""
    sign = np.sign(x)
    x = np.abs(x)
    t = 1.0 / (1.0 + 0.3275911 * x)
    poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
    return sign * (1.0 - poly * np.exp(-x * x))


def beckmann_lambda(cos_theta, alpha):
    """Smith's Lambda of the Beckmann distribution for a direction at cos_theta."""
    cos_theta = np.clip(cos_theta, 1e-9, 1.0)
    tan_theta = np.sqrt(np.maximum(0.0, 1.0 - cos_theta * cos_theta)) / cos_theta
    a = 1.0 / np.maximum(alpha * tan_theta, 1e-12)
    return np.where(a > 30.0, 0.0, 0.5 * (erf(a) - 1.0) + np.exp(-a * a) / (2.0 * a * math.sqrt(math.pi)))


def beckmann_albedo(cos_view, alpha, n=256):
    """Integral of f cos over the light directions, by sampling the half vector with D cos(h)
    on an n x n midpoint grid: tan^2(h) = -alpha^2 ln(1 - u1). Returns the integrals without
    Fresnel and of Schlick's (1 - v.h)^5 term."""
    u1 = (np.arange(n) + 0.5) / n
    u2 = (np.arange(n) + 0.5) / n
    u1, u2 = np.meshgrid(u1, u2, indexing="ij")
    tan2 = -alpha * alpha * np.log(1.0 - u1)
    cos_h = 1.0 / np.sqrt(1.0 + tan2)
    sin_h = np.sqrt(np.maximum(0.0, 1.0 - cos_h * cos_h))
    phi = 2.0 * np.pi * u2
    h = np.stack([sin_h * np.cos(phi), sin_h * np.sin(phi), cos_h], axis=-1)
    v = np.array([math.sqrt(1.0 - cos_view * cos_view), 0.0, cos_view])
    vh = h @ v
    l = 2.0 * vh[..., None] * h - v
    cos_l = l[..., 2]
    valid = (cos_l > 0.0) & (vh > 0.0)
    g2 = 1.0 / (1.0 + beckmann_lambda(np.full_like(cos_l, cos_view), alpha) + beckmann_lambda(cos_l, alpha))
    # f cos(l) / pdf(l) with pdf(l) = D cos(h) / (4 v.h) and f = D G2 F / (4 cos l cos v).
    weight = np.where(valid, g2 * vh / (cos_view * cos_h), 0.0)
    return float(weight.mean()), float((weight * (1.0 - vh) ** 5).mean())


def beckmann_table():
    table = np.zeros((16, 16, 16), dtype=np.float64)  # [k][j][i]: depth F0, rows alpha, columns view
    for i in range(16):
        cos_view = (i + 0.5) / 16
        for j in range(16):
            plain, grazing = beckmann_albedo(cos_view, ((j + 0.5) / 16) ** 2)
            for k in range(16):
                f0 = (k + 0.5) / 16
                table[k, j, i] = f0 * plain + (1.0 - f0) * grazing
    return table


# --- Glint dictionary -------------------------------------------------------------------------

def slope_centres():
    width = 8.0 * SLOPE_SIGMA / RESOLUTION
    return (np.arange(RESOLUTION) + 0.5) * width - 4.0 * SLOPE_SIGMA, width


def normalised(pdf, width):
    return pdf / (pdf.sum(axis=-1, keepdims=True) * width)


def dictionary():
    """[distribution i][level j][texel t][channel c] densities as float16."""
    x, width = slope_centres()
    rng = np.random.Generator(np.random.PCG64(SEED))
    centre_sigma = SLOPE_SIGMA * math.sqrt(1.0 - (LOBE_SIGMA / SLOPE_SIGMA) ** 2)
    pdf = np.zeros((DISTRIBUTIONS, LEVELS, RESOLUTION, 4))
    limit = normalised(np.exp(-0.5 * (x / SLOPE_SIGMA) ** 2), width)
    for i in range(DISTRIBUTIONS):
        for c in range(3):
            for j in range(LEVELS):
                centres = rng.normal(0.0, centre_sigma, min(2 ** j, MAX_LOBES))
                lobes = np.exp(-0.5 * ((x[None, :] - centres[:, None]) / LOBE_SIGMA) ** 2).sum(axis=0)
                pdf[i, j, :, c] = normalised(lobes + 1e-12, width)
        pdf[i, :, :, 3] = limit
    return pdf.astype(np.float16)


def cumulative(pdf16):
    """Channel-wise running sums of the stored float16 densities, 255 at the last texel."""
    sums = np.cumsum(pdf16.astype(np.float64), axis=-2)
    return np.round(255.0 * sums / sums[..., -1:, :]).astype(np.uint8)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "texture")
    table = beckmann_table()
    write(os.path.join(folder, "bsdf", "beckmannfresnel.dds"), r32f_dds(table[:, ::-1, :]))
    pdf = dictionary()
    write(os.path.join(folder, "glints", "glintsPDF16f.bin"), pdf.astype("<f2").tobytes())
    write(os.path.join(folder, "glints", "glintsCDF8.bin"), cumulative(pdf).tobytes())


if __name__ == "__main__":
    main()
