"""kvtool export gltf and export json against independent readers: the JSON writer's bytes
against this script's own rendering of its rules (also under a German locale), the GLB
container parsed here, the Khronos validator over a table of scenes, Blender 3.4
(import_scene.gltf) and assimp reading the files back, the material textures decoded from the
BIN chunk with Pillow, and hostile targets.

usage: kvtool_gltf_check.py KVTOOL   (exits 77, skipped, without blender or assimp; the
validator part is skipped with a note when node or the gltf-validator package is missing; it is
looked for in $KV_GLTF_VALIDATOR_PATH, ~/.cache/kelvane/node_modules (`npm install --prefix
~/.cache/kelvane gltf-validator`) and the global node_modules folders)
"""
import io
import json
import math
import os
import shutil
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "import"))
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from blenderassimp import ASSIMP, require_blender_and_assimp, run_blender  # noqa: E402
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
require_blender_and_assimp()
run = CheckRun("kvgltf-")
check = run.check


def kv(*args, ok=True, env=None):
    r = subprocess.run([KVTOOL, *args], capture_output=True, timeout=600, env=env)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr[-1500:]))
    return r


# ---- 1. The JSON writer: bytes against a model of its rules --------------------------------
class Model:
    """The writer's rules: separators by scope, compact and multiline layouts, counting,
    sanitising (keys too) and %.19g numbers."""

    def __init__(self):
        self.out, self.stack, self.ascii = b"", [], True

    def sep(self):
        if self.stack and self.stack[-1][0] > 0:
            self.out += b",\n" if self.stack[-1][1] else b","

    def s(self, raw):
        body = b""
        for c in raw.split(b"\0")[0]:
            if c == 0x22:
                body += b'\\"'
            elif c == 0x5C:
                body += b"\\\\"
            elif c == 0x0A:
                body += b"\\n"
            elif c < 0x20 or (c >= 0x80 and self.ascii):
                body += b"_"
            else:
                body += bytes([c])
        return b'"' + body + b'"'

    def key(self, k):
        if k is not None:
            self.out += self.s(k) + b":"

    def open(self, k, multiline, o, c):
        self.sep()
        self.key(k)
        self.out += o + (b"\n" if multiline else b"")
        self.stack.append([0, multiline, c])

    def end(self):
        if self.stack:
            _, multiline, c = self.stack.pop()
            self.out += (b"\n" if multiline else b"") + c
            if self.stack:
                self.stack[-1][0] += 1

    def value(self, k, text):
        self.sep()
        self.key(k)
        self.out += text
        if self.stack:
            self.stack[-1][0] += 1


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def g19(x):
    return (b"0" if not math.isfinite(x) else ("%.19g" % x).encode())


def cescape(raw):
    """A str argument's C-escaped form of raw bytes."""
    out = ""
    for c in raw:
        if c == 0x0A:
            out += "\\n"
        elif c == 0x09:
            out += "\\t"
        elif c == 0x0D:
            out += "\\r"
        elif c == 0x22:
            out += '\\"'
        elif c == 0x5C:
            out += "\\\\"
        elif c < 0x20 or c >= 0x7F or c == 0x20:
            out += "\\x%02x" % c
        else:
            out += chr(c)
    return out


def json_case(ops):
    """ops: (command, ...) tuples; returns the script and the model's bytes."""
    m, lines = Model(), []
    for op in ops:
        if op[0] in ("object", "array"):
            _, k, multiline = op
            lines.append("%s %s %d" % (op[0], "-" if k is None else cescape(k), multiline))
            m.open(k, multiline, b"{" if op[0] == "object" else b"[", b"}" if op[0] == "object" else b"]")
        elif op[0] == "end":
            lines.append("end")
            m.end()
        elif op[0] == "ascii":
            lines.append("ascii %d" % op[1])
            m.ascii = bool(op[1])
        else:
            _, k, kind, v = op
            if kind == "str":
                arg, text = cescape(v), m.s(v)
            elif kind == "bool":
                arg, text = str(int(v)), b"true" if v else b"false"
            elif kind == "f32":
                arg, text = repr(v), g19(f32(v))
            elif kind == "f64":
                arg, text = repr(v), g19(v)
            else:
                arg, text = str(v), str(v).encode()
            lines.append(("value %s " % ("-" if k is None else cescape(k)) if k is not None or op[0] == "value" else
                          "element ") + "%s %s" % (kind, arg))
            m.value(k, text)
    return "\n".join(lines) + "\n", m.out


NUMBERS = [("f64", 1.0), ("f64", 0.5), ("f32", 0.1), ("f32", 0.8), ("f64", -0.0), ("f32", 1e30), ("f32", 2.5e-7),
           ("f32", 1234567.0), ("f32", 2.0), ("i32", -7), ("u32", 4294967295), ("i64", -9007199254740993),
           ("bool", True), ("bool", False), ("f32", float("nan")), ("f64", float("inf"))]
STRINGS = [b'a "quote"', b"back\\slash", b"line\nfeed", b"tab\tcr\r", b"del\x7f", "é".encode(), b"", b"cut\0here"]
ops = [("object", None, 1)]
for i, (kind, v) in enumerate(NUMBERS):
    ops.append(("value", b"n%d" % i, kind, v))
ops += [("array", b"ascii", 0)] + [("element", None, "str", s) for s in STRINGS] + [("end",)]
ops += [("ascii", 0), ("value", b"kept", "str", "é".encode()), ("ascii", 1)]
ops += [("object", b"empty", 1), ("end",), ("array", b"compact", 0), ("end",)]
ops += [("array", b"nest", 0), ("object", None, 1), ("value", b"x", "u32", 1), ("value", b"y", "u32", 2), ("end",),
        ("element", None, "u32", 3), ("end",)]
ops += [("value", b'k"ey', "u32", 1), ("end",), ("end",), ("value", None, "u32", 5)]
script, want = json_case(ops)
path = run.write("json.txt", script)
r = kv("export", "json", path)
check(r.stdout == want, "json bytes:\n%r\nwant\n%r" % (r.stdout, want))
check(b'"n2":0.1000000014901161194' in r.stdout and b'"n4":-0' in r.stdout and b"1.00000001504746622e+30" in r.stdout,
      "the spelled-out numbers: %r" % r.stdout[:300])
# A decimal-comma locale built for the run when the system has none.
locales = os.path.join(run.tmp, "locales")
os.makedirs(locales)
made = shutil.which("localedef") and subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                                                     os.path.join(locales, "de_DE.UTF-8")], capture_output=True).returncode == 0
if made:
    de = dict(os.environ, LOCPATH=locales, LC_ALL="de_DE.UTF-8")
    check(kv("export", "json", path, env=de).stdout == want, "the same bytes under de_DE.UTF-8")
else:
    print("note: no de_DE locale could be made: the locale case is skipped")
# The text is valid JSON up to the bare value written after the root closed.
try:
    doc = json.loads(want[: want.rindex(b"}") + 1])
    check(doc["kept"] == "é" and doc["ascii"][5] == "__", "json.loads reads %r" % doc.get("ascii"))
except ValueError as error:
    check(False, "json.loads: %s" % error)
bad = kv("export", "json", run.write("bad.txt", "object - 1\nvalue a u32 -1\n"), ok=False)
check(bad.returncode == 1 and b"line 2" in bad.stderr and bad.stdout == b"", "bad line: %r" % bad.stderr)


# ---- GLB reading -------------------------------------------------------------------------
def read_glb(path):
    d = open(path, "rb").read()
    magic, version, length = struct.unpack_from("<III", d, 0)
    jl, jt = struct.unpack_from("<II", d, 12)
    doc = json.loads(d[20:20 + jl])
    out = {"magic": magic, "version": version, "length": length, "size": len(d), "json_len": jl, "json_type": jt,
           "json_pad": d[20:20 + jl][len(d[20:20 + jl].rstrip(b" ")):], "doc": doc, "bin": b"", "bin_len": None}
    if 20 + jl < len(d):
        bl, bt = struct.unpack_from("<II", d, 20 + jl)
        out.update(bin_len=bl, bin_type=bt, bin=d[28 + jl:28 + jl + bl])
    return out


def view_bytes(g, index):
    v = g["doc"]["bufferViews"][index]
    return g["bin"][v.get("byteOffset", 0):v.get("byteOffset", 0) + v["byteLength"]]


def image_of(g, texture):
    return Image.open(io.BytesIO(view_bytes(g, g["doc"]["images"][g["doc"]["textures"][texture]["source"]]["bufferView"])))


def export(script, name, *options, ok=True):
    out = os.path.join(run.tmp, name + ".glb")
    r = kv("export", "gltf", script, out, *options, ok=ok)
    return out, r


# ---- Fixtures ----------------------------------------------------------------------------
src = open(os.path.join(HERE, "kvtool_export_check.py")).read()
run.write("cube.obj", src.split('CUBE = """')[1].split('"""')[0])
run.write("two.obj", open(os.path.join(run.tmp, "cube.obj")).read().replace("usemtl Red\nf 1/1/5", "usemtl Blue\nf 1/1/5"))


def grid(name, nx, ny):
    lines = ["v %d %d 0" % (i, j) for j in range(ny) for i in range(nx)]
    lines += ["vt %g %g" % (i / (nx - 1), j / (ny - 1)) for j in range(ny) for i in range(nx)]
    for j in range(ny - 1):
        for i in range(nx - 1):
            a = j * nx + i + 1
            lines.append("f %d/%d %d/%d %d/%d %d/%d" % (a, a, a + 1, a + 1, a + nx + 1, a + nx + 1, a + nx, a + nx))
    run.write(name, "\n".join(lines) + "\n")


# Vertex colours as model import reads them (one "#MRGB" word of eight hex digits a vertex).
run.write("colors.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n#MRGB ffff8000ff00ff00ffff00ff\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n")
run.write("projbox.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
          "usemtl Painted\nf 1/1 2/2 3/3 4/4\n")
grid("grid70k.obj", 280, 250)   # 70 000 vertices: 32-bit indices
grid("grid65535.obj", 255, 257)  # 65 535 vertices: 16-bit indices


def png(name, array, mode):
    p = os.path.join(run.tmp, name)
    Image.fromarray(np.asarray(array, np.uint8), mode).save(p)
    return p


def tex(p):
    return '@Tex fileFull "%s" srgb 0 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex' % p


def material(name, sections):
    text = "".join("@Sub %s = %s\n%s@End\n\n" % (slot, cls, body) for slot, cls, body in sections)
    return run.write(name, text + ("@Sub SRMerge = SRMerge\n@End\n" if "SRMerge" not in text else ""))


rng = np.random.default_rng(7)
albedo_rgb = png("albedo.png", rng.integers(0, 256, (600, 1000, 3)), "RGB")
small = png("small.png", rng.integers(0, 256, (300, 300, 3)), "RGB")
big = png("big.png", rng.integers(0, 256, (4096, 4096, 3)), "RGB")
gloss_map = png("gloss.png", np.full((64, 64, 3), 200), "RGB")
# Green 60 in the picture's top half and 100 in its bottom half.
normal_map = png("normal.png", np.dstack([np.full((32, 32), 10), np.repeat([60, 100], 16)[:, None].repeat(32, 1),
                                          np.full((32, 32), 250)]), "RGB")


def rg8_dds(name, x, y, size=16):
    """A two-channel (R8G8_UNORM) DDS file of one texel value, as game tools store normal maps."""
    header = b"DDS " + struct.pack("<7I", 124, 0x1 | 0x2 | 0x4 | 0x1000, size, size, size * 2, 0, 1) + bytes(44)
    header += struct.pack("<II4s5I", 32, 0x4, b"DX10", 0, 0, 0, 0, 0) + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    p = os.path.join(run.tmp, name)
    with open(p, "wb") as f:
        f.write(header + struct.pack("<5I", 49, 3, 0, 1, 0) + bytes([x, y]) * (size * size))
    return p


# x 0.5 and y 0.78 in 0..1 coding: the z the shader rebuilds is 232 in the same coding.
rg_normal_map = rg8_dds("normal_rg.dds", 128, 200)
spec = np.zeros((64, 64, 3), np.uint8)
spec[:, :32] = 204
spec[:, 32:] = 203
spec_map = png("spec.png", spec, "RGB")
metal_map = png("metal.png", np.full((32, 32, 3), 77), "RGB")
alpha_map = png("alpha.png", np.dstack([np.full((16, 16), 128)] * 3), "RGB")
see_through = png("see_through.png", np.dstack([np.full((16, 16), 90)] * 3 + [np.full((16, 16), 128)]), "RGBA")

MATERIALS = {
    "gloss": material("gloss.mat", [("SRMicrosurface", "SRMicrosurfaceGlossMap", "Gloss = 0.75\n"),
                                    ("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(albedo_rgb))]),
    "packed": material("packed.mat", [("SRMicrosurface", "SRMicrosurfaceGlossMap", "Gloss = 0.5\nGloss Map = %s\n" % tex(gloss_map)),
                                      ("SRReflectivity", "SRReflectivityMetalnessMap", "Metalness = 0.3\n"),
                                      ("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(small))]),
    "metal": material("metal.mat", [("SRMicrosurface", "SRMicrosurfaceGlossMap", "Gloss = 0.5\nGloss Map = %s\n" % tex(gloss_map)),
                                    ("SRReflectivity", "SRReflectivityMetalnessMap",
                                     "Metalness = 1\nChannel = 0\nMetalness Map = %s\n" % tex(metal_map))]),
    "big": material("big.mat", [("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(big))]),
    "mask": material("mask.mat", [("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(small)),
                                  ("SRTransparency", "SRTransparencyAlphaTest",
                                   "Threshold = 0.25\nUse Albedo Alpha = 0\nChannel = 0\nAlpha Map = %s\n" % tex(alpha_map))]),
    "normal": material("normal.mat", [("SRSurface", "SRSurfaceNormalMap", "Normal Map = %s\nFlip Y = 0\n" % tex(normal_map))]),
    "ghost": material("ghost.mat", [("SRTransparency", "SRTransparencyDither", "Alpha = 0.4\n")]),
    "ghost_albedo": material("ghost_albedo.mat", [("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(see_through)),
                                                  ("SRTransparency", "SRTransparencyDither", "Alpha = 0.5\n")]),
    "ghost_plain": material("ghost_plain.mat", [("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(see_through)),
                                                ("SRTransparency", "SRTransparencyDither",
                                                 "Alpha = 0.5\nUse Albedo Alpha = 0\n")]),
    "normal_rg": material("normal_rg.mat", [("SRSurface", "SRSurfaceNormalMap", "Normal Map = %s\nFlip Y = 1\n" % tex(rg_normal_map))]),
    "normal_genz": material("normal_genz.mat", [("SRSurface", "SRSurfaceNormalMap",
                                                 "Normal Map = %s\nFlip Y = 1\nGenerate Z = 1\n" % tex(normal_map))]),
    "spec": material("spec.mat", [("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(spec_map)),
                                  ("SRReflectivity", "SRReflectivitySpecularMap", "Specular Map = %s\nChannel;specular = 4\n" % tex(spec_map))]),
    "tiled": material("tiled.mat", [("SRAlbedo", "SRAlbedoMap", "Albedo Map = %s\n" % tex(small)),
                                    ("SRMerge", "SRMerge", "Tile U = 2\nOffset V = 0.25\n")]),
    "emissive": material("emissive.mat", [("SREmission", "SREmissiveMap", "Glow = 2 0.5 0\nIntensity = 1\n")]),
}

# ---- 2. The container ----------------------------------------------------------------------
empty_script = run.write("empty.kvs", "tree\n")
out, r = export(empty_script, "empty", "--opt", "cameras=0", "--opt", "lights=0")
g = read_glb(out)
check((g["magic"], g["version"], g["length"], g["json_type"]) == (0x46546C67, 2, g["size"], 0x4E4F534A),
      "empty header %r" % {k: g[k] for k in ("magic", "version", "length", "size")})
check(g["bin_len"] is None and g["size"] == 20 + g["json_len"] and "buffers" not in g["doc"], "empty scene: one JSON chunk")
check(g["doc"]["scenes"] == [{}] and "cameras" not in g["doc"] and "nodes" not in g["doc"], "empty doc %r" % g["doc"])
check(r.stdout.decode().strip().splitlines()[-1] == "gltf=1 nodes=0 meshes=0 materials=0 images=0 cameras=0 lights=0 bytes=%d" % g["size"],
      "empty summary %r" % r.stdout)

cube_scene = """mesh Cube cube.obj
set Cube translation 1 2 3
set Cube rotation 0 30 0
mesh Two two.obj
set Two translation -4 0 0
set Two cullBackFaces 0
add GRPO G
set G translation 0 5 0
set G rotation 20 0 0
mesh Inner cube.obj G
set Inner translation 0 0 2
add LITO Spot
set Spot type 1
set Spot spotAngle 60
set Spot brightness 4
set Spot translation 0 3 0
add LITO Omni
set Omni type 2
set Omni brightness 0
add LITO Sun
set Sun type 0
set Sun useTemperature 1
set Sun temperature 2500
set Sun color 1 1 0.5
add CAMO Persp
set Persp translation 0 1 9
set Persp fieldOfView 40
set Persp aspect 1.5
add CAMO Ortho
set Ortho projectionMode 1
set Ortho orthoScale 7
set Ortho aspect 1.5
set Ortho translation 3 0 9
"""
ORTHO_ASPECT = 1.5
NAMES = ["Cube", "Two", "Inner", "Spot", "Omni", "Sun", "Persp", "Ortho"]
cube_kvs = run.write("scene.kvs", cube_scene)
r = kv("scene", "run", run.write("worlds.kvs", cube_scene + "".join("world %s\n" % n for n in NAMES)))
worlds = [np.array([float(x) for x in l.split()]).reshape(4, 4).T for l in r.stdout.decode().splitlines() if len(l.split()) == 16]
WORLD = dict(zip(NAMES, worlds))
check(len(worlds) == len(NAMES), "world lines")

scene_out, r = export(cube_kvs, "scene", "--material", "Red=" + MATERIALS["tiled"], "--material", "Blue=" + MATERIALS["emissive"])
g = read_glb(scene_out)
doc = g["doc"]
check(g["length"] == g["size"] and g["json_pad"].strip(b" ") == b"" and g["json_len"] % 4 == 0, "JSON chunk padding")
check(g["bin_type"] == 0x004E4942 and g["bin_len"] % 4 == 0 and doc["buffers"][0]["byteLength"] <= g["bin_len"] < doc["buffers"][0]["byteLength"] + 4,
      "BIN chunk length %r for %r" % (g["bin_len"], doc["buffers"]))
raw = open(scene_out, "rb").read()
check(raw[28 + g["json_len"] + doc["buffers"][0]["byteLength"]:].strip(b"\0") == b"", "BIN padded with zeros")
check(all(v["byteOffset"] % 4 == 0 for v in doc["bufferViews"]), "every byteOffset % 4 == 0")
last = r.stdout.decode().strip().splitlines()[-1]
check(last == "gltf=1 nodes=%d meshes=3 materials=%d images=%d cameras=%d lights=3 bytes=%d" %
      (len(doc["nodes"]), len(doc["materials"]), len(doc.get("images", [])), len(doc["cameras"]), g["size"]),
      "summary %r" % last)
# The nodes: world matrices of the flattened objects, cameras as an outer node with a child.
by_name = {}
for i, n in enumerate(doc["nodes"]):
    by_name.setdefault(n["name"], []).append((i, n))
for name in NAMES:
    entries = by_name.get(name, [])
    outer = [n for _, n in entries + by_name.get(name + " Pivot", []) if "camera" not in n]
    m = np.array(outer[0].get("matrix", np.eye(4).T.ravel().tolist())).reshape(4, 4).T if outer else None
    check(m is not None and np.allclose(m[:3, 3], WORLD[name][:3, 3], atol=1e-5), "%s world translation %s vs %s" %
          (name, None if m is None else m[:3, 3], WORLD[name][:3, 3]))
inner, pivot = by_name.get("Persp", []), by_name.get("Persp Pivot", [])
check(len(inner) == 1 and len(pivot) == 1 and "camera" in inner[0][1] and "matrix" not in inner[0][1] and
      pivot[0][1].get("children") == [inner[0][0]], "camera nodes %r %r" % (inner, pivot))
check(sorted(doc["scenes"][0]["nodes"]) == sorted(i for i, n in enumerate(doc["nodes"]) if "camera" not in n),
      "scene roots: every node but the inner camera nodes")
cams = {c["type"]: c for c in doc["cameras"]}
check(abs(cams["perspective"]["perspective"]["yfov"] - math.radians(40)) < 1e-6 and
      abs(cams["perspective"]["perspective"]["aspectRatio"] - 1.5) < 1e-6, "perspective camera %r" % cams)
# Half the height (orthoScale 7) and half the width (the output's aspect) of the view.
ortho = cams["orthographic"]["orthographic"]
check(abs(ortho["ymag"] - 3.5) < 1e-6 and abs(ortho["xmag"] - 3.5 * ORTHO_ASPECT) < 1e-5, "ortho magnifications %r" % ortho)
lights = doc["extensions"]["KHR_lights_punctual"]["lights"]
spot = next(l for l in lights if l["type"] == "spot")
check(abs(spot["spot"]["outerConeAngle"] - math.radians(30)) < 1e-6 and spot["spot"]["innerConeAngle"] == 0, "spot %r" % spot)
omni = next(l for l in lights if l["type"] == "point")
check("range" not in omni and omni["intensity"] == 0, "zero-brightness light without range %r" % omni)
check(all(l["name"] == "Default" for l in lights), "lights are named Default")
# A light of 2500 K shines with its colour tinted by the temperature, as the renderer lights.
tint = [float(x) for x in subprocess.run([KVTOOL, "light", "kelvin", "2500"], capture_output=True, text=True).stdout.split()]
sun = next(l for l in lights if l["type"] == "directional")
check(len(tint) == 3 and np.allclose(sun["color"], [tint[0], tint[1], tint[2] * 0.5], atol=1e-6), "sun colour %r, tint %r" % (sun, tint))
mats = {m["name"]: m for m in doc["materials"]}
check(set(mats) == {"Red", "Blue", "Red (double-sided)"} and mats["Red (double-sided)"]["doubleSided"] and not mats["Red"]["doubleSided"],
      "double-sided split %r" % sorted(mats))
check(mats["Blue"]["doubleSided"] and mats["Blue"]["emissiveFactor"] == [1, 0.5, 0], "emissive %r" % mats["Blue"])
tt = mats["Red"]["pbrMetallicRoughness"]["baseColorTexture"]["extensions"]["KHR_texture_transform"]
check(tt == {"offset": [0, 0.25], "scale": [2, 1]}, "texture transform %r" % tt)
prims = [p for m in doc["meshes"] for p in m["primitives"]]
idx = [doc["accessors"][p["indices"]] for p in doc["meshes"][0]["primitives"]]
check([a.get("byteOffset", 0) for a in idx] == [0, 48] and idx[0]["componentType"] == 5123, "index accessors %r" % idx)

# ---- 3. The Khronos validator over a table of scenes ----------------------------------------
# Rotations under non-uniform scales, whose world matrices shear (one of them also mirrors), of
# meshes and a spot light, beside a mirrored cube.
SHEARED_SCENE = """add GRPO P
set P scale 1 3 -1
mesh Child cube.obj P
set Child rotation 0 0 45
add LITO Lamp P
set Lamp type 1
set Lamp rotation 30 0 45
set Lamp translation 0 1 0
add GRPO Q
set Q scale 2 0.5 1
set Q rotation 30 0 0
mesh Inner cube.obj Q
set Inner rotation 0 40 10
set Inner translation 3 0 0
mesh Neg cube.obj
set Neg scale -1 2 1
set Neg translation 0 -6 0
"""
# An animated scene posed at 2 s: a cube turning past 180 degrees to a mirrored scale, an
# animated parent of a static child, and a camera and a spot light whose x scale is keyed down
# to 0.
ANIMATED_SCENE = """mesh Spin cube.obj
key Spin "Rotation Y" 0 0
key Spin "Rotation Y" 30 270
key Spin "Scale X" 0 1
key Spin "Scale X" 60 -2
key Spin "Translation X" 0 0
key Spin "Translation X" 60 6 step
add GRPO Rise
key Rise "Translation Y" 0 0
key Rise "Translation Y" 60 3
mesh Still cube.obj Rise
add CAMO Flat
key Flat "Translation X" 0 0
key Flat "Translation X" 60 10
key Flat "Scale X" 0 1
key Flat "Scale X" 60 0
add LITO Beam
set Beam type 1
set Beam rotation 90 0 0
key Beam "Scale X" 0 1
key Beam "Scale X" 60 0
timeline frame 60
pose all 2 force
"""
TABLE = {"scene": scene_out}
for name, text, options in [
        ("cube", "mesh Cube cube.obj\n", ()),
        ("grid70k", "mesh Grid grid70k.obj\n", ()),
        ("grid65535", "mesh Grid grid65535.obj\n", ()),
        ("mask", "mesh Cube cube.obj\n", ("--material", "Red=" + MATERIALS["mask"])),
        ("colors", "import colors.obj\n", ()),
        # Views glTF has no spelling for: a zero field of view, a near plane behind the camera,
        # a zero orthographic height, far planes in front of the near ones, infinite planes (1e39
        # reads as infinity); and lights: a spot of 180 degrees (half of it, pi / 2, lies below
        # the float nearest it) and an infinite brightness.
        ("badcams", "add CAMO P\nset P fieldOfView 0\nset P nearDistance -1\nadd CAMO O\nset O projectionMode 1\n"
                    "set O orthoScale 0\nset O farDistance 0\nadd CAMO F\nset F nearDistance 2\nset F farDistance 1\n"
                    "add CAMO IN\nset IN nearDistance 1e39\nadd CAMO IF\nset IF farDistance 1e39\n"
                    "add CAMO IO\nset IO projectionMode 1\nset IO farDistance 1e39\n"
                    "add LITO Wide\nset Wide type 1\nset Wide spotAngle 180\n"
                    "add LITO Blaze\nset Blaze type 2\nset Blaze brightness 1e39\n", ()),
        ("sheared", SHEARED_SCENE, ()),
        ("animated", ANIMATED_SCENE, ()),
        # A material painted in a texture project: its maps are made in the program, no files.
        ("painted", "add PNTO P\nmesh M projbox.obj P\nproject P size 64 64\nlayers P layer FILL\n"
                    "layers P effect FILL FILL\nlayers P color FILL 2 1 0 0 1\nproject P link Painted\n", ()),
        ("notangents", "mesh Cube cube.obj\n", ("--opt", "tangents=0")),
        ("nonormals", "mesh Cube cube.obj\n", ("--opt", "normals=0")),
        ("nan", "mesh Cube cube.obj\nset Cube translation 0 0 0\n", ())]:
    if name == "nan":
        run.write("nan.obj", open(os.path.join(run.tmp, "cube.obj")).read().replace("v 1 1 1", "v nan 1 1"))
        text = "mesh Cube nan.obj\n"
    out, r = export(run.write(name + ".kvs", text), name, *options)
    TABLE[name] = out
    if name == "nan":
        check(b"non-finite value written as 0 in glTF export" in r.stderr, "NaN warning: %r" % r.stderr[-300:])
        check(r.stderr.count(b"non-finite value written as 0") == 1, "one warning per export")
# The painted material's maps come from the project, read back from the device: the base colour
# is the project's red (where the export found no file and left the material white).
painted = read_glb(TABLE["painted"])
pbr = painted["doc"]["materials"][0]["pbrMetallicRoughness"] if painted["doc"].get("materials") else {}
if "baseColorTexture" in pbr:
    red = np.asarray(image_of(painted, pbr["baseColorTexture"]["index"]).convert("RGB"), np.int32).reshape(-1, 3)
    check(np.all(np.abs(red - [255, 0, 0]) <= 3), "painted base colour %r" % red[:1].tolist())
else:
    check(False, "the painted material has no base colour texture: %r" % painted["doc"].get("materials"))
# The window's "Normals" and "Tangents" switches decide those attributes (tangents only beside
# normals, as glTF takes them).
for name, want in [("cube", {"POSITION", "TEXCOORD_0", "NORMAL", "TANGENT"}),
                   ("notangents", {"POSITION", "TEXCOORD_0", "NORMAL"}), ("nonormals", {"POSITION", "TEXCOORD_0"})]:
    got = [set(p["attributes"]) for m in read_glb(TABLE[name])["doc"]["meshes"] for p in m["primitives"]]
    check(got and all(a == want for a in got), "%s attributes %r" % (name, got))
# A perspective far plane in front of the near one is an infinite projection, as the renderer
# draws it (no zfar); an orthographic one lies beyond the near plane.
bad = read_glb(TABLE["badcams"])["doc"]
by_camera = {n["name"]: bad["cameras"][n["camera"]] for n in bad["nodes"] if "camera" in n}
far_f = by_camera.get("F", {}).get("perspective", {})
far_o = by_camera.get("O", {}).get("orthographic", {})
check("zfar" not in far_f and far_f.get("znear") == 2, "perspective far below near %r" % far_f)
check(far_o.get("zfar", 0) > far_o.get("znear", 1), "orthographic far below near %r" % far_o)
# Infinite planes: the near plane falls back, a perspective far plane is left out (an infinite
# projection), an orthographic one is the farthest finite plane. Every value is a number.
inf_near = by_camera.get("IN", {}).get("perspective", {})
inf_far = by_camera.get("IF", {}).get("perspective", {})
inf_ortho = by_camera.get("IO", {}).get("orthographic", {})
check(0 < inf_near.get("znear", 0) < 1 and inf_near.get("zfar", 1) > inf_near.get("znear", 0), "infinite near %r" % inf_near)
check("zfar" not in inf_far and inf_far.get("znear", 0) > 0, "infinite perspective far %r" % inf_far)
check(inf_ortho.get("zfar", 0) > 1e38 and inf_ortho.get("zfar", 0) > inf_ortho.get("znear", 1), "infinite ortho far %r" % inf_ortho)
bad_lights = {n["name"]: bad["extensions"]["KHR_lights_punctual"]["lights"][n["extensions"]["KHR_lights_punctual"]["light"]]
              for n in bad["nodes"] if "extensions" in n}
wide = bad_lights.get("Wide", {}).get("spot", {})
check(math.pi / 2 - 1e-6 < wide.get("outerConeAngle", 0) <= math.pi / 2, "180-degree spot %r" % wide)
blaze = bad_lights.get("Blaze", {})
check(blaze.get("intensity", 0) > 1e38 and blaze.get("range", 0) > 0, "infinite brightness %r" % blaze)
# The animated scene's nodes stand where the scene posed them; the flattened camera's node keeps
# its place and a frame glTF can hold (the validator below checks that it splits into TRS).
posed = kv("scene", "run", run.write("posed.kvs", ANIMATED_SCENE + "world Spin\nworld Still\nworld Flat\nworld Beam\n"))
posed = [[float(v) for v in l.split()] for l in posed.stdout.decode().splitlines() if len(l.split()) == 16]
anim = {n["name"]: n.get("matrix", np.eye(4).ravel().tolist()) for n in read_glb(TABLE["animated"])["doc"]["nodes"]}
check(len(posed) == 4, "posed world matrices: %r" % posed)
for name, want in zip(["Spin", "Still"], posed):
    check(np.abs(np.array(anim.get(name, [0] * 16)) - want).max() < 1e-5, "animated %s node %r, posed %r" % (name, anim.get(name), want))
flat = np.array(anim.get("Flat Pivot", [0] * 16)).reshape(4, 4).T
check(len(posed) == 4 and np.allclose(flat[:3, 3], posed[2][12:15]) and abs(abs(np.linalg.det(flat[:3, :3])) - 1) < 1e-5,
      "camera keyed to a zero scale: node %r" % flat.tolist())
# The spot keeps the axes it lights along in the renderer (its y and z; z was turned to -y).
beam = np.array(anim.get("Beam", [0] * 16)).reshape(4, 4).T
w = np.array(posed[3] if len(posed) == 4 else np.eye(4).ravel()).reshape(4, 4).T
check(np.allclose(beam[:3, 1], w[:3, 1], atol=1e-5) and np.allclose(beam[:3, 2], w[:3, 2], atol=1e-5) and
      np.allclose(beam[:3, 2], [0, -1, 0], atol=1e-5), "spot keyed to a zero x scale: node %r, world %r" % (beam.tolist(), w.tolist()))
g = read_glb(TABLE["colors"])
p = g["doc"]["meshes"][0]["primitives"][0]
check("COLOR_0" in p["attributes"] and list(view_bytes(g, g["doc"]["accessors"][p["attributes"]["COLOR_0"]]["bufferView"])) ==
      [255, 128, 0, 255, 0, 255, 0, 255, 255, 0, 255, 255], "vertex colours with alpha 255")
if made:
    de_out = os.path.join(run.tmp, "cube_de.glb")
    kv("export", "gltf", run.write("cube_de.kvs", "mesh Cube cube.obj\n"), de_out, env=de)
    check(open(de_out, "rb").read() == open(TABLE["cube"], "rb").read(), "the same GLB bytes under de_DE.UTF-8")


def accessor_array(g, index):
    a = g["doc"]["accessors"][index]
    width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4}[a["type"]]
    dtype = {5126: "<f4", 5125: "<u4", 5123: "<u2", 5121: "u1"}[a["componentType"]]
    start = g["doc"]["bufferViews"][a["bufferView"]].get("byteOffset", 0) + a.get("byteOffset", 0)
    return np.frombuffer(g["bin"], dtype, a["count"] * width, start).reshape(a["count"], width).astype(float)


# Every node matrix splits into translation, rotation and scale (orthogonal axes), the vertices
# land where the scene's own world matrices put them, and every triangle faces the way its
# vertex normals point, taking the node matrix's mirroring into account.
r = kv("scene", "run", run.write("sheared_worlds.kvs",
                                 SHEARED_SCENE + "".join("world %s\n" % n for n in ("Child", "Inner", "Neg", "Lamp"))))
sheared_worlds = [np.array([float(x) for x in l.split()]).reshape(4, 4).T for l in r.stdout.decode().splitlines()
                  if len(l.split()) == 16]
corners = np.array([[x, y, z, 1] for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)], float)
g = read_glb(TABLE["sheared"])
for name, w in zip(["Child", "Inner", "Neg"], sheared_worlds):
    node = next((n for n in g["doc"]["nodes"] if n["name"] == name and "mesh" in n), None)
    check(node is not None, "sheared: no mesh node %s" % name)
    if node is None:
        continue
    m = np.array(node.get("matrix", np.eye(4).ravel().tolist())).reshape(4, 4).T
    axes = m[:3, :3] / np.linalg.norm(m[:3, :3], axis=0)
    check(np.abs(axes.T @ axes - np.eye(3)).max() < 1e-5, "sheared: %s node matrix is not TRS: %s" % (name, m.tolist()))
    prim = g["doc"]["meshes"][node["mesh"]]["primitives"][0]
    points = (m @ np.c_[accessor_array(g, prim["attributes"]["POSITION"]), np.ones(24)].T).T[:, :3]
    want = (w @ corners.T).T[:, :3]
    gap = np.linalg.norm(points[:, None, :] - want[None, :, :], axis=2)
    check(gap.min(axis=1).max() < 1e-4 and gap.min(axis=0).max() < 1e-4,
          "sheared: %s world corners %s, scene %s" % (name, np.unique(points.round(3), axis=0).tolist(), want.round(3).tolist()))
    normals = (np.linalg.inv(m[:3, :3]).T @ accessor_array(g, prim["attributes"]["NORMAL"]).T).T
    facing = []
    for p in g["doc"]["meshes"][node["mesh"]]["primitives"]:
        tri = accessor_array(g, p["indices"]).astype(int).reshape(-1, 3)
        face = np.cross(points[tri[:, 1]] - points[tri[:, 0]], points[tri[:, 2]] - points[tri[:, 0]])
        facing += list(np.einsum("ij,ij->i", face, normals[tri[:, 0]]) * np.sign(np.linalg.det(m[:3, :3])))
    check(len(facing) == 12 and min(facing) > 0, "sheared: %s triangles facing against their normals: %r" % (name, facing))
# The light's node takes the frame the renderer lights with: the world's axes made orthonormal,
# y first, then x, then z.
lamp = next((n for n in g["doc"]["nodes"] if n["name"] == "Lamp"), {})
m = np.array(lamp.get("matrix", np.eye(4).ravel().tolist())).reshape(4, 4).T
w = sheared_worlds[3] if len(sheared_worlds) == 4 else np.eye(4)
y = w[:3, 1] / np.linalg.norm(w[:3, 1])
x = w[:3, 0] - (w[:3, 0] @ y) * y
x /= np.linalg.norm(x)
z = w[:3, 2] - (w[:3, 2] @ x) * x - (w[:3, 2] @ y) * y
z /= np.linalg.norm(z)
check(np.allclose(m[:3, :3], np.c_[x, y, z], atol=1e-5) and np.allclose(m[:3, 3], w[:3, 3], atol=1e-5),
      "sheared: the light's node %s, world %s" % (m.round(4).tolist(), w.round(4).tolist()))
grid_doc = read_glb(TABLE["grid70k"])["doc"]
check(grid_doc["accessors"][grid_doc["meshes"][0]["primitives"][0]["indices"]]["componentType"] == 5125, "70 000 vertices: 32-bit")
grid_doc = read_glb(TABLE["grid65535"])["doc"]
check(grid_doc["accessors"][grid_doc["meshes"][0]["primitives"][0]["indices"]]["componentType"] == 5123, "65 535 vertices: 16-bit")

NODE = shutil.which("node")
VALIDATOR_PATHS = [p for p in [os.environ.get("KV_GLTF_VALIDATOR_PATH", ""), os.path.expanduser("~/.cache/kelvane/node_modules"),
                               "/usr/lib/node_modules", "/usr/local/lib/node_modules"] if p]


def validate(paths):
    env = dict(os.environ, NODE_PATH=":".join(VALIDATOR_PATHS))
    r = subprocess.run([NODE, os.path.join(HERE, "gltf_validate.js"), *paths], capture_output=True, text=True, env=env,
                       timeout=600)
    if r.returncode != 0 and "Cannot find module" in r.stderr:
        return None
    return [json.loads(l) for l in r.stdout.splitlines() if l.startswith("{")]


validated = validate(list(TABLE.values())) if NODE else None
if validated is None:
    print("note: node or the gltf-validator package is missing: the validator part is skipped")
else:
    for report in validated:
        check(report["errors"] == 0, "validator: %s: %s" % (report["path"], report["messages"][:8]))

# ---- 4. Blender and assimp read the files back ------------------------------------------------
BLENDER_SCRIPT = """
import bpy, json, sys
import numpy
# Blender 3.4's glTF importer still uses numpy's removed alias np.bool.
if not hasattr(numpy, "bool"):
    numpy.bool = bool
folder = sys.argv[sys.argv.index("--") + 1]
result = {}
for name in ("scene", "cube", "colors"):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.gltf(filepath=folder + "/" + name + ".glb")
    objects = {}
    for o in bpy.data.objects:
        entry = {"type": o.type, "world": [list(r) for r in o.matrix_world]}
        if o.type == "MESH":
            me = o.data
            entry.update(verts=len(me.vertices), faces=len(me.polygons), materials=len(me.materials),
                         uvs=sorted({(round(d.uv[0], 4), round(d.uv[1], 4)) for d in me.uv_layers[0].data}) if me.uv_layers else [],
                         normals=[list(v.normal) for v in me.vertices],
                         colors=[list(d.color) for d in me.color_attributes[0].data] if me.color_attributes else [])
        elif o.type == "LIGHT":
            entry.update(kind=o.data.type, spot_size=getattr(o.data, "spot_size", 0))
        elif o.type == "CAMERA":
            entry.update(kind=o.data.type, angle_y=o.data.angle_y, sensor_fit=o.data.sensor_fit,
                         ortho_scale=o.data.ortho_scale)
        objects[o.name] = entry
    result[name] = {"objects": objects, "materials": sorted(m.name for m in bpy.data.materials)}
json.dump(result, open(folder + "/blender.json", "w"))
"""
b = run_blender(BLENDER_SCRIPT, run.tmp)
objs = b["scene"]["objects"]
for name in ["Cube", "Two", "Inner", "Spot", "Sun", "Persp Pivot"]:
    o = objs.get(name)
    # Blender turns glTF's +Y up into its +Z up: (x, y, z) becomes (x, -z, y).
    want = WORLD[name.replace(" Pivot", "")][:3, 3]
    check(o is not None and np.allclose(np.array(o["world"])[:3, 3], [want[0], -want[2], want[1]], atol=1e-5),
          "blender %s at %s, expected %s" % (name, o and np.array(o["world"])[:3, 3], want))
cube_b = objs.get("Cube", {})
check((cube_b.get("verts"), cube_b.get("faces"), cube_b.get("materials")) == (24, 12, 1), "blender cube counts %r" %
      {k: cube_b.get(k) for k in ("verts", "faces", "materials")})
check(objs.get("Two", {}).get("materials") == 2, "two materials on Two")
check([tuple(u) for u in cube_b.get("uvs", [])] == [(0.0, 0.0), (0.0, 1.0), (1.0, 0.0), (1.0, 1.0)], "uvs %r" % cube_b.get("uvs"))
spot_b = next((o for o in objs.values() if o["type"] == "LIGHT" and o["kind"] == "SPOT"), None)
check(spot_b is not None and abs(spot_b["spot_size"] - math.radians(60)) < 1e-4, "blender spot size %r" % spot_b)
cam_b = [o for o in objs.values() if o["type"] == "CAMERA" and o["kind"] == "PERSP"]
check(any(abs(c["angle_y"] - math.radians(40)) < 1e-4 for c in cam_b), "blender yfov %r" % cam_b)
# Blender's orthographic scale spans the wider side: 7 high, 10.5 wide.
ortho_b = [o for o in objs.values() if o["type"] == "CAMERA" and o["kind"] == "ORTHO"]
check(len(ortho_b) == 1 and abs(ortho_b[0]["ortho_scale"] - 7 * ORTHO_ASPECT) < 1e-4, "blender ortho scale %r" % ortho_b)
colors = next((o["colors"] for o in b["colors"]["objects"].values() if o["type"] == "MESH"), [])
check(len(colors) == 3 and all(abs(c[3] - 1) < 1e-6 for c in colors) and abs(colors[0][0] - 1) < 1e-3 and
      colors[0][2] < 1e-3, "blender colours %r" % colors)
normals = np.array(b["cube"]["objects"]["Cube"]["normals"])
check(np.allclose(np.sort(np.abs(normals), axis=1)[:, 2], 1, atol=1e-4), "cube normals are axis vectors")

r = subprocess.run([ASSIMP, "info", scene_out], capture_output=True, text=True, timeout=300)
check(r.returncode == 0 and "Meshes:" in r.stdout, "assimp info: %r" % (r.stdout[-500:] + r.stderr[-500:]))
r = subprocess.run([ASSIMP, "export", TABLE["cube"], os.path.join(run.tmp, "cube.assjson"), "-fassjson"], capture_output=True)
try:
    a = json.load(open(os.path.join(run.tmp, "cube.assjson")))
    check(sum(len(m["faces"]) for m in a["meshes"]) == 12, "assimp faces")
    check(sum(len(m["vertices"]) // 3 for m in a["meshes"]) == 48, "assimp vertices (per primitive)")
except (OSError, ValueError) as error:
    check(False, "assimp read back: %s" % error)

# The tangent frame against Blender's own glTF export of the same quads, one laid out straight and
# one mirrored in u: glTF readers take the bitangent as normal x tangent x w and read the normal
# map's green along it, up the picture as stored, so it points against the direction in which v
# grows on the surface, as in Blender's files (ours keep v and turn the picture over instead).
QUADS = {"straight": [(0, 0), (1, 0), (1, 1), (0, 1)], "mirrored": [(1, 0), (0, 0), (0, 1), (1, 1)]}
BLENDER_QUADS = """
import bpy, bmesh, sys
import numpy
if not hasattr(numpy, "bool"):
    numpy.bool = bool
folder = sys.argv[sys.argv.index("--") + 1]
for name, uvs in %r.items():
    bpy.ops.wm.read_factory_settings(use_empty=True)
    me = bpy.data.meshes.new(name)
    bm = bmesh.new()
    face = bm.faces.new([bm.verts.new(p) for p in [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]])
    layer = bm.loops.layers.uv.new("UVMap")
    for loop, uv in zip(face.loops, uvs):
        loop[layer].uv = uv
    bm.to_mesh(me)
    bpy.context.scene.collection.objects.link(bpy.data.objects.new(name, me))
    bpy.ops.export_scene.gltf(filepath=folder + "/blender_" + name + ".glb", export_format="GLB", export_tangents=True,
                              export_yup=False, export_materials="NONE")
open(folder + "/blender.json", "w").write("{}")
""" % (QUADS,)
run_blender(BLENDER_QUADS, run.tmp)


def bitangent_along_v(path):
    """The sign of (normal x tangent x w) . dP/dv over the first primitive's vertices."""
    g = read_glb(path)
    attributes = g["doc"]["meshes"][0]["primitives"][0]["attributes"]
    p, uv, n, t = (accessor_array(g, attributes[k]) for k in ("POSITION", "TEXCOORD_0", "NORMAL", "TANGENT"))
    dp_dv = np.linalg.lstsq(np.c_[uv, np.ones(len(uv))], p, rcond=None)[0][1]
    return sorted({int(np.sign(np.cross(n[i], t[i, :3]) * t[i, 3] @ dp_dv)) for i in range(len(p))})


for name, uvs in QUADS.items():
    obj = run.write("quad_%s.obj" % name, "".join("v %d %d 0\n" % c for c in [(0, 0), (1, 0), (1, 1), (0, 1)]) +
                    "".join("vt %d %d\n" % uv for uv in uvs) + "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")
    out, _ = export(run.write("quad_%s.kvs" % name, "mesh Quad %s\n" % obj), "quad_" + name, "--opt", "materials=0")
    theirs = bitangent_along_v(os.path.join(run.tmp, "blender_%s.glb" % name))
    check(theirs == [-1] and bitangent_along_v(out) == theirs,
          "%s quad: bitangent along v %r, Blender's %r" % (name, bitangent_along_v(out), theirs))

# ---- 5. Materials decoded from the BIN chunk ----------------------------------------------------
cube_kvs = run.write("cube.kvs", "mesh Cube cube.obj\n")


def material_export(key, *options):
    out, _ = export(cube_kvs, "mat_" + key, "--material", "Red=" + MATERIALS[key], *options)
    g = read_glb(out)
    return g, g["doc"]["materials"][0]


g, m = material_export("gloss")
check(abs(m["pbrMetallicRoughness"]["roughnessFactor"] - 0.25) < 1e-7, "gloss 0.75 -> roughness %r" % m)
base = image_of(g, m["pbrMetallicRoughness"]["baseColorTexture"]["index"])
check(base.format == "JPEG" and base.size == (512, 512), "1000x600 -> %s %r" % (base.format, base.size))
g, m = material_export("packed")
pbr = m["pbrMetallicRoughness"]
packed = np.asarray(image_of(g, pbr["metallicRoughnessTexture"]["index"]).convert("RGB"))
# Gloss 0.5 (s = 128): a map texel of 200 gives 255 - 100 = 155; no metal map: blue 255.
check(abs(int(np.median(packed[..., 1])) - 155) <= 2 and int(np.median(packed[..., 2])) >= 252,
      "packed green/blue %r" % (packed[0, 0],))
check(abs(pbr["metallicFactor"] - 0.3) < 1e-6 and pbr["roughnessFactor"] == 1, "packed factors %r" % pbr)
check(image_of(g, pbr["baseColorTexture"]["index"]).size == (256, 256), "300x300 -> 256x256")
g, m = material_export("metal")
pbr = m["pbrMetallicRoughness"]
packed = np.asarray(image_of(g, pbr["metallicRoughnessTexture"]["index"]).convert("RGB")).astype(int)
# The 32x32 metal map is brought to the 64x64 roughness map's size: green roughness, blue metal.
check(packed.shape[:2] == (64, 64) and abs(np.median(packed[..., 1]) - 155) <= 2 and abs(np.median(packed[..., 2]) - 77) <= 2
      and pbr["metallicFactor"] == 1, "packed roughness and metal %r %r" % (packed[0, 0], pbr))
g, m = material_export("big", "--quality", "3")
check(image_of(g, m["pbrMetallicRoughness"]["baseColorTexture"]["index"]).size == (4096, 4096), "4096 at quality 3")
g, m = material_export("big", "--quality", "9")
check(image_of(g, m["pbrMetallicRoughness"]["baseColorTexture"]["index"]).size == (4096, 4096), "quality 9 clamps to 3")
g, m = material_export("big")
check(image_of(g, m["pbrMetallicRoughness"]["baseColorTexture"]["index"]).size == (2048, 2048), "4096 at quality 2")
g, m = material_export("mask")
im = image_of(g, m["pbrMetallicRoughness"]["baseColorTexture"]["index"])
check(m.get("alphaMode") == "MASK" and m.get("alphaCutoff") == 0.25 and im.format == "PNG" and im.mode == "RGBA" and
      abs(int(np.median(np.asarray(im)[..., 3])) - 128) <= 1, "mask: %r %s %s" % (m.get("alphaMode"), im.format, im.mode))
# Without an alpha map the surface's alpha is "Alpha" times the albedo's (or times 1 with Use
# Albedo Alpha off): the factor carries "Alpha" and the texture the albedo's alpha or none.
for key, factor, texture_alpha in (("ghost", 0.4, None), ("ghost_albedo", 0.5, 128), ("ghost_plain", 0.5, 255)):
    g, m = material_export(key)
    pbr = m["pbrMetallicRoughness"]
    got = None
    if "baseColorTexture" in pbr:
        im = image_of(g, pbr["baseColorTexture"]["index"])
        got = int(np.median(np.asarray(im.convert("RGBA"))[..., 3]))
    check(m.get("alphaMode") == "BLEND" and abs(pbr["baseColorFactor"][3] - factor) < 1e-6 and
          (got is None if texture_alpha is None else got is not None and abs(got - texture_alpha) <= 1),
          "%s: alpha factor %r, texture alpha %r" % (key, pbr["baseColorFactor"], got))
g, m = material_export("normal")
nm = np.asarray(image_of(g, m["normalTexture"]["index"]).convert("RGB")).astype(int)
# Green inverted (Flip Y clear), and the picture turned over for glTF's top-left origin: the
# file's top rows hold the source's bottom half.
check(np.abs(np.median(nm[:12].reshape(-1, 3), axis=0) - [10, 155, 250]).max() <= 3 and
      np.abs(np.median(nm[20:].reshape(-1, 3), axis=0) - [10, 195, 250]).max() <= 3,
      "normal map: green inverted and flipped: %r %r" % (nm[0, 0], nm[-1, 0]))


def rebuilt(x, y):
    """The texel (x, y, z) in 0..1 coding whose z the shader rebuilds from x and y."""
    u, v = x / 255 * 2 - 1, y / 255 * 2 - 1
    return [x, y, (math.sqrt(max(0.0, 1 - u * u - v * v)) * 0.5 + 0.5) * 255]


# glTF readers take z from blue: a two-channel map (no blue) and a map the material shades with
# Generate Z get the z rebuilt from x and y, not blue 0 (a normal pointing into the surface) or
# the stored blue. The file's top half holds the source's bottom half.
for key, halves in (("normal_rg", (rebuilt(128, 200), rebuilt(128, 200))),
                    ("normal_genz", (rebuilt(10, 100), rebuilt(10, 60)))):
    g, m = material_export(key)
    nm = np.asarray(image_of(g, m["normalTexture"]["index"]).convert("RGB")).astype(int)
    n = nm.shape[0]
    got = [np.median(nm[2:n // 2 - 4].reshape(-1, 3), axis=0), np.median(nm[n // 2 + 4:n - 2].reshape(-1, 3), axis=0)]
    check(all(np.abs(half - w).max() <= 3 for half, w in zip(got, halves)),
          "%s: z rebuilt from x and y: %r, expected %r" % (key, [half.tolist() for half in got], halves))
g, m = material_export("spec")
check(m["pbrMetallicRoughness"]["metallicFactor"] == 1, "specular map -> metallic 1")
mr = np.asarray(image_of(g, m["pbrMetallicRoughness"]["metallicRoughnessTexture"]["index"]).convert("RGB")).astype(int)
check(mr.shape[:2] == (64, 64) and np.median(mr[:, :28, 2]) > 245 and np.median(mr[:, 36:, 2]) < 10,
      "204 marks metal, 203 not: %r" % mr[0, ::8, 2].tolist())

# ---- The flags and the exporter window's dispatch ----------------------------------------------
out, _ = export(cube_kvs, "nomat", "--opt", "materials=0")
d = read_glb(out)["doc"]
check("materials" not in d and all("material" not in p for m in d["meshes"] for p in m["primitives"]), "materials=0")
out, _ = export(cube_kvs, "nomodels", "--opt", "models=0")
d = read_glb(out)["doc"]
check(not any(k in d for k in ("meshes", "accessors", "bufferViews", "buffers")), "models=0 keys %r" % sorted(d))
out, _ = export(cube_kvs, "sel", "--selected", "Main Camera")
check([n["name"] for n in read_glb(out)["doc"]["nodes"]] == ["Main Camera", "Main Camera Pivot"], "--selected")
run_out = os.path.join(run.tmp, "dispatch.glb")
r = kv("export", "run", cube_kvs, "--format", "gltf", "-o", run_out)
check(b"alert severity=0 text=GLTF export succeeded to:\\n" + run_out.encode() in r.stdout and
      read_glb(run_out)["doc"]["meshes"][0]["name"] == "Cube", "export run --format gltf: %r" % r.stdout[-300:])
r = kv("export", "run", cube_kvs, "--format", "gltf", "-o", "/proc/x.glb", ok=False)
check(r.returncode == 1 and b"cannot write /proc/x.glb" in r.stderr and b"alert severity=1 text=GLTF export failed" in r.stdout,
      "dispatch failure %r" % r.stderr[-200:])

# ---- 6. Hostile targets and names ---------------------------------------------------------------
import resource  # noqa: E402

regular = run.write("regular", "x")
folder_target = os.path.join(run.tmp, "afolder.glb")
os.makedirs(folder_target)
targets = [os.path.join(regular, "x.glb"), "/proc/x.glb", folder_target]
if os.geteuid() != 0:
    os.makedirs(os.path.join(run.tmp, "ro"))
    os.chmod(os.path.join(run.tmp, "ro"), 0o555)
    targets.append(os.path.join(run.tmp, "ro", "x.glb"))
else:
    print("note: running as root: a read-only folder would be written, so it is not among the targets")
for target in targets:
    folder = os.path.dirname(target)
    before = sorted(os.listdir(folder)) if os.path.isdir(folder) and folder != "/proc" else None
    r = kv("export", "gltf", cube_kvs, target, ok=False)
    check(r.returncode == 1 and b"cannot write " + target.encode() in r.stderr and r.stdout.decode().startswith("gltf=0"),
          "%s: exit %d %r" % (target, r.returncode, r.stderr[-300:]))
    if before is not None:
        check(sorted(os.listdir(folder)) == before, "%s: files left %r" % (target, os.listdir(folder)))
check(os.path.isdir(folder_target) and not os.listdir(folder_target), "the folder target is unchanged")
# A write that fails part-way (a file-size limit below the file's size): the older file keeps
# its bytes and no temporary stays.
older_folder = os.path.join(run.tmp, "older")
os.makedirs(older_folder)
older = os.path.join(older_folder, "older.glb")
open(older, "wb").write(b"older bytes")


def small_files():
    resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))


r = subprocess.run([KVTOOL, "export", "gltf", cube_kvs, older, "--material", "Red=" + MATERIALS["gloss"]],
                   capture_output=True, timeout=600, preexec_fn=small_files)
check(r.returncode == 1 and b"cannot write " + older.encode() + b": File too large" in r.stderr,
      "file-size limit: exit %d %r" % (r.returncode, r.stderr[-300:]))
check(open(older, "rb").read() == b"older bytes" and os.listdir(older_folder) == ["older.glb"],
      "older file unchanged, no temporary: %r" % os.listdir(older_folder))
# Control bytes make a script "not text"; the JSON table above covers them.
open(os.path.join(run.tmp, "hostile.kvs"), "wb").write(b'mesh M cube.obj\nset M name q"b\\s\xc3\xa9_end\n')
hostile = os.path.join(run.tmp, "hostile.kvs")
out, r = export(hostile, "hostile")
try:
    names = [n["name"] for n in read_glb(out)["doc"]["nodes"]]
    check('q"b\\s___end' in names, "hostile name %r" % names)
except (ValueError, KeyError) as error:
    check(False, "hostile names give invalid JSON: %s" % error)
if validated is not None:
    for report in validate([out]):
        check(report["errors"] == 0, "validator: hostile: %s" % report["messages"][:5])
out, r = export(cube_kvs, "badopt", "--opt", "nosuch=1", ok=False)
check(r.returncode == 1 and b"unknown option nosuch" in r.stderr and not os.path.exists(out), "unknown --opt: %r" % r.stderr)

print("%d failures" % len(run.failures))
sys.exit(1 if run.failures else 0)
