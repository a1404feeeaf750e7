#!/usr/bin/python3
"""Plugins driving the render object through the orvo module: the render settings and watermark
as detached RenderOptions copies, the camera and pass lists as entry copies, the image and video
outputs, still renders started from a script, and every access after the render object is gone.

Each case writes a script into a fresh folder and runs `kelvane -headless SCRIPT`; it reads the
lines "R=<json>" the script printed, the settings of the scene it saved through
`kvtool render settings read`, and the rendered files with Pillow.

Usage: check_render_objects.py KELVANE KVTOOL"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

from headlessrun import SCRIPT_HELPERS, check, problems, run_script


PRELUDE = "import orvo, json, os, warnings\n" + SCRIPT_HELPERS + """\
orvo.newScene()
r = orvo.findObject("Render")
"""


def run(kelvane, folder, name, body):
    results, p = run_script(kelvane, folder, name, PRELUDE + "os.chdir(%r)\nHERE = %r\n" % (folder, folder) + body,
                            timeout=240)
    return results, p.stdout + p.stderr


def settings(kvtool, scene):
    p = subprocess.run([kvtool, "render", "settings", "read", scene], capture_output=True, text=True, timeout=60)
    check(p.returncode == 0, f"render settings read {scene}: {p.stderr}")
    fields = {}
    for line in p.stdout.splitlines():
        tag, _, value = line.partition("=")
        fields[tag] = value
    return fields


def floats(text):
    return [float(v) for v in text.split(",")]


def near(a, b):
    return len(a) == len(b) and all(abs(x - y) < 1e-6 for x, y in zip(a, b))


# Every attribute of RenderOptions: the value written, the field it lands in and what the file
# must then hold (a float list for the colour and position fields).
ROUND_TRIP = [
    ("drawWireframe", True, "dwire", "1"),
    ("wireframeColor", [0.1, 0.2, 0.3, 0.4], "dwireC", [0.1, 0.2, 0.3, 0.4]),
    ("shadowQuality", "MEGA", "shadRes", "2"),
    ("useShadowCascades", True, "csmOn", "1"),
    ("shadowCascadeDistance", 0.5, "csmBias", "0.5"),
    ("shadowBias", 0.125, "shdBias", "0.125"),
    ("occlusionMode", "raytraced", "occMode", "2"),
    ("occludeAmbient", False, "occCompA", "0"),
    ("occludeDiffuse", True, "occCompD", "1"),
    ("occludeSpecular", True, "occCompS", "1"),
    ("occlusionStrength", 2.5, "occStr", "2.5"),
    ("occlusionSize", 3, "occSize", "3"),
    ("occlusionColor", [0.5, 0.25, 1], "occColor", [0.5, 0.25, 1.0]),
    ("useReflections", True, "ssrefl", "1"),
    ("reflectDiffuse", True, "ssdif", "1"),
    ("reflectionIntensity", 0.5, "ssreflB", "0.5"),
    ("reflectionDiffuseIntensity", 0.75, "ssdifB", "0.75"),
    ("reflectionDiffuseDistance", 2, "ssdifD", "2"),
    ("useRayTracing", True, "rtEnable", "1"),
    ("rayTraceCaustics", 2, "rtCau", "2"),
    ("rayTraceAdvancedSampling", True, "rtALS", "1"),
    ("rayTraceBounces", 3, "rtNBnc", "3"),
    ("rayTraceTransmissionBounces", 6, "rtNBncT", "6"),
    ("rayTraceDirectRadianceClamp", 40, "rtClamp", "40"),
    ("rayTraceIndirectRadianceClamp", 20, "rtClampI", "20"),
    ("rayTraceDiffuseIntensity", 0.5, "rtDiffI", "0.5"),
    ("rayTraceReflectionIntensity", 0.25, "rtReflI", "0.25"),
    ("rayTraceSampleAccumulation", 64, "acmCount", "64"),
    ("rayTraceSampleCount", 2, "rtNSpp", "2"),
    ("rayTraceDenoiseRealTime", False, "rtDnRt", "0"),
    ("rayTraceDenoiseFade", True, "rtDnFade", "1"),
    ("rayTraceDenoiseStartFrame", 8, "rtDnWhen", "8"),
    ("rayTraceDenoiseMode", "OFF", "rtDnM", "0"),
    ("rayTraceDenoiseQuality", "Medium", "rtDnQ", "1"),
    ("rayTraceDenoiseStrength", 0.5, "rtDnS", "0.5"),
    ("wireframeCull", False, "wireCull", "0"),
    ("albedoEnergyConservation", True, "albEng", "1"),
    ("depthDither", False, "depDith", "0"),
    ("positionDither", False, "posDith", "0"),
    ("normalSpace", "tangent", "norSpace", "1"),
    ("normalFlipX", True, None, None),
    ("normalFlipY", False, None, None),
    ("normalFlipZ", True, "norFlip", "1,0,1"),
    ("positionNormalization", "bounding box", "posNorm", "1"),
    ("depthNormalization", "DISABLED", "depNorm", "2"),
    ("watermarkEnabled", True, "logo", "1"),
    ("watermarkDark", True, "logoDark", "1"),
    ("watermarkColored", False, "logoColr", "0"),
    ("watermarkSize", 0.25, "logoSize", "0.25"),
    ("watermarkPosition", [0.25, 0.75], None, None),
]

# Attributes whose doc string opens with '"name": type '.
PLAIN_DOC = {"drawWireframe", "useShadowCascades", "shadowCascadeDistance", "shadowBias", "occludeAmbient",
             "occludeDiffuse", "occludeSpecular", "occlusionStrength", "occlusionSize", "useReflections",
             "reflectDiffuse", "reflectionIntensity", "reflectionDiffuseIntensity", "reflectionDiffuseDistance",
             "useRayTracing", "rayTraceCaustics", "rayTraceAdvancedSampling", "rayTraceBounces",
             "rayTraceTransmissionBounces", "rayTraceDirectRadianceClamp", "rayTraceIndirectRadianceClamp",
             "rayTraceDiffuseIntensity", "rayTraceReflectionIntensity", "rayTraceSampleAccumulation",
             "rayTraceSampleCount", "rayTraceDenoiseRealTime", "rayTraceDenoiseFade", "rayTraceDenoiseStartFrame",
             "wireframeCull", "albedoEnergyConservation", "depthDither", "positionDither", "watermarkEnabled",
             "watermarkDark", "watermarkColored", "watermarkSize"}


def case_round_trip(kelvane, kvtool, folder):
    writes = [[name, value] for name, value, _, _ in ROUND_TRIP]
    res, _ = run(kelvane, folder, "roundtrip.py", """o = r.options
for name, value in %s:
    setattr(o, name, value)
o.shadowQuality = "ultra"; o.normalSpace = "sideways"   # names that match nothing
n = r.options
out([n.shadowQuality, n.occlusionMode, n.normalSpace, n.positionNormalization, n.depthNormalization,
     n.rayTraceDenoiseMode, n.rayTraceDenoiseQuality, n.occlusionSize, n.wireframeColor])
out({k: getattr(orvo.RenderOptions, k).__doc__.split(chr(10))[0] for k in dir(orvo.RenderOptions) if not k.startswith('_')})
n.rayTraceSampleCount = 40; n.rayTraceBounces = -3
out([r.options.rayTraceSampleCount, r.options.rayTraceBounces])
n.rayTraceSampleAccumulation = -1; n.rayTraceCaustics = -1
bounded = [r.options.rayTraceSampleAccumulation, r.options.rayTraceCaustics]
n.rayTraceSampleAccumulation = 10 ** 9; n.rayTraceCaustics = 7
out(bounded + [r.options.rayTraceSampleAccumulation, r.options.rayTraceCaustics])
n.rayTraceSampleAccumulation = 64; n.rayTraceCaustics = 2
n.rayTraceSampleCount = 2; n.rayTraceBounces = 3
n.rayTraceDenoiseStrength = 1.5; n.rayTraceDenoiseStartFrame = -5
kept = [r.options.rayTraceDenoiseStrength, r.options.rayTraceDenoiseStartFrame]
n.rayTraceDenoiseStrength = -0.25; r.images.rayTraceDenoiseStrength = 2; r.videos.rayTraceDenoiseStrength = -1
out(kept + [r.options.rayTraceDenoiseStrength, r.images.rayTraceDenoiseStrength, r.videos.rayTraceDenoiseStrength])
n.rayTraceDenoiseStrength = 0.5; n.rayTraceDenoiseStartFrame = 8
orvo.saveScene(os.path.join(HERE, "roundtrip"))
""" % repr(writes))
    if len(res) != 5:
        return
    check(res[0][:7] == ["Mega", "Raytraced", "Tangent", "Bounding Box", "Disabled", "off", "medium"],
          f"names read back in table form: {res[0]}")
    check(res[0][7] == 3.0 and near(res[0][8], [0.1, 0.2, 0.3, 0.4]), f"size and colour: {res[0]}")
    docs = res[1]
    check(len(docs) == 50, f"{len(docs)} attributes: {sorted(docs)}")
    wrong = [k for k in PLAIN_DOC if docs.get(k) != '"%s": type ' % k]
    check(not wrong, f"plain doc lines: {[(k, docs.get(k)) for k in wrong]}")
    check(docs.get("wireframeColor") == "wireframeColor: List[float]" and docs.get("shadowQuality") ==
          "shadowQuality: str", f"typed doc lines: {docs.get('wireframeColor')!r} {docs.get('shadowQuality')!r}")
    # Exponents and bounce counts that would make one frame run for hours stay in the panel's range.
    check(res[2] == [4, 0], f"rays per pixel and bounces bounded: {res[2]}")
    # So do the viewport's samples and the caustics quality: -1 was kept as 4294967295.
    check(res[3] == [1, 0, 65536, 2], f"samples and caustics bounded: {res[3]}")
    # The denoise strength keeps to the panel's 0 to 1 and the start frame to at least 1, which is
    # what a saved scene reads back: 1.5 used to reopen as the default 0.7, -5 as frame 1.
    check(res[4] == [1.0, 1, 0.0, 1.0, 0.0], f"denoise strength and start frame bounded: {res[4]}")
    got = settings(kvtool, os.path.join(folder, "roundtrip.qxscene"))
    for name, _, tag, expected in ROUND_TRIP:
        if tag is None:
            continue
        value = got.get(tag)
        if isinstance(expected, list):
            check(value is not None and near(floats(value), expected), f"{name}: {tag}={value}, wrote {expected}")
        else:
            ok = value == expected or (value is not None and near(floats(value), floats(expected)))
            check(ok, f"{name}: {tag}={value}, expected {expected}")
    check(near([float(got.get("logoX", "nan")), float(got.get("logoY", "nan"))], [0.25, 0.75]),
          f"watermark position: {got.get('logoX')} {got.get('logoY')}")


def case_copies(kelvane, kvtool, folder):
    # The render object is selected: every write rebuilds its property panel through the outline.
    res, _ = run(kelvane, folder, "copies.py", """orvo.setSelectedObjects([r])
a = r.options; b = r.options
out([a is not b, repr(a) == repr(b), type(a).__name__])
a.shadowBias = 0.5
b.useRayTracing = True
orvo.saveScene(os.path.join(HERE, "ab"))
n = orvo.RenderOptions(1, key="ignored")
n.shadowBias = 0.75; n.occlusionMode = "Screen"
out([n.shadowBias, n.occlusionMode, n.watermarkEnabled, n.watermarkColored, n.watermarkPosition, n.watermarkSize,
     r.options.shadowBias])
orvo.saveScene(os.path.join(HERE, "before"))
r.options = n
out([error(lambda: setattr(r, "options", orvo.RenderPassOptions())), error(lambda: delattr(r, "options")),
     error(lambda: delattr(a, "shadowBias")), error(lambda: setattr(a, "wireframeColor", [1, 2, 3])),
     error(lambda: setattr(a, "watermarkPosition", [1, "x"])), error(lambda: setattr(a, "occlusionMode", 2)),
     error(lambda: setattr(a, "useRayTracing", 1)), error(lambda: setattr(a, "shadowBias", "0.1"))])
orvo.saveScene(os.path.join(HERE, "after"))
out(orvo.getSelectedObject().name)
# Selected with the camera, the render object takes a write and the camera stays selected.
orvo.setSelectedObjects([r, orvo.findObject("Main Camera")])
a.shadowBias = 0.25
r.renderPasses[0].enabled = True
r.images.width = 640
out([[o.name for o in orvo.getSelectedObjects()], r.options.shadowBias])
""")
    if len(res) != 6:
        return
    check(res[0] == [True, True, "RenderOptions"], f"two reads: {res[0]}")
    check(res[1][:6] == [0.75, "Screen", True, True, [1.0, 0.0], res[1][5]] and abs(res[1][5] - 0.15) < 1e-6,
          f"constructed copy: {res[1]}")
    check(res[1][6] == 0.0, f"a constructed copy reached the render object: {res[1]}")
    expected = [["TypeError", "You must set orvo.RenderObject.options with an object of type orvo.RenderOptions."],
                ["TypeError", "Cannot delete the attribute"], ["TypeError", "Cannot delete the attribute"],
                ["TypeError", "The attribute value must be a list of 4 floats"],
                ["TypeError", "The attribute value must be a float"],
                ["TypeError", "The attribute value must be a string"],
                ["TypeError", "The attribute value must be a boolean"],
                ["TypeError", "The attribute value must be a float"]]
    check(res[2] == expected, f"refused writes: {res[2]}")
    check(res[3] == "Render", f"the render object stays selected: {res[3]}")
    check(res[4] == [["Render", "Main Camera"], 0.25], f"a write with the camera selected too: {res[4]}")
    ab = settings(kvtool, os.path.join(folder, "ab.qxscene"))
    check(ab.get("shdBias") == "0" and ab.get("rtEnable") == "1", f"b's older shadowBias: {ab.get('shdBias')}")
    before = settings(kvtool, os.path.join(folder, "before.qxscene"))
    after = settings(kvtool, os.path.join(folder, "after.qxscene"))
    check(before.get("shdBias") == "0" and after.get("shdBias") == "0.75" and after.get("occMode") == "1",
          f"assigned copy: before {before.get('shdBias')}, after {after.get('shdBias')} {after.get('occMode')}")


def case_not_finite(kelvane, kvtool, folder):
    # NaN and the infinities are refused wherever a number is stored, and the setting keeps its value.
    names = sorted(FLOAT_SETTINGS)
    res, _ = run(kelvane, folder, "notfinite.py", """o = r.options
names = %r
before = [getattr(o, k) for k in names] + [o.wireframeColor, o.occlusionColor, o.watermarkPosition]
bad = [float("nan"), float("inf"), -float("inf")]
out([[error(lambda: setattr(o, k, v)) for k in names for v in bad],
     [error(lambda: setattr(o, "wireframeColor", [0, 0, v, 1])) for v in bad],
     [error(lambda: setattr(o, "occlusionColor", [v, 0, 0])) for v in bad],
     [error(lambda: setattr(o, "watermarkPosition", [0.5, v])) for v in bad],
     [error(lambda: setattr(out_, "rayTraceDenoiseStrength", v)) for out_ in (r.images, r.videos) for v in bad]])
n = r.options
out([[getattr(n, k) for k in names] + [n.wireframeColor, n.occlusionColor, n.watermarkPosition] == before,
     [r.images.rayTraceDenoiseStrength, r.videos.rayTraceDenoiseStrength]])
orvo.saveScene(os.path.join(HERE, "notfinite"))
""" % names)
    if len(res) != 2:
        return
    finite = ["ValueError", "The attribute value must be a finite number"]
    check(len(names) > 10 and res[0][0] == [finite] * (3 * len(names)), f"floats given NaN or an infinity: {res[0][0]}")
    check(res[0][1:4] == [[finite] * 3] * 3 and res[0][4] == [finite] * 6, f"lists and outputs: {res[0][1:]}")
    check(res[1][0] is True and all(isinstance(v, float) and abs(v) < 1e30 for v in res[1][1]),
          f"values kept: {res[1]}")
    got = settings(kvtool, os.path.join(folder, "notfinite.qxscene"))
    check(got and not [k for k, v in got.items() if "nan" in v.lower() or "inf" in v.lower()], f"saved: {got}")


# The render options' settings that are floats.
FLOAT_SETTINGS = {"shadowCascadeDistance", "shadowBias", "occlusionStrength", "occlusionSize", "reflectionIntensity",
                  "reflectionDiffuseIntensity", "reflectionDiffuseDistance", "rayTraceDirectRadianceClamp",
                  "rayTraceIndirectRadianceClamp", "rayTraceDiffuseIntensity", "rayTraceReflectionIntensity",
                  "rayTraceDenoiseStrength", "watermarkSize"}


def case_lists(kelvane, kvtool, folder):
    res, _ = run(kelvane, folder, "lists.py", """c = orvo.CameraObject(); c.name = "Shot"
e = orvo.RenderCameraOptions()
first = [e.enabled, error(lambda: e.camera)]
e.camera = c
l = orvo.LightObject()
wrong = orvo.RenderCameraOptions(); wrong.camera = l
gone = orvo.CameraObject(); g = orvo.RenderCameraOptions(); g.camera = gone; gone.destroy()
r.cameras = [e, c, 5, g, wrong]
cams = r.cameras
out(first + [error(lambda: wrong.camera), c.uid, [x.camera.name for x in cams], [x.enabled for x in cams]])
p = orvo.RenderPassOptions()
fresh = [p.renderPass, p.enabled]
p.renderPass = "depth"; p.renderPass = "no such pass"
r.renderPasses = [orvo.RenderPassOptions(), p, "Depth", p]
passes = r.renderPasses
q = passes[1]
q.renderPass = "Normals"
q.enabled = False
out([fresh, p.renderPass, [x.renderPass for x in r.renderPasses], q.renderPass, q.enabled, passes[2].renderPass])
out([error(lambda: setattr(r, "cameras", 3)), error(lambda: setattr(r, "renderPasses", (p,))),
     error(lambda: delattr(r, "cameras")), error(lambda: setattr(e, "camera", 3)),
     error(lambda: setattr(p, "renderPass", 6)), error(lambda: setattr(p, "enabled", 0))])
r.cameras[0].enabled = False
orvo.saveScene(os.path.join(HERE, "lists"))
r.cameras = []
r.renderPasses = []
out([r.cameras, r.renderPasses])
""")
    if len(res) != 4:
        return
    wrong_kind = ["ReferenceError", "The Scene Object doesn't exist or is of incorrect type"]
    check(res[0][:3] == [True, wrong_kind, wrong_kind], f"camera entries: {res[0]}")
    uid = res[0][3]
    # The CameraObject, the number, the removed camera and the light are skipped.
    check(res[0][4:] == [["Shot"], [True]], f"cameras list: {res[0]}")
    check(res[1][:2] == [["Full Quality", True], "Depth"], f"new pass entry: {res[1]}")
    # The entry object read from the list keeps addressing its entry: the first with its key.
    check(res[1][2] == ["Full Quality", "Normals", "Depth"] and res[1][3:] == ["Normals", False, "Depth"],
          f"pass entries: {res[1]}")
    expected = [["TypeError", "You must set orvo.RenderObject.cameras with an object of type "
                 "List[orvo.RenderCameraOptions]."],
                ["TypeError", "You must set orvo.RenderObject.renderPasses with an object of type "
                 "List[orvo.RenderPassOption]."],
                ["TypeError", "Cannot delete the attribute"], ["TypeError", "The attribute value must be a Object"],
                ["TypeError", "The attribute value must be a string"],
                ["TypeError", "The attribute value must be a boolean"]]
    check(res[2] == expected, f"refused list writes: {res[2]}")
    check(res[3] == [[], []], f"emptied lists: {res[3]}")
    got = settings(kvtool, os.path.join(folder, "lists.qxscene"))
    check(got.get("cameras") == "%d:0" % uid, f"cameras= {got.get('cameras')}, camera uid {uid}")
    check(got.get("passes") == "0:1,8:0,6:1", f"passes= {got.get('passes')}")


def case_outputs(kelvane, folder):
    res, _ = run(kelvane, folder, "outputs.py", """im = r.images; vi = r.videos
im.outputPath = os.path.join(HERE, "shot.png"); im.format = "jpeg"; jpg = im.outputPath
im.outputPath = os.path.join(HERE, "deep.psd"); im.format = "PSD (16-bit)"; psd = [im.outputPath, im.format]
im.outputPath = HERE; im.format = "TGA"; folder = [im.outputPath, im.format]
im.format = "no format"
im.width = 0; im.height = -5; im.samples = 4
vi.outputPath = os.path.join(HERE, "clip.avi"); vi.format = "mpeg4"
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    im.compressionQuality = 40
    vi.compressionQuality = 70
quality = [str(w.message) for w in caught], [w.category.__name__ for w in caught]
im.rayTraceDenoiseMode = "GPU"; im.rayTraceDenoiseQuality = "Low"; im.rayTraceDenoiseMode = "fast"
vi.samples = 2 ** 31 - 1; most = vi.samples; vi.samples = 4
out([os.path.basename(jpg), [os.path.basename(psd[0]), psd[1]], folder == [HERE, "TGA"], im.format,
     [im.width, im.height, im.samples], os.path.basename(vi.outputPath), vi.format, quality,
     [r.images.compressionQuality, vi.compressionQuality], im.rayTraceDenoiseMode, im.rayTraceDenoiseQuality, most])
out([error(lambda: orvo.RenderOutputOptions()), error(lambda: orvo.RenderObject()),
     error(lambda: setattr(r, "images", r.images)), error(lambda: setattr(r, "videos", None)),
     error(lambda: delattr(im, "width")), error(lambda: setattr(im, "width", 2.5)),
     error(lambda: setattr(im, "format", 1))])
""")
    if len(res) != 2:
        return
    a = res[0]
    check(a[0] == "shot.jpg", f"jpeg on .png: {a[0]}")
    check(a[1] == ["deep.psd", "PSD (16-bit)"], f"PSD (16-bit) on .psd: {a[1]}")
    check(a[2] and a[3] == "TGA", f"an existing folder is never changed: {a[2]} {a[3]}")
    check(a[4] == [1, 1, 4], f"sizes below 1 store 1: {a[4]}")
    check(a[5:7] == ["clip.mp4", "MPEG4"], f"video format: {a[5:7]}")
    check(a[7] == [["Compression quality does not affect images."], ["UserWarning"]], f"warnings: {a[7]}")
    check(a[8] == [40, 70] and a[9:11] == ["gpu", "low"], f"stored values: {a[8:]}")
    check(a[11:] == [65536], f"samples past the panel's range: {a[11:]}")
    expected = [["TypeError", "RenderOutputOptions cannot be instantiated."],
                ["TypeError", "RenderObject cannot be instantiated."],
                ["ValueError", "You cannot set RenderObject.images."],
                ["ValueError", "You cannot set RenderObject.videos."],
                ["TypeError", "Cannot delete the attribute"], ["TypeError", "The attribute value must be an int"],
                ["TypeError", "The attribute value must be a string"]]
    check(res[1] == expected, f"refusals: {res[1]}")


def case_render(kelvane, folder):
    shots = os.path.join(folder, "shots")
    os.makedirs(shots)
    res, log = run(kelvane, folder, "render.py", """im = r.images
im.outputPath = %r; im.format = "PNG"; im.width = 64; im.height = 48; im.samples = 4
full = orvo.RenderPassOptions(); depth = orvo.RenderPassOptions(); depth.renderPass = "Depth"
r.renderPasses = [full, depth]
r.cameras = []
out([r.renderImages(), sorted(os.listdir(%r)), [c.camera.name for c in r.cameras]])
im.outputPath = os.path.join(HERE, "missing", "deeper")
out([r.renderImages(), os.path.exists(os.path.join(HERE, "missing"))])
v = r.videos
v.outputPath = os.path.join(HERE, "clip.avi"); v.format = "AVI Lossless"; v.width = 32; v.height = 24; v.samples = 1
r.renderPasses = [full]
out([r.renderVideos(), os.path.exists(os.path.join(HERE, "clip.avi"))])
v.outputPath = os.path.join(HERE, "nowhere", "clip.avi")
out(r.renderVideos())
os.makedirs(os.path.join(HERE, "auto"))
im.outputPath = os.path.join(HERE, "auto", "shot.png"); im.format = "Auto"
out([os.path.basename(im.outputPath), im.format, r.renderImages(), sorted(os.listdir(os.path.join(HERE, "auto")))])
im.outputPath = os.path.join(HERE, "auto", "bare.")
out([r.renderImages(), sorted(os.listdir(os.path.join(HERE, "auto")))])
os.makedirs(os.path.join(HERE, "alike"))
im.outputPath = os.path.join(HERE, "alike", "cam.png"); im.format = "PNG"; im.overwrite = True
entries = []
for name in ("a/b", "a:b", "a_b", "Main"):
    c = orvo.CameraObject(); c.name = name; e = orvo.RenderCameraOptions(); e.camera = c; entries.append(e)
r.cameras = entries
out([r.renderImages(), sorted(os.listdir(os.path.join(HERE, "alike")))])
r.renderImages()
out(sorted(os.listdir(os.path.join(HERE, "alike"))))
os.makedirs(os.path.join(HERE, "named"))
r.cameras = []
im.outputPath = os.path.join(HERE, "named", "shot.tga")
out([im.format, r.renderImages(), sorted(os.listdir(os.path.join(HERE, "named")))])
im.outputPath = os.path.join(HERE, "named", "still.mp4")
out([im.format, r.renderImages(), sorted(os.listdir(os.path.join(HERE, "named")))])
""" % (shots, shots))
    if len(res) != 10:
        return
    check(res[0][0] is None and len(res[0][1]) == 2, f"still render: {res[0]}")
    check(len(res[0][2]) == 1, f"the main camera fills the empty list: {res[0][2]}")
    for name in res[0][1]:
        with Image.open(os.path.join(shots, name)) as picture:
            check(picture.format == "PNG" and picture.size == (64, 48), f"{name}: {picture.format} {picture.size}")
    check(any("Depth" in n for n in res[0][1]), f"a depth file: {res[0][1]}")
    check(res[1] == [None, False], f"missing folder: {res[1]}")
    check("Image output path (%s/) doesn't exist." % os.path.join(folder, "missing") in log,
          f"missing folder log: {log[-1500:]}")
    check(res[2] == [None, True], f"video render: {res[2]}")
    if res[2] == [None, True]:
        with open(os.path.join(folder, "clip.avi"), "rb") as f:
            head = f.read(12)
        check(head[:4] == b"RIFF" and head[8:12] == b"AVI ", f"clip.avi is no AVI file: {head}")
    check(res[3] is None and "Video output path (%s/) doesn't exist." % os.path.join(folder, "nowhere") in log,
          f"missing video folder: {res[3]} {log[-800:]}")
    # "Auto" keeps the path's extension and writes the format it names.
    check(res[4] == ["shot.png", "Auto", None, ["shot.png"]], f"auto format: {res[4]}")
    if res[4][3:] == [["shot.png"]]:
        with Image.open(os.path.join(folder, "auto", "shot.png")) as picture:
            check(picture.format == "PNG" and picture.size == (64, 48), f"auto: {picture.format} {picture.size}")
    # A path ending in its dot names no format: nothing is written and the reason is logged.
    check(res[5] == [None, ["shot.png"]] and "unable to determine output format from path" in log,
          f"auto on a bare dot: {res[5]}")
    # Cameras whose names come out alike once file-safe write files of their own, overwrite on:
    # the later ones numbered, the same names on every render.
    alike = res[6][1]
    check(res[6][0] is None and alike == ["cam_Main.png", "cam_a_b.png", "cam_a_b_001.png", "cam_a_b_002.png"],
          f"alike cameras: {res[6]}")
    check(res[7] == alike, f"a second render names them alike: {res[7]}")
    # A path set by a script names the format as the panel's path box does; a still named as a
    # video keeps its format, and the render is refused with the reason logged.
    check(res[8] == ["TGA", None, ["shot.tga"]], f"format from the path: {res[8]}")
    if res[8][2:] == [["shot.tga"]]:
        with Image.open(os.path.join(folder, "named", "shot.tga")) as picture:
            check(picture.format == "TGA" and picture.size == (64, 48), f"shot.tga: {picture.format}")
    check(res[9] == ["TGA", None, ["shot.tga"]] and "Image output path (%s) doesn't match its format: TGA files end "
          "in .tga." % os.path.join(folder, "named", "still.mp4") in log, f"a still named .mp4: {res[9]} {log[-600:]}")


def case_gone(kelvane, folder):
    res, log = run(kelvane, folder, "gone.py", """o = r.options; im = r.images; cams = r.cameras; p = r.renderPasses[0]
orvo.newScene()
out([error(lambda: r.options), error(lambda: r.renderImages()), error(lambda: r.renderVideos()),
     error(lambda: im.width), error(lambda: setattr(im, "width", 5)), error(lambda: r.cameras),
     error(lambda: setattr(r, "renderPasses", [])), error(lambda: setattr(r, "options", o)),
     error(lambda: o.shadowBias), error(lambda: setattr(o, "shadowBias", 1.0)), error(lambda: p.renderPass),
     error(lambda: cams[0].enabled), error(lambda: r.images)])
r2 = orvo.findObject("Render")
out([r2.options.shadowBias, len(r2.renderPasses), repr(r2).startswith("orvo.RenderObject {")])
""")
    if len(res) != 2:
        return
    lost = ["RuntimeError", "Lost reference to render object."]
    gone = ["ReferenceError", "The Scene Object doesn't exist anymore"]
    output = ["RuntimeError", "Lost reference to this Render Output Options."]
    expected = [lost, gone, gone, output, output, lost, lost, gone, gone, gone, gone, gone, lost]
    check(res[0] == expected, f"gone render object: {res[0]}")
    check(res[1] == [0.0, 1, True], f"the new scene's render object: {res[1]}")
    check("Lost reference to render object." in log and "Lost reference to this Render Output Options." in log,
          "failures are logged")


def case_no_output_directory(kelvane, folder):
    # A still that cannot be written where it was asked for (a folder holds its name) has no second
    # place when the output directory preference is empty: it fails, and nothing lands at the top
    # of the file system ("" + "/" + its name).
    name = "kvrender-no-output-directory-%d.png" % os.getpid()
    res, log = run(kelvane, folder, "nooutdir.py", """name = %r
os.makedirs(os.path.join(HERE, name))
orvo.getPreferences().outputDirectory = ""
out([error(lambda: orvo.renderCamera(os.path.join(HERE, name), 16, 8, 1)), os.path.exists("/" + name)])
""" % name)
    if os.path.isfile("/" + name):
        os.remove("/" + name)
    check(res == [[["RuntimeError", "Failed to render image."], False]] and "failed to write image to file" in log,
          f"no output directory: {res} {log[-400:]}")


def main():
    kelvane, kvtool = sys.argv[1], sys.argv[2]
    cases = [lambda f: case_round_trip(kelvane, kvtool, f), lambda f: case_copies(kelvane, kvtool, f),
             lambda f: case_lists(kelvane, kvtool, f), lambda f: case_outputs(kelvane, f),
             lambda f: case_render(kelvane, f), lambda f: case_gone(kelvane, f),
             lambda f: case_not_finite(kelvane, kvtool, f), lambda f: case_no_output_directory(kelvane, f)]
    for case in cases:
        with tempfile.TemporaryDirectory(prefix="kvrender") as folder:
            case(folder)
    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("render objects: all cases passed")


main()
