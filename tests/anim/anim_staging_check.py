"""kvtool anim staging on the software Vulkan driver under the validation layer: the staged
inputs against numpy computations from the mesh's own data, sub-mesh vertex sets, the push of
CPU records into the vertex buffer, and the rest buffer of a staged mesh.

usage: anim_staging_check.py KVTOOL
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mesh"))
from meshblocks import MeshData, floats, write_mesh  # noqa: E402

KVTOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def kvtool(*args):
    return subprocess.run([KVTOOL] + [str(a) for a in args], capture_output=True, text=True, timeout=600)


def staging(mesh, *args):
    r = kvtool("anim", "staging", mesh, *args, "--validate")
    return r, r.stdout.strip().splitlines()


def load(folder, name, dtype, width):
    path = os.path.join(folder, name)
    return np.fromfile(path, dtype=dtype).reshape(-1, width) if width > 1 else np.fromfile(path, dtype=dtype)


def quantise(v):
    v = np.clip(np.asarray(v, np.float64), -1, 1)
    q = np.floor((v * 0.5 + 0.5) * 1022 + 0.5).astype(np.int64)
    return q


def fields(word):
    word = np.asarray(word, np.int64)
    return np.stack([word & 1023, (word >> 10) & 1023, (word >> 20) & 1023], axis=1)


def texcoord_params(uv):
    lo, hi = np.float32(uv.min()), np.float32(uv.max())
    rng = np.float32(hi - lo)
    return (float(lo), float(rng)) if 0 <= rng <= 2 else (0.0, -1.0)


def check_inputs(name, folder, expect_tangents):
    pos = load(folder, "mesh_positions.f32", "<f4", 3)
    n = len(pos)
    got_pos = load(folder, "positions.bin", "<u4", 3)
    check(np.array_equal(got_pos, pos.view("<u4")), name + ": positions are not bit-equal")
    frames = load(folder, "tangentsnormals.bin", "<u4", 2)
    check(frames.shape == (n, 2), name + ": tangent frames of %s" % (frames.shape,))
    normals = load(folder, "mesh_normals.f32", "<f4", 3)
    check(np.abs(fields(frames[:, 1]) - quantise(normals)).max() <= 1, name + ": normal words off by more than a step")
    check(np.all(frames[:, 1] >> 30 == 0), name + ": normal words with bits 30-31 set")
    if expect_tangents:
        t = load(folder, "mesh_tangents.f32", "<f4", 3)
        b = load(folder, "mesh_bitangents.f32", "<f4", 3)
        right = np.einsum("ij,ij->i", t.astype(np.float64), np.cross(b.astype(np.float64), normals.astype(np.float64))) >= 0
        check(np.abs(fields(frames[:, 0]) - quantise(t)).max() <= 1, name + ": tangent words off by more than a step")
        check(np.array_equal((frames[:, 0] >> 30) & 1, right.astype(np.uint32)), name + ": handedness bits")
        check(right.any() and not right.all(), name + ": the fixture should hold both handednesses")
        check(np.all(frames[:, 0] >> 31 == 0), name + ": tangent bit 31 set")
    else:
        check(np.all(frames[:, 0] == 0), name + ": tangent words without tangents must be 0")
    uv = load(folder, "mesh_uv.f32", "<f4", 2)
    offset, rng = texcoord_params(uv)
    with open(os.path.join(folder, "texcoord_params.txt")) as f:
        stated = [float(x) for x in f.read().split()]
    check(np.allclose(stated, [offset, rng], rtol=0, atol=1e-7), name + ": texcoord params %s vs %s" % (stated, (offset, rng)))
    tex = np.fromfile(os.path.join(folder, "texcoords.bin"), "<u4")
    if rng >= 0:
        scale = 0.0 if rng < 2.0 ** -23 else 65535.0 / rng
        q = np.floor((uv.astype(np.float64) - offset) * scale + 0.5).astype(np.int64)
        got = np.stack([tex & 0xFFFF, tex >> 16], axis=1).astype(np.int64)
        check(len(tex) == n and np.abs(got - q).max() <= 1, name + ": packed texture words")
    else:
        check(np.array_equal(tex.reshape(-1, 2), uv.view("<u4")), name + ": float texture coordinates")
    return n


def grid_obj(path, side, split_row, rng):
    lines = []
    for y in range(side + 1):
        for x in range(side + 1):
            lines.append("v %r %r %r" % (x / side, y / side, float(rng.normal() * 0.1)))
            lines.append("vt %r %r" % (x / side, y / side))
            nrm = rng.normal(size=3) * 0.2 + [0, 0, 1]
            nrm /= np.linalg.norm(nrm)
            lines.append("vn %r %r %r" % tuple(float(c) for c in nrm))
    for group, rows in (("top", range(0, split_row)), ("bottom", range(split_row, side))):
        lines.append("usemtl " + group)
        for y in rows:
            for x in range(side):
                a = y * (side + 1) + x + 1
                c = [a, a + 1, a + side + 2, a + side + 1]
                lines.append("f " + " ".join("%d/%d/%d" % (i, i, i) for i in c))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def distinct(indices):
    seen, out = set(), []
    for i in indices:
        if i not in seen:
            seen.add(i)
            out.append(i)
    return out


with tempfile.TemporaryDirectory() as tmp:
    rng = np.random.default_rng(5)
    side, split = 6, 3
    grid = os.path.join(tmp, "grid.obj")
    grid_obj(grid, side, split, rng)
    top = split * side * 6
    total = side * side * 6
    dump = os.path.join(tmp, "grid")
    r, lines = staging(grid, "shader-buffers", "--range", "0,%d" % top, "--range", "%d,%d" % (top, total - top),
                       "--range", "0,%d" % top, "--range", "0,%d" % total, "--range", "%d,0" % total,
                       "--range", "%d,100000" % top, "--dump", dump)
    check(r.returncode == 0, "grid shader-buffers: exit %d %s" % (r.returncode, r.stderr[-2000:]))
    if r.returncode == 0:
        n = check_inputs("grid", dump, False)
        indices = np.fromfile(os.path.join(dump, "mesh_indices.u32"), "<u4").tolist()
        set_top, set_bottom = distinct(indices[:top]), distinct(indices[top:])
        expected = ["work=%d set=1" % len(set_top), "work=%d set=1" % len(set_bottom), "work=%d set=1" % len(set_top),
                    "work=%d set=0" % n, "work=0 set=1", "work=%d set=1" % len(set_bottom), "sets=4"]
        check(lines == expected, "grid lines %s, expected %s" % (lines, expected))
        check("MeshDeformStaging::getSubmeshVertexSet - no affected vertices?" in r.stderr, "empty range message")
        for fname, want in (("set_0_%d.bin" % top, set_top), ("set_%d_%d.bin" % (top, total - top), set_bottom),
                            ("set_%d_0.bin" % total, []), ("set_%d_100000.bin" % top, set_bottom)):
            got = np.fromfile(os.path.join(dump, fname), "<u4").tolist()
            check(got == want, "%s: %s vs %s" % (fname, got[:10], want[:10]))
        check(set(set_top) & set(set_bottom), "the seam row should be in both sets")

    # Tangent frames of both handednesses, texture coordinates spanning 2.5 units (floats).
    frames_mesh = os.path.join(tmp, "frames.mesh")
    count = 6
    pos = rng.normal(size=(count, 3))
    tangents = rng.normal(size=(count, 3))
    tangents /= np.linalg.norm(tangents, axis=1)[:, None]
    normals = rng.normal(size=(count, 3))
    normals /= np.linalg.norm(normals, axis=1)[:, None]
    bitangents = np.cross(normals, tangents) * np.array([1, -1, 1, -1, 1, 1])[:, None]
    uv = rng.uniform(0, 1, (count, 2))
    uv[0, 0], uv[1, 1] = -1.0, 1.5
    slots = {0: pos, 2: tangents, 3: bitangents, 4: normals, 5: uv}
    blocks = {s: (v.shape[1], floats(v.astype(np.float32).ravel().tolist())) for s, v in slots.items()}
    with open(frames_mesh, "wb") as f:
        f.write(write_mesh(MeshData(count, blocks, indices=[0, 1, 2, 3, 4, 5], wire=[])))
    dump = os.path.join(tmp, "frames")
    r, lines = staging(frames_mesh, "shader-buffers", "--dump", dump)
    check(r.returncode == 0, "frames shader-buffers: exit %d %s" % (r.returncode, r.stderr[-2000:]))
    if r.returncode == 0:
        check(lines == ["work=%d set=0" % count, "sets=0"], "frames lines %s" % lines)
        check_inputs("frames", dump, True)

    # The push: the vertex buffer holds exactly what the mesh buffer packs, 24 or 28 bytes a vertex.
    for name, path, n, stride in (("grid", grid, (side + 1) ** 2, 24), ("wide", frames_mesh, count, 28)):
        out = os.path.join(tmp, name + "-push.bin")
        r, lines = staging(path, "push", "--readback", out)
        check(r.returncode == 0 and lines[-1:] == ["bytes=%d stride=%d" % (n * stride, stride)],
              "%s push: exit %d %s %s" % (name, r.returncode, lines, r.stderr[-2000:]))
        packed = os.path.join(tmp, name + "-pack")
        kvtool("mesh", "pack", path, packed)
        with open(out, "rb") as a, open(os.path.join(packed, "vertex.bin"), "rb") as b:
            check(a.read() == b.read(), name + ": pushed records differ from the packed ones")
    r, lines = staging(grid, "push", "--readback", os.path.join(tmp, "x.bin"), "--before-update")
    check(r.returncode == 1 and "MeshDeformStaging::pushCPUToGPU - !data" in r.stderr,
          "push before update: exit %d %s" % (r.returncode, r.stderr[-500:]))

    # The rest buffer once deformed data was staged, with the mesh's bounds.
    r, lines = staging(frames_mesh, "rest")
    want = "before=own after=rest bounds=" + " ".join(
        "%s" % np.float32(v) for v in list(pos.astype(np.float32).min(axis=0)) + list(pos.astype(np.float32).max(axis=0)))
    got = lines[-1] if lines else ""
    check(r.returncode == 0 and got.startswith("before=own after=rest bounds="), "rest: %s %s" % (lines, r.stderr[-500:]))
    if got:
        numbers = np.array([float(x) for x in got.split("bounds=")[1].split()], np.float32)
        expect = np.concatenate([pos.astype(np.float32).min(axis=0), pos.astype(np.float32).max(axis=0)])
        check(np.array_equal(numbers, expect), "rest bounds %s vs %s" % (numbers, expect))

if failures:
    sys.exit(1)
print("ok")
