"""kvtool gui run: the small containers and pointer areas through the dispatcher on the headless
desktop: scroll boxes (thumb, gutter pages, held buttons on the virtual clock, the wheel, content
growing and shrinking), separators (the minimum height of the neighbours), input surfaces (the
pointer and pen snapshot, modifiers, wheel fall-through, hover changes), lockable controls,
auto-image boxes (texture size limit), disclosure panels (size and sliding open) and double-click
texts (the double-click window).

Usage: check_small_containers.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


# Scroll box 200 x 100 with 16-unit buttons and an 8-unit gutter. Short content hangs from the
# top without a thumb and ignores the wheel; grown to 400 it gets a 17-unit thumb at the top of
# the 68-unit track; a gutter click below the thumb scrolls one box height; a wheel notch (12
# units) scrolls 48 toward the top; the held down button scrolls 500 units per second (clamped
# at 300); shrinking the content clamps the offset, growing it keeps the offset; dragging the
# thumb scrolls in proportion; a gutter click above the thumb pages up.
SCROLL = """main 400 400
add scrollbox sb 200 100
add box c 150 40
end
print scroll sb
wheel -12
print scroll sb
size c 150 400
print scroll sb
move sb 96 -30
press
release
print scroll sb
wheel 12
print scroll sb
move sb 96 -48
press
wait 0.2
print scroll sb
wait 1
release
print scroll sb
size c 150 150
print scroll sb
size c 150 600
print scroll sb
move sb 96 26
press
move sb 96 0
release
print scroll sb
move sb 96 20
press
release
print scroll sb
"""
p = c.script(SCROLL, "scroll")
rows = p.get("scroll", [])
c.check(len(rows) == 11, "scroll: %d prints" % len(rows))
if len(rows) == 11:
    c.check(rows[0] == {"offset": 0, "thumb": None, "content": [0, 0, 192, 100]},
            "short content hangs from the top without a thumb: %s" % rows[0])
    c.check(rows[1]["offset"] == 0 and rows[1]["content"][3] == 100, "short content ignores the wheel: %s" % rows[1])
    c.check(rows[2] == {"offset": 0, "thumb": [51, 17], "content": [0, -300, 192, 100]},
            "grown content: thumb at the top: %s" % rows[2])
    c.check(rows[3]["offset"] == 100 and rows[3]["content"][3] == 200, "gutter click pages down: %s" % rows[3])
    c.check(rows[4]["offset"] == 52, "a wheel notch scrolls 4 x 12 toward the top: %s" % rows[4])
    # 0.2 s of the held button in passes of 1/60 s, give or take the press pass.
    c.check(abs(rows[5]["offset"] - (52 + 500 * 0.2)) <= 2 * 500 / 60.0 + 1e-3,
            "held down button: 500 units per second: %s" % rows[5])
    c.check(rows[6]["offset"] == 300 and rows[6]["thumb"] == [0, 17] and rows[6]["content"][1] == 0,
            "held down button stops at the end: %s" % rows[6])
    c.check(rows[7]["offset"] == 50 and rows[7]["content"] == [0, 0, 192, 150],
            "shrinking content clamps the offset: %s" % rows[7])
    c.check(rows[8]["offset"] == 50 and rows[8]["thumb"] == [46, 16], "growing content keeps the offset: %s" % rows[8])
    # The 16-unit thumb travels 52 units for 500 of offset: 26 units down the track is 250.
    c.check(rows[9]["offset"] == 300, "the dragged thumb follows the pointer: %s" % rows[9])
    c.check(rows[10]["offset"] == 200, "a gutter click above the thumb pages up: %s" % rows[10])

# The wheel scrolls another control under a still pointer: that control is hovered and its
# tooltip follows, where the one scrolled away stayed lit and kept its tooltip until the pointer
# moved.
UNDER = """main 400 300
add scrollbox sb 200 60
add drawer d Title
add box a 180 40
row
add box b 180 40
row
add box c 180 40
end
end
tooltip a Alpha
tooltip c Gamma
move a
wait 1
print tooltip
wheel -24
pass
print hover
print tooltip
wait 1
print tooltip
"""
p = c.script(UNDER, "under")
tips = [t and t["text"] for t in p.get("tooltip", [])]
c.check(p.get("hover") == ["c"] and tips == ["Alpha", None, "Gamma"],
        "the control scrolled under the pointer is hovered: %r %r" % (p.get("hover"), tips))

# Separator with minimum 20 between a 300-high and a 60-high box: dragging it 290 units up
# stops the upper box at 20 and gives the lower one the 280 it lost; dragging down far stops the
# lower one at 20.
SEPARATOR = """main 400 600
add box a 100 300
add separator sep 20
add box b 100 60
pass
move sep
press
move sep 0 290
release
print quad a
print quad b
move sep
press
move sep 0 -500
release
print quad a
print quad b
"""
p = c.script(SEPARATOR, "separator")
q = p.get("quad", [])
c.check(len(q) == 4, "separator: %d prints" % len(q))
if len(q) == 4:
    c.check(q[0][3] - q[0][1] == 20 and q[1][3] - q[1][1] == 340, "dragged up: a at its minimum: %s" % q[:2])
    c.check(q[3][3] - q[3][1] == 20 and q[2][3] - q[2][1] == 340, "dragged down: b at its minimum: %s" % q[2:])
# Both neighbours under the minimum (a window made that small): a drag moves nothing, where the
# lower box was brought back to 20 at the upper one's cost, leaving it -2 high.
p = c.script(SEPARATOR.replace("100 300", "100 3").replace("100 60", "100 15").replace("0 290", "0 -3"), "short")
q = p.get("quad", [])
c.check([r[3] - r[1] for r in q[:2]] == [3, 15], "both short, dragged down: nothing moves: %s" % q[:2])

# Input surface in a scroll box, without a wheel callback: a press records no movement and the
# injected pen sample as both samples, a drag the movement; Ctrl+Shift held reads 3; the wheel
# goes on to the scroll box; moving within a surface tells enter once.
SURFACE = """main 500 500
add scrollbox sb 300 120
add surface s 200 400 nowheel
end
add surface t 100 40
pen 1 0.5 30 0.25 -0.5
move sb -20 0
press
print surface s
move sb -15 7
print surface s
release
keydown Ctrl
keydown Shift
pass
print surface s
keyup Ctrl
keyup Shift
wheel -12
print scroll sb
move t
move t 3 0
print log
"""
p = c.script(SURFACE, "surface")
rows = p.get("surface", [])
c.check(len(rows) == 3, "surface: %d prints" % len(rows))
pen = [1, 0.5, 30, 0.25, -0.5]
if len(rows) == 3:
    c.check(rows[0]["dx"] == 0 and rows[0]["dy"] == 0 and rows[0]["pen"] == pen and rows[0]["prevPen"] == pen,
            "press: no movement, both pen samples the injected one: %s" % rows[0])
    c.check([rows[1]["dx"], rows[1]["dy"]] == [5, 7] and rows[1]["x"] - rows[0]["x"] == 5,
            "drag: the movement: %s" % rows[1])
    c.check(rows[2]["modifiers"] == 3, "Ctrl+Shift: modifiers 3: %s" % rows[2])
c.check(p.get("scroll", [{}])[0].get("offset") == 48, "wheel over a surface without callback scrolls the box: %s"
        % p.get("scroll"))
log = p.get("log", [[]])[0]
c.check(log.count("s.enter") == 1 and log.count("t.enter") == 1 and "s.down" in log and "s.up" in log,
        "surface events, one enter per hover: %s" % log)

# Lockable control: a click reaches the content unlocked, the veil takes it while locked.
# Auto-image box 5000 units wide at scale 1: a 4096-wide texture, made at the first draw.
LOCK = """main 5100 400
add lockable lk
add box c 100 50 log
end
click lk
print log
lock lk 1
click lk
print log
lock lk 0
click lk
print log
row
add autoimage img
print image img
snapshot main a.png
print image img
print quad img
"""
p = c.script(LOCK, "lockable")
logs = p.get("log", [])
c.check(len(logs) == 3, "lockable: %d logs" % len(logs))
if len(logs) == 3:
    c.check("c.down:0" in logs[0] and "c.down:0" not in logs[1] and "c.down:0" in logs[2],
            "a locked control's content gets no click: %s" % logs)
images = p.get("image", [])
quads = p.get("quad", [])
c.check(images[:1] == [None], "no texture before the first draw: %s" % images)
if len(images) == 2 and quads:
    c.check(quads[0][2] - quads[0][0] > 5000 and images[1][0] == 4096, "5000 wide: a 4096-wide texture: %s %s"
            % (images, quads))

# Disclosure panel: without content no arrow and max(header, 18) + 5 high; opening one with a
# 30-high header and a 100-high content grows from 35 in steps each pass to 35 + 102 by 0.1 s.
# Double-click text: clicks 0.2 s apart edit with everything selected; 0.5 s apart tell "first"
# twice and never edit; losing the focus ends the edit.
DISCLOSE = """main 500 500
add disclose d1
add label h1 Header
end
print quad d1
row
add disclose d2 closed
add box hb 60 30
add box cb 60 100
end
print quad d2
open d2 1
pass
print quad d2
pass
print quad d2
wait 0.1
print quad d2
row
add dctext dt Name
add box other 40 20
print log
click dt
wait 0.2
click dt
print text dt
print log
click other
print log
wait 0.5
click dt
wait 0.5
click dt
print text dt
print log
"""
p = c.script(DISCLOSE, "disclose")
q = [r[3] - r[1] for r in p.get("quad", [])]
c.check(len(q) == 5, "disclose: %d quads" % len(q))
if len(q) == 5:
    c.check(q[0] == 23, "header only: max(header, 18) + 5: %s" % q)
    c.check(q[1] == 35 and 35 < q[2] < q[3] < 137 and q[4] == 137, "opening slides over 0.1 s: %s" % q)
texts = p.get("text", [])
logs = p.get("log", [])
c.check(len(texts) == 2 and len(logs) == 4, "dctext: %s %s" % (texts, logs))
if len(texts) == 2 and len(logs) == 4:
    c.check(texts[0]["editing"] and sorted([texts[0]["caret"], texts[0]["anchor"]]) == [0, 4],
            "0.2 s apart: editing, all selected: %s" % texts[0])
    c.check(logs[1].count("dt.first") == 1 and "dt.editend" not in logs[1], "one first click: %s" % logs[1])
    c.check("dt.editend" in logs[2], "leaving the edit tells editend: %s" % logs[2])
    c.check(not texts[1]["editing"] and logs[3].count("dt.first") == 2 and "dt.editend" not in logs[3],
            "0.5 s apart: first twice, no edit: %s %s" % (texts[1], logs[3]))

sys.exit(c.finish())
