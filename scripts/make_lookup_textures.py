#!/usr/bin/env python3
"""Writes the lookup textures of the shading subroutines into data/texture:

  flatnormal.dds             4 x 4 BGRA8: the tangent-space normal (0, 0, 1) as 0.5 0.5 1, alpha 1
  flattangent.dds            4 x 4 BGRA8: the tangent direction (1, 0) as 1 0.5 0.5, alpha 1
  bsdf/ggxfresnel.dds        R32F volume 16 x 16 x 16, one level: texel (i, j, k) holds the
                             directional albedo (integral of f cos over the light directions) of
                             the GGX BRDF with height-correlated Smith masking and Schlick's
                             Fresnel at cos(view) = (i + 1/2) / 16, alpha = ((j + 1/2) / 16)^2,
                             F0 = (k + 1/2) / 16
  sheenalbedo.dds            R32F 32 x 32: texel (i, j) holds the directional albedo of the sheen
                             lobe D = (2 + 1/a) sin(h)^(1/a) / 2pi with the visibility
                             1 / (4 (cos l + cos v - cos l cos v)) at cos(view) = (i + 1/2) / 32,
                             a = (j + 1/2) / 32
  spectruminterference.tga   4096 x 1 sRGB: the colour reflected by a soap film (index 1.33, in
                             air, at normal incidence, white light) over the film thickness
                             x * 39000 nm, x the texture coordinate, which is the shader's
                             thickness in units of 390 nm divided by 100; scaled so that its mean
                             is 1/2 (the shader doubles it)
  planckian_locus_mireds.tga 1024 x 1 sRGB: the colour of a black body along the reciprocal
                             temperature, texel i at (i + 1/2) / 1024 x 1000 mireds (10^6 / kelvin:
                             about 2 million K at the blue end, 1000 K at the red end), each colour
                             scaled so that its largest linear channel is 1 (the shader adds the
                             brightness)

Colour matching uses the analytic multi-lobe Gaussian fit of the CIE 1931 observer by Wyman,
Sloan and Shirley (2013).

Usage: make_lookup_textures.py [TEXTURE_FOLDER [SHADER_FOLDER]]; the output is the same on every
run. Beside the textures it writes data/shader/mat/reflection/ggxalbedo.h, the light pass's
constant table of the GGX albedo's scale and bias of F0 from the same integrals."""
import os
import struct
import sys

import numpy as np

DDSD_CAPS, DDSD_HEIGHT, DDSD_WIDTH, DDSD_PITCH = 0x1, 0x2, 0x4, 0x8
DDSD_PIXELFORMAT, DDSD_LINEARSIZE, DDSD_DEPTH = 0x1000, 0x80000, 0x800000
DDPF_ALPHAPIXELS, DDPF_FOURCC, DDPF_RGB = 0x1, 0x4, 0x40
DDSCAPS_TEXTURE, DDSCAPS_COMPLEX = 0x1000, 0x8
DDSCAPS2_VOLUME = 0x200000
D3DFMT_R32F = 114


def dds(width, height, depth, pixel_format, payload, pitch):
    flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_PITCH
    caps, caps2 = DDSCAPS_TEXTURE, 0
    if depth > 1:
        flags |= DDSD_DEPTH
        caps |= DDSCAPS_COMPLEX
        caps2 = DDSCAPS2_VOLUME
    header = struct.pack("<4s7I44x", b"DDS ", 124, flags, height, width, pitch, depth if depth > 1 else 0, 1)
    header += pixel_format
    header += struct.pack("<5I", caps, caps2, 0, 0, 0)
    assert len(header) == 128
    return header + payload


def pixel_format_bgra8():
    return struct.pack("<2I4s5I", 32, DDPF_RGB | DDPF_ALPHAPIXELS, b"\0\0\0\0", 32, 0xFF0000, 0xFF00, 0xFF,
                       0xFF000000)


def pixel_format_r32f():
    return struct.pack("<2II5I", 32, DDPF_FOURCC, D3DFMT_R32F, 0, 0, 0, 0, 0)


def flat_dds(rgba):
    r, g, b, a = rgba
    return dds(4, 4, 1, pixel_format_bgra8(), bytes((b, g, r, a)) * 16, 16)


def r32f_dds(values):
    values = np.ascontiguousarray(values, dtype="<f4")
    depth = values.shape[0] if values.ndim == 3 else 1
    height, width = values.shape[-2], values.shape[-1]
    return dds(width, height, depth, pixel_format_r32f(), values.tobytes(), width * 4)


# --- GGX directional albedo -------------------------------------------------------------------

def ggx_albedo(cos_view, alpha, n=256):
    """Integral of f cos over the light directions, by importance sampling of the half vector
    with the distribution D cos(h) on an n x n midpoint grid (stratified, deterministic).
    Schlick's Fresnel is linear in F0: returns the integrals without Fresnel and of its
    (1 - v.h)^5 term, so that the albedo is F0 * first + (1 - F0) * second."""
    u1 = (np.arange(n) + 0.5) / n
    u2 = (np.arange(n) + 0.5) / n
    u1, u2 = np.meshgrid(u1, u2, indexing="ij")
    a2 = alpha * alpha
    cos_h = np.sqrt((1.0 - u1) / (1.0 + (a2 - 1.0) * u1))
    sin_h = np.sqrt(np.maximum(0.0, 1.0 - cos_h * cos_h))
    phi = 2.0 * np.pi * u2
    h = np.stack([sin_h * np.cos(phi), sin_h * np.sin(phi), cos_h], axis=-1)
    v = np.array([np.sqrt(1.0 - cos_view * cos_view), 0.0, cos_view])
    vh = h @ v
    l = 2.0 * vh[..., None] * h - v
    cos_l = l[..., 2]
    valid = (cos_l > 0.0) & (vh > 0.0)
    cos_l = np.where(valid, cos_l, 1.0)
    lam_v = np.sqrt(cos_view * cos_view * (1.0 - a2) + a2) * cos_l
    lam_l = np.sqrt(cos_l * cos_l * (1.0 - a2) + a2) * cos_view
    # f cos(l) / pdf(l) with pdf(l) = D cos(h) / (4 v.h): D cancels; G2 / (4 cos l cos v) is the
    # height-correlated visibility 0.5 / (lam_v + lam_l) times 4.
    visibility = 0.5 / (lam_v + lam_l)
    weight = np.where(valid, visibility * cos_l * 4.0 * vh / cos_h, 0.0)
    return float(weight.mean()), float((weight * (1.0 - vh) ** 5).mean())


def ggx_terms():
    """[j][i] (plain, grazing) of ggx_albedo at cos view (i + 1/2) / 16, alpha ((j + 1/2) / 16)^2."""
    terms = np.zeros((16, 16, 2), dtype=np.float64)
    for i in range(16):
        for j in range(16):
            terms[j, i] = ggx_albedo((i + 0.5) / 16, ((j + 0.5) / 16) ** 2)
    return terms


def ggx_table(terms):
    table = np.zeros((16, 16, 16), dtype=np.float64)  # [k][j][i]: depth F0, rows alpha, columns view
    for k in range(16):
        f0 = (k + 0.5) / 16
        table[k] = f0 * terms[..., 0] + (1.0 - f0) * terms[..., 1]
    return table


def ggx_albedo_header(terms):
    """The light pass's GGX directional albedo as scale and bias of F0 (albedo = F0 scale + bias),
    the same integrals as ggxfresnel.dds on the same grid, as a shader constant table."""
    lines = ["// Generated by scripts/make_lookup_textures.py: do not edit.",
             "// The directional albedo of the GGX lobe (height-correlated Smith masking, Schlick's",
             "// Fresnel) as scale and bias of F0, at cos(view) = (i + 1/2) / 16 and roughness",
             "// sqrt(alpha) = (j + 1/2) / 16, entry 16 j + i. The same integrals as ggxfresnel.dds.",
             "// Static but not const: the HLSL front end copies a const array into a local variable",
             "// at every read with a computed index (eight copies of all 256 entries per fragment of",
             "// the lit pass), while a static variable is read where it is.",
             "#ifndef MAT_GGX_ALBEDO_TABLE", "#define MAT_GGX_ALBEDO_TABLE",
             "static float2 kMaterialGGXAlbedo[256] = {"]
    for j in range(16):
        row = ", ".join("float2(%.6f, %.6f)" % (terms[j, i, 0] - terms[j, i, 1], terms[j, i, 1]) for i in range(16))
        lines.append("  " + row + ("," if j < 15 else ""))
    lines += ["};", "#endif", ""]
    return "\n".join(lines).encode()


# --- Sheen directional albedo -----------------------------------------------------------------

def sheen_albedo(cos_view, a, n=96):
    """Integral of D V cos over the hemisphere on a midpoint grid in (cos l, phi)."""
    mu = (np.arange(n) + 0.5) / n
    phi = (np.arange(2 * n) + 0.5) / (2 * n) * 2.0 * np.pi
    mu, phi = np.meshgrid(mu, phi, indexing="ij")
    s = np.sqrt(1.0 - mu * mu)
    l = np.stack([s * np.cos(phi), s * np.sin(phi), mu], axis=-1)
    v = np.array([np.sqrt(1.0 - cos_view * cos_view), 0.0, cos_view])
    h = l + v
    h /= np.linalg.norm(h, axis=-1, keepdims=True)
    sin_h = np.sqrt(np.maximum(0.0, 1.0 - h[..., 2] ** 2))
    d = (2.0 + 1.0 / a) * sin_h ** (1.0 / a) / (2.0 * np.pi)
    vis = 1.0 / (4.0 * (mu + cos_view - mu * cos_view))
    return float((d * vis * mu).mean() * 2.0 * np.pi)


def sheen_table():
    table = np.zeros((32, 32), dtype=np.float64)  # rows a, columns view
    for i in range(32):
        for j in range(32):
            table[j, i] = sheen_albedo((i + 0.5) / 32, (j + 0.5) / 32)
    return table


# --- Thin-film interference colours -----------------------------------------------------------

def cie_xyz(wavelength):
    """CIE 1931 colour matching functions, multi-lobe Gaussian fit (Wyman, Sloan, Shirley)."""
    def g(x, mu, s1, s2):
        return np.exp(-0.5 * ((x - mu) / np.where(x < mu, s1, s2)) ** 2)
    lam = wavelength
    x = 1.056 * g(lam, 599.8, 37.9, 31.0) + 0.362 * g(lam, 442.0, 16.0, 26.7) - 0.065 * g(lam, 501.1, 20.4, 26.2)
    y = 0.821 * g(lam, 568.8, 46.9, 40.5) + 0.286 * g(lam, 530.9, 16.3, 31.1)
    z = 1.217 * g(lam, 437.0, 11.8, 36.0) + 0.681 * g(lam, 459.0, 26.0, 13.8)
    return np.stack([x, y, z], axis=-1)


def film_reflectance(thickness, wavelength, n_film=1.33):
    """Reflectance of a film of the thickness (nm) in air at normal incidence (Airy sum)."""
    r1 = (1.0 - n_film) / (1.0 + n_film)
    r2 = -r1
    delta = 4.0 * np.pi * n_film * thickness[:, None] / wavelength[None, :]
    e = np.exp(1j * delta)
    r = (r1 + r2 * e) / (1.0 + r1 * r2 * e)
    return np.abs(r) ** 2


def spectrum_row(width=4096):
    wavelength = np.arange(380.0, 781.0, 1.0)
    cmf = cie_xyz(wavelength)
    thickness = (np.arange(width) + 0.5) / width * 39000.0
    xyz = film_reflectance(thickness, wavelength) @ cmf
    xyz /= cmf[:, 1].sum()
    to_rgb = np.array([[3.2404542, -1.5371385, -0.4985314],
                       [-0.9692660, 1.8760108, 0.0415560],
                       [0.0556434, -0.2040259, 1.0572252]])
    rgb = np.clip(xyz @ to_rgb.T, 0.0, None)
    rgb *= 0.5 / rgb.mean()
    rgb = np.clip(rgb, 0.0, 1.0)
    srgb = np.where(rgb <= 0.0031308, rgb * 12.92, 1.055 * rgb ** (1.0 / 2.4) - 0.055)
    return np.round(srgb * 255.0).astype(np.uint8)


def planck(wavelength_nm, kelvin):
    """Spectral radiance of a black body (arbitrary scale) at the wavelengths."""
    lam = wavelength_nm[None, :] * 1e-9
    c2 = 1.4387769e-2  # h c / k, metre kelvin
    return 1.0 / (lam ** 5 * np.expm1(c2 / (lam * kelvin[:, None])))


def planckian_row(width=1024):
    wavelength = np.arange(380.0, 781.0, 1.0)
    mired = (np.arange(width) + 0.5) / width * 1000.0
    xyz = planck(wavelength, 1.0e6 / mired) @ cie_xyz(wavelength)
    to_rgb = np.array([[3.2404542, -1.5371385, -0.4985314],
                       [-0.9692660, 1.8760108, 0.0415560],
                       [0.0556434, -0.2040259, 1.0572252]])
    rgb = np.clip(xyz @ to_rgb.T, 0.0, None)
    rgb /= rgb.max(axis=1, keepdims=True)
    srgb = np.where(rgb <= 0.0031308, rgb * 12.92, 1.055 * rgb ** (1.0 / 2.4) - 0.055)
    return np.round(srgb * 255.0).astype(np.uint8)


def tga_row(rgb):
    width = rgb.shape[0]
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, 1, 24, 0x20)
    return header + rgb[:, ::-1].tobytes()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "texture")
    write(os.path.join(folder, "flatnormal.dds"), flat_dds((128, 128, 255, 255)))
    write(os.path.join(folder, "flattangent.dds"), flat_dds((255, 128, 128, 255)))
    terms = ggx_terms()
    write(os.path.join(folder, "bsdf", "ggxfresnel.dds"), r32f_dds(ggx_table(terms)))
    shader_folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "data", "shader", "mat")
    write(os.path.join(shader_folder, "reflection", "ggxalbedo.h"), ggx_albedo_header(terms))
    write(os.path.join(folder, "sheenalbedo.dds"), r32f_dds(sheen_table()))
    write(os.path.join(folder, "spectruminterference.tga"), tga_row(spectrum_row()))
    write(os.path.join(folder, "planckian_locus_mireds.tga"), tga_row(planckian_row()))


if __name__ == "__main__":
    main()
