#!/usr/bin/python3
"""Plugins editing the layers of texture projects through the orvo module: the types built from
each layer's effect (their attributes against `kvtool fx create`'s parameters), the maps object,
attribute values across a save and a second run, the tree operations and blend modes read back
by `kvtool scene run`, the gradient, level, spline, projector and material-surface objects (a
fill colour judged in `kvtool layers composite`'s Albedo map by Pillow), a checkered mask's
colours set by a plugin keeping their opacity (judged the same way), layer objects that outlive
their scene, and a fill's colour and a noise's projector set while the project is edited reaching
its composite.

Each case writes a script into a fresh folder and runs `kelvane -headless SCRIPT`; it reads the
lines "R=<json>" the script printed (the edited project's cases save its composite through
-commands).

Usage: check_texture_project_layers.py KELVANE KVTOOL"""
import math
import os
import subprocess
import sys

from PIL import Image

import headlessrun
from headlessrun import SCRIPT_HELPERS, check, logged, report, run_cases, run_script


PRELUDE = "import orvo, json, os, gc\n" + SCRIPT_HELPERS + """\
def project():
    orvo.newScene()
    t = orvo.TextureProjectObject()
    t.name = "P"
    t.projectWidth = 64
    t.projectHeight = 64
    t.addDefaultProjectMaps()
    return t
"""


def run(kelvane, folder, name, body):
    results, p = run_script(kelvane, folder, name, PRELUDE + "HERE = %r\n" % folder + body)
    return results, p.stdout + p.stderr


def tool(kvtool, *args):
    return headlessrun.tool(kvtool, *args, timeout=200)


def prop_name(name):
    while " " in name:
        i = name.index(" ")
        name = name[:i] + name[i + 1:i + 2].upper() + name[i + 2:]
    return name


# ---- 1. Types ----

MAP_KINDS = {"MaterialSurface", "GradientMap", "vect[24]", "LevelData[24][5]", "Spline[24][5]", "int[24]", "float[24]",
             "GradientData[24]"}
WORDS = {"bool": "bool", "int": "int", "uint": "int", "float": "float", "double": "float", "vect": "List[float]"}
MEMBERS = ["mask", "normal", "albedo", "specular", "gloss", "roughness", "metalness", "ambientOcclusion", "cavity",
           "transparency", "displacement", "bump", "emissive", "scatter", "transmissionMask", "anisoDir", "fuzz",
           "sheen", "sheenRoughness"]
LAYERS = {"FILL": "Fill", "CURV": "Curves", "LEVL": "Levels", "GRMP": "Gradient Map", "PRLN": "Perlin",
          "CXRD": "Checkered", "HSVF": "Hue / Saturation"}

TYPES = """
t = project()
MEMBERS = %r
rows = {}
for tag, name in %r.items():
    layer = t.addLayer(name)
    cls = type(layer)
    attrs = [[k, v.__doc__] for k, v in cls.__dict__.items() if type(v).__name__ == 'getset_descriptor']
    maps = {m: (None if getattr(layer.maps, m) is None else
                sorted([k, type(v).__name__] for k, v in getattr(layer.maps, m).items())) for m in MEMBERS}
    rows[tag] = [cls.__name__, getattr(orvo, "orvo." + cls.__name__) is cls, issubclass(cls, orvo.TextureProjectLayer),
                 attrs, maps, error(lambda: cls())]
out(rows)
out([error(lambda: c()) for c in (orvo.TextureProjectLayer, orvo.TextureProjectLayerMaps, orvo.GradientData,
                                   orvo.LevelData, orvo.Spline, orvo.Projector, orvo.MaterialSurfaceMap)])
"""


def fx_params(kvtool, tag):
    params = []
    for line in tool(kvtool, "fx", "create", tag).splitlines():
        if line.startswith("param "):
            name, _, kind = line[len("param "):].rpartition("=")
            params.append((name, kind))
    return params


def check_types(kelvane, kvtool, folder):
    res, log = run(kelvane, folder, "types.py", TYPES % (MEMBERS, LAYERS))
    if len(res) < 2:
        return
    refusal = ("This class cannot be constructed, it can only be created by orvo.TextureProjectObject.addLayer(type: "
               "str), orvo.TextureProjectLayer.add{Color/Mask}Child(type: str), or "
               "orvo.TextureProjectObject.getAllLayers().")
    for tag, display in LAYERS.items():
        row = res[0].get(tag)
        params = fx_params(kvtool, tag)
        expected_attrs = []
        expected_keys = []
        for name, kind in sorted(params):
            key = prop_name(name)
            if kind == "MaterialSurface":
                expected_attrs.append(["material", "Property of a layer."])
                expected_keys.append([key, "MaterialSurfaceMap"])
            elif kind == "GradientMap":
                expected_keys.append([key, "GradientData"])
            elif kind == "vect[24]":
                expected_keys.append([key, "list"])
            elif kind in ("LevelData[24][5]", "Spline[24][5]"):
                data = "LevelData" if kind.startswith("Level") else "Spline"
                expected_keys += [[key + s, data] for s in ("RGB", "R", "G", "B", "A")]
            elif kind not in MAP_KINDS:
                word = WORDS.get(kind, "Any")
                expected_attrs.append([key, f"{key}: {word}\nA property of a layer."])
        has_maps = any(kind in MAP_KINDS for _, kind in params)
        expected_maps = {m: (sorted(expected_keys) if has_maps else None) for m in MEMBERS}
        name = "TextureProjectLayer" + display.replace(" ", "").replace("/", "")
        check(row and row[:3] == [name, True, True], f"{tag} type: {row[:3] if row else row}")
        check(row and row[3] == expected_attrs, f"{tag} attributes {row[3] if row else row} != {expected_attrs}")
        check(row and row[4] == expected_maps, f"{tag} maps {row[4] if row else row} != {expected_maps}")
        check(row and row[5] == ["Exception", refusal], f"{tag} construction: {row[5] if row else row}")
    data = "This class cannot be constructed, it can only be created by orvo.TextureProjectLayer properties."
    check(res[1] == [["Exception", refusal],
                     ["Exception", "This class cannot be constructed, it can only be created by "
                                   "orvo.TextureProjectLayer.map."],
                     ["Exception", data], ["Exception", data],
                     ["Exception", "This class cannot be constructed, it can only be created by orvo.Spline properties."],
                     ["Exception", data], ["Exception", data]], f"constructors: {res[1]}")
    check(logged(log, refusal), "the construction refusal is logged")


# ---- 2. Values ----

VALUES = """
t = project()
c = t.addLayer("Checkered")
c.name = "C"
n = t.addLayer("Perlin")
n.name = "N"
tl = t.addLayer("Tiles")
tl.name = "T"
out([error(lambda: setattr(c, "tileCount", 1.5)), c.tileCount, error(lambda: setattr(c, "invert", 1)),
     error(lambda: delattr(c, "intensity"))])
c.intensity = 2
c.tileCount = 7
c.invert = True
out([c.intensity, type(c.intensity).__name__, c.tileCount])
before = c.A
out([error(lambda: setattr(c, "A", [1, 2])), c.A == before])
c.A = [0.25, 0.5, 1]
c.B = [1, 0, 0.5]
p0 = n.projection.transform
n.projection = 5
out([type(n.projection).__name__, n.projection.transform == p0, n.projection is not n.projection])
n.seed = -3
n.noisePasses = 4
n.maps.albedo["gradient"].setColor(1, [0.25, 0.5, 0.75], 0.25)
n.maps.albedo["gradient"].addColor([0, 1, 0], 1, 0.75)
lv = t.addLayer("Levels")
lv.name = "L"
lv.maps.roughness["levelB"].setLevel("B", 0.125, 2, 0.75, 0.25, 0.5)
cv = t.addLayer("Curves")
cv.name = "V"
cv.maps.normal["splineR"].setHandle(1, 1, 0.5)
cv.maps.normal["splineR"].addHandle(0.25, 0.75)
colours = tl.maps.albedo["tileColors"]
colours[0] = 123.0
again = t.findLayerByName("T").maps.albedo["tileColors"]
out([again[0] != 123.0, type(again).__name__, again is not colours])
t.projectWidth = 1000
bl = t.addLayer("Blur")
bl.name = "B"
too_few = [error(lambda: setattr(bl, "px", -1)), error(lambda: setattr(n, "noisePasses", -5))]
bl.px = 2 ** 31
out(too_few + [bl.px, n.noisePasses])
bl.px = 7
orvo.saveScene(HERE + "/values.qxscene")
"""

READ_BACK = """
orvo.loadScene(HERE + "/values.qxscene")
t = orvo.findObjectByPath("P") if hasattr(orvo, "findObjectByPath") else None
t = [o for o in orvo.getAllObjects() if type(o).__name__ == "TextureProjectObject"][0] if t is None else t
c = t.findLayerByName("C")
n = t.findLayerByName("N")
out([c.intensity, c.tileCount, c.invert, c.A, c.B, n.seed, n.noisePasses])
g = n.maps.albedo["gradient"]
s = t.findLayerByName("V").maps.normal["splineR"]
out([g.getColorCount(), g.getColor(1), g.getColor(2), t.findLayerByName("L").maps.roughness["levelB"].getHandle("B"),
     t.findLayerByName("L").maps.roughness["levelG"].getHandle("G"),
     [s.getHandle(i)[:2] for i in range(s.getHandleCount())]])
out([t.projectWidth, t.findLayerByName("B").px])
"""


def check_values(kelvane, folder):
    res, _ = run(kelvane, folder, "values.py", VALUES)
    if len(res) < 5:
        return
    check(res[0] == [["TypeError", "The attribute value must be an int"], 8, ["TypeError", "The attribute value must be a "
                                                                              "boolean"],
                     ["TypeError", "Cannot delete the attribute"]] or
          (res[0][0] == ["TypeError", "The attribute value must be an int"] and res[0][2:] == [
              ["TypeError", "The attribute value must be a boolean"], ["TypeError", "Cannot delete the attribute"]]),
          f"refused values: {res[0]}")
    check(res[1] == [2.0, "float", 7], f"an int into a float attribute: {res[1]}")
    check(res[2] == [["TypeError", "The attribute value must be a list of 3 floats"], True], f"vect refusal: {res[2]}")
    check(res[3] == ["Projector", True, True], f"a projector attribute ignores writes: {res[3]}")
    check(res[4] == [True, "list", True], f"a vect[24] entry is a copy: {res[4]}")
    # A count held unsigned refuses a negative number (-1 pixels wrapped to a blur of billions)
    # and reads back what it holds.
    negative = ["OverflowError", "The attribute value must be an int from 0 to 4294967295"]
    check(res[5:] == [[negative, negative, 2 ** 31, 4]], f"unsigned counts: {res[5:]}")
    back, _ = run(kelvane, folder, "readback.py", READ_BACK)
    check(back[:1] == [[2.0, 7, True, [0.25, 0.5, 1.0], [1.0, 0.0, 0.5], -3, 4]], f"values after loading: {back}")
    check(back[1:2] == [[3, [[0.25, 0.5, 0.75], 0.25], [[0.0, 1.0, 0.0], 0.5], [0.125, 2.0, 0.75, 0.25, 0.5],
                        [0.0, 1.0, 1.0, 0.0, 1.0], [[0.0, 0.0], [1.0, 0.5], [0.25, 0.75]]]],
          f"data objects' edits after loading: {back[1:2]}")
    # A blur typed in pixels keeps its count at a width that is no power of two (7 came back as 6).
    check(back[2:] == [[1000, 7]], f"blur pixels after loading: {back[2:]}")


# ---- 3. Tree ----

TREE = """
t = project()
a = t.addLayer("Fill")
a.name = "A"
b = t.addLayer("Fill")
b.name = "B"
g = t.addLayer("Fill")
g.name = "G"
k1 = g.addContentChild("fill")
k1.name = "K1"
k2 = g.addContentChild("PERLIN")
k2.name = "K2"
m = g.addMaskChild("FILL")
m.name = "M"
out([[x.name for x in g.contentChildren], [x.name for x in g.maskChildren], k1.parent.name, a.parent,
     m.isDescendantOfMask(), k1.isDescendantOfMask(), a.contentChildren, a.maskChildren])
failed = ["RuntimeError", "Failed to create layer color child."]
out([error(lambda: a.addContentChild()), error(lambda: a.addContentChild("")), error(lambda: a.addContentChild("x")),
     error(lambda: a.addMaskChild("nope"))])
k1.moveUp()
k2.moveDown()
first = [x.name for x in g.contentChildren]
k2.moveUp()
out([first, [x.name for x in g.contentChildren], m.moveUp(), [x.name for x in g.maskChildren]])
m2 = g.addMaskChild("fill")
m2.remove()
removedMask = [[x.name for x in g.maskChildren], m2.parent, m2.isDescendantOfMask()]
d = b.duplicate()
d.name = "D"
out([x.name for x in t.getAllLayers()] + [removedMask])
a.setBlendMode("ALBEDO", "multiply")
out([a.getBlendMode("albedo"), error(lambda: a.getBlendMode("nomap")), error(lambda: a.setBlendMode("albedo", "x")),
     a.getBlendMode("Albedo"), error(lambda: a.getBlendMode(3))])
b.activeProjectMaps = ["albedo", "ROUGHNESS", "nomap"]
r1 = b.activeProjectMaps
b.activeProjectMaps = ("normal",)
out([r1, b.activeProjectMaps, error(lambda: setattr(b, "activeProjectMaps", ["normal", 3])), b.activeProjectMaps])
out([error(lambda: setattr(a, "uid", 5)), error(lambda: setattr(a, "uid", "5")), type(a.uid).__name__,
     a.maskColor, g.maskColor])
a.maskColor = 0.25
g.maskColor = 0.25
out([a.maskColor, g.maskColor, error(lambda: setattr(a, "parent", b)), error(lambda: setattr(a, "contentChildren", []))])
gone = t.addLayer("Fill")
gone.name = "Gone"
gone.remove()
out([gone.name, gone.parent, gone.duplicate(), error(lambda: gone.addContentChild("fill")), gone.moveUp(),
     [x.name for x in t.getAllLayers()]])
k2.visible = False
a.opacity = 0.5
orvo.saveScene(HERE + "/tree.qxscene")
for i in range(12):
    g.addContentChild("Paint")
text = repr(k1)
out([len(text), text.count('name : "K1"'), text.count('name : "G"'), text.count("parent : orvo.TextureProjectLayerFill {\\n")])
t = project()
at, made, refusal = t.addLayer("Fill"), 1, None
while refusal is None and made < 1100:
    try:
        at = at.addContentChild("fill")
        made += 1
    except RuntimeError as e:
        refusal = str(e)
orvo.saveScene(HERE + "/deep.qxscene")
out([made, refusal])
"""


# A layer lists the maps its project has, whether it was added before the project's maps were
# chosen or after, and follows a map added or removed later; a mask layer lists Mask.
ACTIVE = """
orvo.newScene()
t = orvo.TextureProjectObject()
t.projectWidth = 64
t.projectHeight = 64
early = t.addLayer("Fill")
t.addDefaultProjectMaps()
late = t.addLayer("Fill")
paint = t.addLayer("Paint")
mask = late.addMaskChild("fill")
out([early.activeProjectMaps, late.activeProjectMaps, paint.activeProjectMaps, mask.activeProjectMaps])
t.addProjectMap("Emissive")
t.removeProjectMap("Bump")
out([early.activeProjectMaps, late.activeProjectMaps, paint.activeProjectMaps, mask.activeProjectMaps])
late.activeProjectMaps = ["albedo", "glint"]
out(late.activeProjectMaps)
"""


def check_active_maps(kelvane, folder):
    res, _ = run(kelvane, folder, "active.py", ACTIVE)
    chosen = ["Normal", "Albedo", "Roughness", "Metalness", "Ambient Occlusion", "Bump"]
    check(len(res) > 0 and res[0] == [chosen, chosen, chosen, ["Mask"]], f"maps of new layers: {res[:1]}")
    later = ["Normal", "Albedo", "Roughness", "Metalness", "Ambient Occlusion", "Emissive"]
    check(len(res) > 1 and res[1] == [later, later, later, ["Mask"]], f"maps after the project's change: {res[1:2]}")
    check(len(res) > 2 and res[2] == ["Albedo"], f"a map the project lacks is not listed: {res[2:]}")


def check_tree(kelvane, kvtool, folder):
    res, log = run(kelvane, folder, "tree.py", TREE)
    if len(res) < 9:
        return
    check(res[0] == [["K1", "K2"], ["M"], "G", None, True, False, None, None], f"children: {res[0]}")
    failed = ["RuntimeError", "Failed to create layer color child."]
    check(res[1] == [failed, failed, failed, ["RuntimeError", "Failed to create layer mask child."]],
          f"refused children: {res[1]}")
    check(logged(log, "Failed to create layer mask child."), "the child refusal is logged")
    check(res[2] == [["K1", "K2"], ["K2", "K1"], None, ["M"]], f"moves: {res[2]}")
    # The copy sits next to its source, on top of it in the stack (the list runs bottom to top).
    check(res[3] == ["A", "B", "D", "G", [["M"], None, False]], f"the duplicate and a removed mask: {res[3]}")
    bad_map = ["ValueError", "You can only get the blend mode from a valid project map."]
    conversion = ["TypeError", "invalid argument, conversion failed"]
    check(res[4] == ["Multiply", bad_map, ["ValueError", "You must supply a valid blend mode to set this layer with."],
                     "Multiply", conversion], f"blend modes: {res[4]}")
    check(res[5] == [["Albedo", "Roughness"], ["Albedo", "Roughness"],
                     ["TypeError", "The attribute value must be a string"], ["Normal"]], f"active maps: {res[5]}")
    check(res[6] == [["ValueError", "You cannot set a layer's uid."], ["TypeError", "The attribute value must be an int"],
                     "int", 1.0, 1.0], f"uid and mask colour: {res[6]}")
    parent = "You cannot set a layer's parent. Use addContent/MaskChild(effect: str) instead."
    content = "You cannot set a layers content children. Use addContent/MaskChild(effect: str) instead."
    check(res[7] == [1.0, 0.25, ["ValueError", parent], ["ValueError", content]], f"mask colour set: {res[7]}")
    check(res[8] == ["Gone", None, None, failed, None, res[3][:4]], f"a removed layer: {res[8]}")
    # The text of a layer among fourteen siblings shows the layer and its parent once each, the
    # layers inside them cut short where they would show those two again.
    check(len(res) > 9 and res[9][0] < 200000 and res[9][1:] == [1, 1, 1], f"text of a layer in a folder: {res[9:]}")
    # A chain of children made until the program refuses one comes back whole from its file.
    deep = res[10] if len(res) > 10 else None
    check(deep and deep[1] == "Failed to create layer color child.", f"a chain too deep is refused: {deep}")
    if deep:
        with open(os.path.join(folder, "deep.txt"), "w") as f:
            f.write(f"load {os.path.join(folder, 'deep.qxscene')}\nlayers P dump\n")
        depths = [int(part[6:]) for line in tool(kvtool, "scene", "run", os.path.join(folder, "deep.txt")).splitlines()
                  for part in line.split(" ")[1:2] if part.startswith("depth=")]
        check(depths and max(depths) == deep[0], f"the saved chain keeps its {deep[0]} levels: {max(depths or [0])}")
    script = os.path.join(folder, "dump.txt")
    with open(script, "w") as f:
        f.write(f"load {os.path.join(folder, 'tree.qxscene')}\nlayers P dump\n")
    rows = {}
    for line in tool(kvtool, "scene", "run", script).splitlines():
        if not line.startswith("layer ") or 'name="Root"' in line:
            continue
        fields = dict(part.split("=", 1) for part in line.split(" ")[1:] if "=" in part)
        rows[fields["name"].strip('"')] = fields
    check(sorted(rows) == ["A", "B", "D", "G", "K1", "K2", "M"], f"saved layers: {sorted(rows)}")
    if sorted(rows) == ["A", "B", "D", "G", "K1", "K2", "M"]:
        check(rows["K1"]["parent"] == '"G"' and rows["K1"]["list"] == "child" and rows["M"]["list"] == "mask" and
              rows["M"]["parent"] == '"G"' and rows["A"]["depth"] == "1" and rows["K2"]["depth"] == "2",
              f"saved tree: {rows['K1']}, {rows['M']}")
        check(rows["A"]["blend"].split(",")[2] == "5" and rows["B"]["blend"].split(",")[2] == "0",
              f"saved blend modes: {rows['A']['blend']}")
        check(rows["K2"]["flags"][0] == "0" and rows["K1"]["flags"][0] == "1", f"saved visibility: {rows['K2']}")


# ---- 4. Data ----

DATA = """
t = project()
n = t.addLayer("Perlin")
gr = n.maps.albedo["gradient"]
gr.reset()
out([gr.getColorCount(), gr.getColor(1), gr.getColor(0), gr.getColor(2)])
gr.addColor([1, 0, 0], 1.5, -2)
out([gr.getColorCount(), gr.getColor(2), error(lambda: gr.addColor([1, 0, 0, 1], 0.5, 0.5)), gr.getColorCount(),
     gr.setColor(3, [0, 1, 0], 0.2), gr.setColor(0, [0, 1, 0], 0.2), gr.getColor(2)])
gr.setColor(1, [0.25, 0.5, 0.75], 3)
out([gr.getColor(1), n.maps.roughness["gradient"].getColorCount()])
l = t.addLayer("Levels")
lg, lb = l.maps.albedo["levelG"], l.maps.albedo["levelB"]
lg.setLevel("G", -1, 2, 2, 0.25, 0.75)
out([lg.getHandle("G"), lb.getHandle("B"), error(lambda: lg.setLevel(3, 0, 1, 1, 0, 1)), lg.getHandle("G")])
lg.reset()
out(lg.getHandle("G"))
c = t.addLayer("Curves")
s = c.maps.albedo["splineRGB"]
s.reset()
out([s.getHandleCount(), s.getHandle(1)])
s.addHandle(1.2, -0.5)
out([s.getHandle(2)[:2], s.getHandle(-1), s.getHandle(3), s.setHandle(-1, 0.5, 0.5), s.setHandle(3, 0.5, 0.5),
     s.getHandleCount()])
s.reset()
s.addHandle(0.5, 0.8)
order = [s.getHandle(i)[:2] for i in range(3)]
s.setHandle(1, 0.5, 0.8)
s.setHandle(2, 1, 1)
out([order, [s.getHandle(i) for i in range(3)]])
p = n.projection
p.projectionMethod = "triplanar"
m1 = p.projectionMethod
p.projectionMethod = "Triplanar"
p.projectionMethod = "planar"
m2 = p.projectionMethod
p.projectionMethod = "Positional"
out([m1, m2, p.projectionMethod, error(lambda: setattr(p, "position", [1, 2])), error(lambda: setattr(p, "clamp", 0)),
     error(lambda: setattr(p, "transform", [0] * 15)), sorted(k for k in dir(p) if not k.startswith("_"))])
p.rotation = [10, 20, 30]
p.transform = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
out([p.position, p.rotation, p.scale])
p.transform = [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1]
q = n.projection
q.tiling = [3, 4, 5]
out([p.position, p.scale, p.tiling, p is q])
"""


def close(a, b, tolerance):
    return len(a) == len(b) and all(abs(x - y) <= tolerance for x, y in zip(a, b))


def check_data(kelvane, folder):
    res, log = run(kelvane, folder, "data.py", DATA)
    if len(res) < 10:
        return
    check(res[0] == [2, [[1.0, 1.0, 1.0], 0.5], None, None], f"gradient reset: {res[0]}")
    conversion = ["TypeError", "invalid argument, conversion failed"]
    check(res[1] == [3, [[1.0, 0.0, 0.0], 0.5], conversion, 3, None, None, [[1.0, 0.0, 0.0], 0.5]],
          f"gradient stops: {res[1]}")
    check(logged(log, "invalid argument, conversion failed"), "the colour refusal is logged")
    check(res[2] == [[[0.25, 0.5, 0.75], 1.0], 2], f"gradient stop set: {res[2]}")
    check(res[3] == [[-1.0, 2.0, 2.0, 0.25, 0.75], [0.0, 1.0, 1.0, 0.0, 1.0], conversion, [-1.0, 2.0, 2.0, 0.25, 0.75]],
          f"levels: {res[3]}")
    check(res[4] == [0.0, 1.0, 1.0, 0.0, 1.0], f"levels reset: {res[4]}")
    check(res[5][0] == 2 and res[5][1][:2] == [1.0, 1.0], f"spline reset: {res[5]}")
    check(res[6] == [[1.0, 0.0], None, None, None, None, 3], f"spline handles: {res[6]}")
    order, points = res[7]
    check(order == [[0.0, 0.0], [1.0, 1.0], [0.5, 0.800000011920929]], f"appended point stays last: {order}")
    check(close([p[2] for p in points], [0.0, -3.6, 0.0], 1e-4) and close(points[1][:2], [0.5, 0.8], 1e-6),
          f"second derivatives: {points}")
    three = ["TypeError", "The attribute value must be a list of 3 floats"]
    check(res[8][:6] == ["triplanar", "planar", "planar", three, ["TypeError", "The attribute value must be a boolean"],
                         ["TypeError", "The attribute value must be a list of 16 floats"]], f"projector: {res[8][:6]}")
    check(res[8][6] == ["clamp", "edgeFade", "normalWeight", "position", "projectionMethod", "rotation", "scale",
                        "tiling", "transform", "uvRotation"], f"projector names: {res[8][6]}")
    check(close(res[9][0] + res[9][1] + res[9][2], [0] * 6 + [1] * 3, 1e-5), f"identity transform: {res[9]}")
    check(close(res[10][0], [1, 2, 3], 1e-5) and close(res[10][1], [2, 2, 2], 1e-5) and res[10][2] == [3.0, 4.0, 5.0]
          and res[10][3] is False, f"transform read back: {res[10]}")


# ---- 4b. Numbers that are not finite ----

# Every number a layer attribute, a data object's attribute or a data object's method stores: NaN
# and the infinities are refused and the value kept, so the saved scene reads back as it was.
FINITE = """
t = project()
nan, inf = float("nan"), float("inf")
f = t.addLayer("Fill")
f.name = "F"
n = t.addLayer("Perlin")
n.name = "N"
n.scale = 2.0
c = t.addLayer("Curves")
c.name = "C"
l = t.addLayer("Levels")
l.name = "L"
s = c.maps.albedo["splineRGB"]
s.reset()
s.addHandle(0.5, 0.8)
lv = l.maps.albedo["levelG"]
lv.setLevel("G", 0.1, 1.5, 0.9, 0.0, 1.0)
gr = n.maps.albedo["gradient"]
gr.reset()
p = n.projection
p.position = [1, 2, 3]
p.edgeFade = 0.25
a = f.maps.albedo["channel"]
a.contrast = 0.5
a.color = [0.2, 0.4, 0.6]
attrs = [(f, "opacity"), (f, "maskColor"), (n, "scale"), (n, "intensity"), (p, "edgeFade"), (p, "uvRotation"),
         (p, "normalWeight"), (a, "contrast")]
lists = [(p, "position"), (p, "rotation"), (p, "scale"), (p, "tiling"), (a, "color")]
calls = [lambda: s.addHandle(nan, 0.5), lambda: s.addHandle(0.5, inf), lambda: s.setHandle(1, nan, 0.5),
         lambda: s.setHandle(0, 0.0, -inf), lambda: lv.setLevel("G", nan, 1, 1, 0, 1),
         lambda: lv.setLevel("G", 0, 1, 1, 0, inf), lambda: gr.addColor([nan, 0, 0], 0.5, 0.5),
         lambda: gr.addColor([0, 0, 0], nan, 0.5), lambda: gr.addColor([0, 0, 0], 0.5, inf),
         lambda: gr.setColor(1, [0, inf, 0], 0.5), lambda: gr.setColor(1, [0, 0, 0], nan)]
out([[error(lambda: setattr(o, k, v)) for o, k in attrs for v in (nan, inf)],
     [error(lambda: setattr(o, k, [1, v, 1])) for o, k in lists for v in (nan, -inf)],
     error(lambda: setattr(p, "transform", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 0, 0, 1])),
     [error(call) for call in calls],
     error(lambda: setattr(p, "transform", [3e38, 3e38, 3e38, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]))])
def values():
    return [[getattr(o, k) for o, k in attrs], [getattr(o, k) for o, k in lists], p.transform,
            [s.getHandle(i)[:2] for i in range(s.getHandleCount())], lv.getHandle("G"),
            [gr.getColor(i) for i in range(1, gr.getColorCount())]]
out(values())
orvo.saveScene(HERE + "/finite.qxscene")
"""

FINITE_BACK = """
orvo.loadScene(HERE + "/finite.qxscene")
t = [o for o in orvo.getAllObjects() if type(o).__name__ == "TextureProjectObject"][0]
f, n, c, l = (t.findLayerByName(k) for k in "FNCL")
s, lv, gr, p, a = (c.maps.albedo["splineRGB"], l.maps.albedo["levelG"], n.maps.albedo["gradient"], n.projection,
                   f.maps.albedo["channel"])
out([[f.opacity, f.maskColor, n.scale, n.intensity, p.edgeFade, p.uvRotation, p.normalWeight, a.contrast],
     [p.position, p.rotation, p.scale, p.tiling, a.color], p.transform,
     [s.getHandle(i)[:2] for i in range(s.getHandleCount())], lv.getHandle("G"),
     [gr.getColor(i) for i in range(1, gr.getColorCount())]])
"""


def check_finite(kelvane, folder):
    res, log = run(kelvane, folder, "finite.py", FINITE)
    if len(res) < 2:
        return
    finite = ["ValueError", "The attribute value must be a finite number"]
    check(res[0][0] == [finite] * 16, f"attributes given NaN or an infinity: {res[0][0]}")
    check(res[0][1] == [finite] * 10 and res[0][2] == finite, f"lists given NaN or an infinity: {res[0][1:3]}")
    check(res[0][3] == [["ValueError", "The arguments must be finite numbers"]] * 11,
          f"methods given NaN or an infinity: {res[0][3]}")
    check(logged(log, "The arguments must be finite numbers"), "the refused arguments are logged")
    # Finite elements whose column length overflows the float range leave the placement alone.
    check(res[0][4] == ["ValueError", "The transform must give a finite position, rotation and scale"],
          f"a transform of huge columns: {res[0][4]}")
    before = res[1]
    flat = json_numbers(before)
    check(flat and all(math.isfinite(v) for v in flat), f"values after the refusals: {before}")
    check(close(before[3][2], [0.5, 0.8], 1e-6) and len(before[3]) == 3 and close(before[0][:3], [1.0, 1.0, 2.0], 0)
          and close(before[4], [0.1, 1.5, 0.9, 0.0, 1.0], 1e-6) and len(before[5]) == 1, f"values kept: {before}")
    back, _ = run(kelvane, folder, "finite_back.py", FINITE_BACK)
    check(bool(back) and close(json_numbers(back[0]), flat, 1e-5), f"read back {back} where {before} was saved")


def json_numbers(value):
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return [float(value)]
    if isinstance(value, list):
        return [x for v in value for x in json_numbers(v)]
    return []


# ---- 4c. The blur's pixel count ----

# The blur's one setting is its radius in pixels: written from a script it sets the blur's size
# (pixels x 200 / project width), which the saved scene keeps and a second run reads back.
BLUR = """
t = project()
for i, px in enumerate([1, 3, 5]):
    b = t.addLayer("Blur")
    b.name = "B%d" % i
    b.px = px
out([t.findLayerByName("B%d" % i).px for i in range(3)])
orvo.saveScene(HERE + "/blur.qxscene")
"""

BLUR_BACK = """
orvo.loadScene(HERE + "/blur.qxscene")
t = [o for o in orvo.getAllObjects() if type(o).__name__ == "TextureProjectObject"][0]
out([t.findLayerByName("B%d" % i).px for i in range(3)])
"""


def check_blur(kelvane, kvtool, folder):
    res, _ = run(kelvane, folder, "blur.py", BLUR)
    check(res == [[1, 3, 5]], f"pixels read back: {res}")
    sizes, block = [], None
    for line in tool(kvtool, "serial", "dump", os.path.join(folder, "blur.qxscene")).splitlines():
        if line.startswith("block "):
            block = line.split()[1].rstrip(":")
        elif block == "EfBLUR" and line.strip().startswith("field size:"):
            sizes.append(float(line.split(":")[-1]))
    check(close(sizes, [200 / 64, 3 * 200 / 64, 5 * 200 / 64], 1e-4), f"saved blur sizes: {sizes}")
    back, _ = run(kelvane, folder, "blur_back.py", BLUR_BACK)
    check(back == [[1, 3, 5]], f"pixels of the loaded blurs: {back}")


# ---- 5. Surface ----

SURFACE = """
t = project()
f = t.addLayer("Fill")
a = f.maps.albedo["channel"]
a.mode = "material"
m1 = a.mode
a.mode = "Material"
out([m1, a.mode])
a.mode = "texture"
a.contrast = 0.5
a.invert = True
a.mode = "material"
other = [a.contrast, a.invert]
a.mode = "texture"
out([other, [a.contrast, a.invert], error(lambda: setattr(a, "texture", None)), a.texture,
     error(lambda: setattr(a, "invert", 1)), error(lambda: setattr(a, "color", [1, 2]))])
nm = f.maps.normal["channel"]
nm.color = [0.1, 0.2, 0.3]
nm.contrast = 3
nm.invert = True
nm.reset()
out([nm.color, nm.contrast, nm.invert, f.material])
a.reset()
a.color = [0.2, 0.4, 0.6]
out(a.color)
r = f.maps.roughness["channel"]
r.texture = orvo.Texture(HERE + "/grey.png")
out([type(r.texture).__name__, r.texture is not r.texture, error(lambda: setattr(r, "texture", 3))])
orvo.saveScene(HERE + "/surface.qxscene")
"""


def albedo_composite(kvtool, folder, scene):
    """The Albedo map kvtool composites for project P of the scene in folder, as RGB; None (with a
    failed check) when there is none."""
    out = os.path.join(folder, "composite")
    os.makedirs(out)
    tool(kvtool, "layers", "composite", os.path.join(folder, scene), "-o", out, "--object", "P")
    path = os.path.join(out, "channel_2.png")
    if not os.path.exists(path):
        check(False, f"no Albedo map: {sorted(os.listdir(out))}")
        return None
    with Image.open(path) as image:
        return image.convert("RGB")


def check_surface(kelvane, kvtool, folder):
    Image.new("RGB", (8, 8), (90, 90, 90)).save(os.path.join(folder, "grey.png"))
    res, _ = run(kelvane, folder, "surface.py", SURFACE)
    if len(res) < 4:
        return
    check(res[0] == ["material", "material"], f"mode names: {res[0]}")
    check(res[1][:2] == [[1.0, False], [0.5, True]], f"per-mode records: {res[1][:2]}")
    check(res[1][2:] == [["TypeError", "The attribute value must be a Texture"], None,
                         ["TypeError", "The attribute value must be a boolean"],
                         ["TypeError", "The attribute value must be a list of 3 floats"]], f"refusals: {res[1][2:]}")
    check(close(res[2][0], [0.5, 0.5, 1.0], 1e-6) and res[2][1:] == [1.0, False, None], f"normal reset: {res[2]}")
    check(close(res[3], [0.2, 0.4, 0.6], 1e-6), f"albedo colour: {res[3]}")
    check(len(res) > 4 and res[4] == ["Texture", True, ["TypeError", "The attribute value must be a Texture"]],
          f"a channel texture: {res[4:]}")
    rgb = albedo_composite(kvtool, folder, "surface.qxscene")
    if rgb is None:
        return
    w, h = rgb.size
    pixel = rgb.getpixel((w // 2, h // 2))
    linear = [round(v * 255) for v in (0.2, 0.4, 0.6)]
    encoded = [round(255 * (12.92 * v if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055)) for v in (0.2, 0.4, 0.6)]
    check(any(all(abs(p - e) <= 2 for p, e in zip(pixel, want)) for want in (linear, encoded)),
          f"composited Albedo {pixel} is neither {linear} nor {encoded}")


# ---- 5b. A checkered mask's colours ----

# A red fill over a green one, masked by a checker of 2 x 2 squares whose colours a plugin sets to
# black and white (their defaults): the squares of the composite alternate red and green. Setting
# a colour writes its red, green and blue only; the opacity it had stays (a colour made
# transparent let the mask below it, all white, show through: the whole map came out red).
CHECKER_MASK = """
t = project()
t.addLayer("Fill").maps.albedo["channel"].color = [0.0, 1.0, 0.0]
top = t.addLayer("Fill")
top.maps.albedo["channel"].color = [1.0, 0.0, 0.0]
m = top.addMaskChild("Checkered")
m.tileCount = 2
m.A = [0.0, 0.0, 0.0]
m.B = [1, 1, 1]
out([m.A, m.B])
orvo.saveScene(HERE + "/checker.qxscene")
"""


def check_checker_mask(kelvane, kvtool, folder):
    res, _ = run(kelvane, folder, "checker.py", CHECKER_MASK)
    check(res == [[[0.0, 0.0, 0.0], [1.0, 1.0, 1.0]]], f"the mask's colours: {res}")
    rgb = albedo_composite(kvtool, folder, "checker.qxscene")
    if rgb is None:
        return
    w, h = rgb.size
    # The centres of the four squares, row by row from the top.
    squares = [rgb.getpixel((x * w // 4, y * h // 4)) for y in (1, 3) for x in (1, 3)]
    red, green = (255, 0, 0), (0, 255, 0)
    check(sorted(set(squares)) == [green, red] and squares[0] == squares[3] and squares[1] == squares[2],
          f"the Albedo squares under a checkered mask coloured by a plugin: {squares}")


# ---- 6. Lifetime ----

LIFETIME = """
def rss():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
t = project()
f = t.addLayer("Fill")
f.name = "F"
l = t.addLayer("Levels")
for i in range(200):
    t.getAllLayers()
gc.collect()
start = rss()
for i in range(5000):
    x = t.findLayerByName("F")
    y = t.getAllLayers()
    z = x.maps.albedo["channel"]
gc.collect()
grown = rss() - start
one, two = t.findLayerByName("F"), t.findLayerByName("F")
out([grown, type(one) is type(two), one is not two, getattr(orvo, "orvo.TextureProjectLayerFill") is type(one)])
kept = t.findLayerByName("F")
kept.addContentChild("fill")
n = t.addLayer("Perlin")
gr = n.maps.albedo["gradient"]
orvo.newScene()
lost = ["RuntimeError", "Lost reference to this Layer."]
out([error(lambda: kept.duplicate()), kept.name, error(lambda: kept.remove()), error(lambda: kept.parent),
     error(lambda: kept.addContentChild("fill")), error(lambda: kept.addMaskChild("fill")), kept.visible,
     kept.opacity, error(lambda: kept.contentChildren[0].duplicate()), kept.contentChildren[0].name])
gr.reset()
gr.addColor([0, 1, 0], 0.5, 0.75)
out([gr.getColorCount(), gr.getColor(2), n.intensity == n.intensity])
"""


def check_lifetime(kelvane, folder):
    res, log = run(kelvane, folder, "lifetime.py", LIFETIME)
    if len(res) < 3:
        return
    check(res[0][0] < 20 * 1024 and res[0][1:] == [True, True, True], f"5000 wraps: {res[0]} (kB grown, types)")
    lost = ["RuntimeError", "Lost reference to this Layer."]
    check(res[1] == [lost, "F", lost, lost, lost, lost, True, 1.0, lost, "Fill Layer"],
          f"a layer of a replaced scene: {res[1]}")
    check(logged(log, "Lost reference to this Layer."), "the lost reference is logged")
    check(res[2] == [3, [[0.0, 1.0, 0.0], 0.5], True], f"a kept gradient: {res[2]}")


# A wrap sets the module attribute named after the layer's type, so a plugin object left under
# that name is released there and its __del__ runs in the middle of the list being built. Here
# it removes three of the four content (or mask) children: the list is still of the four layers
# the call found, with none of its items left empty.
RELEASED = """
t = project()
g = t.addLayer("Fill")
for stack in ("content", "mask"):
    add = g.addContentChild if stack == "content" else g.addMaskChild
    first, others = add("Fill"), [add("Fill") for k in range(3)]
    for k, layer in enumerate([first] + others):
        layer.name = "%s %d" % (stack, k)
    class Removing:
        def __del__(self):
            for layer in others:
                layer.remove()
    setattr(orvo, "orvo.TextureProjectLayerFill", Removing())
    got = g.contentChildren if stack == "content" else g.maskChildren
    now = g.contentChildren if stack == "content" else g.maskChildren
    out([[layer.name if layer is not None else None for layer in got], [layer.name for layer in now]])
"""


def check_released(kelvane, folder):
    res, _ = run(kelvane, folder, "released.py", RELEASED)
    for stack, row in zip(("content", "mask"), res + [None] * (2 - len(res))):
        names = ["%s %d" % (stack, k) for k in range(4)]
        check(row == [names, names[:1]], f"{stack} children read while a released object removed three of them: {row}")


# ---- 7. The project being edited ----

# The store-only setters post nothing: the program's per-pass check of the project being edited
# finds the changed layer and recomposites it. The script changes a layer once the -commands have
# made the project current and saved its Albedo composite; two passes later the composite is
# saved again. A fill's colour is judged at the map's centre; a noise whose projector was scaled
# by the whole map's change; a curve over a white fill, bent down to 0.2 through two hundred
# thousand points added one call at a time (each used to solve the whole curve and rebuild its
# colour table: ten thousand took over two minutes), by the darkened centre.
EDITED = """
import orvo, os, time
t = project()
HERE = %r
KIND = %r
if KIND == "Curves":
    t.addLayer("Fill").maps.albedo["channel"].color = [1.0, 1.0, 1.0]
layer = t.addLayer(KIND)
if KIND == "Fill":
    layer.maps.albedo["channel"].color = [1.0, 1.0, 1.0]
def tick():
    if os.path.exists(HERE + "/changed") or not os.path.exists(HERE + "/before.png"):
        return
    if KIND == "Fill":
        layer.maps.albedo["channel"].color = [1.0, 0.0, 0.0]
    elif KIND == "Curves":
        curve = layer.maps.albedo["splineRGB"]
        start = time.monotonic()
        curve.setHandle(1, 0.0001, 0.2)
        for i in range(2, 200002):
            curve.addHandle(i / 200001, 0.2)
        with open(HERE + "/seconds", "w") as f:
            f.write("%%.3f" %% (time.monotonic() - start))
    else:
        projector = layer.projection
        projector.scale = [4.0, 4.0, 4.0]
        layer.projection = projector
    open(HERE + "/changed", "w").close()
orvo.callbacks.onPeriodicUpdate = tick
"""


def check_edited(kelvane, folder, kind):
    script, commands = os.path.join(folder, "edited.py"), os.path.join(folder, "edited.txt")
    with open(script, "w") as f:
        f.write(PRELUDE + EDITED % (folder, kind))
    with open(commands, "w") as f:
        f.write("pass 2\nselect P\npass\nsavemap composite:albedo before.png\nwaitfile changed 60\npass 2\n"
                "savemap composite:albedo after.png\nquit\n")
    p = subprocess.run([kelvane, "-headless", "-commands", commands, script], env=headlessrun.environment(folder),
                       cwd=folder, capture_output=True, text=True, timeout=240)
    maps = []
    for name in ("before.png", "after.png"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            with Image.open(path) as image:
                maps.append(image.convert("RGB"))
    check(p.returncode == 0 and len(maps) == 2, f"edited {kind}: exit {p.returncode} {p.stdout[-600:]} "
                                                f"{p.stderr[-300:]}")
    if len(maps) < 2:
        return
    if kind == "Fill":
        pixels = [m.getpixel((m.size[0] // 2, m.size[1] // 2)) for m in maps]
        check(pixels == [(255, 255, 255), (255, 0, 0)],
              f"the Albedo composite before and after a fill colour set by a plugin: {pixels}")
    elif kind == "Curves":
        pixels = [m.getpixel((m.size[0] // 2, m.size[1] // 2)) for m in maps]
        check(pixels[0] == (255, 255, 255) and max(pixels[1]) < 128 and len(set(pixels[1])) == 1,
              f"the Albedo composite before and after a curve bent by a plugin: {pixels}")
        with open(os.path.join(folder, "seconds")) as f:
            seconds = float(f.read())
        check(seconds < 40, f"two hundred thousand curve points took {seconds:.1f} s")
    else:
        before, after = (m.tobytes() for m in maps)
        change = sum(abs(a - b) for a, b in zip(before, after)) / len(before)
        check(change > 5, f"the Albedo composite after a plugin scaled the {kind} layer's projector: "
                          f"mean change {change:.2f}")

def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    run_cases("kv_texlayers_", [("types", lambda f: check_types(kelvane, kvtool, f)),
                                ("values", lambda f: check_values(kelvane, f)),
                                ("tree", lambda f: check_tree(kelvane, kvtool, f)),
                                ("activemaps", lambda f: check_active_maps(kelvane, f)),
                                ("data", lambda f: check_data(kelvane, f)),
                                ("finite", lambda f: check_finite(kelvane, f)),
                                ("blur", lambda f: check_blur(kelvane, kvtool, f)),
                                ("surface", lambda f: check_surface(kelvane, kvtool, f)),
                                ("checker", lambda f: check_checker_mask(kelvane, kvtool, f)),
                                ("lifetime", lambda f: check_lifetime(kelvane, f)),
                                ("released", lambda f: check_released(kelvane, f)),
                                ("edited", lambda f: check_edited(kelvane, f, "Fill")),
                                ("curved", lambda f: check_edited(kelvane, f, "Curves")),
                                ("projected", lambda f: check_edited(kelvane, f, "Perlin"))])
    return report("texture project layers")


if __name__ == "__main__":
    sys.exit(main())
