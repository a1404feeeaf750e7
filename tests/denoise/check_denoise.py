"""kvtool denoise against the check's own fixtures and formulas (numpy, OpenImageIO).

image: a piecewise-smooth picture with albedo and normal edges, 30 % noise and a few fireflies
gains at least 6 dB PSNR with albedo and normal, 3 dB within two pixels of the albedo edges,
something without features; the lightmap filter ignores given features; runs repeat bit for
bit; a cancelled run and images of different sizes exit 1 without output; a depth guide keeps
apart two surfaces whose shading differs by about the noise, and a depth of another size is refused;
a picture whose only noise is its pixel filter's jitter comes back unchanged, the same with path
noise on top is cleaned.
mix: the blend formula with the firefly rule at several strengths, alpha from the noisy image.
widen: the half and packed 11/11/10 rules computed bit by bit here.
accumulate: eight constant frames give their mean, one frame gives itself.
backend: one shared CPU backend; the GPU kind falls back silently.

usage: check_denoise.py KVTOOL
"""
import os
import struct
import subprocess
import sys

import numpy as np
import OpenImageIO as oiio

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_denoise_")
check = run.check


def kvtool(*args):
    return subprocess.run([KVTOOL, "denoise", *args], capture_output=True, text=True)


def path(name):
    return os.path.join(run.tmp, name)


def write(name, pixels):
    """pixels: H x W x C float32, row 0 at the top; PFM written here (three channels, rows from
    the bottom), EXR through OpenImageIO."""
    if name.endswith(".pfm"):
        with open(path(name), "wb") as f:
            f.write(b"PF\n%d %d\n-1.0\n" % (pixels.shape[1], pixels.shape[0]))
            f.write(np.ascontiguousarray(pixels[::-1, :, :3], dtype="<f4").tobytes())
        return path(name)
    out = oiio.ImageOutput.create(path(name))
    spec = oiio.ImageSpec(pixels.shape[1], pixels.shape[0], pixels.shape[2], oiio.FLOAT)
    assert out.open(path(name), spec)
    out.write_image(np.ascontiguousarray(pixels, dtype=np.float32))
    out.close()
    return path(name)


def read(name):
    if name.endswith(".pfm"):
        with open(path(name), "rb") as f:
            data = f.read()
        header = data.split(b"\n", 3)
        assert header[0] == b"PF", name
        width, height = (int(v) for v in header[1].split())
        scale = float(header[2])
        pixels = np.frombuffer(header[3], dtype="<f4" if scale < 0 else ">f4").reshape(height, width, 3)
        return pixels[::-1].astype(np.float32)
    image = oiio.ImageInput.open(path(name))
    assert image, name
    pixels = image.read_image(format=oiio.FLOAT)
    image.close()
    return np.asarray(pixels, dtype=np.float32)


def file_bytes(name):
    with open(path(name), "rb") as f:
        return f.read()


# --- image ------------------------------------------------------------------------------------

SIZE = 128


def fixture():
    """Reference colour, albedo, normal, noisy colour and the albedo-edge mask."""
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float32)
    albedo = np.zeros((SIZE, SIZE, 3), np.float32)
    albedo[:] = (0.8, 0.3, 0.2)
    albedo[x >= SIZE // 2] = (0.2, 0.5, 0.8)
    disc = (x - 40) ** 2 + (y - 88) ** 2 < 22 ** 2
    albedo[disc] = (0.9, 0.9, 0.3)
    normal = np.zeros((SIZE, SIZE, 3), np.float32)
    normal[:] = (0.0, 0.0, 1.0)
    tilted = (y < 40) & (x > 20) & (x < 108)
    normal[tilted] = (0.0, 0.7071, 0.7071)
    light = np.array([0.3, 0.5, 0.81], np.float32)
    light /= np.linalg.norm(light)
    shade = np.clip(normal @ light, 0, None) * (0.6 + 0.4 * x / SIZE)
    reference = albedo * shade[..., None]
    rng = np.random.default_rng(7)
    noisy = reference * (1.0 + 0.3 * rng.standard_normal(reference.shape).astype(np.float32))
    noisy = np.clip(noisy, 0.0, None)
    for _ in range(12):
        fy, fx = rng.integers(2, SIZE - 2, 2)
        noisy[fy, fx] = (20.0, 20.0, 20.0)
    edge = np.zeros((SIZE, SIZE), bool)
    diff = np.zeros((SIZE, SIZE), bool)
    diff[:, 1:] |= np.any(albedo[:, 1:] != albedo[:, :-1], axis=2)
    diff[1:, :] |= np.any(albedo[1:, :] != albedo[:-1, :], axis=2)
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            edge |= np.roll(np.roll(diff, dy, 0), dx, 1)
    return reference, albedo, normal, noisy.astype(np.float32), edge


def psnr(image, reference, mask=None):
    err = (np.clip(image, 0, 1) - np.clip(reference, 0, 1)) ** 2
    mse = err[mask].mean() if mask is not None else err.mean()
    return 10 * np.log10(1.0 / max(mse, 1e-12))


reference, albedo, normal, noisy, edge = fixture()
write("color.pfm", noisy)
write("albedo.pfm", albedo)
write("normal.pfm", normal)
write("small.pfm", noisy[:64, :32])

# Gains are measured away from the fireflies, so that removing them alone cannot pass.
calm = ~np.any(noisy > 10.0, axis=2)
before, before_edge = psnr(noisy, reference, calm), psnr(noisy, reference, calm & edge)
cases = {
    "features": ["--albedo", path("albedo.pfm"), "--normal", path("normal.pfm")],
    "clean": ["--albedo", path("albedo.pfm"), "--normal", path("normal.pfm"), "--clean-features"],
    "plain": [],
    "lightmap": ["--lightmap"],
    "lightmapFeatures": ["--lightmap", "--albedo", path("albedo.pfm"), "--normal", path("normal.pfm")],
}
for name, extra in cases.items():
    result = kvtool("image", path("color.pfm"), "-o", path(name + ".pfm"), *extra)
    filt = "RTLightmap" if name.startswith("lightmap") else "RT"
    check(result.returncode == 0 and result.stdout.strip().splitlines()[-1:] == ["denoised=128x128 filter=%s done=1" % filt],
          "image %s: %r %r" % (name, result.stdout, result.stderr))
if all(os.path.exists(path(n + ".pfm")) for n in cases):
    for name in ("features", "clean"):
        out = read(name + ".pfm")
        gain, gain_edge = psnr(out, reference, calm) - before, psnr(out, reference, calm & edge) - before_edge
        print("%s: gain %.2f dB, near albedo edges %.2f dB" % (name, gain, gain_edge))
        check(gain >= 6.0, "image %s: PSNR gain %.2f dB < 6" % (name, gain))
        check(gain_edge >= 3.0, "image %s: PSNR gain near albedo edges %.2f dB < 3" % (name, gain_edge))
    check(np.all(read("features.pfm")[~calm] < 2.0), "a firefly survived")
    plain_gain = psnr(read("plain.pfm"), reference, calm) - before
    print("plain: gain %.2f dB" % plain_gain)
    check(plain_gain > 0.0, "image without features: no gain (%.2f dB)" % plain_gain)
    check(file_bytes("lightmap.pfm") == file_bytes("lightmapFeatures.pfm"), "lightmap output depends on features")
    again = kvtool("image", path("color.pfm"), "-o", path("again.pfm"), *cases["features"])
    check(again.returncode == 0 and file_bytes("again.pfm") == file_bytes("features.pfm"), "two runs differ")

    # A strength mixes the noisy image back in by the mix rule.
    mixed = kvtool("image", path("color.pfm"), "-o", path("half.pfm"), "--strength", "0.5", *cases["features"])
    check(mixed.returncode == 0, "image --strength 0.5: %r" % mixed.stderr)
    if mixed.returncode == 0:
        d, n = read("features.pfm"), noisy

        def lum3(c):
            return np.clip(0.299 * c[..., 0] + 0.587 * c[..., 1] + 0.114 * c[..., 2], 0, 1)

        e = np.where(lum3(n) > lum3(d) + 0.1, 1.0, 0.5)[..., None].astype(np.float32)
        want = (np.float32(1) - e) * n + e * d
        check(np.abs(read("half.pfm") - want).max() <= 1e-6 * max(1.0, np.abs(want).max()), "image --strength 0.5 mix")

# Shading edges the features do not show (a hard shadow and a bright band on one albedo and one
# normal, over a gradient), as a path tracer gives them converged and with a little noise: the
# converged picture comes back nearly unchanged and the noisy one closer to it, its edges too.
y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float32)
shaded = (0.3 + 0.5 * x / SIZE) * np.where(x + 0.5 * y < 70, 1.0, 0.25) + np.where(np.abs(y - 96) < 3, 0.6, 0.0)
shaded = np.repeat(shaded[..., None], 3, 2).astype(np.float32)
flat_albedo = write("flat_albedo.pfm", np.full((SIZE, SIZE, 3), 0.8, np.float32))
flat_normal = write("flat_normal.pfm", np.repeat(np.array([[[0.0, 0.0, 1.0]]], np.float32), SIZE, 0).repeat(SIZE, 1))
noisy_shade = np.clip(shaded * (1.0 + 0.05 * np.random.default_rng(11).standard_normal(shaded.shape)), 0, None)
shade_edges = np.zeros((SIZE, SIZE), bool)
shade_edges[:, 1:] |= shaded[:, 1:, 0] != shaded[:, :-1, 0]
shade_edges[1:, :] |= shaded[1:, :, 0] != shaded[:-1, :, 0]
shade_edges |= np.roll(shade_edges, 1, 0) | np.roll(shade_edges, -1, 0) | np.roll(shade_edges, 1, 1) | np.roll(shade_edges, -1, 1)
for name, picture in (("converged", shaded), ("noisy", noisy_shade.astype(np.float32))):
    write(name + ".pfm", picture)
    result = kvtool("image", path(name + ".pfm"), "-o", path(name + "_out.pfm"), "--albedo", flat_albedo, "--normal",
                    flat_normal)
    check(result.returncode == 0, "image %s: %r" % (name, result.stderr))
    if result.returncode:
        continue
    out = read(name + "_out.pfm")
    error = np.abs(out - shaded) / shaded
    if name == "converged":
        check(error.mean() < 0.002 and error.max() < 0.02, "a converged picture changes: mean %.4f, largest %.4f"
              % (error.mean(), error.max()))
    else:
        before_error = np.abs(picture - shaded) / shaded
        for where, mask in (("everywhere", np.ones_like(shade_edges)), ("at the shading edges", shade_edges)):
            check(error[mask].mean() < before_error[mask].mean(), "noisy picture %s: error %.4f, before %.4f"
                  % (where, error[mask].mean(), before_error[mask].mean()))

# Two surfaces of one albedo and normal at different depths whose shading differs by about the
# noise: only the depth keeps them apart, so the border's error is smaller with it than without;
# a depth image of another size is refused.
near = np.where(x < SIZE / 2, 0.5, 0.58).astype(np.float32)
near3 = np.repeat(near[..., None], 3, 2)
write("steps.pfm", np.clip(near3 * (1.0 + 0.1 * np.random.default_rng(5).standard_normal(near3.shape)), 0, None)
      .astype(np.float32))
write("steps_depth.pfm", np.repeat(np.where(x < SIZE / 2, 1.0, 3.0)[..., None], 3, 2).astype(np.float32))
border = np.abs(x + 0.5 - SIZE / 2) < 3
border_error = {}
for name, extra in (("without", []), ("with", ["--depth", path("steps_depth.pfm")])):
    result = kvtool("image", path("steps.pfm"), "-o", path("steps_%s.pfm" % name), "--albedo", flat_albedo, "--normal",
                    flat_normal, *extra)
    check(result.returncode == 0, "image steps %s depth: %r" % (name, result.stderr))
    if result.returncode == 0:
        border_error[name] = (np.abs(read("steps_%s.pfm" % name)[..., 0] - near)[border] / near[border]).mean()
if len(border_error) == 2:
    check(border_error["with"] < 0.8 * border_error["without"], "the depth guide keeps a border: error %.4f with, "
          "%.4f without" % (border_error["with"], border_error["without"]))
bad_depth = kvtool("image", path("steps.pfm"), "-o", path("bad_depth.pfm"), "--depth", path("small.pfm"))
check(bad_depth.returncode == 1 and "CPUDenoiseJob: image sizes differ (128x128, 32x64)" in bad_depth.stderr
      and not os.path.exists(path("bad_depth.pfm")), "depth size: %r %r" % (bad_depth.stdout, bad_depth.stderr))

# A sphere lit by a sun without bounces, each pixel the mean of 16 samples at jittered points of
# it: its only noise is the jitter's, on the shading's gradient, the terminator and the
# silhouette. The filter leaves it as it is (blurring there only adds error); the same picture
# with path noise on top is still cleaned.
def sphere_shade(px, py):
    u, v = (px - SIZE / 2) / 50.0, (py - SIZE / 2) / 50.0
    inside = u * u + v * v < 1.0
    nz = np.sqrt(np.clip(1.0 - u * u - v * v, 0.0, None))
    return np.where(inside, np.clip(0.6 * u - 0.5 * v + 0.62 * nz, 0.0, None) + 0.02, 0.0)


jitter_rng = np.random.default_rng(3)
jittered = np.mean([sphere_shade(x + jitter_rng.random((SIZE, SIZE)), y + jitter_rng.random((SIZE, SIZE)))
                    for _ in range(16)], axis=0).astype(np.float32)
sphere_truth = np.mean([sphere_shade(x + (i + 0.5) / 16, y + (j + 0.5) / 16) for i in range(16) for j in range(16)],
                       axis=0)
sphere_depth = write("sphere_depth.pfm", np.full((SIZE, SIZE, 3), 4.0, np.float32))
path_noisy = np.clip(jittered * (1.0 + 0.1 * np.random.default_rng(9).standard_normal(jittered.shape)), 0, None)
path_noisy = path_noisy.astype(np.float32)
for name, picture in (("jittered", jittered), ("path_noisy", path_noisy)):
    write(name + ".pfm", np.repeat(picture[..., None], 3, 2).astype(np.float32))
    result = kvtool("image", path(name + ".pfm"), "-o", path(name + "_out.pfm"), "--albedo", flat_albedo, "--normal",
                    flat_normal, "--depth", sphere_depth)
    check(result.returncode == 0, "image %s: %r" % (name, result.stderr))
    if result.returncode:
        continue
    out = read(name + "_out.pfm")[..., 0]
    error, before_error = np.abs(out - sphere_truth).mean(), np.abs(picture - sphere_truth).mean()
    if name == "jittered":
        check(np.abs(out - picture).max() < 1e-4 and error <= before_error * (1.0 + 1e-4),
              "a picture with jitter noise alone changes: by up to %.6f, error %.6f, before %.6f"
              % (np.abs(out - picture).max(), error, before_error))
    else:
        check(error < 0.8 * before_error, "path noise over jitter noise: error %.5f, before %.5f" % (error, before_error))

# The same sphere with path noise before a clean background that spans its brightness (a
# converged sky seen directly, a backdrop): the sphere is cleaned as it is before a black one,
# and the background stays as it is. The background's noiseless pixels set the noise level of
# the sphere's brightness and made the whole picture count as jitter noise: the sphere kept
# 95 % of its error.
inside_sphere = sphere_shade(x + 0.5, y + 0.5) > 0.0
inside_sphere &= sphere_shade(x, y) > 0.0
inside_sphere &= sphere_shade(x + 1.0, y + 1.0) > 0.0
backdrop = (0.05 + 0.9 * y / SIZE).astype(np.float32)
in_front_truth = np.where(inside_sphere, sphere_truth, backdrop).astype(np.float32)
in_front = np.where(inside_sphere, path_noisy, backdrop).astype(np.float32)
write("in_front.pfm", np.repeat(in_front[..., None], 3, 2))
result = kvtool("image", path("in_front.pfm"), "-o", path("in_front_out.pfm"))
check(result.returncode == 0, "image in_front: %r" % result.stderr)
if result.returncode == 0:
    out = read("in_front_out.pfm")[..., 0]
    error = np.abs(out - in_front_truth)[inside_sphere].mean()
    before_error = np.abs(in_front - in_front_truth)[inside_sphere].mean()
    check(error < 0.8 * before_error, "a noisy sphere before a clean background: error %.5f, before %.5f"
          % (error, before_error))
    check(np.abs(out - in_front)[~inside_sphere].max() < 1e-3, "the clean background changes: by up to %.5f"
          % np.abs(out - in_front)[~inside_sphere].max())

cancel = kvtool("image", path("color.pfm"), "-o", path("cancelled.pfm"), "--cancel")
check(cancel.returncode == 1 and "done=0" in cancel.stdout and "CPUDenoiseJob:" not in cancel.stderr
      and not os.path.exists(path("cancelled.pfm")), "cancel: %r %r" % (cancel.stdout, cancel.stderr))
sizes = kvtool("image", path("color.pfm"), "-o", path("sizes.pfm"), "--albedo", path("small.pfm"))
check(sizes.returncode == 1 and "CPUDenoiseJob: image sizes differ (128x128, 32x64)" in sizes.stderr
      and not os.path.exists(path("sizes.pfm")), "sizes: %r %r" % (sizes.stdout, sizes.stderr))
missing = kvtool("image", path("nothing.pfm"), "-o", path("x.pfm"))
check(missing.returncode == 1 and missing.stderr, "a missing input: %r" % missing.stderr)

# --- mix --------------------------------------------------------------------------------------

rng = np.random.default_rng(3)
den = rng.uniform(0, 1, (9, 7, 4)).astype(np.float32)
noi = rng.uniform(0, 1.5, (9, 7, 4)).astype(np.float32)
noi[0, 0, :3] = den[0, 0, :3] + 0.5  # a firefly
noi[1, 1, :3] = den[1, 1, :3] + 0.05  # not one
# Fireflies over bright pixels: the luminance is not capped at 1, or neither would count.
den[2, 2, :3], noi[2, 2, :3] = 0.95, 40.0
den[3, 4, :3], noi[3, 4, :3] = 3.0, 60.0
den[5, 1, :3], noi[5, 1, :3] = 3.0, 3.05  # not one
write("den.exr", den)
write("noi.exr", noi)


def lum(c):
    return np.maximum(0.299 * c[..., 0] + 0.587 * c[..., 1] + 0.114 * c[..., 2], 0).astype(np.float32)


for strength in (-1.0, 0.0, 0.3, 1.0):
    result = kvtool("mix", path("den.exr"), path("noi.exr"), repr(strength), "-o", path("mixed.exr"))
    check(result.returncode == 0 and result.stdout.strip() == "mixed=7x9", "mix %g: %r %r" % (strength, result.stdout, result.stderr))
    if result.returncode:
        continue
    out = read("mixed.exr")
    if strength == -1.0:
        expect = den[..., :3]
    else:
        s = np.float32(strength)
        e = np.where(lum(noi) > lum(den) + np.float32(0.1), np.float32(1.0), s)[..., None]
        expect = (np.float32(1) - e) * noi[..., :3] + e * den[..., :3]
    check(np.array_equal(out[..., :3], expect.astype(np.float32)), "mix %g: RGB differs by %g" % (strength, np.abs(out[..., :3] - expect).max()))
    check(np.array_equal(out[..., 3], noi[..., 3]), "mix %g: alpha is not the noisy image's" % strength)
    for y, x in ((0, 0), (2, 2), (3, 4)):
        check(np.array_equal(out[y, x, :3], den[y, x, :3]), "mix %g: the firefly at %d,%d kept noise" % (strength, x, y))
# A noisy pixel that is not finite (NaN, +Inf, -Inf) takes the denoised colour at every strength:
# no share of it may reach the picture, where 0 x Inf is a NaN too.
bad_noise = noi.copy()
bad_noise[2, 3, 0], bad_noise[4, 5, :3], bad_noise[6, 2, 1] = np.nan, np.inf, -np.inf
write("badnoise.exr", bad_noise)
for strength in (0.0, 0.7, 1.0):
    result = kvtool("mix", path("den.exr"), path("badnoise.exr"), repr(strength), "-o", path("mixed.exr"))
    out = read("mixed.exr") if result.returncode == 0 else None
    check(out is not None and np.isfinite(out).all() and
          all(np.array_equal(out[y, x, :3], den[y, x, :3]) for y, x in ((2, 3), (4, 5), (6, 2))),
          "mix %g over NaN and Inf pixels: %r" % (strength, None if out is None else out[[2, 4, 6], [3, 5, 2], :3]))
bad = kvtool("mix", path("den.exr"), path("color.pfm"), "0.5", "-o", path("bad.exr"))
check(bad.returncode == 1 and "sizes differ" in bad.stderr, "mix of different sizes: %r" % bad.stderr)

# --- widen ------------------------------------------------------------------------------------


def float_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def widen_small(value, mantissa_bits):
    mantissa = value & ((1 << mantissa_bits) - 1)
    exponent = (value >> mantissa_bits) & 31
    return ((exponent + 112 if exponent else 0) << 23) | (mantissa << (23 - mantissa_bits))


def widen_half(h):
    return float_bits(((h & 0x8000) << 16) | widen_small(h & 0x7FFF, 10))


halves = [0x3C00, 0x7BFF, 0xC000, 0x0000]
packed = [0x7BC003C0, 0xFFFFFFFF, 0x00000000, 0x12345678, 0x3E0F83E0]
result = kvtool("widen", "rgba16f", "".join("%04X" % h for h in halves), "0x0001800283FF7C00")
lines = result.stdout.split()
check(result.returncode == 0 and len(lines) == 10, "widen rgba16f: %r %r" % (result.stdout, result.stderr))
if len(lines) == 10:
    for row, texel in enumerate([halves, [0x0001, 0x8002, 0x83FF, 0x7C00]]):
        got = [float(v) for v in lines[row * 5 + 1:row * 5 + 5]]
        want = [widen_half(h) for h in texel]
        check(struct.pack("<4f", *got) == struct.pack("<4f", *want), "widen rgba16f %s: %r != %r" % (texel, got, want))
result = kvtool("widen", "r11g11b10", *["%08X" % p for p in packed])
lines = result.stdout.strip().splitlines()
check(result.returncode == 0 and len(lines) == len(packed), "widen r11g11b10: %r %r" % (result.stdout, result.stderr))
for word, line in zip(packed, lines):
    want = [float_bits(widen_small(word & 0x7FF, 6)), float_bits(widen_small((word >> 11) & 0x7FF, 6)),
            float_bits(widen_small(word >> 22, 5)), 0.0]
    got = [float(v) for v in line.split()[1:]]
    check(struct.pack("<4f", *got) == struct.pack("<4f", *want), "widen r11g11b10 %08X: %r != %r" % (word, got, want))
check(kvtool("widen", "rgba8", "00").returncode == 1, "widen of an unknown format succeeded")
check(kvtool("widen", "rgba16f", "3C00").returncode == 1, "widen of a short texel succeeded")

# --- accumulate -------------------------------------------------------------------------------

# Values a half float holds exactly: the frame backing's main colour is half float.
values = [0.25, 1.5, 3.0, 0.125, 2.0, 0.75, 5.0, 0.5]
frames = []
for i, v in enumerate(values):
    frame = np.full((12, 10, 4), v, np.float32)
    frame[..., 3] = 1.0
    frames.append(write("frame%d.exr" % i, frame))
result = kvtool("accumulate", *frames, "-o", path("mean.exr"))
check(result.returncode == 0 and result.stdout.strip() == "frames=8", "accumulate: %r %r" % (result.stdout, result.stderr))
if result.returncode == 0:
    mean = read("mean.exr")
    want = np.float32(np.mean(values))
    check(np.all(np.abs(mean[..., :3] - want) <= 1e-6 * want), "accumulate: mean off by %g" % np.abs(mean[..., :3] - want).max())
ramp = np.zeros((12, 10, 4), np.float32)
ramp[..., 0] = np.arange(10)[None, :] * 0.25
ramp[..., 1] = np.arange(12)[:, None] * 0.5
ramp[..., 2] = 1.0
ramp[..., 3] = 1.0
write("ramp.exr", ramp)
result = kvtool("accumulate", path("ramp.exr"), "-o", path("one.exr"), "--features")
check(result.returncode == 0 and result.stdout.strip() == "frames=1", "accumulate one: %r %r" % (result.stdout, result.stderr))
if result.returncode == 0:
    check(np.array_equal(read("one.exr")[..., :3], ramp[..., :3]), "accumulate of one frame is not the frame")

# --- backend ----------------------------------------------------------------------------------

result = kvtool("backend", "--kind", "0", "--kind", "0")
check(result.stdout.splitlines() == ["requested=0 kind=0 same=0", "requested=0 kind=0 same=1", "gpuDenoise=0"],
      "backend 0 0: %r" % result.stdout)
result = kvtool("backend", "--kind", "1")
check(result.returncode == 0 and result.stdout.splitlines() == ["requested=1 kind=0 same=0", "gpuDenoise=0"]
      and "optix" not in result.stderr.lower(), "backend 1: %r %r" % (result.stdout, result.stderr))
check(kvtool("backend", "--kind", "2").returncode == 1, "backend --kind 2 accepted")

print("scratch folder:", run.tmp)
sys.exit(1 if run.failures else 0)
