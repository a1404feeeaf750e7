#!/usr/bin/python3
"""PSD files written by kvtool, opened by psd-tools (python3-psd-tools), and PSB files made by
ImageMagick, read by kvtool. Also the SIF verbs end to end.

  1. kvtool image convert IN.png OUT.psd: psd-tools gives the same composite, alpha included.
     A document's merged image keeps colour composited over white where alpha is not full (as
     psd-tools and ImageMagick expect), so colour times alpha must agree within one step and
     opaque pixels exactly.
  2. kvtool psd-layers: psd-tools sees the groups, layer names, pixels and masks.
  3. kvtool psd-layer: a layer (or a group's Composite) read back by name has its pixels.
     Names beyond ASCII or over 255 bytes reach psd-tools whole, and a name psd-tools gives a
     layer is found by kvtool.
  4. PSB (and 16-bit run-length PSD) files made by ImageMagick read as ImageMagick reads them.
  5. kvtool sif write / sif read: sparse pictures and rows wider than 65,532 bytes round-trip.

Run with Debian's python3: python3 psd_independent_check.py path/to/kvtool
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from psd_tools import PSDImage

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL", message)


def kvtool(tool, *args, expect_ok=True):
    result = subprocess.run([tool, *args], capture_output=True, text=True)
    if expect_ok and result.returncode != 0:
        raise AssertionError(f"kvtool {' '.join(args)} failed:\n{result.stdout}\n{result.stderr}")
    return result


def rgba(path):
    return np.array(Image.open(path).convert("RGBA")).astype(np.int64)


def composite_check(tool, folder, source, name):
    psd = os.path.join(folder, name + ".psd")
    kvtool(tool, "image", "convert", source, psd)
    document = PSDImage.open(psd)
    composite = np.array(document.composite()).astype(np.int64)
    want = rgba(source)
    check(composite.shape == want.shape, f"{name}: composite shape {composite.shape}")
    if composite.shape != want.shape:
        return
    alpha = want[..., 3]
    check(np.array_equal(composite[..., 3], alpha), f"{name}: alpha differs")
    opaque = alpha == 255
    check(np.array_equal(composite[opaque], want[opaque]), f"{name}: opaque pixels differ")
    premultiplied = np.abs(composite[..., :3] * alpha[..., None] - want[..., :3] * alpha[..., None]) / 255.0
    check(premultiplied.max() <= 1.0, f"{name}: colour times alpha differs by {premultiplied.max():.2f}")
    print(f"ok   composite of {name}")


def layered_check(tool, folder, images):
    out = os.path.join(folder, "layers.psd")
    result = kvtool(tool, "psd-layers", out, "--group", "Wood", "--layer", "Composite=" + images["wood"],
                    "--mask-layer", "Cutout=" + images["cutout"], "--end", "--group", "Metal", "--layer",
                    "Composite=" + images["metal"], "--end", "--layer", "Top=" + images["top"])
    check(result.stdout.strip().splitlines()[-1].startswith("items 8 "), f"psd-layers result: {result.stdout}")
    document = PSDImage.open(out)
    # psd-tools lists layers bottom first; "Top" is the last item given, the bottom layer.
    tree = [(layer.name, layer.kind, [child.name for child in layer] if layer.is_group() else None)
            for layer in document]
    check(tree == [("Top", "pixel", None), ("Metal", "group", ["Composite"]),
                   ("Wood", "group", ["Cutout", "Composite"])], f"layer tree {tree}")
    layers = {(layer.parent.name if layer.parent is not document else "", layer.name): layer
              for layer in document.descendants()}
    for key, image in ((("", "Top"), "top"), (("Wood", "Composite"), "wood"), (("Metal", "Composite"), "metal"),
                       (("Wood", "Cutout"), "cutout")):
        layer = layers.get(key)
        check(layer is not None, f"layer {key} missing")
        if layer is None:
            continue
        pixels = np.array(layer.topil().convert("RGBA")).astype(np.int64)
        want = rgba(images[image])
        check(layer.bbox == (0, 0, want.shape[1], want.shape[0]), f"{key}: bbox {layer.bbox}")
        check(np.array_equal(pixels[..., :3], want[..., :3]), f"{key}: colour differs")
        check(np.all(pixels[..., 3] == 255), f"{key}: layer transparency is not opaque")
        if image == "cutout":
            check(layer.has_mask(), f"{key}: no mask")
            mask = np.array(layer.mask.topil()).astype(np.int64)
            check(np.array_equal(mask, want[..., 3]), f"{key}: mask differs from the alpha")
        else:
            check(not layer.has_mask(), f"{key}: unexpected mask")
    print("ok   layered document in psd-tools")

    for name, image in (("Wood", "wood"), ("Metal", "metal"), ("Top", "top"), ("Cutout", "cutout")):
        back = os.path.join(folder, f"back-{name}.png")
        kvtool(tool, "psd-layer", out, name, back)
        got, want = rgba(back), rgba(images[image])
        check(np.array_equal(got[..., :3], want[..., :3]) and np.all(got[..., 3] == 255),
              f"psd-layer {name}: pixels differ")
    missing = kvtool(tool, "psd-layer", out, "Nothing", os.path.join(folder, "x.png"), expect_ok=False)
    check(missing.returncode != 0, "psd-layer of a missing name succeeded")
    print("ok   layers read back by name")


def unicode_names_check(tool, folder, images):
    out = os.path.join(folder, "names.psd")
    wood, bark, long_name = "Bois \u00fcn\u00efcode", "\u00c9corce \u65e5\u672c", "n" * 300
    kvtool(tool, "psd-layers", out, "--group", wood, "--layer", "Composite=" + images["wood"], "--end",
           "--layer", bark + "=" + images["top"], "--layer", long_name + "=" + images["metal"])
    document = PSDImage.open(out)
    names = [layer.name for layer in document.descendants()]
    check(names == [long_name, bark, wood, "Composite"], f"psd-tools names {names}")
    for name, image in ((wood, "wood"), (bark, "top"), (long_name, "metal")):
        back = os.path.join(folder, "back-name.png")
        kvtool(tool, "psd-layer", out, name, back)
        check(np.array_equal(rgba(back)[..., :3], rgba(images[image])[..., :3]), f"psd-layer {name[:20]}: pixels")
    # psd-tools writes the name blocks in its own layout.
    renamed = os.path.join(folder, "renamed.psd")
    list(document.descendants())[1].name = "Rinde \u00df"
    document.save(renamed)
    back = os.path.join(folder, "back-renamed.png")
    kvtool(tool, "psd-layer", renamed, "Rinde \u00df", back)
    check(np.array_equal(rgba(back)[..., :3], rgba(images["top"])[..., :3]), "layer renamed by psd-tools: pixels")
    print("ok   names beyond ASCII both ways")


def imagemagick_check(tool, folder, source_rgb, source_rgba):
    convert = shutil.which("convert")
    if not convert:
        check(False, "ImageMagick convert is not installed")
        return
    for source, target, options in ((source_rgb, "im8.psb", []), (source_rgba, "im8a.psb", []),
                                    (source_rgb, "im16.psb", ["-depth", "16"]),
                                    (source_rgb, "im16rle.psd", ["-depth", "16", "-compress", "RLE"])):
        path = os.path.join(folder, target)
        subprocess.run([convert, source, *options, path], check=True)
        # ImageMagick's own reading of the merged image is the reference; both pictures are
        # compared as 16-bit RGBA samples that ImageMagick extracts.
        def samples(picture):
            raw = subprocess.run([convert, picture, "-depth", "16", "-endian", "LSB", "rgba:-"], check=True,
                                 capture_output=True).stdout
            return np.frombuffer(raw, dtype="<u2").astype(np.int64)
        ours = os.path.join(folder, target + ".ours.png")
        kvtool(tool, "image", "convert", path, ours)
        if source == source_rgba:
            # ImageMagick writes the merged colour as it is, yet reads merged colour as composited
            # over white, as psd-tools and we do; its own reading of semi-transparent pixels is
            # therefore not a usable reference. psd-tools' reading is.
            got = np.array(Image.open(ours).convert("RGBA")).astype(np.int64)
            want = np.array(PSDImage.open(path).topil().convert("RGBA")).astype(np.int64)
            diff = np.abs(got - want).max() if got.shape == want.shape else None
            check(diff is not None and diff <= 1, f"{target}: differs from psd-tools' reading by {diff}")
            print(f"ok   {target} as psd-tools reads it")
            continue
        got, want = samples(ours), samples(path + "[0]")
        diff = np.abs(got - want).max() if got.shape == want.shape else None
        check(diff is not None and diff == 0, f"{target}: differs from ImageMagick's reading by {diff}")
        print(f"ok   {target} as ImageMagick reads it")


def sif_check(tool, folder):
    rng = np.random.default_rng(7)
    sparse = np.zeros((40, 70, 4), dtype=np.uint8)
    for _ in range(30):
        y, x = rng.integers(0, 40), rng.integers(0, 66)
        sparse[y, x:x + rng.integers(1, 5)] = rng.integers(1, 256, 4)
    wide = np.zeros((3, 16384, 4), dtype=np.uint8)
    wide[1] = rng.integers(1, 256, (16384, 4))
    wide[2, 100:9000] = 9
    for name, pixels in (("sparse", sparse), ("wide", wide)):
        source = os.path.join(folder, name + ".png")
        Image.fromarray(pixels, "RGBA").save(source)
        sif = os.path.join(folder, name + ".sif")
        back = os.path.join(folder, name + "-back.png")
        kvtool(tool, "sif", "write", source, sif)
        kvtool(tool, "sif", "read", sif, back)
        check(np.array_equal(rgba(back), pixels.astype(np.int64)), f"SIF {name}: pixels differ")
        check(os.path.getsize(sif) < pixels.size, f"SIF {name}: zero runs are not skipped")
        print(f"ok   SIF {name} round trip ({os.path.getsize(sif)} bytes)")


def main():
    tool = sys.argv[1]
    rng = np.random.default_rng(11)
    with tempfile.TemporaryDirectory() as folder:
        def save(name, pixels, mode="RGBA"):
            path = os.path.join(folder, name + ".png")
            Image.fromarray(pixels, mode).save(path)
            return path

        height, width = 37, 53
        noise = rng.integers(0, 256, (height, width, 4), dtype=np.uint8)
        gradient = np.zeros((height, width, 4), dtype=np.uint8)
        gradient[..., 0] = np.linspace(0, 255, width, dtype=np.uint8)[None, :]
        gradient[..., 1] = np.linspace(0, 255, height, dtype=np.uint8)[:, None]
        gradient[..., 2] = 90
        gradient[..., 3] = np.linspace(0, 255, width, dtype=np.uint8)[None, :]
        opaque = noise.copy()
        opaque[..., 3] = 255
        images = {"wood": save("wood", opaque), "metal": save("metal", np.roll(opaque, 5, axis=1)),
                  "top": save("top", np.roll(opaque, 9, axis=0)), "cutout": save("cutout", gradient)}
        try:
            composite_check(tool, folder, save("noise", noise), "noise with alpha")
            composite_check(tool, folder, save("gradient", gradient), "alpha gradient")
            composite_check(tool, folder, images["wood"], "opaque")
            sixteen = os.path.join(folder, "sixteen.png")
            subprocess.run(["convert", images["cutout"], "-depth", "16", "PNG64:" + sixteen], check=True)
            composite_check(tool, folder, sixteen, "16-bit alpha gradient")
            layered_check(tool, folder, images)
            unicode_names_check(tool, folder, images)
            imagemagick_check(tool, folder, save("rgb", opaque[..., :3], "RGB"), images["cutout"])
            sif_check(tool, folder)
        except AssertionError as error:
            FAILURES.append(str(error))
            print("FAIL", error)
    if FAILURES:
        print(f"{len(FAILURES)} check(s) failed")
        return 1
    print("all PSD and SIF checks agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
