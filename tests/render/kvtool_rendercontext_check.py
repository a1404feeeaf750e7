#!/usr/bin/python3
"""kvtool render context on scene scripts: the switches derived from the options per view mode,
the draw lists by material kind, the light orders of raster and ray-traced frames, and the
material identifiers of drawn items.

Expected values are written out by hand from the rules the renderer follows (light orders are
worked through on paper for the fixture's five lights).

usage: kvtool_rendercontext_check.py KVTOOL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvcontext")
TMP, FAILURES = RUN.tmp, RUN.failures
check, write = RUN.check, RUN.write


def context(script_lines, *args, expect_ok=True):
    script = write("scene.txt", "\n".join(script_lines) + "\n")
    r = kvtoolserver.run([KVTOOL, "render", "context", script, "--validate", *map(str, args)], capture_output=True,
                       text=True)
    if expect_ok and r.returncode != 0:
        raise SystemExit("kvtool render context failed:\n" + r.stderr[-3000:])
    return r


def fields(line):
    """NAME=V pairs of a line after its first word."""
    return dict(part.split("=", 1) for part in line.split()[1:] if "=" in part)


def lines_of(result, word):
    return [line for line in result.stdout.splitlines() if line.split(" ", 1)[0] == word]


# ---------------------------------------------------------------- derived switches
# (options, expected subset of the context line)
DERIVED = [
    ([], dict(rayTracedLighting="0", denoise="0", accumulate="1", samplesPerPixel="1", reflectionBounces="1",
              transmissionBounces="4", materialSkipMask="0", indirectOnly="0,0,0")),
    # Ray tracing off: the denoiser's settings do not matter.
    (["denoise.mode=2", "denoise.quality=2", "depthOfFieldMode=2"],
     dict(rayTracedLighting="0", cameraTrace="0", denoise="0", featureOutput="0", clearsMainBuffer="1")),
    (["accumulationCount=1"], dict(accumulate="0")),
    (["accumulationCount=1", "rayTracing=1", "offlineRender=1"], dict(accumulate="1", denoise="0", rayTracedLighting="1")),
    (["rayTracing=1", "depthOfFieldMode=2", "denoise.realTime=0", "raysPerPixelLog2=2"],
     dict(rayTracedLighting="1", cameraTrace="1", clearsMainBuffer="0", denoise="1", featureOutput="1",
          denoiseSampleTarget="256", samplesPerPixel="4")),
    (["rayTracing=1", "viewMode=19"], dict(rayTracedLighting="0", rayTracedOcclusionView="1")),
    (["rayTracing=1", "viewMode=4"], dict(rayTracedLighting="0", rayTracedOcclusionView="0")),
    (["viewMode=20"], dict(reflectionBounces="0", transmissionBounces="1", scatter="1", lightingMask="30")),
    (["viewMode=20", "componentView.lightingFlags[1].scatter=0", "componentView.lightingFlags[1].albedo=1"],
     dict(transmissionBounces="0", scatter="0", lightingMask="15")),
    (["viewMode=21"], dict(indirectOnly="1,1,1", reflectionBounces="1", lightingMask="62")),
    (["viewMode=22"], dict(hideRefraction="1", materialSkipMask="4", lightingMask="18")),
    (["viewMode=22", "componentView.lightingFlags[0].refraction=0"], dict(hideRefraction="0", materialSkipMask="0")),
    # The default flags of mode 23: no reflection bounces, one transmission bounce, scatter on,
    # refraction hidden.
    (["viewMode=23", "rayTracing=1"], dict(reflectionBounces="0", transmissionBounces="1", scatter="1", hideRefraction="1",
                                           materialSkipMask="4", rayTracedLighting="1", lightingMask="18")),
    (["viewMode=24"], dict(hideRefraction="1", materialSkipMask="4", indirectOnly="1,1,1", lightingMask="26")),
    (["viewMode=25"], dict(specularRefraction="0", lightingMask="4")),
    (["viewMode=25", "componentView.lightingFlags[3].refraction=1"], dict(specularRefraction="1", lightingMask="36")),
    (["viewMode=26"], dict(reflectionBounces="0", transmissionBounces="0", lightingMask="4")),
    (["viewMode=27", "componentView.lightingFlags[5].refraction=1"],
     dict(indirectOnly="1,1,1", specularRefraction="1", lightingMask="44")),
]
for settings, want in DERIVED:
    args = []
    for s in settings:
        args += ["--set", s]
    r = context(["new"], *args)
    line = lines_of(r, "context")
    check(len(line) == 1 and r.stdout.splitlines()[-1] == line[0], "%s: the context line comes last" % settings)
    got = fields(line[0]) if line else {}
    for key, value in want.items():
        check(got.get(key) == value, "%s: %s=%s, expected %s" % (settings, key, got.get(key), value))

# ---------------------------------------------------------------- empty scene and bad input
r = context(["new"])
check(lines_of(r, "items") == ["items opaque= refractive= shadowCatcher= transparent=0"], "empty lists: %r" % r.stdout)
check(lines_of(r, "lights") == ["lights  shadowMask=0"], "no lights: %r" % r.stdout)
check(lines_of(r, "bounds") == ["bounds empty"], "empty bounds: %r" % r.stdout)
for bad in (["--set", "noSuchField=1"], ["--set", "lensShift=1"], ["--set", "rayTracing=2"], ["--draw", "15"],
            ["--material", "Broken"]):
    r = context(["new"], *bad, expect_ok=False)
    check(r.returncode == 1 and r.stderr and not r.stdout, "%s is refused cleanly: %r" % (bad, r.stderr))
r = context(["new", "bogus command"], expect_ok=False)
check(r.returncode == 1 and "line 2" in r.stderr, "a failing script line is reported: %r" % r.stderr)

# ---------------------------------------------------------------- light orders
LIGHTS = ["new",
          "add LITO Dir", "set Dir type 0", "set Dir castShadows 0",
          "add LITO Omni", "set Omni type 2", "set Omni castShadows 0",
          "add LITO Spot", "set Spot type 1", "set Spot castShadows 0",
          "add LITO Shad", "set Shad type 2", "set Shad castShadows 1",
          "add LITO Dir2", "set Dir2 type 0", "set Dir2 castShadows 1"]
# Raster: Spot, Shad and Dir2 need shadow-mask layers; each swaps with the first light not yet
# moved: [Spot Omni Dir Shad Dir2] -> [Spot Shad Dir Omni Dir2] -> [Spot Shad Dir2 Omni Dir].
r = context(LIGHTS)
check(lines_of(r, "lights") == ["lights Spot,Shad,Dir2,Omni,Dir shadowMask=3"], "raster order: %s" % lines_of(r, "lights"))
# Ray traced: Dir at the front swaps with Shad, the last non-directional light from the back.
r = context(LIGHTS, "--set", "rayTracing=1")
check(lines_of(r, "lights") == ["lights Shad,Omni,Spot,Dir,Dir2 shadowMask=0"], "traced order: %s" % lines_of(r, "lights"))
# The occlusion view is not ray-traced lighting: raster order even with ray tracing on.
r = context(LIGHTS, "--set", "rayTracing=1", "--set", "viewMode=19")
check(lines_of(r, "lights") == ["lights Spot,Shad,Dir2,Omni,Dir shadowMask=3"], "occlusion view order: %s" % lines_of(r, "lights"))

# Gel lights of a ray-traced frame: the device has no global binding, so the gel set is left
# empty with one warning however many gels there are.
gel = os.path.abspath("data/texture/gray.tga")
r = context(["new", "add LITO G1", "set G1 gelTexture " + gel, "add LITO G2", "set G2 gelTexture " + gel],
            "--set", "rayTracing=1")
check(r.stderr.count("gel textures are not traced") == 1, "one gel warning: %r" % r.stderr[-2000:])
check(lines_of(r, "lights") == ["lights G1,G2 shadowMask=0"], "gel lights listed: %s" % lines_of(r, "lights"))

# ---------------------------------------------------------------- items by material kind
# Two quads: one with sub-meshes Plain, Glass, Veil; one with Plain and Glass again.
write("a.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nv 3 0 0\nv 3 1 0\n"
               "usemtl Plain\nf 1 2 3\nf 1 3 4\nusemtl Glass\nf 2 5 6\nf 2 6 3\nusemtl Veil\nf 5 7 8\nf 5 8 6\n")
write("b.obj", "v 0 0 -2\nv 1 0 -2\nv 1 1 -2\nv 0 1 -2\nv 2 0 -2\nv 2 1 -2\n"
               "usemtl Plain\nf 1 2 3\nf 1 3 4\nusemtl Glass\nf 2 5 6\nf 2 6 3\n")
glass = write("glass.mat", "@Sub SRTransmission = SRTransmissionRefraction\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
veil = write("veil.mat", "@Sub SRTransparency = SRTransparencyDither\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
MESHES = ["new", "mesh A %s" % os.path.join(TMP, "a.obj"), "mesh B %s" % os.path.join(TMP, "b.obj")]
MATS = ["--material", "Glass=" + glass, "--material", "Veil=" + veil]
# B is invisible to the camera (still listed, not drawn); A draws both faces.
r = context(MESHES + ["set B invisibleToCamera 1", "set A cullBackFaces 0"], *MATS,
            "--set", "cameraMatrix=1,0,0,0,0,1,0,0,0,0,1,0,1.5,0.5,8,1", "--draw", 0)
check(lines_of(r, "items") == ["items opaque=Plain,Veil,Plain refractive=Glass,Glass shadowCatcher= transparent=1"],
      "item lists: %s" % lines_of(r, "items"))
check(lines_of(r, "bounds") == ["bounds 0 0 -2 3 1 0"], "mesh bounds: %s" % lines_of(r, "bounds"))
draws = [fields(line) for line in lines_of(r, "draw")]
check([d.get("name") for d in draws] == ["Plain", "Veil", "Plain"] and [d.get("index") for d in draws] == ["0", "1", "2"],
      "one draw line per opaque item in order: %s" % draws)
check([d.get("drawn") for d in draws] == ["1", "1", "0"] and [d.get("cull") for d in draws] == ["0", "0", "1"],
      "drawn and culling per item: %s" % draws)
if len(draws) == 3:
    check(draws[0]["id"] == draws[2]["id"], "one id per material: %s" % draws)
    check(all(0 <= int(d["id"]) < 1024 for d in draws), "ids are 10-bit: %s" % draws)
# A hidden object leaves the lists; the other items keep their kinds.
r = context(MESHES + ["call setHidden A 1 1"], *MATS)
check(lines_of(r, "items") == ["items opaque=Plain refractive=Glass shadowCatcher= transparent=0"],
      "hidden mesh: %s" % lines_of(r, "items"))
# Under a shadow catcher the catcher's material (a transparency subroutine) overrides: its
# generated plane and the sub-meshes below it are catcher items.
r = context(["new", "add SCAO Catcher", "mesh C %s Catcher" % os.path.join(TMP, "b.obj")], "--material", "Glass=" + glass)
check(lines_of(r, "items") == ["items opaque= refractive= shadowCatcher=Shadow Plane,Plain,Glass transparent=3"],
      "catcher items: %s" % lines_of(r, "items"))

if FAILURES:
    sys.exit("%d failures" % len(FAILURES))
print("ok")
