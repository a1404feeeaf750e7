#!/usr/bin/python3
"""Plugins driving the baker through the orvo module: orvo.BakerObject's output settings,
texture sets, map handles (orvo.BakerMap and its ten subtypes), presets, texture-project links
and the scripted bake; orvo.BakerTargetObject's cage settings and estimate; every member once
the objects are gone.

Each case writes a script into a fresh folder with its own per-user folder (XDG_DATA_HOME) and
runs `kelvane -headless -frames 3 SCRIPT`; it reads the lines "R=<json>" the script printed,
the scene it saved through `kvtool scene run` (the baker's "BakeSO" fields, the texture sets),
preset files through `kvtool serial dump`, the map table and file names through `kvtool bake
maps|names`, and the baked map through Pillow.

Usage: check_bakers.py KELVANE KVTOOL"""
import os
import shutil
import sys
import tempfile

from PIL import Image

from headlessrun import SCRIPT_HELPERS, check, logged, problems, run_script, tool


PRELUDE = "import orvo, json, os\n" + SCRIPT_HELPERS + """\
def assign(o, name, value):
    setattr(o, name, value)
orvo.newScene()
"""

PLANE = ("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
         "usemtl Plane\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")
# Two quads side by side, one per material.
TWO_MATERIALS = ("v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv 1 -1 0\nv 1 1 0\n"
                 "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\nvn 0 0 1\n"
                 "usemtl Body\nf 1/1/1 2/2/1 3/3/1 4/4/1\nusemtl Head\nf 2/2/1 5/5/1 6/6/1 3/3/1\n")

# A baker with group "G" whose "High" and "Low" hold the two imported planes.
BAKER_WITH_PLANES = """
b = orvo.BakerObject()
g = b.addGroup("G")
high_group, low = None, None
for k in g.getChildren():
    if k.name == "High": high_group = k
    if k.name == "Low": low = k
hi = orvo.importModel(os.path.join(HERE, %r))
lo = orvo.importModel(os.path.join(HERE, %r))
hi.parent = high_group
lo.parent = low
"""


def run(kelvane, folder, name, body, **popen):
    results, p = run_script(kelvane, folder, name, PRELUDE + "HERE = %r\nos.chdir(HERE)\n" % folder + body, **popen)
    return results, p.stdout + p.stderr


def scene_lines(kvtool, folder, lines):
    """Runs a `scene run` script in the folder; its output lines."""
    path = os.path.join(folder, "read.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return tool(kvtool, "scene", "run", path, cwd=folder).splitlines()


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def dump_blocks(kvtool, path):
    return [l for l in tool(kvtool, "serial", "dump", path).splitlines() if l.startswith("block ")]


def preset_folder(folder):
    return os.path.join(folder, "user", "Pellivar Kelvane 4", "baker")


BOOL_ERROR = ["TypeError", "The attribute value must be a boolean"]
FLOAT_ERROR = ["TypeError", "The attribute value must be a float"]
INT_ERROR = ["TypeError", "The attribute value must be an int"]
STRING_ERROR = ["TypeError", "The attribute value must be a string"]
GONE = "The Scene Object doesn't exist or is of incorrect type"


# ---- 1. Output settings ----

def case_settings(kelvane, kvtool, folder):
    res, _ = run(kelvane, folder, "settings.py", """
b = orvo.BakerObject(1, "ignored", x=2)
out([type(b).__name__, b.name, b.parent is None or b.parent.name])
rows = []
for name, value in [("outputBits", 12), ("outputBits", 16), ("outputBits", 32), ("outputSamples", 16),
                    ("outputSamples", 8), ("edgePadding", "EXTREME"), ("edgePadding", "moderate"),
                    ("edgePadding", "Custom"), ("outputWidth", 10), ("outputWidth", 10000), ("outputHeight", 100),
                    ("outputPath", "maps/x.png"), ("outputSoften", 0.25), ("edgePaddingSize", 3.5)]:
    setattr(b, name, value)
    rows.append([name, value, getattr(b, name)])
out(rows)
flags = []
for name in ["outputSinglePsd", "useHiddenMeshes", "ignoreTransforms", "smoothCage", "ignoreBackfaces",
             "fixMirroredTangents"]:
    setattr(b, name, True)
    on = getattr(b, name)
    setattr(b, name, False)
    flags.append([name, on, getattr(b, name)])
out(flags)
b.useHiddenMeshes = True
out([error(lambda: assign(b, "smoothCage", 1)), error(lambda: assign(b, "outputSoften", "x")),
     error(lambda: assign(b, "outputWidth", 2.5)), error(lambda: assign(b, "outputPath", 3)),
     error(lambda: delattr(b, "outputPath")), error(lambda: assign(b, "outputSoften", float("nan"))),
     error(lambda: assign(b, "edgePaddingSize", float("inf")))])
b.outputSamples = 64
b.outputWidth = 256
b.edgePadding = "Extreme"
orvo.saveScene(os.path.join(HERE, "settings.qxscene"))
""")
    check(len(res) == 4, f"settings: {res}")
    if len(res) != 4:
        return
    check(res[0][:2] == ["BakerObject", "Bake Project"], f"construction: {res[0]}")
    want = {("outputBits", 12): 8, ("outputBits", 16): 16, ("outputBits", 32): 32, ("outputSamples", 16): 16,
            ("outputSamples", 8): 16, ("edgePadding", "EXTREME"): "None", ("edgePadding", "moderate"): "Moderate",
            ("edgePadding", "Custom"): "Custom", ("outputWidth", 10): 64, ("outputWidth", 10000): 8192,
            ("outputHeight", 100): 100, ("outputPath", "maps/x.png"): "maps/x.png", ("outputSoften", 0.25): 0.25,
            ("edgePaddingSize", 3.5): 3.5}
    for name, value, got in res[1]:
        check(got == want[(name, value)], f"{name} = {value!r} reads {got!r}")
    for name, on, off in res[2]:
        check(on is True and off is False, f"{name} round trip {on} {off}")
    finite = ["ValueError", "The attribute value must be a finite number"]
    check(res[3] == [BOOL_ERROR, FLOAT_ERROR, INT_ERROR, STRING_ERROR, ["TypeError", "Cannot delete the attribute"],
                     finite, finite], f"type errors: {res[3]}")
    got = scene_lines(kvtool, folder, ["load settings.qxscene"] + ['get "Scene/Bake Project" ' + t for t in
                                       ("osamp", "oedgep", "owidth", "oheight", "opath", "osfilt", "oedgeps",
                                        "ofmt", "ousehid", "osmooth")])
    check(got == ["read=1", "3", "2", "256", "100", "maps/x.png", "0.25", "3.5", "2", "1", "0"],
          f"saved settings: {got}")


# ---- 2. Texture sets and project links ----

def case_texture_sets(kelvane, kvtool, folder):
    write(folder, "high.obj", PLANE)
    write(folder, "low.obj", TWO_MATERIALS)
    res, log = run(kelvane, folder, "sets.py", BAKER_WITH_PLANES % ("high.obj", "low.obj") + """
calls = [lambda: b.getTextureSetCount(), lambda: b.getTextureSetName(0), lambda: b.getTextureSetEnabled(0),
         lambda: b.setTextureSetEnabled(0, 1), lambda: b.getTextureSetWidth(0), lambda: b.setTextureSetWidth(0, 512),
         lambda: b.getTextureSetHeight(0), lambda: b.setTextureSetHeight(0, 512)]
out([error(c) for c in calls])
p = orvo.TextureProjectObject()
b.linkTextureProject("", p)
b.multipleTextureSets = True
n = b.getTextureSetCount()
out([n, [b.getTextureSetName(i) for i in range(n)], p.uid])
b.setTextureSetWidth(0, 100000)
b.setTextureSetHeight(0, 5)
b.setTextureSetHeight(1, 300)
b.setTextureSetEnabled(1, False)
b.setTextureSetWidth(99, 512)
out([b.getTextureSetWidth(0), b.getTextureSetHeight(0), b.getTextureSetEnabled(1), b.getTextureSetEnabled(99),
     b.getTextureSetWidth(99), error(lambda: b.getTextureSetName(99)), error(lambda: b.setTextureSetEnabled(0, 300))])
out([error(lambda: b.linkTextureProject("body")), b.linkTextureProject("body", 5)])
b.linkTextureProject("body", p)
orvo.saveScene(os.path.join(HERE, "sets.qxscene"))
q = orvo.TextureProjectObject()
q.destroy()
out([error(lambda: b.linkTextureProject("Head", q))])
""")
    check(len(res) == 5, f"texture sets: {res}")
    if len(res) != 5:
        return
    need = ["Exception", "orvo.BakerObject.multipleTextureSets must be true before calling this function!"]
    check(res[0] == [need] * 8, f"texture-set methods without sets: {res[0]}")
    check(res[1][:2] == [2, ["Body", "Head"]], f"sets: {res[1]}")
    uid = res[1][2]
    check(res[2][:5] == [16384, 128, False, -1, -1], f"set sizes: {res[2]}")
    check(res[2][5] == ["IndexError", "orvo.BakerObject texture set index out of range"], f"name 99: {res[2][5]}")
    check(res[2][6] is not None and res[2][6][0] == "OverflowError", f"enabled 300: {res[2][6]}")
    link_error = ["ValueError",
                  "orvo.BakerObject.linkTextureProject(textureset, proj) requires a Texture Project as an argument."]
    check(res[3] == [link_error, None], f"link refusals: {res[3]}")
    check(res[4] == [link_error], f"link of a deleted project: {res[4]}")
    check(logged(log, "orvo.BakerObject texture set index out of range"), "the index error is not logged")
    got = scene_lines(kvtool, folder, ["load sets.qxscene", 'get "Scene/Bake Project" texseten',
                                       'get "Scene/Bake Project" mstpid', 'call syncTextureSets "Scene/Bake Project"'])
    check(got == ["read=1", "1", str(uid), "changed=0", f"set 0 Body 16384x128 enabled=1 project={uid}",
                  "set 1 Head 2048x300 enabled=0 project=0"], f"saved texture sets: {got}")


# Arguments whose conversion runs plugin code (an __index__) that deletes the baker, makes a
# new one in its place, or turns the texture sets off: the methods find the baker again after
# parsing, so they raise instead of writing into the freed baker (whose memory the new baker
# takes) or into sets that are no longer used.
ARGUMENT_CODE = """
def baker_with_set():
    baker = orvo.BakerObject()
    group = baker.addGroup("G")
    mesh = orvo.importModel(os.path.join(HERE, "low.obj"))
    mesh.parent = [k for k in group.getChildren() if k.name == "Low"][0]
    baker.multipleTextureSets = True
    return baker
b = baker_with_set()
made = []
class Deleting:
    def __index__(self):
        b.destroy()
        made.append(baker_with_set())
        return 0
c = baker_with_set()
class TurningOff:
    def __index__(self):
        c.multipleTextureSets = False
        return 0
calls = [lambda: b.setTextureSetWidth(0, Deleting()), lambda: b.setTextureSetHeight(0, Deleting()),
         lambda: b.setTextureSetEnabled(Deleting(), False), lambda: b.getTextureSetName(Deleting()),
         lambda: b.getTextureSetWidth(Deleting())]
out([[error(call), made[-1].getTextureSetWidth(0), made[-1].getTextureSetHeight(0), made[-1].getTextureSetEnabled(0)]
     for call in calls])
out([error(lambda: c.setTextureSetWidth(0, TurningOff())), error(lambda: c.getTextureSetEnabled(TurningOff()))])
"""


def case_argument_code(kelvane, kvtool, folder):
    write(folder, "low.obj", PLANE)
    res, log = run(kelvane, folder, "argcode.py", ARGUMENT_CODE)
    check(len(res) == 2, f"arguments running code: {res}")
    if len(res) != 2:
        return
    gone = ["ReferenceError", "The Scene Object doesn't exist or is of incorrect type"]
    check(res[0] == [[gone, 2048, 2048, True]] * 5, f"a baker deleted while its arguments convert: {res[0]}")
    need = ["Exception", "orvo.BakerObject.multipleTextureSets must be true before calling this function!"]
    check(res[1] == [need, need], f"texture sets turned off while the arguments convert: {res[1]}")


# ---- 3. Map handles ----

def case_maps(kelvane, kvtool, folder):
    res, log = run(kelvane, folder, "maps.py", """
b = orvo.BakerObject()
maps = b.getAllMaps()
out([[m.suffix, type(m).__name__] for m in maps])
out([error(lambda: b.getMap("normals")), error(lambda: b.getMap()), type(b.getMap("Normals")).__name__,
     type(b.getMap("Ambient Occlusion (2)")).__name__, type(b.getMap("Albedo")).__name__,
     sorted(a for a in dir(b.getMap("Albedo")) if not a.startswith("_")), error(lambda: orvo.BakerMap()),
     error(lambda: orvo.AOBakerMap())])
n, o = b.getMap("Normals"), b.getMap("Normals (Object)")
before = [n.flipX, n.flipY, n.flipZ, n.dither, o.flipX, o.flipY, o.flipZ, o.dither]
n.flipZ = True
out([before, [n.flipX, n.flipY, n.flipZ, n.dither, o.flipX, o.flipY, o.flipZ, o.dither]])
pos = b.getMap("Position")
pos.normalization = "Disabled"
p0 = pos.normalization
pos.normalization = "bounding box"
p1 = pos.normalization
pos.normalization = "Bounding Box"
out([p0, p1, pos.normalization])
w = b.getMap("Wireframe")
w.wireframeColor = [0.25, 2, 0.5]
out([w.wireframeColor, error(lambda: assign(w, "wireframeColor", (1.0, 1.0, 1.0))),
     error(lambda: assign(w, "wireframeColor", [1.0, 2.0])), error(lambda: assign(w, "wireframeColor", [1, "x", 2])),
     w.wireframeColor, error(lambda: assign(w, "wireframeColor", [1, float("nan"), 2])), w.wireframeColor,
     [w.lineThickness, w.lineThickness, w.vertexRadius, w.vertexRadius]])
ao = b.getMap("Ambient Occlusion")
ao.rayCount = 64
ao.cosineWeight = 3.0
ao.floor = 0.25
out([ao.rayCount, ao.cosineWeight, ao.floor, ao.twoSided, ao.ignoreGroups, ao.searchDistance, ao.floorOcclusion,
     b.getMap("Ambient Occlusion (2)").rayCount, error(lambda: assign(ao, "rayCount", 1.5)),
     error(lambda: assign(ao, "dither", 0)), error(lambda: assign(ao, "floor", "x")),
     error(lambda: assign(ao, "floor", float("nan"))),
     [error(lambda: assign(b.getMap(n), "rayCount", -1)) for n in ("Ambient Occlusion", "Bent Normals", "Thickness")],
     [ao.rayCount, b.getMap("Bent Normals").rayCount, b.getMap("Thickness").rayCount]])
albedo = b.getMap("Albedo")
out([albedo.enabled, b.getMap("Ambient Occlusion").enabled])
albedo.enabled = True
albedo.suffix = "colour"
s0 = albedo.suffix
cav = b.getMap("Cavity")
cav.suffix = "cv"
cav.resetSuffix()
out([albedo.enabled, s0, cav.suffix, error(lambda: assign(albedo, "suffix", 1))])
h = b.getMap("Height")
h.innerDistance = -2
h.outerDistance = 3
b.getMap("Curvature").strength = 2.5
b.getMap("Thickness").rayCount = 77
b.getMap("Bent Normals").flipY = True
b.getMap("UV Island").enableSVGUVIsland = True
b.getMap("Metalness").metalnessThreshold = 0.75
out([h.innerDistance, h.outerDistance, b.getMap("Curvature").strength, b.getMap("Convexity").strength,
     b.getMap("Thickness").rayCount, b.getMap("Bent Normals").flipY, b.getMap("Bent Normals (Object)").flipY,
     b.getMap("UV Island").enableSVGUVIsland, b.getMap("Metalness").metalnessThreshold])
orvo.saveScene(os.path.join(HERE, "maps.qxscene"))
""")
    check(len(res) == 9, f"maps: {res}")
    if len(res) != 9:
        return
    table = [l.split("\t") for l in tool(kvtool, "bake", "maps").splitlines() if l.startswith(("map\t", "cage\t"))]
    names = [row[2] for row in table]
    check(len(res[0]) == 32 and len(names) == 32, f"{len(res[0])} maps, bake maps lists {len(names)}")
    types = {"Normals": "NormalBakerMap", "Normals (Object)": "NormalBakerMap", "Height": "HeightBakerMap",
             "Position": "PositionBakerMap", "Curvature": "CurvatureBakerMap", "Cavity": "CurvatureBakerMap",
             "Convexity": "CurvatureBakerMap", "Thickness": "ThicknessBakerMap", "Bent Normals": "BentNormalBakerMap",
             "Bent Normals (Object)": "BentNormalBakerMap", "Ambient Occlusion": "AOBakerMap",
             "Ambient Occlusion (2)": "AOBakerMap", "UV Island": "UVIslandBakerMap", "Metalness": "MetalnessBakerMap",
             "Wireframe": "WireframeBakerMap"}
    for (suffix, kind), row in zip(res[0], table):
        check(suffix == row[5] and kind == types.get(row[2], "BakerMap"), f"map {row[2]}: {suffix} {kind}")
    no_map = ["Exception", "Map could not be found in BakerObject!"]
    construct = ["Exception", "This class cannot be constructed, it can only be created by "
                              "orvo.BakerObject.getMap(name)."]
    check(res[1] == [no_map, no_map, "NormalBakerMap", "AOBakerMap", "BakerMap", ["enabled", "resetSuffix", "suffix"],
                     construct, construct], f"getMap: {res[1]}")
    check(res[2][1] == res[2][0][:2] + [True] + res[2][0][3:], f"flipZ of Normals: {res[2]}")
    check(res[3] == ["Disabled", "Disabled", "Bounding Box"], f"normalization: {res[3]}")
    colour_error = ["TypeError", "The attribute value must be a list of 3 floats"]
    check(res[4][:5] == [[0.25, 2.0, 0.5], colour_error, colour_error, colour_error, [0.25, 2.0, 0.5]]
          and res[4][5:7] == [["ValueError", "The attribute value must be a finite number"], [0.25, 2.0, 0.5]]
          and res[4][7] == [1.0, 1.0, 1.0, 1.0], f"wireframe: {res[4]}")
    check(res[5][:8] == [64, 3.0, 0.25, False, True, 0.0, False, 256], f"occlusion: {res[5]}")
    check(res[5][8:12] == [INT_ERROR, BOOL_ERROR, FLOAT_ERROR,
                           ["ValueError", "The attribute value must be a finite number"]], f"occlusion refusals: {res[5]}")
    # A negative count of rays is refused and the stored count kept (it was stored as 2^32 - 1:
    # read back as -1, baked with the most rays).
    check(res[5][12:] == [[["ValueError", "The attribute value must be 0 or more"]] * 3, [64, 256, 256]],
          f"negative ray counts: {res[5][12:]}")
    check(res[6] == [False, False], f"enabled before: {res[6]}")
    check(res[7] == [True, "colour", "cavity", STRING_ERROR], f"enabled, suffix, reset: {res[7]}")
    check(res[8] == [-2.0, 3.0, 2.5, 1.0, 77, True, False, True, 0.75], f"pass settings: {res[8]}")
    check(logged(log, "Map could not be found in BakerObject!"), "getMap's error is not logged")
    got = scene_lines(kvtool, folder, ["load maps.qxscene"] + ['get "Scene/Bake Project" ' + t for t in
                                       ("enalbedo", "exalbedo", "albedosk", "nrmtanfp", "aorays", "aocos", "ao2rays",
                                        "ohmin", "posnrm", "wfcolor", "concavsk")])
    check(got[:6] == ["read=1", "1", "1", "colour", "0 0 1", "64"] and got[6:9] == ["3", "256", "-2"]
          and got[9] == "0" and got[10].split() == ["0.25", "2", "0.5"] and got[11] == "cavity", f"saved maps: {got}")


# ---- 4. Presets ----

def case_presets(kelvane, kvtool, folder):
    outside = os.path.join(preset_folder(folder), os.pardir, "x.qxbake")
    write(folder, "garbage.qxbake", "BakeSO\0\0" + "\xff" * 40 + "not a preset at all\n")
    res, log = run(kelvane, folder, "presets.py", """
b = orvo.BakerObject()
n, ao = b.getMap("Normals"), b.getMap("Ambient Occlusion")
n.flipY = True
ao.enabled = True
ao.rayCount = 100
b.savePreset("p1")
n.flipY = False
ao.enabled = False
ao.rayCount = 900
state = lambda: [n.flipY, ao.enabled, ao.rayCount, b.getMap("Albedo").enabled, n.enabled]
changed = state()
b.loadPreset("p1")
out([changed, state()])
ao.rayCount = 33
n.enabled = False
with open(os.path.join(%r, "p1.qxbake"), "rb") as f:
    whole = f.read()
with open(os.path.join(HERE, "short.qxbake"), "wb") as f:
    f.write(whole[:len(whole) // 2])
out([error(lambda: b.loadPreset()), error(lambda: b.savePreset("")), error(lambda: b.savePreset()),
     error(lambda: b.savePreset("../x")), error(lambda: b.savePreset("a/b")), error(lambda: b.loadPreset("..")),
     error(lambda: b.loadPreset("missing")), error(lambda: b.loadPreset(os.path.join(HERE, "garbage.qxbake"))),
     error(lambda: b.loadPreset(HERE)), error(lambda: b.loadPreset(os.path.join(HERE, "short.qxbake"))), state()])
os.makedirs(os.path.join(%r, "dir.qxbake"))
out([error(lambda: b.savePreset("dir"))])
b.savePreset("Bake Group")
ao.rayCount = 34
b.loadPreset()
out([ao.rayCount])
ao.rayCount = 35
b.loadPreset(os.path.join(%r, "p1.qxbake"))
out([ao.rayCount])
b.savePreset("Default")
fresh = orvo.BakerObject()
out([fresh.getMap("Ambient Occlusion").enabled, fresh.getMap("Ambient Occlusion").rayCount,
     fresh.getMap("Normals").flipY])
""" % (preset_folder(folder), preset_folder(folder), preset_folder(folder)))
    check(len(res) == 6, f"presets: {res}")
    if len(res) != 6:
        return
    check(res[5] == [True, 100, True], f"a new baker did not take the Default preset: {res[5]}")
    check(res[0] == [[False, False, 900, False, True], [True, True, 100, False, True]], f"preset round trip: {res[0]}")
    missing = ["FileNotFoundError", "orvo.BakerOject.loadPreset could not find the preset passed to it."]
    empty = ["Exception", "orvo.BakerObject.savePreset requires a non-empty string argument."]
    check(res[1][:3] == [missing, empty, empty], f"preset refusals: {res[1][:3]}")
    check(res[1][3] == ["ValueError", "preset name ../x is not a file name"]
          and res[1][4] == ["ValueError", "preset name a/b is not a file name"]
          and res[1][5] == ["ValueError", "preset name .. is not a file name"], f"preset names: {res[1][3:6]}")
    check(res[1][6:10] == [missing] * 4, f"unreadable presets: {res[1][6:10]}")
    check(res[1][10] == [True, True, 33, False, False], f"a refused preset changed the baker: {res[1][10]}")
    target = os.path.join(preset_folder(folder), "dir.qxbake")
    check(res[2][0] is not None and res[2][0][0] == "OSError" and res[2][0][1].startswith("cannot write " + target + ": "),
          f"unwritable preset: {res[2]}")
    check(logged(log, "cannot write " + target + ": "), "the failed preset write is not logged")
    check(res[3] == [33] and res[4] == [100], f"loadPreset() and full path: {res[3:]}")
    check(not os.path.exists(outside) and not os.path.exists(os.path.join(folder, "user", "x.qxbake")),
          "a preset was written outside the preset folder")
    blocks = dump_blocks(kvtool, os.path.join(preset_folder(folder), "p1.qxbake"))
    check(len(blocks) == 1 and blocks[0].startswith("block BakeSO:"), f"preset blocks: {blocks}")
    fields = tool(kvtool, "serial", "dump", os.path.join(preset_folder(folder), "p1.qxbake"))
    check("field exao: offset" in fields and "field aorays:" in fields, "preset fields")
    check(sorted(os.listdir(preset_folder(folder))) == ["Bake Group.qxbake", "Default.qxbake", "dir.qxbake",
                                                       "p1.qxbake"],
          f"preset folder: {os.listdir(preset_folder(folder))}")

    # A save that fails part-way (the file-size limit) leaves the older preset's bytes.
    with open(os.path.join(preset_folder(folder), "p1.qxbake"), "rb") as f:
        before = f.read()
    res, log = run_limited(kelvane, folder, """
b = orvo.BakerObject()
b.getMap("Albedo").enabled = True
out([error(lambda: b.savePreset("p1"))])
""")
    with open(os.path.join(preset_folder(folder), "p1.qxbake"), "rb") as f:
        after = f.read()
    check(after == before, "a failed save changed the older preset")
    check(len(res) == 1 and res[0][0] is not None and res[0][0][0] == "OSError"
          and "File too large" in res[0][0][1], f"limited save: {res} {log[-600:]}")
    leftovers = [n for n in os.listdir(preset_folder(folder)) if n not in ("Bake Group.qxbake", "Default.qxbake",
                                                                            "dir.qxbake", "p1.qxbake")]
    check(not leftovers, f"temporary files left: {leftovers}")


def run_limited(kelvane, folder, body):
    """A run whose file writes stop at 2 KiB (SIGXFSZ ignored, so writes fail with EFBIG)."""
    import resource
    import signal

    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))
    return run(kelvane, folder, "limited.py", body, preexec_fn=limit)


# ---- 5. The bake ----

def case_bake(kelvane, kvtool, folder):
    write(folder, "high.obj", PLANE.replace("usemtl Plane", "usemtl High"))
    write(folder, "low.obj", PLANE)
    os.makedirs(os.path.join(folder, "maps"))
    target = os.path.join(folder, "maps", "plane.png")
    res, log = run(kelvane, folder, "bake.py", BAKER_WITH_PLANES % ("high.obj", "low.obj") + """
b.outputPath = %r
b.outputWidth = 64
b.outputHeight = 64
for m in b.getAllMaps():
    m.enabled = m.suffix == "normal"
out([b.bake()])
def first_mesh(o):
    for k in o.getChildren():
        found = k if type(k).__name__ == "MeshObject" else first_mesh(k)
        if found:
            return found
lo_mesh, hi_mesh = first_mesh(lo), first_mesh(hi)
m0 = [lo_mesh.fixMirroredTangents, hi_mesh.fixMirroredTangents]
b.fixMirroredTangents = True
out([m0, [lo_mesh.fixMirroredTangents, hi_mesh.fixMirroredTangents]])
b.fixMirroredTangents = False
p = orvo.TextureProjectObject()
before = p.getInputMap("normal")
b.linkTextureProject("ignored without texture sets", p)
out([before is None, type(p.getInputMap("normal")).__name__, p.getInputMap("ao")])
b.outputPath = os.path.join(HERE, "no such folder", "plane.png")
out([error(lambda: b.bake())])
""" % target)
    check(len(res) == 4, f"bake: {res}")
    if len(res) != 4:
        return
    check(res[1] == [[False, False], [True, False]], f"fixMirroredTangents reaches the low meshes: {res[1]}")
    check(res[2] == [True, "Texture", None], f"the linked project's input maps: {res[2]}")
    res = [res[0], res[3]]
    check(res[0] == [None], f"bake result: {res[0]}")
    check(res[1] == [["Exception", "Bake failed - check output path to see if it's valid."]], f"failed bake: {res[1]}")
    check(logged(log, "Baker output path (%s" % os.path.join(folder, "no such folder")) and
          logged(log, ") doesn't exist."), "the missing folder is not logged: " + log[-800:])
    name = tool(kvtool, "bake", "names", target, "normal").strip()
    check(name.startswith("file="), f"bake names: {name}")
    path = name[len("file="):]
    files = sorted(os.listdir(os.path.join(folder, "maps")))
    check(files == [os.path.basename(path)], f"baked files: {files}, expected {path}")
    if os.path.exists(path):
        image = Image.open(path).convert("RGB")
        check(image.size == (64, 64), f"map size {image.size}")
        pixels = list(image.getdata())
        mean = [sum(p[c] for p in pixels) / len(pixels) / 255.0 for c in range(3)]
        check(all(abs(m - w) <= 3 / 255.0 for m, w in zip(mean, (0.5, 0.5, 1.0))), f"normal map mean {mean}")


def case_scheduling(kelvane, kvtool, folder):
    """The Baker Priority preference caps the trace storage of a scripted bake: a map 4096 wide is
    traced in one piece at "High" and at half its width at "Responsive"."""
    write(folder, "high.obj", PLANE.replace("usemtl Plane", "usemtl High"))
    write(folder, "low.obj", PLANE)
    _, log = run(kelvane, folder, "scheduling.py", BAKER_WITH_PLANES % ("high.obj", "low.obj") + """
b.outputPath = os.path.join(HERE, "wide.png")
b.outputWidth = 4096
b.outputHeight = 64
b.outputSamples = 1
for m in b.getAllMaps():
    m.enabled = m.suffix == "normal"
prefs = orvo.getPreferences()
for priority in ("High", "Responsive"):
    prefs.bakeScheduling = priority
    print("priority " + priority, flush=True)
    b.bake()
""")
    lines = [line for line in log.splitlines() if line.startswith("priority ") or "reduced size" in line]
    check(len(lines) == 3 and lines[:2] == ["priority High", "priority Responsive"] and
          "baker trace storage allocated at reduced size of (2048 x " in lines[2],
          f"the trace storage by Baker Priority: {lines}")


# ---- 5b. The quick loader ----

def case_quick_loader(kelvane, kvtool, folder):
    write(folder, "model.obj", "o plate_high\n" + PLANE.replace("usemtl Plane", "usemtl High") +
          "o plate_low\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
          "usemtl Plane\nf 5/5/1 6/6/1 7/7/1 8/8/1\n")
    os.makedirs(os.path.join(folder, "maps"))
    res, log = run(kelvane, folder, "quick.py", """
b = orvo.BakerObject()
b.importModel(os.path.join(HERE, "model.obj"))
out([[g.name, [[k.name, type(k).__name__, [m.name for m in k.getChildren()]] for k in g.getChildren()]]
     for g in b.getChildren()])
b.outputPath = os.path.join(HERE, "maps", "plate.png")
b.outputWidth = b.outputHeight = 64
for m in b.getAllMaps():
    m.enabled = m.suffix == "normal"
b.bake()
b.applyPreviewMaterial()
# The baked map deleted since: the preview bakes it again rather than keep a gone file's texture.
os.remove(os.path.join(HERE, "maps", "plate_normal.png"))
b.applyPreviewMaterial()
missing = error(lambda: b.importModel(os.path.join(HERE, "missing.obj")))
with open(os.path.join(HERE, "broken.obj"), "w") as f:
    f.write("v 1 2\\nf 1 2 3\\n")
broken = error(lambda: b.importModel(os.path.join(HERE, "broken.obj")))
out([sorted(os.listdir(os.path.join(HERE, "maps"))), len(b.getChildren()), missing, broken])
orvo.saveScene(os.path.join(HERE, "quick.qxscene"))
""")
    check(len(res) == 2, f"quick loader: {res}")
    if len(res) != 2:
        return
    check(res[0] == [["plate", [["High", "SceneObject", ["plate_high"]], ["Low", "BakerTargetObject", ["plate_low"]]]]],
          f"quick-loaded groups: {res[0]}")
    check(res[1][:2] == [["plate_normal.png"], 1], f"quick-loaded bake, its map deleted and previewed again: {res[1]}")
    # A model that is not there, or holds nothing that loads, raises (it returned None as if
    # imported) and leaves no entry in the quick loader (the saved list below holds one file).
    check(res[1][2:] == [["FileNotFoundError", "orvo.BakerObject.importModel: cannot read " +
                          os.path.join(folder, "missing.obj")],
                         ["RuntimeError", "orvo.BakerObject.importModel: no model loaded from " +
                          os.path.join(folder, "broken.obj")]], f"failed imports: {res[1][2:]}")
    check(logged(log, "orvo.BakerObject.importModel: cannot read " + os.path.join(folder, "missing.obj")),
          "the missing model is not logged")
    got = scene_lines(kvtool, folder, ["load quick.qxscene", 'get "Scene/Bake Project" extm',
                                       'call groups "Scene/Bake Project" hidden'])
    check(len(got) == 4 and got[1].endswith("model.obj") and "," not in got[1] and got[2].startswith("group 0 sources=1 destinations=1")
          and got[3] == "groups=1", f"saved quick loader: {got}")


# ---- 6. Targets and deleted objects ----

def case_target(kelvane, kvtool, folder):
    # The low mesh: a floor with a low roof over its left half, so that the estimate (the
    # target's own meshes seen along their normals) is short under the roof and the whole range
    # in the open.
    write(folder, "high.obj", PLANE.replace("usemtl Plane", "usemtl High"))
    write(folder, "low.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv -1 -1 0.02\nv -1 1 0.02\nv 0 1 0.02\n"
          "v 0 -1 0.02\nvt 0 0\nvt 0.45 0\nvt 0.45 1\nvt 0 1\nvt 0.55 0\nvt 0.55 1\nvt 1 1\nvt 1 0\n"
          "vn 0 0 1\nvn 0 0 -1\nusemtl Plane\nf 1/1/1 2/2/1 3/3/1 4/4/1\nf 5/5/2 6/6/2 7/7/2 8/8/2\n")
    res, _ = run(kelvane, folder, "target.py", BAKER_WITH_PLANES % ("high.obj", "low.obj") + """
out([type(low).__name__, error(lambda: orvo.BakerTargetObject())])
low.minOffset = 2
low.cageAlpha = 0.25
out([low.minOffset, low.cageAlpha, error(lambda: assign(low, "minOffset", "x")),
     error(lambda: assign(low, "excludeWhenIgnoringGroups", 1)), error(lambda: delattr(low, "maxOffset"))])
low.excludeWhenIgnoringGroups = True
low.minOffset = -1
low.maxOffset = -1
# Maps switched off do not switch off the cage estimate.
for m in b.getAllMaps():
    m.enabled = False
low.estimateOffset()
out([low.minOffset, low.maxOffset, low.excludeWhenIgnoringGroups])
orvo.saveScene(os.path.join(HERE, "target.qxscene"))
m = b.getMap("Normals")
g.destroy()
target_members = [lambda: low.minOffset, lambda: low.maxOffset, lambda: low.cageAlpha,
                  lambda: low.excludeWhenIgnoringGroups, lambda: assign(low, "minOffset", 1.0),
                  lambda: low.estimateOffset()]
out([error(f) for f in target_members])
b.destroy()
baker_members = [lambda: b.outputPath, lambda: b.outputSoften, lambda: b.bake(), lambda: b.getAllMaps(),
                 lambda: b.getMap("Normals"), lambda: b.savePreset("x"), lambda: b.addGroup(),
                 lambda: b.outputBits, lambda: assign(b, "outputWidth", 100), lambda: m.enabled, lambda: m.flipX,
                 lambda: m.resetSuffix()]
out([error(f)[0] for f in baker_members])
out([error(f)[1] for f in baker_members[:7]])
""")
    check(len(res) == 6, f"target: {res}")
    if len(res) != 6:
        return
    check(res[0][0] == "BakerTargetObject" and res[0][1] is not None, f"target type: {res[0]}")
    check(res[1] == [2.0, 0.25, FLOAT_ERROR, BOOL_ERROR, ["TypeError", "Cannot delete the attribute"]],
          f"target attributes: {res[1]}")
    lo, hi, exclude = res[2]
    check(0.0 <= lo <= hi and hi > 0.0 and hi < 1e6 and exclude is True, f"estimate: {res[2]}")
    check(res[3] == [["ReferenceError", GONE]] * 6, f"deleted target: {res[3]}")
    check(res[4] == ["ReferenceError"] * 12, f"deleted baker: {res[4]}")
    check(res[5] == [GONE] * 7, f"deleted baker's R members: {res[5]}")
    # The estimate survives the file: read back by kvtool and by a second script.
    got = scene_lines(kvtool, folder, ["load target.qxscene", 'call mapStats "Scene/Bake Project/G/Low" 0 offset'])
    stats = dict(part.split("=") for part in got[-1].split()[2:]) if len(got) == 2 and got[1].startswith("map ") else {}
    check(stats and float(stats["min"]) < float(stats["max"]), f"the estimated offset map: {got}")
    got = scene_lines(kvtool, folder, ["load target.qxscene", 'get "Scene/Bake Project/G/Low" bakoffmn',
                                       'get "Scene/Bake Project/G/Low" bakeoff', 'get "Scene/Bake Project/G/Low" exwig'])
    check(len(got) == 4 and abs(float(got[1]) - lo) < 1e-6 and abs(float(got[2]) - hi) < 1e-6 and got[3] == "1",
          f"saved offsets: {got}")
    res, _ = run(kelvane, folder, "reload.py", """
orvo.loadScene(os.path.join(HERE, "target.qxscene"))
group = orvo.findObject("Bake Project").getChildren()[0]
low = [k for k in group.getChildren() if k.name == "Low"][0]
out([type(low).__name__, low.minOffset, low.maxOffset])
""")
    check(len(res) == 1 and res[0][0] == "BakerTargetObject" and abs(res[0][1] - lo) < 1e-6
          and abs(res[0][2] - hi) < 1e-6, f"reloaded offsets: {res}")


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    cases = [("settings", case_settings), ("texture_sets", case_texture_sets),
             ("argument_code", case_argument_code), ("maps", case_maps),
             ("presets", case_presets), ("bake", case_bake), ("scheduling", case_scheduling), ("quick_loader", case_quick_loader),
             ("target", case_target)]
    only = set(sys.argv[3:])
    root = tempfile.mkdtemp(prefix="kvpybake")
    try:
        for name, case in cases:
            if only and name not in only:
                continue
            folder = os.path.join(root, name)
            os.makedirs(folder)
            before = len(problems)
            case(kelvane, kvtool, folder)
            print(f"{name}: {'ok' if len(problems) == before else 'FAILED'}", flush=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for p in problems:
        print("PROBLEM:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
