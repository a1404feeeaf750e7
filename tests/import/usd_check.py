"""kvtool import of hand-written USD stages: axes and units, prims that import nothing, hidden
and instanced prims, the welded and triangulated meshes (cube, left-handed faces, subsets,
texture-coordinate sets, colours by face, bad indices), remote textures, and the outside
files of the USD working group's assets.

usage: usd_check.py KVTOOL
"""
import os
import re
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
SOURCE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(SOURCE, "..", "data", "import", "usd")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([KVTOOL, "import", *args], capture_output=True, text=True)


def obj_vertices(path):
    return [tuple(float(x) for x in line.split()[1:4]) for line in open(path) if line.startswith("v ")]


def obj_faces(path):
    return [[int(k.split("/")[0]) for k in line.split()[1:]] for line in open(path) if line.startswith("f ")]


def meshes(stdout):
    return {m.group(1): m.group(0) for m in re.finditer(r"^mesh (\S+) .*$", stdout, re.M)}


TRIANGLE = """point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]"""

CUBE_POINTS = "[(-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1), (-1,-1,1), (1,-1,1), (1,1,1), (-1,1,1)]"
CUBE_FACES = "[0,3,2,1, 4,5,6,7, 0,1,5,4, 1,2,6,5, 2,3,7,6, 3,0,4,7]"

STAGES = {
    "zup.usda": """#usda 1.0
( upAxis = "Z" metersPerUnit = 1 )
def Xform "Top" {
    double3 xformOp:translate = (0, 0, 5)
    uniform token[] xformOpOrder = ["xformOp:translate"]
    def Mesh "Child" {
        %s
        double3 xformOp:translate = (0, 0, 5)
        uniform token[] xformOpOrder = ["xformOp:translate"]
    }
}
""" % TRIANGLE,
    "units.usda": """#usda 1.0
( metersPerUnit = 0.01 )
def Mesh "Far" {
    point3f[] points = [(100, 0, 0), (100, 1, 0), (100, 0, 1)]
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
}
""",
    "scope.usda": """#usda 1.0
def Scope "Root" { def Mesh "Inside" { %s } }
""" % TRIANGLE,
    "shown.usda": """#usda 1.0
def Xform "Hidden" {
    token visibility = "invisible"
    def Mesh "Kid" { %s }
}
def Mesh "Seen" { %s }
def Sphere "Ball" { def Mesh "UnderBall" { %s } }
""" % (TRIANGLE, TRIANGLE, TRIANGLE),
    "instances.usda": """#usda 1.0
class Xform "Proto" { def Mesh "Leaf" { %s } }
def Xform "A" ( instanceable = true prepend references = </Proto> ) { }
def Xform "B" ( instanceable = true prepend references = </Proto> ) { }
""" % TRIANGLE,
    "cube.usda": """#usda 1.0
def Mesh "Cube" {
    point3f[] points = %s
    normal3f[] normals = %s ( interpolation = "vertex" )
    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
    int[] faceVertexIndices = %s
}
""" % (CUBE_POINTS, CUBE_POINTS, CUBE_FACES),
    "handed.usda": """#usda 1.0
def Mesh "Right" { %s }
def Mesh "Left" { %s uniform token orientation = "leftHanded" }
""" % (TRIANGLE, TRIANGLE),
    "subsets.usda": """#usda 1.0
def Mesh "Strip" {
    point3f[] points = [(0,0,0), (1,0,0), (2,0,0), (3,0,0), (4,0,0), (0,1,0), (1,1,0), (2,1,0), (3,1,0), (4,1,0)]
    int[] faceVertexCounts = [4, 4, 4, 4]
    int[] faceVertexIndices = [0,1,6,5, 1,2,7,6, 2,3,8,7, 3,4,9,8]
    def GeomSubset "First" { uniform token familyName = "materialBind" uniform token elementType = "face" int[] indices = [1, 3] }
    def GeomSubset "Second" { uniform token familyName = "materialBind" uniform token elementType = "face" int[] indices = [0, 2, 99] }
}
""",
    "uvsets.usda": """#usda 1.0
def Mesh "Both" {
    %s
    texCoord2f[] primvars:st = [(0.25, 0.5)] ( interpolation = "constant" )
    texCoord2f[] primvars:UVMap = [(0.75, 0.75)] ( interpolation = "constant" )
}
def Mesh "Two" {
    %s
    texCoord2f[] primvars:st = [(0, 0), (1, 0), (0, 1)] ( interpolation = "vertex" )
    texCoord2f[] primvars:st_1 = [(0.5, 0.5)] ( interpolation = "constant" )
}
""" % (TRIANGLE, TRIANGLE),
    "uniform.usda": """#usda 1.0
def Mesh "ByFace" {
    point3f[] points = [(-1, 0, 0), (-1, 1, 0), (0, 1, 0), (0, 0, 0), (1, 1, 0), (1, 0, 0)]
    int[] faceVertexCounts = [4, 4]
    int[] faceVertexIndices = [3, 2, 1, 0, 5, 4, 2, 3]
    color3f[] primvars:displayColor = [(1, 0.3, 0.3), (0.3, 0.3, 1)] ( interpolation = "uniform" )
    texCoord2f[] primvars:st = [(0, 0), (1, 1)] ( interpolation = "uniform" )
}
""",
    "badindex.usda": """#usda 1.0
def Mesh "Bad" {
    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]
    int[] faceVertexCounts = [3, 3, 2, 1, 3, 3, -4, 9]
    int[] faceVertexIndices = [0, 1, 2, 1, 3, 7, 0, 1, 2, 2, 1, 3, -1, 0, 1]
}
def Mesh "Empty" { point3f[] points = [(0, 0, 0)] int[] faceVertexCounts = [3] }
""",
    "remote.usda": """#usda 1.0
def Mesh "M" ( prepend apiSchemas = ["MaterialBindingAPI"] ) {
    %s
    rel material:binding = </Mat>
}
def Material "Mat" {
    token outputs:surface.connect = </Mat/S.outputs:surface>
    def Shader "S" {
        uniform token info:id = "UsdPreviewSurface"
        color3f inputs:diffuseColor.connect = </Mat/T1.outputs:rgb>
        float inputs:roughness.connect = </Mat/T2.outputs:g>
        normal3f inputs:normal.connect = </Mat/T3.outputs:rgb>
        float inputs:metallic.connect = </Mat/T4.outputs:r>
        int inputs:useSpecularWorkflow = 0
    }
    def Shader "T1" { uniform token info:id = "UsdUVTexture" asset inputs:file = @http://example.com/a.png@ }
    def Shader "T2" { uniform token info:id = "UsdUVTexture" asset inputs:file = @http://example.com/b.png@ }
    def Shader "T3" { uniform token info:id = "UsdUVTexture" asset inputs:file = @http://example.com/c.png@ }
    def Shader "T4" { uniform token info:id = "UsdUVTexture" asset inputs:file = @https://example.com/d.png@ }
}
""" % TRIANGLE,
}

with tempfile.TemporaryDirectory() as folder:
    paths = {}
    for name, text in STAGES.items():
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "w") as f:
            f.write(text)
    out = os.path.join(folder, "out.obj")

    # Z up: the top-level object is turned to Y up, its child keeps its own (0, 0, 5) in the turned
    # frame, so the child's origin lands at (0, 10, 0) (turning the child too would give (0, 5, -5)).
    r = run("load", paths["zup.usda"], "--obj", out)
    check(r.returncode == 0, "zup loads: " + r.stderr)
    if r.returncode == 0:
        first = obj_vertices(out)[0]
        check(max(abs(a - b) for a, b in zip(first, (0, 10, 0))) < 1e-5, "Z up: origin of the child at %s" % (first,))

    # Units: centimetres of the file into metres; or scale alone.
    for flags, x in ((["--use-file-units"], 1.0), (["--ignore-units", "--scale", "2"], 200.0)):
        r = run("load", paths["units.usda"], "--obj", out, *flags)
        check(r.returncode == 0 and abs(obj_vertices(out)[0][0] - x) < 1e-4, "units %s: x = 100 gives %s" % (flags, x))

    r = run("load", paths["scope.usda"])
    check(r.returncode == 0 and "imported objects=0 meshes=0" in r.stdout, "a Scope root imports nothing:\n" + r.stdout)

    r = run("load", paths["shown.usda"])
    check("object 1 GRPO 1 Hidden" in r.stdout and "object 2 MSHO 1 Kid" in r.stdout, "invisible hides:\n" + r.stdout)
    check("object 1 MSHO 0 Seen" in r.stdout and "UnderBall" not in r.stdout, "other gprims skip their subtree")

    r = run("load", paths["instances.usda"])
    check(r.stdout.count("mesh Leaf ") == 2 and "imported objects=6 meshes=2" in r.stdout,
          "each instance imports once:\n" + r.stdout)
    r = run("usd", paths["instances.usda"], "prims")
    check(r.stdout.splitlines() == ["prim /A Xform", "prim /A/Leaf Mesh", "prim /B Xform", "prim /B/Leaf Mesh",
                                    "prims=4 upAxis=Y metersPerUnit=0.01"], "prims with instance proxies:\n" + r.stdout)

    r = run("load", paths["cube.usda"])
    check("mesh Cube v=8 t=12 w=24 uv=1 n=1 c=0 pg=6 " in r.stdout, "cube of six quads:\n" + r.stdout)

    # Left-handed faces are read in reverse, so the triangle faces the other way.
    r = run("load", paths["handed.usda"], "--obj", out)
    vertices, faces = obj_vertices(out), obj_faces(out)
    def facing(face):
        a, b, c = (vertices[k - 1] for k in face)
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
    check(len(faces) == 2 and facing(faces[0]) > 0 and facing(faces[1]) < 0, "left-handed reversal: %s" % faces)

    # Faces alternating between two subsets: each subset's triangles contiguous, subset 0 first;
    # a subset index past the faces is ignored.
    r = run("load", paths["subsets.usda"])
    subs = re.findall(r"^sub (\S+) t=(\d+),(\d+) w=(\d+),(\d+)", r.stdout, re.M)
    check(subs == [("First", "0", "4", "0", "8"), ("Second", "4", "4", "8", "8")], "subsets: %s" % subs)

    r = run("load", paths["uvsets.usda"], "--obj", out)
    m = meshes(r.stdout)
    check("uv=1" in m.get("Both", "") and "uv=2" in m.get("Two", ""), "texture sets:\n" + r.stdout)
    vt = [line.split()[1:] for line in open(out) if line.startswith("vt ")]
    check(vt and vt[0] == ["0.25", "0.5"], "st is taken over UVMap: %s" % vt[:1])

    # Colours and texture coordinates by face: the two shared points split, nothing is out of range.
    r = run("load", paths["uniform.usda"])
    check("mesh ByFace v=8 t=4 w=8 uv=1 n=1 c=1 pg=2 " in r.stdout and "unexpected index" not in r.stderr,
          "uniform colours by face:\n" + r.stdout + r.stderr)

    # Faces with an index past the points, a negative index or count, or a count past the face
    # indices are dropped with one warning; one- and two-corner faces add nothing.
    r = run("load", paths["badindex.usda"])
    check("mesh Bad v=4 t=2 w=6 " in r.stdout, "bad indices drop their faces:\n" + r.stdout)
    check(r.stderr.count("Warning: Mesh object Bad contains one or more unexpected index values") == 1,
          "the unexpected-index warning once:\n" + r.stderr)
    check('USD Mesh "Empty" is missing face indices, skipping.' in r.stderr, "missing face indices")

    r = run("load", paths["remote.usda"])
    lines = [l for l in r.stderr.splitlines() if "remote URLS" in l]
    check(r.returncode == 0 and lines == ["File references from remote URLS are not supported, 3 textures can not be loaded."],
          "three remote textures, one line: %s" % lines)

    # A zipped package written by Python's zipfile (stored entries) holds the same stage as its
    # text layer; a reference to a second entry of the package is composed from the package.
    import zipfile
    for name in ("instances.usda", "subsets.usda", "cube.usda"):
        package = os.path.join(folder, name.replace(".usda", ".usdz"))
        with zipfile.ZipFile(package, "w", zipfile.ZIP_STORED) as z:
            z.write(paths[name], name)
            z.writestr("textures/unused.png", b"\x89PNG")
        a, b = run("usd", paths[name], "prims"), run("usd", package, "prims")
        check(a.returncode == 0 and a.stdout == b.stdout, "%s: package prims differ:\n%s%s%s" % (name, a.stdout, b.stdout, b.stderr))
    package = os.path.join(folder, "two.usdz")
    with zipfile.ZipFile(package, "w", zipfile.ZIP_STORED) as z:
        z.writestr("root.usda", '#usda 1.0\ndef Xform "Top" ( references = @./parts/part.usda@</Part> ) {}\n')
        z.writestr("parts/part.usda", '#usda 1.0\ndef Xform "Part" { def Mesh "Inner" {} }\n')
    r = run("usd", package, "prims")
    check(r.stdout.splitlines()[:2] == ["prim /Top Xform", "prim /Top/Inner Mesh"], "package reference:\n" + r.stdout + r.stderr)
    deflated = os.path.join(folder, "deflated.usdz")
    with zipfile.ZipFile(deflated, "w", zipfile.ZIP_DEFLATED) as z:
        z.write(paths["cube.usda"], "cube.usda")
    r = run("usd", deflated, "prims")
    check(r.returncode == 1 and "is compressed or encrypted" in r.stderr, "a deflated package is refused: " + r.stderr)

# The outside files of the USD working group's assets.
r = run("load", os.path.join(DATA, "primvar_interpolation.usda"))
check(r.returncode == 0 and "imported objects=0" in r.stdout, "primvar_interpolation.usda: its Scope imports nothing")
r = run("usd", os.path.join(DATA, "primvar_interpolation.usda"), "prims")
check(r.returncode == 0 and r.stdout.count(" Mesh\n") == 7, "primvar_interpolation.usda prims:\n" + r.stdout)
r = run("load", os.path.join(DATA, "TextureTransformTest.usda"))
text_meshes = set(meshes(r.stdout))
check(r.returncode == 0 and len(text_meshes) == 12, "TextureTransformTest.usda: %d meshes" % len(text_meshes))
# The crate files: every mesh also found in the text form (where there is one), the same tree.
for name, text in (("TextureTransformTest.usdc", "TextureTransformTest.usda"), ("AlphaBlendModeTest.usdc", None)):
    r = run("load", os.path.join(DATA, name))
    crate_meshes = set(meshes(r.stdout))
    check(r.returncode == 0 and crate_meshes and "USD layer" not in r.stderr, "%s imports: %s" % (name, r.stderr[-300:]))
    if text:
        check(crate_meshes == text_meshes, "%s meshes %s against %s" % (name, sorted(crate_meshes), sorted(text_meshes)))
        a, b = run("usd", os.path.join(DATA, name), "prims"), run("usd", os.path.join(DATA, text), "prims")
        check(a.stdout == b.stdout, "%s: crate and text prims differ" % name)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all USD import checks passed")
