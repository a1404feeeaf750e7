#!/usr/bin/env python3
"""The glint textures and how kvtool reads them.

- The generator run again gives the stored files.
- The dictionaries have their sizes, and every CDF channel is the running sum of the same PDF
  channel (as float16 values), normalised to 255 at the last texel, within 2.
- beckmannfresnel.dds is a 16^3 R32F volume stored bottom up, and texels agree with an
  independent numpy integration (a dense grid over the light direction with the exact Smith
  Lambda from math.erf) within 0.01.
- kvtool mat bind: "uGlintSetting" (1, 25, e^25, 1) at 1920 x 1080 and its fourth value 2 at
  960 x 540, "uGlintsSeed" the random seed in the traced passes and the dither elsewhere,
  "uDictionaryInfo" (64, 16); trace flags 2, and the merge's pass 10 binds ray differentials.
- kvtool mat read of two glint materials opens each dictionary file once (strace); with the PDF
  file gone exactly one "Error opening file" line names it and the CDF file is never opened;
  a short PDF file is refused with its name and size.

Usage: glint_textures_check.py KVTOOL (from the repository root)."""
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FOLDER = os.path.join(ROOT, "data", "texture")
PDF = "data/texture/glints/glintsPDF16f.bin"
CDF = "data/texture/glints/glintsCDF8.bin"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_regenerated():
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "make_glint_textures.py"), out], check=True)
        for name in ("bsdf/beckmannfresnel.dds", "glints/glintsPDF16f.bin", "glints/glintsCDF8.bin"):
            check(open(os.path.join(out, name), "rb").read() == open(os.path.join(FOLDER, name), "rb").read(),
                  name + ": the generator gives other bytes than the stored file")


def check_dictionaries():
    pdf_bytes = open(os.path.join(ROOT, PDF), "rb").read()
    cdf_bytes = open(os.path.join(ROOT, CDF), "rb").read()
    check(len(pdf_bytes) == 524288, "PDF size %d" % len(pdf_bytes))
    check(len(cdf_bytes) == 262144, "CDF size %d" % len(cdf_bytes))
    pdf = np.frombuffer(pdf_bytes, "<f2").astype(np.float64).reshape(1024, 64, 4)
    cdf = np.frombuffer(cdf_bytes, np.uint8).astype(np.float64).reshape(1024, 64, 4)
    check(np.all(np.isfinite(pdf)) and np.all(pdf >= 0), "PDF: negative or non-finite densities")
    running = np.cumsum(pdf, axis=1)
    expected = 255.0 * running / running[:, -1:, :]
    worst = np.abs(cdf - expected).max()
    check(worst <= 2.0, "CDF differs from the running sum of the PDF by %.2f" % worst)
    check(np.all(cdf[:, -1, :] == 255), "CDF does not end at 255")
    # Densities over slopes of -4 s to 4 s (s = 1/sqrt 2): each layer integrates to 1, and
    # higher levels of a distribution come closer to the smooth limit in channel 3.
    width = 8.0 / math.sqrt(2.0) / 64
    check(np.allclose(pdf.sum(axis=1) * width, 1.0, atol=0.01), "PDF layers do not integrate to 1")
    layers = pdf.reshape(64, 16, 64, 4)
    spread = np.abs(layers[:, :, :, :3] - layers[:, :, :, 3:4]).mean(axis=(0, 2, 3))
    check(spread[0] > 3 * spread[15], "levels do not tend to the smooth distribution: %s" % spread)


def beckmann_lambda(cos_theta, alpha):
    erf = np.vectorize(math.erf)
    cos_theta = np.clip(cos_theta, 1e-9, 1.0)
    a = cos_theta / (alpha * np.sqrt(np.maximum(1e-18, 1 - cos_theta ** 2)))
    a = np.minimum(a, 30.0)
    return 0.5 * (erf(a) - 1) + np.exp(-a * a) / (2 * a * math.sqrt(math.pi))


def beckmann_reference(cos_view, alpha, f0):
    v = np.array([math.sqrt(1 - cos_view ** 2), 0.0, cos_view])
    r = np.array([-v[0], 0.0, v[2]])
    ex = np.cross(r, [0.0, 1.0, 0.0])
    ex /= np.linalg.norm(ex)
    ey = np.cross(r, ex)
    t = (np.arange(900) + 0.5) / 900
    theta = np.pi * t ** 3
    dtheta = np.pi * 3 * t ** 2 / 900
    phi = (np.arange(480) + 0.5) / 480 * 2 * np.pi
    theta, phi = np.meshgrid(theta, phi, indexing="ij")
    dtheta = np.broadcast_to(dtheta[:, None], theta.shape)
    l = (np.cos(theta)[..., None] * r + (np.sin(theta) * np.cos(phi))[..., None] * ex +
         (np.sin(theta) * np.sin(phi))[..., None] * ey)
    cos_l = l[..., 2]
    h = l + v
    h /= np.linalg.norm(h, axis=-1, keepdims=True)
    nh = np.clip(h[..., 2], 1e-9, 1)
    tan2 = (1 - nh * nh) / (nh * nh)
    d = np.exp(-tan2 / alpha ** 2) / (np.pi * alpha ** 2 * nh ** 4)
    above = cos_l > 0
    g2 = 1 / (1 + beckmann_lambda(np.array(cos_view), alpha) + np.where(above, beckmann_lambda(np.where(above, cos_l, 1), alpha), 0))
    fresnel = f0 + (1 - f0) * (1 - np.clip(np.sum(h * v, axis=-1), 0, 1)) ** 5
    integrand = np.where(above, d * g2 * fresnel / (4 * cos_view), 0.0)
    return float(np.sum(integrand * np.sin(theta) * dtheta * (2 * np.pi / 480)))


def check_beckmann():
    data = open(os.path.join(FOLDER, "bsdf", "beckmannfresnel.dds"), "rb").read()
    check(data[:4] == b"DDS ", "beckmann: magic")
    height, width, _, depth, mips = struct.unpack_from("<5I", data, 12)
    fourcc = struct.unpack_from("<I", data, 84)[0]
    check((width, height, depth, mips, fourcc) == (16, 16, 16, 1, 114), "beckmann: R32F 16^3 one level")
    stored = np.frombuffer(data[128:], "<f4").reshape(16, 16, 16)
    table = stored[:, ::-1, :]  # rows are stored bottom up
    rng = np.random.default_rng(11)
    texels = [(0, 0, 0), (15, 15, 15), (0, 15, 8), (15, 0, 3), (8, 3, 15), (4, 9, 0)]
    texels += [tuple(int(x) for x in rng.integers(0, 16, 3)) for _ in range(6)]
    for i, j, k in texels:
        expected = beckmann_reference((i + 0.5) / 16, ((j + 0.5) / 16) ** 2, (k + 0.5) / 16)
        check(abs(table[k, j, i] - expected) < 0.01,
              "beckmann (%d,%d,%d): %.5f, integrated %.5f" % (i, j, k, table[k, j, i], expected))


GLINT_MATERIAL = "@Sub SRReflection = SRReflectionGlints\n@End\n\n@Sub SRMerge = SRMerge\n@End\n"


def data_copy(folder, pdf_bytes=None):
    """A data folder of symbolic links to the real one, with its own glints folder holding the
    CDF file and, when given, these bytes as the PDF file."""
    real = os.path.join(ROOT, "data")
    for entry in os.listdir(real):
        if entry != "texture":
            os.symlink(os.path.join(real, entry), os.path.join(folder, entry))
    os.mkdir(os.path.join(folder, "texture"))
    for entry in os.listdir(os.path.join(real, "texture")):
        if entry != "glints":
            os.symlink(os.path.join(real, "texture", entry), os.path.join(folder, "texture", entry))
    os.mkdir(os.path.join(folder, "texture", "glints"))
    shutil.copy(os.path.join(ROOT, CDF), os.path.join(folder, "texture", "glints"))
    if pdf_bytes is not None:
        open(os.path.join(folder, "texture", "glints", "glintsPDF16f.bin"), "wb").write(pdf_bytes)


def traced_read(kvtool, materials, data_dir=None):
    env = dict(os.environ)
    if data_dir:
        env["KELVANE_DATA_DIR"] = data_dir
    with tempfile.NamedTemporaryFile(suffix=".strace") as trace:
        run = subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace.name, kvtool, "mat", "read"]
                             + materials, capture_output=True, text=True, env=env, timeout=300)
        opened = open(trace.name).read()
    return run, opened


def opens_of(trace, name):
    return len(re.findall(r'open(?:at)?\([^"]*"[^"]*' + re.escape(name) + r'"', trace))


def bind(kvtool, material, pass_, ctx, work):
    ctx_path = os.path.join(work, "ctx.json")
    with open(ctx_path, "w") as out:
        json.dump(ctx, out)
    run = subprocess.run([kvtool, "mat", "bind", material, "--pass", str(pass_), "--mask", hex(1 << pass_), "--ctx",
                          ctx_path], capture_output=True, text=True, timeout=300)
    check(run.returncode == 0, "bind pass %d failed: %s" % (pass_, run.stderr[-300:]))
    return {line.split()[1]: line.split()[3:] for line in run.stdout.splitlines() if line.startswith("set ")}


def check_bindings(kvtool, material, work):
    v = bind(kvtool, material, 3, {"output": [1920, 1080], "dither": 7, "randomSeed": 99}, work)
    setting = [float(x) for x in v.get("uGlintSetting", [])]
    check(len(setting) == 4 and setting[:2] == [1, 25] and abs(setting[2] / math.exp(25) - 1) < 1e-6 and
          setting[3] == 1.0, "uGlintSetting at 1920 x 1080: %s" % setting)
    check(v.get("uGlintsSeed") == ["7"], "uGlintsSeed in the light pass: %s" % v.get("uGlintsSeed"))
    check(v.get("uDictionaryInfo") == ["64", "16"], "uDictionaryInfo %s" % v.get("uDictionaryInfo"))
    check(v.get("tGlintsPDFTex", [""])[-1] == "glintsPDF" and v.get("tGlintsCDFTex", [""])[-1] == "glintsCDF",
          "dictionary textures bound by their cache names")
    v = bind(kvtool, material, 3, {"output": [960, 540]}, work)
    check(float(v.get("uGlintSetting", [0, 0, 0, 0])[3]) == 2.0, "uGlintSetting at 960 x 540: %s" % v.get("uGlintSetting"))
    v = bind(kvtool, material, 10, {"output": [64, 64], "dither": 7, "randomSeed": 99}, work)
    check(v.get("uGlintsSeed") == ["99"], "uGlintsSeed in pass 10: %s" % v.get("uGlintsSeed"))
    check("uRayDifferentialViewUp" in v and "uRayDifferentialViewRight" in v, "pass 10 binds no ray differentials")
    for pass_ in (0, 5):
        v = bind(kvtool, material, pass_, {"dither": 7, "randomSeed": 99}, work)
        check(v.get("uGlintsSeed") == ["7"] and "uGlintSetting" not in v, "pass %d glint uniforms" % pass_)
    run = subprocess.run([kvtool, "mat", "passes", material], capture_output=True, text=True, timeout=300)
    check(run.stdout.splitlines()[-1].endswith("trace=2"), "trace flags: " + run.stdout[-200:])


def check_kvtool(kvtool):
    with tempfile.TemporaryDirectory() as work:
        materials = []
        for n in range(2):
            path = os.path.join(work, "glint%d.mat" % n)
            open(path, "w").write(GLINT_MATERIAL)
            materials.append(path)
        check_bindings(kvtool, materials[0], work)
        run, trace = traced_read(kvtool, materials)
        check(run.returncode == 0, "mat read of two glint materials failed: " + run.stderr[-400:])
        check(run.stdout.count("slot 5 SRReflection SRReflectionGlints") == 2, "glint subroutines: " + run.stdout)
        check(opens_of(trace, "glintsPDF16f.bin") == 1 and opens_of(trace, "glintsCDF8.bin") == 1,
              "each dictionary file is opened once: PDF %d, CDF %d" %
              (opens_of(trace, "glintsPDF16f.bin"), opens_of(trace, "glintsCDF8.bin")))

        missing = os.path.join(work, "missing")
        os.mkdir(missing)
        data_copy(missing)
        run, trace = traced_read(kvtool, materials[:1], missing)
        errors = [line for line in run.stderr.splitlines() if "Error opening file" in line]
        check(len(errors) == 1 and PDF in errors[0], "without the PDF file one error names it: %s" % errors)
        check(opens_of(trace, "glintsCDF8.bin") == 0, "the CDF file was opened although the PDF file is missing")
        check(run.returncode == 0 and "SRReflectionGlints" in run.stdout,
              "the glint subroutine stays usable without the dictionary")
        # Nothing was registered, so the next glint subroutine tries again.
        run, trace = traced_read(kvtool, materials, missing)
        errors = [line for line in run.stderr.splitlines() if "Error opening file" in line]
        check(len(errors) == 2 and opens_of(trace, "glintsPDF16f.bin") == 2,
              "a second glint subroutine tries the dictionary again: %s" % errors)

        short = os.path.join(work, "short")
        os.mkdir(short)
        data_copy(short, open(os.path.join(ROOT, PDF), "rb").read()[:1000])
        run, trace = traced_read(kvtool, materials[:1], short)
        refused = [line for line in run.stderr.splitlines() if "glintsPDF16f.bin" in line and "1000" in line]
        check(len(refused) == 1, "a short PDF file is refused with its name and size: " + run.stderr[-600:])
        check(opens_of(trace, "glintsCDF8.bin") == 0, "the CDF file was opened after the PDF file was refused")


def main():
    check_regenerated()
    check_dictionaries()
    check_beckmann()
    if len(sys.argv) > 1:
        check_kvtool(sys.argv[1])
    for failure in failures:
        print("FAIL:", failure)
    print("checked, %d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
