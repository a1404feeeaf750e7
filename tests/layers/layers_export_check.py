"""Output maps exported from a composited texture project on the software Vulkan driver: the
default preset against the composite (Pillow), packing and bit depths per format (JPEG, PNG,
psd-tools), new map suffixes, channels no layer writes, layers over the project's base, refused
names and a target that is a folder."""
import glob
import os
import re
import subprocess
import sys

import numpy as np
from PIL import Image
from psd_tools import PSDImage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_lexport_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)

# The main-road stack: albedo (0.8, 0.4, 0.2) under 0.5 Multiply by 0.5 grey; roughness 0.7
# under a 0.2 Screen.
BASE = ["add PNTO P", "project P size 32 32",
        "layers P layer FILL", "layers P effect FILL FILL",
        "layers P color FILL 2 0.8 0.4 0.2 1", "layers P color FILL 5 0.7 0.7 0.7 1",
        "layers P layer C", "layers P effect C FILL",
        "layers P color C 2 0.5 0.5 0.5 1", "layers P color C 5 0.2 0.2 0.2 1",
        "layers P set C blend 2 Multiply", "layers P set C opacity 2 0.5", "layers P set C blend 5 Screen"]


def composite(name, lines):
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    script = run.write(name + ".kvs", "\n".join(lines) + "\n")
    done = subprocess.run([KVTOOL, "layers", "composite", script, "-o", out], capture_output=True, text=True,
                          timeout=300, env=ENV)
    check(done.returncode == 0, f"{name}: exit {done.returncode}: {done.stderr[-800:]}")
    return out, done


def pixels(path):
    return np.asarray(Image.open(path))


def exported(done):
    return {os.path.basename(m[0]): (int(m[1]), int(m[2]), int(m[3]), int(m[4]))
            for m in re.findall(r"exported (\S+) (\d+)x(\d+) components=(\d) bits=(\d+)", done.stdout)}


# ---- The default preset at 256 and the format rules.
EXP = os.path.join(run.tmp, "exp", "deep")
out, done = composite("main", BASE + [
    "project P export-path " + EXP, "project P export-size 256 256",
    "project P map _gray jpg 1 1 Grayscale 5,-1,-1,-1",
    "project P map _red16 png 1 1 Grayscale 2,-1,-1,-1", "project P map _gray16 tga 1 1 Grayscale 5,-1,-1,-1",
    "project P map _layered psd 1 1 R+G+B+A 2,5,6,7",
    "project P map _nogreen tga 1 0 R+G+B 5,4,6,-1",
    "project P new-suffix",
    "project P map _newmap1 tga 1 0 RGB 2,-1,-1,-1", "project P map _newmap7 tga 1 0 RGB 2,-1,-1,-1",
    "project P new-suffix",
    "project P export"])
files = exported(done)
check(re.findall(r"suffix=(\S+)", done.stdout) == ["_newmap1", "_newmap8"], f"new suffixes: {done.stdout}")
check("export maps=10 ok=1" in done.stdout, f"export summary: {done.stdout[-400:]}")
want = {"output_albedo.tga": (256, 256, 4, 8), "output_normal.tga": (256, 256, 4, 8),
        "output_mixmap.tga": (256, 256, 4, 8), "output_gray.jpg": (256, 256, 1, 8),
        "output_red16.png": (256, 256, 1, 16), "output_layered.psd": (256, 256, 4, 16),
        # TGA holds 8 bits: a grey map asked for at 16 is written at 8, as the GUI writes it.
        "output_gray16.tga": (256, 256, 1, 8)}
for name, shape in want.items():
    check(files.get(name) == shape, f"{name}: printed {files.get(name)}, want {shape}")
composite2 = pixels(os.path.join(out, "channel_2.png")).astype(int)
albedo = pixels(os.path.join(EXP, "output_albedo.tga")).astype(int)
check(albedo.shape == (256, 256, 4), f"albedo shape {albedo.shape}")
check(np.abs(albedo[..., :3] - composite2[0, 0, :3]).max() <= 1 and (albedo[..., 3] == 255).all(),
      f"albedo {albedo[0, 0]} against the composite {composite2[0, 0]}")
normal = pixels(os.path.join(EXP, "output_normal.tga")).astype(int)
# 16 bits are dropped for TGA; Gloss (4) is not enabled, so alpha keeps all bits set.
check(Image.open(os.path.join(EXP, "output_normal.tga")).mode == "RGBA", "normal TGA is 8-bit RGBA")
check(np.abs(normal[..., :3] - [128, 128, 255]).max() <= 1 and (normal[..., 3] == 255).all(), f"normal {normal[0, 0]}")
mix = pixels(os.path.join(EXP, "output_mixmap.tga")).astype(int)
rough = pixels(os.path.join(out, "channel_5.png")).astype(int).reshape(-1)[0]
check((mix[..., 0] == 255).all() and (np.abs(mix[..., 1] - rough) <= 1).all() and (mix[..., 2] == 0).all(),
      f"mixmap AO, Roughness, Metalness {mix[0, 0]} (roughness {rough})")
nogreen = pixels(os.path.join(EXP, "output_nogreen.tga"))
check((nogreen[..., 1] == 255).all(), f"a disabled green source gives 255, not {nogreen[0, 0]}")
gray = Image.open(os.path.join(EXP, "output_gray.jpg"))
check(gray.mode == "L" and abs(int(np.asarray(gray).mean()) - rough) <= 2, f"gray JPEG {gray.mode} {np.asarray(gray).mean()}")
gray16 = Image.open(os.path.join(EXP, "output_gray16.tga"))
check(gray16.mode == "L" and (np.abs(np.asarray(gray16).astype(int) - rough) <= 1).all(), f"gray TGA {gray16.mode}")
red16 = Image.open(os.path.join(EXP, "output_red16.png"))
red = np.asarray(red16).astype(int)
check(red16.mode.startswith("I") and abs(red.mean() / 257.0 - composite2[0, 0, 0]) <= 1.0,
      f"16-bit gray PNG takes red: {red16.mode} {red.mean() / 257.0} against {composite2[0, 0, 0]}")
psd = PSDImage.open(os.path.join(EXP, "output_layered.psd"))
check((psd.width, psd.height, psd.depth) == (256, 256, 16), f"psd {psd.width}x{psd.height} depth {psd.depth}")
top = np.asarray(psd.composite()).astype(float)[0, 0]
check(abs(top[0] - composite2[0, 0, 0]) <= 1.5 and abs(top[1] - rough) <= 1.5, f"psd pixel {top}")

# ---- A PNG map packed with alpha keeps its alpha channel where it is opaque (the alpha source
# is none, or an opaque fill), as TGA does; one packed without alpha stays RGB. Opaque RGB+A,
# RGBA and R+G+B+A maps were written as RGB files.
ALPHA = os.path.join(run.tmp, "alpha")
out, done = composite("alpha", BASE + [
    "project P export-path " + ALPHA, "project P export-size 8 8", "project P maps-clear",
    "project P map _rgba png 1 0 R+G+B+A 2,5,2,-1", "project P map _rgba16 png 1 1 R+G+B+A 2,5,2,2",
    "project P map _rgbq png 1 0 RGBA 2,-1,-1,-1", "project P map _rgbpa png 1 0 RGB+A 2,-1,-1,-1",
    "project P map _rgb png 1 0 RGB 2,-1,-1,-1", "project P map _channels png 1 0 R+G+B 2,5,2,-1", "project P export"])
for suffix, mode in (("rgba", "RGBA"), ("rgba16", "RGBA"), ("rgbq", "RGBA"), ("rgbpa", "RGBA"), ("rgb", "RGB"),
                     ("channels", "RGB")):
    path = os.path.join(ALPHA, f"output_{suffix}.png")
    got = Image.open(path) if os.path.exists(path) else None
    check(got is not None and got.mode == mode and (mode == "RGB" or (np.asarray(got)[..., 3] == 255).all()),
          f"_{suffix} PNG: mode {None if got is None else got.mode}, want {mode} with opaque alpha")

# ---- The exported maps and the composite's files keep the top row at v = 1, as input maps and
# the painter's strokes take it: an Albedo input map red above and blue below (its top row at
# v = 1 on the meshes) comes out as it went in, where both came out upside down.
halves = np.zeros((32, 32, 3), np.uint8)
halves[:16], halves[16:] = (255, 0, 0), (0, 0, 255)
halves_in = os.path.join(run.tmp, "halves.png")
Image.fromarray(halves, "RGB").save(halves_in)
UPRIGHT = os.path.join(run.tmp, "upright")
out, done = composite("upright", ["add PNTO P", "project P size 32 32", "project P input 6 " + halves_in,
                                  "project P export-path " + UPRIGHT, "project P export-size 32 32",
                                  "project P map _halves png 1 0 RGB 2,-1,-1,-1", "project P export"])
for what, path in [("exported map", os.path.join(UPRIGHT, "output_halves.png")),
                   ("composite", os.path.join(out, "channel_2.png"))]:
    got = pixels(path)[..., :3].astype(int) if os.path.exists(path) else None
    check(got is not None and np.abs(got - halves).max() <= 1,
          f"the {what} of a red-over-blue input map: top {None if got is None else got[0, 0]}, "
          f"bottom {None if got is None else got[-1, 0]}")

# ---- Channels no layer writes export the values the project shows for them: a fill that writes
# Albedo only, over a bump input map that Normal takes as detail. Their maps were left as the
# export's buffers came, other maps' pixels or noise.
ramp = os.path.join(run.tmp, "ramp.png")
Image.fromarray((np.tile(np.linspace(0.2, 0.8, 32), (32, 1)) * 65535).astype(np.uint16), "I;16").save(ramp)
UNWRITTEN = os.path.join(run.tmp, "unwritten")
out, done = composite("unwritten", [
    "add PNTO P", "project P size 32 32", "project P undersample 1", "project P input 20 " + ramp,
    "set P bumpDetailWeight 2", "layers P layer FILL", "layers P effect FILL FILL",
    "layers P color FILL 2 0.8 0.4 0.2 1", "layers P set FILL channelMask 4",
    "project P export-path " + UNWRITTEN, "project P export-size 32 32",
    "project P map _normal16 png 0 1 RGB 1,-1,-1,-1", "project P export"])
check("export maps=4 ok=1" in done.stdout, f"unwritten channels summary: {done.stdout[-400:]}")
shown = {c: pixels(os.path.join(out, f"channel_{c}.png")).astype(int) for c in (1, 5, 6, 7)}
check(shown[1][:, -3, 0].mean() < shown[1][:, 2, 0].mean() - 3,
      f"the composite's Normal takes the bump: {shown[1][16, ::4, 0]}")
mix = pixels(os.path.join(UNWRITTEN, "output_mixmap.tga")).astype(int)
for k, c in enumerate((7, 5, 6)):
    check(np.abs(mix[..., k] - shown[c]).max() <= 1,
          f"mixmap component {k} {mix[0, 0]} against channel {c} {shown[c][0, 0]}")
normal8 = pixels(os.path.join(UNWRITTEN, "output_normal.tga")).astype(int)
try:
    import OpenImageIO as oiio
    normal16 = oiio.ImageBuf(os.path.join(UNWRITTEN, "output_normal16.png")).get_pixels(oiio.UINT16) / 257.0
except ImportError:  # Pillow reads 16-bit colour PNGs at 8 bits
    normal16 = pixels(os.path.join(UNWRITTEN, "output_normal16.png")).astype(float)
for name, got in (("8-bit", normal8[..., :3]), ("16-bit", normal16[..., :3])):
    check(np.abs(got - shown[1]).max() <= 2,
          f"{name} normal {got[16, ::4, 0]} against the composite {shown[1][16, ::4, 0]}")

# ---- Exported maps show the layers over the project's base, each channel's default value: a fill
# at half opacity over it and, with no layer, the base itself (Albedo white; AO 1, Roughness 0.3,
# Metalness 0 in the mixmap; a flat normal with Gloss 0.7 in its alpha).
for name, lines, albedo, mixmap in [
        ("overbase", ["layers P layer H", "layers P effect H FILL", "layers P color H 2 0.8 0.4 0.2 1",
                      "layers P color H 5 0.8 0.8 0.8 1", "layers P color H 6 1 1 1 1"] +
         [f"layers P set H opacity {c} 0.5" for c in (2, 5, 6)],
         (np.array([0.8, 0.4, 0.2]) + 1) / 2 * 255, [255, 0.55 * 255, 0.5 * 255]),
        ("bare", [], [255, 255, 255], [255, 0.3 * 255, 0])]:
    folder = os.path.join(run.tmp, name + "_maps")
    out, done = composite(name, ["add PNTO P", "project P size 32 32", "project P channel enable 4"] + lines + [
        "project P export-path " + folder, "project P export-size 32 32", "project P export"])
    check("export maps=3 ok=1" in done.stdout, f"{name}: export summary {done.stdout[-400:]}")
    if "export maps=3 ok=1" not in done.stdout:
        continue
    got = pixels(os.path.join(folder, "output_albedo.tga")).astype(int)
    check(np.abs(got[..., :3] - albedo).max() <= 1.5 and (got[..., 3] == 255).all(),
          f"{name}: albedo {got[0, 0]}, want {albedo} opaque")
    got = pixels(os.path.join(folder, "output_mixmap.tga")).astype(int)
    check(np.abs(got[..., :3] - mixmap).max() <= 1.5, f"{name}: mixmap {got[0, 0]}, want {mixmap}")
    got = pixels(os.path.join(folder, "output_normal.tga")).astype(int)
    check(np.abs(got[..., :3] - [128, 128, 255]).max() <= 1 and np.abs(got[..., 3] - 0.7 * 255).max() <= 1.5,
          f"{name}: normal and gloss {got[0, 0]}")

# ---- Names that leave the folder are refused; a target that is a folder fails alone.
safe = os.path.join(run.tmp, "safe")
os.makedirs(os.path.join(safe, "output_dir.tga"))
out, done = composite("names", BASE + [
    "project P export-path " + safe, "project P export-size 16 16",
    "project P map ../x tga 1 0 RGB 2,-1,-1,-1", "project P map _dir tga 1 0 RGB 2,-1,-1,-1",
    "project P export", "project P export-name a/b", "project P export 0"])
check("export name ../x is not a file name" in done.stderr + done.stdout, f"suffix refusal: {done.stderr[-600:]}")
check("export name a/b is not a file name" in done.stderr + done.stdout, f"base refusal: {done.stderr[-600:]}")
check(re.search(r"cannot write \S*output_dir\.tga: ", done.stderr + done.stdout) is not None,
      f"folder target: {done.stderr[-600:]}")
check(re.findall(r"export maps=(\d+) ok=(\d)", done.stdout) == [("3", "0"), ("0", "0")], f"summaries: {done.stdout}")
check(sorted(os.listdir(safe)) == ["output_albedo.tga", "output_dir.tga", "output_mixmap.tga", "output_normal.tga"],
      f"files in the folder: {sorted(os.listdir(safe))}")
check(not os.path.exists(os.path.join(run.tmp, "x.tga")) and not glob.glob(os.path.join(run.tmp, "a", "*")),
      "nothing written outside the export folder")

# Pack Objects copies the textures texture projects use: two input maps both named ao.png, from
# two folders, become ao.png and ao_1.png in the bundle's textures, and the bundle's scene names
# the copies.
for sub, grey in (("one", 60), ("two", 200)):
    os.makedirs(os.path.join(run.tmp, sub), exist_ok=True)
    Image.new("L", (4, 4), grey).save(os.path.join(run.tmp, sub, "ao.png"))
script = run.write("pack.kvs", "\n".join(["add PNTO P", "project P size 16 16", "project P input 0 one/ao.png",
                                          "add PNTO Q", "project Q size 16 16", "project Q input 0 two/ao.png"]) + "\n")
bundle = os.path.join(run.tmp, "bundle", "b.qxscene")
os.makedirs(os.path.dirname(bundle), exist_ok=True)
done = subprocess.run([KVTOOL, "export", "pack", script, bundle], capture_output=True, text=True, timeout=300, env=ENV)
packed = re.findall(r"packed texture (\S+) -> (\S+)", done.stdout)
textures = os.path.join(run.tmp, "bundle", "Assets", "Textures")
check(done.returncode == 0 and sorted(os.path.basename(d) for _, d in packed) == ["ao.png", "ao_1.png"],
      f"packed project textures {packed}: {done.stderr[-400:]}")
for source, destination in packed:
    check(os.path.isfile(destination) and open(source, "rb").read() == open(destination, "rb").read(),
          f"copy {source} -> {destination}")
scene_bytes = open(bundle, "rb").read() if os.path.isfile(bundle) else b""
check(b"Assets/Textures/ao.png" in scene_bytes and b"Assets/Textures/ao_1.png" in scene_bytes,
      "the packed scene names the copies")

if run.failures:
    sys.exit(1)
print("ok")
