"""kvtool export usd on lights, turntables, fog, backdrops, shadow catchers and external models,
read by this check's own tokenizer and back by our importer (kvtool import load); and kvtool
render view-recon against the reconstruction each projection must invert.

usage: kvtool_usd_objects_check.py KVTOOL
"""
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kvusdobj-")
check = run.check


def kv(*args, ok=True):
    r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=600, cwd=run.tmp)
    if ok:
        check(r.returncode == 0, "kvtool %s: exit %d: %s" % (" ".join(args), r.returncode, r.stderr[-1500:]))
    return r


PRIM = re.compile(r'^(\s*)def (\w+) "(\w+)"')
ATTR = re.compile(r'^\s*((?:custom |uniform )*)([\w\[\]]+) ([\w:]+) = (.*)$')


def prims(text):
    """Direct children of /World: name -> {type, schemas, attrs: name -> (type, custom, value)}."""
    out, cur, depth = {}, None, 0
    for line in text.splitlines():
        m = PRIM.match(line)
        if m:
            depth = len(m.group(1))
            if depth == 4:
                cur = out.setdefault(m.group(3), {"type": m.group(2), "schemas": "", "attrs": {}, "order": []})
            elif depth > 4:
                cur = None  # a child prim's lines are not the parent's
            continue
        if cur is None:
            continue
        if "apiSchemas" in line:
            cur["schemas"] += line
            continue
        a = ATTR.match(line)
        if a:
            cur["attrs"][a.group(3)] = (a.group(2), "custom" in a.group(1), a.group(4))
            cur["order"].append(a.group(3))
    return out


def prims_all(text):
    """Every prim, nested ones too, as prims() reads them."""
    return prims(re.sub(r'^\s*def ', '    def ', text, flags=re.M)).values()


def numbers_of(text):
    return [float(x) for x in re.findall(r"[-+]?\d+\.?\d*(?:[eE][-+]?\d+)?", text)]


def num(prim, name):
    return float(prim["attrs"][name][2])


SCENE = """units scene 1
add LITO Dir0
set Dir0 type 0
set Dir0 size 0
add LITO Dir20
set Dir20 type 0
set Dir20 size 20
add LITO SpotPoint
set SpotPoint type 1
set SpotPoint size 0
set SpotPoint spotAngle 200
add LITO SpotDisk
set SpotDisk type 1
set SpotDisk size 4
set SpotDisk spotAngle -10
add LITO Omni
set Omni brightness 1
add LITO Rect
set Rect shape 1
set Rect lengthX 0.00005
set Rect lengthY 3
set Rect hidden 1
add TTBL Turn
set Turn enabled 0
set Turn spinRate 30
add FOGO Fog
set Fog dist 50
add BDRO Back
add SCAO Catch
import model.obj
"""
run.write("model.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
scene = run.write("scene.kvs", SCENE)
kv("export", "usd", scene, "out.usda")
text = open(os.path.join(run.tmp, "out.usda")).read()
p = prims(text)

# ---- Lights: schema, size, cone, intensity, duplicates and visibility -------------------------
expect = {"Dir0": "DistantLight", "Dir20": "DistantLight", "SpotPoint": "DiskLight", "SpotDisk": "DiskLight",
          "Omni": "SphereLight", "Rect": "RectLight"}
for name, kind in expect.items():
    check(p.get(name, {}).get("type") == kind, "%s: type %r" % (name, p.get(name, {}).get("type")))
check(abs(num(p["Dir0"], "inputs:angle")) < 1e-6 and abs(num(p["Dir20"], "inputs:angle") - 90) < 1e-4,
      "distant angles: %r %r" % (p["Dir0"]["attrs"].get("inputs:angle"), p["Dir20"]["attrs"].get("inputs:angle")))
sp, sd = p["SpotPoint"], p["SpotDisk"]
check(num(sp, "inputs:radius") == 1 and num(sp, "radius") == 1 and sp["attrs"].get("ignoreDiskRadius", [0, 0, ""])[2] == "1",
      "point spot: one centimetre and the flag: %r" % sp["attrs"])
check(num(sd, "inputs:radius") == 2 and "ignoreDiskRadius" not in sd["attrs"], "disk spot radius 2, no flag")
check(num(sp, "inputs:shaping:cone:angle") == 89.5 and num(sd, "inputs:shaping:cone:angle") == 0, "cone clamps")
check("ShapingAPI" in sp["schemas"] and "ShapingAPI" in sd["schemas"] and "ShapingAPI" not in p["Omni"]["schemas"],
      "shaping schema applied to spots only")
omni = num(p["Omni"], "inputs:intensity")
check(abs(omni - 8 / 0.00069 * 1.25) / 14492.75 < 1e-3 and num(p["Omni"], "intensity") == omni, "omni intensity %r" % omni)
check(abs(num(p["Dir20"], "inputs:intensity") - 2 / 0.0008) < 1e-2, "directional intensity")
check(abs(num(sd, "inputs:intensity") - 2 * 2 / 0.00069 * 1.5) < 0.1, "spot intensity")
check(num(p["Rect"], "inputs:width") == 0 and num(p["Rect"], "inputs:height") == 3, "omni rectangle size")
check(p["Rect"]["attrs"].get("visibility", ("", "", ""))[2] == '"invisible"', "hidden light invisible")
check("visibility" not in p["Omni"]["attrs"], "shown light has no visibility")
for name in expect:
    a = p[name]["attrs"]
    check(a.get("inputs:color", ("",))[0] == "color3f" and not a["inputs:color"][1] and a.get("color", ("", False))[1],
          "%s: schema colour and its custom duplicate" % name)
tail = ["normalize", "visibleInPrimaryRay", "orvoCastLensFlare", "orvoLensFlareStrength", "orvoCastShadows"]
check([n for n in p["Omni"]["order"] if n in tail] == tail and p["Omni"]["order"].index("normalize") >
      p["Omni"]["order"].index("colorTemperature"), "custom light attributes last, in order: %r" % p["Omni"]["order"])

# ---- Custom prims ----------------------------------------------------------------------------
t = p["Turn"]
check(t["type"] == "Xform" and [t["attrs"][n][2] for n in ("orvoTurntable", "orvoEnableSpin", "orvoSpinRate")] ==
      ["1", "0", "30"], "turntable: %r" % t["attrs"])
check(num(p["Fog"], "orvoFogDistance") == 0.5 and p["Fog"]["attrs"]["orvoFogColor"][0] == "float3", "fog in metres")
b = [n for n in p["Back"]["order"] if n.startswith("orvo")]
check(b == ["orvoBackdrop", "orvoBackdropMode", "orvoBackdropAlpha", "orvoBackdropUseAlpha"], "backdrop without image: %r" % b)
c = p["Catch"]["attrs"]
check(c["orvoShadowCatcher"][2] == "1" and c["orvoAlphaChannel"][0] == "int" and "orvoRoughnessMap" not in c and
      "orvoSpecularIntensity" in c, "shadow catcher groups: %r" % sorted(c))
ext = [n for n, v in p.items() if v["attrs"].get("orvoExternalFile")]
check(len(ext) == 1 and "model.obj" in p[ext[0]]["attrs"]["orvoExternalFile"][2], "external file named: %r" % ext)

# The model moved away: the reference prim is a plain Xform.
kv("scene", "run", run.write("save.kvs", SCENE + "save kept.qxscene\n"))
os.rename(os.path.join(run.tmp, "model.obj"), os.path.join(run.tmp, "moved.obj"))
kv("export", "usd", os.path.join(run.tmp, "kept.qxscene"), "moved.usda")
moved = open(os.path.join(run.tmp, "moved.usda")).read()
check("orvoExternalFile" not in moved and "orvoFog" in moved, "moved model: no orvoExternalFile")


# ---- Cameras: lens, clipping, apertures, depth of field and the custom attributes in order ----
CAMS = """units scene 1
add CAMO Lens
set Lens fieldOfView 53.13
set Lens nearDistance 0.1
set Lens nearMultiplier 1
set Lens farDistance 100
set Lens dofMode 0
add CAMO Dof
set Dof dofMode 1
set Dof hidden 1
add CAMO Flat
set Flat projectionMode 1
set Flat orthoScale 12
"""
ORDER = ("OrbitRadius PanMode MinAngles MaxAngles OffsetAngles LimitAnglesX LimitAnglesY LimitAnglesZ LimitPanX "
         "LimitPanY LimitPanZ LimitMinOrbitRadius LimitMaxOrbitRadius MinOrbitRadius MaxOrbitRadius SafeFrame "
         "FocalLength DOFMode DOFFocus DOFAperture DOFAnamorphicRatio BokehShape StickyFocus StickyPoint "
         "ColorCurveFloatCount ColorCurveRGB ColorCurveR ColorCurveG ColorCurveB ExposureColor ToneMapping "
         "ToneHighlights ToneMidtones ToneShadows ToneClarity PostContrast PostContrastCenter PostSaturation "
         "SharpenStrength SharpenLimit BloomBrightness BloomColor BloomSize VignetteStrength VignetteColor "
         "VignetteSoftness GrainMode GrainPreview GrainIntensity GrainTilingMode GrainDirtIntensity GrainDirtDensity "
         "GrainDirtSize GrainPlaybackRate FlareStrength FlareCoating FlareSize MotionBlurEnabled MotionBlurLooping "
         "MotionBlurShutterSpeed MotionBlurSamples DistortionBarrel ChromaticIntensity ChromaticAberration").split()
TYPES = {"PanMode": "int", "MinAngles": "vector3f", "SafeFrame": "bool", "BokehShape": "string",
         "ColorCurveRGB": "float3[]", "ExposureColor": "color3f", "PostContrast": "color4f",
         "MotionBlurSamples": "uint", "ChromaticAberration": "vector3f", "ToneClarity": "float"}
for size, aperture in [((1920, 1080), 42.666668), ((1000, 1000), 24.0)]:
    script = CAMS + "set Render imgW %d\nset Render imgH %d\n" % size
    kv("export", "usd", run.write("cams.kvs", script), "cams.usda")
    cp = prims(open(os.path.join(run.tmp, "cams.usda")).read())
    lens, dof = cp.get("Lens", {"type": None, "attrs": {}, "order": []}), cp.get("Dof", {"type": None, "attrs": {}})
    check(lens["type"] == "Camera" and dof["type"] == "Camera", "camera prims: %r %r" % (lens["type"], dof["type"]))
    check(abs(num(lens, "horizontalAperture") - aperture) < 1e-5 and num(lens, "verticalAperture") == 24,
          "%r: aperture %r" % (size, lens["attrs"].get("horizontalAperture")))
    # An orthographic view 12 m high in a centimetre file: apertures in tenths of a unit, 12000 by 12000 x aspect.
    flat = cp.get("Flat", {"attrs": {}})
    check(flat["attrs"].get("projection", ("", "", ""))[2] == '"orthographic"' and
          abs(num(flat, "verticalAperture") - 12000) < 1e-2 and
          abs(num(flat, "horizontalAperture") - 12000 * size[0] / size[1]) < 1e-2,
          "%r: orthographic apertures %r %r" % (size, flat["attrs"].get("verticalAperture"),
                                                flat["attrs"].get("horizontalAperture")))
check(abs(num(lens, "focalLength") - 24) < 1e-3 and num(lens, "orvoFocalLength") == num(lens, "focalLength"), "focal length")
check(numbers_of(lens["attrs"]["clippingRange"][2]) == [10, 80000], "clipping: %r" % (lens["attrs"]["clippingRange"],))
check("focusDistance" not in lens["attrs"] and "fStop" not in lens["attrs"] and "orvoDOFFocus" in lens["attrs"] and
      "orvoDOFAperture" in lens["attrs"], "depth of field off: custom focus only")
check("focusDistance" in dof["attrs"] and "fStop" in dof["attrs"], "depth of field on: schema focus")
check(dof["attrs"].get("visibility", ("", "", ""))[2] == '"invisible"' and "visibility" not in lens["attrs"], "hidden camera")
check(abs(num(lens, "exposure")) < 1e-7, "exposure scalar 1 -> 0")
custom = [n[4:] for n in lens["order"] if n.startswith("orvo")]
check(custom == ORDER, "the 64 attributes in order: %r" % [(a, b) for a, b in zip(custom, ORDER) if a != b][:3])
r = kv("import", "load", "cams.usda")
back = [l for l in r.stdout.splitlines() if l.startswith("camera Lens ")]
check(back and "fov=53.13 focal=24 " in back[0] and back[0].endswith(" near=0.1 far=100"), "camera back: %r" % back)
flat = [l for l in r.stdout.splitlines() if l.startswith("camera Flat ")]
check(flat and flat[0].endswith(" ortho=12"), "orthographic camera back: %r" % flat)
check(len(ORDER) == 64 and all(lens["attrs"]["orvo" + k][0] == v for k, v in TYPES.items()), "camera attribute types")


# ---- Sky: the sky file, its reference by mode, the dome's intensity, rotation and panorama ----
for refs in ("keep", "copy"):
    out = "sky_%s.usda" % refs
    kv("export", "usd", run.write("sky.kvs", "units scene 1\n"), out, "--refs", refs)
    dome = [v for v in prims_all(open(os.path.join(run.tmp, out)).read()) if v["type"] == "DomeLight"]
    check(len(dome) == 1, "one dome light: %r" % len(dome))
    a = dome[0]["attrs"]
    res = os.path.join(run.tmp, "Resources")
    skyfile = [f for f in os.listdir(res) if f.endswith(".qxsky")]
    check(len(skyfile) == 1, "one sky file: %r" % skyfile)
    want = '"%s"' % (os.path.join(res, skyfile[0]) if refs == "keep" else "./Resources/" + skyfile[0])
    check(a.get("orvoSky", ("", "", ""))[2] == want, "%s: orvoSky %r, want %r" % (refs, a.get("orvoSky"), want))
    check(kv("sky", "info", os.path.join(res, skyfile[0])).stdout.startswith("block QXSky"), "sky file readable")
    # Read back, by the path as typed: the sky file beside the layer is opened whichever way it
    # is named.
    back = kv("-v", "import", "load", out)
    check("opening sky Resources/%s" % skyfile[0] in back.stderr and "leaves the folder" not in back.stderr,
          "%s: the sky read back: %s" % (refs, back.stderr[-600:]))
    check(num(dome[0], "inputs:intensity") == 1150 and numbers_of(a["xformOp:rotateYZX"][2]) == [90, 180, -360],
          "dome intensity and rotation: %r" % a)
    exr = a["inputs:texture:file"][2].strip("@")
    # An included copy is named relative to the layer, a kept file where it is.
    check(exr == ("./Resources/" + os.path.basename(exr) if refs == "copy" else os.path.join(res, os.path.basename(exr))),
          "%s: panorama reference %r" % (refs, exr))
    exr = os.path.join(run.tmp, exr)
    try:
        import OpenImageIO as oiio
        spec = oiio.ImageInput.open(exr).spec()
        check(spec.width == 2 * spec.height and spec.width >= 4, "panorama %dx%d" % (spec.width, spec.height))
    except ImportError:
        check(os.path.getsize(exr) > 0, "panorama written")
    check([n for n in dome[0]["order"] if n.startswith("orvoB") or n.startswith("orvoC")] ==
          ["orvoChildLightBrightness", "orvoBackdropMode", "orvoBackdropColor", "orvoBackdropBlur"], "sky attributes")

# The three orientations: the sky's first axis turned to (0, 0, -1), (0, 0, 1) and (1, 0, 0); and
# the rendered panorama is 4W x 2W for the W-wide environment (the reflection cube's face).
for rotation, want in ((90, -90), (270, -270), (0, -360)):
    out = "sky_rot%d.usda" % rotation
    kv("export", "usd", run.write("skyrot.kvs", "units scene 1\nset Sky rotation %d\n" % rotation), out)
    dome = [v for v in prims_all(open(os.path.join(run.tmp, out)).read()) if v["type"] == "DomeLight"]
    got = numbers_of(dome[0]["attrs"]["xformOp:rotateYZX"][2]) if dome else None
    check(got == [90, 180, want], "rotation %d: rotate-YZX %r, want (90, 180, %d)" % (rotation, got, want))
info = kv("sky", "info", os.path.join(run.tmp, "Resources", skyfile[0])).stdout
face = re.search(r"block ReflImg .* DDS (\d+)x\d+ layers 6", info)
check(face is not None, "the sky file's reflection cube: %r" % info[:300])
try:
    import OpenImageIO as oiio
    spec = oiio.ImageInput.open(exr).spec()
    if face:
        w = int(face.group(1))
        check((spec.width, spec.height) == (4 * w, 2 * w), "panorama %dx%d for a %d-wide environment" %
              (spec.width, spec.height, w))
except ImportError:
    print("OpenImageIO not installed: the panorama's exact size is not checked")

# ---- Round trip through our importer ---------------------------------------------------------
r = kv("import", "load", "out.usda")
lines = {l.split()[1]: l for l in r.stdout.splitlines() if l.startswith(("light ", "setting "))}
check("type=directional brightness=2 size=20" in lines.get("Dir20", ""), "Dir20 back: %r" % lines.get("Dir20"))
check("type=omni brightness=1 " in lines.get("Omni", ""), "Omni back: %r" % lines.get("Omni"))
check("type=spot brightness=2 size=4" in lines.get("SpotDisk", ""), "SpotDisk back: %r" % lines.get("SpotDisk"))
# The cones as the export clamped them: 200 degrees to a half angle of 89.5, -10 to 0.
check(lines.get("SpotPoint", "").endswith(" cone=179"), "SpotPoint cone back: %r" % lines.get("SpotPoint"))
check(lines.get("SpotDisk", "").endswith(" cone=0"), "SpotDisk cone back: %r" % lines.get("SpotDisk"))
check("enable=0 rate=30" in lines.get("Turn", ""), "turntable back: %r" % lines.get("Turn"))
check("dist=50 " in lines.get("Fog", ""), "fog back: %r" % lines.get("Fog"))
check("mode=0 alpha=1 alphaEn=1 image=0" in lines.get("Back", ""), "backdrop back: %r" % lines.get("Back"))

# ---- View reconstruction: the rebuilt point of off-centre projections ------------------------
def recon(kind, m, flip):
    r = kv("render", "view-recon", kind, *["%.9g" % v for v in m], "--flip", str(flip))
    f = r.stdout.split()
    check(f[0] == "recon" and len(f) == 5, "recon line: %r" % r.stdout)
    return [float(v) for v in f[1:]]


check(recon("persp", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -0.1, 0], 1) == [-2, 2, 1, -1], "perspective case")
check(recon("ortho", [0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1], 1) == [4, -4, -2, 2], "orthographic case")
for kind, p00, p11, a, bb in [("persp", 1.3, 2.1, 0.2, -0.35), ("persp", 0.7, 0.9, -0.4, 0.15),
                              ("ortho", 0.25, 0.4, 0.3, -0.2), ("ortho", 2.0, 1.5, -0.6, 0.45)]:
    for flip in (0, 1):
        m = [p00, 0, 0, 0, 0, p11, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        if kind == "persp":
            m[8], m[9], m[11], m[15] = a, bb, -1, 0
        else:
            m[12], m[13] = a, bb
        sx, sy, ox, oy = recon(kind, m, flip)
        x, y, z = 0.3, -0.7, (-2.5 if kind == "persp" else -5.0)
        cx, cy = x * m[0] + z * m[8] + m[12], y * m[5] + z * m[9] + m[13]
        w = -z if kind == "persp" else 1.0
        u = (cx / w + 1) / 2
        v = (1 - cy / w) / 2 if flip else (cy / w + 1) / 2
        ex, ey = (x / z, y / z) if kind == "persp" else (x, y)
        check(abs(u * sx + ox - ex) < 1e-6 and abs(v * sy + oy - ey) < 1e-6,
              "%s %s flip %d: %r" % (kind, m, flip, (u * sx + ox, v * sy + oy, ex, ey)))
r = kv("render", "view-recon", "persp", "1", "2", ok=False)
check(r.returncode == 1 and "16 numbers" in r.stderr, "short matrix refused: %r" % r.stderr)
r = kv("render", "view-recon", "cube", *["0"] * 16, ok=False)
check(r.returncode == 1 and "persp or ortho" in r.stderr, "unknown kind refused: %r" % r.stderr)

print("%d failure(s)" % len(run.failures))
sys.exit(1 if run.failures else 0)
