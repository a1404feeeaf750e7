"""The input-map processor's blur prepass on the software Vulkan driver against a numpy reference
of the same kernel: 15 Gaussian taps along x with offsets r x i / 7 (UV units) and weights
exp(-i^2 / 2 sigma^2) normalised, applied as a separable product along x and y, each tap a
bilinear read with edges clamped; normal inputs renormalised. A sharpen (no prepass) binds the
input untouched, and a picture that is not 8-bit grey or RGBA is refused."""
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_prepass_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)


def kv(*args, expect=0):
    done = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=300, env=ENV)
    check(done.returncode == expect, f"{' '.join(args)}: exit {done.returncode}, want {expect}: {done.stderr[-600:]}")
    return done


def kernel(sharpen, width, height):
    r = abs(sharpen) / 256.0
    s = min(width, height)
    sigma = math.sqrt(((s * r - 1) * 0.5) ** 2 * (-0.5 / math.log(0.1)))
    w = np.array([math.exp(-i * i / (2 * sigma * sigma)) for i in range(-7, 8)])
    return r, w / w.sum()


def resample(image, shift, axis):
    """The image read at texel + shift along the axis, bilinear, edge texels clamped."""
    n = image.shape[axis]
    at = np.arange(n) + shift
    base = np.floor(at)
    f = at - base
    i0 = np.clip(base.astype(int), 0, n - 1)
    i1 = np.clip(base.astype(int) + 1, 0, n - 1)
    shape = [1] * image.ndim
    shape[axis] = n
    f = f.reshape(shape)
    return np.take(image, i0, axis=axis) * (1 - f) + np.take(image, i1, axis=axis) * f


def reference(image, sharpen, normal=False):
    height, width = image.shape[:2]
    r, w = kernel(sharpen, width, height)
    rows = sum(wi * resample(image, r * i * width / 7, 1) for i, wi in zip(range(-7, 8), w))
    out = sum(wj * resample(rows, r * j * height / 7, 0) for j, wj in zip(range(-7, 8), w))
    if normal:
        n = out[..., :3] * 2 - 1
        n /= np.maximum(np.linalg.norm(n, axis=-1, keepdims=True), 1e-6)
        out[..., :3] = n * 0.5 + 0.5
    return out


def prepass(name, picture, *fields):
    src, dst = os.path.join(run.tmp, name + ".png"), os.path.join(run.tmp, name + "_out.png")
    picture.save(src)
    out = kv("layers", "processor", *fields, "--prepass", src, dst, "--validate").stdout.splitlines()
    return out[-1], np.asarray(Image.open(dst)).astype(np.float64) / 255.0


rng = np.random.default_rng(7)

# An occlusion map (8-bit grey) with hard edges and noise, not symmetric, so that a flipped or
# shifted read shows; 1024 x 768 makes the smaller side set sigma and the sides' offsets differ.
ao = (rng.random((768, 1024)) * 255).astype(np.uint8)
ao[:, 600:] = 255
ao[100:300, 40:500] = 20
line, got = prepass("ao", Image.fromarray(ao, "L"), "type=0", "sharpen=-1")
check(line == "prepass ran=1 size=1024x768 format=R8", f"grey prepass: {line}")
want = reference(ao.astype(np.float64) / 255.0, -1.0)
error = np.abs(got - want).max() if got.shape == want.shape else 1.0
check(error <= 1.5 / 255, f"grey blur differs from the reference by {error * 255:.2f}/255")
check(np.abs(got - ao / 255.0).max() > 0.1, "the blur changes the edges")

# A normal map (8-bit RGBA) on the Normal slot: blurred as vectors and renormalised; a weaker
# blur (sharpen -0.6) on a 512 x 512 map.
n = rng.normal(size=(512, 512, 3)) * 0.4 + np.array([0.0, 0.0, 1.0])
n /= np.linalg.norm(n, axis=-1, keepdims=True)
rgba = np.concatenate([np.round((n * 0.5 + 0.5) * 255), np.full((512, 512, 1), 255.0)], axis=-1).astype(np.uint8)
line, got = prepass("normal", Image.fromarray(rgba, "RGBA"), "type=2", "sharpen=-0.6")
check(line.startswith("prepass ran=1 size=512x512"), f"normal prepass: {line}")
want = reference(rgba.astype(np.float64) / 255.0, -0.6, normal=True)[..., :3]
got = got[..., :3]  # an opaque picture is written without alpha
error = np.abs(got - want).max() if got.shape == want.shape else 1.0
check(error <= 2.0 / 255, f"normal blur differs from the reference by {error * 255:.2f}/255")

# A sharpen takes no prepass: the input itself is bound.
line, got = prepass("sharp", Image.fromarray(ao, "L"), "type=0", "sharpen=0.5")
check(line == "prepass ran=0 size=1024x768 format=R8", f"sharpen: {line}")
check(np.array_equal(np.round(got * 255).astype(np.uint8), ao), "a sharpen binds the input untouched")

# Refusals: a 16-bit picture and a missing file, each with a message and exit 1.
wide = os.path.join(run.tmp, "wide.png")
Image.fromarray(np.zeros((8, 8), np.uint16) + 300, "I;16").save(wide)
done = kv("layers", "processor", "sharpen=-1", "--prepass", wide, os.path.join(run.tmp, "x.png"), expect=1)
check("pictures are not taken" in done.stderr, f"16-bit refusal: {done.stderr}")
done = kv("layers", "processor", "sharpen=-1", "--prepass", os.path.join(run.tmp, "none.png"),
          os.path.join(run.tmp, "x.png"), expect=1)
check("cannot read" in done.stderr, f"missing file: {done.stderr}")

if run.failures:
    print(f"{len(run.failures)} failures; scratch files in {run.tmp}")
    sys.exit(1)
print("processor prepass checks passed")
