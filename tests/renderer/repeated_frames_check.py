#!/usr/bin/env python3
"""kvtool render scene keeps its memory over many frames of passes that run every frame. The
software Vulkan driver builds a program again, and keeps the build until its pipeline goes, for
every draw whose constants alone decide one of its branches, about a megabyte a time; a pass
whose shader branches on its constants alone so makes the process grow frame after frame. Each
case renders a few frames, then sixty more of the same view, and compares the peak resident
sizes of the two runs and the driver's program builds (LLVM modules, logged by the preloaded
library given as the second argument)."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
MODULE_LOG_LIBRARY = sys.argv[2]
RUN = CheckRun("kvrepeated")
TMP = RUN.tmp
check, write = RUN.check, RUN.write

BOX = RUN.box_obj()
# A mirror floor, so that the screen-space reflections find something to reflect.
FLOOR = write("floor.obj", "v -4 0 -4\nv 4 0 -4\nv 4 0 4\nv -4 0 4\nvn 0 1 0\nusemtl Chrome\n"
                           "f 1//1 3//1 2//1\nf 1//1 4//1 3//1\n")
GREY = write("grey.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n")
CHROME = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "data", "mat", "Chrome.qxmat")
SCENE = os.path.join(TMP, "scene.qxscene")
RUN.scene_script(KVTOOL, "scene", "\n".join([
    "new", "set Render logo 0", "mesh Box " + BOX, "mesh Floor " + FLOOR,
    "add LITO Sun", "set Sun type 0", "set Sun rotation -60 210 0",
    "add LITO Omni", "set Omni type 1", "set Omni translation 1 2 1",
    "add FOGO Fog", "set Fog dist 5", "set Sky mode 0", "set Sky backgroundColor 0.2 0.3 0.4 1",
    'set "Main Camera" translation 0.5 1.5 6', "save " + SCENE]) + "\n")

FEW, MANY = 8, 68
# The driver's builds cost about 1 MiB each: a program built again per frame grows the process
# by some 60 MiB over the extra frames, a pass with two of them by twice that.
BOUND_KIB = 32 * 1024


# A program built again per frame adds a build per frame and pass; the extra frames may add none.
BUILDS_BOUND = 4


def peak_kib(frames, settings):
    """The peak resident size (KiB) of one kvtool render scene run of that many frames and the
    number of programs the driver built in it."""
    args = [KVTOOL, "render", "scene", SCENE, "-o", os.path.join(TMP, "frame.pfm"), "--size", "32x32",
            "--frames", str(frames), "--material", "Grey=" + GREY, "--material", "Chrome=" + CHROME]
    for setting in settings:
        args += ["--set", setting]
    modules = os.path.join(TMP, "modules.log")
    if os.path.exists(modules):
        os.remove(modules)
    env = dict(os.environ, LD_PRELOAD=MODULE_LOG_LIBRARY, KV_LLVM_MODULE_LOG=modules)
    with open(os.path.join(TMP, "run.log"), "w+") as log:
        process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, env=env)
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        log.seek(0)
        text = log.read()
    check(process.returncode == 0 and "rendered=32x32 frames=%d" % frames in text,
          "render scene %s, %d frames: exit %d: %s" % (settings, frames, process.returncode, text[-1500:]))
    # Only the software driver's builds are logged (a hardware driver's log stays absent).
    builds = None
    if os.path.exists(modules):
        with open(modules) as names:
            builds = len(names.read().split())
    return usage.ru_maxrss, builds


CASES = [
    ("fog lit by a sun and an omni light", []),
    ("screen-space reflections and diffuse light without fog", ["fog=0", "localReflections=1", "localDiffuse=1"]),
]
for label, settings in CASES:
    few, few_builds = peak_kib(FEW, settings)
    many, many_builds = peak_kib(MANY, settings)
    # Without the driver's log (a hardware driver) only the sizes are compared.
    if None not in (few_builds, many_builds):
        check(many_builds - few_builds < BUILDS_BOUND, "%s: %d more frames built %d more programs (%d -> %d)" %
              (label, MANY - FEW, many_builds - few_builds, few_builds, many_builds))
    check(many - few < BOUND_KIB, "%s: %d more frames grew the process by %.1f MiB (%.1f -> %.1f MiB)" %
          (label, MANY - FEW, (many - few) / 1024.0, few / 1024.0, many / 1024.0))

if RUN.failures:
    raise SystemExit("%d failure(s); files in %s" % (len(RUN.failures), TMP))
print("ok")
