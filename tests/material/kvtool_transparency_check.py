#!/usr/bin/env python3
"""kvtool mat with the transparency subroutines, judged by Debian's python3 with numpy and
Pillow: the groups of each class per pass (mat passes --defines), the uniforms of mat bind
(cutout defaults, view mode 3, dither offsets computed here from the generator's constants,
shadow-catcher fade), draw orders and flags, and mat coverage over an albedo map whose alpha
rises left to right, read back from the PFM file.

Usage: kvtool_transparency_check.py KVTOOL (from the repository root)."""
import json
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
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def kvtool(*args):
    return subprocess.run([KVTOOL, "mat"] + [str(a) for a in args], capture_output=True, text=True, timeout=300)


def material(folder, name, sections):
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write(sections + "\n@Sub SRMerge = SRMerge\n@End\n")
    return path


def transparency(cls, lines=""):
    return "@Sub SRTransparency = %s\n%s@End\n" % (cls, lines)


def groups_per_pass(path):
    run = kvtool("passes", path, "--mask", "0x7fff", "--defines")
    check(run.returncode == 0, "passes --defines failed: " + run.stderr[-300:])
    passes, current = {}, None
    for line in run.stdout.splitlines():
        if line.startswith("pass "):
            current = int(line.split()[1])
            passes[current] = {"groups": [], "defines": []}
        elif line.startswith("group ") and current is not None:
            passes[current]["groups"].append(line.split()[1])
        elif line.startswith("define ") and current is not None:
            passes[current]["defines"].append(line.split()[1].split("=")[0])
    return passes, run.stdout.splitlines()[-1]


def bind(path, pass_, folder, ctx=None):
    args = ["bind", path, "--pass", pass_, "--mask", hex(1 << pass_)]
    if ctx is not None:
        ctx_path = os.path.join(folder, "ctx.json")
        with open(ctx_path, "w") as out:
            json.dump(ctx, out)
        args += ["--ctx", ctx_path]
    run = kvtool(*args)
    check(run.returncode == 0, "bind pass %d failed: %s" % (pass_, run.stderr[-300:]))
    values = {}
    for line in run.stdout.splitlines():
        if line.startswith("set "):
            parts = line.split()
            values[parts[1]] = parts[3:]
    return values


def floats(values):
    return [float(v) for v in values]


def alpha_test_sources(p):
    return [] if p in (4, 9) else ["transparency/alphatest"]


def dither_sources(p):
    return ["transparency/rngdither"] if p in (1, 10, 11, 12) else ([] if p in (4, 9) else ["transparency/dither"])


def base_sources(p):
    return ([] if p == 9 else ["transparency/alphabase"]) + (["transparency/primitiveID"] if p == 11 else [])


def check_groups(folder):
    expected = {
        "SRTransparencyAlphaTest": lambda p: (alpha_test_sources(p) + base_sources(p), False),
        "SRTransparencyDither": lambda p: (dither_sources(p) + base_sources(p), False),
        "SRTransparencyShadowCatcher": lambda p: ((["transparency/shadowCatcher"] if p in (1, 2, 3, 11, 13) else [])
                                                  + dither_sources(p) + base_sources(p), p in (1, 2, 3, 11, 13)),
    }
    flags = {"SRTransparencyAlphaTest": "order=0 draw=0", "SRTransparencyDither": "order=0 draw=1",
             "SRTransparencyShadowCatcher": "order=2 draw=1"}
    for cls, rule in expected.items():
        passes, summary = groups_per_pass(material(folder, cls + ".mat", transparency(cls)))
        check(flags[cls] in summary, "%s: %s" % (cls, summary))
        for p, found in passes.items():
            groups, no_base = rule(p)
            own = [g for g in found["groups"] if g.startswith("transparency/")]
            check(own == groups, "%s pass %d groups %s, expected %s" % (cls, p, own, groups))
            check(("TransparencyDitherNoAlphaBase" in found["defines"]) == no_base,
                  "%s pass %d: TransparencyDitherNoAlphaBase" % (cls, p))
    _, summary = groups_per_pass(material(folder, "opaque.mat", transparency("SRTransparencyShadowCatcher", "Fadeout = 0\n")))
    check("order=2 draw=0" in summary, "an opaque shadow catcher draws without flag 1: " + summary)


def lcg_offset(seed):
    return (((seed * 214013 + 2531011) % 2 ** 32) >> 16) / 65536.0


def check_bindings(folder):
    cutout = material(folder, "cutout.mat", transparency("SRTransparencyAlphaTest"))
    v = bind(cutout, 6, folder)
    check(floats(v["uUseAlbedoAlpha"]) == [1, 0], "cutout uUseAlbedoAlpha %s" % v.get("uUseAlbedoAlpha"))
    check(floats(v["uAlphaSwizzle"]) == [0, 0, 0, 1], "cutout swizzle %s" % v.get("uAlphaSwizzle"))
    check(v["tAlphaMap"][-1] == "data/texture/white.tga", "cutout alpha map %s" % v.get("tAlphaMap"))
    check(floats(v["uAlphaTestValue"]) == [0], "export pass test value %s" % v.get("uAlphaTestValue"))
    check(floats(bind(cutout, 3, folder)["uAlphaTestValue"]) == [0.5], "light pass test value")
    plain = material(folder, "plain.mat", transparency("SRTransparencyAlphaTest", "Use Albedo Alpha = 0\nAlpha = 0.3\n"))
    check(np.allclose(floats(bind(plain, 3, folder)["uUseAlbedoAlpha"]), [0, 0.3]), "alpha without albedo alpha")
    for cls in ("SRTransparencyAlphaTest", "SRTransparencyDither", "SRTransparencyShadowCatcher"):
        path = material(folder, "neutral.mat", transparency(cls, "Use Albedo Alpha = 0\nAlpha = 0.3\n"))
        v = bind(path, 0, folder, {"viewMode": 3})
        check(floats(v["uUseAlbedoAlpha"]) == [0, 1] and floats(v["uAlphaSwizzle"]) == [1, 0, 0, 0],
              "%s under view mode 3 is neutral" % cls)
    dither = material(folder, "dither.mat", transparency("SRTransparencyDither"))
    for seed in (0, 1, 77, 2 ** 31 - 1):
        v = bind(dither, 0, folder, {"dither": seed})
        check(np.float32(v["uAlphaDitherOffset"][0]) == np.float32(lcg_offset(seed)),
              "dither offset of seed %d: %s, expected %r" % (seed, v["uAlphaDitherOffset"], lcg_offset(seed)))
    check(floats(bind(dither, 1, folder, {"dither": 5})["uDitherSeed"]) == [5], "pass 1 dither seed")
    catcher = material(folder, "catcher.mat", transparency("SRTransparencyShadowCatcher", "Fadeout Radius = 0\n"))
    check(bind(catcher, 3, folder)["uShadowCatcherFadeParams"] == ["inf", "1"], "fade at radius 0")
    off = material(folder, "off.mat", transparency("SRTransparencyShadowCatcher", "Fadeout = 0\nFadeout Falloff = 0.5\n"))
    check(floats(bind(off, 13, folder)["uShadowCatcherFadeParams"]) == [-1, 0.5], "fade with Fadeout off")


def check_coverage(folder):
    ramp = os.path.join(folder, "ramp.png")
    width = 64
    pixels = np.zeros((8, width, 4), np.uint8)
    pixels[..., :3] = (180, 120, 60)
    pixels[..., 3] = np.round(np.arange(width) * 255.0 / (width - 1)).astype(np.uint8)[None, :]
    Image.fromarray(pixels, "RGBA").save(ramp)
    albedo = "@Sub SRAlbedo = SRAlbedoMap\n    Albedo Map = @Tex fileFull \"%s\" srgb 1 @EndTex\n@End\n" % ramp
    for cls, size in (("SRTransparencyAlphaTest", 32), ("SRTransparencyAlphaTest", 50), ("SRTransparencyDither", 40)):
        path = material(folder, "cov.mat", albedo + transparency(cls))
        out = os.path.join(folder, "cov.pfm")
        run = kvtool("coverage", path, "--size", size, "-o", out)
        check(run.returncode == 0 and run.stdout.splitlines()[-1] == "coverage=1", "%s coverage: %s %s" %
              (cls, run.stdout, run.stderr[-300:]))
        red = read_pfm(out)[..., 0]
        # The ramp read bilinearly (repeating) at ((x + 1/2) / N, (y + 1/2) / N).
        t = ((np.arange(size) + 0.5) / size) * width - 0.5
        lo = np.floor(t).astype(int)
        f = t - lo
        texel = pixels[0, :, 3].astype(np.float64) / 255.0
        alpha = texel[lo % width] * (1 - f) + texel[(lo + 1) % width] * f
        check(np.allclose(red, red[0:1, :]), "%s: rows differ" % cls)
        if cls == "SRTransparencyAlphaTest":
            row = red[0]
            check(set(np.unique(row)) <= {0.0, 1.0}, "cutout coverage is 0 or 1")
            first = int(np.argmax(row)) if row.max() > 0 else size
            check(np.all(row[first:] == 1) and np.all(row[:first] == 0), "cutout coverage is a step: %s" % row)
            check(abs(first - size / 2) <= 1, "cutout step at column %d of %d" % (first, size))
        else:
            check(np.abs(red[0] - alpha).max() <= 2 / 255, "dither coverage follows the alpha: worst %.4f" %
                  np.abs(red[0] - alpha).max())
    path = material(folder, "none.mat", albedo)
    run = kvtool("coverage", path, "--size", 8, "-o", os.path.join(folder, "none.pfm"))
    check(run.returncode == 0 and run.stdout.splitlines()[-1] == "coverage=0", "without transparency: " + run.stdout)
    run = kvtool("coverage", path, "--size", 0, "-o", os.path.join(folder, "bad.pfm"))
    check(run.returncode == 1 and "usage" in run.stderr, "size 0 is refused")


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_groups(folder)
        check_bindings(folder)
        check_coverage(folder)
    for failure in failures:
        print("FAIL:", failure)
    print("checked, %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
