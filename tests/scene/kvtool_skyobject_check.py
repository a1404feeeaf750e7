#!/usr/bin/python3
"""kvtool scene run checks of sky objects: imports of a numpy-made panorama, the "SkySO" block
and the embedded sky read by this script's own reader of the block framing and of the DDS
header, resaves byte for byte, hand-written older blocks, brightness and sky lights, keyed
rotation, loading sky files with the eviction of idle skies, and missing files.

  block: name[8] | field count u32 | data size u32 | field headers (name[8] | offset u32 |
  size u32) | data; a block without fields carries its payload as data.

usage: kvtool_skyobject_check.py KVTOOL
"""
import atexit
import shutil
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from storedblocks import block as make_block, find_block, name8, read_blocks, text  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvskyobj")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
DEFAULT_BACKGROUND = [0.05818, 0.06772, 0.07805, 0.0]


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(lines):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    # KV_LOG=debug: the eviction message is a debug line of the log.
    result = subprocess.run([KVTOOL, "scene", "run", path, "--validate"], capture_output=True, text=True,
                            env=dict(os.environ, KV_LOG="debug"))
    if result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stderr[-3000:])
    return result


def write_panorama(path):
    h, w = 32, 64
    y, x = np.mgrid[0:h, 0:w]
    img = np.stack([x / w * 4 + 0.1, y / h * 2 + 0.1, np.full((h, w), 0.5)], -1).astype("<f4")
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (w, h))
        f.write(img[::-1].tobytes())


def dds_is_cube_with_mips(payload):
    if payload[:4] != b"DDS ":
        return False
    mips = struct.unpack_from("<I", payload, 28)[0]
    caps2 = struct.unpack_from("<I", payload, 112)[0]
    fourcc = payload[84:88]
    cube = (caps2 & 0xFE00) == 0xFE00
    if fourcc == b"DX10":
        misc, array = struct.unpack_from("<II", payload, 136)
        cube = cube or (misc & 4 and array == 1)
    return cube and mips > 1


def check_import_and_resave(pano):
    saved, resaved = os.path.join(TMP, "sky.kvs"), os.path.join(TMP, "sky2.kvs")
    out = run(["new", "call importImage Sky " + pano, "set Sky mode 2", "set Sky blur 0.07",
               "set Sky backgroundColor 0.1 0.2 0.3 0.4", "save " + saved]).stdout.splitlines()
    check(out[0] == "result=1", "import answers true: %s" % out[0])
    data = open(saved, "rb").read()
    at = data.find(name8("SkySO"))
    check(at >= 0, "a SkySO block is written")
    if at < 0:
        return
    found = read_blocks(data, at)
    sky = found[0]
    check(sky.order == ["fullData", "bright", "liteBite", "sample", "bgMode", "bgBlur", "bgBright", "bgColor", "rotY",
                        "imgPath"], "an imported sky has no skyPath; fields in order: %s" % sky.order)
    f = sky.named
    check(f["fullData"] == b"\1" and f["bgMode"] == struct.pack("<i", 2) and f["bgBlur"] == struct.pack("<f", 0.07)
          and f["bgColor"] == struct.pack("<4f", 0.1, 0.2, 0.3, 0.4) and f["imgPath"] == text(pano)
          and len(f["bright"]) == 4 and len(f["liteBite"]) == 4 and f["sample"] in (b"\0", b"\1"),
          "SkySO values: %s" % f)
    names = [b[0] for b in found[1:5]]
    check(names == ["QXSky", "ReflImg", "BackImg", "ImpImg"], "the embedded sky follows: %s" % names)
    check(data.find(name8("BackImg2")) < 0, "an embedded sky never writes BackImg2")
    if len(found) > 2:
        check(dds_is_cube_with_mips(found[2].payload), "the reflection image is a cube DDS with mips")
    subprocess.run([KVTOOL, "scene", "resave", saved, resaved], check=True, capture_output=True)
    check(open(resaved, "rb").read() == data, "resave reproduces the embedded sky byte for byte")


def check_small_images():
    """Faces that are not whole 4x4 blocks (an 8x4 panorama gives 2x2 faces, a 12x16 cross 4x4 ones
    but a 30x40 cross 10x10) still make a sky: the background stays uncompressed."""
    for w, h in ((8, 4), (30, 40), (12, 16)):
        path = os.path.join(TMP, "small%dx%d.pfm" % (w, h))
        with open(path, "wb") as f:
            f.write(b"PF\n%d %d\n-1.0\n" % (w, h) + np.full((h, w, 3), 0.75, "<f4").tobytes())
        saved = os.path.join(TMP, "small.kvs")
        result = run(["new", "call importImage Sky " + path, "save " + saved])
        check(result.stdout.splitlines()[0] == "result=1" and "cannot" not in result.stderr,
              "a %dx%d sky image imports: %s %s" % (w, h, result.stdout.splitlines()[:1], result.stderr[-300:]))
        data = open(saved, "rb").read()
        at = data.find(name8("SkySO"))
        names = [b[0] for b in read_blocks(data, at)[1:5]] if at >= 0 else []
        check(names == ["QXSky", "ReflImg", "BackImg", "ImpImg"], "the %dx%d sky is embedded: %s" % (w, h, names))


def check_brightness_and_rotation():
    out = run(["new", "add LITO SL Sky", "set SL type 0", "set SL brightness 3", "add LITO SO Sky",
               "set SO brightness 3", "set Sky brightness 2", "get SL brightness", "get SO brightness",
               "set Sky childLightBrightness 0.5", "get SL brightness", "set Sky brightness 0", "get Sky brightness",
               "key Sky Rotation 0 350", "set Sky rotation 10", "get Sky rotation", "tools Sky"]).stdout.splitlines()
    check(out[0:2] == ["6", "3"], "brightness 1 to 2 doubles the sky lights only: %s" % out[0:2])
    check(out[2] == "3", "child-light brightness 0.5 halves them: %s" % out[2])
    check(np.float32(float(out[3])) == np.float32(1e-8), "brightness 0 stores 1e-8: %s" % out[3])
    check(out[4] == "370", "keyed rotation 350 then 10 stores 370: %s" % out[4])
    check(out[5] == "tools SLCT SASM SASE LAPL LAPS", "a sky keeps the selection tools only: %s" % out[5])


def check_sky_files(pano):
    first, second = os.path.join(TMP, "first.qxsky"), os.path.join(TMP, "second.qxsky")
    for path in (first, second):
        subprocess.run([KVTOOL, "sky", "import", pano, path], check=True, capture_output=True)
    saved = os.path.join(TMP, "byPath.kvs")
    result = run(["new", "call loadSky Sky " + first, "call loadSky Sky " + second, "call loadSky Sky /no/such.qxsky",
                  "scene", "save " + saved])
    out = result.stdout.splitlines()
    check(out[0:3] == ["result=1", "result=1", "result=0"], "loads answer: %s" % out[0:3])
    check(out[3].split("skyResource=")[1].endswith("second.qxsky"), "the loaded sky is drawn: %s" % out[3])
    logs = result.stdout + result.stderr
    check("evicting resource: " + first in logs, "the idle sky is evicted with its message")
    check("evicting resource: " + second not in logs, "the sky in use stays")
    data = open(saved, "rb").read()
    sky = read_blocks(data, data.find(name8("SkySO")))[0]
    check(sky.order[0:2] == ["skyPath", "fullData"] and sky.named["skyPath"] == text(second)
          and sky.named["fullData"] == b"\0",
          "a sky from a file is stored by its path: %s" % sky.named.get("skyPath"))
    check(data.find(name8("QXSky")) < 0, "and without its data")


def check_image_light_clamp():
    """An image made a sky by the sky object (its panel's Image... button) limits the background's
    lighting to 25 times the average luminance, as the library and plugins do: a small sun does
    not swamp the ambient backdrop. Its coefficients are those of kvtool sky import --clamp 25."""
    h, w = 32, 64
    img = np.full((h, w, 3), 0.1, "<f4")
    img[10:12, 20:22] = 500.0
    pano = os.path.join(TMP, "sun.pfm")
    with open(pano, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (w, h) + img.tobytes())
    saved, clamped = os.path.join(TMP, "sun.kvs"), os.path.join(TMP, "sun25.qxsky")
    run(["new", "call importImage Sky " + pano, "save " + saved])
    subprocess.run([KVTOOL, "sky", "import", pano, clamped, "--clamp", "25"], check=True, capture_output=True)
    data = open(saved, "rb").read()
    embedded = find_block(data, "QXSky", data.find(name8("SkySO")))
    expected = find_block(open(clamped, "rb").read(), "QXSky")
    got = embedded.named.get("bgsphere") if embedded else None
    check(got is not None and got == expected.named.get("bgsphere"),
          "an imported image's background lighting is clamped at 25: %s" % (got[:16] if got else None))


def check_older_blocks():
    path = os.path.join(TMP, "legacy.kvs")
    run(["new", "set Sky backgroundColor 1 1 1 1", "save " + path])
    data = open(path, "rb").read()
    sky = read_blocks(data, data.find(name8("SkySO")))[0]
    end = sky.end
    # An embedded sky's blocks follow the SkySO block: drop them too.
    if sky.named.get("fullData") == b"\1":
        end = read_blocks(data, sky.end)[3].end
    for fields, what in (([("skyPath", text("/no/such/sky.qxsky")), ("fullData", b"\0"), ("bgMode", struct.pack("<i", 1))],
                          "missing"),
                         ([("fullData", b"\1"), ("bgColor", struct.pack("<3f", 1, 1, 1))], "broken")):
        patched = data[:sky.start] + make_block("SkySO", fields)
        if what == "broken":
            patched += make_block("QXSky", [("hasrefl", b"\1")]) + make_block("ReflImg", [("x", b"junk")])
        with open(path, "wb") as out:
            out.write(patched + data[end:])
        out = run(["load " + path, "scene", "get Sky backgroundColor", "tree"]).stdout.splitlines()
        check(out[0] == "read=1", "%s sky: the scene reads: %s" % (what, out[0]))
        check(out[1].split("skyResource=")[1].endswith("default.qxsky"), "%s sky gives the default sky: %s" % (what, out[1]))
        colour = [float(v) for v in out[2].split()]
        check(np.allclose(colour, DEFAULT_BACKGROUND, atol=1e-6), "%s sky: no usable bgColor gives the default: %s"
              % (what, colour))
        check(any("Camera" in line for line in out[3:]), "%s sky: the rest of the scene is read" % what)
    # A backdrop mode that is none of the four (a damaged byte) keeps the mode of a new sky.
    for stored, mode in ((2, "2"), (9, "3"), (-1, "3")):
        with open(path, "wb") as out:
            out.write(data[:sky.start] + make_block("SkySO", [("fullData", b"\0"), ("bgMode", struct.pack("<i", stored))])
                      + data[end:])
        out = run(["load " + path, "get Sky mode"]).stdout.splitlines()
        check(out[1:] == [mode], "stored backdrop mode %d reads as %s: %s" % (stored, mode, out))


def main():
    pano = os.path.join(TMP, "pano.pfm")
    write_panorama(pano)
    check_import_and_resave(pano)
    check_small_images()
    check_brightness_and_rotation()
    check_sky_files(pano)
    check_image_light_clamp()
    check_older_blocks()
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all sky object checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
