#!/usr/bin/python3
"""Plugins working with materials through the orvo module: naming, the shading slots and their
subroutines, duplicates, renames, exports read back under another name, and the subroutines'
fields by name.

Each case writes a script into a fresh folder, runs `kelvane -headless SCRIPT` and reads the
lines "R=<json>" it printed; exported material files are read back by a second material.

Usage: check_materials.py KELVANE"""
import os
import struct
import sys
import tempfile
import zlib

from headlessrun import SCRIPT_HELPERS, check, problems, run_script


PRELUDE = "import orvo, json, os, math\n" + SCRIPT_HELPERS + """\
orvo.newScene()
"""


def run(kelvane, folder, name, body):
    return run_script(kelvane, folder, name, PRELUDE + "os.chdir(%r)\n" % folder + body, timeout=240)[0]


def compare(label, got, expected):
    check(len(got) == len(expected), f"{label}: {len(got)} rows, {got}")
    for i, (g, w) in enumerate(zip(got, expected)):
        check(g == w, f"{label} row {i}: {g} != {w}")


def case_materials(kelvane, folder):
    invalid = ["NameError", "Invalid Material Name"]
    res = run(kelvane, folder, "materials.py", """rows = []
a = orvo.Material(); b = orvo.Material()
rows.append([a.name, b.name, error(lambda: orvo.Material("Material 1"))])
a.setSubroutine("EMISSION", "Heat")
a.setSubroutine("surface", "normals")
rows.append([a.emission.name, a.getSubroutine("emissive").name, a.surface, error(lambda: a.getSubroutine("subdivision"))])
s = orvo.Material("Steel")
d1 = s.duplicate(); d2 = s.duplicate()
rows.append([d1.name, d2.name, error(lambda: s.duplicate("Steel (1)"))])
rows.append([error(lambda: setattr(s, "name", n)) for n in ("", "   ", "_x", "../x", "a/b", "a\\\\b", "tab\\there", "Material 1")])
keep = s.albedo
s.name = "Iron"
rows.append([s.name, keep.name, error(lambda: d1.duplicate("x/y"))])
mine = b.microsurface
a.microsurface.setField("Roughness", 0.9)
b.microsurface = a.microsurface
empty = a.surface
a.surface = b.surface
rows.append([b.microsurface.getField("Roughness"), mine.getField("Roughness"), empty, a.surface.name,
             error(lambda: setattr(a, "surface", 3)), error(lambda: delattr(a, "surface"))])
d2.destroy()
rows.append([d2.name, error(lambda: d2.exportFile("x.qxmat")), error(lambda: d2.emission),
             error(lambda: a.exportFile(""))])
out(rows)
""")
    rows = res[0] if res else []
    compare("materials", rows, [
        ["Material 1", "Material 2",
         ["NameError", "Couldn't create Material, a Material with the same name already exists. Use "
                       "orvo.findMaterial, to get Existing Materials."]],
        ["Heat", "Heat", None, ["IndexError", "Unknown subroutine, name must be valid subroutine name in UI."]],
        ["Steel (1)", "Steel (2)", ["Exception", "Unable to duplicate Material"]],
        [invalid] * 8,
        ["Iron", "Albedo", ["Exception", "Unable to duplicate Material"]],
        [0.8999999761581421, 0.8999999761581421, None, "Normals",
         ["TypeError", "The attribute value must be a MaterialSubroutine"], ["TypeError", "Cannot delete the attribute"]],
        ["Steel (2)", ["ValueError", "invalid material"], ["TypeError", "The Material doesn't exist anymore"],
         ["TypeError", "Path must not be empty"]],
    ])


def write_png(path):
    # A 2 x 2 grey RGB image.
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\x80" * 6 for _ in range(2))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def case_fields(kelvane, folder):
    write_png(os.path.join(folder, "grey.png"))
    bool_error = ["TypeError", "The attribute value must be a boolean"]
    list_error = ["TypeError", "The attribute value must be a list of 3 floats"]
    res = run(kelvane, folder, "fields.py", """rows = []
m = orvo.Material("Paint")
al = m.albedo; su = m.surface; ms = m.microsurface
al.setField("Color", [2, -1, 0.5])
rows.append([al.getField("Color"), error(lambda: al.setField("Color", (1, 1, 1))),
             error(lambda: al.setField("Color", [1, 1, 1, 1])), al.getField("Color")])
rows.append([error(lambda: su.setField("Flip X", 1)), error(lambda: al.getField("Shine")),
             error(lambda: al.setField("Shine", 1)), error(lambda: setattr(al, "name", "x")),
             error(lambda: setattr(al, "name", 3))])
su.setField("Flip Y", True); ms.setField("Roughness", 0.75); ms.setField("Channel", True)
rows.append([su.getField("Flip Y"), ms.getField("Roughness"), ms.getField("Channel"),
             error(lambda: ms.setField("Roughness", float("nan")))])
al.setField("Albedo Map", "grey.png"); t1 = type(al.getField("Albedo Map")).__name__
al.setField("Albedo Map", None); t2 = al.getField("Albedo Map")
al.setField("Albedo Map", "grey.png"); al.setField("Albedo Map", ""); t3 = al.getField("Albedo Map")
al.setField("Albedo Map", "nothing.png"); t4 = al.getField("Albedo Map")
rows.append([t1, t2, t3, t4])
m.setSubroutine("albedo", "Vertex Color")
rows.append([al.name, al.getField("Color"), m.albedo.name])
m.setSubroutine("albedo", "Albedo"); m.albedo.setField("Color", [0.25, 0.5, 1])
m.exportFile("paint.qxmat")
m.albedo.setField("Color", [0, 0, 0])
m.exportFile("paint.qxmat")
back = orvo.Material("Paint Again", "paint.qxmat")
names = ["albedo", "surface", "microsurface", "reflectivity", "texture"]
same = [[n, [m.getSubroutine(n).getField(f) == back.getSubroutine(n).getField(f)
             for f in m.getSubroutine(n).getFieldNames()]] for n in names]
rows.append([back.name, back.albedo.getField("Color"), all(all(v) for _, v in same),
             error(lambda: orvo.Material("Nothing", "missing.qxmat"))])
with open("huge.qxmat", "wb") as f:
    f.truncate(300 << 20)
with open("cut.qxmat", "w") as f:
    f.write(open("paint.qxmat").read()[:40])
rows.append([error(lambda: orvo.Material("Huge", "huge.qxmat")), error(lambda: orvo.Material("Cut", "cut.qxmat")),
             [n for n in ("Huge", "Cut") if error(lambda: orvo.Material(n)) is not None]])
out(rows)
""")
    rows = res[0] if res else []
    compare("fields", rows, [
        [[1.0, 0.0, 0.5], list_error, list_error, [1.0, 0.0, 0.5]],
        [bool_error, ["NameError", "MatField not found"], ["NameError", "MatField not found"],
         ["ValueError", "MaterialSubroutine.name cannot be set."], ["TypeError", "The attribute value must be a string"]],
        [True, 0.75, 1, ["ValueError", "The attribute value must be a finite number"]],
        ["Texture", None, None, None],
        ["Albedo", [1.0, 0.0, 0.5], "Vertex Color"],
        ["Paint Again", [0.0, 0.0, 0.0], True, ["FileNotFoundError", "Couldn't import Material"]],
        [["FileNotFoundError", "Couldn't import Material"], ["FileNotFoundError", "Couldn't import Material"], []],
    ])


def case_groups_and_assignment(kelvane, folder):
    res = run(kelvane, folder, "assign.py", """rows = []
m = orvo.Material("Rubber")
with open("tri.obj", "w") as f:
    f.write("o tri\\nv 0 0 0\\nv 1 0 0\\nv 0 1 0\\nf 1 2 3\\n")
o = orvo.importModel("tri.obj")
before = m.getAssignedObjects()
m.assign(o, False); flat = m.getAssignedObjects()
m.assign(o); deep = m.getAssignedObjects()
rows.append([before, flat, len(deep) > 0, all(d.material.name == "Rubber" for d in deep),
             error(lambda: m.assign(3))])
g0 = m.getGroup(); m.setGroup("Soft"); g1 = m.getGroup()
other = orvo.Material("Foam"); other.setGroup("Soft")
twin = m.duplicate()
rows.append([g0, g1, other.getGroup(), twin.getGroup()])
m.setGroup(""); rows.append([m.getGroup(), other.getGroup()])
m.setCustomShader("myshader"); c1 = [m.getCustomShader(), m.extra.name]
m.setCustomShader(""); rows.append(c1 + [m.getCustomShader(), m.extra])
rows.append([error(lambda: m.setKeyframe()), error(lambda: m.setKeyframe("nonsense")), error(lambda: m.setKeyframe(3))[0]])
# Keys at frames 0 and 10 of the albedo colour take the named interpolation: the value at frame 3.
t = orvo.getTimeline()
def at3(lerp):
    albedo = m.getSubroutine("albedo")
    for frame, value in ((0, 0.0), (10, 1.0)):
        t.currentFrame = frame
        albedo.setField("Color", [value, value, value])
        m.setKeyframe(lerp)
    t.currentFrame = 3
    return round(albedo.getField("Color")[0], 4)
rows.append([at3("step"), at3("linear"), at3("nonsense")])
out(rows)
""")
    rows = res[0] if res else []
    compare("assignment", rows, [
        [[], [], True, True, ["TypeError", "The attribute value must be a Object"]],
        ["", "Soft", "Soft", "Soft"],
        ["", "Soft"],
        ["myshader", "Custom", "", None],
        [None, None, "TypeError"],
        [0.0, 0.3, 0.3],
    ])


def case_palette(kelvane, folder):
    # importMaterial, the selection and renderPreview through the Materials window's palette
    # (a group made by setGroup takes the material named, not the palette's selected one); the
    # preview image read back with Pillow when it is installed.
    with open(os.path.join(folder, "Brick.qxmat"), "w") as f:
        f.write("@Sub SRAlbedo = SRAlbedoMap\nColor = 1 0 0\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    r = run(kelvane, folder, "palette.py", """
out(error(lambda: orvo.importMaterial("")))
a = orvo.importMaterial("Brick.qxmat")
b = orvo.importMaterial("Brick.qxmat", "")
c = orvo.importMaterial("Brick.qxmat", "Named")
out([a.name, b.name, c.name, orvo.getSelectedMaterial().name])
out(orvo.getSelectedMaterialGroup())
c.setGroup("Metals")
a.setGroup("Metals")
out([m.name for m in orvo.getSelectedMaterialGroup()])
b.setGroup("Clay")
out([b.getGroup(), c.getGroup(), orvo.getSelectedMaterial().name])
out(orvo.importMaterial("missing.qxmat"))
img = a.renderPreview(32, 32)
img.writeOut("swatch.png")
out(os.path.exists("swatch.png"))
a.renderPreview(9000, 8).writeOut("wide.png")
""")
    compare("palette", r, [
        ["FileNotFoundError", "invalid path"],
        ["Brick", "Brick2", "Named", "Named"],
        None,
        ["Named", "Brick"],
        ["Clay", "Metals", "Named"],
        None,
        True,
    ])
    try:
        from PIL import Image
    except ImportError:
        return
    # A preview too wide to render at twice its size (the device's largest texture is 16384)
    # renders at its own: it was black.
    for name, size in (("swatch.png", (32, 32)), ("wide.png", (9000, 8))):
        path = os.path.join(folder, name)
        check(os.path.exists(path), f"renderPreview{size} wrote an image")
        if os.path.exists(path):
            picture = Image.open(path).convert("RGB")
            pixels = list(picture.getdata())
            red = sum(p[0] for p in pixels) / len(pixels)
            green = sum(p[1] for p in pixels) / len(pixels)
            check(picture.size == size and red > 2 * green, f"renderPreview{size} of a red material is red: {red} {green}")


def case_new_scene(kelvane, folder):
    # A new scene keeps the shared default material in the cache: the palette lists it and the
    # next mesh shares it, after a scene that used other materials too.
    r = run(kelvane, folder, "newscene.py", """
out(sorted(m.name for m in orvo.getAllMaterials()))
orvo.Material("Other")
orvo.newScene()
out(sorted(m.name for m in orvo.getAllMaterials()))
""")
    compare("new scene", r, [["Default"], ["Default"]])


def case_reopen(kelvane, folder):
    # Materials no object uses yet are the scene's own: opening the saved scene brings them back
    # with their group and textures, and saving it again keeps them; a new scene still drops them.
    write_png(os.path.join(folder, "grey.png"))
    r = run(kelvane, folder, "reopen.py", """
m = orvo.Material("Unused Red")
m.albedo.setField("Color", [1, 0, 0]); m.albedo.setField("Albedo Map", "grey.png"); m.setGroup("Reds")
def state():
    found = [x for x in orvo.getAllMaterials() if x.name == "Unused Red"]
    return [sorted(x.name for x in orvo.getAllMaterials()), found and found[0].getGroup(),
            found and type(found[0].albedo.getField("Albedo Map")).__name__]
out(state())
orvo.saveScene(os.path.join(os.getcwd(), "unused.qxscene"))
out(orvo.loadScene(os.path.join(os.getcwd(), "unused.qxscene")) is not False)
out(state())
orvo.saveScene(os.path.join(os.getcwd(), "again.qxscene"))
orvo.loadScene(os.path.join(os.getcwd(), "again.qxscene"))
out(state())
orvo.newScene()
out(sorted(x.name for x in orvo.getAllMaterials()))
""")
    kept = [["Default", "Unused Red"], "Reds", "Texture"]
    compare("reopen", r, [kept, True, kept, kept, ["Default"]])


def case_destroy(kelvane, folder):
    # destroy() deletes as the palette does: the sub-meshes that used the material take the
    # default one at once, so the scene saved afterwards reads back as it was shown; a material
    # made in the same run (before the palette has seen it) goes too.
    r = run(kelvane, folder, "destroy.py", """
with open("tri.obj", "w") as f:
    f.write("o tri\\nv 0 0 0\\nv 1 0 0\\nv 0 1 0\\nf 1 2 3\\n")
o = orvo.importModel("tri.obj")
m = orvo.Material("Rubber")
m.assign(o)
subs = m.getAssignedObjects()
m.destroy()
fresh = orvo.Material("Fresh"); fresh.destroy()
out([[s.material.name for s in subs], sorted(x.name for x in orvo.getAllMaterials()),
     error(lambda: m.getGroup()), error(lambda: fresh.getGroup())])
orvo.saveScene(os.path.join(os.getcwd(), "destroyed.qxscene"))
orvo.loadScene(os.path.join(os.getcwd(), "destroyed.qxscene"))
out([sorted(x.name for x in orvo.getAllMaterials()),
     sorted(s.material.name for x in orvo.getAllMaterials() for s in x.getAssignedObjects())])
""")
    invalid = ["ValueError", "invalid material"]
    compare("destroy", r, [[["Default"], ["Default"], invalid, invalid], [["Default"], ["Default"]]])


def main():
    kelvane = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        case_materials(kelvane, folder)
        case_fields(kelvane, folder)
        case_groups_and_assignment(kelvane, folder)
        case_palette(kelvane, folder)
        case_new_scene(kelvane, folder)
        case_reopen(kelvane, folder)
        case_destroy(kelvane, folder)
    for p in problems:
        print("FAIL:", p)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
