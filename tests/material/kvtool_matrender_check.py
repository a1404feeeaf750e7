#!/usr/bin/env python3
"""kvtool mat render, judged by numpy on the PFM images it writes: a white Lambertian sphere and
a white metal under a uniform sky show the sky's radiance (energy-consistent shading), so does
a white glint dielectric over Lambert at any gloss, a sheen over Lambert keeps the sky's
radiance, a white glint metal shows the sky scaled by its albedo table, a Lambertian sphere
under one oblique light follows the cosine law, an unlit sphere shows its albedo, emissive,
heat and fluorescent ones their emission and baked occlusion dims the sky's light; every
render runs under the validation layer.

Usage: kvtool_matrender_check.py KVTOOL   (run from the source tree)"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from pfm import read_pfm  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
MERGE = "@Sub SRMerge = SRMerge\n@End\n"
LAMBERT = "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
SIZE = 256


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL: " + message)


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write(text)
    return path


def render(folder, material_text, *options, size=SIZE, expect=0):
    material = write(folder, "render.txt", material_text)
    out = os.path.join(folder, "render.pfm")
    if os.path.exists(out):
        os.remove(out)
    result = subprocess.run([KVTOOL, "mat", "render", material, "--size", str(size), "--validate", "-o", out] +
                            list(options), capture_output=True, text=True)
    check(result.returncode == expect, "render %s exit %d\n%s" % (" ".join(options), result.returncode,
                                                                   result.stderr[-1500:]))
    if expect != 0:
        return None, None
    last = result.stdout.strip().splitlines()[-1]
    check(last.startswith("rendered="), "last line %r" % last)
    return read_pfm(out), int(last.split("=")[1])


def sphere_geometry(size):
    c = (np.arange(size) + 0.5) / size * 2.0 - 1.0
    x, y = np.meshgrid(c, -c)
    r2 = x * x + y * y
    z = np.sqrt(np.clip(1.0 - r2, 0.0, 1.0))
    return x, y, z, r2


def write_pfm(path, width, height, rgb):
    with open(path, "wb") as out:
        out.write(b"PF\n%d %d\n-1.0\n" % (width, height))
        out.write(struct.pack("<%df" % (width * height * 3), *(list(rgb) * (width * height))))
    return path


def beckmann_white_albedo(cos_view, root_alpha):
    """The glint table as the shader reads it: rows sqrt(alpha) and columns cos(view) at texel
    centres, clamped at the edges, extrapolated from F0 = 1/32 and 31/32 to F0 = 1. The file
    stores its rows from the roughest down."""
    data = open(os.path.join("data", "texture", "bsdf", "beckmannfresnel.dds"), "rb").read()
    table = np.frombuffer(data[128:], "<f4").reshape(16, 16, 16)[:, ::-1, :]
    centres = (np.arange(16) + 0.5) / 16
    white = table[0] + (table[15] - table[0]) * (16.0 / 15.0) * (1.0 - 1.0 / 32.0)
    by_row = np.array([np.interp(root_alpha, centres, white[:, i]) for i in range(16)])
    return np.interp(cos_view, centres, by_row)


def main():
    x, y, z, r2 = sphere_geometry(SIZE)
    inside, outside = r2 < 0.97, r2 > 1.03
    with tempfile.TemporaryDirectory() as folder:
        sky = write_pfm(os.path.join(folder, "sky.pfm"), 64, 32, (0.5, 0.25, 1.0))
        radiance = np.array([0.5, 0.25, 1.0]) * 1.5

        image, covered = render(folder, LAMBERT + MERGE, "--sky", sky, "--sky-brightness", "1.5")
        check(abs(covered - np.pi * (SIZE / 2) ** 2) < 0.01 * covered, "sphere pixels %d" % covered)
        check(np.all(image[outside] == 0.0), "black off the sphere")
        error = np.abs(image[inside] / radiance - 1.0).max()
        check(error < 0.03, "white Lambertian sphere in a uniform sky: worst %.4f" % error)

        metal = (LAMBERT + "@Sub SRReflection = SRReflectionGGX\n@End\n\n"
                 "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.2\n@End\n\n"
                 "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n\n" + MERGE)
        image, _ = render(folder, metal, "--sky", sky, "--sky-brightness", "1.5")
        error = np.abs(image[r2 < 0.7 ** 2] / radiance - 1.0).max()
        check(error < 0.05, "white metal of roughness 0.2 in a uniform sky: worst %.4f" % error)

        # Half metal, half white dielectric: a blend of two surfaces that each keep the sky's
        # light keeps it too. The diffuse part, already halved by the metalness, gives up only
        # what its own 4 % (or index-of-refraction) reflection takes, not the metal's share.
        for reflectivity in ("SRReflectivityMetalnessMap\n    Metalness = %g",
                             "SRReflectivityIOR\n    Metalness = %g"):
            for metalness in (0.25, 0.5, 0.75):
                blend = (LAMBERT + "@Sub SRReflection = SRReflectionGGX\n@End\n\n"
                         "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n    Roughness = 0.1\n@End\n\n"
                         "@Sub SRReflectivity = " + reflectivity % metalness + "\n@End\n\n" + MERGE)
                image, _ = render(folder, blend, "--sky", sky, "--sky-brightness", "1.5", size=64)
                small = sphere_geometry(64)[3] < 0.7 ** 2
                error = np.abs(image[small] / radiance - 1.0).max()
                check(error < 0.03, "%s %g white in a uniform sky: worst %.4f"
                      % (reflectivity.split("\n")[0], metalness, error))

        # A white glint metal in a uniform sky shows the sky scaled by the Beckmann table's
        # albedo at (cos view, sqrt(alpha)), F0 = 1: all of it when smooth, the table's roughest
        # row when rough (its rows read the right way round).
        for roughness in (0.0, 1.0):
            glint = (LAMBERT + "@Sub SRReflection = SRReflectionGlints\n    Glint Roughness = %g\n@End\n\n"
                     "@Sub SRReflectivity = SRReflectivityMetalnessMap\n    Metalness = 1\n@End\n\n%s"
                     % (roughness, MERGE))
            image, _ = render(folder, glint, "--sky", sky, "--sky-brightness", "1.5", size=64)
            small = sphere_geometry(64)[3] < 0.9
            expected = beckmann_white_albedo(sphere_geometry(64)[2][small], (0.05 + 0.95 * roughness))
            error = np.abs(image[small] / (radiance * expected[:, None]) - 1.0).max()
            check(error < 0.02, "white glint metal of roughness %g in a uniform sky: worst %.4f" % (roughness, error))

        # A white dielectric glint over Lambert keeps the sky's radiance whatever the
        # microsurface's gloss: the diffusion takes what the glint lobe leaves, not what a GGX
        # lobe at that gloss would.
        for roughness, gloss in ((0.0, 0.0), (1.0, 1.0)):
            glint = (LAMBERT + "@Sub SRReflection = SRReflectionGlints\n    Glint Roughness = %g\n@End\n\n"
                     "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n    Gloss = %g\n@End\n\n%s" % (roughness, gloss, MERGE))
            image, _ = render(folder, glint, "--sky", sky, "--sky-brightness", "1.5", size=64)
            small = sphere_geometry(64)[3] < 0.9
            error = np.abs(image[small] / radiance - 1.0).max()
            check(error < 0.01, "white glint dielectric of roughness %g over gloss %g in a uniform sky: worst %.4f"
                  % (roughness, gloss, error))

        # Sheen over Lambert: the layer below gives up what the sheen reflects (its albedo table
        # read the right way round), at a smooth and a rough sheen alike.
        for roughness in (0.1, 0.9):
            fiber = ("@Sub SRDiffusion = SRDiffusionMicrofiber\n    Sheen Roughness = %g\n@End\n\n%s" % (roughness, MERGE))
            image, _ = render(folder, fiber, "--sky", sky, "--sky-brightness", "1.5", size=64)
            small = sphere_geometry(64)[3] < 0.9
            error = np.abs(image[small] / radiance - 1.0).max()
            check(error < 0.03, "sheen of roughness %g in a uniform sky: worst %.4f" % (roughness, error))

        # One oblique light, black sky: k max(0, n.l) with a fitted k.
        light = np.array([1.0, 2.0, 2.0]) / 3.0
        image, _ = render(folder, LAMBERT + MERGE, "--light-dir", "1,2,2", "--light-color", "1,0.5,0.25",
                          "--light-brightness", "2")
        cosine = np.clip(x * light[0] + y * light[1] + z * light[2], 0.0, None)[inside]
        for channel, expected in enumerate((2.0, 1.0, 0.5)):
            values = image[..., channel][inside]
            k = float((values * cosine).sum() / (cosine * cosine).sum())
            residual = np.abs(values - k * cosine).max()
            check(residual < 0.02 * k, "cosine law channel %d: k %.4f, residual %.4f" % (channel, k, residual))
            check(abs(k - expected) < 0.02 * expected, "light colour and brightness channel %d: k %.4f" % (channel, k))
        check(image[: SIZE // 4][inside[: SIZE // 4]].mean() > image[-SIZE // 4:][inside[-SIZE // 4:]].mean(),
              "the top row is y = 1")

        unlit = ("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.2 0.5 0.8\n@End\n\n"
                 "@Sub SRDiffusion = SRDiffusionUnlit\n@End\n\n" + MERGE)
        image, _ = render(folder, unlit, "--light-dir", "0,1,0", "--sky", sky)
        check(np.abs(image[inside] - np.array([0.2, 0.5, 0.8])).max() < 1e-3, "unlit sphere shows its albedo")

        white = os.path.join(folder, "white.png")
        Image.new("RGB", (4, 4), (255, 255, 255)).save(white)
        emissive = ("@Sub SREmission = SREmissiveMap\n    Emissive Map = @Tex fileFull \"%s\" srgb 1 filter 1 mip 0 "
                    "aniso 4 wrap 1 visible 1 @EndTex\n    Color = 0.2 0.4 0.8\n    Intensity = 2\n@End\n\n%s"
                    % (white, MERGE))
        image, _ = render(folder, emissive)
        error = np.abs(image[inside] / np.array([0.4, 0.8, 1.6]) - 1.0).max()
        check(error < 0.02, "emissive sphere: worst %.4f" % error)
        # A typed colour, intensity or glow below 0 sends out no negative light: the sum of a lit
        # Lambert sphere and the emission is held at 0 (it went below 0), and a part of it that
        # stays above 0 is left as it is.
        lit, _ = render(folder, LAMBERT + MERGE, "--light-dir", "0,0,1")
        for name, fields in (("glow", "Glow = -0.5 -0.25 -2"),
                             ("colour", "Color = -0.25 -0.125 -1\n    Intensity = 2"),
                             ("intensity", "Color = 0.25 0.125 1\n    Intensity = -2")):
            negative = ("@Sub SREmission = SREmissiveMap\n    Emissive Map = @Tex fileFull \"%s\" srgb 1 filter 1 "
                        "mip 0 aniso 4 wrap 1 visible 1 @EndTex\n    %s\n@End\n\n%s%s"
                        % (white if name != "glow" else "", fields, LAMBERT, MERGE))
            if name == "glow":
                negative = negative.replace("    Emissive Map = @Tex fileFull \"\" srgb 1 filter 1 mip 0 aniso 4 wrap 1 "
                                            "visible 1 @EndTex\n", "")
            image, _ = render(folder, negative, "--light-dir", "0,0,1")
            want = np.clip(lit - np.array([0.5, 0.25, 2.0]), 0.0, None)
            check(image.min() >= 0.0 and np.abs(image[inside] - want[inside]).max() < 2e-3,
                  "negative %s: lowest %.4f, worst %.4f" % (name, image.min(), np.abs(image[inside] - want[inside]).max()))

        render(folder, LAMBERT + MERGE, size=0, expect=1)
        # Black-body heat: 0 K emits black (never a division by it), 6500 K a near-white 25 x
        # the intensity, a typed 1e30 K a bright but finite colour (its fourth power overflowed).
        for kelvin, check_image in ((0, lambda e: np.all(e == 0.0)),
                                    (6500, lambda e: np.all(np.abs(e.mean(axis=0) / 25.0 - 1.0) < 0.12)),
                                    ("1e30", lambda e: np.all(e > 1e10))):
            heat = ("@Sub SREmission = SREmissiveHeat\n    Temperature (K) = %s\n@End\n\n%s" % (kelvin, MERGE))
            image, _ = render(folder, heat)
            check(np.all(np.isfinite(image)) and check_image(image[inside]),
                  "heat at %s K: %s" % (kelvin, image[inside].mean(axis=0)))

        # Fluorescence re-emits the sky's light weighted 0.1 R + 0.2 G + 0.6 B in its colour.
        image, _ = render(folder, "@Sub SREmission = SREmissiveFluorescent\n@End\n\n" + MERGE, "--sky", sky,
                          "--sky-brightness", "1.5")
        expected = np.array([0.8, 2.0, 0.1]) * float(np.dot(radiance, [0.1, 0.2, 0.6]))
        error = np.abs(image[inside] / expected - 1.0).max()
        check(error < 0.03, "fluorescent sphere: worst %.4f" % error)

        # Baked occlusion: a black map at strength 0.25 keeps three quarters of the sky's light.
        black = os.path.join(folder, "black.png")
        Image.new("RGB", (4, 4), (0, 0, 0)).save(black)
        occluded = (LAMBERT + "@Sub SROcclusion = SROcclusionMap\n    Occlusion Map = @Tex fileFull \"%s\" srgb 1 "
                    "filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex\n    Occlusion = 0.25\n@End\n\n%s" % (black, MERGE))
        image, _ = render(folder, occluded, "--sky", sky, "--sky-brightness", "1.5")
        error = np.abs(image[inside] / (0.75 * radiance) - 1.0).max()
        check(error < 0.03, "occluded Lambertian sphere: worst %.4f" % error)

        for options in (("--light-dir", "0,0,0"), ("--light-dir", "1,2"), ("--sky", "/nonexistent.pfm")):
            render(folder, LAMBERT + MERGE, *options, expect=1)
        render(folder, "not a material", expect=1)

    print("kvtool mat render checks: %d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
