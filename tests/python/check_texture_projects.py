#!/usr/bin/python3
"""Plugins driving texture projects through the orvo module: orvo.TextureProjectObject's working
and export settings, compositor choice, project maps and formats, input maps, layers and linked
materials; orvo.TextureProjectOutputMap with its layout rules, and the export of output maps;
every member once the project's object is gone; the preferred tangent orientation of new projects.

Each case writes a script into a fresh folder and runs `kelvane -headless SCRIPT`; it reads the
lines "R=<json>" the script printed, the scene it saved through `kvtool scene tree`,
`kvtool layers project`, `kvtool scene run` (the layer tree) and `kvtool serial dump` (the
"ExpAsset" blocks of the output maps), and the exported files' PNG headers.

Usage: check_texture_projects.py KELVANE KVTOOL"""
import json
import os
import struct
import subprocess
import sys

from PIL import Image

from headlessrun import SCRIPT_HELPERS, check, environment, logged, report, run_cases, run_script, tool


PRELUDE = "import orvo, json, os, warnings\n" + SCRIPT_HELPERS + """\
def warned(f):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        f()
    return [[w.category.__name__, str(w.message)] for w in caught]
orvo.newScene()
"""


def run(kelvane, folder, name, body):
    results, p = run_script(kelvane, folder, name, PRELUDE + "os.chdir(%r)\nHERE = %r\n" % (folder, folder) + body,
                            timeout=240)
    return results, p.stdout + p.stderr


def project_lines(kvtool, scene, name):
    """The lines of `layers project` split into their key=value fields."""
    rows = []
    for line in tool(kvtool, "layers", "project", scene, "--object", name, "--channels", "--inputs").splitlines():
        kind, _, rest = line.partition(" ")
        fields = {}
        for part in rest.split(" "):
            key, _, value = part.partition("=")
            fields[key] = value.strip('"')
        rows.append((kind, fields))
    return rows


def exp_assets(kvtool, scene):
    """The output maps of the saved scene, by suffix: their "ExpAsset" fields."""
    maps, current = {}, None
    for line in tool(kvtool, "serial", "dump", scene).splitlines():
        if line.startswith("block "):
            current = {} if line.startswith("block ExpAsset:") else None
            continue
        if current is None or not line.startswith("  field "):
            continue
        name, _, value = line[len("  field "):].partition(":")
        value = value.split(":", 1)[1].strip() if ":" in value else ""
        current[name] = value
        if name == "channels":
            maps[current["suffix"]] = current
    return maps


def png_header(path):
    with open(path, "rb") as f:
        head = f.read(26)
    width, height, depth, colour = struct.unpack(">IIBB", head[16:26])
    return [width, height, depth, colour]


# ---- 1. Construction and settings ----

SETTINGS = """
t = orvo.TextureProjectObject(1, "two", three=3)
out([type(t).__name__, t.name, t.getAllLayers(), t.getOutputMapCount() >= 0])
t.projectWidth = 0
w0 = t.projectWidth
t.projectWidth = 20000
w1 = t.projectWidth
t.projectHeight = 256
out([w0, w1, t.projectHeight])
t.projectWidth = 512
t.outputWidth = 300
t.outputHeight = 77
t.projectWidth = 1024
out([t.outputWidth, t.outputHeight, t.projectHeight])
t.paddingSize = 70000
p0 = t.paddingSize
t.paddingSize = -3
out([p0, t.paddingSize])
t.previewUndersample = 9
u0 = t.previewUndersample
t.previewUndersample = 0
u1 = t.previewUndersample
t.previewUndersample = 3
out([u0, u1, t.previewUndersample])
t.outputPath = "exports"
o0 = t.outputPath
t.outputPath = "already/"
o1 = t.outputPath
t.outputPath = ""
out([o0, o1, t.outputPath])
t.outputPathBaseName = "base name"
out(t.outputPathBaseName)
t.viewportQuality = "FAST"
q0 = t.viewportQuality
t.viewportQuality = "x"
q1 = t.viewportQuality
t.viewportQuality = "Fast"
out([q0, q1, t.viewportQuality])
t.reflectionWorkflow = "SPECULAR"
r0 = t.reflectionWorkflow
t.reflectionWorkflow = "x"
out([r0, t.reflectionWorkflow])
t.viewportUndersample = 4
out([t.viewportUndersample, error(lambda: setattr(t, "viewportUndersample", 3)), t.viewportUndersample,
     error(lambda: setattr(t, "viewportUndersample", "2"))])
t.bumpDetailWeight = -2.5
t.metalnessThresholdCenter = 3
t.metalnessThresholdRange = 0.25
t.useBumpAsDetailNormals = False
t.useHeightAsParallax = True
t.useThicknessAsScatter = False
out([t.bumpDetailWeight, t.metalnessThresholdCenter, t.metalnessThresholdRange, t.useBumpAsDetailNormals,
     t.useHeightAsParallax, t.useThicknessAsScatter])
out([error(lambda: setattr(t, "useBumpAsDetailNormals", 1)), error(lambda: delattr(t, "paddingSize")),
     error(lambda: setattr(t, "projectWidth", 2.5)), error(lambda: setattr(t, "outputPath", 5)),
     error(lambda: setattr(t, "bumpDetailWeight", float("nan"))), t.bumpDetailWeight])
t.projectWidth = 4096
t.projectHeight = 4096
t.paddingSize = 16
pad = []
for size in (2048, 512, 64, 4096):
    t.projectWidth = size
    pad.append(t.paddingSize)
    t.projectHeight = size
    pad.append(t.paddingSize)
out(pad)
t.projectWidth = 512
t.projectHeight = 512
orvo.saveScene(HERE + "/settings.qxscene")
"""


def check_settings(kelvane, kvtool, folder):
    res, log = run(kelvane, folder, "settings.py", SETTINGS)
    if len(res) < 13:
        return
    check(res[0] == ["TextureProjectObject", "Texture Project", [], True], f"constructor: {res[0]}")
    check(res[1] == [1, 16384, 256], f"working size clamps: {res[1]}")
    # The export width follows the working width (300 at 512 → 600 at 1024); the height does not.
    check(res[2] == [600, 77, 256], f"export size after resizing: {res[2]}")
    check(res[3] == [65535, 0], f"padding clamps: {res[3]}")
    # 3 has no paint g-buffer and no item in the preview list: the finer divisor 2 is kept.
    check(res[4] == [4, 1, 2], f"preview undersampling clamps: {res[4]}")
    check(res[5] == ["exports/", "already/", ""], f"output path: {res[5]}")
    check(res[6] == "base name", f"base name: {res[6]}")
    check(res[7] == ["fast", "full", "fast"], f"viewport quality: {res[7]}")
    check(res[8] == ["specular", "specular"], f"reflection workflow: {res[8]}")
    bad = "viewportUndersample requires a valid value of 1, 2, 4 or 8."
    check(res[9] == [4, ["ValueError", bad], 4, ["TypeError", "The attribute value must be an int"]],
          f"viewport undersampling: {res[9]}")
    check(logged(log, bad), "the undersampling error is logged before it is raised")
    check(res[10] == [-2.5, 3.0, 0.25, False, True, False], f"floats and flags: {res[10]}")
    check(res[11] == [["TypeError", "The attribute value must be a boolean"],
                      ["TypeError", "Cannot delete the attribute"],
                      ["TypeError", "The attribute value must be an int"],
                      ["TypeError", "The attribute value must be a string"],
                      ["ValueError", "The attribute value must be a finite number"], -2.5],
          f"refused values: {res[11]}")
    # Width then height, down to 64 and back: the padding follows the size and comes back whole.
    check(res[12] == [11, 8, 4, 2, 1, 1, 2, 16], f"padding through size changes: {res[12]}")
    scene = os.path.join(folder, "settings.qxscene")
    tree = [l.split(" ", 5) for l in tool(kvtool, "scene", "tree", scene).splitlines() if " PNTO " in l]
    check(len(tree) == 1 and tree[0][0] == "1" and tree[0][5] == "Texture Project",
          f"the project sits under the root: {tree}")
    rows = project_lines(kvtool, scene, "Texture Project")
    head = rows[0][1] if rows and rows[0][0] == "project" else {}
    check(head.get("mask") == "0x000000" and head.get("size") == "512x512", f"saved project: {rows[:1]}")


# A project not composited yet (new, or just read from a scene) reads the compositor it will use.
QUALITY = """
t = orvo.TextureProjectObject()
t.name = "Q"
fresh = t.viewportQuality
t.viewportQuality = "fast"
orvo.saveScene(HERE + "/quality.qxscene")
orvo.loadScene(HERE + "/quality.qxscene")
out([fresh, orvo.findObject("Q").viewportQuality])
"""


def check_quality(kelvane, folder):
    res, _ = run(kelvane, folder, "quality.py", QUALITY)
    check(res == [["full", "fast"]], f"viewport quality before the first composite: {res}")

# ---- 2, 3. Project maps and input maps ----

MAPS = """
a = orvo.TextureProjectObject()
a.name = "A"
names = a.getAllProjectMaps()
a.addProjectMap("ambient occlusion")
a.addProjectMap("AO")
a.addProjectMap("BUMP")
a.removeProjectMap("bump")
a.removeProjectMap("nope")
out(names)
b = orvo.TextureProjectObject()
b.name = "B"
b.addDefaultProjectMaps()
b.setProjectMapFormat("normal", "rgb 16-bit (linear)")
out([b.getProjectMapFormat("NORMAL"), b.getProjectMapFormat("bump"), b.getProjectMapFormat("Albedo")])
out([error(lambda: b.getProjectMapFormat("Occlusion")),
     error(lambda: b.setProjectMapFormat("normal", "RGB 32-bit")),
     error(lambda: b.setProjectMapFormat("Occlusion", "RGB 8-bit (sRGB)")),
     error(lambda: b.addProjectMap(7))])
tex = orvo.Texture(HERE + "/ao.png")
b.setInputMap("ao", tex)
got = b.getInputMap("AO")
out([type(got).__name__, b.getInputMap("Curvature"), b.getInputMap("nope"),
     error(lambda: b.setInputMap("ao", HERE + "/ao.png")), error(lambda: b.setInputMap(0, tex))])
orvo.saveScene(HERE + "/maps.qxscene")
"""

PROJECT_MAPS = ["Mask", "Normal", "Albedo", "Specular", "Gloss", "Roughness", "Metalness", "Ambient Occlusion",
                "Cavity", "Transparency", "Displacement", "Albedo (Metal)", "Bump", "Emissive", "Scatter",
                "Transmission Mask", "Anisotropic Dir.", "Fuzz", "Sheen", "Sheen Roughness", "Custom",
                "Refraction Depth", "Glint", "Glint Roughness"]


def check_maps(kelvane, kvtool, folder):
    Image.new("L", (8, 8), 200).save(os.path.join(folder, "ao.png"))
    res, _ = run(kelvane, folder, "maps.py", MAPS)
    if len(res) < 4:
        return
    check(res[0] == PROJECT_MAPS, f"project-map names: {res[0]}")
    check(res[1] == ["RGB 16-bit (Linear)", "Grayscale 16-bit (Linear)", "RGB 8-bit (sRGB)"], f"formats: {res[1]}")
    check(res[2] == [["ValueError", "channel must be a valid channel name"],
                     ["ValueError", "channel must be a valid channel name, format a valid channel format."],
                     ["ValueError", "channel must be a valid channel name, format a valid channel format."],
                     ["TypeError", "invalid argument, conversion failed"]], f"map errors: {res[2]}")
    check(res[3] == ["Texture", None, None, ["TypeError", "The attribute value must be a Texture"],
                     ["TypeError", "invalid argument, conversion failed"]], f"input maps: {res[3]}")
    scene = os.path.join(folder, "maps.qxscene")
    a = project_lines(kvtool, scene, "A")
    check(a and a[0][1].get("mask") == "0x000080", f"only Ambient Occlusion on A: {a[:1]}")
    b = project_lines(kvtool, scene, "B")
    check(b and b[0][1].get("mask") == "0x0010e6", f"the six default maps on B: {b[:1]}")
    formats = {f["id"]: f["format"] for kind, f in b if kind == "channel"}
    check(formats.get("1") == "3" and formats.get("2") == "0", f"Normal stored as RGB 16-bit linear: {formats}")
    inputs = [f for kind, f in b if kind == "input"]
    check(len(inputs) == 1 and inputs[0]["slot"] == "0" and inputs[0]["name"].endswith("ao.png") and
          inputs[0]["loaded"] == "1", f"the AO slot holds the texture: {inputs}")


# ---- 4. Output maps ----

OUTPUT_MAPS = """
t = orvo.TextureProjectObject()
t.name = "P"
while t.getOutputMapCount():
    t.removeOutputMap(0)
before = t.getOutputMapCount()
out([error(lambda: t.addOutputMap("_only")),
     error(lambda: t.addOutputMap("", rgb="albedo")),
     error(lambda: t.addOutputMap("_b12", rgb="albedo", bitrate=12)),
     error(lambda: t.addOutputMap("_t", type="RGB+B", rgb="albedo")),
     error(lambda: t.addOutputMap("_f", format="bmp", rgb="albedo")),
     error(lambda: t.addOutputMap(5, rgb="albedo")),
     t.getOutputMapCount()])
m = t.addOutputMap("_alb", rgb="Albedo")
out([m.suffix, m.format, m.sRGB, m.bitrate, m.type, m.rgb, m.r, m.g, m.b, m.a])
g = t.addOutputMap("_ao", type="Grayscale", format="tga", bitrate=16, rgb="occlusion")
out([g.type, g.format, g.bitrate, g.rgb, g.a])
t.addOutputMap("_rgb3", type="R+G+B", r="albedo", g="roughness", b="nope")
# Layout rules: each case its own map (distinct suffixes never match each other).
CASES = [
    ("_c1", dict(type="RGB", rgb="albedo"), "type", "r+g+b+a"),
    ("_c2", dict(type="RGB", rgb="albedo"), "type", "R+G+B+A"),
    ("_c3", dict(type="RGB", rgb="albedo"), "a", "roughness"),
    ("_c4", dict(type="RGB", rgb="albedo"), "r", "normal"),
    ("_c5", dict(type="RGB", rgb="albedo"), "rgb", "NORMAL"),
    ("_c6", dict(type="RGB", rgb="albedo"), "type", "bogus"),
    ("_c7", dict(type="RGB", rgb="albedo"), "r", "none"),
    ("_c8", dict(type="R+G+B", r="albedo", g="roughness", b="metalness"), "a", "roughness"),
    ("_c9", dict(type="R+G+B", r="albedo", g="roughness", b="metalness"), "rgb", "normal"),
    ("_c10", dict(type="R+G+B", r="albedo", g="roughness", b="metalness"), "g", "normal"),
    ("_c11", dict(type="R+G+B", r="albedo", g="roughness", b="metalness"), "type", "rgb"),
    ("_c12", dict(type="RGBA", rgb="albedo", a="roughness"), "type", "rgb"),
    ("_c13", dict(type="Grayscale", rgb="albedo"), "g", "roughness"),
    ("_c14", dict(type="RGB+A", rgb="albedo", a="metalness"), "r", "normal"),
]
read = []
for suffix, kwargs, attr, value in CASES:
    w = t.addOutputMap(suffix, **kwargs)
    setattr(w, attr, value)
    read.append([suffix, w.type, w.r, w.g, w.b, w.a])
out(read)
w = t.getOutputMap(0)
out([warned(lambda: setattr(w, "bitrate", 12)), w.bitrate,
     warned(lambda: setattr(w, "format", "BMP")), w.format,
     error(lambda: setattr(w, "sRGB", 1)), error(lambda: setattr(w, "bitrate", "8")),
     error(lambda: delattr(w, "suffix"))])
w.format = "TGA"
w.bitrate = 16
w.sRGB = False
stale = t.getOutputMap(0)
t.getOutputMap(0).suffix = "_renamed"
stale.suffix = "_lost"
out([stale.suffix, t.getOutputMap(0).suffix, t.getOutputMap(0).format, t.getOutputMap(0).bitrate])
# Twins: the first of two maps changed to equal the second warns about the second.
x = t.addOutputMap("_twin", rgb="albedo")
t.addOutputMap("_twin", rgb="albedo", bitrate=16)
n = t.getOutputMapCount()
out([warned(lambda: setattr(x, "bitrate", 16)), n])
out([error(lambda: t.getOutputMap(n)), error(lambda: t.removeOutputMap(n)), error(lambda: t.removeOutputMap()),
     error(lambda: t.removeOutputMap("0")), error(lambda: t.removeOutputMap(-1)),
     error(lambda: orvo.TextureProjectOutputMap())])
gone = t.addOutputMap("_gone", rgb="albedo")
t.removeOutputMap(gone)
t.removeOutputMap(gone)
out([t.getOutputMapCount(), n])
orvo.saveScene(HERE + "/outputs.qxscene")
"""

NOT_RGB = "`r`, `g`, and `b` keywords must be used together and set to existing channels in your project."
LAYOUTS = {
    # suffix: type code, four slots; getters type, r, g, b, a
    "_c1": ("4", "2 2 2 -1", ["R+G+B+A", "albedo", "albedo", "albedo", "none"]),
    "_c2": ("4", "2 2 2 -1", ["R+G+B+A", "albedo", "albedo", "albedo", "none"]),
    "_c3": ("1", "2 5 -1 -1", ["RGB+A", "albedo", "albedo", "albedo", "roughness"]),
    "_c4": ("3", "1 -1 -1 -1", ["R+G+B", "normal", "none", "none", "none"]),
    "_c5": ("0", "1 -1 -1 -1", ["RGB", "normal", "none", "none", "none"]),
    "_c6": ("0", "2 -1 -1 -1", ["RGB", "albedo", "none", "none", "none"]),
    "_c7": ("0", "2 -1 -1 -1", ["RGB", "albedo", "none", "none", "none"]),
    "_c8": ("4", "2 5 6 5", ["R+G+B+A", "albedo", "roughness", "metalness", "roughness"]),
    "_c9": ("1", "1 5 6 -1", ["RGB+A", "normal", "normal", "normal", "roughness"]),
    "_c10": ("3", "2 1 6 -1", ["R+G+B", "albedo", "normal", "metalness", "none"]),
    "_c11": ("0", "2 5 6 -1", ["RGB", "albedo", "roughness", "metalness", "none"]),
    "_c12": ("0", "2 5 5 5", ["RGB", "albedo", "roughness", "roughness", "roughness"]),
    "_c13": ("3", "2 5 -1 -1", ["R+G+B", "albedo", "roughness", "none", "none"]),
    "_c14": ("4", "1 6 -1 -1", ["R+G+B+A", "normal", "metalness", "none", "none"]),
}


def check_output_maps(kelvane, kvtool, folder):
    res, log = run(kelvane, folder, "outputs.py", OUTPUT_MAPS)
    if len(res) < 9:
        return
    check(res[0] == [["ValueError", NOT_RGB],
                     ["ValueError", "addOutputMap requires a `suffix` str, `type` str, and `format`."],
                     ["ValueError", "`bitrate` keyword must be one of the following: 8, 16"],
                     ["ValueError", "`type` keyword must be one of the following: 'RGB', 'RGB+A', 'RGBA', 'R+G+B', "
                                    "'R+G+B+A', or 'Grayscale'"],
                     ["ValueError", "`format` keyword must be one of the following: 'PNG', 'TGA', 'JPG', 'PSD'"],
                     ["TypeError", "argument 1 must be str, not int"], 0], f"addOutputMap refusals: {res[0]}")
    check(res[1] == ["_alb", "png", True, 8, "RGB+A", "albedo", "albedo", "albedo", "albedo", "none"],
          f"a map from a suffix and rgb: {res[1]}")
    check(res[2] == ["Grayscale", "tga", 16, "ambient occlusion", "none"], f"grayscale occlusion: {res[2]}")
    read = {row[0]: row[1:] for row in res[3]}
    for suffix, (_, _, getters) in LAYOUTS.items():
        check(read.get(suffix) == getters, f"{suffix}: getters {read.get(suffix)}, expected {getters}")
    bitrate_warning = ["Warning", "TextureProjectOutputMap.bitrate must be either a 8 or 16."]
    format_warning = ["Warning", "TextureProjectOutputMap.format must be either a 'tga', 'psd', 'jpg', or 'png'."]
    check(res[4] == [[bitrate_warning], 8, [format_warning], "png",
                     ["TypeError", "The attribute value must be a boolean"],
                     ["TypeError", "The attribute value must be an int"],
                     ["TypeError", "Cannot delete the attribute"]], f"wrapper refusals: {res[4]}")
    check(logged(log, bitrate_warning[1]) and logged(log, format_warning[1]), "warnings reach the log too")
    # A wrapper whose map was changed through another wrapper no longer finds it.
    check(res[5] == ["_alb", "_renamed", "tga", 16], f"stale wrapper: {res[5]}")
    n = res[6][1]
    twin = "Multiple ProjectOutputMaps have the same settings, check TextureProjectObject.getOutputMap(%d)." % (n - 1)
    check(res[6][0] == [["Warning", twin]], f"twin warning: {res[6]}")
    bad_get = "getMap(index: int) requires argument 'index' be between 0 and orvo.TextureProjectObject.getMapCount()."
    bad_remove = ("Index must be greater or equal to 0 and less than orvo.TextureProjectObject.getMapCount(), or a "
                  "valid output map.")
    check(res[7] == [["ValueError", bad_get]] + [["ValueError", bad_remove]] * 4 +
          [["Exception", "This class cannot be constructed, it can only be created by "
                         "orvo.TextureProjectObject.getMap(i: int)."]], f"index errors: {res[7]}")
    check(res[8] == [n, n], f"removing by wrapper removes one equal map, then none: {res[8]}")
    maps = exp_assets(kvtool, os.path.join(folder, "outputs.qxscene"))
    check(set(maps) >= set(LAYOUTS) | {"_renamed", "_ao", "_rgb3", "_twin"}, f"saved maps: {sorted(maps)}")
    for suffix, (code, slots, _) in LAYOUTS.items():
        got = maps.get(suffix, {})
        check(got.get("type") == code and got.get("channels") == slots, f"{suffix} saved as {got}")
    check(maps.get("_renamed", {}) == {"suffix": "_renamed", "format": "tga", "sRGB": "0", "16bit": "1",
                                       "type": "1", "channels": "2 -1 -1 -1"}, f"edited map: {maps.get('_renamed')}")
    check(maps.get("_ao", {}) == {"suffix": "_ao", "format": "tga", "sRGB": "1", "16bit": "1", "type": "5",
                                  "channels": "7 -1 -1 -1"}, f"grayscale map: {maps.get('_ao')}")
    check(maps.get("_rgb3", {}).get("channels") == "2 5 -1 -1", f"unknown name is no map: {maps.get('_rgb3')}")


# ---- 5. Export ----

EXPORT = """
t = orvo.TextureProjectObject()
t.name = "P"
t.projectWidth = 128
t.projectHeight = 128
t.addDefaultProjectMaps()
t.addLayer("Fill")
while t.getOutputMapCount():
    t.removeOutputMap(0)
t.outputPath = HERE + "/out"
t.outputPathBaseName = "t"
t.outputWidth = 64
t.outputHeight = 32
t.addOutputMap("_a", type="RGB+A", rgb="albedo", a="roughness")
t.addOutputMap("_b", type="RGB", rgb="normal", bitrate=16)
out([error(lambda: t.exportAllOutputMaps()), sorted(os.listdir(HERE + "/out"))])
image = t.generateExportAssetFromIndex(1)
image.writeOut(HERE + "/asset.png")
out([type(image).__name__, error(lambda: t.generateExportAssetFromIndex(-1)),
     error(lambda: t.generateExportAssetFromIndex(2)), error(lambda: t.exportOutputMap(2))])
t.removeOutputMap(0)
t.removeOutputMap(0)
t.addOutputMap("../x", rgb="albedo")
out([error(lambda: t.exportOutputMap(0)), error(lambda: t.exportAllOutputMaps())])
t.getOutputMap(0).suffix = "_c"
t.outputPath = HERE + "/missing"
out(error(lambda: t.exportOutputMap(0)))
# Two maps of one file name: the first is written, the second is refused rather than written over it.
os.makedirs(HERE + "/same")
t.outputPath = HERE + "/same"
t.removeOutputMap(0)
t.addOutputMap("_d", type="RGB", rgb="albedo")
t.addOutputMap("_d", type="RGB", rgb="normal", bitrate=16)
out([error(lambda: t.exportAllOutputMaps()), sorted(os.listdir(HERE + "/same"))])
# No export folder: the program's working folder is the one it is installed in, where nobody would
# look for the maps; the export is refused.
t.outputPath = ""
t.removeOutputMap(1)
out([t.outputPath, error(lambda: t.exportOutputMap(0)), error(lambda: t.exportAllOutputMaps()),
     os.path.exists(os.path.join(os.getcwd(), "t_d.png"))])
"""


def check_export(kelvane, folder):
    os.makedirs(os.path.join(folder, "out"))
    res, log = run(kelvane, folder, "export.py", EXPORT)
    if len(res) < 4:
        return
    check(res[0] == [None, ["t_a.png", "t_b.png"]], f"export of all maps: {res[0]}")
    out = os.path.join(folder, "out")
    if os.path.exists(os.path.join(out, "t_a.png")):
        check(png_header(os.path.join(out, "t_a.png")) == [64, 32, 8, 6], "t_a.png is RGBA 8-bit 64 x 32")
    if os.path.exists(os.path.join(out, "t_b.png")):
        check(png_header(os.path.join(out, "t_b.png")) == [64, 32, 16, 2], "t_b.png is RGB 16-bit 64 x 32")
    if os.path.exists(os.path.join(folder, "asset.png")):
        with Image.open(os.path.join(folder, "asset.png")) as asset:
            check(asset.size == (64, 32), f"the generated image: {asset.size}")
    failed = ["RuntimeError", "Failed to generate asset image."]
    check(res[1] == ["Image", failed, failed, ["ValueError", "Index must be greater or equal to 0 and less than "
                                                             "orvo.TextureProjectObject.getMapCount()"]],
          f"generated asset and index errors: {res[1]}")
    refused = ["RuntimeError", "unable to export output map 0"]
    check(res[2] == [refused, refused], f"a suffix leaving the folder: {res[2]}")
    check(not os.path.exists(os.path.join(folder, "tx.png")) and sorted(os.listdir(out)) == ["t_a.png", "t_b.png"],
          f"nothing written outside the folder: {sorted(os.listdir(folder))}, {sorted(os.listdir(out))}")
    check(log.find("export name ../x is not a file name") < log.find("unable to export output map 0"),
          "the export's own line comes before the error")
    check(res[3] == refused and not os.path.exists(os.path.join(folder, "missing")), f"missing folder: {res[3]}")
    same = os.path.join(folder, "same", "t_d.png")
    check(len(res) > 4 and res[4] == [["RuntimeError", "unable to export output map 1"], ["t_d.png"]] and
          png_header(same) == [64, 32, 8, 2] and "output maps 0 and 1 both write" in log,
          f"two maps of one file name: {res[4:]}")
    check(len(res) > 5 and res[5] == ["", refused, refused, False] and "no export folder is set" in log,
          f"no export folder: {res[5:]}")


# ---- 6. Layers and linked materials ----

LAYERS = """
t = orvo.TextureProjectObject()
t.name = "P"
t.addDefaultProjectMaps()
added = [t.addLayer("FILL").name, t.addLayer("fill").name, t.addLayer("Perlin").name]
out([added, [l.name for l in t.getAllLayers()], t.getActiveLayer().name, [l.name for l in t.getSelectedLayers()]])
found = t.findLayerByName("Fill Layer")
out([found.name, t.findLayerByName("fill layer"), t.findLayerByName("Root"),
     error(lambda: t.addLayer("nope")), error(lambda: t.addLayer(5)), error(lambda: t.findLayerByName(None))])
out(t.getAllLayerTypes())
out([t.addLinkedMaterial(), error(lambda: t.addLinkedMaterial(5)), t.recomposite()])
# Both compositors composite the layers.
t.viewportQuality = "fast"
fast = [t.recomposite(), t.viewportQuality]
t.viewportQuality = "full"
out(fast + [t.recomposite(), t.viewportQuality])
orvo.saveScene(HERE + "/layers.qxscene")
# Project A's selected layer X edits its mask (kvtool's fixture): a layer added to project B goes
# into B's own stack, not into the masks of B's selected layer Y; one added to A joins X's masks.
orvo.loadScene(HERE + "/two.qxscene")
a, b = orvo.findObject("A"), orvo.findObject("B")
orvo.setSelectedObjects([a])
b.addLayer("Fill")
a.addLayer("Perlin")
out([[(l.name, [m.name for m in l.maskChildren or []]) for l in p.getAllLayers()] for p in (a, b)])
"""

LAYER_TYPES = ["Paint", "Fill", "Blur", "Curves", "Gradient Map", "Hue / Saturation", "Invert", "Levels", "Sharpen",
               "Color Selection", "Curvature", "Direction", "Dirt", "Occlusion", "Scratch", "Thickness", "Height",
               "Cellular", "Checkered", "Clouds", "Gradient", "Perlin", "Tiles", "Turbulence", "Voronoi"]


TWO_PROJECTS = """add PNTO A
project A size 16 16
layers A layer X
layers A effect X FILL
project A select X
project A action add-mask 4
project A select X
add PNTO B
project B size 16 16
layers B layer Y
layers B effect Y FILL
project B select Y
save {scene}
"""


def check_layers(kelvane, kvtool, folder):
    with open(os.path.join(folder, "two.txt"), "w") as f:
        f.write(TWO_PROJECTS.format(scene=os.path.join(folder, "two.qxscene")))
    tool(kvtool, "scene", "run", os.path.join(folder, "two.txt"))
    res, log = run(kelvane, folder, "layers.py", LAYERS)
    if len(res) < 4:
        return
    names = ["Fill Layer", "Fill Layer 2", "Perlin Layer"]
    check(res[0][0] == names and sorted(res[0][1]) == sorted(names) and res[0][2] == "Perlin Layer" and
          res[0][3] == ["Perlin Layer"], f"added layers: {res[0]}")
    conversion = ["TypeError", "invalid argument, conversion failed"]
    check(res[1] == ["Fill Layer", None, None, ["ValueError", "Layer type does not exist."], conversion, conversion],
          f"finding and refusals: {res[1]}")
    check(logged(log, "Layer type does not exist."), "the refusal is logged")
    check(res[2] == LAYER_TYPES, f"layer types: {res[2]}")
    check(res[3] == [None, ["TypeError", "The attribute value must be a Material"], None], f"materials: {res[3]}")
    check(len(res) > 4 and res[4] == [None, "fast", None, "full"], f"compositor switch: {res[4:]}")
    check(len(res) > 5 and res[5] == [[["X", ["Fill Layer", "Perlin Layer"]]], [["Y", []], ["Fill Layer", []]]],
          f"layers added while another project's layer edits its mask: {res[5:]}")
    scene = os.path.join(folder, "layers.qxscene")
    script = os.path.join(folder, "dump.txt")
    with open(script, "w") as f:
        f.write(f"load {scene}\nlayers P dump\n")
    dumped = [l for l in tool(kvtool, "scene", "run", script).splitlines() if "depth=1 " in l]
    check(sorted(l.split('name="')[1].split('"')[0] for l in dumped) == sorted(names), f"saved layers: {dumped}")
    rows = project_lines(kvtool, scene, "P")
    check(rows and rows[0][1].get("materials") == "Default", f"linked material: {rows[:1]}")


# One material linked by a plugin to project A and then to B in one go, the events of both links
# handled together on the next pass: B, linked last, keeps the material (each project let go of it,
# so neither kept it). The saved projects, reopened, export each its own fill colour.
SHARED = """
m = orvo.Material("Shared")
for name, color in (("A", [1.0, 0.0, 0.0]), ("B", [0.0, 0.0, 1.0])):
    t = orvo.TextureProjectObject()
    t.name = name
    t.projectWidth = t.projectHeight = 32
    t.addDefaultProjectMaps()
    t.addLayer("Fill").maps.albedo["channel"].color = color
    while t.getOutputMapCount():
        t.removeOutputMap(0)
    t.outputPath = HERE
    t.outputPathBaseName = name
    t.outputWidth = t.outputHeight = 16
    t.addOutputMap("_albedo", type="RGB", rgb="albedo")
    t.addLinkedMaterial(m)
"""

SHARED_EXPORT = """
orvo.loadScene(HERE + "/shared.qxscene")
out([error(lambda: orvo.findObject(n).exportAllOutputMaps()) for n in ("A", "B")])
"""

# The material shows its project's maps in the script's next call after the open, before any frame.
SHARED_PREVIEW = """
orvo.loadScene(HERE + "/shared.qxscene")
orvo.findMaterial("Shared").renderPreview(32, 32).writeOut(HERE + "/shared_preview.png")
"""


def check_shared_material(kelvane, kvtool, folder):
    script, commands = os.path.join(folder, "shared.py"), os.path.join(folder, "shared.txt")
    scene = os.path.join(folder, "shared.qxscene")
    with open(script, "w") as f:
        f.write(PRELUDE + "HERE = %r\n" % folder + SHARED)
    with open(commands, "w") as f:
        f.write("pass 3\nsave %s\nquit\n" % scene)
    p = subprocess.run([kelvane, "-headless", "-commands", commands, script], env=environment(folder), cwd=folder,
                       capture_output=True, text=True, timeout=240)
    check(p.returncode == 0 and os.path.exists(scene), f"shared material: exit {p.returncode} {p.stderr[-400:]}")
    if not os.path.exists(scene):
        return
    linked = [(project_lines(kvtool, scene, n) or [(None, {})])[0][1].get("materials") for n in ("A", "B")]
    check(linked == ["", "Shared"], f"the material linked to A, then to B, stays with B alone: {linked}")
    res, _ = run(kelvane, folder, "shared_export.py", SHARED_EXPORT)
    colors = []
    for name in ("A", "B"):
        path = os.path.join(folder, name + "_albedo.png")
        if os.path.exists(path):
            with Image.open(path) as image:
                colors.append(image.convert("RGB").getpixel((8, 8)))
    check(res == [[None, None]] and colors == [(255, 0, 0), (0, 0, 255)],
          f"each reopened project exports its own albedo: {res} {colors}")
    _, log = run(kelvane, folder, "shared_preview.py", SHARED_PREVIEW)
    preview = os.path.join(folder, "shared_preview.png")
    centre = None
    if os.path.exists(preview):
        with Image.open(preview) as image:
            centre = image.convert("RGB").getpixel((16, 16))
    check(centre is not None and centre[2] > 2 * max(centre[0], centre[1]),
          f"the reopened material shows B's blue albedo at once: {centre}")
    check(logged(log, "Loading Texture Projects..."), "the open tells of compositing its projects")


# ---- 7. Gone ----

GONE = """
t = orvo.TextureProjectObject()
t.addOutputMap("_a", rgb="albedo")
m = t.getOutputMap(t.getOutputMapCount() - 1)
tex = orvo.Texture(HERE + "/ao.png")
t.destroy()
ATTRS = ["projectWidth", "projectHeight", "viewportUndersample", "previewUndersample", "viewportQuality",
         "paddingSize", "useBumpAsDetailNormals", "bumpDetailWeight", "useHeightAsParallax", "useThicknessAsScatter",
         "reflectionWorkflow", "metalnessThresholdCenter", "metalnessThresholdRange", "outputPath",
         "outputPathBaseName", "outputWidth", "outputHeight"]
VALUES = {"viewportQuality": "fast", "reflectionWorkflow": "specular", "outputPath": "x", "outputPathBaseName": "x",
          "useBumpAsDetailNormals": True, "useHeightAsParallax": True, "useThicknessAsScatter": True}
CALLS = [("addLinkedMaterial", ()), ("addLayer", ("Fill",)), ("getSelectedLayers", ()), ("findLayerByName", ("a",)),
         ("getAllLayers", ()), ("getActiveLayer", ()), ("getAllLayerTypes", ()), ("recomposite", ()),
         ("addDefaultProjectMaps", ()), ("addProjectMap", ("bump",)), ("removeProjectMap", ("bump",)),
         ("getAllProjectMaps", ()), ("getProjectMapFormat", ("bump",)),
         ("setProjectMapFormat", ("bump", "RGB 8-bit (sRGB)")), ("setInputMap", ("ao", tex)), ("getInputMap", ("ao",)),
         ("getOutputMapCount", ()), ("getOutputMap", (0,)), ("addOutputMap", ("_b",)), ("removeOutputMap", (0,)),
         ("exportOutputMap", (0,)), ("exportAllOutputMaps", ()), ("generateExportAssetFromIndex", (0,))]
rows = []
for name in ATTRS:
    rows.append([name, error(lambda: getattr(t, name)), error(lambda: setattr(t, name, VALUES.get(name, 2)))])
for name, args in CALLS:
    rows.append([name, error(lambda: getattr(t, name)(*args))])
out(rows)
out([m.suffix, error(lambda: setattr(m, "suffix", "_z")), error(lambda: setattr(m, "rgb", "normal"))])
u = orvo.TextureProjectObject()
orvo.newScene()
out([error(lambda: u.projectWidth), error(lambda: u.getAllLayers())])
"""


def check_gone(kelvane, folder):
    Image.new("L", (8, 8), 200).save(os.path.join(folder, "ao.png"))
    res, _ = run(kelvane, folder, "gone.py", GONE)
    if len(res) < 3:
        return
    gone = ["ReferenceError", "The Scene Object doesn't exist anymore"]
    wrong = ["ReferenceError", "The Scene Object doesn't exist or is of incorrect type"]
    special = {"getActiveLayer": ["RuntimeError", "Failed to get scene object handle for texture project."],
               "generateExportAssetFromIndex": ["RuntimeError", "Invalid TextureProjectObject/LayerProject."]}
    for row in res[0]:
        if len(row) == 3:
            check(row[1] == gone and row[2] == gone, f"attribute {row}")
        else:
            check(row[1] == special.get(row[0], wrong), f"method {row}")
    check(len(res[0]) == 17 + 23, f"members tried: {len(res[0])}")
    check(res[1] == ["_a", wrong, wrong], f"output map of a gone project: {res[1]}")
    check(res[2] == [gone, gone], f"a wrapper of the replaced scene: {res[2]}")


# Plugin code that runs in the middle of an output-map call and deletes the project, putting a
# new project with the same output maps in its place (whose memory it then takes): a bitrate
# whose __index__ does it, and a warnings.showwarning hook called for the warning about a
# second equal map. The calls find the project again after that code and raise, instead of
# appending to or walking the freed project (the new project's maps).
PLUGIN_CODE = """
import warnings
def project_with_maps(count):
    p = orvo.TextureProjectObject()
    while p.getOutputMapCount():
        p.removeOutputMap(0)
    for k in range(count):
        p.addOutputMap("_same", rgb="albedo")
    return p
t = project_with_maps(0)
made = []
class Deleting:
    def __index__(self):
        t.destroy()
        made.append(project_with_maps(0))
        return 8
out([error(lambda: t.addOutputMap("_late", rgb="albedo", bitrate=Deleting())), made[0].getOutputMapCount()])
u = project_with_maps(3)
shown = []
def hook(message, category, filename, lineno, file=None, line=None):
    shown.append(str(message))
    if len(shown) == 1:
        u.destroy()
        made.append(project_with_maps(8))
warnings.showwarning = hook
warnings.simplefilter("always")
out([error(lambda: setattr(u.getOutputMap(0), "suffix", "_same")), shown,
     [made[1].getOutputMap(i).suffix for i in range(made[1].getOutputMapCount())]])
"""


def check_plugin_code(kelvane, folder):
    res, _ = run(kelvane, folder, "plugincode.py", PLUGIN_CODE)
    check(len(res) == 2, f"plugin code inside output-map calls: {res}")
    if len(res) != 2:
        return
    wrong = ["ReferenceError", "The Scene Object doesn't exist or is of incorrect type"]
    check(res[0] == [wrong, 0], f"addOutputMap on a project deleted by its bitrate: {res[0]}")
    check(res[1] == [wrong, ["Multiple ProjectOutputMaps have the same settings, check "
                             "TextureProjectObject.getOutputMap(1)."], ["_same"] * 8],
          f"an output map whose project a warning hook deleted: {res[1]}")


TANGENT = """
before = orvo.TextureProjectObject()
before.name = "Before"
orvo.getPreferences().defaultTangentHandedness = "Left-Handed"
after = orvo.TextureProjectObject()
after.name = "After"
orvo.saveScene(HERE + "/tangent.qxscene")
"""


def check_tangent(kelvane, kvtool, folder):
    """A project a plugin makes takes the preferred tangent orientation; one made before keeps its own
    (read back as the Tangent Orientation list of each project's panel)."""
    run(kelvane, folder, "tangent.py", TANGENT)
    script = os.path.join(folder, "tangent.kvs")
    with open(script, "w", encoding="utf-8") as f:
        f.write("main 900 2400\nscene %s\n" % os.path.join(folder, "tangent.qxscene") +
                "".join("add objpanel pp %s\npass\nprint panel pp\n" % name for name in ("Before", "After")))
    handed = []
    for line in tool(kvtool, "gui", "run", script).splitlines():
        if line.startswith("panel="):
            handed += [c["value"] for c in json.loads(line[6:])["controls"]
                       if c["name"] == "pp/Project Settings/Tangent Orientation"]
    check(handed == [0, 1], f"tangent orientation of the projects made before and after: {handed}")


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    run_cases("kv_texproj_", [("settings", lambda f: check_settings(kelvane, kvtool, f)),
                              ("quality", lambda f: check_quality(kelvane, f)),
                              ("maps", lambda f: check_maps(kelvane, kvtool, f)),
                              ("outputs", lambda f: check_output_maps(kelvane, kvtool, f)),
                              ("export", lambda f: check_export(kelvane, f)),
                              ("layers", lambda f: check_layers(kelvane, kvtool, f)),
                              ("shared_material", lambda f: check_shared_material(kelvane, kvtool, f)),
                              ("gone", lambda f: check_gone(kelvane, f)),
                              ("plugin_code", lambda f: check_plugin_code(kelvane, f)),
                              ("tangent", lambda f: check_tangent(kelvane, kvtool, f))])
    return report("texture projects")


if __name__ == "__main__":
    sys.exit(main())
