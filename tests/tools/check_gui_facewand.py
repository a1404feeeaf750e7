#!/usr/bin/env python3
"""kvtool gui run's face, UV-island, mesh and wand selection on the texture canvas over a cube on
the software Vulkan driver: a click marks a face's two triangles, a double click within 0.4 s its
UV island, a third the mesh; on release the mask against the check's own raster of the marked
triangles' texture coordinates; the island stopping at UV seams where the mesh selection crosses
them; a click on empty space clearing the selection; a drag marking the faces on its path; the
hover outline's piece and its border drawn on the canvas; the wand's contiguous and global
selections of two red blobs, exact texels at tolerance 0, a press beside every island keeping
the selection, Escape before a face release keeping the selection, a triangle whose texture
coordinates reach far beyond the tile covering it, the tolerance drag (with Shift adding to the
selection the press found, Escape while the button is held putting that selection back), nothing
on the Normal channel at tolerance 0, a fill layer sampled alone; in a scene viewport a press on
the background deselecting."""
import atexit
import shutil
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
problems = []
tmp = tempfile.mkdtemp(prefix="kv_gui_facewand_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
SIZE = 128


def write(name, text):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    return path


# The cube, faces +x, -x, +y, -y, +z, -z (two triangles each: corners 0 1 2 and 0 2 3). +z sits
# left of +x in texture space and shares its edge's texture coordinates (one island of four
# triangles); every other face is an island of its own.
FACES = [[(0.5, -0.5, 0.5), (0.5, -0.5, -0.5), (0.5, 0.5, -0.5), (0.5, 0.5, 0.5)],
         [(-0.5, -0.5, -0.5), (-0.5, -0.5, 0.5), (-0.5, 0.5, 0.5), (-0.5, 0.5, -0.5)],
         [(-0.5, 0.5, 0.5), (0.5, 0.5, 0.5), (0.5, 0.5, -0.5), (-0.5, 0.5, -0.5)],
         [(-0.5, -0.5, -0.5), (0.5, -0.5, -0.5), (0.5, -0.5, 0.5), (-0.5, -0.5, 0.5)],
         [(-0.5, -0.5, 0.5), (0.5, -0.5, 0.5), (0.5, 0.5, 0.5), (-0.5, 0.5, 0.5)],
         [(0.5, -0.5, -0.5), (-0.5, -0.5, -0.5), (-0.5, 0.5, -0.5), (0.5, 0.5, -0.5)]]
RECTS = {0: (0.40, 0.05, 0.70, 0.35), 4: (0.10, 0.05, 0.40, 0.35), 1: (0.05, 0.55, 0.25, 0.75),
         2: (0.30, 0.55, 0.60, 0.85), 3: (0.65, 0.55, 0.80, 0.75), 5: (0.82, 0.55, 0.95, 0.75)}
LOCAL = [(0, 0), (1, 0), (1, 1), (0, 1)]


def face_uv(f, k):
    u0, v0, u1, v1 = RECTS[f]
    s, t = LOCAL[k]
    return (u0 + s * (u1 - u0), v0 + t * (v1 - v0))


def cube_obj():
    text = "".join("v %r %r %r\n" % v for face in FACES for v in face)
    uvs = [face_uv(f, k) for f in range(6) for k in range(4)]
    text += "".join("vt %r %r\n" % uv for uv in uvs)
    faces = []
    for f in range(6):
        b = 4 * f + 1
        vt = [b, b + 1, b + 2, b + 3]
        if f == 4:  # +z's corners 1 and 2 are +x's corners 0 and 3: the same positions and uv
            vt = [b, 1, 4, b + 3]
        faces.append("f " + " ".join("%d/%d" % (b + k, vt[k]) for k in range(4)))
    # Shared corners must be the same mesh vertex: +z names +x's position indices there.
    faces[4] = "f %d/%d %d/%d %d/%d %d/%d" % (17, 17, 1, 1, 4, 4, 20, 20)
    return text + "\n".join(faces) + "\n"


TRIANGLES = []  # per triangle its three texture coordinates, in the reader's order
for f in range(6):
    corners = [face_uv(f, k) for k in range(4)]
    if f == 4:
        corners = [face_uv(4, 0), face_uv(0, 0), face_uv(0, 3), face_uv(4, 3)]
    TRIANGLES += [(corners[0], corners[1], corners[2]), (corners[0], corners[2], corners[3])]

CUBE = write("cube.obj", cube_obj())
SCENE = write("scene.txt", "new\nmesh Cube %s\n" % CUBE)
CANVAS = ["main 500 400", "paint %s %d" % (SCENE, SIZE), "canvas cv size 300 300", "show cv", "draw"]
KEYS = ("paintselect", "paintmask", "undo", "marked", "hovered", "wand", "savemask", "canvaspick")


def run(lines, head=CANVAS):
    script = write("run.kvs", "\n".join(head + lines) + "\n")
    env = dict(os.environ, LP_NUM_THREADS=os.environ.get("LP_NUM_THREADS", "2"))
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True,
                          timeout=300, env=env)
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        raise SystemExit(f"gui run failed:\n{done.stdout[-3000:]}\n{done.stderr[-2000:]}")
    values = []
    for line in done.stdout.splitlines():
        key, _, text = line.partition("=")
        if key in KEYS:
            values.append((key, json.loads(text) if text != "none" else None))
    return values


def of(values, key):
    return [v for k, v in values if k == key]


def mask(name):
    """The saved mask in texture order (row 0 at v = 0) as 0..255."""
    return np.array(Image.open(os.path.join(tmp, name)).convert("L")).astype(int)[::-1]


CENTRES = (np.arange(SIZE) + 0.5) / SIZE
U, V = np.meshgrid(CENTRES, CENTRES)


def raster(triangles):
    out = np.zeros(U.shape, bool)
    for a, b, c in triangles:
        e = []
        for p, q in ((a, b), (b, c), (c, a)):
            e.append((q[0] - p[0]) * (V - p[1]) - (q[1] - p[1]) * (U - p[0]))
        e = np.array(e)
        out |= (e >= 0).all(axis=0) | (e <= 0).all(axis=0)
    return out


COVERED = raster(TRIANGLES)


def iou(selected, expected):
    # Only where the mesh covers the texture: the apply step bleeds the selection into the gutters.
    selected, expected = selected & COVERED, expected & COVERED
    union = (selected | expected).sum()
    return (selected & expected).sum() / union if union else 1.0


def at(u, v):
    """The canvas point of a texture coordinate (the 300 x 300 canvas shows the tile)."""
    return "move canvas1 %g %g" % (u * 300 - 150, v * 300 - 150)


def centre(f):
    u0, v0, u1, v1 = RECTS[f]
    return ((u0 + u1) / 2 + 0.02, (v0 + v1) / 2 - 0.02)  # inside the face's first triangle


def check(condition, message):
    if not condition:
        problems.append(message)


# ---- 1. Face tool: click, double click, triple click ----
px = centre(0)
out = run(["tool LPFS", at(*px), "press", "print marked", "release", "pass", "savemask face.png", "print undo",
           "wait 1", at(*px), "press", "release", at(*px), "press", "print marked", "release", "pass",
           "savemask island.png", at(*px), "press", "print marked", "release", "pass", "savemask mesh.png",
           "wait 1", at(0.5, 0.45), "press", "release", "pass", "print paintmask"])
marked = of(out, "marked")
check(marked[0] == {"Cube": [0, 1]}, f"a click marks {marked[0]}, not +x's two triangles")
check(marked[1] == {"Cube": [0, 1, 8, 9]}, f"a double click marks {marked[1]}, not the UV island")
check(marked[2] == {"Cube": list(range(12))}, f"a triple click marks {marked[2]}, not the mesh")
for name, triangles in (("face.png", [0, 1]), ("island.png", [0, 1, 8, 9]), ("mesh.png", range(12))):
    score = iou(mask(name) > 127, raster([TRIANGLES[t] for t in triangles]))
    check(score >= 0.97, f"{name}: IoU {score:.3f} with the marked triangles' raster")
check(of(out, "undo")[0] == ["Select"], f"a face click names {of(out, 'undo')[0]}")
check(of(out, "paintmask")[-1] is None, f"a click on empty space left {of(out, 'paintmask')[-1]}")

# Escape before the release drops the marks: the selection stays (no step), no deselect.
out = run(["tool LPFS", "focus cv", at(*px), "press", "release", "pass", "print paintmask", "print undo", "wait 1",
           at(*centre(2)), "press", at(*centre(3)), "pass", "key Escape", "pass", at(*centre(5)), "release", "pass",
           "print paintmask", "print undo"])
kept, steps = of(out, "paintmask"), of(out, "undo")
check(kept[0] is not None and kept[1] == kept[0] and not steps[1], f"Escape before a face release: {kept} {steps}")

# A triangle whose texture coordinates reach far beyond the tile covers every texel inside it:
# the mesh (a small quad and that triangle) selects the whole texture.
FAR = write("far.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 5 0 0\nv 6 0 0\nv 5 1 0\n"
                       "vt 0.1 0.1\nvt 0.3 0.1\nvt 0.3 0.3\nvt 0.1 0.3\nvt 0 0\nvt 1e8 0\nvt 0 1e8\n"
                       "f 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7\n")
out = run(["tool LPCS", "selectset entireMesh 1", at(0.2, 0.2), "press", "release", "pass", "print paintmask"],
          head=["main 500 400", "paint %s %d" % (write("far.txt", "new\nmesh Far %s\n" % FAR), SIZE),
                "canvas cv size 300 300", "show cv", "draw"])
check(of(out, "paintmask")[0] and of(out, "paintmask")[0][2] > 0.99, f"the far triangle's mesh: {of(out, 'paintmask')}")

# ---- 2. Island and mesh tools, hover ----
out = run(["tool LPUS", at(*px), "pass", "print hovered", "press", "print marked", "release", "pass",
           "tool LPCS", at(*centre(2)), "pass", "print hovered", "press", "print marked", "release", "pass",
           "selectset entireMesh 1", "wait 1", "press", "print marked", "release", "pass",
           # A drag from +x's middle to +z's marks both faces (one pick per pixel of the path).
           "tool LPFS", "wait 1", at(*px), "press", at(*centre(4)), "print marked", "release", "pass"])
hovered, marked = of(out, "hovered"), of(out, "marked")
check(hovered[0] == {"object": "Cube", "triangles": [0, 1, 8, 9]}, f"the island tool hovers {hovered[0]}")
check(marked[0] == {"Cube": [0, 1, 8, 9]}, f"the island tool marks {marked[0]}: it must stop at UV seams")
check(marked[1] == {"Cube": list(range(12))}, f"the mesh tool marks {marked[1]}: it must cross UV seams")
check(hovered[1]["triangles"] == list(range(12)), f"the mesh tool hovers {hovered[1]}")
check(marked[2] == {"Cube": list(range(12))}, f"Select Entire Mesh marks {marked[2]}")
check(marked[3] == {"Cube": [0, 1, 8, 9]}, f"a drag from +x to +z marks {marked[3]}")

# The hover outline on the canvas: the island's border (a rectangle 0.6 x 0.3 of the 300-pixel
# tile), one line thin with its inside untouched, placed as its face's outline and within the
# mesh's outline as the islands lie in texture space.
out = run(["tool LPFS", at(*px), "pass", "draw 2", "snapshot cv hover_face.png",
           "tool LPUS", at(*centre(4)), "pass", "draw 2", "snapshot cv hover_island.png",
           "tool LPCS", at(*centre(2)), "pass", "draw 2", "snapshot cv hover_mesh.png",
           "tool none", "pass", "draw 2", "snapshot cv hover_none.png"])


def snapshot(name):
    return np.asarray(Image.open(os.path.join(tmp, name)).convert("RGB")).astype(int)


def drawn(name):
    changed = np.abs(snapshot(name) - snapshot("hover_none.png")).max(axis=2) > 40
    ys, xs = np.nonzero(changed)
    return changed, (xs.min(), ys.min(), xs.max(), ys.max()) if len(xs) else None


island, box = drawn("hover_island.png")
_, face_box = drawn("hover_face.png")
_, mesh_box = drawn("hover_mesh.png")
if box is None or mesh_box is None:
    check(False, f"no hover outline drawn: island {box}, mesh {mesh_box}")
else:
    x0, y0, x1, y1 = box
    check(abs((x1 - x0) - 180) <= 3 and abs((y1 - y0) - 90) <= 3, f"the island's outline spans {box}")
    check(not island[y0 + 3:y1 - 2, x0 + 3:x1 - 2].any(), "the island's outline fills its inside")
    border = (island[y0, x0:x1 + 1].mean() + island[y1, x0:x1 + 1].mean() + island[y0:y1 + 1, x0].mean() +
              island[y0:y1 + 1, x1].mean())
    check(border >= 3.2, f"the island's outline is broken (border cover {border / 4:.2f})")
    # The mesh's outline spans u 0.05..0.95 and v 0.05..0.85; the island starts 0.05 right of its
    # left edge and ends 0.50 below its top.
    mx0, my0, mx1, my1 = mesh_box
    check(abs((mx1 - mx0) - 270) <= 3 and abs((my1 - my0) - 240) <= 3, f"the mesh's outline spans {mesh_box}")
    check(abs(x0 - mx0 - 15) <= 3 and abs(y1 - my0 - 240) <= 3,
          f"the island's outline {box} sits off the mesh's {mesh_box}")
    # +x's own outline (its polygon's loop, drawn as lines) shares the island's right, top and
    # bottom edges.
    check(face_box is not None and all(abs(a - b) <= 2 for a, b in zip(box[1:], face_box[1:])),
          f"the island's outline {box} sits off its face's {face_box}")

# ---- 3. Wand ----
# Blue everywhere, two red blobs on +y's island (2) and a few texels a shade off red in the first.
u0, v0, u1, v1 = RECTS[2]
texture = np.zeros((SIZE, SIZE, 4), np.uint8)
texture[...] = (0, 0, 255, 255)
blob_a = (U > u0 + 0.03) & (U < u0 + 0.12) & (V > v0 + 0.03) & (V < v0 + 0.12)
blob_b = (U > u1 - 0.12) & (U < u1 - 0.03) & (V > v1 - 0.12) & (V < v1 - 0.03)
texture[blob_a | blob_b] = (255, 0, 0, 255)
off = np.zeros(U.shape, bool)
off[np.nonzero(blob_a)[0][0], np.nonzero(blob_a)[1][:3]] = True
texture[off] = (254, 0, 0, 255)
Image.fromarray(texture[::-1]).save(os.path.join(tmp, "blobs.png"))
in_a = (u0 + 0.075, v0 + 0.075)
out = run(["paintimage 2 %s" % os.path.join(tmp, "blobs.png"), "tool WAND", "print wand",
           "selectset space 0", "selectset tolerance 0", at(*in_a), "press", "release", "pass", "savemask uv.png",
           "selectset space 1", "press", "release", "pass", "savemask surface.png",
           "selectset contiguous 0", "press", "release", "pass", "savemask global.png",
           at(0.5, 0.45), "press", "release", "pass", "savemask kept.png", "print wand",
           "selectset contiguous 1", at(*in_a), "press", "move canvas1 %g %g" % (in_a[0] * 300 - 126, in_a[1] * 300 - 150),
           "print wand", "release", "pass", "print wand",
           at(*in_a), "keydown Ctrl", "press", "move canvas1 %g %g" % (in_a[0] * 300 - 126, in_a[1] * 300 - 150),
           "print wand", "release", "keyup Ctrl", "pass"])
wands = of(out, "wand")
check(wands[0]["contiguous"] is True and wands[0]["space"] == "3D" and wands[0]["selectFrom"] == 0
      and wands[0]["sample"] == [0.5, 0.5, 0, 0], f"a fresh wand: {wands[0]}")
exact_a = blob_a & ~off
for name, expected in (("uv.png", exact_a), ("surface.png", exact_a), ("global.png", (blob_a | blob_b) & ~off)):
    selected = mask(name) > 127
    score = iou(selected, expected)
    check(score >= 0.97, f"wand {name}: IoU {score:.3f}")
    check(not (selected & off).any(), f"wand {name}: tolerance 0 took the texels a shade off")
check((mask("kept.png") == mask("global.png")).all(), "a canvas press beside every island changed the selection")
check(abs(wands[2]["tolerance"] - 1.0) < 1e-4 and wands[2]["armed"], f"a 24-unit drag right: {wands[2]}")
check(not wands[3]["armed"], f"the release leaves the wand armed: {wands[3]}")
check(abs(wands[4]["tolerance"] - 1.1) < 1e-4, f"a 24-unit drag right with Ctrl: {wands[4]}")

# Shift adds what the tolerance drag ends on to the selection the press found: sampled at 100
# (everything) and dragged below 50 (red no longer takes blue), the first blob joins the second,
# not everything.
in_b = (u1 - 0.075, v1 - 0.075)
down = sum([["move canvas1 %g %g" % (in_a[0] * 300 - 150 - 600 * k, in_a[1] * 300 - 150), "pass"]
            for k in range(1, 5)], [])
out = run(["paintimage 2 %s" % os.path.join(tmp, "blobs.png"), "tool WAND", "selectset space 0",
           "selectset tolerance 0", at(*in_b), "press", "release", "pass", "selectset tolerance 100", "keydown Shift",
           at(*in_a), "press", "pass"] + down + ["print wand", "release", "keyup Shift", "pass", "savemask added.png"])
score = iou(mask("added.png") > 127, blob_a | blob_b)
check(of(out, "wand")[0]["tolerance"] < 50 and score >= 0.97,
      f"Shift and a tolerance drag to {of(out, 'wand')[0]['tolerance']}: IoU {score:.3f} with both blobs")

# Escape while the button is held puts back the selection the press found (with or without
# Shift), names no step after the press's and leaves the tolerance to later motion; Escape after
# a release deselects.
def right(k):
    return ["move canvas1 %g %g" % (in_a[0] * 300 - 150 + 24 * k, in_a[1] * 300 - 150), "pass"]


def escaped(keys):
    return (["selectset tolerance 0"] + ["keydown %s" % k for k in keys] + [at(*in_a), "press", "pass"] + right(1) +
            ["print undo", "key Escape", "pass"] + right(3) + ["print wand", "release"] + ["keyup %s" % k for k in keys] +
            ["pass", "print undo"])


out = run(["paintimage 2 %s" % os.path.join(tmp, "blobs.png"), "tool WAND", "focus cv", "selectset space 0",
           "selectset tolerance 0", at(*in_b), "press", "release", "pass", "savemask b.png"] + escaped([]) +
          ["savemask escaped.png"] + escaped(["Shift"]) +
          ["savemask escaped_shift.png", "key Escape", "pass", "print paintmask", "print undo"])
steps, wands = of(out, "undo"), of(out, "wand")
check(steps[1] == [] and steps[3] == [] and steps[4] == ["Deselect"],
      f"Escape during a tolerance drag, then after the release: steps {steps}")
check(all(not w["armed"] and abs(w["tolerance"] - 1.0) < 1e-4 for w in wands),
      f"motion after Escape during a tolerance drag: {wands}")
for name in ("escaped.png", "escaped_shift.png"):
    check((mask(name) == mask("b.png")).all(), f"{name}: Escape during a tolerance drag changed the selection")
check(of(out, "paintmask")[-1] is None, f"Escape after the release kept {of(out, 'paintmask')[-1]}")

# ---- 4. Wand on the Normal channel and on a layer that is not painted ----
# Unit normals at 8 bits do not even match themselves at tolerance 0: nothing, in either space.
normals = np.zeros((SIZE, SIZE, 4), np.uint8)
normals[...] = (127, 127, 254, 255)
Image.fromarray(normals).save(os.path.join(tmp, "normals.png"))
out = run(["paintchannel 1", "paintimage 1 %s" % os.path.join(tmp, "normals.png"), "tool WAND", "selectall",
           "selectset tolerance 0", at(*in_a), "press", "release", "pass", "print paintmask",
           "selectset space 0", "selectall", "press", "release", "pass", "print paintmask",
           "selectset tolerance 5", "press", "release", "pass", "savemask normal5.png"])
masks = of(out, "paintmask")
check(masks == [None, None], f"the wand on normals at tolerance 0 selected {masks}")
check(iou(mask("normal5.png") > 127, COVERED) >= 0.97, "the wand on normals at tolerance 5 left texels out")
# A fill layer over the blobs, selected: the wand samples that layer alone (one colour), so a
# click in a blob takes every texel.
out = run(["paintimage 2 %s" % os.path.join(tmp, "blobs.png"), "paintlayer FILL", "tool WAND",
           "selectset tolerance 0", "selectset space 0", at(*in_a), "press", "release", "pass", "savemask fill.png"])
score = iou(mask("fill.png") > 127, COVERED)
check(score >= 0.97, f"the wand over a fill layer: IoU {score:.3f} with every covered texel")

# ---- 5. Scene viewport: a press on the background deselects ----
head = ["main 800 600", "paint %s %d" % (SCENE, SIZE), "viewports vps size 320 240", "show vps",
        "axisview viewport1 Front", "draw 1"]
out = run(["selectall", "tool WAND", "move viewport1 -140 -100", "press", "release", "pass", "print paintmask", "print undo"],
          head=head)
check(of(out, "paintmask")[-1] is None, f"a press on the background kept {of(out, 'paintmask')[-1]}")
check("Deselect" in of(out, "undo")[-1], f"the background press names {of(out, 'undo')[-1]}")

if problems:
    print("\n".join(problems))
    print(f"0 passed, {len(problems)} failed")
    sys.exit(1)
print("1 passed, 0 failed")
