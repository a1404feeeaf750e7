"""kvtool gui run: drag and drop through the dispatcher on the headless desktop: the start
threshold at the main frame's scale, the drag window's transparency and preview size, which of
the payload's callbacks a release runs over an accepting target, a refusing one and no frame at
all, files dropped from the desktop onto the main root and a menu button (ignored while a frame
is modal), a floating frame dragged by its caption onto the main dock, and one dropped on the
bottom edge of a floating frame low on the screen, and the empty auto stack's undock button.

Usage: check_drag.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


# 1. Drops at scale 1: nothing below 5 units, a drag window 30 % transparent at 5; released over
# an accepting target only "dropped" and the target's drop, over a refusing one only "refused",
# off every frame neither; the drag window goes with the release, which commits one history
# step.
DROPS = """main 600 400
add dragsource src 80 30
add droptarget yes 100 60
add droptarget no 100 60 refuse
move src
press
move src 4 0
print drag
move src 5 0
print drag
move yes
print log
print commits
release
print log
print commits
print drag
pass
print frames
move src
press
move src 0 10
move no
print log
release
print log
move src
press
move src 0 10
moves 1900 1000
release
print log
print drag
"""
p = c.script(DROPS, "drops")
drags = p.get("drag", [])
c.check(drags[:2] == [None, {"frame": "", "preview": None, "transparency": 30}],
        "threshold and transparency at scale 1: %r" % drags[:2])
c.check(p.get("log") == [["yes.over"], ["yes.drop", "src.dropped"], [], ["src.refused"], []],
        "drop outcomes: %r" % p.get("log"))
c.check(drags[2:] == [None, None], "no drag window after the releases: %r" % drags[2:])
c.check(p.get("commits") == [0, 1], "history commits before and after the drop: %r" % p.get("commits"))
c.check([f["name"] for f in p.get("frames", [[]])[0]] == ["main"], "drag frame gone: %r" % p.get("frames"))

# 2. Scale 1.5: the threshold is ceil(7.5) = 8 units, and the preview of three rows is a texture
# 1.5 times their union (140 x 68).
PREVIEW = """monitor 0 0 1920 1080 scale 1.5
main 600 400
add box r1 120 20
row
add box r2 100 20
row
add box r3 140 20
row
add dragsource src 80 30 preview r1,r2,r3
move src
press
move src 7 0
print drag
move src 8 0
print drag
release
"""
p = c.script(PREVIEW, "preview")
c.check(p.get("drag") == [None, {"frame": "", "preview": [210, 102], "transparency": 30}],
        "scale 1.5 threshold and preview: %r" % p.get("drag"))

# 3. Files from the desktop: the root's callback gets every file in order, a menu button the
# first; nothing arrives while a frame is modal.
FILES = """main 600 400
add menubutton mb Open a,b
drop 300 200 /tmp/a.png "/tmp/b c.obj"
print log
drop mb /tmp/x.png /tmp/y.png
print log
window dlg pref 100 100
modal dlg
pass
drop 300 200 /tmp/q.png
print log
"""
p = c.script(FILES, "files")
c.check(p.get("log") == [["root.file:/tmp/a.png", "root.file:/tmp/b c.obj"], ["mb.drop:/tmp/x.png"], []],
        "file drops: %r" % p.get("log"))

# 4. A floating frame dragged by its caption: over the main dock's left edge it is 50 %
# transparent, off every frame opaque; released on the edge its column joins the main dock
# left of the auto column and the emptied frame goes a pass later. Released over nothing it
# stays where it was moved, opaque.
DOCK = """main 1200 800
window tools pref 300 200
show tools
pass
dragframe tools 8 400 hold
print frames
moves 1500 900
print frames
moves 8 400
release
print frames
pass
print frames
print layout main
window more pref 300 200
show more
pass
dragframe more 1500 900
pass
print frames
"""
p = c.script(DOCK, "dock")
seen = [{f["name"]: f for f in frames} for frames in p.get("frames", [])]
floating = [s.get("tools", {}).get("transparency") for s in seen[:2]]
c.check(floating == [50, 0], "caption drag over the edge, then off every frame: %r" % floating)
c.check(len(seen) == 5 and len(seen[2]) == 2 and list(seen[3]) == ["main"],
        "docked frame deleted a pass after the release: %r" % [list(s) for s in seen])
layout = p.get("layout", [{}])[0]
widths = [(col["x"], col["w"]) for col in layout.get("columns", [])]
c.check(sorted(widths) == [(0, 300), (303, 891)], "main dock columns after the drop: %r" % widths)
more = seen[4].get("more") if len(seen) == 5 else None
# Its caption's centre followed the pointer to (1500, 900).
c.check(more is not None and more["transparency"] == 0 and (more["x"], more["y"]) == (1347, 891),
        "frame released over nothing stays floating, opaque: %r" % more)

# 5. A frame dropped on the bottom edge of a floating frame low on a 900-pixel screen: the frame
# grows by the dropped height and moves up so that it ends at the screen's bottom edge (it went
# past it, 1223 pixels down). A frame too tall for the screen is refused there, and the frame
# it was dropped on keeps its place and size.
GROW = """monitor 0 0 1600 900
main 1200 700
window low pref 300 200
window tab pref 300 400
window tall pref 300 700
show low
pass
dragframe low 800 560
pass
show tab
pass
print frames
dragframe tab 800 791
pass
print frames
show tall
pass
dragframe tall 800 895
pass
print frames
print layout low
"""
p = c.script(GROW, "grow")
seen = [{f["name"]: (f["x"], f["y"], f["w"], f["h"]) for f in frames} for frames in p.get("frames", [])]
c.check(len(seen) == 3 and seen[0].get("low") == (647, 551, 306, 245), "the low frame before the drops: %r" % seen[:1])
c.check(len(seen) == 3 and "tab" not in seen[1] and seen[1].get("low") == (647, 228, 306, 672),
        "the low frame after the drop at its bottom, inside the screen: %r" % seen[1:2])
c.check(len(seen) == 3 and "tall" in seen[2] and seen[2].get("low") == (647, 228, 306, 672),
        "a drop too tall for the screen refused, the frame kept: %r" % seen[2:])
rows = [[r["y"], r["h"]] for col in p.get("layout", [{}])[0].get("columns", []) for r in col["rows"]]
c.check(rows == [[427, 224], [0, 424]], "the low frame's rows after the refused drop: %r" % rows)

# 6. The auto stack's window hidden: the stack stays in the main frame, empty, and its undock
# button floats nothing; the window shown again comes back into it.
EMPTY = """main 800 500
window tools pref 300 200
show tools
pass
dragframe tools 8 250
pass
hide main
pass
move 782 486
click
pass
print frames
show main
pass
print frames
"""
p = c.script(EMPTY, "empty")
seen = [[(f["name"], f["w"], f["h"], f["windows"]) for f in frames] for frames in p.get("frames", [])]
c.check(seen[:1] == [[("main", 800, 500, ["tools"])]], "the empty auto stack's undock button: %r" % seen[:1])
c.check(seen[1:] == [[("main", 800, 500, ["main", "tools"])]], "the auto stack's window back: %r" % seen[1:])

sys.exit(c.finish())
