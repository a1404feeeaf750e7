"""kvtool gui run: the outline tree control driven through the dispatcher on the headless
desktop: summed counts (collapsed groups included), Ctrl and Shift selection, the arrow keys,
row drags that must be refused, before/after drop indices, visibility painted down its column
and the delayed rename of a selected label.

Usage: check_outline.py KVTOOL (run in the checkout's root)."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


def selected(tree):
    """Labels whose flags in a tree SPEC hold 's', in tree order."""
    return [m.group(1) for m in re.finditer(r"([^#!(),]+)(?:#-?\d+)?!([a-z]+)", tree) if "s" in m.group(2)]


# 1. Counts: a group shows its subtree's sum, a collapsed group still sums what it hides, a row
# whose subtree sums to 0 shows no number; the row count follows collapsing.
COUNTS = """main 400 300
add outline t "a(b#3,c#4,z)"
print outline t
add outline u "g(x#2!c(y#5(w#1)),e)"
print outline u
moverow u 1 expander
click
print outline u
snapshot main outline.png
add outline big "lib(f1#20000,f2#20000(s#1))"
print outline big
"""
p = c.script(COUNTS, "counts")
outs = p.get("outline", [])
rows = [[(r["label"], r["count"]) for r in o["rows"]] for o in outs]
c.check(len(rows) == 4, "four outline prints: %r" % outs)
if len(rows) == 4:
    c.check(rows[3] == [("lib", 32767), ("f1", 20000), ("f2", 20001), ("s", 1)],
            "a sum past the largest count is held there, not wrapped: %r" % rows[3])
    c.check(rows[0] == [("a", 7), ("b", 3), ("c", 4), ("z", 0)], "a(b#3,c#4) sums to 7: %r" % rows[0])
    c.check(rows[1] == [("g", 8), ("x", 8), ("e", 0)], "collapsed group sums hidden rows: %r" % rows[1])
    c.check(rows[2] == [("g", 8), ("x", 8), ("y", 6), ("w", 1), ("e", 0)] and outs[2]["rowCount"] == 5,
            "expander opens the group: %r" % outs[2])

# 2. Mouse selection: a click selects alone, Ctrl+click adds and toggles off, Shift+click fills
# every displayed row between the first and the last selected one.
SELECT = """main 400 300
add outline t "r(a,b,c(d,e),f)"
moverow t 1
click
keydown Ctrl
moverow t 3
click
keyup Ctrl
print outline t
keydown Ctrl
moverow t 3
click
keyup Ctrl
print outline t
keydown Shift
moverow t 5
click
keyup Shift
print outline t
moverow t 6
click
print outline t
"""
p = c.script(SELECT, "select")
got = [selected(o["tree"]) for o in p.get("outline", [])]
c.check(got == [["a", "c"], ["a"], ["a", "b", "c", "d", "e"], ["f"]], "Ctrl and Shift selection: %r" % got)

# 3. Keys: Down into an expanded group's first child and on past its end, Up back to the
# previous sibling's last descendant and the parent, Left collapses and selects the parent,
# Right selects the first child even of a collapsed item.
KEYS = """main 400 300
add outline t "r(a,b(x,y),c)"
moverow t 2
click
key Down
print outline t
key Down
key Down
print outline t
key Up
print outline t
key Up
key Up
print outline t
key Left
print outline t
key Right
print outline t
"""
p = c.script(KEYS, "keys")
outs = p.get("outline", [])
got = [selected(o["tree"]) for o in outs]
c.check(got == [["x"], ["c"], ["y"], ["b"], ["r"], ["a"]], "arrow keys: %r" % got)
c.check(len(outs) == 6 and outs[4]["rowCount"] == 1 and outs[5]["tree"].startswith("r!c("),
        "Left collapsed the parent: %r" % [o.get("tree") for o in outs])

# 3b. In a scroll box three rows high, the row an arrow selects is scrolled into view: four
# Downs from the second row leave the sixth row at the box's bottom edge, Ups back to the root
# bring the top back.
SCROLLED = """main 400 300
add scrollbox sb 200 60
add outline t r(a,b,c,d,e,f,g,h,i,j)
end
moverow t 1
click
key Down
key Down
key Down
key Down
print scroll sb
print outline t
key Up
key Up
key Up
key Up
key Up
print scroll sb
"""
p = c.script(SCROLLED, "scrolled")
offsets = [s["offset"] for s in p.get("scroll", [])]
c.check(offsets == [60, 0] and selected(p.get("outline", [{}])[0].get("tree", "")) == ["e"],
        "arrow keys scroll the selected row into view: %r %r" % (offsets, p.get("outline")))

# 4. Row drags: onto a selected row, or with a fixed item selected, nothing moves; a plain drag
# onto a label moves the item into that row. A group dropped "after" an earlier sibling ends
# directly below it; dropped "before" a later sibling it gets that sibling's index minus 1.
DRAGS = """main 400 300
add outline t "r(a!s,b!s,c)"
moverow t 1
press
moverow t 2
release
print log
add outline f "r(a!s,b!sf,c)"
moverow f 1
press
moverow f 3
release
print log
add outline p "r(a!s,b,c)"
moverow p 1
press
moverow p 3
release
print log
print outline p
add outline g "r(a,b,g!s(x),c)"
moverow g 3
press
moverow g 1 row bottom
release
print log
print outline g
add outline h "r(g!s(x),a,b,c)"
moverow h 1
press
moverow h 4 row top
release
print log
print outline h
"""
p = c.script(DRAGS, "drags")
logs = p.get("log", [])
trees = [o["tree"] for o in p.get("outline", [])]
c.check(logs[:2] == [[], []], "refused drags move nothing: %r" % logs[:2])
c.check(logs[2:3] == [["p.move:a:c:0"]] and trees[:1] == ["r(b,c(a!s))"], "drop into: %r %r" % (logs, trees))
c.check(logs[3:4] == [["g.move:g:r:1"]] and trees[1:2] == ["r(a,g!s(x),b,c)"], "drop after: %r %r" % (logs, trees))
c.check(logs[4:5] == [["h.move:g:r:1"]] and trees[2:3] == ["r(a,g!s(x),b,c)"], "drop before: %r %r" % (logs, trees))

# 5. Visibility painting: a press on one row's eye and a drag down the column set every row
# passed to the value the press chose; the selection and the tree stay as they were.
PAINT = """main 400 300
add outline v "r(a,b,c,d!h)"
moverow v 1 visibility
press
moverow v 2 visibility
moverow v 3 visibility
release
print outline v
print log
moverow v 4 visibility
press
moverow v 3 visibility
moverow v 2 visibility
release
print outline v
"""
p = c.script(PAINT, "paint")
trees = [o["tree"] for o in p.get("outline", [])]
c.check(trees == ["r(a!h,b!h,c!h,d!h)", "r(a!h,b,c,d)"] and p.get("log") == [[]],
        "painted visibility: %r" % trees)

# 6. Rename: a click on the label of a selected row in an outline without focus only focuses;
# a second click opens the box 0.1 s later (not before); Return renames the item.
RENAME = """main 400 300
add outline n "r(a!s,b)"
moverow n 1
click
wait 0.3
print focus
moverow n 1
click
wait 0.05
print focus
wait 0.1
print focus
type Zed
key Return
print log
print outline n
"""
p = c.script(RENAME, "rename")
focus = p.get("focus", [])
c.check(focus == ["n", "n", "TBOX"], "rename box opens 0.1 s after the second click: %r" % focus)
c.check(p.get("log") == [["n.rename:a:Zed"]] and [o["tree"] for o in p.get("outline", [])] == ["r(Zed!s,b)"],
        "renamed: %r %r" % (p.get("log"), p.get("outline")))

# A rename left empty (or of spaces only) and ended by a click elsewhere names nothing; Escape
# closes the box without a rename and gives the keys back to the outline, so Down moves on.
p = c.script("""main 400 300
add outline n "r(a!s,b,c)"
moverow n 1
click
wait 0.3
moverow n 1
click
wait 0.3
key Backspace
type "  "
moverow n 2
click
pass 2
print log
print outline n
moverow n 2
click
wait 0.3
type Zed
key Escape
pass
print focus
key Down
print log
print outline n
""", "rename_refused")
trees = [o["tree"] for o in p.get("outline", [])]
c.check(p.get("log") == [[], []] and trees == ["r(a,b!s,c)", "r(a,b,c!s)"] and p.get("focus") == ["n"],
        "a blank rename and an Escape rename nothing, Escape gives the keys back: %r %r %r"
        % (p.get("log"), trees, p.get("focus")))

# A row drag cut short by a modal window (its release never reaches the outline): the next plain
# click only selects; it dropped the selection onto the clicked row.
p = c.script("""main 400 300
window dlg pref 200 100
add outline n "r(a!s,b,c)"
pass
moverow n 1
press
moverow n 2
moverow n 3
modal dlg
pass 2
release
pass 2
close dlg
pass 2
moverow n 3
click
pass
print log
print outline n
""", "drag_cut_short")
trees = [o["tree"] for o in p.get("outline", [])]
c.check(p.get("log") == [[]] and trees == ["r(a,b,c!s)"],
        "a click after a drag cut short moves nothing: %r %r" % (p.get("log"), trees))

sys.exit(c.finish())
