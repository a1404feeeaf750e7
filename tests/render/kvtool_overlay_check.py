"""kvtool render overlay against pixel sets computed with numpy: the drawer's five spaces at GUI
scales 1 and 2, point and line sizes, colour interpolation, strips beside non-finite points, list
building, the transform stack's messages, colour presets, circles, rotated images, text placement
and alignment, image annotation, line meshes, and world lines over a rendered scene's depth, all
under the Vulkan validation layer.

usage: kvtool_overlay_check.py KVTOOL
"""
import atexit
import shutil
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from objmodels import uv_sphere_obj  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
TMP = tempfile.mkdtemp(prefix="kv_overlay_")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(script, *args, size=(128, 128), expect_ok=True):
    """Runs a script; returns (stdout lines, stderr, RGBA array with row 0 at the bottom)."""
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as f:
        f.write(script)
    out = os.path.join(TMP, "out.png")
    command = [KVTOOL, "render", "overlay", path, "-o", out, "--size", "%dx%d" % size, "--validate", *args]
    result = subprocess.run(command, capture_output=True, text=True, cwd=TMP)
    if expect_ok and result.returncode != 0:
        raise SystemExit("kvtool failed: %s\n%s" % (" ".join(command), result.stderr))
    lines = result.stdout.splitlines()
    if expect_ok:
        check(lines and lines[-1] == "overlay=%dx%d" % size, "last line names the target size")
    image = np.array(Image.open(out))[::-1].astype(int) if os.path.exists(out) else None
    return lines, result.stderr, image


def lit(image):
    return image[..., 3] > 0


def bbox(mask):
    ys, xs = np.nonzero(mask)
    if len(xs) == 0:
        return None
    return int(xs.min()), int(xs.max()), int(ys.min()), int(ys.max())


def rect_mask(x0, x1, y0, y1, shape=(128, 128)):
    """Pixels whose centres lie inside [x0, x1) x [y0, y1) (y up)."""
    ys, xs = np.mgrid[0 : shape[0], 0 : shape[1]] + 0.5
    return (xs > x0) & (xs < x1) & (ys > y0) & (ys < y1)


def spaces():
    for scale in (1, 2):
        s = scale
        cases = {
            1: rect_mask(10 * s, 50 * s, 10 * s, 30 * s),
            4: rect_mask(10, 50, 10, 30),
            2: rect_mask(10 * s, 50 * s, 128 - 30 * s, 128 - 10 * s),
        }
        for space, expected in cases.items():
            _, _, image = run("drawer %d\nsetColor 1 0 0 1\ndrawRect 10 10 40 20 1\n" % space, "--scale", str(scale))
            check(np.array_equal(lit(image), expected), "drawRect in space %d at scale %d covers the expected pixels" % (space, scale))
        # Normalized: x from -1 to 1 across a square target, whatever the GUI scale.
        _, _, image = run("drawer 3\nsetColor 1 0 0 1\ndrawRect -0.5 -0.25 1 0.5 1\n", "--scale", str(scale))
        check(np.array_equal(lit(image), rect_mask(32, 96, 48, 80)), "drawRect in space Normalized at scale %d" % scale)

    # World with a look-at camera: the rectangle's corners land where the camera projects them.
    eye, target = (1.5, 2.0, 6.0), (0.0, 0.0, 0.0)
    camera = camera_matrix(eye, target)
    lines = subprocess.run([KVTOOL, "render", "camera", "--set", "width=128", "--set", "height=128",
                            "--set", "cameraMatrix=" + ",".join("%.9g" % v for v in camera)],
                           capture_output=True, text=True, check=True).stdout.splitlines()
    matrices = {l.split()[0]: np.array([float(v) for v in l.split()[1:]]).reshape(4, 4).T for l in lines}
    vp = matrices["projection"] @ matrices["view"]
    corners = []
    for x, y in ((-1, -0.5), (1, -0.5), (1, 0.5), (-1, 0.5)):
        c = vp @ np.array([x, y, 0, 1.0])
        corners.append(((c[0] / c[3] * 0.5 + 0.5) * 128, (c[1] / c[3] * 0.5 + 0.5) * 128))
    _, _, image = run("drawer 0\ndepthMode 0\nsetColor 0 1 0 1\ndrawRect -1 -0.5 2 1 1\ntoScreen 1 0.5 0\n",
                      "--look-at", "%g,%g,%g,%g,%g,%g" % (eye + target))
    inside = polygon_distance(corners)
    mask = lit(image)
    check(np.all(inside[mask] > -1.0), "World rectangle: no pixel more than 1 px outside the projected corners")
    check(np.all(mask[inside > 1.0]), "World rectangle: every pixel 1 px inside the projected corners is drawn")


def camera_matrix(eye, target):
    f = np.subtract(target, eye)
    z = -f / np.linalg.norm(f)
    x = np.cross([0, 1, 0], z)
    x /= np.linalg.norm(x)
    y = np.cross(z, x)
    m = np.identity(4)
    m[:3, 0], m[:3, 1], m[:3, 2], m[:3, 3] = x, y, z, eye
    return m.T.reshape(-1)  # column by column


def polygon_distance(corners, shape=(128, 128)):
    """Signed distance (positive inside) of each pixel centre to a convex polygon."""
    ys, xs = np.mgrid[0 : shape[0], 0 : shape[1]] + 0.5
    area = sum(corners[i][0] * corners[(i + 1) % 4][1] - corners[(i + 1) % 4][0] * corners[i][1] for i in range(4))
    sign = 1 if area > 0 else -1
    distance = np.full(shape, np.inf)
    for i in range(4):
        (ax, ay), (bx, by) = corners[i], corners[(i + 1) % 4]
        nx, ny = -(by - ay) * sign, (bx - ax) * sign
        length = math.hypot(nx, ny)
        distance = np.minimum(distance, ((xs - ax) * nx + (ys - ay) * ny) / length)
    return distance


def points_and_lines():
    for scale, extra, expected in ((1, "", 3), (2, "", 6), (2, "unscaled 1\n", 3)):
        script = "size 3\n%ssetColor 1 1 1 1\nbegin 0\naddVertex 40 40 0\nend\nbegin 1\naddVertex 10 20 0\naddVertex 60 20 0\nend\n" % extra
        _, _, image = run(script, "--scale", str(scale))
        mask = lit(image)
        centre = 40 * (1 if extra else scale)
        point = bbox(mask[centre - 10 : centre + 10, centre - 10 : centre + 10])
        check(point and point[1] - point[0] + 1 == expected and point[3] - point[2] + 1 == expected,
              "a point of size 3 at scale %d %s is a %d px square (got %s)" % (scale, extra.strip(), expected, point))
        column = mask[:, 30 * (1 if extra else scale)]
        rows = np.nonzero(column[: 40 * scale])[0]
        check(abs(len(rows) - expected) <= 1, "a line of size 3 at scale %d %s is %d px wide (got %d)" % (scale, extra.strip(), expected, len(rows)))
    _, _, image = run("drawer 4\nsize 3\nsetColor 1 1 1 1\nbegin 0\naddVertex 40 40 0\nend\n", "--scale", "2")
    point = bbox(lit(image))
    check(point and point[1] - point[0] + 1 == 3, "points in space Pixels are never scaled")

    # Colours interpolate from end to end.
    _, _, image = run("drawer 4\nsize 4\nbegin 1\nsetColor 1 0 0 1\naddVertex 10 50 0\nsetColor 0 0 1 1\naddVertex 110 50 0\nend\n")
    row = image[50, 12:108]
    check(np.all(np.diff(row[:, 0]) <= 0) and np.all(np.diff(row[:, 2]) >= 0) and row[0, 0] > 240 and row[-1, 2] > 240,
          "red falls and blue rises along a line drawn from red to blue")
    middle = image[50, 60]
    check(abs(middle[0] - middle[2]) <= 8 and 150 < middle[0] < 215, "the middle of the line is half red, half blue: %s" % middle)

    # A strip whose next point is NaN or infinite loses only the segments to that point: the
    # segment before it is drawn whole (it had vanished, its join reaching for the bad point).
    for bad in ("nan 100 0", "inf 100 0", "1e38 -1e38 0"):
        _, _, image = run("drawer 4\nsize 4\nbegin 2\naddVertex 20 10 0\naddVertex 60 10 0\naddVertex 60 90 0\n"
                          "addVertex %s\nend\n" % bad)
        column = lit(image)[15:85, 58:63].any(axis=1)
        check(column.all(), "the segment before a point %s is drawn: %d of 70 rows" % (bad, column.sum()))


def lists_and_messages():
    script = """begin 5
addVertex 0 0 0
addVertex 1 0 0
addVertex 2 0 0
addVertex 3 0 0
list
begin 3
addVertex 0 0 0
addVertex 1 0 0
addVertex 1 2 0
list
begin 3
addVertex 0 0 0
addVertex 1 0 0
list
begin 2
addVertex 0 0 0
list
begin 7
addVertex 0 0 0
addVertex 1 0 0
addVertex 2 0 0
addVertex 3 0 0
addVertex 4 0 0
addVertex 5 0 0
list
"""
    script += "pushTransform\n" * 20 + "drawer 1\npopTransform\n"
    lines, errors, _ = run(script)
    groups, current = [], None
    for line in lines:
        if line.startswith("list "):
            current = [line]
            groups.append(current)
        elif line.startswith("v ") and current is not None:
            current.append([float(v) for v in line.split()[1:]])
    xs = lambda group: [int(v[0]) for v in group[1:]]
    check(groups[0][0] == "list type=2 count=6 batch=4" and xs(groups[0]) == [2, 1, 0, 3, 1, 2], "a 4-vertex strip gives (2, 1, 0), (3, 1, 2)")
    check(groups[1][0] == "list type=1 count=6 batch=3", "a loop of 3 gives 3 segments")
    check(groups[1][1][4:] == [-1, -2, 0, 0] and groups[1][2][4:] == [0, 2, 0, 0], "neighbour directions of a loop's first segment")
    check(groups[2][0] == "list type=1 count=2 batch=2", "a loop of 2 gives 1 segment")
    check(groups[3][0] == "list type=1 count=0 batch=1", "a 1-vertex strip gives nothing")
    check(groups[4][0] == "list type=2 count=6 batch=6" and xs(groups[4]) == [3, 0, 1, 3, 1, 2], "6 quad vertices give one quad")
    check(errors.count("QuickDraw stack overflow!") == 1, "the 20th push logs the overflow once")
    check(errors.count("QuickDraw stack underflow!") == 1, "a pop on a new drawer logs the underflow")

    # Preset 10 changes nothing; 12 is black at the given alpha. end twice draws twice.
    _, _, image = run("setColor 1 0 0 1\nsetColorPreset 10 0.5\ndrawRect 0 0 20 20 1\n"
                      "setColorPreset 12 0.5\ndrawRect 40 0 20 20 1\n"
                      "setColor 1 1 1 0.5\nbegin 7\naddVertex 80 0 0\naddVertex 100 0 0\naddVertex 100 20 0\naddVertex 80 20 0\nend\n"
                      "drawRect 104 0 20 20 1\nend\n")
    check(list(image[10, 10]) == [255, 0, 0, 255], "preset 10 keeps the colour and its alpha")
    check(list(image[10, 50]) == [0, 0, 0, 128], "preset 12 is black at alpha 0.5: %s" % image[10, 50])
    once, twice = image[10, 90], image[10, 114]
    check(188 - 3 <= once[0] <= 188 + 3 and twice[0] > once[0] + 20, "a second end draws the batch again: %s %s" % (once, twice))


def shapes():
    lines, _, image = run("setColor 1 1 1 1\ndrawCircle2D 64 64 20\ndrawCircle 0 0 0 1 0 0 0 1 0 64 1\nlist\n")
    check(any(l == "list type=2 count=192 batch=66" for l in lines), "a filled 64-segment circle has a batch of 66")
    ys, xs = np.nonzero(lit(image))
    distance = np.hypot(xs + 0.5 - 64, ys + 0.5 - 64)
    ring = (distance > 10) & (distance < 40)
    check(np.all(np.abs(distance[ring] - 20) <= 1.5), "drawCircle2D of radius 20 lights pixels at 20 +- 1.5")
    angles = np.degrees(np.arctan2(ys[ring] + 0.5 - 64, xs[ring] + 0.5 - 64))
    check(len(np.unique(np.floor(angles / 10))) == 36, "the circle is closed all round")

    # A 32 x 16 image with a blue corner at its top left, drawn white at 0 and 90 degrees.
    picture = np.zeros((16, 32, 4), np.uint8)
    picture[..., 0] = picture[..., 3] = 255
    picture[:4, :4] = [0, 0, 255, 255]
    Image.fromarray(picture, "RGBA").save(os.path.join(TMP, "picture.png"))
    _, _, image = run("setColor 1 1 1 1\ndrawImage 32 32 0 picture.png 0 0 1\ndrawImage 90 90 0 picture.png 0 90 1\n")
    mask = lit(image)
    check(bbox(mask[:64, :64]) == (16, 47, 24, 39), "at 0 degrees the image covers 32 x 16 pixels around the point: %s" % (bbox(mask[:64, :64]),))
    check(bbox(mask[64:, 64:]) == (82 - 64, 97 - 64, 74 - 64, 105 - 64), "at 90 degrees it covers 16 x 32: %s" % (bbox(mask[64:, 64:]),))
    blue = (image[..., 2] > 200) & (image[..., 0] < 50)
    check(bbox(blue[:64, :64]) == (16, 19, 36, 39), "at 0 degrees the blue corner is top left")
    check(bbox(blue[64:, 64:]) == (18, 21, 10, 13), "at 90 degrees it turned counter-clockwise to the bottom left")

    # Text: inside the measured box, right alignment, a drawn percent sign, line breaks.
    lines, _, image = run("setColor 1 1 1 1\nmeasureText Hg%\ndrawText 10 20 0 0 0 Hg%\n"
                          "textAlignment 2\ndrawText 120 60 0 0 0 right\n"
                          "textAlignment 0\ndrawText 10 140 0 0 0 A\\n\\nB\n"
                          "drawText 10 100 0 0 0 100\n", size=(128, 192))
    width, height = [float(v) for v in [l for l in lines if l.startswith("measure=")][0][8:].split(",")]
    mask = lit(image)
    box = bbox(mask[:50])
    check(box and box[0] >= 10 and box[1] <= 10 + width and box[2] >= 20 and box[3] < 20 + height,
          "text pixels lie inside the measured box %gx%g at (10, 20): %s" % (width, height, box))
    right = bbox(mask[55:90])
    check(right and 116 <= right[1] <= 120, "right-aligned text ends at x: %s" % (right,))
    a_box, b_box = bbox(mask[140:170, :40]), bbox(mask[80:130, :40])
    check(a_box and b_box and abs((a_box[2] + 140) - (b_box[2] + 80) - 48) <= 2,
          "an empty middle line moves the third line two lines down: %s %s" % (a_box, b_box))
    hundred = bbox(mask[95:130, 40:])
    _, _, image2 = run("setColor 1 1 1 1\ndrawText 10 100 0 0 0 100%\n", size=(128, 192))
    with_percent = bbox(lit(image2))
    check(hundred is None and with_percent[1] > bbox(mask[95:130])[1] + 8, "\"100%\" draws its percent sign")


def annotation():
    base = np.zeros((40, 96, 4), np.uint8)
    base[..., 0] = np.arange(96)[None, :] * 2
    base[..., 1] = np.arange(40)[:, None] * 6
    base[..., 2] = 90
    base[..., 3] = 255
    Image.fromarray(base, "RGBA").save(os.path.join(TMP, "base.png"))
    lines, _, _ = run("drawer 4\nsetColor 1 1 1 1\nsetTextSize 16\nmeasureText TL\nannotateImage base.png\n"
                      "drawText 4 8 0 0 0 TL\nfinishAnnotation annotated.png\n"
                      "drawText 4 8 0 0 0 more\nfinishAnnotation again.png\n")
    width, height = [float(v) for v in [l for l in lines if l.startswith("measure=")][0][8:].split(",")]
    out = np.array(Image.open(os.path.join(TMP, "annotated.png")).convert("RGBA")).astype(int)
    changed = np.any(out != base, axis=2)[::-1]  # y up
    box = bbox(changed)
    check(box is not None, "the annotation changed the image")
    check(box and box[0] >= 4 and box[1] <= 4 + width and box[2] >= 8 and box[3] < 8 + height,
          "changed pixels lie inside the text's box: %s in %gx%g at (4, 8)" % (box, width, height))
    # Upright: the T's bar is at the top of the changed area.
    rows = changed[box[2] : box[3] + 1, box[0] : box[0] + 8].sum(axis=1)
    check(rows[-1] >= rows[0] + 3 or rows[-2] >= rows[0] + 3, "the text is upright")
    again = np.array(Image.open(os.path.join(TMP, "again.png")).convert("RGBA")).astype(int)
    check(np.array_equal(again, out), "finishAnnotation with nothing bound changes nothing")


def line_meshes():
    # The default camera looks down -z with a 45 degree field: P[1][1] = 1 / tan(22.5 degrees).
    p11 = 1.0 / math.tan(math.radians(22.5))
    lines, errors, image = run("segment -1 0 -5 1 0 -5 1 0 0 0.01 1 1 1 1\ncreateMesh bar\nlineBegin 0\ndrawMesh bar 3\n"
                               "lineList\nlineReset\nupdateMesh bar\nlineEnd\n")
    column = lit(image)[:, 64]
    expected = 0.01 * 3 * p11 * 128
    check(abs(column.sum() - expected) <= 1, "a line mesh of width 3 is %.1f px wide (got %d)" % (expected, column.sum()))
    check(np.all(image[:, 64][column][:, :3] >= 250), "a mesh drawn without a colour is white at full alpha")
    check("updated=0" in lines and "LineRender::updateMesh src/dst mismatch 1536 != 6" in errors,
          "updateMesh from a reset list is refused with the mismatch warning")


def scene_depth():
    # A lit unit sphere seen from z = 5 through an orthographic camera 3 units high, so that it
    # covers a disc of 128 / 3 pixels radius; a green world line along x through its centre.
    with open(os.path.join(TMP, "sphere.obj"), "w") as f:
        f.write(uv_sphere_obj())
    with open(os.path.join(TMP, "scene.txt"), "w") as f:
        f.write("new\nmesh S %s\nadd LITO Sun\nset Sun type 0\nset Sun castShadows 0\nset Sun rotation -40 30 0\n"
                % os.path.join(TMP, "sphere.obj"))
    with open(os.path.join(TMP, "ball.mat"), "w") as f:
        f.write("@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.2 0.5 0.8\n@End\n")
    drawn = {}
    for depth in (1, 0):
        lines, _, image = run("drawer 0\ndepthMode %d\nsize 3\nsetColor 0 1 0 1\nbegin 1\naddVertex -2 0 0\naddVertex 2 0 0\nend\n" % depth,
                              "--scene", "scene.txt", "--material", "Ball=ball.mat", "--look-at", "0,0,5,0,0,0",
                              "--set", "projection=1", "--set", "orthoHeight=3")
        green = (image[..., 1] > 200) & (image[..., 0] < 80) & (image[..., 2] < 80)
        drawn[depth] = green[62:66].any(axis=0)
    radius = 128 / 3
    xs = np.arange(128) + 0.5
    inner, outer = np.abs(xs - 64) < radius - 2, np.abs(xs - 64) > radius + 2
    check(not drawn[1][inner].any() and drawn[1][outer].all(), "depthMode 1 hides the line where the sphere is nearer")
    check(drawn[0].all(), "depthMode 0 draws the line whole over the sphere")


spaces()
points_and_lines()
lists_and_messages()
shapes()
annotation()
line_meshes()
scene_depth()
if FAILURES:
    print("%d failures" % len(FAILURES))
    sys.exit(1)
print("all overlay checks passed")
