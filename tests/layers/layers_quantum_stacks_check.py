#!/usr/bin/env python3
"""kvtool qc live on the software Vulkan driver: three eight-layer stacks (a fill below the edited
layer; checkered, gradient or turbulence content edited; Normal, Multiply, Screen and Overlay
layers, an invert and a hue/saturation adjustment above it) with Albedo, Roughness and Normal.
The edited layer's intensity takes five values; every quantum frame is compared with the
standard compositor's frame: 8-bit channels within RMS 1.5/255 and 99th percentile 4/255,
Normal within a mean angle of 1 degree. A Normal stack whose normals vary across the map
(checkered normals under the invert and the hue/saturation layer) is compared the same way, and
so is one edit of the edited layer and the layer below it together.

Usage: layers_quantum_stacks_check.py KVTOOL (run from the source tree)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="qcstacks_")
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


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


def mean_angle(a, b):
    a, b = a * 2 - 1, b * 2 - 1
    a /= np.linalg.norm(a, axis=-1, keepdims=True) + 1e-12
    b /= np.linalg.norm(b, axis=-1, keepdims=True) + 1e-12
    return np.degrees(np.arccos(np.clip((a * b).sum(-1), -1, 1))).mean()


CHANNELS = (1, 2, 5)
INTENSITY = "intensity=1,0.75,0.5,0.25,0"


def each(name, field, value):
    return [f"layers P set {name} {field} {c} {value}" for c in CHANNELS]


def live(path, name, channels):
    prefix = os.path.join(TMP, name)
    args = [KVTOOL, "qc", "live", path, "--edit", "E", "--vary", INTENSITY, "-o", prefix, "--reference"]
    for c in channels:
        args += ["--channel", str(c)]
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    check(done.returncode == 0, f"{name}: exit {done.returncode} ({done.stderr[-300:]})")
    paths = dict(((int(i), int(c)), p) for i, c, p in re.findall(r"^frame (\d+) channel=(\d+) path=(\w+)$",
                                                                  done.stdout, re.M))
    return prefix, paths


EDITED = {
    "checkered": ["layers P effect E CXRD", 'layers P param E "tile count" 4',
                  "layers P param E A:1 0.8 0.5 0.7 1", "layers P param E B:1 0.3 0.6 0.8 1"],
    "gradient": ["layers P effect E GRPJ", "layers P projection E UV"],
    "turbulence": ["layers P effect E TURB", 'layers P param E "macro contrast" 2'],
}
# Every layer above takes part in Normal too. Bump folds into Normal as detail normals, so the
# layers above keep some of the bump below (opacity below 1 in Bump) and the edited layer's bump
# shows in the Normal map.
for content, lines in EDITED.items():
    path = scene(["add PNTO P", "project P size 64 64", "project P format 5 7",
                  "layers P layer F", "layers P effect F FILL", "layers P color F 2 0.4 0.5 0.3 1",
                  "layers P color F 5 0.5 0.5 0.5 1", "layers P color F 1 0.6 0.5 0.9 1", "layers P layer E"] + lines +
                 ["layers P layer N", "layers P effect N FILL",
                  "layers P color N 2 0.2 0.6 0.8 1", "layers P color N 5 0.3 0.3 0.3 1",
                  "layers P set N blend 2 Normal", "layers P set N blend 5 Normal", "layers P set N opacity 12 0.4"] +
                 each("N", "opacity", 0.4) +
                 ["layers P layer M", "layers P effect M TURB", "layers P set M opacity 12 0.5",
                  "layers P set M blend 2 Multiply", "layers P set M blend 5 Multiply",
                  "layers P layer S", "layers P effect S FILL", "layers P set S opacity 1 0.5", "layers P set S opacity 12 0.5",
                  "layers P color S 2 0.2 0.3 0.1 1", "layers P color S 5 0.2 0.2 0.2 1",
                  "layers P set S blend 2 Screen", "layers P set S blend 5 Screen",
                  "layers P layer O", "layers P effect O FILL", "layers P set O opacity 12 0.5",
                  "layers P color O 2 0.7 0.4 0.6 1", "layers P color O 5 0.6 0.6 0.6 1",
                  "layers P set O blend 2 Overlay", "layers P set O blend 5 Overlay"] + each("O", "opacity", 0.5) +
                 ["layers P layer I", "layers P effect I INVT"] + each("I", "opacity", 0.3) +
                 ["layers P layer H", "layers P effect H HSVF", "layers P param H hue:2 0.1"], content)
    prefix, paths = live(path, content, CHANNELS)
    for i in range(0, 6):
        for c in CHANNELS:
            check(paths.get((i, c)) == "quantum", f"{content} frame {i} channel {c}: {paths.get((i, c))}")
    for i in range(1, 6):
        for c in CHANNELS:
            q, r = pfm(f"{prefix}_{c}_{i}.pfm"), pfm(f"{prefix}_{c}_{i}_ref.pfm")
            if c == 1:
                if i == 5:
                    moved = np.abs(r - pfm(f"{prefix}_1_1_ref.pfm")).max()
                    check(moved > 2 / 255, f"{content}: the edited layer does not show in Normal ({moved:.4f})")
                angle = mean_angle(q, r)
                check(angle <= 1.0, f"{content} frame {i} Normal: mean angle {angle:.3f} degrees")
                continue
            d = np.abs(q - r) * 255
            if c == 5:
                d = d[..., 0]
            rms, p99 = np.sqrt((d ** 2).mean()), np.percentile(d, 99)
            check(rms <= 1.5 and p99 <= 4, f"{content} frame {i} channel {c}: rms {rms:.3f} p99 {p99:.3f} (/255)")

# Normals that vary across the map, under the two adjustments.
path = scene(["add PNTO P", "project P size 64 64", "layers P layer F", "layers P effect F FILL",
              "layers P color F 1 0.6 0.5 0.9 1", "layers P layer E"] + EDITED["checkered"] +
             ["layers P layer I", "layers P effect I INVT", "layers P set I opacity 1 0.3",
              "layers P layer H", "layers P effect H HSVF"], "normals")
prefix, paths = live(path, "normals", (1,))
check(all(paths.get((i, 1)) == "quantum" for i in range(6)), f"normals: {paths}")
for i in range(1, 6):
    q, r = pfm(f"{prefix}_1_{i}.pfm"), pfm(f"{prefix}_1_{i}_ref.pfm")
    if i < 5:  # intensity 0 leaves the flat fill
        check(r.reshape(-1, 3).std(0).max() > 0.05, f"normals frame {i}: the reference does not vary")
    angle = mean_angle(q, r)
    check(angle <= 1.0, f"normals frame {i}: mean angle {angle:.3f} degrees")

# A fill as the edited layer: its constant output is drawn through the quantum pass (it was
# once taken for a missing interpolator and shown as the stack without the layer).
path = scene(["add PNTO P", "project P size 64 64", "layers P layer F", "layers P effect F FILL",
              "layers P color F 2 0.5 0.4 0.3 1", "layers P layer E", "layers P effect E FILL",
              "layers P color E 2 0.2 0.4 0.9 1", "layers P set E opacity 2 0.5"], "fill")
prefix = os.path.join(TMP, "fill")
done = subprocess.run([KVTOOL, "qc", "live", path, "--edit", "E", "--vary", "opacity=0.3,1", "--channel", "2", "-o",
                       prefix, "--reference"], capture_output=True, text=True, timeout=300)
check(done.returncode == 0 and re.findall(r"path=(\w+)", done.stdout) == ["quantum"] * 3, f"fill: {done.stdout}")
for i in (1, 2):
    d = np.abs(pfm(f"{prefix}_2_{i}.pfm") - pfm(f"{prefix}_2_{i}_ref.pfm")) * 255
    check(d.max() <= 1.0, f"fill frame {i}: worst {d.max():.2f}/255")

# One edit that changes the edited layer and a layer below it at once, as an undo or a jump in the
# history brings: the keys made of the old layer below are made again, so the live frame (and the
# next) shows the new colour below, not the old one.
path = scene(["add PNTO P", "project P size 32 32", "layers P layer F", "layers P effect F CXRD",
              "layers P param F A:2 0.3 0.7 0.45 1", "layers P layer E", "layers P effect E CXRD",
              'layers P param E "tile count" 2', "layers P param E A:2 0.2 0.5 0.9 1",
              "layers P param E B:2 0.8 0.6 0.1 1", "layers P set E opacity 2 0.5"], "both")
prefix = os.path.join(TMP, "both")
done = subprocess.run([KVTOOL, "qc", "live", path, "--edit", "E", "--vary", "A:2=0.1 0.1 0.1 1,0.5 0.5 0.5 1",
                       "--with", "F:A:2=0.1 0.9 0.9 1", "--channel", "2", "-o", prefix, "--reference"],
                      capture_output=True, text=True, timeout=300)
check(done.returncode == 0 and re.findall(r"path=(\w+)", done.stdout) == ["quantum"] * 3, f"both: {done.stdout}")
for i in (1, 2):
    d = np.abs(pfm(f"{prefix}_2_{i}.pfm") - pfm(f"{prefix}_2_{i}_ref.pfm")) * 255
    check(d.max() <= 1.0, f"both frame {i}: worst {d.max():.2f}/255")

shutil.rmtree(TMP, ignore_errors=True)
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("quantum stack checks passed")
