#!/usr/bin/env python3
"""Runs `kvtool layers` end to end: tree scripts checked on their dumps, the layer records they
write read back with the checks' own block reader, hand-made and hostile records read in, the
composite hash against an FNV-1 reference computed here, the catalogue, stasis and samples.

Usage: layers_tree_check.py KVTOOL
"""
import os
import re
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
import storedblocks as sb  # noqa: E402
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_layers_")
check = run.check
BASIS = 0xcbf29ce484222325
PRIME = 0x100000001b3


def kvtool(*args, timeout=60):
    return subprocess.run([KVTOOL, "layers", *args], capture_output=True, text=True, timeout=timeout)


def tree(name, script, *extra, expect=0):
    path = run.write(name + ".txt", script)
    done = kvtool("tree", path, *extra)
    check(done.returncode == expect, f"{name}: exit {done.returncode}, want {expect}: {done.stderr.strip()}")
    return done


def dumped(done):
    """The dump lines as dicts by layer name."""
    layers = {}
    for line in done.stdout.splitlines():
        if not line.startswith("layer "):
            continue
        fields = {}
        for word in line.split(" ")[1:]:
            if "=" in word:
                key, _, value = word.partition("=")
                fields[key] = value.strip('"')
        layers[fields["name"]] = fields
    return layers


def fnv(data, h=BASIS):
    for b in data:
        h = ((h * PRIME) & 0xFFFFFFFFFFFFFFFF) ^ b
    return h


def mix(h, value):
    return fnv(struct.pack("<Q", value), h)


# ---- Acceptance 1: defaults and modes
done = tree("defaults", "layer A\nlayer B\ndump\n")
layers = dumped(done)
a, b = layers.get("A", {}), layers.get("B", {})
check(a.get("channelMask") == "0xfffffe", f"new layer channel mask {a.get('channelMask')}")
check(a.get("blend", "").split(",")[:3] == ["0", "1", "0"], f"new layer blend modes {a.get('blend')}")
check(set(a.get("opacity", "").split(",")) == {"1"}, f"new layer opacities {a.get('opacity')}")
check(int(b.get("uid", 0)) == int(a.get("uid", -5)) + 1, f"uids {a.get('uid')} then {b.get('uid')}")
check(done.stdout.splitlines()[-1] == "layers=3", f"last line {done.stdout.splitlines()[-1:]}")
modes = kvtool("modes").stdout.splitlines()
check(modes[6] == 'mode=6 name="Overlay"' and modes[-1] == "modes=15", f"modes {modes[6:7]} {modes[-1:]}")
check(kvtool("mode", "Overlay").stdout.strip() == "mode=6", "mode Overlay")
check(kvtool("mode", "overlay").stdout.strip() == "mode=15", "mode of an unknown name")

# ---- Acceptance 2: placement, checked on the dump
done = tree("placement", """
layer A
layer B
layer C
layer D Root Root      # AFTER = PARENT: first
layer G
layer X G
layer E Root X         # X is no sibling: last
move A Root C          # within the parent: after C
project-mask 0x0010e6
mask M B
layer N M
move N Root            # out of the mask stack: project mask, bit 0 clear
move C M               # into it: 1
dump
""")
order = [name for name, f in dumped(done).items() if f["parent"] == "Root"]
check(order == ["D", "B", "A", "G", "E", "N"], f"root children {order}")
layers = dumped(done)
check(layers["N"]["channelMask"] == "0x0010e6" and layers["N"]["list"] == "child", f"N out of the mask {layers['N']}")
check(layers["C"]["channelMask"] == "0x000001" and layers["C"]["parent"] == "M", f"C into the mask {layers['C']}")
check(layers["M"]["list"] == "mask" and layers["M"]["channelMask"] == "0x000001", f"mask M {layers['M']}")

# ---- Acceptance 3: the record's bytes
out = os.path.join(run.tmp, "passthru.blk")
tree("passthru", "layer A\nset A blend 5 Pass-Thru\nset A blend 1 14\n", "-o", out)
data = open(out, "rb").read()
records = [blk for blk in sb.read_blocks(data) if blk.name == "LyrBase"]
child = records[1].named if len(records) > 1 else {}
check(child.get("blend", b"")[5:6] == b"\0" and child.get("blend+", b"")[5:6] == b"\x0e",
      f"Pass-Thru on channel 5: blend {child.get('blend', b'')[5:6]} blend+ {child.get('blend+', b'')[5:6]}")
check(child.get("blend", b"")[1:2] == b"\x01", "Pass-Thru on channel 1 stores 1 in blend")
check(child.get("numC") == b"\x15" and child.get("numC+") == b"\x18" and child.get("numB+") == b"\x18",
      "numC 21, numC+ 24, numB+ 24")
order = records[1].order if len(records) > 1 else []
check(order[:6] == ["name", "viz", "numC", "blend", "opacity", "numC+"] and order[-3:] == ["grpExp", "UID", "dischmsk"],
      f"field order {order}")
done = tree("passthru_back", f"read {out}\ndump\n")
check(dumped(done).get("A", {}).get("blend", "").split(",")[5:6] == ["14"], "Pass-Thru reads back as 14")


def layer_record(name="H", uid=0, fields=(), children=None, masks=None):
    """A hand-made record with a few fields in place of the full set."""
    base = [("name", sb.text(name)), ("viz", b"\x01"), ("UID", struct.pack("<Q", uid))] + list(fields)
    out = sb.block("LyrBase", base)
    for list_name, entries in (("colrKids", children or []), ("maskKids", masks or [])):
        out += sb.block("colrKids" if list_name == "colrKids" else "maskKids", [("count", struct.pack("<I", len(entries)))])
        for entry in entries:
            out += sb.block("LyrChild") + entry
    return out


def root_with(*children, count=None):
    data = layer_record("Root", 0, children=list(children))
    if count is not None:
        at = data.find(sb.name8("colrKids"))
        blk = sb.read_block(data, at)
        data = data[:blk.end - 4] + struct.pack("<I", count) + data[blk.end:]
    return data


def read_dump(name, data, *more):
    path = os.path.join(run.tmp, name + ".blk")
    with open(path, "wb") as f:
        f.write(data)
    return tree(name, f"read {path}\ndump\n" + "".join(more))


opacities = [1.0] * 21
opacities[2], opacities[3] = 1.7, -0.2
hand = layer_record("H", 0, [("numC", b"\x15"), ("blend", bytes([0, 1] + [5] * 19)),
                             ("opacity", struct.pack("<21f", *opacities)), ("hilite", b"\x09")])
done = read_dump("hand", root_with(hand))
h = dumped(done).get("H", {})
ops = h.get("opacity", "").split(",")
check(ops[2:4] == ["1", "0"], f"opacity 1.7 and -0.2 read as {ops[2:4]}")
check(ops[21:] == ["1", "1", "1"] and h.get("blend", "").split(",")[20:] == ["5", "0", "0", "0"],
      f"numC 21 without + fields: channels 21-23 {ops[21:]} {h.get('blend', '').split(',')[20:]}")
check(h.get("colorTag") == "0", f"colour tag 9 reads as {h.get('colorTag')}")
check(h.get("uid", "0") not in ("0", ""), "UID 0 gets a fresh id")

done = read_dump("bigid", root_with(layer_record("H", 1000)), "layer NEW\ndump\n")
check(dumped(done).get("NEW", {}).get("uid") == "1001", f"after UID 1000 the next layer is {dumped(done).get('NEW')}")

expand = [("expand", b"\x01")]
done = read_dump("expand", root_with(layer_record("InMask", 0, expand + [("maskMode", b"\x01")]),
                                     layer_record("Plain", 0, expand)))
layers = dumped(done)
check(layers.get("InMask", {}).get("flags", "")[3:] == "10", f"mask mode, no grpExp: flags {layers.get('InMask')}")
check(layers.get("Plain", {}).get("flags", "")[3:] == "01", f"no grpExp: flags {layers.get('Plain')}")

script = "\n".join(f"layer L{i} {'Root' if i % 5 == 0 else 'L' + str(i - 1)}" for i in range(49))
script += "\neffect L3 FILL\ncolor L3 2 0.25 0.5 0.75 1\nmask M0 L7\nset L9 blend 4 Overlay\nset L11 opacity 6 0.3\n"
first, second = os.path.join(run.tmp, "fifty1.blk"), os.path.join(run.tmp, "fifty2.blk")
done = tree("fifty", script, "-o", first)
check(done.stdout.splitlines()[-1:] == ["layers=51"], f"50-layer tree: {done.stdout.splitlines()[-1:]}")
tree("fifty_again", f"read {first}\n", "-o", second)
check(open(first, "rb").read() == open(second, "rb").read(), "write, read, write is not byte-identical")

# An effect kind this build does not know (a later version's, a damaged tag) is named in a warning,
# draws nothing and is written back as stored, with the layer's children after it; a duplicate keeps it.
known = os.path.join(run.tmp, "kinds.blk")
tree("kinds", "layer A\neffect A CXRD\nparam A intensity 0.7\nlayer K A\nlayer B\neffect B TURB\n", "-o", known)
data = open(known, "rb").read()
at = data.find(struct.pack("<I", 0x43585244))  # colrType CXRD
unknown = os.path.join(run.tmp, "unknown.blk")
with open(unknown, "wb") as f:
    f.write(data[:at] + b"ZZZZ" + data[at + 4:])
again = os.path.join(run.tmp, "unknown_again.blk")
done = tree("unknown_kind", f"read {unknown}\ndump\n", "-o", again)
layers = dumped(done)
check("layer 'A': effect type ZZZZ is unknown" in done.stderr, f"unknown kind warning: {done.stderr.strip()}")
check(layers.get("A", {}).get("group") == "0" and layers.get("K", {}).get("parent") == "A"
      and layers.get("B", {}).get("group") == "0", f"unknown kind read as {layers}")
check(open(again, "rb").read() == open(unknown, "rb").read(), "an unknown kind is not written back as stored")
# The tag of another kind: its reader misses its own block and must not take the next layer's,
# which loses the next layer; the blocks it leaves are named.
other = os.path.join(run.tmp, "other_kind.blk")
with open(other, "wb") as f:
    f.write(data[:at] + struct.pack("<I", 0x54555242) + data[at + 4:])  # TURB
done = tree("other_kind", f"read {other}\ndump\n", "-o", again)
layers = dumped(done)
check(sorted(layers) == ["A", "B", "K", "Root"] and layers["K"]["parent"] == "A", f"other kind read as {sorted(layers)}")
check("layer 'A': the TURB effect did not read its stored blocks EfCXRD" in done.stderr,
      f"other kind warning: {done.stderr.strip()}")
back = open(again, "rb").read()
check(back.count(sb.name8("EfTURB")) == 2 and back.count(sb.name8("GradMap")) == 2, "the layer after an other kind lost its blocks")
cloned = os.path.join(run.tmp, "unknown_clone.blk")
tree("unknown_clone", f"read {unknown}\nclone A A2\n", "-o", cloned)
data = open(cloned, "rb").read()
check(data.count(b"ZZZZ") == 2 and data.count(sb.name8("EfCXRD")) == 2, "a duplicate of an unknown kind lost its settings")

# ---- Acceptance 4: the channel hash against a reference
done = tree("hash", "layer A\neffect A FILL\ncolor A 2 0.8 0.4 0.2 1\nset A opacity 2 0.5\nhash A 2\neffecthash A 2\n"
                    "layer Z\nset Z visible 0\nhash Z 2\nlayer O\nset O opacity 2 0\nhash O 2\n")
got = [line.split("value=")[1] for line in done.stdout.splitlines() if line.startswith("hash ")]
ref = BASIS
ref = fnv(b"\x01\x00" + struct.pack("<ffi", 0.5, 1.0, 0) + b"\x01", ref)
# The content's part is the fill effect's own settings hash of the channel.
content = re.search(r"^effecthash layer=A channel=2 value=0x([0-9a-f]{16})$", done.stdout, re.M)
check(content is not None, f"effecthash A 2: {done.stdout[-200:]}")
ref = mix(ref, int(content.group(1), 16) if content else 0)
want = [f"0x{ref:016x}", f"0x{BASIS:016x}", f"0x{BASIS:016x}"]
check(got == want, f"hashes {got}, want {want}")
done = tree("parenthash", "layer G\nlayer A G\neffect A FILL\nhash G 2\nset A opacity 2 0.5\nhash G 2\n")
got = [line.split("value=")[1] for line in done.stdout.splitlines() if line.startswith("hash ")]
check(len(got) == 2 and got[0] != got[1], f"a child's opacity does not change its parent's hash: {got}")

# ---- Acceptance 5: catalogue, stasis, samples
lines = kvtool("catalogue").stdout.splitlines()
per = {}
for line in lines[:-1]:
    category = line.split('"')[1]
    per[category] = per.get(category, 0) + 1
check(list(per.items()) == [("Content", 2), ("Adjustments", 7), ("Processors", 8), ("Procedurals", 8)]
      and lines[-1] == "entries=25", f"catalogue {per} {lines[-1:]}")
check(kvtool("catalogue", "--find", "hUE / SaTuRaTiOn").stdout.strip() == "tag=HSVF", "find HSVF in mixed case")
check(kvtool("catalogue", "--find", "Hue/Saturation").stdout.strip() == "tag=none", "find without spaces")
done = kvtool("stasis", "store-texture", "7", "retrieve-texture", "7", "retrieve-texture", "7",
              "store-texture", "8", "retrieve-format", "8", "retrieve-texture", "8")
check(done.stdout.splitlines() == ["retrieve key=7 ok=1", "retrieve key=7 ok=0", "retrieve key=8 ok=0",
                                   "retrieve key=8 ok=0"], f"stasis {done.stdout.splitlines()}")
check("cannot cast to" in done.stderr, f"no cast message: {done.stderr.strip()}")
check(kvtool("sample").stdout.strip() == "sample view=0 x=0 y=0 button=0 kind=1 pressure=1 reserved=0",
      f"default sample {kvtool('sample').stdout.strip()}")
check(kvtool("sample", "--canvas", "--button", "2", "--pressure", "0.25", "--x", "3", "--y", "4").stdout.strip()
      == "sample view=1 x=3 y=4 button=2 kind=1 pressure=0.25 reserved=0", "sample from a canvas record")

# ---- Acceptance 6: hostile records and loops
two = [layer_record("C1"), layer_record("C2")]
mask_child = layer_record("MaskOnly")
hostile = {
    "count": layer_record("Root", 0, children=two, masks=[mask_child]),
    "numC": root_with(layer_record("H", 0, [("numC", b"\xff"), ("blend", b"\x05\x05\x05")])),
    "numO": root_with(layer_record("H", 0, [("numC", b"\x15"), ("numC+", b"\x18"), ("numO+", b"\xfa"),
                                            ("opacity+", struct.pack("<4f", 0.5, 0.5, 0.5, 0.5))])),
}
data = hostile["count"]
at = data.find(sb.name8("colrKids"))
hostile["count"] = data[:at + 32] + struct.pack("<I", 0x7FFFFFFF) + data[at + 36:]
deep = b""
for i in range(5000):
    deep += sb.block("LyrBase", [("name", sb.text(f"D{i}"))]) + sb.block("colrKids", [("count", struct.pack("<I", 1))])
    deep += sb.block("LyrChild")
hostile["deep"] = sb.block("LyrBase", [("name", sb.text("Root"))]) + sb.block(
    "colrKids", [("count", struct.pack("<I", 1))]) + sb.block("LyrChild") + deep
for name, data in hostile.items():
    path = os.path.join(run.tmp, f"hostile_{name}.blk")
    with open(path, "wb") as f:
        f.write(data)
    started = time.monotonic()
    done = kvtool("tree", run.write(f"hostile_{name}.txt", f"read {path}\ndump\n"), timeout=30)
    took = time.monotonic() - started
    check(done.returncode in (0, 1) and took < 5, f"hostile {name}: exit {done.returncode} in {took:.1f} s")
    if name == "count":
        layers = dumped(done)
        kids = [n for n, f in layers.items() if f["parent"] == "Root" and f["list"] == "child"]
        check(kids == ["C1", "C2"] and layers.get("MaskOnly", {}).get("list") == "mask",
              f"count 0x7fffffff with two entries: {kids}, mask {layers.get('MaskOnly')}")
    if name == "deep":
        check("nested deeper than 1000 levels" in done.stderr, f"deep record: {done.stderr[-200:]}")
        check(done.stdout.splitlines()[-1:] == ["layers=1000"], f"deep record kept {done.stdout.splitlines()[-1:]}")
    if name == "numO":
        ops = dumped(done).get("H", {}).get("opacity", "").split(",")
        check(ops[21:] == ["0.5", "0.5", "0.5"], f"numO+ 250 with 4 floats: {ops[21:]}")

done = tree("loop", "layer A\nlayer B A\nlayer C B\nmove A C\ncheck A\ncheck B\nhash A 2\n", expect=1)
check("hierarchy layer=A error=A" in done.stdout and "hierarchy layer=B error=B" in done.stdout,
      f"looped tree: {done.stdout.strip()}")
check("Layer hierarchy loop detected for layer:  A" in done.stderr, f"loop message: {done.stderr.strip()}")
check("line 7:" in done.stderr, f"hash of a looped layer refused: {done.stderr.strip()}")
done = tree("badline", "layer A\nfrobnicate A\n", expect=1)
check(done.stderr.strip().endswith("badline.txt: line 2: unknown command or wrong arguments: 'frobnicate'"),
      f"bad line: {done.stderr.strip()}")
tree("unknown", "layer A Nowhere\n", expect=1)
tree("badtag", "layer A\neffect A XXXX\n", expect=1)
# A colour or mask base that is not a finite number is refused, not composited as black.
for name, line in [("nancolor", "color A 2 nan 0 0 1"), ("infcolor", "color A 2 0 inf 0 1"), ("nanbase", "maskbase A nan")]:
    done = tree(name, f"layer A\neffect A FILL\n{line}\n", expect=1)
    check("line 3: " in done.stderr and "finite number" in done.stderr, f"{name}: {done.stderr.strip()}")

if run.failures:
    print(f"{len(run.failures)} failures; scratch files in {run.tmp}")
    sys.exit(1)
print("layers checks passed")
