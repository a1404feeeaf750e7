"""kvtool export usd against independent readers: the text layer read by this check's own
tokenizer (layer metadata, the prim tree, transforms against numpy, visibility), the mesh
attributes of the weld, sub-mesh and option cases, the package checked by unzip and zipfile,
every form loaded by tinyusdz (WebAssembly under node, when KV_TINYUSDZ names its folder or it
is installed globally) and read back by our own importer, and hostile targets.

usage: kvtool_usd_export_check.py KVTOOL
"""
import contextlib
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import CheckRun, unprivileged_prefix  # noqa: E402

KVTOOL = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
run = CheckRun("kvusd-")
check = run.check


def kv(*args, ok=True):
    r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=600, cwd=run.tmp)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr[-1500:]))
    return r


def tinyusdz_dir():
    candidates = [os.environ.get("KV_TINYUSDZ", "")]
    root = shutil.which("npm") and subprocess.run(["npm", "root", "-g"], capture_output=True, text=True).stdout.strip()
    if root:
        candidates.append(os.path.join(root, "tinyusdz"))
    for c in candidates:
        if c and os.path.isfile(os.path.join(c, "tinyusdz.wasm")):
            return c
    return None


# ---- A small USDA reader: prims with type, name, metadata and one property per line -----------
PRIM = re.compile(r'^\s*(def|over|class)\s+(?:(\w+)\s+)?"((?:[^"\\]|\\.)*)"')
PROP = re.compile(r'^\s*((?:custom\s+|uniform\s+)*)(rel|[\w:\[\]]+)\s+([\w:]+)(?:\s*=\s*(.*?))?\s*(\()?\s*$')


def parse_usda(text):
    lines = text.splitlines()
    check(lines[0].startswith("#usda 1.0"), "header: %r" % lines[0])
    meta, prims, stack, pending = {}, {}, [], None
    i = 1
    # Layer metadata: "( key = value ... )" before the first prim.
    if lines[i].strip() == "(":
        i += 1
        while lines[i].strip() != ")":
            k, _, v = lines[i].strip().partition(" = ")
            meta[k] = v
            i += 1
        i += 1
    for line in lines[i:]:
        s = line.strip()
        m = PRIM.match(line)
        if m:
            path = (stack[-1] if stack else "") + "/" + m.group(3)
            prims[path] = {"type": m.group(2) or "", "props": {}, "meta": {}}
            pending = path
            continue
        if s == "{":
            stack.append(pending)
            continue
        if s == "}":
            stack.pop()
            continue
        if s in ("(", ")") or not s:
            continue
        if pending and pending not in stack:  # prim metadata between name and "{"
            k, _, v = s.partition(" = ")
            prims[pending]["meta"][k] = v
            continue
        if not stack:
            continue
        pm = PROP.match(line)
        if pm:
            prims[stack[-1]]["props"][pm.group(3)] = {"type": pm.group(2), "value": pm.group(4), "mods": pm.group(1)}
            last = prims[stack[-1]]["props"][pm.group(3)]
        elif "=" in s and stack:  # property metadata
            k, _, v = s.partition(" = ")
            last.setdefault("meta", {})[k] = v
    return meta, prims


def numbers(text):
    return [float(x) for x in re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|nan|inf", text)]


CUBE = """v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 -1
vn 0 0 1
vn 0 -1 0
vn 0 1 0
vn -1 0 0
vn 1 0 0
usemtl Red
f 1/1/1 4/2/1 3/3/1 2/4/1
f 5/1/2 6/2/2 7/3/2 8/4/2
f 1/1/3 2/2/3 6/3/3 5/4/3
f 4/1/4 8/2/4 7/3/4 3/4/4
usemtl Red
f 1/1/5 5/2/5 8/3/5 4/4/5
f 2/1/6 3/2/6 7/3/6 6/4/6
"""
run.write("cube.obj", CUBE)
# Seven quads in three material runs of 2, 4 and 1, the first named "Mat-1".
strip = ["v %d 0 0\nv %d 1 0" % (x, x) for x in range(8)]
faces = ["f %d %d %d %d" % (2 * k + 1, 2 * k + 3, 2 * k + 4, 2 * k + 2) for k in range(7)]
run.write("strip.obj", "\n".join(strip) + "\nusemtl Mat-1\n" + "\n".join(faces[:2]) + "\nusemtl B\n" +
          "\n".join(faces[2:6]) + "\nusemtl C\n" + faces[6] + "\n")
run.write("one.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl Only\nf 1 2 3 4\n")

SCENE = """units scene 1
add GRPO Root
set Root translation 1 2 3
set Root rotation 10 20 30
add GRPO G Root
set G translation 0 4 0
add LITO "2nd light (copy)" G
mesh Cube cube.obj Root
set Cube translation 2 0 0
mesh Cube cube.obj G
mesh Cube cube.obj Root
add GRPO Hidden Root
set Hidden hidden 1
mesh Shy cube.obj Hidden
add CAMO Cam Root
set Cam translation 0 0 5
set Cam rotation 0 45 0
mesh Under cube.obj Cam
set Under scale 2 2 2
"""
scene = run.write("scene.kvs", SCENE)
names = ["Root", "G", "Cube", "Hidden", "Shy", "Cam", "Under"]
r = kv("scene", "run", run.write("worlds.kvs", SCENE + "".join("world %s\n" % n for n in names)))
rows = [l for l in r.stdout.splitlines() if len(l.split()) == 16]
check(len(rows) == len(names), "world lines: %r" % rows)
WORLD = {n: np.array([float(x) for x in l.split()]).reshape(4, 4).T for n, l in zip(names, rows)}

# ---- 1. The text layer: metadata, prim tree, transforms, visibility ----------------------------
usda = os.path.join(run.tmp, "scene.usda")
r = kv("export", "usd", scene, usda, "--opt", "cameras=0")
last = r.stdout.splitlines()[-1] if r.stdout else ""
check(re.fullmatch(r"usd=1 objects=\d+ failed=0 layer=%s package=0" % re.escape(usda), last), "summary: %r" % last)
check("Generated " in r.stderr and "usd objects" in r.stderr, "log line on stderr: %r" % r.stderr[-400:])
meta, prims = parse_usda(open(usda).read())
check(meta.get("defaultPrim") == '"World"' and meta.get("upAxis") == '"Y"', "layer metadata: %r" % meta)
check(abs(float(meta.get("metersPerUnit", "0")) - 0.01) < 1e-8, "metersPerUnit: %r" % meta.get("metersPerUnit"))
check(meta.get("doc") == '"Exported from Pellivar Kelvane 4.06."', "doc: %r" % meta.get("doc"))
for path, kind in [("/World", "Xform"), ("/World/Root", "Xform"), ("/World/Root/G", "Xform"),
                   ("/World/Root/G/_2nd_light__copy_", "SphereLight"), ("/World/Root/Cube", "Mesh"),
                   ("/World/Root/Cube_1", "Mesh"), ("/World/Root/G/Cube", "Mesh"), ("/World/Root/Hidden/Shy", "Mesh"),
                   ("/World/Root/Under", "Mesh")]:
    check(prims.get(path, {}).get("type") == kind, "prim %s: %r" % (path, prims.get(path, {}).get("type")))
check("/World/Root/Cam" not in prims, "the unexported camera has no prim")


def xform(path):
    p = prims[path]["props"]
    check(p.get("xformOpOrder", {}).get("value") == '["xformOp:transform"]', "%s xformOpOrder" % path)
    return np.array(numbers(p["xformOp:transform"]["value"])).reshape(4, 4).T


for path, parent, node in [("/World/Root", None, "Root"), ("/World/Root/G", "Root", "G"),
                           ("/World/Root/Hidden/Shy", "Hidden", "Shy"), ("/World/Root/Under", "Root", "Under")]:
    want = WORLD[node] if parent is None else np.linalg.inv(WORLD[parent]) @ WORLD[node]
    got = xform(path)
    check(np.allclose(got, want, atol=1e-6), "%s transform %r != %r" % (path, got, want))
local = kv("scene", "run", run.write("local.kvs", SCENE + "local G\n")).stdout.splitlines()[-1]
check(np.allclose(xform("/World/Root/G"), np.array([float(x) for x in local.split()]).reshape(4, 4).T, atol=1e-6),
      "G transform against scene run local")
# An animated scene posed at 2 s: every prim holds its pose (a turn past 180 degrees to a
# mirrored scale, an animated group over a static child).
ANIMATED = """mesh Spin cube.obj
key Spin "Rotation Y" 0 0
key Spin "Rotation Y" 30 270
key Spin "Scale X" 0 1
key Spin "Scale X" 60 -2
add GRPO Rise
key Rise "Translation Y" 0 0
key Rise "Translation Y" 60 3
mesh Still cube.obj Rise
timeline frame 60
pose all 2 force
"""
posed_usda = os.path.join(run.tmp, "posed.usda")
kv("export", "usd", run.write("posed.kvs", ANIMATED), posed_usda)
posed_prims = parse_usda(open(posed_usda).read())[1]
for path, name in (("/World/Spin", "Spin"), ("/World/Rise", "Rise"), ("/World/Rise/Still", "Still")):
    want = [float(x) for x in kv("scene", "run", run.write("posed_local.kvs", ANIMATED + "local %s\n" % name)).stdout.split()[-16:]]
    got = numbers(posed_prims.get(path, {}).get("props", {}).get("xformOp:transform", {}).get("value", ""))
    check(len(got) == 16 and np.allclose(got, want, atol=1e-5), "posed %s transform %r, scene %r" % (path, got, want))
hidden = [p for p, v in prims.items() if "visibility" in v["props"]]
check(hidden == ["/World/Root/Hidden"] and prims["/World/Root/Hidden"]["props"]["visibility"]["value"] == '"invisible"',
      "visibility only on Hidden: %r" % hidden)

# ---- 3. Mesh attributes --------------------------------------------------------------------
cube = prims["/World/Root/Cube"]["props"]
fvi = numbers(cube["faceVertexIndices"]["value"])
# The welded cube's points are its eight corners, each once: no unused points (stray vertices at
# the origin in a reader, and in the mesh's extent) stay behind the welded ones.
pts = np.array(numbers(cube["points"]["value"])).reshape(-1, 3)
check(len(pts) == 8 and set(fvi) == set(range(8)) and
      {tuple(p) for p in np.round(pts, 5)} == {(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)},
      "weld: the 8 corners as points, indices in 0..7: %r %r" % (pts.tolist(), fvi))
n = cube.get("primvars:normals", {})
check(n.get("meta", {}).get("interpolation") == '"faceVarying"' and
      sorted(numbers(cube["primvars:normals:indices"]["value"])) == list(range(24)), "normals faceVarying 0..23")
check(numbers(cube["faceVertexCounts"]["value"]) == [4] * 6, "cube counts")
orvo = [k for k in cube if k.startswith("orvo")]
check(len(orvo) == 12 and "orvoSubDivEnabled" in orvo and all(cube[k]["mods"].startswith("custom") for k in orvo),
      "12 custom attributes: %r" % orvo)

strip_scene = run.write("strip.kvs", "mesh S strip.obj\nmesh O one.obj\n")
out = os.path.join(run.tmp, "strip.usda")
kv("export", "usd", strip_scene, out)
_, sp = parse_usda(open(out).read())
subsets = {p: v for p, v in sp.items() if v["type"] == "GeomSubset" and p.startswith("/World/S/")}
got = sorted((numbers(v["props"]["indices"]["value"]), v["props"]["material:binding"]["value"]) for v in subsets.values())
check(got == [([0.0, 1.0], "</World/Materials/Mat_1>"), ([2.0, 3.0, 4.0, 5.0], "</World/Materials/B>"),
              ([6.0], "</World/Materials/C>")], "subsets: %r" % got)
check(all(v["props"]["familyName"]["value"] == '"materialBind"' and "MaterialBindingAPI" in v["meta"].get("prepend apiSchemas", "")
          for v in subsets.values()), "subset family and binding schema")
check(sp["/World/Materials/Mat_1"]["type"] == "Material", "material prim")
one = sp["/World/O"]
check(one["props"]["material:binding"]["value"] == "</World/Materials/Only>" and
      not [p for p in sp if p.startswith("/World/O/")], "one sub-mesh binds on the mesh")
kv("export", "usd", strip_scene, out, "--opt", "triangulate=1", "--opt", "uvs=0")
_, tp = parse_usda(open(out).read())
check(set(numbers(tp["/World/S"]["props"]["faceVertexCounts"]["value"])) == {3} and
      not [k for k in tp["/World/S"]["props"] if k.startswith("primvars:st")], "triangulate and no st")
check(sorted(len(numbers(v["props"]["indices"]["value"])) for p, v in tp.items() if v["type"] == "GeomSubset") == [2, 4, 8],
      "triangle subsets")

# Every cube binds the one prim of "Red"; its two sub-meshes named alike get unique subsets.
bound = {v["props"]["material:binding"]["value"] for v in prims.values() if "material:binding" in v["props"]}
check(bound == {"</World/Materials/Red>"} and
      [p for p in prims if p.startswith("/World/Materials/") and p.count("/") == 3] == ["/World/Materials/Red"],
      "shared material prim: %r" % bound)
check(sorted(p for p in prims if p.startswith("/World/Root/Cube/")) == ["/World/Root/Cube/Red", "/World/Root/Cube/Red_1"],
      "unique subset names")

# A root object named like the materials' scope leaves the scope and its materials alone.
clash = os.path.join(run.tmp, "clash.usda")
kv("export", "usd", run.write("clash.kvs", "mesh Materials cube.obj\nmesh Cube cube.obj\n"), clash)
_, cp = parse_usda(open(clash).read())
meshes = sorted(p for p, v in cp.items() if v["type"] == "Mesh")
check(cp.get("/World/Materials", {}).get("type") == "Scope" and cp.get("/World/Materials/Red", {}).get("type") == "Material"
      and len(meshes) == 2 and "/World/Materials" not in meshes, "a mesh named Materials: %r" %
      {p: v["type"] for p, v in cp.items()})
subs = [l for l in kv("import", "load", clash).stdout.splitlines() if l.startswith("sub ")]
check(len(subs) == 4 and all(l.endswith("material=Red") for l in subs), "materials read back: %r" % subs)

# Past the thousand numbers a unique name tries: 1010 siblings of one name, and a mesh of 1010
# sub-meshes of one material (material runs alternating), keep a prim each.
many = os.path.join(run.tmp, "many.usda")
run.write("runs.obj", "\n".join("v %d 0 0\nv %d 1 0" % (i, i) for i in range(2021)) + "\n" +
          "".join("usemtl %s\nf %d %d %d %d\n" % ("AB"[k % 2], 2 * k + 1, 2 * k + 3, 2 * k + 4, 2 * k + 2)
                  for k in range(2020)))
kv("export", "usd", run.write("many.kvs", "add GRPO G\n" + "mesh Cube cube.obj G\n" * 1010 + "mesh Runs runs.obj\n"), many)
_, mp = parse_usda(open(many).read())
cubes = [p for p, v in mp.items() if v["type"] == "Mesh" and p.startswith("/World/G/")]
runs = [p for p, v in mp.items() if v["type"] == "GeomSubset" and p.startswith("/World/Runs/")]
check(len(cubes) == 1010 and len(runs) == 2020, "siblings of one name: %d meshes, %d subsets" % (len(cubes), len(runs)))
back = set(re.findall(r"^mesh (Cube\w*) ", kv("import", "load", many).stdout, re.M))
check(len(back) == 1010, "1010 meshes of their own names read back: %d" % len(back))
# 1100 materials whose names all sanitise to "___" keep a material prim each, every sub-mesh
# bound to its own, where past the thousand the last ones shared one prim.
marks = "!#$%&*+-.:;<=>?@^~"
mat_names = [a + b + c for a in marks for b in marks for c in marks][:1100]
run.write("mats.obj", "".join("v %d 0 0\nv %d 1 0\n" % (i, i) for i in range(1101)) +
          "".join("usemtl %s\nf %d %d %d %d\n" % (n, 2 * k + 1, 2 * k + 3, 2 * k + 4, 2 * k + 2)
                  for k, n in enumerate(mat_names)))
mats = os.path.join(run.tmp, "mats.usda")
kv("export", "usd", run.write("mats.kvs", "mesh M mats.obj\n"), mats)
_, mtp = parse_usda(open(mats).read())
check(sum(v["type"] == "Material" for v in mtp.values()) == 1100, "1100 material prims of one sanitised name")
bound = [l.rsplit("material=", 1)[1] for l in kv("import", "load", mats).stdout.splitlines() if l.startswith("sub ")]
check(len(bound) == 1100 and len(set(bound)) == 1100, "1100 sub-meshes each read back with its own material: %d of %d" %
      (len(set(bound)), len(bound)))

# sanitised names
r = kv("export", "usd-name", "2nd light (copy)", "Cube", "a-b.c:d|e", "\xe9t\xe9", "")
check(r.stdout.splitlines() == ["name 1 _2nd_light__copy_", "name 0 Cube", "name 1 a_b_c_d_e", "name 1 __t__", "name 1 _"],
      "usd-name: %r" % r.stdout)

# ---- 2, 4, 5. The three forms: package layout, our importer, tinyusdz ----------------------
forms = {}
for ext in ["usda", "usdc", "usd", "usdz"]:
    path = os.path.join(run.tmp, "forms." + ext)
    r = kv("export", "usd", scene, path)
    forms[ext] = path
    check(r.stdout.splitlines()[-1].endswith("package=%d" % (ext == "usdz")), "%s summary" % ext)
for ext, head in [("usda", b"#usda"), ("usdc", b"PXR-USDC"), ("usd", b"PXR-USDC"), ("usdz", b"PK\x03\x04")]:
    check(open(forms[ext], "rb").read(len(head)) == head, "%s starts with %r" % (ext, head))
with zipfile.ZipFile(forms["usdz"]) as z:
    infos = z.infolist()
    check(infos[0].filename == "forms.usdc" and all(i.compress_type == zipfile.ZIP_STORED for i in infos), "package entries")
    # The layer is a crate layer; the files the sky and materials wrote follow below Resources/.
    check(z.read(infos[0].filename)[:8] == b"PXR-USDC" and all(i.filename.startswith("Resources/") for i in infos[1:]),
          "the package's layer is a crate layer, then its resources: %r" % [i.filename for i in infos])
    raw = open(forms["usdz"], "rb").read()
    for i in infos:
        start = i.header_offset + 30 + int.from_bytes(raw[i.header_offset + 26:i.header_offset + 28], "little") + \
            int.from_bytes(raw[i.header_offset + 28:i.header_offset + 30], "little")
        check(start % 64 == 0, "entry %s data at %d" % (i.filename, start))
check(subprocess.run(["unzip", "-t", forms["usdz"]], capture_output=True).returncode == 0, "unzip -t")
check(not os.path.exists(os.path.join(run.tmp, "forms.usdc.tmp")), "no temporary left")
listed = {}
for ext in forms:
    r = kv("import", "usd", forms[ext], "prims")
    listed[ext] = [l for l in r.stdout.splitlines() if l.startswith("prim ")]
check(all(listed[e] == listed["usda"] for e in forms) and len(listed["usda"]) > 5, "import usd prims alike: %r" % listed)
# The model importer takes layers, not packages: the package's layer is the .usdc read above.
for ext in ["usda", "usdc", "usd"]:
    r = kv("import", "load", forms[ext])
    tri = re.findall(r"^mesh (\S+) v=\d+ t=(\d+)", r.stdout, re.M)
    check(sorted(n for n, _ in tri) == ["Cube", "Cube", "Cube_1", "Shy", "Under"] and all(t == "12" for _, t in tri),
          "%s round trip meshes: %r" % (ext, tri))
# World-space vertices after the round trip against those the text layer's transforms give.
_, fp = parse_usda(open(forms["usda"]).read())


def world_of(path):
    w = np.eye(4)
    parts = path.split("/")[1:]
    for k in range(1, len(parts) + 1):
        p = "/" + "/".join(parts[:k])
        if "xformOp:transform" in fp[p]["props"]:
            w = w @ np.array(numbers(fp[p]["props"]["xformOp:transform"]["value"])).reshape(4, 4).T
    return w


want = []
for path, prim in fp.items():
    if prim["type"] != "Mesh":
        continue
    pts = np.array(numbers(prim["props"]["points"]["value"])).reshape(-1, 3)
    used = sorted(set(int(i) for i in numbers(prim["props"]["faceVertexIndices"]["value"])))
    h = np.c_[pts[used], np.ones(len(used))] @ world_of(path).T
    want.append(np.unique(h[:, :3], axis=0))
for ext in ["usda", "usdc", "usdz"]:
    obj = os.path.join(run.tmp, "round-%s.obj" % ext)
    layer = forms[ext] if ext != "usdz" else os.path.join(run.tmp, "unpacked.usdc")
    if ext == "usdz":
        with zipfile.ZipFile(forms["usdz"]) as z, open(layer, "wb") as f:
            f.write(z.read("forms.usdc"))
    kv("import", "load", layer, "--obj", obj)
    got, cur = [], None
    for line in open(obj):
        if line.startswith("o "):
            cur = []
            got.append(cur)
        elif line.startswith("v ") and cur is not None:
            cur.append([float(x) for x in line.split()[1:4]])
    got = [np.unique(np.array(g), axis=0) for g in got]
    # Meshes pair by their centres; each vertex against its nearest counterpart, within 1e-5.
    def centre(m): return tuple(np.round(m.mean(axis=0), 3))
    pairs = list(zip(sorted(got, key=centre), sorted(want, key=centre)))
    worst = max((np.linalg.norm(a[:, None, :] - b[None, :, :], axis=2).min(axis=1).max() for a, b in pairs
                 if len(a) == len(b)), default=float("inf"))
    check(len(got) == len(want) and all(len(a) == len(b) for a, b in pairs) and worst <= 1e-5,
          "%s world-space round trip differs: worst %.3g" % (ext, worst))

tz = tinyusdz_dir()
if tz:
    for ext in forms:
        r = subprocess.run(["node", os.path.join(HERE, "tinyusdz_load.mjs"), tz, forms[ext]], capture_output=True,
                           text=True, timeout=120)
        meshes = json.loads(r.stdout or "{}")
        check(isinstance(meshes, list) and len(meshes) == 5, "tinyusdz %s: %r" % (ext, str(meshes)[:300]))
        for m in meshes if isinstance(meshes, list) else []:
            pts = np.array(m["points"]).reshape(-1, 3)
            check(sum(m["counts"]) == len(m["indices"]) and len(m["counts"]) in (6, 12), "tinyusdz %s counts" % m["path"])
            check(set(map(tuple, np.round(pts, 5))) == {(x, y, z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)},
                  "tinyusdz %s points" % m["path"])
else:
    print("tinyusdz not installed: its loads were not checked")

# Empty scene, upper-case package extension, names that need escaping.
empty = run.write("empty.kvs", "units scene 1\n")
out = os.path.join(run.tmp, "empty.usda")
r = kv("export", "usd", empty, out, "--opt", "cameras=0", "--opt", "skies=0")
_, ep = parse_usda(open(out).read())
check(list(ep) == ["/World"] and "Generated 0 usd objects" in r.stderr, "empty scene: %r %r" % (list(ep), r.stderr[-200:]))
# USD readers pick a file's format by its extension in any case: an upper-case package is a
# package, an upper-case text layer is text, and a name of no USD form is refused, nothing written.
up = os.path.join(run.tmp, "UP.USDZ")
r = kv("export", "usd", scene, up)
with zipfile.ZipFile(up) if zipfile.is_zipfile(up) else contextlib.nullcontext() as z:
    names = z.namelist() if z else []
check(r.stdout.splitlines()[-1].endswith("package=1") and names[:1] == ["UP.usdc"], "SCENE.USDZ is a package: %r" % names)
upa = os.path.join(run.tmp, "UP.USDA")
kv("export", "usd", scene, upa)
check(open(upa, "rb").read(5) == b"#usda", "SCENE.USDA is a text layer")
os.makedirs(os.path.join(run.tmp, "noform"))
for name in ("scene", "scene.txt"):
    r = kv("export", "usd", scene, os.path.join(run.tmp, "noform", name), ok=False)
    check(r.returncode == 1 and "Invalid path for USD export" in r.stderr, "%s: exit %d %r" % (name, r.returncode, r.stderr[-200:]))
check(os.listdir(os.path.join(run.tmp, "noform")) == [], "nothing written for names of no USD form: %r" %
      os.listdir(os.path.join(run.tmp, "noform")))
odd = run.write("odd.kvs", 'mesh "it\'s (1)" cube.obj\nmesh "\xe9t\xe9" cube.obj\n')
out = os.path.join(run.tmp, "odd.usda")
kv("export", "usd", odd, out)
r = kv("import", "usd", out, "prims")
check("prim /World/it_s__1_ Mesh" in r.stdout and "prim /World/__t__ Mesh" in r.stdout, "odd names: %r" % r.stdout[-400:])

# A sky is a group Xform marked "orvoSkyGroup" with "SkyBox" below it; its child lands beside.
out = os.path.join(run.tmp, "sky.usda")
kv("export", "usd", run.write("sky.kvs", "add LITO Lamp Sky\n"), out)
_, kp = parse_usda(open(out).read())
check(kp.get("/World/Sky", {}).get("props", {}).get("orvoSkyGroup", {}).get("value") == "1" and
      "/World/Sky/SkyBox" in kp and "/World/Sky/Lamp" in kp and "xformOp:transform" not in kp["/World/Sky"]["props"],
      "sky group: %r" % [p for p in kp if p.startswith("/World/Sky")])

# ---- 6. Hostile targets ---------------------------------------------------------------------
# Permissions do not hold root back, so as root those cases run as the unprivileged user.
as_user = unprivileged_prefix(KVTOOL)
permissions = as_user is not None
if as_user:
    as_user += ["env", "HOME=" + os.path.join(run.tmp, "home")]
    os.makedirs(os.path.join(run.tmp, "home"), mode=0o777)
    os.chmod(os.path.join(run.tmp, "home"), 0o777)
    os.chmod(run.tmp, 0o755)
as_user = as_user or []


def kv_user(*args):
    return subprocess.run(as_user + [KVTOOL, *args], capture_output=True, text=True, timeout=600, cwd=run.tmp)


keep_dir = os.path.join(run.tmp, "open")
os.mkdir(keep_dir)
os.chmod(keep_dir, 0o777)
keep = os.path.join(keep_dir, "keep.usda")
with open(keep, "w") as f:
    f.write("old bytes")
locked = os.path.join(run.tmp, "locked")
os.mkdir(locked)
os.chmod(locked, 0o555)
folder_target = os.path.join(run.tmp, "afolder.usda")
os.mkdir(folder_target)
hostile = ["/proc/x.usda", folder_target, os.path.join(keep, "x.usdz")]  # the last below a file
for target in ([os.path.join(locked, "x.usda")] if permissions else []) + hostile:
    r = kv_user("export", "usd", scene, target) if target.startswith(locked) else kv("export", "usd", scene, target, ok=False)
    check(r.returncode == 1 and r.stderr.count("cannot write ") == 1 and "usd=0" in r.stdout,
          "%s: %r" % (target, r.stderr[-300:]))
check(os.listdir(locked) == [], "nothing left in the locked folder")
# A missing folder is made, as the files beside the layer make it.
r = kv("export", "usd", scene, os.path.join(run.tmp, "no", "x.usdz"))
check(zipfile.is_zipfile(os.path.join(run.tmp, "no", "x.usdz")), "missing folder: %r" % r.stderr[-300:])
os.chmod(locked, 0o700)
os.chmod(keep, 0o444)
if permissions:
    r = kv_user("export", "usd", scene, keep)
    check(r.returncode == 1 and open(keep).read() == "old bytes" and sorted(os.listdir(keep_dir)) == ["keep.usda"],
          "read-only file kept: %r" % r.stderr[-300:])
else:
    print("skipped: the permission cases need a non-root user, or setpriv and a kvtool that user can run")
r = kv("export", "usd", scene, "x.usda", "--opt", "bogus=1", ok=False)
check(r.returncode == 1 and "unknown option" in r.stderr, "bad option: %r" % r.stderr)

print("%d failure(s)" % len(run.failures))
sys.exit(1 if run.failures else 0)
