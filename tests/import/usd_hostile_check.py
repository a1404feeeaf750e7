"""kvtool import of hostile USD stages: deep nesting, reference cycles, unclosed braces, crate
files cut short and with flipped bytes, and asset paths that leave the stage's folder. Each
gives its "USD layer %s: %s" message and exit 1, or imports soundly; nothing crashes, and strace
shows that no file outside the fixture folder is opened.

usage: usd_hostile_check.py KVTOOL
"""
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
SOURCE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(SOURCE, "..", "data", "import", "usd")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, prefix=()):
    env = dict(os.environ)
    if prefix:
        # LeakSanitizer cannot run under ptrace; the traced run of a sanitizer build skips it.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    # A run under a tracer starts the tracer; the others go to one waiting kvtool.
    runner = subprocess.run if prefix else kvtoolserver.run
    return runner([*prefix, KVTOOL, "import", *args], capture_output=True, text=True, errors="replace",
                          timeout=120, env=env)


def sound(r, what):
    """Exit 0, or exit 1 with the layer's message; never a signal."""
    ok = r.returncode == 0 or (r.returncode == 1 and "USD layer " in r.stderr)
    check(ok, "%s: exit %d %s" % (what, r.returncode, r.stderr[-400:]))


with tempfile.TemporaryDirectory() as top:
    folder = os.path.join(top, "stage")
    os.mkdir(folder)

    def write(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    deep = write("deep.usda", "#usda 1.0\n" + 'def Xform "P" {\n' * 10000 + "}\n" * 10000)
    cycle_a = write("cycle_a.usda", '#usda 1.0\n( defaultPrim = "A" )\ndef Xform "A" ( references = @cycle_b.usda@ ) {}\n')
    write("cycle_b.usda", '#usda 1.0\n( defaultPrim = "B" )\ndef Xform "B" ( references = @cycle_a.usda@ ) {}\n')
    unclosed = write("unclosed.usda", '#usda 1.0\ndef Xform "A" {\n    def Mesh "B" {\n')
    cases = [
        (deep, "prims nest deeper than 256"),
        (cycle_a, "composition cycle through @cycle_b.usda@</B> at /A"),
        (unclosed, "unclosed '{' at the end of the layer"),
    ]
    for path, reason in cases:
        for verb in (["load", path], ["usd", path, "prims"]):
            r = run(*verb)
            check(r.returncode == 1 and ("USD layer %s" % path) in r.stderr and reason in r.stderr,
                  "%s %s: %d %s" % (verb[0], os.path.basename(path), r.returncode, r.stderr[-300:]))
    r = run("load", unclosed)
    check("line 4, column 1: unclosed '{'" in r.stderr and "Failed to open USD file" in r.stderr, "unclosed: " + r.stderr)

    # Wide stages: many siblings, many properties, many missing reference targets; each costs its
    # size, not its square.
    import time
    wide = write("wide.usda", "#usda 1.0\n" + "".join('def "P%d" ( references = </Missing%d> ) {}\n' % (i, i)
                                                       for i in range(100000)) +
                 'def Mesh "Many" {\n' + "".join("float a%d = %d\n" % (i, i) for i in range(100000)) + "}\n")
    start = time.time()
    r = run("usd", wide, "prims")
    check(r.returncode == 0 and "prims=100001 " in r.stdout and time.time() - start < 60,
          "wide stage: %d in %.1f s %s" % (r.returncode, time.time() - start, r.stderr[-200:]))

    # Transforms that are no numbers, or pass the float range only once composed: each object is
    # left where its parent puts it with a warning, and no vertex is carried off to nan.
    tri = ('def Mesh "M" { int[] faceVertexCounts = [3] int[] faceVertexIndices = [0, 1, 2] '
           'point3f[] points = [(0,0,0), (1,0,0), (1,1,0)] }')
    huge = write("huge.usda", "#usda 1.0\n" + "".join(
        'def Xform "%s" { %s uniform token[] xformOpOrder = [%s]\n %s }\n' % (name, ops, order, tri)
        for name, ops, order in (("NaN", "double3 xformOp:translate = (nan, 0, 0)", '"xformOp:translate"'),
                                 ("Big", "double3 xformOp:scale = (1e39, 1, 1)", '"xformOp:scale"'),
                                 ("Twice", "double3 xformOp:scale = (1e20, 1, 1) double3 xformOp:scale:b = (1e20, 1, 1)",
                                  '"xformOp:scale", "xformOp:scale:b"'))))
    obj = os.path.join(top, "huge.obj")
    r = run("load", huge, "--obj", obj)
    positions = [line.split()[1:] for line in open(obj) if line.startswith("v ")] if r.returncode == 0 else []
    check(len(positions) == 9 and all(math.isfinite(float(x)) for p in positions for x in p) and
          all(r.stderr.count("could not read USD transform data for object %s" % n) == 1 for n in ("NaN", "Big", "Twice")),
          "transforms past the float range: %s %s" % (positions, r.stderr[-400:]))

    # Crate files cut at 30 offsets and with flipped bytes.
    rng = random.Random(95)
    for name in ("AlphaBlendModeTest.usdc", "TextureTransformTest.usdc"):
        data = open(os.path.join(DATA, name), "rb").read()
        for k in range(30):
            cut = write("cut.usdc", data[: (len(data) * k) // 30 + rng.randrange(0, 7)])
            sound(run("load", cut), "%s cut %d" % (name, k))
        for k in range(30):
            flipped = bytearray(data)
            for _ in range(1 + k % 4):
                at = rng.randrange(0, len(data))
                flipped[at] ^= 1 << rng.randrange(0, 8)
            path = write("flip.usdc", bytes(flipped))
            sound(run("load", path), "%s flipped %d" % (name, k))
            sound(run("usd", path, "prims"), "%s flipped %d prims" % (name, k))

    # Asset paths that leave the folder: never read, named in one warning each.
    with open(os.path.join(top, "x.png"), "wb") as f:
        f.write(b"outside")
    with open(os.path.join(top, "escape.usda"), "w") as f:
        f.write('#usda 1.0\ndef Xform "Out" {}\n')
    leaving = write("leaving.usda", """#usda 1.0
( subLayers = [@/etc/passwd@, @../escape.usda@] )
def Xform "R" ( references = [@../escape.usda@</Out>, @/etc/passwd@</X>] ) {
    def Mesh "M" ( prepend apiSchemas = ["MaterialBindingAPI"] ) {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        rel material:binding = </R/Mat>
    }
    def Mesh "M2" ( prepend apiSchemas = ["MaterialBindingAPI"] ) {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        rel material:binding = </R/Mat2>
    }
    def Material "Mat" {
        token outputs:surface.connect = </R/Mat/S.outputs:surface>
        asset orvoMaterial = @/etc/passwd@
        def Shader "S" {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </R/Mat/T.outputs:rgb>
        }
        def Shader "T" { asset inputs:file = @/etc/passwd@ }
    }
    def Material "Mat2" {
        token outputs:surface.connect = </R/Mat2/S.outputs:surface>
        def Shader "S" { color3f inputs:diffuseColor.connect = </R/Mat2/T.outputs:rgb> }
        def Shader "T" { asset inputs:file = @../x.png@ }
    }
}
""")
    strace = shutil.which("strace")
    trace = os.path.join(top, "trace.txt")
    prefix = (strace, "-f", "-qq", "-e", "trace=%file", "-o", trace) if strace else ()
    r = run("load", leaving, "--materials", prefix=prefix)
    check(r.returncode == 0 and "object 2 MSHO 0 M" in r.stdout, "leaving paths: the stage imports: " + r.stderr[-400:])
    for asset in ("/etc/passwd", "../escape.usda", "../x.png"):
        line = "USD asset path %s leaves the folder of %s; not loaded" % (asset, leaving)
        check(r.stderr.count(line) == 1, "one warning for %s:\n%s" % (asset, r.stderr))
    r = run("usd", leaving, "inputs", "/R/Mat2/S")
    check("input diffuseColor present=1 channel=rgb value=1,1,1,1 bias=0,0,0,0 texture=none" in r.stdout,
          "a texture outside the folder is not loaded:\n" + r.stdout)
    if strace:
        touched = open(trace).read()
        for outside in ("/etc/passwd", os.path.join(top, "x.png"), os.path.join(top, "escape.usda"), "../x.png",
                        "../escape.usda"):
            check(outside not in touched, "strace: %s was touched" % outside)
        check(leaving in touched, "strace saw the stage opened")
    else:
        print("strace not installed: the file trace is skipped")

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all hostile USD checks passed")
