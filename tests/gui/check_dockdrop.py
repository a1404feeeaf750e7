"""kvtool gui dock: dropping another frame's dock (hover:X:Y:FILE, drop:X:Y:FILE).

1. Drop zones: at scale 1.5 the zone unit is ceil(3 x 1.5) = 5, so a point 15 units from the
   left edge shows the dock's edge strip and one 16 units in does not.
2. Docking beside the auto column: a 300-wide frame dropped at the left edge of a dock whose
   auto column (not the leftmost) has 500 spare narrows it by 300 + one separator, moves the
   columns left of it right by that much and puts the frame's column at x = 0 followed by a
   separator; with a free width of 250 the hover is invalid and the drop refused.
3. A floating dock: its right edge takes a frame by requesting its width + one separator and
   the height difference; the frame's growth never widens a column that is not fixed over the
   new columns; dropping on a column's divider grows the frame by the dragged height + one
   divider, the rows above move up and the row below stays.
4. Refusals: a frame of pinned windows shows invalid in a column's zones and is refused; two
   dragged columns on a main-dock column without auto stack are refused; a row with too little
   width refuses a two-stack frame; every refused drop leaves both docks as they were.
5. A row whose stacks are at their minimum widths squeezes them from the left towards 100 to
   take a stack at a separator.
6. Beside the auto row: a one-stack frame dropped within 3 units of a row's left edge goes
   first in the row, followed by a separator; the hover strip covers only that row.
7. New rows in a main-dock column: at a divider (the row below gives the height) and in the
   strip below rows collapsed at the column's top (the new row fills the empty space).
8. A new row at a column's top edge over a row that cannot give the dragged height: it comes in
   at its minimum height, or, when not even that fits, beside the row collapsed at the bottom;
   the rows tile the column either way.

Usage: check_dockdrop.py KVTOOL (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

KVTOOL = sys.argv[1]
SEP = Image.open("data/gui/control/dockseparator.tga").size[0]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def stack(x, w, h, wins, auto=False):
    return {"x": x, "y": 0, "width": w, "height": h, "visible": True, "collapsedH": False, "collapsedV": False,
            "expandH": 0, "auto": auto, "active": wins[0], "windows": [{"id": n, "visible": True} for n in wins]}


def row(y, w, h, stacks):
    return {"x": 0, "y": y, "width": w, "height": h, "visible": True, "collapsed": False, "expandH": 0, "stacks": stacks}


def col(x, w, h, rows):
    return {"x": x, "y": 0, "width": w, "height": h, "visible": True, "collapsed": False, "expandW": 0, "rows": rows}


def frame(w, h, columns):
    return {"x": 0, "y": 0, "width": w, "height": h, "visible": True, "columns": columns}


def one(x, w, h, name, auto=False):
    """A column holding one row with one stack of one window."""
    return col(x, w, h, [row(0, w, h, [stack(0, w, h, [name], auto)])])


def dock(folder, layout, dragged, *args):
    path, dpath = os.path.join(folder, "layout.json"), os.path.join(folder, "dragged.json")
    with open(path, "w") as f:
        json.dump(layout, f)
    with open(dpath, "w") as f:
        json.dump(dragged, f)
    args = [a.replace("DRAGGED", dpath) for a in args]
    result = subprocess.run([KVTOOL, "gui", "dock", path, "--validate", *args], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append("gui dock %s: %s" % (" ".join(args), result.stderr.strip()[-300:]))
        return None
    out = {}
    for line in result.stdout.strip().split("\n"):
        key, _, value = line.partition("=")
        out[key] = value if key in ("hover", "drop") else json.loads(value)
    return out


def shape(layout):
    """Columns, rows and stacks with their rectangles and windows: what a drop may change."""
    return [(c["x"], c["w"], c["h"], c["visible"], [(r["y"], r["h"], [(s["x"], s["w"], s["windows"], s["compact"])
                                                                     for s in r["stacks"]]) for r in c["rows"]])
            for c in layout["columns"]]


def spans(layout):
    return sorted((c["x"], c["w"], c["rows"][0]["stacks"][0]["windows"][0]) for c in layout["columns"])


H = 700
# Left column, auto column with 500 spare (its window is 64 wide at least), right column.
MAIN = frame(1170, H, [one(0, 300, H, "L"), one(303, 564, H, "V", True), one(870, 300, H, "R")])
DRAGGED = frame(300, 400, [one(0, 300, 400, "D")])

with tempfile.TemporaryDirectory() as folder:
    # 1. The zone unit at scale 1.5.
    for x, inside in ((15, True), (16, False)):
        r = dock(folder, MAIN, DRAGGED, "--scale", "1.5", "hover:%d:300:DRAGGED" % x)
        if r:
            hl = r["layout"]["highlight"]
            check((hl is not None) == inside and (not inside or (hl["x"], hl["w"]) == (0, SEP)),
                  "hover %d units from the left edge at scale 1.5: %s" % (x, hl))

    # 2. Beside the auto column.
    E = 300 + SEP
    r = dock(folder, MAIN, DRAGGED, "drop:2:300:DRAGGED")
    if r:
        check(r["drop"] == "true", "the left-edge drop is refused")
        check(spans(r["layout"]) == [(0, 300, "D"), (E, 300, "L"), (E + 300 + SEP, 564 - E, "V"), (870, 300, "R")],
              "left-edge drop: %s" % spans(r["layout"]))
        check(sorted(s[0] for s in r["layout"]["separators"]) == [300, E + 300, 867], "separators %s" % r["layout"]["separators"])
        check(r["dragged"]["columns"] == [], "the dragged dock keeps columns after docking")
    NARROW = frame(329, H, [one(0, 100, H, "L"), one(103, 226, H, "V", True)])  # free width 88 + 162 = 250
    r = dock(folder, NARROW, DRAGGED, "hover:2:300:DRAGGED")
    if r:
        hl = r["layout"]["highlight"]
        check(r["hover"] == "true" and hl is not None and not hl["valid"], "hover with 250 free: %s" % hl)
    r = dock(folder, NARROW, DRAGGED, "drop:2:300:DRAGGED")
    if r:
        check(r["drop"] == "false" and shape(r["layout"]) == shape(dock(folder, NARROW, DRAGGED)["layout"]),
              "a drop with 250 free is refused and changes nothing")
        check(shape(r["dragged"]) == [(0, 300, 400, True, [(0, 400, [(0, 300, ["D"], False)])])], "the refused frame changed")

    # 3. Floating docks grow.
    FLOAT = frame(400, 300, [one(0, 400, 300, "F")])
    notFixed = ["--window", "F:64:64:0:0:f", "--window", "D:64:64:0:0:f"]
    for x, expect in ((399, [(0, 400, "F"), (400 + SEP, 300, "D")]), (1, [(0, 300, "D"), (300 + SEP, 400, "F")])):
        r = dock(folder, FLOAT, DRAGGED, *notFixed, "drop:%d:100:DRAGGED" % x)
        if r:
            L = r["layout"]
            check(L["resizeRequests"] == [[300 + SEP, 100, False]], "floating edge drop requests %s" % L["resizeRequests"])
            check((L["width"], L["height"]) == (703, 400) and spans(L) == expect,
                  "floating drop at x %d: %s %s" % (x, (L["width"], L["height"]), spans(L)))
    TWO_ROWS = frame(400, 300, [col(0, 400, 300, [row(0, 400, 148, [stack(0, 400, 148, ["B"])]),
                                                  row(151, 400, 149, [stack(0, 400, 149, ["T"])])])])
    r = dock(folder, TWO_ROWS, frame(100, 100, [one(0, 100, 100, "E")]), "drop:200:150:DRAGGED")
    if r:
        c = r["layout"]["columns"][0]
        rows = sorted((rw["y"], rw["h"], rw["stacks"][0]["windows"][0]) for rw in c["rows"])
        check(r["layout"]["resizeRequests"] == [[0, 100 + SEP, False]], "divider drop requests %s" % r["layout"]["resizeRequests"])
        check(rows == [(0, 148, "B"), (151, 100, "E"), (254, 149, "T")], "divider drop rows %s" % rows)
        check(sorted(d[1] for d in c["dividers"]) == [148, 251], "divider drop dividers %s" % c["dividers"])

    # 4. Refusals leave both docks as they were.
    PINNED = frame(200, 200, [one(0, 200, 200, "P")])
    for y in (2, 699):
        r = dock(folder, MAIN, PINNED, "--window", "P:64:64:0:0:p", "hover:150:%d:DRAGGED" % y)
        if r:
            hl = r["layout"]["columns"][0]["highlight"]
            check(hl is not None and not hl["valid"], "a pinned frame over a column zone at y %d: %s" % (y, hl))
    r = dock(folder, MAIN, PINNED, "--window", "P:64:64:0:0:p", "drop:150:2:DRAGGED")
    if r:
        check(r["drop"] == "false" and shape(r["layout"]) == shape(dock(folder, MAIN, PINNED)["layout"]),
              "a pinned frame is docked into a column")
    TWO = frame(203, 200, [one(0, 100, 200, "X"), one(103, 100, 200, "Y")])
    r = dock(folder, MAIN, TWO, "drop:150:698:DRAGGED")
    if r:
        check(r["drop"] == "false" and shape(r["dragged"]) == shape(dock(folder, TWO, TWO)["layout"]),
              "two columns on a column without auto stack: %s" % r["drop"])
    # The auto column's upper row holds two stacks of 150 (their minimum): a two-stack frame of
    # 100-wide windows needs 206 and the row can free only 100.
    SQUEEZE = frame(606, H, [one(0, 300, H, "L"), col(303, 303, H, [
        row(0, 303, 400, [stack(0, 303, 400, ["V"], True)]),
        row(403, 303, 297, [stack(0, 150, 297, ["s1"]), stack(153, 150, 297, ["s2"])])])])
    W = ["--window", "s1:150:64", "--window", "s2:150:64", "--window", "X:100:64", "--window", "Y:100:64"]
    TWO_STACKS = frame(203, 100, [col(0, 203, 100, [row(0, 203, 100, [stack(0, 100, 100, ["X"]), stack(103, 100, 100, ["Y"])])])])
    r = dock(folder, SQUEEZE, TWO_STACKS, *W, "drop:454:550:DRAGGED")
    if r:
        before = dock(folder, SQUEEZE, TWO_STACKS, *W)
        check(r["drop"] == "false" and shape(r["layout"]) == shape(before["layout"]), "a row without room took the drop")
        check(shape(r["dragged"]) == [(0, 203, 100, True, [(0, 100, [(0, 100, ["X"], False), (103, 100, ["Y"], False)])])],
              "the refused frame changed: %s" % shape(r["dragged"]))
    r = dock(folder, SQUEEZE, TWO_STACKS, *W, "hover:454:550:DRAGGED")
    if r:
        hl = r["layout"]["columns"][1]["rows"][1]["highlight"]
        check(hl is not None and not hl["valid"], "the separator indicator without room: %s" % hl)

    # 5. Squeezing from the left.
    r = dock(folder, SQUEEZE, frame(100, 100, [one(0, 100, 100, "E")]), *W, "drop:454:550:DRAGGED")
    if r:
        stacks = sorted((s["x"], s["w"], s["windows"][0], s["compact"]) for s in r["layout"]["columns"][1]["rows"][1]["stacks"])
        # 64 + one separator: s1 gives 50 (down to 100), s2 the other 17; both turn compact.
        check(r["drop"] == "true" and stacks == [(0, 100, "s1", True), (100 + SEP, 64, "E", False),
                                                   (164 + 2 * SEP, 133, "s2", True)], "squeezed insertion: %s" % stacks)

    # 6. Beside the auto row: over a row above the auto row at the dock's left edge (the auto
    # column being the leftmost), a one-stack frame goes first in that row with a separator after
    # it; the hover strip spans only that row.
    BESIDE = frame(870, H, [col(0, 567, H, [row(0, 567, 400, [stack(0, 567, 400, ["V"], True)]),
                                            row(403, 567, 297, [stack(0, 567, 297, ["U"])])]), one(570, 300, H, "L")])
    SMALL = frame(100, 150, [one(0, 100, 150, "E")])
    r = dock(folder, BESIDE, SMALL, "drop:2:600:DRAGGED")
    if r:
        upper = r["layout"]["columns"][0]["rows"][1]
        stacks = sorted((s["x"], s["w"], s["windows"][0]) for s in upper["stacks"])
        check(r["drop"] == "true" and stacks == [(0, 64, "E"), (64 + SEP, 500, "U")] and upper["separators"] == [[64, 0, SEP, 297]],
              "beside the auto row: %s %s" % (stacks, upper["separators"]))
    r = dock(folder, BESIDE, SMALL, "hover:2:600:DRAGGED")
    if r:
        check(r["layout"]["highlight"] == {"x": 0, "y": 403, "w": SEP, "h": 297, "valid": True},
              "the edge strip beside the auto column: %s" % r["layout"]["highlight"])

    # 7. New rows in a main-dock column: at a divider the row below gives the height first; under
    # rows collapsed at the column's top, the strip below them (highlighted 3 high) takes a row
    # that fills the empty space.
    TALL = frame(100, 150, [one(0, 100, 150, "E")])
    ROWS = frame(870, H, [col(0, 300, H, [row(0, 300, 348, [stack(0, 300, 348, ["a"])]),
                                          row(351, 300, 349, [stack(0, 300, 349, ["b"])])]), one(303, 567, H, "V", True)])
    r = dock(folder, ROWS, TALL, "drop:150:350:DRAGGED")
    if r:
        c = r["layout"]["columns"][0]
        rows = sorted((rw["y"], rw["h"], rw["stacks"][0]["windows"][0]) for rw in c["rows"])
        check(rows == [(0, 195, "a"), (198, 150, "E"), (351, 349, "b")], "a row at a divider: %s" % rows)
        check(sorted(d[1] for d in c["dividers"]) == [195, 348], "dividers around the new row: %s" % c["dividers"])
    PACKED = frame(870, H, [col(0, 300, H, [dict(row(641, 300, 28, [stack(0, 300, 28, ["b"])]), collapsed=True),
                                            dict(row(672, 300, 28, [stack(0, 300, 28, ["a"])]), collapsed=True)]),
                            one(303, 567, H, "V", True)])
    r = dock(folder, PACKED, TALL, "hover:150:637:DRAGGED")
    if r:
        check(r["layout"]["columns"][0]["highlight"] == {"x": 0, "y": 638, "w": 300, "h": 3, "valid": True},
              "the strip below packed rows: %s" % r["layout"]["columns"][0]["highlight"])
    r = dock(folder, PACKED, TALL, "drop:150:637:DRAGGED")
    if r:
        rows = sorted((rw["y"], rw["h"], rw["stacks"][0]["windows"][0]) for rw in r["layout"]["columns"][0]["rows"])
        check(rows == [(0, 638, "E"), (641, 28, "b"), (672, 28, "a")], "a row under packed rows: %s" % rows)

    # 8. A new row at the top edge of a column whose only row cannot give the dragged height: the
    # row shrinks to its minimum and the new row comes in at its own minimum when that fits; when
    # not even that fits the row collapses to 28 at the column's bottom and the new row takes the
    # rest. Either way the rows tile the column, with no empty band under them.
    LOWER = frame(870, H, [one(0, 300, H, "M"), one(303, 567, H, "V", True)])
    UPPER = frame(300, 434, [one(0, 300, 434, "E")])
    for minimum, collapsed in ((300, False), (600, True)):
        r = dock(folder, LOWER, UPPER, "--window", "M:64:%d" % minimum, "--window", "E:64:150", "drop:150:699:DRAGGED")
        if r:
            c = r["layout"]["columns"][0]
            rows = sorted((rw["y"], rw["h"], rw["stacks"][0]["windows"][0], rw["collapsed"]) for rw in c["rows"])
            tiled = len(rows) == 2 and rows[0][0] == 0 and rows[1][0] == rows[0][1] + SEP and sum(rw[1] for rw in rows) + SEP == H
            check(r["drop"] == "true" and tiled and [rw[2] for rw in rows] == ["M", "E"] and rows[0][3] == collapsed and
                  (rows[0][1] == 28) == collapsed, "top-edge row over a row of minimum %d: %s" % (minimum, rows))

for failure in failures:
    print("FAIL:", failure)
print("checked; %d failures" % len(failures))
sys.exit(1 if failures else 0)
