#!/usr/bin/python3
"""kvtool's `call applyPreviewMaterials` on the software Vulkan driver: the baked maps put into
the low-poly material (normal map with its flips, metalness, roughness, the metalness-workflow
albedo), one bake when a map has no file yet and none the second time, Left-Handed inverting
"Flip Y", the maps of a layered PSD, through `bake run` and through `scene run`, which trace alike;
a bake that writes no map reports baked=0; `bake run --save` writes the scene after the bake.

usage: kvtool_bake_preview_check.py KVTOOL
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvbakeprev")
check = RUN.check
ENV = dict(os.environ, HOME=os.path.join(RUN.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)

QUAD = "v 0 0 %g\nv 1 0 %g\nv 1 1 %g\nv 0 1 %g\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"
HIGH = RUN.write("high.obj", QUAD % ((0.02,) * 4))
LOW = RUN.write("low.obj", QUAD % ((0.0,) * 4))


def script(name, lines):
    out = os.path.join(RUN.tmp, "prev")
    text = ['add BAKO Baker', 'call addGroup "Scene/Baker"',
            'mesh HighMesh "%s" "Scene/Baker/Bake Group/High"' % HIGH,
            'mesh LowMesh "%s" "Scene/Baker/Bake Group/Low"' % LOW,
            'set "Scene/Baker" opath "%s.png"' % out, 'set "Scene/Baker" owidth 32', 'set "Scene/Baker" oheight 32',
            'set "Scene/Baker/Bake Group/Low" bakeoff 0.5']
    for code in ("nrmtan", "albedm", "metal", "rough"):
        text.append('set "Scene/Baker" en%s 1' % code)
    return RUN.write(name, "\n".join(text + lines) + "\n"), out


def run(path):
    r = subprocess.run([KVTOOL, "bake", "run", path, "--maps", "nrmtan"], capture_output=True, text=True, timeout=300,
                       env=ENV)
    check(r.returncode == 0, "%s: exit %d, stderr %s" % (path, r.returncode, r.stderr[-800:]))
    return r.stdout.splitlines()


# The first call bakes (no files yet), the second finds every file.
path, out = script("twice.txt", ['call applyPreviewMaterials "Scene/Baker"'] * 2)
lines = run(path)
calls = []
for line in lines:
    if line.startswith("preview ") or line.startswith("baked="):
        if not calls or calls[-1][-1].startswith("baked="):
            calls.append([])
        calls[-1].append(line)
check([c[-1] for c in calls] == ["baked=1", "baked=0"], "bake per call: %s" % lines)
want = [
    "preview Default slot=1 sub=Normals field=Normal Map texture=%s_normal.png" % out,
    "preview Default slot=1 field=Flip X value=0",
    "preview Default slot=1 field=Flip Y value=0",
    "preview Default slot=1 field=Flip Z value=0",
    "preview Default slot=1 field=Object Space value=0",
    "preview Default slot=7 sub=Metalness field=Metalness Map texture=%s_metalness.png" % out,
    "preview Default slot=6 sub=Roughness field=Roughness Map texture=%s_roughness.png" % out,
    "preview Default slot=2 sub=Albedo field=Albedo Map texture=%s_albedometal.png" % out,
]
for k, call in enumerate(calls):
    check(call[:-1] == want, "call %d printed %s" % (k, call))

# Left-Handed inverts the normal map's own "Flip Y".
path, _ = script("left.txt", ['set "Scene/Baker" tancurl 1', 'call applyPreviewMaterials "Scene/Baker"'])
lines = run(path)
check("preview Default slot=1 field=Flip Y value=1" in lines, "left-handed: %s" % lines)

# With Multi-Layer PSD every map comes from the document's layer (or group) named after it.
path, _ = script("psd.txt", ['set "Scene/Baker" opsd 1', 'call applyPreviewMaterials "Scene/Baker"',
                             'call applyPreviewMaterials "Scene/Baker"'])
lines = run(path)
check(lines.count("baked=0") == 1 and lines.count("baked=1") == 1, "layered PSD bakes per call: %s" % lines)
check("preview Default slot=2 sub=Albedo field=Albedo Map texture=%s.psd::Albedo (Metal)" % out in lines,
      "layered PSD albedo: %s" % lines)

# A scene run script bakes as bake run does: the same preview lines, one bake for the first call.
path, out = script("scenerun.txt", ['call applyPreviewMaterials "Scene/Baker"'] * 2)
for ext in ("_normal.png", "_metalness.png", "_roughness.png", "_albedometal.png"):
    if os.path.exists(out + ext):
        os.remove(out + ext)
r = subprocess.run([KVTOOL, "scene", "run", path], capture_output=True, text=True, timeout=300, env=ENV)
lines = r.stdout.splitlines()
check(r.returncode == 0 and [l for l in lines if l.startswith("baked=")] == ["baked=1", "baked=0"],
      "scene run: exit %d %s %s" % (r.returncode, lines, r.stderr[-800:]))
check([l for l in lines if l.startswith("preview ")][:len(want)] == want,
      "scene run printed %s" % lines)
check(os.path.exists(out + "_normal.png"), "scene run wrote no normal map")

# A bake whose maps cannot be written baked nothing: a folder stands where the normal map goes.
path, out = script("blocked.txt", ['call applyPreviewMaterials "Scene/Baker"'])
blocked = os.path.join(RUN.tmp, "blocked")
os.makedirs(blocked + "_normal.png", exist_ok=True)
text = open(path).read().replace(out + ".png", blocked + ".png")
open(path, "w").write(text)
r = subprocess.run([KVTOOL, "scene", "run", path], capture_output=True, text=True, timeout=300, env=ENV)
check("baked=0" in r.stdout.splitlines() and "baked=1" not in r.stdout.splitlines(),
      "a bake that writes no map: %s %s" % (r.stdout, r.stderr[-500:]))

# bake run --save writes the scene after the bake: the baker is in it, the low-poly material
# holds the baked normal map.
path, out = script("save.txt", ['call applyPreviewMaterials "Scene/Baker"'])
saved = os.path.join(RUN.tmp, "saved.qxscene")
r = subprocess.run([KVTOOL, "bake", "run", path, "--maps", "nrmtan", "--save", saved], capture_output=True,
                   text=True, timeout=300, env=ENV)
check(r.returncode == 0 and os.path.exists(saved), "bake run --save: exit %d %s" % (r.returncode, r.stderr[-500:]))
tree = subprocess.run([KVTOOL, "scene", "tree", saved], capture_output=True, text=True, timeout=300, env=ENV)
check(tree.returncode == 0 and " BAKO " in tree.stdout and b"prev_normal.png" in open(saved, "rb").read(),
      "the saved scene: %s %s" % (tree.stdout[-500:], tree.stderr[-300:]))
r = subprocess.run([KVTOOL, "bake", "run", path, "--maps", "nrmtan", "--save", os.path.join(RUN.tmp, "no", "x.qxscene")],
                   capture_output=True, text=True, timeout=300, env=ENV)
check(r.returncode == 1 and "bake run: cannot open" in r.stderr, "bake run --save to no folder: %s" % r.stderr[-300:])

if RUN.failures:
    print("%d failure(s); scratch folder %s" % (len(RUN.failures), RUN.tmp))
    sys.exit(1)
print("ok")
