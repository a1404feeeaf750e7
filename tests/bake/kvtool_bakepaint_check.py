#!/usr/bin/python3
"""The Baker Map Editor through kvtool scene run's editor lines.

Painted maps are written as 16-bit grey PNGs and read here with Pillow; the dab footprint, the
3D brush's reach and the canvas's UV wireframe are computed independently of the painter; a
painted corner's offset reaches a bake on the device (kvtool bake run).

usage: kvtool_bakepaint_check.py KVTOOL
"""
import math
import os
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbakepaint")
check = RUN.check
BAKER = '"Scene/Baker"'
LOW_PATH = "Scene/Baker/Bake Group/Low"
LOW = '"%s"' % LOW_PATH
OFFSET_FILL = 0x8080


def plane_obj(name, materials=("Steel",)):
    """The unit square in XY with UV = (x, y); one triangle per material when there are two."""
    lines = ["v 0 0 0", "v 1 0 0", "v 1 1 0", "v 0 1 0", "vt 0 0", "vt 1 0", "vt 1 1", "vt 0 1"]
    tris = ["f 1/1 2/2 3/3", "f 1/1 3/3 4/4"]
    if len(materials) == 1:
        lines += ["usemtl " + materials[0]] + tris
    else:
        for material, tri in zip(materials, tris):
            lines += ["usemtl " + material, tri]
    return RUN.write(name, "\n".join(lines) + "\n")


def scene(name, lines, expect=0):
    path = RUN.write(name + ".txt", "\n".join(lines) + "\n")
    home = os.path.join(RUN.tmp, "home")
    os.makedirs(home, exist_ok=True)
    proc = subprocess.run([KVTOOL, "scene", "run", path], capture_output=True, text=True,
                          env=dict(os.environ, XDG_DATA_HOME=home))
    check(proc.returncode == expect, "%s exit %d: %s" % (name, proc.returncode, proc.stderr[-400:]))
    return proc.stdout.splitlines(), proc.stderr


def setup(materials=("Steel",), sets=False):
    plane = plane_obj("plane%d.obj" % len(materials), materials)
    lines = ["add BAKO Baker", "call addGroup " + BAKER, "mesh L %s %s" % (plane, LOW)]
    if sets:
        lines.append("set %s texseten 1" % BAKER)
    return lines


def texels(path):
    """The map as rows of 16-bit values, row 0 at the bottom (v up) as maps are."""
    image = Image.open(os.path.join(RUN.tmp, path))
    width, height = image.size
    data = list(image.getdata())
    rows = [data[y * width:(y + 1) * width] for y in range(height)]
    return rows[::-1]


def check_dab_and_defaults():
    out, _ = scene("dab", setup() + [
        "editor open %s offset" % LOW, "call mapStats %s 0 offset" % LOW, "call mapPixels %s 0 offset before.png" % LOW,
        "editor open %s skew" % LOW, "call mapStats %s 0 skew" % LOW,
        "editor open %s offset" % LOW,
        "editor brush size=0.25 flow=1 sharpness=0.5 value=1", "editor stroke 0.5,0.5", "editor mask",
        "call mapPixels %s 0 offset dab.png" % LOW,
        "editor stroke 0.3,0.3 0.55,0.3", "editor mask",
        "editor brush size=0.01", "editor stroke 1.0,0.1", "call mapPixels %s 0 offset edge.png" % LOW,
        "editor pick 0.5 0.5", "editor pick 0 0",
    ])
    check(out[0] == "map 512x512 min=32896 max=32896", "new offset map: " + out[0])
    check(out[1] == "map 512x512 min=65535 max=65535", "new skew map: " + out[1])
    check(out[2].startswith("commit readback=1 "), "stroke commits: " + out[2])
    check(out[3] == "mask=0 dabs=1", "zero-length segment: " + out[3])
    # The press paints one dab, the segment as long as the brush four more.
    check(out[5] == "mask=0 dabs=5", "segment as long as the brush: " + out[5])
    check(out[7:9] == ["pick=1", "pick=0.501960814"], "picks: %s" % out[7:9])
    rows = texels("dab.png")
    check(len(rows) == 512 and len(rows[0]) == 512, "map size")
    reach, inner, worst = 0.125 * 512, 0.0625 * 512, []
    for y in range(512):
        for x in range(512):
            d = math.hypot(x + 0.5 - 256, y + 0.5 - 256)
            value = rows[y][x]
            if d <= inner - 0.01 and value != 65535:
                worst.append(("inner", x, y, value))
            elif d >= reach + 0.01 and value != OFFSET_FILL:
                worst.append(("outside", x, y, value))
            elif value < OFFSET_FILL:
                worst.append(("darker", x, y, value))
    check(not worst, "dab footprint: %s" % worst[:4])
    # A dab at u = 1 lands in the last column, low rows (v up).
    edge = texels("edge.png")
    check(edge[51][511] > OFFSET_FILL and edge[512 - 52][511] == OFFSET_FILL and edge[51][0] == OFFSET_FILL,
          "dab at u=1, v=0.1: %d %d" % (edge[51][511], edge[512 - 52][511]))


def check_3d_brush_and_sets():
    out, _ = scene("brush3d", setup() + [
        "editor open %s offset" % LOW, "editor brush flow=1 sharpness=1 value=1 radius=0.1",
        "set %s autobake 0" % LOW, "editor stroke3d 0.25,0.25,0", "editor mask", "call mapPixels %s 0 offset p.png" % LOW,
        "editor stroke3d 5,5,5", "editor mask", "set %s autobake 1" % LOW, "editor stroke3d 0.25,0.25,0", "editor mask",
    ])
    check(out[1] == "mask=1 dabs=1", "3D dab fills the stroke mask: " + out[1])
    check(out[3] == "mask=1 dabs=0", "a miss paints nothing: " + out[3])
    check(out[5] == "mask=0 dabs=1", "the auto-bake empties the mask: " + out[5])
    rows = texels("p.png")
    bad = [(x, y) for y in range(0, 512, 3) for x in range(0, 512, 3)
           if (rows[y][x] != OFFSET_FILL) != (math.hypot((x + 0.5) / 512 - 0.25, (y + 0.5) / 512 - 0.25) < 0.1)
           and abs(math.hypot((x + 0.5) / 512 - 0.25, (y + 0.5) / 512 - 0.25) - 0.1) > 0.004]
    check(not bad, "3D brush reach: %s" % bad[:4])
    # Two materials, one triangle each, the sets on: a dab on the lower triangle paints only its
    # set's map, and only inside that triangle (below the diagonal in UV).
    out, _ = scene("sets", setup(("Steel", "Brass"), sets=True) + [
        "editor open %s offset" % LOW, "editor brush flow=1 sharpness=1 value=1 radius=0.3",
        "editor stroke3d 0.6,0.4,0",
        "call mapPixels %s 0 offset a.png" % LOW, "call mapStats %s 1 offset" % LOW,
    ])
    check(out[-1] == "map 512x512 min=32896 max=32896", "other set untouched: " + out[-1])
    rows = texels("a.png")
    above = [(x, y) for y in range(0, 512, 4) for x in range(0, 512, 4) if y > x + 2 and rows[y][x] != OFFSET_FILL]
    check(rows[int(0.4 * 512)][int(0.6 * 512)] == 65535 and not above, "set filter: %s" % above[:4])


def check_commits_undo_resize():
    out, _ = scene("commits", setup() + [
        "editor open %s offset" % LOW, "push", "editor brush size=0.1 flow=1 value=1",
        "editor stroke 0.5,0.5", "push Paint", "call mapStats %s 0 offset" % LOW,
        "undo", "call mapStats %s 0 offset" % LOW, "redo", "editor open %s offset" % LOW,
        "set %s autobake 0" % LOW, "editor stroke 0.2,0.2",
        "editor resize 1024 256", "call mapStats %s 0 offset" % LOW,
        "editor resize 512 512", "call mapPixels %s 0 offset back.png" % LOW, "call mapStats %s 0 offset" % LOW,
        "editor resize 100000 100000", "call mapStats %s 0 offset" % LOW,
        "editor clear", "call mapStats %s 0 offset" % LOW,
    ])
    maps = [line for line in out if line.startswith("map ")]
    commits = [line for line in out if line.startswith("commit ")]
    check(maps[:2] == ["map 512x512 min=32896 max=65535", "map 512x512 min=32896 max=32896"],
          "painted, then undone: %s" % maps[:2])
    check(commits[0].startswith("commit readback=1 autobake=1 "), "auto-bake Quick: " + commits[0])
    check(commits[1] == "commit readback=1 autobake=0 bake=0", "auto-bake None: " + commits[1])
    check(maps[2] == "map 1024x256 min=32896 max=65535", "resized: " + maps[2])
    rows = texels("back.png")
    check(rows[0][511] == OFFSET_FILL and rows[400][100] == OFFSET_FILL and rows[256][256] == 65535,
          "resize and back keeps the values")
    check(maps[4] == "map 8192x8192 min=32896 max=65535", "typed size clamps: " + maps[4])
    check(maps[5] == "map 8192x8192 min=32768 max=32768", "clear fills with 0.5: " + maps[5])


def check_reopen_delete_canvas():
    saved = os.path.join(RUN.tmp, "painted.qxscene")
    scene("save", setup() + ["editor open %s offset" % LOW, "editor stroke 0.5,0.5", "save " + saved])
    out, _ = scene("reopen", ["load " + saved, "editor tool"])
    check(out[-1] == "tool=BAKO", "reopened offset tool: %s" % out)
    # A cage triangle along the other diagonal in UV: its edges are never drawn.
    cage = RUN.write("cage.obj", "v 0 0 0.1\nv 1 0 0.1\nv 1 1 0.1\nvt 0 1\nvt 1 0\nvt 0.5 0.5\nf 1/1 2/2 3/3\n")
    out, err = scene("canvas", setup() + [
        "call useCustomCage " + LOW, 'mesh C %s "%s/Cage"' % (cage, LOW_PATH),
        "editor open %s offset" % LOW, "editor canvas canvas.png",
        "delete " + LOW, "editor stroke 0.5,0.5", "editor mask",
    ])
    check(out[-1] == "mask=0 dabs=0", "a deleted destination empties the editor: %s %s" % (out, err[-300:]))
    image = Image.open(os.path.join(RUN.tmp, "canvas.png")).convert("RGB")
    width, height = image.size
    wire = lambda p: p[0] > p[2] + 40  # noqa: E731 - orange over grey
    diagonal = [wire(image.getpixel((i, height - 1 - i))) for i in range(20, width - 20, 16)]
    elsewhere = [wire(image.getpixel((x, height - 1 - y))) for x, y in ((300, 100), (100, 300), (256, 128))]
    elsewhere += [wire(image.getpixel((i, i))) for i in range(40, 230, 16)]
    check(all(diagonal) and not any(elsewhere), "UV wireframe on the diagonal only: %s %s" % (diagonal, elsewhere))


def check_painted_offset_reaches_the_bake():
    """A high-poly patch above the default cage in one corner: baked only once that corner's
    offset is painted up, so the normal maps differ there and nowhere else; with Multiple Texture
    Sets too, where the scene file knows the set's material by its name only."""
    high = RUN.write("high.obj", "\n".join([
        "v -0.2 -0.2 0.005", "v 1.2 -0.2 0.005", "v 1.2 1.2 0.005", "v -0.2 1.2 0.005",
        "v 0.7 0.7 0.02", "v 1.1 0.7 0.03", "v 1.1 1.1 0.03", "v 0.7 1.1 0.02",
        "usemtl High", "f 1 2 3", "f 1 3 4", "f 5 6 7", "f 5 7 8"]) + "\n")
    for sets in (False, True):
        maps = []
        for painted in (False, True):
            name = "corner%d%d" % (sets, painted)
            lines = setup(sets=sets) + ['mesh H %s "Scene/Baker/Bake Group/High"' % high, "set %s autobake 0" % LOW]
            if painted:
                lines += ["editor open %s offset" % LOW, "editor brush size=0.8 flow=1 sharpness=1 value=1",
                          "editor stroke 1,1"]
            if sets:
                lines.append("call syncTextureSets %s" % BAKER)
            scene(name, lines + ["save %s.qxscene" % name])
            proc = subprocess.run([KVTOOL, "bake", "run", os.path.join(RUN.tmp, name + ".qxscene"), "--maps", "nrmtan",
                                   "--set", "opath=" + os.path.join(RUN.tmp, name + ".png"), "--set", "owidth=64",
                                   "--set", "oheight=64", "--set", "osamp=0", "--set", "oedgep=0", "--set", "osfilt=0"] +
                                  (["--set", "tsw0=64", "--set", "tsh0=64"] if sets else []),
                                  capture_output=True, text=True, timeout=300,
                                  env=dict(os.environ, XDG_DATA_HOME=os.path.join(RUN.tmp, "home")))
            check(proc.returncode == 0 and "bake=1 files=1" in proc.stdout, "bake %s: %s" % (name, proc.stderr[-300:]))
            path = os.path.join(RUN.tmp, name + ("_Steel" if sets else "") + "_normal.png")
            maps.append(Image.open(path).convert("RGB") if os.path.exists(path) else None)
        if None in maps:
            continue
        differ = [(x, y) for y in range(64) for x in range(64)
                  if max(abs(a - b) for a, b in zip(maps[0].getpixel((x, y)), maps[1].getpixel((x, y)))) > 2]
        # Rows top first: the corner u, v > 0.6 is x > 38, y < 26.
        check(differ and all(x > 38 and y < 26 for x, y in differ),
              "normal map changes (texture sets %d): %s" % (sets, differ[:6]))

check_dab_and_defaults()
check_painted_offset_reaches_the_bake()
check_3d_brush_and_sets()
check_commits_undo_resize()
check_reopen_delete_canvas()
if RUN.failures:
    print("%d failures (scratch %s)" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")
