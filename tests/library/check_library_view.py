"""kvtool gui run: the library grid view on the headless desktop: content height, tile, thumbnail
and badge rectangles, selection by press and release, re-selecting, badges and drops.

Usage: check_library_view.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])

# An empty view is 8 high; five items make two rows (248).
p = c.script("main 420 400\nadd libraryview empty 400 100 0\nprint libraryview empty\n", "empty")
c.check(p.get("libraryview") == [{"height": 8, "selected": 0, "tiles": [], "thumbs": [], "badges": []}],
        "no items: height 8: %s" % p.get("libraryview"))

# The view is laid out at its content height, 248: its centre is (200, 124) view-local, so
# tile 0's centre (52, 182) is the offset (-148, 58), tile 1's (-48, 58), tile 0's badge
# (75..91, 153..169) centre (-117, 37).
GRID = """main 420 400
add libraryview lv 400 300 5 badge
print libraryview lv
move lv -148 58
press
move lv -48 58
release
print log
move lv -48 58
press
release
print log
move lv -48 58
press
release
print log
move lv -117 37
press
move lv -148 58
release
print log
move lv -117 37
press
release
print log
move lv -148 58
press
release
print log
print libraryview lv
"""
p = c.script(GRID, "grid")
views = p.get("libraryview", [])
logs = p.get("log", [])
if len(views) == 2 and len(logs) == 6:
    v = views[0]
    c.check(v["height"] == 248, "five items: two rows, height 248: %s" % v["height"])
    c.check(v["tiles"][0] == [4, 124, 100, 240] and v["tiles"][4] == [4, 4, 100, 120] and v["tiles"][3] == [304, 124, 400, 240],
            "tiles: 96 x 116 at a pitch of 100 and 120: %s" % v["tiles"])
    c.check(v["thumbs"][0] == [5, 145, 99, 239], "thumbnail: 94 x 94 above a 20-unit caption: %s" % v["thumbs"][0])
    c.check(v["badges"][0] == [75, 153, 91, 169], "badge: 8 in from the thumbnail's corner: %s" % v["badges"][0])
    c.check(logs[0] == [], "press on one tile, release on another: nothing: %s" % logs[0])
    c.check(logs[1] == ["lv.selection:1", "lv.select:1"], "a click selects and notifies: %s" % logs[1])
    c.check(logs[2] == [], "clicking the selected tile again notifies nothing: %s" % logs[2])
    c.check(logs[3] == [], "press on the badge, release outside: nothing: %s" % logs[3])
    c.check(logs[4] == ["lv.badge:0"], "a badge click calls onBadge only: %s" % logs[4])
    c.check(logs[5] == ["lv.selection:0", "lv.select:0"], "then the tile itself selects: %s" % logs[5])
    c.check(views[1]["selected"] == 0, "selected index follows: %s" % views[1]["selected"])
else:
    c.check(False, "grid: %d views, %d logs" % (len(views), len(logs)))

# Without showSelection every click notifies.
p = c.script("main 420 400\nadd libraryview lv 400 300 2 noselection\nmove lv -148 -2\npress\nrelease\nmove lv -148 -2\npress\nrelease\nprint log\n",
             "noselection")
c.check(p.get("log") == [["lv.selection:0", "lv.select:0", "lv.selection:0", "lv.select:0"]],
        "noselection: every click notifies: %s" % p.get("log"))

sys.exit(c.finish())
