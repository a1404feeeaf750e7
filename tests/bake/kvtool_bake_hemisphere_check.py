#!/usr/bin/python3
"""kvtool bake pair with the hemisphere maps (occlusion, bent normals, thickness) and the cage
estimate on the software Vulkan driver, read back with OpenImageIO and compared with this
script's own numerical integrals over the cosine-distributed hemisphere.

- a ceiling over a quad within the search distance, without it, and with cavity weighting;
  the open floor baked on one core, four times, each run ending with the same map;
- a floor strip beside a wall: occlusion per row, against Blender's Cycles bake of the same
  OBJ files (when Blender is installed), floor occlusion on a vertical plane;
- two destination quads over the same UVs give the maps of the last-drawn one alone;
- bent normals on the open floor and beside the wall, Left-Handed, both maps in one run;
- thickness of two slabs, gamma on and off;
- the cage estimate of a convex and a bowl-shaped destination through the destination's
  Estimate Offset, twice; the bowl's map and the bake after it tile by tile, the right way up;
- identical maps over two runs and over thread counts, and with or without other maps in the
  run; the printed plan; the occlusion pass's progress window and its Cancel;
- a bumpy source as one mesh and the same triangles as three meshes of a bake run give the same
  maps, bit for bit: the one-instance scene's lane walk traces every ray as traceRay's walk over
  several instances does.

usage: kvtool_bake_hemisphere_check.py KVTOOL
"""
import math
import os
import shutil
import struct
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bakecheck import BakeCheck  # noqa: E402

KVTOOL = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
BLENDER = shutil.which("blender")
BAKE = BakeCheck("kvbakehemi", KVTOOL, timeout=600)
RUN = BAKE.run
check = RUN.check
ENV = BAKE.env
kv = BAKE.kv
path = BAKE.path


def quads_obj(name, quads, tiled=False, uv=None):
    """An OBJ of quads, each (four corners counter-clockwise seen from its front, normal), UV
    0..1 over each quad (or over the rectangle uv = (u0, v0, u1, v1)), or with tiled each quad
    in its own cell of a 3 x 2 grid."""
    lines, faces = [], []
    for q, (corners, normal) in enumerate(quads):
        lines += ["v %r %r %r" % tuple(c) for c in corners]
        uvs = ((0, 0), (1, 0), (1, 1), (0, 1))
        if tiled:
            uvs = tuple(((q % 3 + 0.1 + 0.8 * u) / 3, (q // 3 + 0.1 + 0.8 * v) / 2) for u, v in uvs)
        elif uv:
            uvs = tuple((uv[0] + (uv[2] - uv[0]) * u, uv[1] + (uv[3] - uv[1]) * v) for u, v in uvs)
        lines += ["vt %r %r" % t for t in uvs]
        lines.append("vn %r %r %r" % tuple(normal))
        a = 4 * q
        faces.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (a + 1, a + 1, q + 1, a + 2, a + 2, q + 1, a + 3, a + 3, q + 1))
        faces.append("f %d/%d/%d %d/%d/%d %d/%d/%d" % (a + 1, a + 1, q + 1, a + 3, a + 3, q + 1, a + 4, a + 4, q + 1))
    with open(path(name), "w") as f:
        f.write("\n".join(lines + faces) + "\n")
    return path(name)


def box_quads(x0, x1, y0, y1, z0, z1):
    """The six outward faces of a box."""
    return [
        ([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1)),
        ([(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)], (0, 0, -1)),
        ([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0)),
        ([(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)], (0, 1, 0)),
        ([(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)], (-1, 0, 0)),
        ([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], (1, 0, 0)),
    ]


def read(file):
    image = oiio.ImageInput.open(file)
    check(image is not None, "cannot read " + file)
    if image is None:
        return None
    pixels = np.asarray(image.read_image(oiio.FLOAT))
    image.close()
    return pixels


def bake(name, high, low, maps, extra, size=64):
    out, err = kv(["pair", high, low, "-o", path(name + ".png"), "--size", "%dx%d" % (size, size), "--maps", maps,
                   "--set", "bakeoff=0.1"] + extra)
    return out, err


def hemisphere(n=400):
    """Directions over the upper hemisphere (z up) on a (theta, phi) grid with their cosine
    density weights (summing to 1)."""
    th = (np.arange(n) + 0.5) / n * (math.pi / 2)
    ph = (np.arange(2 * n) + 0.5) / (2 * n) * (2 * math.pi)
    t, p = np.meshgrid(th, ph, indexing="ij")
    d = np.stack([np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)], axis=-1)
    w = np.cos(t) * np.sin(t)
    return d.reshape(-1, 3), (w / w.sum()).ravel()


FLOOR = ([(-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0)], (0, 0, 1))


# ---- 1. the ceiling ----

def check_ceiling():
    h, D = 0.5, 1.0
    ceiling = ([(-2, -2, h), (-2, 2, h), (2, 2, h), (2, -2, h)], (0, 0, -1))
    low = quads_obj("floor.obj", [FLOOR])
    covered = quads_obj("ceiling.obj", [FLOOR, ceiling])
    common = ["--set", "ofmt=1", "--set", "aodist=%r" % D]
    bake("ceil", covered, low, "ao", common)
    bake("open", low, low, "ao", common)
    bake("cavity", covered, low, "ao", common + ["--set", "aocos=1"])
    d, w = hemisphere()
    cos = d[:, 2]
    blocked = cos >= h / D
    weight = 1.0 - cos
    want_cavity = float(np.sum(w * weight * ~blocked) / np.sum(w * weight))
    for name, want, tol in (("ceil", (h / D) ** 2, 0.02), ("open", 1.0, 0.0), ("cavity", want_cavity, 0.02)):
        pixels = read(path(name + "_ao.png"))
        if pixels is None:
            continue
        centre = pixels[8:56, 8:56, 0]
        got = float(centre.mean())
        print("ceiling %s: %.4f (want %.4f)" % (name, got, want))
        check(abs(got - want) <= tol + 1e-6, "ceiling %s: mean occlusion %.4f, want %.4f" % (name, got, want))
        if name == "open":
            check(int(round(float(centre.min()) * 65535)) == 65535, "open floor below 65535: %r" % centre.min())
    # The open floor's occlusion rays all miss; on one core they once kept Embree's coherent
    # occlusion traversal spinning on most runs. Each run ends, with the same map.
    def png(name):
        return open(path(name), "rb").read() if os.path.exists(path(name)) else None
    one_core = {min(os.sched_getaffinity(0))}
    for run in range(4):
        kv(["pair", low, low, "-o", path("open_one%d.png" % run), "--size", "64x64", "--maps", "ao",
            "--set", "bakeoff=0.1"] + common, cpus=one_core, timeout=60)
        got = png("open_one%d_ao.png" % run)
        check(got is not None and got == png("open_ao.png"),
              "the open floor's map baked on one core (run %d) differs from the map on every core" % run)


# ---- 2. the wall, floor occlusion ----

WALL = ([(-50, 0, 0), (-50, 0, 1), (50, 0, 1), (50, 0, 0)], (0, 1, 0))
STRIP = ([(-0.5, 0.05, 0), (0.5, 0.05, 0), (0.5, 1.05, 0), (-0.5, 1.05, 0)], (0, 0, 1))


def wall_visibility(distance, d, w):
    """Cosine-weighted open fraction and mean open direction (weighted as the bent normals
    weigh, by a further cosine) at a floor point at this distance from the wall."""
    toward = d[:, 1] < 0
    t = distance / np.maximum(-d[:, 1], 1e-12)
    blocked = toward & (d[:, 2] * t <= 1.0) & (np.abs(d[:, 0] * t) <= 50)
    open_ = ~blocked
    bent = np.sum((w * d[:, 2] * open_)[:, None] * d, axis=0)
    return float(np.sum(w * open_)), bent / np.linalg.norm(bent)


def check_wall():
    low = quads_obj("strip.obj", [STRIP])
    high = quads_obj("wall.obj", [STRIP, WALL])
    bake("wall", high, low, "ao", ["--set", "ofmt=1"])
    bake("wallbent", high, low, "bnort,bnoro", ["--set", "ofmt=1"])
    bake("wallleft", high, low, "bnort", ["--set", "ofmt=1", "--set", "tancurl=1"])
    d, w = hemisphere()
    size = 64
    ao = read(path("wall_ao.png"))
    tangent = read(path("wallbent_bentnormal.png"))
    objspace = read(path("wallbent_bentnormalobj.png"))
    left = read(path("wallleft_bentnormal.png"))
    if ao is None or tangent is None or objspace is None or left is None:
        return
    worst, worst_angle = 0.0, 0.0
    values = []
    for row in range(4, size - 4):
        v = 1.0 - (row + 0.5) / size  # the map's rows run from v = 1 at the top
        distance = 0.05 + v
        want, bent = wall_visibility(distance, d, w)
        got = float(ao[row, 8:56, 0].mean())
        values.append(got)
        worst = max(worst, abs(got - want))
        n = tangent[row, 8:56, :3].mean(axis=0) * 2 - 1
        n /= np.linalg.norm(n)
        angle = math.degrees(math.atan2(n[1], n[2])) - math.degrees(math.atan2(bent[1], bent[2]))
        worst_angle = max(worst_angle, abs(angle))
    print("wall: occlusion error %.4f, bent angle error %.2f deg" % (worst, worst_angle))
    check(worst <= 0.03, "wall occlusion off by %.4f" % worst)
    check(values[-1] < values[0], "occlusion does not fall towards the wall: %s" % values[::8])
    check(worst_angle <= 3.0, "bent normals beside the wall off by %.2f degrees" % worst_angle)
    near = tangent[size - 6, 8:56, :3].mean(axis=0)
    check(near[1] > 0.55, "bent normals do not tilt away from the wall: %s" % near)
    mirrored = left[size - 6, 8:56, :3].mean(axis=0)
    check(abs(mirrored[1] - (1 - near[1])) <= 2 / 255 and abs(mirrored[0] - near[0]) <= 2 / 255,
          "Left-Handed does not mirror green: %s against %s" % (mirrored, near))
    obj = objspace[size - 6, 8:56, :3].mean(axis=0)
    check(abs(obj[1] - near[1]) <= 2 / 255 and abs(obj[2] - near[2]) <= 2 / 255,
          "the object-space map of the same run disagrees: %s against %s" % (obj, near))

    # Cycles' occlusion bake of the strip beside the same wall (its hemisphere is cosine
    # weighted too), when Blender is installed.
    if BLENDER:
        raw = path("cycles_ao.raw")
        r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python", os.path.join(HERE, "cycles_ao_bake.py"), "--",
                            low, quads_obj("wallonly.obj", [WALL]), raw, str(size), "256", "1000"],
                           capture_output=True, text=True, timeout=600)
        check(r.returncode == 0 and os.path.exists(raw), "blender: exit %d %s" % (r.returncode, r.stderr[-800:]))
        if os.path.exists(raw):
            cycles = np.fromfile(raw, dtype=np.float32).reshape(size, size)[::-1]
            error = float(np.abs(cycles[4:-4, 4:-4] - ao[4:-4, 4:-4, 0]).mean())
            print("wall: mean difference from Cycles %.4f" % error)
            check(error <= 0.05, "wall occlusion differs from Cycles by %.4f on average" % error)
    else:
        print("blender is not installed: the Cycles comparison was skipped")

    # The open floor: flat bent normals.
    flat = quads_obj("flatfloor.obj", [FLOOR])
    bake("openbent", flat, flat, "bnort", [])
    pixels = read(path("openbent_bentnormal.png"))
    if pixels is not None:
        err = np.abs(pixels[8:56, 8:56, :3] - np.array([0.5, 0.5, 1.0])).max()
        check(err <= 2 / 255, "open floor bent normals off by %.4f" % err)

    # Floor occlusion on a vertical plane (y is up; the plane's lowest y is the ground).
    bake("floorocc", flat, flat, "ao", ["--set", "ofmt=1", "--set", "aofloor=1"])
    pixels = read(path("floorocc_ao.png"))
    if pixels is not None:
        got = float(pixels[8:56, 8:56, 0].mean())
        print("floor occlusion: %.4f" % got)
        check(abs(got - 0.6) <= 0.03, "floor occlusion on a vertical plane %.4f, want 0.6" % got)


def check_overlapping_uvs():
    """Two destination quads over the same UV square: each texel's ray is the last-drawn
    quad's, so the maps equal those of that quad baked alone, texel for texel. The first quad
    lies beside it (within the same bake bounds) where its own rays would miss the source."""
    aside = ([(x + 2.0, y, z) for x, y, z in STRIP[0]], STRIP[1])
    high = quads_obj("wall.obj", [STRIP, WALL])
    alone = quads_obj("strip.obj", [STRIP])
    both = quads_obj("stacked.obj", [aside, STRIP])
    for name, low in (("alone", alone), ("stacked", both)):
        bake("overlap_" + name, high, low, "ao,bnort", ["--set", "ofmt=1"])
    for suffix in ("ao", "bentnormal"):
        a = read(path("overlap_alone_%s.png" % suffix))
        b = read(path("overlap_stacked_%s.png" % suffix))
        if a is None or b is None:
            continue
        diff = float(np.abs(a - b).max())
        print("overlapping UVs %s: max difference %.5f" % (suffix, diff))
        check(diff == 0.0, "overlapping UVs: the %s map differs from the last quad's alone by %.5f" % (suffix, diff))


def check_groups():
    """Group A: a floor strip (its own source); group B: the wall, baked onto a small quad far
    away in another corner of the map. With Ignore Groups B's wall occludes A's strip, unless
    either destination is excluded from it or Ignore Groups is off."""
    strip = quads_obj("gstrip.obj", [STRIP], uv=(0.0, 0.0, 0.75, 0.75))
    wall = quads_obj("gwall.obj", [WALL])
    far = quads_obj("gfar.obj", [([(100, 0, 0), (101, 0, 0), (101, 1, 0), (100, 1, 0)], (0, 0, 1))],
                    uv=(0.8, 0.8, 1.0, 1.0))
    results = {}
    for name, lines in (("both", []), ("excludeA", ['set "Scene/Baker/A/Low" exwig 1']),
                        ("excludeB", ['set "Scene/Baker/B/Low" exwig 1']), ("off", ['set "Scene/Baker" aogrp 0'])):
        script = path("groups_%s.txt" % name)
        with open(script, "w") as f:
            f.write("add BAKO Baker\n")
            for group, high, low in (("B", wall, far), ("A", strip, strip)):
                f.write('call addGroup "Scene/Baker" %s\n' % group)
                f.write('mesh High%s "%s" "Scene/Baker/%s/High"\n' % (group, high, group))
                f.write('mesh Low%s "%s" "Scene/Baker/%s/Low"\n' % (group, low, group))
            f.write('set "Scene/Baker" opath "%s"\n' % path("groups_%s.png" % name))
            f.write('set "Scene/Baker" owidth 64\nset "Scene/Baker" oheight 64\n')
            f.write('set "Scene/Baker/A/Low" bakeoff 0.1\nset "Scene/Baker/B/Low" bakeoff 0.1\n')
            f.write("\n".join(lines) + "\n")
        kv(["run", script, "--maps", "ao", "--set", "ofmt=1"])
        pixels = read(path("groups_%s_ao.png" % name))
        if pixels is not None:
            # The strip's rows next to the wall (v near 0: the bottom of its UV square).
            results[name] = float(pixels[40:46, 4:44, 0].mean())
    print("groups: %s" % results)
    if len(results) == 4:
        check(results["both"] < 0.8, "with Ignore Groups the other group's wall does not occlude: %s" % results)
        for name in ("excludeA", "excludeB", "off"):
            check(results[name] > 0.999, "%s: the other group's wall occludes: %s" % (name, results))


# ---- 4. thickness ----

def check_thickness():
    low = quads_obj("slabtop.obj", [FLOOR])
    results = {}
    for t in (0.1, 0.2):
        high = quads_obj("slab%g.obj" % t, box_quads(-4, 4, -4, 4, -t, 0))
        for gamma in (0, 1):
            name = "slab%g_%d" % (t, gamma)
            bake(name, high, low, "thick", ["--set", "ofmt=1", "--set", "tkexp=%d" % gamma, "--set", "osfilt=0"])
            pixels = read(path(name + "_thickness.png"))
            if pixels is not None:
                results[(t, gamma)] = pixels[8:56, 8:56, 0]
    # From the slab's underside: the low quad faces -z, so every texel's ray runs exactly
    # along +z, and must be traced like any other.
    under = quads_obj("slabbottom.obj", [([(-0.5, -0.5, -0.2), (-0.5, 0.5, -0.2), (0.5, 0.5, -0.2), (0.5, -0.5, -0.2)],
                                          (0, 0, -1))])
    bake("slabunder", path("slab0.2.obj"), under, "thick", ["--set", "ofmt=1", "--set", "tkexp=0", "--set", "osfilt=0"])
    pixels = read(path("slabunder_thickness.png"))
    if pixels is not None and (0.2, 0) in results:
        got, want = float(pixels[8:56, 8:56, 0].mean()), float(results[(0.2, 0)].mean())
        check(abs(got - want) <= 0.01, "thickness from below %.4f, from above %.4f" % (got, want))
    if len(results) < 4:
        return
    for (t, gamma), values in sorted(results.items()):
        print("thickness %g gamma %d: mean %.4f std %.4f" % (t, gamma, values.mean(), values.std()))
        check(values.std() < 2 / 255, "thickness %g map not uniform: std %.4f" % (t, values.std()))
    check(results[(0.2, 0)].mean() > results[(0.1, 0)].mean(), "the thicker slab is not higher")
    # Linear: the mean distance through the slab (2t on the open slab, less where rays leave
    # through its sides) times 1 / (8 x 0.5).
    d, w = hemisphere()
    for t in (0.1, 0.2):
        run = t / np.maximum(d[:, 2], 1e-9)
        # A ray leaves through a side 4 or more away horizontally.
        side = 4.0 / np.maximum(np.hypot(d[:, 0], d[:, 1]), 1e-9)
        want = float(np.sum(w * np.minimum(run, side))) / 4.0
        got = float(results[(t, 0)].mean())
        check(abs(got - want) <= 0.1 * want, "thickness %g linear %.4f, want %.4f" % (t, got, want))
        curved = float((results[(t, 0)] ** (1 / 2.2)).mean())
        check(abs(float(results[(t, 1)].mean()) - curved) <= 0.02, "thickness %g gamma %.4f, want %.4f" %
              (t, results[(t, 1)].mean(), curved))


def check_stored_settings():
    """Thickness's scale and gamma round-trip through a scene file (its search distance is not
    stored); a search distance that a file holds as NaN loads as the default with a warning."""
    saved, loaded = path("settings.qxscene"), path("settings_nan.qxscene")
    lines = ["add BAKO Baker", 'set "Scene/Baker" tkdist 0.25', 'set "Scene/Baker" tkexp 0',
             'set "Scene/Baker" aodist 1234.5', "save " + saved]
    script = path("settings.txt")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    r = subprocess.run([KVTOOL, "scene", "run", script], cwd=RUN.tmp, capture_output=True, text=True, env=ENV)
    check(r.returncode == 0, "scene run: %s" % r.stderr[-400:])
    data = open(saved, "rb").read()
    value = struct.pack("<f", 1234.5)
    check(data.count(value) == 1, "the search distance is not stored once")
    with open(loaded, "wb") as f:
        f.write(data.replace(value, struct.pack("<f", float("nan"))))
    with open(script, "w") as f:
        f.write("load %s\nget \"Scene/Baker\" tkdist\nget \"Scene/Baker\" tkexp\n"
                "get \"Scene/Baker\" aodist\n" % loaded)
    r = subprocess.run([KVTOOL, "scene", "run", script], cwd=RUN.tmp, capture_output=True, text=True, env=ENV)
    check(r.stdout.split()[-3:] == ["0.25", "0", "0"], "values after the load: %s %s" % (r.stdout, r.stderr[-400:]))
    check("aodist is not a finite number" in r.stderr, "no warning for the NaN distance: " + r.stderr[-400:])


# ---- 5. the cage estimate ----

def estimate(name, high, low, offset, maps="nrmtan", stats_after=True):
    """Estimate Offset on the destination of a two-file scene: the painted map's range before
    and after (unless not stats_after: then the bake that follows samples the estimate's own
    texture rather than one made again from the painted map), the map written to NAME_map.png,
    then the bake of maps at 256 x 256."""
    script = path(name + ".txt")
    group = "Scene/Baker/Bake Group"
    with open(script, "w") as f:
        f.write("add BAKO Baker\n")
        f.write('call addGroup "Scene/Baker"\n')
        f.write('mesh HighMesh "%s" "%s/High"\n' % (high, group))
        f.write('mesh LowMesh "%s" "%s/Low"\n' % (low, group))
        f.write('set "Scene/Baker" opath "%s"\n' % path(name + ".png"))
        f.write('set "Scene/Baker" owidth 256\nset "Scene/Baker" oheight 256\n')
        f.write('set "%s/Low" bakeoff %r\n' % (group, offset))
        f.write('call syncTextureSets "%s/Low"\n' % group)
        f.write('call fillMap "%s/Low" 0 offset 1000\n' % group)
        f.write('call mapStats "%s/Low" 0 offset\n' % group)
        f.write('call estimateOffset "%s/Low"\n' % group)
        if stats_after:
            f.write('call mapStats "%s/Low" 0 offset\n' % group)
        f.write('call mapPixels "%s/Low" 0 offset "%s"\n' % (group, path(name + "_map.png")))
    out, err = kv(["run", script, "--maps", maps], expect=None)
    return [line for line in out.splitlines() if line.startswith("map ")], err


def estimate_by_scene_run(name):
    """The estimate's script of NAME run by scene run instead of bake run: its map lines."""
    r = subprocess.run([KVTOOL, "scene", "run", path(name + ".txt")], cwd=RUN.tmp, capture_output=True, text=True,
                       timeout=600, env=BAKE.env)
    check(r.returncode == 0, "scene run of %s: exit %d %s" % (name, r.returncode, r.stderr[-500:]))
    return [line for line in r.stdout.splitlines() if line.startswith("map ")], r.stderr


def estimate_by_gui_run(name):
    """The estimate's script of NAME as scene commands of a gui run on its editor's scene."""
    lines = ["main 400 300", "show scene", "pass"]
    lines += ["scenecmd " + line for line in open(path(name + ".txt")).read().splitlines() if line.strip()]
    script = path(name + ".kvs")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    r = subprocess.run([KVTOOL, "gui", "run", script], capture_output=True, text=True, timeout=600, env=BAKE.env)
    check(r.returncode == 0, "gui run of %s: exit %d %s" % (name, r.returncode, r.stderr[-500:]))
    return [line for line in r.stdout.splitlines() if line.startswith("map ")], r.stderr


def bowl_quads(floor=0.0):
    """An open box (a bowl): floor (at height floor) and four walls facing inwards, 1 x 1 x 0.25. The walls
    stand a hair apart from the floor and from each other, so that no corner is shared and Smooth Cage, which
    averages the normals met at a corner, leaves every face's cage along its own normal."""
    x0, x1, y0, y1, z1, g = -0.5, 0.5, -0.5, 0.5, 0.25, 0.002
    return [
        ([(x0, y0, floor), (x1, y0, floor), (x1, y1, floor), (x0, y1, floor)], (0, 0, 1)),
        ([(x0 + g, y0, g), (x0 + g, y0, z1), (x1 - g, y0, z1), (x1 - g, y0, g)], (0, 1, 0)),
        ([(x0 + g, y1, g), (x1 - g, y1, g), (x1 - g, y1, z1), (x0 + g, y1, z1)], (0, -1, 0)),
        ([(x0, y0 + g, g), (x0, y1 - g, g), (x0, y1 - g, z1), (x0, y0 + g, z1)], (1, 0, 0)),
        ([(x1, y0 + g, g), (x1, y0 + g, z1), (x1, y1 - g, z1), (x1, y1 - g, g)], (-1, 0, 0)),
    ]


def cells(file):
    """The value at the centre of each cell of the 3 x 2 tile grid of a map, [row][column] with
    row 0 the lower v half (the file's rows run top first)."""
    pixels = read(file)
    if pixels is None:
        return None
    h, w = pixels.shape[:2]
    return [[float(pixels[h - 1 - int((r + 0.5) * h / 2), int((c + 0.5) * w / 3), 0]) for c in range(3)] for r in (0, 1)]


def check_cage_estimate():
    convex = quads_obj("cube.obj", box_quads(-0.5, 0.5, -0.5, 0.5, -0.5, 0.5), tiled=True)
    bowl = quads_obj("bowl.obj", bowl_quads(), tiled=True)
    lines, err = estimate("convex", convex, convex, 0.5)
    check(lines == ["map 512x512 min=1000 max=1000", "map 512x512 min=65535 max=65535"],
          "convex estimate: %s %s" % (lines, err[-400:]))
    # The walls see the opposite wall 1 away: half of the largest offset, 2. The source's floor
    # is raised to 3, where only the open floor's full estimate (a cage 4 out) reaches it and a
    # wall's half (2 out) does not; with the walls at v above and below the floor's tile, an
    # upside-down map or texture shows in both.
    raised = quads_obj("raised.obj", bowl_quads(floor=3.0), tiled=True)
    first, err = estimate("bowl", raised, bowl, 2.0, maps="height")
    second, _ = estimate("bowl2", raised, bowl, 2.0, maps="height")
    check(len(first) == 2 and first[0] == "map 512x512 min=1000 max=1000", "bowl estimate: %s %s" % (first, err[-400:]))
    if len(first) == 2:
        low = int(first[1].split("min=")[1].split()[0])
        check(abs(low - 32768) <= 700, "the bowl's walls do not estimate half the offset: %s" % first[1])
    check(first == second, "two estimates differ: %s %s" % (first, second))
    # A scene run script estimates as bake run does.
    by_scene_run, err = estimate_by_scene_run("bowl")
    check(by_scene_run == first and "ray tracing" not in err, "scene run estimate: %s %s, bake run: %s"
          % (by_scene_run, err[-400:], first))
    by_gui_run, err = estimate_by_gui_run("bowl")
    check(by_gui_run == first and "ray tracing" not in err, "gui run estimate: %s %s, bake run: %s"
          % (by_gui_run, err[-400:], first))
    # Tiles: the floor and two walls in the lower v half, two walls in the upper.
    got = cells(path("bowl_map.png"))
    want = [[1.0, 0.5, 0.5], [0.5, 0.5]]
    check(got is not None and np.allclose(got[0] + got[1][:2], want[0] + want[1], atol=0.011),
          "bowl offset map by tile: %s, want %s" % (got, want))
    # The bake samples the map made again from the painted map (bowl) and the estimate's own
    # texture (own): the floor's tile reaches the raised floor, the walls' stay on themselves.
    estimate("own", raised, bowl, 2.0, maps="height", stats_after=False)
    for name in ("bowl", "own"):
        got = cells(path(name + "_height.png"))
        floor = got and got[0][0]
        check(got is not None and floor > 0.9 and all(abs(v - 0.5) < 0.01 for v in got[0][1:] + got[1][:2]),
              "%s: height by tile %s, want the floor's above 0.9 and the walls' 0.5" % (name, got))


def check_cage_estimate_sets():
    """Texture sets whose UV layouts share the square: material A is a floor under a ceiling 0.2
    above (each sees the other: 0.2 of the largest offset 0.5), material B a flat quad beside them
    that sees nothing. Each set's offset map is estimated from its own sub-meshes only. With A's
    layout moved to the next tile (u 1 to 2) its map covers no texel: its painted offsets stay as
    they were, with an error, and B is still estimated."""
    group = "Scene/Baker/Bake Group"
    for name, shift in (("twosets", 0), ("twosets_tile", 1)):
        low = path(name + ".obj")
        uvs = [(0, 0), (0.5, 0), (0.5, 1), (0, 1), (0.5, 0), (1, 0), (1, 1), (0.5, 1)]
        with open(low, "w") as f:
            f.write("v -1 -1 0\nv 0 -1 0\nv 0 1 0\nv -1 1 0\nv -1 -1 0.2\nv -1 1 0.2\nv 0 1 0.2\nv 0 -1 0.2\n"
                    "v 1 -1 0\nv 2 -1 0\nv 2 1 0\nv 1 1 0\n")
            f.write("".join("vt %r %r\n" % (u + shift, v) for u, v in uvs))
            f.write("vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                    "usemtl MatA\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 5/5 6/6 7/7\nf 5/5 7/7 8/8\n"
                    "usemtl MatB\nf 9/9 10/10 11/11\nf 9/9 11/11 12/12\n")
        script = path(name + ".txt")
        with open(script, "w") as f:
            f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\n')
            f.write('mesh HighMesh "%s" "%s/High"\nmesh LowMesh "%s" "%s/Low"\n' % (low, group, low, group))
            f.write('set "Scene/Baker" opath "%s"\n' % path(name + ".png"))
            f.write('set "Scene/Baker" owidth 64\nset "Scene/Baker" oheight 64\nset "Scene/Baker" texseten 1\n')
            f.write('call syncTextureSets "Scene/Baker"\nset "%s/Low" bakeoff 0.5\ncall syncTextureSets "%s/Low"\n'
                    % (group, group))
            f.write('call fillMap "%s/Low" 0 offset 1000\n' % group)
            f.write('call estimateOffset "%s/Low"\ncall mapStats "%s/Low" 0 offset\ncall mapStats "%s/Low" 1 offset\n'
                    % (group, group, group))
        out, err = kv(["run", script, "--maps", "nrmtan"], expect=None)
        lines = [line for line in out.splitlines() if line.startswith("map ")]
        want = ["map 512x512 min=1000 max=1000" if shift else "map 512x512 min=26214 max=26214",
                "map 512x512 min=65535 max=65535"]
        check(lines == want, "%s: per-set estimates: %s %s" % (name, lines, err[-400:]))
        message = ("the texture set MatA has no texture coordinates inside the 0 to 1 square; its offset is not "
                   "estimated")
        check((message in err) == bool(shift), "%s: the estimate's message on A's tile: %s" % (name, err[-600:]))


# ---- 6. determinism and the plan ----

def check_determinism_and_plan():
    low = quads_obj("strip.obj", [STRIP])
    high = quads_obj("wall.obj", [STRIP, WALL])
    files = {}
    for name, extra in (("a", []), ("b", []), ("t1", ["--threads", "1"]), ("t8", ["--threads", "8"])):
        bake("det_" + name, high, low, "ao,bnort", extra)
        files[name] = [open(path("det_%s_%s.png" % (name, m)), "rb").read() for m in ("ao", "bentnormal")]
    check(files["a"] == files["b"], "two runs differ")
    check(files["t1"] == files["t8"], "--threads 1 and --threads 8 differ")
    # The occlusion pass shows a progress window; its Cancel, pressed at the window's first
    # progress, stops the bake: the normal map baked before it is written, the occlusion map of an
    # earlier bake keeps its bytes.
    with open(path("cancel_ao.png"), "wb") as f:
        f.write(b"older")
    out, _ = kv(["pair", high, low, "-o", path("cancel.png"), "--size", "64x64", "--maps", "nrmtan,ao",
                 "--set", "bakeoff=0.1", "--trace-limit", "32", "--cancel-window"], expect=1)
    check("progress Baking Ambient Occlusion...\n" in out and "bake=0 files=1" in out and
          os.path.exists(path("cancel_normal.png")) and open(path("cancel_ao.png"), "rb").read() == b"older",
          "the occlusion pass cancelled from its window: " + out[-300:])
    # Passes of one run take over the rays and hits an earlier pass traced, never the hit buffer a
    # hemisphere trace wrote over: each map as when it is baked alone.
    bake("together", high, low, "nrmtan,ao,bnort", ["--set", "osamp=0"])
    for m, code in (("ao", "ao"), ("bentnormal", "bnort"), ("normal", "nrmtan")):
        bake("alone_" + code, high, low, code, ["--set", "osamp=0"])
        check(open(path("together_%s.png" % m), "rb").read() == open(path("alone_%s_%s.png" % (code, m)), "rb").read(),
              "the %s map of a run with other maps differs from the map baked alone" % m)
    out, _ = bake("plan", high, low, "ao", ["--print-plan", "--set", "osamp=1", "--set", "aodist=2.5"])
    check("hemisphere pass=Ambient Occlusion rays=256 batches=2 perSample=64 maxDistance=2.5 floor=0 cosine=0,1" in out,
          "plan at 4 samples: " + out)
    out, _ = bake("plan2", high, low, "ao2,thick", ["--print-plan", "--set", "osamp=0", "--set", "ao2rays=5000",
                                                    "--set", "ao2floor=1", "--set", "ao2cos=-1"])
    check("hemisphere pass=Ambient Occlusion (2) rays=4096 batches=128 perSample=4096 maxDistance=1e+20 floor=0.8 "
          "cosine=1,0" in out, "plan of 5000 rays: " + out)
    check("hemisphere pass=Thickness rays=256 batches=8 perSample=256 maxDistance=1e+20 floor=0 cosine=-0,1" in out
          or "hemisphere pass=Thickness rays=256 batches=8 perSample=256 maxDistance=1e+20 floor=0 cosine=0,1" in out,
          "thickness plan: " + out)


def bumps_obj(name, n, part=0, parts=1):
    """A bumpy height field of 2 n^2 triangles over [-1, 1]^2 (y up) with its exact normals: the
    faces of column range `part` of `parts`, over the whole vertex list (so the triangles and
    their normals are the same in any split)."""
    lines = []
    for j in range(n + 1):
        for i in range(n + 1):
            x, z = -1 + 2 * i / n, -1 + 2 * j / n
            dx = 1.05 * math.cos(7 * x) * math.cos(5 * z) + 1.15 * math.cos(23 * x + 11 * z)
            dz = -0.75 * math.sin(7 * x) * math.sin(5 * z) + 0.55 * math.cos(23 * x + 11 * z)
            length = math.sqrt(dx * dx + 1 + dz * dz)
            lines.append("v %r %r %r" % (x, 0.15 * math.sin(7 * x) * math.cos(5 * z) + 0.05 * math.sin(23 * x + 11 * z), z))
            lines.append("vn %r %r %r" % (-dx / length, 1 / length, -dz / length))
    for j in range(n):
        for i in range(part * n // parts, (part + 1) * n // parts):
            a = j * (n + 1) + i + 1
            lines += ["f %d//%d %d//%d %d//%d" % (a, a, a + n + 1, a + n + 1, a + n + 2, a + n + 2),
                      "f %d//%d %d//%d %d//%d" % (a, a, a + n + 2, a + n + 2, a + 1, a + 1)]
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return path(name)


def check_one_and_several_instances():
    """Occlusion (with and without the floor and back faces), bent normals and thickness of the
    same bumpy source as one mesh (one instance: the lane walk) and as three meshes of a bake run
    (three instances: traceRay's walk): identical files."""
    low = quads_obj("bumpslow.obj", [([(-1, 0.3, 1), (1, 0.3, 1), (1, 0.3, -1), (-1, 0.3, -1)], (0, 1, 0))])
    group = "Scene/Baker/Bake Group"
    runs = (("ao,bnort,thick", [], ("ao", "bentnormal", "thickness")),
            ("ao", ["--set", "aofloor=1", "--set", "aoside=1"], ("ao",)))
    for r, (maps, extra, suffixes) in enumerate(runs):
        extra = ["--set", "ofmt=1", "--set", "bakeoff=0.5"] + extra
        bake("bumps%d_1" % r, bumps_obj("bumps.obj", 48), low, maps, extra)
        script = path("bumps%d_3.txt" % r)
        with open(script, "w") as f:
            f.write('add BAKO Baker\ncall addGroup "Scene/Baker"\n')
            for part in range(3):
                f.write('mesh Part%d "%s" "%s/High"\n' % (part, bumps_obj("bumps_%d.obj" % part, 48, part, 3), group))
            f.write('mesh LowMesh "%s" "%s/Low"\n' % (low, group))
            f.write('set "Scene/Baker" opath "%s"\n' % path("bumps%d_3.png" % r))
            f.write('set "Scene/Baker" owidth 64\nset "Scene/Baker" oheight 64\n')
        kv(["run", script, "--maps", maps] + extra)
        for suffix in suffixes:
            a, b = (read(path("bumps%d_%d_%s.png" % (r, parts, suffix))) for parts in (1, 3))
            if a is None or b is None:
                continue
            diff = float(np.abs(a - b).max())
            print("one and three instances, %s %s: max difference %.6f, mean %.4f" % (maps, suffix, diff, a.mean()))
            check(diff == 0.0 and a.std() > 0.0, "one and three instances: the %s map differs by %.6f" % (suffix, diff))


ONLY = os.environ.get("KV_CHECK_ONLY", "")
for step in (check_ceiling, check_wall, check_overlapping_uvs, check_groups, check_thickness, check_stored_settings, check_cage_estimate,
             check_cage_estimate_sets,
             check_determinism_and_plan, check_one_and_several_instances):
    if not ONLY or ONLY in step.__name__:
        step()
if RUN.failures:
    print("%d failures (scratch %s)" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")
