"""kvtool fx on the colour table adjustments: the levels and curves tables read back from the
software Vulkan driver against the check's own formulas, the gamma knob, the histogram pass on a
small fixture, stored round trips with equal hashes, and hostile stored values."""
import atexit
import shutil
import os, struct, subprocess, sys, tempfile

KV = sys.argv[1]
OUT = tempfile.mkdtemp()
atexit.register(shutil.rmtree, OUT, ignore_errors=True)


def run(*args):
    p = subprocess.run([KV, *args], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout


def table(*args):
    path = os.path.join(OUT, "t.bin")
    rc, out = run("fx", "lut", *args, "-o", path)
    assert rc == 0 and "lut c=0 entries=256" in out, out
    return struct.unpack("<1024f", open(path, "rb").read())


def level(b, g, w, ob, ow, v):
    lo = min(b, w)
    span = max(max(b, w) - lo, 0.001)
    t = min(max((v - lo) / span, 0.0), 1.0)
    e = t ** (1.0 / max(g, 0.01))
    return (1 - e) * ob + e * ow


def read_pfm(path):
    import numpy as np
    with open(path, "rb") as f:
        f.readline()
        w, h = map(int, f.readline().split())
        scale = float(f.readline())
        return np.frombuffer(f.read(), dtype="<f4" if scale < 0 else ">f4").reshape(h, w, 3)


def close(a, b, tol, what):
    worst = max(abs(x - y) for x, y in zip(a, b))
    assert worst <= tol, f"{what}: off by {worst}"


# Levels: master, a red record, an opacity record; black above white maps through the span.
lv = table("LEVL", "--level", "0,0=0.2,2,0.8,0.1,0.9", "--level", "0,1=0.9,1,0.1,0,1",
           "--level", "0,4=0,0.5,1,0.2,1", "--channel", "0")
want = []
for i in range(256):
    x = i / 255
    m = level(0.2, 2, 0.8, 0.1, 0.9, x)
    want += [level(0.9, 1, 0.1, 0, 1, m), m, m, level(0, 0.5, 1, 0.2, 1, x)]
close(lv, want, 1e-6, "levels table")

rc, out = run("fx", "levels", "knob", "0,0.25,0.5,0.75,1")
gammas = [float(line.split("gamma=")[1]) for line in out.split("\n") if line.startswith("knob")]
close(gammas, [10, 5.5, 1, 0.505, 0.01], 1e-6, "knob")
rc, out = run("fx", "levels", "gamma", "20")
assert "gammaT=0\n" in out, out

# A new effect's tables are the identity; a red curve leaves the other components alone.
for tag in ("CURV", "LEVL"):
    close(table(tag, "--channel", "0"), [i / 255 for i in range(256) for _ in range(4)], 1e-7, tag + " identity")
red = table("CURV", "--curve", "0,1=0:0.2,1:0.6", "--channel", "0")
close([red[i * 4 + 1] for i in range(256)], [i / 255 for i in range(256)], 1e-7, "green untouched")
close([red[i * 4] for i in range(256)], [0.2 + 0.4 * i / 255 for i in range(256)], 1e-6, "red line")

# Stored round trip keeps the hash.
blk = os.path.join(OUT, "c.blk")
rc, first = run("fx", "effect", "CURV", "--curve", "3,0=0:0,0.3:0.1,0.7:0.9,1:1", "--write", blk, "--hash", "3")
assert rc == 0, first
rc, second = run("fx", "effect", "CURV", "--read", blk, "--hash", "3")
assert rc == 0 and first.split("\n")[0] == second.split("\n")[0], (first, second)

# The histogram pass against numpy on a 256 x 256 RGBA fixture and on one pixel.
try:
    import numpy as np
    from PIL import Image
except ImportError:
    np = None
if np is not None:
    rng = np.random.default_rng(7)
    pixels = rng.integers(0, 256, size=(256, 256, 4), dtype=np.uint8)
    pixels[:16, :, 3] = 255
    for name, data in (("fixture", pixels), ("one", pixels[:1, :1])):
        path = os.path.join(OUT, name + ".png")
        Image.fromarray(data, "RGBA").save(path)
        rc, out = run("fx", "histogram", path)
        assert rc == 0 and "histogram ok=1" in out, out
        lines = dict(line.split("=", 1) for line in out.strip().split("\n") if "=" in line and " " not in line.split("=")[0] or line.startswith("bins"))
        assert int(lines["count"]) == data.shape[0] * data.shape[1], lines["count"]
        for k, key in enumerate("RGBA"):
            bins = [int(v) for v in lines["bins " + key].split(",")]
            want = np.bincount(data[..., k].ravel(), minlength=256)
            assert bins == list(want), f"{name} {key} bins differ"
        means = [float(v) for v in lines["mean"].split(",")]
        want = [float((np.bincount(data[..., k].ravel(), minlength=256) * np.arange(256) / 255).sum()) / data[..., 0].size
                for k in range(4)]
        close(means, want, 1e-5, name + " means")

    # A 5-point S-curve on the master that overshoots 0..1 between its points, after a red line:
    # scipy's natural cubic spline clamped to 0..1, the master applied to the red curve's result.
    from scipy.interpolate import CubicSpline
    s_curve = CubicSpline([0, 0.15, 0.5, 0.85, 1], [0.02, 0, 0.5, 1, 0.98], bc_type="natural")
    xs = np.arange(256) / 255
    assert s_curve(xs).min() < 0 and s_curve(xs).max() > 1  # the clamp matters
    got = np.array(table("CURV", "--curve", "0,0=0:0.02,0.15:0,0.5:0.5,0.85:1,1:0.98", "--curve", "0,1=0:0.1,1:0.9",
                         "--channel", "0")).reshape(256, 4)
    close(got[:, 1], np.clip(s_curve(xs), 0, 1), 1e-5, "S-curve against scipy")
    close(got[:, 0], np.clip(s_curve(0.1 + 0.8 * xs), 0, 1), 1e-5, "red curve then the S-curve")
    close(got[:, 3], xs, 1e-7, "opacity untouched by the master")

    # Levels rendered over an 8-bit ramp: the formula within 1/255 and ImageMagick's -level.
    ramp = np.tile(np.arange(256, dtype=np.uint8)[None, :, None], (4, 1, 3))
    rpath = os.path.join(OUT, "ramp.png")
    Image.fromarray(ramp, "RGB").save(rpath)
    rdir = os.path.join(OUT, "r")
    rc, out = run("fx", "single", "LEVL", "--size", "256x4", "--level", "2,0=0.2,2,0.8,0,1", "--below", rpath,
                  "--histogram", "-o", rdir)
    assert rc == 0 and "c=2 count=65536" in out, out[:200]
    # Without Live Histogram the drawer shows what lies below the edited effect: the ramp (a 256 x
    # 256 copy of it, each code 256 times), not the channel's default white.
    bins = next(line for line in out.splitlines() if line.startswith("c=2 bins R="))
    assert [int(v) for v in bins.split("=", 2)[2].split(",")] == [256] * 256, bins[:120]
    got = read_pfm(os.path.join(rdir, "2.pfm"))[0, :, 0]
    x = np.arange(256) / 255
    close(got, np.clip((x - 0.2) / 0.6, 0, 1) ** 0.5, 1 / 255, "levels render")
    magick = os.path.join(OUT, "magick.png")
    if subprocess.run(["convert", rpath, "-level", "20%,80%,2.0", magick], capture_output=True).returncode == 0:
        ref = np.asarray(Image.open(magick).convert("RGB"))[0, :, 0] / 255
        close(got, ref, 2 / 255, "levels against ImageMagick")

    # The same levels on a 16-bit channel (Roughness stored as 16-bit linear grayscale) over a
    # 16-bit ramp: the formula within 1/255, ImageMagick's -level of the same ramp within 2/255,
    # and far closer than an 8-bit buffer could hold, so the storage format took effect.
    ramp16 = np.tile((np.arange(256, dtype=np.uint16) * 257)[None, :], (4, 1))
    r16 = os.path.join(OUT, "ramp16.png")
    Image.fromarray(ramp16).save(r16)
    got = {}
    for fmt in ("7", None):
        d = os.path.join(OUT, "r16" if fmt else "r8")
        extra = ["--format", "5=" + fmt] if fmt else []
        rc, out = run("fx", "single", "LEVL", "--size", "256x4", "--channel", "5", *extra,
                      "--level", "5,0=0.2,2,0.8,0,1", "--below", r16, "-o", d)
        assert rc == 0 and "channel c=5 buffer=256x4" in out, out
        got[fmt] = read_pfm(os.path.join(d, "5.pfm"))[0, :, 0]
    want16 = np.clip((x - 0.2) / 0.6, 0, 1) ** 0.5
    close(got["7"], want16, 1 / 255, "16-bit levels render")
    assert np.abs(got["7"] - want16).max() < 1e-4 < np.abs(got[None] - want16).max(), "16-bit storage not used"
    m16 = os.path.join(OUT, "magick16.png")
    if subprocess.run(["convert", r16, "-level", "20%,80%,2.0", m16], capture_output=True).returncode == 0:
        ref = np.asarray(Image.open(m16)).astype(np.float64)
        close(got["7"], (ref if ref.ndim == 2 else ref[..., 0])[0] / 65535, 2 / 255, "16-bit levels against ImageMagick")

    # The opacity table changes the opacity by the layer's weight, as the colour: content of
    # opacity 0.5 under levels whose opacity record maps everything to 0, and a curves opacity
    # curve that does the same, at layer opacity 1, 0.5 and 0.01 (Albedo; Roughness keeps its
    # opacity in the second component of its two-component buffer).
    halfpath = os.path.join(OUT, "half.png")
    Image.fromarray(np.dstack([np.full((4, 4), v, np.uint8) for v in (200, 100, 50, 128)]), "RGBA").save(halfpath)
    for tag, edit in (("LEVL", ["--level", "{c},4=0,1,1,0,0"]), ("CURV", ["--curve", "{c},4=0:0,1:0"])):
        for c in (2, 5):
            for opacity in (1, 0.5, 0.01):
                d = os.path.join(OUT, f"op{tag}{c}{opacity}")
                rc, out = run("fx", "single", tag, "--size", "4", "--channel", str(c), "--below", halfpath,
                              "--opacity", str(opacity), *[e.format(c=c) for e in edit], "-o", d)
                assert rc == 0, out
                got = read_pfm(os.path.join(d, f"{c}.a.pfm" if c == 2 else f"{c}.pfm"))[..., 0 if c == 2 else 1]
                close(got.ravel(), [128 / 255 * (1 - opacity)] * got.size, 1.5 / 255,
                      f"{tag} opacity table at {opacity} (channel {c})")

# Every adjustment on every storage format: eight colour channels, one per storage code, over
# one 16-bit ramp (cubed, between codes and falling), read back as the layer buffers hold them
# (the sRGB encoding of a map stored sRGB, the stored values of a map stored linear) against the
# content of the same buffers under a default hue/saturation layer. The sRGB formats adjust
# the encoding alike whatever their depth or component count (an invert of 0.5 is 0.5 in each),
# the linear ones their stored values. On a map stored deeper than 8 bits levels follow their
# formula between table entries too (gamma 10 near black, an input range that starts between
# two entries); an 8-bit map reads the table (the 16-bit layer buffers of "RGB 8-bit (sRGB)"
# interpolate its entries), as it always has.
if np is not None:
    import zlib

    def png16(path, rgb):
        h, w, _ = rgb.shape
        raw = b"".join(b"\0" + rgb[y].astype(">u2").tobytes() for y in range(h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    k = np.arange(256) / 255
    ramp = np.stack([k ** 3, np.clip(k + 0.4 / 255, 0, 1), 1 - k ** 2], -1)
    below = os.path.join(OUT, "below16.png")
    png16(below, np.tile(np.round(ramp * 65535).astype(np.uint16)[None], (4, 1, 1)))
    CODES = {2: 0, 3: 1, 11: 2, 13: 3, 14: 4, 17: 5, 18: 6, 20: 7}  # channel: storage code
    layout = [a for c, code in CODES.items() for a in ("--channel", str(c), "--format", f"{c}={code}")]

    def adjusted(tag, *options):
        d = os.path.join(OUT, "fmt" + tag + str(abs(hash(options))))
        per = [o.format(c=c) for c in CODES for o in options]
        rc, out = run("fx", "single", tag, "--size", "256x4", *layout, *per, "--below", below, "-o", d)
        assert rc == 0 and "render channels=8" in out, out[-300:]
        return {c: read_pfm(os.path.join(d, f"{c}.pfm"))[0].astype(np.float64) for c in CODES}

    base = adjusted("HSVF")
    spline = CubicSpline([0, 0.25, 1], [0, 0.6, 1], bc_type="natural")
    def decode(v):
        return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)

    def encode(v):
        return np.where(v <= 0.0031308, v * 12.92, 1.055 * np.maximum(v, 0) ** (1 / 2.4) - 0.055)

    def luminance(a, srgb):  # the default gradient map: the luminance of the linear colour, grey
        y = (decode(a) if srgb else a) @ np.array([0.2126, 0.7152, 0.0722]) if a.shape[1] == 3 else (
            decode(a[:, 0]) if srgb else a[:, 0])
        return np.repeat((encode(y) if srgb else y)[:, None], a.shape[1], 1)
    def table8(f):  # levels on an 8-bit map: their entries, interpolated
        return lambda a, srgb, deep: f(a, srgb) if deep else np.interp(a, k, f(k, srgb))

    cases = [("invert", "INVT", (), lambda a, srgb: 1 - a),
             ("value 0.5", "HSVF", ("--set", "value[{c}]=0.5"), lambda a, srgb: 0.5 * a),
             ("gradient map", "GRMP", (), luminance),
             ("levels gamma 10", "LEVL", ("--level", "{c},0=0,10,1,0,1"), table8(lambda a, srgb: a ** 0.1)),
             ("levels range", "LEVL", ("--level", "{c},0=0.3,2,0.7,0.1,0.9"),
              table8(lambda a, srgb: 0.1 + 0.8 * np.clip((a - 0.3) / 0.4, 0, 1) ** 0.5)),
             ("curves", "CURV", ("--curve", "{c},0=0:0,0.25:0.6,1:1"), lambda a, srgb: np.clip(spline(a), 0, 1))]
    for what, tag, options, f in cases:
        got = adjusted(tag, *options)
        for c, code in CODES.items():
            a = base[c] if code < 4 else base[c][:, :1]  # grayscale formats: the value
            # 8-bit buffers (codes 1 and 5) hold codes, whose results the table gives within a code.
            tolerance = 1.5 / 255 if code in (1, 5) else 2e-3
            srgb, deep = code & 1 == 0, code not in (0, 1, 5)
            want = f(a, srgb, deep) if tag == "LEVL" else f(a, srgb)
            worst = np.abs(got[c][:, :a.shape[1]] - want).max()
            assert worst <= tolerance, f"{what} on storage code {code} (channel {c}): off by {worst:.4f}"

# Bad input: clear errors, no crash.
for args in (("fx", "lut", "LEVL", "--channel", "0"), ("fx", "lut", "CURV", "--curve", "0,9=0:0,1:1", "--channel", "0", "-o", blk),
             ("fx", "levels", "knob", "x"), ("fx", "histogram", "/nonexistent.png"),
             ("fx", "single", "LEVL", "--format", "5=8", "-o", OUT), ("fx", "single", "LEVL", "--format", "0=3", "-o", OUT)):
    rc, _ = run(*args)
    assert rc not in (0,) and rc > 0, args
print("ok")
