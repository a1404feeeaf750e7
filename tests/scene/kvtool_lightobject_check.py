#!/usr/bin/python3
"""kvtool scene run checks of light objects against an independent reading of their rules.

Scene files are read by this script's own reader of the block framing (little-endian):
  block: name[8] | field count u32 | data size u32 | field headers (name[8] | offset u32 |
  size u32) | data
Covers the "LightSO" block (fields, order, sizes, values, resave byte for byte), hand-written
older blocks (no "shape", a "radius"), the scene's light list (hiding, the 64-light limit),
unit changes, the type change rule, the placement tool and picking against a numpy ray model.

usage: kvtool_lightobject_check.py KVTOOL
"""
import atexit
import shutil
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from storedblocks import block as make_block, find_block, name8  # noqa: E402
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvlightobj")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(lines, args=()):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    result = kvtoolserver.run([KVTOOL, "scene", "run", path] + list(args), capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stderr[-3000:])
    return result.stdout.splitlines()


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


def check_block_and_resave():
    saved, resaved = os.path.join(TMP, "light.kvs"), os.path.join(TMP, "light2.kvs")
    run(["new", "add LITO Key", "set Key type 1", "set Key color 0.5 0.25 1", "set Key useTemperature 1",
         "set Key temperature 3200", "set Key brightness 40", "set Key shape 1", "set Key size 3",
         "set Key lengthX 2", "set Key lengthY 5", "set Key visibleShape 1", "set Key spotAngle 60",
         "set Key spotVignette 0.5", "set Key spotSharpness 8", "set Key castShadows 0",
         "set Key normalizeBrightness 0", "set Key twoSided 0", "set Key lensFlare 1",
         "set Key lensFlareStrength 1.5", "set Key gelTiling 3", "save " + saved])
    data = open(saved, "rb").read()
    found = find_block(data, "LightSO")
    check(found is not None, "a saved light has a LightSO block")
    if not found:
        return
    expected = [("type", struct.pack("<i", 1)), ("color", f32(0.5, 0.25, 1)), ("useTemp", b"\1"),
                ("tempK", f32(3200)), ("bright", f32(40)), ("shape", struct.pack("<i", 1)), ("size", f32(3)),
                ("len", f32(2, 5)), ("vshape", b"\1"), ("spota", f32(60)), ("spotv", f32(0.5)),
                ("spotvs", f32(8)), ("shadow", b"\0"), ("norm", b"\0"), ("2sided", b"\0"), ("flare", b"\1"),
                ("lfstrh", f32(1.5)), ("geltile", f32(3))]
    check(found.fields == expected, "LightSO fields in order with sizes and values: %s" % found.fields)
    subprocess.run([KVTOOL, "scene", "resave", saved, resaved], check=True, capture_output=True)
    check(open(resaved, "rb").read() == data, "resave reproduces the light's file byte for byte")


def check_gel():
    gel = os.path.join(TMP, "gel.pfm")
    with open(gel, "wb") as f:
        f.write(b"PF\n4 4\n-1.0\n" + np.linspace(0, 1, 48, dtype="<f4").tobytes())
    saved, resaved = os.path.join(TMP, "gel.kvs"), os.path.join(TMP, "gel2.kvs")
    out = run(["new", "add LITO G", "set G gelTexture " + gel, "set G gelTiling 2", "save " + saved,
               "load " + saved, "get G gelTexture", "set G gelTexture none", "save " + resaved])
    check(out[1].endswith("gel.pfm"), "the gel reads back: %s" % out[1])
    data = open(saved, "rb").read()
    fields = find_block(data, "LightSO").fields
    names = [f[0] for f in fields]
    check(names[-3:] == ["lfstrh", "geltex", "geltile"], "the gel's field sits before the tiling: %s" % names)
    text = dict(fields).get("geltex", b"\0\0\0\0")
    check(struct.unpack_from("<I", text)[0] == len(text) - 4 and b"gel.pfm" in text,
          "geltex holds the counted reference text")
    check("geltex" not in [f[0] for f in find_block(open(resaved, "rb").read(), "LightSO").fields],
          "no geltex without a gel")
    again = os.path.join(TMP, "gel3.kvs")
    subprocess.run([KVTOOL, "scene", "resave", saved, again], check=True, capture_output=True)
    check(open(again, "rb").read() == data, "resave reproduces a light with a gel byte for byte")


def patched_light_file(fields, units=1):
    """A saved scene (document in the unit index) whose light block is replaced by a
    hand-written one."""
    path = os.path.join(TMP, "legacy.kvs")
    run(["new", "units scene %d" % units, "add LITO Old", "save " + path])
    data = open(path, "rb").read()
    stored = find_block(data, "LightSO")
    at, end = stored.start, stored.end
    with open(path, "wb") as out:
        out.write(data[:at] + make_block("LightSO", fields) + data[end:])
    return path


def check_legacy_blocks():
    for lengths, shape in (((0, 0), "0"), ((2, 0), "1")):
        path = patched_light_file([("type", struct.pack("<i", 2)), ("len", f32(*lengths))])
        out = run(["load " + path, "get Old shape", "get Old lengthX"])
        check(out[1] == shape, "no shape and len %s reads as shape %s: %s" % (lengths, shape, out[1]))
    # A type or shape that is none of the choices (a damaged byte) is not taken: the type stays
    # omni, the shape follows the lengths as when it is missing.
    for light_type, shape, lengths, want in ((99, 5, (0, 0), ["2", "0"]), (-1, -3, (2, 1), ["2", "1"]),
                                             (1, 1, (0, 0), ["1", "1"])):
        path = patched_light_file([("type", struct.pack("<i", light_type)), ("shape", struct.pack("<i", shape)),
                                   ("len", f32(*lengths))])
        out = run(["load " + path, "get Old type", "get Old shape"])
        check(out[1:] == want, "stored type %d and shape %d read as %s: %s" % (light_type, shape, want, out[1:]))
    # The radius of older files with the default document in centimetres: u = 0.01.
    for light_type, units in ((2, 1), (1, 2), (0, 1)):
        path = patched_light_file([("type", struct.pack("<i", light_type)), ("bright", f32(8)),
                                   ("radius", f32(50))], units)
        out = run(["load " + path, "get Old brightness", "get Old shape"])
        if light_type == 0:
            want = 8.0
        else:
            u = {1: 0.01, 2: 1.0}[units]
            want = (u * 50 / 2) ** 2 * 8 / 2
        check(abs(float(out[1]) - want) <= 1e-5 * max(1, want),
              "radius rule type %d units %d: %s, expected %g" % (light_type, units, out[1], want))


def check_list_units_and_type():
    lines = ["new", "add LITO A", "add LITO B", "add LITO C", "lights",
             "call setHidden A 1 1", "lights", "call setHidden A 0 1", "lights"]
    out = run(lines)
    uids = out[0].split()[1:]
    check(len(uids) == 3, "three lights listed: %s" % out[0])
    check(out[1].split()[1:] == uids[1:], "a hidden light leaves the list: %s" % out[1])
    check(out[2].split()[1:] == uids[1:] + uids[:1], "a shown light returns at the end: %s" % out[2])
    out = run(["new"] + ["add LITO L%d" % i for i in range(65)] + ["lights"])
    check(len(out[0].split()) == 65, "the 65th light is refused: %d listed" % (len(out[0].split()) - 1))

    # Centimetres to metres: spot and omni sizes and their keys by 0.01, directional kept.
    lines = ["new", "units scene 1"]
    for name, t in (("Dir", 0), ("Spot", 1), ("Omni", 2)):
        lines += ["add LITO " + name, "set %s type %d" % (name, t), "set %s size 4" % name,
                  "set %s lengthX 6" % name, "set %s lengthY 8" % name, "set %s brightness 5" % name]
    lines += ["key Spot Width 0 4", "key Spot LengthX 0 6", "key Spot LengthY 0 8", "units scene 2"]
    for name in ("Dir", "Spot", "Omni"):
        lines += ["get %s size" % name, "get %s lengthX" % name, "get %s lengthY" % name, "get %s brightness" % name]
    lines += ["set Spot size 1", "set Spot lengthX 1", "set Spot lengthY 1", "pose Spot 0 force",
              "get Spot size", "get Spot lengthX", "get Spot lengthY"]
    out = [float(v) for v in run(lines)]
    check(np.allclose(out[0:4], [4, 6, 8, 5]), "directional lights keep their sizes: %s" % out[0:4])
    for i, name in ((4, "spot"), (8, "omni")):
        check(np.allclose(out[i:i + 4], [0.04, 0.06, 0.08, 5], rtol=1e-5), "%s sizes by 0.01: %s" % (name, out[i:i + 4]))
    check(np.allclose(out[12:15], [0.04, 0.06, 0.08], rtol=1e-5), "size keys scaled by 0.01: %s" % out[12:15])

    out = run(["new", "add LITO S", "set S type 1", "set S brightness 5", "add LITO D", "set D type 0",
               "set D brightness 5", "units import 2", "get S brightness", "get D brightness"])
    factor = 1.0 / 0.01  # import units centimetres to metres
    check(abs(float(out[0]) - 5 * factor ** 2) < 1e-2, "import units scale brightness by the square: %s" % out[0])
    check(float(out[1]) == 5, "directional brightness stays: %s" % out[1])
    # A keyed brightness follows too: the pose after the change, and a later one at the key,
    # give the scaled key, not the old brightness.
    out = run(["new", "add LITO K", "set K type 2", "key K Brightness 0 5", "key K Brightness 30 7", "pose K 0 force",
               "units import 2", "get K brightness", "pose K 1 force", "get K brightness"])
    check(np.allclose([float(v) for v in out], [5 * factor ** 2, 7 * factor ** 2], rtol=1e-5),
          "import units scale brightness keys by the square: %s" % out)

    out = run(["new", "add LITO T", "set T brightness 100", "set T type 0", "get T brightness",
               "set T type 1", "get T brightness", "set T brightness 1.5", "set T type 0", "get T brightness",
               "tools T"])
    check(out[0:3] == ["2", "2", "1.5"], "type change rule: %s" % out[0:3])
    check(out[3].split()[1:3] == ["XFRM", "LCON"], "the placement tool follows the transform tool: %s" % out[3])


def check_transform():
    out = run(["new", "add LITO Z", "set Z scale 2 0 1", "set Z rotation 30 0 0", "get Z transform"])
    m = np.array([float(v) for v in out[0].split()])
    check(np.all(np.isfinite(m)), "a light with a zero axis keeps a finite transform: %s" % out[0])
    out = run(["new", "add LITO R", "set R scale 3 2 5", "set R rotation 10 20 30", "set R translation 1 2 3",
               "get R transform"])
    m = np.array([float(v) for v in out[0].split()]).reshape(4, 4)
    check(np.allclose(m[:3, :3] @ m[:3, :3].T, np.eye(3), atol=1e-5), "rotation orthonormalised")
    check(np.allclose(m[3, :3], [1, 2, 3]), "position kept: %s" % m[3])


def ray_sphere(o, d, c, r):
    oc = o - c
    b = oc @ d
    q = b * b - (oc @ oc - r * r)
    if q <= 0:
        return None
    for t in (-b - math.sqrt(q), -b + math.sqrt(q)):
        if t > 0:
            return t
    return None


def check_picking():
    c = np.array([1.0, -0.5, -10.0])
    base = ["new", "add LITO P", "set P translation %g %g %g" % tuple(c), "call deselectObject P"]
    rays = [np.array(v) for v in ([0.12, -0.02, -1.0], [0.05, -0.1, -1.0], [0.1, -0.05, -1.0], [0.3, 0.2, -1])]
    rays = [d / np.linalg.norm(d) for d in rays]
    o = np.zeros(3)
    uid = run(base + ["get P uid"])[0]

    def picks(extra, opts=""):
        lines = base + extra + ["pick 0 0 0 %.9g %.9g %.9g %s" % (d[0], d[1], d[2], opts) for d in rays]
        return run(lines)

    # Visible sphere of diameter 3.
    for opts in ("", "skip-gizmos"):
        out = picks(["set P visibleShape 1", "set P size 3"], opts)
        for d, line in zip(rays, out):
            t = ray_sphere(o, d, c, 1.5)
            if t is None:
                check(line == "none", "sphere miss: %s" % line)
            else:
                check(line.split()[0] == uid and abs(float(line.split()[1]) - t) < 1e-4,
                      "sphere hit at %g: %s" % (t, line))
    # Visible rectangle 3 x 1.2 in the light's XY plane.
    out = picks(["set P visibleShape 1", "set P shape 1", "set P lengthX 3", "set P lengthY 1.2"])
    for d, line in zip(rays, out):
        t = (c[2] - o[2]) / d[2]
        p = o + t * d - c
        hit = abs(p[0]) < 1.5 and abs(p[1]) < 0.6
        if hit:
            check(line.split()[0] == uid and abs(float(line.split()[1]) - t) < 1e-4, "rect hit %g: %s" % (t, line))
        else:
            check(line == "none", "rect miss: %s" % line)
    # Shape hidden, light not selected: the icon radius only.
    for opts, radius in (("view 45", 0.028 * np.linalg.norm(c)), ("view 90", 0.028 * np.linalg.norm(c) *
                         math.sin(math.radians(45)) / math.sin(math.radians(22.5))), ("view 5 ortho", 0.14)):
        out = picks(["set P size 3"], opts)
        for d, line in zip(rays, out):
            u = (c - o) @ d
            v = np.linalg.norm(o + u * d - c)
            if u >= 0 and v <= radius:
                check(line.split()[0] == uid and abs(float(line.split()[1]) - v) < 1e-4, "icon hit %g: %s" % (v, line))
            else:
                check(line == "none", "icon miss (%s, v %g r %g): %s" % (opts, v, radius, line))
        out = picks(["set P size 3"], opts + " skip-gizmos")
        check(all(line == "none" for line in out), "skip-gizmos never hits icons: %s" % out)


def main():
    check_block_and_resave()
    check_gel()
    check_legacy_blocks()
    check_list_units_and_type()
    check_transform()
    check_picking()
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all light object checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
