"""The GUI skins: scripts/gen_gui_skins.py reproduces data/gui/control byte for byte, every
skin of the size table exists as a premultiplied 32-bit TGA, and the sizes the docking code
relies on hold. Usage: check_skins.py (run in the checkout's root with Debian's Python)."""
import filecmp
import os
import subprocess
import sys
import tempfile

from PIL import Image

failures = []
table = {}
with open("scripts/gui_skin_sizes.txt") as f:
    for line in f:
        if line.strip() and not line.startswith("#"):
            name, w, h = line.split()
            table[name] = (int(w), int(h))

with tempfile.TemporaryDirectory() as folder:
    subprocess.run([sys.executable, "scripts/gen_gui_skins.py", folder], check=True, capture_output=True)
    for name in table:
        kept = os.path.join("data/gui/control", name)
        if not os.path.exists(kept) or not filecmp.cmp(os.path.join(folder, name), kept, shallow=False):
            failures.append("%s differs from the script's output" % kept)

for name, size in table.items():
    path = os.path.join("data/gui/control", name)
    if not os.path.exists(path):
        continue
    image = Image.open(path)
    if image.mode != "RGBA" or image.size != size:
        failures.append("%s is %s %s, the table says %s" % (name, image.mode, image.size, size))
    if any(r > a or g > a or b > a for r, g, b, a in image.getdata()):
        failures.append("%s is not premultiplied" % name)

pinned = {"dockseparator.tga": lambda w, h: (w, h) == (3, 3), "framebar.tga": lambda w, h: h == 18,
          "menubar.tga": lambda w, h: h == 20, "grabhandle.tga": lambda w, h: h == 12,
          "tabselectorbutton.tga": lambda w, h: h <= 24}
for name, rule in pinned.items():
    if name not in table or not rule(*table[name]):
        failures.append("%s breaks its pinned size" % name)

# The tree and list rows are half the background's height: at scale 1 they must hold the GUI
# font's line (the sheet's cell) with some room, and the background must read as alternating
# row stripes (every texel row one colour, the two halves different), not as bordered tiles.
with open("data/gui/font/segoeUI9.ini") as f:
    cell = int(f.readline().split("cell")[1])
background = Image.open("data/gui/control/outlinebackground.tga").convert("RGBA")
bw, bh = background.size
if bh % 2 or bh // 2 < cell + 2:
    failures.append("outlinebackground.tga is %d high: a row of %g cannot hold a %d-unit line" % (bh, bh / 2, cell))
rows = [set(background.getpixel((x, y)) for x in range(bw)) for y in range(bh)]
if any(len(r) != 1 for r in rows):
    failures.append("outlinebackground.tga has texel rows of several colours (borders or a grid)")
elif len(set(map(frozenset, rows[: bh // 2]))) != 1 or len(set(map(frozenset, rows[bh // 2:]))) != 1 \
        or rows[0] == rows[-1]:
    failures.append("outlinebackground.tga is not two stripes of one row each")

# A search tag's background is stretched as one quad under its white label: inside its edge it
# is opaque and dark, so the label reads over every part of it.
tag = Image.open("data/gui/control/browsertag.tga").convert("RGBA")
tw, th = tag.size
light = [(x, y) for y in range(2, th - 2) for x in range(2, tw - 2)
         if tag.getpixel((x, y))[3] < 255 or max(tag.getpixel((x, y))[:3]) >= 128]
if light:
    failures.append("browsertag.tga is light or see-through under the label at %r" % (light[:3],))

# A spinner shows an arrow up over its upper half and one down over its lower half (a plain
# square read as a check box); a press lights the half it holds and leaves the other as it was.
spin = {n: Image.open("data/gui/control/spinner%s.tga" % n).convert("RGBA") for n in ("", "up", "down")}
sw, sh = spin[""].size


def ink(image, y):
    """The columns of row y that the arrow covers (opaque and light)."""
    return [x for x in range(sw) if image.getpixel((x, y))[3] == 255 and min(image.getpixel((x, y))[:3]) >= 150]


def half(image, lower):
    return [image.getpixel((x, y)) for y in (range(sh // 2, sh) if lower else range(sh // 2)) for x in range(sw)]


upper, lower = [len(ink(spin[""], y)) for y in range(sh // 2)], [len(ink(spin[""], y)) for y in range(sh // 2, sh)]
narrowing = lambda widths: [w for w in widths if w]
if not narrowing(upper) or narrowing(upper) != sorted(narrowing(upper)) or len(set(narrowing(upper))) < 3 \
        or not narrowing(lower) or narrowing(lower) != sorted(narrowing(lower), reverse=True) \
        or len(set(narrowing(lower))) < 3:
    failures.append("spinner.tga shows no arrow up over its upper half and down over its lower half: %r %r"
                    % (upper, lower))
for name, lit in (("up", False), ("down", True)):
    if half(spin[name], not lit) != half(spin[""], not lit) or half(spin[name], lit) == half(spin[""], lit):
        failures.append("spinner%s.tga does not light only its own half of the spinner" % name)

for failure in failures:
    print("FAIL:", failure)
print("checked %d skins; %d failures" % (len(table), len(failures)))
sys.exit(1 if failures else 0)
