#!/usr/bin/env python3
"""kvtool qc on the software Vulkan driver: the viewport-quality choice, live frames of the
Quantum compositor against the standard compositor (numpy) on a Roughness stack with
Multiply, Screen, Overlay and invert layers around the edited layer and on an sRGB Albedo stack, the fallbacks to the
standard path and the neutral key, the key sets' shaders, and the stasis hand-over with its
FNV-1 keys.

Usage: layers_quantum_check.py KVTOOL (run from the source tree)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="qc_")
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL] + args, capture_output=True, text=True, timeout=300)
    check(done.returncode == expect, f"{' '.join(args)[:120]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def scene(lines, name):
    path = os.path.join(TMP, name + ".kvs")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def pfm(path):
    with open(path, "rb") as f:
        f.readline()
        w, h = map(int, f.readline().split())
        f.readline()
        return np.frombuffer(f.read(), dtype="<f4").reshape(h, w, 3)[::-1].astype(np.float64)


def live_error(prefix, c, i):
    """The live frame i of channel c against its reference, in 1/255 (one-component channels
    compare their first component): (rms, 99th percentile, worst)."""
    q, r = pfm(f"{prefix}_{c}_{i}.pfm"), pfm(f"{prefix}_{c}_{i}_ref.pfm")
    d = np.abs(q - r if c == 2 else (q - r)[..., :1]) * 255
    return np.sqrt((d ** 2).mean()), np.percentile(d, 99), d.max()


def check_live(path, edit, vary, c, name, label, paths=("quantum",) * 3):
    """Runs qc live on the scene with references, checks each frame's path, and checks frames 1
    and 2 against their references within the live path's tolerance (rms 1.5/255, 99th
    percentile 4/255)."""
    prefix = os.path.join(TMP, name)
    out = run(["qc", "live", path, "--edit", edit, "--vary", vary, "--channel", str(c), "-o", prefix,
               "--reference"]).stdout
    check([frames(out).get((i, c)) for i in range(len(paths))] == list(paths), f"{label}: {out}")
    for i in (1, 2):
        rms, p99, worst = live_error(prefix, c, i)
        check(rms <= 1.5 and p99 <= 4, f"{label} frame {i}: rms {rms:.3f} p99 {p99:.3f} worst {worst:.2f} (/255)")


def frames(out):
    return {(int(i), int(c)): p for i, c, p in re.findall(r"^frame (\d+) channel=(\d+) path=(\w+)$", out, re.M)}


def fnv1(name):
    h = 0xCBF29CE484222325
    for b in name.encode():
        h = ((h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF) ^ b
    return h


BASE = ["add PNTO P", "project P size 64 64", "project P format 5 7",
        "layers P layer F", "layers P effect F CXRD", 'layers P param F "tile count" 4',
        "layers P param F A:5 0.2 0.2 0.2 1", "layers P param F B:5 0.7 0.7 0.7 1",
        "layers P layer E", "layers P effect E GRPJ", "layers P projection E UV"]
ABOVE = ["layers P layer T", "layers P effect T TURB", "layers P set T blend 5 Multiply",
         "layers P layer S", "layers P effect S FILL", "layers P color S 5 0.3 0.3 0.3 1",
         "layers P set S blend 5 Screen",
         "layers P layer O", "layers P effect O FILL", "layers P color O 5 0.6 0.6 0.6 1",
         "layers P set O blend 5 Overlay", "layers P set O opacity 5 0.5",
         "layers P layer I", "layers P effect I INVT", "layers P set I opacity 5 0.3"]
STACK = scene(BASE + ABOVE, "stack")

# ---- 1. the quality choice
out = run(["qc", "quality", STACK, "--set", "Fast", "--set", "fast", "--set", "Full", "--set", "Slow"]).stdout
check(re.findall(r"^compositors=(\S+)$", out, re.M) == ["QUAN,QUAN", "QUAN,QUAN", "FULL,FULL", "FULL,FULL"],
      f"quality: {out}")
check(out.count("Live compositor switched") == 2 and out.strip().endswith("quality=FULL"),
      f"one switch per change: {out}")

# ---- 2. accuracy against the standard compositor, over the edited layer's intensity and opacity
for vary in ("intensity=1,0.75,0.5,0.25,0", "opacity=1,0.5,0.2"):
    prefix = os.path.join(TMP, "live")
    out = run(["qc", "live", STACK, "--edit", "E", "--vary", vary, "--channel", "5", "-o", prefix,
               "--reference", "--stats"]).stdout
    paths = frames(out)
    count = len(vary.split(",")) + 1
    check(all(paths.get((i, 5)) == "quantum" for i in range(count)) and f"live={count}" in out, f"{vary}: {out}")
    for i in range(1, count):
        q = pfm(f"{prefix}_5_{i}.pfm")[..., 0]
        r = pfm(f"{prefix}_5_{i}_ref.pfm")[..., 0]
        d = np.abs(q - r) * 255
        rms, p99 = np.sqrt((d ** 2).mean()), np.percentile(d, 99)
        check(rms <= 1.5 and p99 <= 4, f"{vary} frame {i}: rms {rms:.3f} p99 {p99:.3f} (/255)")
    check(re.search(r"^stats keys=\d+ curves=\d+ interpolators=\d+$", out, re.M) is not None, f"stats: {out}")

# the sRGB Albedo channel (16-bit compositing into an 8-bit sRGB map) under Overlay, Multiply,
# Screen, invert and hue/saturation layers; once more as "RGB 16-bit (sRGB)", whose live frames
# (the project's map keeps it linear) were written linear beside encoded references
ALBEDO_LINES = (BASE[:6] + ["layers P param F A:2 0.2 0.4 0.6 1", "layers P param F B:2 0.8 0.3 0.1 1"] + BASE[8:] +
                ["layers P set E blend 2 Overlay", "layers P layer T", "layers P effect T TURB",
                 "layers P set T blend 2 Multiply", "layers P set T opacity 2 0.5", "layers P layer S",
                 "layers P effect S FILL", "layers P color S 2 0.2 0.3 0.1 1", "layers P set S blend 2 Screen",
                 "layers P layer I", "layers P effect I INVT", "layers P set I opacity 2 0.3",
                 "layers P layer H", "layers P effect H HSVF", "layers P param H hue:2 0.1"])
ALBEDO = scene(ALBEDO_LINES, "albedo")
ALBEDO16 = scene(ALBEDO_LINES[:3] + ["project P format 2 2"] + ALBEDO_LINES[3:], "albedo16")
for stack, vary in ((ALBEDO, "intensity=1,0.5,0"), (ALBEDO, "opacity=0.5"), (ALBEDO16, "intensity=1,0.5")):
    prefix = os.path.join(TMP, "albedo")
    out = run(["qc", "live", stack, "--edit", "E", "--vary", vary, "--channel", "2", "-o", prefix, "--reference"]).stdout
    count = len(vary.split(","))
    name = f"Albedo{'16' if stack == ALBEDO16 else ''} {vary}"
    check(all(frames(out).get((i, 2)) == "quantum" for i in range(count + 1)), f"{name}: {out}")
    for i in range(1, count + 1):
        d = np.abs(pfm(f"{prefix}_2_{i}.pfm") - pfm(f"{prefix}_2_{i}_ref.pfm")) * 255
        rms, p99 = np.sqrt((d ** 2).mean()), np.percentile(d, 99)
        check(rms <= 1.5 and p99 <= 4, f"{name} frame {i}: rms {rms:.3f} p99 {p99:.3f} (/255)")

# a mask edit: the edited layer's mask drives the keys
MASKED = scene(BASE[:8] + ["layers P layer E", "layers P effect E FILL", "layers P color E 5 0.9 0.9 0.9 1",
                           "layers P mask M E", "layers P effect M GRPJ", "layers P projection M UV"] + ABOVE, "masked")
prefix = os.path.join(TMP, "mask")
out = run(["qc", "live", MASKED, "--edit", "E", "--mask", "--vary", "intensity=1,0.5,0.1", "--channel", "5",
           "-o", prefix, "--reference"]).stdout
check(all(frames(out).get((i, 5)) == "quantum" for i in range(4)), f"mask edit: {out}")
for i in range(1, 4):
    d = np.abs(pfm(f"{prefix}_5_{i}.pfm") - pfm(f"{prefix}_5_{i}_ref.pfm"))[..., 0] * 255
    check(np.sqrt((d ** 2).mean()) <= 1.5 and np.percentile(d, 99) <= 4, f"mask frame {i}: worst {d.max():.2f}/255")

# the edited layer inside a group at 0.7, at opacity 0.6 (so that the group only partly covers
# the map), under an invert and a hue/saturation layer of the same group: the live frames agree
# with the standard compositor's in Albedo and Roughness
GROUPED = scene(BASE[:6] + ["layers P param F A:2 0.2 0.4 0.6 1", "layers P param F B:2 0.8 0.3 0.1 1"] + BASE[6:8] +
                ["layers P layer G"] + [f"layers P set G opacity {c} 0.7" for c in (2, 5)] +
                ["layers P layer E G", "layers P effect E GRPJ", "layers P projection E UV"] +
                [f"layers P set E opacity {c} 0.6" for c in (2, 5)] +
                ["layers P layer I G E", "layers P effect I INVT", "layers P layer H G I", "layers P effect H HSVF"] +
                [f"layers P param H contrast:{c} 0.5" for c in (2, 5)], "grouped")
for c in (2, 5):
    check_live(GROUPED, "G/E", "intensity=1,0.5", c, "grouped", f"grouped channel {c}")

# the edited layer below full opacity in Replace and in Add, on Roughness and on Albedo: Replace
# lays its colour down whatever its opacity (the live frames at 0.6 showed it faded towards black,
# 41/255 off, and at 0 black where the standard compositor leaves the layer out); Add at 0.6 adds
# its share at full coverage (its keys hold the sum cut at 1, which blended by 0.6 came out 33/255
# short)
for mode, paths in (("Replace", ["quantum", "quantum", "standard"]), ("Add", ["quantum", "quantum", "neutral"])):
    for c in (2, 5):
        blended = scene(BASE[:6] + ["layers P param F A:2 0.2 0.4 0.6 1", "layers P param F B:2 0.8 0.3 0.1 1"] +
                        BASE[6:] + [f"layers P set E blend {c} {mode}", "layers P layer S", "layers P effect S FILL",
                                    f"layers P color S {c} 0.3 0.3 0.3 1", f"layers P set S blend {c} Screen"],
                        f"{mode}{c}")
        check_live(blended, "E", "opacity=0.6,0", c, "blended", f"{mode} on channel {c}", paths)

# the edited layer in Color Dodge (10) and Color Burn (11), which bend sharply where they reach
# their cut: the keys are joined in the measure where those blends run straight (joined in the
# layer value they were up to 23/255 off in Albedo, 10/255 in Roughness)
for mode in (10, 11):
    for c in (2, 5):
        bent = scene(BASE[:6] + ["layers P param F A:2 0.2 0.4 0.6 1", "layers P param F B:2 0.8 0.3 0.1 1"] + BASE[6:] +
                     [f"layers P set E blend {c} {mode}"], f"bent{mode}{c}")
        check_live(bent, "E", "intensity=1,0.5", c, "bent", f"mode {mode} on channel {c}")

# an edited layer of partial alpha (as a soft brush edge is), in Standard and in Add over a light
# checkered base: its colour comes out of the layer times its coverage, which the live frames took
# for its colour (Roughness 122/255 off, Albedo 55/255), and Add's sum passes 1
for mode in ("Standard", "Add"):
    for c in (2, 5):
        soft = scene(BASE[:6] + [f"layers P param F A:{c} 0.5 0.6 0.7 1", f"layers P param F B:{c} 0.8 0.7 0.6 1",
                                 "layers P layer E", "layers P effect E CXRD", 'layers P param E "tile count" 2',
                                 f"layers P param E A:{c} 0.9 0.7 0.5 0.4", f"layers P param E B:{c} 0.6 0.8 0.3 1",
                                 f"layers P set E blend {c} {mode}"], f"soft{mode}{c}")
        check_live(soft, "E", "opacity=0.6,1", c, "soft", f"soft {mode} on channel {c}")
# the same layer in a group set to Add: the group adds the layer's share, which the keys cannot
# give for partial coverage (49/255 short), so it is composited in full
soft = scene(BASE[:6] + ["layers P param F A:2 0.5 0.6 0.7 1", "layers P param F B:2 0.8 0.7 0.6 1", "layers P layer G",
                         "layers P set G blend 2 Add", "layers P layer E G", "layers P effect E CXRD",
                         "layers P param E A:2 0.9 0.7 0.5 0.4"], "softgroup")
prefix = os.path.join(TMP, "softgroup")
out = run(["qc", "live", soft, "--edit", "G/E", "--vary", "opacity=1", "--channel", "2", "-o", prefix, "--reference"]).stdout
d = np.abs(pfm(f"{prefix}_2_1.pfm") - pfm(f"{prefix}_2_1_ref.pfm")) * 255
check(frames(out).get((1, 2)) == "standard" and d.max() <= 1, f"soft layer in an Add group: {out} {d.max():.2f}/255")

# a group as the edited layer, itself or through an adjustment inside it (which edits the group):
# a half-covering fill and the gradient at 0.7 under a hue/saturation layer in group G; the
# group's own output carries its coverage in its colour, which the live frames took for the
# colour (14/255 off in Roughness, 12/255 in Albedo)
for c in (2, 5):
    group = scene(BASE[:6] + ["layers P param F A:2 0.2 0.4 0.6 1", "layers P param F B:2 0.8 0.3 0.1 1"] + BASE[6:8] +
                  ["layers P layer G", "layers P layer K G", "layers P effect K FILL", f"layers P color K {c} 0.9 0.6 0.3 1",
                   f"layers P set K opacity {c} 0.5", "layers P layer E G", "layers P effect E GRPJ",
                   "layers P projection E UV", f"layers P set E opacity {c} 0.7", "layers P layer H G",
                   "layers P effect H HSVF", f"layers P param H contrast:{c} 0.5"], f"group{c}")
    for edit in ("G/H", "G"):
        check_live(group, edit, "opacity=1,0.5", c, "group", f"{edit} on channel {c}")

# ---- 3. fallbacks: Pass-Thru, an adjustment under the root, a switched-off channel, opacity 0
passthru = scene(BASE + ABOVE + ["layers P set E blend 5 Pass-Thru"], "passthru")
out = run(["qc", "live", passthru, "--edit", "E", "--vary", "intensity=0.5", "--channel", "5", "-o",
           os.path.join(TMP, "pt")]).stdout
check(frames(out).get((1, 5)) == "standard", f"Pass-Thru: {out}")
out = run(["qc", "live", STACK, "--edit", "I", "--vary", "opacity=0.4", "--channel", "5", "-o",
           os.path.join(TMP, "adj")]).stdout
check(frames(out).get((1, 5)) == "standard", f"an adjustment under the root: {out}")
off = scene(BASE + ["layers P set E channelMask ffffdf"] + ABOVE, "off")
out = run(["qc", "live", off, "--edit", "E", "--vary", "intensity=0.5", "--channel", "5", "-o",
           os.path.join(TMP, "off")]).stdout
check(frames(out).get((1, 5)) == "standard", f"a switched-off channel: {out}")
prefix = os.path.join(TMP, "zero")
out = run(["qc", "live", STACK, "--edit", "E", "--vary", "opacity=0", "--channel", "5", "-o", prefix,
           "--reference"]).stdout
check(frames(out).get((1, 5)) == "neutral", f"opacity 0: {out}")
d = np.abs(pfm(prefix + "_5_1.pfm") - pfm(prefix + "_5_1_ref.pfm"))[..., 0] * 255
check(d.max() <= 1, f"the neutral key equals the stack without the layer: worst {d.max():.2f}/255")
run(["qc", "live", STACK, "--edit", "Nope", "--vary", "opacity=0", "-o", prefix], expect=1)
run(["qc", "live", STACK, "--edit", "E", "--vary", "opacity", "-o", prefix], expect=1)
run(["qc", "live", STACK, "--edit", "E", "--vary", "opacity=2", "-o", prefix], expect=1)

# ---- 4. key sets
out = run(["qc", "keys", ALBEDO, "--edit", "E", "--channel", "1", "--channel", "2", "--channel", "5"]).stdout
sets = {int(c): rest for c, rest in re.findall(r"^keyset (\d+) (.*)$", out, re.M)}
check("ready=1 keys=5" in sets.get(1, "") and "frag=quantumnormals.frag" in sets.get(1, "")
      and "NORMAL_CHANNEL" in sets.get(1, ""), f"Normal: {sets.get(1)}")
check("ready=1" in sets.get(5, "") and "split=0" in sets.get(5, "") and "defines=SINGLE_CHANNEL" in sets.get(5, ""),
      f"one component: {sets.get(5)}")
check("split=0" in sets.get(2, "") and "QC_SPLIT_BLUE" not in sets.get(2, ""), f"sRGB Albedo: {sets.get(2)}")
check(out.strip().endswith("keysets=3"), f"keys: {out}")

# ---- the live and reference PFMs show the map as the meshes and the exported maps do: an Albedo
# input map red above and blue below comes out red on top in both, where both came out upside down
from PIL import Image  # noqa: E402

halves = np.zeros((32, 32, 3), np.uint8)
halves[:16], halves[16:] = (255, 0, 0), (0, 0, 255)
Image.fromarray(halves, "RGB").save(os.path.join(TMP, "halves.png"))
UPRIGHT = scene(["add PNTO P", "project P size 32 32", "project P input 6 " + os.path.join(TMP, "halves.png"),
                 "layers P layer E", "layers P effect E FILL", "layers P color E 2 0 1 0 1",
                 "layers P set E opacity 2 0"], "upright")
prefix = os.path.join(TMP, "upright")
run(["qc", "live", UPRIGHT, "--edit", "E", "--vary", "opacity=0", "--channel", "2", "-o", prefix, "--reference"])
for name in ("upright_2_1.pfm", "upright_2_1_ref.pfm"):
    path = os.path.join(TMP, name)
    got = pfm(path) if os.path.exists(path) else None
    check(got is not None and np.abs(got * 255 - halves).max() <= 1,
          f"{name} of a red-over-blue input map: top {None if got is None else got[0, 0]}, "
          f"bottom {None if got is None else got[-1, 0]}")

# ---- 5. stasis
for twice in ([], ["--twice"]):
    out = run(["qc", "stasis", STACK, "--edit", "E", "--channel", "5"] + twice).stdout
    keys = dict(re.findall(r"^key (\w+)=0x([0-9a-f]{16})$", out, re.M))
    for name in ("QC_LAYER_ID", "QC_IGNORE_BITS", "QC_MASK_MODE"):
        check(int(keys.get(name, "0"), 16) == fnv1(name), f"{name} is FNV-1 of its name: {keys.get(name)}")
    check(re.search(r"^stored=\d+ collisions=0$", out, re.M) is not None, f"stasis {twice}: {out}")
    check(re.search(r"^restored=[1-9]\d* regenerated=0 layer-id=[1-9]\d* mask-mode=0$", out, re.M) is not None,
          f"read back {twice}: {out}")
    check(frames(out).get((1, 5)) == "quantum" and out.strip().endswith("stasis=1"), f"next frame {twice}: {out}")

shutil.rmtree(TMP, ignore_errors=True)
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("quantum compositor checks passed")
