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
