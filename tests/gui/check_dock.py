"""kvtool gui dock: layouts built from workspace records, resized, and dragged.

1. A three-column layout (1200 x 700, auto stack in the middle column, two rows in the left
   column) captures back to its input; columns and separators tile 0..1200 with separators as
   wide as "dockseparator.tga"; rows and dividers tile every column's height.
2. With the auto column: growing by 50 widens only it; shrinking by less than its spare width
   narrows only it; shrinking by 600 (windows of minimum width 64) collapses the right column to
   12 with edge flags 0, the left one with edge flag 4, the auto column 282 wide either way;
   minwidth:0 is the auto column's minimum + 36 + 2 separators.
3. A floating dock of columns 200 and 300 (minimum widths 150 and 180): minwidth 4, 1, 0 give
   383, 453, 503; shrinking by 50 from the left edge narrows only the left column.
4. Heights: the auto row alone grows in the auto column; a floating column grows its bottom row
   and gives height from it first down to its minimum (window minimum + tab bar height); a
   divider dragged 0.5 does nothing, one dragged too far stops at the spare height; a main-dock
   column without the auto stack collapses rows to 28, bottom first.
5. Rows: one stack takes the whole row; three stacks at minimum width 150 squeezed by 50 leave
   the first compact at exactly 100 and widening restores it; stack separators never push a
   neighbour below its minimum.
6. Stacks: a non-movable window hides the tab bar and undock button, and a second one is refused.

Usage: check_dock.py KVTOOL (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

KVTOOL = sys.argv[1]
failures = []
SEP = Image.open("data/gui/control/dockseparator.tga").size[0]
TAB = Image.open("data/gui/control/tabselectorbutton.tga").size[1]


def check(condition, message):
    if not condition:
        failures.append(message)


def stack(x, y, w, h, wins, auto=False, hidden=()):
    return {"x": x, "y": y, "width": w, "height": h, "visible": True, "collapsedH": False, "collapsedV": False,
            "expandH": 0, "auto": auto, "active": wins[0],
            "windows": [{"id": n, "visible": n not in hidden} for n in wins]}


def row(x, y, w, h, stacks):
    return {"x": x, "y": y, "width": w, "height": h, "visible": True, "collapsed": False, "expandH": 0,
            "stacks": stacks}


def col(x, w, h, rows):
    return {"x": x, "y": 0, "width": w, "height": h, "visible": True, "collapsed": False, "expandW": 0, "rows": rows}


def dock(folder, layout, *args):
    path = os.path.join(folder, "layout.json")
    with open(path, "w") as f:
        json.dump(layout, f)
    result = subprocess.run([KVTOOL, "gui", "dock", path, "--validate", *args], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append("gui dock %s: %s" % (" ".join(args), result.stderr.strip()[-300:]))
        return None
    out = {}
    for line in result.stdout.strip().split("\n"):
        key, _, value = line.partition("=")
        out.setdefault(key, []).append(value)
    return {"layout": json.loads(out["layout"][0]), "capture": json.loads(out["capture"][0]),
            "minWidth": [float(v) for v in out.get("minWidth", [])]}


def tiles(spans, start, end):
    """Spans (start, length) laid end to end cover start..end exactly."""
    spans = sorted(spans)
    pos = start
    for s, length in spans:
        if abs(s - pos) > 1e-3:
            return False
        pos = s + length
    return abs(pos - end) < 1e-3


def columns(r):
    return [(c["x"], c["w"], c["collapsed"]) for c in r["layout"]["columns"]]


H = 700
THREE = {"x": 0, "y": 0, "width": 1200, "height": H, "visible": True, "columns": [
    col(0, 300, H, [row(0, 0, 300, 348, [stack(0, 0, 300, 348, ["scene", "layers"], hidden=("layers",))]),
                    row(0, 351, 300, 349, [stack(0, 0, 300, 349, ["material"])])]),
    col(303, 594, H, [row(0, 0, 594, H, [stack(0, 0, 594, H, ["viewport"], auto=True)])]),
    col(900, 300, H, [row(0, 0, 300, H, [stack(0, 0, 300, H, ["props"])])]),
]}

with tempfile.TemporaryDirectory() as folder:
    r = dock(folder, THREE)
    if r:
        check(r["capture"] == THREE["columns"], "the capture differs from the input:\n%s\n%s" % (r["capture"], THREE["columns"]))
        L = r["layout"]
        visible = [(c["x"], c["w"]) for c in L["columns"] if c["visible"]] + [(s[0], s[2]) for s in L["separators"]]
        check(tiles(visible, 0, 1200), "columns and separators do not tile 0..1200: %s" % visible)
        check(all(s[2] == SEP for s in L["separators"]), "separators are not %d wide" % SEP)
        for c in L["columns"]:
            spans = [(rw["y"], rw["h"]) for rw in c["rows"] if rw["visible"]] + [(d[1], d[3]) for d in c["dividers"]]
            check(tiles(spans, 0, c["h"]), "rows and dividers do not tile column %s: %s" % (c["x"], spans))
        check(L["columns"][0]["rows"][0]["stacks"][0]["windows"] == ["scene", "layers"], "tab order of the stack")

    # 2. The auto column.
    r = dock(folder, THREE, "resize:1250:700")
    if r:
        check(columns(r) == [(0, 300, False), (303, 644, False), (950, 300, False)], "grow by 50: %s" % columns(r))
    r = dock(folder, THREE, "resize:1000:700")
    if r:
        check(columns(r) == [(0, 300, False), (303, 394, False), (700, 300, False)], "shrink by 200: %s" % columns(r))
    r = dock(folder, THREE, "resize:600:700")
    if r:
        check(columns(r) == [(0, 300, False), (303, 282, False), (588, 12, True)], "shrink by 600: %s" % columns(r))
        check(r["layout"]["columns"][2]["expandButton"], "the collapsed column shows its expand button")
    r = dock(folder, THREE, "resize:600:700:4")
    if r:
        check(columns(r) == [(0, 12, True), (15, 282, False), (300, 300, False)], "shrink by 600 from the right edge: %s" % columns(r))
    r = dock(folder, THREE, "minwidth:0")
    if r:
        check(r["minWidth"] == [64 + 36 + 2 * SEP], "minwidth:0 %s" % r["minWidth"])

    # 3. A floating dock.
    FLOAT = {"width": 503, "height": 400, "columns": [
        col(0, 200, 400, [row(0, 0, 200, 198, [stack(0, 0, 200, 198, ["p"])]),
                          row(0, 201, 200, 199, [stack(0, 0, 200, 199, ["q"])])]),
        col(203, 300, 400, [row(0, 0, 300, 400, [stack(0, 0, 300, 400, ["r"])])])]}
    W = ["--window", "p:150:64", "--window", "q:150:64", "--window", "r:180:64"]
    r = dock(folder, FLOAT, *W, "minwidth:4", "minwidth:1", "minwidth:0", "resize:453:400:1")
    if r:
        check(r["minWidth"] == [383, 453, 503], "floating minimum widths %s" % r["minWidth"])
        check(columns(r) == [(0, 150, False), (153, 300, False)], "shrink from the left edge: %s" % columns(r))

    # 4. Heights.
    AUTOROWS = {"width": 1000, "height": H, "columns": [
        col(0, 300, H, [row(0, 0, 300, 200, [stack(0, 0, 300, 200, ["a"])]),
                        row(0, 203, 300, 297, [stack(0, 0, 300, 297, ["vp"], auto=True)]),
                        row(0, 503, 300, 197, [stack(0, 0, 300, 197, ["b"])])]),
        col(303, 697, H, [row(0, 0, 697, H, [stack(0, 0, 697, H, ["c"])])])]}
    r = dock(folder, AUTOROWS, "resize:1000:800")
    if r:
        rows = [(rw["y"], rw["h"]) for rw in r["layout"]["columns"][0]["rows"]]
        check(rows == [(0, 200), (203, 397), (603, 197)], "a taller main dock: %s" % rows)
    rowsOf = lambda r, c=0: [(rw["y"], rw["h"], rw["collapsed"]) for rw in r["layout"]["columns"][c]["rows"]]
    r = dock(folder, FLOAT, "resize:503:500")
    if r:
        check(rowsOf(r) == [(0, 298, False), (301, 199, False)], "a taller floating dock: %s" % rowsOf(r))
    r = dock(folder, FLOAT, "resize:503:200")
    if r:
        check(rowsOf(r) == [(0, 64 + TAB, False), (67 + TAB, 133 - TAB, False)], "a lower floating dock: %s" % rowsOf(r))
    r = dock(folder, FLOAT, "rowdivider:0:0:0.5")
    if r:
        check(rowsOf(r) == [(0, 198, False), (201, 199, False)], "a divider moved by 0.5: %s" % rowsOf(r))
    r = dock(folder, FLOAT, "rowdivider:0:0:500")
    if r:
        check(rowsOf(r) == [(0, 397 - 64 - TAB, False), (400 - 64 - TAB, 64 + TAB, False)], "a divider dragged up too far: %s" % rowsOf(r))
    r = dock(folder, THREE, "resize:1200:100")
    if r:
        check([(h, c) for _, h, c in rowsOf(r)] == [(28, True), (28, True)], "rows collapse to 28: %s" % rowsOf(r))
    r = dock(folder, THREE, "resize:1200:150")
    if r:
        check(rowsOf(r)[0] == (0, 28, True) and not rowsOf(r)[1][2], "the bottom row collapses first: %s" % rowsOf(r))

    # 5. Rows.
    ROWS = {"width": 659, "height": 500, "columns": [
        col(0, 200, 500, [row(0, 0, 200, 500, [stack(0, 0, 200, 500, ["x"])])]),
        col(203, 456, 500, [row(0, 0, 456, 300, [stack(0, 0, 456, 300, ["vp"], auto=True)]),
                            row(0, 303, 456, 197, [stack(0, 0, 150, 197, ["s1"]), stack(153, 0, 150, 197, ["s2"]),
                                                   stack(306, 0, 150, 197, ["s3"])])])]}
    W = ["--window", "s1:150:64", "--window", "s2:150:64", "--window", "s3:150:64"]
    stacksOf = lambda r: [(s["x"], s["w"], s["compact"]) for s in r["layout"]["columns"][1]["rows"][1]["stacks"]]
    r = dock(folder, ROWS, *W, "resize:609:500")
    if r:
        check(stacksOf(r) == [(0, 100, True), (100 + SEP, 150, False), (250 + 2 * SEP, 150, False)],
              "squeezed by 50: %s" % stacksOf(r))
        check(r["layout"]["columns"][0]["rows"][0]["stacks"][0]["w"] == 200, "one stack takes the whole row")
    r = dock(folder, ROWS, *W, "resize:609:500", "resize:659:500")
    if r:
        check(stacksOf(r) == [(0, 150, False), (150 + SEP, 150, False), (300 + 2 * SEP, 150, False)],
              "widened back: %s" % stacksOf(r))
    r = dock(folder, ROWS, *W, "resize:709:500", "stacksep:1:1:1:-80", "stacksep:1:1:0:30")
    if r:
        check(stacksOf(r) == [(0, 150, False), (150 + SEP, 150, False), (300 + 2 * SEP, 200, False)],
              "separator drags into a neighbour at its minimum: %s" % stacksOf(r))
    r = dock(folder, ROWS, *W, "resize:709:500", "stacksep:1:1:1:80")
    if r:
        check(stacksOf(r) == [(0, 150, False), (150 + SEP, 200, False), (350 + 2 * SEP, 150, False)],
              "a separator drag stops at the neighbour's minimum: %s" % stacksOf(r))

    # 6. Non-movable windows.
    PINNED = {"width": 400, "height": 300, "columns": [
        col(0, 400, 300, [row(0, 0, 400, 300, [stack(0, 0, 400, 300, ["fixedpanel", "second"])])])]}
    r = dock(folder, PINNED, "--window", "fixedpanel:64:64:0:0:m", "--window", "second:64:64:0:0:m")
    if r:
        s = r["layout"]["columns"][0]["rows"][0]["stacks"][0]
        check(not s["tabbar"] and not s["undock"], "a non-movable window hides the tab bar and undock button")
        check(s["windows"] == ["fixedpanel"], "a second non-movable window is refused: %s" % s["windows"])

for failure in failures:
    print("FAIL:", failure)
print("checked; %d failures" % len(failures))
sys.exit(1 if failures else 0)
