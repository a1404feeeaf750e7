#!/usr/bin/env python3
"""kvtool qc calibrate and qc tune on the software Vulkan driver: the calibrated mode of a layer
under Multiply layers only and under a strong hue/saturation contrast with an invert, the live
result after calibration against the standard compositor, the tuning values and their clamps,
the operations without a Quantum compositor, key compression, the test run with its project
previews and the interpolator sweep with its pictures.

Usage: layers_quantum_tuning_check.py KVTOOL (run from the source tree)."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="qctune_")
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL:", message)


def run(args, expect=0):
    done = subprocess.run([KVTOOL, "qc"] + args, capture_output=True, text=True, timeout=600)
    check(done.returncode == expect, f"qc {' '.join(args)[-120:]}: exit {done.returncode} ({done.stderr[-300:]})")
    return done


def scene(lines, name):
    path = os.path.join(TMP, name + ".kvs")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def pfm(path):
    with open(path, "rb") as f:
        kind = f.readline().strip()
        w, h = map(int, f.readline().split())
        f.readline()
        data = np.frombuffer(f.read(), dtype="<f4")
    return data.reshape(h, w, 3 if kind == b"PF" else 1)[::-1].astype(np.float64)


def ops(out):
    return {m.group(1): m.group(0) for m in re.finditer(r"^op (\S+) tuning=(\S+).*$", out, re.M)}


BASE = ["add PNTO P", "project P size 64 64", "project P format 5 7", "project P link Default",
        "layers P layer F", "layers P effect F FILL", "layers P color F 2 0.5 0.4 0.3 1",
        "layers P color F 5 0.5 0.5 0.5 1", "layers P layer E", "layers P effect E GRPJ", "layers P projection E UV"]
MULTIPLY = scene(BASE + ["layers P layer M", "layers P effect M TURB", "layers P set M blend 2 Multiply",
                         "layers P set M blend 5 Multiply", "layers P layer K", "layers P effect K CXRD",
                         "layers P set K blend 2 Multiply", "layers P set K blend 5 Multiply"], "multiply")
CONTRAST = scene(BASE + ["layers P layer H", "layers P effect H HSVF", "layers P param H contrast:2 8",
                         "layers P param H contrast:5 8", "layers P layer I", "layers P effect I INVT"], "contrast")
# Screen turbulence above the edited layer, then contrast 4: the corners of Albedo's response sit
# at other levels in every texel.
SCREEN = scene(BASE + ["layers P layer M", "layers P effect M TURB", "layers P set M blend 2 Screen",
                       "layers P layer H", "layers P effect H HSVF", "layers P param H contrast:2 4"], "screen")


def calibrated(out):
    return {int(c): dict(re.findall(r"(\w+)=(\S+)", rest)) for c, rest in re.findall(r"^channel (\d+) (.*)$", out, re.M)}


# ---- calibration
out = run(["calibrate", MULTIPLY, "--edit", "E"]).stdout
channels = calibrated(out)
check(channels.get(2, {}).get("mode") == "0" and channels.get(5, {}).get("mode") == "0",
      f"under Multiply layers only: {channels}")
check(re.search(r"^calibrated=\d+$", out, re.M) is not None, f"calibrated: {out}")
out = run(["calibrate", CONTRAST, "--edit", "E"]).stdout
channels = calibrated(out)
for c in (2, 5):
    got = channels.get(c, {})
    base = [int(v) for v in got.get("base", "").split(",") if v]
    check(got.get("mode") == "1" and len(base) == 6 and base == sorted(set(base)) and 0 <= base[0] and base[-1] <= 255,
          f"channel {c} under contrast 8 and an invert: {got}")
    check(int(got.get("tried", "0")) <= 251, f"channel {c}: the search stays within its bounds: {got}")
run(["calibrate", CONTRAST], expect=1)
run(["calibrate", CONTRAST, "--edit", "Nope"], expect=1)

# the live result after calibration, on both stacks
for path, name, channels in ((MULTIPLY, "multiply", (2, 5)), (CONTRAST, "contrast", (2, 5)), (SCREEN, "screen", (2,))):
    prefix = os.path.join(TMP, name)
    done = run(["live", path, "--edit", "E", "--vary", "intensity=1,0.75,0.5"] +
               [a for c in channels for a in ("--channel", str(c))] + ["-o", prefix, "--reference"])
    check(all(p == "quantum" for p in re.findall(r"path=(\w+)", done.stdout)), f"{name}: {done.stdout}")
    for i in (1, 2, 3):
        for c in channels:
            d = np.abs(pfm(f"{prefix}_{c}_{i}.pfm") - pfm(f"{prefix}_{c}_{i}_ref.pfm")) * 255
            if c == 5:
                d = d[..., 0]
            rms, p99 = np.sqrt((d ** 2).mean()), np.percentile(d, 99)
            print(f"{name} frame {i} channel {c}: rms {rms:.3f} p99 {p99:.3f} (/255)")
            # Contrast 8 multiplies every key error by 8 and levels off on either side: Roughness
            # (one curve value per texel) follows it through its gain curve, Albedo's four-point
            # curves along the corners between integer base values.
            check(rms <= 1.5 and p99 <= 4, f"{name} frame {i} channel {c}: rms {rms:.3f} p99 {p99:.3f}")

# ---- tuning values without a quantum layer
out = run(["tune", MULTIPLY, "--op", "set-base=1:66", "--op", "set-base=1:200", "--op", "test-current"]).stdout
got = ops(out)
check("tuning=0,66,122,166,194,255" in got.get("set-base=1:66", ""), f"66 lies within [1, 121]: {out}")
check("tuning=0,121,122,166,194,255" in got.get("set-base=1:200", ""), f"200 is held to 121: {out}")
check("badness=-1.000000" in got.get("test-current", ""), f"test-current without keys: {out}")
check(out.strip().endswith("tuned=3"), f"tuned: {out}")
# without a Quantum compositor: profiling is accepted, the others warn and change nothing
done = run(["tune", MULTIPLY, "--quality", "Full", "--op", "profile", "--op", "set-base=1:200", "--op", "measure"])
got = ops(done.stdout)
check("profile" in got and "tuning=0,200,122,166,194,255" in got.get("set-base=1:200", ""), f"no compositor: {done.stdout}")
check(done.stderr.count("Quantum Compositor is not currently allocated (set Live Compositor to \"Quantum\").") >= 2,
      f"the warning: {done.stderr[-400:]}")
run(["tune", MULTIPLY, "--op", "bogus"], expect=1)
run(["tune", MULTIPLY, "--op", "set-base=6:10"], expect=1)
run(["tune", MULTIPLY], expect=1)
run(["tune", MULTIPLY, "--out", os.path.join(TMP, "missing"), "--op", "plot"], expect=1)

# ---- compression: once, then nothing left to compress; the live result stays
prefix = os.path.join(TMP, "compress")
out = run(["tune", MULTIPLY, "--edit", "E", "--channel", "5", "--op", "publish", "--op", "compress", "--op", "compress",
           "-o", prefix]).stdout
counts = [int(n) for n in re.findall(r"^op compress .* compressed=(\d+)$", out, re.M)]
check(len(counts) == 2 and counts[0] > 0 and counts[1] == 0, f"compress twice: {out}")
before = pfm(prefix + "_5_1.pfm")
for i in (2, 3):
    d = np.abs(pfm(f"{prefix}_5_{i}.pfm") - before)[..., 0] * 255
    check(d.max() <= 3, f"compressed keys change the live result by {d.max():.2f}/255 after op {i}")

# ---- the test run and the sweep
folder = os.path.join(TMP, "pictures")
os.makedirs(folder)
done = run(["tune", MULTIPLY, "--edit", "E", "--channel", "2", "--out", folder, "--op", "run-tests", "--op", "sweep",
            "--op", "measure"])
check("QC Images generated" in done.stderr, f"test run: {done.stderr[-400:]}")
final = re.findall(r"Final error:  (\S+)", done.stderr)
check(len(final) == 1 and 0 <= float(final[0]) <= 2.0, f"final error: {final}")
sweep = re.search(r"sweep overall=(\S+) max=(\S+)", done.stdout)
check(sweep is not None and 0 <= float(sweep.group(1)) <= 2.0, f"sweep: {done.stdout}")
for name, size in (("statistogram.png", (512, 512)), ("plot_reference.png", (512, 512)), ("plot_quantum.png", (512, 512))):
    path = os.path.join(folder, name)
    check(os.path.exists(path) and Image.open(path).size == size, f"{name}")
errormap = pfm(os.path.join(folder, "errormap.pfm"))
check(errormap.shape[:2] == (256, 256) and np.isfinite(errormap).all() and errormap.min() >= 0, f"errormap {errormap.shape}")

# runs that cannot start say why and return no result
ONE = scene([line.replace("size 64 64", "size 1 1") for line in BASE], "one")
done = run(["tune", ONE, "--edit", "E", "--op", "run-tests"])
check("too small to test" in done.stderr and "final=-1.000000" in done.stdout, f"1 x 1 test run: {done.stdout}")
done = run(["tune", MULTIPLY, "--edit", "E", "--channel", "3", "--op", "sweep"])
check("is not enabled in the project" in done.stderr and "sweep overall=-1.000000" in done.stdout,
      f"sweep of a disabled channel: {done.stdout}")

shutil.rmtree(TMP, ignore_errors=True)
if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("quantum tuning checks passed")
