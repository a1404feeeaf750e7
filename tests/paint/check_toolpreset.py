#!/usr/bin/env python3
"""kvtool paint stamp, preset-thumb and paint layer --preset on the software Vulkan device: the
texture-folder import (map names, warnings, tip, the preset's keys and 24 active maps in display
order, localised copies), brush thumbnails painted by the layer painter and a material thumbnail
rendered on the preview model, applying the written preset to another layer, out-of-range and
non-finite brush values held to the editor's ranges, refused inputs (a
17 MiB preset, a non-JSON preset, a read-only destination, a missing folder)."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_toolpreset_")
problems = []

DISPLAY = ["Albedo", "Albedo (Metal)", "Roughness", "Gloss", "Specular", "Metalness", "Normal", "Bump",
           "Ambient Occlusion", "Displacement", "Cavity", "Transparency", "Emissive", "Scatter",
           "Transmission Mask", "Anisotropic Dir.", "Fuzz", "Sheen", "Sheen Roughness", "Refraction Depth",
           "Glint", "Glint Roughness", "Custom", "Mask"]


def path(*names):
    return os.path.join(work, *names)


def kv(*args):
    return subprocess.run([KVTOOL, "paint", *args], capture_output=True, text=True, timeout=180)


def expect(cond, what):
    if not cond:
        problems.append(what)


def stamp_lines(run):
    files, tip, last = {}, None, None
    for line in run.stdout.splitlines():
        fields = dict(w.split("=", 1) for w in line.split()[1:] if "=" in w)
        if "file" in fields:
            files[fields["file"]] = (fields["map"], fields["channel"])
        elif "tip" in fields:
            tip = fields["tip"]
        elif "wrote" in fields:
            last = fields
    return files, tip, last


def make_folder():
    folder = path("stamp")
    os.makedirs(folder)
    for name, colour in [("rock_albedo.png", (200, 100, 50)), ("rock_AO.png", (90, 90, 90)),
                         ("rock_METALNESS.png", (0, 0, 0)), ("rockALBEDO.png", (1, 2, 3)),
                         ("rock_BRUSH.png", (255, 255, 255)), ("rock_CURVE.png", (128, 128, 128))]:
        Image.new("RGBA", (16, 16), colour + (255,)).save(os.path.join(folder, name))
    Image.new("RGB", (16, 16), (128, 128, 255)).save(os.path.join(folder, "my_rock_NORMAL.tga"))
    with open(os.path.join(folder, "notes.txt"), "w") as f:
        f.write("not an image")
    return folder


def case_stamp(folder):
    out = path("out", "rock.qxtool")
    os.makedirs(path("out"))
    run = kv("stamp", folder, out)
    files, tip, last = stamp_lines(run)
    expect(run.returncode == 0 and last == {"wrote": out, "ok": "1"}, f"stamp: {run.returncode} {run.stdout} {run.stderr}")
    expect(files == {"rock_albedo.png": ("ALBEDO", "2"), "my_rock_NORMAL.tga": ("NORMAL", "1"),
                     "rock_AO.png": ("AO", "7"), "rock_METALNESS.png": ("METALNESS", "none"),
                     "rockALBEDO.png": ("", "none"), "rock_BRUSH.png": ("BRUSH", "none"),
                     "rock_CURVE.png": ("CURVE", "none")}, f"stamp: files {files}")
    expect(tip == "rock_BRUSH.png", f"stamp: tip {tip}")
    err = run.stderr
    expect(err.count("Couldn't find a _ in " + folder + "/rockALBEDO.png.  Skipping this one.") == 2,
           f"stamp: the '_' warning in both passes: {err}")
    expect(("Couldn't suss out a channel ID from " + folder + "/rock_METALNESS.png (mapname found was METALNESS)") in err
           and "rock_BRUSH.png (mapname found was BRUSH)" in err, f"stamp: channel-ID warnings {err}")
    expect("CURVE" not in err and "notes.txt" not in err, f"stamp: CURVE and the text file stay silent {err}")
    preset = json.load(open(out))
    expect(list(preset) == ["Brush", "Active Maps", "Material"], f"stamp: keys {list(preset)}")
    expect(list(preset["Active Maps"]) == DISPLAY and all(preset["Active Maps"].values()),
           f"stamp: active maps {preset['Active Maps']}")
    text = open(out).read()
    # The referenced images were copied beside the preset and are named relative to it.
    for name in ["rock_albedo.png", "my_rock_NORMAL.tga", "rock_AO.png", "rock_BRUSH.png"]:
        expect(os.path.exists(path("out", name)) and ("./" + name) in text, f"stamp: {name} localised")
    expect("rock_METALNESS" not in text and "rock_CURVE" not in text and folder not in text,
           f"stamp: only the used maps, no absolute paths: {text[:400]}")
    return out


def case_files_folder(folder):
    """A files folder given without its closing "/" (as readAndExportStamp takes it): the
    references name the files inside it, not a file beside it named after it."""
    out = path("lib", "rock.qxtool")
    os.makedirs(path("lib"))
    run = kv("stamp", folder, out, "--files", "/brushes/rock")
    expect(run.returncode == 0, f"files folder: {run.returncode} {run.stderr}")
    text = open(out).read() if os.path.exists(out) else ""
    for name in ["rock_albedo.png", "rock_BRUSH.png"]:
        expect('"/brushes/rock/%s"' % name in text and "/brushes/rock" + name not in text,
               f"files folder: {name} named inside it: {text[:300]}")


def case_apply(preset):
    """The written preset applies to a fresh layer's tool: the brush and material come back."""
    run = subprocess.run([KVTOOL, "paint", "layer", "new", "--size", "64x64", "--preset", preset],
                         capture_output=True, text=True, timeout=120)
    expect(run.returncode == 0 and "slot 0" in run.stdout, f"apply: {run.returncode} {run.stdout} {run.stderr}")


def case_held_values():
    """A preset's brush values are held as the editor's boxes hold typed ones: a number that is no
    finite float keeps the slot's size, others are clamped to the size range (and rounded down)."""
    for text, size in [("1e400", "25"), ("-1e400", "25"), ("1e39", "25"), ("-3", "0.125"), ("5000", "1000"),
                       ("12.7", "12")]:
        preset = path("held.qxtool")
        with open(preset, "w") as f:
            f.write('{"Brush": {"size": {"value": %s, "jitter": %s}, "projection": {"maxAngle": %s}}}' % (text, text, text))
        run = subprocess.run([KVTOOL, "paint", "layer", "new", "--size", "8x8", "--preset", preset],
                             capture_output=True, text=True, timeout=120)
        expect(run.returncode == 0 and f"slot 0 size={size} " in run.stdout, f"held {text}: {run.stdout} {run.stderr}")


def case_refusals(folder):
    big = path("big.qxtool")
    with open(big, "w") as f:
        f.write('{"Brush": {"name": "' + "x" * (17 << 20) + '"}}')
    run = subprocess.run([KVTOOL, "paint", "layer", "new", "--size", "16x16", "--preset", big],
                         capture_output=True, text=True, timeout=120)
    expect(run.returncode == 1 and "larger than 16 MiB" in run.stderr, f"17 MiB preset: {run.returncode} {run.stderr}")
    notjson = path("notjson.qxtool")
    with open(notjson, "w") as f:
        f.write("this is not json")
    run = kv("preset-thumb", notjson, "64", "64", "-o", path("t.png"))
    expect(run.returncode == 0 and run.stdout.strip() == "thumb=null" and not os.path.exists(path("t.png")),
           f"thumb of a non-JSON file: {run.returncode} {run.stdout} {run.stderr}")
    for args in [("preset-thumb", notjson, "0", "64", "-o", path("t.png")), ("preset-thumb", path("none.qxtool"),
                 "8", "8", "-o", path("t.png")), ("stamp", path("missing"), path("x.qxtool")), ("stamp",)]:
        run = kv(*args)
        expect(run.returncode == 1 and run.stderr.startswith("kvtool:"), f"refused {args}: {run.returncode} {run.stderr}")
    locked = path("locked")
    os.makedirs(locked)
    os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
    run = kv("stamp", folder, os.path.join(locked, "p.qxtool"))
    _, _, last = stamp_lines(run)
    if os.geteuid() != 0:
        expect(run.returncode == 1 and last and last["ok"] == "0" and os.listdir(locked) == [],
               f"read-only destination: {run.returncode} {run.stdout} {run.stderr}")
    os.chmod(locked, stat.S_IRWXU)


def case_thumbnails():
    """A brush-only preset: the layer painter's S-stroke into a paint mask, read back as grey
    levels; a brush of size 40 paints at preview size 300 with t = 0.2, so the dab centres run
    from x = 0.2 W to 0.83 W, rising from bottom left to top right, on a black background."""
    brush = path("brush.qxtool")
    with open(brush, "w") as f:
        json.dump({"Brush": {"size": {"value": 40}}}, f)
    for w, h in [(256, 256), (200, 100)]:
        out = path(f"thumb{w}.png")
        run = kv("preset-thumb", brush, str(w), str(h), "-o", out)
        expect(run.returncode == 0 and run.stdout.strip() == f"thumb wrote={out} {w}x{h}", f"thumb: {run.stdout} {run.stderr}")
        if run.returncode:
            continue
        rgb = np.asarray(Image.open(out).convert("RGB")).astype(int)
        expect(rgb.shape == (h, w, 3), f"thumb: size {rgb.shape}")
        expect((rgb[:, :, 0] == rgb[:, :, 1]).all() and (rgb[:, :, 0] == rgb[:, :, 2]).all(), f"thumb {w}x{h}: not grey")
        grey = rgb[:, :, 0]
        painted = grey > 0
        xs = np.where(painted.any(axis=0))[0]
        # The stroke is flat at x = 0.5 W, so its height there is the brush's diameter.
        middle = np.where(painted[:, w // 2])[0]
        radius = (middle[-1] - middle[0] + 1) / 2 / h
        start, end = (xs[0] + 0.5) / w + radius, (xs[-1] + 0.5) / w - radius
        expect(abs(start - 0.2) * w <= 2 and abs(end - 0.83) * w <= 2,
               f"thumb {w}x{h}: dab centres from {start * w:.1f} to {end * w:.1f} px, radius {radius:.3f}")
        expect(grey[middle[0]:middle[-1] + 1, w // 2].max() == 255, f"thumb {w}x{h}: the stroke's core is not full")
        # Background: the corners away from the S and the band above and below its middle.
        expect(grey[:h // 10, :w // 10].max() == 0 and grey[-h // 10:, -w // 10:].max() == 0
               and grey[:middle[0], w // 2].max() == 0 and grey[middle[-1] + 1:, w // 2].max() == 0,
               f"thumb {w}x{h}: paint outside the stroke")
        left = np.where(painted[:, xs[0] + 1])[0].mean()
        right = np.where(painted[:, xs[-1] - 1])[0].mean()
        expect(left > right + h * 0.3, f"thumb {w}x{h}: the stroke rises from bottom left to top right ({left}, {right})")


def case_material_thumbnail():
    """A material-only preset: the material filled over the preview model, rendered through the
    preview scene; the model stands out red from the flat background."""
    preset = path("red.qxtool")
    with open(preset, "w") as f:
        json.dump({"Material": {"channels": [
            {"id": "Albedo", "data": {"color": {"r": 220, "g": 40, "b": 30, "a": 255}, "hasCustomColor": True}},
            {"id": "Roughness", "data": {"color": {"r": 110, "g": 110, "b": 110, "a": 255}, "hasCustomColor": True}},
            {"id": "Metalness", "data": {"color": {"r": 0, "g": 0, "b": 0, "a": 255}, "hasCustomColor": True}},
            {"id": "Normal", "data": {"color": {"r": 128, "g": 128, "b": 255, "a": 255}, "hasCustomColor": True}}]}}, f)
    out = path("red.png")
    run = kv("preset-thumb", preset, "128", "128", "-o", out)
    expect(run.returncode == 0 and run.stdout.strip() == f"thumb wrote={out} 128x128", f"material thumb: {run.stdout} {run.stderr}")
    if run.returncode:
        return
    rgb = np.asarray(Image.open(out).convert("RGB")).astype(int)
    corner, ball = rgb[:8, :8].reshape(-1, 3), rgb[24:48, 52:76].reshape(-1, 3)
    expect(abs(corner[:, 0] - corner[:, 1]).max() < 4, f"material thumb: the background is not grey {corner[0]}")
    expect((ball[:, 0] > ball[:, 1] + 40).mean() > 0.9, f"material thumb: the model is not red {ball.mean(axis=0)}")


try:
    case_material_thumbnail()
    case_thumbnails()
    stamp = make_folder()
    written = case_stamp(stamp)
    case_apply(written)
    case_files_folder(stamp)
    case_held_values()
    case_refusals(stamp)
finally:
    shutil.rmtree(work, ignore_errors=True)

for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
