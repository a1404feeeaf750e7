#!/usr/bin/python3
"""kvtool render scene's camera and files: a look-at straight down the up axis renders the top
view (-z up in the image), an eye at the target and an unknown output type are refused before
any work; the EXR carries the coverage as alpha; relative paths in the scene script name files
in the script's folder, else in the working folder. Read with OpenImageIO and numpy.

usage: check_render_camera.py KVTOOL"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import OpenImageIO as oiio

KVTOOL = os.path.abspath(sys.argv[1])
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def write(path, text):
    with open(path, "w") as f:
        f.write(text)
    return path


# Half a ground plane facing up: x in [-1, 1], z in [-1, 0] (the far half seen from above).
HALF_PLANE = "v -1 0 -1\nv -1 0 0\nv 1 0 0\nv 1 0 -1\nvn 0 1 0\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n"

with tempfile.TemporaryDirectory() as root:
    scripts, work = os.path.join(root, "scripts"), os.path.join(root, "work")
    os.mkdir(scripts)
    os.mkdir(work)
    write(os.path.join(scripts, "plane.obj"), HALF_PLANE)
    # Only in the working folder: found there when the script's folder has no such file.
    write(os.path.join(work, "far.obj"), HALF_PLANE.replace(" 0 -1\n", " -9 -1\n").replace(" 0 0\n", " -9 0\n"))
    script = write(os.path.join(scripts, "top.kvs"), "new\nmesh Plane plane.obj\nmesh Far far.obj\nadd LITO Sun\n"
                                                     "set Sun type 0\nset Sun rotation -60 0 0\n")
    out = os.path.join(root, "top.exr")
    view = ["--size", "64x64", "--set", "projection=1", "--set", "orthoHeight=3", "--validate"]

    r = subprocess.run([KVTOOL, "render", "scene", script, "-o", out, "--look-at", "0,5,0,0,0,0", *view], cwd=work,
                       capture_output=True, text=True, timeout=300)
    check(r.returncode == 0 and r.stderr == "", "the top view renders: exit %d %r" % (r.returncode, r.stderr))
    if r.returncode == 0:
        image = oiio.ImageInput.open(out)
        spec = image.spec()
        pixels = image.read_image(format="float")
        image.close()
        check(spec.nchannels == 4 and list(spec.channelnames) == ["R", "G", "B", "A"],
              "the EXR has RGBA: %s" % list(spec.channelnames))
        pixels = np.asarray(pixels).reshape(64, 64, spec.nchannels)
        alpha = pixels[:, :, 3]
        # The file's first row is the image's top: the far half (-z) covers the upper half.
        check(np.all(alpha[20:30, 16:48] > 0.99), "the plane covers the top half: %s" % alpha[20:30, 32])
        check(np.all(alpha[36:60, :] < 0.01), "nothing below the middle: %s" % alpha[36:60, 32])
        check(pixels[20:30, 16:48, :3].mean() > 0.01, "the plane is lit, not black")

    for args, needle in ((["--look-at", "1,2,3,1,2,3"], "eye"), (["--look-at", "1,2,3"], "--look-at"),
                         (["-o", os.path.join(root, "out.xyz")], ".pfm, .exr or .png")):
        cmd = [KVTOOL, "render", "scene", script, "-o", out, *view, *args]
        r = subprocess.run(cmd, cwd=work, capture_output=True, text=True, timeout=60)
        check(r.returncode == 1 and r.stderr.count("\n") == 1 and needle in r.stderr,
              "%s is refused in one line: exit %d %r" % (args, r.returncode, r.stderr))

print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
