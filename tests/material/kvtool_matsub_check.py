#!/usr/bin/env python3
"""kvtool mat with the default-material subroutines, end to end: the built-in default material
read, written and hashed (an independent FNV-1), every class compiled alone with the merge in
every slot offering it with spirv-val on each stage, the clear-coat names, preferences, and
binding formulas computed here independently.

Usage: kvtool_matsub_check.py KVTOOL [SPIRV_VAL]   (run from the source tree)"""
import atexit
import shutil
import json
import math
import struct
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from matcheck import MatCheck, write  # noqa: E402

KVTOOL = sys.argv[1]
MAT = MatCheck(KVTOOL)
check, run = MAT.check, MAT.run
SPIRV_VAL = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
FAILURES = MAT.failures
MERGE = "@Sub SRMerge = SRMerge\n@End\n"
DEFAULT = ("@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
           "@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
           "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
           "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
CLASSES = {
    "SRSurface": ["SRSurfaceNormalMap", "SRSurfaceDetailNormalMap", "SRSurfaceParallaxMap"],
    "SRAlbedo": ["SRAlbedoMap", "SRAlbedoVertex"],
    "SRDiffusion": ["SRDiffusionUnlit", "SRDiffusionLambertian", "SRDiffusionMicrofiber", "SRDiffusionShadowCatcher"],
    "SRReflection": ["SRReflectionGGX", "SRReflectionAnisotropic"],
    "SRMicrosurface": ["SRMicrosurfaceGlossMap", "SRMicrosurfaceRoughnessMap", "SRMicrosurfaceAdvancedMap"],
    "SRReflectivity": ["SRReflectivitySpecularMap", "SRReflectivityMetalnessMap", "SRReflectivityMetalnessAdvanced",
                       "SRReflectivityIOR"],
    "SRClearcoatReflection": ["SRReflectionGGX", "SRReflectionAnisotropic", "SRReflectionNewtonsRings"],
    "SRClearcoatMicrosurface": ["SRMicrosurfaceGlossMap", "SRMicrosurfaceRoughnessMap", "SRMicrosurfaceAdvancedMap"],
    "SRClearcoatReflectivity": ["SRReflectivitySpecularMap", "SRReflectivityIOR"],
    "SRTransmission": ["SRTransmissionRefraction", "SRTransmissionSubsurfaceDiffusion", "SRTransmissionSubsurfaceScatter",
                       "SRTransmissionThinSurface"],
    "SREmission": ["SREmissiveMap", "SREmissiveHeat", "SREmissiveFluorescent"],
    "SROcclusion": ["SROcclusionMap", "SROcclusionMapAdvanced"],
}
SECONDARY = {"SRClearcoatReflection", "SRClearcoatMicrosurface", "SRClearcoatReflectivity"}


FNV_OFFSET = 0xcbf29ce484222325


def fnv1(data, h=FNV_OFFSET):
    for b in data:
        h = (h * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
        h ^= b
    return h


def bind(path, pass_number, folder, ctx=None, extra=()):
    args = ["bind", path, "--pass", str(pass_number)] + list(extra)
    if ctx is not None:
        args += ["--ctx", write(folder, "ctx.json", json.dumps(ctx))]
    lines = run(args).stdout.splitlines()
    values = {}
    for line in lines[:-1]:
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "set":
            values[parts[1]] = parts[3:]
    return values


def floats(values, name):
    raw = values.get(name)
    check(raw is not None, "%s not set" % name)
    out = []
    for token in raw or []:
        try:
            out.append(float(token))
        except ValueError:
            pass
    return out


def near(a, b, eps=1e-5):
    return len(a) == len(b) and all(abs(x - y) <= eps for x, y in zip(a, b))


def reverse16(i):
    return int("{:016b}".format(i)[::-1], 2)


# The default material's sections in slot order: class and every field in table order with its
# kind and default text (Metalness as the default text sets it).
DEFAULT_SECTIONS = [
    (1, "SRSurface", "SRSurfaceNormalMap",
     [("Normal Map", "DTEX", "nil"), ("Scale & Bias", "DBLN", "1"), ("Flip X", "DBLN", "0"), ("Flip Y", "DBLN", "0"),
      ("Flip Z", "DBLN", "0"), ("Generate Z", "DBLN", "0"), ("Object Space", "DBLN", "0")]),
    (2, "SRAlbedo", "SRAlbedoMap", [("Albedo Map", "DTEX", "nil"), ("Color", "DCLR", "1 1 1")]),
    (3, "SRDiffusion", "SRDiffusionLambertian", []),
    (5, "SRReflection", "SRReflectionGGX", []),
    (6, "SRMicrosurface", "SRMicrosurfaceRoughnessMap",
     [("Roughness Map", "DTEX", "nil"), ("Channel", "DNUM", "0"), ("Roughness", "DFLT", "0.3"),
      ("Invert;roughness", "DBLN", "0")]),
    (7, "SRReflectivity", "SRReflectivityMetalnessMap",
     [("Metalness Map", "DTEX", "nil"), ("Channel", "DNUM", "0"), ("Metalness", "DFLT", "0"), ("Invert", "DBLN", "0")]),
    (15, "SRMerge", "SRMerge",
     [("Texture Tiling", "DFLT", "1"), ("Tile U", "DFLT", "1"), ("Offset U", "DFLT", "0"), ("Tile V", "DFLT", "1"),
      ("Offset V", "DFLT", "0"), ("Wrap", "DNUM", "1"), ("Aniso", "DNUM", "2"), ("Filter", "DBLN", "1")]),
]


def djb2(data):
    h = 5381
    for b in data:
        h = (h * 33 + b) & 0xFFFFFFFF
    return h


def value_hash(kind, text):
    """A field's 32-bit value hash from its kind and text, as the field kinds define it."""
    if kind == "DFLT":
        return struct.unpack("<I", struct.pack("<f", float(text)))[0]
    if kind in ("DBLN", "DNUM", "DINT"):
        return int(text) & 0xFFFFFFFF
    if kind == "DCLR":
        return djb2(struct.pack("<3f", *[float(v) for v in text.split()]))
    if kind == "DTEX" and text == "nil":
        return 5381
    raise ValueError("no independent hash for %s %s" % (kind, text))


def check_default(folder):
    path = write(folder, "default.txt", DEFAULT)
    lines = run(["read", path]).stdout.splitlines()
    check(lines[-1] == "read=1", "default material reads")
    check(sorted(int(line.split()[1]) for line in lines[:-1]) == [1, 2, 3, 5, 6, 7, 15], "default slots %s" % lines)
    text = run(["text", path]).stdout
    expected_text = ""
    for _, ident, class_name, fields in sorted(DEFAULT_SECTIONS, key=lambda s: [1, 2, 3, 5, 6, 7, 15].index(s[0])):
        expected_text += "@Sub %s = %s\n" % (ident, class_name)
        expected_text += "".join("    %s = %s\n" % (name, value) for name, _, value in fields)
        expected_text += "@End\n\n"
    check(text == expected_text, "default text, every field at its default in table order:\n%s" % text)
    check(run(["text", write(folder, "again.txt", text)]).stdout == text, "default text reads back the same")
    material = FNV_OFFSET
    for slot, _, class_name, fields in DEFAULT_SECTIONS:
        data = class_name.encode()
        for name, kind, value in fields:
            data += value_hash(kind, value).to_bytes(4, "little") + int.from_bytes(kind.encode(), "big").to_bytes(4, "little")
        sub = fnv1(data)
        listed = run(["fields", path, str(slot)]).stdout.splitlines()
        check([tuple(row.split("\t")[:3]) for row in listed[:-1]] == [tuple(f) for f in fields],
              "slot %d fields %s" % (slot, listed))
        check(int(listed[-1].split("=")[1], 16) == sub, "slot %d hash" % slot)
        material = fnv1(sub.to_bytes(8, "little"), material)
    listed = run(["hash", path]).stdout.strip()
    check(listed == "hash=%016x" % material, "material hash %s, computed %016x" % (listed, material))


def check_compiles(folder):
    for slot_name, classes in CLASSES.items():
        for class_name in classes:
            path = write(folder, "one.txt", "@Sub %s = %s\n@End\n\n%s" % (slot_name, class_name, MERGE))
            out_dir = tempfile.mkdtemp(dir=folder)
            atexit.register(shutil.rmtree, out_dir, ignore_errors=True)
            result = run(["compile", path, "--mask", "0x7fff", "--spv-out", out_dir])
            last = result.stdout.splitlines()[-1] if result.stdout else ""
            check(last.endswith("failed=0"), "%s in %s compiles: %s" % (class_name, slot_name, last))
            if SPIRV_VAL:
                for spv in sorted(os.listdir(out_dir)):
                    val = subprocess.run([SPIRV_VAL, "--target-env", "vulkan1.1", os.path.join(out_dir, spv)],
                                         capture_output=True, text=True)
                    check(val.returncode == 0, "spirv-val %s %s: %s" % (class_name, spv, val.stdout + val.stderr))
            if slot_name in SECONDARY and class_name != "SRReflectionNewtonsRings":
                defines = run(["passes", path, "--defines"]).stdout
                check("SUBROUTINE_SECONDARY" in defines, "%s in %s names its groups secondary" % (class_name, slot_name))
                if slot_name == "SRClearcoatReflection":
                    check("define REFLECTION_SECONDARY=" in defines, "%s sets REFLECTION_SECONDARY" % class_name)


def write_pfm(path, width, height, rgb):
    with open(path, "wb") as out:
        out.write(b"PF\n%d %d\n-1.0\n" % (width, height))
        out.write(struct.pack("<%df" % (width * height * 3), *(list(rgb) * (width * height))))
    return path


def check_prepass_and_sky(folder):
    lambert = "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    cases = (("diffusion only", lambert, 1, 0),
             ("diffusion under a refraction", lambert + "@Sub SRTransmission = SRTransmissionRefraction\n@End\n\n", 0, 0),
             ("clear-coat reflection only", "@Sub SRClearcoatReflection = SRReflectionGGX\n@End\n\n", 0, 1),
             ("base reflection", "@Sub SRReflection = SRReflectionGGX\n@End\n\n", 0, 1),
             ("merge only", "", 0, 0))
    for label, body, diffusion, reflection in cases:
        values = bind(write(folder, "prepass.txt", body + MERGE), 0, folder)
        got = (floats(values, "uPrepassHasDiffusion"), floats(values, "uPrepassHasReflection"))
        check(got == ([diffusion], [reflection]), "prepass flags for %s: %s" % (label, got))
    # A constant sky of radiance L at brightness b: the first coefficient carries L b (the
    # irradiance over pi), the others vanish.
    sky = write_pfm(os.path.join(folder, "constant.pfm"), 64, 32, (0.5, 0.25, 1.0))
    sphere = floats(bind(write(folder, "lambert.txt", lambert + MERGE), 3, folder,
                         {"sky": sky, "skyBrightness": 2.0}), "uDiffuseLightSphere")
    check(len(sphere) == 36 and near(sphere[:3], [1.0, 0.5, 2.0], 1e-4) and max(map(abs, sphere[4:])) < 1e-4,
          "diffuse light sphere of a constant sky: %s" % sphere)
    # The shadow catcher's traced hits take the sky at its brightness once, and its sky-shadow
    # strength capped at 1.
    catcher = bind(write(folder, "catcher.txt", "@Sub SRDiffusion = SRDiffusionShadowCatcher\n@End\n\n" + MERGE), 10,
                   folder, {"sky": sky, "skyBrightness": 2.5})
    got = (floats(catcher, "uShadowCatcherSkyBrightness"), floats(catcher, "uShadowCatcherSkyShadow"))
    check(got == ([2.5], [1.0]), "shadow catcher under a sky of brightness 2.5: sky brightness and shadow %s" % (got,))


def check_legacy(folder):
    # Old class names: the class made instead and its warning, word for word.
    for old, slot, new, warning in (
            ("SRAlbedoDota", "SRAlbedo", "SRAlbedoMap", "Dota Albedo shader no longer supported; converting to Albedo Map"),
            ("SRDiffusionDota", "SRDiffusion", "SRDiffusionLambertian",
             "Dota Diffusion shader no longer supported; converting to Lambertian"),
            ("SRReflectivityDota", "SRReflectivity", "SRReflectivitySpecularMap",
             "Dota Specular shader no longer supported; converting to Specular Map"),
            ("SRReflectionMirror", "SRReflection", "SRReflectionGGX", "Mirror shader no longer supported; converting to GGX"),
            ("SRReflectionBlinnPhong", "SRReflection", "SRReflectionGGX",
             "Blinn-Phong shader no longer supported; converting to GGX")):
        result = run(["read", write(folder, "old.txt", "@Sub %s = %s\n@End\n\n%s" % (slot, old, MERGE))])
        check(result.stdout.splitlines()[0].endswith(" " + new), "%s becomes %s: %s" % (old, new, result.stdout))
        check(warning in result.stderr, "%s warns %r" % (old, warning))
    # Old field names of texture fields fill today's fields.
    image = os.path.join(folder, "map.png")
    with open(image, "wb") as out:  # a 1 x 1 grey PNG
        out.write(bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108000000003a7e9b55"
                                "0000000a49444154789c636800000082008177cd72b60000000049454e44ae426082"))
    tex = "@Tex fileFull \"%s\" srgb 0 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex" % image
    for slot, class_name, old, new in (("SRAlbedo", "SRAlbedoMap", "Color Map", "Albedo Map"),
                                       ("SRDiffusion", "SRDiffusionMicrofiber", "Fuzz Map", "Sheen Map"),
                                       ("SRReflectivity", "SRReflectivityMetalnessAdvanced", "Specular Level Map",
                                        "Specular Map"),
                                       ("SRReflectivity", "SRReflectivityIOR", "Index Map", "Refractive Index Map")):
        path = write(folder, "oldfield.txt", "@Sub %s = %s\n    %s = %s\n@End\n\n%s" % (slot, class_name, old, tex, MERGE))
        text = run(["text", path]).stdout
        check(any(line.strip().startswith(new + " = @Tex") and "map.png" in line for line in text.splitlines()),
              "%s fills %s:\n%s" % (old, new, text))


def check_bindings(folder):
    # The light pass exists once a diffusion subroutine asks for it.
    lambert = "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
    ggx = write(folder, "ggx.txt", lambert + "@Sub SRReflection = SRReflectionGGX\n@End\n\n" + MERGE)
    values = bind(ggx, 3, folder)
    table = floats(values, "uGGXRands")
    expected = []
    for i in range(24):
        phi = 6.2831855 * reverse16(i) / 65535.0
        expected += [math.sqrt(i / 24.0), math.cos(phi), math.sin(phi)]
    check(near(table, expected, 1e-5), "GGX table")
    coat = write(folder, "coat.txt", lambert + "@Sub SRClearcoatReflection = SRReflectionGGX\n@End\n\n" + MERGE)
    values = bind(coat, 3, folder)
    check("uGGXRandsSecondary" in values and "tReflectionCubeMap" in values and "uGGXRands" not in values,
          "clear-coat GGX names %s" % sorted(values))
    aniso = write(folder, "aniso.txt", "@Sub SRReflection = SRReflectionAnisotropic\nAnisotropy = 4\n"
                  "Anisotropy Direction = 30\n@End\n\n" + MERGE)
    values = bind(aniso, 3, folder, {"dither": 1000})
    table = floats(values, "uAnisoRands")
    expected = []
    for i in range(32):
        phi = 6.2831855 * reverse16(i) / 65535.0
        expected += [i / 32.0, math.cos(phi), math.sin(phi)]
    check(near(table, expected, 1e-5), "anisotropic table")
    a = math.sqrt(0.05)
    check(near(floats(values, "uAnisoAspect"), [a, 1 / a]), "anisotropy clamped to 1")
    t = math.radians(30)
    check(near(floats(values, "uAnisoRotation"), [math.cos(t), math.sin(t), -math.sin(t), math.cos(t)]), "rotation")
    bits = (((((1000 * 214013 + 2531011) % 2 ** 32) >> 16) | 0x7f0000) << 7)
    f = 1.0 + (bits & 0x7fffff) / float(1 << 23)
    check(near(floats(values, "uAnisoDither"), [1000 % 256, (f - 1) / 32]), "anisotropic dither")
    fiber = write(folder, "fiber.txt", "@Sub SRDiffusion = SRDiffusionMicrofiber\n@End\n\n" + MERGE)
    check(near(floats(bind(fiber, 3, folder, {"viewMode": 20, "albedoSwitch": 0}), "uSheenColor"), [0, 0, 0, 0.5]),
          "sheen hidden with the albedo switch off")
    check(near(floats(bind(fiber, 3, folder, {"viewMode": 20}), "uSheenColor"), [1, 1, 1, 0.5]), "sheen shown")
    normals = write(folder, "normals.txt", "@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n" + MERGE)
    for method, flag, params in ((0, 0, [1, 1, 0]), (1, 0, [0, 0, 1]), (1, 2, [0, 0, 0]), (3, 0, [1, 0, 0])):
        got = floats(bind(normals, 0, folder, {"tangentMethod": method, "tangentFlag": flag}), "uNormalMapParams")
        check(near(got, params), "normal-map params for method %d flag %d: %s" % (method, flag, got))
    left = run(["fields", normals, "1", "--pref", "defaultTangentHandedness=Left-Handed"]).stdout
    check(any(row.startswith("Flip Y\t") and row.split("\t")[2] == "1" for row in left.splitlines()),
          "Left-Handed sets Flip Y:\n%s" % left)
    run(["fields", normals, "1", "--pref", "noSuchPreference=1"], expect=1)


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_default(folder)
        check_bindings(folder)
        check_prepass_and_sky(folder)
        check_legacy(folder)
        check_compiles(folder)
    print("kvtool mat subroutine checks: %d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
