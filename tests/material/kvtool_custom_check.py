#!/usr/bin/env python3
"""kvtool mat with the custom shader subroutine (slot 14), judged by Debian's python3.

A data folder of symbolic links to the real one gets a custom shader folder of its own, where
the check writes a shader whose declarations cover the grammar: mat fields gives the expected
fields, kinds and defaults (and the project-map table), values set by the material text
survive and come back from mat text, mat bind sets every parameter (the enum clamped) and each
built-in under both its names, and the material compiles in every pass with every stage
accepted by spirv-val; so do the shipped examples and a file that only declares parameters,
while a file that does not compile is reported at its own line.
Names that are not bare file names read nothing, open nothing outside the custom folder
(strace) and are written back unchanged.

Usage: kvtool_custom_check.py KVTOOL [SPIRV-VAL] (from the repository root)."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KVTOOL = sys.argv[1]
SPIRV_VAL = sys.argv[2] if len(sys.argv) > 2 else shutil.which("spirv-val")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


FRAG = """#define vec2 float2
#include "../matcommon.h"
uniform float uPlain;
uniform int uCount;
uniform int uFlag; // bool
uniform int uChoice; // labels One "Two Words" Three
uniform int uPicked; // default 1 labels A B C
uniform float3 uPair; // default 0.2 0.4
uniform float uRange1; // max 10 default 3 min 0
uniform float uRange2; // default 3 min 0 max 10
uniform float uRange3; // min 0 max 10 default 3
uniform float uIgnored; // max 10 5 min 1 2 default x7 4
uniform float3 uTint; // COLOR Default 0.1 0.2 0.3 name "Tint Colour"
uniform float4 uVec; // color default 1 2 3 4
uniform vec2 uOff; // default -1 2 min -5 max 5
uniform float uFirst; uniform float uSecond; // default 0.5
uniform SamplerState uSampler;
uniform float4x4 uMatrix;
uniform bool uBoolType;
uniform int uHuge; // default 1e20 min -1e30 max 1e30
uniform float uSlash; // name "a/b=c"
USE_TEXTURE2D(tAlbedoTex); // projectmap Albedo srgb name "Albedo Tex"
USE_TEXTURE2D(tAlbedoTex2); // projectmap albedo
USE_TEXTURE2D(tNormalTex); // projectmap "Normal"
uniform float uKeyed; // projectmap Roughness
// uniform float uCommented; // default 0.25
uniform float uCustomTime;

void CustomCheck(inout MaterialState s)
{
  s.albedo *= uPlain * float(uCount + uFlag + uChoice + uPicked) * uPair * uTint * uVec.xyz;
  s.albedo += float3(uRange1 + uRange2 + uRange3 + uIgnored + uFirst + uCustomTime, uOff);
  s.albedo += MAT_TEX2D(tAlbedoTex, s.texCoord).rgb + MAT_TEX2D(tNormalTex, s.texCoord).rgb;
}

#define MATERIAL_CUSTOM(s) CustomCheck(s)
"""

VERT = """uniform float uVertOnly; uniform float uCustomTimeVP; // default 0.5
"""

# name, kind, value as mat fields prints them
EXPECTED = [
    ("ShaderFilePath", "DSHD", '"check.frag"'),
    ("ReloadSeed", "DINT", "0"),
    ("uVertOnly", "DFLT", "0.5"),
    ("uPlain", "DFLT", "1"),
    ("uCount", "DINT", "1"),
    ("uFlag", "DBLN", "1"),
    ("uChoice", "DNUM", "1"),
    ("uPicked", "DNUM", "1"),
    ("uPair X", "DFLT", "0.2"), ("uPair Y", "DFLT", "0.4"), ("uPair Z", "DFLT", "1"),  # not a colour
    ("uRange1", "DFLT", "3"),
    ("uRange2", "DFLT", "3"),
    ("uRange3", "DFLT", "3"),
    ("uIgnored", "DFLT", "4"),
    ("Tint Colour", "DCLR", "0.1 0.2 0.3"),
    ("uVec X", "DFLT", "1"), ("uVec Y", "DFLT", "2"), ("uVec Z", "DFLT", "3"), ("uVec W", "DFLT", "4"),
    ("uOff X", "DFLT", "-1"), ("uOff Y", "DFLT", "2"),
    ("uFirst", "DFLT", "0.5"),
    ("uHuge", "DINT", "2147483647"),
    ("a b c", "DFLT", "1"),
    ("Albedo Tex", "DTEX", "nil"),
    ("tAlbedoTex2", "DTEX", "nil"),
    ("tNormalTex", "DTEX", "nil"),
    ("uKeyed", "DFLT", "1"),
    ("uCommented", "DFLT", "0.25"),
    ("uCustomTime", "DFLT", "1"),
]
def data_copy(folder):
    """Links to the real data folder, with data/shader/mat/custom a folder of its own."""
    real = os.path.join(ROOT, "data")
    for entry in os.listdir(real):
        if entry != "shader":
            os.symlink(os.path.join(real, entry), os.path.join(folder, entry))
    for sub in ("shader", "shader/mat"):
        os.mkdir(os.path.join(folder, sub))
        for entry in os.listdir(os.path.join(real, sub)):
            if (sub, entry) not in (("shader", "mat"), ("shader/mat", "custom")):
                os.symlink(os.path.join(real, sub, entry), os.path.join(folder, sub, entry))
    custom = os.path.join(folder, "shader", "mat", "custom")
    os.mkdir(custom)
    for entry in os.listdir(os.path.join(real, "shader", "mat", "custom")):
        shutil.copy(os.path.join(real, "shader", "mat", "custom", entry), custom)
    return custom


def run(args, data, trace=None):
    # A cache folder of the check's own: its baseline then sees the same cache writes as the
    # runs it is compared with, whatever the user's cache held before.
    env = dict(os.environ, KELVANE_DATA_DIR=data, XDG_CACHE_HOME=os.path.join(os.path.dirname(data), "cache"))
    command = [KVTOOL, "mat"] + [str(a) for a in args]
    if trace:
        command = ["strace", "-f", "-qq", "-e", "trace=open,openat,stat,newfstatat,access", "-o", trace] + command
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=600)


def material(folder, name, shader, lines=""):
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write('@Sub SRAlbedo = SRAlbedoMap\n@End\n\n@Sub SRExtra = SRCustom\n    ShaderFilePath = "%s"\n%s@End\n\n'
                  '@Sub SRMerge = SRMerge\n@End\n' % (shader, lines))
    return path


def fields(path, data):
    result = run(["fields", path, 14], data)
    check(result.returncode == 0, "mat fields failed: " + result.stderr[-400:])
    rows, maps = [], []
    for line in result.stdout.splitlines()[:-1]:
        if line.startswith("projectmap "):
            maps.append(line.split(" ", 2)[1:])
        else:
            rows.append(tuple(line.split("\t")[:3]))
    return rows, maps


def compiles(path, data, label):
    with tempfile.TemporaryDirectory() as spv:
        result = run(["compile", path, "--mask", "0x7fff", "--spv-out", spv], data)
        check(result.returncode == 0 and result.stdout.splitlines()[-1] == "compiled=15 failed=0",
              "%s does not compile: %s %s" % (label, result.stdout[-300:], result.stderr[-600:]))
        if SPIRV_VAL:
            for name in sorted(os.listdir(spv)):
                val = subprocess.run([SPIRV_VAL, "--target-env", "vulkan1.1", os.path.join(spv, name)],
                                     capture_output=True, text=True)
                check(val.returncode == 0, "%s: spirv-val rejects %s: %s" % (label, name, val.stderr[-300:]))


def check_grammar(work, data, custom):
    open(os.path.join(custom, "check.frag"), "w").write(FRAG)
    open(os.path.join(custom, "check.vert"), "w").write(VERT)
    path = material(work, "check.mat", "check.frag")
    rows, maps = fields(path, data)
    check(rows == EXPECTED, "fields differ:\n  got      %s\n  expected %s" % (rows, EXPECTED))
    check(maps == [["albedo", "tAlbedoTex2"], ["normal", "tNormalTex"]], "project maps %s" % maps)
    # Choosing the vertex stage file names the same shader.
    rows_vert, _ = fields(material(work, "vert.mat", "check.vert"), data)
    check(rows_vert[2:] == rows[2:], "choosing check.vert gives other fields")

    lines = ("    uPlain = 0.25\n    uChoice = 2\n    uPicked = 9\n    Tint Colour = 0.5 0.25 1\n    uOff X = 3\n"
             "    uFlag = 0\n    uCount = -4\n")
    valued = material(work, "valued.mat", "check.frag", lines)
    rows, _ = fields(valued, data)
    values = dict((n, v) for n, _, v in rows)
    for name, value in (("uPlain", "0.25"), ("uChoice", "2"), ("uPicked", "9"), ("Tint Colour", "0.5 0.25 1"),
                        ("uOff X", "3"), ("uFlag", "0"), ("uCount", "-4")):
        check(values.get(name) == value, "%s = %s after the text, expected %s" % (name, values.get(name), value))
    text = run(["text", valued], data).stdout
    again = os.path.join(work, "again.mat")
    open(again, "w").write(text)
    check(run(["text", again], data).stdout == text, "material text does not round-trip")
    check("uPlain = 0.25" in text and '"check.frag"' in text, "values missing from the text")

    ctx = os.path.join(work, "ctx.json")
    json.dump({"output": [320, 200], "time": 2.5, "animationTime": 1.25, "randomSeed": 42,
               "cameraPosition": [1, 2, 3]}, open(ctx, "w"))
    result = run(["bind", valued, "--pass", 3, "--mask", 8, "--ctx", ctx], data)
    check(result.returncode == 0, "bind failed: " + result.stderr[-400:])
    sets = {}
    for line in result.stdout.splitlines():
        if line.startswith("set "):
            parts = line.split()
            sets[parts[1]] = (parts[2], parts[3:])
    expected = {
        "uPlain": ("float", ["0.25"]), "uCount": ("int", ["-4"]), "uFlag": ("int", ["0"]),
        "uChoice": ("int", ["2"]), "uPicked": ("int", ["2"]), "uTint": ("float3", ["0.5", "0.25", "1"]),
        "uOff": ("float2", ["3", "2"]), "uHuge": ("int", ["2147483647"]), "uSecond": None,
        "uCustomTime": ("float", ["2.5"]), "uCustomTimeVP": ("float", ["2.5"]),
        "uCustomAnimationTime": ("float", ["1.25"]), "uCustomAnimationTimeVP": ("float", ["1.25"]),
        "uCustomSeed": ("int", ["42"]), "uCustomSeedVP": ("int", ["42"]),
        "uCustomScreenSize": ("float2", ["320", "200"]), "uCustomScreenSizeVP": ("float2", ["320", "200"]),
        "uCustomCameraPosition": ("float3", ["1", "2", "3"]), "uCustomCameraPositionVP": ("float3", ["1", "2", "3"]),
    }
    for name, value in expected.items():
        check(sets.get(name) == value, "bind %s: %s, expected %s" % (name, sets.get(name), value))
    for name in ("uCustomShadingToModel", "uCustomShadingToWorld"):
        check(name in sets and sets[name][0] == "float4x4", "bind %s" % name)
    check(sets.get("tAlbedoTex", ("", [""]))[1][-1] == "data/texture/white.tga", "textures bind the white default")
    compiles(valued, data, "the check's shader")


def check_examples(work, data, custom):
    open(os.path.join(custom, "paramsonly.frag"), "w").write(
        "uniform float uOnly; // default 0.3\nuniform int uMode; // labels a b\nUSE_TEXTURE2D(tOnly);\n")
    rows, _ = fields(material(work, "only.mat", "paramsonly.frag"), data)
    check([r[0] for r in rows[2:]] == ["uOnly", "uMode", "tOnly"], "parameters-only fields %s" % rows)
    compiles(material(work, "only.mat", "paramsonly.frag"), data, "a parameters-only file")
    # A shader that does not compile: the compiler names its file and its own line (past an
    # include), the material says which shader it is, and nothing is rendered.
    broken = os.path.join(custom, "broken.frag")
    open(broken, "w").write('#include "../matcommon.h"\nuniform float uAmount; // default 0.5\n'
                            'void CustomBroken(inout MaterialState s) { s.albedo *= uAmount + missingValue; }\n'
                            '#define MATERIAL_CUSTOM(s) CustomBroken(s)\n')
    result = run(["render", material(work, "broken.mat", "broken.frag"), "--size", 8, "-o",
                  os.path.join(work, "broken.pfm")], data)
    check(result.returncode == 1, "a broken custom shader rendered: %s" % result.stdout[-200:])
    check("%s:3: 'missingValue'" % broken in result.stderr,
          "the compiler does not point at line 3 of broken.frag: " + result.stderr[-600:])
    check('the custom shader "%s" does not compile' % broken in result.stderr,
          "no error names the broken shader: " + result.stderr[-600:])
    os.remove(broken)
    shipped = sorted(os.listdir(os.path.join(ROOT, "data", "shader", "mat", "custom")))
    check(shipped, "no example is shipped")
    for name in shipped:
        compiles(material(work, "shipped.mat", name), data, "the example " + name)
        text = open(os.path.join(ROOT, "data", "shader", "mat", "custom", name)).read()
        check("What a custom shader may define" in text.split("#include")[0], name + " does not say at its top what a "
              "custom shader may define")


def touched_paths(path, data, work):
    trace = os.path.join(work, "names.strace")
    result = run(["compile", path, "--mask", "0x7fff"], data, trace)
    return result, set(re.findall(r'"([^"]*)"', open(trace).read()))


def check_names(work, data, custom):
    outside = os.path.join(os.path.dirname(custom), "x.frag")
    open(outside, "w").write("uniform float uOutside;\n")
    # What a run touches anyway (the user's folders, the shader cache), with no shader chosen: the
    # first run fills the check's empty cache, the second shows what a run with a warm cache opens.
    none = material(work, "none.mat", "")
    _, cold = touched_paths(none, data, work)
    _, baseline = touched_paths(none, data, work)
    baseline |= cold
    for name in ("../x.frag", "/etc/passwd", "a/b.frag", "..", "a\\b.frag"):
        path = material(work, "unsafe.mat", name)
        result, paths = touched_paths(path, data, work)
        check(result.returncode == 0, "%s: compile failed: %s" % (name, result.stderr[-300:]))
        check("is not a file name of the custom shader folder" in result.stderr, "%s: no warning" % name)
        cache = os.path.join(work, "cache")
        touched = sorted(p for p in paths - baseline
                         if re.search(r"(x\.|passwd|b\.|custom)", p) and not p.startswith(cache))
        check(touched == [], "%s: files touched: %s" % (name, touched))
        rows, _ = fields(path, data)
        check(len(rows) == 2, "%s: fields %s" % (name, rows))
        text = run(["text", path], data).stdout
        check('ShaderFilePath = "%s"' % name in text, "%s is not written back: %s" % (name, text))


def main():
    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "data")
        os.mkdir(data)
        custom = data_copy(data)
        check_grammar(work, data, custom)
        check_examples(work, data, custom)
        check_names(work, data, custom)
    for failure in failures:
        print("FAIL:", failure)
    print("checked, %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
