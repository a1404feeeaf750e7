#!/usr/bin/python3
"""kvtool scene files and undo histories, checked by an independent reader of the block framing.

Scene streams are parsed here from the bytes (16-byte block headers, 16-byte field headers,
the data area) without the program's reader. Checked: the layout of a new scene, byte-exact
resaves, hand-written and damaged files, unit changes, and the undo histories (every undo and
redo gives back the exact snapshot bytes of its step, step sizes equal the blocks a step does
not share with the one before, trimming, detached branches, camera and view-state histories).

usage: kvtool_scenefile_check.py KVTOOL
"""
import atexit
import shutil
import concurrent.futures
import math
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvscenefile")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def kv(*args, expect=0, timeout=120):
    result = kvtoolserver.run([KVTOOL, "scene", *args], capture_output=True, text=True, timeout=timeout)
    if expect is not None and result.returncode != expect:
        raise SystemExit("kvtool scene %s exited %d:\n%s" % (" ".join(args), result.returncode, result.stderr[-3000:]))
    return result


def session(lines, *options, expect=0):
    path = os.path.join(TMP, "script%d.txt" % random.randrange(1 << 30))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return kv("run", path, *options, expect=expect)


def path(name):
    return os.path.join(TMP, name)


# ---------------------------------------------------------------- framing
def parse(data):
    """The blocks of a stream: (name, {field: bytes}, [field names in order], raw bytes)."""
    blocks, at = [], 0
    while at < len(data):
        if at + 16 > len(data):
            raise ValueError("stray bytes at %d" % at)
        name, count, size = struct.unpack_from("<8sII", data, at)
        end = at + 16 + 16 * count + size
        if end > len(data):
            raise ValueError("block at %d runs past the end" % at)
        base = at + 16 + 16 * count
        fields, order = {}, []
        for i in range(count):
            fname, off, fsize = struct.unpack_from("<8sII", data, at + 16 + 16 * i)
            if off + fsize > size:
                raise ValueError("field outside its block at %d" % at)
            key = fname.rstrip(b"\0").decode()
            fields[key] = data[base + off: base + off + fsize]
            order.append(key)
        blocks.append((name.rstrip(b"\0").decode(), fields, order, data[at:end]))
        at = end
    return blocks


def same_but_grain_seed(a, b):
    """Two streams alike but for the cameras' film-grain seeds (a new camera's post effect draws
    its seed from the clock)."""
    def normal(data):
        out = []
        for name, fields, order, raw in parse(data):
            if name == "CamSO" and "pfx" in fields:
                text = re.sub(rb"filmGrainSeed \d+", b"filmGrainSeed 0", fields["pfx"][4:])
                out.append((name, order, {**fields, "pfx": text}))
            else:
                out.append((name, order, raw))
        return out
    return normal(a) == normal(b)


def block(name, fields=()):
    """Serializer framing of one block; fields are (name, bytes) pairs."""
    headers, body = b"", b""
    for fname, value in fields:
        headers += struct.pack("<8sII", fname.encode(), len(body), len(value))
        body += value
    return struct.pack("<8sII", name.encode(), len(fields), len(body)) + headers + body


def u32(v):
    return struct.pack("<I", v)


def text(s):
    return struct.pack("<I", len(s)) + s.encode()


def u32_of(b):
    return struct.unpack("<I", b)[0]


def string_of(b):
    n = struct.unpack_from("<I", b)[0]
    return b[4:4 + n].decode()


PROPERTY_BLOCKS = {"PropGrp", "AnimProp", "APData", "KFData", "kfval", "APSubGrp", "MatAnim"}
OWN_BLOCKS = {"DOCO": ["DocSO"] + ["ExForm"] * 7, "RNDO": ["RenSO"], "CAMO": ["CamSO"], "SKYO": ["SkySO"],
              "GRPO": [], "TTBL": ["TurnSO"], "FOGO": ["FogSO"]}
DOC_FIELDS = ["uimport", "uscene", "uscale", "ufileunt", "exTitle", "exAuthor", "exLink", "exTexQ", "exHiNrm",
              "exHiThmb", "exHTML", "exBare", "exStart", "exPreset", "exWidth", "exHeight", "exAnimSh", "exPlyAnm",
              "exPlyCtl", "gltfQual", "gltfMet", "usdRefs", "usdTexCp"]
FORM_FIELDS = ["exFormat", "exPath", "exResPth", "exNrm", "exTan", "exUvs", "exVrt", "exAni", "exMat", "exMod",
               "exCam", "exLig", "exSky", "exOth", "exTri", "exSub", "exDis", "exAst", "exWld"]
FORMATS = [("USD", ".usdc"), ("GLTF", ".glb"), ("Viewer", ".qview"), ("FBX", ".fbx"), ("OBJ", ".obj"),
           ("Collada", ".dae"), ("Scene Bundle", ".qxscene")]


def check_object(blocks, i, where):
    """Checks one object and its subtree from blocks[i]; returns the index after it."""
    name, fields, _, _ = blocks[i]
    check(name == "SObjHdr", "%s: expected SObjHdr, found %s" % (where, name))
    code = struct.pack(">I", u32_of(fields["typeID"])).decode()
    i += 1
    check(blocks[i][0] == "SObject", "%s %s: SObject first" % (where, code))
    i += 1
    check(blocks[i][0] == "AnimCtl", "%s %s: AnimCtl after SObject" % (where, code))
    i += 1
    while blocks[i][0] in PROPERTY_BLOCKS:
        i += 1
    own = [b[0] for b in blocks[i:i + len(OWN_BLOCKS[code])]]
    check(own == OWN_BLOCKS[code], "%s %s: own blocks %s" % (where, code, own))
    if code == "DOCO":
        check(blocks[i][2] == DOC_FIELDS, "DocSO fields in order: %s" % blocks[i][2])
        for k in range(7):
            check(blocks[i + 1 + k][2] == FORM_FIELDS, "ExForm %d fields" % k)
            check(string_of(blocks[i + 1 + k][1]["exFormat"]) == FORMATS[k][0], "ExForm %d format name" % k)
    i += len(own)
    check(blocks[i][0] == "SChilds", "%s %s: SChilds after its own blocks (found %s)" % (where, code, blocks[i][0]))
    count = u32_of(blocks[i][1]["count"])
    i += 1
    for c in range(count):
        i = check_object(blocks, i, "%s/%s[%d]" % (where, code, c))
    return i


def check_layout(data, output_dir):
    blocks = parse(data)
    names = [b[0] for b in blocks]
    check(names[0] == "SHeader" and blocks[0][2] == ["appVers", "IDCount", "TimeData", "IDClean"],
          "SHeader fields: %s" % blocks[0][2])
    check(names[1] == "TimeData" and len(blocks[1][3]) == 16 + 9 * 16 + 33, "TimeData holds 33 bytes")
    check(names[2] == "SMatList", "SMatList third")
    count = u32_of(blocks[2][1]["matCount"])
    check(count >= 1 and names[3:3 + count] == ["SMat"] * count, "one SMat per material")
    materials = [string_of(blocks[3 + k][1]["name"]) for k in range(count)]
    check("Default" in materials, "the default material is stored")
    i = 3 + count
    check(names[i] == "SMatAnms", "SMatAnms after the materials")
    i += 1
    for k in range(count):
        check(names[i] == "SMatAnm" and string_of(blocks[i][1]["name"]) == materials[k], "SMatAnm %d" % k)
        i += 1
        check(names[i] == "MatAnim", "material animator data follows SMatAnm")
        while names[i] in PROPERTY_BLOCKS:
            i += 1
    check(names[i] == "SObjList" and not blocks[i][1], "SObjList without fields")
    end = check_object(blocks, i + 1, "root")
    check(end == len(blocks), "no blocks after the object tree")
    forms = [b for b in blocks if b[0] == "ExForm"]
    paths = [string_of(b[1]["exPath"]) for b in forms]
    check(paths == [output_dir + "/qxexport" + ext for _, ext in FORMATS], "default export paths: %s" % paths)


# ---------------------------------------------------------------- 1. layout of a new scene
out_dir = path("exports")
os.makedirs(out_dir)
new_file = path("new.qxscene")
kv("new", new_file, "--pref", "outputDirectory=" + out_dir, "--validate")
new_bytes = open(new_file, "rb").read()
check_layout(new_bytes, out_dir)
kv("new", path("new2.qxscene"), "--pref", "outputDirectory=" + out_dir + "/")
check(same_but_grain_seed(open(path("new2.qxscene"), "rb").read(), new_bytes),
      "a folder written with a trailing '/' gives the same paths")

# ---------------------------------------------------------------- 2. byte-exact resaves
kv("resave", new_file, path("new.re.qxscene"))
check(open(path("new.re.qxscene"), "rb").read() == new_bytes, "the default scene resaves byte for byte")

rich_script = [
    "add GRPO Group",
    "add TTBL Spin Scene/Group",
    "set Scene/Group/Spin spinRate 45",
    "key Scene/Group/Spin \"Spin Rate\" 10 90",
    "add FOGO Haze",
    "set Scene/Haze dist 250",
    "set Scene/Haze color 0.5 0.25 0.125",
    "add FOGO Mist Scene/Group",
    "call setRowVisible Scene/Group/Mist 0",
    "add GRPO Locked",
    "call setRowLocked Scene/Locked 1",
    "call setRowCollapsed Scene/Group 1",
    "call renameRow Scene/Group/Spin Turner",
    "units scene 2",
    "units import 4",
    "set Scene uscale 2",
    "set Scene exTitle \"My Title\"",
    "set Scene exPath 4 /tmp/out/model.obj",
    "timeline fps 24",
    "timeline frames 96",
    "timeline sldrmax 95",
    "save " + path("rich.qxscene"),
]
session(rich_script, "--validate")
rich = open(path("rich.qxscene"), "rb").read()
for mode in ("0", "1"):
    a = path("rich.%s.a" % mode)
    b = path("rich.%s.b" % mode)
    kv("resave", path("rich.qxscene"), a, "--mode", mode)
    kv("resave", a, b, "--mode", mode)
    check(open(a, "rb").read() == open(b, "rb").read(), "mode %s: a resaved scene resaves byte for byte" % mode)
check(open(path("rich.0.a"), "rb").read() == rich, "the rich scene resaves byte for byte")
rich_blocks = parse(rich)
tree = kv("tree", path("rich.qxscene")).stdout.splitlines()
check(any(line.endswith(" Turner") for line in tree), "renamed object kept")
check(tree[-1] == "objects=9", "rich scene object count: %s" % tree[-1])

# ---------------------------------------------------------------- 3. hand-written files
def obj(code, name, uid, children=(), own=b"", flags=0):
    data = block("SObjHdr", [("typeID", u32(int.from_bytes(code.encode(), "big")))])
    data += block("SObject", [("name", text(name)), ("flags", u32(flags)), ("uid", struct.pack("<Q", uid))])
    data += own + block("SChilds", [("count", u32(len(children)))])
    for child in children:
        data += child
    return data


def header(counter=None, time_flag=b"\x01", clean=True):
    fields = [("appVers", struct.pack("<i", 4064))]
    if counter is not None:
        fields.append(("IDCount", struct.pack("<Q", counter)))
    fields.append(("TimeData", time_flag))
    if clean:
        fields.append(("IDClean", b"\x01"))
    return block("SHeader", fields) + block("TimeData", [("fps", struct.pack("<f", 25.0)), ("frames", u32(50))])


def write(name, data):
    p = path(name)
    with open(p, "wb") as f:
        f.write(data)
    return p


no_header = write("noheader.qxscene", block("SObjList") + obj("DOCO", "Scene", 1))
r = kv("tree", no_header, expect=1)
check("cannot find scene file header (invalid file?)" in r.stderr, "no SHeader: message on stderr")

dups = write("dups.qxscene", header(counter=None, time_flag=b"\x00", clean=False) + block("SObjList") +
             obj("DOCO", "Scene", 5, [obj("GRPO", "First", 7), obj("GRPO", "Second", 7), obj("GRPO", "Third", 7)]))
lines = kv("tree", dups).stdout.splitlines()
uids = {line.split(" ", 5)[5]: int(line.split()[2]) for line in lines[:-1]}
check(uids["First"] == 7 and uids["Second"] == 1000001 and uids["Third"] == 1000002,
      "without IDCount the counter is 1000000 and later duplicates are renumbered: %s" % uids)
kv("resave", dups, path("dups.re"))
re_blocks = parse(open(path("dups.re"), "rb").read())
time_block = [b for b in re_blocks if b[0] == "TimeData"][0]
check(struct.unpack("<f", time_block[1]["fps"])[0] == 25.0 and u32_of(time_block[1]["frames"]) == 50,
      "\"TimeData\" stored as 0 still reads the timeline")
check(struct.unpack("<Q", re_blocks[0][1]["IDCount"])[0] == 1000002, "the counter covers the new uids")

unknown = write("unknown.qxscene", header(counter=50) + block("SObjList") + obj(
    "DOCO", "Scene", 1, [obj("QQQO", "Mesh", 2, [obj("GRPO", "Inside", 3), obj("SMHO", "Sub", 4)], block("QqqSO")),
                         obj("GRPO", "After", 5), obj("FOGO", "Fog", 6)]))
lines = kv("tree", unknown).stdout.splitlines()
check([l.split(" ", 5)[5] for l in lines[:-1]] == ["Scene", "After", "Fog"],
      "an unknown kind is skipped with its subtree, later siblings load: %s" % lines)

doc_own = block("DocSO", [("usdRefs", b"\x01"), ("drawWire", b"\x01"), ("bgcolor", struct.pack("<4f", 1, 0, 0, 1))])
for k in range(6):
    doc_own += block("ExForm", [("exFormat", text(FORMATS[k][0])), ("exPath", text("/hand/%d" % k))])
six = write("six.qxscene", header(counter=10) + block("SObjList") +
            obj("DOCO", "Scene", 1, [obj("GRPO", "Next", 2)], doc_own))
lines = kv("tree", six).stdout.splitlines()
check([l.split(" ", 5)[5] for l in lines[:-1]] == ["Scene", "Render", "Next"],
      "six ExForm blocks and \"drawWire\": every object loads and a render object joins: %s" % lines)
kv("resave", six, path("six.a"), "--pref", "outputDirectory=" + out_dir)
kv("resave", path("six.a"), path("six.b"))
check(open(path("six.a"), "rb").read() == open(path("six.b"), "rb").read(), "a hand-written file reaches a fixed point")
forms = [string_of(b[1]["exPath"]) for b in parse(open(path("six.a"), "rb").read()) if b[0] == "ExForm"]
check(forms[:6] == ["/hand/%d" % k for k in range(6)] and forms[6] == out_dir + "/qxexport.qxscene",
      "six targets read, the seventh keeps its default: %s" % forms)

# ---------------------------------------------------------------- 4. damaged files
rng = random.Random(27)
seeds = [new_bytes, rich, open(dups, "rb").read(), open(unknown, "rb").read()]
damaged = []
for n in range(300):
    data = bytearray(rng.choice(seeds))
    kind = n % 4
    if kind == 0:
        data = data[:rng.randrange(len(data))]
    elif kind == 1:
        for _ in range(rng.randint(1, 8)):
            data[rng.randrange(len(data))] = rng.randrange(256)
    elif kind == 2:
        # A count or size word made huge.
        at = rng.randrange(0, len(data) - 4)
        data[at:at + 4] = struct.pack("<I", rng.choice([0xFFFFFFFF, 0x7FFFFFFF, 1 << 24]))
    else:
        start = rng.randrange(len(data))
        data = data[:start] + data[start + rng.randint(1, 64):]
    damaged.append(write("damaged%03d.qxscene" % n, bytes(data)))
deep = header(counter=5) + block("SObjList")
for level in range(1500):
    deep += block("SObjHdr", [("typeID", struct.pack("<I", 0x4752504F))]) + block("SChilds", [("count", u32(1))])
damaged.append(write("deep.qxscene", deep))
damaged.append(write("huge.qxscene", header(counter=5) + block("SMatList", [("matCount", u32(0xFFFFFFFF)),
               ("grpCount", u32(0xFFFFFFFF)), ("animMats", b"\x01")]) + block("SObjList") +
               obj("DOCO", "Scene", 1) [:-4] + u32(0xFFFFFFFF)))


def tree_exit(p):
    try:
        return kvtoolserver.run([KVTOOL, "scene", "tree", p], capture_output=True, timeout=60).returncode
    except subprocess.TimeoutExpired:
        return "hang"


with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    codes = list(pool.map(tree_exit, damaged))
bad = [(os.path.basename(p), c) for p, c in zip(damaged, codes) if c not in (0, 1)]
check(not bad, "damaged files exit 0 or 1: %s" % bad[:10])
check(codes[-2] == 1, "1500 nested levels are refused")

# Float settings stored as no finite number (NaN or an infinity: damage) keep the values they
# would replace: nothing non-finite is read back, and a turntable's child stays in place.
FINITE_TAGS = {
    "SObject": ["xformT", "xformR", "xformS", "xformP"], "TurnSO": ["rate"],
    "FogSO": ["color", "dist", "opac", "diff", "skyL", "lightL"], "BDropSO": ["alpha"],
    "ShadowSO": ["alpha", "fadeRad", "fadeFall", "rough", "spec", "fresn"],
    "SkySO": ["bright", "liteBite", "bgBlur", "bgBright", "bgColor", "rotY"], "DocSO": ["uscale", "gltfMet"],
    "LightSO": ["color", "tempK", "bright", "size", "len", "spota", "spotv", "spotvs", "lfstrh", "geltile"],
    "MeshSO": ["sdPNSmth"],
}
with open(path("tri.obj"), "w") as f:
    f.write("o Tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
session(["add TTBL Table", "add GRPO Child Scene/Table", "set Scene/Table translation 1 2 3",
         "set Scene/Table/Child translation 0 1 0", "add FOGO Fog", "add BDRO Drop", "add SCAO Catcher",
         "add LITO Lamp", "add SKYO Sky2", "mesh Tri " + path("tri.obj"), "save " + path("finite.qxscene")])
finite_seed = open(path("finite.qxscene"), "rb").read()


def patched(data, name, tags, value):
    """The stream with every float of the named fields of every block called name set to value."""
    data, at = bytearray(data), 0
    while at + 16 <= len(data):
        bname, count, size = struct.unpack_from("<8sII", data, at)
        base = at + 16 + 16 * count
        for i in range(count):
            fname, off, fsize = struct.unpack_from("<8sII", data, at + 16 + 16 * i)
            if bname.rstrip(b"\0").decode() == name and fname.rstrip(b"\0").decode() in tags:
                for k in range(0, fsize, 4):
                    data[base + off + k:base + off + k + 4] = struct.pack("<f", value)
        at = base + size
    return bytes(data)


def finite_row(row):
    name, value = row
    damaged_file = write("finite.%s.%s.qxscene" % (name, value), patched(finite_seed, name, FINITE_TAGS[name], value))
    resaved = damaged_file + ".re"
    kv("resave", damaged_file, resaved)
    bad = []
    for bname, fields, _, _ in parse(open(resaved, "rb").read()):
        for tag in FINITE_TAGS.get(bname, []) if bname == name else []:
            floats = struct.unpack("<%df" % (len(fields[tag]) // 4), fields[tag]) if tag in fields else ()
            if not all(math.isfinite(f) for f in floats):
                bad.append("%s.%s=%s" % (bname, tag, floats))
    world = [float(v) for v in session(["load " + damaged_file, "pose Scene/Table 2",
                                         "world Scene/Table/Child"]).stdout.split()[-16:]]
    if not all(math.isfinite(v) for v in world):
        bad.append("child world %s" % world)
    return sorted(set(bad))


with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    rows = [(name, value) for name in FINITE_TAGS for value in (float("nan"), float("inf"), float("-inf"))]
    for row, bad in zip(rows, pool.map(finite_row, rows)):
        check(not bad, "%s stored as %s is not read back: %s" % (row[0], row[1], bad))
# A stored scale the scale change would refuse (0, negative) keeps 1: the next change's factor
# was infinite (every object NaN) or mirrored the scene through the origin.
for value in (0.0, -2.0):
    damaged_file = write("scale%g.qxscene" % value, patched(finite_seed, "DocSO", ["uscale"], value))
    out = session(["load " + damaged_file, "get Scene uscale", "scale 2", "get Scene/Table translation"]).stdout.split("\n")
    check(out[1:3] == ["1", "2 4 6"], "a stored scale of %g is not taken: %s" % (value, out[1:3]))

# ---------------------------------------------------------------- 5. units
lines = session([
    "add GRPO G", "set Scene/G translation 200 -50 10", "key Scene/G \"Translation Y\" 5 -50",
    "add FOGO F", "set Scene/F dist 1000",
    "units scene 2", "get Scene/G translation", "get Scene/F dist", "get Scene uscene",
    "units import 2", "get Scene/G translation", "get Scene uimport",
    "scale 0", "get Scene uscale", "scale nan", "get Scene uscale", "scale 1e31", "get Scene uscale",
    "scale 2", "get Scene/G translation",
]).stdout.splitlines()
def close(line, expected):
    values = [float(v) for v in line.split()]
    return len(values) == len(expected) and all(abs(a - b) <= 1e-5 * max(1.0, abs(b)) for a, b in zip(values, expected))


check(close(lines[0], [2, -0.5, 0.1]), "centimetres to metres scales translations and keyed values: %s" % lines[0])
check(lines[1] == "10", "fog distance scaled by 0.01: %s" % lines[1])
check(close(lines[3], [200, -50, 10]), "import units use factor 100: %s" % lines[3])
check(lines[5:8] == ["1", "1", "1"], "scale 0, NaN and 1e31 fall back to 1: %s" % lines[5:8])
check(close(lines[8], [400, -100, 20]), "scale 2 doubles: %s" % lines[8])
snap = path("units.snap")
session(["add FOGO F", "key Scene/F Distance 5 700", "add GRPO G", "key Scene/G \"Translation X\" 5 300",
         "units scene 2", "save " + snap])
keys = {}
blocks = parse(open(snap, "rb").read())
for k, b in enumerate(blocks):
    if b[0] == "AnimProp" and string_of(b[1]["propname"]) in ("Distance", "Translation X"):
        value = blocks[k + 3]
        keys[string_of(b[1]["propname"])] = struct.unpack("<d", value[1]["value"])[0] if value[0] == "kfval" else None
check(abs((keys.get("Distance") or 0) - 7.0) < 1e-5, "fog distance keys are scaled: %s" % keys)
check(abs((keys.get("Translation X") or 0) - 3.0) < 1e-5, "translation keys are scaled: %s" % keys)

# ---------------------------------------------------------------- 6. undo
def snapshot_blocks(p):
    return [b[3] for b in parse(open(p, "rb").read())]


script = ["snapshot " + path("u0.snap")]
for n in range(1, 21):
    if n % 3 == 0:
        script.append("add GRPO Obj%d" % n)
    elif n % 3 == 1:
        script.append("set Scene exTitle T%d" % n)
    else:
        script.append("timeline fps %d" % (20 + n))
    script.append("push Edit%d" % n)
    script.append("snapshot " + path("u%d.snap" % n))
script.append("entries main")
for n in range(19, -1, -1):
    script += ["undo", "snapshot " + path("undo%d.snap" % n)]
for n in range(1, 21):
    script += ["redo", "snapshot " + path("redo%d.snap" % n)]
result = session(script, "--pref", "undoVerificationCheck=1")
check("History difference found" not in result.stderr and "New history found" not in result.stderr,
      "verification mode finds no difference")
out = result.stdout.splitlines()
entries = [l.split("\t") for l in out if l.count("\t") == 3]
check(entries[0][1] == "Initial State" and entries[1][1] == "Edit1", "step names: %s" % entries[:2])
for n in range(1, 21):
    prev = snapshot_blocks(path("u%d.snap" % (n - 1)))
    mine = snapshot_blocks(path("u%d.snap" % n))
    new_bytes_count = sum(len(b) for b in mine if b not in prev)
    check(int(entries[n][2]) == new_bytes_count, "step %d size %s, own count %d" % (n, entries[n][2], new_bytes_count))
for n in range(0, 20):
    check(open(path("undo%d.snap" % n), "rb").read() == open(path("u%d.snap" % n), "rb").read(),
          "undo to step %d restores its bytes" % n)
for n in range(1, 21):
    check(open(path("redo%d.snap" % n), "rb").read() == open(path("u%d.snap" % n), "rb").read(),
          "redo to step %d restores its bytes" % n)

script = []
for n in range(210):
    script += ["set Scene exTitle T%03d" % n, "push"]
script += ["entries main", "describe", "snapshot " + path("last.snap")]
out = session(script).stdout.splitlines()
status = [l for l in out if l.startswith("steps=")][0]
check(status == "steps=200 current=199 detached=0", "210 pushes keep 200 steps: %s" % status)
described = [l for l in out[out.index(status) + 1:out.index("end")] if l]
check(described[0].startswith("HISTORY STACK, newest on top (total "), "describe header: %s" % described[0])
check(described[1].startswith(" ->\t") and len(described) == 201, "the current step is marked, one line per step")
oldest = described[-1]
full = len(open(path("last.snap"), "rb").read())  # every step's snapshot has the same size here
shown = oldest.split(": ", 1)[1].split()
check(shown[1] == "KB" and abs(float(shown[0]) - full / 1024.0) < 0.006,
      "the oldest step is sized in full (%d bytes): %s" % (full, oldest))
newest = described[1].split(": ", 1)[1].split()
check(newest[1] == "B" and int(newest[0]) > 0, "an edit costs only its changed blocks: %s" % described[1])
unnamed = [l for l in out if l.count("\t") == 3][1]
check(unnamed.split("\t")[1] == "Unnamed Action", "steps without a name: %s" % unnamed)

out = session([
    "set Scene exTitle A", "push One", "set Scene exTitle B", "push Two", "undo",
    "set Scene exTitle C", "push Three", "entries main",
    "restore-branch", "entries main", "snapshot " + path("branch.snap"), "redo", "get Scene exTitle",
    "push Pending", "set Scene exTitle D", "push", "entries main",
]).stdout.splitlines()
status = [l for l in out if l.startswith("steps=")]
check(status[0] == "steps=3 current=2 detached=1", "an edit after undo detaches the redo steps: %s" % status[0])
check("restored=1 current=1" in out, "restore-branch: %s" % out)
check(status[1] == "steps=3 current=1 detached=0", "the redo steps are back: %s" % status[1])
check("B" in out, "redo after restoring reaches the old step")
names = [l.split("\t")[1] for l in out[out.index(status[1]) + 1:] if l.count("\t") == 3]
check(names[-1] == "Unnamed Action", "every commit ends the pending name, an unchanged one too: %s" % names)

# ---------------------------------------------------------------- 7. cameras and view state
out = session([
    "push",
    "set \"Scene/Main Camera\" translation 5 6 7", "push \"Move Camera\"",
    "snapshot " + path("cam.snap"),
    "entries camera",
    "camera-step -1", "get \"Scene/Main Camera\" translation",
    "camera-step 1", "get \"Scene/Main Camera\" translation",
    "set Scene exTitle Z", "push Title", "undo", "get \"Scene/Main Camera\" translation",
    "add GRPO Folder", "add GRPO Leaf Scene/Folder", "push Add",
    "call setRowCollapsed Scene/Folder 1", "push", "snapshot " + path("collapsed.snap"),
    "set Scene exTitle Y", "push Title2", "undo", "get Scene/Folder flags",
]).stdout.splitlines()
check(out[0] == "pushed=0 camera=0 view=0", "an unchanged commit records nothing: %s" % out[0])
check(out[1] == "pushed=0 camera=1 view=0", "a moved camera records a camera step only: %s" % out[1])
camera_rows = [l.split("\t") for l in out if l.count("\t") == 3]
check(camera_rows[-1][1] == "Move Camera" and camera_rows[-1][3] == "0", "the camera step: %s" % camera_rows)
check("stepped=1" in out and "0 0 1" in out, "camera-step -1 restores the camera: %s" % out)
moved = [l for l in out if l == "5 6 7"]
check(len(moved) == 2, "camera-step 1 and a main undo leave the moved camera: %s" % out)
cam_blocks = parse(open(path("cam.snap"), "rb").read())
for k, b in enumerate(cam_blocks):
    if b[0] == "SObject":
        check("xform" not in b[1] or string_of(b[1]["name"]) != "Main Camera", "no camera transform in snapshots")
        check(u32_of(b[1]["flags"]) & 1 == 0, "collapse bit 0 in snapshots")
for b in parse(open(path("collapsed.snap"), "rb").read()):
    if b[0] == "SObject":
        check(u32_of(b[1]["flags"]) & 1 == 0, "collapse bit 0 in snapshots")
check(int(out[-1], 16) & 1 == 1, "a collapsed row survives main undo: %s" % out[-1])

if FAILURES:
    print("%d failures" % len(FAILURES))
    sys.exit(1)
print("all scene file checks passed")
