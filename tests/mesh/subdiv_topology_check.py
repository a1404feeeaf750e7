"""kvtool subdiv polys, input and levels on small fixtures: polygons rebuilt from the wireframe,
the counts and marks of the input level, hard edges, seam ends, texture coordinates through the
texture topology and sub-mesh ranges. Expected values are worked out here from the fixtures.

usage: subdiv_topology_check.py KVTOOL
"""
import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile

import numpy as np

from meshblocks import MeshData, floats, mesh_arrays, write_mesh
from subdivfixtures import faces_from_groups, grid, obj_text, quad_cube

KVTOOL = sys.argv[1]
WORK = tempfile.mkdtemp()
problems = []


def kvtool(*args):
    r = subprocess.run([KVTOOL, "subdiv"] + [str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("kvtool subdiv %s failed: %s" % (" ".join(map(str, args)), r.stderr.strip()))
        return ""
    return r.stdout.strip()


def write(name, text_or_bytes):
    path = os.path.join(WORK, name)
    with open(path, "wb") as f:
        f.write(text_or_bytes.encode() if isinstance(text_or_bytes, str) else text_or_bytes)
    return path


def fields(line):
    return dict(item.split("=", 1) for item in line.split())


def expect(what, got, want):
    if got != want:
        problems.append("%s: got %r, expected %r" % (what, got, want))


def levels(path, level, *options):
    out = os.path.join(WORK, "out.bin")
    line = kvtool("levels", path, out, "--level", level, *options)
    if not line:
        return None, None
    arrays = mesh_arrays(open(out, "rb").read())
    used = sorted({i for q in faces_from_groups(arrays) for i in q})
    return fields(line), (arrays, used)


def check_polygons():
    quad = write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n")
    expect("quad from its outer wires", kvtool("polys", quad), "group 0 2\ngroups=1 complete=1")
    pentagon = write("pentagon.obj", "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n")
    expect("pentagon fan", kvtool("polys", pentagon), "group 0 3\ngroups=1 complete=1")
    # Fans of more triangles (a PLY file's hexagons and octagons) stay one polygon each.
    for n in (6, 8):
        ring = "".join("v %r %r 0\n" % (math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n))
        fan = write("fan%d.obj" % n, ring + "f " + " ".join(str(k + 1) for k in range(n)) + "\n")
        expect("%d-corner fan" % n, kvtool("polys", fan), "group 0 %d\ngroups=1 complete=1" % (n - 2))
    tris = write("tris.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n")
    expect("every triangle edge a wire", kvtool("polys", tris), "groups=0 complete=1")
    # Two quads whose triangles alternate in the index list.
    pos = [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 3, 0, 0, 4, 0, 0, 4, 1, 0, 3, 1, 0]
    mesh = MeshData(8, {0: (3, floats(pos))}, [0, 1, 2, 4, 5, 6, 0, 2, 3, 4, 6, 7],
                    [0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4])
    alternating = write("alternating.bin", write_mesh(mesh))
    expect("quads not consecutive become fans", kvtool("polys", alternating), "group 0 3\ngroup 9 1\ngroups=2 complete=1")


def check_input_level():
    v, f = quad_cube()
    cube = write("cube.obj", obj_text(v, f))
    got = fields(kvtool("input", cube))
    expect("closed cube", (got["dst_vertices"], got["border"], got["inner"], got["corners"]), ("26", "0", "24", ""))
    two = write("two.obj", obj_text(*grid(2, 1)))
    expect("two quads sharing an edge", fields(kvtool("input", two))["dst_vertices"], "15")
    tri = write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    expect("one triangle", fields(kvtool("input", tri))["sub_quads"], "3")
    # A quad whose fourth corner sits on its first (the fused loop repeats a vertex) splits into
    # its triangles, of which the degenerate one is dropped; a triangle with two corners at one
    # place is dropped too.
    degenerate = write("degenerate.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 0 0\nv 5 5 0\nv 6 5 0\nv 5 5 0\n"
                                         "f 1 2 3 4\nf 5 6 7\n")
    got = fields(kvtool("input", degenerate))
    expect("degenerate polygons", (got["polygons"], got["sizes"]), ("1", "3"))
    # Nothing left to subdivide is refused with the reason.
    flat = write("flat_tri.obj", "v 0 0 0\nv 0 0 0\nv 1 1 0\nf 1 2 3\n")
    r = subprocess.run([KVTOOL, "subdiv", "levels", flat, os.path.join(WORK, "x.bin"), "--level", "2"], capture_output=True, text=True)
    expect("a mesh of degenerate triangles", (r.returncode, "no polygons left" in r.stderr), (1, True))
    # A level deeper than the memory there is (a cube at level 12 is 100 million faces; the
    # process gets 1.5 GB of address space) is refused with a message before its tables are
    # filled: the system ends a process whose touched pages run out, so the refusal may not wait
    # for an allocation to fail.
    def small_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (1500 << 20, 1500 << 20))
    p = subprocess.Popen([KVTOOL, "subdiv", "full", cube, os.path.join(WORK, "deep.bin"), "--level", "12", "--no-uvs"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=small_address_space)
    err = p.stderr.read().decode()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    expect("a level past the memory there is", (p.returncode, "not enough memory" in err, usage.ru_maxrss < 256 << 10),
           (1, True, True))
    # A disc of 10,000 triangles around one vertex, in 1.5 GB of address space: its tables grow
    # with the corners, not with the vertex count times the centre's valence (3 GB and more).
    n = 10000
    rim = "".join("v %r %r 0\n" % (math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n))
    disc = write("disc.obj", "v 0 0 0\n" + rim + "".join("f 1 %d %d\n" % (k + 2, (k + 1) % n + 2) for k in range(n)))
    def limited_address_space():
        resource.setrlimit(resource.RLIMIT_AS, (1500 << 20, 1500 << 20))
    for args, triangles in ((("full", "--level", "1"), "triangles=%d" % (6 * n)),
                            (("reduced", "--level", "2", "--reduction", "low"), "triangles=")):
        r = subprocess.run([KVTOOL, "subdiv", args[0], disc, os.path.join(WORK, "disc.bin")] + list(args[1:]),
                           capture_output=True, text=True, preexec_fn=limited_address_space, timeout=60)
        expect("a fan of %d triangles: %s" % (n, " ".join(args)), (r.returncode, triangles in r.stdout), (0, True))
    gv, gf = grid(3, 3)
    open_grid = write("grid.obj", obj_text(gv, gf))
    first_use = list(dict.fromkeys(i for face in gf for i in face))  # the fixture reader's numbering
    want = sorted(str(first_use.index(i)) for i in (0, 3, 12, 15))
    expect("open grid corners", sorted(fields(kvtool("input", open_grid))["corners"].split(",")), want)


def split_normal_cube():
    """The closed cube with a normal per face: 24 vertices, 4 at each corner position."""
    v, f = quad_cube()
    lines = ["v %g %g %g" % p for p in v]
    for face in f:
        p = np.array([v[i] for i in face], float)
        n = np.cross(p[1] - p[0], p[2] - p[0])
        lines.append("vn %g %g %g" % tuple(n / np.linalg.norm(n)))
    for k, face in enumerate(f):
        lines.append("f " + " ".join("%d//%d" % (i + 1, k + 1) for i in face))
    return "\n".join(lines) + "\n"


def check_hard_edges():
    cube = write("hard.obj", split_normal_cube())
    got = fields(kvtool("input", cube))
    expect("split normals fused", (got["inner"], got["border"]), ("24", "0"))
    got = fields(kvtool("input", cube, "--keep-hard-edges"))
    expect("hard edges kept apart", (got["polygons"], got["inner"], got["border"]), ("6", "0", "24"))
    for corner_flag, fixed in ((["--corner-hard-edges"], True), ([], False)):
        got, (arrays, used) = levels(cube, 2, "--keep-hard-edges", "--no-sharpen", "--no-uvs", *corner_flag)
        if got is None:
            continue
        # Vertex points keep their numbers: output vertices 0 to 23 are the cube's corners.
        corners = arrays[0][:24]
        on_corners = bool(np.all(np.abs(np.abs(corners) - 1) == 0))
        expect("hard-edge corners fixed %s" % bool(corner_flag), on_corners, fixed)


def corner_ids(faces, uvs):
    """(position, texture coordinate) of every vertex as the fixture reader numbers them: every
    corner names its own "vt" entry, so each corner is a vertex of its own, in face order."""
    return [(i, tuple(uv)) for face, face_uvs in zip(faces, uvs) for i, uv in zip(face, face_uvs)]


def slit_grid():
    """A 4 x 4 grid, texture coordinates x/4, y/4, cut along x = 2 between y = 1 and y = 3: the
    faces right of the cut shift u by 0.1 sin(pi (y - 1) / 2), which vanishes at both stops."""
    v, f = grid(4, 4)
    uvs = []
    for face in f:
        cx = np.mean([v[i][0] for i in face])
        cy = np.mean([v[i][1] for i in face])
        right = cx > 2 and 1 < cy < 3
        uvs.append([(v[i][0] / 4 + (0.1 * np.sin(np.pi * (v[i][1] - 1) / 2) if right else 0.0), v[i][1] / 4) for i in face])
    return v, f, uvs


def check_seam_ends():
    v, f, uvs = slit_grid()
    path = write("slit.obj", obj_text(v, f, uvs))
    order = corner_ids(f, uvs)
    want = []
    for stop in ((2.0, 1.0), (2.0, 3.0)):
        at = [k for k, (i, uv) in enumerate(order) if v[i][:2] == stop]
        want.append(str(min(at)))
    got = fields(kvtool("input", path))["seam_ends"].split(",")
    expect("seam ends at the stop vertices", sorted(got), sorted(want))


def uv_points(arrays, used, keep):
    uv = arrays[5][used]
    return {tuple(np.round(p, 5)) for p in uv if keep(p)}


def check_texture_topology():
    v, f = grid(4, 4)
    flat_uv = [[(v[i][0], v[i][1]) for i in face] for face in f]
    flat = write("flat.obj", obj_text(v, f, flat_uv))
    got, (arrays, used) = levels(flat, 2)
    if got:
        err = np.abs(arrays[5][used] - arrays[0][used][:, :2]).max()
        expect("texture coordinates follow the positions", bool(err <= 1e-6), True)
    # A seam cut through at x = 2: the right half's u is shifted by 1.
    cut_uv = [[(v[i][0] + (1 if np.mean([v[k][0] for k in face]) > 2 else 0), v[i][1]) for i in face] for face in f]
    cut = write("cut.obj", obj_text(v, f, cut_uv))
    got_cut, (cut_arrays, cut_used) = levels(cut, 2)
    if got and got_cut:
        uncut = {tuple(p) for p in arrays[0][used]}
        expect("positions across the seam", {tuple(p) for p in cut_arrays[0][cut_used]}, uncut)
        halves = set()
        for lo, shift in ((0, 0), (2, 1)):
            hv, hf = grid(2, 4)
            hv = [(x + lo, y, z) for x, y, z in hv]
            half = write("half.obj", obj_text(hv, hf, [[(hv[i][0], hv[i][1]) for i in face] for face in hf]))
            _, (half_arrays, half_used) = levels(half, 2)
            halves |= {(round(float(p[0]) + shift, 5), round(float(p[1]), 5)) for p in half_arrays[0][half_used]}
        expect("texture coordinates treat the seam as a border", uv_points(cut_arrays, cut_used, lambda p: True), halves)
    got = fields(kvtool("levels", flat, os.path.join(WORK, "r.bin"), "--level", 2, "--ranges", "48,48"))
    expect("two sub-meshes", got.get("ranges"), "0:768:0:1024,768:768:1024:1024")


try:
    check_polygons()
    check_input_level()
    check_hard_edges()
    check_seam_ends()
    check_texture_topology()
finally:
    shutil.rmtree(WORK, ignore_errors=True)
for p in problems:
    print(p)
print("%d problems" % len(problems))
sys.exit(1 if problems else 0)
