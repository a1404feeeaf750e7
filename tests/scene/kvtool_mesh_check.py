#!/usr/bin/python3
"""kvtool scene run with mesh objects, checked against independent readers and numpy models.

Scene files are read with this check's own reader of serializer blocks and mesh blocks; the
triangles of the OBJ fixtures, ray hits (Moller-Trumbore), boxes, clip planes and statistics
texts are computed here from the fixtures and the rules they follow.

usage: kvtool_mesh_check.py KVTOOL   (run from the source folder: the data files are found there)
"""
import atexit
import shutil
import collections
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesh"))
from meshblocks import block, name8  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvmesh")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(lines, expect_ok=True, extra=()):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as script:
        script.write("\n".join(lines) + "\n")
    result = subprocess.run([KVTOOL, "scene", "run", path, "--validate", *extra], capture_output=True, text=True)
    if expect_ok and result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stderr[-3000:])
    return result


def kv(*args):
    result = subprocess.run([KVTOOL, "scene", *args, "--validate"], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("kvtool scene %s failed:\n%s" % (args[0], result.stderr[-3000:]))
    return result


def tmp(name):
    return os.path.join(TMP, name)


# ---------------------------------------------------------------- the stream reader
def blocks_of(data):
    """(name, fields as an ordered dict, payload, start, end) for every block of a stream."""
    out, at = [], 0
    while at + 16 <= len(data):
        start = at
        name = data[at:at + 8].rstrip(b"\0").decode("ascii")
        count, size = struct.unpack_from("<II", data, at + 8)
        body = at + 16 + 16 * count
        fields = collections.OrderedDict()
        for k in range(count):
            h = at + 16 + 16 * k
            fname = data[h:h + 8].rstrip(b"\0").decode("ascii")
            offset, fsize = struct.unpack_from("<II", data, h + 8)
            fields[fname] = data[body + offset:body + offset + fsize]
        at = body + size
        out.append((name, fields, data[body:at], start, at))
    return out


def u32(b):
    return struct.unpack("<I", b)[0]


def i32(b):
    return struct.unpack("<i", b)[0]


def objects_of(blocks):
    """Per object header: (index of its SObjHdr, type code, name)."""
    out = []
    for k, (name, fields, _, _, _) in enumerate(blocks):
        if name == "SObjHdr":
            code = u32(fields["typeID"]).to_bytes(4, "big").decode("ascii")
            obj_name = blocks[k + 1][1]["name"][4:].decode()
            out.append((k, code, obj_name))
    return out


def mesh_after(blocks, k):
    """The mesh whose "Desc" is the first after block k: positions (n,3), indices, wire."""
    while blocks[k][0] != "Desc":
        k += 1
    desc = blocks[k][1]
    n = u32(desc["vcount"])
    slots, indices, wire = {}, [], []
    j = k + 1
    while j < len(blocks) and blocks[j][0] != "Desc" and blocks[j][0] not in ("SChilds", "SObjHdr"):
        name, fields, payload = blocks[j][:3]
        if name == "Attrib" and fields["comps"][0] and n:
            comps = fields["comps"][0]
            slots[fields["id"][0]] = np.frombuffer(blocks[j + 1][2], np.float32).reshape(n, comps)
        elif name == "IndDat":
            indices = list(struct.unpack("<%dI" % (len(payload) // 4), payload))
        elif name == "WFrDat":
            wire = list(struct.unpack("<%dI" % (len(payload) // 4), payload))
        j += 1
    return {"n": n, "slots": slots, "indices": indices, "wire": wire, "end": j}


def tri_key(corners):
    """A triangle as its corner positions, rotated so the smallest corner leads (winding kept)."""
    corners = [tuple(round(float(x), 5) for x in c) for c in corners]
    k = corners.index(min(corners))
    return tuple(corners[k:] + corners[:k])


def mesh_tris(mesh, start=0, count=None):
    idx = mesh["indices"]
    count = len(idx) - start if count is None else count
    pos = mesh["slots"][0]
    return sorted(tri_key([pos[idx[i]], pos[idx[i + 1]], pos[idx[i + 2]]]) for i in range(start, start + count, 3))


# ---------------------------------------------------------------- OBJ fixtures
def write_obj(path, positions, faces, uvs=None, normals=None):
    """faces: (material or None, [(v, t, n) one-based]) in order."""
    with open(path, "w") as f:
        for p in positions:
            f.write("v %r %r %r\n" % tuple(p))
        for t in uvs or []:
            f.write("vt %r %r\n" % tuple(t))
        for n in normals or []:
            f.write("vn %r %r %r\n" % tuple(n))
        current = None
        for material, corners in faces:
            if material != current:
                f.write("usemtl %s\n" % material)
                current = material
            f.write("f " + " ".join("%d/%d/%d" % c for c in corners) + "\n")


def obj_tris(positions, faces, material=None):
    out = []
    for m, corners in faces:
        if material is not None and m != material:
            continue
        for i in range(1, len(corners) - 1):
            out.append(tri_key([positions[corners[0][0] - 1], positions[corners[i][0] - 1], positions[corners[i + 1][0] - 1]]))
    return sorted(out)


def grid(nx, ny, material="Steel", size=1.0):
    positions = [(x * size, y * size, 0.0) for y in range(ny) for x in range(nx)]
    uvs = [(x / (nx - 1), y / (ny - 1)) for y in range(ny) for x in range(nx)]
    faces = []
    for y in range(ny - 1):
        for x in range(nx - 1):
            a = y * nx + x + 1
            quad = [a, a + 1, a + 1 + nx, a + nx]
            faces.append((material, [(v, v, 1) for v in quad]))
    return positions, faces, uvs, [(0.0, 0.0, 1.0)]


def mixed_fixture():
    """Two materials in three runs, a pentagon, shared positions, a cube corner."""
    positions = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0), (2.5, 0.5, 0.3),
                 (0, 0, 1), (1, 0, 1)]
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1), (0.5, 0.5)]
    normals = [(0, 0, 1), (0, -1, 0)]
    faces = [("Steel", [(1, 1, 1), (2, 2, 1), (3, 3, 1), (4, 4, 1)]),
             ("Wood", [(2, 1, 1), (5, 2, 1), (7, 5, 1), (6, 3, 1), (3, 4, 1)]),
             ("Steel", [(1, 1, 2), (8, 4, 2), (9, 3, 2), (2, 2, 2)])]
    return positions, faces, uvs, normals


MESH_FIELDS = ["tan", "tanInt", "bcull", "shad", "invis", "fixtan", "hasMesh", "hasSbMsh", "tn3DSFix", "sdEnable",
               "sdMode", "sdVprt", "sdWFMode", "sdSvEdg", "sdShpEg", "sdMemSav", "sdSharp", "sdPNTess", "sdPNSmth"]


# ---------------------------------------------------------------- 1: saved files
def check_saved_files():
    positions, faces, uvs, normals = mixed_fixture()
    write_obj(tmp("mixed.obj"), positions, faces, uvs, normals)
    run(["mesh M %s" % tmp("mixed.obj"), "save %s" % tmp("m0.kvs"), "snapshot %s" % tmp("m1.kvs")])
    for mode, path in ((0, tmp("m0.kvs")), (1, tmp("m1.kvs"))):
        data = open(path, "rb").read()
        blocks = blocks_of(data)
        k = next(i for i, b in enumerate(blocks) if b[0] == "MeshSO")
        fields = blocks[k][1]
        check(list(fields) == MESH_FIELDS + (["meshTokn"] if mode == 1 else []),
              "mode %d MeshSO fields %s" % (mode, list(fields)))
        check(fields["hasSbMsh"] == b"\1" and fields["tn3DSFix"] == b"\0" and fields["hasMesh"] == b"\1",
              "mode %d flags of MeshSO" % mode)
        mesh = mesh_after(blocks, k + 1)
        check(mesh_tris(mesh) == obj_tris(positions, faces), "mode %d triangles differ from the fixture" % mode)
        subs = [(i, n) for i, code, n in objects_of(blocks) if code == "SMHO"]
        check([n for _, n in subs] == ["Steel", "Wood", "Steel"], "sub-mesh names %s" % subs)
        for i, name in subs:
            sub = next(b for b in blocks[i:] if b[0] == "SubMshSO")[1]
            start, count = u32(sub["smIndSta"]), u32(sub["smIndCou"])
            check(sub["matName"][4:].decode() == name, "matName of %s" % name)
            mine = mesh_tris(mesh, start, count)
            # One run of the material: its faces are those of the run in file order.
            check(all(t in obj_tris(positions, faces, name) for t in mine) and len(mine) > 0,
                  "range of %s holds faces of another material" % name)
        runs = []
        for i, name in subs:
            sub = next(b for b in blocks[i:] if b[0] == "SubMshSO")[1]
            runs += mesh_tris(mesh, u32(sub["smIndSta"]), u32(sub["smIndCou"]))
        check(sorted(runs) == obj_tris(positions, faces), "mode %d ranges do not cover the mesh once" % mode)
        out = tmp("again%d.kvs" % mode)
        kv("resave", path, out, "--mode", str(mode))
        check(open(out, "rb").read() == data, "mode %d resave is not byte for byte" % mode)


# ---------------------------------------------------------------- 2: hand-written legacy files
def rebuild(blocks, replace):
    """The stream with block k replaced by replace[k] (bytes; b"" drops it)."""
    data = open(tmp("base.kvs"), "rb").read()
    out = b""
    for k, b in enumerate(blocks):
        out += replace.get(k, data[b[3]:b[4]])
    return out


def mesh_so_fields(fields, drop=(), **values):
    out = []
    for name, value in fields.items():
        if name in drop:
            continue
        out.append((name, values.pop(name, value)))
    return out + list(values.items())


def check_legacy_files():
    positions, faces, uvs, normals = grid(3, 3, "Default")
    write_obj(tmp("small.obj"), positions, faces, uvs, normals)
    run(["mesh M %s" % tmp("small.obj"), "save %s" % tmp("base.kvs")])
    data = open(tmp("base.kvs"), "rb").read()
    blocks = blocks_of(data)
    k = next(i for i, b in enumerate(blocks) if b[0] == "MeshSO")
    mesh = mesh_after(blocks, k + 1)
    sub_header = next(i for i, code, _ in objects_of(blocks) if code == "SMHO")
    # The mesh object's own "SChilds" follows its mesh; the sub-mesh object ends with its own.
    own_children = mesh["end"]
    sub_end = next(i for i in range(sub_header, len(blocks)) if blocks[i][0] == "SChilds")
    check(own_children + 1 == sub_header, "stream layout: sub-mesh right after the mesh's child count")
    fields = blocks[k][1]
    icount, wcount = len(mesh["indices"]), len(mesh["wire"])

    def legacy(path, **values):
        drop = values.pop("drop", ())
        replace = {k: block("MeshSO", mesh_so_fields(fields, drop=drop, **values)),
                   own_children: block("SChilds", [("count", struct.pack("<I", 0))])}
        for i in range(sub_header, sub_end + 1):
            replace[i] = b""
        with open(path, "wb") as f:
            f.write(rebuild(blocks, replace))

    steel = struct.pack("<I", 5) + b"Steel"
    legacy(tmp("legacy.kvs"), drop=("hasSbMsh",), matName=steel)
    out = run(["load %s" % tmp("legacy.kvs"), "tree", "get Scene/M/Steel savedRange", "get Scene/M/Steel material"])
    lines = out.stdout.splitlines()
    check(any(l.endswith(" SMHO %s 0x12E2 0 Steel" % l.split()[2]) for l in lines if " SMHO " in l),
          "legacy sub-mesh missing: %s" % lines)
    check("0 %d 0 %d" % (icount, wcount) in lines and "Steel" in lines[-1:], "legacy sub-mesh range: %s" % lines[-2:])

    # "tan" 3 without "tn3DSFix": tangents made again in stream mode 0, kept in mode 1. The stored
    # tangents are replaced by a marker no generator makes.
    tangent_attrib = next(i for i in range(k, len(blocks)) if blocks[i][0] == "Attrib" and blocks[i][1]["id"][0] == 2)
    n = mesh["n"]
    marker = np.tile(np.array([0.25, 0.5, 0.75], np.float32), (n, 1))
    replace = {k: block("MeshSO", mesh_so_fields(fields, drop=("tn3DSFix",), tan=struct.pack("<i", 3))),
               tangent_attrib + 1: name8("AttrDat") + struct.pack("<II", 0, marker.nbytes) + marker.tobytes()}
    with open(tmp("tan3.kvs"), "wb") as f:
        f.write(rebuild(blocks, replace))
    for mode, regenerated in ((0, True), (1, False)):
        out = tmp("tan3-%d.kvs" % mode)
        kv("resave", tmp("tan3.kvs"), out, "--mode", str(mode))
        b2 = blocks_of(open(out, "rb").read())
        k2 = next(i for i, b in enumerate(b2) if b[0] == "MeshSO")
        tangents = mesh_after(b2, k2 + 1)["slots"][2]
        check(np.allclose(tangents, marker) != regenerated,
              "tan 3 without tn3DSFix in mode %d: regenerated=%s" % (mode, not regenerated))
    # "tan" -1: the preference's convention.
    replace = {k: block("MeshSO", mesh_so_fields(fields, tan=struct.pack("<i", -1)))}
    with open(tmp("tanpref.kvs"), "wb") as f:
        f.write(rebuild(blocks, replace))
    kv("resave", tmp("tanpref.kvs"), tmp("tanpref-out.kvs"), "--pref", "defaultTangentMethod=Maya")
    b2 = blocks_of(open(tmp("tanpref-out.kvs"), "rb").read())
    check(i32(next(b for b in b2 if b[0] == "MeshSO")[1]["tan"]) == 2, "tan -1 does not take the preference")
    # "tanInt" from a file follows the setter's rule: 2 and above store 0.
    for stored, want in ((1, "1"), (7, "0")):
        replace = {k: block("MeshSO", mesh_so_fields(fields, tanInt=struct.pack("<i", stored)))}
        with open(tmp("tanint.kvs"), "wb") as f:
            f.write(rebuild(blocks, replace))
        got = run(["load %s" % tmp("tanint.kvs"), "get M tangentCalculation"]).stdout.splitlines()[-1]
        check(got == want, "tanInt %d read as %s" % (stored, got))
    # NaN and infinities in a file's vertex data (a hand edit): the scene reader repairs them
    # before anything draws, picks, paints, bakes or exports the mesh; a vector left all zero
    # gets its slot's axis, and every finite value keeps its bits. The undo history is trusted.
    patched, v = dict(mesh["slots"]), 4
    bad = {0: [np.nan, 0.5, np.inf], 2: [np.inf, np.nan, np.nan], 3: [0.25, -np.inf, 0.0], 4: [np.nan] * 3,
           5: [np.nan, np.inf]}
    want = {0: [0, 0.5, 0], 2: [1, 0, 0], 3: [0.25, 0, 0], 4: [0, 0, 1], 5: [0, 0]}
    replace = {}
    for slot, values in bad.items():
        attrib = next(i for i in range(k, len(blocks)) if blocks[i][0] == "Attrib" and blocks[i][1]["id"][0] == slot)
        patched[slot] = mesh["slots"][slot].copy()
        patched[slot][v] = values
        replace[attrib + 1] = name8("AttrDat") + struct.pack("<II", 0, patched[slot].nbytes) + patched[slot].tobytes()
    with open(tmp("nonfinite.kvs"), "wb") as f:
        f.write(rebuild(blocks, replace))
    for mode in (0, 1):
        out = tmp("nonfinite-%d.kvs" % mode)
        res = kv("resave", tmp("nonfinite.kvs"), out, "--mode", str(mode))
        b2 = blocks_of(open(out, "rb").read())
        slots = mesh_after(b2, next(i for i, b in enumerate(b2) if b[0] == "MeshSO") + 1)["slots"]
        for slot in bad:
            got, stored = slots[slot], patched[slot]
            others = np.delete(np.arange(n), v)
            same = got[others].tobytes() == stored[others].tobytes()
            if mode == 0:
                ok = same and np.array_equal(got[v], np.float32(want[slot]))
            else:
                ok = got.tobytes() == stored.tobytes()
            check(ok, "non-finite slot %d in mode %d: vertex %s" % (slot, mode, got[v]))
        check(("non-finite vertex values replaced" in res.stderr) == (mode == 0),
              "mode %d repair warning: %s" % (mode, res.stderr[-300:]))
    # Sub-mesh ranges outside the mesh are clamped with a warning.
    sub_block = next(i for i in range(sub_header, len(blocks)) if blocks[i][0] == "SubMshSO")
    cases = [((3, icount), (3, icount - 3 - (icount - 3) % 3)), ((icount + 9, 6), (icount, 0)),
             ((0, icount - 1), (0, icount - 3))]
    for (start, count), (want_start, want_count) in cases:
        sf = blocks[sub_block][1]
        new = [(name, struct.pack("<I", start) if name == "smIndSta" else struct.pack("<I", count)
                if name == "smIndCou" else struct.pack("<I", wcount + 1) if name == "smWfInCo" else value)
               for name, value in sf.items()]
        with open(tmp("clamp.kvs"), "wb") as f:
            f.write(rebuild(blocks, {sub_block: block("SubMshSO", new)}))
        res = run(["load %s" % tmp("clamp.kvs"), "get Scene/M/Default savedRange",
                   "pick 0.5 0.5 5 0 0 -1"])
        got = [l for l in res.stdout.splitlines() if not l.startswith("read=")][0]
        check(got == "%d %d 0 %d" % (want_start, want_count, wcount - wcount % 2),
              "clamp of %d+%d gave %s" % (start, count, got))
        check("clamped" in res.stderr, "no warning for the range %d+%d" % (start, count))


# ---------------------------------------------------------------- 3: picking and bounds
def euler(r):
    def rx(d):
        c, s = math.cos(math.radians(d)), math.sin(math.radians(d))
        return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])

    def ry(d):
        c, s = math.cos(math.radians(d)), math.sin(math.radians(d))
        return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])

    def rz(d):
        c, s = math.cos(math.radians(d)), math.sin(math.radians(d))
        return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])
    return rz(r[2]) @ rx(r[0]) @ ry(r[1])


def parse_matrix(line):
    return np.array([float(v) for v in line.split()]).reshape(4, 4)


def moller_trumbore(o, d, a, b, c, two_sided):
    e1, e2 = b - a, c - a
    p = np.cross(d, e2)
    det = e1 @ p
    if abs(det) < 1e-12 or (not two_sided and det < 0):
        return None
    inv = 1.0 / det
    s = o - a
    u = (s @ p) * inv
    if u < 0 or u > 1:
        return None
    q = np.cross(s, e1)
    v = (d @ q) * inv
    if v < 0 or u + v > 1:
        return None
    t = (e2 @ q) * inv
    return t if t > 0 else None


def check_picking():
    # A closed box made of quads (outward faces) and a bumpy grid.
    box_p = [(x, y, z) for z in (-1, 1) for y in (-1, 1) for x in (-1, 1)]
    quads = [(1, 3, 4, 2), (5, 6, 8, 7), (1, 2, 6, 5), (3, 7, 8, 4), (1, 5, 7, 3), (2, 4, 8, 6)]
    write_obj(tmp("box.obj"), box_p, [("Box", [(v, 1, 1) for v in q]) for q in quads], [(0, 0)], [(0, 0, 1)])
    gp, gf, guv, gn = grid(6, 5, "Ground", 0.5)
    gp = [(x - 1.25, y - 1.0, 0.2 * math.sin(3 * x) * math.cos(2 * y)) for x, y, _ in gp]
    write_obj(tmp("ground.obj"), gp, gf, guv, gn)
    placements = {"A": ((0.5, 0.2, -0.3), (30, 45, 10), (1.5, 0.7, 1.2), tmp("box.obj")),
                  "B": ((2.0, -0.5, 1.0), (-20, 15, 70), (1.2, 1.6, 0.8), tmp("ground.obj"))}
    setup = []
    for name, (t, r, s, path) in placements.items():
        setup += ["mesh %s %s" % (name, path), "set %s translation %r %r %r" % ((name,) + t),
                  "set %s rotation %r %r %r" % ((name,) + r), "set %s scale %r %r %r" % ((name,) + s)]
    out = run(setup + ["world A", "world B", "get A worldBounds", "get B worldBounds", "get A localBounds",
                       "find name Box", "find name Ground", "bounds", "world \"Main Camera\""]).stdout.splitlines()
    worlds = {"A": parse_matrix(out[0]), "B": parse_matrix(out[1])}
    sub_uids = {int(out[5].split()[0]): "A", int(out[6].split()[0]): "B"}
    tris = {}
    for name, positions, faces in (("A", box_p, [("Box", [(v, 1, 1) for v in q]) for q in quads]), ("B", gp, gf)):
        w = worlds[name]
        world_p = [np.append(np.array(p, float), 1.0) @ w for p in positions]
        tris[name] = []
        for _, corners in faces:
            for i in range(1, len(corners) - 1):
                tris[name].append([world_p[corners[0][0] - 1][:3], world_p[corners[i][0] - 1][:3],
                                   world_p[corners[i + 1][0] - 1][:3]])
        box = np.array([p for t in tris[name] for p in t])
        got = np.array([float(v) for v in out[2 if name == "A" else 3].split()])
        # The world box is the box of the eight transformed corners of the local box.
        local = np.array(positions, float)
        lo, hi = local.min(0), local.max(0)
        corners = np.array([[x, y, z, 1.0] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]) @ w
        check(np.allclose(got, np.concatenate([corners[:, :3].min(0), corners[:, :3].max(0)]), atol=1e-4),
              "world bounds of %s: %s" % (name, got))
        check(np.all(got[:3] <= box.min(0) + 1e-4) and np.all(got[3:] >= box.max(0) - 1e-4),
              "world bounds of %s miss the mesh" % name)
    both = [np.array([float(v) for v in out[k].split()]) for k in (2, 3)]
    scene_box = out[7].split()
    want = np.concatenate([np.minimum(both[0][:3], both[1][:3]), np.maximum(both[0][3:], both[1][3:])])
    check(scene_box[0] == "min" and scene_box[4] == "max" and
          np.allclose([float(v) for v in scene_box[1:4] + scene_box[5:8]], want, atol=1e-5),
          "scene bounds %s, want %s" % (out[7], want))
    rng = random.Random(7)
    rays = []
    for _ in range(300):
        target = np.array([rng.uniform(-1.5, 3.5), rng.uniform(-2, 2), rng.uniform(-1.5, 2.5)])
        origin = target + np.array([rng.uniform(-1, 1) for _ in range(3)]) * 6
        d = target - origin
        d /= np.linalg.norm(d)
        rays.append((origin, d))

    def reference(o, d, two_sided, visible=("A", "B")):
        best = (None, math.inf)
        for name in visible:
            for a, b, c in tris[name]:
                t = moller_trumbore(o, d, a, b, c, two_sided)
                if t is not None and t < best[1]:
                    best = (name, t)
        return best

    for label, extra, two_sided, visible in (("culled", [], False, ("A", "B")),
                                             ("two-sided", ["set A cullBackFaces 0", "set B cullBackFaces 0"], True,
                                              ("A", "B")),
                                             ("invisible", ["set B invisibleToCamera 1"], False, ("A",)),
                                             ("hidden", ["call setHidden A 1 1"], False, ("B",))):
        # Camera icons are not part of the model: the picks skip them.
        lines = setup + extra + ["pick %r %r %r %r %r %r skip-gizmos" % (tuple(o) + tuple(d)) for o, d in rays]
        got = run(lines).stdout.splitlines()
        bad = 0
        for (o, d), line in zip(rays, got):
            want = reference(o, d, two_sided, visible)
            if line == "none":
                ok = want[0] is None
            else:
                uid, dist = line.split()
                ok = sub_uids.get(int(uid)) == want[0] and abs(float(dist) - want[1]) < 1e-4 * max(1, want[1])
            bad += 0 if ok else 1
        hits = sum(1 for line in got if line != "none")
        check(bad == 0 and hits > 30, "%s picks: %d of %d differ (%d hits)" % (label, bad, len(rays), hits))

    # Scene bounds and clip planes from the two meshes' world boxes (the draw list).
    boxes = [np.array([float(v) for v in out[k].split()]) for k in (2, 3)]
    lo = np.minimum(boxes[0][:3], boxes[1][:3])
    hi = np.maximum(boxes[0][3:], boxes[1][3:])
    cam = parse_matrix(out[8])
    rng = random.Random(3)
    for _ in range(4):
        r = euler([rng.uniform(-60, 60) for _ in range(3)])
        c = np.eye(4)
        c[:3, :3] = r
        c[3, :3] = [rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(6, 10)]
        m16 = " ".join("%r" % v for v in c.reshape(-1))
        got = run(setup + ["clip persp 0.5 50 1 " + m16, "clip ortho 0.5 50 1 " + m16]).stdout.splitlines()[-2:]
        # Perspective.
        v = -c[2, :3] / np.linalg.norm(c[2, :3])
        p = c[3, :3]
        g = -(v @ p)
        near_min, far_max = math.inf, -math.inf
        for b in boxes:
            far_max = max(far_max, sum(max(v[k] * b[k], v[k] * b[k + 3]) for k in range(3)))
            near_min = min(near_min, sum(min(v[k] * b[k], v[k] * b[k + 3]) for k in range(3)))
        if not np.array_equal(cam, c):
            e = v @ cam[3, :3]
            if e + g > 0:
                near_min = min(near_min, e)
        far_max += g
        near, far = (max((near_min + g) * 0.999 * 0.5, far_max * 0.01), far_max) if far_max > 0 else (0.5, 50)
        fields = dict(f.split("=") for f in got[0].split())
        check(abs(float(fields["near"]) - near) < 1e-3 * max(1, near) and
              abs(float(fields["far"]) - far) < 1e-3 * max(1, far), "clip persp %s, want %r %r" % (got[0], near, far))
        # Orthographic.
        centre = (lo + hi) / 2
        radius = np.linalg.norm(hi - lo) / 2
        radius = max(radius, np.linalg.norm(cam[3, :3] - centre) + 0.5)
        d = np.linalg.norm(centre) + radius
        pos = (p @ c[0, :3]) * c[0, :3] + (p @ c[1, :3]) * c[1, :3] + d * c[2, :3]
        fields = dict(f.split("=") for f in got[1].split())
        got_pos = np.array([float(x) for x in fields["position"].split(",")])
        check(float(fields["near"]) == 0 and abs(float(fields["far"]) - 3.5 * d) < 1e-3 * d and
              np.allclose(got_pos, pos, atol=1e-3), "clip ortho %s, want far %r position %s" % (got[1], 3.5 * d, pos))


# ---------------------------------------------------------------- 4: tangents and dynamic buffers
def check_tangents_and_dynamic():
    # Two quads sharing an edge; the second's texture is mirrored, so the shared vertices are used
    # by triangles of both windings.
    positions = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (2, 0, 0), (2, 1, 0)]
    uvs = [(0, 0), (1, 0), (1, 1), (0, 1)]
    faces = [("Left", [(1, 1, 1), (2, 2, 1), (3, 3, 1), (4, 4, 1)]),
             ("Right", [(2, 2, 1), (5, 1, 1), (6, 4, 1), (3, 3, 1)])]
    write_obj(tmp("mirror.obj"), positions, faces, uvs, [(0, 0, 1)])
    res = run(["mesh M %s" % tmp("mirror.obj"), "get M mesh", "set M fixMirroredTangents 1", "get M mesh",
               "set M fixMirroredTangents 0", "get M mesh", "set M tangentCalculation 5", "get M tangentCalculation",
               "set M tangentCalculation 1", "get M tangentCalculation", "events",
               "call updateDynamicVertexBuffers M 0.5", "events", "call makeDynamic M", "get M mesh",
               "call updateDynamicVertexBuffers M 0.5", "events", "call makeDynamic M"],
              extra=("--pref", "defaultTangentMethod=Pellivar"))  # the generator that splits mirrored vertices
    out = res.stdout.splitlines()
    counts = [int(out[k].split()[0].split("=")[1]) for k in (0, 1, 2)]
    check(counts[1] > counts[0] and counts[2] == counts[0], "fix mirrored tangents vertex counts %s" % counts)
    check(out[3] == "0" and out[4] == "1", "tangentCalculation values %s" % out[3:5])
    uids = [int(line.split()[0]) for line in run(["mesh M %s" % tmp("mirror.obj"), "find name Left",
                                                  "find name Right"]).stdout.splitlines()]
    rest = out[5:]
    k = rest.index("result=1")
    check(rest[k + 1:k + 4] == ["MeshChange uid=%d rebuilt=0" % uids[0], "MeshChange uid=%d rebuilt=0" % uids[1]] +
          [rest[k + 3]] and rest[k + 3].startswith("result=1"), "dynamic update events %s" % rest)
    check("dynamic=1" in rest[k + 4], "makeDynamic left the mesh static: %s" % rest[k + 4])
    check(rest[-1] == "result=0" and "MeshSceneObject::makeDynamic - already dynamic" in res.stderr,
          "second makeDynamic: %s" % rest[-1])


def fnv_key(slots, v, skip=()):
    """The compared bytes of vertex v: its present slots in slot order, ignored ones left out."""
    return b"".join(slots[k][v].tobytes() for k in sorted(slots) if k not in skip)


def weld_ref(slots, indices, skip=()):
    """Welding in order of first appearance, each result vertex copied from its first source."""
    first, mapping, sources = {}, [], []
    for v in range(len(slots[0])):
        key = fnv_key(slots, v, skip)
        if key not in first:
            first[key] = len(sources)
            sources.append(v)
        mapping.append(first[key])
    return {k: a[sources] for k, a in slots.items()}, [mapping[i] for i in indices]


def split_ref(slots, indices):
    """The mirrored-texture split: one vertex per corner; a corner whose position and texture
    coordinate were first met on a triangle of the other texture winding gets a new vertex with
    its bitangent negated; then the weld of every slot."""
    corners = {k: a[indices] for k, a in slots.items()}
    uv = corners[5]
    mirrored = []
    for t in range(0, len(indices), 3):
        a, b, c = uv[t], uv[t + 1], uv[t + 2]
        flag = np.float32(b[0] - a[0]) * np.float32(c[1] - a[1]) - np.float32(b[1] - a[1]) * np.float32(c[0] - a[0]) < 0
        mirrored += [flag] * 3
    seen, number, moved = {}, [], []
    for v in range(len(indices)):
        key = corners[0][v].tobytes() + corners[5][v].tobytes()
        if key not in seen:
            seen[key] = v
            number.append(v)
        elif mirrored[seen[key]] != mirrored[v]:
            number.append(len(indices) + len(moved))
            moved.append(v)
        else:
            number.append(v)
    split = {k: np.concatenate([a, a[moved]]) for k, a in corners.items()}
    split[3][len(indices):] *= -1
    return weld_ref(split, number)


def tangents_ref(slots, indices):
    """The program's own tangent frame: unit triangle tangents summed per vertex, then
    orthogonalised against the normal (and the bitangent against both)."""
    pos, uv, nrm = (slots[k].astype(np.float64) for k in (0, 5, 4))
    T, B = np.zeros_like(pos), np.zeros_like(pos)
    unit = lambda x: x / np.linalg.norm(x) if np.linalg.norm(x) > 0 else x  # noqa: E731
    for t in range(0, len(indices), 3):
        i0, i1, i2 = indices[t:t + 3]
        e1, e2 = pos[i1] - pos[i0], pos[i2] - pos[i0]
        ds1, dt1 = uv[i1] - uv[i0]
        ds2, dt2 = uv[i2] - uv[i0]
        det = ds1 * dt2 - ds2 * dt1
        r = 1.0 / det if det != 0 else 1.0
        for i in (i0, i1, i2):
            T[i] += unit((e1 * dt2 - e2 * dt1) * r)
            B[i] += unit((e2 * ds1 - e1 * ds2) * r)
    for v in range(len(pos)):
        n = nrm[v]
        T[v] = unit(T[v] - n * (T[v] @ n))
        B[v] = unit(B[v] - T[v] * (B[v] @ T[v]) - n * (B[v] @ n))
    return T, B


def check_mirrored_split():
    # A curved strip whose texture is mirrored about its middle column (u = |x - 2| / 2): both
    # halves share the middle column's positions and texture coordinates with opposite texture
    # windings. "Fix Mirrored Tangents" must split exactly those corners, in the documented
    # numbering, with tangents made again; switching it off joins them back.
    nx, ny = 5, 3
    positions = [(float(x), float(y), 0.2 * math.sin(x) * math.cos(y)) for y in range(ny) for x in range(nx)]
    uvs = [(abs(x - 2) / 2.0, y / (ny - 1.0)) for y in range(ny) for x in range(nx)]
    faces = [("Strip", [(v, v, 1) for v in (y * nx + x + 1, y * nx + x + 2, (y + 1) * nx + x + 2, (y + 1) * nx + x + 1)])
             for y in range(ny - 1) for x in range(nx - 1)]
    write_obj(tmp("strip.obj"), positions, faces, uvs, [(0.0, 0.0, 1.0)])
    run(["mesh M %s" % tmp("strip.obj"), "save %s" % tmp("strip0.kvs"), "set M fixMirroredTangents 1",
         "save %s" % tmp("strip1.kvs"), "set M fixMirroredTangents 0", "save %s" % tmp("strip2.kvs")],
        extra=("--pref", "defaultTangentMethod=Pellivar"))
    meshes = []
    for k in range(3):
        b = blocks_of(open(tmp("strip%d.kvs" % k), "rb").read())
        meshes.append(mesh_after(b, next(i for i, x in enumerate(b) if x[0] == "MeshSO") + 1))
    base = meshes[0]
    ref, ref_indices = split_ref(base["slots"], base["indices"])
    got = meshes[1]
    # The middle column: 3 positions, each used by both windings.
    check(got["n"] == base["n"] + ny and len(ref[0]) == got["n"], "split vertex counts %d -> %d (reference %d)" %
          (base["n"], got["n"], len(ref[0])))
    if len(ref[0]) == got["n"]:
        check(got["indices"] == ref_indices, "split triangle indices differ from the reference")
        check(all(np.array_equal(got["slots"][k], ref[k]) for k in (0, 4, 5)), "split positions, normals or uvs")
        T, B = tangents_ref(ref, ref_indices)
        check(np.allclose(got["slots"][2], T, atol=1e-5) and np.allclose(got["slots"][3], B, atol=1e-5),
              "split tangents differ from the reference by %g" % max(np.abs(got["slots"][2] - T).max(),
                                                                     np.abs(got["slots"][3] - B).max()))
        # Every corner's tangent follows its own half: +u runs along -x left of the middle.
        for t in range(0, len(ref_indices), 3):
            centre = ref[0][ref_indices[t:t + 3]].mean(0)
            tx = got["slots"][2][ref_indices[t:t + 3]][:, 0]
            check(np.all(np.sign(tx) == (1 if centre[0] > 2 else -1)), "triangle %d tangents %s" % (t // 3, tx))
    welded, welded_indices = weld_ref(got["slots"], got["indices"], skip=(2, 3))
    back = meshes[2]
    check(back["n"] == base["n"] and back["indices"] == welded_indices and back["indices"] == base["indices"],
          "weld after the split: %d vertices (want %d)" % (back["n"], base["n"]))
    if back["n"] == len(welded[0]):
        T, B = tangents_ref(welded, welded_indices)
        check(np.allclose(back["slots"][2], T, atol=1e-5) and np.allclose(back["slots"][3], B, atol=1e-5) and
              np.allclose(back["slots"][2], base["slots"][2], atol=1e-5), "welded tangents differ from the reference")


# ---------------------------------------------------------------- 5: statistics
def check_stats():
    positions, faces, uvs, normals = grid(40, 40)
    write_obj(tmp("grid.obj"), positions, faces, uvs, normals)
    out = run(["mesh G %s" % tmp("grid.obj"), "stats G", "save %s" % tmp("grid.kvs")]).stdout.splitlines()
    check(out[0] == "Vertices:\\t1,600\\nTriangles:\\t3,042", "stats line %r" % out[0])
    blocks = blocks_of(open(tmp("grid.kvs"), "rb").read())
    k = next(i for i, b in enumerate(blocks) if b[0] == "MeshSO")
    mesh = mesh_after(blocks, k + 1)
    comps = sum(v.shape[1] for v in mesh["slots"].values())
    memory = (len(mesh["indices"]) + len(mesh["wire"]) + mesh["n"] * comps) * 4 / 2 ** 20
    check(out[1].startswith("Memory:\\t%.2f MB\\nVRAM:\\t" % memory) and out[1].endswith(" MB"),
          "memory line %r, want %.2f" % (out[1], memory))
    vram = float(out[1].split("VRAM:\\t")[1].split()[0])
    check(vram > 0, "no VRAM figure: %r" % out[1])


# ---------------------------------------------------------------- 6: undo with meshes
def check_undo():
    positions, faces, uvs, normals = mixed_fixture()
    write_obj(tmp("undo.obj"), positions, faces, uvs, normals)
    steps = [["mesh M %s" % tmp("undo.obj")], ["set M translation 1 2 3"], ["set M castShadows 0"],
             ["set Scene/M/Wood material Brass"], ["set M tangentSpace 1"], ["scale 2"], ["set M rotation 0 90 0"]]
    lines = []
    for k, step in enumerate(steps):
        lines += step + ["push step%d" % k, "snapshot %s" % tmp("step%d.kvs" % k), "get M worldBounds",
                         "get M localBounds"]
    for k in range(len(steps) - 1, 0, -1):
        lines += ["undo", "snapshot %s" % tmp("undo%d.kvs" % (k - 1)), "get M worldBounds", "get M localBounds"]
    for k in range(1, len(steps)):
        lines += ["redo", "snapshot %s" % tmp("redo%d.kvs" % k), "get M worldBounds", "get M localBounds"]
    out = [l for l in run(lines).stdout.splitlines() if not l.startswith(("pushed=", "current="))]
    n = len(steps)
    recorded = {k: out[2 * k:2 * k + 2] for k in range(n)}
    undone = {n - 2 - j: out[2 * n + 2 * j:2 * n + 2 * j + 2] for j in range(n - 1)}
    redone = {1 + j: out[4 * n - 2 + 2 * j:4 * n + 2 * j] for j in range(n - 1)}
    for k in range(n):
        want = open(tmp("step%d.kvs" % k), "rb").read()
        if k in undone:
            check(open(tmp("undo%d.kvs" % k), "rb").read() == want, "undo to step %d: bytes differ" % k)
            check(undone[k] == recorded[k], "undo to step %d: bounds %s, want %s" % (k, undone[k], recorded[k]))
        if k in redone:
            check(open(tmp("redo%d.kvs" % k), "rb").read() == want, "redo to step %d: bytes differ" % k)
            check(redone[k] == recorded[k], "redo to step %d: bounds %s, want %s" % (k, redone[k], recorded[k]))
    # The scale step doubled the positions; undoing it brings the old ones back.
    scale_step = 5
    before = [float(v) for v in recorded[scale_step - 1][1].split()]
    after = [float(v) for v in recorded[scale_step][1].split()]
    check(np.allclose(np.array(after), 2 * np.array(before)), "scale did not scale the mesh: %s %s" % (before, after))


def main():
    check_saved_files()
    check_legacy_files()
    check_picking()
    check_tangents_and_dynamic()
    check_mirrored_split()
    check_stats()
    check_undo()
    if FAILURES:
        print("%d failures" % len(FAILURES))
        sys.exit(1)
    print("all mesh checks passed")


main()
