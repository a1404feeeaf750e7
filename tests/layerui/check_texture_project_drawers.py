"""kvtool gui run: the texture-project panel's drawers as a user meets them. Selecting the object
lists the six drawers in order, a closed drawer stays closed across a selection of another
object, and the UV padding range follows the project size (read as the slider's knob) through
the resize dialog; new linked materials are numbered, a long object name gives "Paint
Material", a dropped palette material is linked; the input-map rows and the "Add New" menu in
display order, and which dropped files the button takes; the project maps in display order,
their "Add New" menu, and a removed map leaving the output cards' channel lists; the output
cards' names and controls, and a slot's tinted plate as drawn.

Usage: check_texture_project_drawers.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])


def controls(panel, part):
    return [ctl for ctl in panel["controls"] if ctl["name"].startswith("props/" + part + "/")]


def knob(panel):
    return [ctl["knob"] for ctl in panel["controls"] if ctl["name"] == "props/Project Settings/UV Padding"][0]


# Selection, kept drawer states and the padding range.
SELECT = ["main 900 2400", "scene new", "window scene", "show scene", "scenecmd add PNTO P", "scenecmd add PNTO Q",
          "scenecmd add PNTO S", "scenecmd project S size 300 200",
          "select P", "pass", "print panel props", 'open "props/Input Maps" 0', "pass",
          "select Q", "pass", "select P", "pass", "print panel props",
          "click \"props/Project Settings/Resize...\"", "pass", "click resize.lock", "pass",
          "click resize.width", "combo Ctrl+A", "type 8192", "key Tab", "pass",
          "click resize.height", "combo Ctrl+A", "type 2048", "key Tab", "pass", "click resize.ok", "pass",
          "print panel props",
          "select S", "pass", 'typeinto "props/Project Settings/UV Padding.box" 2', "pass", "print panel props",
          # The dialog stays open while another object is selected: its resize is still P's own.
          "select P", "pass", "click \"props/Project Settings/Resize...\"", "pass", "select S", "pass",
          "click resize.width", "combo Ctrl+A", "type 4096", "key Tab", "pass", "click resize.ok", "pass",
          "print panel props", "select P", "pass", "print panel props"]
p = c.script("\n".join(SELECT) + "\n", "select")
panels = p.get("panel", [])
c.check(len(panels) == 6, "six panel prints: %d" % len(panels))
if len(panels) == 6:
    titles = [d["title"] for d in panels[0]["drawers"]]
    c.check(titles == ["Project Settings", "Linked Materials", "Input Maps", "Project Maps", "Export Settings",
                       "Output Maps"], "six drawers in order: %s" % titles)
    c.check(all(d["open"] for d in panels[0]["drawers"]), "every drawer starts open")
    states = {d["title"]: d["open"] for d in panels[1]["drawers"]}
    c.check(states["Input Maps"] is False and states["Project Maps"] is True,
            "Input Maps stays closed across another selection: %s" % states)
    # The slider's knob is value / range: padding 16 on 4096 x 4096 is a quarter of 0-64.
    c.check(abs(knob(panels[0]) - 16 / 64) < 1e-6, "4096 x 4096 gives 0-64: knob %s" % knob(panels[0]))
    texts = [ctl["text"] for ctl in controls(panels[2], "Project Settings") if ctl["kind"] == "text"]
    c.check(texts == ["Project Resolution: 8192 x 2048    "], "the dialog resized the project: %s" % texts)
    c.check(abs(knob(panels[2]) - 16 / 128) < 1e-6, "8192 x 2048 gives 0-128: knob %s" % knob(panels[2]))
    c.check(abs(knob(panels[3]) - 2 / 4) < 1e-6, "300 x 200 gives 0-4: knob %s" % knob(panels[3]))
    # S keeps its size and padding; P halves its sides and its padding 16 becomes 8 of 0-64.
    texts = [ctl["text"] for ctl in controls(panels[4], "Project Settings") if ctl["kind"] == "text"]
    c.check(texts == ["Project Resolution: 300 x 200    "] and abs(knob(panels[4]) - 2 / 4) < 1e-6,
            "resizing P leaves S as it was: %s, knob %s" % (texts, knob(panels[4])))
    texts = [ctl["text"] for ctl in controls(panels[5], "Project Settings") if ctl["kind"] == "text"]
    c.check(texts == ["Project Resolution: 4096 x 1024    "] and abs(knob(panels[5]) - 8 / 64) < 1e-6,
            "P resized from its own settings, not S's: %s, knob %s" % (texts, knob(panels[5])))

with tempfile.TemporaryDirectory() as folder:
    from PIL import Image
    Image.new("RGB", (8, 8), (200, 100, 50)).save(os.path.join(folder, "scan.JPG"), "JPEG")
    Image.new("L", (8, 8), 128).save(os.path.join(folder, "thick.png"))
    for name, text in (("scan", "x"), ("model.fbx", "x"), ("x.png", "not an image\n")):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)

    def path(name):
        return os.path.join(folder, name)

    # Linked materials: three new ones, a long name, a dropped palette material.
    long_name = "L" * 230
    MATERIALS = ["main 900 2400", "scene new", "scenecmd add PNTO Helmet", "scenecmd add PNTO " + long_name,
                 "add objpanel props Helmet", "pass"]
    MATERIALS += ['click "props/Linked Materials/button#2"', "pass"] * 3
    MATERIALS += ["print panel props", "add objpanel props " + long_name, "pass",
                  'click "props/Linked Materials/button#2"', "pass", "show material", "pass", "matcmd New", "pass",
                  "print palette", 'dragdrop material NewMat01 "props/Linked Materials/Paint Material"', "pass",
                  "print panel props"]
    p = c.script("\n".join(MATERIALS) + "\n", "materials")
    panels = p.get("panel", [])
    c.check(len(panels) == 2, "two panel prints: %d" % len(panels))
    if len(panels) == 2:
        names = [ctl["text"] for ctl in controls(panels[0], "Linked Materials") if ctl["kind"] == "text"]
        c.check(names == ["Helmet Material", "Helmet Material 2", "Helmet Material 3"], "numbered materials: %s" % names)
        names = [ctl["text"] for ctl in controls(panels[1], "Linked Materials") if ctl["kind"] == "text"]
        c.check(names == ["Paint Material", "NewMat01"], "Paint Material, then the dropped material: %s" % names)
    c.check(p.get("drop") == [True], "the palette material's drop is taken: %s" % p.get("drop"))
    c.check("NewMat01" in (p.get("palette") or [{}])[0].get("ungrouped", []), "the palette made NewMat01: %s" % p.get("palette"))

    # Input maps: rows by display order, the Add New menu with its separators, dropped files.
    INPUTS = ["main 900 2400", "scene new", "scenecmd add PNTO P", "add objpanel props P", "pass",
              'open "props/Linked Materials" 0', "pass",
              'click "props/Input Maps/Curvature.box"', "pass", 'click "props/Input Maps/Normal Object.box"', "pass",
              "scenecmd project P input 4 " + path("thick.png"), "add objpanel props P", "pass",
              'open "props/Linked Materials" 0', "pass", "print panel props",
              'click "props/Input Maps/Add New"', "pass", "print menurows", "key Escape", "pass",
              "print logged"]
    for name in ("scan.JPG", "scan", "model.fbx", "x.png"):
        INPUTS += ['dragdrop files %s "props/Input Maps/Add New"' % path(name), "pass", "print menus", "print logged",
                   "key Escape", "pass"]
    p = c.script("\n".join(INPUTS) + "\n", "inputs")
    rows = [ctl["label"] for ctl in controls((p.get("panel") or [{"controls": []}])[0], "Input Maps")
            if ctl["kind"] == "txbx"]
    c.check(rows == ["Normal", "Material ID", "AO", "Thickness"], "input rows in display order: %s" % rows)
    want = ["Curvature", "Normal Object", "-", "Group ID", "Object ID", "UV Island", "-", "Cavity", "Custom", "Fuzz",
            "Glint", "Glint Roughness", "Refraction Depth", "Sheen", "Sheen Roughness", "Transmission Mask", "-",
            "Albedo", "Bump", "Emissive", "Gloss", "Height", "Metalness", "Roughness", "Specular", "Transparency"]
    c.check(p.get("menurows") == [want], "the Add New menu: %s" % p.get("menurows"))
    menus = p.get("menus", [])
    logged = p.get("logged", [])[1:]
    c.check(len(menus) == 4 and len(logged) == 4, "four drops: %s %s" % (menus, logged))
    if len(menus) == 4 and len(logged) == 4:
        c.check(len(menus[0]) == 1, "scan.JPG opens the type menu: %s" % menus[0])
        for i, name in enumerate(("scan", "model.fbx", "x.png")):
            c.check(menus[i + 1] == [], "%s is refused (no menu): %s" % (name, menus[i + 1]))
        c.check("not an image file: " + path("scan") in logged[1], "scan is named: %s" % logged[1])
        c.check("not an image file: " + path("model.fbx") in logged[2], "model.fbx is named: %s" % logged[2])
        c.check("cannot use image " + path("x.png") in logged[3], "x.png gives its message: %s" % logged[3])

# Project maps: the enabled rows, the Add New menu, a removal reaching the output cards.
MAPS = ["main 900 2400", "scene new", "scenecmd add PNTO P", "add objpanel props P", "pass",
        'open "props/Linked Materials" 0', 'open "props/Input Maps" 0', 'open "props/Project Settings" 0',
        'open "props/Export Settings" 0', "pass", 'click "props/Project Maps/Bump.box#2"', "pass", "print panel props",
        'click "props/Project Maps/Add New"', "pass", "print menurows", "key Escape", "pass",
        'click "props/Output Maps/_mixmap/Green.box"', "pass", "print menurows", "key Escape", "pass",
        'click "props/Project Maps/Roughness.box#2"', "pass",
        'click "props/Output Maps/_mixmap/Green.box"', "pass", "print menurows", "key Escape", "pass"]
p = c.script("\n".join(MAPS) + "\n", "maps")
panel = (p.get("panel") or [{"controls": []}])[0]
rows = [ctl["text"] for ctl in controls(panel, "Project Maps") if ctl["kind"] == "text"]
c.check(rows == ["Albedo", "Ambient Occlusion", "Metalness", "Normal", "Roughness"], "project map rows: %s" % rows)
menus = p.get("menurows", [])
c.check(len(menus) == 3, "three menus: %s" % menus)
if len(menus) == 3:
    c.check(menus[0][:6] == ["Bump", "Gloss", "Specular", "Transparency", "-", "Cavity"],
            "Add New starts with group 0, then group 1: %s" % menus[0])
    c.check("Roughness" in menus[1] and "Roughness" not in menus[2], "Roughness leaves the channel list: %s" % menus[2])
    c.check(menus[2][0] == "None" and "Ambient Occlusion" in menus[2], "the list keeps None and the rest: %s" % menus[2])
cards = [ctl["name"][len("props/Output Maps/"):] for ctl in controls(panel, "Output Maps")]
# Each card's preview frame holds the export preview control, listed before the settings.
c.check(cards[:1] == ["_albedo/ctrl"], "a card's preview control: %s" % cards[:1])
cards = [name for name in cards if not name.endswith("/ctrl")]
c.check(cards[:9] == ["_albedo/Suffix", "_albedo/Suffix.box", "_albedo/export", "_albedo/remove", "_albedo/Type:",
                      "_albedo/format", "_albedo/bitdepth", "_albedo/RGB", "_albedo/RGB.box"],
        "a card's controls: %s" % cards[:9])
normal_depth = [ctl for ctl in controls(panel, "Output Maps") if ctl["name"].endswith("_normal/bitdepth")]
c.check(normal_depth and normal_depth[0]["enabled"] is False, "the TGA normal map's bit depth is fixed: %s" % normal_depth)

# The cards drawn: a slot's plate in the theme's #4d4d4d, the gap beside it the drawer's own.
with tempfile.TemporaryDirectory() as folder:
    import json
    import subprocess
    from PIL import Image
    script = os.path.join(folder, "snap.kvs")
    with open(script, "w") as f:
        f.write("\n".join(["main 900 2400", "scene new", "scenecmd add PNTO P", "add objpanel props P", "pass"] +
                          ['open "props/%s" 0' % d for d in ("Linked Materials", "Input Maps", "Project Settings",
                                                             "Export Settings", "Project Maps")] +
                          ["pass", 'print quad "props/Output Maps/_mixmap/Red"',
                           'print quad "props/Output Maps/_mixmap/Red.box"', "snapshot props cards.png"]) + "\n")
    run = subprocess.run([sys.argv[1], "gui", "run", script, "--out", folder], capture_output=True, text=True, timeout=280)
    quads = [json.loads(line[5:]) for line in run.stdout.splitlines() if line.startswith("quad=")]
    c.check(run.returncode == 0 and len(quads) == 2, "the card snapshot: %s" % run.stderr[-300:])
    if len(quads) == 2:
        image = Image.open(os.path.join(folder, "cards.png")).convert("RGB")
        height = image.size[1]
        name, slot_list = quads
        middle = (name[1] + name[3]) // 2

        def pixel(x):
            return image.getpixel((int(x), height - 1 - int(middle)))
        plate, gap = pixel(name[0] - 3), pixel(slot_list[0] - 2)
        c.check(all(abs(v - 77) <= 2 for v in plate), "the slot's plate is #4d4d4d: %s" % (plate,))
        c.check(all(abs(v - 77) > 10 for v in gap), "the gap before the list is not: %s" % (gap,))

sys.exit(c.finish())
