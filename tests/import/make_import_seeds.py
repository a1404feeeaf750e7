"""Writes the model files under tests/data/import: small valid files of each format read by
the model readers (the fuzz targets' seeds) and damaged ones the readers must refuse.

usage: make_import_seeds.py [FOLDER]   (default tests/data/import)
"""
import os
import struct
import sys

folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data", "import")
os.makedirs(folder, exist_ok=True)


def write(name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())



def mesh_file(chunks):
    out = struct.pack("<II", 0, len(chunks))
    for name, vertices, indices, sets in chunks:
        out += name + b"\0" + struct.pack("<IH", len(vertices), 1) + b"".join(struct.pack("<3f", *v) for v in vertices)
        out += struct.pack("<H", 1) + b"".join(struct.pack("<3f", 0, 0, 1) for _ in vertices)
        out += struct.pack("<H", 4) + b"".join(struct.pack("<4f", 1, 0.5, 0, 1) for _ in vertices)
        out += struct.pack("<H", sets)
        for s in range(sets):
            out += struct.pack("<H", 2) + b"".join(struct.pack("<2f", s, k) for k in range(len(vertices)))
        out += struct.pack("<HHI", 0, 0, 0) + struct.pack("<I", len(indices))
        out += b"".join(struct.pack("<I", i) for i in indices)
    return out


quad = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
write("quad.mesh", mesh_file([(b"quad", quad, [0, 1, 2, 0, 2, 3], 2), (b"tri", quad[:3], [0, 1, 2], 7)]))
write("damaged_cut.mesh", mesh_file([(b"cut", quad, [0, 1, 2, 0, 2, 3], 1)])[:-5])
write("damaged_index.mesh", mesh_file([(b"bad", quad, [0, 1, 2, 0, 2, 9], 0)]))
write("damaged_count.mesh", struct.pack("<II", 0, 1) + b"big\0" + struct.pack("<IH", 0xFFFFFFFF, 1) + b"\0" * 24)

write("quad.obj", "# seed\nmtllib quad.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n#MRGB ff0000ffff00ff00ffff0000ff000000\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\ng front\nusemtl b\nf 1/1/1 2/2/1 3/3/1 4/4/1\no back\nusemtl a\n"
      "f -1//1 -2//1 -3//1\nusemtl Default\nf 1 3 4\ns off\nl 1 2")
write("damaged_faces.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\nf 0 1 2\nf -9 1 2\nf 1/4 2 1\nf 1 2\n")

ply_head = ("ply\nformat {fmt} 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
            "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty float u\nproperty float v\n"
            "element face 2\nproperty list uchar int vertex_indices\nend_header\n")
faces = [[0, 1, 2, 3], [0, 2, 3]]
write("quad_ascii.ply", ply_head.format(fmt="ascii") + "".join("%g %g %g 255 128 0 %g %g\n" % (v + v[:2]) for v in quad)
      + "".join("%d %s\n" % (len(f), " ".join(map(str, f))) for f in faces))
for order, tag in (("<", "binary_little_endian"), (">", "binary_big_endian")):
    body = b"".join(struct.pack(order + "3f3B2f", *v, 255, 128, 0, v[0], v[1]) for v in quad)
    body += b"".join(struct.pack(order + "B%di" % len(f), len(f), *f) for f in faces)
    write("quad_%s.ply" % ("le" if order == "<" else "be"), ply_head.format(fmt=tag).encode() + body)
write("damaged_short.ply", ply_head.format(fmt="ascii") + "0 0 0 1 1 1 0 0\n1 0")
write("damaged_count.ply", ply_head.format(fmt="binary_little_endian").replace("vertex 4", "vertex 4000000000"))

write("two_ascii.stl", "solid two\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
      "endfacet\nfacet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\n"
      "endsolid two\n")
triangles = [((0, 0, 0), (1, 0, 0), (0, 1, 0)), ((1, 0, 0), (1, 1, 0), (0, 1, 0))]
body = b"".join(struct.pack("<12fH", 0, 0, 1, *a, *b, *c, 0) for a, b, c in triangles)
write("two_bin.stl", b"solid but binary".ljust(80, b" ") + struct.pack("<I", 2) + body)
write("damaged_count.stl", b"binary".ljust(80, b" ") + struct.pack("<I", 4000000000) + body)
