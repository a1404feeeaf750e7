#!/usr/bin/env python3
"""kvtool paint stroke on the software Vulkan device against footprints computed here: one
hard dab's disc byte for byte, a line's band and dab count from the check's own spacing walk,
soft and half-flow profiles with the union of two dabs, a selection, erasing, replay and undo
compared byte for byte, the saved scene read back, repeat runs and thread counts, undersampled
Fade strokes, mirror symmetry, 3D view points against the check's ray cast, brush sizes across
texel scales and pixel mode, spacing on textures that are not square, strokes of a material
fitted to the brush against the same strokes in UV, a stencil whose image carries anisotropy, and
refused or hostile inputs."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintstroke_")
problems = []

PLANE = os.path.join(work, "plane.obj")
with open(PLANE, "w") as f:
    f.write("o plane\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
# The plane in the y = 0 plane facing +y (for the camera above it); u along x, v along -z.
FLOOR = os.path.join(work, "floor.obj")
with open(FLOOR, "w") as f:
    f.write("o floor\nv 0 0 0\nv 1 0 0\nv 1 0 -1\nv 0 0 -1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
BADUV = os.path.join(work, "baduv.obj")
with open(BADUV, "w") as f:
    f.write("o bad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 8 0\nvt 8 8\nvt 0 8\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")

# The floor twice as large in the world with the same UVs (texel scale 2), and the plane's
# UVs on a mesh of no area (texel scale falls back to 1).
FLOOR2 = os.path.join(work, "floor2.obj")
with open(FLOOR2, "w") as f:
    f.write("o floor\nv 0 0 0\nv 2 0 0\nv 2 0 -2\nv 0 0 -2\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 1 0\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
FLAT0 = os.path.join(work, "flat0.obj")
with open(FLAT0, "w") as f:
    f.write("o flat\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")

HARD = ["--set", "projection.mode=0", "--set", "hardness.value=1"]


def expect(cond, what):
    if not cond:
        problems.append(what)


_counter = [0]


def paint(strokes, *args, size=256, mesh=PLANE, check=True):
    _counter[0] += 1
    folder = os.path.join(work, f"run{_counter[0]}")
    os.makedirs(folder, exist_ok=True)
    text = os.path.join(folder, "strokes.txt")
    with open(text, "w") as f:
        f.write(strokes)
    cmd = [KVTOOL, "paint", "stroke", mesh, "--size", size if isinstance(size, str) else f"{size}x{size}", "--strokes", text, *args, "-o", folder]
    run = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
    if check and run.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)} failed: {run.stderr[-1500:]}")
    run.folder = folder
    return run


def image(run, name="channel-2.png"):
    return np.array(Image.open(os.path.join(run.folder, name)).convert("RGBA")).astype(int)


def raw(run, name="channel-2.png"):
    with open(os.path.join(run.folder, name), "rb") as f:
        return np.array(Image.open(f).convert("RGBA")).tobytes()


def dabs(run):
    out = []
    for line in run.stdout.splitlines():
        if line.startswith("dab "):
            fields = dict(kv.split("=") for kv in line.split()[2:])
            u, v = (float(x) for x in fields["uv"].split(","))
            out.append((u, v, float(fields["radius"]), float(fields["flow"])))
    return out


def distance_map(size, u, v):
    yy, xx = np.mgrid[0:size, 0:size]
    return np.hypot(xx + 0.5 - u * size, yy + 0.5 - (1 - v) * size)


# 1. One hard dab of Size 100 at (0.3, 0.6) on 512 x 512: R = 0.0005 x 100 x 512 = 25.6.
one = paint("stroke\nuv 0.3 0.6\nend\n", *HARD, "--set", "size.value=100", "--color", "1,0,0,1",
            "--base", "2=0,0,1,1", "--print-dabs", size=512)
img = image(one)
d = distance_map(512, 0.3, 0.6)
expect(np.abs(img[d < 25.6 - 1] - [255, 0, 0, 255]).max() <= 1, "a hard dab's inside is not the colour")
expect(np.array_equal(img[d > 25.6 + 1], np.tile([0, 0, 255, 255], ((d > 26.6).sum(), 1))),
       "a hard dab changed texels beyond R + 1")
got = dabs(one)
expect(len(got) == 1 and abs(got[0][0] - 0.3) < 1e-6 and abs(got[0][1] - 0.6) < 1e-6 and abs(got[0][2] - 25.6) < 1e-3,
       f"the dab line is not uv=0.3,0.6 radius=25.6: {got}")
expect("stroke 0 samples=1 dabs=1 splots=1 recorded=1" in one.stdout, f"stroke line: {one.stdout}")

# 2. A line from (0.1, 0.5) to (0.9, 0.5), Size 50 on 256: R = 6.4; spacing 0.2 x 50 x 0.001.
line = "stroke\n" + "".join(f"uv {0.1 + 0.8 * i / 8:.4f} 0.5\n" for i in range(9)) + "end\n"
band = paint(line, *HARD, "--set", "size.value=50", "--color", "1,0,0,1", "--base", "2=0,0,1,1", "--print-dabs")
img = image(band)
ys, xs = np.nonzero(img[:, :, 0] > 127)
R = 6.4
expect(abs(xs.min() - (0.1 * 256 - R)) <= 1.5 and abs(xs.max() + 1 - (0.9 * 256 + R)) <= 1.5,
       f"band columns {xs.min()}..{xs.max()}")
expect(abs(ys.min() - (128 - R)) <= 1.5 and abs(ys.max() + 1 - (128 + R)) <= 1.5, f"band rows {ys.min()}..{ys.max()}")
step, walk, n = 50 * 0.001 * 0.2, 0.0, 1
while walk + step <= 0.8 + 1e-9:
    walk += step
    n += 1
expect(abs(len(dabs(band)) - n) <= 1, f"dab count {len(dabs(band))} against the walk's {n}")
# The stroke line counts the splots of the dabs the stroke kept: the first dabs, laid again once
# the stroke has its second sample, are not counted twice.
expect(f"dabs={len(dabs(band))} splots={len(dabs(band))} " in band.stdout, f"stroke line of the band: {band.stdout[-200:]}")

# Placement edge cases, by dab count and position: a canvas jump over 0.8 keeps the stroke's
# first dab and places none inside it, the spacing going on after it; a spacing below 0.01 is
# 0.01; a drag on the same point queues no sample.
# (The switch --print-dabs stands before the --set values here: switches go anywhere.)
def count(strokes, *extra):
    run = paint(strokes, *HARD, "--set", "size.value=50", "--print-dabs", *extra, size=64)
    return run, dabs(run)


run, got = count("stroke\nuv 0.05 0.5\nuv 0.95 0.5\nend\n")
expect(len(got) == 1 and abs(got[0][0] - 0.05) < 1e-6 and "recorded=1" in run.stdout,
       f"a jump from the press: {got} {run.stdout}")
run, got = count("stroke\nuv 0.05 0.5\nuv 0.95 0.5\nuv 0.95 0.2\nend\n")
inside = [g for g in got if 0.051 < g[0] < 0.949]
expect(not inside and len(got) > 10 and all(abs(g[0] - 0.95) < 1e-6 for g in got[1:]),
       f"dabs inside a jump or none after it: {got[:3]}")
expect(len(count("stroke\nuv 0.1 0.5\nuv 0.85 0.5\nend\n")[1]) > 50, "a move of 0.75 is taken for a jump")
line2 = "stroke\nuv 0.1 0.5\nuv 0.5 0.5\nend\n"
expect(len(count(line2, "--set", "spacing.value=0.005")[1]) == len(count(line2, "--set", "spacing.value=0.01")[1]) >
       len(count(line2, "--set", "spacing.value=0.02")[1]), "a spacing below 0.01 is not taken as 0.01")
# Dabs keep the spacing across the joins of samples, also where a dab falls due exactly on a point
# of the walk (sample positions on the texel grid): Size 100 on 128 spaces them 0.02 apart.
for xs in ([0.1, 0.2311, 0.4], [0.1, 0.4, 0.41, 0.6], [0.125, 0.1875, 0.40625, 0.4609375, 0.5078125, 0.8046875]):
    run = paint("stroke\n" + "".join(f"uv {x} 0.5\n" for x in xs) + "end\n", *HARD, "--set", "size.value=100",
                "--print-dabs", size=128)
    gaps = np.diff([g[0] for g in dabs(run)])
    expect(len(gaps) > 10 and np.abs(gaps - 0.02).max() < 1e-4,
           f"uneven dab spacing through {xs}: gaps {np.round(gaps, 4).tolist()}")
run, got = count("stroke\nuv 0.5 0.5\nuv 0.5 0.5\nuv 0.5000001 0.5\nend\n")
expect("samples=1 " in run.stdout and len(got) == 1, f"drags on the same point: {run.stdout}")

# Hardness 0.5: the radial profile falls monotonically from the centre to the rim.
soft = paint("stroke\nuv 0.5 0.5\nend\n", "--set", "projection.mode=0", "--set", "hardness.value=0.5",
             "--set", "size.value=100", "--color", "1,1,1,1", "--base", "2=0,0,0,1", size=256)
img = image(soft)[:, :, 0]
profile = [img[127, 128 + r] for r in range(0, 20)]
expect(all(a >= b for a, b in zip(profile, profile[1:])) and profile[0] == 255 and img[127, 128 + 14] == 0,
       f"the soft profile is not monotone from 255 to 0: {profile}")
expect(img[127, 128 + 5] == 255, "a soft dab is not full within hardness x R")

# Flow 0.5: a lone dab's centre is half-way; two overlapping dabs unite to 0.75.
half = paint("stroke\nuv 0.5 0.5\nend\n", *HARD, "--set", "flow.value=0.5", "--set", "size.value=50",
             "--color", "1,1,1,1", "--base", "2=0,0,0,1")
expect(abs(image(half)[127, 128, 0] - 127.5) <= 1, f"half flow centre {image(half)[127, 128]}")
two = paint("stroke\nuv 0.5 0.5\nuv 0.52 0.5\nend\n", *HARD, "--set", "flow.value=0.5", "--set", "size.value=50",
            "--set", "spacing.value=0.35", "--color", "1,1,1,1", "--base", "2=0,0,0,1", "--print-dabs")
img = image(two)[:, :, 0]
got = dabs(two)
expect(len(got) == 2, f"two dabs expected: {got}")
mid = int(0.50875 * 256)
expect(abs(img[127, mid] - 0.75 * 255) <= 1, f"the union of two half-flow dabs is {img[127, mid]}, not 191")
# The layer holds straight colour and alpha: a soft dab on an empty layer keeps its colour in
# every covered texel (only the alpha follows the coverage), and over a half-transparent base the
# colours mix by their alpha weights, (c_e a_e (1 - a) + c a) / (a_e (1 - a) + a).
soft_empty = paint("stroke\nuv 0.5 0.5\nend\n", "--set", "projection.mode=0", "--set", "hardness.value=0.3",
                   "--set", "size.value=100", "--color", "1,0.5,0,1", size=128)
img = image(soft_empty)
edge = (img[..., 3] > 0) & (img[..., 3] < 255)
expect(edge.sum() > 50 and np.abs(img[edge][:, :3] - [255, 128, 0]).max() <= 1,
       f"a soft dab on an empty layer darkens its colour by the coverage: {img[64, 64:80].tolist()}")
over_half = paint("stroke\nuv 0.5 0.5\nend\n", *HARD, "--set", "flow.value=0.5", "--set", "size.value=100",
                  "--color", "1,0,0,1", "--base", "2=0,0,1,0.5", size=128)
ea, a = 128 / 255 * 0.5, 0.5
want = [255 * a / (ea + a), 0, 255 * ea / (ea + a), 255 * (ea + a)]
expect(np.abs(image(over_half)[63, 64] - want).max() <= 1.5,
       f"half flow over a half-transparent base gives {image(over_half)[63, 64]}, not {np.round(want)}")

# On the canvas the surface alignments paint on the surface under each point's UV: on the plane
# (texel scale 1) Tangent and Tangent-Wrap paint what UV paints; on a mesh whose UVs fill the left
# half only, the points off that island are passed over.
bend = "stroke\nuv 0.3 0.5\nuv 0.5 0.55\nuv 0.7 0.4\nend\n"
SOFT = ["--set", "hardness.value=0.7", "--set", "size.value=80", "--color", "1,0,0,1", "--base", "2=0,0,1,1"]
flat_uv = paint(bend, "--set", "projection.mode=0", *SOFT, size=128)
for mode in (1, 2):
    run = paint(bend, "--set", f"projection.mode={mode}", *SOFT, size=128)
    expect("recorded=1" in run.stdout and raw(run) == raw(flat_uv),
           f"a canvas stroke of alignment {mode} does not paint the UV stroke: {run.stdout.splitlines()[:1]}")
LEFT = os.path.join(work, "left.obj")
with open(LEFT, "w") as f:
    f.write("o left\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
run = paint("stroke\n" + "".join(f"uv {x / 10} 0.5\n" for x in range(1, 10)) + "end\n", "--set", "projection.mode=1",
            "--set", "size.value=40", "--color", "1,0,0,1", "--print-dabs", size=128, mesh=LEFT)
us = [g[0] for g in dabs(run)]
expect(len(us) > 5 and max(us) <= 0.5 + 1e-6 and "samples=5 " in run.stdout,
       f"a Tangent canvas stroke off the UV island: {run.stdout.splitlines()[:1]} up to u {max(us, default=None)}")

# 3. A left-half selection leaves the right half's bytes unchanged.
mask = np.zeros((256, 256), np.uint8)
mask[:, :128] = 255
MASK = os.path.join(work, "left.png")
Image.fromarray(mask).save(MASK)
sel = paint(line, *HARD, "--set", "size.value=50", "--color", "1,0,0,1", "--base", "2=0,0,1,1", "--selection", MASK)
img = image(sel)
expect((img[:, 128:] == [0, 0, 255, 255]).all(), "the selection let paint into the right half")
expect((img[128, 40:100, 0] == 255).all(), "the selected half was not painted")
# The selection's rows follow the same orientation as the paint: the top half selected.
top = np.zeros((256, 256), np.uint8)
top[:128, :] = 255
TOP = os.path.join(work, "top.png")
Image.fromarray(top).save(TOP)
sel = paint("stroke\nuv 0.5 0.5\nend\n", *HARD, "--set", "size.value=100", "--color", "1,0,0,1",
            "--base", "2=0,0,1,1", "--selection", TOP)
img = image(sel)
expect(img[120, 128, 0] == 255 and img[136, 128, 0] == 0, "the selection image is upside down against the paint")

# An erase stroke over a base scales alpha and keeps the colour.
erase = paint("stroke erase\nuv 0.5 0.5\nend\n", *HARD, "--set", "size.value=50", "--set", "flow.value=0.5",
              "--base", "2=0.2,0.4,0.6,1")
img = image(erase)
expect(np.abs(img[127, 128] - [51, 102, 153, 127.5]).max() <= 1, f"erase at the centre gives {img[127, 128]}")
expect((img[10, 10] == [51, 102, 153, 255]).all(), "erase changed texels outside the dab")

# A grey channel holds value and coverage: over a base of 0.7, a dab of 0.2 covers fully and an
# erase dab takes the coverage away, and the saved layer composites by that coverage (over no
# layer below, where it is erased the project's base shows: Roughness 0.3).
grey_scene = os.path.join(work, "grey.qxscene")
grey = paint("stroke\nuv 0.25 0.5\nend\nstroke erase\nuv 0.75 0.5\nend\n", *HARD, "--set", "size.value=50",
             "--color", "0.2,0.2,0.2,1", "--base", "5=0.7,0.7,0.7,1", "--channels", "5", "--write", grey_scene)
img = image(grey, "channel-5.png")
expect([img[128, c, :2].tolist() for c in (10, 64, 192)] == [[178, 255], [51, 255], [178, 0]],
       f"grey value and coverage at the base, the dab and the erased dab: {[img[128, c, :2] for c in (10, 64, 192)]}")
composited = subprocess.run([KVTOOL, "layers", "composite", grey_scene, "-o", grey.folder], capture_output=True,
                            text=True, timeout=300)
if composited.returncode != 0:
    problems.append(f"grey scene composite: {composited.stderr[-300:]}")
else:
    rough = np.array(Image.open(os.path.join(grey.folder, "channel_5.png")).convert("L")).astype(int)
    expect([rough[128, c] for c in (10, 64, 192)] == [178, 51, 76],
           f"grey composite at the base, the dab and the erased dab: {[rough[128, c] for c in (10, 64, 192)]}")

# Replay of paint and erase strokes gives the painted bytes; --undo gives the state before.
mixed = ("stroke\nuv 0.2 0.3\nuv 0.6 0.7\nend\nstroke erase\nuv 0.3 0.6\nuv 0.5 0.2\nend\n"
         "stroke\nuv 0.8 0.8\nend\n")
rep = paint(mixed, "--set", "projection.mode=0", "--set", "hardness.value=0.6", "--set", "size.value=60",
            "--set", "flow.value=0.7", "--color", "0.9,0.3,0.1,1", "--replay")
expect(raw(rep) == raw(rep, "replay-channel-2.png"), "replayed strokes differ from the painted ones")
expect("painted strokes=3" in rep.stdout, f"last line: {rep.stdout.splitlines()[-1:]}")
base = paint("", "--base", "2=0.25,0.5,0.75,1")
undone = paint("stroke\nuv 0.5 0.5\nuv 0.6 0.6\nend\n", *HARD, "--set", "size.value=50", "--base",
               "2=0.25,0.5,0.75,1", "--undo")
expect(raw(undone) == raw(base), "--undo does not give the base back")
with open(os.path.join(undone.folder, "channel-2.png"), "rb") as a, open(os.path.join(base.folder, "channel-2.png"), "rb") as b:
    expect(a.read() == b.read(), "--undo's export is not the base export byte for byte")
first = paint("stroke\nuv 0.2 0.2\nend\n", *HARD, "--set", "size.value=50")
both = paint("stroke\nuv 0.2 0.2\nend\nstroke\nuv 0.7 0.7\nend\n", *HARD, "--set", "size.value=50", "--undo")
expect(raw(first) == raw(both), "--undo of the second stroke does not leave the first")

# --write saves the scene: read back, its project has the painted layer, whose composite (top row
# first, as the painted channel's file) is the painted colour where the paint is opaque and
# elsewhere the paint laid by its coverage over the project's base (Albedo white), opaque everywhere.
saved_scene = os.path.join(work, "painted.qxscene")
saved = paint("stroke\nuv 0.3 0.3\nuv 0.7 0.6\nend\n", *HARD, "--set", "size.value=50", "--color", "1,0,0,1",
              "--write", saved_scene, size=64)
listing = subprocess.run([KVTOOL, "layers", "project", saved_scene], capture_output=True, text=True, timeout=120)
expect(listing.returncode == 0 and 'project name="Texture Project 1" size=64x64' in listing.stdout,
       f"saved project: {listing.returncode} {listing.stdout} {listing.stderr[-300:]}")
read_back = os.path.join(saved.folder, "read-back.png")
back = subprocess.run([KVTOOL, "fx", "stasis", saved_scene, "--layer", "Paint Layer", "--channel", "2", "-o", read_back],
                      capture_output=True, text=True, timeout=120)
if back.returncode != 0 or not os.path.exists(read_back):
    problems.append(f"saved scene's paint layer: {back.returncode} {back.stderr[-300:]}")
else:
    painted = image(saved)
    stored = np.array(Image.open(read_back).convert("RGBA")).astype(int)
    opaque = painted[..., 3] == 255
    cover = painted[..., 3:] / 255.0
    over = painted[..., :3] * cover + 255 * (1 - cover)
    expect(opaque.sum() > 20 and (stored[..., 3] == 255).all() and (painted[opaque] == stored[opaque]).all() and
           np.abs(stored[..., :3] - over).max() <= 1.5,
           "the saved scene's paint layer differs from the painted channel over the base: "
           f"{np.abs(stored[..., :3] - over).max():.1f} codes")
run = paint("stroke\nuv 0.5 0.5\nend\n", "--write", os.path.join(work, "no", "such", "s.qxscene"), check=False)
expect(run.returncode == 1 and "cannot write" in run.stderr, f"--write into a missing folder: {run.returncode} {run.stderr[-300:]}")

# 6. Repeat runs and thread counts give the same bytes; jitter rolls from the seed.
jitter = ["--set", "projection.mode=0", "--set", "size.jitter=0.5", "--set", "scatter.value=0.3",
          "--set", "flow.jitter=0.4", "--seed", "7"]
runs = [paint(line, *jitter, *extra) for extra in ([], [], ["--threads", "1"], ["--threads", "8"])]
expect(len({raw(r) for r in runs}) == 1, "repeat runs or thread counts differ")
other = paint(line, *jitter[:-1], "8")
expect(raw(other) != raw(runs[0]), "another seed gives the same jittered stroke")
fade = ["--set", "projection.mode=0", "--set", "flow.pressureSource=3", "--set", "size.value=40",
        "--color", "1,1,1,1", "--base", "2=0,0,0,1"]
full = image(paint(line, *fade, "--undersample", "1"))
under = image(paint(line, *fade, "--undersample", "4"))
expect(np.abs(full - under).max() <= 2, f"undersample 4 differs by {np.abs(full - under).max()} from 1")

# 4. Mirror X about x = 0.5 paints the copy at 1 - u; radial 4 about Y on the floor paints four
# discs a quarter turn apart about its centre.
def discs(img):
    from scipy import ndimage
    lab, n = ndimage.label(img[:, :, 0] > 127)
    return sorted((c + 0.5, r + 0.5) for r, c in ndimage.center_of_mass(img[:, :, 0] > 127, lab, range(1, n + 1)))


SYM = [*HARD, "--set", "size.value=50", "--set", "symmetry.enabled=1", "--color", "1,0,0,1", "--base", "2=0,0,1,1"]
mirror = paint("stroke\nuv 0.2 0.3\nend\n", *SYM, "--set", "symmetry.mode=0", "--set", "symmetry.mirrorAxis=3",
               "--set", "symmetry.mirrorPlane.t=0.5,0,0", "--set", "symmetry.mirrorPlane.r=0,0,0")
got = discs(image(mirror))
want = [(0.2 * 256, 0.7 * 256), (0.8 * 256, 0.7 * 256)]
expect(len(got) == 2 and all(np.hypot(g[0] - w[0], g[1] - w[1]) < 0.75 for g, w in zip(got, want)),
       f"mirror discs {got}, expected {want}")
mirrored_line = paint(line, *SYM, "--print-dabs", "--set", "symmetry.mode=0", "--set", "symmetry.mirrorAxis=3",
                     "--set", "symmetry.mirrorPlane.t=0.5,0,0", "--set", "symmetry.mirrorPlane.r=0,0,0")
n = len(dabs(mirrored_line))
expect(n > 10 and f"dabs={n} splots={2 * n} " in mirrored_line.stdout,
       f"a mirrored line of {n} dabs: {mirrored_line.stdout[-200:]}")
radial = paint("stroke\nuv 0.8 0.5\nend\n", *SYM, "--set", "symmetry.mode=1", "--set", "symmetry.count=4",
               "--set", "symmetry.radialAxis=3", "--set", "symmetry.radialPlane.t=0.5,0,-0.5", mesh=FLOOR)
got = discs(image(radial))
want = sorted([(0.8 * 256, 0.5 * 256), (0.5 * 256, 0.2 * 256), (0.2 * 256, 0.5 * 256), (0.5 * 256, 0.8 * 256)])
expect(len(got) == 4 and all(np.hypot(g[0] - w[0], g[1] - w[1]) < 0.75 for g, w in zip(got, want)),
       f"radial discs {got}, expected {want}")

# 5. A 3D stroke from a camera above the floor: each dab at the UV of the check's ray cast, the
# painted disc of the radius asked for.
eye, target, fov, W, H = np.array([0.5, 2.0, 0.6]), np.array([0.5, 0.0, -0.5]), 40.0, 400, 300


def cast(px, py):
    f = target - eye
    f /= np.linalg.norm(f)
    r = np.cross(f, [0, 1, 0])
    r /= np.linalg.norm(r)
    u = np.cross(r, f)
    t = np.tan(np.radians(fov) / 2)
    d = f + (2 * (px + 0.5) / W - 1) * t * (W / H) * r + (1 - 2 * (py + 0.5) / H) * t * u
    hit = eye + d * (-eye[1] / d[1])
    return hit[0], -hit[2]


pixels = [(150, 140), (250, 160)]
cam = f"camera {','.join(map(str, eye))} {','.join(map(str, target))} {fov} {W} {H}\n"
single = paint("stroke\n" + cam + f"px {pixels[0][0]} {pixels[0][1]}\nend\n", "--set", "hardness.value=1",
               "--set", "size.value=60", "--color", "1,0,0,1", "--base", "2=0,0,1,1", "--print-dabs", mesh=FLOOR)
got = dabs(single)
u, v = cast(*pixels[0])
expect(len(got) == 1 and abs(got[0][0] - u) < 1e-4 and abs(got[0][1] - v) < 1e-4,
       f"3D dab at {got}, the ray cast gives {u:.5f},{v:.5f}")
ys, xs = np.nonzero(image(single)[:, :, 0] > 127)
radius = (xs.max() - xs.min() + 1) / 2
expect(abs(radius - 0.0005 * 60 * 256) <= 1.5 and len(got) == 1 and abs(got[0][2] - 7.68) <= 1.5,
       f"3D disc radius {radius}, dab radius {got[0][2] if got else None}, expected 7.68")
stroke3d = paint("stroke\n" + cam + "".join(f"px {x} 150\n" for x in range(120, 281, 20)) + "end\n",
                 "--set", "size.value=30", "--print-dabs", mesh=FLOOR)
got = dabs(stroke3d)
# Every dab between the first and last samples' casts, on the line they span, of the radius asked.
(u0, v0), (u1, v1) = cast(120, 150), cast(280, 150)
on_line = [u0 - 1e-4 <= u <= u1 + 1e-4 and abs(v - v0 - (v1 - v0) * (u - u0) / (u1 - u0)) < 1e-4 and abs(r - 3.84) <= 1.5
           for u, v, r, _ in got]
expect(len(got) > 5 and all(on_line), f"3D stroke dabs off the cast line or of another radius: {got[:4]}")
# Brush sizes follow the texel scale: the same view of a floor twice as large paints the same
# texel radius at the cast UV.
big = paint("stroke\ncamera 1,4,-1 1,0,-1 40 300 300\npx 150 150\nend\n", "--set", "hardness.value=1",
            "--set", "size.value=60", "--color", "1,0,0,1", "--base", "2=0,0,1,1", "--print-dabs", mesh=FLOOR2)
got = dabs(big)
ys, xs = np.nonzero(image(big)[:, :, 0] > 127)
expect(len(got) == 1 and abs(got[0][2] - 7.68) < 1e-3 and xs.size and abs((xs.max() - xs.min() + 1) / 2 - 7.68) <= 1.5,
       f"a floor of texel scale 2 paints radius {got} / {(xs.max() - xs.min() + 1) / 2 if xs.size else 0}, expected 7.68")

# A UV-aligned stroke in a 3D view across a UV seam: the floor's two halves lie apart in UV
# (v 0..0.5 and 0.5..1), and no dab falls on the texture between the islands.
SEAM = os.path.join(work, "seam.obj")
with open(SEAM, "w") as f:
    f.write("o seam\nv 0 0 0\nv 0.5 0 0\nv 0.5 0 -0.5\nv 0 0 -0.5\nv 1 0 0\nv 1 0 -0.5\n"
            "vt 0 0\nvt 0.5 0\nvt 0.5 0.5\nvt 0 0.5\nvt 0.5 0.5\nvt 1 0.5\nvt 1 1\nvt 0.5 1\nvn 0 1 0\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 2/5/1 5/6/1 6/7/1\nf 2/5/1 6/7/1 3/8/1\n")
seam = paint("stroke\ncamera 0.5,2,-0.25 0.5,0,-0.25 40 300 300\n" + "".join(f"px {x} 150\n" for x in range(130, 171, 4)) +
             "end\n", "--set", "projection.mode=0", "--set", "size.value=20", "--print-dabs", mesh=SEAM)
got = dabs(seam)
expect(len(got) > 30 and not [g for g in got if 0.3 < g[1] < 0.7] and any(g[1] < 0.3 for g in got) and
       any(g[1] > 0.7 for g in got), f"dabs across the UV seam: {[(round(g[0], 3), round(g[1], 3)) for g in got]}")

# A leaf: a front face (u 0..0.5) and a back face (u 0.5..1) a hundredth apart, inside every
# dab's reach. A stroke on the front from the view leaves the back, turned 180 degrees from the
# surface painted, alone at the default culling angle of 90 with any falloff; culling at 180
# lets the back take paint, so the reach is there.
LEAF = os.path.join(work, "leaf.obj")
with open(LEAF, "w") as f:
    f.write("o leaf\nv -1 0 0\nv 1 0 0\nv 1 1 0\nv -1 1 0\nv -1 0 -0.01\nv 1 0 -0.01\nv 1 1 -0.01\nv -1 1 -0.01\n"
            "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\nvt 0.5 0\nvt 0.5 1\nvn 0 0 1\nvn 0 0 -1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\nf 5/5/2 8/6/2 7/8/2\nf 5/5/2 7/8/2 6/7/2\n")
leaf_stroke = "stroke\ncamera 0,0.5,3 0,0.5,0 40 400 300\n" + "".join(f"px {150 + 10 * i} 150\n" for i in range(11)) + "end\n"
for falloff, angle in (("0", "90"), ("0.7", "90"), ("1", "90"), ("0", "180")):
    leaf = image(paint(leaf_stroke, "--set", "hardness.value=1", "--set", "size.value=40", "--color", "1,0,0,1",
                       "--base", "2=0,0,1,1", "--set", f"projection.falloff={falloff}",
                       "--set", f"projection.maxAngle={angle}", mesh=LEAF))[:, :, 0]
    front, back = (leaf[:, :128] > 127).sum(), (leaf[:, 128:] > 0).sum()
    expect(front > 500 and (back > 500 if angle == "180" else back == 0),
           f"falloff {falloff}, culling {angle}: {front} front and {back} back texels painted")

# The pass's switches, each against the footprint it must give: a stencil masks the stroke
# through its image (the default stencil spans the texture on the canvas), a tip texture shapes
# the dab, pixel mode covers whole texels only, a compensated brush with the neutral lookup paints
# what the plain brush paints, and a screen-aligned dab is round on the view.
half_black = np.full((64, 64), 255, np.uint8)
half_black[:, :32] = 0
HALF = os.path.join(work, "half.png")
Image.fromarray(half_black).save(HALF)
BLACK = os.path.join(work, "black.png")
Image.fromarray(np.zeros((64, 64), np.uint8)).save(BLACK)
WHITE = os.path.join(work, "white.png")
Image.fromarray(np.full((64, 64), 255, np.uint8)).save(WHITE)
BAND = [*HARD, "--set", "size.value=50", "--color", "1,0,0,1", "--base", "2=0,0,1,1"]
plain = image(paint(line, *BAND))[:, :, 0]
for name, extra, want in [
        ("a black stencil", ["--set", "stencil.enabled=1", "--set", f"stencil.texture={BLACK}"], "nothing"),
        ("a white stencil", ["--set", "stencil.enabled=1", "--set", f"stencil.texture={WHITE}"], "plain"),
        ("a disabled stencil", ["--set", "stencil.enabled=0", "--set", f"stencil.texture={BLACK}"], "plain"),
        ("a half-black stencil", ["--set", "stencil.enabled=1", "--set", f"stencil.texture={HALF}"], "right")]:
    got = image(paint(line, *BAND, *extra))[:, :, 0]
    if want == "nothing":
        expect((got == 0).all(), f"{name} let paint through")
    elif want == "plain":
        expect((got == plain).all(), f"{name} changed the stroke")
    else:
        expect((got[:, :126] == 0).all() and (got[:, 130:] == plain[:, 130:]).all() and plain[:, :126].any(),
               f"{name} does not keep the stroke to the right half")
# A stencil black along its top edge: without wrapping the canvas's top row stays unpainted and
# its bottom row is painted in full (the edges are not filtered against each other); a repeating
# stencil still wraps, so its black top edge reaches into the bottom row's neighbour and back.
top_black = np.full((64, 64), 255, np.uint8)
top_black[:16] = 0
TOPB = os.path.join(work, "topblack.png")
Image.fromarray(top_black).save(TOPB)
for repeat in (0, 1):
    edge = ["--set", "size.value=200", "--set", "stencil.enabled=1", "--set", f"stencil.texture={TOPB}",
            "--set", f"stencil.repeat={repeat}"]
    high = image(paint(line.replace(" 0.5\n", " 0.97\n"), *BAND, *edge))[:, :, 0]
    low = image(paint(line.replace(" 0.5\n", " 0.03\n"), *BAND, *edge))[:, :, 0]
    if repeat == 0:
        expect((high[:60] == 0).all() and (low[-8:, 40:216] == 255).all(),
               f"a stencil without wrapping filters its edges together: top row {high[0, 120:124]}, "
               f"bottom row {low[-1, 120:124]}")
    else:
        expect(high[0, 40:216].min() > 0 and high[8:60].max() == 0,
               f"a repeating stencil no longer wraps at its edge: top rows {high[:3, 128]}")
# A stencil image that carries anisotropy (as a material's map of the same file does) masks as
# the same image without: it smeared along the repeating stencil's tile borders (242/255 off).
count = np.repeat((np.arange(64) * 4).astype(np.uint8)[None, :], 64, axis=0)
COUNT = os.path.join(work, "count.png")
Image.fromarray(count).save(COUNT)
for repeat in ("1", "0"):
    tiled = [*BAND, "--set", "size.value=200", "--set", "stencil.enabled=1", "--set", f"stencil.repeat={repeat}",
             "--set", "stencil.scaleU=3", "--set", "stencil.scaleV=3"]
    plain_stencil, aniso_stencil = (image(paint(line, *tiled, "--set", f'stencil.texture=@Tex file "{COUNT}" aniso {a} @EndTex'))
                                    for a in (1, 4))
    off = np.abs(aniso_stencil - plain_stencil).max(-1)
    expect(np.ptp(plain_stencil[:, :, 0]) > 200 and off.max() == 0,
           f"a stencil with anisotropy 4 (repeat {repeat}): {int((off > 0).sum())} texels off, worst {off.max()}")
tipped = paint("stroke\nuv 0.5 0.5\nend\n", *BAND[:-4], "--set", "size.value=100", "--set", f"tip={HALF}",
               "--color", "1,0,0,1", "--base", "2=0,0,1,1", "--print-dabs")
cols = np.nonzero(image(tipped)[:, :, 0].any(axis=0))[0]
R = dabs(tipped)[0][2] if dabs(tipped) else 0
expect(cols.size and cols.min() >= 126 and abs(cols.max() + 1 - (128 + R)) <= 1.5,
       f"a half-black tip paints columns {cols[:1]}..{cols[-1:]}, R={R}")
# Symmetry copies of a one-sided tip show it mirrored or turned, as the surface under them is,
# in texture alignment as in tangent alignment: seen from its disc's centre, each copy's paint
# lies in the direction of the source's taken through the copy's reflection or rotation; sticker
# copies as well.
corner = np.zeros((64, 64), np.uint8)
corner[:32, 32:] = 255
CORNER = os.path.join(work, "corner.png")
Image.fromarray(corner).save(CORNER)


def lean(img, u, v):
    """The angle in degrees, on the texture (v up), from the disc at (u, v) to its paint."""
    near = (distance_map(256, u, v) < 30) & (img[:, :, 0] > 127)
    ys, xs = np.nonzero(near)
    if not xs.size:
        return None
    return np.degrees(np.arctan2((1 - v) * 256 - (ys.mean() + 0.5), xs.mean() + 0.5 - u * 256))


TIPPED = [*SYM, "--set", "size.value=100", "--set", f"tip={CORNER}"]
for mode in ("0", "1", "3"):
    mirrored = image(paint("stroke\nuv 0.25 0.5\nend\n", *TIPPED, "--set", f"projection.mode={mode}",
                           "--set", "symmetry.mode=0", "--set", "symmetry.mirrorAxis=3",
                           "--set", "symmetry.mirrorPlane.t=0.5,0,0", "--set", "symmetry.mirrorPlane.r=0,0,0"))
    got = (lean(mirrored, 0.25, 0.5), lean(mirrored, 0.75, 0.5))
    expect(None not in got and abs(got[0] - 45) < 5 and abs(got[1] - 135) < 5,
           f"alignment {mode}: a mirrored copy leans {got[1]} for the source's {got[0]} (want 45 and 135)")
    turned = image(paint("stroke\nuv 0.8 0.5\nend\n", *TIPPED, "--set", f"projection.mode={mode}",
                         "--set", "symmetry.mode=1", "--set", "symmetry.count=4", "--set", "symmetry.radialAxis=3",
                         "--set", "symmetry.radialPlane.t=0.5,0,-0.5", mesh=FLOOR))
    centres = [(0.8, 0.5), (0.5, 0.8), (0.2, 0.5), (0.5, 0.2)]
    # Each copy's lean less the angle of its centre about the pivot: one value for all four.
    rel = [lean(turned, u, v) for u, v in centres]
    rel = [None if r is None else (r - np.degrees(np.arctan2(v - 0.5, u - 0.5))) % 360 for r, (u, v) in zip(rel, centres)]
    expect(None not in rel and max(abs((r - rel[0] + 180) % 360 - 180) for r in rel) < 5,
           f"alignment {mode}: radial copies lean {rel} from their centres, not one way")
# A pixel-mode Size is a width in texels on any project size, square or not.
for side, size in ((64, 10), (256, 10), (256, 40), ("128x64", 10), ("64x128", 10)):
    run = paint("stroke\nuv 0.5 0.5\nend\n", "--set", "projection.mode=0", "--set", "hardness.value=0.3",
                "--set", "pixelMode=1", "--set", f"size.value={size}", "--color", "1,1,1,1",
                "--base", "2=0,0,0,1", "--print-dabs", size=side)
    img = image(run)[:, :, 0]
    covered = (img == 255).sum()
    got = dabs(run)
    R = size / 2
    expect(set(np.unique(img)) <= {0, 255}, f"pixel mode leaves partial texels: {sorted(set(np.unique(img)))[:6]}")
    expect(len(got) == 1 and abs(got[0][2] - R) < 1e-3 and abs(covered - np.pi * R * R) <= 2 * np.pi * R,
           f"pixel mode Size {size} on {side}: dab {got}, {covered} texels against {np.pi * R * R:.0f}")
# On a texture that is not square the dabs keep their spacing to their size, along and across:
# Spacing 1 puts their centres one painted diameter apart (the texels past half coverage and the
# one-texel edge).
for shape in ("256x128", "128x256"):
    W, H = (int(n) for n in shape.split("x"))
    lone = image(paint("stroke\nuv 0.5 0.5\nend\n", *HARD, "--set", "size.value=200", "--color", "1,1,1,1",
                       "--base", "2=0,0,0,1", size=shape))[:, :, 0]
    ys, xs = np.nonzero(lone > 127)
    across = ((xs.max() - xs.min() + 1) + (ys.max() - ys.min() + 1)) / 2 + 1
    for ends in ("0.1 0.5\nuv 0.9 0.5", "0.5 0.1\nuv 0.5 0.9"):
        got = dabs(paint(f"stroke\nuv {ends}\nend\n", *HARD, "--set", "size.value=200", "--set", "spacing.value=1",
                         "--print-dabs", size=shape))
        gaps = [np.hypot((b[0] - a[0]) * W, (b[1] - a[1]) * H) for a, b in zip(got, got[1:])]
        expect(len(gaps) >= 2 and all(abs(g - across) <= 1.5 for g in gaps),
               f"on {shape} dabs {across:.1f} texels across are spaced {np.round(gaps, 2).tolist()} at Spacing 1")
TANGENT = ["--set", "projection.mode=1", "--set", "hardness.value=0.8", "--set", "size.value=60", "--color", "1,0,0,1",
           "--base", "2=0,0,1,1"]
down = "camera 0.5,2,-0.5 0.5,0,-0.5 40 300 300\n"
walk = "stroke\n" + down + "".join(f"px {x} 150\n" for x in range(110, 191, 20)) + "end\n"
uncomp = paint(walk, *TANGENT, mesh=FLOOR)
comp = paint(walk, *TANGENT, "--set", "projection.distortionCompensation=1", mesh=FLOOR)
expect((image(uncomp)[:, :, 0] == 255).sum() > 500 and raw(uncomp) == raw(comp),
       "a compensated brush with the neutral lookup paints differently")
# Screen alignment and screen size: radius = 2 x 0.0005 x Size of the view's half-height, here
# 2 x 0.05 x 2 tan(20 deg) world units on the floor seen from 2 units above.
screen = paint("stroke\n" + down + "px 150 150\nend\n", "--set", "projection.mode=4", "--set", "projection.sizeSpace=1",
               "--set", "hardness.value=1", "--set", "size.value=100", "--color", "1,0,0,1", "--base", "2=0,0,1,1",
               "--print-dabs", mesh=FLOOR)
img = image(screen)[:, :, 0]
ys, xs = np.nonzero(img > 127)
want_r = 2 * 0.05 * 2 * np.tan(np.radians(20)) * 256
if xs.size:
    cx, cy = (xs.min() + xs.max() + 1) / 2, (ys.min() + ys.max() + 1) / 2
    rx, ry = (xs.max() - xs.min() + 1) / 2, (ys.max() - ys.min() + 1) / 2
    expect(abs(cx - 128) <= 1 and abs(cy - 128) <= 1 and abs(rx - want_r) <= 1.5 and abs(ry - want_r) <= 1.5,
           f"screen dab centre {cx},{cy} radii {rx},{ry}, expected 128,128 and {want_r:.2f}")
else:
    problems.append("a screen-aligned dab painted nothing")

# A textured material: in UV its image lies on the texture (black left half, white right half of
# the band); fitted to the brush it lies on each footprint (a lone dab black left of its centre).
mat_band = image(paint(line, *BAND, "--texture", f"2={HALF}", "--projection", "uv"))
covered = plain == 255
expect((mat_band[:, :120][covered[:, :120]][:, :3] == 0).all() and
       (mat_band[:, 136:][covered[:, 136:]][:, :3] == 255).all() and covered[:, :120].any(),
       "a UV material's image is not laid over the texture")
mat_dab = paint("stroke\nuv 0.5 0.5\nend\n", *BAND[:-4], "--set", "size.value=100", "--texture", f"2={HALF}",
                "--projection", "fit", "--color", "1,0,0,1", "--base", "2=0,0,1,1", "--print-dabs")
img = image(mat_dab)
R = dabs(mat_dab)[0][2] if dabs(mat_dab) else 0
left = img[128, int(128 - R + 2):126, :3]
right = img[128, 131:int(128 + R - 2), :3]
expect(R > 5 and left.size and (left == 0).all() and (right == 255).all(),
       f"a fitted material does not lie on the footprint: {img[128, int(128 - R):int(128 + R), 0]}")

# Fitted to the brush the splots are laid one at a time, each over what the ones before it left;
# with a flat colour the stroke is still the UV stroke to one level: its coverage held to its
# opacity however many splots overlap, each dab laid once beside its symmetry copies, a press
# with one move painting the dabs along the move on the canvas and in a 3D view, and a Fade
# stroke, drawn again from the layer as it found it at every move and at full resolution at its
# end, keeping the base below it.
one_move_3d = "stroke\n" + down + "px 110 150\npx 190 150\nend\n"
for name, strokes, mesh, extra in [
        ("opacity 0.5", line, PLANE, ["--set", "hardness.value=1", "--set", "size.value=100", "--set", "opacity.value=0.5"]),
        ("flow 0.7, opacity 0.3", line, PLANE,
         ["--set", "hardness.value=0.6", "--set", "size.value=80", "--set", "flow.value=0.7", "--set", "opacity.value=0.3"]),
        # Away from the middle row, where the layer's rows and the scissor's run opposite ways.
        ("flow 0.6 along v 0.8", line.replace(" 0.5\n", " 0.8\n"), PLANE,
         ["--set", "hardness.value=0.5", "--set", "size.value=80", "--set", "flow.value=0.6"]),
        ("one move", "stroke\nuv 0.3 0.5\nuv 0.6 0.5\nend\n", PLANE, ["--set", "hardness.value=1", "--set", "size.value=100"]),
        ("one move in a 3D view", one_move_3d, FLOOR, ["--set", "projection.mode=1", "--set", "size.value=100"]),
        ("Fade, undersampled", line, PLANE, ["--set", "flow.pressureSource=3", "--set", "size.value=40",
                                             "--set", "opacity.value=0.5", "--undersample", "4"]),
        # Mirror copies that miss the surface (all of them about x = 0, some about x = 0.3) are
        # left out, and each dab is still laid once.
        ("flow 0.5, mirrored off the mesh", line, PLANE,
         ["--set", "hardness.value=1", "--set", "size.value=60", "--set", "flow.value=0.5", "--set", "symmetry.enabled=1"]),
        ("flow 0.5, mirrored partly off the mesh", line, PLANE,
         ["--set", "hardness.value=1", "--set", "size.value=60", "--set", "flow.value=0.5", "--set", "symmetry.enabled=1",
          "--set", "symmetry.mirrorAxis=3", "--set", "symmetry.mirrorPlane.t=0.3,0,0", "--set", "symmetry.mirrorPlane.r=0,0,0"])]:
    common = ["--set", "projection.mode=0", *extra, "--color", "1,0.5,0.25,1", "--base", "2=0,0,1,1"]
    uv_run = paint(strokes, *common, "--projection", "uv", size=128, mesh=mesh)
    fit_run = paint(strokes, *common, "--projection", "fit", size=128, mesh=mesh)
    want, got = image(uv_run), image(fit_run)
    expect(np.abs(want - got).max() <= 1 and (want[..., 0] > 0).sum() > 500,
           f"{name}: fitted to the brush the stroke differs from the UV stroke by up to {np.abs(want - got).max()} "
           f"(red up to {got[..., 0].max()} against {want[..., 0].max()}; {fit_run.stdout.splitlines()[:1]})")

# 7. Bad UVs paint nothing; bad inputs exit 1 with a message; NaN points are dropped.
# A mesh of no area in the world keeps texel scale 1: its UV stroke places the plane's dabs.
flat = paint(line, *HARD, "--set", "size.value=50", "--print-dabs", mesh=FLAT0)
square = paint(line, *HARD, "--set", "size.value=50", "--print-dabs")
expect(len(dabs(flat)) == len(dabs(square)) > 20 and raw(flat) == raw(square),
       f"a mesh of no area paints {len(dabs(flat))} dabs against the plane's {len(dabs(square))}")
bad = paint(line, *HARD, "--base", "2=0,0,1,1", mesh=BADUV)
expect("Detected bad UVs" in bad.stderr + bad.stdout, "bad UVs are not reported")
expect((image(bad) == [0, 0, 255, 255]).all(), "a mesh with bad UVs was painted")
wrong = np.zeros((100, 80), np.uint8)
WRONG = os.path.join(work, "wrong.png")
Image.fromarray(wrong + 255).save(WRONG)
run = paint(line, "--selection", WRONG, check=False)
expect(run.returncode == 1 and "selection 80x100 does not match the project's 256x256" in run.stderr,
       f"wrong-sized selection: {run.returncode} {run.stderr[-300:]}")
run = paint(line, mesh=os.path.join(work, "missing.obj"), check=False)
expect(run.returncode == 1 and "missing.obj" in run.stderr, f"missing mesh: {run.returncode} {run.stderr[-300:]}")
nan = paint("stroke\nuv 0.5 0.5\nuv nan 0.5\nuv 0.5 inf\nuv 0.6 0.5\nend\n", *HARD, "--set", "size.value=50")
expect(nan.returncode == 0 and "samples=2" in nan.stdout, f"non-finite points: {nan.stdout}")
for hostile in ["uv 0.5\n", "stroke\nuv a b\nend\n", "stroke\npx 1 1\nend\n", "bogus\n", "end\n"]:
    run = paint(hostile, check=False)
    expect(run.returncode == 1 and run.stderr.strip(), f"hostile strokes {hostile!r}: {run.returncode}")
for option in (["--size", "0x5"], ["--seed", "-1"], ["--channels", "30"], ["--undersample", "0"],
               ["--set", "nofield=1"], ["--brush", os.path.join(work, "none.json")]):
    run = subprocess.run([KVTOOL, "paint", "stroke", PLANE, "--size", "64x64", "--strokes", PLANE, *option, "-o", work],
                         capture_output=True, text=True, timeout=60)
    expect(run.returncode == 1 and run.stderr.strip(), f"option {option}: {run.returncode}")

# A surface stroke's cost follows the texels its dabs reach: 60 points across a 4096 x 4096 layer
# painted with the default (tangent) projection finish in about a second, where drawing, merging
# and compositing each frame over the whole layer took half a minute on two cores.
long_line = "stroke\n" + "".join(f"uv {0.1 + 0.013 * i:.4f} {0.5 + 0.05 * ((i % 5) - 2) / 5:.4f}\n" for i in range(60)) + "end\n"
started = time.monotonic()
big = paint(long_line, "--set", "size.value=20", "--color", "1,0,0,1", "--base", "2=0,0,1,1", size=4096)
took = time.monotonic() - started
expect(took < 10.0, f"a 60-point surface stroke on 4096 x 4096 took {took:.1f} s")
big_img = image(big)
expect((big_img[2130, 410] == [255, 0, 0, 255]).all() and (big_img[100, 100] == [0, 0, 255, 255]).all(),
       f"the 4096 x 4096 stroke painted {big_img[2130, 410]} on its first dab and {big_img[100, 100]} away from it")
# So does a screen-aligned one (the footprint divided by w): 60 points across the floor in a 3D
# view finish in about a second, where each frame went over the whole layer for a quarter minute.
screen_line = "stroke\n" + down + "".join(f"px {60 + 3 * i} 150\n" for i in range(60)) + "end\n"
started = time.monotonic()
big = paint(screen_line, "--set", "projection.mode=4", "--set", "size.value=60", "--color", "1,0,0,1", "--base",
            "2=0,0,1,1", size=4096, mesh=FLOOR)
took = time.monotonic() - started
expect(took < 8.0, f"a 60-point screen-aligned stroke on 4096 x 4096 took {took:.1f} s")
big_img = image(big)
expect((big_img[2048, 2048] == [255, 0, 0, 255]).all() and (big_img[80, 80] == [0, 0, 255, 255]).all(),
       f"the 4096 x 4096 screen-aligned stroke painted {big_img[2048, 2048]} at its middle and {big_img[80, 80]} away")

# A stroke fitted to the brush clears its stroke buffers after every splot, and each stroke's start
# clears them too: only where the splots drew, so 100 dabs on a 4096 x 4096 layer take a second or
# two, where clearing the whole buffers at every splot took over ten.
fit_line = "stroke\n" + "".join(f"uv {0.3 + 0.4 * i / 29:.4f} 0.7\n" for i in range(30)) + "end\n"
started = time.monotonic()
big = paint(fit_line, "--set", "projection.mode=0", "--set", "size.value=20", "--projection", "fit", "--color", "1,0,0,1",
            "--base", "2=0,0,1,1", "--print-dabs", size=4096)
took = time.monotonic() - started
expect(took < 7.0 and len(dabs(big)) == 100, f"a fitted stroke of {len(dabs(big))} dabs on 4096 x 4096 took {took:.1f} s")
big_img = image(big)
expect((big_img[1229, 2048] == [255, 0, 0, 255]).all() and (big_img[2048, 2048] == [0, 0, 255, 255]).all(),
       f"the fitted 4096 x 4096 stroke painted {big_img[1229, 2048]} on its line and {big_img[2048, 2048]} below it")

shutil.rmtree(work, ignore_errors=True)
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint stroke checks passed")
