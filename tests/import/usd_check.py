"""kvtool import of hand-written USD stages: axes and units, prims that import nothing, hidden
and instanced prims, the welded and triangulated meshes (cube, left-handed faces, subsets,
texture-coordinate sets, colours by face, bad indices), remote textures, textures named in another
case than the disk's, and the outside files of the USD working group's assets.

usage: usd_check.py KVTOOL
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
SOURCE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(SOURCE, "..", "data", "import", "usd")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([KVTOOL, "import", *args], capture_output=True, text=True, errors="replace")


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
    "mirrored.usda": """#usda 1.0
( upAxis = "Y" metersPerUnit = 1 )
def Mesh "Mirrored" {
    point3f[] points = [(1, 0, 0), (0, 1, 0), (0, 0, 1)]
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
    float3 xformOp:translate = (0, 5, 0)
    float3 xformOp:rotateXYZ = (0, 0, 30)
    float3 xformOp:scale = (-1, 2, 1)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ", "xformOp:scale"]
}
""",
    # "Reset" resets the transform stack: placed in the stage as the top-level "Same" is, whatever
    # its parents do (turned, scaled, moved, in centimetres of a Z-up stage).
    "reset.usda": """#usda 1.0
( upAxis = "Z" metersPerUnit = 0.01 )
def Xform "P" {
    double3 xformOp:translate = (500, 0, 0)
    float3 xformOp:rotateXYZ = (0, 0, 90)
    float3 xformOp:scale = (2, 2, 2)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ", "xformOp:scale"]
    def Xform "Q" {
        double3 xformOp:translate = (0, 300, 0)
        uniform token[] xformOpOrder = ["xformOp:translate"]
        def Mesh "Reset" {
            %s
            double3 xformOp:translate = (0, 100, 0)
            float3 xformOp:rotateXYZ = (30, 0, 0)
            uniform token[] xformOpOrder = ["!resetXformStack!", "xformOp:translate", "xformOp:rotateXYZ"]
        }
    }
}
def Mesh "Same" {
    %s
    double3 xformOp:translate = (0, 100, 0)
    float3 xformOp:rotateXYZ = (30, 0, 0)
    uniform token[] xformOpOrder = ["xformOp:translate", "xformOp:rotateXYZ"]
}
""" % (TRIANGLE, TRIANGLE),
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
    "skel.usda": """#usda 1.0
def SkelRoot "Char" { def Mesh "Body" { %s } def Xform "Hat" { def Mesh "Brim" { %s } } }
""" % (TRIANGLE, TRIANGLE),
    "scattered.usda": """#usda 1.0
def PointInstancer "Trees" { def Xform "Protos" { def Mesh "Tree" { %s } } }
def "Loose" { def Mesh "Rock" { %s } }
def Scope "Looks" { def Material "Bark" { } }
""" % (TRIANGLE, TRIANGLE),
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
    "faceted.usda": """#usda 1.0
def Mesh "Faceted" {
    point3f[] points = %s
    normal3f[] normals = [(0,0,-1), (0,0,1), (0,-1,0), (1,0,0), (0,1,0), (-1,0,0)] ( interpolation = "uniform" )
    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
    int[] faceVertexIndices = %s
}
def Mesh "Unindexed" {
    point3f[] points = %s
    normal3f[] primvars:normals = [%s] ( interpolation = "faceVarying" )
    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
    int[] faceVertexIndices = %s
}
def Mesh "Flat" {
    point3f[] points = [(0,0,0), (1,0,0), (1,1,0), (0,1,0), (2,0,0), (2,1,0)]
    normal3f[] normals = [(0,0,1)] ( interpolation = "constant" )
    int[] faceVertexCounts = [4, 4]
    int[] faceVertexIndices = [0,1,2,3, 1,4,5,2]
}
def Mesh "Short" {
    point3f[] points = [(0,0,3), (1,0,3), (1,1,3), (0,1,3), (2,0,3), (2,1,3)]
    normal3f[] normals = [(1,0,0), (1,0,0)] ( interpolation = "vertex" )
    int[] faceVertexCounts = [4, 4]
    int[] faceVertexIndices = [0,1,2,3, 1,4,5,2]
}
""" % (CUBE_POINTS, CUBE_FACES, CUBE_POINTS,
       ", ".join([n for n in ("(0,0,-1)", "(0,0,1)", "(0,-1,0)", "(1,0,0)", "(0,1,0)", "(-1,0,0)") for _ in range(4)]),
       CUBE_FACES),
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
    "varying.usda": """#usda 1.0
def Mesh "PerPoint" {
    point3f[] points = [(-1, 0, 0), (-1, 1, 0), (0, 1, 0), (0, 0, 0), (1, 1, 0), (1, 0, 0)]
    int[] faceVertexCounts = [4, 4]
    int[] faceVertexIndices = [3, 2, 1, 0, 5, 4, 2, 3]
    color3f[] primvars:displayColor = [(1, 0, 0), (1, 1, 0), (1, 1, 1), (0, 1, 0), (1, 0, 1), (0, 0, 1)] ( interpolation = "varying" )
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

# Two meshes whose materials name one missing texture: one warning naming it and where it was
# looked for; a texture that is there says nothing.
STAGES["missingtex.usda"] = """#usda 1.0
def Mesh "A" ( prepend apiSchemas = ["MaterialBindingAPI"] ) { %s rel material:binding = </M1> }
def Mesh "B" ( prepend apiSchemas = ["MaterialBindingAPI"] ) { %s rel material:binding = </M2> }
def Material "M1" {
    token outputs:surface.connect = </M1/S.outputs:surface>
    def Shader "S" { uniform token info:id = "UsdPreviewSurface" color3f inputs:diffuseColor.connect = </M1/T.outputs:rgb>
                     float inputs:roughness.connect = </M1/Here.outputs:r> }
    def Shader "T" { uniform token info:id = "UsdUVTexture" asset inputs:file = @./gone/t.png@ }
    def Shader "Here" { uniform token info:id = "UsdUVTexture" asset inputs:file = @missingtex.usda@ }
}
def Material "M2" {
    token outputs:surface.connect = </M2/S.outputs:surface>
    def Shader "S" { uniform token info:id = "UsdPreviewSurface" color3f inputs:emissiveColor.connect = </M2/T.outputs:rgb> }
    def Shader "T" { uniform token info:id = "UsdUVTexture" asset inputs:file = @gone/t.png@ }
}
""" % (TRIANGLE, TRIANGLE)

# Textures of materials and of a dome light named in another case than the disk spells them, as
# stages made on Windows do: the files are found (the disk holds "tex/wood.png").
STAGES["wrongcase.usda"] = """#usda 1.0
def Mesh "A" ( prepend apiSchemas = ["MaterialBindingAPI"] ) { %s rel material:binding = </M> }
def Material "M" {
    token outputs:surface.connect = </M/S.outputs:surface>
    def Shader "S" { uniform token info:id = "UsdPreviewSurface" color3f inputs:diffuseColor.connect = </M/T.outputs:rgb>
                     float inputs:roughness.connect = </M/R.outputs:r> }
    def Shader "T" { uniform token info:id = "UsdUVTexture" asset inputs:file = @Tex/Wood.PNG@ }
    def Shader "R" { uniform token info:id = "UsdUVTexture" asset inputs:file = @./TEX/wood.png@ }
}
def DomeLight "Dome" { asset inputs:texture:file = @TEX/WOOD.png@ }
""" % TRIANGLE

# Normals marked face-varying that hold one a point, as some writers label them: read one a point.
STAGES["mislabelled.usda"] = """#usda 1.0
def Mesh "Mislabelled" {
    point3f[] points = %s
    normal3f[] normals = [(0,0,-1), (0,0,-1), (0,0,-1), (0,0,-1), (0,0,1), (0,0,1), (0,0,1), (0,0,1)] ( interpolation = "faceVarying" )
    int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
    int[] faceVertexIndices = %s
}
""" % (CUBE_POINTS, CUBE_FACES)

# Names past ASCII, as USD writers put them now: prims, a property and a reference.
STAGES["unicode.usda"] = """#usda 1.0
def Xform "Würfel" { def Mesh "Kästchen_顶" { %s
    texCoord2f[] primvars:Karte_ü = [(0, 0), (1, 0), (0, 1)] ( interpolation = "vertex" ) } }
def Xform "Kopie" ( prepend references = </Würfel> ) { }
""" % TRIANGLE
STAGES["badutf8.usda"] = """#usda 1.0
def Mesh "Bad\udcff" { %s }
""" % TRIANGLE

STAGES["lights.usda"] = """#usda 1.0
( metersPerUnit = 1 )
def DistantLight "Sun" { float inputs:intensity = 3 float inputs:angle = 0.53 }
def SphereLight "Bulb" { float inputs:intensity = 8 float inputs:radius = 0.5 }
def SphereLight "Cone" { float inputs:intensity = 8 float inputs:radius = 0.5 float inputs:shaping:cone:angle = 30 }
def DiskLight "Disk" { float inputs:intensity = 8 float inputs:radius = 0.5 float inputs:shaping:cone:angle = 30 }
def DiskLight "NoDisk" { float inputs:radius = 0.5 bool ignoreDiskRadius = 0 }
def SphereLight "Wide" { float inputs:radius = 0.5 float inputs:shaping:cone:angle = 180 }
def Xform "Big" {
    float3 xformOp:scale = (3, 1, 1)
    uniform token[] xformOpOrder = ["xformOp:scale"]
    def RectLight "Panel" { float inputs:intensity = 2 float inputs:width = 2 float inputs:height = 1 }
}
def SphereLight "Bright" { float inputs:intensity = 8 float exposure = 2 color3f inputs:color = (2, 1, 0.5) }
def SphereLight "Ignored" { float inputs:intensity = 8 float exposure = 2 bool ignoreDiskExposure = 1 }
def SphereLight "Exposed" { float inputs:intensity = 8 float inputs:exposure = 2 float inputs:radius = 0.5 }
def SphereLight "OldNames" { float intensity = 8 float exposure = 2 float radius = 0.5 }
def SphereLight "SchemaFirst" { float inputs:exposure = 1 float exposure = 3 float inputs:intensity = 8 float intensity = 1
    color3f inputs:color = (1, 0, 0) color3f color = (0, 1, 0) bool inputs:treatAsPoint = 1 float inputs:radius = 0.5 }
def Camera "Foreign" { float focalLength = 50 float verticalAperture = 24 float focusDistance = 7 float fStop = 4 }
def Camera "Wide50" { float focalLength = 50 float verticalAperture = 15.2908 }
def Camera "Own" { float orvoOrbitRadius = -3 float focalLength = 35 float verticalAperture = 15 float orvoDOFFocus = 3 }
def Xform "Spin" { bool orvoTurntable = 1 bool orvoFog = 1 }
def Xform "Haze" { bool orvoFog = 1 float orvoFogDistance = 10 color3f orvoFogColor = (1, 0, 0) int orvoFogType = 0 }
def Xform "Back" { bool orvoBackdrop = 1 int orvoBackdropMode = 2 string orvoBackdropImage = "none" float orvoBackdropAlpha = 0.5 }
def Xform "Catch" { bool orvoShadowCatcher = 1 bool orvoFog = 1 int orvoAlphaChannel = 0 bool orvoRoughnessInvert = 1 }
def Xform "CatchNan" { bool orvoShadowCatcher = 1 float orvoFadeoutFalloff = nan float orvoRoughness = inf float orvoAlphaScale = 0.5 }
def Xform "SkyGroup" {
    bool orvoSkyGroup = 1
    def DomeLight "Dome" { float orvoChildLightBrightness = 0.5 }
    def SphereLight "Child" { float inputs:intensity = 1 }
}
def Xform "EmptySkyGroup" { bool orvoSkyGroup = 1 def SphereLight "Lost" {} }
"""

STAGES["textures.usda"] = """#usda 1.0
def Material "Mat" {
    token outputs:surface.connect = </Mat/S.outputs:surface>
    def Shader "S" {
        uniform token info:id = "UsdPreviewSurface"
        color3f inputs:diffuseColor.connect = </Mat/Diffuse.outputs:rgb>
        float inputs:roughness.connect = </Mat/Rough.outputs:g>
        float inputs:metallic.connect = </Mat/Graph.outputs:metal>
        float inputs:opacity.connect = </Mat/Raw.outputs:RGB>
        float inputs:occlusion.connect = </Mat/Outer.outputs:ao>
        color3f inputs:emissiveColor = (0.2, 0.3, 0.4)
        float inputs:clearcoat = 0.4
    }
    def Shader "Diffuse" { asset inputs:file = @textures/d.png@ float4 inputs:scale = (2, 2, 2, 1) float4 inputs:bias = (0.1, 0, 0, 0) }
    def Shader "Rough" { asset inputs:file = @./r.png@ token inputs:sourceColorSpace = "sRGB" }
    def Shader "Raw" { asset inputs:file = @raw.png@ token inputs:sourceColorSpace = "raw" }
    def NodeGraph "Graph" {
        token outputs:metal.connect = </Mat/Graph/Tex.outputs:r>
        def Shader "Tex" { asset inputs:file = @m.png@ token inputs:sourceColorSpace = "auto" }
    }
    def NodeGraph "Outer" {
        token outputs:ao.connect = </Mat/Outer/Inner.outputs:ao>
        def NodeGraph "Inner" {
            token outputs:ao.connect = </Mat/Outer/Inner/Tex.outputs:r>
            def Shader "Tex" { asset inputs:file = @ao.png@ }
        }
    }
}
"""

with tempfile.TemporaryDirectory() as folder:
    paths = {}
    for name, text in STAGES.items():
        paths[name] = os.path.join(folder, name)
        with open(paths[name], "w", encoding="utf-8", errors="surrogateescape") as f:
            f.write(text)
    out = os.path.join(folder, "out.obj")

    # Z up: the top-level object is turned to Y up, its child keeps its own (0, 0, 5) in the turned
    # frame, so the child's origin lands at (0, 10, 0) (turning the child too would give (0, 5, -5)).
    r = run("load", paths["zup.usda"], "--obj", out)
    check(r.returncode == 0, "zup loads: " + r.stderr)
    if r.returncode == 0:
        first = obj_vertices(out)[0]
        check(max(abs(a - b) for a, b in zip(first, (0, 10, 0))) < 1e-5, "Z up: origin of the child at %s" % (first,))

    r = run("load", paths["mislabelled.usda"], "--obj", out)
    check("mesh Mislabelled v=8 t=12 " in r.stdout and "unexpected" not in r.stderr, "mislabelled normals:\n" + r.stdout + r.stderr)
    if r.returncode == 0:
        lines = open(out).read().split("\n")
        positions = [[float(x) for x in l.split()[1:4]] for l in lines if l.startswith("v ")]
        normals = [[float(x) for x in l.split()[1:4]] for l in lines if l.startswith("vn ")]
        check(all(n == [0, 0, 1 if p[2] > 0 else -1] for p, n in zip(positions, normals)), "mislabelled: %s" % normals)

    r = run("load", paths["unicode.usda"])
    check(r.returncode == 0 and "object 1 GRPO 0 Würfel" in r.stdout and r.stdout.count("mesh Kästchen_顶 v=3 t=1 ") == 2,
          "names past ASCII:\n" + r.stdout + r.stderr)
    r = run("load", paths["badutf8.usda"])
    check(r.returncode == 1 and "is not a valid name" in r.stderr, "a name of broken UTF-8 is refused: " + r.stderr)

    # A negative scale mirrors the mesh where the stage puts it: translate, rotate, then scale.
    r = run("load", paths["mirrored.usda"], "--use-file-units", "--obj", out)
    check(r.returncode == 0, "mirrored loads: " + r.stderr)
    if r.returncode == 0:
        c, s = np.cos(np.radians(30)), np.sin(np.radians(30))
        placed = np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]]) @ np.diag([-1, 2, 1]) @ np.eye(3) + [[0], [5], [0]]
        got = np.array(obj_vertices(out))
        check(got.shape == (3, 3) and np.abs(got - placed.T).max() < 1e-5, "mirrored: corners at %s" % got.tolist())
        # The normals go through the inverse transpose: still at right angles to the placed
        # triangle under the scale that differs between axes, of unit length.
        linear = np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]]) @ np.diag([-1, 2, 1])
        normal = np.linalg.inv(linear).T @ (np.ones(3) / np.sqrt(3))
        normal /= np.linalg.norm(normal)
        normals = np.array([[float(x) for x in l.split()[1:4]] for l in open(out) if l.startswith("vn ")])
        check(normals.shape == (3, 3) and np.abs(normals - normal).max() < 1e-5,
              "mirrored: normals %s, not %s" % (normals.tolist(), normal.tolist()))

    r = run("load", paths["reset.usda"], "--use-file-units", "--obj", out)
    got = obj_vertices(out) if r.returncode == 0 else []
    check(len(got) == 6 and max(abs(a - b) for p, q in zip(got[:3], got[3:]) for a, b in zip(p, q)) < 1e-5,
          "a reset transform stack places its prim in the stage: %s %s" % (got, r.stderr[-300:]))

    # Units: centimetres of the file into metres; or scale alone.
    for flags, x in ((["--use-file-units"], 1.0), (["--ignore-units", "--scale", "2"], 200.0)):
        r = run("load", paths["units.usda"], "--obj", out, *flags)
        check(r.returncode == 0 and abs(obj_vertices(out)[0][0] - x) < 1e-4, "units %s: x = 100 gives %s" % (flags, x))

    # A Scope root imports nothing, and says so: exit 1 with the Scope named.
    r = run("load", paths["scope.usda"])
    check(r.returncode == 1 and
          "nothing imported from %s: its mesh sits under Scope /Root, which is not imported" % paths["scope.usda"]
          in r.stderr, "a Scope root imports nothing:\n" + r.stdout + r.stderr)
    # So do meshes under a SkelRoot, a PointInstancer or an untyped prim: the message says which.
    for name, why in (("skel.usda", "its 2 meshes sit under SkelRoot /Char, which is not imported"),
                      ("scattered.usda", "its 2 meshes sit under PointInstancer /Trees and 1 other prim, which are not imported")):
        r = run("load", paths[name])
        check(r.returncode == 1 and "nothing imported from %s: %s\n" % (paths[name], why) in r.stderr,
              "%s imports nothing and says why: %s" % (name, r.stderr[-400:]))
    empty = os.path.join(folder, "empty.usda")
    open(empty, "w").write("#usda 1.0\n")
    r = run("load", empty)
    check(r.returncode == 1 and "nothing imported from %s\n" % empty in r.stderr, "an empty stage: " + r.stderr)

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
    # Normals of "uniform" interpolation are one a face, of "constant" one for all, and primvar
    # normals face-varying without indices one a face-vertex; normals too few for their points
    # are passed over with a warning and made from the faces: every face stays, and every corner
    # of a triangle carries the triangle's own outward normal.
    r = run("load", paths["faceted.usda"], "--obj", out)
    check("mesh Faceted v=24 t=12 " in r.stdout and "mesh Unindexed v=24 t=12 " in r.stdout and
          "mesh Flat v=6 t=4 " in r.stdout and "mesh Short v=6 t=4 " in r.stdout and "unexpected" not in r.stderr and
          'USD Mesh "Short" has 2 normals, too few for its points or face corners' in r.stderr,
          "faceted normals:\n" + r.stdout + r.stderr)
    if r.returncode == 0:
        lines = open(out).read().split("\n")
        positions = np.array([[float(x) for x in l.split()[1:4]] for l in lines if l.startswith("v ")])
        normals = np.array([[float(x) for x in l.split()[1:4]] for l in lines if l.startswith("vn ")])
        for face in obj_faces(out):
            a, b, c = (positions[k - 1] for k in face)
            facing = np.cross(b - a, c - a)
            facing /= np.linalg.norm(facing)
            check(all(np.allclose(normals[k - 1], facing, atol=1e-6) for k in face),
                  "triangle %s: normals %s, the face points %s" % (face, [normals[k - 1] for k in face], facing))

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

    # Varying colours are one per point, like vertex ones: the two quads share their edge.
    r = run("load", paths["varying.usda"])
    check("mesh PerPoint v=6 t=4 w=8 uv=1 n=1 c=1 pg=2 " in r.stdout and "unexpected index" not in r.stderr,
          "varying colours by point:\n" + r.stdout + r.stderr)

    # Faces with an index past the points, a negative index or count, or a count past the face
    # indices are dropped with one warning; one- and two-corner faces add nothing.
    r = run("load", paths["badindex.usda"])
    check("mesh Bad v=4 t=2 w=6 " in r.stdout, "bad indices drop their faces:\n" + r.stdout)
    check(r.stderr.count("Warning: Mesh object Bad contains one or more unexpected index values") == 1,
          "the unexpected-index warning once:\n" + r.stderr)
    check('USD Mesh "Empty" is missing face indices, skipping.' in r.stderr, "missing face indices")

    r = run("load", paths["missingtex.usda"])
    lines = [l for l in r.stderr.splitlines() if "not found" in l]
    check(r.returncode == 0 and lines == ["USD shader /M1/T: the diffuseColor texture ./gone/t.png was not found at %s"
                                          % os.path.join(folder, "gone", "t.png")],
          "a missing texture, one line: %s" % r.stderr[-600:])

    os.makedirs(os.path.join(folder, "tex"))
    shutil.copy(os.path.join(SOURCE, "..", "data", "imagefile", "png_grey_trns.png"), os.path.join(folder, "tex", "wood.png"))
    r = run("load", paths["wrongcase.usda"], "--materials", "--gpu")
    found = os.path.join(folder, "tex", "wood.png")
    check(r.returncode == 0 and "not found" not in r.stderr and "cannot open image" not in r.stderr and
          ('SRAlbedoMap Albedo Map @Tex file "%s"' % found) in r.stdout and
          ('SRMicrosurfaceRoughnessMap Roughness Map @Tex file "%s"' % found) in r.stdout,
          "textures and a dome image named in another case are found:\n" + r.stdout[-1500:] + r.stderr[-600:])

    r = run("load", paths["remote.usda"])
    lines = [l for l in r.stderr.splitlines() if "remote URLS" in l]
    check(r.returncode == 0 and lines == ["File references from remote URLS are not supported, 3 textures can not be loaded."],
          "three remote textures, one line: %s" % lines)

    # Lights, cameras, the scene-setting markers and the sky group.
    r = run("load", paths["lights.usda"])
    out_lines = r.stdout.splitlines()
    def line_of(prefix):
        return next((l for l in out_lines if l.startswith(prefix)), "")
    expected_lights = {
        "light Sun ": "type=directional brightness=0.0024 size=0.0925031,0.0925031 color=1,1,1",
        "light Bulb ": "type=omni brightness=0.000552 size=1,1 color=1,1,1",
        "light Cone ": "type=omni brightness=0.000552 size=1,1",
        "light Disk ": "type=spot brightness=0.00184 size=1,1",
        "light NoDisk ": "type=omni brightness=0.000552 size=0,0",
        "light Wide ": "type=omni",
        "light Panel ": "type=omni brightness=0.000552 size=6,1",
        "light Bright ": "type=omni brightness=0.004416 size=0,0 color=1,0.5,0.25",
        "light Ignored ": "type=omni brightness=0.000552",
        # Exposure 2 is four times the brightness of Bulb, by the schema's names or the plain ones;
        # the schema's name wins over the plain one (exposure 1, intensity 8, red).
        "light Exposed ": "type=omni brightness=0.002208 size=1,1",
        "light OldNames ": "type=omni brightness=0.002208 size=1,1",
        "light SchemaFirst ": "type=omni brightness=0.001104 size=0,0 color=1,0,0",
        "camera Foreign ": "fov=26.9915 focal=50 fstop=4 focus=7",
        "camera Wide50 ": "fov=17.3873 focal=78.4786",
        "camera Own ": "fov=37.8493 focal=35 fstop=2.82843 focus=10",
        "setting Spin ": "enable=1 rate=36",
        "setting Haze ": "type=0 color=1,0,0 dist=1000 ",
        "setting Back ": "mode=2 alpha=0.5 alphaEn=1 image=0",
        "setting Catch ": "alphaChn=0",
        "sky SkyGroup ": "hidden=1",
    }
    for prefix, values in expected_lights.items():
        check(values in line_of(prefix), "%s: %r" % (prefix.strip(), line_of(prefix)))
    check("roughInv=1" in line_of("setting Catch "), "shadow catcher roughness invert")
    # Shadow-catcher numbers that are not numbers keep the catcher's own, with one warning.
    check("alpha=0.5 " in line_of("setting CatchNan ") and "fadeFall=1 " in line_of("setting CatchNan ") and
          "rough=0.3 " in line_of("setting CatchNan "), "shadow catcher not numbers: %r" % line_of("setting CatchNan "))
    check([l for l in r.stderr.splitlines() if "CatchNan" in l] ==
          ["importUSD - shadow catcher /CatchNan keeps its own orvoFadeoutFalloff, orvoRoughness in place of values "
           "that are no numbers"], "shadow catcher warning: %s" % r.stderr[-600:])
    check("object 1 TTBL 0 Spin" in r.stdout and "object 1 SCAO 0 Catch" in r.stdout, "marker precedence")
    check("object 2 LITO 1 Child" in r.stdout and "Lost" not in r.stdout and "Dome" not in r.stdout,
          "sky group: the child light under the sky, nothing of an empty group:\n" + r.stdout)

    # Texture inputs: colour spaces, channels, scale and bias, one node graph followed, two not.
    r = run("usd", paths["textures.usda"], "inputs", "/Mat/S")
    inputs = {l.split()[1]: l for l in r.stdout.splitlines() if l.startswith("input ")}
    def has(name, *parts):
        check(all(p in inputs.get(name, "") for p in parts), "input %s: %r" % (name, inputs.get(name)))
    has("diffuseColor", "channel=rgb value=2,2,2,1 bias=0.1,0,0,0", "textures/d.png srgb=1")
    has("roughness", "channel=g", "/r.png srgb=1")
    has("opacity", "channel=rgb", "/raw.png srgb=0")
    has("metallic", "channel=metal", "/m.png srgb=0")
    has("occlusion", "present=1 channel=ao", "texture=none")
    has("emissiveColor", "channel=- value=0.2,0.3,0.4,1", "texture=none")
    has("clearcoat", "value=0.4,0.4,0.4,0.4")
    has("normal", "present=0")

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
primvars = os.path.join(DATA, "primvar_interpolation.usda")
r = run("load", primvars)
check(r.returncode == 1 and
      "nothing imported from %s: its 7 meshes sit under Scope /World, which is not imported" % primvars in r.stderr,
      "primvar_interpolation.usda: its Scope imports nothing: " + r.stderr)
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
