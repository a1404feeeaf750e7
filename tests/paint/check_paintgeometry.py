#!/usr/bin/env python3
"""kvtool paint crawler / uvtriangles / gbuffer against tables and rasterisations computed here:
the crawler's records, islands and border edges from the check's own position-welded adjacency
and flood fill; the UV triangle map against a rasterisation of texel centres; the G-buffer of a
UV sphere against its analytic normals, its flags against distances to the islands, its skirt
distances, eviction and repeat runs byte for byte, and refused sizes and broken meshes."""
import atexit
import shutil
import math
import os
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image
from scipy import ndimage

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintgeometry_")
atexit.register(shutil.rmtree, work, ignore_errors=True)
problems = []


def path(name):
    return os.path.join(work, name)


def kv(*args, check=True, timeout=300):
    run = subprocess.run([KVTOOL, "paint", *args], capture_output=True, text=True, timeout=timeout)
    if check and run.returncode != 0:
        raise SystemExit(f"kvtool paint {' '.join(args)} failed: {run.stderr}")
    return run


def last(run):
    return run.stdout.strip().splitlines()[-1]


def fields(line):
    return dict(part.split("=", 1) for part in line.split()[1:])


def write_obj(name, objects):
    """objects: [(name, positions, uvs, faces)], faces as ((v, t), ...) 1-based global, each
    object's positions and uvs appended to the shared lists."""
    text, nv, nt = "", 0, 0
    body = ""
    for oname, positions, uvs, faces in objects:
        for p in positions:
            text += "v %r %r %r\n" % tuple(p)
        for t in uvs:
            text += "vt %r %r\n" % tuple(t)
        body += f"o {oname}\n"
        for face in faces:
            body += "f " + " ".join(f"{v + nv}/{t + nt}" if t else f"{v + nv}" for v, t in face) + "\n"
        nv += len(positions)
        nt += len(uvs)
    with open(path(name), "w") as f:
        f.write(text + body)
    return path(name)


# ---- the check's own crawler -------------------------------------------------------------------

def wrap(x):
    return math.fmod(x, 1.0) if x > 1.0 else x


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def own_crawler(objects):
    """Tables as the crawler must build them, from the OBJ objects (one mesh each, whole)."""
    uvs_out, pos_out, isl_out, edges_out, offsets_out = b"", b"", b"", b"", b""
    tri_offset, island_counter, n_edges = 0, 0, 0
    for _, positions, uvs, faces in objects:
        # Mesh vertices: one per distinct corner (v, t), in first-use order (the OBJ reader's).
        corner_ids, verts, tris = {}, [], []
        for face in faces:
            ids = []
            for corner in face:
                if corner not in corner_ids:
                    corner_ids[corner] = len(verts)
                    verts.append(corner)
                ids.append(corner_ids[corner])
            for k in range(1, len(ids) - 1):
                tris.append((ids[0], ids[k], ids[k + 1]))
        pos = [tuple(f32(c) for c in positions[v - 1]) for v, _ in verts]
        uv = [tuple(f32(c) for c in uvs[t - 1]) if t else (0.0, 0.0) for _, t in verts]
        rep = {}
        fused = [rep.setdefault(p, i) for i, p in enumerate(pos)]
        around = {}
        for t, tri in enumerate(tris):
            for c in set(fused[i] for i in tri):
                around.setdefault(c, []).append(t)
        T = len(tris)

        def patch(t):
            n, ne, cont = [-1] * 3, [-1] * 3, [False] * 3
            F = [fused[i] for i in tris[t]]
            for e in range(3):
                S, E = F[e], F[(e + 1) % 3]
                for o in around.get(E, []):
                    if o == t:
                        continue
                    other = tris[o]
                    h = 1 if fused[other[1]] == E else 2 if fused[other[2]] == E else 0
                    if fused[other[h]] != E or fused[other[(h + 1) % 3]] != S:
                        continue
                    n[e], ne[e] = o, h
                    aS, aE = tris[t][e], tris[t][(e + 1) % 3]
                    tS, tE = other[(h + 1) % 3], other[h]
                    cont[e] = (aS == tS and aE == tE) or (uv[aS] == uv[tS] and uv[aE] == uv[tE])
                    break
            return n, ne, cont

        patches = [patch(t) for t in range(T)]
        labels = [0] * T
        islands = []  # [triangles, edges]
        for seed in range(T):
            if labels[seed]:
                continue
            if not islands or islands[-1][1]:
                islands.append([[], []])
            L = len(islands)
            stack = [seed]
            while stack:
                t = stack.pop()
                if labels[t]:
                    continue
                n, ne, cont = patches[t]
                cuv = [uv[i] for i in tris[t]]
                for i in range(3):
                    a, b = cuv[i], cuv[(i + 1) % 3]
                    edge = (wrap(a[0]), wrap(a[1]), wrap(b[0]), wrap(b[1]))
                    if n[i] < 0 or not cont[i]:
                        islands[L - 1][1].append(edge)
                        continue
                    if cuv[(i + 2) % 3] == uv[tris[n[i]][(ne[i] + 2) % 3]]:
                        islands[L - 1][1].append(edge)
                    M = labels[n[i]]
                    if M == 0:
                        stack.append(n[i])
                    elif M != L:
                        low, high = min(M, L), max(M, L)
                        for k in islands[high - 1][0]:
                            labels[k] = low
                        islands[low - 1][0] += islands[high - 1][0]
                        islands[low - 1][1] += islands[high - 1][1]
                        islands[high - 1] = [[], []]
                        L = low
                labels[t] = L
                islands[L - 1][0].append(t)
        for t in range(T):
            n, ne, _ = patches[t]
            f = [0 if e <= 0 else 1 if e == 1 else 2 for e in ne]
            uvs_out += struct.pack("<6f", *[c for i in tris[t] for c in uv[i]])
            rec = b""
            for c in range(3):
                rec += struct.pack("<3fi", *pos[tris[t][c]], n[c] + tri_offset if n[c] >= 0 else -1)
            pos_out += rec + struct.pack("<4I", 9 * f[0] + 3 * f[1] + f[2], 0, 0, 0)
            isl_out += struct.pack("<I", labels[t] + island_counter)
        for _, edges in islands:
            if not edges:
                continue
            offsets_out += struct.pack("<I", n_edges)
            for e in edges:
                edges_out += struct.pack("<4f", *e)
            n_edges += len(edges)
            island_counter += 1
        tri_offset += T
    return {"uvs.bin": uvs_out, "posneighbours.bin": pos_out, "islands.bin": isl_out, "edges.bin": edges_out,
            "offsets.bin": offsets_out}


def check_crawler(what, objects, expect=None):
    obj = write_obj(what.replace(" ", "_") + ".obj", objects)
    out = path(what.replace(" ", "_"))
    os.makedirs(out, exist_ok=True)
    got = fields(last(kv("crawler", obj, "-o", out)))
    want = own_crawler(objects)
    for name, data in want.items():
        with open(os.path.join(out, name), "rb") as f:
            have = f.read()
        if have != data:
            problems.append(f"crawler {what}: {name} differs ({len(have)} bytes, want {len(data)})")
    if expect:
        for key, value in expect.items():
            if got.get(key) != str(value):
                problems.append(f"crawler {what}: {key}={got.get(key)}, want {value}")
    return out


P = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
T = [(0.1, 0.1), (0.9, 0.1), (0.9, 0.9), (0.1, 0.9), (1.5, 0.2), (0.3, 1.0)]
one = check_crawler("one triangle", [("a", P[:3], T[:3], [((1, 1), (2, 2), (3, 3))])],
                    {"triangles": 1, "islands": 1, "edges": 3})
rec = open(os.path.join(one, "posneighbours.bin"), "rb").read()
if struct.unpack("<3i", rec[12:16] + rec[28:32] + rec[44:48]) != (-1, -1, -1) or rec[48:52] != b"\0\0\0\0":
    problems.append("one triangle: neighbours must be -1 and the code 0")
check_crawler("two joined", [("a", P, T[:4], [((1, 1), (2, 2), (3, 3)), ((1, 1), (3, 3), (4, 4))])],
              {"islands": 1, "edges": 4})
check_crawler("two seamed", [("a", P, T, [((1, 1), (2, 2), (3, 3)), ((1, 5), (3, 6), (4, 4))])],
              {"islands": 2, "edges": 6})
# The seamed pair's UVs 1.5 and 1.0: 1.5 is stored as 0.5, 1.0 unchanged.
edges = open(os.path.join(path("two_seamed"), "edges.bin"), "rb").read()
values = struct.unpack(f"<{len(edges) // 4}f", edges)
if 1.5 in values or not any(abs(v - 0.5) < 1e-6 for v in values) or 1.0 not in values:
    problems.append(f"two seamed: border edges must wrap 1.5 to 0.5 and keep 1.0: {values}")
# A cube of six islands: every face its own UV square.
cube_p = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
quads = [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]
cube_t, cube_f = [], []
for k, q in enumerate(quads):
    base = len(cube_t)
    cube_t += [(k / 6 + 0.01, 0.1), (k / 6 + 0.15, 0.1), (k / 6 + 0.15, 0.9), (k / 6 + 0.01, 0.9)]
    cube_f.append(tuple((q[i], base + i + 1) for i in range(4)))
check_crawler("cube", [("cube", cube_p, cube_t, cube_f)], {"triangles": 12, "islands": 6, "edges": 24})
# A fan: the centre triangle's three neighbours each share their edge 2 (code 26).
fan_p = [(0, 0, 0), (2, 0, 0), (1, 2, 0), (1, -1, 0), (2.5, 1.5, 0), (-0.5, 1.5, 0)]
fan_t = [(x / 4 + 0.3, y / 4 + 0.3) for x, y, _ in fan_p]
fan = check_crawler("fan", [("fan", fan_p, fan_t, [((1, 1), (2, 2), (3, 3)), ((1, 1), (4, 4), (2, 2)),
                                                ((2, 2), (5, 5), (3, 3)), ((3, 3), (6, 6), (1, 1))])])
if struct.unpack("<I", open(os.path.join(fan, "posneighbours.bin"), "rb").read()[48:52])[0] != 26:
    problems.append("fan: the centre triangle's edge code must be 26")
# A non-manifold edge: three triangles on one edge (no crash; the islands merge).
nm_p = [(0, 0, 0), (1, 0, 0), (0.5, 1, 0), (0.5, -1, 0), (0.5, 0, 1)]
nm_t = [(0.2, 0.2), (0.8, 0.2), (0.5, 0.8), (0.5, 0.05), (0.9, 0.9)]
check_crawler("non-manifold", [("nm", nm_p, nm_t, [((1, 1), (2, 2), (3, 3)), ((2, 2), (1, 1), (4, 4)),
                                                  ((2, 2), (1, 1), (5, 5))])])
# Two objects: the later mesh's first island is 1 + the earlier islands with edges.
two = check_crawler("two objects", [("first", P, T, [((1, 1), (2, 2), (3, 3)), ((1, 5), (3, 6), (4, 4))]),
                                    ("second", P[:3], T[:3], [((1, 1), (2, 2), (3, 3))])],
                    {"triangles": 3, "islands": 3})
if struct.unpack("<3I", open(os.path.join(two, "islands.bin"), "rb").read()) != (1, 2, 3):
    problems.append("two objects: island identifiers must be 1, 2, 3")


# ---- UV triangle map ---------------------------------------------------------------------------

def read_pfm(name):
    with open(name, "rb") as f:
        assert f.readline().strip() == b"Pf"
        w, h = map(int, f.readline().split())
        scale = float(f.readline())
        data = np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(h, w)
    return data[::-1]  # PFM rows run bottom first: row 0 of the result is the texture's row 0


def rasterise(tris_uv, w, h, first_id):
    """Identifiers at texel centres strictly inside each triangle, and a mask of texels whose
    centre lies within a hundredth of a texel of an edge (left out of the comparison)."""
    ys, xs = np.mgrid[0:h, 0:w]
    cu, cv = (xs + 0.5) / w, 1.0 - (ys + 0.5) / h
    ids = np.zeros((h, w), np.float64)
    edge = np.zeros((h, w), bool)
    for k, (a, b, c) in enumerate(tris_uv):
        d = []
        for p, q in ((a, b), (b, c), (c, a)):
            ex, ey = (q[0] - p[0]) * w, (q[1] - p[1]) * h
            length = math.hypot(ex, ey) or 1.0
            d.append(((cu - p[0]) * w * ey - (cv - p[1]) * h * ex) / length)
        inside = ((d[0] > 0) & (d[1] > 0) & (d[2] > 0)) | ((d[0] < 0) & (d[1] < 0) & (d[2] < 0))
        ids[inside] = first_id + k
        edge |= (np.abs(d[0]) < 0.01) | (np.abs(d[1]) < 0.01) | (np.abs(d[2]) < 0.01)
    return ids, edge


def strip(n, u0, u1):
    """n triangles in a strip over u0..u1 (rows of the same height), each with its own corners."""
    positions, uvs, faces, tris = [], [], [], []
    cols = n // 2
    for k in range(cols):
        x0, x1 = u0 + (u1 - u0) * k / cols, u0 + (u1 - u0) * (k + 1) / cols
        quad = [(x0, 0.2), (x1, 0.23), (x1, 0.8), (x0, 0.77)]
        base = len(positions)
        positions += [(x, y, 0.0) for x, y in quad]
        uvs += quad
        faces += [((base + 1, base + 1), (base + 2, base + 2), (base + 3, base + 3)),
                  ((base + 1, base + 1), (base + 3, base + 3), (base + 4, base + 4))]
        tris += [(quad[0], quad[1], quad[2]), (quad[0], quad[2], quad[3])]
    return positions, uvs, faces, tris


p50, t50, f50, uv50 = strip(50, 0.05, 0.45)
p100, t100, f100, uv100 = strip(100, 0.5, 0.97)
obj = write_obj("strips.obj", [("fifty", p50, t50, f50), ("hundred", p100, t100, f100)])
for w, h in ((256, 128), (203, 317)):
    run = kv("uvtriangles", obj, "--size", f"{w}x{h}", "-o", path("uvt.pfm"))
    out = run.stdout.strip().splitlines()
    if out[:2] != ["base fifty=1", "base hundred=51"]:
        problems.append(f"uvtriangles: bases {out[:2]}")
    got = read_pfm(path("uvt.pfm"))
    want_a, edge_a = rasterise(uv50, w, h, 1)
    want_b, edge_b = rasterise(uv100, w, h, 51)
    want, edge = np.maximum(want_a, want_b), edge_a | edge_b
    bad = (got != want) & ~edge
    if got.shape != (h, w) or bad.any():
        problems.append(f"uvtriangles {w}x{h}: {int(bad.sum())} texels differ from the rasterisation")
    if fields(out[-1]).get("covered") != str(int((got != 0).sum())):
        problems.append(f"uvtriangles {w}x{h}: {out[-1]} does not count the map's covered texels")


# ---- G-buffer ------------------------------------------------------------------------------------

def sphere_obj(name, sl=48, st=24):
    """A UV sphere of radius 1 with its normals, UVs in [0.05, 0.95] (a gutter all around)."""
    lines = []
    for i in range(st + 1):
        for j in range(sl + 1):
            th, ph = math.pi * i / st, 2 * math.pi * j / sl
            p = (math.sin(th) * math.cos(ph), math.cos(th), math.sin(th) * math.sin(ph))
            lines += ["v %r %r %r" % p, "vn %r %r %r" % p, "vt %r %r" % (0.05 + 0.9 * j / sl, 0.95 - 0.9 * i / st)]
    lines.append("o sphere")
    idx = lambda i, j: i * (sl + 1) + j + 1
    tris = []
    for i in range(st):
        for j in range(sl):
            a, b, c, d = idx(i, j), idx(i + 1, j), idx(i + 1, j + 1), idx(i, j + 1)
            if i > 0:
                tris.append((a, c, d))
            if i < st - 1:
                tris.append((a, b, c))
    lines += ["f " + " ".join(f"{v}/{v}/{v}" for v in t) for t in tris]
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    uv = lambda v: (0.05 + 0.9 * ((v - 1) % (sl + 1)) / sl, 0.95 - 0.9 * ((v - 1) // (sl + 1)) / st)
    return path(name), [tuple(uv(v) for v in t) for t in tris]


def decode_oct(e):
    f = e.astype(np.float64) / 65535.0 * 2.0 - 1.0
    n = np.stack([f[..., 0], f[..., 1], 1.0 - np.abs(f[..., 0]) - np.abs(f[..., 1])], -1)
    t = np.clip(-n[..., 2], 0.0, None)
    n[..., 0] += np.where(n[..., 0] >= 0, -t, t)
    n[..., 1] += np.where(n[..., 1] >= 0, -t, t)
    return n / np.linalg.norm(n, axis=-1, keepdims=True)


def read_gbuffer(folder):
    import OpenImageIO as oiio
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)  # the alpha channel holds data, not coverage
    image = oiio.ImageInput.open(os.path.join(folder, "normaltangent.png"), config)
    if image.spec().format != oiio.UINT16 or image.spec().nchannels != 4:
        problems.append(f"{folder}: normaltangent.png must be RGBA 16-bit")
    normal_tangent = image.read_image(0, 0, 0, 4, oiio.UINT16)
    image.close()
    flags_image = Image.open(os.path.join(folder, "flags.png"))
    if flags_image.mode != "L":
        problems.append(f"{folder}: flags.png must be 8-bit grey, not {flags_image.mode}")
    flags = np.array(flags_image)
    sdf = np.fromfile(os.path.join(folder, "sdf.bin"), dtype="<f4")
    return normal_tangent, flags, sdf


def gbuffer(obj, size, *extra, name="gb"):
    out = path(name)
    os.makedirs(out, exist_ok=True)
    return fields(last(kv("gbuffer", obj, "--size", size, *extra, "-o", out))), out


sphere, sphere_uv = sphere_obj("sphere.obj")
info, out = gbuffer(sphere, "512x256", "--padding", "4")
nt, flags, sdf = read_gbuffer(out)
h, w = flags.shape
ys, xs = np.nonzero(flags == 255)
u, v = (xs + 0.5) / w, 1.0 - (ys + 0.5) / h
ph, th = 2 * np.pi * (u - 0.05) / 0.9, np.pi * (0.95 - v) / 0.9
analytic = np.stack([np.sin(th) * np.cos(ph), np.cos(th), np.sin(th) * np.sin(ph)], -1)
normals, tangents = decode_oct(nt[ys, xs, 0:2]), decode_oct(nt[ys, xs, 2:4])
angle = np.degrees(np.arccos(np.clip((normals * analytic).sum(-1), -1, 1)))
if not (angle.mean() < 1.0 and np.percentile(angle, 99) < 3.0):
    problems.append(f"sphere normals: mean {angle.mean():.3f}, p99 {np.percentile(angle, 99):.3f} degrees")
skew = np.degrees(np.arcsin(np.clip(np.abs((normals * tangents).sum(-1)), 0, 1)))
if skew.max() >= 2.0:
    problems.append(f"sphere tangents: up to {skew.max():.3f} degrees off orthogonal")
want, _ = rasterise(sphere_uv, w, h, 1)
covered = int((want != 0).sum())
if info.get("valid") != "1" or int(info["islandTexels"]) != len(ys) or abs(len(ys) - covered) > 0.005 * covered:
    problems.append(f"sphere: {info} against {len(ys)} flags of 255 and {covered} rasterised texels")

# Skirt sizes, the padding band and the skirt distances.
for size, skirt in (("1024x512", 16), ("128x128", 4), ("200x100", 4), ("2048x2048", 32)):
    info, out = gbuffer(sphere, size, "--padding", "4", name="skirt" + size)
    nt, flags, sdf = read_gbuffer(out)
    if info.get("skirt") != str(skirt):
        problems.append(f"{size}: skirt {info.get('skirt')}, want {skirt}")
    island = flags == 255
    distance = ndimage.distance_transform_edt(~island)
    rings = ndimage.distance_transform_cdt(~island, metric="chessboard")
    if ((distance <= 4.0) & (flags < 128)).any():
        problems.append(f"{size}: {int(((distance <= 4.0) & (flags < 128)).sum())} texels within 4 of an island unflagged")
    if ((rings > skirt + 1) & (flags != 0)).any():
        problems.append(f"{size}: texels beyond the skirt are flagged")
    band = (rings > 0) & (rings <= skirt + 1)
    if len(sdf) != int(info["skirtTexels"]) or int(band.sum()) != len(sdf) or (sdf < 0).any():
        problems.append(f"{size}: {len(sdf)} distances, skirtTexels {info['skirtTexels']}, band {int(band.sum())}")
        continue
    # In texel order the distances line up with the band: they stay within the distance to the
    # nearest island texel and grow ring by ring.
    texels = sdf * int(size.split("x")[0])
    if (texels > distance[band] + 1e-3).any():
        problems.append(f"{size}: skirt distances exceed the distance to the island")
    means = [texels[rings[band] == k].mean() for k in range(1, skirt + 2)]
    if any(b <= a for a, b in zip(means, means[1:])):
        problems.append(f"{size}: skirt distances do not grow away from the border: {means}")

# Eviction to the CPU and back changes nothing, and runs repeat byte for byte.
_, plain = gbuffer(sphere, "300x200", name="plain")
_, again = gbuffer(sphere, "300x200", name="again")
_, cycled = gbuffer(sphere, "300x200", "--evict-cycle", name="cycled")
for name in ("normaltangent.png", "flags.png", "sdf.bin"):
    data = [open(os.path.join(d, name), "rb").read() for d in (plain, again, cycled)]
    if data[0] != data[1] or data[0] != data[2]:
        problems.append(f"{name}: a second run or an eviction cycle changed it")

# Refused sizes: the message and exit 1, at once.
for size in ("0x16", "32769x16"):
    start = time.monotonic()
    run = kv("gbuffer", sphere, "--size", size, "-o", path("refused"), check=False, timeout=30)
    if run.returncode != 1 or f"gbuffer size {size} is not supported" not in run.stderr or time.monotonic() - start > 10:
        problems.append(f"size {size}: exit {run.returncode}, {run.stderr.strip()!r}")

# Broken meshes end with a summary line (valid=0 or a map), never a crash.
flat = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
broken = {
    "no UVs": [("a", flat, [], [((1, 0), (2, 0), (3, 0))])],
    "NaN positions": [("a", [(float("nan"), 0, 0), (1, 0, 0), (0, 1, 0)], T[:3], [((1, 1), (2, 2), (3, 3))])],
    "zero-area UVs": [("a", flat, [(0.5, 0.5)] * 3, [((1, 1), (2, 2), (3, 3))]),
                      ("b", [(0, 0, 1), (1, 0, 1), (0, 1, 1)], [(0.1, 0.1), (0.4, 0.1), (0.1, 0.4)],
                       [((1, 1), (2, 2), (3, 3))])],
}
for what, objects in broken.items():
    obj = write_obj(what.replace(" ", "_") + ".obj", objects)
    os.makedirs(path("broken"), exist_ok=True)
    run = kv("gbuffer", obj, "--size", "64x64", "-o", path("broken"), check=False)
    if run.returncode != 0 or not last(run).startswith("gbuffer valid="):
        problems.append(f"{what}: exit {run.returncode}, {run.stdout.strip()!r} {run.stderr.strip()[-200:]!r}")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint geometry checks passed")
