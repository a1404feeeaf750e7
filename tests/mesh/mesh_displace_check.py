"""kvtool mesh displace / sort-items / draw on the software Vulkan driver under the validation
layer, against numpy: height and vector displacement with constant maps, relative scale,
seams closed on a split cube, generated normals against the averaged displaced face normals
and their restore, the dispatch grid, sub-mesh ranges, a material without displacement, a
data folder missing the seam shader, the depth order of draw items and a quad's wireframe.

usage: mesh_displace_check.py KVTOOL   (run from the source folder)
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

from meshblocks import MeshData, floats, mesh_arrays, write_mesh

KVTOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def mesh_file(path, positions, indices, normals=None, uv=None, wire=()):
    n = len(positions)
    slots = {0: (3, floats(np.asarray(positions, np.float32).ravel().tolist()))}
    if normals is not None:
        slots[4] = (3, floats(np.asarray(normals, np.float32).ravel().tolist()))
    if uv is not None:
        slots[5] = (2, floats(np.asarray(uv, np.float32).ravel().tolist()))
    with open(path, "wb") as f:
        f.write(write_mesh(MeshData(n, slots, indices=list(indices), wire=list(wire))))
    return path


def grid(nx, ny, fn=None):
    """A grid over (0..1)^2 in the z = 0 plane (or z = fn(x, y)), normals +z, uv = (x, y)."""
    xs, ys = np.meshgrid(np.linspace(0, 1, nx), np.linspace(0, 1, ny))
    pos = np.stack([xs.ravel(), ys.ravel(), np.zeros(nx * ny)], 1)
    if fn is not None:
        pos = fn(pos)
    idx = []
    for y in range(ny - 1):
        for x in range(nx - 1):
            a = y * nx + x
            idx += [a, a + 1, a + nx + 1, a, a + nx + 1, a + nx]
    return pos, idx, np.tile([0, 0, 1.0], (nx * ny, 1)), pos[:, :2] if fn is None else np.stack([xs.ravel(), ys.ravel()], 1)


def material(path, sub, fields, texture=None):
    text = "@Sub SRDisplacement = %s\n" % sub if sub else ""
    if sub:
        if texture:
            text += ('    Displacement Map = @Tex fileFull "%s" srgb 0 filter 1 mip 0 aniso 4 wrap 1 visible 1 @EndTex\n'
                     % texture)
        for key, value in fields.items():
            text += "    %s = %s\n" % (key, value)
        text += "@End\n"
    text += "@Sub SRMerge = SRMerge\n@End\n"
    with open(path, "w") as f:
        f.write(text)
    return path


def kv(*args, env=None):
    return subprocess.run([KVTOOL, "mesh"] + [str(a) for a in args], capture_output=True, text=True, timeout=900,
                          env=env)


def displace(tmp, name, mesh, mat, *extra):
    out = os.path.join(tmp, name + ".out")
    r = kv("displace", mesh, mat, out, *extra, "--validate")
    check(r.returncode == 0, "%s: exit %d %s" % (name, r.returncode, r.stderr[-3000:]))
    if r.returncode:
        return None, None, {}
    line = dict(kv_.split("=") for kv_ in r.stdout.split())
    with open(out, "rb") as f:
        arrays = mesh_arrays(f.read())
    return arrays, np.fromfile(out + ".vertex.bin", "<u4"), line


def packed(tmp, mesh):
    folder = mesh + "-pack"
    r = kv("pack", mesh, folder)
    check(r.returncode == 0, "pack %s: %s" % (mesh, r.stderr[-2000:]))
    return np.fromfile(os.path.join(folder, "vertex.bin"), "<u4")


def decode(words):
    q = np.stack([(words >> s) & 1023 for s in (0, 10, 20)], -1).astype(np.float64)
    return q * (2.0 / 1022.0) - 1.0


with tempfile.TemporaryDirectory() as tmp:
    T = lambda name: os.path.join(tmp, name)  # noqa: E731
    Image.new("L", (4, 4), 200).save(T("grey.png"))
    Image.new("RGB", (4, 4), (255, 128, 0)).save(T("orange.png"))
    v = 200 / 255.0
    height = {"Scale": 0.2, "Scale Center": 0.5, "Relative Scale": 0}

    # 1. Height: position + normal x 0.2 (v - 0.5); without a map nothing moves; remove restores.
    pos, idx, nrm, uv = grid(64, 64)
    flat = mesh_file(T("flat.mesh"), pos, idx, nrm, uv)
    rest = packed(tmp, flat)
    out, words, line = displace(tmp, "height", flat, material(T("h.txt"), "SRDisplacementHeight", height, T("grey.png")))
    if out:
        check(np.abs(out[0] - (pos + nrm * 0.2 * (v - 0.5))).max() < 1e-4, "height: positions")
        check(line.get("ok") == "1" and line.get("normals") == "0", "height: %r" % line)
    out, words, line = displace(tmp, "nomap", flat, material(T("n.txt"), "SRDisplacementHeight",
                                                             dict(height, **{"Scale Center": 0.9})))
    if out:
        check(np.array_equal(out[0], pos.astype(np.float32)), "no map: nothing moves")
    _, words, _ = displace(tmp, "remove", flat, T("h.txt"), "--remove")
    check(words is not None and np.array_equal(words, rest), "remove: vertex.bin equals mesh pack's")

    # Relative scale on a curved surface spanning 2 x 10 x 4 multiplies the move by 10.
    cpos, cidx, _, cuv = grid(24, 24, lambda p: np.stack([2 * p[:, 0], 10 * p[:, 1], 4 * p[:, 0] ** 2], 1))
    cn = np.stack([-8 * cpos[:, 0] / 2 * 0.5, np.zeros(len(cpos)), np.ones(len(cpos))], 1)
    cn /= np.linalg.norm(cn, axis=1, keepdims=True)
    curved = mesh_file(T("curved.mesh"), cpos, cidx, cn, cuv)
    staged_n = decode(packed(tmp, curved).reshape(-1, 6)[:, 4])
    out, _, _ = displace(tmp, "relative", curved,
                         material(T("r.txt"), "SRDisplacementHeight", dict(height, **{"Relative Scale": 1}), T("grey.png")))
    if out:
        check(np.abs(out[0] - (cpos + staged_n * 2.0 * (v - 0.5))).max() < 1e-4, "relative scale: 10x the move")

    # 2. Vector: (1, 128/255, 0) in object space, "Flip X" negates x.
    vector = {"Scale": 1}
    out, _, _ = displace(tmp, "vector", flat, material(T("v.txt"), "SRDisplacementVector", vector, T("orange.png")))
    if out:
        check(np.abs(out[0] - (pos + [1, 128 / 255.0, 0])).max() < 1e-3, "vector: offset")
    out, _, _ = displace(tmp, "flipx", flat, material(T("vx.txt"), "SRDisplacementVector", dict(vector, **{"Flip X": 1}),
                                                      T("orange.png")))
    if out:
        check(np.abs(out[0] - (pos + [-1, 128 / 255.0, 0])).max() < 1e-3, "vector: flip x")

    # 3. A cube with split seams and a checker height map: coincident vertices stay together.
    faces = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((0, 0, 0), (0, 0, 1), (0, 1, 0)), ((0, 1, 0), (0, 0, 1), (1, 0, 0)),
             ((0, 0, 0), (1, 0, 0), (0, 0, 1)), ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, 0), (0, 1, 0), (1, 0, 0))]
    cube_p, cube_n, cube_uv, cube_i = [], [], [], []
    for f, (o, du, dv) in enumerate(faces):
        o, du, dv = map(np.array, (o, du, dv))
        for k, (a, b) in enumerate(((0, 0), (1, 0), (1, 1), (0, 1))):
            cube_p.append(o + a * du + b * dv)
            cube_n.append(np.cross(du, dv))
            cube_uv.append((0.1 + 0.2 * f + 0.15 * a, 0.2 + 0.6 * b))
        cube_i += [4 * f + k for k in (0, 1, 2, 0, 2, 3)]
    checker = np.kron(np.indices((8, 8)).sum(0) % 2, np.ones((8, 8))).astype(np.uint8) * 255
    Image.fromarray(checker).save(T("checker.png"))
    cube = mesh_file(T("cube.mesh"), cube_p, cube_i, cube_n, cube_uv)
    out, _, _ = displace(tmp, "cube", cube, material(T("c.txt"), "SRDisplacementHeight", height, T("checker.png")))
    if out:
        src = np.round(np.array(cube_p), 6)
        same = all(np.array_equal(out[0][i], out[0][j]) for i in range(24) for j in range(24)
                   if np.array_equal(src[i], src[j]))
        check(same, "cube: vertices at one position end at one position")
        check(np.abs(out[0] - np.array(cube_p)).max() > 0.05, "cube: the cube was displaced")

    # 4. Generated normals on a sine height field; switched off, words 3 and 4 come back exactly.
    Image.fromarray((127.5 + 127.5 * np.sin(np.linspace(0, 4 * np.pi, 64)))[None, :].repeat(64, 0).astype(np.uint8)
                    ).save(T("sine.png"))
    spos, sidx, snrm, suv = grid(48, 48)
    sine = mesh_file(T("sine.mesh"), spos, sidx, snrm, suv)
    gen = material(T("g.txt"), "SRDisplacementHeight", dict(height, **{"Generate Normals": 1}), T("sine.png"))
    out, _, line = displace(tmp, "normals", sine, gen)
    if out:
        check(line.get("normals") == "1", "generate normals: %r" % line)
        p, tri = out[0].astype(np.float64), np.asarray(sidx).reshape(-1, 3)
        face = np.cross(p[tri[:, 1]] - p[tri[:, 0]], p[tri[:, 2]] - p[tri[:, 0]])
        acc = np.zeros_like(p)
        for c in range(3):
            np.add.at(acc, tri[:, c], face)
        acc /= np.linalg.norm(acc, axis=1, keepdims=True)
        got = out[4] / np.linalg.norm(out[4], axis=1, keepdims=True)
        angle = np.degrees(np.arccos(np.clip((acc * got).sum(1), -1, 1))).max()
        check(angle < 3.0, "generated normals within 3 degrees (worst %.2f)" % angle)
        check(np.degrees(np.arccos(np.clip(got[:, 2], -1, 1))).max() > 5, "generated normals follow the sine")
    off = material(T("g0.txt"), "SRDisplacementHeight", height, T("sine.png"))
    _, words, line = displace(tmp, "normals-off", sine, gen, "--then", off)
    if words is not None:
        rest_s = packed(tmp, sine).reshape(-1, 6)
        check(np.array_equal(words.reshape(-1, 6)[:, 3:5], rest_s[:, 3:5]), "normals off: words 3 and 4 restored")
        check(line.get("normals") == "0", "normals off: %r" % line)

    # 5. Grids, ranges, no displacement, a missing seam shader.
    for nx, ny, want in ((280, 250, "4466,2,1"), (10, 10, "101,1,1")):
        gpos, gidx, gn, guv = grid(nx, ny)
        gm = mesh_file(T("g%d.mesh" % nx), gpos, gidx, gn, guv)
        out, _, line = displace(tmp, "grid%d" % nx, gm, T("h.txt"))
        if out:
            check(line.get("grid") == want and line.get("work") == str(nx * ny), "grid %d: %r" % (nx * ny, line))
            check(bool(np.all(np.abs(out[0][:, 2] - 0.2 * (v - 0.5)) < 1e-4)), "grid %d: every vertex moved" % (nx * ny))
    half = len(idx) // 2
    _, words, _ = displace(tmp, "range", flat, T("h.txt"), "--range", 0, half)
    if words is not None:
        inside = np.zeros(64 * 64, bool)
        inside[np.asarray(idx[:half])] = True
        w, r6 = words.reshape(-1, 6), rest.reshape(-1, 6)
        check(np.array_equal(w[~inside], r6[~inside]), "range: other vertices byte-equal")
        check(bool(np.all(w[inside, 2] != r6[inside, 2])), "range: its vertices moved")
    _, words, line = displace(tmp, "plain", flat, material(T("p.txt"), None, {}))
    check(line.get("ok") == "0" and words is not None and np.array_equal(words, rest),
          "no displacement: ok=0 and the buffer untouched (%r)" % line)
    data = T("data")
    source = os.path.join(os.getcwd(), "data")
    os.makedirs(os.path.join(data, "shader", "scene"))
    for entry in os.listdir(source):
        if entry != "shader":
            os.symlink(os.path.join(source, entry), os.path.join(data, entry))
    for entry in os.listdir(os.path.join(source, "shader")):
        if entry != "scene":
            os.symlink(os.path.join(source, "shader", entry), os.path.join(data, "shader", entry))
    for entry in os.listdir(os.path.join(source, "shader", "scene")):
        if entry != "meshUVFuse.comp":
            os.symlink(os.path.join(source, "shader", "scene", entry), os.path.join(data, "shader", "scene", entry))
    r = kv("displace", flat, T("h.txt"), T("missing.out"), "--validate", env=dict(os.environ, KELVANE_DATA_DIR=data))
    check("MeshDeform::::fuseUVSeams - !fuseSeamsShader" in r.stderr, "missing seam shader: %s" % r.stderr[-2000:])

    # 6. Depth order: unflagged items nearest first, then flagged ones farthest first.
    rng = np.random.default_rng(5)
    lo = rng.uniform(-5, 5, (12, 3))
    hi = lo + rng.uniform(0, 2, (12, 3))
    req = rng.integers(-1, 3, 12)
    with open(T("items.txt"), "w") as f:
        for a, b, q in zip(lo, hi, req):
            f.write("%r %r %r %r %r %r %d\n" % (*map(float, a), *map(float, b), q))
    d = np.array([0.3, -0.5, -0.8], np.float32)
    r = kv("sort-items", T("items.txt"), *d)
    lo32, hi32 = lo.astype(np.float32), hi.astype(np.float32)
    key = np.minimum(-d * lo32, -d * hi32).sum(1)
    flag = req > 0
    want = sorted(np.where(~flag)[0], key=lambda i: key[i]) + sorted(np.where(flag)[0], key=lambda i: -key[i])
    check(r.stdout.strip() == "order=" + ",".join(map(str, want)), "sort-items: %r vs %r" % (r.stdout, want))

    quad = mesh_file(T("quad.mesh"), [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [0, 1, 2, 0, 2, 3],
                     [(0, 0, 1)] * 4, [(0, 0), (1, 0), (1, 1), (0, 1)], wire=[0, 1, 1, 2, 2, 3, 3, 0])
    r = kv("draw", quad, T("p.txt"), T("quad.png"), "--pass", 4, "--validate")
    check(r.returncode == 0, "draw pass 4: %s" % r.stderr[-3000:])
    if r.returncode == 0:
        img = np.asarray(Image.open(T("quad.png")).convert("L")).astype(int)
        # The quad spans pixels 64/6 to 5 x 64/6 on both axes.
        check(img[16:48, 16:48].max() == 0, "draw: the interior stays dark")
        for strip in (img[20:44, 9:13], img[20:44, 51:55], img[9:13, 20:44], img[51:55, 20:44]):
            check(strip.max(axis=1 if strip.shape[0] > strip.shape[1] else 0).min() > 0, "draw: an edge is lit")
    r = kv("draw", quad, T("p.txt"), T("quad11.png"), "--pass", 11, "--validate")
    check(r.returncode == 0, "draw pass 11: %s" % r.stderr[-3000:])

if failures:
    sys.exit("%d failures" % len(failures))
print("ok")
