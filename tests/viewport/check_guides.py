#!/usr/bin/env python3
"""The light-and-camera guide and the watermark through kvtool render scene: icons sit where numpy
projects the lights and cameras (the viewed camera has none, at most 128 a frame, none with guides
hidden); a selected spot light's gizmo stays inside its projected cone with the rings nearest the
apex brightest; the animation path runs green to red over a keyed box and is missing with two
selected or keys on one frame; the watermark stamp changes pixels only inside the rectangle of its size and
place, stays in final renders with hideLogo and leaves the viewport then; the guide images are
the script's output; kvtool vp units.

usage: check_guides.py KVTOOL
"""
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
RUN = CheckRun("kvguides")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write
FOV = 45.0


def render(lines, size, *args, eye=(0, 0, 8), target=(0, 0, 0)):
    # The render object stamps its watermark by default; only the watermark cases turn it on.
    script = write("scene.txt", "\n".join(["new", "units scene 2", "set Render logo 0"] + lines) + "\n")
    out = os.path.join(TMP, "frame.png")
    look = ",".join(str(v) for v in tuple(eye) + tuple(target))
    r = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--size", "%dx%d" % size, "--look-at", look,
                        "--set", "fieldOfView=%r" % FOV, "--set", "accumulationCount=1", *args],
                       capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        raise SystemExit("kvtool render scene failed:\n" + r.stdout[-2000:] + r.stderr[-3000:])
    return np.asarray(Image.open(out).convert("RGB")).astype(np.int32)


def project(points, size, eye, target):
    """Pixel positions (x right, y down) of world points through the look-at camera."""
    e = np.array(eye, dtype=float)
    f = np.array(target, dtype=float) - e
    f /= np.linalg.norm(f)
    right = np.cross(f, [0.0, 1.0, 0.0])
    right /= np.linalg.norm(right)
    up = np.cross(right, f)
    t = math.tan(math.radians(FOV) / 2)
    w, h = size
    out = []
    for p in points:
        d = np.array(p, dtype=float) - e
        z = d @ f
        out.append(((d @ right / (z * t * w / h) + 1) / 2 * w, (1 - d @ up / (z * t)) / 2 * h))
    return np.array(out)


def blobs(image, plain):
    # An icon's separate strokes (a point light's rays) join into one blob.
    changed = ndimage.binary_dilation(np.abs(image - plain).max(axis=2) > 40, iterations=3)
    labels, count = ndimage.label(changed)
    # Each blob's box centre: an icon's shape need not be symmetric about its middle.
    return [((c.start + c.stop) / 2, (r.start + r.stop) / 2) for r, c in ndimage.find_objects(labels)]


# Icons: three lights of the three types and a second camera around the origin.
LIGHTS = [("Sun", 0, (-2, 0, 0)), ("Spot", 1, (0, 0, 0)), ("Point", 2, (2, 0, 0))]
SCENE = []
for name, kind, (x, y, z) in LIGHTS:
    SCENE += ["add LITO %s" % name, "set %s type %d" % (name, kind), "set %s castShadows 0" % name,
              "set %s translation %r %r %r" % (name, x, y, z)]
SCENE += ["add CAMO Cam2", "set Cam2 translation 0 2 0"]
SIZE = (240, 200)
EYE = (0, 0, 8)
plain = render(SCENE, SIZE, "--guides", "--hide-guides", eye=EYE)
shown = render(SCENE, SIZE, "--guides", eye=EYE)
found = blobs(shown, plain)
expected = project([p for _, _, p in LIGHTS] + [(0, 2, 0)], SIZE, EYE, (0, 0, 0))
check(len(found) == 4, "icons: %d blobs, expected 4 (three lights and the second camera)" % len(found))
for ex, ey in expected:
    near = min((math.hypot(x - ex, y - ey) for x, y in found), default=1e9)
    check(near <= 2.0, "icons: no icon within 2 px of (%.1f, %.1f) (nearest %.1f)" % (ex, ey, near))
check(not np.any(np.abs(plain - render(SCENE, SIZE, eye=EYE)).max(axis=2) > 3),
      "icons: guides hidden still draws (against a frame without guides)")

# 130 lights in a grid: 128 icons, and the camera beyond the cap has none.
GRID = []
for k in range(130):
    GRID += ["add LITO L%d" % k, "set L%d castShadows 0" % k,
             "set L%d translation %r %r 0" % (k, (k % 13 - 6) * 1.0, (k // 13 - 4.5) * 1.0)]
GRID_SIZE, GRID_EYE = (600, 480), (0, 0, 14)
GRID += ["add CAMO Late", "set Late translation 0 -5.4 0"]
found = blobs(render(GRID, GRID_SIZE, "--guides", eye=GRID_EYE), render(GRID, GRID_SIZE, "--guides", "--hide-guides",
                                                                      eye=GRID_EYE))
check(len(found) == 128, "130 lights: %d icons, expected 128" % len(found))
late = project([(0, -5.4, 0)], GRID_SIZE, GRID_EYE, (0, 0, 0))[0]
check(min(math.hypot(x - late[0], y - late[1]) for x, y in found) > 10, "130 lights: the camera got an icon")

# A selected spot light's gizmo: a cone of range sqrt(0.9 / 0.1) = 3 m and half angle 30 along -z.
SPOT = ["add LITO S", "set S type 1", "set S castShadows 0", "set S brightness 0.9", "set S spotAngle 60"]
SPOT_SIZE, SPOT_EYE, SPOT_TARGET = (320, 240), (8, 1, -1.3), (0, 0, -1.3)
base = render(SPOT, SPOT_SIZE, "--guides", "--select", "none", eye=SPOT_EYE, target=SPOT_TARGET)
gizmo = render(SPOT, SPOT_SIZE, "--guides", "--select", "S", eye=SPOT_EYE, target=SPOT_TARGET)
diff = np.abs(gizmo - base).max(axis=2)
ring = lambda v: [(math.cos(a) * 1.5 * v, math.sin(a) * 1.5 * v, -math.cos(math.pi / 6) * 3 * v)
                  for a in np.linspace(0, 2 * math.pi, 64, endpoint=False)]
outline = project([(0, 0, 0)] + ring(1.0), SPOT_SIZE, SPOT_EYE, SPOT_TARGET)
ys, xs = np.nonzero(diff > 8)
check(len(xs) > 50, "spot gizmo: only %d pixels changed by the selection" % len(xs))
lo, hi = outline.min(axis=0) - 3, outline.max(axis=0) + 3
check(np.all((xs >= lo[0]) & (xs <= hi[0]) & (ys >= lo[1]) & (ys <= hi[1])),
      "spot gizmo: pixels outside the projected cone's outline")


def ring_brightness(v):
    points = project(ring(v), SPOT_SIZE, SPOT_EYE, SPOT_TARGET)
    values = []
    for x, y in points:
        xi, yi = int(x), int(y)
        values.append(diff[max(0, yi - 1):yi + 2, max(0, xi - 1):xi + 2].max())
    return float(np.median(values))


check(ring_brightness(0.25) > ring_brightness(1.0), "spot gizmo: the inner ring (%.0f) is not brighter than the outer "
      "(%.0f)" % (ring_brightness(0.25), ring_brightness(1.0)))
check(len(blobs(base, render(SPOT, SPOT_SIZE, "--guides", "--hide-guides", eye=SPOT_EYE,
                                   target=SPOT_TARGET))) == 1, "spot gizmo: an unselected spot draws more than its icon")

# Emitting shapes: a sphere light of diameter 4 visible in renders shows in final renders and in
# views showing guides, and never as a UI-mode shape; one that is not shows faintly only while
# selected, and not when its object is hidden.
LAMP = ["add LITO Lamp", "set Lamp type 2", "set Lamp castShadows 0", "set Lamp size 4", "set Lamp brightness 40"]
LAMP_SIZE = (160, 120)
centre = project([(0, 0, 0)], LAMP_SIZE, EYE, (0, 0, 0))[0]
cx, cy = int(centre[0]), int(centre[1])


def lamp_pixel(lines, *args):
    """The mean colour of a row inside the sphere, below the icon."""
    image = render(lines, LAMP_SIZE, *args, eye=EYE)
    return image[cy + 20, cx + 10:cx + 21].mean(axis=0)


def apart(a, b):
    return float(np.abs(a - b).max())


dark = lamp_pixel(LAMP + ["set Lamp visibleShape 0"], "--ui", "--final", "--set", "offlineRender=1")
plain_lamp = lamp_pixel(LAMP, "--guides", "--select", "none")
VISIBLE = LAMP + ["set Lamp visibleShape 1"]
# The renderer's scene-pass record: final with offlineRender, guides shown with visibilityGuides.
check(apart(lamp_pixel(VISIBLE, "--ui", "--final", "--set", "offlineRender=1"), dark) > 30,
      "emitter: a visible-in-render sphere does not show in a final render")
check(apart(lamp_pixel(VISIBLE, "--guides", "--select", "none", "--set", "visibilityGuides=1"), plain_lamp) > 30,
      "emitter: a visible-in-render sphere does not show in the view")
check(apart(lamp_pixel(VISIBLE, "--guides", "--select", "Lamp"), plain_lamp) <= 2,
      "emitter: a visible-in-render light shows a UI-mode shape")
faint = apart(lamp_pixel(LAMP, "--guides", "--select", "Lamp"), plain_lamp)
check(5 < faint, "emitter: a selected light shows no faint shape (%.0f apart)" % faint)
check(apart(lamp_pixel(LAMP + ["call setHidden Lamp 1 1"], "--guides", "--select", "Lamp"), plain_lamp) <= 2,
      "emitter: a hidden light shows its shape")

# Watermark: size 0.2 of 270 = 54 high, 216 wide (a 4:1 image), at (0, 0) and (1, 1).
WM_SIZE = (480, 270)
for x, y in ((0, 0), (1, 1)):
    lines = ["set Render logo 1", "set Render logoS 0.2", "set Render logoX %d" % x, "set Render logoY %d" % y]
    off = render(["set Render logo 0"], WM_SIZE, "--ui", "--final")
    on = render(lines, WM_SIZE, "--ui", "--final")
    changed = np.abs(on - off).max(axis=2) > 0
    w, h = 216, 54
    left = 0 if x == 0 else WM_SIZE[0] - w
    top = WM_SIZE[1] - h if y == 0 else 0  # y = 0 is the bottom of the frame
    inside = np.zeros_like(changed)
    inside[top:top + h, left:left + w] = True
    check(changed.any(), "watermark (%d, %d): nothing stamped" % (x, y))
    check(not np.any(changed & ~inside), "watermark (%d, %d): pixels changed outside its rectangle" % (x, y))
    check(not np.any(np.abs(render(["set Render logo 0"] + lines[1:], WM_SIZE, "--ui", "--final") - off) > 0),
          "watermark: logo 0 changed the frame")
    hidden = lines + ["set Render hideLogo 1"]
    check(np.any(np.abs(render(hidden, WM_SIZE, "--ui", "--final") - off) > 0), "watermark: hideLogo left final renders")
    view_off = render(["set Render logo 0"], WM_SIZE, "--guides")
    check(not np.any(np.abs(render(hidden, WM_SIZE, "--guides") - view_off) > 0), "watermark: hideLogo still in the view")
    check(np.any(np.abs(render(lines, WM_SIZE, "--guides") - view_off) > 0), "watermark: not in the view")

# Path: a box keyed on all nine channels from frame 0 to 24, x from -1 to 1: green near the first
# sample, red near the last; none with two selected or with keys on one frame.
BOX_OBJ = RUN.box_obj(material=None)


def keyed(last):
    lines = ["mesh B " + BOX_OBJ, "add LITO Sun", "set Sun type 0", "set Sun castShadows 0"]
    for channel, start, end in (("Translation X", -1, 1), ("Translation Y", 0, 0), ("Translation Z", 0, 0),
                                ("Rotation X", 0, 0), ("Rotation Y", 0, 0), ("Rotation Z", 0, 0),
                                ("Scale X", 1, 1), ("Scale Y", 1, 1), ("Scale Z", 1, 1)):
        lines += ['key B "%s" 0 %r' % (channel, start), 'key B "%s" %d %r' % (channel, last, end)]
    return lines


# The ribbon is 0.3 % of the view's height wide (k = 0.0013 per unit of distance): a view 720 high
# shows it about two pixels wide.
PATH_SIZE, PATH_EYE, PATH_TARGET = (960, 720), (0, 3, 6), (0, 0.5, 0)
ends = project([(-1, 0, 0), (1, 0, 0)], PATH_SIZE, PATH_EYE, PATH_TARGET)


def ribbon_ends(lines, select):
    """The mean colour of the changed pixels within 4 px of each projected end (None: none)."""
    base = render(lines, PATH_SIZE, "--guides", "--select", "none", eye=PATH_EYE, target=PATH_TARGET)
    image = render(lines, PATH_SIZE, "--guides", "--select", select, eye=PATH_EYE, target=PATH_TARGET)
    changed = np.abs(image - base).max(axis=2) > 30
    yy, xx = np.mgrid[0:PATH_SIZE[1], 0:PATH_SIZE[0]]
    out = []
    for ex, ey in ends:
        near = changed & (np.hypot(xx + 0.5 - ex, yy + 0.5 - ey) <= 4)
        out.append(image[near].mean(axis=0) if near.any() else None)
    return out


first, last = ribbon_ends(keyed(24), "B")
check(first is not None and first[1] > first[0], "path: near the first sample not green-dominant: %s" % first)
check(last is not None and last[0] > last[1], "path: near the last sample not red-dominant: %s" % last)
check(ribbon_ends(keyed(24), "B,Sun") == [None, None], "path: drawn with two selected")
check(ribbon_ends(keyed(0), "B") == [None, None], "path: drawn with keys on one frame")


def ribbon_rows(eye):
    """The rows the ribbon covers in the middle column, with the eye at EYE."""
    base = render(keyed(24), PATH_SIZE, "--guides", "--select", "none", eye=eye, target=PATH_TARGET)
    image = render(keyed(24), PATH_SIZE, "--guides", "--select", "B", eye=eye, target=PATH_TARGET)
    middle = int(project([(0.8, 0, 0)], PATH_SIZE, eye, PATH_TARGET)[0][0])
    return int(np.count_nonzero(np.abs(image - base)[:, middle].max(axis=1) > 30))


# As wide on the screen from four times as far (it was four times as wide: 4 pixels at 4 units, 30 at 32).
near_rows, far_rows = ribbon_rows(PATH_EYE), ribbon_rows(tuple(4 * c for c in PATH_EYE))
check(1 <= near_rows <= 4 and abs(far_rows - near_rows) <= 1,
      "path: the ribbon covers %d rows near and %d from four times as far" % (near_rows, far_rows))

# An orthographic view shows the ribbon too, as wide at every depth as a view of 45 degrees of the
# same height: the width from the fitted eye's distance was a hundredth of a pixel.
def ortho_rows(eye, height):
    ortho = ("--set", "projection=1", "--set", "orthoHeight=%r" % height)
    base = render(keyed(24), PATH_SIZE, "--guides", "--select", "none", *ortho, eye=eye, target=PATH_TARGET)
    image = render(keyed(24), PATH_SIZE, "--guides", "--select", "B", *ortho, eye=eye, target=PATH_TARGET)
    middle = int(PATH_SIZE[0] / 2 + 0.8 * PATH_SIZE[1] / height)
    return int(np.count_nonzero(np.abs(image - base)[:, middle].max(axis=1) > 30))


ortho_near, ortho_far = ortho_rows(PATH_EYE, 4.0), ortho_rows(tuple(4 * c for c in PATH_EYE), 4.0)
check(1 <= ortho_near <= 4 and ortho_near == ortho_far,
      "path: orthographic ribbon covers %d rows, %d from four times as far" % (ortho_near, ortho_far))

# The guide images are the script's output byte for byte.
images = os.path.join(TMP, "images")
subprocess.run([sys.executable, "scripts/gen_viewport_images.py", KVTOOL, images], check=True, capture_output=True)
for name in sorted(os.listdir(images)):
    kept = os.path.join("data/gui/viewport", name)
    with open(os.path.join(images, name), "rb") as made, open(kept, "rb") as shipped:
        check(made.read() == shipped.read(), "%s differs from scripts/gen_viewport_images.py's output" % kept)

# kvtool vp units.
r = subprocess.run([KVTOOL, "vp", "units", "parse:mm", "parse:M", "parse:mmm", "factor:1:2", "names"],
                   capture_output=True, text=True)
out = r.stdout.splitlines()
check(r.returncode == 0 and out[:3] == ["unit=0", "unit=8", "unit=8"], "vp units parse: %r" % out[:3])
check(len(out) > 3 and abs(float(out[3].split("=")[1]) - 0.01) < 1e-9, "vp units factor:1:2: %r" % out[3:4])
TABLE = ["0 Millimeters (mm) mm 0.001", "1 Centimeters (cm) cm 0.01", "2 Meters (m) m 1", "3 Kilometers (km) km 1000",
         "4 Inches (in) in 0.0254", "5 Feet (ft) ft 0.3048", "6 Yards (yd) yd 0.9144", "7 Miles (mi) mi 1609.344"]
check(out[4:] == TABLE, "vp units names: %r" % out[4:])
check(subprocess.run([KVTOOL, "vp", "units", "factor:x:2"], capture_output=True).returncode == 1,
      "vp units: a bad factor op is not refused")

print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
