"""kvtool import on small files written here: the import factor of each reader, the reader
dispatch of `import formats`, and hostile files, each refused with its message and exit 1
(or loaded with its warning), the huge claimed counts within a small memory budget.

usage: import_cli_check.py KVTOOL
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

KVTOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([KVTOOL, "import", *args], capture_output=True, text=True)


def mesh_file(vertices, indices, name=b"m", extra=b""):
    data = struct.pack("<II", 0, 1) + name + b"\0" + struct.pack("<IH", len(vertices), 1)
    data += b"".join(struct.pack("<3f", *v) for v in vertices)
    data += struct.pack("<HHHHHI", 0, 0, 0, 0, 0, 0) + struct.pack("<I", len(indices))
    return data + b"".join(struct.pack("<I", i) for i in indices) + extra


def stl_binary(claimed, written):
    body = b"".join(struct.pack("<12fH", 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0) for _ in range(written))
    return b"solid binary".ljust(80, b" ") + struct.pack("<I", claimed) + body


PLY_HEAD = ("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
            "element face 1\nproperty list uchar int vertex_indices\nend_header\n")

with tempfile.TemporaryDirectory() as folder:
    def write(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    # x = 100 in centimetres, into metres at scale 2: 2 for mesh, OBJ and PLY; STL keeps 100.
    triangle = [(100, 0, 0), (0, 1, 0), (0, 0, 1)]
    files = {
        "units.mesh": (mesh_file(triangle, [0, 1, 2]), 2.0),
        "units.obj": ("v 100 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n", 2.0),
        "units.ply": (PLY_HEAD + "100 0 0\n0 1 0\n0 0 1\n3 0 1 2\n", 2.0),
        "units.stl": ("solid u\nfacet normal 0 0 1\nouter loop\nvertex 100 0 0\nvertex 0 1 0\nvertex 0 0 1\n"
                      "endloop\nendfacet\nendsolid u\n", 100.0),
    }
    for name, (data, x) in files.items():
        out = os.path.join(folder, name + ".out.obj")
        r = run("load", write(name, data), "--units", "1,2", "--scale", "2", "--obj", out)
        check(r.returncode == 0, "%s loads: %s" % (name, r.stderr[-300:]))
        if r.returncode == 0:
            xs = [float(line.split()[1]) for line in open(out) if line.startswith("v ")]
            check(abs(max(xs) - x) < 1e-5, "%s: x = 100 lands at %s, not %s" % (name, max(xs), x))

    # The dispatch table.
    r = run("formats", "a.OBJ", "b.usd", "c.usdz", "d.Mesh", "e.dae", "f.abc", "g.stl", "h.ply", "i.usdc")
    expected = ["a.OBJ reader=obj materials=0", "b.usd reader=usd materials=1", "c.usdz reader=none materials=0",
                "d.Mesh reader=mesh materials=0", "e.dae reader=none materials=0", "f.abc reader=abc materials=0",
                "g.stl reader=stl materials=0", "h.ply reader=ply materials=0", "i.usdc reader=usd materials=1"]
    check(r.stdout.splitlines() == expected, "formats:\n" + r.stdout)
    check("cannot determine file type of model c.usdz" in r.stderr, "formats names what it cannot type")

    # Hostile files: message and exit 1 (None: loads with the warning).
    ply_bad = PLY_HEAD.replace("element face 1", "element face 2") + "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n3 0 1 2\n"
    # An FBX chain of 100000 models, each under the one before: refused at once (it took minutes).
    chain = "".join('\tNodeAttribute: %d, "NodeAttribute::", "Null" {\n\t}\n\tModel: %d, "Model::n%d", "Null" {\n\t}\n'
                    % (2 * i + 1, 2 * i + 2, i) for i in range(100000))
    links = "".join('\tC: "OO",%d,%d\n\tC: "OO",%d,%d\n' % (2 * i + 2, 2 * i if i else 0, 2 * i + 1, 2 * i + 2)
                    for i in range(100000))
    deep_fbx = "; FBX 7.4.0 project file\nObjects:  {\n" + chain + "}\nConnections:  {\n" + links + "}\n"
    # A binary FBX of 200 kB whose one packed array unpacks to 200 million booleans, held as 1.6 GB:
    # refused before anything is unpacked (a few such arrays asked for more than the machine has).
    packer = zlib.compressobj(9)
    packed = b"".join(packer.compress(bytes(1 << 24)) for _ in range(200_000_000 >> 24))
    packed += packer.compress(bytes(200_000_000 % (1 << 24))) + packer.flush()
    array = b"b" + struct.pack("<III", 200_000_000, 1, len(packed)) + packed
    bomb_fbx = bytearray(b"Kaydara FBX Binary  \x00\x1a\x00" + struct.pack("<I", 7400))
    bomb_fbx += struct.pack("<IIIB", len(bomb_fbx) + 16 + len(array), 1, len(array), 3) + b"Big" + array
    bomb_fbx = bytes(bomb_fbx + bytes(13) + b"\xfa" * 16)
    hostile = [
        ("zero.mesh", b"\0" * 8, "invalid mesh file %s, chunk count is <= 0", 1),
        ("version.mesh", b"\1\0\0\0\1\0\0\0", "invalid mesh file %s", 1),
        ("index.mesh", mesh_file(triangle, [0, 1, 3], b"bad"), "invalid mesh file %s, chunk bad has an index past its vertices", 1),
        ("cut.mesh", mesh_file(triangle, [0, 1, 2], b"cut")[:-3], "invalid mesh file %s, chunk cut is cut short", 1),
        ("huge.mesh", struct.pack("<II", 0, 1) + b"big\0" + struct.pack("<IH", 0xFFFFFFFF, 1) + b"\0" * 64,
         "invalid mesh file %s, chunk big is cut short", 1),
        ("nan.mesh", mesh_file([(float("nan"), 0, 0), (0, 1, 0), (0, 0, 1)], [0, 1, 2], b"n"),
         "invalid mesh file %s, chunk n has positions that are not finite numbers", 1),
        ("faces.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\nf 0 1 2\nf 1 2 3\n",
         "OBJ file %s: 2 faces name elements that do not exist; they were dropped", 0),
        ("long.obj", "v 0 0 0\n#" + "x" * 300000 + "\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         "OBJ file %s: a line longer than 262144 bytes was skipped", 0),
        ("nofaces.obj", "v 0 0 0\n", "could not import %s: OBJ file %s holds no faces", 1),
        ("faces.ply", ply_bad, "PLY file %s: 1 faces name vertices that do not exist; they were dropped", 0),
        ("short.ply", PLY_HEAD + "0 0 0\n1 0", "PLY file %s ends before its data does", 1),
        ("twice.ply", PLY_HEAD.replace("element face", "element vertex 3\nproperty float x\nelement face"),
         "PLY file %s declares the vertex element twice", 1),
        ("count.ply", PLY_HEAD.replace("format ascii", "format binary_little_endian").replace("vertex 3", "vertex 4000000000"),
         "PLY file %s ends before its data does", 1),
        ("short.stl", stl_binary(2, 2)[:-1], "aborting STL load; file %s is corrupt or of the wrong type", 1),
        ("empty.stl", stl_binary(0, 0), "no geometry read from STL file %s; this file may be empty or corrupt", 1),
        ("billions.stl", stl_binary(4000000000, 18), "aborting STL load; file %s is corrupt or of the wrong type", 1),
        ("deep.fbx", deep_fbx, "FBX file %s is damaged: its models nest deeper than 1024", 1),
        ("bomb.fbx", bomb_fbx, "FBX file %s is damaged: its arrays need more memory than is available", 1),
    ]
    for name, data, message, code in hostile:
        path = write(name, data)
        text = message.replace("%s", path)
        r = subprocess.run(["/usr/bin/time", "-f", "maxrss=%M", KVTOOL, "import", "load", path], capture_output=True,
                           text=True)
        check(r.returncode == code, "%s: exit %d, not %d: %s" % (name, r.returncode, code, r.stderr[-300:]))
        check(text in r.stderr, "%s: '%s' not in:\n%s" % (name, text, r.stderr[-600:]))
        rss = int(re.search(r"maxrss=(\d+)", r.stderr).group(1))
        check(rss < 400000, "%s: %d KiB resident" % (name, rss))

    # Many small groups: each object's arrays start small (they began at a thousand elements
    # each, 850 MB for these 30,000 one-triangle groups).
    groups = write("groups.obj", "".join("g g%d\nv %d 0 0\nv %d 1 0\nv %d 0 1\nf -3 -2 -1\n" % (i, i, i, i)
                                         for i in range(30000)))
    r = subprocess.run(["/usr/bin/time", "-f", "maxrss=%M", KVTOOL, "import", "load", groups], capture_output=True,
                       text=True)
    rss = int(re.search(r"maxrss=(\d+)", r.stderr).group(1))
    check(r.returncode == 0 and "meshes=30000 triangles=30000" in r.stdout and rss < 600000,
          "30,000 groups: exit %d, %d KiB resident: %s" % (r.returncode, rss, r.stdout[-200:]))

if failures:
    sys.exit("%d failures" % len(failures))
print("units, formats and hostile files as expected")
