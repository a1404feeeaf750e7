#!/usr/bin/env python3
"""kvtool layers permutation / blend / pool end to end on the software Vulkan driver.

Permutation keys and hashes are recomputed here from the fields; blends of random images are
compared with this script's own per-pixel reference (16-bit PNG files written and read with
zlib alone); pool runs check texture reuse, solid buffers and refusals.
Usage: layers_render_check.py KVTOOL"""
import atexit
import shutil
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

KVTOOL = sys.argv[1]
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what)


def run(args, expect=0):
    p = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=600)
    if p.returncode != expect:
        FAILS.append("exit %d (wanted %d): %s\n%s" % (p.returncode, expect, " ".join(args), p.stderr[-2000:]))
        print("FAIL:", FAILS[-1])
    return p


# ---- 16-bit RGBA PNG ---------------------------------------------------------------------
def write_png(path, w, h, px):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            for c in px[y * w + x]:
                raw += struct.pack(">H", max(0, min(65535, int(round(c * 65535)))))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b"")
    open(path, "wb").write(data)


def read_png(path):
    d = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(d):
        n, t = struct.unpack(">I4s", d[pos:pos + 8])
        body = d[pos + 8:pos + 8 + n]
        if t == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        elif t == b"IDAT":
            idat += body
        pos += 12 + n
    assert depth == 16 and ctype in (2, 6), (depth, ctype)
    ch = 4 if ctype == 6 else 3
    bpp = ch * 2
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    px = []
    for line in rows:
        for x in range(w):
            v = struct.unpack(">%dH" % ch, bytes(line[x * bpp:(x + 1) * bpp]))
            px.append(tuple(c / 65535 for c in v) + ((1.0,) if ch == 3 else ()))
    return w, h, px


# ---- reference blend ------------------------------------------------------------------------
def dodge(b, s):
    return 0.0 if b == 0 else 1.0 if s >= 1 else min(1.0, b / (1 - s))


def burn(b, s):
    return 1.0 if b >= 1 else 0.0 if s <= 0 else 1 - min(1.0, (1 - b) / s)


def hard(b, s):
    return b * 2 * s if s <= 0.5 else b + (2 * s - 1) - b * (2 * s - 1)


FUNCS = {0: lambda b, s: s, 1: lambda b, s: s, 2: lambda b, s: b + s, 5: lambda b, s: b * s,
         6: lambda b, s: hard(s, b), 7: lambda b, s: b + s - b * s, 8: max, 9: min, 10: dodge, 11: burn,
         12: lambda b, s: max(0.0, b + s - 1)}


def norm(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v] if n > 0 else [0.0, 0.0, 1.0]


def reference(mode, cb, cs, m, op, channel, unorm):
    w = op * m * cs[3]
    if mode == 3:
        t = [cb[0] * 2 - 1, cb[1] * 2 - 1, cb[2] * 2]
        u = [cs[0] * -2 + 1, cs[1] * -2 + 1, cs[2] * 2 - 1]
        d = sum(a * b for a, b in zip(t, u))
        r = norm([t[i] * d / t[2] - u[i] for i in range(3)])
        bl = [c * 0.5 + 0.5 for c in r]
    else:
        bl = [FUNCS[mode](cb[i], cs[i]) for i in range(3)]
    out = [cb[i] + w * (bl[i] - cb[i]) for i in range(3)] + [cb[3] + w * (1 - cb[3])]
    if mode == 1 and channel == 1:
        n = norm([c * 2 - 1 for c in out[:3]])
        out = [c * 0.5 + 0.5 for c in n] + [out[3]]
    if unorm:
        out = [min(1.0, max(0.0, c)) for c in out]
    return out


def angle(a, b):
    a, b = norm([c * 2 - 1 for c in a[:3]]), norm([c * 2 - 1 for c in b[:3]])
    return math.degrees(math.acos(max(-1.0, min(1.0, sum(x * y for x, y in zip(a, b))))))


def fnv(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
        h ^= b
    return h


def main():
    tmp = tempfile.mkdtemp(prefix="kvlayers")
    atexit.register(shutil.rmtree, tmp, ignore_errors=True)
    rnd = random.Random(133)

    # ---- permutations
    flags = ["backing", "mask", "paintComposite", "fitToBrush", None, "output16", None, None, "srgb", "emulateSrgb",
             "maskLUT", None, "rasterInPlace", None, "backingLoadStore", "compute", "generateGeometry"]
    for case in range(40):
        f = {"channel": rnd.randrange(25), "blend": rnd.randrange(15)}
        for name in ["backing", "mask", "maskLUT", "compute", "computeSparse", "paintComposite", "output16", "srgb",
                     "emulateSrgb", "rasterInPlace", "backingLoadStore", "generateGeometry", "fitToBrush"]:
            f[name] = rnd.randrange(2)
        f["projector"] = rnd.choice([1, 2, 4, 16])
        f["sectorWidth"], f["sectorHeight"], f["sparsePadding"] = rnd.randrange(300), rnd.randrange(300), rnd.randrange(3)
        slots = sorted(rnd.sample(range(30), rnd.randrange(4)))
        args = ["layers", "permutation"] + ["%s=%d" % kv for kv in f.items()]
        if slots:
            args.append("inputMaps=" + ",".join(map(str, slots)))
        out = run(args).stdout.strip()
        cs = f["compute"] and f["computeSparse"]
        bits = {"backing": f["backing"], "mask": f["mask"] and f["blend"] != 4, "maskLUT": f["maskLUT"]}
        proj = f["projector"]
        values = dict(f)
        values.update(bits)
        values["positional"] = proj in (2, 4, 16)
        order = ["backing", "mask", "paintComposite", "fitToBrush", "positional", "output16", "triplanar", "planar",
                 "srgb", "emulateSrgb", "maskLUT", "cs", "rasterInPlace", "nstb", "backingLoadStore", "compute",
                 "generateGeometry"]
        values.update({"triplanar": proj == 2, "planar": proj == 16, "cs": cs, "nstb": 1})
        key = f["channel"] | (f["blend"] << 8)
        for i, name in enumerate(order):
            if values[name]:
                key |= 1 << (16 + i)
        mask16 = sum(1 << s for s in slots if s < 16)
        key |= mask16 << 48
        sw, sh = (f["sectorWidth"], f["sectorHeight"]) if cs else (0, 0)
        pad = 8 if cs and f["sparsePadding"] else 0
        h = fnv(struct.pack("<QHHH", key, sw, sh, pad))
        want = "key=0x%016x hash=0x%016x" % (key, h)
        check(out.startswith(want), "permutation %d: %s, wanted %s" % (case, out, want))
        defines = out.split("defines=")[1].split(",")
        check(("LAYER_MASK" in defines) == bool(bits["mask"]), "permutation %d LAYER_MASK" % case)
        check(("LAYER_OUTPUT_PERCEPTUAL" in defines) == (f["channel"] in (2, 3, 11, 13, 14, 17, 18, 20)),
              "permutation %d perceptual" % case)
        check(defines.count("LAYER_COMPUTE") == (2 if f["compute"] else 0), "permutation %d compute" % case)
        check(("USE_INPUT_OBJECT_ID" in defines) is False, "permutation %d slot 16" % case)
    # the order of the defines for one full set
    out = run(["layers", "permutation", "channel=2", "blend=0", "backing=1", "mask=1", "maskLUT=1", "compute=1",
               "computeSparse=1", "rasterInPlace=1", "backingLoadStore=1", "paintComposite=1", "fitToBrush=1",
               "triplanar=1", "generateGeometry=1", "output16=1", "srgb=1", "emulateSrgb=1", "inputMaps=0,2",
               "sectorWidth=64", "sectorHeight=32", "sparsePadding=4"]).stdout.strip()
    want = ("ALWAYS_FRONTFACING,LAYER_BLEND=0,LAYER_OUTPUT=2,SPARSE_SECTOR_WIDTH=64,SPARSE_SECTOR_HEIGHT=32,"
            "SPARSE_PADDING=8,LAYER_BACKING,LAYER_MASK,SPARSE_LAYER_MASK,RASTER_IN_PLACE,LAYER_COMPUTE,"
            "MATERIAL_TEXTURE_GRADS,NO_SPARSE_TEXTURE_BRANCH,COMPUTE_LOAD_STORE,PAINT_COMPOSITE,PAINT_FIT_TO_BRUSH,"
            "COMPUTE_SPARSE_RENDER,EFFECT_POSITIONAL,EFFECT_TRIPLANAR,GENERATE_GEOMETRY,LAYER_OUTPUT_16BIT,"
            "LAYER_OUTPUT_SRGB,LAYER_EMULATE_SRGB,LAYER_OUTPUT_PERCEPTUAL,USE_INPUT_AO,USE_INPUT_NORMAL,LAYER_COMPUTE")
    check(out.endswith("defines=" + want), "define order: " + out)
    # sector sizes count only for compute-sparse passes
    a = run(["layers", "permutation", "compute=1", "sectorWidth=16"]).stdout.split(" defines")[0]
    b = run(["layers", "permutation", "compute=1", "sectorWidth=99"]).stdout.split(" defines")[0]
    check(a == b, "sector width ignored unless compute-sparse")
    run(["layers", "permutation", "bogus=1"], expect=1)

    # ---- blends
    n = 32
    top = [(rnd.random(), rnd.random(), rnd.random(), rnd.random()) for _ in range(n * n)]
    bottom = [(rnd.random(), rnd.random(), rnd.random(), rnd.random()) for _ in range(n * n)]
    mask = [((i % n) / (n - 1),) * 3 + (1.0,) for i in range(n * n)]

    def normal_img():
        px = []
        for _ in range(n * n):
            v = norm([rnd.uniform(-0.6, 0.6), rnd.uniform(-0.6, 0.6), 1.0])
            px.append(tuple(c * 0.5 + 0.5 for c in v) + (rnd.random(),))
        return px

    paths = {}
    for name, px in [("top", top), ("bottom", bottom), ("mask", mask), ("ntop", normal_img()), ("nbot", normal_img())]:
        paths[name] = os.path.join(tmp, name + ".png")
        write_png(paths[name], n, n, px)
    tq = read_png(paths["top"])[2]
    bq = read_png(paths["bottom"])[2]
    mq = read_png(paths["mask"])[2]
    for mode in [0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12]:
        outs = {}
        for path in ["raster", "compute"]:
            o = os.path.join(tmp, "m%d_%s.png" % (mode, path))
            args = ["layers", "blend", paths["top"], paths["bottom"], "-o", o, "--mode", str(mode), "--opacity", "0.6",
                    "--mask", paths["mask"], "--channel", "16", "--format", "1"]
            if path == "compute":
                args.append("--compute")
            p = run(args)
            check(("path=%s" % path) in p.stdout, "blend %d prints its path: %s" % (mode, p.stdout))
            outs[path] = open(o, "rb").read() if os.path.exists(o) else b""
        check(outs["raster"] == outs["compute"] and outs["raster"], "mode %d raster == compute" % mode)
        if not outs["raster"]:
            continue
        got = read_png(os.path.join(tmp, "m%d_raster.png" % mode))[2]
        worst = 0.0
        for i in range(n * n):
            ref = reference(mode, bq[i], tq[i], mq[i][0], 0.6, 16, True)
            worst = max(worst, max(abs(a - b) for a, b in zip(ref, got[i])))
        check(worst <= 2e-3, "mode %d differs from the reference by %g" % (mode, worst))
    # normal modes on channel 1
    nt, nb = read_png(paths["ntop"])[2], read_png(paths["nbot"])[2]
    for mode in (1, 3):
        o = os.path.join(tmp, "n%d.png" % mode)
        run(["layers", "blend", paths["ntop"], paths["nbot"], "-o", o, "--mode", str(mode), "--opacity", "0.6",
             "--mask", paths["mask"], "--channel", "1", "--format", "1"])
        if os.path.exists(o):
            got = read_png(o)[2]
            worst = max(angle(reference(mode, nb[i], nt[i], mq[i][0], 0.6, 1, True), got[i]) for i in range(n * n))
            check(worst <= 0.5, "normal mode %d off by %g degrees" % (mode, worst))
    # replace gives the layer whatever lies below
    o = os.path.join(tmp, "replace.png")
    run(["layers", "blend", paths["top"], paths["bottom"], "-o", o, "--mode", "4", "--channel", "16", "--format", "1"])
    got = read_png(o)[2]
    check(max(abs(a - b) for i in range(n * n) for a, b in zip(got[i], tq[i])) <= 1 / 65535 + 1e-9, "replace")
    # a colour channel in plain 8-bit storage holds linear light and blends its encoding
    o = os.path.join(tmp, "srgb.png")
    run(["layers", "blend", paths["top"], paths["bottom"], "-o", o, "--mode", "5", "--opacity", "0.6", "--channel",
         "2", "--format", "0"])
    got = read_png(o)[2]
    q = lambda v: round(v * 255) / 255
    enc = lambda v: v * 12.92 if v <= 0.0031308 else 1.055 * v ** (1 / 2.4) - 0.055
    dec = lambda v: v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    worst = max(abs((dec(a) if k < 3 else a) - b) for i in range(n * n)
                for k, (a, b) in enumerate(zip(reference(5, [enc(q(c)) if k < 3 else q(c) for k, c in enumerate(bq[i])],
                                                         [enc(q(c)) if k < 3 else q(c) for k, c in enumerate(tq[i])],
                                                         1.0, 0.6, 2, True), got[i])))
    check(worst <= 1 / 255 + 1e-6, "channel 2 format 0 multiply off by %g" % worst)
    # bad input
    run(["layers", "blend", os.path.join(tmp, "missing.png"), paths["bottom"], "-o", o, "--mode", "0"], expect=1)
    small = os.path.join(tmp, "small.png")
    write_png(small, 4, 4, top[:16])
    p = run(["layers", "blend", small, paths["bottom"], "-o", o, "--mode", "0"], expect=1)
    check("BOTTOM" in p.stderr, "mismatch message: " + p.stderr)

    # ---- pool
    steps = []
    for i in range(1000):
        steps += ["acquire:64x64:1", "recycle:%d" % (2 * i)]
    out = run(["layers", "pool"] + steps).stdout.strip().splitlines()
    check(out[-1] == "pool textures=1 bytes=32768 created=1", "1000 cycles: " + out[-1])
    out = run(["layers", "pool", "acquire:8x8:0", "recycle:0", "recycle:0", "solid:13:0.2,0.5,0.7,0.9",
               "solid:15:0.2,0.5,0.7,0.9", "recycle:3", "allocate:4:4x4", "empty", "acquire:8x8:0",
               "acquire:8x8:0:1", "recycle:9", "acquire:8x8:0", "acquire:20000x16:1"]).stdout.strip().splitlines()
    check(out[1].endswith("ok=1 color=1,1,1,1") and out[2].endswith("ok=1 color=1,1,1,1"), "recycle twice: %s" % out[1:3])
    check(out[3] == "step=3 buffer=2 texture=0 ok=1 color=0.2,1,1,1", "one-channel solid: " + out[3])
    check(out[4] == "step=4 buffer=3 texture=0 ok=1 color=0.2,0.9,1,1", "two-channel solid: " + out[4])
    check(out[5].startswith("step=5 buffer=2 texture=0 ok=0"), "solid refused: " + out[5])
    c = [float(v) for v in out[6].split("color=")[1].split(",")]
    check(out[6].startswith("step=6 buffer=3 texture=1 ok=1") and abs(c[0] - 0.2) < 0.01 and abs(c[1] - 0.9) < 0.01,
          "allocate clears to the colour: " + out[6])
    check(out[8].startswith("step=8 buffer=4 "), "empty then acquire creates anew: " + out[8])
    check(out[11].startswith("step=11 buffer=5 "), "left-handed request takes the free buffer: " + out[11])
    check(out[12] == "step=12 buffer=6 texture=0 ok=0 color=0,0,0,0", "20000x16 refused: " + out[12])
    p = run(["layers", "pool", "acquire:20000x16:1"])
    check("layer buffer 20000x16 is not supported" in p.stderr, "refusal message: " + p.stderr)
    run(["layers", "pool", "recycle:0"], expect=1)

    print("%d failures" % len(FAILS))
    return 1 if FAILS else 0


sys.exit(main())
