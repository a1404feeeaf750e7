#!/usr/bin/python3
"""Plugins driving cameras through the orvo module: projection, field of view and focal length,
the lens, limits and post-effect settings objects (copies refreshed from and written back to
their camera), post-effect files saved and loaded, and refused hostile input.

Each case writes a script into a fresh folder, runs `kelvane -headless SCRIPT` and reads the
lines "R=<json>" it printed; post-effect files are compared byte for byte.

Usage: check_cameras.py KELVANE"""
import math
import os
import sys
import tempfile

from headlessrun import SCRIPT_HELPERS, check, problems, run_script


def close(a, b, tolerance=1e-4):
    return abs(a - b) <= tolerance


PRELUDE = "import orvo, json, os, math\n" + SCRIPT_HELPERS + """\
orvo.newScene()
"""


def run(kelvane, folder, name, body):
    return run_script(kelvane, folder, name, PRELUDE + "os.chdir(%r)\n" % folder + body, timeout=240)[0]


def case_projection(kelvane, folder):
    res = run(kelvane, folder, "projection.py", """c = orvo.CameraObject()
d = orvo.CameraObject(1, x=2)
out([c.name, d.name, c.parent.name, c != d, c.mode])
c.mode = "Orthographic"; a = c.mode
c.mode = "fisheye"; b = c.mode
c.fov = 90; f1 = c.focalLength
c.focalLength = 50; v1 = c.fov
lens = c.lens; lens.lensFlareStrength = 0.5
before = repr(c.lens)
c.lens = orvo.CameraLimits()
out([a, b, f1, v1, repr(c.lens) == before, error(lambda: c.loadPostEffect("missing")),
     error(lambda: c.loadPostEffect()), error(lambda: setattr(c, "mode", 3)), error(lambda: delattr(c, "lens"))])
c.destroy()
out([error(lambda: c.lens), error(lambda: c.fov), error(lambda: lens.dofMode)])
""")
    check(len(res) == 3, f"projection: {res}")
    if len(res) != 3:
        return
    check(res[0] == ["Camera", "Camera", res[0][2], True, "perspective"], f"two cameras: {res[0]}")
    a, b, f1, v1, unchanged, missing, noarg, wrong, deleted = res[1]
    check(a == "orthographic" and b == "orthographic", f"mode: {a} {b}")
    check(close(f1, 12.0) and close(v1, math.degrees(2 * math.atan(0.24))), f"fov/focal: {f1} {v1}")
    check(unchanged, "a CameraLimits given to lens changed it")
    check(missing == ["FileNotFoundError", "Can't load post effect!"], f"missing file: {missing}")
    check(noarg and noarg[0] == "TypeError", f"no argument: {noarg}")
    check(wrong == ["TypeError", "The attribute value must be a string"], f"mode int: {wrong}")
    check(deleted == ["TypeError", "Cannot delete the attribute"], f"delete: {deleted}")
    # A destroyed camera: the settings lookups find no camera, the projection finds no object.
    gone, wrong = "The Scene Object doesn't exist anymore", "The Scene Object doesn't exist or is of incorrect type"
    check(res[2:] == [[["ReferenceError", wrong], ["ReferenceError", gone], ["ReferenceError", wrong]]],
          f"gone camera: {res[2:]}")


def case_settings(kelvane, folder):
    # Each row: what a plugin does, then what it must read.
    res = run(kelvane, folder, "settings.py", """c = orvo.CameraObject()
rows = []
l1 = c.limits; l2 = c.limits
l1.nearLimit = 5.0
l2.farLimit = 9.0
rows.append([l1 is not l2, c.limits.nearLimit, c.limits.farLimit])
c.lens.lensFlareStrength = 0.7
le = c.lens; le.distortionCARed = 0.3
c.lens = orvo.CameraLens()
k = c.lens
rows.append([k.lensFlareStrength, k.distortionCARed, k.distortionCAGreen, k.distortionCABlue, k.dofStop])
lm = c.limits
lm.panLimit = "YAXIS"; p1 = c.limits.panLimit
e = error(lambda: setattr(lm, "panLimit", "x"))
rows.append([p1, e, lm.panLimit, c.limits.panLimit])
lm.pitchLimitMax = 10; lm.pitchLimitMin = 30
rows.append([c.limits.pitchLimitMin, c.limits.pitchLimitMax])
c.limits = orvo.CameraLimits()
n = c.limits
rows.append([n.panLimit, n.pitchLimitMin, n.pitchLimitMax, n.yawLimitMin, n.yawLimitMax, n.nearLimitEnabled])
le = c.lens
le.dofMode = 5; m5 = c.lens.dofMode
le.dofEnabled = True; keep = c.lens.dofMode
le.dofEnabled = False
rows.append([m5, keep, c.lens.dofMode, c.lens.dofEnabled, error(lambda: setattr(le, "dofEnabled", 1))])
pe = c.postEffect
pe.toneMappingMode = "HEJL"
pe.filmGrainIntensity = 2.5; pe.filmGrainDirtDensity = 80; pe.clarity = -3
pe.highlights = 0.5
q = c.postEffect
rows.append([q.toneMappingMode, q.filmGrainIntensity, q.filmGrainDirtDensity, q.clarity, q.highlights])
pe.filmGrainMode = "film"; g1 = c.postEffect.filmGrainMode
pe.filmGrainMode = "Film"; g2 = c.postEffect.filmGrainMode
bad = error(lambda: setattr(pe, "toneMappingMode", "gamma"))
rows.append([g1, g2, bad, c.postEffect.toneMappingMode, error(lambda: setattr(pe, "exposure", 2.0)),
             c.postEffect.exposure])
free = orvo.CameraPostEffect(); free.exposure = 3.0; free.toneMappingMode = "nonsense"
rows.append([free.exposure, free.toneMappingMode, c.postEffect.exposure,
             error(lambda: setattr(c, "postEffect", free)), c.postEffect.exposure])
free.toneMappingMode = "aces"; c.postEffect = free
c.lens.distortionBarrel = 0.25
c.postEffect = orvo.CameraPostEffect()
rows.append([c.postEffect.exposure, c.postEffect.toneMappingMode, c.lens.distortionBarrel])
rows.append([error(lambda: setattr(c.lens, "dofStop", "f8")), error(lambda: setattr(c.limits, "farLimit", math.inf)),
             error(lambda: setattr(pe, "clarity", math.nan)), error(lambda: delattr(pe, "clarity"))])
le.motionBlurSamples = -1; low = c.lens.motionBlurSamples
le.motionBlurSamples = 2 ** 31 - 1
rows.append([low, c.lens.motionBlurSamples])
out(rows)
""")
    rows = res[0] if res else []
    pan_error = ["NameError", "panLimits need to be one of the following values: 'Off', 'YAxis', 'Locked'"]
    tone_error = ["NameError",
                  "toneMapping need to be one of the following values: 'linear', 'reinhard', 'hejl', or 'aces'."]
    finite = ["ValueError", "The attribute value must be a finite number"]
    expected = [
        [True, 0.0, 9.0],
        [0.0, -1.0, 0.0, 1.0, 2.828427],
        ["YAxis", pan_error, "YAxis", "YAxis"],
        [30.0, 10.0],
        ["Off", -45.0, 45.0, -90.0, 90.0, False],
        [2, 2, 0, False, ["TypeError", "The attribute value must be a boolean"]],
        ["filmic", 1.0, 50.0, -1.0, 0.5],
        ["Off", "Film", tone_error, "filmic", tone_error, 1.0],
        [3.0, "nonsense", 1.0, tone_error, 1.0],
        [1.0, "linear", 0.25],
        [["TypeError", "The attribute value must be a float"], finite, finite,
         ["TypeError", "Cannot delete the attribute"]],
        # Motion blur samples as the lens panel takes them (-1 was four billion).
        [0, 65536],
    ]
    check(len(rows) == len(expected), f"settings rows: {rows}")
    for i, (got, want) in enumerate(zip(rows, expected)):
        same = len(got) == len(want) and all(
            close(g, w) if isinstance(w, float) and isinstance(g, (int, float)) else g == w for g, w in zip(got, want))
        check(same, f"settings row {i}: {got} != {want}")


def case_files(kelvane, folder):
    res = run(kelvane, folder, "files.py", """c = orvo.CameraObject()
p = c.postEffect
p.exposure = 2.0; p.toneMappingMode = "aces"; p.vignetteStrength = 0.4
c.savePostEffect("a.qxpost")
p.exposure = 5.0; p.toneMappingMode = "reinhard"; p.vignetteStrength = 0.9
c.loadPostEffect("a.qxpost")
q = c.postEffect
out([q.exposure, q.toneMappingMode, q.vignetteStrength])
c.savePostEffect("b.qxpost")
out([error(lambda: c.savePostEffect(os.path.join("nofolder", "x.qxpost"))), os.listdir(".").count("a.qxpost")])
""")
    check(len(res) == 2, f"files: {res}")
    if len(res) == 2:
        check(res[0][1] == "aces" and close(res[0][0], 2.0) and close(res[0][2], 0.4), f"load restores: {res[0]}")
        check(res[1] == [["FileNotFoundError", "Can't save post effect!"], 1], f"failed save: {res[1]}")
    a, b = (open(os.path.join(folder, n), "rb").read() for n in ("a.qxpost", "b.qxpost"))
    check(a == b and len(a) > 100, "saving a loaded post effect again gives other bytes")
    return a


def case_hostile(kelvane, folder, good):
    text = good.decode()
    cut = text[:text.index("*colorCurveRed") + 30]
    with open(os.path.join(folder, "cut.qxpost"), "w") as f:
        f.write(cut)
    with open(os.path.join(folder, "many.qxpost"), "w") as f:
        f.write(text.replace("*colorCurveBlue @Spline ", "*colorCurveBlue @Spline " + "h 0.5 0.5 0 " * 200000))
    with open(os.path.join(folder, "huge.qxpost"), "wb") as f:
        f.write(good + b" " * (4 << 20))
    # Motion-blur sample counts of a USD camera past the lens panel's range (-1 became four
    # billion samples, a final render that never ended).
    with open(os.path.join(folder, "cams.usda"), "w") as f:
        f.write('#usda 1.0\ndef Camera "Neg" { int orvoMotionBlurSamples = -1 }\n'
                'def Camera "Huge" { int orvoMotionBlurSamples = 10000000000 }\n'
                'def Camera "Fine" { int orvoMotionBlurSamples = 32 }\n')
    res = run(kelvane, folder, "samples.py", """orvo.importModel(os.path.join(os.getcwd(), "cams.usda"))
out(sorted([o.name, o.lens.motionBlurSamples] for o in orvo.getAllObjects() if isinstance(o, orvo.CameraObject)))
""")
    check(res == [[["Fine", 32], ["Huge", 65536], ["Main Camera", 16], ["Neg", 0]]], f"USD sample counts: {res}")
    res = run(kelvane, folder, "hostile.py", """c = orvo.CameraObject()
c.postEffect.exposure = 3.0
c.fov = 40
errs = [error(lambda: c.loadPostEffect(n)) for n in ("cut.qxpost", "many.qxpost", "huge.qxpost")]
out([errs, c.postEffect.exposure, error(lambda: setattr(c, "fov", float("nan"))),
     error(lambda: setattr(c, "focalLength", math.inf)), c.fov, c.focalLength, c.position])
""")
    check(len(res) == 1, f"hostile: {res}")
    if res:
        errs, exposure, nan, inf, fov, focal, position = res[0]
        check(errs == [["FileNotFoundError", "Can't load post effect!"]] * 3, f"hostile files: {errs}")
        finite = ["ValueError", "The attribute value must be a finite number"]
        check(close(exposure, 3.0) and nan == finite and inf == finite and close(fov, 40.0), f"hostile: {res[0]}")
        check(all(math.isfinite(v) for v in [focal] + position), f"camera not finite: {res[0]}")


def main():
    kelvane = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        case_projection(kelvane, folder)
        case_settings(kelvane, folder)
        good = case_files(kelvane, folder)
        case_hostile(kelvane, folder, good)
    for p in problems:
        print("FAIL:", p)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
