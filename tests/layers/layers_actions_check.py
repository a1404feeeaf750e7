"""Texture-project layer actions and walks through kvtool scene scripts: each case runs its own script
and checks the tree (`layers NAME dump`), the pending undo label and the selection left; the
masked-layer count of a fixture tree."""
import os
import re
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_lactions_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)


def layers(*names):
    out = ["add PNTO P", "project P size 16 16"]
    for name in names:
        out += [f"layers P layer {name}", f"layers P effect {name} FILL"]
    return out


def tree(stdout):
    """The last dump as (depth, list, name, parent, group) rows, the root left out."""
    dumps = stdout.split("layer depth=0 ")
    rows = re.findall(r'layer depth=(\d+) list=(\w+) name="([^"]*)" uid=\d+ \S+ group=(\d) parent="([^"]*)"', dumps[-1])
    return [(int(d), lst, name, parent, int(g)) for d, lst, name, g, parent in rows]


# name, script lines after the setup, want label, want selection, want tree rows
CASES = [
    # The grouped layers keep their stacking order, whichever was selected first.
    ("group-siblings", layers("A", "B", "C") + ["project P select A,B", "project P action add-group 1"], "Add Group", "A,B",
     [(1, "child", "Group", "Root", 1), (2, "child", "A", "Group", 0), (2, "child", "B", "Group", 0),
      (1, "child", "C", "Root", 0)]),
    ("group-siblings-downward", layers("A", "B", "C") + ["project P select B,A", "project P action add-group 1"],
     "Add Group", "B,A",
     [(1, "child", "Group", "Root", 1), (2, "child", "A", "Group", 0), (2, "child", "B", "Group", 0),
      (1, "child", "C", "Root", 0)]),
    ("group-apart", layers("A", "B") + ["layers P layer G", "layers P move B G", "project P select A,B",
                                        "project P action add-group 1"], "Add Group", "A,B",
     [(1, "child", "A", "Root", 0), (1, "child", "G", "Root", 1), (2, "child", "B", "G", 0),
      (2, "child", "Group", "G", 1)]),
    ("ungroup", layers("X", "Y", "Z", "W") + ["project P select X,Y,Z", "project P action add-group 1",
                                              "project P select Group", "project P action ungroup"],
     "Add Group", "Z,Y,X",
     [(1, "child", "X", "Root", 0), (1, "child", "Y", "Root", 0), (1, "child", "Z", "Root", 0),
      (1, "child", "W", "Root", 0)]),
    ("delete-mask-of-selected", layers("A", "B") + ["project P select A", "project P action add-mask 4",
                                                    "project P select A", "project P action delete"],
     "Add Mask (Fill)", "A", [(1, "child", "A", "Root", 0), (1, "child", "B", "Root", 0)]),
    ("delete-only-child", layers("A") + ["project P select A", "project P action delete"], "Delete Layer (A)", "", []),
    ("delete-picks-neighbour", layers("A", "B", "C") + ["project P select B", "project P action delete"],
     "Delete Layer (B)", "A", [(1, "child", "A", "Root", 0), (1, "child", "C", "Root", 0)]),
    ("hard-fill-label", layers("A") + ["project P select A", "project P action delete-masks",
                                       "project P action add-layer FILL"], "Add Fill Layer", "Fill Layer",
     [(1, "child", "A", "Root", 0), (1, "child", "Fill Layer", "Root", 0)]),
    ("paint-mask-duplicate", layers("A") + ["project P select A", "project P action add-mask 0",
                                            "project P action duplicate"], "Add Mask (Paint)", "Paint Layer 2",
     [(1, "child", "A", "Root", 0), (2, "mask", "Paint Layer", "A", 0), (2, "mask", "Paint Layer 2", "A", 0)]),
    ("add-needs-selection", layers("A") + ["project P action add-mask 1"], "", "", [(1, "child", "A", "Root", 0)]),
]

for name, lines, label, selection, rows in CASES:
    script = run.write(name + ".kvs", "\n".join(lines + ["layers P dump"]) + "\n")
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out], capture_output=True, text=True,
                          timeout=300, env=ENV)
    check(done.returncode == 0, f"{name}: exit {done.returncode}: {done.stderr[-600:]}")
    actions = re.findall(r'action=(\S+) label="([^"]*)" selection="([^"]*)"', done.stdout)
    check(bool(actions), f"{name}: no action line: {done.stdout[-400:]}")
    if not actions:
        continue
    check(actions[-1][1] == label, f"{name}: label {actions[-1][1]!r}, want {label!r}")
    if selection is not None:
        check(actions[-1][2] == selection, f"{name}: selection {actions[-1][2]!r}, want {selection!r}")
    check(tree(done.stdout) == rows, f"{name}: tree {tree(done.stdout)}, want {rows}")

# Merging, rasterizing and tagging: each case's label, selection, tree rows and a check of its own
# output (the rasterized channels, colour tags).
NEST = layers("A") + ["layers P layer G", "layers P layer B G", "layers P effect B FILL", "layers P color B 2 0 1 0 1",
                      "layers P layer C G", "layers P effect C FILL", "layers P color C 2 0 0 1 1",
                      "layers P set C opacity 2 0.5"]
MORE = [
    ("merge-siblings", NEST + ["project P select C,B", "project P action merge"], "Merge Layers", "C",
     [(1, "child", "A", "Root", 0), (1, "child", "G", "Root", 1), (2, "child", "C", "G", 0)],
     r'rasterized name="C" channels=0x0010e6'),
    ("merge-names-shallowest", NEST + ["layers P layer H", "layers P layer Y B", "layers P effect Y FILL",
                                       "project P select Y,G,H", "project P action merge"], "Merge Layers", "G",
     [(1, "child", "A", "Root", 0), (1, "child", "G", "Root", 0)], r'rasterized name="G" '),
    ("merge-needs-one-parent", NEST + ["project P select A,B", "project P action merge"], None, None, None,
     "merge: the selection is not two or more layers under one parent"),
    # With every map turned off a merge would leave an empty layer in place of the merged ones.
    ("merge-no-map", NEST + [f"project P channel disable {c}" for c in (1, 2, 5, 6, 7, 12)] +
     ["project P select C,B", "project P action merge"], None, None, None,
     "merge: the texture project has no map enabled; nothing was merged"),
    ("rasterize-mask-layer", layers("A") + ["project P select A", "project P action add-mask 4",
                                            "project P action rasterize 0"], "Add Mask (Fill)", "Fill Layer",
     [(1, "child", "A", "Root", 0), (2, "mask", "Fill Layer", "A", 0)], r'rasterized name="Fill Layer" channels=0x000001'),
    ("rasterize-group", NEST + ["project P select G", "project P action rasterize 1"], "Rasterize Layer", "G",
     [(1, "child", "A", "Root", 0), (1, "child", "G", "Root", 0)], r'rasterized name="G" channels=0x0010e6'),
    ("rasterize-mask-stack", layers("A") + ["project P select A", "project P action add-mask 4", "project P select A",
                                            "project P action add-mask 5", "project P select A",
                                            "project P action rasterize-mask"], "Add Mask (Fill)", "A",
     [(1, "child", "A", "Root", 0), (2, "mask", "Fill Layer 2", "A", 0)],
     r'rasterized name="Fill Layer 2" channels=0x000001'),
    ("tag-subtree", NEST + ["project P select G", "project P action tag Green"], "Set Layer Color", "G", None,
     r'name="B" uid=\d+ \S+ group=0 parent="G" colorTag=4'),
]
# Fills from materials and files, smart materials (a layer record file) and presets.
with open(os.path.join(run.tmp, "wood.qxmat"), "w") as f:
    f.write("@Sub SRMerge = SRMerge\n@End\n")
tree_script = run.write("smart.tree", "layer S\neffect S FILL\nlayer K S\neffect K FILL\n")
smart = os.path.join(run.tmp, "smart.blk")
subprocess.run([KVTOOL, "layers", "tree", tree_script, "-o", smart], capture_output=True, text=True, timeout=120, env=ENV)
wood = os.path.join(run.tmp, "wood.qxmat")
MORE += [
    ("fill-own-material", layers("A") + ["project P link Default", "project P select A",
                                         "project P action add-fill-material Default"],
     "Link Material To Texture Project", "A", [(1, "child", "A", "Root", 0)], r"action=add-fill-material"),
    ("fill-from-file", layers("A") + ["project P select A", f"project P action add-fill {wood}",
                                      "project P action add-fill nothing.txt"], "Add Fill Layer: wood", "wood",
     [(1, "child", "A", "Root", 0), (1, "child", "wood", "Root", 0)], r"action=add-fill"),
    ("smart-material", layers("A") + ["project P select A", f"project P action preset 5 {smart}"],
     "Add Smart Material: Root 2", "Root 2",
     [(1, "child", "A", "Root", 0), (1, "child", "Root 2", "Root", 1), (2, "child", "S", "Root 2", 0),
      (3, "child", "K", "S", 0)], r"preset applied=1"),
    ("tool-preset-on-fill", layers("A") + ["project P select A", f"project P action preset 7 {smart}"], "", "A",
     [(1, "child", "A", "Root", 0)], r"preset applied=0"),
]
for name, lines, label, selection, rows, extra in MORE:
    script = run.write(name + ".kvs", "\n".join(lines + ["layers P dump"]) + "\n")
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out], capture_output=True, text=True,
                          timeout=300, env=ENV)
    if label is None:
        check(done.returncode != 0 and extra in done.stderr, f"{name}: {done.returncode} {done.stderr[-400:]}")
        continue
    check(done.returncode == 0, f"{name}: exit {done.returncode}: {done.stderr[-600:]}")
    actions = re.findall(r'action=(\S+) label="([^"]*)" selection="([^"]*)"', done.stdout)
    check(bool(actions) and actions[-1][1:] == (label, selection), f"{name}: {actions[-1:]} want {label!r} {selection!r}")
    if rows is not None:
        check(tree(done.stdout) == rows, f"{name}: tree {tree(done.stdout)}, want {rows}")
    check(re.search(extra, done.stdout) is not None, f"{name}: no {extra!r} in {done.stdout[-600:]}")
    uids = re.findall(r' uid=(\d+) ', done.stdout.split("layer depth=0 ")[-1])
    check(len(uids) == len(set(uids)), f"{name}: repeated layer ids {uids}")

# A merge keeps the look: the composite of the merged tree equals the unmerged one.
pictures = []
for name, extra in (("look-before", []), ("look-after", ["project P select C,B", "project P action merge"])):
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    script = run.write(name + ".kvs", "\n".join(NEST + extra) + "\n")
    done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out], capture_output=True, text=True,
                          timeout=300, env=ENV)
    check(done.returncode == 0, f"{name}: {done.stderr[-400:]}")
    path = os.path.join(out, "channel_2.png")
    pictures.append(np.asarray(Image.open(path).convert("RGB"), dtype=int) if os.path.exists(path) else None)
check(pictures[0] is not None and pictures[1] is not None and np.abs(pictures[0] - pictures[1]).max() <= 1 and
      tuple(pictures[0][3, 3]) == (0, 127, 127), "merged composite differs")
# The same with layers that do not cover what lies below: a checkered layer (a texture) and a
# fill, each at 0.5, merged over an opaque fill; their merged content keeps its colour apart from
# its coverage.
HALF = layers("A") + ["layers P color A 2 0.8 0.4 0.2 1", "layers P layer B", "layers P effect B CXRD",
                      'layers P param B "tile count" 4', "layers P param B A:2 0.9 0.2 0.1 1",
                      "layers P param B B:2 0.1 0.3 0.9 1", "layers P set B opacity 2 0.5", "layers P layer C",
                      "layers P effect C FILL", "layers P color C 2 0 0 1 1", "layers P set C opacity 2 0.5"]
pictures = []
for name, extra in (("half-before", []), ("half-after", ["project P select C,B", "project P action merge"]),
                    ("half-after-upward", ["project P select B,C", "project P action merge"])):
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    script = run.write(name + ".kvs", "\n".join(HALF + extra) + "\n")
    done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out], capture_output=True, text=True,
                          timeout=300, env=ENV)
    check(done.returncode == 0, f"{name}: {done.stderr[-400:]}")
    path = os.path.join(out, "channel_2.png")
    pictures.append(np.asarray(Image.open(path).convert("RGB"), dtype=int) if os.path.exists(path) else None)
for after, order in zip(pictures[1:], ("top first", "bottom first")):
    check(pictures[0] is not None and after is not None and np.abs(pictures[0] - after).max() <= 1,
          f"merging half-covering layers selected {order} changes the composite" +
          (f" by {np.abs(pictures[0] - after).max()}" if after is not None and pictures[0] is not None else ""))

# A single layer rendered alone: A (red) under B (green), A's preview is red; the composite of
# the Albedo channel in mask view is the composited picture (green on top).
out = os.path.join(run.tmp, "preview")
os.makedirs(out, exist_ok=True)
alone = os.path.join(out, "alone.png")
script = run.write("preview.kvs", "\n".join(layers("A", "B") + [
    "layers P color A 2 1 0 0 1", "layers P color B 2 0 1 0 1", "project P select A", f"project P preview 2 0 {alone}",
    "project P preview Albedo 1"]) + "\n")
done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out], capture_output=True, text=True, timeout=300,
                      env=ENV)
check(re.findall(r"preview (size=\S+|none)", done.stdout) == ["size=16x16", "size=16x16"], f"previews: {done.stdout[-300:]}")
check(os.path.exists(alone) and Image.open(alone).convert("RGB").getpixel((5, 5)) == (255, 0, 0),
      f"the preview of A alone: {Image.open(alone).convert('RGB').getpixel((5, 5)) if os.path.exists(alone) else None}")

# A layer inside a mask stack previews with the UV islands of the project's mesh drawn over it:
# the texels no triangle covers are opaque green, the covered ones keep the white mask fill. One
# triangle over half the UV square leaves half the texels uncovered.
tri = run.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 0 -1\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 1 0\nusemtl M\n"
                "f 1/1/1 2/2/1 3/3/1\n")
islands = os.path.join(out, "islands.png")
script = run.write("islands.kvs", "\n".join(["new", "mesh Tri " + tri, "add PNTO P", "project P size 32 32",
                                             "project P link M", "layers P layer G", "layers P effect G FILL",
                                             "layers P mask M1 G", "layers P effect M1 FILL", "project P select M1",
                                             f"project P preview 0 0 {islands}"]) + "\n")
done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out], capture_output=True, text=True, timeout=300,
                      env=ENV)
check(done.returncode == 0 and os.path.exists(islands), f"island preview: {done.stderr[-400:]}")
if os.path.exists(islands):
    rgba = np.asarray(Image.open(islands).convert("RGBA"), dtype=int)
    green = np.all(rgba == (0, 255, 0, 255), axis=-1)
    white = np.all(rgba == 255, axis=-1)
    check(np.all(green | white) and 0.4 < green.mean() < 0.6 and green[0, 0] != green[-1, -1],
          f"the island preview is white on the triangle and green around it: {green.mean():.3f} green")

# A refused action is a clear error, not a crash.
script = run.write("bad.kvs", "\n".join(layers("A") + ["project P action explode"]) + "\n")
done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", run.tmp], capture_output=True, text=True,
                      timeout=300, env=ENV)
check(done.returncode != 0 and "unknown project action 'explode'" in done.stderr, f"bad action: {done.stderr[-400:]}")

# The masked-layer walk: a group with two masks whose child has a mask counts 2; a mask that
# has masks of its own does not count.
WALK = ["add PNTO P", "project P size 16 16", "layers P layer G",
        "layers P mask M1 G", "layers P effect M1 FILL", "layers P mask M2 G", "layers P effect M2 FILL",
        "layers P mask M1a M1", "layers P effect M1a FILL",
        "layers P layer K G", "layers P effect K FILL", "layers P mask K1 K", "layers P effect K1 FILL",
        "project P count-masked", "add PNTO Q", "layers Q layer Z", "project Q count-masked"]
script = run.write("walk.kvs", "\n".join(WALK) + "\n")
done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", run.tmp], capture_output=True, text=True,
                      timeout=300, env=ENV)
check(re.findall(r"masked=(\d+)", done.stdout) == ["2", "0"], f"masked walk: {done.stdout[-400:]} {done.stderr[-400:]}")

# Making a project current releases the GPU data of the other project of the scene only; making
# the first current again brings its data back and releases the second's.
TWO = ["add PNTO A", "project A size 32 32", "layers A layer L", "layers A effect L FILL",
       "add PNTO B", "project B size 32 32", "layers B layer L", "layers B effect L FILL"]
for order, released in ((["B", "A"], "B"), (["A", "B", "A", "B"], "A")):
    script = run.write("current%s.kvs" % "".join(order), "\n".join(TWO + [f"project {o} current" for o in order]) + "\n")
    for name in ("A", "B"):
        done = subprocess.run([KVTOOL, "layers", "project", script, "--object", name, "--memory"], capture_output=True,
                              text=True, timeout=300, env=ENV)
        line = re.findall(r"memory channel-gpu=(\d+) evicted=(\d) current=(\d)", done.stdout)
        check(done.returncode == 0 and len(line) == 1, f"current {order} {name}: {done.stdout[-300:]} {done.stderr[-300:]}")
        if line:
            gpu, evicted, current = int(line[0][0]), line[0][1], line[0][2]
            if name == released:
                check(gpu == 0 and evicted == "1" and current == "0", f"current {order}: {name} kept {line[0]}")
            else:
                check(gpu > 0 and evicted == "0" and current == "1", f"current {order}: {name} lost {line[0]}")

sys.exit(1 if run.failures else 0)
