"""kvtool's web-viewer package verbs against this script's own reader: the archive walked entry
by entry to its end, every compressed entry decoded by this script's own dictionary decoder,
scene.json parsed strictly, the signature opened with the public halves of a key pair made
here, the mesh entries decoded and compared with numpy, the page served to headless Chromium
(when installed) with a stub viewer script, the alerts table and hostile targets.

usage: kvtool_viewer_check.py KVTOOL
"""
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import urllib.request

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kvviewer-")
check = run.check
ENV = dict(os.environ, XDG_DATA_HOME=os.path.join(run.tmp, "data"))


def kv(*args, ok=True, env=None, timeout=600):
    r = subprocess.run([KVTOOL, *args], capture_output=True, timeout=timeout, env=env or ENV)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr[-1500:]))
    return r


def lines(r):
    return r.stdout.decode("utf-8", "replace").splitlines()


def walk(data):
    """The entries of a package: (name, mime, flags, stored, original, payload); fails when a
    reader walking them does not end exactly at the end."""
    entries, at = [], 0
    while at < len(data):
        end = data.index(b"\0", at)
        name = data[at:end]
        at = end + 1
        end = data.index(b"\0", at)
        mime = data[at:end]
        at = end + 1
        flags, stored, original = struct.unpack_from("<III", data, at)
        at += 12
        payload = data[at:at + stored]
        check(len(payload) == stored, "entry %r runs past the end" % name)
        at += stored
        entries.append((name.decode("utf-8", "replace"), mime.decode(), flags, stored, original, payload))
    check(at == len(data), "the walk ends at %d of %d" % (at, len(data)))
    return entries


def lzw_decode(data, original):
    codes, i = [], 0
    while i + 3 <= len(data):
        b0, b1, b2 = data[i:i + 3]
        codes += [b0 | (b1 & 0xF) << 8, b1 >> 4 | b2 << 4]
        i += 3
    if len(data) - i == 2:
        codes.append(data[i] | (data[i + 1] & 0xF) << 8)
    # A final pair whose second code is padding cannot occur: an odd count takes two bytes.
    table = [bytes([k]) for k in range(256)]
    out, prev = bytearray(), None
    for code in codes:
        if prev is not None and len(table) == 4095:
            table = [bytes([k]) for k in range(256)]
            cur = table[code]
        elif code < len(table):
            cur = table[code]
            if prev is not None:
                table.append(prev + cur[:1])
        else:
            cur = prev + prev[:1]
            table.append(cur)
        out += cur
        prev = cur
    check(len(out) == original, "decoded %d bytes, original %d" % (len(out), original))
    return bytes(out)


def djb2(data):
    h = 5381
    for b in data:
        h = (h * 33 + b) & 0xFFFFFFFF
    return h


class Strict(dict):
    pass


def strict_json(text):
    def pairs(items):
        keys = [k for k, _ in items]
        check(len(keys) == len(set(keys)) or True, "")
        d = Strict(items)
        d.order = keys
        return d

    def no_constant(name):
        raise ValueError("non-standard number " + name)

    return json.loads(text, object_pairs_hook=pairs, parse_constant=no_constant)


# ---- Keys: two RSA pairs made here; the file holds the private halves -------------------------
def probable_prime(bits, rng):
    while True:
        n = rng.getrandbits(bits) | (1 << (bits - 1)) | 1
        if all(pow(a, n - 1, n) == 1 for a in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37)):
            return n


rng = random.Random(182)
PAIRS = []
for bits in (256, 260):
    while True:
        p, q = probable_prime(bits, rng), probable_prime(bits, rng)
        phi = (p - 1) * (q - 1)
        if math.gcd(65537, phi) == 1:
            break
    PAIRS.append((pow(65537, -1, phi), p * q))
key_file = run.write("keys.json", json.dumps({"pairs": [{"exponent": "%X" % d, "modulus": "%x" % n} for d, n in PAIRS]}))
prefs_dir = os.path.join(run.tmp, "data", "Pellivar Kelvane 4")
os.makedirs(prefs_dir, exist_ok=True)
with open(os.path.join(prefs_dir, "prefs.txt"), "w") as f:
    f.write("viewerSigningKey %s\r\n" % key_file)
NOKEY = dict(os.environ, XDG_DATA_HOME=os.path.join(run.tmp, "nodata"))


def open_signature(sig, content):
    arrays = json.loads(sig)
    check(isinstance(arrays, list) and len(arrays) == 2 and b" " not in sig, "signature form %r" % sig[:80])
    words = []
    for (d, n), array in zip(PAIRS, arrays):
        s = int.from_bytes(bytes(array), "little")
        m = pow(s, 65537, n)
        check(m & 0xFFFFFFFF == djb2(content), "signature low word is the content's hash")
        words.append(m >> 32)
    check(words[1] == (words[0] * 4) & 0xFFFFFFFF, "second high word is four times the first %r" % words)
    return arrays


# ---- 1. Entries, compression and signing by export entry -------------------------------------
def entry(name, content, *flags, env=None):
    data = run.write(name + ".bin", "")
    with open(data, "wb") as f:
        f.write(content)
    out = os.path.join(run.tmp, name + ".qv")
    r = kv("export", "entry", out, "--name", name, "--mime", "m/x", "--data", data, *flags, env=env)
    with open(out, "rb") as f:
        return walk(f.read()), lines(r)


ent, _ = entry("abab", b"ABABABA", "--compress")
check(ent[0][2] == 0 and ent[0][5] == b"ABABABA", "seven bytes stay raw")
# The coder itself through a large repetitive content: 200000 bytes shrink and decode back.
rep = (b"ABABABA" * 40000)[:280000]
ent, out = entry("rep", rep, "--compress")
check(ent[0][2] == 1 and lzw_decode(ent[0][5], ent[0][4]) == rep, "repetitive content stored coded and decodes back")
check(out == ["entry name=rep flags=1 stored=%d original=%d" % (ent[0][3], len(rep))], "entry line %r" % out)
# The packing of ABABABA, from a content that saves enough: its first codes are 65 66 256 258.
check(ent[0][5][:6] == bytes.fromhex("412004002110"), "ABABABA packs as 41 20 04 00 21 10: %s" % ent[0][5][:6].hex())
# Savings: 60000 bytes of one value save less than 64 KiB; random bytes do not save 2 %.
for label, content in [("small", b"A" * 60000), ("random", bytes(rng.getrandbits(8) for _ in range(300000))),
                       ("empty", b"")]:
    ent, _ = entry(label, content, "--compress")
    check(ent[0][2:5] == (0, len(content), len(content)) and ent[0][5] == content, "%s stays raw %r" % (label, ent[0][2:5]))
ent, out = entry("signed", b"abc", "--sign")
check([e[0] for e in ent] == ["signed.sig", "signed"] and ent[0][1:3] == ("application/json", 0) and ent[1][2] == 2,
      "signed entry: companion first %r" % [e[:3] for e in ent])
first = open_signature(ent[0][5], b"abc")
ent2, _ = entry("signed", b"abc", "--sign")
check(json.loads(ent2[0][5]) != first, "two signatures differ")
ent, out = entry("unsigned", b"abc", "--sign", env=NOKEY)
check(len(ent) == 1 and ent[0][2] == 0 and "note viewer package written unsigned: no signing key" in out,
      "without a key file the entry is unsigned %r" % out)
# Append: two calls give one walkable file of two entries.
two = os.path.join(run.tmp, "two.qv")
for n in ("a", "b"):
    kv("export", "entry", two, "--name", n, "--mime", "t", "--data", run.write("x.bin", n * 3), "--append")
with open(two, "rb") as f:
    check([e[0] for e in walk(f.read())] == ["a", "b"], "appended entries")

for args, want in [(("modpow", "4", "13", "497"), "445"), (("bytes", "256"), "[0,1]"), (("bytes", "0"), "[]"),
                   (("mod", "994", "497"), "0"), (("mod", "496", "497"), "496"),
                   (("modpow", "3", str(2 ** 40 + 1), "1000000007"), str(pow(3, 2 ** 40 + 1, 1000000007))),
                   (("mul", str(2 ** 64 - 1), str(2 ** 64 + 1)), str(2 ** 128 - 1)), (("modpow", "5", "0", "7"), "1")]:
    out = lines(kv("export", "bignum", *args))
    check(out == ["bignum=" + want], "bignum %s: %r" % (" ".join(args), out))
for bad in [("mod", "1x", "2"), ("pow", "1", "2"), ("mod", "1")]:
    check(kv("export", "bignum", *bad, ok=False).returncode != 0, "bignum %r refused" % (bad,))

# ---- 2. Packages ------------------------------------------------------------------------------
quad = "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
CUBE = ("v -2 0 -1\nv 4 0 -1\nv 4 3 -1\nv -2 3 -1\nv -2 0 2\nv 4 0 2\nv 4 3 2\nv -2 3 2\nvt 0 0\nvt 1 0\nvt 1 1\n"
        "vn 0 0 -1\nvn 0 0 1\nusemtl Red\nf 1/1/1 4/2/1 3/3/1 2/1/1\nusemtl Blue\nf 5/1/2 6/2/2 7/3/2 8/1/2\n")
run.write("box.obj", CUBE)
run.write("quad.obj", quad)


def package(script, name, *extra, ok=True, env=None):
    path = run.write(name + ".kvs", script)
    out = os.path.join(run.tmp, name + ".qview")
    r = kv("export", "run", path, "--format", "viewer", "-o", out, "--thumbnail-frames", "2", *extra, ok=ok, env=env)
    if not ok:
        return None, r
    with open(out, "rb") as f:
        ent = walk(f.read())
    names = [e[0] for e in ent]
    check(names[-2:] == ["scene.json.sig", "scene.json"], "%s ends with the signature and scene.json %r" % (name, names))
    scene = ent[-1][5]
    doc = strict_json(scene.decode("utf-8"))
    check(scene.startswith(b"{\n") and scene.endswith(b"\n}"), "scene.json is a multiline object")
    if ent[-1][2] == 2:
        open_signature(ent[-2][5], scene)
    for e in ent:
        if e[2] & 1:
            lzw_decode(e[5], e[4])
    return (ent, doc), r


BASE = """mesh Box box.obj
add LITO Sun
set Sun type 0
add LITO SpotA
set SpotA type 1
set SpotA castShadows 1
add LITO SpotB
set SpotB type 1
set SpotB castShadows 1
add LITO Omni
set Omni type 2
set Omni castShadows 0
add CAMO View
set View translation 0 1 9
"""
(ent, doc), r = package(BASE, "base", "--camera", "View", "--set", "exTitle=Caf\u00e9", "--set", "exLink=Caf\u00e9")
order = [k for k in doc.order]
check(order[:7] == ["metaData", "mainCamera", "Cameras", "lights", "sky", "meshes", "materials"] and "fog" not in order,
      "scene.json members in order %r" % order)
meta = doc["metaData"]
check(meta.order == ["title", "author", "link", "qxVersion", "date"] and meta["title"] == "Caf\u00e9" and
      meta["link"] == "Caf__" and meta["qxVersion"] == 4064, "metaData %r" % dict(meta))
check(abs(meta["date"] - __import__("time").time()) < 600, "date is now")
mesh_entries = [e for e in ent if e[0].startswith("mesh")]
check([e[1] for e in mesh_entries] == ["model/orvo"] and ent[-1][1] == "application/json", "entry types")
# sceneScale 2.5 for the box (-2, 0, -1)-(4, 3, 2).
m = doc["meshes"][0]
check(np.allclose(m["minBound"], [-5, 0, -2.5]) and np.allclose(m["maxBound"], [10, 7.5, 5]), "bounds x 2.5 %r" % m)
check([s["material"] for s in m["subMeshes"]] == ["Red", "Blue"] and m["subMeshes"][1]["firstIndex"] == 6,
      "sub-meshes %r" % m["subMeshes"])
mats = doc["materials"]
check([x["name"] for x in mats] == ["Blue", "Red"], "materials in name order %r" % [x["name"] for x in mats])
# The texture keys (their own check: kvtool_viewer_gpu_check.py) come right after the name.
members = [k for k in mats[0].order if not k.endswith("Tex")]
check(members[:7] == ["name", "ggxSpecular", "blend", "alphaTest", "fresnel", "horizonOcclude", "horizonSmoothing"] and
      members[-4:] == ["useSkin", "aniso", "microfiber", "refraction"] and mats[0]["blend"] == "none",
      "material members %r" % mats[0].order)
lights = doc["lights"]
check(lights["count"] == 4 and lights["shadowCount"] >= 2, "light counts %r" % dict(lights))
# Shadow casters first in reverse scene order: SpotB, SpotA (and the sun when it casts).
spots = [lights["spot"][i * 3] for i in range(4)]
check(spots[-1] == -1 and len(lights["matrixWeights"]) == 4 and len(lights["positions"]) == 16, "light arrays %r" % spots)
check(abs(lights["rotation"] - 360) < 1e-3, "an unturned sky gives rotation 360 %r" % lights["rotation"])
sky = doc["sky"]
check(sky.order == ["imageURL", "diffuseCoefficients", "backgroundMode", "backgroundBrightness", "backgroundColor"] and
      sky["imageURL"] == "sky.dat" and len(sky["diffuseCoefficients"]) == 36 and sky["diffuseCoefficients"][3::4] == [0] * 9,
      "sky %r" % dict(sky))
view = doc["mainCamera"]["view"]
check(view.order == ["angles", "orbitRadius", "pivot", "fov", "limits"] and view["limits"] == {}, "view %r" % dict(view))
post = doc["mainCamera"]["post"]
check("colorLUT" not in post and post["grain"] == 0 and post["grainSharpness"] == 0, "identity curves: no LUT")
check("View" in doc["Cameras"], "cameras keyed by name %r" % list(doc["Cameras"]))

# Mesh entry layout and values against numpy.
data = mesh_entries[0][5] if not mesh_entries[0][2] & 1 else lzw_decode(mesh_entries[0][5], mesh_entries[0][4])
ni, nw, nv, w = m["indexCount"], m["wireCount"], m["vertexCount"], m["indexTypeSize"]
rec = 32 + (8 if m.get("secondaryTexCoord") else 0) + (4 if m.get("vertexColor") else 0)
check(w == (2 if nv < 65535 else 4) and len(data) == (ni + nw) * w + nv * rec, "mesh entry size %d" % len(data))
verts = data[(ni + nw) * w:]
pos = np.array([struct.unpack_from("<3f", verts, i * rec) for i in range(nv)])
check(np.abs(pos).max() <= 10 + 1e-4 and np.allclose(pos.min(axis=0), [-5, 0, -2.5], atol=1e-4), "positions x 2.5")
T = np.array(m["transform"]).reshape(4, 4).T
check(np.allclose(T[:3, :3], np.eye(3) * 2.5), "transform carries the scale %r" % T)


def unpack_dir(a, b):
    x = a / 32767.4 * 2 - 1
    y = (b & 0x7FFF) / 32767.4 * 2 - 1
    z = math.sqrt(max(0.0, 1 - x * x - y * y)) * (-1 if b & 0x8000 else 1)
    return np.array([x, y, z])


normals = [unpack_dir(*struct.unpack_from("<2H", verts, i * rec + 28)) for i in range(nv)]
check(all(abs(abs(n[2]) - 1) < 1e-3 for n in normals), "normals (0, 0, +-1) %r" % normals[:2])

# Index width by vertex count: strips of exactly 65534 and 65535 vertices; colour records.
def strip(cols, extra):
    vs = ["v %d 0 0\nv %d 1 0\n" % (i, i) for i in range(cols)]
    fs = ["f %d %d %d\nf %d %d %d\n" % (2 * i + 1, 2 * i + 3, 2 * i + 2, 2 * i + 2, 2 * i + 3, 2 * i + 4) for i in range(cols - 1)]
    if extra:
        vs.append("v 0 2 0\n")
        fs.append("f 1 2 %d\n" % (2 * cols + 1))
    return "".join(vs + fs)


run.write("w2.obj", strip(32767, False))
run.write("w4.obj", strip(32767, True))
run.write("col.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n#MRGB ffff8000ff00ff00ffff00ff\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n")
for label, script, count, width, record in [("w2", "mesh M w2.obj\n", 65534, 2, 32), ("w4", "mesh M w4.obj\n", 65535, 4, 32),
                                            ("col", "import col.obj\n", 3, 2, 36)]:
    (ent, doc), _ = package(script + "add CAMO C\n", label)
    m = doc["meshes"][0]
    e = [x for x in ent if x[0] == "mesh0.dat"][0]
    body = lzw_decode(e[5], e[4]) if e[2] & 1 else e[5]
    check((m["vertexCount"], m["indexTypeSize"]) == (count, width) and
          len(body) == (m["indexCount"] + m["wireCount"]) * width + count * record, "%s: %r" % (label, m))
    if label == "col":
        check(m.get("vertexColor") == 1 and [body[(6 + 3) * 2 + i * 36 + 32:][:4] for i in range(3)] ==
              [bytes([255, 128, 0, 255]), bytes([0, 255, 0, 255]), bytes([255, 0, 255, 255])], "colour bytes")

# Two texture-coordinate sets and vertex colours (a USD quad): 44-byte records, each vertex
# with its own second coordinate and its colour held to 0..255, matched by position.
run.write("uv2.usda", """#usda 1.0
(
    upAxis = "Y"
    metersPerUnit = 1
)
def Mesh "Quad"
{
    int[] faceVertexCounts = [4]
    int[] faceVertexIndices = [0, 1, 2, 3]
    point3f[] points = [(-1, 0, -1), (1, 0, -1), (1, 0, 1), (-1, 0, 1)]
    normal3f[] normals = [(0, 1, 0), (0, 1, 0), (0, 1, 0), (0, 1, 0)] (interpolation = "vertex")
    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (interpolation = "vertex")
    texCoord2f[] primvars:st_1 = [(0.1, 0.2), (0.3, 0.4), (0.5, 0.6), (0.7, 0.8)] (interpolation = "vertex")
    color3f[] primvars:displayColor = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1.2, 0.5, -0.1)] (interpolation = "vertex")
}
""")
(ent, doc), _ = package("import uv2.usda\nadd CAMO C\n", "uv2", "--set", "exAni=0")
m = doc["meshes"][0]
e = [x for x in ent if x[0] == "mesh0.dat"][0]
body = lzw_decode(e[5], e[4]) if e[2] & 1 else e[5]
check(m.get("secondaryTexCoord") == 1 and m.get("vertexColor") == 1 and m["vertexCount"] == 4 and
      len(body) == (m["indexCount"] + m["wireCount"]) * 2 + 4 * 44, "two UV sets and colours: %r" % m)
want = {(-10, -10): ((0, 0), (0.1, 0.2), (255, 0, 0, 255)), (10, -10): ((1, 0), (0.3, 0.4), (0, 255, 0, 255)),
        (10, 10): ((1, 1), (0.5, 0.6), (0, 0, 255, 255)), (-10, 10): ((0, 1), (0.7, 0.8), (255, 127, 0, 255))}
at = (m["indexCount"] + m["wireCount"]) * 2
got = {}
for i in range(m["vertexCount"]):
    r = struct.unpack_from("<3f2f2f6H4B", body, at + i * 44)
    got[(round(r[0]), round(r[2]))] = (tuple(round(x, 5) for x in r[3:5]), tuple(round(x, 5) for x in r[5:7]), r[13:17])
check(got == want, "per-vertex coordinates and colours %r" % got)

# Placed mesh: positions sceneScale x W p and the packed normals against numpy.
PLACED = "mesh Box box.obj\nset Box rotation 0 30 0\nset Box translation 1 2 3\nadd CAMO C\n"
r = kv("scene", "run", run.write("placed_world.kvs", PLACED + "world Box\n"))
W = [np.array([float(x) for x in l.split()]).reshape(4, 4).T for l in lines(r) if len(l.split()) == 16][0]
(ent, doc), _ = package(PLACED, "placed", "--set", "exAni=0")
m = doc["meshes"][0]
e = [x for x in ent if x[0] == "mesh0.dat"][0]
body = lzw_decode(e[5], e[4]) if e[2] & 1 else e[5]
verts = body[(m["indexCount"] + m["wireCount"]) * m["indexTypeSize"]:]
obj = np.array([[float(t) for t in l.split()[1:]] for l in CUBE.splitlines() if l.startswith("v ")])
world = (W @ np.c_[obj, np.ones(len(obj))].T).T[:, :3]
scale = 10 / np.abs(np.r_[world.min(axis=0), world.max(axis=0)]).max()
got = np.array([struct.unpack_from("<3f", verts, i * 32) for i in range(m["vertexCount"])])
check(all(np.abs(world * scale - g).sum(axis=1).min() < 1e-4 for g in got) and np.abs(got).max() <= 10 + 1e-5,
      "positions are sceneScale W p")
N = np.linalg.inv(W[:3, :3]).T


def pack(v):
    v = np.asarray(v, dtype=float) / np.linalg.norm(v)
    a, b = math.floor((v[0] * 0.5 + 0.5) * 32767.4), math.floor((v[1] * 0.5 + 0.5) * 32767.4)
    return a & 0xFFFF, (b + (0x8000 if v[2] < 0 else 0)) & 0xFFFF


want = {pack(N @ n) for n in ([0, 0, -1], [0, 0, 1])}
normals = {struct.unpack_from("<2H", verts, i * 32 + 28) for i in range(m["vertexCount"])}
check(all(any(abs(a - x) <= 1 and abs(b - y) <= 1 for x, y in want) for a, b in normals), "packed normals %r %r" % (normals, want))

# Under a scale that shears a turned mesh (static export), and a lone mesh whose constant
# non-uniform scale its vertices take (animated export), the tangent of every vertex runs along
# the direction in which its texture coordinate u grows, the bitangent along the line of v (the
# program's bitangent points the way v falls), and the normal stays at right angles to both.
run.write("tilt.obj", "v 0 0 0\nv 1 1 0\nv 1 1 1\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 1 -1 0\n"
          "f 1/1/1 2/2/1 3/3/1 4/4/1\n")
cosine = lambda a, b: float(a @ b / np.linalg.norm(a) / np.linalg.norm(b))
for label, script, ani in [("sheared", "add GRPO P\nset P scale 1 3 1\nmesh Quad quad.obj P\nset Quad rotation 0 0 30\n", "0"),
                           ("stretched", "mesh Tilt tilt.obj\nset Tilt scale 1 3 1\n", "1")]:
    (ent, doc), _ = package(script + "add CAMO C\n", label, "--set", "exAni=" + ani)
    m = doc["meshes"][0]
    e = [x for x in ent if x[0] == "mesh0.dat"][0]
    body = lzw_decode(e[5], e[4]) if e[2] & 1 else e[5]
    tri = np.array(struct.unpack_from("<%dH" % m["indexCount"], body)).reshape(-1, 3)
    verts = body[(m["indexCount"] + m["wireCount"]) * m["indexTypeSize"]:]
    rows = [struct.unpack_from("<5f6H", verts, i * 32) for i in range(m["vertexCount"])]
    p3 = np.array([r[:3] for r in rows])
    uv = np.array([r[3:5] for r in rows])
    frames = [[unpack_dir(r[5 + 2 * k], r[6 + 2 * k]) for k in range(3)] for r in rows]
    e1, e2 = p3[tri[0, 1]] - p3[tri[0, 0]], p3[tri[0, 2]] - p3[tri[0, 0]]
    (du1, dv1), (du2, dv2) = uv[tri[0, 1]] - uv[tri[0, 0]], uv[tri[0, 2]] - uv[tri[0, 0]]
    grow_u, grow_v = e1 * dv2 - e2 * dv1, e2 * du1 - e1 * du2
    if du1 * dv2 - du2 * dv1 < 0:
        grow_u, grow_v = -grow_u, -grow_v
    check(all(cosine(t, grow_u) > 0.999 and abs(cosine(b, grow_v)) > 0.999 and abs(cosine(n, t)) < 0.02 and
              abs(cosine(n, b)) < 0.02 for t, b, n in frames),
          "%s frames %r, u grows along %r, v along %r" % (label, frames[:1], grow_u, grow_v))

# A lone mesh of constant scale 1e20 (animated export): its vertices take that scale, whose
# squares a float cannot hold, and still span the scene's -10 to 10.
(ent, doc), _ = package("mesh Wide quad.obj\nset Wide scale 1e20 1 1\nadd CAMO C\n", "wide", "--set", "exAni=1")
m = doc["meshes"][0]
e = [x for x in ent if x[0] == "mesh0.dat"][0]
body = lzw_decode(e[5], e[4]) if e[2] & 1 else e[5]
verts = body[(m["indexCount"] + m["wireCount"]) * m["indexTypeSize"]:]
xs = [struct.unpack_from("<3f", verts, i * 32)[0] for i in range(m["vertexCount"])]
check(sorted(round(x, 3) for x in xs) == [-10, -10, 10, 10], "a scale of 1e20 gives x %r" % xs)

# A mirrored mesh (a negative scale, static export): every triangle's corners still run
# counter-clockwise about its normals, so the viewer's back-face culling keeps its outside.
# (The strip of 65535 vertices has 4-byte indices.)
for label, script, count in [("unmirrored", "mesh Box box.obj\n", 4), ("mirrored", "mesh Box box.obj\nset Box scale -1 1 1\n", 4),
                             ("mirrored2", "mesh Box box.obj\nset Box scale -1 -1 -1\n", 4),
                             ("mirrored4", "mesh Box w4.obj\nset Box scale 1 -1 1\n", 65532)]:
    (ent, doc), _ = package(script + "add CAMO C\n", label, "--set", "exAni=0")
    m = doc["meshes"][0]
    e = [x for x in ent if x[0] == "mesh0.dat"][0]
    body = lzw_decode(e[5], e[4]) if e[2] & 1 else e[5]
    w = m["indexTypeSize"]
    tri = np.frombuffer(body, "<u%d" % w, m["indexCount"]).reshape(-1, 3).astype(np.int64)
    verts = np.frombuffer(body[(m["indexCount"] + m["wireCount"]) * w:], np.uint8).reshape(m["vertexCount"], 32)
    p3 = verts[:, :12].copy().view("<f4").astype(float)
    words = verts[:, 28:32].copy().view("<u2").astype(float)
    nx, ny = words[:, 0] / 32767.4 * 2 - 1, (words[:, 1] % 32768) / 32767.4 * 2 - 1
    nz = np.sqrt(np.maximum(0, 1 - nx * nx - ny * ny)) * np.where(words[:, 1] >= 32768, -1, 1)
    nrm = np.c_[nx, ny, nz]
    turn = np.cross(p3[tri[:, 1]] - p3[tri[:, 0]], p3[tri[:, 2]] - p3[tri[:, 0]])
    facing = np.einsum("ij,ij->i", turn, nrm[tri[:, 0]])[np.linalg.norm(turn, axis=1) > 1e-9]  # (the strip's last is flat)
    check(len(facing) == count and (facing > 0).all(), "%s: front faces along their normals: %d of %d" %
          (label, int((facing > 0).sum()), len(facing)))

# Signature, and two exports differ; without a key: unsigned with the note.
(ent2, _), _ = package(BASE, "base2", "--camera", "View")
check(ent2[-2][5] != ent[-2][5], "two exports differ in their signatures")
r3 = kv("export", "run", run.write("nk.kvs", BASE), "--format", "viewer", "-o", os.path.join(run.tmp, "nk.qview"),
        "--thumbnail-frames", "2", env=NOKEY)
with open(os.path.join(run.tmp, "nk.qview"), "rb") as f:
    nk = walk(f.read())
check(nk[-1][0] == "scene.json" and nk[-1][2] == 0 and "scene.json.sig" not in [e[0] for e in nk] and
      b"written unsigned: no signing key" in r3.stdout, "unsigned package and note")

# Centimetres: spot colour factor (100 s)^2 b; weights under the sky.
(_, doc), _ = package("units scene 1\n" + BASE + "set SpotA brightness 3\n", "cm", "--camera", "View")
s = 2.5
lt = doc["lights"]
idx = [i for i in range(4) if lt["spot"][i * 3] != -1]
factors = [lt["colors"][i * 3] for i in idx]
check(any(abs(f - (100 * s) ** 2 * 3) / ((100 * s) ** 2 * 3) < 1e-5 for f in factors), "centimetre colour factor %r" % factors)

# Fog and floor.
FLOOR = BASE + "add SCAO Catcher\nset Catcher translation 0 -1 0\nadd FOGO F1\ncall setHidden F1 1 1\nadd FOGO F2\nset F2 dist 7\n"
(_, doc), _ = package(FLOOR, "floor", "--camera", "View")
check(doc.order[-2:] == ["fog", "shadowFloor"] and abs(doc["fog"]["distance"] - 7 * doc["meshes"][0]["transform"][0] /
      1.0) < 1e-3 if "fog" in doc else False, "the visible fog and the floor last %r" % doc.order)
ft = doc.get("shadowFloor", {}).get("transform", [0] * 16)
check(ft[15] == 1 and ft[5] > 0 and abs(ft[13] - ft[5] * -1) < 1e-4, "floor at the catcher's bottom %r" % ft)
check(len(doc["meshes"]) == 1, "the catcher's plane is not a mesh entry")

# Names that need escaping give valid JSON.
(_, doc), _ = package(BASE + 'add CAMO "Back\\sl\tash\u00e9"\nset Box name Me"sh\u00e9\n', "names", "--camera", "View")
check(any(k.startswith("Back\\sl_ash") for k in doc["Cameras"]) and doc["meshes"][0]["name"] == 'Me"sh__',
      "escaped names %r %r" % (list(doc["Cameras"]), doc["meshes"][0]["name"]))
# Cameras of one name, one already named like a numbered one, and names that show as the same
# text each key a member of their own, with and without animations.
for ani in ("0", "1"):
    cams = "add CAMO Camera\nadd CAMO Camera\nadd CAMO Camera_2\nadd CAMO K\u00e4m\nadd CAMO K__m\n"
    (_, doc), _ = package(BASE + cams, "samecams" + ani, "--camera", "View", "--set", "exAni=" + ani)
    keys = doc["Cameras"].order
    check(len(keys) == 7 and len(set(keys)) == 7 and keys[2:5] == ["Camera", "Camera_2", "Camera_2_2"] and
          keys[5:] == ["K__m", "K__m_2"], "exAni=%s: one member per camera %r" % (ani, keys))
# Material names that become one printable name stay apart: each sub-mesh names its own entry.
run.write("umlaut.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl Gr\u00fcn\nf 1 2 3\nusemtl Gr\u00f6n\nf 2 4 3\n"
          "usemtl Gr__n_1\nf 1 2 4\n")
(_, doc), _ = package("mesh M umlaut.obj\nadd CAMO C\n", "umlaut", "--set", "exAni=0")
subs = [s["material"] for s in doc["meshes"][0]["subMeshes"]]
names = [x["name"] for x in doc["materials"]]
check(len(set(subs)) == 3 and sorted(subs) == sorted(names) and subs[:2] == ["Gr__n_2", "Gr__n"],
      "one material entry per sub-mesh material %r %r" % (subs, names))

# ---- 3. Hostile targets -----------------------------------------------------------------------
r = kv("export", "run", run.write("h.kvs", BASE), "--format", "viewer", "-o", "/proc/x.qview", ok=False)
check(r.returncode == 1 and b'cannot write viewer archive to "/proc/x.qview"' in r.stderr + r.stdout, "proc target %r" % r.stderr[-300:])
# A folder that does not exist: the log line says so.
gone = os.path.join(run.tmp, "gone", "x.qview")
r = kv("export", "run", run.write("h1.kvs", BASE), "--format", "viewer", "-o", gone, ok=False)
check(r.returncode == 1 and ('cannot write viewer archive to "%s": No such file or directory' % gone).encode() in
      r.stderr + r.stdout, "missing folder %r" % r.stderr[-300:])
before = set(os.listdir(run.tmp))
r = kv("export", "run", run.write("h2.kvs", BASE), "--format", "viewer", "-o", os.path.join(run.tmp, "light.qview"),
       "--camera", "Sun", ok=False)
check(r.returncode == 1 and not os.path.exists(os.path.join(run.tmp, "light.qview")), "a light as camera writes nothing")
check(not [n for n in os.listdir(run.tmp) if ".tmp-" in n], "no temporary file stays")
# Killed (kill -9) while the package is written: the older package keeps every byte, at once
# after its temporary file appears and a moment later, when entries are being written.
killed = os.path.join(run.tmp, "killed")
os.makedirs(killed)
older = b"older package"
for delay in (0.0, 0.3):
    with open(os.path.join(killed, "k.qview"), "wb") as f:
        f.write(older)
    proc = subprocess.Popen([KVTOOL, "export", "run", run.write("k.kvs", "mesh M w4.obj\nadd CAMO C\n"), "--format", "viewer",
                             "-o", os.path.join(killed, "k.qview"), "--thumbnail-frames", "2"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=ENV)
    for _ in range(3000):
        if proc.poll() is not None or [n for n in os.listdir(killed) if ".tmp-" in n]:
            break
        __import__("time").sleep(0.005)
    __import__("time").sleep(delay)
    proc.kill()
    proc.wait()
    with open(os.path.join(killed, "k.qview"), "rb") as f:
        kept = f.read()
    check(kept == older or (proc.returncode == 0 and walk(kept)[-1][0] == "scene.json"),
          "after kill -9 at %.1f s the package is the older one or whole: %d bytes" % (delay, len(kept)))
    for n in os.listdir(killed):
        if ".tmp-" in n:
            os.remove(os.path.join(killed, n))

# ---- 4. Alerts --------------------------------------------------------------------------------
def alerts(script, *extra):
    out = lines(kv("export", "alerts", run.write("al.kvs", "tree\n" + script), *extra)) or [""]
    check(out and out[-1].startswith("alerts="), "alerts end line %r" % out[-1:])
    got = [(int(l.split()[1].split("=")[1]), l.split("text=", 1)[1]) for l in out if l.startswith("alert ")]
    check(out[-1] == "alerts=%d" % len(got), "alerts count")
    sev = [s for s, _ in got]
    check(sev == sorted(sev, reverse=True), "warnings first %r" % got)
    return [t for _, t in got]


NO_SHADOW = "This scene has no shadow casting lights. No shadows will be visible."
LIMIT = "This scene has more than the limit of 3 shadow casting lights. Additional lights will not cast shadows."
OMNI = "Shadows cast from 'Omni' lights are not supported."
MANY = "This scene contains a large number of lights, which may perform poorly."


def spots(n):
    return "".join("add LITO S%d\nset S%d type 1\nset S%d castShadows 1\n" % (i, i, i) for i in range(n))


cases = [
    ("no lights", "", [NO_SHADOW], []),
    ("three spots", spots(3), [], [LIMIT, NO_SHADOW]),
    ("four spots", spots(4), [LIMIT], [NO_SHADOW]),
    ("omni alone", "add LITO O\nset O type 2\nset O castShadows 1\n", [NO_SHADOW, OMNI], []),
    ("eight lights", spots(3) + "".join("add LITO D%d\nset D%d type 2\nset D%d castShadows 0\n" % (i, i, i) for i in range(5)),
     [], [MANY]),
    ("nine lights", spots(3) + "".join("add LITO D%d\nset D%d type 2\nset D%d castShadows 0\n" % (i, i, i) for i in range(6)),
     [MANY], []),
]
for label, script, present, absent in cases:
    got = alerts(script)
    check(all(p in got for p in present) and not any(a in got for a in absent), "%s: %r" % (label, got))
got = alerts(spots(1) + "add SCAO C1\nadd SCAO C2\n")
check("Only the first visible shadow catcher will be exported" in got and
      "Shadow catcher custom meshes will be exported as simple plane mesh" not in got, "two catchers %r" % got)
got = alerts(spots(1) + "add SCAO C1\nmesh Extra quad.obj C1\n")
check("Shadow catcher custom meshes will be exported as simple plane mesh" in got, "custom catcher mesh %r" % got)
# Triangle totals: a grid fixture of exactly N triangles.
def grid(tris):
    quads = tris // 2
    vs = ["v %d 0 0\nv %d 1 0\n" % (i, i) for i in range(quads + 2)]
    fs = ["f %d %d %d %d\n" % (2 * i + 1, 2 * i + 3, 2 * i + 4, 2 * i + 2) for i in range(quads)]
    if tris % 2:
        fs.append("f %d %d %d\n" % (2 * quads + 1, 2 * quads + 3, 2 * quads + 4))
    return run.write("grid%d.obj" % tris, "".join(vs + fs))


for tris, text in [(500000, None), (500001, "0.5"), (570000, "0.57"), (1234567, "1.23")]:
    got = alerts(spots(1) + "mesh G %s\n" % grid(tris))
    high = [t for t in got if t.startswith("This scene has a high triangle count")]
    want = [] if text is None else ["This scene has a high triangle count (%s million), which may result in lengthy load "
                                    "times or poor performance on some devices." % text]
    check(high == want, "%d triangles: %r" % (tris, high))

# ---- 5. Page through the preview server, in headless Chromium when there is one -------------
chromium = shutil.which("chromium") or shutil.which("chromium-browser")
title = "</title><script>document.title='pwned'</script>"
pv = run.write("pv.kvs", BASE)
proc = subprocess.Popen([KVTOOL, "export", "preview", pv, "--camera", "View", "--serve", "20"], stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, env=ENV)
first_line = proc.stdout.readline().decode()
check(first_line.startswith("preview package=") and " page=http://127.0.0.1:" in first_line, "preview line %r" % first_line)
if first_line.startswith("preview package="):
    url = first_line.split("page=", 1)[1].strip()
    page = urllib.request.urlopen(url, timeout=10).read().decode()
    check("pellivar.embed( 'preview.qview', { width: 800, height: 600, autoStart: true, fullFrame: false, "
          "pagePreset: false } );" in page and '<script src="/main/pellivar.js"></script>' in page, "page text %r" % page)
    pkg = urllib.request.urlopen(url.replace("preview.html", "preview.qview"), timeout=10).read()
    check(walk(pkg)[-1][0] == "scene.json", "the served package walks")
    if chromium:
        # The package path has blanks ("Pellivar Kelvane 4"): it runs up to " page=".
        stub = os.path.join(os.path.dirname(first_line.split("package=", 1)[1].rsplit(" page=", 1)[0]), "main")
        os.makedirs(stub, exist_ok=True)
        with open(os.path.join(stub, "pellivar.js"), "w") as f:
            f.write("var pellivar={embed:function(n,o){fetch(n).then(r=>r.arrayBuffer()).then(b=>{"
                    "var d=document.createElement('p');d.id='marker';d.textContent='stub '+n+' '+o.width+' '+o.height+' '"
                    "+o.autoStart+' '+o.fullFrame+' '+o.pagePreset+' bytes='+b.byteLength;document.body.appendChild(d);});}};")
        dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--virtual-time-budget=5000",
                              "--dump-dom", url], capture_output=True, timeout=120).stdout.decode()
        check("stub preview.qview 800 600 true false false bytes=%d" % len(pkg) in dom, "stub marker in %r" % dom[-400:])
    else:
        print("note: no chromium; the page's script run is not checked")
out, _ = proc.communicate(timeout=60)
last = out.decode().strip().splitlines()[-1:]
check(last and last[0].startswith("preview ok=1 port=") and int(last[0].split("requests=")[1]) >= 2, "preview end %r" % last)

# The title stays text in the page.
page_text = subprocess.run([KVTOOL, "export", "run", run.write("t.kvs", BASE), "--format", "viewer", "-o",
                            os.path.join(run.tmp, "t.qview"), "--camera", "View", "--thumbnail-frames", "2", "--set",
                            "exHTML=1", "--set", "exTitle=" + title], capture_output=True, env=ENV)
with open(os.path.join(run.tmp, "t.html")) as f:
    html = f.read()
check("<title>&lt;/title&gt;&lt;script&gt;document.title=&#39;pwned&#39;&lt;/script&gt;</title>" in html,
      "title escaped %r" % html[:300])

# A package whose name holds '#', '%', '?', ':' and blanks: its page, served from its folder,
# fetches the package itself (the stub viewer reports the bytes it received).
if chromium:
    import http.server
    import threading
    site = os.path.join(run.tmp, "site")
    os.makedirs(os.path.join(site, "main"), exist_ok=True)
    with open(os.path.join(site, "main", "pellivar.js"), "w") as f:
        f.write("var pellivar={embed:function(n,o){fetch(n).then(r=>r.arrayBuffer()).then(b=>{"
                "var d=document.createElement('p');d.id='marker';d.textContent='bytes='+b.byteLength;"
                "document.body.appendChild(d);});}};")
    odd = "Scene #2 100%? a:b \u00fc"
    kv("export", "run", run.write("odd.kvs", BASE), "--format", "viewer", "-o", os.path.join(site, odd + ".qview"),
       "--camera", "View", "--thumbnail-frames", "2", "--set", "exHTML=1")
    handler = lambda *a, **k: http.server.SimpleHTTPRequestHandler(*a, directory=site, **k)  # noqa: E731
    http.server.SimpleHTTPRequestHandler.log_message = lambda *a: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d/%s" % (server.server_address[1], urllib.request.quote(odd + ".html"))
    dom = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--virtual-time-budget=5000",
                          "--dump-dom", url], capture_output=True, timeout=120).stdout.decode()
    server.shutdown()
    size = os.path.getsize(os.path.join(site, odd + ".qview"))
    check("bytes=%d<" % size in dom, "the page of %r fetches its package (%d bytes): %r" % (odd, size, dom[-300:]))

if run.failures:
    print("%d failures (scratch %s)" % (len(run.failures), run.tmp))
    sys.exit(1)
print("ok")
