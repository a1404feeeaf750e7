"""kvtool mesh against meshes written by an independent writer (meshblocks.py): byte-identical
resaves of every layout, the older "data"-field form, skip ending where reading ends, and a
table of damaged files that must each be refused with a message naming the fault.

usage: mesh_blocks_check.py KVTOOL
"""
import os
import struct
import subprocess
import sys
import tempfile

from meshblocks import MeshData, block, byte, desc, floats, raw, u32, u32s, write_mesh

KVTOOL = sys.argv[1]
failures = []


def run(*args):
    return subprocess.run([KVTOOL, "mesh", *args], capture_output=True, text=True)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def bits(patterns):
    return struct.pack("<%dI" % len(patterns), *patterns)


def full_mesh(groups=True):
    """Four vertices in every slot: a 4-component colour, spare slots of 1 and 5 components,
    -0.0 and NaN bit patterns (quiet with payload, signalling, negative)."""
    comps = [3, 4, 3, 3, 3, 2, 2, 3, 1, 2, 5]
    slots = {}
    for slot, c in enumerate(comps):
        values = [float(slot * 100 + i) / 7.0 for i in range(4 * c)]
        data = bytearray(floats(values))
        if slot == 1:
            data[4:8] = bits([0x80000000])      # -0.0
            data[8:12] = bits([0x7fc01234])     # quiet NaN with a payload
            data[12:16] = bits([0x7f800001])    # signalling NaN
            data[16:20] = bits([0xffc00000])    # negative NaN
        slots[slot] = (c, bytes(data))
    return MeshData(4, slots, indices=[0, 1, 2, 0, 2, 3], wire=[0, 1, 1, 2, 2, 3, 3, 0],
                    groups=[(0, 2)] if groups else [], dynamic=1)


def file_of(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def resave_case(folder, name, data, expected):
    src = file_of(folder, name + ".mesh", data)
    out = os.path.join(folder, name + ".out")
    r = run("resave", src, out)
    check(r.returncode == 0, "%s: resave exits 0 (%s)" % (name, r.stderr.strip()))
    if r.returncode == 0:
        with open(out, "rb") as f:
            check(f.read() == expected, "%s: resaved bytes equal the writer's" % name)


def layouts(folder):
    full = write_mesh(full_mesh())
    cases = [
        ("full", full, full),
        ("nogroups", write_mesh(full_mesh(groups=False)), write_mesh(full_mesh(groups=False))),
        ("novertices", write_mesh(MeshData(0)), write_mesh(MeshData(0))),
        ("legacy", write_mesh(full_mesh(), legacy=True), full),
        ("two", full + write_mesh(MeshData(0)), full + write_mesh(MeshData(0))),
    ]
    for name, data, expected in cases:
        resave_case(folder, name, data, expected)
    r = run("info", file_of(folder, "info.mesh", full + write_mesh(MeshData(0))))
    check(r.stdout.splitlines() == [
        "mesh 0: vertices=4 indices=6 wireframe=8 dynamic=1 groups=1 slots=3,4,3,3,3,2,2,3,1,2,5",
        "mesh 1: vertices=0 indices=0 wireframe=0 dynamic=0 groups=0 slots=0,0,0,0,0,0,0,0,0,0,0"], "info lines: " + r.stdout)
    for name, data in (("full", full), ("legacy", write_mesh(full_mesh(), legacy=True))):
        r = run("skip", file_of(folder, "skip-" + name + ".mesh", data + write_mesh(MeshData(0))))
        check(r.stdout.strip() == "read_end=%d skip_end=%d" % (len(data), len(data)), "skip %s: %s" % (name, r.stdout))


def attrib_blocks(mesh, drop_data_of=None, data_size_delta=None):
    """The Attrib/AttrDat part of a mesh with one payload dropped or resized."""
    out = b""
    for slot in range(11):
        comps, values = mesh.slots.get(slot, (0, b""))
        out += block("Attrib", [("id", byte(slot)), ("comps", byte(comps))])
        if comps and slot != drop_data_of:
            if data_size_delta and slot == data_size_delta[0]:
                values = values[:len(values) + data_size_delta[1]] if data_size_delta[1] < 0 else values + b"\0" * data_size_delta[1]
            out += raw("AttrDat", values)
    return out


def hostile(folder):
    m = MeshData(3, {0: (3, floats([0, 0, 0, 1, 0, 0, 0, 1, 0]))}, indices=[0, 1, 2], wire=[0, 1], groups=[(0, 1)])
    head = desc(3, 3, 2, 0, 1)
    attrs = attrib_blocks(m)
    tri = block("Indices") + raw("IndDat", u32s([0, 1, 2]))
    wire = block("Wframe") + raw("WFrDat", u32s([0, 1]))
    pg = block("PGroups", [("groupCnt", u32(1)), ("valueCnt", u32(2))]) + raw("PGrpData", u32s([0, 1]))
    good = head + attrs + tri + wire + pg
    check(good == write_mesh(m), "the hostile table's base mesh is the writer's")

    def groups(*pairs, value_count=2):
        return (block("PGroups", [("groupCnt", u32(len(pairs))), ("valueCnt", u32(value_count))]) +
                raw("PGrpData", b"".join(u32s(p) for p in pairs)))
    two_tris = desc(3, 6, 2, 0, 1) + attrs + block("Indices") + raw("IndDat", u32s([0, 1, 2, 0, 2, 1])) + wire
    table = [
        ("short AttrDat", head + attrib_blocks(m, data_size_delta=(0, -4)) + tri + wire + pg, '"AttrDat" holds 32 bytes'),
        ("long AttrDat", head + attrib_blocks(m, data_size_delta=(0, 4)) + tri + wire + pg, '"AttrDat" holds 40 bytes'),
        ("missing AttrDat", head + attrib_blocks(m, drop_data_of=0) + tri + wire + pg, 'no "AttrDat" block'),
        ("legacy data of wrong size", head + block("Attrib", [("id", byte(0)), ("comps", byte(3)), ("data", floats([0] * 8))]) +
         tri + wire + pg, 'field "data" of "Attrib" holds 32 bytes'),
        ("short IndDat", head + attrs + block("Indices") + raw("IndDat", u32s([0, 1])) + wire + pg, '"IndDat" holds 8 bytes'),
        ("missing IndDat", head + attrs + block("Indices") + wire + pg, 'no "IndDat" block'),
        ("missing Indices", head + attrs + wire + pg, 'no "Indices" block'),
        ("legacy indices of wrong size", head + attrs + block("Indices", [("data", u32s([0, 1, 2, 0]))]) + wire + pg,
         'field "data" of "Indices" holds 16 bytes'),
        ("long WFrDat", head + attrs + tri + block("Wframe") + raw("WFrDat", u32s([0, 1, 2])) + pg, '"WFrDat" holds 12 bytes'),
        ("missing wireframe", head + attrs + tri + pg, 'no "Wframe" block'),
        ("short PGrpData", head + attrs + tri + wire + block("PGroups", [("groupCnt", u32(2)), ("valueCnt", u32(2))]) +
         raw("PGrpData", u32s([0, 1])), '"PGrpData" holds 8 bytes'),
        ("triangle index out of range", head + attrs + block("Indices") + raw("IndDat", u32s([0, 1, 3])) + wire + pg,
         "triangle index 3 (entry 2) is not below the vertex count 3"),
        ("wireframe index out of range", head + attrs + tri + block("Wframe") + raw("WFrDat", u32s([0, 7])) + pg,
         "wireframe index 7"),
        ("group not on a triangle", head + attrs + tri + wire + groups((1, 0)), "not on a triangle"),
        ("group outside the indices", head + attrs + tri + wire + groups((0, 2)), "lies outside"),
        ("groups not ascending", two_tris + groups((3, 1), (0, 1)), "not after the group before it"),
        ("acount above 11", desc(3, 3, 2, 0, 1, acount=12) + attrs + tri + wire + pg, '"acount" is 12'),
        ("valueCnt 3", head + attrs + tri + wire + groups((0, 1), value_count=3), '"valueCnt" is 3'),
        ("payload past the end", (head + attrs)[:-8], "remain"),
        ("huge vertex count", desc(0x40000000, 3, 2, 0, 1) + attrs + tri + wire + pg, '"AttrDat" holds 36 bytes'),
        ("huge index count", desc(3, 0x7fffffff, 2, 0, 1) + attrs + tri + wire + pg, '"IndDat" holds 12 bytes'),
        ("positions of four components", head + attrib_blocks(MeshData(3, {0: (4, floats([0] * 12))})) + tri + wire + pg,
         "no three-component position attribute (slot 0)"),
    ]
    # Found by fuzzing: vertex counts with no positions behind them. Every verb refuses them
    # before it allocates anything for the count.
    folder_of_finds = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "mesh", "hostile")
    for name in sorted(os.listdir(folder_of_finds)):
        with open(os.path.join(folder_of_finds, name), "rb") as f:
            table.append((name, f.read(), "no three-component position attribute (slot 0) holds them"))
    for name, data, message in table:
        r = run("info", file_of(folder, "hostile.mesh", data))
        check(r.returncode == 1 and message in r.stderr, "%s: exit %d, stderr %r" % (name, r.returncode, r.stderr))
        check("mesh 0:" not in r.stdout, "%s: a refused mesh prints nothing" % name)
        if name.endswith(".mesh"):
            for verb in (["weld", "hostile.mesh", os.path.join(folder, "welded.mesh")],
                         ["pack", "hostile.mesh", os.path.join(folder, "packed")],
                         ["resave", "hostile.mesh", os.path.join(folder, "resaved.mesh")]):
                r = run(verb[0], os.path.join(folder, verb[1]), verb[2])
                check(r.returncode == 1 and message in r.stderr, "%s: %s exit %d, stderr %r" % (name, verb[0], r.returncode,
                                                                                                  r.stderr))
    # The base mesh itself reads.
    r = run("info", file_of(folder, "good.mesh", good))
    check(r.returncode == 0, "the base mesh reads: " + r.stderr)


with tempfile.TemporaryDirectory() as folder:
    layouts(folder)
    hostile(folder)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
