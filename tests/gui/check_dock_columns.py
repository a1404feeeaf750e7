"""kvtool gui dock: collapsing, expanding, hiding and closing columns, separator drags, handle
hovering, and collapsing and expanding rows.

1. Columns: a 300-wide column left of the auto column collapses to 12 at its old left edge, the
   column between moves left by 288 and the auto column widens by 288; expanding restores it.
   A remembered width of 400 with 250 free widens by 250; a minimum above the free width keeps
   the column collapsed. With the auto column at its minimum, expanding a column on its right
   collapses the nearest column left of the auto column (and only it when that is enough).
2. Separators: right of the auto column +40 narrows the right neighbour by 40 (never below its
   minimum) and widens the auto column; in a floating dock only the two neighbours change and
   no resize is requested; a handle hover shows the far column's collapse button on the edge
   facing the separator, leaving the handle takes it away.
3. Hiding a column's last window gives its width and one separator to the auto column; hiding the
   shown one of two tabs shows the other; in a
   floating dock the frame is asked to narrow, from the left for the leftmost column; closing
   down to one stack hides its undock button. A hidden row away from the auto row closes its
   gap with the dividers left in place; a floating frame's hidden row keeps its rectangle. The
   auto stack stays in place, empty, when its last window is hidden, and takes the window back.
4. Rows: collapsing the lowest expanded row when the others are collapsed packs the rows at the
   column's top, 28 high each; a row below the auto row gives its height - 28 to the auto row
   downwards, one above it upwards; a collapsed row over empty space takes all of it; a row whose
   minimum exceeds what the column can free stays collapsed.
5. Expanding a row between full rows, or showing a window again, puts its hidden column or row back at its old place; one that finds no
   room stays hidden where it was, with its windows.

Usage: check_dock_columns.py KVTOOL (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

KVTOOL = sys.argv[1]
failures = []
SEP = Image.open("data/gui/control/dockseparator.tga").size[0]


def check(condition, message):
    if not condition:
        failures.append(message)


def stack(x, y, w, h, wins, auto=False):
    return {"x": x, "y": y, "width": w, "height": h, "visible": True, "collapsedH": False, "collapsedV": False,
            "expandH": 0, "auto": auto, "active": wins[0], "windows": [{"id": n, "visible": True} for n in wins]}


def row(y, w, h, name, auto=False, collapsed=False, expandH=0):
    return {"x": 0, "y": y, "width": w, "height": h, "visible": True, "collapsed": collapsed, "expandH": expandH,
            "stacks": [stack(0, 0, w, h, [name], auto)]}


def col(x, w, h, rows, collapsed=False, expandW=0):
    return {"x": x, "y": 0, "width": w, "height": h, "visible": True, "collapsed": collapsed, "expandW": expandW,
            "rows": rows}


def single(x, w, h, name, auto=False, **kw):
    return col(x, w, h, [row(0, w, h, name, auto)], **kw)


def dock(folder, layout, *args):
    path = os.path.join(folder, "layout.json")
    with open(path, "w") as f:
        json.dump(layout, f)
    result = subprocess.run([KVTOOL, "gui", "dock", path, *args], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append("gui dock %s: %s" % (" ".join(args), result.stderr.strip()[-300:]))
        return None
    line = [l for l in result.stdout.split("\n") if l.startswith("layout=")][0]
    return json.loads(line[len("layout="):])


def columns(L):
    return [(c["x"], c["w"], c["collapsed"]) for c in L["columns"] if c["visible"]]


def rows(L, c):
    """The visible rows of column c, bottom to top (re-inserted rows move to the end of the list)."""
    return sorted((r["y"], r["h"], r["collapsed"]) for r in L["columns"][c]["rows"] if r["visible"])


def tiled(L):
    """Visible columns and separators cover 0..width end to end."""
    spans = sorted([(c["x"], c["w"]) for c in L["columns"] if c["visible"]] + [(s[0], s[2]) for s in L["separators"]])
    pos = 0
    for x, w in spans:
        if abs(x - pos) > 1e-3:
            return False
        pos = x + w
    return abs(pos - L["width"]) < 1e-3


H = 600
S = SEP
with tempfile.TemporaryDirectory() as folder:
    # 1. Collapse and expand.
    FOUR = {"width": 1400, "height": H, "columns": [
        single(0, 300, H, "left"), single(300 + S, 200, H, "mid"),
        single(500 + 2 * S, 600 - 3 * S, H, "vp", auto=True), single(1100, 300, H, "right")]}
    L = dock(folder, FOUR, "collapse:0")
    if L:
        check(columns(L)[:3] == [(0, 12, True), (12 + S, 200, False), (212 + 2 * S, 600 - 3 * S + 288, False)],
              "collapse left of the auto column: %s" % columns(L))
        check(tiled(L), "collapsed: columns and separators do not tile the dock")
        check(L["columns"][0]["expandButton"], "a collapsed column shows its expand button")
    L = dock(folder, FOUR, "collapse:0", "expand:0")
    if L:
        check(columns(L) == columns(dock(folder, FOUR) or {"columns": []}), "expanding restores: %s" % columns(L))
    # A column collapsed at the left edge remembering 400, with 250 free in the auto column.
    REMEMBER = {"width": 1000, "height": H, "columns": [
        single(0, 12, H, "c", collapsed=True, expandW=400), single(12 + S, 988 - S, H, "vp", auto=True)]}
    vpMin = 988 - S - 250
    L = dock(folder, REMEMBER, "--window", "vp:%d:64" % vpMin, "expand:0")
    if L:
        check(columns(L) == [(0, 262, False), (262 + S, vpMin, False)], "free width 250: %s" % columns(L))
    L = dock(folder, REMEMBER, "--window", "vp:%d:64" % vpMin, "--window", "c:300:64", "expand:0")
    if L:
        check(columns(L) == [(0, 12, True), (12 + S, 988 - S, False)], "below the minimum: %s" % columns(L))
    # The auto column at its minimum; a column on its right remembers 150.
    vpW = 1000 - 400 - 12 - 3 * S
    ATMIN = {"width": 1000, "height": H, "columns": [
        single(0, 200, H, "a"), single(200 + S, 200, H, "b"), single(400 + 2 * S, vpW, H, "vp", auto=True),
        single(988, 12, H, "r", collapsed=True, expandW=150)]}
    L = dock(folder, ATMIN, "--window", "vp:%d:64" % vpW, "expand:3")
    if L:
        check(columns(L) == [(0, 200, False), (200 + S, 12, True), (212 + 2 * S, vpW + 50, False),
                             (850, 150, False)], "expanding right of an auto column at its minimum: %s" % columns(L))
        check(tiled(L), "expanded: columns and separators do not tile the dock")

    # 2. Separators.
    THREE = {"width": 1200, "height": H, "columns": [
        single(0, 300, H, "left"), single(300 + S, 900 - 2 * S - 300, H, "vp", auto=True), single(900, 300, H, "right")]}
    vp = 900 - 2 * S - 300
    for extra, expected in ((["colsep:1:40"], 260), (["--window", "right:280:64", "colsep:1:40"], 280)):
        L = dock(folder, THREE, *extra)
        if L:
            check(columns(L) == [(0, 300, False), (300 + S, vp + 300 - expected, False), (1200 - expected, expected, False)],
                  "separator right of the auto column %s: %s" % (extra, columns(L)))
    FLOAT = {"width": 500 + S, "height": 400, "columns": [single(0, 200, 400, "p"), single(200 + S, 300, 400, "q")]}
    for op, expected in (("colsep:0:-80", [(0, 150, False), (150 + S, 350, False)]),
                         ("colsep:0:150", [(0, 320, False), (320 + S, 180, False)])):
        L = dock(folder, FLOAT, "--window", "p:150:64", "--window", "q:180:64", op)
        if L:
            check(columns(L) == expected and not L["resizeRequests"] and L["width"] == 500 + S,
                  "floating separator %s: %s %s" % (op, columns(L), L["resizeRequests"]))
    L = dock(folder, THREE, "handle:1:1", "handle:0:1")
    if L:
        check([c["collapseButton"] for c in L["columns"]] == ["right", None, "left"],
              "handle hovers: %s" % [c["collapseButton"] for c in L["columns"]])
    L = dock(folder, THREE, "handle:1:1", "handle:1:0")
    if L:
        check(L["columns"][2]["collapseButton"] is None, "leaving the handle takes the button away")

    # 3. Hiding and closing.
    L = dock(folder, THREE, "hide:right")
    if L:
        check(columns(L) == [(0, 300, False), (300 + S, 900 - S, False)] and len(L["separators"]) == 1,
              "hiding the right column: %s" % columns(L))
        check(not L["columns"][2]["visible"], "the column is hidden, not closed")
    for name, growLeft in (("p", True), ("q", False)):
        L = dock(folder, FLOAT, "hide:" + name)
        if L:
            check(L["resizeRequests"] == [[-(200 if name == "p" else 300) - S, 0, growLeft]],
                  "floating hide %s: %s" % (name, L["resizeRequests"]))
            check(tiled(L) and L["width"] == (300 if name == "p" else 200), "floating hide %s: %s" % (name, columns(L)))
    L = dock(folder, FLOAT, "close:0")
    if L:
        s = L["columns"][0]["rows"][0]["stacks"][0]
        check(len(L["columns"]) == 1 and s["windows"] == ["q"] and not s["undock"],
              "closing down to one stack hides the undock button")
    L = dock(folder, FLOAT)
    if L:
        check(L["columns"][0]["rows"][0]["stacks"][0]["undock"], "two stacks both offer undocking")
    # Two tabs in one stack: hiding the one shown shows the other, whose tab is now selected.
    TABBED = {"width": 400, "height": 300, "columns": [col(0, 400, 300, [row(0, 400, 300, "a", auto=True)])]}
    TABBED["columns"][0]["rows"][0]["stacks"][0]["windows"].append({"id": "b", "visible": True})
    L = dock(folder, TABBED, "show:a", "hide:a")
    if L:
        s = L["columns"][0]["rows"][0]["stacks"][0]
        check(s["shown"] == "b", "the stack's other tab shown after a hide: %s" % s)
    FLOATROWS = {"width": 500 + S, "height": 400, "columns": [
        col(0, 200, 400, [row(0, 200, 198, "p"), row(198 + S, 200, 202 - S, "q")]), single(200 + S, 300, 400, "r")]}
    L = dock(folder, FLOATROWS, "hide:p")
    if L:
        check(rows(L, 0) == [(0, 202 - S, False)] and L["height"] == 202 - S, "a floating frame's hidden row: %s" % rows(L, 0))
        p = L["columns"][0]["rows"][0]
        check((p["y"], p["h"]) == (0, 198), "the hidden row keeps its rectangle: %s" % p)
    GAP = {"width": 1000, "height": 700, "columns": [
        col(0, 300, 700, [row(0, 300, 297, "vp", auto=True), row(300, 300, 197, "x"), row(500, 300, 200, "r")]),
        single(300 + S, 700 - S, 700, "o")]}
    L = dock(folder, GAP, "hide:r")
    if L:
        check(rows(L, 0) == [(0, 500, False), (500 + S, 200 - S, False)], "the auto row takes the gap: %s" % rows(L, 0))
        check(L["columns"][0]["dividers"] == [[0, 500, 300, S]], "dividers after the gap: %s" % L["columns"][0]["dividers"])
    # The auto stack keeps its place, empty, when its last window is hidden (whether it fills its
    # column or shares it with other rows), and the window comes back into it.
    for layout, c, other in ((THREE, 1, "right"), (GAP, 0, "x")):
        before = dock(folder, layout)
        for ops in (["hide:vp"], ["hide:vp", "show:vp"], ["hide:vp", "hide:" + other, "show:vp"]):
            L = dock(folder, layout, *ops)
            if not L or not before:
                continue
            A = [k for k, col_ in enumerate(L["columns"]) if any(s["auto"] for r in col_["rows"] for s in r["stacks"])][0]
            autoRow = [r for r in L["columns"][A]["rows"] if any(s["auto"] for s in r["stacks"])][0]
            auto = [s for s in autoRow["stacks"] if s["auto"]][0]
            inside = all(0 <= y and y + h <= L["columns"][A]["h"] for y, h, _ in rows(L, A))
            check(tiled(L) and L["height"] == before["height"] and L["columns"][A]["visible"] and
                  L["columns"][A]["x"] == before["columns"][c]["x"] and autoRow["visible"] and autoRow["y"] == 0 and
                  auto["visible"] and inside and auto["shown"] == ("vp" if ops[-1] == "show:vp" else None),
                  "auto stack's window %s: %s %s %s" % (ops, columns(L), rows(L, A), auto))

    # 4. Rows, in a column beside the auto column.
    def rowsLayout(first):
        return {"width": 1000, "height": 700, "columns": [first, single(300 + S, 700 - S, 700, "vp", auto=True)]}
    PACKED = rowsLayout(col(0, 300, 700, [row(0, 300, 700 - 2 * 28 - 2 * S, "low"),
                                          row(700 - 2 * 28 - S, 300, 28, "mid", collapsed=True, expandH=100),
                                          row(700 - 28, 300, 28, "high", collapsed=True, expandH=100)]))
    L = dock(folder, PACKED, "rowcollapse:0:0")
    if L:
        check(rows(L, 0) == [(700 - 3 * 28 - 2 * S, 28, True), (700 - 2 * 28 - S, 28, True), (700 - 28, 28, True)],
              "rows packed at the top: %s" % rows(L, 0))
    L = dock(folder, PACKED, "rowcollapse:0:0", "rowexpand:0:1")
    if L:
        check(rows(L, 0) == [(0, 28, True), (28 + S, 700 - 2 * 28 - 2 * S, False), (700 - 28, 28, True)],
              "a collapsed row takes the whole empty space: %s" % rows(L, 0))
    L = dock(folder, PACKED, "--window", "mid:64:2000", "rowcollapse:0:0", "rowexpand:0:1")
    if L:
        check(rows(L, 0)[1] == (700 - 2 * 28 - S, 28, True), "a row too tall to fit stays collapsed: %s" % rows(L, 0))
    AROUND = rowsLayout(col(0, 300, 700, [row(0, 300, 200, "a"), row(200 + S, 300, 500 - 2 * S - 200, "av", auto=True),
                                          row(500, 300, 200, "b")]))
    L = dock(folder, AROUND, "rowcollapse:0:0")
    if L:
        check(rows(L, 0) == [(0, 28, True), (28 + S, 500 - 2 * S - 28, False), (500, 200, False)],
              "collapsing below the auto row: %s" % rows(L, 0))
    L = dock(folder, AROUND, "rowcollapse:0:2")
    if L:
        check(rows(L, 0) == [(0, 200, False), (200 + S, 700 - 2 * S - 28 - 200, False), (700 - 28, 28, True)],
              "collapsing above the auto row: %s" % rows(L, 0))

    # 5. Showing again: a hidden column or row comes back at its old place; without room it stays
    #    hidden where it was, with its windows.
    L = dock(folder, THREE, "hide:right", "show:right")
    if L:
        check(columns(L) == [(0, 300, False), (300 + S, vp, False), (900, 300, False)] and tiled(L),
              "a column shown again: %s" % columns(L))
    L = dock(folder, THREE, "--window", "vp:890:64", "hide:right", "show:right")
    if L:
        check(columns(L) == [(0, 300, False), (300 + S, 900 - S, False)] and not L["columns"][2]["visible"],
              "a column without room stays hidden: %s" % columns(L))
        check(L["columns"][2]["rows"][0]["stacks"][0]["windows"] == ["right"], "its windows stay")
    L = dock(folder, AROUND, "rowcollapse:0:2", "rowexpand:0:2")
    if L:
        check(rows(L, 0) == [(0, 200, False), (200 + S, 500 - 2 * S - 200, False), (500, 200, False)],
              "a row expanded again between full rows: %s" % rows(L, 0))
    L = dock(folder, FLOATROWS, "hide:p", "show:p")
    if L:
        check(rows(L, 0) == [(0, 198, False), (198 + S, 202 - S, False)] and L["height"] == 400,
              "a floating frame's row shown again: %s" % rows(L, 0))
        check(L["resizeRequests"] == [[0, -198 - S, False], [0, 198 + S, False]], "the frame shrinks and grows back")
    L = dock(folder, AROUND, "hide:a", "show:a")
    if L:
        check(rows(L, 0) == [(0, 200, False), (200 + S, 500 - 2 * S - 200, False), (500, 200, False)],
              "a row shown again: %s" % rows(L, 0))
    TAB = Image.open("data/gui/control/tabselectorbutton.tga").size[1]
    HIDDENROW = rowsLayout(col(0, 300, 700, [row(0, 300, 700, "av", auto=True), row(0, 300, 200, "x")]))
    HIDDENROW["columns"][0]["rows"][1]["visible"] = False
    HIDDENROW["columns"][0]["rows"][1]["stacks"][0]["visible"] = False
    HIDDENROW["columns"][0]["rows"][1]["stacks"][0]["windows"][0]["visible"] = False
    L = dock(folder, HIDDENROW, "--window", "av:64:%d" % (700 - TAB - 20), "--window", "x:64:100", "show:x")
    if L:
        check(rows(L, 0) == [(0, 700, False)] and not L["columns"][0]["rows"][1]["visible"],
              "a row without room stays hidden: %s" % rows(L, 0))
        check(L["columns"][0]["rows"][1]["stacks"][0]["windows"] == ["x"], "its windows stay")

for failure in failures:
    print("FAIL:", failure)
print("checked; %d failures" % len(failures))
sys.exit(1 if failures else 0)
