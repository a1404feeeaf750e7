#!/usr/bin/env python3
"""The map-driven effects (direction, colour selection, dirt) end to end through kvtool fx on the
software Vulkan driver: values read back over small input maps, the uniforms each pass binds,
hashes and stored blocks, and hostile stored values.

Usage: check_fx_mapdriven.py KVTOOL [direction|colormask|dirt ...] (run from the source tree)."""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
PARTS = set(sys.argv[2:]) or {"direction", "colormask", "dirt"}
TMP = tempfile.mkdtemp(prefix="fx_mapdriven_")
failures = []
N = 64


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0, timeout=300):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=timeout)
    check(done.returncode == expect, f"{' '.join(args)[:160]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def read_pfm(path):
    """Top row (v = 1) first, as image files hold theirs: a PFM stores its bottom row first."""
    with open(path, "rb") as f:
        kind = f.readline().strip()
        w, h = (int(x) for x in f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4")
    return data.reshape(h, w, 3 if kind == b"PF" else 1)[::-1]


def single(tag, args, channel="5", name="out", size=N):
    out = os.path.join(TMP, name)
    done = run(["fx", "single", tag, "--size", str(size), "--channel", channel, "-o", out] + list(args))
    path = os.path.join(out, f"{channel}.pfm")
    return done, (read_pfm(path)[..., 0] if os.path.exists(path) else None)


def uniform(done, name):
    m = re.search(rf"^uniform \d+ {re.escape(name)}=(\S+)$", done.stdout, re.M)
    if not m:
        return None
    try:
        return [float(x) for x in m.group(1).split(",")]
    except ValueError:
        return m.group(1)


def quarters(values):
    """The four quarters' central texels: top-left, top-right, bottom-left, bottom-right (file rows)."""
    a, b = N // 4, 3 * N // 4
    return [float(values[a, a]), float(values[a, b]), float(values[b, a]), float(values[b, b])]


def save_quarters(path, colors):
    img = np.zeros((N, N, 3))
    q = N // 2
    for i, c in enumerate(colors):
        r, k = divmod(i, 2)
        img[r * q:(r + 1) * q, k * q:(k + 1) * q] = c
    Image.fromarray(np.round(img * 255).astype(np.uint8)).save(path)


def hash_of(tag, args, channel=5):
    out = run(["fx", "effect", tag, "--hash", str(channel)] + list(args)).stdout
    m = re.search(r"^hash c=\d+ (0x[0-9a-f]+)$", out, re.M)
    return m.group(1) if m else None


def fields_of(out):
    return {m.group(1): m.group(2) for m in re.finditer(r"^field (\S+) size=\d+ hex=(\S*)$", out, re.M)}


# ---------------------------------------------------------------- direction
if "direction" in PARTS:
    # An object-space normal map holding +Y, -Y, +X and +Z quarters, read into a 16-bit Roughness.
    NRM = os.path.join(TMP, "normals.png")
    save_quarters(NRM, [(np.array(n) + 1) / 2 for n in [(0, 1, 0), (0, -1, 0), (1, 0, 0), (0, 0, 1)]])
    # Value = 0.5 + 0.5 n.d with d the rotated Y axis: Up-Down (0, 1, 0), Left-Right (-1, 0, 0)
    # (the quarter turn about Z takes Y onto -X), Front-Back (0, 0, 1).
    for dtype, want in [(0, [1, 0, 0.5, 0.5]), (1, [0.5, 0.5, 0, 0.5]), (2, [0.5, 0.5, 0.5, 1])]:
        _, v = single("gDIR", ["--map", f"3={NRM}", "--format", "5=7", "--set", f"dtype={dtype}"], name=f"dir{dtype}")
        if v is not None:
            got = quarters(v)
            check(max(abs(g - w) for g, w in zip(got, want)) <= 2 / 255, f"gDIR type {dtype}: quarters {got}, want {want}")
    # The shader's direction per type; a stored custom rotation is used for type 3 only.
    for args, want in [(["--set", "dtype=0"], (0, 1, 0)), (["--set", "dtype=1"], (-1, 0, 0)),
                       (["--set", "dtype=2"], (0, 0, 1)),
                       (["--set", "dtype=1", "--set", "dir=10,20,30"], (-1, 0, 0))]:
        done, _ = single("gDIR", ["--map", f"3={NRM}", "--print-uniforms"] + args, name="dirv")
        d = uniform(done, "uDirection")
        check(d is not None and max(abs(a - b) for a, b in zip(d[:3], want)) < 1e-5 and abs(d[3]) < 1e-6,
              f"gDIR {args}: uDirection {d}, want {want}")
    # "dtype" 3 with "dir" (10, 20, 30): the rotated Y axis of Ry(20) Rx(10) Rz(30).
    def rot(axis, deg):
        c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
        m = np.eye(3)
        i, j = [(1, 2), (2, 0), (0, 1)][axis]
        m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
        return m
    want = (rot(1, 20) @ rot(0, 10) @ rot(2, 30))[:, 1]
    done, _ = single("gDIR", ["--map", f"3={NRM}", "--print-uniforms", "--set", "dtype=3", "--set", "dir=10,20,30"],
                     name="dirc")
    d = uniform(done, "uDirection")
    check(d is not None and np.abs(np.array(d[:3]) - want).max() < 1e-5, f"gDIR custom (10, 20, 30): {d}, want {want}")
    # Which map is bound: both maps -> slot 3 only; the tangent-space map alone -> slot 2; none -> no pass.
    done, _ = single("gDIR", ["--map", f"3={NRM}", "--map", f"2={NRM}", "--print-uniforms"], name="dirb")
    check(uniform(done, "tInputMapINPUT_NORMAL_OBJECT") is not None and uniform(done, "tInputMapINPUT_NORMAL") is None,
          "gDIR: with both maps the object-space map is bound and the tangent-space one never")
    done, v = single("gDIR", ["--map", f"2={NRM}", "--print-uniforms"], name="dirt2")
    check(uniform(done, "tInputMapINPUT_NORMAL") is not None and uniform(done, "uObjectSpaceNormals") == [0.0],
          "gDIR: the tangent-space map alone is bound as input 2")
    # Read through the surface frame: the unit quad's is the identity.
    _, v = single("gDIR", ["--map", f"2={NRM}"], name="dirt2v")
    if v is not None:
        check(max(abs(g - w) for g, w in zip(quarters(v), [1, 0, 0.5, 0.5])) <= 2 / 255,
              f"gDIR: the tangent-space quarters over the quad {quarters(v)}")
    # A stored sharpness on a flat map leaves it flat up to the map's border (texels beyond repeat the edge).
    FLATN = os.path.join(TMP, "flatn.png")
    Image.new("RGB", (N, N), (128, 128, 255)).save(FLATN)
    _, v = single("gDIR", ["--map", f"3={FLATN}", "--set", "sharp=1"], name="dirflat")
    check(v is not None and float(v.max() - v.min()) <= 1e-6,
          f"gDIR: a sharpened flat map spans {v is not None and (float(v.min()), float(v.max()))}, border included")
    done, _ = single("gDIR", ["--print-uniforms"], name="dirnone")
    check(uniform(done, "uDirection") is None, "gDIR: without a normal map no pass is drawn")
    # Hostile and stored values: a type outside 0-3 reads Up-Down; "dir" of the wrong size reports it.
    done, v = single("gDIR", ["--map", f"3={NRM}", "--set", "dtype=9"], name="dir9")
    if v is not None:
        check(max(abs(g - w) for g, w in zip(quarters(v), [1, 0, 0.5, 0.5])) <= 2 / 255, "gDIR: dtype 9 reads Up-Down")
    fields = run(["fx", "effect", "gDIR", "--fields"]).stdout
    names = re.findall(r"^block (\S+)$", fields, re.M)
    check(names[:3] == ["EfBase", "gDIR", "GradMap"], f"gDIR: stored blocks {names[:3]}")
    tags = re.findall(r"^field (\S+) size=", fields.split("block gDIR")[1].split("block GradMap")[0], re.M)
    check(tags == ["input", "int", "inv", "cont", "cent", "sharp", "dtype", "dir"], f"gDIR: fields {tags}")
    # The custom rotation is hashed whatever the type.
    h = [hash_of("gDIR", a) for a in (["--set", "dtype=0"], ["--set", "dtype=0", "--set", "dir=0,0,5"])]
    check(h[0] and h[0] != h[1], "gDIR: the custom rotation changes the hash while Up-Down is active")
    # Validated: the panel the reset is pressed on leaves no GPU object behind the device.
    reset = run(["fx", "effect", "gDIR", "--set", "dtype=2", "--set", "contrast=3", "--reset", "--fields", "--validate"]).stdout
    f = fields_of(reset)
    check(f.get("dtype") == "00000000" and f.get("cont") == "0000803f", "gDIR: Reset Defaults gives Up-Down, contrast 1")

def scene(name, lines):
    path = os.path.join(TMP, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def render(lines, channel=5, name="r.pfm"):
    out = os.path.join(TMP, name)
    run(["fx", "render", scene(name + ".kvs", lines), "-o", out, "--channel", str(channel)])
    return read_pfm(out)[..., 0] if os.path.exists(out) else None


def passes(lines, layer, channel=5):
    out = run(["fx", "passes", scene("p.kvs", lines), "--layer", layer, "--channel", str(channel)]).stdout
    return out


def blocks_of(data):
    """A stored run split into (name bytes, [(field name bytes, value bytes)])."""
    out, at = [], 0
    while at + 16 <= len(data):
        name, n, size = data[at:at + 8], int.from_bytes(data[at + 8:at + 12], "little"), int.from_bytes(data[at + 12:at + 16], "little")
        heads = [data[at + 16 + 16 * i: at + 32 + 16 * i] for i in range(n)]
        body = data[at + 16 + 16 * n: at + 16 + 16 * n + size]
        fields = [(h[:8], body[int.from_bytes(h[8:12], "little"):][:int.from_bytes(h[12:16], "little")]) for h in heads]
        out.append((name, fields))
        at += 16 + 16 * n + size
    return out


def join_blocks(blocks):
    data = b""
    for name, fields in blocks:
        heads, body = b"", b""
        for fname, value in fields:
            heads += fname + len(body).to_bytes(4, "little") + len(value).to_bytes(4, "little")
            body += value
        data += name + len(fields).to_bytes(4, "little") + len(body).to_bytes(4, "little") + heads + body
    return data


# ---------------------------------------------------------------- colour selection
if "colormask" in PARTS:
    IDS = os.path.join(TMP, "ids.png")
    QUARTERS = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0)]
    save_quarters(IDS, QUARTERS)
    HEAD = ["add PNTO P", f"project P size {N} {N}", f"project P input 15 {IDS}", "layers P layer B",
            "layers P effect B FILL", "layers P color B 5 0 0 0 1", "layers P layer W", "layers P effect W FILL",
            "layers P color W 5 1 1 1 1", "layers P mask M W", "layers P effect M gCLS"]
    q = N // 2
    inner = np.zeros((N, N), bool)
    for r in range(2):
        for k in range(2):
            inner[r * q + 2:(r + 1) * q - 2, k * q + 2:(k + 1) * q - 2] = True

    def want_of(selected):
        w = np.zeros((N, N))
        for i in selected:
            r, k = divmod(i, 2)
            w[r * q:(r + 1) * q, k * q:(k + 1) * q] = 1
        return w

    for entries, selected, label in [("1 0 0 0 0 0 1 0", [0, 2], "red and blue entries"),
                                     ("0.05 1 0.05 0.1", [1], "threshold 0.1 takes green 0.05 away"),
                                     ("0.05 1 0.05 0", [], "threshold 0 keeps a colour 0.05 away out"),
                                     ("", [], "no entries")]:
        v = render(HEAD + [f"layers P field M colors {entries}".rstrip()], name=f"cls{len(selected)}.pfm")
        check(v is not None, f"gCLS {label}: rendered")
        if v is not None:
            err = np.abs(v - want_of(selected))[inner].max()
            check(err <= 1 / 255, f"gCLS {label}: worst {err:.4f} away from the borders")
    # A content layer's pass: the map, the entries and the empty list's permutation.
    C = ["add PNTO P", f"project P size {N} {N}", f"project P input 15 {IDS}", "layers P layer C",
         "layers P effect C gCLS"]
    out = passes(C + ["layers P field C colors 1 0 0 0 0 0 1 0.25"], "C")
    check("texture tTexture=input:Material ID" in out and "COLOR_COUNT=2" in out and
          re.search(r"^uniform uColors=1,0,0,0,0,0,1,0.25$", out, re.M) and
          re.search(r"^uniform uThresholdRange=0.2$", out, re.M), f"gCLS pass: {out[-400:]}")
    out = passes(C + ["layers P field C colors"], "C")
    check("COLOR_COUNT=0" in out and re.search(r"^uniform uColors=$", out, re.M), "gCLS: zero entries draw COLOR_COUNT 0")
    out = passes(C[:2] + C[3:] + ["layers P field C colors 1 0 0 0"], "C")
    check("texture tTexture=data/texture/black.tga" in out, "gCLS: without the ID map the black texture is sampled")
    # The source is hashed with an empty list.
    h = [hash_of("gCLS", ["--set", f"source={i}"]) for i in (0, 1)]
    check(h[0] and h[0] != h[1], "gCLS: the source changes the hash of an empty list")
    # Stored forms built from the check's own blocks.
    one = os.path.join(TMP, "one.blk")
    run(["fx", "write", scene("w.kvs", C + ["layers P field C colors 1 0 0 0.5"]), "--layer", "C", "-o", one])
    stored = blocks_of(open(one, "rb").read())
    base = [b for b in stored if b[0].rstrip(b"\0") == b"EfBase"]
    cls = [b for b in stored if b[0].rstrip(b"\0") == b"gCLS"]
    clr = [b for b in stored if b[0].rstrip(b"\0") == b"gCLR"]
    check(base and cls and clr, "gCLS: the written run holds EfBase, gCLS and gCLR")
    if base and cls and clr:
        def with_count(count, index=0):
            fields = [(n, (count.to_bytes(4, "little") if n.rstrip(b"\0") == b"numclrs" else
                           index.to_bytes(4, "little") if n.rstrip(b"\0") == b"selindx" else v)) for n, v in cls[0][1]]
            return (cls[0][0], fields)

        def entry(value):
            return (clr[0][0], [(clr[0][1][0][0], np.array(value, "<f4").tobytes())])

        def read_back(blocks, name):
            path = os.path.join(TMP, name)
            open(path, "wb").write(join_blocks(blocks))
            done = run(["fx", "effect", "gCLS", "--read", path, "--fields"])
            return done, len(re.findall(r"^block gCLR$", done.stdout, re.M)), fields_of(done.stdout)

        done, n, _ = read_back(base + [with_count(4294967295)] + [entry([0.1 * i, 0, 0, 0]) for i in range(3)], "huge.blk")
        check(n == 3, f"gCLS: numclrs 2^32-1 with 3 blocks reads {n}")
        done, n, _ = read_back(base + [with_count(40)] + [entry([i / 40, 0, 0, 0]) for i in range(40)], "forty.blk")
        check(n == 16 and "EffectColorMask: 40 colours stored; 16 are read" in done.stderr,
              f"gCLS: 40 blocks read {n} ({done.stderr[-200:]})")
        done, n, f = read_back(base + [with_count(1, 9), entry([1, 0, 0, 0])], "index.blk")
        check(f.get("selindx") == "00000000" and n == 1, f"gCLS: selindx 9 reads 0 ({f.get('selindx')})")
        short = (clr[0][0], [(clr[0][1][0][0], np.array([1, 0, 0], "<f4").tobytes())])
        done, n, _ = read_back(base + [with_count(1), short], "short.blk")
        check("field 'color' expected 12 bytes, read 16" in done.stderr, f"gCLS: a 12-byte colour reports ({done.stderr[-300:]})")
        done, n, f = read_back(base + [entry([1, 0, 0, 0])], "nocls.blk")
        check(n == 0 and f.get("numclrs") == "00000000", "gCLS: no gCLS block gives an empty list")

# ---------------------------------------------------------------- dirt
if "dirt" in PARTS:
    RAMP = os.path.join(TMP, "ramp.png")
    Image.fromarray(np.tile(np.round(np.linspace(0, 1, N) * 65535).astype(np.uint16), (N, 1))).save(RAMP)
    ao = np.tile(np.linspace(0, 1, N), (N, 1))
    done, v = single("DIRT", ["--map", f"0={RAMP}", "--print-uniforms"], name="dirt_ao")
    check(v is not None, "DIRT: the AO-only dirt rendered")
    if v is not None:
        def ranks(a):
            return np.argsort(np.argsort(a.ravel(), kind="stable"), kind="stable").astype(float)
        rho = np.corrcoef(ranks(ao), ranks(v))[0, 1]
        check(rho < -0.95, f"DIRT: Spearman rho between AO and dirt is {rho:.3f}")
        rows = v[N // 2]
        check(np.all(np.diff(rows) <= 1e-6), "DIRT: dirt over AO alone never increases with AO")
    for name, want in [("uEnableCurvatureSample", [0.0]), ("uCreviceMode", [15.0]), ("uCurveClamp", [0.0, 1.0]),
                       ("uEnableOcclusionSample", [1.0]), ("uDirectionMode", [15.0]), ("uGrungeMode", [15.0]),
                       ("uEnableGrungeSample", [0.0])]:
        check(uniform(done, name) == want, f"DIRT AO only: {name}={uniform(done, name)}, want {want}")
    # With the object-space normal map alone the direction source is on.
    NRM = os.path.join(TMP, "up.png")
    Image.fromarray(np.full((N, N, 3), (128, 255, 128), np.uint8)).save(NRM)
    done, _ = single("DIRT", ["--map", f"3={NRM}", "--print-uniforms"], name="dirt_n")
    check(uniform(done, "uDirectionMode") == [2.0] and uniform(done, "uEnableNormalsSample") == [0.0] and
          uniform(done, "uEnableNormalsObjectSample") == [1.0], "DIRT: the object-space map alone turns direction on")
    # Direction dirt: upward faces by default (the inverted direction), downward ones without the
    # invert; the intensity 0.5 scales it.
    DOWN = os.path.join(TMP, "down.png")
    Image.fromarray(np.full((N, N, 3), (128, 0, 128), np.uint8)).save(DOWN)
    # The tangent-space map turns about the surface's normal: on a flat quad facing +z over the whole
    # map (without meshes the pass draws the previewers' ball, whose normals turn it elsewhere).
    FLAT = os.path.join(TMP, "flat.obj")
    with open(FLAT, "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl Q\n"
                "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
    for slot, image, args, want in [(3, NRM, [], 0.5), (3, DOWN, [], 0.0), (3, NRM, ["dirinvrt=0"], 0.0),
                                    (3, DOWN, ["dirinvrt=0", "direction intensity=1"], 1.0), (2, NRM, [], 0.5)]:
        sets = [x for a in args for x in ("--set", a)] + (["--mesh", FLAT] if slot == 2 else [])
        _, v = single("DIRT", ["--map", f"{slot}={image}"] + sets, name="dirt_dir")
        check(v is not None and np.abs(v - want).max() <= 2 / 255,
              f"DIRT direction slot {slot} {os.path.basename(image)} {args}: {v is not None and v.max()}, want {want}")
    # Crevice dirt: concave texels (below the flat 0.5) only, more for deeper ones.
    CURV = os.path.join(TMP, "curv.png")
    Image.fromarray(np.tile(np.repeat(np.array([0, 64, 128, 200], np.uint8), N // 4), (N, 1))).save(CURV)
    done, v = single("DIRT", ["--map", f"1={CURV}", "--print-uniforms"], name="dirt_crv")
    check(uniform(done, "uCreviceMode") == [2.0] and uniform(done, "uEnableCurvatureSample") == [1.0],
          "DIRT: a curvature map turns crevices on")
    if v is not None:
        band = [float(v[N // 2, i * N // 4 + N // 8]) for i in range(4)]
        check(band[0] >= band[1] > 0.05 and band[2] <= 1 / 255 and band[3] <= 1 / 255, f"DIRT crevices over 0, 64, 128, 200: {band}")
    # The blur or sharpen margin of the dirt pass.
    for sharp, want in [(-1, 8), (1, 4), (0, 0)]:
        done, _ = single("DIRT", ["--map", f"0={RAMP}", "--set", f"sharpness={sharp}", "--print-uniforms"],
                         name=f"dirt_pad{sharp}", size="2048x1024")
        m = re.search(r"^draw 0 shader=effectdirtgenerator.frag size=2048x1024 margin=(\d+)$", done.stdout, re.M)
        check(m and int(m.group(1)) == want, f"DIRT: sharpness {sharp} at 2048 x 1024 pads {m and m.group(1)}, want {want}")
    # Sharpening a flat dirt leaves it flat up to the map's border: texels beyond it repeat the edge.
    GREY = os.path.join(TMP, "grey.png")
    Image.new("RGB", (N, N), (128, 128, 128)).save(GREY)
    _, v = single("DIRT", ["--map", f"0={GREY}", "--set", "sharpness=1"], name="dirt_flat")
    check(v is not None and float(v.max() - v.min()) <= 1e-6,
          f"DIRT: a sharpened flat dirt spans {v is not None and (float(v.min()), float(v.max()))}, border included")
    # A stored sharpness beyond the slider is held to it (the margin stays within 8).
    done, _ = single("DIRT", ["--map", f"0={RAMP}", "--set", "sharp=-40", "--print-uniforms"], name="dirt_far",
                     size="2048x1024")
    check(re.search(r"^draw 0 shader=effectdirtgenerator.frag size=2048x1024 margin=8$", done.stdout, re.M),
          "DIRT: a stored sharpness of -40 pads as -1")
    done, _ = single("DIRT", ["--map", f"0={RAMP}", "--set", "grunge scale=2", "--print-uniforms"], name="dirt_m")
    check(uniform(done, "uGrungeTextureMatrix") == [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1],
          f"DIRT: grunge scale 2 matrix {uniform(done, 'uGrungeTextureMatrix')}")
    done, _ = single("DIRT", ["--map", f"0={RAMP}", "--set", "grunge rotation=90", "--print-uniforms"], name="dirt_r")
    m = uniform(done, "uGrungeTextureMatrix")
    # A quarter turn about (0.5, 0.5): (u, v) -> (v, 1 - u) or (1 - v, u), a rotation either way.
    if isinstance(m, list) and len(m) == 16:
        M = np.array(m).reshape(4, 4)
        centre = np.array([0.5, 0.5, 0, 1]) @ M
        check(np.abs(centre[:2] - 0.5).max() < 1e-5 and abs(abs(M[0, 1]) - 1) < 1e-5 and abs(M[0, 0]) < 1e-5,
              f"DIRT: rotation 90 turns about the centre: {m}")
    D = ["add PNTO P", f"project P size {N} {N}", f"project P input 0 {RAMP}", "layers P layer D", "layers P effect D DIRT"]
    out = passes(D, "D")
    first = re.findall(r"^pass (\d) frag=(\S+) defines=(\S+)$", out, re.M)
    check(len(first) == 2 and "EFFECT_TRIPLANAR" in first[0][2] and "EFFECT_TRIPLANAR" not in first[1][2] and
          first[1][1] == "effectpostprocessor.frag", f"DIRT: tri-planar grunge projects pass A only: {first}")
    out = passes(D + ["layers P field D trplngrg 0"], "D")
    first = re.findall(r"^pass (\d) frag=(\S+) defines=(\S+)$", out, re.M)
    check(len(first) == 2 and all("EFFECT_TRIPLANAR" not in f[2] and "EFFECT_POSITIONAL" not in f[2] for f in first),
          "DIRT: tri-planar grunge off projects both passes in UV")
    check("texture tGrunge=data/texture/black.tga" in out, "DIRT: without grunge the black texture is bound")
    # Named parameters reach one setting each; stored forms.
    f = fields_of(run(["fx", "effect", "DIRT", "--set", "occlusion intensity=0.25", "--set", "crevice contrast=2",
                       "--fields"]).stdout)
    check(f.get("occintns") == "0000803e" and f.get("crvintns") == "0000003f" and f.get("crvctrst") == "00000040",
          f"DIRT: occlusion intensity and crevice contrast set one field each ({f.get('occintns')}, {f.get('crvintns')})")
    f = fields_of(run(["fx", "effect", "DIRT", "--set", "crevice intensity=3", "--fields"]).stdout)
    check(f.get("crvintns") == "00004040" and f.get("occintns") == "0000803f", "DIRT: crevice intensity is its own")
    fields = run(["fx", "effect", "DIRT", "--fields"]).stdout
    names = re.findall(r"^block (\S+)$", fields, re.M)
    check(names[:3] == ["EfBase", "EfDIRT", "GradMap"] and "GrungSrf" in names, f"DIRT: stored blocks {names}")
    tags = re.findall(r"^field (\S+) size=", fields.split("block EfDIRT")[1].split("block GradMap")[0], re.M)
    check(tags == ["brite", "briteinv", "contrast", "sharp", "grgmode", "grginvrt", "grgenble", "grgintns", "grgctrst",
                   "grgscale", "grgrot", "dirmode", "dirinvrt", "dirintns", "dirctrst", "crvmode", "crvinvrt",
                   "crvintns", "crvthick", "crvctrst", "occinvrt", "occintns", "occctrst", "trplngrg"],
          f"DIRT: EfDIRT fields {tags}")
    a, b = os.path.join(TMP, "dirt_a.blk"), os.path.join(TMP, "dirt_b.blk")
    run(["fx", "effect", "DIRT", "--set", "grunge scale=3", "--set", "grgmode=6", "--set", "dirinvrt=0", "--write", a])
    run(["fx", "effect", "DIRT", "--read", a, "--write", b])
    strip = lambda path: [(n, [(k, (b"" if k.rstrip(b"\0") == b"UID" else v)) for k, v in fl])
                          for n, fl in blocks_of(open(path, "rb").read())]
    check(os.path.exists(a) and os.path.exists(b) and strip(a) == strip(b), "DIRT: write, read, write is byte-identical but for the UID")
    h = [hash_of("DIRT", args) for args in ([], ["--set", "grgrot=10"], ["--set", "occinvrt=0"], ["--set", "trplngrg=0"])]
    check(h[0] and len(set(h)) == 4, f"DIRT: rotation, occlusion invert and tri-planar change the hash {h}")
    # Grunge over full dirt (AO 0): the blend modes, invert and intensity, tri-planar or UV.
    AO0 = os.path.join(TMP, "ao0.png")
    Image.fromarray(np.zeros((N, N), np.uint8)).save(AO0)
    GRUNGE = os.path.join(TMP, "grunge.png")
    Image.fromarray(np.full((32, 32), 64, np.uint8)).save(GRUNGE)
    g = 64 / 255
    for args, want in [(["grgmode=5"], g), (["grgmode=5", "grginvrt=1"], 1 - g), (["grgmode=0", "grgintns=0.5"], 1 - 0.5 * (1 - g)),
                       (["grgmode=2"], 1.0), (["grgmode=5", "trplngrg=0"], g)]:
        sets = [x for a in args for x in ("--set", a)]
        _, v = single("DIRT", ["--map", f"0={AO0}", "--fill-texture", f"5={GRUNGE}"] + sets, name="dirt_g")
        check(v is not None and np.abs(v - want).max() <= 2 / 255, f"DIRT grunge {args}: {v is not None and (v.min(), v.max())}, want {want:.4f}")
    # The layer's opacity weighs the dirt once: half opacity over 0.8 gives the mean of both.
    _, v = single("DIRT", ["--map", f"0={AO0}", "--fill-texture", f"5={GRUNGE}", "--set", "grgmode=5",
                           "--below", "0.8,0.8,0.8", "--opacity", "0.5"], name="dirt_half")
    check(v is not None and np.abs(v - (0.5 * g + 0.4)).max() <= 2 / 255,
          f"DIRT at half opacity: {v is not None and (v.min(), v.max())}, want {0.5 * g + 0.4:.4f}")
    run(["fx", "single", "DIRT", "--fill-texture", f"4={GRUNGE}", "-o", os.path.join(TMP, "bad")], expect=1)
    # The grunge map is stored by reference ("GrungSrf") and read back with its texture.
    # (The first write keeps the map's mean colour as set from the file, whose alpha the
    # channel's read-back takes as 1, so the run is compared from its first read on.)
    a, b, c2 = (os.path.join(TMP, f"grunge_{x}.blk") for x in "abc")
    run(["fx", "effect", "DIRT", "--fill-texture", f"5={GRUNGE}", "--set", "grgmode=5", "--write", a])
    run(["fx", "effect", "DIRT", "--read", a, "--write", b])
    run(["fx", "effect", "DIRT", "--read", b, "--write", c2])
    strip = lambda path: [(n, [(k, (b"" if k.rstrip(b"\0") == b"UID" else v)) for k, v in fl])
                          for n, fl in blocks_of(open(path, "rb").read())]
    check(os.path.exists(c2) and strip(b) == strip(c2), "DIRT: a stored grunge map writes back the same bytes but for the UID")
    tex = [v for n, fl in blocks_of(open(a, "rb").read()) if n.rstrip(b"\0") == b"MatSrfCh" for k, v in fl
           if k.rstrip(b"\0") == b"tex"]
    check(tex and GRUNGE.encode() in tex[0], "DIRT: the grunge map is stored by its file")
    _, v = single("DIRT", ["--read", a, "--map", f"0={AO0}"], name="dirt_gread")
    check(v is not None and np.abs(v - g).max() <= 2 / 255, "DIRT: the grunge map read back is blended")
    # Hostile stored values: a NaN reads its default, a mode outside the list is kept as stored.
    _, v = single("DIRT", ["--map", f"0={RAMP}", "--set", "occctrst=nan", "--set", "brite=inf"], name="dirt_nan")
    check(v is not None and np.isfinite(v).all(), "DIRT: stored NaN and infinity render finite values")

print("checks failed:" if failures else "all map-driven effect checks passed", len(failures))
shutil.rmtree(TMP, ignore_errors=True)
sys.exit(1 if failures else 0)
