"""kvtool export usd materials against independent readers: the preview-surface networks read by
this check's own USDA tokenizer, the stage and its texture images loaded by tinyusdz (WebAssembly
under node, when KV_TINYUSDZ names its folder or it is installed globally), the copied textures
read by Pillow, the Existing Textures modes over two exports, the normal-map and sky passes
(Pillow, OpenImageIO), the material text read back by our importer, and hostile names.

usage: kvtool_usd_material_check.py KVTOOL
"""
import itertools
import json
import math
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
run = CheckRun("kvusdmat-")
check = run.check
T = run.tmp


def kv(*args, ok=True):
    r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=600, cwd=T)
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


# ---- USDA tokenizer: prims by path, each property with type, value and connection -------------
PRIM = re.compile(r'^\s*(def|over|class)\s+(?:(\w+)\s+)?"((?:[^"\\]|\\.)*)"')
PROP = re.compile(r'^\s*((?:custom\s+|uniform\s+)*)([\w:\[\]]+)\s+([\w:]+?)(\.connect)?(?:\s*=\s*(.*?))?\s*$')


def parse_usda(text):
    prims, stack, pending = {}, [], None
    for line in text.splitlines()[1:]:
        s = line.strip()
        m = PRIM.match(line)
        if m:
            pending = (stack[-1] if stack else "") + "/" + m.group(3)
            prims[pending] = {"type": m.group(2) or "", "props": {}}
            continue
        if s == "{":
            stack.append(pending)
            continue
        if s == "}":
            stack.pop()
            continue
        if not stack or not s or s in ("(", ")"):
            continue
        pm = PROP.match(line)
        if pm:
            props = prims[stack[-1]]["props"]
            entry = props.setdefault(pm.group(3), {"type": pm.group(2), "value": None, "connect": None})
            if pm.group(4):
                entry["connect"] = (pm.group(5) or "").strip("<>")
            else:
                entry["value"] = pm.group(5)
    return prims


def nums(text):
    return [float(x) for x in re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?", text or "")]


def near(a, b, tol=1e-5):
    return len(a) == len(b) and all(abs(x - y) <= tol for x, y in zip(a, b))


def unquote(text):
    return json.loads(text) if text and text.startswith('"') else text


# ---- Fixtures -----------------------------------------------------------------------------------
def png(name, size, fill):
    path = os.path.join(T, name)
    Image.new("RGB", size, fill).save(path)
    return path


png("alb.png", (8, 4), (200, 40, 10))
png("rough.png", (4, 4), (10, 128, 250))
png("nrm.png", (4, 4), (128, 128, 255))
png("gloss.png", (4, 4), (90, 90, 90))
QUAD = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl %s\nf 1/1 2/2 3/3 4/4\n"


def tex(name, srgb):
    return '@Tex file "%s" srgb %d filter 1 mip 1 aniso 4 wrap 1 visible 1 @EndTex' % (name, srgb)


MATERIALS = {
    # Albedo colour, metalness 0, roughness 0.5, and the three slots that get fallback readers.
    "Plain": "@Sub SRDisplacement = SRDisplacementHeight\n@End\n"
             "@Sub SRAlbedo = SRAlbedoMap\nColor = 0.5 0.25 1\n@End\n"
             "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\nRoughness = 0.5\n@End\n"
             "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0\n@End\n"
             "@Sub SROcclusion = SROcclusionMap\n@End\n"
             "@Sub SRTransparency = SRTransparencyAlphaTest\nUse Albedo Alpha = 0\n@End\n"
             "@Sub SRMerge = SRMerge\n@End\n",
    "Gloss": "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\nGloss = 0.8\n@End\n@Sub SRMerge = SRMerge\n@End\n",
    "GlossMap": "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\nGloss = 0.8\nGloss Map = %s\n@End\n"
                "@Sub SRMerge = SRMerge\n@End\n" % tex("gloss.png", 0),
    "Max": "@Sub SRMicrosurface = SRMicrosurfaceAdvancedMap\nMaximum = 0.6\nMode = 1\n@End\n@Sub SRMerge = SRMerge\n@End\n",
    "MetalInv": "@Sub SRReflectivity = SRReflectivityMetalnessMap\nMetalness = 0.3\nInvert = 1\n@End\n@Sub SRMerge = SRMerge\n@End\n",
    # Albedo and roughness maps, a normal map with Flip Y, tiling 2 with Tile U 3.
    "Maps": "@Sub SRSurface = SRSurfaceNormalMap\nNormal Map = %s\nFlip Y = 1\n@End\n"
            "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = %s\nColor = 1 1 1\n@End\n"
            "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\nRoughness Map = %s\nChannel = 1\nRoughness = 1\n@End\n"
            "@Sub SRTransparency = SRTransparencyAlphaTest\nUse Albedo Alpha = 1\n@End\n"
            "@Sub SRMerge = SRMerge\nTexture Tiling = 2\nTile U = 3\nTile V = 1.5\nWrap = 2\n@End\n"
            % (tex("nrm.png", 0), tex("alb.png", 1), tex("rough.png", 0)),
}
scene_lines = ["units scene 1"]
material_args = []
for name, text in MATERIALS.items():
    run.write(name + ".qxmat", text)
    run.write(name + ".obj", QUAD % name)
    scene_lines.append("mesh %s %s.obj" % (name, name))
    material_args += ["--material", "%s=%s.qxmat" % (name, name)]
scene_lines.append("mesh Second Plain.obj")  # a second mesh with the same material
scene = run.write("mats.kvs", "\n".join(scene_lines) + "\n")


def export(out, *extra):
    r = kv("export", "usd", scene, out, *material_args, "--opt", "cameras=0", "--opt", "skies=0", *extra)
    return r, parse_usda(open(out).read()) if out.endswith(".usda") and os.path.exists(out) else {}


def surface(prims, material):
    return prims["/World/Materials/%s/PreviewSurfaceTexture" % material]["props"]


def reader_of(prims, material, prop):
    """The reader prim an input connects to, and the output it reads."""
    target = surface(prims, material)["inputs:" + prop]["connect"] or ""
    path, _, output = target.partition(".")
    return prims.get(path, {"props": {}})["props"], output


# ---- 1. Networks ----------------------------------------------------------------------------------
out = os.path.join(T, "keep", "mats.usda")
r, P = export(out)
plain = surface(P, "Plain")
check(nums(plain["inputs:diffuseColor"]["value"]) == [0.5, 0.25, 1] and plain["inputs:diffuseColor"]["type"] == "color3f",
      "plain diffuseColor: %r" % plain.get("inputs:diffuseColor"))
check(nums(plain["inputs:useSpecularWorkflow"]["value"]) == [0] and nums(plain["inputs:metallic"]["value"]) == [0] and
      near(nums(plain["inputs:roughness"]["value"]), [0.5]), "plain workflow, metallic, roughness")
for prop in ("displacement", "occlusion", "opacity"):
    rd, _ = reader_of(P, "Plain", prop)
    check(near(nums((rd.get("inputs:fallback") or {}).get("value")), [1, 1, 1, 1]) and
          (rd.get("inputs:file") or {}).get("value") in (None, "@@") and "inputs:sourceColorSpace" not in rd,
          "plain %s: a fallback reader without file or colour space: %r" % (prop, rd))
check(near(nums(surface(P, "Gloss")["inputs:roughness"]["value"]), [0.2]), "gloss 0.8 gives roughness 0.2")
rd, _ = reader_of(P, "GlossMap", "roughness")
check(near(nums(rd["inputs:scale"]["value"]), [-0.8] * 4) and near(nums(rd["inputs:bias"]["value"]), [1] * 4),
      "gloss map scale -0.8 bias 1: %r" % rd.get("inputs:scale"))
check(near(nums(surface(P, "Max")["inputs:roughness"]["value"]), [0.4]), "maximum 0.6 in mode 1 gives 0.4")
check(near(nums(surface(P, "MetalInv")["inputs:metallic"]["value"]), [0.3]), "inverted metalness 0.3 stays 0.3")
rd, _ = reader_of(P, "Maps", "normal")
check(near(nums(rd["inputs:scale"]["value"]), [2, -2, 2, 1]) and near(nums(rd["inputs:bias"]["value"]), [-1, 1, -1, 0]),
      "normal Flip Y scale and bias: %r %r" % (rd.get("inputs:scale"), rd.get("inputs:bias")))
maps = surface(P, "Maps")
rd, output = reader_of(P, "Maps", "roughness")
check(maps["inputs:roughness"]["type"] == "float" and output == "outputs:g" and "outputs:g" in rd,
      "roughness map on G: %r -> %s" % (maps["inputs:roughness"], output))
check(unquote(rd["inputs:sourceColorSpace"]["value"]) == "raw", "roughness map is raw")
rd, output = reader_of(P, "Maps", "diffuseColor")
check(maps["inputs:diffuseColor"]["type"] == "color3f" and output == "outputs:rgb" and "outputs:a" in rd and
      unquote(rd["inputs:sourceColorSpace"]["value"]) == "sRGB", "albedo map: %r %s" % (maps["inputs:diffuseColor"], output))
check(unquote(rd["inputs:wrapS"]["value"]) == "mirror" and unquote(rd["inputs:wrapT"]["value"]) == "mirror", "wrap mirror")
check(rd["inputs:file"]["value"] == "@%s@" % os.path.join(T, "alb.png"), "keep paths: the source path: %r" % rd["inputs:file"])
opacity, _ = reader_of(P, "Maps", "opacity")
check(opacity["inputs:file"]["value"] == rd["inputs:file"]["value"], "Use Albedo Alpha: opacity reads the albedo file")
xf = P["/World/Materials/Maps/UsdTransform2d"]["props"]
check(near(nums(xf["inputs:scale"]["value"]), [6, 3]), "tiling 2, Tile U 3, Tile V 1.5: %r" % xf["inputs:scale"])
check(rd["inputs:st"]["connect"] == "/World/Materials/Maps/UsdTransform2d.outputs:result", "reader st from the transform")
check(len([p for p in P if p.startswith("/World/Materials/") and p.count("/") == 3]) == len(MATERIALS),
      "one prim per material, a second mesh adds none")
check(re.findall(r"^material Plain (\S+)$", r.stdout, re.M) == ["/World/Materials/Plain"], "material line: %r" % r.stdout)

# The emissive map's glow reaches the emission: without a map it is the whole emission (the map's
# black default leaves "Color" nothing to tint), under a map the reader's bias; both scaled by the
# intensity, as the program draws them.
glow_scene = run.write("glow.kvs", "units scene 1\nmesh Glow Glow.obj\nmesh GlowMap GlowMap.obj\n")
for name, body in (("Glow", "Color = 1 1 1\nIntensity = 2\nGlow = 0.2 0.4 0.5\n"),
                   ("GlowMap", "Emissive Map = %s\nColor = 1 0.5 0\nIntensity = 2\nGlow = 0.1 0.2 0.3\n" % tex("alb.png", 1))):
    run.write(name + ".qxmat", "@Sub SREmission = SREmissiveMap\n%s@End\n@Sub SRMerge = SRMerge\n@End\n" % body)
    run.write(name + ".obj", QUAD % name)
glow_out = os.path.join(T, "glow", "glow.usda")
kv("export", "usd", glow_scene, glow_out, "--material", "Glow=Glow.qxmat", "--material", "GlowMap=GlowMap.qxmat",
   "--opt", "cameras=0", "--opt", "skies=0")
G = parse_usda(open(glow_out).read()) if os.path.exists(glow_out) else {}
if G:
    emission = surface(G, "Glow")["inputs:emissiveColor"]
    check(emission["connect"] is None and near(nums(emission["value"]), [0.4, 0.8, 1]),
          "a glow without a map is the emission: %r" % emission)
    rd, _ = reader_of(G, "GlowMap", "emissiveColor")
    check(near(nums(rd["inputs:scale"]["value"]), [2, 1, 0, 2]) and near(nums(rd["inputs:bias"]["value"]), [0.2, 0.4, 0.6, 0]),
          "a glow under a map is the reader's bias: %r %r" % (rd.get("inputs:scale"), rd.get("inputs:bias")))
text = unquote(P["/World/Materials/Gloss"]["props"]["orvoMaterial"]["value"])
check("SRMicrosurfaceGlossMap" in text and "Gloss = 0.8" in text, "orvoMaterial holds the material text")
check(not os.path.exists(os.path.join(T, "keep", "refs.txt")), "no refs.txt without --library")

# ---- 2. Include Copy: every file below Resources/, Pillow reads the source's pixels ------------
out_copy = os.path.join(T, "copy", "mats.usda")
r, C = export(out_copy, "--refs", "copy")
resources = os.path.join(T, "copy", "Resources")
files = [unquote(v["value"]).strip("@") if False else v["value"].strip("@") for p in C.values()
         for k, v in p["props"].items() if k == "inputs:file" and v["value"] not in (None, "@@")]
check(files and all(f.startswith("./Resources/") for f in files),
      "copy: every file below Resources/, named relative to the layer: %r" % files)
for f in set(files):
    src = os.path.join(T, os.path.basename(f))
    f = os.path.join(T, "copy", f)
    check(np.array_equal(np.asarray(Image.open(f)), np.asarray(Image.open(src))), "copy keeps the pixels of %s" % f)
check("texture copy alb.png -> %s/alb.png" % resources in r.stdout, "texture copy line: %r" % r.stdout)
text = unquote(C["/World/Materials/Maps"]["props"]["orvoMaterial"]["value"])
check('@Tex file "./Resources/alb.png"' in text and '@Tex file "./Resources/nrm.png"' in text,
      "the material text names the copies: %r" % text[:400])
out_package = os.path.join(T, "pkg", "mats.usdz")
export(out_package, "--refs", "copy")
tz = tinyusdz_dir()
if tz:
    res = subprocess.run(["node", os.path.join(HERE, "tinyusdz_materials.mjs"), tz, out_package], capture_output=True,
                         text=True, timeout=120)
    got = json.loads(res.stdout.splitlines()[0] if res.stdout else "{}")
    check("error" not in got and len(got.get("materials", [])) == len(MATERIALS), "tinyusdz package: %r" % str(got)[:400])
    for path in (out, out_copy):
        res = subprocess.run(["node", os.path.join(HERE, "tinyusdz_materials.mjs"), tz, path], capture_output=True,
                             text=True, timeout=120)
        got = json.loads(res.stdout.splitlines()[0] if res.stdout else "{}")
        check("error" not in got and len(got.get("materials", [])) == len(MATERIALS),
              "tinyusdz %s: %r" % (path, str(got)[:400]))
        uris = {m["textures"].get("diffuseColor", {}).get("uri") for m in got.get("materials", [])} - {None}
        want = "./Resources/alb.png" if path == out_copy else os.path.join(T, "alb.png")
        check(uris == {want}, "tinyusdz albedo image of %s: %r" % (path, uris))
else:
    print("tinyusdz not installed: its loads were not checked")

# ---- 3. Existing textures over two exports into one folder ---------------------------------------
def twice(mode):
    folder = os.path.join(T, "ex-" + mode)
    target = os.path.join(folder, "mats.usda")
    export(target, "--refs", "copy", "--existing", mode)
    alb = os.path.join(folder, "Resources", "alb.png")
    Image.new("RGB", (2, 2), (1, 2, 3)).save(alb)  # changed in the folder between the exports
    before = (open(alb, "rb").read(), os.stat(alb).st_mtime_ns)
    time.sleep(0.02)
    r2, prims = export(target, "--refs", "copy", "--existing", mode)
    return alb, before, r2, prims


alb, before, r2, prims = twice("skip")
check((open(alb, "rb").read(), os.stat(alb).st_mtime_ns) == before and "texture skip alb.png -> " in r2.stdout,
      "skip keeps the bytes and the time: %r" % r2.stdout)
alb, before, r2, prims = twice("unique")
rd, _ = reader_of(prims, "Maps", "diffuseColor")
new = os.path.normpath(os.path.join(T, "ex-unique", rd["inputs:file"]["value"].strip("@")))
check(open(alb, "rb").read() == before[0] and new != alb and os.path.dirname(new) == os.path.dirname(alb) and
      np.array_equal(np.asarray(Image.open(new)), np.asarray(Image.open(os.path.join(T, "alb.png")))) and
      "texture unique alb.png -> %s" % new in r2.stdout, "unique: a new name the layer refers to: %s" % new)
check(os.path.basename(new) in unquote(prims["/World/Materials/Maps"]["props"]["orvoMaterial"]["value"]),
      "unique: the material text names the new file")
# A folder already holding alb.png and "alb 1.png" to "alb 1001.png" (past the thousand numbers
# a unique name tries): the copy takes a name of its own, the files there keep their bytes.
crowd = os.path.join(T, "ex-crowd", "Resources")
os.makedirs(crowd)
for i in range(1002):
    with open(os.path.join(crowd, "alb %d.png" % i if i else "alb.png"), "wb") as f:
        f.write(b"kept %d" % i)
r2, prims = export(os.path.join(T, "ex-crowd", "mats.usda"), "--refs", "copy", "--existing", "unique")
rd, _ = reader_of(prims, "Maps", "diffuseColor")
new = os.path.normpath(os.path.join(T, "ex-crowd", rd["inputs:file"]["value"].strip("@")))
kept = all(open(os.path.join(crowd, "alb %d.png" % i if i else "alb.png"), "rb").read() == b"kept %d" % i for i in range(1002))
check(kept and new == os.path.join(crowd, "alb 1002.png") and open(new, "rb").read() == open(os.path.join(T, "alb.png"), "rb").read(),
      "unique past a thousand taken names: %s, the files there kept: %s" % (new, kept))
alb, before, r2, prims = twice("overwrite")
check(open(alb, "rb").read() == open(os.path.join(T, "alb.png"), "rb").read(), "overwrite rewrites the file")

# Two textures of one file name from two folders, in one export: each reader's file keeps the
# pixels of its own source, whatever the mode and the references, also when the export is made
# again into the same folder, which then holds the same two files.
os.makedirs(os.path.join(T, "twin"), exist_ok=True)
png(os.path.join("twin", "alb.png"), (2, 2), (0, 255, 0))
run.write("Twin.obj", QUAD % "Twin")
run.write("Twin.qxmat", "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = %s\nColor = 1 1 1\n@End\n@Sub SRMerge = SRMerge\n@End\n"
          % tex("twin/alb.png", 1))
twins = run.write("twins.kvs", "mesh A Maps.obj\nmesh B Twin.obj\n")
for (mode, refs), again in itertools.product([("overwrite", "copy"), ("skip", "copy"), ("overwrite", "keep")], (0, 1)):
    target = os.path.join(T, "twins-%s-%s" % (mode, refs), "t.usda")
    kv("export", "usd", twins, target, "--material", "Maps=Maps.qxmat", "--material", "Twin=Twin.qxmat",
       "--opt", "skies=0", "--opt", "cameras=0", "--refs", refs, "--existing", mode)
    tp = parse_usda(open(target).read())
    for material, src in [("Maps", "alb.png"), ("Twin", os.path.join("twin", "alb.png"))]:
        rd, _ = reader_of(tp, material, "diffuseColor")
        f = os.path.join(os.path.dirname(target), rd["inputs:file"]["value"].strip("@"))
        same = os.path.isfile(f) and np.array_equal(np.asarray(Image.open(f)), np.asarray(Image.open(os.path.join(T, src))))
        check(same, "%s %s %d: %s reads %s, not the pixels of %s" % (mode, refs, again, material, f, src))
    albs = sorted(n for n in os.listdir(os.path.join(os.path.dirname(target), "Resources")) if n.startswith("alb"))
    check(len(albs) == 2, "%s %s %d: two copies in the folder: %r" % (mode, refs, again, albs))
# 1003 textures of that one file name, each from a folder of its own (past the thousand numbers a
# unique name tries): each reader's copy holds its own source's pixels.
crowd_args, crowd_obj = [], ["v %d 0 0\nv %d 1 0" % (i, i) for i in range(1004)]
for k in range(1003):
    os.makedirs(os.path.join(T, "crowd", str(k)))
    png(os.path.join("crowd", str(k), "alb.png"), (1, 1), (k % 256, k // 256, 7))
    run.write("C%d.qxmat" % k, "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = %s\nColor = 1 1 1\n@End\n@Sub SRMerge = SRMerge\n@End\n"
              % tex("crowd/%d/alb.png" % k, 1))
    crowd_args += ["--material", "C%d=C%d.qxmat" % (k, k)]
    crowd_obj.append("usemtl C%d\nf %d %d %d %d" % (k, 2 * k + 1, 2 * k + 3, 2 * k + 4, 2 * k + 2))
run.write("crowd.obj", "\n".join(crowd_obj) + "\n")
target = os.path.join(T, "crowd-out", "t.usda")
kv("export", "usd", run.write("crowd.kvs", "mesh Crowd crowd.obj\n"), target, *crowd_args, "--opt", "skies=0",
   "--opt", "cameras=0", "--refs", "copy")
tp = parse_usda(open(target).read())
wrong = []
for k in range(1003):
    rd, _ = reader_of(tp, "C%d" % k, "diffuseColor")
    f = os.path.join(os.path.dirname(target), (rd.get("inputs:file") or {"value": "@@"})["value"].strip("@"))
    if not os.path.isfile(f) or Image.open(f).convert("RGB").getpixel((0, 0)) != (k % 256, k // 256, 7):
        wrong.append((k, f))
check(not wrong, "1003 copies of one file name: %d read another's pixels: %r" % (len(wrong), wrong[:3]))
# Under Include Copy the sky's panorama twin/alb.png and the albedo map alb.png are two copies:
# the dome light reads the panorama's pixels and the material the map's.
sky_twin = run.write("skytwin.kvs", "mesh A Maps.obj\nset Sky imagePath %s\n" % os.path.join(T, "twin", "alb.png"))
target = os.path.join(T, "twins-sky", "t.usda")
os.makedirs(os.path.dirname(target))
kv("export", "usd", sky_twin, target, "--material", "Maps=Maps.qxmat", "--opt", "cameras=0", "--refs", "copy")
tp = parse_usda(open(target).read())
dome = next((p for p in tp.values() if p["type"] == "DomeLight"), {"props": {}})
rd, _ = reader_of(tp, "Maps", "diffuseColor")
for label, asset, src in [("sky", (dome["props"].get("inputs:texture:file") or {}).get("value"), "twin/alb.png"),
                          ("albedo", rd["inputs:file"]["value"], "alb.png")]:
    f = os.path.join(os.path.dirname(target), (asset or "@@").strip("@"))
    check(os.path.isfile(f) and open(f, "rb").read() == open(os.path.join(T, src), "rb").read(),
          "sky and map of one file name: the %s reads %s, not the bytes of %s" % (label, f, src))

# Into a missing folder under Include Copy: the folder is made and the sky is written with the
# texture copies (it found no folder before the copies made it and was left out).
target = os.path.join(T, "no-such", "deeper", "t.usda")
kv("export", "usd", sky_twin, target, "--material", "Maps=Maps.qxmat", "--opt", "cameras=0", "--refs", "copy")
tp = parse_usda(open(target).read()) if os.path.isfile(target) else {}
dome = next((p for p in tp.values() if p["type"] == "DomeLight"), {"props": {}})
sky_file = unquote((dome["props"].get("orvoSky") or {}).get("value"))
pano = (dome["props"].get("inputs:texture:file") or {}).get("value") or "@@"
check(sky_file == "./Resources/default.qxsky" and os.path.isfile(os.path.join(os.path.dirname(target), sky_file)) and
      os.path.isfile(os.path.join(os.path.dirname(target), pano.strip("@"))),
      "missing folder: the sky file %r and panorama %r" % (sky_file, pano))

# In a package under Keep Paths the sky's panorama twin/alb.png and the albedo map alb.png are
# two entries, and the albedo reader names the one with the map's bytes.
package = os.path.join(T, "twins-package", "t.usdz")
os.makedirs(os.path.dirname(package))
kv("export", "usd", sky_twin, package, "--material", "Maps=Maps.qxmat", "--opt", "cameras=0", "--refs", "keep")
with zipfile.ZipFile(package) as z:
    entries = {i.filename: z.read(i.filename) for i in z.infolist()}
for src in ("alb.png", os.path.join("twin", "alb.png")):
    check(open(os.path.join(T, src), "rb").read() in entries.values(), "package: an entry with the bytes of %s: %r" %
          (src, sorted(entries)))
tz = tinyusdz_dir()
if tz:
    res = subprocess.run(["node", os.path.join(HERE, "tinyusdz_materials.mjs"), tz, package], capture_output=True,
                         text=True, timeout=120)
    got = json.loads(res.stdout.splitlines()[0] if res.stdout else "{}")
    uris = [m["textures"].get("diffuseColor", {}).get("uri") for m in got.get("materials", [])]
    check(len(uris) == 1 and entries.get(uris[0]) == open(os.path.join(T, "alb.png"), "rb").read(),
          "package: the albedo reader names the map's own entry: %r of %r" % (uris, sorted(entries)))

# A ZPIC texture is read back from the GPU and written as a PNG of its base name, pixel for pixel.
pat = np.zeros((4, 8, 3), np.uint8)
pat[..., 0] = np.arange(8)[None, :] * 30
pat[..., 1] = np.arange(4)[:, None] * 60
Image.fromarray(pat).save(os.path.join(T, "pat.png"))
kv("image", "convert", "pat.png", "pat.zpic")
run.write("Z.obj", QUAD % "Z")
run.write("Z.qxmat", "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = %s\nColor = 1 1 1\n@End\n@Sub SRMerge = SRMerge\n@End\n"
          % tex("pat.zpic", 0))
zscene = run.write("z.kvs", "units scene 1\nmesh Zed Z.obj\n")
r = kv("export", "usd", zscene, os.path.join(T, "zp", "z.usda"), "--material", "Z=Z.qxmat", "--opt", "skies=0")
written = os.path.join(T, "zp", "Resources", "pat.png")
check("texture write pat.zpic -> %s" % written in r.stdout and os.path.exists(written) and
      np.array_equal(np.asarray(Image.open(written).convert("RGB")), pat), "ZPIC texture written as PNG: %r" % r.stdout)

# ---- 4. Passes ---------------------------------------------------------------------------------
xy = np.zeros((16, 16, 3), np.uint8)
gx, gy = np.meshgrid(np.linspace(-0.6, 0.6, 16), np.linspace(-0.5, 0.7, 16))
xy[..., 0] = np.round((gx * 0.5 + 0.5) * 255)
xy[..., 1] = np.round((gy * 0.5 + 0.5) * 255)
Image.fromarray(xy).save(os.path.join(T, "two.png"))
r = kv("export", "pass", "normal", "two.png", "normal_out.png")
check(r.stdout.strip().splitlines()[-1:] == ["pass=normal size=16x16 format=0"], "normal pass line: %r" % r.stdout)
if r.returncode == 0:
    got = np.asarray(Image.open(os.path.join(T, "normal_out.png")).convert("RGB")).astype(float) / 255
    x, y = xy[..., 0] / 255 * 2 - 1, xy[..., 1] / 255 * 2 - 1
    want = np.stack([xy[..., 0] / 255, xy[..., 1] / 255, np.sqrt(np.clip(1 - x * x - y * y, 0, 1)) * 0.5 + 0.5], -1)
    check(np.abs(got - want).max() <= 2 / 255 + 1e-9, "normal completion within 2/255: %.4f" % np.abs(got - want).max())
try:
    import OpenImageIO as oiio
except ImportError:
    oiio = None
pano = np.zeros((256, 512, 3), np.float32)
u, v = np.meshgrid(np.linspace(0, 1, 512), np.linspace(0, 1, 256))
pano[..., 0], pano[..., 1], pano[..., 2] = 0.2 + u, 0.5 + 0.5 * np.sin(2 * math.pi * u) * v, 1.5 * v
if oiio:
    spec = oiio.ImageSpec(512, 256, 3, "float")
    o = oiio.ImageOutput.create(os.path.join(T, "pano.exr"))
    o.open(os.path.join(T, "pano.exr"), spec)
    o.write_image(pano)
    o.close()
    r = kv("export", "pass", "sky", "pano.exr", "sky.exr")
    check("defines=NO_CUBE" in r.stdout and r.stdout.strip().splitlines()[-1:] == ["pass=sky size=2048x1024 format=3"],
          "sky pass lines: %r" % r.stdout)
    inp = oiio.ImageInput.open(os.path.join(T, "sky.exr"))
    check(inp is not None, "OpenImageIO opens the panorama")
    if inp:
        got = inp.read_image(format="float")
        s = inp.spec()
        inp.close()
        check((s.width, s.height) == (2048, 1024) and s.format == oiio.FLOAT, "panorama 2048x1024 float")
        # Texel centres of the output sampled from the source, bilinear.
        gu = (np.arange(2048) + 0.5) / 2048 * 512 - 0.5
        gv = (np.arange(1024) + 0.5) / 1024 * 256 - 0.5
        want = np.stack([np.interp(gu, np.arange(512), pano[0, :, c]) for c in range(3)], -1)
        u_full = 0.2 + np.interp(gu, np.arange(512), u[0])
        v_full = np.interp(gv, np.arange(256), v[:, 0])
        ref = np.zeros((1024, 2048, 3))
        ref[..., 0] = u_full[None, :]
        ref[..., 1] = 0.5 + 0.5 * np.sin(2 * math.pi * (u_full[None, :] - 0.2)) * v_full[:, None]
        ref[..., 2] = 1.5 * v_full[:, None]
        # Across the seam u wraps round; the poles keep their row.
        seam = np.abs(gu - 255.5) > 255.5 - 0.5
        rel = np.abs(got[..., :3] - ref) / np.maximum(np.abs(ref), 0.05)
        rel[:, seam] = 0
        print("panorama worst relative difference %.5f" % rel.max())
        check(rel.max() <= 0.02, "panorama equals the source resampled within 2 %%: worst %.4f" % rel.max())
    r = kv("export", "pass", "sky", "pano.exr", "cube.exr", "--size", "64x32", "--cube")
    check("defines=none" in r.stdout and r.stdout.strip().splitlines()[-1:] == ["pass=sky size=64x32 format=3"],
          "cube sky renders without NO_CUBE: %r" % r.stdout)
else:
    print("OpenImageIO missing: the sky pass was not checked")
r = kv("export", "pass", "sky", "missing.exr", "x.exr", ok=False)
check(r.returncode == 1 and "cannot read" in r.stderr, "missing pass input: %r" % r.stderr[-200:])
r = kv("export", "pass", "sky", "pano.exr", "x.exr", "--size", "0x5", ok=False)
check(r.returncode == 1 and "--size" in r.stderr, "bad size: %r" % r.stderr[-200:])

# ---- 6. Round trip: the material text read back by our importer ---------------------------------
# Every field line of the source's text comes back as "matfield NAME CLASS FIELD VALUE"; the
# importer runs on the device (--gpu) so that the textures load: a texture field comes back with
# the same settings, naming the copy below Resources/, whose pixels are the source's.
TEX = re.compile(r'^@Tex file "([^"]*)" (.*) @EndTex$')
r = kv("import", "load", out_copy, "--materials", "--gpu")
back = set(r.stdout.splitlines())
missing = []
textures = 0
for name in MATERIALS:
    cls = None
    for line in kv("mat", "text", name + ".qxmat").stdout.splitlines():
        if line.startswith("@Sub "):
            cls = line.split(" = ")[1]
            continue
        m = re.match(r"^\s+(.+?) = (.*)$", line)
        if not (m and cls):
            continue
        want = "matfield %s %s %s %s" % (name, cls, m.group(1), m.group(2))
        source = TEX.match(m.group(2))
        if not source:
            if want not in back:
                missing.append(want)
            continue
        textures += 1
        prefix = "matfield %s %s %s " % (name, cls, m.group(1))
        got = [TEX.match(l[len(prefix):]) for l in back if l.startswith(prefix)]
        got = got[0] if len(got) == 1 else None
        if not got or got.group(2) != source.group(2) or not got.group(1).startswith(resources + "/"):
            missing.append(want)
            continue
        src = os.path.join(T, source.group(1))
        if not np.array_equal(np.asarray(Image.open(got.group(1))), np.asarray(Image.open(src))):
            missing.append(want + " (pixels)")
check(not missing, "round trip fields missing: %r" % missing[:10])
check(textures == 4, "texture fields compared: %d" % textures)

# ---- 7. A copy that fails, refs.txt -----------------------------------------------------------
# The copy's target is a folder: the copy fails with its message, the reader falls back, and
# the export is reported incomplete (the layer is still written).
folder = os.path.join(T, "blocked")
os.makedirs(os.path.join(folder, "Resources", "alb.png"))
r = kv("export", "usd", scene, os.path.join(folder, "b.usda"), *material_args, "--opt", "cameras=0", "--opt",
       "skies=0", "--refs", "copy", ok=False)
B = parse_usda(open(os.path.join(folder, "b.usda")).read()) if os.path.exists(os.path.join(folder, "b.usda")) else {}
check(r.returncode == 1 and "usd=0 " in r.stdout and
      "USD export incomplete: cannot write %s/Resources/alb.png" % folder in r.stderr and
      re.search(r"texture failed \S*alb\.png -> \S+/Resources/alb\.png", r.stdout),
      "failed copy: the export is incomplete: exit %d: %s %s" % (r.returncode, r.stdout[-300:], r.stderr[-300:]))
rd, _ = reader_of(B, "Maps", "diffuseColor")
check(near(nums((rd.get("inputs:fallback") or {}).get("value")), [1, 1, 1, 1]) and
      (rd.get("inputs:file") or {}).get("value") == "@@", "failed copy: a fallback reader: %r" % rd)
check(re.search(r"cannot copy \S*alb\.png to \S+/Resources/alb\.png: \S", r.stderr),
      "failed copy: the message: %r" % r.stderr[-400:])
check(os.path.isdir(os.path.join(folder, "Resources", "alb.png")) and
      not [f for f in os.listdir(os.path.join(folder, "Resources")) if f.startswith(".")], "no partial file left")
# A layer that cannot be written (a folder in its place) fails before any texture is copied:
# nothing is left beside it.
for name in ("d.usda", "d.usdz"):
    folder = os.path.join(T, "taken-" + name)
    os.makedirs(os.path.join(folder, name))
    r = kv("export", "usd", scene, os.path.join(folder, name), *material_args, "--refs", "copy", ok=False)
    check(r.returncode == 1 and r.stderr.count("cannot write ") == 1 and os.listdir(folder) == [name],
          "%s is a folder: exit %d, left %r: %s" % (name, r.returncode, os.listdir(folder), r.stderr[-300:]))
lib = os.path.join(T, "lib", "contents", "asset")
r = kv("export", "usd", scene, os.path.join(lib, "a.usda"), *material_args, "--refs", "copy", "--library",
       "--opt", "cameras=0", "--opt", "skies=0")
check(not os.path.exists(os.path.join(T, "lib", "refs.txt")), "no library textures: no refs.txt")

print("%d failure(s)" % len(run.failures))
sys.exit(1 if run.failures else 0)
