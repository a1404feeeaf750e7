#!/usr/bin/python3
"""The material previewer and the Materials window through kvtool: swatch renders read back with
Pillow and numpy; the palette's names, groups, imports, exports, clipboard payloads (with a
hand-made group payload claiming 2^31 materials), commands, template file, apply with undo,
one swatch render per edit, undo and redo of a texture project's material, and its sync with
the resource cache, through kvtool gui run on the editor's real window.

Usage: kvtool_materials_check.py KVTOOL"""
import json
import os
import stat
import struct
import subprocess
import sys

import numpy
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, by_key, run_cache_folder, unprivileged_prefix  # noqa: E402
import storedblocks  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
RUN = CheckRun("kvmaterials")
DATA = os.path.join(RUN.tmp, "data")
ENV = dict(os.environ, HOME=RUN.tmp, XDG_CONFIG_HOME=os.path.join(RUN.tmp, "config"), XDG_DATA_HOME=DATA,
           XDG_CACHE_HOME=run_cache_folder())
TEMPLATE = os.path.join(DATA, "Pellivar Kelvane 4", "Template.qxmat")


def material(albedo):
    return ("@Sub SRSurface = SRSurfaceNormalMap\n@End\n\n@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\n@End\n\n"
            "@Sub SRAlbedo = SRAlbedoMap\nColor = %g %g %g\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
            "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n\n"
            "@Sub SRReflection = SRReflectionGGX\n@End\n\n@Sub SRMerge = SRMerge\n@End\n" % albedo)


def kvtool(*args, env=ENV):
    return subprocess.run([KVTOOL] + list(args), capture_output=True, text=True, timeout=300, env=env)


def picture(path):
    return numpy.asarray(Image.open(path).convert("RGB")).astype(float)


# 1. The previewer.
red = RUN.write("red.qxmat", material((1, 0, 0)))
shots = []
for name in ("red1.png", "red2.png"):
    out = os.path.join(RUN.tmp, name)
    r = kvtool("mat", "preview", red, "--size", "128", "-o", out)
    RUN.check(r.returncode == 0 and r.stdout.splitlines()[-2:] == ["wrote %s 128x128" % out, "preview=1"],
              "mat preview: %r %r" % (r.stdout, r.stderr[-400:]))
    shots.append(out)
if all(os.path.exists(s) for s in shots):
    a = picture(shots[0])
    RUN.check(a.shape == (128, 128, 3), "swatch size %r" % (a.shape,))
    # The ball's own pixels (those unlike the corner's background), by their median: the white
    # highlight of the preview's lights is no part of the material's colour.
    ball = numpy.median(a[numpy.abs(a - a[0, 0]).sum(axis=2) > 30], axis=0)
    RUN.check(ball[0] > 3 * ball[1] and ball[0] > 3 * ball[2], "a red material is red-dominant: %r" % ball)
    RUN.check(a.std() > 10, "the swatch is not blank: std %g" % a.std())
    RUN.check(open(shots[0], "rb").read() == open(shots[1], "rb").read(), "two renders are identical")
surface = kvtool("surface", "run", "color:2:0.2,0.6,0.4", "--json", os.path.join(RUN.tmp, "flat.json"))
RUN.check(surface.returncode == 0, "surface json: %s" % surface.stderr[-300:])
channel = os.path.join(RUN.tmp, "channel.png")
r = kvtool("mat", "preview", os.path.join(RUN.tmp, "flat.json"), "--size", "32", "--channel", "2", "-o", channel)
RUN.check(r.returncode == 0, "channel preview: %s" % r.stderr[-300:])
if r.returncode == 0:
    diff = numpy.abs(picture(channel) - numpy.array([0.2, 0.6, 0.4]) * 255).max()
    RUN.check(diff <= 2, "the flat albedo channel shows its colour within 2/255: %g" % diff)
for args, what in [(["--size", "0", "-o", channel], "size 0"), (["--size", "8"], "no output"),
                   (["--size", "8", "-o", channel, "--channel", "24"], "channel 24")]:
    r = kvtool("mat", "preview", red, *args)
    RUN.check(r.returncode == 1 and r.stderr.strip(), "%s is refused with a message: %r" % (what, r.stderr))
# A texture named relative to the material file is found beside the file, wherever kvtool runs.
beside = os.path.join(RUN.tmp, "beside")
os.makedirs(beside, exist_ok=True)
Image.new("RGB", (4, 4), (200, 10, 10)).save(os.path.join(beside, "wood.png"))
planks = RUN.write("beside/Planks.qxmat", "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"wood.png\" srgb 1 @EndTex\n"
                   "Color = 1 1 1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
r = kvtool("mat", "preview", planks, "--size", "32", "-o", channel)
a = picture(channel) if r.returncode == 0 else None
ball = numpy.median(a[numpy.abs(a - a[0, 0]).sum(axis=2) > 30], axis=0) if a is not None else None
RUN.check(ball is not None and ball[0] > 3 * ball[1] and ball[0] > 3 * ball[2] and "not found" not in r.stderr,
          "the material's texture is read beside its file: %s %s" % (ball, r.stderr[-200:]))
garbage = RUN.write("garbage.qxmat", "@Sub SRAlbedo = \x01\x02\n")
r = kvtool("mat", "preview", garbage, "--size", "8", "-o", channel)
RUN.check(r.returncode == 1 and "is no material" in r.stderr, "a broken material file: %r" % r.stderr[-200:])


def gui(name, body, env=ENV):
    pairs = RUN.gui_script(KVTOOL, name, "main 900 700\nshow scene\nshow material\npass 2\n" + body, out=RUN.tmp,
                           env=env)
    return by_key(pairs)


def gui_lines(name, body):
    """The script's standard output lines (for commands that print bare values)."""
    r = subprocess.run([KVTOOL, "gui", "run", RUN.write(name + ".kvs", "main 900 700\nshow scene\nshow material\n"
                                                         "pass 2\n" + body), "--out", RUN.tmp],
                       capture_output=True, text=True, timeout=300, env=ENV)
    RUN.check(r.returncode == 0 and r.stdout.rstrip().endswith("script ok"), "%s: %s" % (name, r.stderr[-300:]))
    return r.stdout.splitlines()


def matcmd(result):
    return [v for v in result.get("matcmd", [])]


# 2. New materials and groups.
p = gui("new", "matcache NewMat01\nmatcache NewMat03\npass 10\nmatcmd New\nprint palette\n"
        "matcache Stone\npass 10\nmatcmd New Group\nmatcmd New Group\npalette select Stone\nmatcmd New Group\n"
        "print palette\nmatcmd New\nprint palette\n")
palettes = p.get("palette", [])
if len(palettes) == 3:
    RUN.check(palettes[0]["selected"] == "NewMat02" and "NewMat02" in palettes[0]["ungrouped"],
              "New makes NewMat02: %r" % palettes[0])
    groups = {g["name"]: g for g in palettes[1]["groups"]}
    RUN.check(list(groups) == ["MatGroup 1", "MatGroup 2", "MatGroup 3"], "group names: %r" % list(groups))
    RUN.check(groups.get("MatGroup 3", {}).get("materials") == ["Stone"] and palettes[1]["selected"] == "Stone",
              "the selected material moves into the new group and stays selected: %r" % palettes[1])
    last = {g["name"]: g for g in palettes[2]["groups"]}
    RUN.check("NewMat04" in last.get("MatGroup 3", {}).get("materials", []) and last["MatGroup 3"]["expanded"],
              "a material made while a group is selected lands in it: %r" % palettes[2])
else:
    RUN.check(False, "three palette prints: %r" % palettes)

# 3. Import and export.
brick = RUN.write("Brick.qxmat", material((0.6, 0.3, 0.2)))
mtl = RUN.write("lib.mtl", "newmtl Red\nKd 1 0 0\nnewmtl Green\nKd 0 1 0\nnewmtl Blue\nKd 0 0 1\n")
p = gui("import", "matcmd Import %s\nmatcmd Import %s\nmatcmd Import %s\nprint palette\n"
        "palette select Brick\nmatcmd New Group\nmatcmd Group... None\npalette group MatGroup 1\ncommit\n"
        "matcmd Import %s\nprint palette\nprint pending\n" % (brick, brick, brick, mtl))
palettes = p.get("palette", [])
RUN.check(matcmd(p)[:3] == ["Import ok=1"] * 3, "three imports: %r" % matcmd(p))
if len(palettes) == 2:
    RUN.check([n for n in palettes[0]["ungrouped"] if n.startswith("Brick")] == ["Brick", "Brick2", "Brick3"],
              "Brick three times: %r" % palettes[0]["ungrouped"])
    group = palettes[1]["groups"][0] if palettes[1]["groups"] else {}
    RUN.check(group.get("materials") == ["Blue", "Green", "Red"] and palettes[1]["selected"] == "Red",
              "the library lands in the selected group, its first material selected: %r" % palettes[1])
RUN.check(p.get("pending", [None])[-1] == "null", "a library import names no undo step: %r" % p.get("pending"))

# A named pipe with a material file's name (no writer on it) is refused at once for every kind,
# and the palette imports the next file: the read waited for a writer, holding the program.
pipes = []
for name in ("pipe.qxmat", "pipe.mtl", "pipe.vmt"):
    pipes.append(os.path.join(RUN.tmp, name))
    os.mkfifo(pipes[-1])
try:
    r = subprocess.run([KVTOOL, "gui", "run", RUN.write("pipes.kvs", "main 900 700\nshow material\npass 2\n" + "".join(
        "matcmd Import %s\n" % path for path in pipes + [brick]) + "print palette\n"), "--out", RUN.tmp],
        capture_output=True, text=True, timeout=60, env=ENV)
    lines = r.stdout.splitlines()
    RUN.check([line for line in lines if line.startswith("matcmd=")] == ["matcmd=Import ok=0"] * 3 +
              ["matcmd=Import ok=1"] and any('"Brick"' in line for line in lines if line.startswith("palette=")),
              "pipes are refused, the next file imports: %r %r" % (lines[-6:], r.stderr[-300:]))
except subprocess.TimeoutExpired:
    RUN.check(False, "importing a named pipe hangs")

# Export: a folder the running user may not write (the check runs kvtool as nobody when it is
# root, since root writes anywhere), with an older file in it.
locked = os.path.join(RUN.tmp, "locked")
os.makedirs(locked)
older = os.path.join(locked, "old.qxmat")
with open(older, "w") as f:
    f.write("older bytes\n")
os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)
body = "matcmd Import %s\npalette select Brick\nmatcmd Export %s\nmatcmd Export %s\n" % (
    brick, older, os.path.join(RUN.tmp, "out", "fine.qxmat"))
os.makedirs(os.path.join(RUN.tmp, "out"))
# The unprivileged user cannot reach the test run's cache folder: its run keeps one in the scratch folder.
env = dict(ENV, XDG_CACHE_HOME=os.path.join(RUN.tmp, "cache"))
args = [KVTOOL, "gui", "run", RUN.write("export.kvs", "main 900 700\nshow material\npass 2\n" + body), "--out",
        os.path.join(RUN.tmp, "out")]
as_user = unprivileged_prefix(KVTOOL)
if as_user:
    for folder in (RUN.tmp, os.path.join(RUN.tmp, "out")):
        os.chmod(folder, 0o777)
if as_user is None:
    print("skipped: the read-only export needs a non-root user, or setpriv and a kvtool that user can run")
else:
    r = subprocess.run(as_user + args, capture_output=True, text=True, timeout=300, env=env)
    RUN.check("matcmd=Export ok=0" in r.stdout.splitlines(), "export to a read-only folder: ok=0: %r" % r.stdout)
    RUN.check("cannot write material file to " + older in r.stderr, "the error line: %r" % r.stderr[-500:])
    RUN.check(open(older).read() == "older bytes\n", "the older file keeps its bytes")
    RUN.check(r.stdout.splitlines()[-2:-1] == ["matcmd=Export ok=1"], "a writable target: %r" % r.stdout)
os.chmod(locked, 0o755)

# 4. The clipboard.
metals = "".join("matcache %s\n" % n for n in ("Iron", "Gold", "Tin"))
p = gui("clipboard", "matcmd Import %s\npalette select Brick\nmatcmd Copy\nprint clipboard\nmatcmd Paste\n"
        "print palette\n%spass 10\npalette select Iron\nmatcmd New Group\npalette group MatGroup 1\n"
        "matcmd Rename Metals\n"
        "palette select Gold\nmatcmd Group... Metals\npalette select Tin\nmatcmd Group... Metals\n"
        "palette group Metals\nmatcmd Copy Group\ncommit\nmatcmd Paste\nprint pending\nprint palette\n" % (brick, metals))
boards = p.get("clipboard", [])
RUN.check(bool(boards) and "Material" in boards[0].get("types", []), "Copy lists a Material payload: %r" % boards)
palettes = p.get("palette", [])
if len(palettes) == 2:
    pasted = [n for n in palettes[0]["ungrouped"] if n.startswith("Brick") and n != "Brick"]
    RUN.check(len(pasted) == 1 and not palettes[0]["groups"], "a pasted Brick has a unique name: %r" % palettes[0])
    groups = {g["name"]: g for g in palettes[1]["groups"]}
    RUN.check(sorted(groups) == ["Metals", "Metals 1"] and len(groups["Metals 1"]["materials"]) == 3,
              "the pasted group holds three new materials: %r" % palettes[1]["groups"])
RUN.check(p.get("pending", [None])[-1] == "Paste Material Group", "one Paste Material Group: %r" % p.get("pending"))
# A hand-made group payload whose count is 2^31 (and one whose text length runs past the end).
hostile = [storedblocks.block("Meta", [("grpname", storedblocks.text("Evil")), ("count", struct.pack("<I", 2 ** 31))]),
           storedblocks.block("Meta", [("grpname", storedblocks.text("Evil")), ("count", struct.pack("<i", 1))]) +
           storedblocks.block("Mat", [("str", struct.pack("<I", 10 ** 6) + b"@Sub"), ("name", storedblocks.text("x"))])]
for i, payload in enumerate(hostile):
    p = gui("hostile%d" % i, "clipboard Material-Group %s\nmatcmd Paste\nprint palette\n" % payload.hex())
    RUN.check(matcmd(p) == ["Paste ok=0"], "a hostile group payload is refused: %r" % matcmd(p))
    RUN.check(p.get("palette") and not p["palette"][0]["groups"] and p["palette"][0]["ungrouped"] == ["Default"],
              "nothing is added: %r" % p.get("palette"))
# A slot's "Paste ... Data" row in the material's panel is the palette's slot paste: that slot alone
# changes, and the step is named for it.
bumpy = RUN.write("bumpy.qxmat", material((1, 0, 0)).replace("SRSurfaceNormalMap", "SRSurfaceParallaxMap"))
pasted = os.path.join(RUN.tmp, "pasted.qxmat")
p = gui("slotpaste", "matcache Bumpy %s\nmatcache Plain\npass 10\npalette select Bumpy\nmatcmd Copy\n"
        "palette select Plain\npass 2\nmove text:Surface: 0 44\nclick right\npass 2\nprint menurows\n"
        "move \"menu:Paste Surface Data\"\nclick\npass 3\nprint pending\nmatcmd Export %s\n" % (bumpy, pasted))
RUN.check(p.get("menurows", [[]])[0] == ["Copy Surface Data", "Paste Surface Data"], "the Surface row's menu: %r" %
          p.get("menurows"))
RUN.check(p.get("pending") == ["Paste Surface Settings"], "the slot paste's step: %r" % p.get("pending"))
text = open(pasted).read() if os.path.exists(pasted) else ""
RUN.check("SRSurfaceParallaxMap" in text and "Color = 1 1 1" in text,
          "only the surface slot is pasted: %r" % text[:400])

# 5. Commands.
p = gui("commands", "matcache A\nmatcache B\nmatcache C\npass 10\npalette select B\nmatcmd Delete\nprint palette\n"
        "palette select A\nmatcmd Delete\nprint palette\nmatcmd Import %s\nmatcache \"Brick (1)\"\npass 10\n"
        "palette select Brick\nmatcmd Duplicate\nmatcmd New Group\npalette group MatGroup 1\nmatcmd Ungroup\n"
        "print palette\n" % brick)
palettes = p.get("palette", [])
if len(palettes) == 3:
    RUN.check(palettes[0]["selected"] == "A" and "B" not in palettes[0]["ungrouped"],
              "deleting B selects the entry before it: %r" % palettes[0])
    RUN.check(palettes[1]["selected"] == "C", "deleting the first selects the one after it: %r" % palettes[1])
    RUN.check("Brick (2)" in palettes[2]["ungrouped"] and "Brick" in palettes[2]["ungrouped"] and
              not palettes[2]["groups"], "Duplicate gives Brick (2); Ungroup keeps the materials: %r" % palettes[2])
# Deleting a group with its materials asks first: no queued answer and No keep it, Yes deletes.
p = gui("groupdelete", "matcache Lead\npass 10\npalette select Lead\nmatcmd New Group\npalette group MatGroup 1\n"
        "matcmd Delete\nanswer no\nmatcmd Delete\nanswer yes\nmatcmd Delete\nprint palette\n")
RUN.check(matcmd(p) == ["New Group ok=1", "Delete ok=0", "Delete ok=0", "Delete ok=1"], "group delete: %r" % matcmd(p))
RUN.check(p.get("palette", [{}])[0].get("ungrouped") == ["Default"] and not p["palette"][0]["groups"],
          "the group and its material are gone after Yes: %r" % p.get("palette"))
# A surface whose reference material goes with its group lets it go, as it does when the material
# is deleted alone.
p = gui("groupdeleteref", "matcache Lead\npass 10\nwindow w1 pref 320 620\nshow w1\npanel w1\nadd surfaceeditor S1\n"
        "pass 3\ndragdrop material Lead S1\ncommit\nprint surfaceeditor S1\npalette select Lead\nmatcmd New Group\n"
        "commit\npalette group \"MatGroup 1\"\nanswer yes\nmatcmd Delete\ncommit\npass 5\nprint surfaceeditor S1\n")
refs = [e.get("reference") for e in p.get("surfaceeditor", [])]
RUN.check(refs == ["Lead", "(None)"], "the deleted group's material leaves the surface: %r" % refs)
p = gui("unused", "scenecmd mesh Quad %s\nmatcache Spare\npass 10\nscenecmd set Scene/Quad/first material first\n"
        "matcmd Clear Unused\nprint palette\n" % RUN.write("two.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                                       "usemtl first\nf 1 2 3\nusemtl second\nf 2 4 3\n"))
names = p.get("palette", [{}])[0].get("ungrouped", [])
RUN.check("Spare" not in names and "first" in names, "Clear Unused: %r" % names)
# A material that only a texture project's fill layer uses is in use: Clear Unused keeps it (it
# was deleted, and the layer lost its material).
p = gui("unusedfill", "matcache Spare\nmatcache Rust\npass 10\nscenecmd add PNTO P\nscenecmd layers P layer A\n"
        "scenecmd layers P effect A FILL\nscenecmd project P smart fill-material A Rust\n"
        "matcmd Clear Unused\nprint palette\nscenecmd project P smart materials\n")
names = p.get("palette", [{}])[0].get("ungrouped", [])
RUN.check("Rust" in names and "Spare" not in names, "Clear Unused keeps the fill layer's material: %r" % names)
# The default material, which sub-meshes fall back to, is not deleted: the toolbar's delete
# button (the fifth) and the swatch menu's "Delete" are dimmed on it, and the command records no
# step and leaves it selected (deleting it brought it straight back with the template's settings).
p = gui("deletedefault", "scenecmd mesh Tri %s\npass 10\npalette select Default\npass 2\nprint controls material\n"
        "move material.palette -97 6\nclick right\npass 2\nprint menus\nkey Escape\npass\nmatcmd Delete\n"
        "print pending\nprint palette\n" % RUN.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"))
buttons = [c["enabled"] for c in p.get("controls", [[]])[0] if c["type"] == "BUTN"]
menus = p.get("menus", [[]])[0]
RUN.check(buttons[:6] == [True] * 4 + [False, True] and menus and "Delete" in menus[0]["disabled"],
          "Delete dimmed on the default material: %r %r" % (buttons, menus))
RUN.check(matcmd(p) == ["Delete ok=0"] and p.get("pending") in ([None], ["null"]) and
          p.get("palette", [{}])[0].get("selected") == "Default",
          "the default material stays: %r %r %r" % (matcmd(p), p.get("pending"), p.get("palette")))

# Presets: the toolbar's menu lists data/mat; a preset loaded twice is "Gold 1" and "Gold 2",
# its "Flip Y" following a left-handed default tangent space.
gold = os.path.join(RUN.tmp, "gold.qxmat")
pick = "click material.materialpresets\npass 2\nmove \"menu:Gold\"\nclick\npass 2\n"
p = gui("presets", "pref defaultTangentHandedness 1\nclick material.materialpresets\npass 2\nprint menurows\n"
        "key Escape\npass\n" + pick + pick + "print palette\nmatcmd Export %s\n" % gold)
rows = p.get("menurows", [[]])[0]
RUN.check("Gold" in rows and rows == sorted(rows), "the preset menu lists data/mat in order: %r" % rows)
names = p.get("palette", [{}])[0].get("ungrouped", [])
RUN.check("Gold 1" in names and "Gold 2" in names, "a preset twice: %r" % names)
RUN.check(os.path.exists(gold) and "Flip Y = 1" in open(gold).read(), "left-handed presets flip Y")

# 6. The template.
p = gui("template", "matcmd Import %s\npalette select Brick\nanswer ok\nmatcmd Set as Template\n" % brick)
RUN.check(matcmd(p)[-1:] == ["Set as Template ok=1"], "Set as Template: %r" % matcmd(p))
RUN.check(os.path.exists(TEMPLATE) and "Color = 0.6 0.3 0.2" in open(TEMPLATE).read(),
          "the template file holds the selected material's text")
p = gui("cleartemplate", "answer ok\nmatcmd Clear Template\nmatcmd New\nmatcmd Export %s\n" %
        os.path.join(RUN.tmp, "new.qxmat"))
RUN.check(not os.path.exists(TEMPLATE), "Clear Template deletes the file")
RUN.check(os.path.exists(os.path.join(RUN.tmp, "new.qxmat")) and "0.6 0.3 0.2" not in
          open(os.path.join(RUN.tmp, "new.qxmat")).read(), "New uses the default text again")

# 7. Apply with undo.
lines = gui_lines("apply", "scenecmd mesh Quad %s\nscenecmd set Scene/Quad/second locked 1\nmatcache Paint\n"
                  "pass 10\npalette select Paint\nselect Scene/Quad\ncommit\nmatcmd Apply to Selected\n"
                  "print pending\nscenecmd get Scene/Quad/first material\nscenecmd get Scene/Quad/second material\n"
                  "commit\nprint palette\nundo\nscenecmd get Scene/Quad/first material\nprint palette\n"
                  % os.path.join(RUN.tmp, "two.obj"))
at = lines.index("matcmd=Apply to Selected ok=1") if "matcmd=Apply to Selected ok=1" in lines else -1
RUN.check(at >= 0 and lines[at + 1:at + 5] == ["pending=Apply Material", "Paint", "second", "pushed=1"],
          "the unlocked sub-mesh takes the material, the locked one keeps its own, one Apply Material step: %r"
          % lines[at:at + 5])
undone = [line for line in lines if line.startswith("current=")]
RUN.check(len(undone) == 1 and "first" in lines[lines.index(undone[0]) + 1:lines.index(undone[0]) + 2],
          "undo gives the sub-mesh its material back: %r" % lines[-4:])
RUN.check(lines[-2:-1] and '"selected": "Paint"' in lines[-2], "the selection is kept by name over the undo: %r"
          % lines[-2:])

# Renaming through the real window: two clicks on a swatch's label open the box over it, typed
# text and Return rename the material under "Rename Material". The palette is 278 wide (three
# columns); the second swatch's label centre lies 4 left of and 6 above the palette's centre.
p = gui("rename", "matcache Stone\npass 10\nmove material.palette -5 6\nclick\npass 2\nclick\npass 2\n"
        "type Granite\nkey Return\npass 2\nprint palette\nprint pending\n")
RUN.check(p.get("palette", [{}])[0].get("selected") == "Granite" and p.get("pending") == ["Rename Material"],
          "a rename through the window's label: %r %r" % (p.get("palette"), p.get("pending")))
# Blanks typed over the name are refused as an empty name is: the material keeps its name and
# no step is named.
p = gui("rename-blank", "matcache Stone\npass 10\nmove material.palette -5 6\nclick\npass 2\nclick\npass 2\n"
        "type \"   \"\nkey Return\npass 2\nprint palette\nprint pending\n")
RUN.check(p.get("palette", [{}])[0].get("ungrouped") == ["Default", "Stone"] and p.get("pending") == ["null"],
          "a rename to blanks keeps the name: %r %r" % (p.get("palette"), p.get("pending")))

# A press on a group's collapse icon folds the block and then opens it again: the flag is saved
# with the scene, so each toggle is one history step, named (an unnamed action before). The
# header lies 2 below the palette's centre when one row of swatches stands above it.
p = gui("collapse", "show history\nmatcache Stone\nmatcache Iron\npass 10\npalette select Iron\nmatcmd New Group\n"
        "commit\nmove material.palette -134 -2\nclick\npass 2\ncommit\nprint palette\nclick\npass 2\ncommit\n"
        "print palette\nprint history\n")
RUN.check([g["expanded"] for shown in p.get("palette", []) for g in shown["groups"]] == [False, True] and
          [row["label"] for row in p.get("history", [{}])[0].get("rows", [])][-2:] ==
          ["Collapse Material Group", "Expand Material Group"],
          "collapse and expand are named steps: %r %r" % (p.get("palette"), p.get("history")))

# The cursor leaving the palette leaves no group header hovered: the window after it is the
# one before the cursor came.
p = gui("hoverleave", "matcache Stone\nmatcache Iron\npass 10\npalette select Iron\nmatcmd New Group\n"
        "palette select Stone\nmove 600 600\npass 3\nsnapshot material hover0.png\nmove material.palette -100 -2\n"
        "pass 3\nsnapshot material hover1.png\nmove 600 600\npass 3\nsnapshot material hover2.png\n")
shots = [os.path.join(RUN.tmp, "hover%d.png" % i) for i in range(3)]
if all(os.path.exists(shot) for shot in shots):
    never, over, left = (picture(shot) for shot in shots)
    RUN.check(not numpy.array_equal(never, over), "a hovered group header is drawn apart")
    RUN.check(numpy.array_equal(never, left), "no header stays hovered after the cursor left the palette")
else:
    RUN.check(False, "hover snapshots: %r" % p)

# A texture project keeps its linked materials by name: a material renamed by a plugin stays
# linked, as one renamed in the palette does, and the saved scene's project names it.
linked = {}
for how, step in (("palette", "palette select Red\nmatcmd Rename Lacquer\n"),
                  ("plugin", "plugin %s\n" % RUN.write("rename.py", 'import orvo\norvo.findMaterial("Red").name = "Lacquer"\n'))):
    saved = os.path.join(RUN.tmp, "linked-%s.qxscene" % how)
    gui("linked" + how, "scene %s\npass 5\n%spass 5\nscenecmd save %s\n" % (RUN.write("linked.txt", (
        "mesh M %s\nadd PNTO P\nproject P size 32 32\nproject P link Red\n" % RUN.write(
            "red.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl Red\nf 1/1 2/2 3/3\n"))), step, saved))
    r = kvtool("layers", "project", saved)
    linked[how] = [line.split('materials="')[1].split('"')[0] for line in r.stdout.splitlines() if 'materials="' in line]
RUN.check(linked == {"palette": ["Lacquer"], "plugin": ["Lacquer"]}, "a renamed material stays linked: %r" % linked)

# A plugin's destroy() deletes as the palette does: one "Delete Material" step, the sub-mesh
# takes the default material, the project lets go of the link, and undo brings all of it back.
steps = {}
for how, step in (("palette", "palette select Red\nmatcmd Delete\n"),
                  ("plugin", "plugin %s\n" % RUN.write("destroy.py", 'import orvo\norvo.findMaterial("Red").destroy()\n'))):
    saved = [os.path.join(RUN.tmp, "destroyed-%s-%d.qxscene" % (how, i)) for i in (0, 1)]
    lines = gui_lines("destroy" + how, "scene %s\npass 5\ncommit\n%spass 5\nprint pending\n"
                      "scenecmd get Scene/M/Red material\nscenecmd save %s\ncommit\nundo\npass 5\n"
                      "scenecmd get Scene/M/Red material\nscenecmd save %s\n" % (RUN.write("linked.txt", (
                          "mesh M %s\nadd PNTO P\nproject P size 32 32\nproject P link Red\n" % os.path.join(
                              RUN.tmp, "red.obj"))), step, saved[0], saved[1]))
    links = []
    for path in saved:
        r = kvtool("layers", "project", path)
        links += [line.split('materials="')[1].split('"')[0] for line in r.stdout.splitlines() if 'materials="' in line]
    pending = [line for line in lines if line.startswith("pending=")]
    steps[how] = [pending, [line for line in lines if line in ("Default", "Red")], links]
want = [["pending=Delete Material (Red)"], ["Default", "Red"], ["", "Red"]]
RUN.check(steps == {"palette": want, "plugin": want}, "a deleted material, then undone: %r" % steps)

# A texture file changed on disk is reloaded when the program regains focus: the swatches of the
# materials that show it are drawn again (a plugin stands in for the image editor that saved it).
Image.new("RGB", (64, 64), (0, 220, 0)).save(os.path.join(RUN.tmp, "swatch.png"))
Image.new("RGB", (64, 64), (220, 0, 0)).save(os.path.join(RUN.tmp, "swatchred.png"))
textured = RUN.write("Textured.qxmat", material((1, 1, 1)).replace(
    "Color = 1 1 1", 'Albedo Map = @Tex file "swatch.png" srgb 1 @EndTex\nColor = 1 1 1'))
swap = RUN.write("swap.py", "import os, shutil, time\nshutil.copyfile(%r, %r)\nt = time.time() + 100\nos.utime(%r, (t, t))\n"
                 % (os.path.join(RUN.tmp, "swatchred.png"), os.path.join(RUN.tmp, "swatch.png"),
                    os.path.join(RUN.tmp, "swatch.png")))
gui("reload", "pref autoTextureReload 1\nmatcmd Import %s\npass 10\nsnapshot material swatch-before.png\nplugin %s\n"
    "focus material\npass 3\nfocus main\npass 5\nsnapshot material swatch-after.png\n" % (textured, swap))
shown = {}
for when in ("before", "after"):
    path = os.path.join(RUN.tmp, "swatch-%s.png" % when)
    if os.path.exists(path):
        a = picture(path)
        shown[when] = (int(((a[:, :, 1] > 150) & (a[:, :, 0] < 60)).sum()), int(((a[:, :, 0] > 150) & (a[:, :, 1] < 60)).sum()))
RUN.check(len(shown) == 2 and shown["before"][0] > 200 and shown["before"][1] < 20 and shown["after"][1] > 200 and
          shown["after"][0] < 20, "the swatch shows the reloaded texture: (green, red) pixels %r" % shown)

# A plugin's import under a name another material holds makes a new material beside it (Stone2,
# Stone3): the material file is read, not the held Stone handed back, and a Valve file does not
# push Stone out of the palette.
script = RUN.write("takenname.py", "import orvo\nfor path in (%r, %r):\n    m = orvo.importMaterial(path, 'Stone')\n"
                   "    print('IMPORTED', m.name, m.albedo.getField('Color'))\n"
                   % (brick, RUN.write("Stone.vmt", '"VertexLitGeneric"\n{\n}\n')))
p = gui("takenname", "matcache Stone\npass 10\nplugin %s\npass 10\nprint logged\nprint palette\n" % script)
said = " ".join(str(x) for x in p.get("logged", [[]])[0])
RUN.check("IMPORTED   Stone2   [0.6" in said and "IMPORTED   Stone3" in said and
          {"Stone", "Stone2", "Stone3"} <= set(p.get("palette", [{}])[0].get("ungrouped", [])),
          "imports under a taken name: %r %r" % (said[-300:], p.get("palette")))

# Texture files dropped on a swatch fill the texture fields its material leaves empty: Stone's
# albedo map stays, the dropped set's normal map goes into its empty normal field, in a step named
# "Modify Material" as the panel's edits are (it was an unnamed action). (The drop lands
# on the palette's centre, the second swatch's label.)
Image.new("RGB", (8, 8), (220, 0, 0)).save(os.path.join(RUN.tmp, "red_albedo.png"))
Image.new("RGB", (8, 8), (128, 128, 255)).save(os.path.join(RUN.tmp, "red_normal.png"))
stone = RUN.write("Stone.qxmat", material((1, 1, 1)).replace(
    "Color = 1 1 1", 'Albedo Map = @Tex file "swatch.png" srgb 1 @EndTex\nColor = 1 1 1'))
dropped = os.path.join(RUN.tmp, "dropped.qxmat")
with open(os.path.join(RUN.tmp, "bad_albedo.png"), "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + b"not a picture" * 8)
p = gui("texdrop", "matcmd Import %s\npass 5\ncommit\ndragdrop files %s material.palette\nprint pending\ncommit\n"
        "palette select Stone\nmatcmd Export %s\n" % (stone, os.path.join(RUN.tmp, "red_albedo.png"), dropped) +
        "dragdrop files %s material.palette\nprint pending\ncommit\nprint logged\n" % os.path.join(RUN.tmp, "bad_albedo.png"))
maps = [line.strip() for line in open(dropped).read().splitlines() if "Map = @Tex" in line] if os.path.exists(dropped) else []
RUN.check(p.get("drop", [])[:1] == ["true"] and len(maps) == 2 and '"swatch.png"' in maps[1] and '"red_normal.png"' in maps[0],
          "a texture drop on a swatch fills only its empty fields: %r %r" % (p.get("drop"), maps))
RUN.check(p.get("pending", [])[:1] == ["Modify Material"], "the drop's step is named: %r" % p.get("pending"))
# A damaged texture (and no sibling of it) fills nothing: no step is named for it, and the log says
# why the drop did nothing.
said = p.get("logged", [[]])[-1]
RUN.check(p.get("pending", [])[1:] == ["null"] and
          "texture set: %s fills no empty texture field of material Stone" % os.path.join(RUN.tmp, "bad_albedo.png") in said,
          "a damaged texture dropped on a swatch: %r %r" % (p.get("pending"), [x for x in said if "texture set" in x]))

# A material dragged from the Library (its path starts with the library folder's macro) is
# imported by the palette it is dropped on.
libuser = os.path.join(RUN.tmp, "libuser")
os.makedirs(os.path.join(libuser, "Materials", "Shelf", "contents"), exist_ok=True)
with open(os.path.join(libuser, "Materials", "Shelf", "info.json"), "w") as f:
    f.write('{"_info": {"name": "Shelf", "type": "material", "contents": {"main": "contents"}}}')
with open(os.path.join(libuser, "Materials", "Shelf", "contents", "Shelf.qxmat"), "w") as f:
    f.write(material((0.2, 0.4, 0.6)))
p = gui("libdrop", "library folders %s %s server none\npass\n"
        "dragdrop library:2 %%ORVOUSERLIBRARY%%/Materials/Shelf/contents/Shelf.qxmat material.palette\n"
        "pass\nprint palette\n" % (os.path.join(RUN.tmp, "liblocal"), libuser))
shown = p.get("palette", [{}])[-1]
RUN.check("Shelf" in shown.get("ungrouped", []), "a library material dropped on the palette is imported: %r" % shown)
# A scene's material given by a library file under the folder's macro is read from the library.
bare, shelved = os.path.join(RUN.tmp, "bare.qxscene"), os.path.join(RUN.tmp, "shelved.qxscene")
kvtool("scene", "run", RUN.write("bare.txt", "new\nsave %s\n" % bare))
gui("libscene", "library folders %s %s server none\npass\n"
    "scene %s --material Default=%%ORVOUSERLIBRARY%%/Materials/Shelf/contents/Shelf.qxmat\nscene save %s\n"
    % (os.path.join(RUN.tmp, "liblocal"), libuser, bare, shelved))
RUN.check(os.path.exists(shelved) and b"Color = 0.2 0.4 0.6" in open(shelved, "rb").read(),
          "scene --material reads a library file named by its folder's macro")

# A texture project's linked material draws its swatch once for each change: an edit in its
# panel, the undo and the redo each render it one time, though the scene read back posts the
# material's change and the project relinks it on the pass after (both already drawn). The
# palette half of the window after the undo is the one before the edit again, after the redo
# the edited one.
painted = os.path.join(RUN.tmp, "painted.qxscene")
r = kvtool("paint", "stroke", RUN.write("quad.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\n"
                                       "vt 1 1\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"),
           "--size", "32x32", "--strokes", RUN.write("nostrokes.txt", ""), "--write", painted, "-o", RUN.tmp)
RUN.check(r.returncode == 0, "a painted scene: %s" % r.stderr[-300:])
p = gui("steps", "scene %s\npass 10\npalette select Default\npass 2\ncommit\nprint palette\nsnapshot material steps0.png\n"
        "add matpanel mp scene:Default\nclick mp/SRAlbedo/Color\nclick colorpicker.hex\ncombo Ctrl+A\ntype 336699\n"
        "key Return\npass\nclick colorpicker.ok\npass 5\ncommit\nprint palette\nsnapshot material steps1.png\n"
        "undo\npass 5\nprint palette\nsnapshot material steps2.png\nredo\npass 5\nprint palette\n"
        "snapshot material steps3.png\n" % painted)
renders = [shown.get("renders") for shown in p.get("palette", [])]
RUN.check(len(renders) == 4 and [b - a for a, b in zip(renders, renders[1:])] == [1, 1, 1],
          "one swatch render for the edit, the undo and the redo: renders %r" % renders)
shots = [os.path.join(RUN.tmp, "steps%d.png" % i) for i in range(4)]
if all(os.path.exists(shot) for shot in shots):
    halves = [picture(shot)[:picture(shot).shape[0] * 55 // 100] for shot in shots]
    RUN.check(numpy.abs(halves[0] - halves[1]).max() > 20, "the edit shows in the swatch")
    RUN.check(numpy.array_equal(halves[0], halves[2]) and numpy.array_equal(halves[1], halves[3]),
              "the swatch after the undo is the one before the edit, after the redo the edited one")

# 8. Sync and keys.
p = gui("sync", "pass 3\nmatcache Late\npass 10\nprint palette\n")
RUN.check("Late" in p.get("palette", [{}])[0].get("ungrouped", []), "a cached material shows within 10 passes")

# 10. "Create Texture Project" on the selected material, its panel shown: the link puts new
# subroutines into the material, and the panel is built again on them; it kept controls bound to
# the subroutines that went, and the next pass that drew them crashed the program.
lines = gui_lines("projectfrom", "palette select Default\npass 2\nmatcmd Create Texture Project\npass 3\n"
                  "snapshot main projectfrom.png\nsnapshot material projectfrom2.png\nprint pending\n")
RUN.check("matcmd=Create Texture Project ok=1" in lines and "pending=Create Texture Project From Material" in lines,
          "a texture project from the selected material, drawn: %r" % lines[-4:])

# 9. The swatch size slider: one drag takes every size in turn, although each step rebuilds the
# palette and lays the window out. The knob is pressed where it rests at the default size (2 of
# 0 to 3) and moved to the slider's left end, a third along, then to its right end.
lines = gui_lines("sizeframes", "print frames\nprint controls material\n")
frames = json.loads(next(line for line in lines if line.startswith("frames="))[len("frames="):])
controls = json.loads(next(line for line in lines if line.startswith("controls="))[len("controls="):])
frame = next(f for f in frames if "material" in f["windows"])
left, bottom, right, top = next(c for c in controls if c["type"] == "SLDR" and c["text"] == "- / +")["quad"]
knob = top - bottom


def screen(x, y):
    return "%d %d" % (round(frame["x"] + x), round(frame["y"] + frame["h"] - y))


y = (bottom + top) * 0.5
along = lambda t: left + knob * 0.5 + (right - left - knob) * t
steps = "".join("moves %s\n" % screen(along(t), y) for t in (0.55, 0.4, 0.25, 0.1, -0.1))
steps += "print palette\nmoves %s\nprint palette\n" % screen(along(0.4), y)
steps += "".join("moves %s\n" % screen(along(t), y) for t in (0.6, 0.8, 1.1)) + "print palette\nrelease\n"
p = gui("sizes", "print palette\nmoves %s\npress\n%s" % (screen(along(2.0 / 3.0), y), steps))
columns = [shown.get("columns") for shown in p.get("palette", [])]
# Columns by size: list mode (18) holds the most, then 50, 86 and 132.
RUN.check(len(columns) == 4 and columns[1] > columns[2] > columns[0] > columns[3],
          "one drag of the size slider takes list mode, 50, then 132 after 86: columns %r" % columns)

if RUN.failures:
    print("%d failure(s); scripts in %s" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("materials ok")
