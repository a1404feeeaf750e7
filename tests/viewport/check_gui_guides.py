#!/usr/bin/env python3
"""kvtool gui run's guide commands in a scene viewport: a box previewed with a one-colour map
shows that colour (as render post gives it back through an empty preset) on every box pixel and
asks for the depth pass; a preview naming only a hidden box draws nothing and asks for none;
"preview none" restores the frame; a material texture field's viewport-preview button shows its map the
same way and a second press takes it off. The drag guide, while a payload and a texture are under way,
shows the texture on the current texture project's linked box with the depth pass, draws nothing
and asks for none without a project; "dragguide none" ends both.
Light and camera icons sit where the viewport's camera projects them, none for the camera looked
through, none with guides hidden.

usage: check_gui_guides.py KVTOOL
"""
import json
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image
from scipy import ndimage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvguiguides")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write

BOX_OBJ = RUN.box_obj(uv=True)
GREY = write("grey.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n")
SCENE = os.path.join(TMP, "scene.qxscene")
lines = ["new", "mesh B " + BOX_OBJ, "add LITO Sun", "set Sun type 0", "set Sun rotation -60 210 0",
         "set \"Main Camera\" translation 0.5 1.5 4", "save " + SCENE]
done = subprocess.run([KVTOOL, "scene", "run", write("scene.txt", "\n".join(lines) + "\n")], capture_output=True,
                      text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])
COLOUR = (200, 60, 30)
MAP = os.path.join(TMP, "map.png")
Image.new("RGB", (64, 64), COLOUR).save(MAP)
posted = os.path.join(TMP, "posted.png")
subprocess.run([KVTOOL, "render", "post", MAP, "-o", posted, "--preset", write("empty.qxpost", "")], check=True,
               capture_output=True)
WANT = np.asarray(Image.open(posted).convert("RGB")).astype(np.int64)[32, 32]


def gui(name, body, material=GREY):
    script = write(name + ".kvs", "main 400 300\nscene %s --material Grey=%s\nviewports vps size 160 120\nshow vps\n"
                                  "viewopt viewport1 antiAliasing 0\n%s\n" % (SCENE, material, body))
    r = subprocess.run([KVTOOL, "gui", "run", script, "--out", TMP], capture_output=True, text=True, timeout=900)
    if r.returncode != 0 or not r.stdout.rstrip().endswith("script ok"):
        raise SystemExit("%s failed:\n%s\n%s" % (name, r.stdout[-2000:], r.stderr[-3000:]))
    return [line for line in r.stdout.splitlines() if line.startswith("passes=")]


def png(name):
    return np.asarray(Image.open(os.path.join(TMP, name)).convert("RGB")).astype(np.int64)


# The box's pixels: where the frame differs from the frame with the box hidden.
passes = gui("preview", "snapshot vps plain.png\nscenecmd call setHidden B 1 1\nsnapshot vps empty.png\n"
                        "scenecmd call setHidden B 0 1\npreview B %s\nsnapshot vps shown.png\nprint passes viewport1\n"
                        "preview none\nsnapshot vps restored.png\nprint passes viewport1\n"
                        "scenecmd call setHidden B 1 1\npreview B %s\nsnapshot vps hidden.png\n"
                        "print passes viewport1" % (MAP, MAP))
plain, empty, shown, restored, hidden = (png(n + ".png") for n in ("plain", "empty", "shown", "restored", "hidden"))
box = np.abs(plain - empty).max(axis=2) > 8
check(box.sum() > 500, "the box covers only %d pixels" % box.sum())
off = np.abs(shown[box] - WANT).max(axis=1)
check(off.max() <= 3, "preview: %d of %d box pixels further than 3/255 from %s (worst %d)" %
      ((off > 3).sum(), box.sum(), WANT.tolist(), off.max()))
check('"Depth Pass"' in passes[0], "preview: no depth pass asked: %s" % passes[0])
check(np.abs(restored - plain).max() <= 3, "preview none: the frame is not restored (max %d)" %
      np.abs(restored - plain).max())
check(np.abs(hidden - empty).max() <= 3, "preview of a hidden box draws (max %d)" % np.abs(hidden - empty).max())
check('"Depth Pass"' not in passes[2], "preview of a hidden box asks for the depth pass: %s" % passes[2])

# A material texture field's viewport-preview button: its map shows on the material's box as the
# shared preview shows it; pressed again, the frame is back.
MAPPED = write("mapped.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                             "@Sub SRAlbedo = SRAlbedoMap\n    Albedo Map = @Tex file \"%s\" @EndTex\n"
                             "    Color = 0.5 0.5 0.5\n@End\n" % MAP)
field = '"mp/SRAlbedo/Albedo Map.viewport"'
gui("field", "add matpanel mp scene:Grey\nshow mp\npass\nsnapshot vps lit.png\nclick %s\npass\n"
             "snapshot vps field.png\nclick %s\npass\nsnapshot vps unpressed.png" % (field, field), MAPPED)
lit = png("lit.png")
check(np.abs(lit[box] - WANT).max(axis=1).mean() > 12, "field preview: the lit box already looks like the map")
off = np.abs(png("field.png")[box] - WANT).max(axis=1)
check(off.max() <= 3, "field preview: %d of %d box pixels further than 3/255 from %s (worst %d)" %
      ((off > 3).sum(), box.sum(), WANT.tolist(), off.max()))
check(np.abs(png("unpressed.png") - lit).max() <= 3, "field preview: pressed again, the frame is not restored (max %d)" %
      np.abs(png("unpressed.png") - lit).max())

# The drag guide: nothing without a texture project; with one linking the box's material the
# box shows the map, with a depth pass; "dragguide none" ends it.
passes = gui("drag", "snapshot vps before.png\ndragguide %s\nsnapshot vps alone.png\nprint passes viewport1\n"
                     "dragguide none\nscenecmd add PNTO P\nscenecmd project P link Grey\n"
                     "scenecmd project P current\nsnapshot vps linked.png\ndragguide %s\n"
                     "snapshot vps dragging.png\nprint passes viewport1\n"
                     "dragguide none\nsnapshot vps after.png\nprint passes viewport1" % (MAP, MAP))
check('"Depth Pass"' not in passes[0], "drag guide: a depth pass without a texture project: %s" % passes[0])
check(np.abs(png("alone.png") - png("before.png")).max() <= 3, "drag guide: drew without a texture project")
off = np.abs(png("dragging.png")[box] - WANT).max(axis=1)
check(off.max() <= 3, "drag guide: %d of %d box pixels further than 3/255 from %s (worst %d)" %
      ((off > 3).sum(), box.sum(), WANT.tolist(), off.max()))
check('"Depth Pass"' in passes[1], "drag guide: no depth pass during the drag: %s" % passes[1])
check('"Depth Pass"' not in passes[2], "drag guide: a depth pass after the drag ended: %s" % passes[2])
check(np.abs(png("after.png") - png("linked.png")).max() <= 3, "drag guide: the frame is not restored after the drag")

# Icons in a viewport: three lights and a second camera, centred within 2 px of where the
# viewport's camera (print camera) projects them (below the strip controls); the camera looked
# through has none, so four blobs in all; none with guides hidden.
ICONS = os.path.join(TMP, "icons.qxscene")
lines = ["new", "set \"Main Camera\" translation 0 0 8"]
for name, kind, x in (("Sun", 0, -2), ("Spot", 1, 0), ("Point", 2, 2)):
    lines += ["add LITO " + name, "set %s type %d" % (name, kind), "set %s castShadows 0" % name,
              "set %s translation %d 0 0" % (name, x)]
lines += ["add CAMO Cam2", "set Cam2 translation 1 -1 4", "save " + ICONS]
subprocess.run([KVTOOL, "scene", "run", write("icons.txt", "\n".join(lines) + "\n")], check=True, capture_output=True,
               timeout=300)
script = write("icons.kvs", "main 400 300\nscene %s\nviewports vps size 200 150\nshow vps\n"
                            "viewopt viewport1 antiAliasing 0\nsnapshot vps on.png\nprint camera viewport1\n"
                            "print view viewport1\nviewopt viewport1 showGuides 0\nsnapshot vps off.png\n" % ICONS)
r = subprocess.run([KVTOOL, "gui", "run", script, "--out", TMP], capture_output=True, text=True, timeout=900)
if r.returncode != 0 or not r.stdout.rstrip().endswith("script ok"):
    raise SystemExit("icons failed:\n%s\n%s" % (r.stdout[-2000:], r.stderr[-3000:]))
printed = dict(line.split("=", 1) for line in r.stdout.splitlines() if "=" in line)
camera, view = json.loads(printed["camera"]), json.loads(printed["view"])
rx, ry, rw, rh = view["rect"]


def icon_centres(on, off):
    changed = ndimage.binary_dilation(np.abs(png(on) - png(off)).max(axis=2)[ry:ry + rh, rx:rx + rw] > 40,
                                      iterations=3)
    labels, count = ndimage.label(changed)
    # Each blob's box centre: an icon's shape need not be symmetric about its middle.
    return [((c.start + c.stop) / 2 - 0.5, (r.start + r.stop) / 2 - 0.5) for r, c in ndimage.find_objects(labels)]


world = np.array(camera["world"], dtype=float).reshape(4, 4)
t = math.tan(math.radians(camera["fov"]) / 2)
expected = []
for point in ((-2, 0, 0), (0, 0, 0), (2, 0, 0), (1, -1, 4)):
    d = np.array(point, dtype=float) - world[3, :3]
    z = -d @ world[2, :3]
    expected.append(((d @ world[0, :3] / (z * t * rw / rh) + 1) / 2 * rw, (1 - d @ world[1, :3] / (z * t)) / 2 * rh))
found = icon_centres("on.png", "off.png")
check(len(found) == 4, "viewport icons: %d blobs, expected 4" % len(found))
for ex, ey in expected:
    near = min((math.hypot(x + 0.5 - ex, y + 0.5 - ey) for x, y in found), default=1e9)
    check(near <= 2.0, "viewport icons: none within 2 px of (%.1f, %.1f) (nearest %.1f)" % (ex, ey, near))
print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
