"""Small OBJ models written from Python for the render checks."""
import math


def uv_sphere_obj(material="Ball", rings=24, segments=48):
    """OBJ text of a unit sphere at the origin with its exact vertex normals, counter-clockwise
    seen from outside, in one material (none when material is None: the default material);
    the seam column is duplicated."""
    lines, faces = [], []
    for i in range(rings + 1):
        theta = math.pi * i / rings
        for j in range(segments + 1):
            phi = 2 * math.pi * j / segments
            x, y, z = math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi)
            lines.append("v %.7f %.7f %.7f\nvn %.7f %.7f %.7f" % (x, y, z, x, y, z))
    for i in range(rings):
        for j in range(segments):
            a = i * (segments + 1) + j + 1
            b = a + segments + 1
            faces.append("f %d//%d %d//%d %d//%d" % (a, a, a + 1, a + 1, b, b))
            faces.append("f %d//%d %d//%d %d//%d" % (a + 1, a + 1, b + 1, b + 1, b, b))
    usemtl = "" if material is None else "usemtl %s\n" % material
    return "\n".join(lines) + "\n" + usemtl + "\n".join(faces) + "\n"


def cube_obj(material="Cube"):
    """OBJ text of the cube from -1 to 1 with one quad a side, each with the whole 0-1 UV square
    and no normals, in one material."""
    return ("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl %s\n"
            "f 1/1 4/4 3/3 2/2\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\n"
            "f 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n" % material)
