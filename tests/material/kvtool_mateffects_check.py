#!/usr/bin/env python3
"""kvtool mat with the occlusion, emission, transmission and subsurface subroutines, end to
end: passes, draw order and flags, the groups and defines of every pass, binding formulas
computed here independently, older material texts and the field enabling.

Usage: kvtool_mateffects_check.py KVTOOL   (run from the source tree)"""
import json
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from matcheck import MatCheck, write  # noqa: E402

KVTOOL = sys.argv[1]
MAT = MatCheck(KVTOOL)
check, run = MAT.check, MAT.run
FAILURES = MAT.failures
MERGE = "@Sub SRMerge = SRMerge\n@End\n"


COUNTER = [0]


def material(folder, slot_name, class_name, lines=(), extra=""):
    body = "".join("    %s\n" % line for line in lines)
    COUNTER[0] += 1
    return write(folder, "m%d.txt" % COUNTER[0], "%s@Sub %s = %s\n%s@End\n\n%s" % (extra, slot_name, class_name, body, MERGE))


def bind(path, pass_number, folder, ctx=None):
    args = ["bind", path, "--pass", str(pass_number), "--mask", hex(1 << pass_number)]
    if ctx is not None:
        args += ["--ctx", write(folder, "ctx.json", json.dumps(ctx))]
    values = {}
    for line in run(args).stdout.splitlines()[:-1]:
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
    return len(a) == len(b) and all(abs(x - y) <= eps * max(1.0, abs(y)) for x, y in zip(a, b))


def pass_table(path, mask):
    """{pass: ([[group, its defines...]...], [shader defines])} of `mat passes --defines`."""
    lines = run(["passes", path, "--mask", hex(mask), "--defines"]).stdout.splitlines()
    table, current = {}, None
    for line in lines[:-1]:
        if line.startswith("pass "):
            current = table.setdefault(int(line.split()[1]), ([], []))
        elif line.startswith("group "):
            current[0].append([line[6:]])
        elif line.startswith("  define "):
            current[0][-1].append(line[9:].split("=")[0])
        elif line.startswith("define "):
            current[1].append(line[7:].split("=")[0])
    return table


# Groups of each class per pass, in the order the class adds them (after the merge's).
TRACE = (10, 11, 12)
REFRACTION = {3: ["transmission/scatterRefraction", "transmission/refraction", "transmissivity/refractionRaster",
                  "medium/refractionRaster", "transmissivity/transmissivityBase"],
              6: ["transmissivity/refractionRaster", "transmissivity/transmissivityBase"],
              7: ["transmissivity/refractionRaster", "medium/refractionDepth", "transmissivity/transmissivityBase"],
              13: ["transmission/scatterRefraction", "transmission/refraction", "transmissivity/refractionRaster",
                   "medium/refractionRaster", "transmissivity/transmissivityBase"]}
REFRACTION.update({p: ["transmission/sampleRefraction", "transmissivity/refraction", "medium/refraction",
                       "transmissivity/transmissivityBase"] for p in TRACE})
THIN = {3: ["transmission/lightThinSurface", "transmissivity/thinSurface", "transmissivity/transmissivityBase"],
        6: ["transmissivity/transmissivityBase"], 7: ["transmissivity/transmissivityBase"],
        13: ["transmissivity/transmissivityBase"]}
THIN.update({p: ["transmission/sampleThinSurface", "transmissivity/thinSurface",
                 "transmissivity/transmissivityBase"] for p in TRACE})
SUBSURFACE = {0: ["transmission/prepassSubsurface"],
              3: ["transmission/lightSubsurface", "transmissivity/subsurfaceRaster", "transmissivity/transmissivityBase"],
              6: ["transmission/exportSubsurface", "transmissivity/transmissivityBase"],
              7: ["transmission/paintSubsurface", "transmissivity/transmissivityBase"],
              8: ["transmission/scatterSubsurface"], 13: ["transmissivity/transmissivityBase"]}
DIFFUSION = dict(SUBSURFACE)
DIFFUSION.update({p: ["transmission/sampleSubsurfaceDiffusion", "transmissivity/subsurfaceDiffusion",
                      "transmissivity/transmissivityBase"] for p in TRACE})
VOLUME = dict(SUBSURFACE)
VOLUME.update({p: ["transmission/sampleSubsurfaceScatter", "transmissivity/subsurfaceScatter", "medium/subsurface",
                   "transmissivity/transmissivityBase"] for p in TRACE})
OCCLUSION = {p: ["occlusion/occlusionMap"] for p in (3, 6, 7, 8, 10, 11, 12)}
ADVANCED = dict(OCCLUSION)
ADVANCED.update({p: ["occlusion/occlusionMapAdv", "occlusion/occlusionMap"] for p in (3, 6, 8)})
EMISSIVE = {p: ["emissive/emissive"] for p in (3, 6, 7, 10, 11, 12, 13)}
HEAT = {p: ["emissive/heat"] for p in (3, 6, 7, 10, 11, 12, 13)}
FLUORESCENT = {p: ["emissive/fluorescent"] for p in (3, 7, 10, 11, 12, 13)}
# class, slot, passes compiled with the caller asking for none, order, draw flags, groups,
# whether it defines "WithStrictNormals"
CLASSES = [
    ("SRTransmissionRefraction", "SRTransmission", 0x3c37, 1, 4, REFRACTION, True),
    ("SRTransmissionThinSurface", "SRTransmission", 0x3c3f, 1, 4, THIN, True),
    ("SRTransmissionSubsurfaceDiffusion", "SRTransmission", 0x3d3f, 0, 3, DIFFUSION, False),
    ("SRTransmissionSubsurfaceScatter", "SRTransmission", 0x3d3f, 0, 0, VOLUME, False),
    ("SROcclusionMap", "SROcclusion", 0x3c37, 0, 0, OCCLUSION, False),
    ("SROcclusionMapAdvanced", "SROcclusion", 0x3c37, 0, 0, ADVANCED, False),
    ("SREmissiveMap", "SREmission", 0x3c3f, 0, 0, EMISSIVE, False),
    ("SREmissiveHeat", "SREmission", 0x3c3f, 0, 0, HEAT, False),
    ("SREmissiveFluorescent", "SREmission", 0x3c3f, 0, 0, FLUORESCENT, False),
]


def check_passes(folder):
    everything = 0x7fff
    merge_only = pass_table(write(folder, "merge.txt", MERGE), everything)
    for class_name, slot, compiled, order, draw, groups, strict in CLASSES:
        path = material(folder, slot, class_name)
        summary = run(["passes", path]).stdout.splitlines()[-1]
        check(summary.startswith("passes=0x%x order=%d draw=%d " % (compiled, order, draw)),
              "%s: %s" % (class_name, summary))
        table = pass_table(path, everything)
        for p in range(15):
            merge_groups = [g[0] for g in merge_only.get(p, ([], []))[0]]
            own = table.get(p, ([], []))[0][len(merge_groups):]
            check([g[0] for g in own] == groups.get(p, []), "%s pass %d groups %s" % (class_name, p, own))
            export = [g for g in own if "OCCLUSION_EXPORT" in g[1:]]
            check(bool(export) == (p == 6 and slot == "SROcclusion"), "%s pass %d OCCLUSION_EXPORT" % (class_name, p))
            with_strict = "WithStrictNormals" in table.get(p, ([], []))[1]
            check(with_strict == (strict and p in (3, 6, 7, 10, 11, 12, 13)),
                  "%s pass %d WithStrictNormals %s" % (class_name, p, with_strict))


def write_pfm(path, width, height, rgb):
    with open(path, "wb") as out:
        out.write(b"PF\n%d %d\n-1.0\n" % (width, height))
        out.write(struct.pack("<%df" % (width * height * 3), *(list(rgb) * (width * height))))
    return path


def check_occlusion_and_emission(folder):
    for channel, swizzle, enable in ((3, [0, 0, 1, 0], 0.0), (0, [0, 0, 0, 0], 1.0)):
        v = bind(material(folder, "SROcclusion", "SROcclusionMap", ["Vertex Channel = %d" % channel, "Occlusion = 0.25"]),
                 3, folder)
        check(floats(v, "uAmbientOcclusionVertexSwizzle") == swizzle, "vertex swizzle of channel %d" % channel)
        check(floats(v, "uAmbientOcclusionVertexEnable") == [enable], "vertex enable of channel %d" % channel)
        check(near(floats(v, "uAmbientOcclusionStrength"), [0.25, 0.75]), "occlusion strength")
    v = bind(material(folder, "SROcclusion", "SROcclusionMap"), 4, folder)
    check(not any(name.startswith(("uAmbient", "uCavity", "tAmbient", "tCavity")) for name in v), "no occlusion in pass 4")
    for grayscale, texture in ((1, "gray.tga"), (0, "black.tga")):
        v = bind(material(folder, "SROcclusion", "SROcclusionMapAdvanced", ["Grayscale Curvature = %d" % grayscale]), 3,
                 folder)
        check(v.get("tCurvatureTexture", ["", ""])[-1].endswith(texture), "curvature default %s" % v.get("tCurvatureTexture"))
        check(floats(v, "uCurvatureGrayscale") == [grayscale], "curvature grayscale flag")

    emissive = material(folder, "SREmission", "SREmissiveMap", ["Color = 0.2 0.4 0.8", "Intensity = 4"])
    for p, k in ((3, 4.0), (6, 1.0), (7, 1.0), (10, 4.0)):
        check(near(floats(bind(emissive, p, folder), "uEmissiveColor"), [0.2 * k, 0.4 * k, 0.8 * k]),
              "emissive colour in pass %d" % p)
    fresh = bind(material(folder, "SREmission", "SREmissiveMap"), 3, folder)
    check(floats(fresh, "uEmission") == [0, 0, 0] and floats(fresh, "uEmissionUseSecondaryUV") == [0],
          "fresh emissive glow and UV set")
    check(fresh["tEmissiveMap"][-1].endswith("black.tga"), "emissive default map %s" % fresh["tEmissiveMap"])
    check(not any(n.startswith("uEmissi") for n in bind(material(folder, "SREmission", "SREmissiveMap"), 5, folder)),
          "no emission in the shadow pass")
    heat = material(folder, "SREmission", "SREmissiveHeat", ["Intensity = 2", "Temperature (K) = 2000",
                                                             "Minimum Temperature (K) = 3000"])
    check(near(floats(bind(heat, 3, folder), "uEmissiveHeatRange"), [2000, 2000, 50]), "heat range, light pass")
    check(near(floats(bind(heat, 6, folder), "uEmissiveHeatRange"), [2000, 2000, 25]), "heat range, export pass")
    check(bind(heat, 3, folder)["tEmissiveHeatSpectrum"][-1].endswith("planckian_locus_mireds.tga"), "heat spectrum")
    sky = write_pfm(os.path.join(folder, "constant.pfm"), 64, 32, (0.5, 0.25, 1.0))
    fluorescent = material(folder, "SREmission", "SREmissiveFluorescent")
    v = bind(fluorescent, 3, folder, {"sky": sky, "skyBrightness": 2.0})
    check(near(floats(v, "uFluorescentColor"), [0.8, 2.0, 0.1]), "fluorescent colour")
    sphere = floats(v, "uFluorescentSphere")
    check(len(sphere) == 9 and abs(sphere[0] - (0.1 * 1.0 + 0.2 * 0.5 + 0.6 * 2.0)) < 1e-4 and
          max(map(abs, sphere[1:])) < 1e-4, "fluorescent harmonics of a constant sky %s" % sphere)
    v = bind(fluorescent, 6, folder, {"sky": sky})
    check("uFluorescentSphere" not in v and "uFluorescentColor" in v and "uFluorescentMap" in v,
          "fluorescent export pass %s" % sorted(v))


def check_transmission(folder):
    deep = material(folder, "SRTransmission", "SRTransmissionRefraction",
                    ["Depth (cm) = 50", "Scatter;v2 = 0.5", "Scatter Anisotropy = 1", "Distortion Limit = 0.25"])
    for unit, depth in ((2, 0.5), (0, 500.0), (9, 0.5), (1, 50.0), (4, 50 / 2.54)):
        check(near(floats(bind(deep, 3, folder, {"unitIndex": unit}), "uMediumDepth"), [depth]),
              "medium depth for unit %d" % unit)
    v = bind(deep, 3, folder, {"bounds2": [0, 0, 0, 1, 2, 3], "dither": 510})
    check(near(floats(v, "uMediumScatter"), [0.5, 0.5, 0.5, 0.99]), "scatter with anisotropy 1: %s" % v["uMediumScatter"])
    check(near(floats(v, "uRefractionThickness"), [1.6]), "thickness of the second box")
    check(near(floats(v, "uRefractionIORSquash"), [0.75]), "squash")
    check(near(floats(v, "uRefractionDither"), [254 / 255.0]), "dither byte")
    # No background texture: a one-texel black stand-in, so that its size and mips stay usable.
    check(near(floats(v, "uRefractionPixelSize"), [1, 1]) and near(floats(v, "uRefractionLodScaleBias")[:1], [-3]),
          "background stand-in %s %s" % (v["uRefractionPixelSize"], v["uRefractionLodScaleBias"]))
    for mode in (20, 23, 26):
        check(floats(bind(deep, 3, folder, {"viewMode": mode}), "uMediumScatter")[:3] == [0, 0, 0],
              "no scatter under view mode %d" % mode)
        check(floats(bind(deep, 10, folder, {"viewMode": mode}), "uMediumScatter")[:3] == [0.5, 0.5, 0.5],
              "scatter in the traced pass under view mode %d" % mode)
    check(floats(bind(deep, 3, folder, {"viewMode": 22}), "uMediumScatter")[:3] == [0.5, 0.5, 0.5], "view mode 22")
    thin = material(folder, "SRTransmission", "SRTransmissionThinSurface")
    check(floats(bind(thin, 3, folder, {"viewMode": 23}), "uThinSurfaceScatter") == [0], "thin scatter hidden")
    check(floats(bind(thin, 10, folder, {"viewMode": 23}), "uThinSurfaceScatter") == [0.5], "thin scatter traced")
    for class_name in ("SRTransmissionRefraction", "SRTransmissionThinSurface"):
        for strict in (0, 1):
            path = material(folder, "SRTransmission", class_name, ["Strict Normals = %d" % strict])
            for p in TRACE:
                check(floats(bind(path, p, folder), "uNormalStrict") == [strict],
                      "%s strict normals %d in pass %d" % (class_name, strict, p))
    # The transmission mask: scale and bias, inverted.
    v = bind(material(folder, "SRTransmission", "SRTransmissionThinSurface", ["Mask = 0.3", "Invert;Mask = 1"]), 3,
             folder)
    check(near(floats(v, "uTransmissivityScaleBias"), [-0.3, 1.0]), "inverted mask")


def check_subsurface(folder):
    path = material(folder, "SRTransmission", "SRTransmissionSubsurfaceDiffusion")
    check(near(floats(bind(path, 10, folder, {"unitIndex": 1}), "uScatterDepth"), [0.1, 0.025, 0.0125, 1.0]),
          "traced scatter depth in centimetres")
    v = bind(path, 3, folder, {"unitIndex": 1, "near": 0.5})
    check(near(floats(v, "uMillimeterScale"), [10]) and near(floats(v, "uTranslucencyDepth"), [3.7]),
          "millimetre scale and translucency depth")
    check(near(floats(v, "uNearPlane"), [0.5]), "near plane")
    check(v["tScatterBuffer"][-1].endswith("black.tga"), "black scatter buffer %s" % v["tScatterBuffer"])
    check(near(floats(v, "uTranslucencyColor"), [1, 0.25, 0.125, 1]), "translucency colour")
    fuzzy = material(folder, "SRTransmission", "SRTransmissionSubsurfaceDiffusion", ["Fuzz = 0.5"])
    check(near(floats(bind(fuzzy, 3, folder), "uScatterFuzz"), [2, 2, 2, 0]), "fuzz in the light pass")
    check(near(floats(bind(fuzzy, 6, folder), "uScatterFuzz"), [0.5, 0.5, 0.5, 0]), "fuzz in the export pass")
    for ctx, weight in (({"viewMode": 20, "viewToggle": 0, "pathIteration": 1}, 0.0),
                        ({"viewMode": 20, "viewToggle": 0, "pathIteration": 2}, 1.0),
                        ({"viewMode": 22, "viewToggle": 1, "pathIteration": 1}, 1.0),
                        ({"viewMode": 21, "viewToggle": 0, "pathIteration": 0}, 1.0)):
        check(floats(bind(path, 11, folder, ctx), "uScatterDepth")[3:] == [weight], "scatter weight for %s" % ctx)
    v = bind(path, 8, folder)
    check("uScatterLightSphere" in v and "uLightToViewMatrix" in v and "tScatterBuffer" not in v, "scatter prepass")
    volume = material(folder, "SRTransmission", "SRTransmissionSubsurfaceScatter", ["Anisotropy = 1"])
    check(near(floats(bind(volume, 12, folder), "uScatterAnisotropy"), [0.99]), "volumetric anisotropy clamped")
    for p in TRACE:
        check(floats(bind(volume, p, folder), "uNormalStrict") == [0], "subsurface leaves strict normals")
    fields = [row.split("\t")[0] for row in run(["fields", volume, "4"]).stdout.splitlines()[:-1]]
    check(fields[fields.index("Scatter Color") + 1] == "Anisotropy" and "Strict Normals" not in fields,
          "volumetric fields %s" % fields)
    fields = [row.split("\t")[0] for row in run(["fields", path, "4"]).stdout.splitlines()[:-1]]
    check("Anisotropy" not in fields and "Strict Normals" not in fields, "diffusion fields %s" % fields)


def enabled(path):
    return {row.split("\t")[0]: row.split("\t")[4] == "enabled" for row in run(["fields", path, "4"]).stdout.splitlines()[:-1]}


def text_value(path, name):
    for line in run(["text", path]).stdout.splitlines():
        if line.strip().startswith(name + " = "):
            return line.strip()[len(name) + 3:]
    return None


def check_legacy(folder):
    old = material(folder, "SRTransmission", "SRTransmissionRefraction", ["Density = 2", "Absorption = 1", "Scatter = 0.5"])
    check(text_value(old, "Depth (cm)") == "10" and text_value(old, "Scatter;v2") == "0.05",
          "old medium converts: %s" % run(["text", old]).stdout)
    old = material(folder, "SRTransmission", "SRTransmissionRefraction", ["Scatter = 0.5"])
    check(text_value(old, "Depth (cm)") == "0" and text_value(old, "Scatter;v2") == "0", "old scatter alone")
    from PIL import Image
    mask = os.path.join(folder, "mask.png")
    Image.new("L", (4, 4), 128).save(mask)
    alpha = material(folder, "SRTransmission", "SRTransmissionRefraction",
                     ["Alpha Map = @Tex fileFull \"%s\" srgb 0 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex" % mask])
    check("mask.png" in (text_value(alpha, "Mask Map") or "") and text_value(alpha, "Use Albedo") == "0" and
          text_value(alpha, "Invert;Mask") == "1", "old alpha map: %s" % run(["text", alpha]).stdout)
    skin = write(folder, "skin.txt", "@Sub SRDiffusion = SRDiffusionSkin\n@End\n\n" + MERGE)
    slots = run(["read", skin]).stdout.splitlines()
    check(slots == ["slot 4 SRTransmission SRTransmissionSubsurfaceDiffusion", "slot 15 SRMerge SRMerge", "read=1"],
          "skin moves to slot 4: %s" % slots)
    fresh = enabled(material(folder, "SRTransmission", "SRTransmissionRefraction"))
    scatter_fields = ("Scatter Map", "Scatter;v2", "Scatter Color", "Scatter Anisotropy")
    index_fields = ("Refractive Index Map", "Channel;index", "Refractive Index")
    check(not any(fresh[f] for f in scatter_fields + index_fields) and fresh["Depth (cm)"],
          "fresh refraction disables scatter and index fields %s" % fresh)
    deep = enabled(material(folder, "SRTransmission", "SRTransmissionRefraction",
                            ["Depth (cm) = 2", "Derive Refractive Index from Reflectivity = 0"]))
    check(all(deep[f] for f in scatter_fields + index_fields), "depth and own index enable them %s" % deep)


def check_every_slot(folder):
    """Materials that fill every slot compile every pass: their maps share the material's one
    sampler, so the stage's sixteen sampler slots hold."""
    common = ("@Sub SRSurface = %s\n@End\n\n@Sub SRAlbedo = SRAlbedoVertex\n@End\n\n"
              "@Sub SRDiffusion = SRDiffusionMicrofiber\n@End\n\n@Sub SRTransmission = %s\n@End\n\n"
              "@Sub SRReflection = %s\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceAdvancedMap\n@End\n\n"
              "@Sub SRReflectivity = SRReflectivityMetalnessAdvanced\n@End\n\n"
              "@Sub SRClearcoatReflection = %s\n@End\n\n@Sub SRClearcoatMicrosurface = SRMicrosurfaceGlossMap\n@End\n\n"
              "@Sub SRClearcoatReflectivity = SRReflectivityIOR\n@End\n\n@Sub SREmission = %s\n@End\n\n"
              "@Sub SROcclusion = SROcclusionMapAdvanced\n@End\n\n@Sub SRTransparency = SRTransparencyDither\n@End\n\n"
              + MERGE)
    for choice in (("SRSurfaceDetailNormalMap", "SRTransmissionRefraction", "SRReflectionGlints", "SRReflectionAnisotropic",
                    "SREmissiveHeat"),
                   ("SRSurfaceParallaxMap", "SRTransmissionSubsurfaceDiffusion", "SRReflectionAnisotropic",
                    "SRReflectionNewtonsRings", "SREmissiveFluorescent"),
                   ("SRSurfaceNormalMap", "SRTransmissionThinSurface", "SRReflectionGGX", "SRReflectionGGX",
                    "SREmissiveMap")):
        path = write(folder, "every.txt", common % choice)
        last = run(["compile", path, "--mask", "0x7fff", "--validate"]).stdout.splitlines()[-1]
        check(last == "compiled=15 failed=0", "every slot filled %s: %s" % (choice, last))


def main():
    with tempfile.TemporaryDirectory() as folder:
        check_every_slot(folder)
        check_passes(folder)
        check_occlusion_and_emission(folder)
        check_transmission(folder)
        check_subsurface(folder)
        check_legacy(folder)
    print("kvtool mat effect subroutine checks: %d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
