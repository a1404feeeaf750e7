"""Polygon fixtures for the subdivision checks, written as OBJ text (every face one polygon).

Each fixture is (vertices, faces, uvs) with faces as lists of vertex numbers (0-based) and uvs
either None or per-face lists of (u, v), written as "vt" entries of their own.
"""
import math


def quad_cube():
    v = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]
    f = [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]]
    return v, f


def quad_torus(rings=10, sides=7, big=1.0, small=0.35):
    v, f = [], []
    for i in range(rings):
        a = 2 * math.pi * i / rings
        for j in range(sides):
            b = 2 * math.pi * j / sides
            r = big + small * math.cos(b)
            v.append((r * math.cos(a), r * math.sin(a), small * math.sin(b)))
    for i in range(rings):
        for j in range(sides):
            i2, j2 = (i + 1) % rings, (j + 1) % sides
            f.append([i * sides + j, i2 * sides + j, i2 * sides + j2, i * sides + j2])
    return v, f


def grid(nx, ny, height=None):
    """An open grid of nx x ny quads over [0, nx] x [0, ny]; height(x, y) gives z."""
    v = []
    for j in range(ny + 1):
        for i in range(nx + 1):
            v.append((float(i), float(j), height(i, j) if height else 0.0))
    f = []
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            f.append([a, a + 1, a + nx + 2, a + nx + 1])
    return v, f


def bumpy_grid():
    return grid(6, 5, lambda x, y: 0.3 * math.sin(1.3 * x) * math.cos(0.9 * y) + 0.05 * x * y)


def mixed_patch():
    """A 3 x 3 grid whose first quad is two triangles and whose last quad has an extra corner
    on its outer edge (a pentagon); every interior vertex keeps 4 or more faces."""
    v, f = grid(3, 3, lambda x, y: 0.2 * math.sin(x + 2 * y))
    a, b, c, d = f[0]
    f[0:1] = [[a, b, c], [a, c, d]]
    v.append((2.5, 3.0, 0.4))
    a, b, c, d = f[-1]  # c = (3, 3), d = (2, 3): the top edge runs c -> d
    f[-1] = [a, b, c, len(v) - 1, d]
    return v, f


def obj_text(vertices, faces, uvs=None):
    lines = ["v %.9g %.9g %.9g" % tuple(p) for p in vertices]
    if uvs is None:
        lines += ["f " + " ".join(str(i + 1) for i in face) for face in faces]
        return "\n".join(lines) + "\n"
    t = 0
    for face, face_uvs in zip(faces, uvs):
        lines += ["vt %.9g %.9g" % tuple(uv) for uv in face_uvs]
    for face in faces:
        lines.append("f " + " ".join("%d/%d" % (i + 1, t + k + 1) for k, i in enumerate(face)))
        t += len(face)
    return "\n".join(lines) + "\n"


def faces_from_groups(arrays, groups_of_two=True):
    """Quads (q0, q1, q2, q3) back from the kvtool output's triangle pairs."""
    idx = arrays["indices"]
    return [(idx[k], idx[k + 1], idx[k + 2], idx[k + 5]) for k in range(0, len(idx), 6)]
