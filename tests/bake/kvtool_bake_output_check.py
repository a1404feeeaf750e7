#!/usr/bin/python3
"""kvtool bake check and bake names: the output path, type and depth corrections with their
messages, and the map file names (texture sets, empty suffixes, dots in folder names).

usage: kvtool_bake_output_check.py KVTOOL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbakeout")
check = RUN.check


def kv(args, expect=0):
    r = subprocess.run([KVTOOL, "bake"] + args, cwd=RUN.tmp, capture_output=True, text=True, timeout=60)
    check(r.returncode == expect, "%s: exit %d, stderr %s" % (args, r.returncode, r.stderr))
    return r.stdout.strip(), r.stderr


os.makedirs(os.path.join(RUN.tmp, "out", "my.project"))

# (arguments, printed line, message on stderr or None)
CASES = [
    (["out/bake.exr", "--fmt", "1"], "path=out/bake.psd fmt=1 psd=0 ok=1",
     ".exr files are not supported by the baker. File extension has been changed to PSD."),
    (["out/bake.tif"], "path=out/bake.psd fmt=0 psd=0 ok=1", ".tif files are not supported by the baker."),
    (["out/bake.bmp"], "path=out/bake.psd fmt=0 psd=0 ok=1", ".bmp files are not supported by the baker."),
    (["out/bake.png", "--fmt", "2"], "path=out/bake.png fmt=0 psd=0 ok=1",
     "PNG files do not support bit depths higher than 16 bit. Bit depth has been reset to 8 bit."),
    (["out/bake.png", "--fmt", "1"], "path=out/bake.png fmt=1 psd=0 ok=1", None),
    (["out/bake.tga", "--fmt", "1"], "path=out/bake.tga fmt=0 psd=0 ok=1",
     ".tga files do not support bit depths higher than 8 bit. Bit depth has been reset to 8 bit."),
    (["out/bake.JPEG", "--fmt", "2"], "path=out/bake.JPEG fmt=0 psd=0 ok=1", ".JPEG files do not support"),
    # Multi-Layer PSD: a Targa becomes a PSD first, so its 16 bits stay.
    (["out/bake.tga", "--psd", "1", "--fmt", "1"], "path=out/bake.psd fmt=1 psd=1 ok=1",
     ".tga files are not supported by the Baker when outputting to a single PSD."),
    # The extension comes from the file name only.
    # A name without an extension is told so (the message named an empty extension).
    (["out/my.project/bake"], "path=out/my.project/bake.psd fmt=0 psd=0 ok=1",
     "Files without an extension are not supported by the baker. File extension has been set to PSD."),
    (["", "--fmt", "0"], "path=.psd fmt=0 psd=0 ok=1", "Files without an extension are not supported by the baker."),
]
for args, line, message in CASES:
    out, err = kv(["check"] + args)
    check(out == line, "check %s: %r, expected %r" % (args, out, line))
    if message:
        check(message in err, "check %s: message %r missing from %r" % (args, message, err))
    else:
        check(err == "", "check %s: unexpected message %r" % (args, err))

out, err = kv(["check", "missing/bake.png"], expect=1)
check(out.endswith("ok=0"), "missing folder: " + out)
check("Baker output path (%s/missing/) doesn't exist." % RUN.tmp in err, "missing folder message: " + err)

NAMES = [
    (["D:/out/car.tga", "normal"], "D:/out/car_normal.tga"),
    (["D:/out/car.tga", "normal", "--texset", "Body"], "D:/out/car_Body_normal.tga"),
    (["D:/out/car.tga", ""], "D:/out/car.tga"),
    (["D:/out/car.psd", ""], "D:/out/car.psd"),
    (["D:/out/car.psd", "", "--texset", "Body"], "D:/out/car_Body.psd"),
    (["out/car.png", "ao"], RUN.tmp + "/out/car_ao.png"),
    (["out/my.project/bake", "normal"], RUN.tmp + "/out/my.project/bake_normal"),
    # A set is named after a material of some model: its name stays within the file name.
    (["D:/out/car.tga", "normal", "--texset", "../../etc/Body"], "D:/out/car_.._.._etc_Body_normal.tga"),
    (["D:/out/car.tga", "ao", "--texset", "Paint\\Trim:2"], "D:/out/car_Paint_Trim_2_ao.tga"),
    (["D:/out/car.psd", "", "--texset", "v1.2"], "D:/out/car_v1.2.psd"),
    # So is a map's suffix, which scene files and presets carry as stored.
    (["D:/out/car.tga", "x/../../esc", "--texset", "Body"], "D:/out/car_Body_x_.._.._esc.tga"),
    (["out/car.png", "..\\ao"], RUN.tmp + "/out/car_.._ao.png"),
    # An empty output path (or one ending in a folder) becomes ".psd": the maps are "_normal.psd".
    ([".psd", "normal"], RUN.tmp + "/_normal.psd"),
    (["D:/out/.psd", "normal", "--texset", "Body"], "D:/out/_Body_normal.psd"),
    (["D:/out/.psd", ""], "D:/out/.psd"),
]
for args, name in NAMES:
    out, _ = kv(["names"] + args)
    check(out == "file=" + name, "names %s: %r, expected %r" % (args, out, name))

if RUN.failures:
    print("%d failures (scratch %s)" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")
