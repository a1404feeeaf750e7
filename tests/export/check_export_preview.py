#!/usr/bin/env python3
"""kvtool gui run: the texture export preview over a project with Albedo and Roughness
composited: the textures each packing binds, the three switches, the viewport of the last draw,
a map rewritten after the first draw, and the snapshot's pixels against the channel images kvtool
layers composite writes (Pillow).

Usage: check_export_preview.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import shutil
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)
folder = tempfile.mkdtemp(prefix="export_preview_")
atexit.register(shutil.rmtree, folder, ignore_errors=True)
scene = os.path.join(folder, "scene.kvs")
with open(scene, "w") as f:
    f.write("add PNTO P\nproject P size 32 32\nlayers P layer FILL\nlayers P effect FILL FILL\n"
            "layers P color FILL 2 0.8 0.4 0.2 1\nlayers P color FILL 5 0.7 0.7 0.7 1\n")
ALBEDO, ROUGH = 2, 5

# The channel images as the compositor writes them.
channels = os.path.join(folder, "channels")
os.makedirs(channels)
done = subprocess.run([KVTOOL, "layers", "composite", scene, "-o", channels], capture_output=True, text=True, timeout=300)
c.check(done.returncode == 0, "layers composite: %s" % done.stderr[-300:])
albedo = Image.open(os.path.join(channels, "channel_%d.png" % ALBEDO)).convert("RGB").getpixel((16, 16))
rough = Image.open(os.path.join(channels, "channel_%d.png" % ROUGH)).convert("L").getpixel((16, 16))

shot = os.path.join(folder, "shot.png")


def script(text, name):
    """Runs the script with the scratch folder as its --out folder (the snapshots stay there)."""
    path = os.path.join(folder, name + ".kvs")
    with open(path, "w") as f:
        f.write(text)
    r = subprocess.run([KVTOOL, "gui", "run", path, "--out", folder], capture_output=True, text=True, timeout=300)
    c.check(r.returncode == 0, "%s: exit %d: %s" % (name, r.returncode, r.stderr[-400:]))
    prints = {}
    for line in r.stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep and key in ("exportpreview", "quad"):
            prints.setdefault(key, []).append(json.loads(value))
    return prints


p = script(f"""main 400 300
scene {scene}
scenecmd project P current
add exportpreview A P 3 {ALBEDO},{ROUGH},-1,-1 64 64
add exportpreview B P 1 {ALBEDO},{ROUGH},-1,-1
add exportpreview C P 1 {ALBEDO},-1,-1,-1
add exportpreview D P 0 -1,-1,-1,-1
add exportpreview E P 2 {ALBEDO},-1,-1,-1
print exportpreview A
snapshot main shot.png
print exportpreview A
print exportpreview B
print exportpreview C
print exportpreview D
print exportpreview E
exportpreviewset A 9 {ALBEDO},{ROUGH},{ROUGH},{ROUGH}
snapshot main shot2.png
print exportpreview A
""", "preview")
got = p.get("exportpreview", [])
c.check(len(got) == 7, "seven print lines: %r" % got)
if len(got) == 7:
    before, a, b, cc, d, e, a2 = got
    c.check(before["viewport"] is None and before["slots"] == [ALBEDO, ROUGH, "white", "white"],
            "before a draw: the slots it would bind, no viewport %r" % before)
    table = [
        ("type 3", a, [ALBEDO, ROUGH, "white", "white"], (0, 1, 0)),
        ("type 1 with alpha", b, [ALBEDO, ALBEDO, ALBEDO, ROUGH], (0, 1, 1)),
        ("type 1 without alpha", cc, [ALBEDO, ALBEDO, ALBEDO, "white"], (0, 1, 0)),
        ("all -1", d, ["white"] * 4, (0, 1, 0)),
        ("type 2", e, [ALBEDO] * 4, (1, 0, 0)),
        ("unknown type", a2, ["white"] * 4, (1, 0, 0)),
    ]
    for label, line, slots, switches in table:
        c.check(line["slots"] == slots and (line["rgba"], line["rgb"], line["alpha"]) == switches,
                "%s: %r" % (label, line))
    c.check(a["viewport"][2:] == [64, 64] and b["viewport"][2:] == [80, 80], "viewport sizes %r %r" % (a, b))
    # The snapshot's pixels at each control's centre (the viewport is measured from the top left).
    im = Image.open(shot).convert("RGB")
    scale_x = im.size[0] / 400.0

    def centre(line):
        x, y, w, h = line["viewport"]
        return im.getpixel((int((x + w / 2) * scale_x), int((y + h / 2) * scale_x)))

    wants = [("type 3", a, (albedo[0], rough, 255)), ("type 1", b, albedo), ("all white", d, (255, 255, 255)),
             ("type 2", e, albedo)]
    for label, line, want in wants:
        px = centre(line)
        c.check(all(abs(px[k] - want[k]) <= 2 for k in range(3)), "%s: pixel %r, channel images %r" % (label, px, want))
    px = Image.open(os.path.join(folder, "shot2.png")).convert("RGB")
    x, y, w, h = a2["viewport"]
    c.check(px.getpixel((int((x + w / 2) * scale_x), int((y + h / 2) * scale_x))) == (255, 255, 255),
            "a rewritten map shows at the next draw")

# A preview scrolled partly above the root's top edge: the hidden part comes off the viewport's
# height, the viewport starts at the top row, and the part left in view still shows the channel.
p = script(f"""main 400 300
scene {scene}
scenecmd project P current
add scrollbox S 90 40
add exportpreview F P 0 {ALBEDO},-1,-1,-1 80 100
end
move S
wheel -24
pass 2
snapshot main scrolled.png
print exportpreview F
print quad F
print quad S
""", "scrolled")
got, quads = p.get("exportpreview", []), p.get("quad", [])
c.check(len(got) == 1 and got[0]["viewport"] is not None and len(quads) == 2, "a drawn preview and two quads: %r" % p)
if len(got) == 1 and got[0]["viewport"] is not None and len(quads) == 2:
    (l, b, r, t), box = quads
    hidden = t - 300
    c.check(hidden > 0, "the preview reaches above the root's top: %r" % quads)
    x, y, w, h = got[0]["viewport"]
    c.check((x, y, w) == (int(l), 0, int(r - l)) and h == int(t - b) - int(hidden),
            "viewport %r for the quad %r under a root 300 high" % (got[0]["viewport"], quads[0]))
    im = Image.open(os.path.join(folder, "scrolled.png")).convert("RGB")
    sx = im.size[0] / 400.0
    px = im.getpixel((int((box[0] + box[2]) / 2 * sx), int((300 - (box[1] + box[3]) / 2) * sx)))
    c.check(all(abs(px[k] - albedo[k]) <= 2 for k in range(3)), "scrolled preview pixel %r, albedo %r" % (px, albedo))

# Refusals: no such object, a bad source list, and the preview name for the set and print forms.
for line in ("add exportpreview X Nope 0 -1,-1,-1,-1", "add exportpreview X P 0 1,2,3",
             "add exportpreview X P x -1,-1,-1,-1", "exportpreviewset Nope 0 -1,-1,-1,-1", "print exportpreview Nope"):
    code, _, err = __import__("guirun").run_script(KVTOOL, f"main 400 300\nscene {scene}\n{line}\n", "refused")
    c.check(code != 0 and err.strip(), "refused %r: exit %d" % (line, code))
sys.exit(c.finish())
