"""kvtool export usd-preview: the image of a USD file (a cube, its own bright light and a shadow
catcher) read back by Pillow, against the same file without its light; the eviction log; sizes,
a file without meshes, and the refusals.

usage: kvtool_usd_preview_check.py KVTOOL
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kvusdpreview-")
check = run.check
FRAMES = "8"  # the default 64 accumulate the same picture, only smoother

# A 1 m cube standing on the floor at the origin, red; a sphere light far brighter than the
# preview's own, and a shadow catcher with its plane, both under a group.
CUBE = """#usda 1.0
(
    upAxis = "Y"
    metersPerUnit = 0.01
)
def Xform "World"
{
    def Mesh "Cube" (prepend apiSchemas = ["MaterialBindingAPI"])
    {
        point3f[] points = [(-50, 0, -50), (50, 0, -50), (50, 100, -50), (-50, 100, -50), (-50, 0, 50), (50, 0, 50), (50, 100, 50), (-50, 100, 50)]
        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 3, 7, 6, 2, 0, 4, 7, 3, 1, 2, 6, 5]
        rel material:binding = </World/Red>
    }
    def Material "Red"
    {
        token outputs:surface.connect = </World/Red/S.outputs:surface>
        def Shader "S"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (0.8, 0.1, 0.1)
            float inputs:roughness = 0.5
            int inputs:useSpecularWorkflow = 0
        }
    }
    def Xform "Rig"
    {
LIGHT        def Xform "Catcher"
        {
            bool orvoShadowCatcher = 1
            def Mesh "Shadow_Plane"
            {
                point3f[] points = [(-300, 0, -300), (300, 0, -300), (300, 0, 300), (-300, 0, 300)]
                int[] faceVertexCounts = [4]
                int[] faceVertexIndices = [0, 3, 2, 1]
            }
        }
    }
}
"""
LIGHT = """        def SphereLight "Lamp"
        {
            float inputs:intensity = 5000000
            float inputs:radius = 10
            double3 xformOp:translate = (0, 250, 250)
            uniform token[] xformOpOrder = ["xformOp:translate"]
        }
"""


def kv(*args):
    return subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=600, cwd=run.tmp)


def preview(name, *extra):
    out = os.path.join(run.tmp, name + ".png")
    r = kv("export", "usd-preview", os.path.join(run.tmp, name + ".usda"), "-o", out, "--frames", FRAMES, *extra)
    check(r.returncode == 0, "usd-preview %s: exit %d: %s" % (name, r.returncode, r.stderr[-1500:]))
    return r, out


def rgb(path):
    return np.asarray(Image.open(path).convert("RGB"), dtype=np.float64) / 255.0


run.write("lit.usda", CUBE.replace("LIGHT", LIGHT))
run.write("plain.usda", CUBE.replace("LIGHT", ""))

# The picture: lit, not flat, the cube in the middle; the file's light takes no part.
r, lit = preview("lit")
lines = r.stdout.strip().splitlines()
check(lines[-1:] == ["preview=256x256 format=0 layers=1"], "last line: %r" % lines[-1:])
evicted = [l[len("evicting resource: "):] for l in r.stderr.splitlines() if l.startswith("evicting resource: ")]
check("Red" in evicted and any(e.endswith("preview.qxsky") for e in evicted),
      "the release evicts the file's material and the preview sky: %r" % [e for e in evicted if "shader" not in e])
if os.path.exists(lit):
    image = rgb(lit)
    check(image.shape == (256, 256, 3), "size %r" % (image.shape,))
    check(image.std() > 0.02, "standard deviation %.4f" % image.std())
    background = image[2, 2]
    cube = np.abs(image - background).max(axis=2) > 0.05
    ys, xs = np.nonzero(cube)
    check(len(xs) > 256 * 256 * 0.1, "cube pixels %d" % len(xs))
    if len(xs):
        cx, cy = xs.mean(), ys.mean()
        check(abs(cx - 127.5) < 16 and abs(cy - 127.5) < 16, "the cube's pixels centre on %.1f, %.1f" % (cx, cy))
        red = image[cube].mean(axis=0)
        check(red[0] > red[1] + 0.1 and red[0] > red[2] + 0.1, "the cube wears its red material: %r" % red)
        # Lit by the key light: its faces differ.
        check(image[cube].std(axis=0).max() > 0.03, "the cube's faces are shaded alike")
    _, plain = preview("plain")
    if os.path.exists(plain):
        diff = np.abs(rgb(plain) - image).mean()
        check(diff <= 1.0 / 255.0, "the file's own light changed the image by %.5f on average" % diff)

# Another size, and a file without meshes (the unframed camera still gives an image).
r, small = preview("plain", "--size", "96x64")
check(r.stdout.strip().splitlines()[-1:] == ["preview=96x64 format=0 layers=1"], "96x64: %r" % r.stdout[-200:])
if os.path.exists(small):
    check(Image.open(small).size == (96, 64), "96x64 file: %r" % (Image.open(small).size,))
run.write("lamp.usda", '#usda 1.0\ndef SphereLight "Lamp" { float inputs:intensity = 5 }\n')
r, _ = preview("lamp")
check(r.stdout.strip().endswith("preview=256x256 format=0 layers=1"), "a file without meshes: %r" % r.stdout[-200:])

# Refusals: exit 1, a message, nothing written.
run.write("broken.usda", '#usda 1.0\ndef Mesh "A" { point3f[] points = [(0, 0\n')
refused = [
    (["missing.usda", "-o", "x1.png"], "cannot load"),
    (["broken.usda", "-o", "x2.png"], "cannot load"),
    (["plain.usda", "-o", "x3.jpg"], "must end in .png"),
    (["plain.usda", "-o", "x4.png", "--frames", "0"], "--frames"),
    (["plain.usda", "-o", "x5.png", "--size", "0x5"], "--size"),
    (["plain.usda"], "usage"),
]
for args, text in refused:
    r = kv("export", "usd-preview", *args)
    check(r.returncode == 1 and text in r.stderr, "%s: exit %d: %r" % (args, r.returncode, r.stderr[-300:]))
for name in ("x1.png", "x2.png", "x3.jpg", "x4.png", "x5.png"):
    check(not os.path.exists(os.path.join(run.tmp, name)), "%s written by a refused run" % name)

print("%d failure(s)" % len(run.failures))
sys.exit(1 if run.failures else 0)
