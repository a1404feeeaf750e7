#!/usr/bin/python3
"""Draws the GPU library's test scene with `kvtool gpu draw-test` under the validation layer
and compares it with the reference image by the project's own comparison (mean squared error
of premultiplied colours). Also checks the orientation marks: red at the bottom-left corner,
green at the top-left, blue at the bottom-right of the written (top-down) image.

On a mismatch the drawn image is kept as draw_actual.png in the working folder given as the
second argument; after checking it by eye, copy it over tests/data/gpu/draw_reference.png."""
import os
import subprocess
import sys

from PIL import Image

REFERENCE = os.path.join(os.environ.get("KV_SOURCE_DIR", "."), "tests", "data", "gpu", "draw_reference.png")
MAX_MSE = 1e-4


def main():
    kvtool, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    actual = os.path.join(folder, "draw_actual.png")
    run = subprocess.run([kvtool, "gpu", "draw-test", actual, "--validate"], capture_output=True, text=True)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        print("draw-test failed")
        return 1

    image = Image.open(actual).convert("RGB")
    width, height = image.size
    if (width, height) != (256, 256):
        print(f"unexpected size {width}x{height}")
        return 1
    marks = {"bottom-left red": ((2, height - 3), (255, 0, 0)), "top-left green": ((2, 2), (0, 255, 0)),
             "bottom-right blue": ((width - 3, height - 3), (0, 0, 255))}
    for name, (where, colour) in marks.items():
        if image.getpixel(where) != colour:
            print(f"orientation mark {name}: found {image.getpixel(where)} at {where}")
            return 1
    if len(set(image.getdata())) < 40:
        print("the scene has too few colours to be the test scene")
        return 1

    compare = subprocess.run([kvtool, "image", "compare", actual, REFERENCE, "--metric", "mse"], capture_output=True,
                             text=True)
    if compare.returncode != 0:
        sys.stderr.write(compare.stderr)
        return 1
    mse = float(compare.stdout.strip().splitlines()[-1])
    print(f"mse against the reference: {mse:.3g} (at most {MAX_MSE:g})")
    if mse > MAX_MSE:
        print(f"the drawn scene differs from the reference; see {actual}")
        return 1
    os.remove(actual)
    return 0


if __name__ == "__main__":
    sys.exit(main())
