"""kvtool brush against independent readings: the jitter generator in Python, the stored blocks
parsed with struct in their written order, the JSON preset read by the json module, the stroke
smoother's curve points against a centripetal Catmull-Rom of our own, the triangulation of random
simple polygons measured with shapely, and hostile blocks and presets that must end in a message
or defaults, never a crash."""
import atexit
import shutil
import json
import math
import os
import random
import struct
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

from shapely.geometry import Polygon
from shapely.ops import unary_union

KVTOOL = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="kv_brush_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
problems = []


def path(name):
    return os.path.join(tmp, name)


def write(name, data):
    with open(path(name), "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)
    return path(name)


def kv(*args, ok=True):
    done = kvtoolserver.run([KVTOOL, "brush", *args], capture_output=True, text=True, timeout=120)
    if done.returncode < 0 or (ok and done.returncode != 0):
        raise SystemExit(f"kvtool brush {' '.join(args)}: exit {done.returncode}\n{done.stderr[-2000:]}")
    return done


def fields(*args):
    out = {}
    for line in kv(*args).stdout.splitlines():
        key, _, value = line.partition("=")
        out[key] = value
    return out


def close(a, b, tolerance=1e-5):
    return abs(float(a) - float(b)) <= tolerance * max(1.0, abs(float(b)))


# ---- 1. Edge cases of the model, the generator and the hash ----------------------------------
effective = [  # parameter, pen, r, sets, expected
    ("spacing", "1,0,0", 0.5, ["spacing.value=0.005"], 0.005),
    ("spacing", "1,0,0", 0, ["spacing.pressureSource=1"], 0.01),
    ("spacing", "0,0,0", 0, ["spacing.pressureSource=1"], 0.2),
    ("scatter", "1,0,0", -1, ["scatter.jitter=1"], -1.0),
    ("angle", "1,0,0", 1, ["angle.value=350", "angle.jitter=180"], 530.0),
    ("opacity", "1,0,0", -1, ["opacity.customMin=0.5", "opacity.jitter=1"], 0.5),
]
for param, pen, r, sets, expected in effective:
    args = ["effective", param, pen, str(r)]
    for s in sets:
        args += ["--set", s]
    got = fields(*args)["effective"]
    if not close(got, expected):
        problems.append(f"effective {param} {pen} {r} {sets}: {got}, expected {expected}")

validated = [("size.value", "12.7", "12"), ("size.value", "0.3", "0.300000012"), ("angle.value", "-30", "330"),
             ("angle.value", "725", "5"), ("angle.value", "360", "360"), ("projection.mode", "7", "1"),
             ("projection.sizeSpace", "3", "0"), ("projection.falloff", "nan", "1"), ("symmetry.count", "0", "1"),
             ("stencil.scaleV", "0", "0.00100000005"), ("stencil.scaleU", "inf", "3.40282347e+38"),
             ("stencil.rotation", "nan", "0"), ("stencil.offsetX", "-inf", "0"), ("stencil.offsetY", "nan", "0"),
             ("stencil.rotation", "725", "725")]
for key, value, expected in validated:
    got = fields("show", "--set", f"{key}={value}", "--validate")[key]
    if not close(got, expected):
        problems.append(f"validate {key}={value}: {got}, expected {expected}")

for name, frames in [("C:/tips/dots_8x.png", 8), ("dots_8X.tga", 8), ("dots.png", -1), ("dots_x.png", -1),
                     ("tips/v1.2/dots_8x", 8), ("dots_4294967296x.png", -1)]:
    got = int(fields("frames", name)["frames"])
    if got != frames:
        problems.append(f"frames {name}: {got}, expected {frames}")


def generator(seed):
    state = seed
    while True:
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        yield state


for kind, count in [("next", 50), ("int", 50), ("mean:4", 20), ("mean:0", 5), ("range:-2:6", 20)]:
    lines = kv("random", "12345", str(count), kind).stdout.split()
    states = generator(12345)
    values = []
    for _ in range(count):
        if kind == "int":
            values.append(next(states) >> 16)
        elif kind.startswith("mean"):
            n = max(1, int(kind[5:]))
            values.append(sum((next(states) >> 16) / 65536.0 for _ in range(n)) / n)
        elif kind.startswith("range"):
            values.append(-2 + 8 * ((next(states) >> 16) / 65536.0))
        else:
            values.append((next(states) >> 16) / 65536.0)
    got = [float(v) for v in lines[:-1]]
    if len(got) != count or any(abs(a - b) > 1e-6 for a, b in zip(got, values)):
        problems.append(f"random {kind}: {got[:4]}... expected {values[:4]}...")
    # The state after the last step taken.
    s = 12345
    steps = count * (max(1, int(kind[5:])) if kind.startswith("mean") else 1)
    for _ in range(steps):
        s = (s * 214013 + 2531011) & 0xFFFFFFFF
    if lines[-1] != f"state={s}":
        problems.append(f"random {kind}: {lines[-1]}, expected state={s}")

base = fields("show")["hash"]
if fields("show", "--set", "lazy.laziness=40", "--set", "name=Other")["hash"] != base:
    problems.append("the hash changes with laziness or name")
# Everything but the smoothing block, the name and the pixel mode (which the overlay reads at
# every draw) is hashed.
for key in [k for k in fields("show") if k not in ("hash", "name", "tip", "stencil.texture", "pixelMode")
            and not k.startswith("lazy.")]:
    current = fields("show")[key]
    if "," in current:
        new = ",".join(str(float(v) + 1) for v in current.split(","))
    else:
        new = str(int(current) + 1) if current.lstrip("-").isdigit() and key not in ("stencil.enabled", "stencil.repeat",
                                                                                        "stencil.invert") else \
            str(1 - int(current)) if key.startswith("stencil.") and current in ("0", "1") else str(float(current) + 0.25)
    if fields("show", "--set", f"{key}={new}")["hash"] == base:
        problems.append(f"the hash does not see {key} ({current} -> {new})")

# ---- 2. Blocks: round trip, layout, old blocks ------------------------------------------------
edits = ["name=Chalk", "shape=2", "directional=1", "texFrames=4", "size.value=61", "warp.jitter=0.25",
         "angle.pressureSource=2", "projection.mode=4", "projection.maxAngle=45", "lazy.laziness=12",
         "symmetry.enabled=1", "symmetry.mode=1", "symmetry.count=6", "symmetry.radialAxis=3",
         "symmetry.radialPlane.t=3,0,1", "symmetry.mirrorPlane.r=0,0,30", "symmetry.objectId=81985529216486895",
         "stencil.enabled=1", "stencil.scaleV=2", "stencil.rotation=15", "stencil.repeat=0", "stencil.brightness=3"]
sets = sum((["--set", e] for e in edits), [])
kv("write-chunks", path("b.blk"), *sets)
written = fields("show", *sets)
back = fields("show", "--chunks", path("b.blk"))
for key, value in written.items():
    if back.get(key) != value:
        problems.append(f"chunks round trip: {key}={back.get(key)}, written {value}")


def blocks(data):
    """[(name, [(tag, bytes)...])...] in stored order."""
    out, at = [], 0
    while at + 16 <= len(data):
        name, count, size = struct.unpack_from("<8sII", data, at)
        at += 16
        tags = []
        for i in range(count):
            tag, offset, length = struct.unpack_from("<8sII", data, at + 16 * i)
            start = at + 16 * count + offset
            tags.append((tag.rstrip(b"\0").decode(), data[start:start + length]))
        at += 16 * count + size
        out.append((name.rstrip(b"\0").decode(), tags))
    return out


with open(path("b.blk"), "rb") as f:
    stored = blocks(f.read())
if [b[0] for b in stored] != ["BRSH", "moresym"] + ["BRPM"] * 9:
    problems.append(f"blocks {[b[0] for b in stored]}")
brsh = stored[0][1]
order = ["name", "shape", "dir", "adaptFlo", "pixel", "haswarp", "hasTex", "texFrms", "projMode", "sizeMode", "falloff",
         "maxAngle", "distComp", "occl", "refnorm", "testnorm", "onemesh", "laziness", "symEnabl", "symType", "symCount",
         "twoSyms", "xform", "xformT", "xformR", "xformS", "xformP", "axisprst", "objectID", "hasStncl", "stenTU",
         "stenTV", "stenOX", "stenOY", "stenRot", "stenRep", "stenInv", "stenFade", "stenable", "stenBlur", "stenBrit",
         "stenCont"]
if [t for t, _ in brsh] != order:
    problems.append(f"BRSH fields {[t for t, _ in brsh]}")
values = dict(brsh)
if values["name"] != struct.pack("<I", 5) + b"Chalk" or struct.unpack("<i", values["laziness"])[0] != 12 or \
        struct.unpack("<Q", values["objectID"])[0] != 81985529216486895 or values["haswarp"] != b"\x01":
    problems.append("BRSH values do not read back with struct")
if [t for t, _ in stored[1][1]] != ["xform", "xformT", "xformR", "xformS", "xformP", "axisprst"] or \
        struct.unpack("<3f", dict(stored[1][1])["xformT"]) != (3.0, 0.0, 1.0):
    problems.append(f"moresym {stored[1][1]}")
size_block = dict(stored[2 + 2][1])
if [t for t, _ in stored[4][1]] != ["val", "jitter", "presh", "Jpresh", "min"] or \
        struct.unpack("<f", size_block["val"])[0] != 61.0:
    problems.append(f"the Size BRPM block {stored[4][1]}")


def block(name, tags):
    data, headers = b"", b""
    for tag, payload in tags:
        headers += struct.pack("<8sII", tag.encode(), len(data), len(payload))
        data += payload
    return struct.pack("<8sII", name.encode(), len(tags), len(data)) + headers + data


old = block("BRSH", [("name", struct.pack("<I", 3) + b"old"), ("symType", struct.pack("<i", 2)),
                     ("symCount", struct.pack("<i", 5))])
old += block("moresym", [("axisprst", struct.pack("<i", 2))])
old += b"".join(block("BRPM", [("val", struct.pack("<f", 0.1 * (i + 1)))]) for i in range(9))
got = fields("show", "--chunks", write("old.blk", old))
if got["name"] != "old" or got["symmetry.mode"] != "0" or got["symmetry.count"] != "5" or \
        got["symmetry.radialAxis"] != "1" or not close(got["squish.value"], 0.8) or got["warp.value"] != "0":
    problems.append(f"old blocks: {[(k, got[k]) for k in ('name', 'symmetry.mode', 'symmetry.count', 'symmetry.radialAxis', 'squish.value', 'warp.value')]}")
if fields("show", "--chunks", write("radial.blk", block("BRSH", [("symType", struct.pack("<i", 1))])))["symmetry.mode"] != "1":
    problems.append("a stored symType of 1 is not read")

# ---- 3. JSON presets ------------------------------------------------------------------------
kv("write-json", path("b.json"), *sets)
with open(path("b.json")) as f:
    preset = json.load(f)
if list(preset) != ["name", "directional", "adaptiveFlow", "texFrames", "size", "opacity", "hardness", "flow",
                    "positionJitter", "spacing", "angle", "squish", "warp", "projection"]:
    problems.append(f"JSON keys {list(preset)}")
if list(preset["size"]) != ["value", "jitter", "pressureMode", "jitterPressureMode", "customMin"] or \
        list(preset["projection"]) != ["projectionMode", "sizeMode", "falloffAmount", "maxAngle",
                                       "distortionCompensation", "occlusion", "normalMode", "singleMesh"]:
    problems.append(f"JSON objects {list(preset['size'])} {list(preset['projection'])}")
if preset["size"]["value"] != 61 or preset["angle"]["pressureMode"] != 2 or preset["projection"]["projectionMode"] != 4:
    problems.append(f"JSON values {preset['size']} {preset['angle']} {preset['projection']}")
kv("write-json", path("p.json"), "--tip", "0", *sets)
with open(path("p.json")) as f:
    if list(json.load(f)) != ["name", "projection"]:
        problems.append("--tip 0 writes more than name and projection")
if kv("write-json", path("none.json"), "--tip", "0", "--projection", "0").stdout.strip() != "empty" or \
        os.path.exists(path("none.json")):
    problems.append("with both sections off something was written")
cases = [  # preset read into a default brush, expected fields
    ({"size": {"value": 9}}, {"projection.mode": "1", "warp.jitter": "0", "texFrames": "1", "size.value": "9"}),
    ({"projection": {}}, {"projection.mode": "0", "projection.sizeSpace": "0", "projection.testNormal": "0"}),
    ({"size": {"pressureMode": "2"}}, {"size.pressureSource": "0"}),
    ({"name": 5, "directional": 1, "texFrames": "4"}, {"name": "", "directional": "0", "texFrames": "1"}),
]
for preset_case, expected in cases:
    got = fields("show", "--json", write("case.json", json.dumps(preset_case)))
    for key, value in expected.items():
        if got[key] != value:
            problems.append(f"fromJSON {preset_case}: {key}={got[key]}, expected {value}")

# Delta replay: values by difference, sources where they changed, the clamps of validate.
kv("write-json", path("from.json"))
kv("write-json", path("to.json"), "--set", "size.value=30.5", "--set", "opacity.pressureSource=1", "--set",
   "projection.maxAngle=100", "--set", "shape=2", "--set", "hardness.value=0.9")
got = fields("delta", path("from.json"), path("to.json"), "--set", "size.value=40", "--set", "hardness.value=0.8")
expected = {"size.value": "45.5", "opacity.pressureSource": "1", "projection.maxAngle": "100", "shape": "0",
            "hardness.value": "1"}
for key, value in expected.items():
    if not close(got[key], value):
        problems.append(f"delta: {key}={got[key]}, expected {value}")

# A tip texture travels as a reference: material text in the blocks, an object in the preset.
kv("write-chunks", path("tip.blk"), "--set", "tip=data/texture/white.tga", "--set", "texContrast=2")
kv("write-json", path("tip.json"), "--set", "tip=data/texture/white.tga", "--set", "texContrast=2")
with open(path("tip.blk"), "rb") as f:
    tex = dict(blocks(f.read())[0][1])
with open(path("tip.json")) as f:
    tip_preset = json.load(f)
if not tex.get("tex", b"")[4:].startswith(b"@Tex") or "texCtrst" not in tex or \
        list(tip_preset)[3:5] != ["texture", "texContrast"] or "relfile" not in tip_preset["texture"]:
    problems.append(f"tip texture references: {tex.get('tex')} {list(tip_preset)}")
for source in (["--chunks", path("tip.blk")], ["--json", path("tip.json")]):
    got = fields("show", *source)
    if not got["tip"].endswith("white.tga") or got["texContrast"] != "2":
        problems.append(f"tip texture through {source[0]}: {got['tip']} {got['texContrast']}")

# ---- 4. Smoothing -----------------------------------------------------------------------------
def smooth(lines):
    out = kv("smooth", write("events.txt", "\n".join(lines) + "\n")).stdout.splitlines()
    emits = [tuple(float(v) for v in l.split()[1:]) for l in out if l.startswith("emit ")]
    return emits, out[-1]


emits, last = smooth(["settings 1 0 0 10", "begin 0 0", "move 25 0"])
if emits != [(10, 0, 0), (20, 0, 0), (25, 0, 1)]:
    problems.append(f"straight emission {emits}")
emits, last = smooth(["settings 1 30 100 10", "begin 0 0", "move 20 0", "move 40 0"])
if emits or last != "emitted=0 lazy=10,0 active=1":
    problems.append(f"the rope of 30: {emits} {last}")
pause = ["settings 1 0 100 10", "begin 0 0", "move 25 0", "move 50 10", "move 75 30"]
before, _ = smooth(pause)
once, _ = smooth(pause + ["tick 0.02"] * 30)
twice, _ = smooth(pause + ["tick 0.02"] * 60)
if not (len(once) > len(before) and len(twice) == len(once)):
    problems.append(f"catch-up per pause: {len(before)}, {len(once)}, {len(twice)}")
emits, last = smooth(["settings 1 0 0 10", "begin 0 0 2", "move 25 0"])
if emits or not last.endswith("active=0"):
    problems.append(f"a kind 2 begin started a stroke: {emits} {last}")


def catmull_rom(p, t):
    """Centripetal Catmull-Rom through p[0..3] at fraction t of the p1-p2 span."""
    knots = [0.0]
    for a, b in zip(p, p[1:]):
        knots.append(knots[-1] + math.dist(a, b) ** 0.5)
    u = knots[1] + (knots[2] - knots[1]) * t

    def lerp(a, ta, b, tb):
        return tuple(((tb - u) * x + (u - ta) * y) / (tb - ta) for x, y in zip(a, b))
    a1, a2, a3 = (lerp(p[i], knots[i], p[i + 1], knots[i + 1]) for i in range(3))
    b1, b2 = lerp(a1, knots[0], a2, knots[2]), lerp(a2, knots[1], a3, knots[3])
    return lerp(b1, knots[1], b2, knots[2])


path_points = [(0, 0), (40, 0), (80, 40), (80, 100), (20, 140)]
emits, _ = smooth(["settings 1 0 100 10", "begin 0 0"] + [f"move {x} {y}" for x, y in path_points[1:]])
controls = path_points[1:]  # the last segment: (80, 40) to (80, 100)
u = 10 / (10 * math.dist(controls[1], controls[2]))
segment = []
for e in reversed(emits[:-1]):
    if e[2] == 1:
        break
    segment.append(e)
worst = 0.0
for e in segment:
    best = min(math.dist(e[:2], catmull_rom(controls, k * u)) for k in range(1, int(1 / u) + 1))
    worst = max(worst, best)
if not segment or worst > 1e-3:
    problems.append(f"curve points off the centripetal Catmull-Rom by {worst} px ({len(segment)} points)")

# ---- 5. Triangulation -------------------------------------------------------------------------
def triangulate(points):
    out = kv("triangulate", write("points.txt", "\n".join(f"{x!r} {y!r}" for x, y in points) + "\n")).stdout.split("\n")
    tris = [tuple(float(v) for v in l.split()[1:]) for l in out if l.startswith("tri ")]
    return [((t[0], t[1]), (t[2], t[3]), (t[4], t[5])) for t in tris], out[-2]


for points, count in [([(0, 0), (0, 10), (10, 10), (10, 0)], 2), ([(0, 0), (10, 0), (10, 10), (0, 10)], 2),
                      ([(0, 0), (5, 0), (10, 0), (10, 10), (0, 10)], 2), ([(0, 0), (0, 10), (10, 0)], 1),
                      ([(0, 0), (10, 0), (0, 0)], 0), ([(0, 0), (0, 0), (10, 0), (10, 10)], 1)]:
    tris, last = triangulate(points)
    if last != f"triangles={count}":
        problems.append(f"triangulate {points}: {last}, expected {count}")

rng = random.Random(152)
tested = 0
while tested < 300:
    n = rng.randint(3, 24)
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    points = [(round(math.cos(a) * r, 3), round(math.sin(a) * r, 3))
              for a, r in zip(angles, (rng.uniform(10, 100) for _ in range(n)))]
    if rng.random() < 0.5:
        points.reverse()
    polygon = Polygon(points)
    if not polygon.is_valid or polygon.area < 1:
        continue
    # The cleaning drops near-straight corners, which would change the area: keep clean outlines.
    clean = True
    for i in range(n):
        a, b, c = points[i - 1], points[i], points[(i + 1) % n]
        ab, bc = (b[0] - a[0], b[1] - a[1]), (c[0] - b[0], c[1] - b[1])
        la, lb = math.hypot(*ab), math.hypot(*bc)
        if la < 0.01 or lb < 0.01 or not -0.999 < (ab[0] * bc[0] + ab[1] * bc[1]) / (la * lb) < 0.99:
            clean = False
    if not clean:
        continue
    tested += 1
    tris, _ = triangulate(points)
    pieces = [Polygon(t) for t in tris]
    total = sum(p.area for p in pieces)
    union = unary_union(pieces) if pieces else Polygon()
    if abs(total - polygon.area) > 1e-6 * polygon.area * 10 or abs(union.area - total) > 1e-6 * polygon.area * 10 \
            or union.symmetric_difference(polygon).area > 1e-4 * polygon.area:
        problems.append(f"polygon {points}: triangles {total}, union {union.area}, polygon {polygon.area}")
        break
for _ in range(50):
    crossing = [(rng.uniform(0, 100), rng.uniform(0, 100)) for _ in range(rng.randint(4, 30))]
    triangulate(crossing)  # must end, with exit 0

# ---- 6. Symmetry and stencil ------------------------------------------------------------------
def symmetry(*args):
    out = kv("symmetry", *args).stdout.splitlines()
    copies = {int(l.split()[1]): [float(v) for v in l.split()[2].split(",")] for l in out if l.startswith("copy ")}
    return {l.split("=")[0]: l.split("=")[1] for l in out if "=" in l}, copies


def apply(m, p):
    return tuple(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(3))


info, copies = symmetry("--set", "symmetry.enabled=1")
if info["copies"] != "2" or any(abs(a - b) > 1e-5 for a, b in zip(apply(copies[1], (1, 2, 3)), (-1, 2, 3))):
    problems.append(f"mirror X: {info} {copies}")
info, copies = symmetry("--set", "symmetry.enabled=1", "--set", "symmetry.mode=1", "--set", "symmetry.count=4")
if info["copies"] != "4" or any(abs(a - b) > 1e-5 for a, b in zip(apply(copies[2], (1, 5, 2)), (-1, 5, -2))):
    problems.append(f"radial 4 about Y: {info} {copies.get(2)}")
info, copies = symmetry("--set", "symmetry.enabled=1", "--set", "symmetry.mode=1", "--set", "symmetry.count=1")
if info["copies"] != "1":
    problems.append(f"radial 1: {info}")
world = "0,0,-1,0, 0,1,0,0, 1,0,0,0, 5,0,0,1".replace(" ", "")  # turned 90 degrees about Y, moved to x = 5
custom = ["--set", "symmetry.enabled=1", "--set", "symmetry.mirrorAxis=3", "--set", "symmetry.attachment=2",
          "--set", "symmetry.objectId=7", "--set", "symmetry.mirrorPlane.t=1,0,0", "--object", "7=" + world]
info, copies = symmetry(*custom)
axis = [float(v) for v in info["axis"].split(",")]
pivot = [float(v) for v in info["pivot"].split(",")]
if any(abs(a - b) > 1e-5 for a, b in zip(axis, (0, 0, -1))) or any(abs(a - b) > 1e-5 for a, b in zip(pivot, (5, 0, -1, 1))):
    problems.append(f"custom mirror on object 7: axis {axis} pivot {pivot}")
info, _ = symmetry(*custom[:2], "--set", "symmetry.attachment=2", "--set", "symmetry.objectId=7", "--object", "7=" + world)
if info["pivot"] != "0,0,0,0" or info["axis"] != "1,0,0":
    problems.append(f"a preset axis with an attachment: {info}")


def stencil(*sets):
    line = kv("stencil", "--view-aspect", "1", *sum((["--set", s] for s in sets), [])).stdout.strip()
    return dict(part.split("=") for part in line.split()[1:])


on = ["stencil.enabled=1", "stencil.repeat=0"]
got = stencil(*on, "stencil.blur=0.5", "stencil.texture=256x512")
if got["padding"] != "36" or got["wrap"] != "0" or got["aspect"] != "0.5" or got["scale"] != "1.39130437,1.16363633":
    problems.append(f"stencil 256x512 blur 0.5: {got}")
got = stencil(*on, "stencil.blur=0.5", "stencil.repeat=1", "stencil.texture=256x512")
if got["padding"] != "0" or got["wrap"] != "1":
    problems.append(f"repeating stencil: {got}")
got = stencil(*on, "stencil.blur=1", "stencil.texture=8x8")
if got["padding"] != "3" or got["scale"] != "4,4":
    problems.append(f"stencil 8x8 blur 1: padding is bounded to 3 texels: {got}")
got = stencil("stencil.blur=0.5", "stencil.texture=64x512")
if got["padding"] != "0" or got["scale"] != "1,1" or got["wrap"] != "1":
    problems.append(f"disabled stencil: {got}")
if stencil()["matrix"] != "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1":
    problems.append(f"the default stencil matrix is not the identity: {stencil()['matrix']}")

# ---- 8. Hostile input -------------------------------------------------------------------------
good = open(path("b.blk"), "rb").read()
for cut in range(0, len(good), 37):
    done = kv("show", "--chunks", write("cut.blk", good[:cut]))
huge = block("BRSH", [("name", struct.pack("<I", 2 ** 31) + b"abcd"), ("hasTex", b"\x01"),
                      ("tex", struct.pack("<I", 2 ** 31 + 5))])
got = fields("show", "--chunks", write("huge.blk", huge))
if got["name"] != "" or got["tip"] != "none":
    problems.append(f"a name length of 2^31: {got['name']!r} {got['tip']}")
for text in ["[1, 2]", "42", "\"Brush\"", "{\"size\": ", ""]:
    done = kv("show", "--json", write("bad.json", text), ok=False)
    if done.returncode != 1 or "kvtool:" not in done.stderr:
        problems.append(f"JSON {text!r}: exit {done.returncode}, {done.stderr.strip()}")
for bad in [["--set", "nosuch=1"], ["--set", "size.value=x"], ["--chunks", path("missing.blk")]]:
    done = kv("show", *bad, ok=False)
    if done.returncode != 1:
        problems.append(f"{bad}: exit {done.returncode}")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("ok")
