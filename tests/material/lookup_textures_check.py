#!/usr/bin/env python3
"""The lookup textures of the shading subroutines: the generator run again gives the stored
files; their headers and formats are what the renderer loads; the flat textures decode as
stated; and texels of the GGX and sheen tables agree with an independent integration (a dense
grid over the light direction around the mirror direction, rather than the generator's
importance sampling) within 0.01.

Usage: lookup_textures_check.py (from the repository root)."""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FOLDER = os.path.join(ROOT, "data", "texture")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read_dds(path):
    data = open(path, "rb").read()
    check(data[:4] == b"DDS ", path + ": magic")
    size, flags, height, width, pitch, depth, mips = struct.unpack_from("<7I", data, 4)
    pf_flags, fourcc = struct.unpack_from("<2I", data, 80)
    caps2 = struct.unpack_from("<I", data, 112)[0]
    return dict(width=width, height=height, depth=max(depth, 1), mips=mips, pf_flags=pf_flags, fourcc=fourcc,
                caps2=caps2, payload=data[128:])


def ggx_reference(cos_view, alpha, f0):
    # Light directions on a (theta, phi) grid around the mirror direction, finer near it.
    v = np.array([np.sqrt(1.0 - cos_view ** 2), 0.0, cos_view])
    r = np.array([-v[0], 0.0, v[2]])
    ex = np.cross(r, [0.0, 1.0, 0.0])
    ex /= np.linalg.norm(ex)
    ey = np.cross(r, ex)
    t = (np.arange(1200) + 0.5) / 1200
    theta = np.pi * t ** 3                    # dense near the mirror direction
    dtheta = np.pi * 3 * t ** 2 / 1200
    phi = (np.arange(720) + 0.5) / 720 * 2 * np.pi
    theta, phi = np.meshgrid(theta, phi, indexing="ij")
    dtheta = np.broadcast_to(dtheta[:, None], theta.shape)
    l = (np.cos(theta)[..., None] * r + (np.sin(theta) * np.cos(phi))[..., None] * ex +
         (np.sin(theta) * np.sin(phi))[..., None] * ey)
    cos_l = l[..., 2]
    h = l + v
    h /= np.linalg.norm(h, axis=-1, keepdims=True)
    a2 = alpha * alpha
    nh = h[..., 2]
    d = a2 / (np.pi * (nh * nh * (a2 - 1.0) + 1.0) ** 2)
    cl = np.maximum(cos_l, 1e-9)
    vis = 0.5 / (cl * np.sqrt(cos_view ** 2 * (1 - a2) + a2) + cos_view * np.sqrt(cl * cl * (1 - a2) + a2))
    fresnel = f0 + (1 - f0) * (1 - np.clip(np.sum(h * v, axis=-1), 0, 1)) ** 5
    integrand = np.where(cos_l > 0, d * vis * fresnel * cos_l, 0.0)
    return float(np.sum(integrand * np.sin(theta) * dtheta * (2 * np.pi / 720)))


def sheen_reference(cos_view, a):
    # Gauss-Legendre in cos(l), uniform in phi.
    x, w = np.polynomial.legendre.leggauss(200)
    mu = 0.5 * (x + 1)
    w = 0.5 * w
    phi = (np.arange(400) + 0.5) / 400 * 2 * np.pi
    mu, phi = np.meshgrid(mu, phi, indexing="ij")
    s = np.sqrt(1 - mu * mu)
    l = np.stack([s * np.cos(phi), s * np.sin(phi), mu], axis=-1)
    v = np.array([np.sqrt(1 - cos_view ** 2), 0.0, cos_view])
    h = l + v
    h /= np.linalg.norm(h, axis=-1, keepdims=True)
    sin_h = np.sqrt(np.maximum(0, 1 - h[..., 2] ** 2))
    f = (2 + 1 / a) * sin_h ** (1 / a) / (2 * np.pi) / (4 * (mu + cos_view - mu * cos_view))
    return float(np.sum(f * mu * w[:, None]) * 2 * np.pi / 400)


def check_albedo_header():
    """The light pass's table: scale and bias of F0 agree with the independent integration."""
    import re
    text = open(os.path.join(ROOT, "data", "shader", "mat", "reflection", "ggxalbedo.h")).read()
    pairs = np.array([[float(a), float(b)] for a, b in re.findall(r"float2\(([-0-9.e]+), ([-0-9.e]+)\)", text)])
    check(pairs.shape == (256, 2), "ggxalbedo.h: 256 entries, got %s" % (pairs.shape,))
    if pairs.shape != (256, 2):
        return
    for i, j in [(0, 0), (15, 3), (8, 8), (3, 15), (12, 10)]:
        cos_view, alpha = (i + 0.5) / 16, ((j + 0.5) / 16) ** 2
        scale, bias = pairs[16 * j + i]
        for f0 in (0.0, 1.0):
            expected = ggx_reference(cos_view, alpha, f0)
            check(abs(f0 * scale + bias - expected) < 0.01,
                  "ggxalbedo.h (%d,%d) F0 %g: %.5f, integrated %.5f" % (i, j, f0, f0 * scale + bias, expected))


def check_planckian():
    """Black-body colours along 0 to 1000 mireds, read as users' tools read them."""
    try:
        from PIL import Image
    except ImportError:
        check(False, "planckian: Pillow is missing")
        return
    image = Image.open(os.path.join(FOLDER, "planckian_locus_mireds.tga"))
    check(image.size == (1024, 1) and image.mode == "RGB", "planckian: 1024 x 1 RGB, got %s %s" % (image.size, image.mode))
    rgb = np.asarray(image.convert("RGB"), dtype=float)[0]
    check(rgb[0, 2] == 255 and rgb[0, 2] > rgb[0, 0], "planckian: blue at the hot end %s" % rgb[0])
    check(rgb[-1, 0] == 255 and rgb[-1, 2] < 10 and rgb[-1, 1] < 80, "planckian: red at the cool end %s" % rgb[-1])
    ratio = rgb[:, 2] / np.maximum(rgb[:, 0], 1.0)
    check(bool(np.all(np.diff(ratio) <= 0.0)), "planckian: blue to red falls along the axis")
    # 6500 K (about 154 mireds) is close to the sRGB white point.
    white = rgb[int(1e6 / 6500.0 / 1000.0 * 1024)]
    check(bool(np.all(white > 235)), "planckian: 6500 K nearly white %s" % white)


def main():
    with tempfile.TemporaryDirectory() as out:
        shaders = os.path.join(out, "shader")
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "make_lookup_textures.py"), out, shaders],
                       check=True)
        stored = os.path.join(ROOT, "data", "shader", "mat", "reflection", "ggxalbedo.h")
        check(open(os.path.join(shaders, "reflection", "ggxalbedo.h"), "rb").read() == open(stored, "rb").read(),
              "ggxalbedo.h: the generator gives another table than the stored one")
        for name in ("flatnormal.dds", "flattangent.dds", "bsdf/ggxfresnel.dds", "sheenalbedo.dds",
                     "spectruminterference.tga", "planckian_locus_mireds.tga"):
            check(open(os.path.join(out, name), "rb").read() == open(os.path.join(FOLDER, name), "rb").read(),
                  name + ": the generator gives other bytes than the stored file")

    for name, rgba in (("flatnormal.dds", (128, 128, 255, 255)), ("flattangent.dds", (255, 128, 128, 255))):
        dds = read_dds(os.path.join(FOLDER, name))
        check((dds["width"], dds["height"]) == (4, 4), name + ": size")
        pixels = np.frombuffer(dds["payload"], np.uint8).reshape(-1, 4)
        check(all(tuple(p[[2, 1, 0, 3]]) == rgba for p in pixels), name + ": texels %s" % (pixels[0],))
        decoded = pixels[0, [2, 1, 0]] / 255.0 * 2 - 1
        check(np.allclose(decoded, np.array(rgba[:3]) / 255.0 * 2 - 1), name + ": decoding")

    ggx = read_dds(os.path.join(FOLDER, "bsdf", "ggxfresnel.dds"))
    check((ggx["width"], ggx["height"], ggx["depth"], ggx["mips"]) == (16, 16, 16, 1), "ggx: dimensions")
    check(ggx["fourcc"] == 114 and ggx["caps2"] & 0x200000, "ggx: R32F volume")
    table = np.frombuffer(ggx["payload"], "<f4").reshape(16, 16, 16)
    rng = np.random.default_rng(7)
    texels = [(0, 0, 0), (15, 15, 15), (0, 15, 8), (15, 0, 3), (8, 2, 15)] + [tuple(rng.integers(0, 16, 3)) for _ in range(7)]
    for i, j, k in texels:
        expected = ggx_reference((i + 0.5) / 16, ((j + 0.5) / 16) ** 2, (k + 0.5) / 16)
        check(abs(table[k, j, i] - expected) < 0.01, "ggx (%d,%d,%d): %.5f, integrated %.5f" % (i, j, k, table[k, j, i], expected))

    sheen = read_dds(os.path.join(FOLDER, "sheenalbedo.dds"))
    check((sheen["width"], sheen["height"], sheen["depth"]) == (32, 32, 1) and sheen["fourcc"] == 114, "sheen: R32F 32x32")
    stable = np.frombuffer(sheen["payload"], "<f4").reshape(32, 32)
    for i, j in [(0, 31), (31, 31), (16, 16), (5, 3), (31, 0), (20, 10)]:
        expected = sheen_reference((i + 0.5) / 32, (j + 0.5) / 32)
        check(abs(stable[j, i] - expected) < 0.01 * max(1.0, expected),
              "sheen (%d,%d): %.5f, integrated %.5f" % (i, j, stable[j, i], expected))

    tga = open(os.path.join(FOLDER, "spectruminterference.tga"), "rb").read()
    width, height, bits = struct.unpack_from("<HHB", tga, 12)
    check((width, height, bits) == (4096, 1, 24), "spectrum: 4096 x 1 RGB")

    check_planckian()
    check_albedo_header()

    for failure in failures:
        print("FAIL:", failure)
    print("checked, %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
