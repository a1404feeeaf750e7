"""kvtool mesh pack against an independent numpy packer of the GPU vertex format: texture
spans and their (offset, range), the compact and full records, frame words with the
handedness bit, colours, the second texture coordinates, cage normals and index widths.

usage: mesh_pack_check.py KVTOOL
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

from meshblocks import MeshData, floats, write_mesh

KVTOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def quantise(c):
    c = np.clip(np.asarray(c, dtype=np.float64), -1.0, 1.0)
    return np.floor(c * 511.0 + 511.5).astype(np.uint32)


def frame_word(v, default):
    v = np.asarray(v, dtype=np.float64)
    bad = ~np.all(np.isfinite(v), axis=1)
    v = np.where(bad[:, None], np.asarray(default, dtype=np.float64), v)
    length2 = np.sum(v * v, axis=1)
    scale = np.where((np.abs(1.0 - length2) > 0.001) & (length2 > 0), 1.0 / np.sqrt(np.where(length2 > 0, length2, 1)), 1.0)
    q = quantise(v * scale[:, None])
    return q[:, 0] | (q[:, 1] << 10) | (q[:, 2] << 20), v


def tex_params(uv):
    lo, hi = float(np.min(uv)), float(np.max(uv))
    rng = np.float32(hi) - np.float32(lo)
    return (lo, float(rng)) if 0 <= rng <= 2 else (0.0, -1.0)


def tex_word(uv, offset, rng):
    s = 0.0 if rng < 2.0 ** -23 else 65535.0 / rng
    q = np.floor((uv.astype(np.float64) - offset) * s + 0.5)
    q = np.clip(np.nan_to_num(q, nan=0.0), 0, 65535).astype(np.uint32)
    return q[:, 0] | (q[:, 1] << 16)


def expected(n, slots, indices, wire):
    pos = slots.get(0, np.zeros((n, 3), np.float32))
    tangent_in = slots.get(2, np.tile([1, 0, 0], (n, 1)))
    bitangent = slots.get(3, np.tile([0, 1, 0], (n, 1)))
    normal_in = slots.get(4, np.tile([0, 0, 1], (n, 1)))
    tword, tangent = frame_word(tangent_in, (1, 0, 0))
    nword, normal = frame_word(normal_in, (0, 0, 1))
    _, bit = frame_word(bitangent, (0, 1, 0))
    # Handedness from the (unnormalised, default-substituted) frame.
    _, traw = frame_word(tangent_in, (1, 0, 0))
    right = np.einsum("ij,ij->i", np.where(np.all(np.isfinite(tangent_in), axis=1)[:, None], tangent_in, (1, 0, 0)),
                      np.cross(np.where(np.all(np.isfinite(bitangent), axis=1)[:, None], bitangent, (0, 1, 0)),
                               np.where(np.all(np.isfinite(normal_in), axis=1)[:, None], normal_in, (0, 0, 1)))) >= 0
    tword = tword | (right.astype(np.uint32) << 30)
    if 5 in slots:
        uv = slots[5]
        offset, rng = tex_params(uv)
    else:
        uv, offset, rng = np.zeros((n, 2), np.float32), 0.0, 1.0
    words = [pos.astype(np.float32).view(np.uint32), tword[:, None], nword[:, None]]
    if rng >= 0:
        words.append(tex_word(uv, offset, rng)[:, None])
    else:
        words.append(uv.astype(np.float32).view(np.uint32))
    vertex = np.hstack(words).astype("<u4").tobytes()
    wide = n >= 65535
    def index_bytes(values):
        values = np.asarray(values, np.uint32)
        if wide:
            return values.astype("<u4").tobytes()
        low = (values & 0xFFFF).astype("<u2")
        if len(low) % 2:
            low = np.append(low, np.uint16(0))
        return low.tobytes()
    files = {"vertex.bin": vertex, "index.bin": index_bytes(indices), "wireframe.bin": index_bytes(wire)}
    if 1 in slots:
        col = slots[1].astype(np.float64)
        out = np.full((n, 4), 255, np.uint8)
        comps = col.shape[1]
        vals = np.floor(np.clip(np.nan_to_num(col, nan=0.0), 0, 1) * 255).astype(np.uint8)
        out[:, :comps] = vals[:, :4]
        files["color.bin"] = out.tobytes()
    if 6 in slots and slots[6].shape[1] == 2:
        off1, rng1 = tex_params(slots[6])
        files["texcoord1.bin"] = (tex_word(slots[6], off1, rng1).astype("<u4").tobytes() if rng1 >= 0
                                  else slots[6].astype("<f4").tobytes())
    if 7 in slots and slots[7].shape[1] >= 3:
        cage = slots[7].ravel()[: 3 * n].reshape(n, 3)
        files["cage.bin"] = frame_word(cage, (0, 0, 1))[0].astype("<u4").tobytes()
    return files, (offset, rng), wide


def run(name, n, slots, indices=(), wire=(), expect_stride=None, expect_params=None):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "m.mesh")
        blocks = {s: (v.shape[1], floats(v.astype(np.float32).ravel().tolist())) for s, v in slots.items()}
        with open(path, "wb") as f:
            f.write(write_mesh(MeshData(n, blocks, indices=indices, wire=wire)))
        out = os.path.join(tmp, "out")
        result = subprocess.run([KVTOOL, "mesh", "pack", path, out], capture_output=True, text=True)
        check(result.returncode == 0, "%s: exit %d %s" % (name, result.returncode, result.stderr))
        if result.returncode:
            return
        files, params, wide = expected(n, {s: v.astype(np.float32) for s, v in slots.items()}, indices, wire)
        for fname, data in files.items():
            with open(os.path.join(out, fname), "rb") as f:
                got = f.read()
            check(got == data, "%s: %s differs (%d vs %d bytes)" % (name, fname, len(got), len(data)))
        line = result.stdout.strip().splitlines()[-1]
        fields = dict(item.split("=") for item in line.split())
        stride = 24 if params[1] >= 0 else 28
        check(fields["stride"] == str(stride), "%s: %s" % (name, line))
        check(fields["index_bits"] == ("32" if wide else "16"), "%s: %s" % (name, line))
        if expect_stride:
            check(stride == expect_stride, "%s: stride %d" % (name, stride))
        if expect_params:
            off, rng = (float(x) for x in fields["texcoord0"].split(","))
            check((off, rng) == expect_params, "%s: texcoord0 %s" % (name, fields["texcoord0"]))


def with_slots(a, b):
    out = dict(a)
    out.update(b)
    return out


rng = np.random.default_rng(7)
tri = [0, 1, 2]
base = {0: rng.normal(size=(3, 3))}
run("unit span", 3, with_slots(base, {5: np.array([[0, 0], [1, 0.5], [0.25, 1]])}), tri, [0, 1], 24, (0.0, 1.0))
run("span -0.5..1.5", 3, with_slots(base, {5: np.array([[-0.5, 0], [1.5, 0.5], [0.25, 1]])}), tri, [0, 1, 1, 2], 24, (-0.5, 2.0))
run("span 0..2.5 as floats", 3, with_slots(base, {5: np.array([[0, 0], [2.5, 0.5], [0.25, 1]])}), tri, [], 28, (0.0, -1.0))
run("no coordinates", 3, dict(base), tri, [], 24, (0.0, 1.0))
frames = {2: np.array([[3, 0, 0], [0, 1, 0], [1.5, 0, 0]]), 3: np.array([[0, 1, 0], [0, 0, 1], [0, -1, 0]]),
          4: np.array([[0, 0, 2], [1, 0, 0], [0, 0, np.nan]])}
run("unnormalised and broken frames", 3, with_slots(base, frames), tri)
run("colours", 3, with_slots(base, {1: np.array([[1.5, -0.5, np.nan], [0.2, 0.4, 0.6], [1, 1, 1]])}), tri)
run("colours with alpha", 3, with_slots(base, {1: np.array([[0.1, 0.2, 0.3, 0.4], [0, 0, 0, 0], [1, 1, 1, 1]])}), tri)
run("second set packed, cage normals", 3, with_slots(base, {6: np.array([[0, 0], [0.5, 0.5], [1, 1]]),
                                                          7: np.array([[0, 0, 2], [0, 1, 0], [1, 1, 0]])}), tri)
run("second set as floats", 3, with_slots(base, {6: np.array([[0, 0], [5, 0.5], [1, 1]])}), tri)
for count in (65534, 65535):
    pos = np.zeros((count, 3))
    pos[:, 0] = np.arange(count)
    run("%d vertices" % count, count, {0: pos}, [0, 1, count - 1], [0, count - 1, 1])

if failures:
    sys.exit(1)
print("ok")
