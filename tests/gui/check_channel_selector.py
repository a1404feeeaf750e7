"""kvtool gui run: the "Active Maps" channel selector on the headless desktop: its button grid,
preferred height, labels, click, Alt-click isolation and a drag across buttons with one undo
name and one change callback, and no hover left behind when the cursor goes.

Usage: check_channel_selector.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])

GRID = """main 600 400
add channelselector all 250
add channelselector one 250 allowed 0x4
add channelselector narrow 120 allowed 0x8000
print channelselector all
print channelselector one
print channelselector narrow
"""
p = c.script(GRID, "grid")
sel_all, sel_one, sel_narrow = p["channelselector"]
buttons = sel_all["buttons"]
c.check(len(buttons) == 24 and all(b["w"] == 56.5 and b["h"] == 24 for b in buttons), "24 buttons 56.5 wide")
c.check(sorted({b["y"] for b in buttons}) == [6 + 28 * r for r in range(6)], "six rows 28 apart")
c.check([b["channel"] for b in buttons[:5]] == [2, 11, 5, 4, 3] and buttons[1]["x"] == 6 + 60.5, "display order")
c.check(sel_all["height"] == 174 and sel_one["height"] == 34, "preferred heights 174 and 34")
c.check(sel_narrow["buttons"][0]["label"] == "Transmiss.", "narrow label falls back to the short name")
c.check(sel_all["mask"] == 0xFFFFFF, "all on")

CLICKS = """main 600 400
add channelselector s 250
click text:Rough
print channelselector s
print undo
print log
keydown Alt
click text:Normal
keyup Alt
print channelselector s
print undo
print log
"""
p = c.script(CLICKS, "clicks")
first, isolated = p["channelselector"]
c.check(first["mask"] == 0xFFFFFF & ~(1 << 5), "click switches Roughness off")
c.check(p["undo"] == [["Disable Channel"], ["Isolate Channel"]], "undo steps of the clicks: %s" % p["undo"])
c.check(isolated["mask"] == 1 << 1, "Alt-click isolates Normal")
c.check(p["log"] == [["s.change"], ["s.change"]], "each click runs the callback once: %s" % p["log"])

DRAG = """main 600 400
add channelselector s 250
move text:Rough
press
move text:Gloss
move text:Spec.
move text:Metal
print log
release
print channelselector s
print undo
print log
"""
p = c.script(DRAG, "drag")
mask = p["channelselector"][0]["mask"]
c.check(mask == 0xFFFFFF & ~((1 << 5) | (1 << 4) | (1 << 3) | (1 << 6)), "drag turns four off: %x" % mask)
c.check(p["log"] == [[], ["s.change"]], "one change, on release: %s" % p["log"])
c.check(p["undo"] == [["Disable Channels"]], "one Disable Channels step: %s" % p["undo"])

# Drawn: an on button #6c6c6c, an off one #4d4d4d (the snapshot is the frame as shown).
with tempfile.TemporaryDirectory() as folder:
    script = os.path.join(folder, "draw.kvs")
    with open(script, "w") as f:
        f.write("main 600 400\nadd channelselector s 250 allowed 0x6 mask 0x4\nprint quad s\nsnapshot main sel.png\n")
    r = subprocess.run([sys.argv[1], "gui", "run", script, "--out", folder], capture_output=True, text=True, timeout=120)
    c.check(r.returncode == 0, "draw script: %s" % r.stderr[-300:])
    quad = [line for line in r.stdout.splitlines() if line.startswith("quad=")]
    if r.returncode == 0 and quad:
        left, _, _, top = eval(quad[0][5:])
        image = Image.open(os.path.join(folder, "sel.png")).convert("RGB")
        y = image.height - top + 9
        c.check(image.getpixel((left + 9, y)) == (108, 108, 108), "on button colour")
        c.check(image.getpixel((left + 70, y)) == (77, 77, 77), "off button colour")

# The cursor leaving the selector leaves no button hovered: the frame after it is the one before
# the cursor came (a hovered button is drawn 1 larger, its label white).
with tempfile.TemporaryDirectory() as folder:
    script = os.path.join(folder, "hover.kvs")
    with open(script, "w") as f:
        f.write("main 600 400\nadd channelselector s 250\npass 2\nsnapshot main never.png\nmove text:Albedo\npass 2\n"
                "snapshot main over.png\nmove 590 10\npass 2\nsnapshot main left.png\n")
    r = subprocess.run([sys.argv[1], "gui", "run", script, "--out", folder], capture_output=True, text=True, timeout=120)
    c.check(r.returncode == 0, "hover script: %s" % r.stderr[-300:])
    if r.returncode == 0:
        never, over, left = (Image.open(os.path.join(folder, n + ".png")).convert("RGB").tobytes()
                             for n in ("never", "over", "left"))
        c.check(over != never, "a hovered button is drawn apart")
        c.check(left == never, "no button stays hovered after the cursor left the selector")

for f in c.failures:
    print("FAIL:", f)
sys.exit(1 if c.failures else 0)
