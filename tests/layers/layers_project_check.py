"""kvtool's texture projects end to end: a project object as the menu makes it, the channel
vocabulary and storage codes, the channel list read from --channels, scene files saved, loaded
and saved again, undo snapshots, stored fields patched in place (legacy and hostile values),
input maps from PNG files, the input-map processor, the memory report and a bake pushing its
occlusion map into a linked project."""
import os
import re
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import storedblocks as sb  # noqa: E402
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_lproject_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)

CHANNELS = [  # id: name, colour, default, code, display position
    ("Mask", 0, "1,1,1,1", 7, 23), ("Normal", 0, "0.5,0.5,1,1", 1, 6), ("Albedo", 1, "1,1,1,1", 0, 0),
    ("Specular", 1, "0.0399999991,0.0399999991,0.0399999991,1", 0, 4), ("Gloss", 0, "0.699999988,0.699999988,0.699999988,1", 5, 3),
    ("Roughness", 0, "0.300000012,0.300000012,0.300000012,1", 5, 2), ("Metalness", 0, "0,0,0,1", 5, 5),
    ("Ambient Occlusion", 0, "1,1,1,1", 5, 8), ("Cavity", 0, "1,1,1,1", 5, 10), ("Transparency", 0, "1,1,1,1", 5, 11),
    ("Displacement", 0, "0.5,0.5,0.5,1", 5, 9), ("Albedo (Metal)", 1, "1,1,1,1", 0, 1), ("Bump", 0, "0.5,0.5,0.5,1", 7, 7),
    ("Emissive", 1, "0,0,0,1", 0, 12), ("Scatter", 1, "0,0,0,1", 0, 13), ("Transmission Mask", 0, "1,1,1,1", 5, 14),
    ("Anisotropic Dir.", 0, "0.5,1,0.5,1", 1, 15), ("Fuzz", 1, "0,0,0,1", 0, 16), ("Sheen", 1, "0,0,0,1", 0, 17),
    ("Sheen Roughness", 0, "0.5,0.5,0.5,1", 5, 18), ("Custom", 1, "1,1,1,1", 0, 22), ("Refraction Depth", 0, "1,1,1,1", 1, 19),
    ("Glint", 0, "1,1,1,1", 5, 20), ("Glint Roughness", 0, "0.5,0.5,0.5,1", 5, 21),
]
FORMATS = [(3, 8, 1), (3, 8, 0), (3, 16, 1), (3, 16, 0), (1, 16, 1), (1, 8, 0), (1, 16, 1), (1, 16, 0)]


def kv(*args, expect=0, timeout=120):
    done = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=timeout, env=ENV)
    check(done.returncode == expect, f"{' '.join(args)}: exit {done.returncode}, want {expect}: {done.stderr[-600:]}")
    return done


def fields(line):
    """KEY=VALUE words after the first; a quoted value may hold blanks."""
    return {m.group(1): m.group(2) if m.group(2) is not None else m.group(3)
            for m in re.finditer(r'(\w+)=(?:"([^"]*)"|(\S*))', line)}


def scene(name, lines, expect=0):
    return kv("scene", "run", run.write(name + ".txt", "\n".join(lines) + "\n"), expect=expect)


def project(path, *flags, expect=0):
    done = kv("layers", "project", path, *flags, expect=expect)
    lines = done.stdout.splitlines()
    head = [fields(l) for l in lines if l.startswith("project ")]
    return (head[0] if head else {}), [fields(l) for l in lines if l.startswith("channel ")], \
        [fields(l) for l in lines if l.startswith("input ")], [fields(l) for l in lines if l.startswith("memory ")], done


def png(path, value):
    rows = b"".join(b"\0" + bytes([value] * 16) for _ in range(16))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return path


# 1. The vocabulary, the storage codes and a new project object.
for i, (name, color, default, code, position) in enumerate(CHANNELS):
    got = fields(kv("layers", "channel", str(i)).stdout.strip())
    check(got == {"id": str(i), "name": name, "color": str(color), "default": default, "code": str(code),
                  "position": str(position)}, f"channel {i}: {got}")
for code, (components, bits, srgb) in enumerate(FORMATS):
    got = fields(kv("layers", "format", str(code)).stdout.strip())
    check((got["components"], got["bits"], got["srgb"], got["linear"]) ==
          (str(components), str(bits), str(srgb), str(code & 1)), f"format {code}: {got}")
for bad in (["channel", "24"], ["format", "8"], ["format", "x"]):
    kv("layers", *bad, expect=1)
NEW = os.path.join(run.tmp, "new.qxscene")
scene("new", ["add PNTO P", "save " + NEW])
head, channels, _, _, _ = project(NEW, "--channels")
check((head.get("mask"), head.get("active"), head.get("buffers")) == ("0x0010e6", "2", "6"), f"new project: {head}")
check([c["id"] for c in channels] == ["2", "5", "6", "1", "12", "7"], f"display order: {channels}")

# 2. The channel list.
CASES = [
    ("albedo off", ["project P channel disable Metalness", "project P channel disable Bump",
                    "project P channel disable 7", "project P channel disable Albedo"], "0x000022", "5", None),
    ("all off", ["project P channel disable %d" % c for c in (2, 5, 6, 1, 12, 7)], "0x000000", "7", None),
    ("undersample 2", ["project P undersample 2"], "0x0010e6", "2", {c: "2048x2048" for c in "2 5 6 1 12 7".split()}),
]
for name, lines, mask, active, sizes in CASES:
    path = os.path.join(run.tmp, name.replace(" ", "_") + ".qxscene")
    scene(name.replace(" ", "_"), ["add PNTO P"] + lines + ["save " + path])
    head, channels, _, _, _ = project(path, "--channels")
    check((head.get("mask"), head.get("active")) == (mask, active), f"{name}: {head}")
    if sizes:
        check({c["id"]: c["buffer"] for c in channels} == sizes, f"{name}: {channels}")
scene("badlines", ["add PNTO P", "project P format 2 9"], expect=1)
scene("badlines2", ["add PNTO P", "project P size 0 10"], expect=1)
scene("badlines3", ["add PNTO P", "project P channel enable Nothing"], expect=1)

# 3 and 4. Save, load, save with layers, input maps and options; input hashes; snapshots.
maps = [png(os.path.join(run.tmp, n + ".png"), v) for n, v in (("ao", 128), ("cv", 60), ("nm", 200), ("ht", 10))]
A, B, SNAP = (os.path.join(run.tmp, n) for n in ("a.qxscene", "b.qxscene", "snap.qxscene"))
scene("save", ["add PNTO P", "layers P layer L1", "layers P layer L2", "layers P layer L3 Root L1",
               "set P paddingSize 9", "set P bumpDetailWeight 7.5", "set P tangentHandedness 1",
               "project P format Roughness 3", "project P active Normal"] +
      ["project P input %d %s" % (s, m) for s, m in zip((0, 1, 2, 13), maps)] +
      ["project P input-pending 4 " + os.path.join(run.tmp, "missing.png"), "save " + A, "snapshot " + SNAP])
# An input file that does not load stops the script with its name, and nothing is saved.
bad = scene("badinput", ["add PNTO P", "project P input 4 " + os.path.join(run.tmp, "missing.png"),
                         "save " + os.path.join(run.tmp, "bad.qxscene")], expect=1)
check("cannot read the input map" in bad.stderr and "missing.png" in bad.stderr
      and not os.path.exists(os.path.join(run.tmp, "bad.qxscene")), f"missing input map: {bad.stderr[-400:]}")
scene("resave", ["load " + A, "save " + B])
with open(A, "rb") as f, open(B, "rb") as g:
    check(f.read() == g.read(), "save, load, save is byte-identical")
head, channels, inputs, _, done = project(A, "--inputs", "--channels")
check(head.get("active") == "1", f"active kept: {head}")
loaded = {i["slot"]: i for i in inputs}
check([loaded[s]["loaded"] for s in ("0", "1", "2", "13")] == ["1"] * 4 and loaded["4"]["loaded"] == "0",
      f"inputs: {inputs}")
check(done.stderr.count("missing.png, input lost!") == 1, "a missing input file is logged once")
check([c for c in channels if c["id"] == "5"][0]["format"] == "3", f"format kept: {channels}")
hash0 = loaded["0"]["hash"]
check(project(A, "--inputs")[2][0]["hash"] == hash0, "the slot hash is kept on reload")
time.sleep(1.1)
png(maps[0], 90)
check(project(A, "--inputs")[2][0]["hash"] != hash0, "the slot hash follows the file's bytes")
with open(SNAP, "rb") as f:
    snap = f.read()
lp = sb.find_block(snap, "LProject")
check(lp is not None and "ActChan" not in lp.named and "avgCol" not in lp.named, "a snapshot has no active channel")

# An edit undone and redone saves the files saved before it byte for byte: the maps taken back
# from the undo step keep the average colours measured on them.
U = [os.path.join(run.tmp, "undo_%s.qxscene" % n) for n in "abcd"]
scene("undo", ["add PNTO P", "project P size 32 32", "push", "save " + U[0], "layers P layer A", "layers P effect A FILL",
               "layers P color A 2 1 0 0 1", "push", "save " + U[1], "undo", "save " + U[2], "redo", "save " + U[3]])
saved = [open(u, "rb").read() for u in U]
check(saved[0] == saved[2] and saved[1] == saved[3], "undo and redo save the files saved before them")
# The same after opening a file, where no average has been measured yet: undo gives back the
# unmeasured averages, not those measured on the undone fill's maps.
L = [os.path.join(run.tmp, "undo_loaded_%s.qxscene" % n) for n in "abcd"]
scene("undo-loaded", ["load " + U[0], "save " + L[0], "layers P layer A", "layers P effect A FILL",
                      "layers P color A 2 1 0 0 1", "push", "save " + L[1], "undo", "save " + L[2], "redo", "save " + L[3]])
saved = [open(u, "rb").read() for u in L]
check(saved[0] == saved[2] and saved[1] == saved[3], "undo and redo after opening save the files saved before them")
# A new paint layer and a rasterized fill follow the project's channels from the start, so the
# file saved again after loading is the same.
PAINTED = [os.path.join(run.tmp, "painted_%d.qxscene" % i) for i in (1, 2)]
scene("painted", ["add PNTO P", "project P size 40 24", "layers P layer F", "layers P effect F FILL",
                  "project P select F", "project P action rasterize 0", "project P action add-layer PINT",
                  "save " + PAINTED[0]])
scene("painted-resave", ["load " + PAINTED[0], "save " + PAINTED[1]])
check(open(PAINTED[0], "rb").read() == open(PAINTED[1], "rb").read(), "paint layers: save, load, save is byte-identical")

# 6 and 3. Stored fields patched in place.
with open(A, "rb") as f:
    saved = f.read()


def patched(name, block_name, edit):
    blk = sb.find_block(saved, block_name)
    data = bytearray(saved)
    edit(data, blk)
    path = os.path.join(run.tmp, name + ".qxscene")
    with open(path, "wb") as f:
        f.write(bytes(data))
    return path


def field_at(blk, tag):
    """(data offset of the value, offset of the field header) in the file."""
    count = struct.unpack_from("<I", saved, blk.start + 8)[0]
    for i in range(count):
        header = blk.start + 16 + 16 * i
        if saved[header:header + 8].rstrip(b"\0").decode() == tag:
            offset = struct.unpack_from("<I", saved, header + 8)[0]
            return blk.start + 16 + 16 * count + offset, header
    raise KeyError(tag)


def put_i32(tag, value, block_name="LProjOpt"):
    def edit(data, blk):
        struct.pack_into("<i", data, field_at(blk, tag)[0], value)
    return block_name, edit


def chan200(data, blk):
    # The block stays whole (its format list keeps its 24 bytes): only the count is hostile. A
    # block whose field headers disagree with its data is left out by the scene reader.
    struct.pack_into("<i", data, field_at(blk, "numChan")[0], 200)


def code99(data, blk):
    data[field_at(blk, "finForm")[0] + 5] = 99


def rename(old, new, value=None):
    def edit(data, blk):
        at, header = field_at(blk, old)
        data[header:header + 8] = sb.name8(new)
        if value is not None:
            data[at] = value
    return edit


HOSTILE = [("chan200", "LProjOpt", chan200, "project channel count 200"),
           ("avg", *put_i32("numAvgCl", 10 ** 9, "LProject"), "average colour count 1000000000"),
           ("size", *put_i32("width", 70000), "project size 70000x4096 is not supported; 4096 used"),
           ("code99", "LProjOpt", code99, "format code 99")]
for name, block_name, edit, message in HOSTILE:
    path = patched(name, block_name, edit)
    start = time.time()
    head, _, _, _, done = project(path)
    check(time.time() - start < 5 and message in done.stderr, f"{name}: {done.stderr[-400:]}")
    check(head.get("size") == "4096x4096", f"{name}: {head}")
path = patched("actchan", "LProject", lambda d, b: (put_i32("ActChan", 30, "LProject")[1](d, b),
                                                     rename("ActChan+", "ActChanX")(d, b)))
check(project(path)[0].get("active") == "2", "ActChan 30 without ActChan+ activates Albedo")
path = patched("usemet", "LProjOpt", rename("useh2p", "usemet", 0))
out = scene("usemet", ["load " + path, "get P reflectionWorkflow"]).stdout
check("reflectionWorkflow=1" in out, f"usemet wins over wflow: {out}")

# 4. The processor.
lines = kv("layers", "processor").stdout.splitlines()
check(fields(lines[0]).get("count") == "0" and "uniform uBlurOrSharp 1" in lines and "uniform uSharpness 0" in lines,
      f"defaults: {lines[:9]}")
lines = kv("layers", "processor", "sharpen=-1", "--input", "2048x1024", "--label", "AO").stdout.splitlines()
weights = [float(w) for w in lines[1].split("=")[1].split(",")]
check(len(weights) == 15 and abs(sum(weights) - 1) < 1e-6 and weights == weights[::-1], f"blur: {weights}")
check("uniform uSharpnessAO -1" in lines, "blur uniforms carry the label")
lines = kv("layers", "processor", "sharpen=0.5").stdout.splitlines()
check(lines[1] == "weights=" + ",".join(["0.125"] * 8), f"sharpen: {lines[1]}")
check("uniform uIntensity 0" in kv("layers", "processor", "intensity=-2").stdout.splitlines(), "negative intensity")
kv("layers", "processor", "sharpen=3", expect=1)

# 5. Memory.
_, _, _, memory, _ = project(NEW, "--memory")
total = [m for m in memory if "total" in m][0]
check(int([m for m in memory if m.get("category") == "4"][0]["bytes"]) > 0, f"channel buffers counted: {memory}")
check(re.fullmatch(r"P \([0-9A-F]+\)", total.get("label", "")), f"label: {total}")
# A project let go of when another became current keeps no channel textures through a later
# undo step: every step recreated them for every project of the scene, so each duplicate of a
# project took longer and held more memory than the one before.
out = scene("released", ["add PNTO P", "add PNTO Q", "project P current", "push", "project Q current",
                         "project Q size 64 64", "push", "project P memory", "project Q memory"]).stdout
gpu = [fields(l) for l in out.splitlines() if l.startswith("memory channel-gpu=")]
check(len(gpu) == 2 and gpu[0] == {"gpu": "0", "evicted": "1", "current": "0"} and
      int(gpu[1]["gpu"]) > 0 and gpu[1]["current"] == "1", f"released project after a step: {gpu}")

# 7. Links and the bake push.
quad = "v 0 0 %g\nv 1 0 %g\nv 1 1 %g\nv 0 1 %g\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
high, low = run.write("high.obj", quad % ((0.02,) * 4)), run.write("low.obj", quad % ((0.0,) * 4))
probe = scene("probe", ["add BAKO Baker", 'call addGroup "Scene/Baker"', "add PNTO P", "tree"]).stdout
uid = [l.split()[2] for l in probe.splitlines() if " PNTO " in l][0]
bake = run.write("bake.txt", "\n".join([
    "add BAKO Baker", 'call addGroup "Scene/Baker"', "add PNTO P",
    'mesh HighMesh "%s" "Scene/Baker/Bake Group/High"' % high, 'mesh LowMesh "%s" "Scene/Baker/Bake Group/Low"' % low,
    'set "Scene/Baker" opath "%s"' % os.path.join(run.tmp, "bk.png"), 'set "Scene/Baker" owidth 32',
    'set "Scene/Baker" oheight 32', 'set "Scene/Baker" enao 1', 'set "Scene/Baker" mstpid ' + uid,
    "project P link Default", "project P link Default"]) + "\n")
BAKED = os.path.join(run.tmp, "baked.qxscene")
kv("bake", "run", bake, "--maps", "ao", "--save", BAKED, timeout=300)
head, _, inputs, _, _ = project(BAKED, "--inputs")
check(head.get("materials") == "Default", f"linked once: {head}")
check(inputs and inputs[0]["slot"] == "0" and inputs[0]["name"].endswith("bk_ao.png") and inputs[0]["loaded"] == "1",
      f"the bake pushed its occlusion map: {inputs}")

# 8. Viewport tools: no selection offers none; a selected layer without an effect offers the
# paint-selection tools in order; a fill projecting its surface offers the projector's
# translation, rotation and scale tools and its full gizmo before them.
out = scene("tools", ["add PNTO P", "tools P", "layers P layer G", "project P select G", "tools P",
                      "layers P effect G FILL", "tools P"]).stdout.splitlines()
check([l for l in out if l.startswith("tools")] == ["tools", "tools LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND",
                                                    "tools PTRS PROT PSCL XFRM LPMS LPME LPPL LPPS LPFS LPUS LPCS WAND"],
      f"tools: {out}")

if run.failures:
    print(f"{len(run.failures)} failures; scratch files in {run.tmp}")
    sys.exit(1)
print("texture project checks passed")
