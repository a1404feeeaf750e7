"""kvtool gui run: the small containers and pointer areas through the dispatcher on the headless
desktop: scroll boxes (thumb, gutter pages, held buttons on the virtual clock, the wheel, content
growing and shrinking) and separators (the minimum height of the neighbours).

Usage: check_small_containers.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks, run_script  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks()


def script(text, name):
    code, prints, err = run_script(KVTOOL, text, name)
    c.check(code == 0, "%s: exit %d: %s" % (name, code, err.strip().splitlines()[-1:] if err else ""))
    return prints


# Scroll box 200 x 100 with 16-unit buttons and an 8-unit gutter. Short content hangs from the
# top without a thumb and ignores the wheel; grown to 400 it gets a 17-unit thumb at the top of
# the 68-unit track; a gutter click below the thumb scrolls one box height; a wheel notch (12
# units) scrolls 48 toward the top; the held down button scrolls 500 units per second (clamped
# at 300); growing the content keeps the offset; shrinking it clamps the offset.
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
move sb 96 20
press
release
size c 150 600
print scroll sb
"""
p = script(SCROLL, "scroll")
rows = p.get("scroll", [])
c.check(len(rows) == 9, "scroll: %d prints" % len(rows))
if len(rows) == 9:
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
    c.check(rows[8]["offset"] == 0, "gutter click above the thumb pages up, then growing keeps it: %s" % rows[8])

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
p = script(SEPARATOR, "separator")
q = p.get("quad", [])
c.check(len(q) == 4, "separator: %d prints" % len(q))
if len(q) == 4:
    c.check(q[0][3] - q[0][1] == 20 and q[1][3] - q[1][1] == 340, "dragged up: a at its minimum: %s" % q[:2])
    c.check(q[3][3] - q[3][1] == 20 and q[2][3] - q[2][1] == 340, "dragged down: b at its minimum: %s" % q[2:])

sys.exit(c.finish())
