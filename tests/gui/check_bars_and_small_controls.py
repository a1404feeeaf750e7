"""kvtool gui run: the tool bar, status bar, search bar, size editor, picture window, preview
button with its pop-up and the small controls, through the dispatcher on the headless desktop.

Usage: check_bars_and_small_controls.py KVTOOL (run in the checkout's root with Debian's Python)."""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks, run_script  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)

with open("data/gui/font/segoeUI9.ini") as f:
    WIDTHS = {int(a): int(b) for a, b in (l.strip().split("=") for l in f.read().split("\n")[1:] if l.strip())}


FONT_SIZE = Image.open("data/gui/font/segoeUI9.tga").height // 16


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return True


def width(text):
    """The width the GUI measures for one line of the default font."""
    return sum(WIDTHS[ord(ch)] for ch in text) + 1 if text else 0


# ---- Tool bar -----------------------------------------------------------------------------
# No selection: the nine transform and area tools 32 apart from x 4, the separator after them
# and the options area behind it. Selecting the current tool again posts one event with equal
# codes; a request for a code the bar lacks is dropped at the next pass; a list without the
# current code makes its first tool current; an empty list leaves no tool.
TOOLBAR = """main 800 400
toolbar
print toolbar
toolselect SLCT
print toolbar
request ZZZZ
pass
print toolbar
request TRSL
pass
print toolbar
toolselect ZZZZ
print toolbar
tools SASE,-,TRSL
print toolbar
tools -
print toolbar
"""
p = c.script(TOOLBAR, "toolbar")
bars = p.get("toolbar", [])
if len(bars) == 7:
    first = bars[0]
    codes = ["SLCT", "TRSL", "ROT8", "SCLE", "XFRM", "SASM", "SASE", "LAPL", "LAPS"]
    c.check([b["code"] for b in first["buttons"]] == codes, "toolbar codes: %r" % first["buttons"])
    c.check([b["x0"] for b in first["buttons"]] == [4 + 32 * i for i in range(9)], "button x: %r" % first["buttons"])
    c.check(all(b["x1"] - b["x0"] == 28 for b in first["buttons"]), "buttons 28 wide")
    c.check(first["separator"] == [292, 295, True] and first["options"] == 296, "separator/options: %r" % first)
    c.check(first["current"] == "SLCT" and [b["lit"] for b in first["buttons"]] == [True] + [False] * 8,
            "first tool current and lit: %r" % first)
    c.check(bars[1]["events"] == [["SLCT", "SLCT"]], "reselect posts equal codes: %r" % bars[1]["events"])
    c.check(bars[2]["current"] == "SLCT" and bars[2]["events"] == [], "unknown request dropped: %r" % bars[2])
    c.check(bars[3]["current"] == "TRSL" and bars[3]["events"] == [["SLCT", "TRSL"]], "request taken: %r" % bars[3])
    c.check(bars[4]["current"] is None and bars[4]["events"] == [], "a missing code leaves no tool: %r" % bars[4])
    # The ellipse tool puts its "Shadowing" box into the options area, so the separator shows.
    c.check([b["code"] for b in bars[5]["buttons"]] == ["SASE", "TRSL"] and bars[5]["current"] == "SASE"
            and bars[5]["separator"] == [68, 71, False] and bars[5]["options"] == 72,
            "empty entries take no place, first tool current: %r" % bars[5])
    c.check(bars[6]["buttons"] == [] and bars[6]["separator"] == [4, 7, True] and bars[6]["options"] == 8
            and bars[6]["current"] is None, "empty list: %r" % bars[6])
else:
    c.check(False, "toolbar prints: %r" % bars)

# A rebuild keeps the current tool when the new list has its code; a request for the current
# code made before the rebuild is only cleared.
p = c.script("main 800 400\ntoolbar\ntoolselect SASM\nprint toolbar\ntoolschanged\nrequest SASM\npass\n"
             "print toolbar\n", "rebuild")
rb = p.get("toolbar", [])
c.check(len(rb) == 2 and rb[1]["current"] == "SASM" and len(rb[1]["buttons"]) == 9
        and rb[1]["events"] == [["SASM", "SASM"]], "rebuild keeps the tool, request cleared: %r" % rb[1:])

# Tool keys reach the bar through the shortcut walk and become a request: W selects TRSL.
p = c.script("main 800 400\ntoolbar\nfocus main\nkey W\npass\nprint toolbar\n", "toolkeys")
c.check(p.get("toolbar", [{}])[0].get("current") == "TRSL", "W selects TRSL: %r" % p.get("toolbar"))

# ---- Status bar ---------------------------------------------------------------------------
STATUS = """main 800 400
statusbar
print quad statusbar
vram 749 1000
print status
vram 750 1000
autosave 1 1 125
downloads 1
print status
vram 900 1000
autosave 1 1 -5
downloads 2
print status
autosave 0 1 5
downloads 1
logerror "disk full"
print status
click right statusbar
print status
click left statusbar
print status
vram 1 0
autosave 1 2 0
print status
"""
p = c.script(STATUS, "status")
st = [s["texts"] for s in p.get("status", [])]
quad = p.get("quad", [[0, 0, 0, 0]])[0]
W = quad[2] - quad[0]
WHITE, YELLOW, RED = [0.6, 0.6, 0.6, 1], [0.9, 0.9, 0.2, 1], [0.9, 0.2, 0.2, 1]


def near(a, b):
    return all(abs(x - y) < 1e-5 for x, y in zip(a, b))


def texts(entry):
    return [(t["text"], t["x"]) for t in entry]


if len(st) == 7:
    v = "VRAM: 75%"
    c.check(texts(st[0]) == [(v, W - width(v) - 8)], "74.9 %%: %r" % st[0])
    c.check(not near(st[0][0]["color"], YELLOW) and not near(st[0][0]["color"], RED), "74.9 %% in the bar's colour")
    a, d = "Autosave in 2:05", "Downloading 1 library asset..."
    w1 = width(v)
    c.check(texts(st[1]) == [(v, W - w1 - 8), (a, W - w1 - width(a) - 16), (d, W - w1 - width(a) - 16 - width(d) - 16)],
            "autosave and one download: %r" % st[1])
    c.check(near(st[1][0]["color"], YELLOW), "75 %% yellow: %r" % st[1][0])
    c.check(near(st[2][0]["color"], RED) and st[2][0]["text"] == "VRAM: 90%", "90 %% red: %r" % st[2][0])
    c.check(st[2][1]["text"] == "Autosave in 0:00", "past due: %r" % st[2])
    c.check(st[2][2]["text"] == "Downloading 2 library assets...", "two downloads: %r" % st[2])
    e = "Error: disk full"
    c.check(texts(st[3]) == [(e, FONT_SIZE + 8), ("VRAM: 90%", W - width("VRAM: 90%") - 8),
                             (d, W - width("VRAM: 90%") - width(d) - 16)], "error and no autosave: %r" % st[3])
    c.check(near(st[3][0]["color"], RED), "error in red")
    c.check(st[4][0]["text"] == e, "a right click keeps the error: %r" % st[4])
    c.check(all(t["text"] != e for t in st[5]), "a left click clears the error: %r" % st[5])
    c.check([t["text"] for t in st[6]] == ["Autosaving...", d], "no budget, no VRAM text: %r" % st[6])
    c.check(st[6][0]["x"] == W - width("Autosaving...") - 16, "autosave without VRAM text: %r" % st[6])
else:
    c.check(False, "status prints: %r" % st)

# An error too long for the room left of the right-hand texts is cut at its end with "..." in
# whole characters, and stops 16 units short of them instead of running under them.
LONG = """main 400 200
statusbar
vram 50 100
downloads 2
logerror "%s"
print status
"""
for msg in ("a fairly long error message that runs on past the figures at the right", "\u00e9" * 80):
    p = c.script(LONG % msg, "statuslong")
    lt = p.get("status", [{"texts": []}])[0]["texts"]
    c.check(len(lt) == 3 and lt[0]["text"].endswith("...") and ("Error: " + msg).startswith(lt[0]["text"][:-3]),
            "a long error is cut at its end: %r" % lt)
    if len(lt) == 3:
        c.check(lt[0]["x"] + width(lt[0]["text"]) <= min(t["x"] for t in lt[1:]) - 16,
                "a long error stops short of the right-hand texts: %r" % lt)

# In a narrow window the right-hand texts that would reach over the console button are left
# out, the download count first, then the autosave state: none is drawn left of where the
# error starts.
NARROW = """main %d 200
statusbar
vram 950 1000
autosave 1 1 125
downloads 3
print status
"""
seen = []
for w in (160, 250, 600):
    nt = c.script(NARROW % w, "statusnarrow").get("status", [{"texts": []}])[0]["texts"]
    seen.append([t["text"].split()[0] for t in nt])
    c.check(all(t["x"] >= FONT_SIZE + 8 for t in nt), "width %d: no text over the console button: %r" % (w, nt))
c.check(seen == [["VRAM:"], ["VRAM:", "Autosave"], ["VRAM:", "Autosave", "Downloading"]],
        "texts kept by priority as the window narrows: %r" % seen)

# The console button (a square at the bar's left end) opens the console and keeps the error;
# without figures of its own the bar reads the device's video memory.
CONSOLE = """main 800 400
window console
statusbar
print quad statusbar
logerror boom
move %g %g
press
release
pass
print frames
print status
"""
p = c.script(CONSOLE % (quad[0] + 11, quad[1] + 11), "console")
frames = p.get("frames", [[]])[0]
c.check(any("console" in f["windows"] for f in frames), "the console button opens the console: %r" % frames)
cs = p.get("status", [{"texts": []}])[0]["texts"]
c.check(cs and cs[0]["text"] == "Error: boom", "the console button keeps the error: %r" % cs)
c.check(any(t["text"].startswith("VRAM: ") for t in cs), "the device's video memory is shown: %r" % cs)
c.check(quad[3] - quad[1] == FONT_SIZE + 6, "bar height font size + 6: %r" % quad)

# ---- Search bar ---------------------------------------------------------------------------
SEARCH = """main 600 300
add searchbar s 400
commit s "Wood  Metal wood (x"
print tags s
print log
commit s METAL
print tags s
print log
commit s Stone
print tags s
print log
"""
p = c.script(SEARCH, "search")
tags = p.get("tags", [])

def tw(label):
    return -(-(2 * width("_") + width(label) + width("_x_")) // 1)


if len(tags) == 3:
    t0 = tags[0]
    c.check([t["label"] for t in t0["tags"]] == ["Wood", "Metal"], "two tags: %r" % t0)
    c.check(t0["tags"][0]["x0"] == 26 and t0["tags"][0]["x1"] == 26 + tw("Wood"), "Wood at 26: %r" % t0)
    c.check(t0["tags"][1]["x0"] == 26 + tw("Wood") + 2, "Metal 2 right of Wood: %r" % t0)
    c.check(t0["box"][0] == t0["tags"][1]["x1"] + 2, "box 2 right of Metal: %r" % t0)
    c.check(tags[1]["tags"] == t0["tags"] and p["log"][1] == ["s.tags"], "METAL adds nothing, logs tags: %r" % p["log"])
    t2 = tags[2]["tags"]
else:
    c.check(False, "tags prints: %r" % tags)
    t2 = []

# Closing the first of three tags (its close button: 4 from its right end) moves the others
# left by its width + 2; typing and deleting a character reports the text twice; a further
# Backspace removes the rightmost tag; "Clear Search" puts the box back at 26.
if len(t2) == 3:
    first = t2[0]
    close_x = 9 + first["x1"] - 8
    CLOSE = """main 600 300
add searchbar s 400
commit s "Wood Metal Stone"
print quad s
move %g 260
press
release
print tags s
move s 150 0
press
release
type a
key Backspace
print log
key Backspace
print log
print tags s
move s -190 0
press right
release right
move "menu:Clear Search"
press
release
print tags s
print log
""" % close_x
    p = c.script(CLOSE, "searchclose")
    tg = p.get("tags", [])
    if len(tg) == 3:
        shift = first["x1"] - first["x0"] + 2
        c.check([(t["label"], t["x0"]) for t in tg[0]["tags"]] == [(t["label"], t["x0"] - shift) for t in t2[1:]],
                "closing the first moves the rest left by its width + 2: %r" % tg[0])
        c.check(tg[0]["box"][0] == t2[2]["x1"] - shift + 2, "the box follows: %r" % tg[0])
        logs = p.get("log", [])
        c.check(logs and logs[0][-2:] == ["s.text:a", "s.text:"], "typing then deleting: %r" % logs)
        c.check(len(logs) > 1 and logs[1] == ["s.tags"] and [t["label"] for t in tg[1]["tags"]] == ["Metal"],
                "Backspace in an empty field removes the rightmost tag: %r %r" % (logs, tg[1]))
        c.check(tg[2]["tags"] == [] and tg[2]["box"][0] == 26, "Clear Search: %r" % tg[2])
    else:
        c.check(False, "search close prints: %r" % tg)

# A blank typed into the empty field, or deleted from it, is an edit of the text and keeps the
# tags; only Backspace in a field that was already empty removes the rightmost one.
BLANK = """main 600 300
add searchbar s 400
commit s "Wood Metal Stone"
move s 150 0
press
release
type " "
print tags s
key Backspace
print tags s
key Backspace
print tags s
"""
p = c.script(BLANK, "searchblank")
bl = [[t["label"] for t in x["tags"]] for x in p.get("tags", [])]
c.check(bl == [["Wood", "Metal", "Stone"]] * 2 + [["Wood", "Metal"]], "blanks keep the tags: %r" % bl)

# Tags that run past a narrow bar move left so that the field keeps 60 units of the bar (what is
# typed stays in sight), and move back once Backspace made room; a word wider than the bar too.
NARROW = """main 600 300
add searchbar s 200
commit s "Wood Metal"
print tags s
commit s Stone
print tags s
move s 70 0
press
release
key Backspace
print tags s
commit s %s
print tags s
""" % ("x" * 120)
p = c.script(NARROW, "searchnarrow")
nt = p.get("tags", [])
if len(nt) == 4:
    for t in nt:
        c.check(t["box"] == [140, 200] or t["box"][0] == t["tags"][-1]["x1"] + 2 and t["box"][1] - t["box"][0] >= 60,
                "the field stays in the bar: %r" % t)
    c.check(nt[1]["box"] == [140, 200] and nt[1]["tags"][-1]["x1"] == 138
            and [t["x1"] - t["x0"] for t in nt[1]["tags"]] == [tw("Wood"), tw("Metal"), tw("Stone")],
            "three tags in 200 units end 2 left of a 60-unit field: %r" % nt[1])
    c.check(nt[2]["tags"] == nt[0]["tags"], "Backspace puts the two tags back in their places: %r %r" % (nt[2], nt[0]))
    c.check(nt[3]["box"] == [140, 200], "a word wider than the bar: %r" % nt[3])
else:
    c.check(False, "narrow search prints: %r" % nt)

# ---- Size editor --------------------------------------------------------------------------
SIZE = """main 600 300
add sizeeditor z locked
click z.width
combo Ctrl+A
type 2000
key Return
print size z
print log
max z 1600 1600
print size z
print log
click z.width
key Return
print log
add sizeeditor p 1000 1000 pow2
move p.wspin 0 4
press
release
print size p
move p.wspin 0 4
press
release
print size p
move p.wspin 0 -4
press
release
print size p
add sizeeditor q 1 1 pow2
move q.wspin 0 -4
press
release
add sizeeditor u 1 1
move u.hspin 0 -4
press
release
print size q
print size u
print log
"""
p = c.script(SIZE, "size")
sz = [(s["w"], s["h"]) for s in p.get("size", [])]
c.check(sz == [(2000, 1500), (1600, 1200), (1024, 1000), (2048, 1000), (1024, 1000), (1, 1), (1, 1)],
        "size editor values: %r" % sz)
logs = p.get("log", [])
c.check(logs[:3] == [["z.size", "z.commit"], ["z.size"], ["z.commit"]], "Return commits once without a size: %r" % logs)
c.check(len(logs) > 3 and logs[3] == ["p.size"] * 3, "stepping down from 1 is refused: %r" % logs)

# A width of 0 keeps the previous aspect (4:3 of the defaults), so the lock still works.
ZERO = """main 600 300
add sizeeditor z 0 300
print size z
click z.lock
click z.height
combo Ctrl+A
type 600
key Return
print size z
"""
p = c.script(ZERO, "sizezero")
zs = p.get("size", [])
c.check(len(zs) == 2 and abs(zs[0]["aspect"] - 4 / 3) < 1e-5 and zs[1]["locked"] and (zs[1]["w"], zs[1]["h"]) == (800, 600),
        "width 0 keeps the aspect: %r" % zs)

# ---- Picture window -----------------------------------------------------------------------
with tempfile.TemporaryDirectory() as folder:
    big = os.path.join(folder, "big.png")
    small = os.path.join(folder, "small.png")
    note = os.path.join(folder, "note.txt")
    broken = os.path.join(folder, "broken.png")
    with open(broken, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n not really")
    Image.new("RGBA", (2048, 2048), (200, 100, 50, 255)).save(big)
    Image.new("RGBA", (64, 32), (20, 200, 50, 255)).save(small)
    with open(note, "w") as f:
        f.write("not a picture")
    PICTURE = """main 800 600
picture %s
print picture
picture volume:8
print picture
picture %s Named
print picture
show texturepreview
pass
hide texturepreview
pass
print picture
show texturepreview
pass
drop texturepreview %s
pass
print picture
drop texturepreview %s
pass
print picture
drop texturepreview %s
pass
print picture
""" % (big, small, note, small, broken)
    p = c.script(PICTURE, "picture")
    pics = p.get("picture", [])
    if len(pics) == 7:
        c.check(pics[0]["info"] == "big.png:  2048 x 2048 / 32 bpp / 21.3 MB", "info line: %r" % pics[0])
        c.check(pics[0]["slider"] == {"label": "Mip Bias Preview", "min": 0, "max": 9, "hidden": False}, "2D slider")
        c.check(pics[1]["slider"]["label"] == "Z Coordinate" and pics[1]["slider"]["max"] == 1, "volume: %r" % pics[1])
        c.check(pics[2]["slider"]["label"] == "Mip Bias Preview" and pics[2]["slider"]["max"] == 9
                and pics[2]["title"] == "Named", "back to 2D: %r" % pics[2])
        # An emptied window names no picture: not the one it showed before.
        c.check(not pics[3]["texture"] and pics[3]["title"] == "Texture Preview" and pics[3]["info"] == "texture",
                "hiding clears: %r" % pics[3])
        c.check(not pics[4]["texture"], "a text file is refused: %r" % pics[4])
        c.check(pics[5]["texture"] and pics[5]["info"] == "small.png:  64 x 32 / 32 bpp / 0.0 MB",
                "dropped PNG named in its line: %r" % pics[5])
        c.check(not pics[6]["texture"] and pics[6]["title"] == "Texture Preview" and pics[6]["info"] == "texture",
                "a broken PNG is taken and leaves the window empty: %r" % pics[6])
    else:
        c.check(False, "picture prints: %r" % pics)

    # A texture slot's preview follows the slot: a file loaded into it brings its own line, an
    # emptied slot empties the window.
    p = c.script("main 900 700\nadd texturebox t\npass\ndialog %s\nclick t.thumb\nclick t.preview\npass\n"
                 "print picture\ndialog %s\nclick t.thumb\npass\nprint picture\nclick t.clear\npass\n"
                 "print picture\n" % (small, big), "picture follows")
    infos = [(v["info"], v["texture"]) for v in p.get("picture", []) if isinstance(v, dict)]
    c.check(infos == [("small.png:  64 x 32 / 32 bpp / 0.0 MB", True), ("big.png:  2048 x 2048 / 32 bpp / 16.0 MB", True),
                      ("texture", False)], "the preview follows its slot: %r" % infos)

    # The view in the real frame: the information line stays inside the window below the
    # canvas; the wheel zooms (a 16384 x 16 strip, under half a unit high at first, grows to
    # several rows); a 1 x 1 picture dragged right by twice the canvas stops with 12 units inside.
    wide = os.path.join(folder, "wide.png")
    dot = os.path.join(folder, "dot.png")
    Image.new("RGB", (16384, 16), (0, 255, 0)).save(wide)
    Image.new("RGB", (1, 1), (255, 0, 0)).save(dot)
    VIEW = """main 800 600
picture %s
show texturepreview
pass
snapshot texturepreview start.png
move "text:Reset View" -210 -230
wheel 600
pass
snapshot texturepreview zoomed.png
picture %s
click "text:Reset View"
move "text:Reset View" -210 -230
press
move "text:Reset View" 0 -230
move "text:Reset View" 20 -230
release
move "text:Reset View" -210 -230
press
move "text:Reset View" 0 -230
move "text:Reset View" 20 -230
release
snapshot texturepreview panned.png
""" % (wide, dot)
    write(os.path.join(folder, "view.kvs"), VIEW)
    result = subprocess.run([KVTOOL, "gui", "run", os.path.join(folder, "view.kvs"), "--out", folder], capture_output=True)
    c.check(result.returncode == 0, "picture view script: %r" % result.stderr[-300:])
    if result.returncode == 0:
        def pixels(name, test):
            im = Image.open(os.path.join(folder, name)).convert("RGB")
            return im, [(x, y) for y in range(im.size[1]) for x in range(im.size[0]) if test(im.getpixel((x, y)))]

        im, _ = pixels("start.png", lambda px: False)
        W, H = im.size
        checker = {(102, 102, 102), (154, 154, 154)}
        bottom = [(x, y) for y in range(H - 14, H - 4) for x in range(8, W - 8) if im.getpixel((x, y)) in checker]
        c.check(not bottom, "the canvas ends above the information line: checkerboard at %r" % bottom[:2])
        _, green = pixels("zoomed.png", lambda px: px[1] > 200 and px[0] < 50)
        rows = {y for _, y in green}
        c.check(len(rows) >= 8, "the wheel zooms the 16384 x 16 strip to several rows: %d" % len(rows))
        _, red = pixels("panned.png", lambda px: px[0] > 200 and px[1] < 50)
        xs = sorted({x for x, _ in red})
        c.check(len(xs) in range(10, 15) and xs[-1] > W - 20, "a pan past the edge keeps 12 units in view: %r" % xs[:3])

    # A one-channel picture (8 and 16 bits) is shown grey at its own value, not as the red of
    # its only channel.
    for bits, mode, value in ((8, "L", 110), (16, "I;16", 110 * 257)):
        grey = os.path.join(folder, "grey%d.png" % bits)
        Image.new(mode, (64, 64), value).save(grey)
        write(os.path.join(folder, "grey.kvs"), "main 800 600\npicture %s\nshow texturepreview\npass\n"
              "snapshot texturepreview grey%d.png\n" % (grey, bits))
        result = subprocess.run([KVTOOL, "gui", "run", os.path.join(folder, "grey.kvs"), "--out", folder],
                                capture_output=True)
        c.check(result.returncode == 0, "grey picture script: %r" % result.stderr[-300:])
        if result.returncode == 0:
            im = Image.open(os.path.join(folder, "grey%d.png" % bits)).convert("RGB")
            centre = im.getpixel((im.size[0] // 2, im.size[1] // 2))
            c.check(max(centre) - min(centre) <= 1 and abs(centre[0] - 110) <= 2,
                    "a %d-bit grey picture is shown grey 110: %r" % (bits, centre))

    # The picture is drawn with the canvas's own sampler: edges clamped and texels shown as
    # squares, so a picture of a red row over a blue one shows only red and blue, its bottom
    # edge not mixed with its top row (the texture's repeating sampler did), and the texture
    # keeps its own sampler for the materials that use it.
    rows = os.path.join(folder, "rows.png")
    two = Image.new("RGB", (2, 2), (0, 0, 255))
    two.putpixel((0, 0), (255, 0, 0))
    two.putpixel((1, 0), (255, 0, 0))
    two.save(rows)
    write(os.path.join(folder, "rows.kvs"), "main 800 600\npicture %s\nshow texturepreview\npass\n"
          "snapshot texturepreview rows.png\n" % rows)
    result = subprocess.run([KVTOOL, "gui", "run", os.path.join(folder, "rows.kvs"), "--out", folder],
                            capture_output=True)
    c.check(result.returncode == 0, "rows picture script: %r" % result.stderr[-300:])
    if result.returncode == 0:
        im = Image.open(os.path.join(folder, "rows.png")).convert("RGB")
        column = [im.getpixel((im.size[0] // 2, y)) for y in range(im.size[1])]
        red = [y for y, px in enumerate(column) if px[0] > 200 and px[2] < 30]
        blue = [y for y, px in enumerate(column) if px[2] > 200 and px[0] < 30]
        mixed = [y for y, px in enumerate(column) if 30 <= px[0] <= 200 and 30 <= px[2] <= 200 and px[1] < 30]
        c.check(red and blue and not mixed and max(red) < min(blue) and max(blue) - min(blue) == max(red) - min(red),
                "a red row over a blue one shows two clean halves: red %r, blue %r, mixed %r" %
                (red[:1] + red[-1:], blue[:1] + blue[-1:], mixed[:4]))

    # ---- Preview button -------------------------------------------------------------------
    grad = os.path.join(folder, "grad.png")
    g = Image.new("RGBA", (64, 32))
    for y in range(32):
        for x in range(64):
            g.putpixel((x, y), (x * 4, y * 8, 128, 255))
    g.save(grad)
    PREVIEW = """main 300 200
add previewbutton pb %s popup
add previewbutton pd %s
enable pd 0
print quad pb
print quad pd
snapshot main snap.png
move pb
wait 0.9
print popup
wait 0.2
print popup
wait 0.15
print popup
move pb 2 2
wait 0.1
print popup
wait 0.1
print popup
click pb
wait 0.2
click pb
print log
click pb
print log
""" % (grad, grad)
    p = c.script(PREVIEW, "preview")
    pops = p.get("popup", [])
    c.check(len(pops) == 5 and pops[0] is None, "no pop-up before a second of rest: %r" % pops)
    if len(pops) == 5:
        c.check(pops[1] is not None and 0 < pops[1]["alpha"] < 1 and (pops[1]["w"], pops[1]["h"]) == (64, 32),
                "pop-up fading in at full size: %r" % pops[1])
        c.check(pops[2] is not None and pops[2]["alpha"] == 1, "full opacity 0.15 s later: %r" % pops[2])
        c.check(pops[3] is not None and pops[3]["alpha"] < 1, "a move closes it: %r" % pops[3])
        c.check(pops[4] is None, "gone after the fade: %r" % pops[4])
    logs = p.get("log", [])
    c.check(logs == [["pb.click", "pb.double"], ["pb.click"]], "double then a third press: %r" % logs)

    # Snapshots: the picture 1:1 in the enabled button, grey and half transparent when
    # disabled; a square texture centred in a wide textured control over the checkerboard.
    square = os.path.join(folder, "square.png")
    Image.new("RGBA", (32, 32), (255, 0, 0, 255)).save(square)
    SNAP = """main 400 200
add previewbutton pb %s
add previewbutton pd %s
enable pd 0
row
add textured tc 200 50 %s
print quad pb
print quad pd
print quad tc
snapshot main snap.png
""" % (grad, grad, square)
    if write(os.path.join(folder, "snap.kvs"), SNAP):
        result = subprocess.run([KVTOOL, "gui", "run", os.path.join(folder, "snap.kvs"), "--out", folder],
                                capture_output=True)
        quads = [json.loads(line.partition("=")[2]) for line in result.stdout.decode().splitlines()
                 if line.startswith("quad=")]
        c.check(result.returncode == 0 and len(quads) == 3, "snapshot script: %r" % result.stderr[-300:])
        if len(quads) == 3:
            im = Image.open(os.path.join(folder, "snap.png")).convert("RGBA")
            H = im.size[1]

            def at(x, y):
                return im.getpixel((int(x), H - 1 - int(y)))

            pb, pd, tc = quads
            worst = 0
            for y in range(32):
                for x in range(64):
                    want = g.getpixel((x, 31 - y))
                    got = at(pb[0] + x, pb[1] + y)
                    worst = max(worst, max(abs(a - b) for a, b in zip(want[:3], got[:3])))
            c.check(worst <= 2, "button picture equals the PNG within 2/255 (worst %d)" % worst)
            d = at(pd[0] + 40, pd[1] + 20)
            c.check(abs(d[0] - d[2]) > 0 or d[3] < 255 or d[0] < 100, "disabled picture dimmed: %r" % (d,))
            centre = at((tc[0] + tc[2]) / 2, (tc[1] + tc[3]) / 2)
            left = at(tc[0] + 20, (tc[1] + tc[3]) / 2)
            right = at(tc[2] - 20, (tc[1] + tc[3]) / 2)
            c.check(centre[0] > 200 and centre[1] < 30, "square picture in the middle: %r" % (centre,))
            c.check(left[0] == left[1] == left[2] and right[0] == right[1] == right[2],
                    "checkerboard left and right: %r %r" % (left, right))
            edge_in = at((tc[0] + tc[2]) / 2 - 24, (tc[1] + tc[3]) / 2)
            edge_out = at((tc[0] + tc[2]) / 2 - 26, (tc[1] + tc[3]) / 2)
            c.check(edge_in[0] > 200 and edge_out[0] == edge_out[1], "picture 50 wide, centred: %r %r" % (edge_in, edge_out))

# ---- Small controls -----------------------------------------------------------------------
SMALL = """main 600 400
add selectable st "Hello wörld text"
add textbox tb string
move st -40 0
press
release
print textselection st
wait 0.2
press
release
print textselection st
combo Ctrl+Shift+C
print clipboard
combo Ctrl+C
print clipboard
wait 0.5
move st -40 0
press
release
wait 0.4
press
release
print textselection st
contextbox tb 5 5
print focus
pass
print focus
click tb
pass
print focus
print quad ctx
"""
p = c.script(SMALL, "small")
sel = p.get("textselection", [])
c.check(len(sel) == 3 and sel[0]["start"] == sel[0]["end"] and sel[1] == {"start": 0, "end": 17}
        and sel[2]["start"] == sel[2]["end"], "double press 0.2 s selects all, 0.4 s starts empty: %r" % sel)
clips = p.get("clipboard", [])
c.check(len(clips) == 2 and clips[0]["text"] != "Hello wörld text" and clips[1]["text"] == "Hello wörld text",
        "Ctrl+Shift+C copies nothing, Ctrl+C the selection: %r" % clips)
focus = p.get("focus", [])
c.check(focus[:2] == ["ctx", "ctx"] and len(focus) == 3 and focus[2] != "ctx", "context box focus: %r" % focus)

# A drag that ends over the middle of "ö" copies whole characters only.
p = c.script('main 600 400\nadd selectable st "Hello wörld"\nprint quad st\n', "selquad")
q = p.get("quad", [[9, 380, 100, 396]])[0]
mid_o = q[0] + width("Hello w") + WIDTHS[ord("ö")] / 2
yc = (q[1] + q[3]) / 2
p = c.script('main 600 400\nadd selectable st "Hello wörld"\nmove %g %g\npress\nmove %g %g\nrelease\n'
             'combo Ctrl+C\nprint textselection st\nprint clipboard\n' % (q[0] + 1, yc, mid_o, yc), "seldrag")
clip = p.get("clipboard", [{}])[0].get("text")
sel = p.get("textselection", [{"start": 0, "end": 0}])[0]
try:
    whole = "Hello wörld".encode()[sel["start"]:sel["end"]].decode()
except UnicodeDecodeError:
    whole = None
c.check(whole is not None and clip == whole and clip.endswith(("w", "ö")),
        "drag copies whole characters: %r %r" % (clip, sel))

# The progress bar: 1 of 3 received fills 33 of 300 units; a total of 0 draws no bar; more
# received than the total announced fills the bar and no further.
PROGRESS = """main 400 200
add progress pr 300
row
add progress pz 300
row
add progress po 300
transfer pr 1 3 1
transfer pz 5 0 1
transfer po 9 3 1
print quad pr
print quad pz
print quad po
snapshot main progress.png
"""
with tempfile.TemporaryDirectory() as folder:
    write(os.path.join(folder, "p.kvs"), PROGRESS)
    result = subprocess.run([KVTOOL, "gui", "run", os.path.join(folder, "p.kvs"), "--out", folder], capture_output=True)
    quads = [json.loads(line.partition("=")[2]) for line in result.stdout.decode().splitlines() if line.startswith("quad=")]
    c.check(result.returncode == 0 and len(quads) == 3, "progress script: %r" % result.stderr[-300:])
    if len(quads) == 3:
        im = Image.open(os.path.join(folder, "progress.png")).convert("RGBA")
        W, H = im.size
        pr, pz, po = quads
        row = pr[1] + 1

        def green(px):
            return px[1] > px[0] + 20

        filled = [x - int(pr[0]) for x in range(int(pr[0]), int(pr[2])) if green(im.getpixel((x, H - 1 - int(row))))]
        c.check(filled and filled[-1] == 98 and len(filled) >= 95, "bar over 33 %% of 300 units: %r" % filled[-3:])
        zrow = pz[1] + 1
        c.check(not any(green(im.getpixel((x, H - 1 - int(zrow)))) for x in range(int(pz[0]), int(pz[2]))),
                "total 0 draws no bar")
        orow = H - 1 - int(po[1] + 1)
        over = [x for x in range(int(po[2]), W) if green(im.getpixel((x, orow)))]
        c.check(green(im.getpixel((int(po[2]) - 3, orow))) and not over,
                "9 of 3 fills its own 300 units only: green beyond at %r" % over[:3])

sys.exit(c.finish())
