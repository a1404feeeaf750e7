#!/usr/bin/env python3
"""The mesh, sub-mesh, shadow-catcher and external-reference panels through kvtool gui run: the
statistics against kvtool scene run's stats and the OBJ's own counts, the subdivision rows per
mode and their effect (against kvtool subdiv object), the catcher's enable rules, the
reference's switches and reload, and the values after a save read back by kvtool scene run."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, by_key  # noqa: E402

import numpy  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvmeshpanels")


def scene_run(name, body):
    """Runs a scene script; returns its output lines without the load line."""
    return [line for line in RUN.scene_script(KVTOOL, name, body).stdout.splitlines() if not line.startswith("read=")]


def gui_run(name, body):
    """Runs a harness script; returns the panel prints and the other keyed lines."""
    pairs = RUN.gui_script(KVTOOL, name, "main 800 900\n" + body, out=RUN.tmp, parse=("panel",))
    return by_key(pairs, ("panel", "saved"))


def controls(panel):
    return {c["name"]: c for c in panel["controls"]}


def texts(panel, drawer):
    """The texts of a drawer in panel order."""
    return [c["text"] for c in panel["controls"] if c["kind"] == "text" and c["name"].startswith(drawer + "/")]


def enter(box, text):
    return "click %s\ncombo Ctrl+A\ntype %s\nkey Return\npass\n" % (box, text)


def write_grid(path, n=40):
    """An n x n vertex grid in the xy plane, its lower rows of quads in "Red", the rest "Blue"."""
    lines = ["v %g %g 0" % (i / (n - 1), j / (n - 1)) for j in range(n) for i in range(n)]
    lines += ["vt %g %g" % (i / (n - 1), j / (n - 1)) for j in range(n) for i in range(n)]
    lines.append("vn 0 0 1")
    half = (n - 1) // 2
    for material, rows in (("Red", range(half)), ("Blue", range(half, n - 1))):
        lines.append("usemtl " + material)
        for j in rows:
            for i in range(n - 1):
                a, b, c, d = j * n + i + 1, j * n + i + 2, (j + 1) * n + i + 2, (j + 1) * n + i + 1
                lines.append("f %d/%d/1 %d/%d/1 %d/%d/1" % (a, a, b, b, c, c))
                lines.append("f %d/%d/1 %d/%d/1 %d/%d/1" % (a, a, c, c, d, d))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def obj_counts(path):
    """Vertex and triangle counts as numpy reads them from the OBJ (each face a triangle)."""
    rows = [line.split() for line in open(path) if line.strip()]
    vertices = numpy.array([[float(v) for v in r[1:4]] for r in rows if r[0] == "v"])
    faces = numpy.array([[int(p.split("/")[0]) for p in r[1:4]] for r in rows if r[0] == "f"])
    return len(vertices), len(faces), faces


GRID = os.path.join(RUN.tmp, "grid.obj")
write_grid(GRID)
VERTICES, TRIANGLES, FACES = obj_counts(GRID)
MESHSCENE = os.path.join(RUN.tmp, "mesh.qxscene")
stats = scene_run("mesh", "new\nmesh Grid %s\nset Grid tangentSpace 0\nadd SCAO C\nmesh Caught %s C\nsave %s\nstats Grid\n" % (GRID, GRID, MESHSCENE))

# 1. Real values: the drawers in order, the Info texts as stats prints them with the OBJ's
# counts, each sub-mesh's range. 2. Edits read back; below a shadow catcher the shadow and
# back-face boxes are disabled.
EDITED = os.path.join(RUN.tmp, "edited.qxscene")
p = gui_run("mesh", "scene %s\nadd objpanel mp Scene/Grid\nprint panel mp\n" % MESHSCENE +
            "add objpanel mp Scene/Grid/Red\nprint panel mp\nadd objpanel mp Scene/Grid/Blue\nprint panel mp\n"
            "add objpanel mp Scene/Grid\n"
            "choose \"mp/Mesh/Tangent Space\" Mikk\npass\nchoose \"mp/Mesh/Tangent Calculation\" Per-Vertex\npass\n"
            "click \"mp/Mesh/Cast Shadows\"\npass\n"
            "add objpanel mp Scene/C/Caught\nprint panel mp\nscene save %s\n" % EDITED)
ranges = [scene_run("range_" + s, "load %s\nget Scene/Grid/%s currentRange\n" % (MESHSCENE, s))[0].split()
          for s in ("Red", "Blue")]
if len(p["panel"]) == 4:
    mesh, red, blue, caught = p["panel"]
    RUN.check([(d["title"], d["minor"]) for d in mesh["drawers"]] ==
              [("Transform", False), ("Mesh", False), ("Info", True), ("Subdivision", False)],
              "mesh drawers: %r" % mesh["drawers"])
    info = texts(mesh, "mp/Info")
    shown = [t.replace("\t", "\\t").replace("\n", "\\n") for t in info]
    RUN.check(shown == stats, "Info texts %r are stats' %r" % (shown, stats))
    RUN.check(VERTICES == 1600 and TRIANGLES == 3042 and info[:1] == ["Vertices:\t1,600\nTriangles:\t3,042"],
              "the OBJ's counts in Info: %r" % info[:1])
    RUN.check("VRAM:\t" in "".join(info) and not info[1].endswith("\t0.00 MB"), "VRAM of the GPU buffers: %r" % info)
    for panel, name, (start, count, _, _) in ((red, "mp", ranges[0]), (blue, "mp", ranges[1])):
        start, count = int(start), int(count)
        RUN.check([(d["title"], d["minor"]) for d in panel["drawers"]] == [("Submesh", False), ("Info", True)],
                  "sub-mesh drawers: %r" % panel["drawers"])
        RUN.check(texts(panel, name + "/Info") == ["Triangles: {:,}".format(count // 3),
                                                   "Indices: %d, %d" % (start, start + count)],
                  "sub-mesh texts %r for range %d+%d" % (texts(panel, name + "/Info"), start, count))
    c = controls(caught)
    RUN.check(c.get("mp/Mesh/Cast Shadows", {}).get("enabled") is False and
              c.get("mp/Mesh/Cull Back Faces", {}).get("enabled") is False and
              c.get("mp/Mesh/Invisible to Camera", {}).get("enabled") is True,
              "below a shadow catcher: %r" % [(k, v["enabled"]) for k, v in c.items() if "/Mesh/" in k])
    RUN.check(controls(mesh).get("mp/Mesh/Fix Mirrored Tangents", {}).get("tooltip") == "scene_mesh_fix_mirrored",
              "Fix Mirrored Tangents for an undeformed mesh")
else:
    RUN.check(False, "four mesh panel prints: %d" % len(p["panel"]))
if os.path.exists(EDITED):
    lines = scene_run("edited", "load %s\nget Scene/Grid castShadows\nget Scene/Grid tangentSpace\n"
                                "get Scene/Grid tangentCalculation\n" % EDITED)
    RUN.check(lines == ["0", "1", "1"], "Cast Shadows, Tangent Space, Tangent Calculation read back: %r" % lines)

# 3. Subdivision: PN shows Smoothing and hides Wireframe and Geometry Reduction under the PN
# key; Regular stores reduction 0; a level of 0 typed stores 1; level 2 Catmull-Clark gives
# the triangle count subdiv object prints.
SUBDIVIDED = os.path.join(RUN.tmp, "subdivided.qxscene")
p = gui_run("subdivision", "scene %s\nadd objpanel mp Scene/Grid\n" % MESHSCENE +
            "choose mp/Subdivision/Mode \"PN Triangles\"\npass\nprint panel mp\n"
            "choose mp/Subdivision/Mode Catmull-Clark\npass\nchoose \"mp/Subdivision/Geometry Reduction\" High\npass\n"
            "choose mp/Subdivision/Mode Regular\npass\nprint panel mp\nchoose mp/Subdivision/Mode Catmull-Clark\npass\n"
            "click mp/Subdivision/Subdivide\npass\n" + enter("\"mp/Subdivision/Subdivision Level.box\"", "0") +
            "print panel mp\n" + enter("\"mp/Subdivision/Subdivision Level.box\"", "2") + "pass\nprint panel mp\n"
            "scene save %s\n" % SUBDIVIDED)
if len(p["panel"]) == 4:
    pn, regular, one, two = (controls(panel) for panel in p["panel"])
    RUN.check(pn["mp/Subdivision/Smoothing"]["visible"] and pn["mp/Subdivision/Smoothing.box"]["visible"] and
              not pn["mp/Subdivision/Wireframe"]["visible"] and not pn["mp/Subdivision/Geometry Reduction"]["visible"],
              "PN rows: %r" % [(k, v["visible"]) for k, v in pn.items() if "/Subdivision/" in k])
    RUN.check(pn["mp/Subdivision/Subdivision Level"]["tooltip"] == "material_subDivFlat_tessellation" and
              pn["mp/Subdivision/Subdivision Level.box"]["tooltip"] == "material_subDivFlat_tessellation",
              "the PN key on the level spinner and box")
    RUN.check(regular["mp/Subdivision/Geometry Reduction"]["value"] == 0 and
              not regular["mp/Subdivision/Geometry Reduction"]["visible"] and
              regular["mp/Subdivision/Subdivision Level"]["tooltip"] == "scene_mesh_subdiv_level",
              "Regular: no reduction, the level key")
    RUN.check(one["mp/Subdivision/Subdivision Level"]["value"] == 1, "0 typed stores 1: %r" %
              one["mp/Subdivision/Subdivision Level"]["value"])
    info = texts(p["panel"][3], "mp/Info")
    out = os.path.join(RUN.tmp, "subdiv.txt")
    r = subprocess.run([KVTOOL, "subdiv", "object", GRID, out, "--mode", "cc", "--level", "2"], capture_output=True,
                       text=True, timeout=300)
    RUN.check(r.returncode == 0, "subdiv object: %s" % r.stderr[-500:])
    printed = [w for w in r.stdout.split() if w.startswith("triangles=")]
    want = "Triangles:\t{:,}".format(int(printed[-1].split("=")[1])) if printed else None
    RUN.check(want is not None and info[:1] and info[0].endswith(want), "level 2 Info %r shows %r" % (info[:1], want))
else:
    RUN.check(False, "four subdivision panel prints: %d" % len(p["panel"]))
if os.path.exists(SUBDIVIDED):
    lines = scene_run("subdivided", "load %s\nget Scene/Grid subdivision\n" % SUBDIVIDED)
    RUN.check(lines == ["enabled=1 mode=0 level=2 wireframe=0 reduction=0 sharpen=1 pnTessellation=0 pnSmoothing=1"],
              "get subdivision: %r" % lines)

# PN Triangles on: the spinner edits the PN tessellation, the smoothing re-evaluates the surface;
# Info shows what subdiv object makes of the same settings.
SMOOTHED = os.path.join(RUN.tmp, "smoothed.qxscene")
p = gui_run("pn", "scene %s\nadd objpanel mp Scene/Grid\nchoose mp/Subdivision/Mode \"PN Triangles\"\npass\n" % MESHSCENE +
            "click mp/Subdivision/Subdivide\npass\n" + enter("\"mp/Subdivision/Subdivision Level.box\"", "2") +
            enter("mp/Subdivision/Smoothing.box", "0.5") + "print panel mp\nscene save %s\n" % SMOOTHED)
r = subprocess.run([KVTOOL, "subdiv", "object", GRID, os.path.join(RUN.tmp, "pn.bin"), "--mode", "pn", "--level", "1",
                    "--pn-level", "2"], capture_output=True, text=True, timeout=300)
printed = [w for w in r.stdout.split() if w.startswith("triangles=")]
want = "Triangles:\t{:,}".format(int(printed[-1].split("=")[1])) if printed else None
info = texts(p["panel"][0], "mp/Info") if p["panel"] else []
RUN.check(want is not None and info[:1] and info[0].endswith(want), "PN Info %r shows %r" % (info[:1], want))
if os.path.exists(SMOOTHED):
    lines = scene_run("smoothed", "load %s\nget Scene/Grid subdivision\n" % SMOOTHED)
    RUN.check(lines == ["enabled=1 mode=2 level=1 wireframe=0 reduction=0 sharpen=1 pnTessellation=2 pnSmoothing=0.5"],
              "PN settings read back: %r" % lines)

# 4. Shadow catcher: Edge Fade off disables the fade sliders, not their boxes; Indirect Shadow
# switches all eleven Material Properties controls; the falloff knob; Opacity read back; a
# roughness map sets Roughness to 1.
CATCHER = os.path.join(RUN.tmp, "catcher.qxscene")
scene_run("catcher", "new\nadd SCAO C\nsave %s\n" % CATCHER)
ROUGH = os.path.join(RUN.tmp, "rough.png")
with open(ROUGH, "wb") as f:
    import struct
    import zlib
    raw = b"".join(b"\x00" + b"\x80\x80\x80" * 4 for _ in range(4))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
CAUGHT = os.path.join(RUN.tmp, "caught.qxscene")
p = gui_run("catcher", "scene %s\nadd objpanel cp C\nprint panel cp\n" % CATCHER +
            "click \"cp/Shadow Catcher/Edge Fade\"\npass\nclick \"cp/Shadow Catcher/Indirect Shadow\"\npass\n"
            "print panel cp\n" + enter("\"cp/Shadow Catcher/Fade Falloff.box\"", "1") +
            enter("\"cp/Shadow Catcher/Opacity.box\"", "0.25") +
            "drop \"cp/Material Properties/Roughness Map\" %s\npass\nprint panel cp\n" % ROUGH +
            "click \"cp/Shadow Catcher/Indirect Shadow\"\npass\nprint panel cp\nscene save %s\n" % CAUGHT)
PROPERTIES = ["Roughness Map", "Channel", "Roughness", "Roughness.box", "Invert Roughness", "Specular Map", "Channel#2",
              "Specular Intensity", "Specular Intensity.box", "Specular Fresnel", "Specular Fresnel.box"]
if len(p["panel"]) == 4:
    first, switched, edited, off = (controls(panel) for panel in p["panel"])
    RUN.check([d["title"] for d in p["panel"][0]["drawers"]] == ["Transform", "Shadow Catcher", "Material Properties"],
              "catcher drawers: %r" % p["panel"][0]["drawers"])
    props = ["cp/Material Properties/" + name for name in PROPERTIES]
    RUN.check(all(n in first for n in props) and not any(first[n]["enabled"] for n in props),
              "Indirect Shadow off at start: %r" % [(n, first.get(n, {}).get("enabled")) for n in props])
    RUN.check(all(first["cp/Shadow Catcher/" + n]["enabled"] for n in ("Fade Radius", "Fade Falloff")),
              "Edge Fade on at start enables the fade sliders")
    RUN.check(not switched["cp/Shadow Catcher/Fade Radius"]["enabled"] and
              not switched["cp/Shadow Catcher/Fade Falloff"]["enabled"] and
              switched["cp/Shadow Catcher/Fade Radius.box"]["enabled"] and
              switched["cp/Shadow Catcher/Fade Falloff.box"]["enabled"], "Edge Fade off: sliders only")
    RUN.check(all(switched[n]["enabled"] for n in props), "Indirect Shadow on enables all eleven")
    knob = edited["cp/Shadow Catcher/Fade Falloff"]["knob"]
    RUN.check(knob is not None and abs(knob - 0.5) < 1e-3, "Fade Falloff 1 at the middle: %r" % knob)
    RUN.check(edited["cp/Material Properties/Roughness"]["value"] == 1, "the roughness map sets Roughness to 1: %r" %
              edited["cp/Material Properties/Roughness"]["value"])
    RUN.check(not any(off[n]["enabled"] for n in props), "Indirect Shadow off again disables them")
else:
    RUN.check(False, "four catcher panel prints: %d" % len(p["panel"]))
if os.path.exists(CAUGHT):
    lines = scene_run("caught", "load %s\nget C Opacity\nget C \"Fade Falloff\"\n" % CAUGHT)
    RUN.check(len(lines) == 2 and all(abs(float(line) - v) < 1e-6 for line, v in zip(lines, (0.25, 1))),
              "Opacity and Fade Falloff read back: %r" % lines)

# 5. External reference: the path, switches and no Model Animation; three switches off read
# back; Reload after the file changed gives the new children.
MODEL = os.path.join(RUN.tmp, "model.obj")
with open(MODEL, "w") as f:
    f.write("o Box\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl matA\nf 1 2 3\n")
REFERENCE = os.path.join(RUN.tmp, "reference.qxscene")
scene_run("reference", "new\nimport %s\nsave %s\n" % (MODEL, REFERENCE))
RELOADED = os.path.join(RUN.tmp, "reloaded.qxscene")
p = gui_run("external", "scene %s\nadd objpanel ep Scene/model\nprint panel ep\n" % REFERENCE +
            "click \"ep/File Reference/Auto-Reload\"\npass\nclick \"ep/File Reference/Replace Transforms on Reload\"\n"
            "pass\nclick \"ep/Import Options/Import Lights\"\npass\nprint panel ep\n"
            "scene save %s\n" % RELOADED)
if len(p["panel"]) == 2:
    first, switched = (controls(panel) for panel in p["panel"])
    titles = [d["title"] for d in p["panel"][0]["drawers"]]
    RUN.check(titles == ["Transform", "File Reference", "Import Options"], "reference drawers: %r" % titles)
    RUN.check(first["ep/File Reference/path"]["text"].endswith("model.obj") and
              first["ep/File Reference/path"]["tooltip"] == "scene_external_path", "the path box: %r" %
              first["ep/File Reference/path"])
    RUN.check(first["ep/File Reference/Auto-Reload"]["value"] is True and
              [first["ep/Import Options/" + n]["value"] for n in ("Import Meshes", "Import Materials", "Import Lights",
                                                                  "Import Cameras")] == [True, False, True, True],
              "Auto-Reload on and the four import switches")
    RUN.check(switched["ep/File Reference/Auto-Reload"]["value"] is False, "Auto-Reload switched off")
else:
    RUN.check(False, "two reference panel prints: %d" % len(p["panel"]))
if os.path.exists(RELOADED):
    lines = scene_run("reloaded", "load %s\nget Scene/model autoReload\nget Scene/model replaceTransforms\n"
                                  "get Scene/model importLights\n" % RELOADED)
    RUN.check(lines == ["0", "0", "0"], "the three switches read back: %r" % lines)
with open(MODEL, "w") as f:
    f.write("o Box\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl matA\nf 1 2 3\no Cone\nv 3 0 0\nv 4 0 0\nv 3 1 0\n"
            "usemtl matB\nf 4 5 6\n")
NEWER = os.path.join(RUN.tmp, "newer.qxscene")
p = gui_run("reload", "scene %s\nadd objpanel ep Scene/model\nclick \"ep/File Reference/Reload\"\npass\n" % REFERENCE +
            "scene save %s\n" % NEWER)
if os.path.exists(NEWER):
    rows = [line.split(" ", 5) for line in scene_run("newer", "load %s\ntree\n" % NEWER)]
    names = [(r[1], r[5]) for r in rows if len(r) == 6 and r[0].isdigit() and int(r[0]) >= 2]
    RUN.check(("MSHO", "Cone") in names and ("MSHO", "Box") in names, "Reload gave the new children: %r" % names)
# "..." takes the chosen file as the reference's path and loads it.
OTHER = RUN.write("other.obj", "o Wedge\nv 0 0 0\nv 2 0 0\nv 0 2 0\nusemtl matW\nf 1 2 3\n")
BROWSED = os.path.join(RUN.tmp, "browsed.qxscene")
p = gui_run("browse", "scene %s\nadd objpanel ep Scene/model\ndialog %s\n" % (REFERENCE, OTHER) +
            "click \"ep/File Reference/...\"\npass\nprint panel ep\nscene save %s\n" % BROWSED)
RUN.check(p["panel"] and controls(p["panel"][0])["ep/File Reference/path"]["text"].endswith("other.obj"),
          "the chosen file is the path")
if os.path.exists(BROWSED):
    rows = [line.split(" ", 5) for line in scene_run("browsed", "load %s\ntree\n" % BROWSED)]
    names = [r[5] for r in rows if len(r) == 6 and r[0].isdigit() and int(r[0]) == 2]
    RUN.check(names == ["Wedge"], "the chosen file's children: %r" % names)

# A path typed that names no file, or a file that holds no model, is refused: the reference keeps the file it
# shows, the box shows that path again, and the scene saved refers to it (the typed path was
# kept though nothing could be loaded from it, which cut the reference off its file).
KEPT = os.path.join(RUN.tmp, "keptpath.qxscene")
p = gui_run("badpath", "scene %s\nadd objpanel ep Scene/model\n" % REFERENCE +
            "click \"ep/File Reference/path\"\ncombo Ctrl+A\ntype %s\nkey Return\npass\nprint panel ep\n"
            % os.path.join(RUN.tmp, "missing.obj") +
            "click \"ep/File Reference/path\"\ncombo Ctrl+A\ntype %s\nkey Return\npass\nprint panel ep\n"
            % RUN.write("notes.obj", "no model here\n") + "scene save %s\n" % KEPT)
shown = [controls(panel)["ep/File Reference/path"]["text"] for panel in p["panel"]]
RUN.check(len(shown) == 2 and all(text.endswith("model.obj") for text in shown), "the box keeps the path: %r" % shown)
if os.path.exists(KEPT):
    lines = scene_run("keptpath", "load %s\nget Scene/model path\ntree\n" % KEPT)
    RUN.check(lines[:1] and lines[0].endswith("model.obj") and any(line.endswith(" Box") for line in lines),
              "the saved reference keeps its file and children: %r" % lines)

# A reload while one of the reference's meshes is selected in the scene window selects its new
# counterpart: the panel left showing the mesh the reload took away, so "Cast Shadows" unticked
# there changed nothing.
SHADOWLESS = os.path.join(RUN.tmp, "shadowless.qxscene")
p = gui_run("reselect", "scene %s\nwindow scene pref 300 880 notfixed\nshow scene\npass 2\nselect Box\npass 2\n"
            % REFERENCE + "add objpanel ep Scene/model\nclick \"ep/File Reference/Reload\"\npass 2\nhide ep\npass 2\n"
            "click \"props/Mesh/Cast Shadows\"\npass 2\nscene save %s\n" % SHADOWLESS)
if os.path.exists(SHADOWLESS):
    lines = scene_run("shadowless", "load %s\nget Scene/model/Box castShadows\n" % SHADOWLESS)
    RUN.check(lines == ["0"], "Cast Shadows unticked after the reload reaches the mesh: %r" % lines)
else:
    RUN.check(False, "the reloaded scene is saved")

# Two statistics drawers at once: the one that goes leaves the other's statistics live.
p = gui_run("twostats", "scene %s\nadd objpanel keep Scene/Grid\nadd objpanel mp Scene/Grid\n" % MESHSCENE +
            "add objpanel mp Scene/Sky\nhide mp\npass\nclick keep/Subdivision/Subdivide\npass\nprint panel keep\n")
r = subprocess.run([KVTOOL, "subdiv", "object", GRID, os.path.join(RUN.tmp, "one.bin"), "--mode", "cc", "--level", "1"],
                   capture_output=True, text=True, timeout=300)
printed = [w for w in r.stdout.split() if w.startswith("triangles=")]
want = "Triangles:\t{:,}".format(int(printed[-1].split("=")[1])) if printed else None
info = texts(p["panel"][0], "keep/Info") if p["panel"] else []
RUN.check(want is not None and info[:1] and info[0].endswith(want), "the kept Info %r shows %r" % (info[:1], want))

# A model that brought animations adds "Model Animation" with the animation set's rows and
# its minor "Animation Set Editor".
ANIMATED = os.path.join(RUN.tmp, "animated.qxscene")
scene_run("animated", "new\nimport %s\nsave %s\n" % (os.path.abspath("tests/data/import/fbx/blender_rig_anim.fbx"),
                                                      ANIMATED))
p = gui_run("animated", "scene %s\nadd objpanel ep Scene/blender_rig_anim\nprint panel ep\n" % ANIMATED +
            "add objpanel tp Scene/blender_rig_anim/Tube\nprint panel tp\n")
if len(p["panel"]) == 2:
    tube = controls(p["panel"][1])
    RUN.check("tp/Mesh/Cast Shadows" in tube and "tp/Mesh/Fix Mirrored Tangents" not in tube,
              "no Fix Mirrored Tangents for the skinned mesh: %r" % sorted(n for n in tube if "/Mesh/" in n))
    drawers = [(d["title"], d["minor"], d["indent"]) for d in p["panel"][0]["drawers"]]
    RUN.check(drawers[-2:] == [("Model Animation", False, 0), ("Animation Set Editor", True, 1)],
              "animated reference drawers: %r" % drawers)
    RUN.check(any(c["name"].startswith("ep/Model Animation/") and c["kind"] == "listbox" for c in p["panel"][0]["controls"]),
              "the set's animation list in Model Animation")
else:
    RUN.check(False, "two animated panel prints: %d" % len(p["panel"]))

# A mesh panel left showing objects that left the scene (the scene read again, as an undo
# reads it back as new objects), its statistics drawer open: its controls edit nothing and
# nothing writes into a destroyed panel.
STALE = os.path.join(RUN.tmp, "stale.qxscene")
p = gui_run("stale", "scene %s\nadd objpanel keep Scene/Grid\nopen keep/Info 1\npass\n" % MESHSCENE +
            "add objpanel mp Scene/Grid\nadd objpanel mp Scene/Sky\nscene %s\npass\n" % MESHSCENE +
            "click \"keep/Mesh/Cast Shadows\"\npass\nclick keep/Subdivision/Subdivide\npass\ndraw 2\n"
            "print panel keep\nscene save %s\n" % STALE)
if os.path.exists(STALE):
    lines = scene_run("stale", "load %s\nget Scene/Grid castShadows\nget Scene/Grid subdivision\n" % STALE)
    RUN.check(lines[:1] == ["1"] and lines[1:2] and lines[1].startswith("enabled=0 "),
              "the stale panel changed nothing: %r" % lines)

# 6. Through the editor's undo: "Cast Shadows" off committed as a step, undone with the mesh still
# shown (the panel rebuilt with the old value), redone, then undone again after another object
# was selected (the mesh panel gone); the mesh selected again shows the old value and its panel
# edits the mesh the undo read back.
UNDONE = os.path.join(RUN.tmp, "undone.qxscene")
p = gui_run("undo", "scene %s\nwindow scene\nshow scene\npass 2\nselect Grid\npass 2\n" % MESHSCENE +
            "click \"props/Mesh/Cast Shadows\"\npass\ncommit\nprint panel props\nundo\npass 2\nprint panel props\n"
            "redo\npass 2\nprint panel props\nselect Sky\npass 2\nundo\npass 2\ndraw 2\nselect Grid\npass 2\n"
            "print panel props\nchoose \"props/Mesh/Tangent Space\" Mikk\npass\nscene save %s\n" % UNDONE)
shown = [controls(panel).get("props/Mesh/Cast Shadows", {}).get("value") for panel in p["panel"]]
RUN.check(shown == [False, True, False, True], "Cast Shadows through commit, undo, redo, undo: %r" % shown)
if os.path.exists(UNDONE):
    lines = scene_run("undone", "load %s\nget Scene/Grid castShadows\nget Scene/Grid tangentSpace\n" % UNDONE)
    RUN.check(lines == ["1", "1"], "after the undo, the panel edits the mesh read back: %r" % lines)
else:
    RUN.check(False, "the undone scene was not saved")

print("%d failures" % len(RUN.failures))
sys.exit(1 if RUN.failures else 0)
