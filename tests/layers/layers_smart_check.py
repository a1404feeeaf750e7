"""Smart materials, smart masks and tool presets of a texture project through scene-script lines
on the software Vulkan driver: the qualifying layers (painted ones dropped), the package files,
reopening twice with fresh ids, a smart mask added to a target's mask stack, a read-only or
missing destination refused before the previews are rendered, an oversized package, material
names that are no file names kept in the package folder, a material file of the user's in the
destination left alone, and a
preset saved without its brush projection and applied to another paint layer."""
import json
import os

import numpy as np
import re
import resource
import stat
import subprocess
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_lsmart_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(),
           XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)

BASE = ["add PNTO P", "project P size 32 32",
        "layers P layer A", "layers P effect A FILL",
        "layers P layer B", "layers P effect B CXRD",
        "layers P layer C", "layers P effect C PINT"]


def script(name, lines, env=None):
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    path = run.write(name + ".kvs", "\n".join(lines) + "\n")
    return subprocess.run([KVTOOL, "layers", "composite", path, "-o", out], capture_output=True, text=True,
                          timeout=300, env=env or ENV)


def uids(stdout):
    return [int(u) for u in re.findall(r"^layer .* uid=(\d+)", stdout, re.M)]


def check_previews(where, what):
    """The two thumbnails: the preview model drawn over the flat background, the checkered layer
    showing on it, the model's base (the plinth) in the lower half."""
    for size in (256, 1024):
        path = os.path.join(where, f"preview{size}.png")
        if not os.path.exists(path):
            check(False, f"{what}: no {path}")
            continue
        image = np.asarray(Image.open(path).convert("RGB")).astype(float)
        check(image.shape == (size, size, 3), f"{what}: preview size {image.shape}")
        corner = image[:size // 16, :size // 16].reshape(-1, 3)
        centre = image[size * 3 // 8:size * 5 // 8, size * 3 // 8:size * 5 // 8]
        bottom = image[size * 3 // 4:size * 7 // 8, size * 3 // 8:size * 5 // 8]
        check(corner.std(axis=0).max() < 2 and abs(centre.mean() - corner.mean()) > 20
              and abs(bottom.mean() - corner.mean()) > 20, f"{what}: the model does not stand out in {path}")
        # The checker changes from texel to texel where smooth shading barely does.
        detail = np.abs(np.diff(centre, axis=1)).mean()
        check(detail > 4, f"{what}: no pattern on the model in {path} ({detail:.2f})")


def folder(name):
    path = os.path.join(run.tmp, name)
    os.makedirs(path, exist_ok=True)
    return path


# ---- A smart material from two procedural layers and a painted one, opened twice.
pkg = folder("pkg")
mat = os.path.join(pkg, "Name.smartmat")
done = script("material", BASE + ["layers P dump", "project P select A,B,C", f"project P smart export {mat} material",
                                  f"project P smart open {mat}", f"project P smart open {mat}"])
check(done.returncode == 0, f"material: exit {done.returncode} {done.stderr[-600:]}")
check(f"smart file={mat}" in done.stdout and "smart export ok=1 layers=3" in done.stdout,
      f"material: export {done.stdout[:600]}")
check(sorted(os.listdir(pkg)) == ["Name.smartmat", "preview1024.png", "preview256.png"],
      f"material: package files {os.listdir(pkg)} (no refs.txt)")
check("unbound" not in done.stderr, f"material: a thumbnail draw lacked a resource {done.stderr[-600:]}")
check_previews(pkg, "material")
opened = re.findall(r"smart open ok=1 layers=3 ids=([\d,]+)", done.stdout)
existing = set(uids(done.stdout.split("smart file=")[0]))
check(len(opened) == 2, f"material: opened twice {done.stdout[-600:]}")
if len(opened) == 2:
    first, second = ({int(x) for x in o.split(",")} for o in opened)
    check(not first & second and not (first | second) & existing, f"material: ids {first} {second} {existing}")
# A painted layer alone yields nothing to export.
done = script("painted", BASE + ["project P select C", f"project P smart export {os.path.join(pkg, 'P.smartmat')} material"])
check("smart export ok=0 layers=0" in done.stdout and "smart material not written" in done.stderr
      and not os.path.exists(os.path.join(pkg, "P.smartmat")), f"painted only: {done.stdout} {done.stderr[-300:]}")

# ---- Two textures named wood.png from two folders both survive; a foreign wood.png stays.
for sub, colour in (("a", (200, 0, 0)), ("b", (0, 200, 0))):
    Image.new("RGB", (8, 8), colour).save(os.path.join(folder(sub), "wood.png"))
wpkg = folder("wpkg")
with open(os.path.join(wpkg, "wood.png"), "wb") as f:
    f.write(b"foreign")
wmat = os.path.join(wpkg, "W.smartmat")
done = script("wood", BASE + ["layers P layer F", "layers P effect F FILL",
                              f"project P smart fill-texture A 2 {os.path.join(run.tmp, 'a', 'wood.png')}",
                              f"project P smart fill-texture F 2 {os.path.join(run.tmp, 'b', 'wood.png')}",
                              "project P select A,F", f"project P smart export {wmat} material",
                              f"project P smart export {os.path.join(folder('wpkg2'), 'W.smartmat')} material",
                              f"project P smart open {wmat}"])
check("smart export ok=1" in done.stdout and "smart open ok=1" in done.stdout, f"wood: {done.stdout} {done.stderr[-400:]}")
check(open(os.path.join(wpkg, "wood.png"), "rb").read() == b"foreign", "wood: the foreign file is untouched")
copies = [os.path.join(wpkg, n) for n in ("wood_2.png", "wood_3.png")]
if all(os.path.exists(c) for c in copies):
    colours = {Image.open(c).convert("RGB").getpixel((0, 0)) for c in copies}
    check(colours == {(200, 0, 0), (0, 200, 0)}, f"wood: both textures kept {colours}")
    layer = open(wmat, "rb").read()
    check(all(c.encode() in layer for c in copies), "wood: the package refers to both copies")
else:
    check(False, f"wood: copies {sorted(os.listdir(wpkg))}")
# The source textures kept their paths: a second package copies them again under their own name.
check(sorted(os.listdir(os.path.join(run.tmp, "wpkg2"))) == ["W.smartmat", "preview1024.png", "preview256.png",
                                                             "wood.png", "wood_2.png"],
      f"wood: second package {sorted(os.listdir(os.path.join(run.tmp, 'wpkg2')))}")

# Saving a package again into its folder uses the copies it made before: no second copy of a
# texture whose bytes are already there.
done = script("woodagain", BASE + ["layers P layer F", "layers P effect F FILL",
                                   f"project P smart fill-texture A 2 {os.path.join(run.tmp, 'a', 'wood.png')}",
                                   f"project P smart fill-texture F 2 {os.path.join(run.tmp, 'b', 'wood.png')}",
                                   "project P select A,F", f"project P smart export {wmat} material"])
check("smart export ok=1" in done.stdout and sorted(os.listdir(wpkg)) == [
    "W.smartmat", "preview1024.png", "preview256.png", "wood.png", "wood_2.png", "wood_3.png"],
    f"saved again: {sorted(os.listdir(wpkg))} {done.stdout} {done.stderr[-300:]}")
check(all(c.encode() in open(wmat, "rb").read() for c in copies), "saved again: the package refers to its copies")

# ---- A library texture is not copied: refs.txt names its asset folder.
xdg = folder("xdg")
bark = os.path.join(xdg, "Pellivar Kelvane 4", "library", "Textures", "Bark", "contents")
os.makedirs(bark)
Image.new("RGB", (8, 8), (9, 9, 9)).save(os.path.join(bark, "bark.png"))
lpkg = folder("lpkg")
done = script("library", BASE + ["project P smart fill-texture A 2 %RUDIDIDUVEV%/Textures/Bark/contents/bark.png",
                                 "project P select A", f"project P smart export {os.path.join(lpkg, 'Lib.smartmat')} material"],
              env=dict(ENV, XDG_DATA_HOME=xdg))
check("smart export ok=1" in done.stdout
      and sorted(os.listdir(lpkg)) == ["Lib.smartmat", "preview1024.png", "preview256.png", "refs.txt"]
      and open(os.path.join(lpkg, "refs.txt")).read() == "%RUDIDIDUVEV%/Textures/Bark/\n",
      f"library texture: {done.stdout} {sorted(os.listdir(lpkg))} {done.stderr[-300:]}")

# ---- A material's texture travels with it; opening beside an unrelated scene material of the same
# name keeps that one and gives the package's material a numbered name, reused on a second open;
# a material file of the folder that the package does not name is not loaded.
src, other, mpkg = folder("msrc"), folder("mother"), folder("mpkg")
os.makedirs(os.path.join(src, "tex"))
Image.new("RGB", (8, 8), (200, 120, 40)).save(os.path.join(src, "tex", "oakwood.png"))
with open(os.path.join(src, "Wood.qxmat"), "w") as f:
    f.write('@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file "tex/oakwood.png" @EndTex\nColor = 1 1 1\n@End\n'
            "\n@Sub SRMerge = SRMerge\n@End\n")
with open(os.path.join(other, "Wood.qxmat"), "w") as f:
    f.write("@Sub SRAlbedo = SRAlbedoMap\nColor = 0.1 0.9 0.1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
with open(os.path.join(mpkg, "Oak.qxmat"), "w") as f:
    f.write("@Sub SRAlbedo = SRAlbedoMap\nColor = 0.3 0.2 0.1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
wood = os.path.join(mpkg, "Wood.smartmat")
done = script("matexport", BASE + [f"project P smart load-material Wood {os.path.join(src, 'Wood.qxmat')}",
                                   "project P smart fill-material A Wood", "project P select A",
                                   f"project P smart export {wood} material"])
check("smart export ok=1" in done.stdout and sorted(os.listdir(mpkg)) == [
    "Oak.qxmat", "Wood.qxmat", "Wood.smartmat", "oakwood.png", "preview1024.png", "preview256.png"],
    f"material texture: {done.stdout} {sorted(os.listdir(mpkg))} {done.stderr[-300:]}")
text = open(os.path.join(mpkg, "Wood.qxmat")).read() if os.path.exists(os.path.join(mpkg, "Wood.qxmat")) else ""
check('@Tex file "oakwood.png"' in text and src not in text, f"material texture: the copy named beside it: {text}")
before, after = os.path.join(run.tmp, "before.txt"), os.path.join(run.tmp, "after.txt")
done = script("matclash", ["add PNTO P", "project P size 32 32",
                           f"project P smart load-material Wood {os.path.join(other, 'Wood.qxmat')}",
                           f"mattext Wood {before}", f"project P smart open {wood}", f"project P smart open {wood}",
                           "project P smart materials", f"mattext Wood {after}", "clipboard material Oak"])
opened = re.findall(r'^smart layer="A" material="([^"]*)" albedo="([^"]*)"$', done.stdout, re.M)
check(opened == [("Wood 2", os.path.join(mpkg, "oakwood.png"))] * 2,
      f"clash: the package's material {opened} {done.stdout} {done.stderr[-300:]}")
check(os.path.exists(after) and open(before).read() == open(after).read(), "clash: the scene's Wood changed")
check('material name="Oak" exists=0' in done.stdout, f"clash: a material the package does not name was loaded {done.stdout}")
# Without a clash the package's material keeps its name.
done = script("matopen", ["add PNTO P", "project P size 32 32", f"project P smart open {wood}", "project P smart materials"])
check('smart layer="A" material="Wood" ' in done.stdout, f"no clash: {done.stdout} {done.stderr[-300:]}")
# A material file of the name already in the destination folder with other text (the user's own)
# is left as it was: the package's material takes a numbered file, reused when the package is
# saved there again, and reopening finds it.
fpkg = folder("mforeign")
foreign = os.path.join(fpkg, "Wood.qxmat")
with open(foreign, "w") as f:
    f.write("@Sub SRAlbedo = SRAlbedoMap\nColor = 0.9 0.9 0.1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
users = open(foreign).read()
fwood = os.path.join(fpkg, "Wood.smartmat")
done = script("matforeign", BASE + [f"project P smart load-material Wood {os.path.join(src, 'Wood.qxmat')}",
                                    "project P smart fill-material A Wood", "project P select A",
                                    f"project P smart export {fwood} material", f"project P smart export {fwood} material",
                                    "add PNTO Q", f"project Q smart open {fwood}", "project Q smart materials"])
check(done.stdout.count("smart export ok=1") == 2 and open(foreign).read() == users
      and sorted(f for f in os.listdir(fpkg) if f.endswith(".qxmat")) == ["Wood 2.qxmat", "Wood.qxmat"],
      f"foreign material file: {sorted(os.listdir(fpkg))} {done.stdout} {done.stderr[-300:]}")
check(re.findall(r'^smart layer="A" material="([^"]*)" albedo="([^"]*)"$', done.stdout, re.M)[-1:]
      == [("Wood 2", os.path.join(fpkg, "oakwood.png"))], f"foreign material file: reopened {done.stdout[-400:]}")


def fnv1a(text):
    """The hash a long name's cut file name ends in."""
    h = 2166136261
    for c in text.encode():
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return "%08x" % h


# Material names an imported file gave, which are no file names: each material's file stays in
# the package folder, names coming to one file name are numbered, and reopening finds them all.
npkg = folder(os.path.join("names", "pkg"))
long_name = "L" * 300
odd = ["../Escaped", "a/b", "a_b", long_name]
lines = ["add PNTO P", "project P size 32 32"]
for i, name in enumerate(odd):
    # Texts of their own: a package material with another's text is taken for that one.
    with open(os.path.join(run.tmp, "names", f"m{i}.qxmat"), "w") as f:
        f.write(f"@Sub SRAlbedo = SRAlbedoMap\nColor = 0.{i + 1} 0.5 0.5\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    lines += [f"layers P layer F{i}", f"layers P effect F{i} FILL",
              f"project P smart load-material {name} {os.path.join(run.tmp, 'names', f'm{i}.qxmat')}",
              f"project P smart fill-material F{i} {name}"]
done = script("oddnames", lines + ["project P select " + ",".join(f"F{i}" for i in range(len(odd))),
                                   f"project P smart export {os.path.join(npkg, 'Odd.smartmat')} material"])
stray = [f for f in os.listdir(os.path.join(run.tmp, "names")) if f != "pkg" and not re.match(r"m\d\.qxmat$", f)]
materials = sorted(f for f in os.listdir(npkg) if f.endswith(".qxmat"))
check("smart export ok=1" in done.stdout and not stray and len(materials) == 4 and
      {"_.._Escaped.qxmat", "a_b.qxmat", "a_b 2.qxmat", "L" * 191 + "-" + fnv1a(long_name) + ".qxmat"} == set(materials),
      f"odd names: {materials} outside: {stray} {done.stdout[-300:]} {done.stderr[-300:]}")
done = script("oddopen", ["add PNTO P", "project P size 32 32", f"project P smart open {os.path.join(npkg, 'Odd.smartmat')}",
                          "project P smart materials"])
found = re.findall(r'^smart layer="F\d" material="([^"]*)"', done.stdout, re.M)
check(len(found) == 4 and all(found) and len(set(found)) == 4, f"odd names reopened: {found} {done.stderr[-300:]}")

# ---- A fill's texture reaches the project the package opens into: its albedo composites as the
# source project's does.
ramp = np.indices((16, 16)).sum(0).astype(np.uint8) * 8
Image.fromarray(np.stack([ramp, 255 - ramp, ramp // 2], -1)).save(os.path.join(folder("ramp"), "ramp.png"))
tpkg = folder("tpkg")
done = script("texsrc", ["add PNTO P", "project P size 32 32", "layers P layer A", "layers P effect A FILL",
                         f"project P smart fill-texture A 2 {os.path.join(run.tmp, 'ramp', 'ramp.png')}",
                         "project P select A", f"project P smart export {os.path.join(tpkg, 'Ramp.smartmat')} material"])
check("smart export ok=1" in done.stdout and "ramp.png" in os.listdir(tpkg), f"fill texture: {done.stdout} {done.stderr[-300:]}")


def albedo(name):
    path = os.path.join(run.tmp, name, "channel_2.png")
    return np.asarray(Image.open(path).convert("RGB")).astype(int) if os.path.exists(path) else None


def opened_albedo(name, package):
    done = script(name, ["add PNTO Q", "project Q size 32 32", f"project Q smart open {package}"])
    check("smart open ok=1" in done.stdout, f"{name}: {done.stdout} {done.stderr[-300:]}")
    return albedo(name)


source = albedo("texsrc")
check(source is not None and source.std() > 20, "fill texture: the source project shows its texture")
got = opened_albedo("texopen", os.path.join(tpkg, "Ramp.smartmat"))
check(got is not None and source is not None and np.abs(got - source).max() <= 1,
      f"fill texture: the opened stack's albedo differs from the source's (mean {None if got is None else got.mean()})")

# A package folder moved elsewhere finds its texture copies beside its layer file.
moved = os.path.join(run.tmp, "tpkg_moved")
os.rename(tpkg, moved)
got = opened_albedo("texmoved", os.path.join(moved, "Ramp.smartmat"))
check(got is not None and source is not None and np.abs(got - source).max() <= 1,
      f"moved package: the opened stack's albedo differs from the source's (mean {None if got is None else got.mean()})")

# ---- A read-only or missing destination: ok=0, the log line, nothing written, and no preview
# rendered first (the failed export costs about what the same script without it does).
def cpu_seconds(name, lines):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = script(name, lines)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return done, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


_, plain = cpu_seconds("noexport", BASE + ["project P select A,B"])
locked = folder("locked")
os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
absent = os.path.join(run.tmp, "absent")
for label, target, skip in (("read-only", locked, os.geteuid() == 0), ("missing folder", absent, False)):
    if skip:  # the superuser writes into a read-only folder: nothing to check, nothing to run
        continue
    done, cost = cpu_seconds("locked", BASE + ["project P select A,B",
                                               f"project P smart export {os.path.join(target, 'L.smartmat')} material"])
    check("smart export ok=0" in done.stdout and "smart material not written: cannot write" in done.stderr
          and (os.listdir(target) == [] if os.path.isdir(target) else not os.path.exists(target)),
          f"{label}: {done.stdout} {done.stderr[-300:]}")
    check(cost < plain + 5.0, f"{label}: the failed export took {cost:.1f} CPU-s, the script without it {plain:.1f}")
os.chmod(locked, stat.S_IRWXU)

# ---- A package above 16 MiB is refused with a message and adds nothing.
big = os.path.join(folder("big"), "Big.smartmat")
with open(big, "wb") as f:
    f.write(b"\0" * (17 << 20))
done = script("big", BASE + [f"project P smart open {big}"])
check("smart open ok=0 layers=0" in done.stdout and "larger than 16 MiB" in done.stderr, f"big: {done.stdout} {done.stderr[-300:]}")

# ---- A smart mask from a layer's masks (the painted mask dropped), opened onto a layer with masks.
mask = os.path.join(pkg, "Grime.smartmask")
done = script("mask", ["add PNTO P", "project P size 32 32",
                       "layers P layer T", "layers P effect T FILL", "layers P mask M1 T", "layers P effect M1 CXRD",
                       "layers P layer S", "layers P effect S FILL", "layers P mask M2 S", "layers P effect M2 CXRD",
                       "layers P mask M3 S", "layers P effect M3 PINT",
                       "project P select S", f"project P smart export {mask} mask",
                       f"project P smart open {mask} T", "layers P dump"])
check("smart export ok=1 layers=2" in done.stdout and re.search(r"smart open ok=1 layers=1 ids=\d+$", done.stdout, re.M),
      f"mask: {done.stdout[:800]} {done.stderr[-300:]}")
stack = re.findall(r'list=mask name="(\w+)" .*parent="T"', done.stdout)
check(stack == ["M1", "M2"], f"mask: T's mask stack {stack}")
check_previews(pkg, "mask")

# A smart mask file that cannot be read leaves the target as it was: its content stays the active
# part (no mask mode) and no history step is named after the failed open.
broken = run.write("Broken.smartmask", "not a layer record")
done = script("maskbroken", ["add PNTO P", "project P size 32 32", "layers P layer T", "layers P effect T FILL",
                             "project P select T", f"project P smart open {broken} T", "layers P dump",
                             "project P action tag 0"])
flags = re.findall(r'name="T" .* flags=(\d+)', done.stdout)
check("smart open ok=0" in done.stdout and flags == ["10000"] and 'label="Set Layer Color"' in done.stdout,
      f"broken mask: {flags} {done.stdout[-600:]} {done.stderr[-300:]}")

# ---- Tool presets: saved without the brush projection, applied to another paint layer.
opts = run.write("opts.json", json.dumps({"Material": {"Material Projection": True, "Material Properties": True},
                                          "Brush": {"Brush Tip": True, "Brush Projection": False},
                                          "Active Maps": True}))
presets = folder("presets")
one, two = os.path.join(presets, "One.qxtool"), os.path.join(presets, "Two.qxtool")
back = os.path.join(presets, "Back.qxtool")
# A preset whose brush and material differ from the default ones.
albedo = {"color": {"r": 200, "g": 30, "b": 40, "a": 0}, "contrast": 0.5}
stamped = run.write("big brush.qxtool".replace(" ", "_"), json.dumps({
    "Brush": {"size": {"value": 61, "jitter": 0, "pressureMode": 0, "jitterPressureMode": 0, "customMin": 0},
              "name": "Big"},
    "Material": {"channels": [{"id": "Albedo", "data": albedo}]}}))
done = script("preset", BASE + ["layers P layer D", "layers P effect D PINT", "project P select C",
                                f"project P preset save {one} {opts}", f"project P preset save {two}",
                                "layers P layer E", "layers P effect E PINT", "project P select E",
                                f"project P preset apply {stamped}", f"project P preset save {back}",
                                "project P select D", f"project P preset apply {one}",
                                "project P select A", f"project P preset apply {one}"])
check(done.stdout.count("preset save ok=1") == 3 and f"preset file={one}" in done.stdout, f"preset: {done.stdout}")
# The applied preset's brush and material are the layer's tool now: saved again, they match.
given, taken = json.load(open(stamped)), json.load(open(back))
check(all(taken["Brush"].get(k) == v for k, v in given["Brush"].items()),
      f"preset: applied brush {given['Brush']} vs {taken['Brush']}")
taken_albedo = [c["data"] for c in taken.get("Material", {}).get("channels", []) if c.get("id") == "Albedo"]
check(taken_albedo and all(taken_albedo[0].get(k) == v for k, v in albedo.items()),
      f"preset: applied material's Albedo {albedo} vs {taken_albedo}")
check(re.findall(r"preset apply ok=(\d)", done.stdout) == ["1", "1", "0"], f"preset: apply to paint / fill {done.stdout}")
saved = json.load(open(one))
check(list(saved) == ["Brush", "Active Maps", "Material"] and "projection" not in saved["Brush"]
      and "projection" in json.load(open(two))["Brush"], f"preset: projection part {list(saved.get('Brush', {}))}")

# Two brush-only presets in one folder keep their own previews; options off drop their sections.
brushonly = run.write("brushonly.json", json.dumps({"Brush": {"Brush Tip": True, "Brush Projection": True},
                                                    "Active Maps": False, "Material": False}))
nobrush = run.write("nobrush.json", json.dumps({"Brush": {"Brush Tip": False, "Brush Projection": False},
                                                "Active Maps": True, "Material": False}))
shared = folder("shared")
a, b, c = (os.path.join(shared, n + ".qxtool") for n in ("A", "B", "C"))
done = script("previews", BASE + ["project P select C", f"project P preset save {a} {brushonly}",
                                  f"project P preset save {b} {brushonly}", f"project P preset save {c} {nobrush}"])
check(done.stdout.count("preset save ok=1") == 3, f"previews: {done.stdout} {done.stderr[-300:]}")
for name in ("A", "B"):
    check(all(os.path.exists(os.path.join(shared, f"{name}.preview{s}.png")) for s in (256, 1024)),
          f"previews: {name}'s own previews in {sorted(os.listdir(shared))}")
check(list(json.load(open(a))) == ["Brush"] and list(json.load(open(c))) == ["Active Maps"],
      f"options off: {list(json.load(open(a)))} {list(json.load(open(c)))}")

if run.failures:
    sys.exit(1)
print("ok")
