#!/usr/bin/python3
"""Plugins exporting the scene through the orvo module: OBJ, binary glTF, FBX, COLLADA, USD and
the web-viewer package of a two-material cube, read back by assimp, Blender, the Khronos glTF
validator, zipfile and the USD text itself; a material of a built-in texture ("data/...") loaded
and exported to glTF, USD and FBX with no data folder under the working or the scene's folder; a scene of an animated FBX made by Blender, loaded and
exported at its saved frame; the path rules (absolute, the extension appended
unless the path has one of the type, in any case); the refusals (no path, a folder that cannot
be written, a title that is not a string, arguments that do not parse), which leave no file; and
exports after a plugin set a decimal-comma locale, unchanged; and sky objects sharing one sky
exported to USD and read back with their own brightness and heading.

Usage: check_exports.py KELVANE KVTOOL"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "import"))
from blenderassimp import ASSIMP, BLENDER, run_blender  # noqa: E402

import headlessrun  # noqa: E402
from headlessrun import SCRIPT_HELPERS, check, environment, problems, run_script  # noqa: E402

headlessrun.echo = True


PRELUDE = "import orvo, json, os\n" + SCRIPT_HELPERS
BUILT_IN = os.path.join(HERE, os.pardir, os.pardir, "data", "texture")

# Eight corners, six quads, the first three faces of material Red, the others of Blue.
CUBE = ("".join("v %d %d %d\n" % (x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)) +
        "usemtl Red\nf 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nusemtl Blue\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n")


def run(kelvane, folder, name, body):
    results, p = run_script(kelvane, folder, name, PRELUDE + "os.chdir(%r)\n" % folder + body, timeout=240, tail=2000)
    return results, p.stdout


def assimp_counts(path):
    """(distinct vertex positions, faces, materials used by meshes) as assimp reads the file
    (one mesh per material); None when it cannot."""
    target = path + ".assjson"
    subprocess.run([ASSIMP, "export", path, target, "-fassjson", "-jiv"], capture_output=True, timeout=120)
    if not os.path.exists(target):
        return None
    with open(target) as f:
        data = json.load(f)
    meshes = data.get("meshes", [])
    positions = {tuple(round(c, 4) for c in m["vertices"][i:i + 3]) for m in meshes for i in range(0, len(m["vertices"]), 3)}
    return (len(positions), sum(len(m["faces"]) for m in meshes),
            len({m["materialindex"] for m in meshes}))


BLENDER_COUNTS = """
import bpy, json, sys
folder = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.obj_import(filepath=folder + "/o.obj")
meshes = [o for o in bpy.context.scene.objects if o.type == "MESH"]
json.dump({"verts": sum(len(o.data.vertices) for o in meshes), "faces": sum(len(o.data.polygons) for o in meshes),
           "materials": len({m.name for o in meshes for m in o.data.materials if m})},
          open(folder + "/blender.json", "w"))
"""


def validate_glb(path):
    node = shutil.which("node")
    paths = [p for p in [os.environ.get("KV_GLTF_VALIDATOR_PATH", ""), os.path.expanduser("~/.cache/kelvane/node_modules"),
                         "/usr/lib/node_modules", "/usr/local/lib/node_modules"] if p]
    if not node:
        return None
    r = subprocess.run([node, os.path.join(HERE, os.pardir, "export", "gltf_validate.js"), path], capture_output=True,
                       text=True, env=dict(os.environ, NODE_PATH=":".join(paths)), timeout=300)
    if r.returncode != 0 and "Cannot find module" in r.stderr:
        return None
    return [json.loads(l) for l in r.stdout.splitlines() if l.startswith("{")]


def case_formats(kelvane, tool, folder):
    with open(os.path.join(folder, "cube.obj"), "w") as f:
        f.write(CUBE)
    with open(os.path.join(folder, "quad.obj"), "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n")
    with open(os.path.join(folder, "grey.qxmat"), "w") as f:
        f.write('@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file "data/texture/gray.tga" srgb 1 filter 1 mip 1 '
                'aniso 4 wrap 1 visible 1 @EndTex\n@End\n\n@Sub SRMerge = SRMerge\n@End\n')
    # A sky with an image, so that the USD export has a sky file to write beside it.
    with open(os.path.join(folder, "sky.pfm"), "wb") as f:
        f.write(b"PF\n128 64\n-1.0\n" + b"\x00\x00\x00\x3f" * (128 * 64 * 3))
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write("new\ncall importImage Sky sky.pfm\nset Sky mode 1\nsave sky.qxscene\n")
    p = subprocess.run([tool, "scene", "run", os.path.join(folder, "make.txt")], env=environment(folder), cwd=folder,
                       capture_output=True, text=True, timeout=300)
    check(p.returncode == 0, f"scene run: {p.stderr[-800:]}")
    os.makedirs(os.path.join(folder, "usd"))
    os.makedirs(os.path.join(folder, "built"))
    shutil.copy(os.path.join(HERE, os.pardir, "data", "import", "fbx", "blender_rig_anim.fbx"), folder)
    res, log = run(kelvane, folder, "formats.py", """orvo.loadScene('sky.qxscene')
orvo.importModel('cube.obj')
out([orvo.exportSceneOBJ('o'), orvo.exportSceneGLTF('g'), orvo.exportSceneFBX('f'), orvo.exportSceneCOLLADA('c'),
     orvo.exportSceneUSD('usd/u.usda'), orvo.exportSceneUSD('usd/u.usdz'), orvo.exportSceneUSD('usd/plain'),
     orvo.exportViewer('v', title='Cube', textureQuality='MEGA'),
     orvo.exportSceneOBJ('disp.obj', displacement=True), orvo.exportSceneUSD('usd/both.usda', skiptextures=True, uniquetextures=True),
     orvo.exportViewer('page', 'Cube & Co', html=True)])
# A material of the program's own texture, with the working folder and the scene's folder holding
# no "data" folder: the texture loads, and each export takes the shipped file's pixels.
q = orvo.importModel('quad.obj')
g = orvo.Material('Grey', 'grey.qxmat')
g.assign(q)
t = g.albedo.getField('Albedo Map')
out([t.path if t else None, error(lambda: orvo.exportSceneGLTF('built/b.glb')), error(lambda: orvo.exportSceneUSD('built/b.usda')),
     error(lambda: orvo.exportSceneFBX('built/b.fbx', embedassets=True))])
# Last, a subdivided cube in a web-viewer package of its own, then a subdivided skinned model.
def first_mesh(o):
    if hasattr(o, 'subdivisionEnabled'):
        return o
    return next((m for m in map(first_mesh, o.getChildren()) if m), None)
for model, name, animations in (('cube.obj', 'sub', False), ('blender_rig_anim.fbx', 'rig', True)):
    s = first_mesh(orvo.importModel(model))
    s.subdivisionLevel = 2 if name == 'sub' else 1
    s.subdivisionEnabled = True
    orvo.exportViewer(name, exportAnimations=animations)
""")
    check(res[:1] == [[None] * 11], f"exports: {res}")
    check(res[1:] == [["data/texture/gray.tga", None, None, None]], f"built-in texture exports: {res[1:]}")
    gray = open(os.path.join(BUILT_IN, "gray.tga"), "rb").read()
    copied = os.path.join(folder, "built", "Resources", "gray.tga")
    check(os.path.exists(copied) and open(copied, "rb").read() == gray,
          f"USD: the built-in texture was not copied: {[l for l in log.splitlines() if 'gray' in l]}")
    fbx = os.path.join(folder, "built", "b.fbx")
    check(os.path.exists(fbx) and gray in open(fbx, "rb").read() and
          os.path.join(folder, "data").encode() not in open(fbx, "rb").read(),
          "FBX: the built-in texture is not embedded, or named below the working folder")
    glb = os.path.join(folder, "built", "b.glb")
    doc = glb_json(glb) if os.path.exists(glb) else {}
    grey = [m for m in doc.get("materials", []) if m.get("name") == "Grey"]
    check(len(doc.get("images", [])) == 1 and grey and "baseColorTexture" in grey[0]["pbrMetallicRoughness"],
          f"glTF: the built-in texture is missing: {doc.get('images')} {doc.get('materials')}")
    # The subdivided cube's sub-meshes cover its subdivided triangles: each material's share of
    # them, where the base mesh's ranges left all but a few of them out.
    sub, _ = viewer_package(os.path.join(folder, "sub.qview"))
    ranges = [[(s["firstIndex"], s["indexCount"]) for s in m["subMeshes"]] for m in sub.get("meshes", [])]
    counts = [m["indexCount"] for m in sub.get("meshes", [])]
    check(len(counts) == 3 and any(c > 36 and sorted(r) == [(0, c // 2), (c // 2, c // 2)] for r, c in zip(ranges, counts)),
          f"subdivided cube: sub-mesh ranges {ranges} of {counts} indices")
    # The subdivided skinned mesh is written as the base mesh its skin rig binds, vertex for vertex.
    rig, entries = viewer_package(os.path.join(folder, "rig.qview"))
    rigs = [int.from_bytes(entries[r["file"]][4:8], "little") for r in rig.get("AnimData", {}).get("skinningRigs", [])
            if r["file"] in entries]
    tube = [m["vertexCount"] for m in rig.get("meshes", []) if m["name"] == "Tube"]
    check(len(rigs) == 1 and tube == rigs, f"subdivided skinned mesh: {tube} vertices, rig of {rigs}")
    # The page of a viewer export without sizes: 800 x 600, auto-start on.
    page = os.path.join(folder, "page.html")
    text = open(page).read() if os.path.exists(page) else ""
    check("width: 800, height: 600, autoStart: true, fullFrame: false, pagePreset: false" in text and
          "<title>Cube &amp; Co</title>" in text, f"viewer page: {text[:600]}")
    for name in ("o.obj", "o.mtl", "g.glb", "f.fbx", "c.dae", "v.qview", "disp.obj", "usd/u.usda", "usd/u.usdz",
                 "usd/plain.usdc"):
        check(os.path.exists(os.path.join(folder, name)), f"{name} was not written: {sorted(os.listdir(folder))}")
    check(not os.path.exists(os.path.join(folder, "usd/u.usda.usdc")) and
          not os.path.exists(os.path.join(folder, "usd/u.usdz.usdc")), "a USD extension got .usdc appended")
    check("exporting viewer archive to \"%s\"" % os.path.join(folder, "v.qview") in log, "viewer export log line")
    if os.path.exists(os.path.join(folder, "usd/u.usda")):
        with open(os.path.join(folder, "usd/u.usda"), "rb") as f:
            check(f.read(5) == b"#usda", "u.usda is not a text layer")
    check(zipfile.is_zipfile(os.path.join(folder, "usd/u.usdz")), "u.usdz is not a zip")
    with open(os.path.join(folder, "usd/plain.usdc"), "rb") as f:
        check(f.read(8) == b"PXR-USDC", "plain.usdc is not a crate")
    resources = os.path.join(folder, "usd", "Resources")
    check(os.path.isdir(resources) and os.listdir(resources), f"the sky was not written under Resources: "
          f"{sorted(os.listdir(os.path.join(folder, 'usd')))} {[l for l in log.splitlines() if 'sky' in l.lower()]}")
    if ASSIMP:
        # OBJ is written triangulated: 12 triangles over the 8 corners.
        obj = assimp_counts(os.path.join(folder, "o.obj"))
        check(obj == (8, 12, 2), f"assimp OBJ counts {obj}")
        for name in ("f.fbx", "c.dae"):
            counts = assimp_counts(os.path.join(folder, name))
            check(counts is not None and counts[0] == 8 and counts[1] in (6, 12) and counts[2] == 2,
                  f"assimp {name} counts {counts}")
    else:
        print("note: assimp is not installed: the assimp read-back is skipped")
    if BLENDER:
        b = run_blender(BLENDER_COUNTS, folder)
        check((b["verts"], b["faces"], b["materials"]) == (8, 12, 2), f"Blender OBJ counts {b}")
    else:
        print("note: Blender is not installed: the Blender read-back is skipped")
    reports = validate_glb(os.path.join(folder, "g.glb"))
    if reports is None:
        print("note: node or the gltf-validator package is missing: the validator part is skipped")
    else:
        check(len(reports) == 1 and reports[0]["errors"] == 0, f"glTF validator: {reports}")


BLENDER_CRATE = """
import bpy, math, sys
folder = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.context.scene.render.fps = 24
bpy.ops.mesh.primitive_cube_add(size=2.0)
crate = bpy.context.active_object
crate.name = "Crate"
for frame, x, turn in ((1, 0.0, 0.0), (24, 3.0, 200.0)):
    crate.location = (x, 0.0, 1.0)
    crate.rotation_euler = (0.0, 0.0, math.radians(turn))
    crate.keyframe_insert("location", frame=frame)
    crate.keyframe_insert("rotation_euler", frame=frame)
bpy.ops.export_scene.fbx(filepath=folder + "/crate.fbx", bake_anim_use_nla_strips=False, bake_anim_use_all_actions=True)
open(folder + "/blender.json", "w").write("{}")
"""


def viewer_package(path):
    """scene.json of a web-viewer package ({} when there is none) and its entries by name."""
    data, at, entries = open(path, "rb").read() if os.path.exists(path) else b"", 0, {}
    while at < len(data):
        name_end = data.index(b"\0", at)
        mime_end = data.index(b"\0", name_end + 1)
        stored = int.from_bytes(data[mime_end + 5:mime_end + 9], "little")
        entries[data[at:name_end].decode()] = data[mime_end + 13:mime_end + 13 + stored]
        at = mime_end + 13 + stored
    return json.loads(entries["scene.json"]) if "scene.json" in entries else {}, entries


def glb_json(path):
    with open(path, "rb") as f:
        data = f.read()
    length = int.from_bytes(data[12:16], "little")
    return json.loads(data[20:20 + length])


def case_animated(kelvane, tool, folder):
    """A scene saved at frame 12 of an imported animation, loaded and exported by a plugin: the
    glTF holds the crate where the scene has it at that frame."""
    if not BLENDER:
        print("note: Blender is not installed: the imported-animation export is skipped")
        return
    run_blender(BLENDER_CRATE, folder)
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write("import crate.fbx\ntimeline fps 24\ntimeline frame 12\npose all 0.5\nworld Scene/crate/Crate\n"
                "save crate.qxscene\n")
    p = subprocess.run([tool, "scene", "run", os.path.join(folder, "make.txt")], env=environment(folder), cwd=folder,
                       capture_output=True, text=True, timeout=300)
    check(p.returncode == 0, f"scene run: {p.stderr[-800:]}")
    world = [float(x) for x in next((l for l in p.stdout.splitlines() if len(l.split()) == 16), "").split()]
    res, _ = run(kelvane, folder, "animated.py", "orvo.loadScene('crate.qxscene')\nout(orvo.exportSceneGLTF('crate'))\n")
    check(res == [None], f"export: {res}")
    path = os.path.join(folder, "crate.glb")
    nodes = glb_json(path)["nodes"] if os.path.exists(path) else []
    identity = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
    matrix = next((n.get("matrix", identity) for n in nodes if n.get("name") == "Crate"), None)
    check(len(world) == 16 and matrix is not None and all(abs(a - b) < 1e-3 * max(1.0, abs(b)) for a, b in zip(matrix, world)),
          f"the crate exported at {matrix}, the scene has it at {world}")


def case_paths(kelvane, folder):
    before = None
    res, log = run(kelvane, folder, "paths.py", """orvo.importModel(%r)
out([orvo.exportSceneFBX('out.FBX'), orvo.exportSceneFBX('out'), orvo.exportSceneFBX('name.txt')])
listing = sorted(os.listdir('.'))
out([error(lambda: orvo.exportSceneGLTF('x.gltf')), error(lambda: orvo.exportSceneGLTF('y.GLTF'))])
out([error(lambda: orvo.exportSceneFBX()), error(lambda: orvo.exportSceneOBJ('')),
     error(lambda: orvo.exportSceneGLTF()), error(lambda: orvo.exportSceneUSD()),
     error(lambda: orvo.exportSceneCOLLADA()), error(lambda: orvo.exportViewer())])
out([error(lambda: orvo.exportViewer('t', title=5)), error(lambda: orvo.exportViewer('t', textureQuality=1)),
     error(lambda: orvo.exportSceneOBJ(1)), error(lambda: orvo.exportSceneGLTF(texturequality='x')),
     error(lambda: orvo.exportSceneFBX(nothing=1)), error(lambda: orvo.exportSceneUSD('a', *([True] * 15)))])
out([error(lambda: orvo.exportSceneOBJ('/proc/kv/o')), error(lambda: orvo.exportSceneGLTF('/proc/g')),
     error(lambda: orvo.exportSceneUSD('/proc/u.usda')), error(lambda: orvo.exportViewer('/proc/v')),
     error(lambda: orvo.exportSceneFBX('/proc/f')), error(lambda: orvo.exportSceneCOLLADA('/proc/c'))])
out(sorted(os.listdir('.')) == listing)
os.mkdir('to')
out([error(lambda: f('to/')) for f in (orvo.exportSceneFBX, orvo.exportSceneOBJ, orvo.exportSceneGLTF,
                                      orvo.exportSceneUSD, orvo.exportSceneCOLLADA, orvo.exportViewer)] + [os.listdir('to')])
""" % os.path.join(folder, "cube.obj"))
    check(len(res) == 7, f"paths: {res}")
    if len(res) != 7:
        return
    # A folder is no file name: no hidden "to/.fbx" and the like.
    into_folder = res.pop()
    check(into_folder == [["RuntimeError", f"Unable to write {k} file"] for k in
                          ("FBX", "OBJ", "GLTF", "USD", "COLLADA", "Viewer")] + [[]], f"exports to a folder: {into_folder}")
    check("the path names a folder, not a file" in log, "the folder export's reason is not in the log")
    # Binary glTF only: a text-glTF name is refused, not written as "x.gltf.glb".
    gltf = res.pop(1)
    check(gltf == [["RuntimeError", f'Unable to write GLTF file: "{n}" names text glTF; the export writes binary '
                    "glTF (.glb)"] for n in ("x.gltf", "y.GLTF")], f"text glTF paths: {gltf}")
    names = sorted(os.listdir(folder))
    check(res[0] == [None, None, None], f"path exports: {res[0]}")
    check("out.FBX" in names and "out.fbx" in names and "name.txt.fbx" in names and "out.FBX.fbx" not in names,
          f"FBX path rules: {names}")
    kinds = ["FBX", "OBJ", "GLTF", "USD", "COLLADA", "Viewer"]
    check(res[1] == [["RuntimeError", f"Unable to write {k} file"] for k in kinds], f"no path: {res[1]}")
    conversion = ["TypeError", "invalid argument, conversion failed"]
    check(res[2][:2] == [conversion, conversion] and all(r and r[0] == "TypeError" for r in res[2][2:]),
          f"argument refusals: {res[2]}")
    for f in ("exportSceneOBJ", "exportSceneGLTF", "exportSceneFBX", "exportSceneUSD"):
        check(f"PyGlobals::{f} - error parsing arguments" in log, f"{f}: no parsing warning")
    check("PyGlobals::exportViewer" not in log, "exportViewer logged a parsing warning")
    check(res[3] == [["RuntimeError", f"Unable to write {k} file"] for k in ("OBJ", "GLTF", "USD", "Viewer", "FBX",
                                                                            "COLLADA")], f"/proc exports: {res[3]}")
    check(res[4] is True, "a refused export left a file in the working folder")
    check(not any(n.startswith("t.") or n.startswith("t") and n.endswith(".qview") for n in names),
          f"a refused viewer export wrote something: {names}")


def case_locale(kelvane, folder):
    """A plugin that sets a decimal-comma locale for its own texts leaves the numbers of later
    exports as they were: the files match the ones written before, byte for byte."""
    locales = os.path.join(folder, "locales")
    os.makedirs(locales)
    subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                   capture_output=True)
    if not os.path.isdir(os.path.join(locales, "de_DE.UTF-8")):
        print("locale: de_DE could not be compiled here; case skipped")
        return
    os.makedirs(os.path.join(folder, "c"))
    os.makedirs(os.path.join(folder, "de"))
    res, _ = run_script(kelvane, folder, "locale.py", PRELUDE + """import locale
orvo.importModel(%r)
def export(where):
    orvo.exportSceneUSD(where + '/out.usda')
    orvo.exportSceneCOLLADA(where + '/out.dae')
export(%r)
out([locale.setlocale(locale.LC_ALL, 'de_DE.UTF-8'), locale.getlocale(locale.LC_TIME)])
export(%r)
""" % (os.path.join(folder, "cube.obj"), os.path.join(folder, "c"), os.path.join(folder, "de")),
                        env=environment(folder, LOCPATH=locales), timeout=240, tail=2000)
    check(res == [["de_DE.UTF-8", ["de_DE", "UTF-8"]]], f"locale: the plugin's own locale: {res}")
    for name in ("out.usda", "out.dae"):
        texts = []
        for where in ("c", "de"):
            path = os.path.join(folder, where, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    # The sky's files are named by their absolute paths, which differ.
                    texts.append(f.read().replace(os.path.join(folder, where, "").encode(), b"OUT/"))
            else:
                texts.append(None)
        check(texts[0] is not None and texts[0] == texts[1], f"locale: {name} changed under a comma locale")


def case_skies(kelvane, folder):
    """Sky objects showing one sky (a new one starts with the active one's) export and read back
    with their own brightness and heading, each from a sky file of its own values."""
    with open(os.path.join(folder, "sky.pfm"), "wb") as f:
        f.write(b"PF\n64 32\n-1.0\n" + b"\x00\x00\x00\x3f" * (64 * 32 * 3))
    res, _ = run(kelvane, folder, "skies.py", """
orvo.findObject('Sky').importImage('sky.pfm')
s = orvo.SkyBoxObject(); s.brightness = 2.0; s.rotation = 30
t = orvo.SkyBoxObject(); t.brightness = 0.25; t.rotation = 120
u = orvo.SkyBoxObject(); u.brightness = 2.0; u.rotation = 30
orvo.exportSceneUSD('skies.usda')
out([s.visible, t.visible, u.visible, os.path.exists('skies.usda')])
orvo.newScene()
orvo.importModel('skies.usda')
out(sorted([round(o.brightness, 4), round(o.rotation % 360, 2)] for o in orvo.getAllObjects()
           if isinstance(o, orvo.SkyBoxObject)))
""")
    check(len(res) == 2 and res[0] == [False, False, True, True], f"skies: {res}")
    text = open(os.path.join(folder, "skies.usda")).read()
    domes = re.findall(r'orvoSky = "([^"]*)"\s*float inputs:intensity = ([0-9.e+-]+)\s*float3 xformOp:rotateYZX = '
                       r'\(90, 180, ([0-9.e+-]+)\)', text)
    got = sorted((os.path.basename(f), float(i), float(r)) for f, i, r in domes)
    # The scene's own sky, then the three: the third shares the first's values and file.
    check(got == [("defaultsky.qxsky", 1150.0, -360.0), ("defaultsky_2.qxsky", 2300.0, -30.0),
                  ("defaultsky_2.qxsky", 2300.0, -30.0), ("defaultsky_3.qxsky", 287.5, -120.0)],
          f"skies in the USD text: {got}")
    if len(res) == 2:
        read = [v for v in res[1] if v != [1.0, 0.0]]
        check(read == [[0.25, 120.0], [2.0, 30.0], [2.0, 30.0]], f"skies read back: {res[1]}")


def main():
    kelvane, tool = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="kvpyexport") as folder:
        case_skies(kelvane, folder)
    with tempfile.TemporaryDirectory(prefix="kvpyexport") as folder:
        case_formats(kelvane, tool, folder)
    with tempfile.TemporaryDirectory(prefix="kvpyexport") as folder:
        case_animated(kelvane, tool, folder)
    with tempfile.TemporaryDirectory(prefix="kvpyexport") as folder:
        with open(os.path.join(folder, "cube.obj"), "w") as f:
            f.write(CUBE)
        case_paths(kelvane, folder)
    with tempfile.TemporaryDirectory(prefix="kvpyexport") as folder:
        with open(os.path.join(folder, "cube.obj"), "w") as f:
            f.write(CUBE)
        case_locale(kelvane, folder)
    for p in problems:
        print("FAIL:", p)
    print("ok" if not problems else f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
