#!/usr/bin/env python3
"""kvtool gui run: materials, library assets and layers dropped on the model in a scene viewport,
and the drag guide while they are held over it.

A mesh of two quads (sub-meshes Red and Blue, each UV-mapped over the whole unit square) faces the
camera; the texture project P links the material Red and has an 8 x 8 "Material ID" map whose left
half is one colour and right half another. The object route (the Materials window's palette
assigns the material, one undo step) and the project route (a fill layer named after the file,
with a colour-selection mask holding the ID colour under the pointer; colour masks added to
dragged layers) are read back through the scene, the layer dump and the masks' colour lists."""
import json
import os
import re
import shutil
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkrun import CheckRun  # noqa: E402
from boxscene import run_script, values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvmatdrop")
check = RUN.check
LEFT, RIGHT = (51, 102, 204), (200, 30, 90)


def srgb_to_linear(code):
    c = code / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


quads = RUN.write("two.obj", "\n".join([
    "v -1 0 0", "v 0 0 0", "v 0 1 0", "v -1 1 0", "v 0.2 0 0", "v 1.2 0 0", "v 1.2 1 0", "v 0.2 1 0",
    "vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1",
    "usemtl Red", "f 1/1 2/2 3/3", "f 1/1 3/3 4/4", "usemtl Blue", "f 5/1 6/2 7/3", "f 5/1 7/3 8/4"]) + "\n")
idmap = os.path.join(RUN.tmp, "id.png")
image = Image.new("RGB", (8, 8), LEFT)
image.paste(RIGHT, (4, 0, 8, 8))
image.save(idmap)
wood = RUN.write("Wood.qxmat", open("data/mat/Copper.qxmat", encoding="utf-8").read())

SCENE = ["mesh M %s" % quads, "add PNTO P", "project P size 32 32", "project P link Red",
         'set "Main Camera" translation 0.1 0.5 3', 'set "Main Camera" rotation 0 0 0']
LAYERS = ["layers P layer A", "layers P effect A FILL", "layers P mask A1 A", "layers P effect A1 gCLS",
          "layers P mask A2 A", "layers P effect A2 gCLS", "layers P layer B", "layers P effect B FILL"]


def gui(name, body, scene_lines):
    scene = RUN.write(name + ".txt", "\n".join(scene_lines) + "\n")
    script = RUN.write(name + ".kvs", "main 400 300\nscene %s\nscenecmd project P current\n"
                       "viewports vp size 320 240\nshow vp\nclick main\ndraw 1\n%s\n" % (scene, body))
    return run_script(KVTOOL, name, script)


def layer_lines(text_lines):
    """The fields of layer dump lines, quotes taken off."""
    return [{k: v.strip('"') for k, v in re.findall(r'(\w+)=("[^"]*"|\S+)', line)} for line in text_lines]


def dumps(name, body, scene_lines):
    """Runs the script; returns (printed values, [dump rows...]) where each "scenecmd layers P
    dump" gives the rows of its layer lines."""
    scene = RUN.write(name + ".txt", "\n".join(scene_lines) + "\n")
    script = RUN.write(name + ".kvs", "main 400 300\nscene %s\nscenecmd project P current\n"
                       "viewports vp size 320 240\nshow vp\nclick main\ndraw 1\n%s\n" % (scene, body))
    r = subprocess.run([KVTOOL, "gui", "run", script], capture_output=True, text=True, timeout=600)
    if r.returncode != 0 or not r.stdout.rstrip().endswith("script ok"):
        raise SystemExit("%s failed:\n%s\n%s" % (name, r.stdout[-2000:], r.stderr[-3000:]))
    groups, current, out = [], None, []
    for line in r.stdout.splitlines():
        if line.startswith("layer depth="):
            if current is None:
                current = []
                groups.append(current)
            current.append(line)
            continue
        current = None
        key, sep, value = line.partition("=")
        if sep and key.isalpha():
            out.append((key, json.loads(value) if value[:1] in "[{" else value))
        elif not sep:
            out.append(("text", line))
    return out, [layer_lines(g) for g in groups]


# Viewport points over each quad with u well inside the left or right half of the ID map.
grid = [(x, y) for x in range(20, 320, 12) for y in range(60, 200, 20)]
out = gui("picks", "".join("print pick viewport1 %d %d\n" % p for p in grid), SCENE)
spots = {}
for p, pick in zip(grid, values(out, "pick")):
    if pick["object"] in ("M/Red", "M/Blue") and 0.3 < pick["uv"][1] < 0.7:
        half = "left" if 0.1 < pick["uv"][0] < 0.4 else "right" if 0.6 < pick["uv"][0] < 0.9 else None
        if half:
            spots.setdefault((pick["object"][2:], half), p)
check(len(spots) == 4, "points over both halves of both quads: %s" % spots)
red_left, red_right, blue = spots[("Red", "left")], spots[("Red", "right")], spots[("Blue", "left")]
left = [srgb_to_linear(c) for c in LEFT]
right = [srgb_to_linear(c) for c in RIGHT]


def same_color(got, want):
    """The texel as the GPU reads it: its sRGB code decoded (the software driver's decode differs
    from the formula by under 1/1000), so a neighbouring texel or a filtered read would be far off."""
    return len(got) >= 3 and all(abs(a - b) < 2e-3 for a, b in zip(got[:3], want))


# Object route: a library material dropped on a sub-mesh outside the project is imported into
# the palette and assigned; a palette material dropped on a sub-mesh is assigned as one step;
# dropped on the sub-mesh of the current project's material it is assigned too, not added to the
# project; a locked sub-mesh keeps its material.
out, layers = dumps("object", "\n".join([
    "show material", "pass",
    "dropon viewport1 %d %d library:2 %s" % (blue + (wood,)), "pass", "print pending", "commit",
    "scenecmd get Blue material", "print palette",
    "dropon viewport1 %d %d material Red" % blue, "pass", "print pending", "commit", "scenecmd get Blue material",
    "dropon viewport1 %d %d material Blue" % red_left, "pass", "print pending", "commit", "scenecmd get Red material",
    "scenecmd layers P dump",
    "scenecmd set Blue locked 1", "dropon viewport1 %d %d material Default" % blue, "pass", "print pending",
    "scenecmd get Blue material"]), SCENE + ["project P input 15 %s" % idmap])
pending, pushed = values(out, "pending"), values(out, "pushed")
got = values(out, "text")
palette = values(out, "palette")[0]
check(got[0] == "Wood" and "Wood" in palette["ungrouped"] and palette["selected"] == "Wood",
      "a library material on a sub-mesh outside the project is imported and assigned: %s %s" % (got, palette))
check(pending[0] in ("Import Material (Wood)", "Apply Material") and pushed[0] == "1",
      "the import and its application are one step: %s %s" % (pending, pushed))
check(got[1:3] == ["Red", "Blue"], "palette materials assigned to the sub-mesh under the pointer: %s" % got)
check(pending[1:3] == ["Apply Material"] * 2 and pushed[1:3] == ["1", "1"], "one Apply Material step each: %s %s" % (pending, pushed))
check(len(layers) == 1 and len(layers[0]) == 1, "a palette material on the project's sub-mesh adds no layer: %s" % layers)
check(got[3:4] == ["Red"], "a locked sub-mesh keeps its material: %s" % got)

# A library material whose file name a material of the scene already has (the sub-mesh Red's
# "Wood") is imported beside it as Wood2 and assigned: the scene's Wood is neither applied in its
# place nor pushed out of the palette, for a material file and a Valve file alike.
vmt = RUN.write("Wood.vmt", '"VertexLitGeneric"\n{\n"$basetexture" "wood"\n}\n')
for dropped in (wood, vmt):
    out, _ = dumps("taken", "\n".join([
        "show material", "pass", "scenecmd set Red material Wood", "pass 10",
        "dropon viewport1 %d %d library:2 %s" % (blue + (dropped,)), "pass", "commit",
        "scenecmd get Blue material", "scenecmd get Red material", "print palette",
        "palette select Wood2", "matcmd Export %s" % os.path.join(RUN.tmp, "taken.qxmat")]), SCENE)
    got, palette = values(out, "text"), values(out, "palette")[0]
    check(got[-3:-1] == ["Wood2", "Wood"] and {"Wood", "Wood2"} <= set(palette["ungrouped"]),
          "%s over a taken name: imported as Wood2 beside Wood: %s %s" % (os.path.basename(dropped), got, palette))
    copper = open(os.path.join(RUN.tmp, "taken.qxmat"), encoding="utf-8").read()
    check(("Color = 0.95 0.64 0.54" in copper) == (dropped == wood),
          "%s: Wood2 is the dropped file's material: %s" % (os.path.basename(dropped), copper[:200]))

# A drop that lands on the mesh object itself: a palette material goes to every unlocked sub-mesh
# below it as one step, a library material is imported and goes there too; a smart material or
# layers there do nothing.
out, layers = dumps("mesh", "\n".join([
    "show material", "show newlayersview", "pass",
    "dropon viewport1 %d %d material Default onto M" % blue, "pass", "print pending", "commit",
    "scenecmd get Red material", "scenecmd get Blue material",
    "scenecmd set Blue locked 1",
    "dropon viewport1 %d %d library:2 %s onto M" % (blue + (wood,)), "pass", "print pending", "commit",
    "scenecmd get Red material", "scenecmd get Blue material",
    "dropon viewport1 %d %d library:5 %s onto M" % (blue + (wood,)),
    "dropon viewport1 %d %d layers A onto M" % blue, "scenecmd layers P dump"]),
    SCENE + ["project P input 15 %s" % idmap] + LAYERS)
got, pending, pushed, drops = values(out, "text"), values(out, "pending"), values(out, "pushed"), values(out, "drop")
check(got[:2] == ["Default", "Default"] and pending[:1] == ["Apply Material"] and pushed[:1] == ["1"],
      "a palette material on the mesh: every sub-mesh, one step: %s %s %s" % (got[:2], pending, pushed))
check(got[2:4] == ["Wood", "Default"] and pending[1:2] in (["Import Material (Wood)"], ["Apply Material"]) and
      pushed[1:2] == ["1"], "a library material on the mesh: its unlocked sub-meshes, one step: %s %s %s" % (got[2:4], pending, pushed))
check(drops[2:] == ["false", "false"], "a smart material or layers on the mesh do nothing: %s" % drops)
check(len(layers) == 1 and [r["name"] for r in layers[0] if r["list"] == "child"] == ["A", "B"] and
      len([r for r in layers[0] if r["list"] == "mask"]) == 2, "the project unchanged: %s" % layers)

# Project route: a library material on the project's sub-mesh adds a fill named after the file,
# masked by the ID colour under the pointer; the fill ends selected, its content active and its
# masks shown. Another drop over the other colour gets that colour. Without an ID map no mask.
out, layers = dumps("project", "\n".join([
    "dropon viewport1 %d %d library:2 %s" % (red_left + (wood,)), "pass", "print undo", "commit",
    'print fxcolors "Wood/Color Selection Layer"',
    "dropon viewport1 %d %d library:2 %s" % (red_right + (wood,)), "pass",
    'print fxcolors "Wood 2/Color Selection Layer 2"', "scenecmd layers P dump",
    "add fxpanel d Wood", "print surfaceeditor d//msed"]),
    SCENE + ["project P input 15 %s" % idmap])
colors = values(out, "fxcolors")
check(values(out, "undo")[0] == ["Add Fill Layer: Wood"], "the fill's step: %s" % values(out, "undo"))
check(len(colors) == 2 and len(colors[0]["colors"]) == 1 and same_color(colors[0]["colors"][0], left),
      "the left ID colour in the first mask: %s, want %s" % (colors[:1], left))
check(len(colors) == 2 and len(colors[1]["colors"]) == 1 and same_color(colors[1]["colors"][0], right),
      "the right ID colour in the second mask: %s, want %s" % (colors[1:], right))
rows = layers[-1]
fills = [r for r in rows if r["list"] == "child"]
masks = [r for r in rows if r["list"] == "mask"]
check(sorted(r["name"] for r in fills) == ["Wood", "Wood 2"],
      "two fills named after the file: %s" % [r["name"] for r in fills])
check(len(masks) == 2 and sorted(m["parent"] for m in masks) == ["Wood", "Wood 2"], "one mask each: %s" % masks)
editor = values(out, "surfaceeditor")
check(len(editor) == 1 and editor[0]["reference"] == "Wood (File Ref)" and all(r["mode"] == 1 for r in editor[0]["rows"]),
      "the fill carries the dropped material in every channel: %s" % editor)
# flags: visible, maskMode, maskDisabled, masksExpanded, groupExpanded
check(all(r["flags"][1] == "0" and r["flags"][3] == "1" for r in fills), "content active, masks shown: %s" % fills)

out, layers = dumps("noid", "\n".join([
    "dropon viewport1 %d %d library:2 %s" % (red_left + (wood,)), "pass", "scenecmd layers P dump"]), SCENE)
rows = layers[-1]
check([r["name"] for r in rows if r["list"] == "child"] == ["Wood"] and not [r for r in rows if r["list"] == "mask"],
      "without an ID map the fill has no mask: %s" % rows)

# A library material that yields none (empty, damaged, missing, a folder), dropped on the
# project's sub-mesh or on the canvas, says why in the log as a failed import from the Materials
# window does; the project gets no layer and no step is recorded.
empty, broken = RUN.write("Empty.qxmat", ""), RUN.write("Broken.qxmat", "Material {{{ not closed\n")
missing, folder = os.path.join(RUN.tmp, "Missing.qxmat"), os.path.join(RUN.tmp, "Folder.qxmat")
os.makedirs(folder, exist_ok=True)
failing = [empty, broken, missing, folder]
for where, at in (("viewport1", red_left), ("canvas1", (150, 150))):
    body = ["canvas cv size 300 300", "show cv", "draw 1"] if where == "canvas1" else []
    for path in failing:
        body += ["print logged", "dropon %s %d %d library:2 %s" % ((where,) + at + (path,)), "pass", "print logged",
                 "print pending"]
    out, layers = dumps("unreadable_" + where, "\n".join(body + ["scenecmd layers P dump"]),
                        SCENE + ["project P input 15 %s" % idmap])
    logged = values(out, "logged")[1::2]
    for path, lines in zip(failing, logged):
        check("cannot import material from %s" % path in lines,
              "%s on %s: the failed import is logged: %s" % (os.path.basename(path), where, lines))
    check(len(logged) == len(failing), "%s: every drop ran: %s" % (where, out[-6:]))
    check(values(out, "pending") == ["null"] * len(failing), "%s: no step: %s" % (where, values(out, "pending")))
    check(not [r for r in layers[-1] if r["list"] in ("child", "mask")],
          "%s: the project unchanged: %s" % (where, layers[-1]))

# Layers dropped on the project's sub-mesh: a layer with two colour masks gets the colour in both
# and no third; a layer without one gets a new mask blended Multiply, its own flags unchanged.
out, layers = dumps("layers", "\n".join([
    "show newlayersview", "pass", "scenecmd layers P dump",
    "dropon viewport1 %d %d layers A,B" % red_right, "pass", "print undo",
    'print fxcolors "A/A1"', 'print fxcolors "A/A2"', 'print fxcolors "B/Color Selection Layer"',
    "scenecmd layers P dump"]), SCENE + ["project P input 15 %s" % idmap] + LAYERS)
before, after = layers[0], layers[-1]
colors = values(out, "fxcolors")
check(values(out, "drop") == ["true"] and values(out, "undo")[0] == ["Add Color Mask"],
      "the drop and its step: %s %s" % (values(out, "drop"), values(out, "undo")))
check(len(colors) == 3 and all(len(c["colors"]) == 1 and same_color(c["colors"][0], right) for c in colors),
      "the right ID colour in A's two masks and B's new one: %s" % colors)
masks_of = lambda rows, owner: [r for r in rows if r["list"] == "mask" and r["parent"] == owner]  # noqa: E731
check(len(masks_of(after, "A")) == 2, "A keeps two masks: %s" % masks_of(after, "A"))
new = masks_of(after, "B")
check(len(new) == 1 and new[0]["blend"].split(",")[0] == "5", "B's new mask blends Multiply: %s" % new)
flags = lambda rows, name: [r["flags"] for r in rows if r["name"] == name]  # noqa: E731
check(flags(before, "A") == flags(after, "A") and flags(before, "B") == flags(after, "B"),
      "the layers' own flags unchanged: %s -> %s" % ((flags(before, "A"), flags(before, "B")),
                                                     (flags(after, "A"), flags(after, "B"))))

# The drag guide while a drag is held over the view: the "Material ID" map on the project's
# meshes for layers and library materials, nothing for a palette material over the 3D view or for
# layers outside the view; the "Object ID" map without an ID map, the white texture without either,
# nothing for a project that links no material.
objmap = os.path.join(RUN.tmp, "objects.png")
Image.new("RGB", (8, 8), (10, 200, 10)).save(objmap)
held = "\n".join(["dragover viewport1 %d %d layers" % red_left, "pass", "print dragguide",
                   "dragover viewport1 %d %d material Red" % red_left, "pass", "print dragguide",
                   "dragover viewport1 %d %d library:2 %s" % (red_left + (wood,)), "pass", "print dragguide",
                   "dragover viewport1 500 120 layers", "pass", "print dragguide", "dragover none"])
guides = {}
for name, extra in (("id", ["project P input 15 %s" % idmap, "project P input 16 %s" % objmap]),
                    ("objectid", ["project P input 16 %s" % objmap]), ("none", []), ("nolink", None)):
    lines = SCENE + extra if extra is not None else [line for line in SCENE if "link" not in line]
    guides[name] = values(gui("guide_" + name, held, lines), "dragguide")
base = lambda texture: texture and os.path.basename(texture)  # noqa: E731
shown = [(base(g["texture"]), g["objects"]) for g in guides["id"]]
check(shown == [("id.png", ["M/Red"]), (None, []), ("id.png", ["M/Red"]), (None, [])],
      "the guide for layers, a palette material, a library material, layers outside: %s" % shown)
check([base(g["texture"]) for g in guides["objectid"]][:1] == ["objects.png"], "the Object ID map: %s" % guides["objectid"])
check([base(g["texture"]) for g in guides["none"]][:1] == ["white.tga"],
      "the white texture: %s" % guides["none"])
check([g["texture"] for g in guides["nolink"]][:1] == [None], "a project without materials: %s" % guides["nolink"])

# The Library's Load in Scene of a material or smart material while a texture project is
# current goes through the material assignment's library apply: the material becomes a fill at
# the selected layer, selected; a smart material is not put into a mask stack when a mask is
# selected, and a material file that yields none adds nothing; both say why and keep the selection.
def library_entry(rel, name, kind, main):
    folder = os.path.join(RUN.tmp, "lib", "user", *rel.split("/"))
    os.makedirs(os.path.join(folder, "contents"), exist_ok=True)
    with open(os.path.join(folder, "info.json"), "w", encoding="utf-8") as f:
        json.dump({"_info": {"name": name, "version": 100, "contents": {"main": "contents"},
                             "preview": {"small": "", "large": ""}, "tags": [], "extension": "", "type": kind,
                             "filter": 0, "dependencies": []}}, f)
    return os.path.join(folder, "contents", main)


shutil.copyfile(wood, library_entry("Materials/Wood", "Wood", "material", "Wood.qxmat"))
with open(library_entry("Materials/Broken", "Broken", "material", "Broken.qxmat"), "w") as f:
    f.write("garbage")
smart = library_entry("Smart/Sm", "Sm", "smartmat", "Sm.smartmat")
made = subprocess.run([KVTOOL, "layers", "composite", RUN.write("smart.kvs", "\n".join(
    ["add PNTO S", "project S size 32 32", "layers S layer F", "layers S effect F FILL", "project S select F",
     "project S smart export %s material" % smart]) + "\n"), "-o", RUN.tmp], capture_output=True, text=True, timeout=300)
check(made.returncode == 0 and os.path.isfile(smart), "a smart material for the library: %s" % made.stderr[-300:])
out, layers = dumps("libload", "\n".join([
    "library folders %s %s server none" % (os.path.join(RUN.tmp, "lib", "local"), os.path.join(RUN.tmp, "lib", "user")),
    "scenecmd project P select B", "library load Materials/Wood user", "pass", "print undo", "commit", "print assign",
    "scenecmd layers P dump", "scenecmd project P select A1", "library load Smart/Sm user",
    "library load Materials/Broken user", "pass", "print pending", "print assign", "print logged",
    "scenecmd layers P dump"]), SCENE + LAYERS)
loads, assigns, logged = values(out, "load"), values(out, "assign"), values(out, "logged")[0]
macro = "%ORVOUSERLIBRARY%/"
check(loads == ["1", "0", "0"] and assigns[0] == ["applyLibraryMaterial::" + macro + "Materials/Wood/contents/Wood.qxmat"]
      and assigns[1] == ["applyLibrarySmartMaterial::" + macro + "Smart/Sm/contents/Sm.smartmat",
                         "applyLibraryMaterial::" + macro + "Materials/Broken/contents/Broken.qxmat"],
      "library loads through the material assignment: %s %s" % (loads, assigns))
check(values(out, "undo")[0] == ["Add Fill Layer: Wood"], "the fill's step: %s" % values(out, "undo"))
children = [r["name"] for r in layers[0] if r["list"] == "child"]
check(children == ["A", "B", "Wood"], "the fill goes in after the selected layer: %s" % children)
check(layers[1] == layers[0] and values(out, "pending") == ["null"], "nothing added by the refused loads: %s" % layers[1:])
check(any(line.startswith("smart material %s not added: a mask is selected" % os.path.join(RUN.tmp, "lib", "user", "Smart",
                                                                                           "Sm", "contents", "Sm.smartmat"))
          for line in logged) and
      "cannot import material from %s" % os.path.join(RUN.tmp, "lib", "user", "Materials", "Broken", "contents",
                                                      "Broken.qxmat") in logged,
      "the refused loads say why: %s" % [line for line in logged if "material" in line])

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), RUN.tmp))
shutil.rmtree(RUN.tmp, ignore_errors=True)
print("ok")
