#!/usr/bin/python3
"""kvtool render permutation on scene scripts and scene files: the defines, results and keys of
the ray-traced lighting permutation for the cases that must not change the shader (black,
dark, hidden and needle-thin lights, a hidden refractive mesh), the frame's switches (view
modes, ray tracing off, offline rendering, camera-traced backdrops, light sampling, the
baker's light pass, object index widths), materials read into the scene, the same scene as a
file, the prepass and lighting permutations, and refused arguments.

Keys are checked against the bits of the defines they stand for, rebuilt here.

usage: kvtool_permutation_check.py KVTOOL
"""
import atexit
import shutil
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvperm")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)

# A quad in two material runs: "Plain" and "Glass".
OBJ = os.path.join(TMP, "quad.obj")
with open(OBJ, "w") as f:
    f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n"
            "usemtl Plain\nf 1/1/1 2/1/1 3/1/1\nusemtl Glass\nf 1/1/1 3/1/1 4/1/1\n")
GLASS = os.path.join(TMP, "glass.mat")
with open(GLASS, "w") as f:
    f.write("@Sub SRTransmission = SRTransmissionRefraction\nDepth (cm) = 2\nScatter;v2 = 0.5\n@End\n\n"
            "@Sub SRMerge = SRMerge\n@End\n")

# A frame with nothing to specialise for: no sky light, no importance sampling.
QUIET = ["new", "set Sky brightness 0", "set Sky importanceSample 0"]


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def bits(*numbers):
    return sum(1 << n for n in numbers)


def invoke(lines, args):
    script = os.path.join(TMP, "scene.txt")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    return kvtoolserver.run([KVTOOL, "render", "permutation", script, "--validate"] + list(args), capture_output=True,
                          text=True)


def permutation(lines, *args):
    """(defines, results line or None, key) of a run that must succeed."""
    result = invoke(lines, args)
    if result.returncode != 0:
        raise SystemExit("kvtool render permutation %s failed:\n%s" % (" ".join(args), result.stderr[-3000:]))
    out = result.stdout.splitlines()
    last = out[-1]
    check(last.startswith("key=0x") and len(last) == 22, "last line is the key: %r" % last)
    defines = [line[len("define "):] for line in out if line.startswith("define ")]
    results = [line for line in out if line.startswith("results ")]
    return defines, (results[0] if results else None), int(last[len("key="):], 16)


def expect(what, lines, args, defines, key, results=None):
    got_defines, got_results, got_key = permutation(lines, *args)
    check(got_defines == defines, "%s: defines %s, expected %s" % (what, got_defines, defines))
    check(got_key == key, "%s: key 0x%x, expected 0x%x" % (what, got_key, key))
    if results is not None:
        check(got_results == results, "%s: %r, expected %r" % (what, got_results, results))


NOTHING = "results transmissive=0 scattering=0 diffusion=0 candidates=1"


def lights_that_do_not_count():
    expect("empty scene", QUIET, [], [], 0, NOTHING)
    dark = QUIET + ["add LITO Black", "set Black type 1", "set Black color 0 0 0",
                    "add LITO Dark", "set Dark brightness 0",
                    "add LITO Hidden", "set Hidden castShadows 0", "call setHidden Hidden 1 1",
                    "add GRPO Group", "add LITO Inside Group", "set Inside shape 1", "set Inside lengthX 1",
                    "set Inside lengthY 1", "call setHidden Group 1 1"]
    expect("black, dark and hidden lights", dark, [], [], 0, NOTHING)
    needle = QUIET + ["add LITO Needle", "set Needle shape 1", "set Needle lengthX 0.5", "set Needle lengthY 0.00005"]
    expect("needle rectangle", needle, [], ["SceneHasPointLights"], bits(2, 4))
    panel = QUIET + ["add LITO Panel", "set Panel shape 1", "set Panel lengthX 0.5", "set Panel lengthY 0.25",
                     "add LITO Sun", "set Sun type 0", "set Sun castShadows 0"]
    expect("rectangle omni and a shadowless sun", panel, [],
           # The area flag is the scene's: with it, the point-sized sun is shaded as a disk.
           ["SceneHasAreaLights", "SceneHasPointLights", "SceneHasPointLights_Rectangular", "SceneHasDistantLights",
            "SceneHasDistantLights_Disk", "SceneHasLightsNotCastingShadows"], bits(1, 2, 4, 6, 7, 10))


def sky_sampling_and_indices():
    expect("default sky", ["new"], [], ["SceneHasSkyLight", "SkyImportanceSampling"], bits(0, 13))
    expect("advanced light sampling", QUIET, ["--set", "advancedLightSampling=1"],
           ["AdvancedLightSampling", "MaxLightSamplingCandidates=8"], bits(14),
           "results transmissive=0 scattering=0 diffusion=0 candidates=8")
    for width, defines, key in ((8, ["TypedObjectIndexLoad8"], bits(20)), (16, ["TypedObjectIndexLoad16"], bits(21)),
                                (32, [], 0)):
        expect("%d-bit object indices" % width, QUIET, ["--desc", "objectIndexBits=%d" % width], defines, key)


def frame_switches():
    for mode in (1, 20, 27):
        expect("view mode %d" % mode, QUIET, ["--set", "viewMode=%d" % mode], ["ComponentShading"], bits(12))
    denoised = ["--set", "denoise.mode=1", "--set", "denoise.quality=1"]
    expect("denoised ray tracing", QUIET, ["--set", "rayTracing=1"] + denoised, ["OutputFeatures"], bits(19))
    expect("ray tracing off", QUIET, denoised, [], 0)
    expect("low-quality denoising", QUIET, ["--set", "rayTracing=1", "--set", "denoise.quality=0"], [], 0)
    # Offline frames stop denoising while accumulating but still write the feature buffers.
    expect("offline render", QUIET, ["--set", "rayTracing=1", "--set", "offlineRender=1"] + denoised,
           ["OutputFeatures"], bits(19))
    backdrop = QUIET + ["add BDRO Plate \"Main Camera\""]
    traced = ["--set", "rayTracing=1", "--set", "denoise.mode=0"]
    camera_traced = traced + ["--set", "depthOfFieldMode=2"]
    expect("camera-traced backdrop", backdrop, camera_traced, ["SceneHasBackdrop"], bits(11))
    expect("backdrop behind a cleared buffer", backdrop, traced, [], 0)
    expect("camera trace without backdrop", QUIET, camera_traced, [], 0)


def materials():
    lit = QUIET + ["add LITO Key", "mesh Quad %s" % OBJ, "call setHidden Glass 1 1"]
    _, results, key = permutation(lit, "--material", "Glass=" + GLASS)
    check(results == NOTHING, "a hidden refractive sub-mesh: %r" % results)
    check(key == bits(2, 3), "lit scene key 0x%x" % key)
    _, _, without = permutation(QUIET + ["add LITO Key", "mesh Quad %s" % OBJ, "call setHidden Glass 1 1"])
    check(without == key, "a hidden refractive mesh keeps the key: 0x%x, 0x%x" % (without, key))
    shown = QUIET + ["add LITO Key", "mesh Quad %s" % OBJ]
    expect("visible scattering glass", shown, ["--material", "Glass=" + GLASS],
           ["SceneHasPointLights", "TrackMediumScatter", "TrackMediumExtinction"], bits(2, 3, 17, 18),
           "results transmissive=1 scattering=1 diffusion=0 candidates=1")
    expect("the baker's light pass", shown, ["--material", "Glass=" + GLASS, "--set", "lightBake=1"],
           ["SceneHasPointLights"], bits(2, 3), NOTHING)
    # The same scene saved and read back as a scene file.
    saved = os.path.join(TMP, "saved.qxscene")
    permutation(shown + ["save " + saved])
    result = subprocess.run([KVTOOL, "render", "permutation", saved, "--material", "Glass=" + GLASS],
                            capture_output=True, text=True)
    check(result.returncode == 0 and result.stdout.splitlines()[-1] == "key=0x%016x" % bits(2, 3, 17, 18),
          "scene file: %r %s" % (result.stdout[-200:], result.stderr[-500:]))


def other_kinds():
    expect("prepass without primitive ids", QUIET, ["--kind", "prepass-rt"], [], 0)
    expect("prepass with primitive ids", QUIET, ["--kind", "prepass-rt", "--desc", "primitiveIds=1"],
           ["PrepassPrimitiveID"], 1)
    expect("lighting", QUIET, ["--kind", "lighting"], [], 0)
    expect("indirect lighting", QUIET, ["--kind", "lighting", "--indirect"], ["IndirectLightingMask"], 1)
    for what, lines, args, message in (
            ("unknown kind", QUIET, ["--kind", "shadow"], "--kind"),
            ("unknown material", QUIET, ["--material", "Nowhere=" + GLASS], "Nowhere"),
            ("script error", ["new", "frobnicate"], [], "line 2"),
            ("unknown option field", QUIET, ["--set", "noSuchOption=1"], "noSuchOption"),
            ("unknown frame backing field", QUIET, ["--desc", "objectIndexBits=12"], "objectIndexBits")):
        result = invoke(lines, args)
        check(result.returncode == 1 and message in result.stderr and "key=" not in result.stdout,
              "%s: exit %d, %r" % (what, result.returncode, result.stderr[-300:]))


lights_that_do_not_count()
sky_sampling_and_indices()
frame_switches()
materials()
other_kinds()
if FAILURES:
    sys.exit("%d failures" % len(FAILURES))
print("all permutation checks passed")
