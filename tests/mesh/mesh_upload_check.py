"""kvtool mesh upload and gather on the software Vulkan driver under the validation layer:
every buffer read back from the device equals what "mesh pack" writes (bytes and summary
line), and triangle corners gathered through the mesh buffer's shader bindings equal the
mesh's positions bit for bit, for 16- and 32-bit indices, packed and float records, from the
first and from a later triangle.

usage: mesh_upload_check.py KVTOOL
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


def mesh_file(tmp, name, n, slots, indices, wire=()):
    path = os.path.join(tmp, name + ".mesh")
    blocks = {s: (v.shape[1], floats(v.astype(np.float32).ravel().tolist())) for s, v in slots.items()}
    with open(path, "wb") as f:
        f.write(write_mesh(MeshData(n, blocks, indices=list(indices), wire=list(wire))))
    return path


def kvtool(*args):
    return subprocess.run([KVTOOL, "mesh"] + [str(a) for a in args], capture_output=True, text=True, timeout=600)


def upload_case(tmp, name, n, slots, indices, wire=()):
    path = mesh_file(tmp, name, n, slots, indices, wire)
    packed, uploaded = os.path.join(tmp, name + "-pack"), os.path.join(tmp, name + "-upload")
    p = kvtool("pack", path, packed)
    u = kvtool("upload", path, uploaded, "--validate")
    check(p.returncode == 0, "%s: pack exit %d %s" % (name, p.returncode, p.stderr[-2000:]))
    check(u.returncode == 0, "%s: upload exit %d %s" % (name, u.returncode, u.stderr[-2000:]))
    if p.returncode or u.returncode:
        return
    check(p.stdout.strip().splitlines()[-1] == u.stdout.strip().splitlines()[-1],
          "%s: summary %r vs %r" % (name, p.stdout, u.stdout))
    names = sorted(os.listdir(packed))
    check(names == sorted(os.listdir(uploaded)), "%s: files %s vs %s" % (name, names, sorted(os.listdir(uploaded))))
    for fname in names:
        with open(os.path.join(packed, fname), "rb") as a, open(os.path.join(uploaded, fname), "rb") as b:
            check(a.read() == b.read(), "%s: %s differs" % (name, fname))


def gather_case(tmp, name, n, slots, indices, first, count, wide):
    path = mesh_file(tmp, name, n, slots, indices)
    out = os.path.join(tmp, "%s-%d" % (name, first))
    r = kvtool("gather", path, first, count, out, "--validate")
    check(r.returncode == 0, "%s from %d: exit %d %s" % (name, first, r.returncode, r.stderr[-2000:]))
    if r.returncode:
        return
    check(r.stdout.strip().splitlines()[-1] == "triangles=%d" % count, "%s: %r" % (name, r.stdout))
    pack = kvtool("pack", path, out + "-pack")
    check(("index_bits=%d" % (32 if wide else 16)) in pack.stdout, "%s: %r" % (name, pack.stdout))
    got = np.fromfile(os.path.join(out, "corners.bin"), dtype="<u4")
    positions = slots[0].astype(np.float32).view(np.uint32)
    want = positions[np.asarray(indices, np.int64)[first * 3:(first + count) * 3]].ravel()
    check(got.shape == want.shape and np.array_equal(got, want), "%s from %d: corners differ" % (name, first))


rng = np.random.default_rng(11)
with tempfile.TemporaryDirectory() as tmp:
    # Buffers read back: one case per buffer form.
    tri = [0, 1, 2, 0, 2, 3]
    pos = rng.normal(size=(4, 3))
    upload_case(tmp, "plain", 4, {0: pos, 5: rng.uniform(0, 1, (4, 2))}, tri, [0, 1, 1, 2, 2, 3, 3, 0])
    upload_case(tmp, "floats", 4, {0: pos, 5: rng.uniform(0, 2.5, (4, 2)) + [[0, 0], [2.5, 0], [0, 0], [0, 0]]}, tri)
    upload_case(tmp, "extras", 4, {0: pos, 1: np.array([[1.5, -0.5, np.nan], [0.2, 0.4, 0.6], [1, 1, 1], [0, 0, 0]]),
                                   2: rng.normal(size=(4, 3)), 3: rng.normal(size=(4, 3)), 4: rng.normal(size=(4, 3)),
                                   6: rng.uniform(-0.5, 1.5, (4, 2)), 7: rng.normal(size=(4, 3))}, tri, [0, 2])
    upload_case(tmp, "second set as floats", 4, {0: pos, 6: np.array([[0, 0], [5, 0.5], [1, 1], [0, 2]])}, tri)
    for n in (65534, 65535):
        big = np.zeros((n, 3))
        big[:, 0] = np.arange(n)
        upload_case(tmp, "%d vertices" % n, n, {0: big}, [0, 1, n - 1], [0, n - 1, 1])

    # Corners gathered: a 16-bit grid mesh (packed records), the same as floats, and a 32-bit mesh.
    side = 9
    grid = rng.normal(size=(side * side, 3))
    quads = []
    for y in range(side - 1):
        for x in range(side - 1):
            a = y * side + x
            quads += [a, a + 1, a + side + 1, a, a + side + 1, a + side]
    triangles = len(quads) // 3
    uv = rng.uniform(0, 1, (side * side, 2))
    for first in (0, 37):
        gather_case(tmp, "grid16", side * side, {0: grid, 5: uv}, quads, first, triangles - first, False)
        gather_case(tmp, "grid16-floats", side * side, {0: grid, 5: uv * 3}, quads, first, 20, False)
    n = 70000
    wide = rng.normal(size=(n, 3))
    wide_indices = rng.integers(0, n, size=300).tolist()
    for first in (0, 55):
        gather_case(tmp, "wide32", n, {0: wide}, wide_indices, first, 100 - first, True)

    # A range past the last triangle is refused.
    path = mesh_file(tmp, "small", 4, {0: pos}, tri)
    r = kvtool("gather", path, 1, 2, os.path.join(tmp, "past"))
    check(r.returncode == 1 and "past" in r.stderr, "range past the end: exit %d %r" % (r.returncode, r.stderr))

if failures:
    sys.exit(1)
print("ok")
