"""The web-viewer package's GPU parts through kvtool export run, judged by this script's own
archive reader, Pillow and numpy: the thumbnail (size, profile, quality steps, against a raster
render of the same view, the sky object put back), the sky image and its coefficients (against
kvtool render sh), the materials' members and their textures (sizes, sharing, PNG normals, the
extra-map atlas) and hostile materials, skies and renders.

usage: kvtool_viewer_gpu_check.py KVTOOL   (from the repository root)
"""
import io
import json
import math
import os
import re
import struct
import subprocess
import sys

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
ROOT = os.getcwd()
run = CheckRun("kvviewergpu-")
check = run.check
ENV = dict(os.environ, XDG_DATA_HOME=os.path.join(run.tmp, "data"), XDG_CACHE_HOME=run_cache_folder())


def kv(*args, ok=True, env=None):
    r = subprocess.run([KVTOOL, *args], capture_output=True, timeout=900, env=env or ENV)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr[-1500:]))
    return r


def walk(data):
    entries, at = [], 0
    while at < len(data):
        end = data.index(b"\0", at)
        name = data[at:end].decode()
        at = end + 1
        end = data.index(b"\0", at)
        mime = data[at:end].decode()
        at = end + 1
        flags, stored, original = struct.unpack_from("<III", data, at)
        at += 12
        entries.append({"name": name, "mime": mime, "flags": flags, "original": original, "data": data[at:at + stored]})
        check(len(data[at:at + stored]) == stored, "entry %s runs past the end" % name)
        at += stored
    return entries


def lzw_decode(data, original):
    codes, i = [], 0
    while i + 3 <= len(data):
        b0, b1, b2 = data[i:i + 3]
        codes += [b0 | (b1 & 0xF) << 8, b1 >> 4 | b2 << 4]
        i += 3
    if len(data) - i == 2:
        codes.append(data[i] | (data[i + 1] & 0xF) << 8)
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


def payload(e):
    return lzw_decode(e["data"], e["original"]) if e["flags"] & 1 else e["data"]


class Package:
    def __init__(self, path, result):
        with open(path, "rb") as f:
            self.entries = walk(f.read())
        self.by_name = {e["name"]: e for e in self.entries}
        self.result = result
        self.stdout = result.stdout.decode()
        self.stderr = result.stderr.decode()
        check(self.entries and self.entries[-1]["name"] == "scene.json", "%s ends with scene.json" % path)
        self.doc = json.loads(self.entries[-1]["data"]) if self.entries else {}
        # Every file name scene.json gives is an entry of the package.
        names = set(self.by_name)
        for m in self.doc.get("materials", []):
            for k, v in m.items():
                if k.endswith("Tex") or k == "extrasTexA":
                    check(v in names, "material %s names %s=%s, which the package lacks" % (m["name"], k, v))
        url = self.doc.get("sky", {}).get("imageURL")
        check(url is None or url in names, "sky imageURL %r is in the package" % url)

    def image(self, name):
        return Image.open(io.BytesIO(self.by_name[name]["data"]))

    def material(self, name):
        found = [m for m in self.doc["materials"] if m["name"] == name]
        check(len(found) == 1, "one material %s in %r" % (name, [m["name"] for m in self.doc["materials"]]))
        return found[0] if found else {}


def package(label, script, *extra, env=None, ok=True):
    path = run.write(label + ".kvs", script)
    out = os.path.join(run.tmp, label + ".qview")
    r = kv("export", "run", path, "--format", "viewer", "-o", out, *extra, env=env, ok=ok)
    return Package(out, r) if os.path.exists(out) and r.returncode == 0 else None


def scene_get(scene_file, *queries):
    script = "load %s\n" % scene_file + "".join("get %s\n" % q for q in queries)
    r = kv("scene", "run", run.write("get.kvs", script))
    return r.stdout.decode().split()[-len(queries):]


def pfm(name, rgb):
    path = os.path.join(run.tmp, name)
    h, w = rgb.shape[:2]
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (w, h))
        f.write(np.ascontiguousarray(rgb[::-1].astype("<f4")).tobytes())
    return path


def png(name, pixels):
    path = os.path.join(run.tmp, name)
    Image.fromarray(np.asarray(pixels, dtype=np.uint8)).save(path)
    return path


def srgb8(linear):
    c = min(max(linear, 0.0), 1.0)
    return round(255 * (c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055))


# A quad filling the camera's view (sceneScale 1: its largest coordinate is 10).
run.write("wall.obj", "v -10 -10 0\nv 10 -10 0\nv 10 10 0\nv -10 10 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
          "usemtl Wall\nf 1/1/1 2/2/1 3/3/1 4/4/1\n")
VIEW = "set \"Main Camera\" translation 0 0 30\n"
BOX = "mesh Wall wall.obj\nset \"Main Camera\" translation 0 0 30\n"

# ---- 1. Sky: the image's planes and the coefficients ------------------------------------------
rands = [[float(x) for x in l.split()[2:]] for l in kv("export", "sky-rands", "128").stdout.decode().splitlines()]
check(len(rands) == 128 and rands[0] == [0.0078125, 0, 1, 0], "first sample %r" % rands[:1])
v3 = 49152 / 65535
check(np.allclose(rands[3], [4 / 128, v3, math.cos(2 * math.pi * v3), math.sin(2 * math.pi * v3)], atol=1e-6),
      "fourth sample %r" % rands[3:4])
for bad in (["0"], ["x"], ["65537"], []):
    check(kv("export", "sky-rands", *bad, ok=False).returncode == 1, "sky-rands %r refused" % bad)

# A uniform sky of linear colour c and brightness b: every texel sRGB8(min(c b, 1)), alpha 255.
c, b = (0.2, 0.5, 0.8), 1.5
cross = pfm("uniform.pfm", np.tile(np.array(c, np.float32), (48, 64, 1)))
p = package("uniform", BOX + "call importImage Sky %s\nset Sky brightness %g\n" % (cross, b), "--thumbnail-frames", "1")
sky = p.by_name.get("sky.dat")
check(sky is not None and sky["mime"] == "image/derp" and sky["flags"] & 1, "sky.dat stored compressed %r" %
      ({k: sky[k] for k in ("mime", "flags", "original")} if sky else None))
if sky:
    planes = np.frombuffer(payload(sky), np.uint8).reshape(4, 524288)
    want = [srgb8(c[2] * b), srgb8(c[1] * b), srgb8(c[0] * b), 255]
    check(all(abs(int(planes[k].min()) - want[k]) <= 2 and abs(int(planes[k].max()) - want[k]) <= 2 for k in range(4)),
          "constant planes B G R A %r, want %r" % ([(planes[k].min(), planes[k].max()) for k in range(4)], want))
check(p.doc["sky"].get("imageURL") == "sky.dat", "imageURL names sky.dat")

# A sky lit only from above: band 0 (the sharp sky, the planes' first 256 rows) shows the bright
# face at its centre, band 7 (the roughest, the last rows) only a soft glow.
top = np.full((48, 64, 3), 0.02, np.float32)
top[0:16, 16:32] = 0.9
p = package("topsky", BOX + "call importImage Sky %s\n" % pfm("top.pfm", top), "--thumbnail-frames", "1")
if "sky.dat" in p.by_name:
    red = np.frombuffer(payload(p.by_name["sky.dat"]), np.uint8).reshape(4, 2048, 256)[2].astype(float)
    first, last = red[:256], red[-256:]
    check(first[128, 128] > 200 and first[0, 0] < 60 and first.std() > 1.3 * last.std(),
          "band order: sharp first (centre %d corner %d, spread %.1f), soft last (spread %.1f)" %
          (first[128, 128], first[0, 0], first.std(), last.std()))

# The default sky: the coefficients are render sh of its cube times the constants and brightness.
qxsky = open(os.path.join(ROOT, "data", "sky", "default.qxsky"), "rb").read()
at = qxsky.find(b"DDS |")
cube = os.path.join(run.tmp, "default.dds")
with open(cube, "wb") as f:
    f.write(qxsky[at:at + 4194416])
sh = [[float(x) for x in l.split()[2:6]] for l in kv("render", "sh", cube).stdout.decode().splitlines() if l.startswith("sh ")]
K = [0.28209478, 0.4886025, 0.4886025, 0.4886025, 1.0925485, 1.0925485, 0.31539157, 1.0925485, 0.54627424]
p = package("shsky", BOX + "set Sky brightness 2\n", "--thumbnail-frames", "1")
got = p.doc["sky"]["diffuseCoefficients"]
want = [x for k in range(9) for x in (sh[k][0] * K[k] * 2, sh[k][1] * K[k] * 2, sh[k][2] * K[k] * 2, 0)]
check(len(sh) == 9 and np.allclose(got, want, atol=1e-4), "diffuseCoefficients %r want %r" % (got[:8], want[:8]))
check(p.doc["sky"].get("imageURL") == "sky.dat" and len(payload(p.by_name["sky.dat"])) == 2097152, "default sky image")

# ---- 2. Thumbnail -----------------------------------------------------------------------------
FRAMES = "8"
SKY = BOX.replace("mesh Wall wall.obj\n", "mesh Wall wall.obj\nset Wall scale 0.3 0.3 0.3\n") + "set Sky mode 1\n"
p = package("thumb", SKY, "--thumbnail-frames", FRAMES, "--save-scene", os.path.join(run.tmp, "thumb.qxscene"))
thumb = p.by_name.get("thumbnail.jpg")
check(thumb is not None and thumb["mime"] == "image/jpeg" and thumb["flags"] == 0 and p.entries[0]["name"] == "thumbnail.jpg",
      "thumbnail.jpg first, raw")
if thumb:
    im = p.image("thumbnail.jpg")
    check(im.format == "JPEG" and im.size == (768, 400) and len(thumb["data"]) <= 65536, "thumbnail %s %r %d bytes" %
          (im.format, im.size, len(thumb["data"])))
    attempts = re.findall(r"^thumbnail quality=(\S+) bytes=(\d+)$", p.stdout, re.M)
    check(len(attempts) == 1 and abs(float(attempts[0][0]) - 0.7) < 1e-6 and int(attempts[0][1]) == len(thumb["data"]),
          "one attempt at 0.7 %r" % attempts)
    # The same view rendered by the raster renderer over the blurred sky.
    ref = os.path.join(run.tmp, "thumb_ref.png")
    kv("render", "scene", run.write("thumb_ref.kvs", SKY.replace("set Sky mode 1\n", "set Sky mode 2\nset Sky blur 0.07\n")),
       "-o", ref, "--size", "768x400", "--frames", FRAMES)
    diff = np.abs(np.asarray(im.convert("RGB"), float) - np.asarray(Image.open(ref).convert("RGB"), float)).mean()
    check(diff <= 6, "thumbnail against render scene: mean difference %.2f" % diff)
check("image render time: " in p.stderr, "the render time is logged")
check(scene_get(os.path.join(run.tmp, "thumb.qxscene"), "Sky mode", "Sky blur") == ["1", "0.0500000007"],
      "the sky's mode and blur are put back")

# Mode "color" stays for the thumbnail: its corners show the background colour.
COLOR = BOX.replace("mesh Wall wall.obj\n", "mesh Wall wall.obj\nset Wall scale 0.3 0.3 0.3\n") + \
    "set Sky mode 0\nset Sky backgroundColor 0.8 0.1 0.1 1\n"
p = package("colour", COLOR, "--thumbnail-frames", "2", "--save-scene", os.path.join(run.tmp, "colour.qxscene"))
ref = os.path.join(run.tmp, "colour_ref.png")
kv("render", "scene", run.write("colour_ref.kvs", COLOR), "-o", ref, "--size", "768x400", "--frames", "2")
if "thumbnail.jpg" in p.by_name:
    diff = np.abs(np.asarray(p.image("thumbnail.jpg").convert("RGB"), float) -
                  np.asarray(Image.open(ref).convert("RGB"), float)).mean()
    check(diff <= 6, "colour mode thumbnail against render scene: %.2f" % diff)
check(scene_get(os.path.join(run.tmp, "colour.qxscene"), "Sky mode")[0] == "0", "mode colour kept")

# Quality steps: a wall of noise never fits (ten encodings, the last kept); hi-res profile size.
rng = np.random.default_rng(183)
png("noise.png", rng.integers(0, 256, (1024, 1024, 3)))
noise_mat = run.write("noise.qxmat", '@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file "%s" srgb 1 filter 0 mip 0 '
                      'aniso 1 wrap 1 visible 1 @EndTex\nColor = 1 1 1\n@End\n@Sub SRDiffusion = SRDiffusionUnlit\n@End\n'
                      '@Sub SRMerge = SRMerge\n@End\n'
                      % os.path.join(run.tmp, "noise.png"))
NOISE = BOX.replace("set \"Main Camera\" translation 0 0 30", "set \"Main Camera\" translation 0 0 9")
for label, extra, limit, first in [("steps", [], 65536, 0.7), ("steps_hi", ["--set", "exHiThmb=1"], 393216, 0.97)]:
    p = package(label, NOISE, "--thumbnail-frames", "1", "--material", "Wall=" + noise_mat, *extra)
    attempts = [(float(q), int(n)) for q, n in re.findall(r"^thumbnail quality=(\S+) bytes=(\d+)$", p.stdout, re.M)]
    qs = [first * 0.85 ** k for k in range(len(attempts))]
    stops = len(attempts) == 10 or (attempts and attempts[-1][1] <= limit)
    check(len(attempts) > 1 and np.allclose([a[0] for a in attempts], qs, rtol=1e-5) and stops and
          all(n > limit for _, n in attempts[:-1]) and len(p.by_name["thumbnail.jpg"]["data"]) == attempts[-1][1],
          "%s: quality steps %r" % (label, attempts))
    if label == "steps_hi":
        check(p.image("thumbnail.jpg").size == (2560, 1440), "hi-res size %r" % (p.image("thumbnail.jpg").size,))

# A failed render: no thumbnail, the package is still written and the sky put back.
p = package("failed", SKY, "--thumbnail-frames", "1", "--fail-thumbnail", "--save-scene",
            os.path.join(run.tmp, "failed.qxscene"))
check(p and "thumbnail.jpg" not in p.by_name and "sky.dat" in p.by_name, "failed render: no thumbnail, the rest written")
check(p and "alert severity=0 text=viewer package written without its thumbnail: the still render failed" in p.stdout,
      "a failed render is told among the alerts: %r" % (p and p.stdout[-400:]))
check(scene_get(os.path.join(run.tmp, "failed.qxscene"), "Sky mode", "Sky blur") == ["1", "0.0500000007"],
      "the sky's mode and blur are put back after a failed render")

# ---- 3. Materials: the members -----------------------------------------------------------------
def sub(slot, cls, *fields):
    return "@Sub %s = %s\n%s@End\n" % (slot, cls, "".join(f + "\n" for f in fields))


MERGE = sub("SRMerge", "SRMerge")
MATS = {
    "Dither": sub("SRTransparency", "SRTransparencyDither") + MERGE,
    "NoRefl": sub("SRReflectivity", "SRReflectivitySpecularMap", "Fresnel = 0.5") + MERGE,
    "Skin": sub("SRTransmission", "SRTransmissionSubsurfaceDiffusion", "Scatter Depth (mm) = 2",
                "Use Translucency = 0") + sub("SRReflection", "SRReflectionGGX") + MERGE,
    "Refr": sub("SRTransmission", "SRTransmissionRefraction", "Distortion Limit = 0.5") +
            sub("SRReflection", "SRReflectionGGX") + sub("SRReflectivity", "SRReflectivitySpecularMap", "Intensity = 0.04") + MERGE,
    "Mirror": sub("SRMerge", "SRMerge", "Wrap = 2"),
    "Repeat": sub("SRMerge", "SRMerge", "Wrap = 1"),
    "Aniso": sub("SRReflection", "SRReflectionAnisotropic", "Anisotropy Direction = 90") + MERGE,
}
QUAD = "v -10 -10 0\nv 10 -10 0\nv 10 10 0\nv -10 10 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
obj, args = [QUAD], []
for i, (name, text) in enumerate(MATS.items()):
    obj.append("usemtl %s\nf 1/1 2/2 3/3 4/4\n" % name)
    args += ["--material", "%s=%s" % (name, run.write("m%d.qxmat" % i, text))]
run.write("mats.obj", "".join(obj))
# A name with a tab, a quote, a backslash and a two-byte letter comes in through model import,
# whose OBJ reader keeps the whole rest of a "usemtl" line.
TAB_NAME = 'Ta\tb"q\\\u00e9'
run.write("tabname.obj", QUAD + "usemtl %s\nf 1/1 2/2 3/3 4/4\n" % TAB_NAME)
args += ["--material", "%s=%s" % (TAB_NAME, run.write("mtab.qxmat", MERGE))]
p = package("mats", "units scene 2\nmesh M mats.obj\nimport tabname.obj\n" + VIEW, "--thumbnail-frames", "1", *args)
mats = {m["name"]: m for m in p.doc["materials"]}
m = [mats.get(n, {}) for n in ["Dither", "NoRefl", "Skin", "Refr", "Mirror", "Repeat", "Aniso", "Ta_b_q___"]]
table = [
    ("dither blend", m[0].get("blend"), "alpha"), ("dither alphaTest", m[0].get("alphaTest"), 0),
    ("no reflection fresnel", m[1].get("fresnel"), [0, 0, 0]),
    ("skin millimeterScale", round(m[2].get("skinParams", {}).get("millimeterScale", -1), 7), 0.001),
    ("skin transDepth", round(m[2].get("skinParams", {}).get("transDepth", -1), 6), 0.0074),
    ("skin shadowBlur", round(m[2].get("skinParams", {}).get("shadowBlur", -1), 6), 0.04),
    ("skin normalSmooth", abs(m[2].get("skinParams", {}).get("normalSmooth", -1) - math.log2(1.04)) < 1e-5, True),
    ("skin transColor", m[2].get("skinParams", {}).get("transColor"), [0, 0, 0, 0]),
    ("refraction IOR", round(m[3].get("refractionParams", {}).get("IOR", -1), 5), 1.2),
    ("refraction IORActual", round(m[3].get("refractionParams", {}).get("IORActual", -1), 5), 1.5),
    ("mirror wrap", (m[4].get("textureWrapMirror"), "textureWrapClamp" in m[4]), (True, False)),
    ("repeat wrap", ("textureWrapMirror" in m[5], "textureWrapClamp" in m[5]), (False, False)),
    ("aniso tangent", [round(x, 5) for x in m[6].get("anisoParams", {}).get("tangent", [])], [-1, 0, 0]),
    ("tab and quote", bool(m[7]), True),
]
for label, got, want in table:
    check(got == want, "%s: %r, want %r" % (label, got, want))
for mat in p.doc["materials"]:
    # Opaque materials: a dither subroutine with full alpha writes no alpha texture either.
    check(list(mat)[:2] == ["name", "albedoTex"] and "alphaTex" not in mat,
          "%s: texture keys after the name, no alphaTex %r" % (mat["name"], list(mat)[:6]))

# ---- 4. Textures: sizes, sharing, encodings, the atlas ----------------------------------------
def grad(w, h):
    x = np.linspace(0, 255, w)[None, :, None]
    y = np.linspace(0, 255, h)[:, None, None]
    return np.concatenate([np.broadcast_to(x, (h, w, 1)), np.broadcast_to(y, (h, w, 1)), np.full((h, w, 1), 90)], axis=2)


def tex(path, srgb=1):
    return '@Tex file "%s" srgb %d filter 1 mip 1 aniso 4 wrap 1 visible 1 @EndTex' % (path, srgb)


png("g1500.png", grad(1500, 700))
png("g768.png", grad(768, 768))
png("g1024.png", grad(1024, 1024))
TEX = {
    "A": sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "g1500.png"))) + MERGE,
    "B": sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "g768.png"))) + MERGE,
    "C": sub("SRAlbedo", "SRAlbedoMap", "Color = 0.5 0.25 1") + MERGE,
    "D": sub("SRAlbedo", "SRAlbedoMap", "Color = 0.5 0.25 1") + MERGE,
    "E": sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "g1024.png"))) +
         sub("SREmission", "SREmissiveMap", "Color = 0 0 0") + MERGE,
    "F": sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "g1024.png"))) +
         sub("SRDiffusion", "SRDiffusionMicrofiber", "Sheen Map = " + tex(os.path.join(run.tmp, "g1024.png"))) +
         sub("SREmission", "SREmissiveMap", "Emissive Map = " + tex(os.path.join(run.tmp, "g1024.png")), "Color = 1 0.5 0",
             "Intensity = 3") + sub("SROcclusion", "SROcclusionMap") + MERGE,
}
TEX["H"] = sub("SRTransmission", "SRTransmissionRefraction", "Mask = 0.5") + sub("SRReflection", "SRReflectionGGX") + MERGE
TEX["K"] = sub("SRTransmission", "SRTransmissionSubsurfaceDiffusion", "Scatter Map = " + tex(os.path.join(run.tmp, "g1024.png")),
                 "Mask Map = " + tex(os.path.join(run.tmp, "g1024.png"), 0), "Scatter Color = 1 1 1") + \
    sub("SRReflection", "SRReflectionGGX") + MERGE
TEX["G"] = sub("SRReflection", "SRReflectionAnisotropic", "Direction Map = " + tex(os.path.join(run.tmp, "g1024.png"), 0)) + MERGE
# A material of 1 x 1 textures (a colour as a texture, as imported models often carry them)
# with an emissive map and an occlusion: its maps are 1 x 1, yet both extras reach the atlas.
png("one.png", [[[200, 100, 50]]])
TEX["P"] = sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "one.png"))) + \
    sub("SREmission", "SREmissiveMap", "Emissive Map = " + tex(os.path.join(run.tmp, "one.png")), "Color = 1 0.5 0",
        "Intensity = 3") + sub("SROcclusion", "SROcclusionMap") + MERGE
# A dithered material whose albedo's alpha runs from 0 to 1 across a constant colour: its maps
# keep the colour everywhere and the alpha as it is.
fade = np.zeros((32, 32, 4))
fade[...] = [200, 100, 50, 0]
fade[..., 3] = np.linspace(0, 255, 32)[None, :]
png("fade.png", fade)
TEX["Q"] = sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "fade.png"))) + \
    sub("SRTransparency", "SRTransparencyDither", "Use Albedo Alpha = 1") + MERGE
# The same bytes as two pictures, 2 x 8 and 4 x 4 (columns of two colours in turn): each keeps
# a file of its own size.
stripes = lambda w, h: [[[200, 100, 50] if x % 2 == 0 else [50, 100, 200] for x in range(w)] for _ in range(h)]  # noqa: E731
png("tall.png", stripes(2, 8))
png("square.png", stripes(4, 4))
TEX["S"] = sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "tall.png"))) + MERGE
TEX["T"] = sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(os.path.join(run.tmp, "square.png"))) + MERGE
obj, args = ["v -10 -10 0\nv 10 -10 0\nv 10 10 0\nv -10 10 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"], []
for name, text in TEX.items():
    obj.append("usemtl %s\nf 1/1 2/2 3/3 4/4\n" % name)
    args += ["--material", "%s=%s" % (name, run.write("t%s.qxmat" % name, text))]
run.write("tex.obj", "".join(obj))
p = package("tex", "mesh M tex.obj\n" + VIEW, "--thumbnail-frames", "1", "--set", "exTexQ=1", "--set", "exHiNrm=1", *args)
mats = {m["name"]: m for m in p.doc["materials"]}
size = lambda key: p.image(key).size if key in p.by_name else None  # noqa: E731
check(size(mats["A"].get("albedoTex")) == (1024, 512), "1500 x 700 at High: %r" % (size(mats["A"].get("albedoTex")),))
check(size(mats["B"].get("albedoTex")) == (1024, 1024), "768 goes up to 1024: %r" % (size(mats["B"].get("albedoTex")),))
# Colour maps are stored as colour images: the gradient's bytes come back (sRGB in, sRGB out).
if mats["B"].get("albedoTex") in p.by_name:
    got = np.asarray(p.image(mats["B"]["albedoTex"]).convert("RGB"), float).mean(axis=(0, 1))
    check(np.allclose(got, grad(768, 768).reshape(-1, 3).mean(axis=0), atol=3), "albedo bytes as the source's %r" % got)
check(mats["C"].get("albedoTex") == "mat2_c.jpg" and mats["D"].get("albedoTex") == "mat2_c.jpg" and
      size("mat2_c.jpg") == (1, 1) and "mat3_c.jpg" not in p.by_name, "two plain materials share one 1 x 1 file")
check("omitting texture 'mat3_c' (duplicate of 'mat2_c.jpg')" in p.stderr, "the duplicate notice")
check(size(mats["S"].get("albedoTex")) == (2, 8) and size(mats["T"].get("albedoTex")) == (4, 4),
      "same bytes at 2 x 8 and 4 x 4: %r %r" % (mats["S"].get("albedoTex"), mats["T"].get("albedoTex")))
for mat in mats.values():
    normal = mat.get("normalTex", "")
    check(normal.endswith(".png") and p.by_name[normal]["mime"] == "image/png" and
          p.by_name[normal]["data"][:8] == b"\x89PNG\r\n\x1a\n", "%s: lossless normal %r" % (mat["name"], normal))
    others = [v for k, v in mat.items() if k.endswith("Tex") and k != "normalTex"]
    check(all(v.endswith(".jpg") and p.by_name[v]["data"][:2] == b"\xff\xd8" for v in others), "JPEG elsewhere %r" % others)
    check(("alphaTex" in mat) == (mat["name"] == "Q"), "%s: an alphaTex only with transparency" % mat["name"])
check("emissiveIntensity" not in mats["E"] and "extrasTex" not in mats["E"] and "extrasTexCoordRanges" not in mats["E"],
      "a black emissive writes no emissive map %r" % list(mats["E"]))
F = mats["F"]
ranges = F.get("extrasTexCoordRanges", {})
check(list(ranges) == ["emissiveTex", "fuzzTex", "aoTex"] and F.get("emissiveIntensity") == 3 and
      F.get("emissiveSecondaryUV") is False and F.get("aoSecondaryUV") is False, "three extras %r" % dict(F))
# A refraction masked to 0.5: the mask map is the grey of it (a single texel of 128 in the atlas).
H = mats.get("H", {})
check(list(H.get("extrasTexCoordRanges", {})) == ["refractionMaskTex"], "refraction mask %r" % dict(H))
if "extrasTex" in H:
    mask = np.asarray(p.image(H["extrasTex"]).convert("RGB"), float)
    check(abs(mask.mean() - 127.5) <= 3, "the refraction mask is 0.5: %r" % mask.mean())
# Skin with scatter and mask maps: the scatter colour and the translucency in the atlas, the
# scatter map's gradient in the first cell.
K = mats.get("K", {})
check(list(K.get("extrasTexCoordRanges", {})) == ["subdermisTex", "translucencyTex"] and K.get("useSkin") is True,
      "skin maps %r" % dict(K))
if "extrasTex" in K:
    atlas = np.asarray(p.image(K["extrasTex"]).convert("RGB"), float)
    check(atlas[:, :atlas.shape[1] // 2].std(axis=(0, 1))[:2].max() > 10, "the scatter map varies")
# An anisotropic material with a direction map: its directions are the atlas's only map.
G = mats.get("G", {})
check(list(G.get("extrasTexCoordRanges", {})) == ["anisoTex"] and G.get("aniso") is True, "anisoTex %r" % dict(G))
if "extrasTex" in G:
    aniso = np.asarray(p.image(G["extrasTex"]).convert("RGB"), float)
    check(aniso.std(axis=(0, 1))[:2].max() > 10, "the direction map varies %r" % aniso.std(axis=(0, 1)))
Q = mats.get("Q", {})
if "albedoTex" in Q and "alphaTex" in Q:
    colour = np.asarray(p.image(Q["albedoTex"]).convert("RGB"), float).reshape(-1, 3)
    alpha = np.asarray(p.image(Q["alphaTex"]).convert("L"), float)
    check(np.abs(colour - [200, 100, 50]).max() <= 4, "the dithered albedo keeps its colour where it fades: %r to %r" %
          (colour.min(axis=0), colour.max(axis=0)))
    # (The edge columns blend with the opposite edge: the texture repeats.)
    check(np.abs(alpha.mean(axis=0) - np.linspace(0, 255, 32))[1:-1].max() <= 6,
          "the dithered alpha as the albedo's %r" % alpha.mean(axis=0).round())
P = mats.get("P", {})
check(list(P.get("extrasTexCoordRanges", {})) == ["emissiveTex", "aoTex"] and P.get("emissiveIntensity") == 3 and
      "aoSecondaryUV" in P, "1 x 1 textures keep their emissive and occlusion maps %r" % dict(P))
if "extrasTex" in P:
    atlas = np.asarray(p.image(P["extrasTex"]).convert("RGB"), float)
    # (JPEG's shared chroma blends the two texels' colours a little.)
    check(atlas.shape == (1, 2, 3) and atlas[0, 0].mean() < 150 and atlas[0, 1].mean() > 220,
          "the 2 x 1 atlas: the glow, then the white occlusion %r" % atlas.tolist())
    check(np.allclose(P["extrasTexCoordRanges"]["emissiveTex"]["scaleBias"], [0.5, 1, 0, 0]) and
          np.allclose(P["extrasTexCoordRanges"]["aoTex"]["scaleBias"], [0.5, 1, 0.5, 0]), "one-texel cells %r" %
          dict(P["extrasTexCoordRanges"]))
# Three square maps at W = 1024: a 2 x 2 grid of 512 cells, pad 8, the fourth cell 255.
cells = [[float(x) for x in l.split("=")[1].split(",")] for l in kv("export", "atlas", "1024", "1024x1024", "1024x1024",
                                                                    "1024x1024").stdout.decode().splitlines() if l.startswith("cell")]
want = [[496 / 1024, 496 / 1024, (8 + 512 * (k % 2)) / 1024, (8 + 512 * (k // 2)) / 1024] for k in range(3)]
check(np.allclose(cells, want), "atlas cells %r" % cells)
check(all(np.allclose(ranges.get(k, {}).get("scaleBias", [-1] * 4), w) for k, w in zip(["emissiveTex", "fuzzTex", "aoTex"], want)),
      "scaleBias in scene.json %r" % dict(ranges))
if "extrasTex" in F:
    atlas = np.asarray(p.image(F["extrasTex"]).convert("RGB"), float)
    check(atlas.shape == (1024, 1024, 3) and atlas[:512, 512:].mean() > 250 and atlas[:512, 512:].min() > 235,
          "the empty cell is white: %r, %.1f" % (atlas.shape, atlas[:512, 512:].mean()))
    check("extrasTexA" not in F, "an opaque atlas has no alpha texture")
last = kv("export", "atlas", "1024", "1024x1024", "1024x1024", "1024x1024").stdout.decode().splitlines()[-1]
check(last == "atlas=1024x1024 pad=8", "atlas line %r" % last)
check(kv("export", "atlas", "1", "1x1", "1x1", "1x1").stdout.decode().splitlines()[-1] == "atlas=2x2 pad=0",
      "one-texel maps keep a texel each")
for bad in (["0", "4x4"], ["64"], ["64", "4x"], ["64", "0x4"], ["64", "8192x8192"],
            ["64"] + ["4096x4096"] * 5, ["64"] + ["4x4"] * 17):
    check(kv("export", "atlas", *bad, ok=False).returncode == 1, "atlas %r refused" % bad)

# ---- 5. Hostile: a huge texture size, an export shader that cannot compile, a missing sky shader
HUGE = os.path.join(run.tmp, "huge.png")
with open(HUGE, "wb") as f:
    ihdr = struct.pack(">IIBBBBB", 70000, 70000, 8, 2, 0, 0, 0)
    import zlib
    f.write(b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + ihdr + struct.pack(">I", zlib.crc32(b"IHDR" + ihdr)))


def data_copy(folder, drop):
    """A data folder of links to the real one, with the files of drop left out and a custom
    shader folder of its own."""
    real = os.path.join(ROOT, "data")
    os.makedirs(folder)
    for entry in os.listdir(real):
        if entry != "shader":
            os.symlink(os.path.join(real, entry), os.path.join(folder, entry))
    for sub_folder in ("shader", "shader/export", "shader/mat"):
        os.makedirs(os.path.join(folder, sub_folder), exist_ok=True)
        for entry in os.listdir(os.path.join(real, sub_folder)):
            skip = (sub_folder == "shader" and entry in ("export", "mat")) or (sub_folder == "shader/mat" and entry == "custom")
            if not skip and os.path.join(sub_folder, entry) not in drop:
                os.symlink(os.path.join(real, sub_folder, entry), os.path.join(folder, sub_folder, entry))
    custom = os.path.join(folder, "shader", "mat", "custom")
    os.makedirs(custom)
    with open(os.path.join(custom, "broken.frag"), "w") as f:
        f.write("uniform float uBroken;  // Broken\nthis is not a shader\n")
    return folder


# A texture project painted red into the albedo of the materials it links, exported in the run
# that made it (as a plugin exports a scene it just opened, before any frame): the albedo
# texture is the project's red, where the maps were still empty and came out black.
run.write("projbox.obj", "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
          "usemtl Painted\nf 1/1 2/2 3/3 4/4\n")
p = package("project", "add PNTO P\nmesh M projbox.obj P\nproject P size 64 64\nlayers P layer FILL\n"
            "layers P effect FILL FILL\nlayers P color FILL 2 1 0 0 1\nproject P link Painted\n" + VIEW,
            "--thumbnail-frames", "1", "--set", "exAni=0")
check(p is not None, "the painted scene gives a package")
if p:
    albedo = p.material("Painted").get("albedoTex")
    pixels = np.asarray(p.image(albedo).convert("RGB"), np.int32).reshape(-1, 3) if albedo in p.by_name else None
    check(pixels is not None and np.all(np.abs(pixels - [255, 0, 0]) <= 3),
          "the project's red albedo: %r" % (None if pixels is None else pixels[:1].tolist()))

broken = data_copy(os.path.join(run.tmp, "broken_data"), {"shader/export/exportSky.frag"})
HENV = dict(ENV, KELVANE_DATA_DIR=broken)
HOSTILE = {
    "Huge": sub("SRAlbedo", "SRAlbedoMap", "Albedo Map = " + tex(HUGE)) + MERGE,
    "Broken": sub("SRExtra", "SRCustom", 'ShaderFilePath = "broken.frag"') + MERGE,
    "Fine": sub("SRAlbedo", "SRAlbedoMap", "Color = 0.2 0.4 0.6") + MERGE,
}
obj, args = ["v -10 -10 0\nv 10 -10 0\nv 10 10 0\nv -10 10 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"], []
for name, text in HOSTILE.items():
    obj.append("usemtl %s\nf 1/1 2/2 3/3 4/4\n" % name)
    args += ["--material", "%s=%s" % (name, run.write("h%s.qxmat" % name, text))]
run.write("hostile.obj", "".join(obj))
p = package("hostile", "mesh M hostile.obj\n" + VIEW, "--thumbnail-frames", "1", *args, env=HENV)
check(p is not None, "hostile materials still give a package")
if p:
    mats = {m["name"]: m for m in p.doc["materials"]}
    check(sorted(mats) == ["Broken", "Fine", "Huge"], "all three materials written %r" % sorted(mats))
    check(size(mats.get("Huge", {}).get("albedoTex")) in ((64, 64), (1, 1)), "a refused huge texture: 64 x 64 maps %r" %
          (size(mats.get("Huge", {}).get("albedoTex")),))
    check(not any(k.endswith("Tex") for k in mats.get("Broken", {})), "a material whose export shader fails has no "
          "texture keys %r" % list(mats.get("Broken", {})))
    check("sky.dat" not in p.by_name and "imageURL" not in p.doc["sky"] and len(p.doc["sky"]["diffuseCoefficients"]) == 36,
          "a missing sky shader: the sky object without imageURL %r" % list(p.doc["sky"]))
    check("ViewerExport::writeSky WARNING can't init shader? No Sky image" in p.stderr, "the sky shader warning")

if run.failures:
    print("%d failures (scratch %s)" % (len(run.failures), run.tmp))
    sys.exit(1)
print("ok")
