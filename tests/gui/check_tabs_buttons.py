"""kvtool gui tabs and gui button-size against a model built from the segoeUI9 glyph file.

Text widths: every glyph advances by its glyph-file width (its cell width plus one pixel, less the
one unit of letter overlap), and a measured line is one unit wider than its advances.
- Tabs: A, B, C at 0, wA + 1, wA + wB + 2 with w = ceil(2 x width("__") + width(label)); hiding
  and showing B; a right press selects nothing; two left presses within 0.33 s are one double
  click and a third press after the window is none; dragging the second tab left past the first
  swaps them on screen; dragging more than 15 units above the bar fires "dragout" each step;
  removing a tab selected by name leaves no overlap; tabs wider than the bar show both scroll
  buttons.
- Button sizes: the layout table for labels, icons, compact and margins (font size 16).

Usage: check_tabs_buttons.py KVTOOL (run in the checkout's root)."""
import json
import math
import subprocess
import sys

from PIL import Image

KVTOOL = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    result = subprocess.run([KVTOOL, "gui", *args, "--validate"], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append("kvtool gui %s failed: %s" % (" ".join(args), result.stderr.strip()[-300:]))
        return {}
    out = {}
    for line in result.stdout.strip().split("\n"):
        key, _, value = line.partition("=")
        out[key] = value
    return out


with open("data/gui/font/segoeUI9.ini") as f:
    WIDTHS = {int(a): int(b) for a, b in (l.strip().split("=") for l in f.read().split("\n")[1:] if l.strip())}


def width(text):
    return sum(WIDTHS[ord(c)] for c in text) + 1 if text else 0


def tab_width(label):
    return math.ceil(2 * width("__") + width(label))


def tabs(*ops, bar_width=None):
    args = ["tabs"] + (["--width", str(bar_width)] if bar_width else []) + list(ops)
    out = run(*args)
    if not out:
        return None
    return {"tabs": json.loads(out["tabs"]), "order": out["order"], "buttons": out["buttons"],
            "events": json.loads(out["events"])}


ABC = ["add:A:a", "add:B:b", "add:C:c"]
wA, wB, wC = tab_width("A"), tab_width("B"), tab_width("C")

r = tabs(*ABC)
if r:
    check([t["x"] for t in r["tabs"]] == [0, wA + 1, wA + wB + 2], "tab positions %s" % r["tabs"])
    check([t["w"] for t in r["tabs"]] == [wA, wB, wC], "tab widths %s" % r["tabs"])
    check([t["selected"] for t in r["tabs"]] == [False, False, True], "the last added tab is selected")
    check(r["events"] == [] and r["buttons"] == "0", "adding fires nothing and the tabs fit")

r = tabs(*ABC, "hide:B")
if r:
    check(r["tabs"][2]["x"] == wA + 1 and r["tabs"][1]["hidden"] and r["tabs"][1]["x"] == wA + 1,
          "hiding B: %s" % r["tabs"])
    check(r["order"] == "A;C;", "order after hiding %s" % r["order"])
r = tabs(*ABC, "hide:B", "show:b")
if r:
    check([t["x"] for t in r["tabs"]] == [0, wA + 1, wA + wB + 2] and r["tabs"][1]["selected"],
          "showing B puts both back: %s" % r["tabs"])

r = tabs(*ABC, "press:1:right")
if r:
    check(r["events"] == ["press"] and r["tabs"][2]["selected"], "a right press: %s" % r["events"])
r = tabs(*ABC, "press:0", "release", "tick:0.2", "press:0", "release", "tick:0.5", "press:0", "release")
if r:
    check(r["events"].count("dblclick:a") == 1, "double clicks: %s" % r["events"])
    check(r["events"][:3] == ["selected:a", "press", "release"], "press order: %s" % r["events"])

r = tabs(*ABC, "press:1", "drag:-40", "release")
if r:
    check(r["order"] == "B;A;C;", "dragging B past A: order %s" % r["order"])
    check(r["tabs"][1]["x"] == 0 and r["tabs"][0]["x"] == wB + 1, "slots after the swap: %s" % r["tabs"])
r = tabs(*ABC, "press:1", "drag:0:30", "drag:1:0", "drag:0:-25", "release")
if r:
    check(r["events"].count("dragout") == 2, "dragout while above the bar: %s" % r["events"])

r = tabs(*ABC, "select:a", "removeselected")
if r:
    spans = sorted((t["x"], t["x"] + t["w"]) for t in r["tabs"])
    check(len(spans) == 2 and all(a[1] < b[0] for a, b in zip(spans, spans[1:])) and spans[0][0] == 0,
          "removing a tab selected by name leaves %s" % r["tabs"])

r = tabs(*ABC, bar_width=80)
if r:
    check(r["buttons"] == "1", "tabs wider than the bar show the scroll buttons")
r = tabs(*ABC, bar_width=wA + wB + wC + 3)
if r:
    check(r["buttons"] == "0", "tabs that fit show no scroll buttons")

# A lone tab wider than its bar (a narrow window's title) is narrowed to the bar, its label
# shortened, rather than scrolled behind two arrows; with room again it takes its whole label,
# and beside a second tab it keeps it and scrolls.
wP = tab_width("Performance")
r = tabs("add:Performance:p", bar_width=wP - 20)
if r:
    check(r["buttons"] == "0" and r["tabs"][0]["w"] == wP - 21 and r["tabs"][0]["x"] == 0,
          "a lone tab narrowed to the bar: %s buttons=%s" % (r["tabs"], r["buttons"]))
r = tabs("add:Performance:p", bar_width=wP + 10)
if r:
    check(r["buttons"] == "0" and r["tabs"][0]["w"] == wP, "a lone tab that fits: %s" % r["tabs"])
r = tabs("add:Performance:p", "add:A:a", bar_width=wP - 20)
if r:
    check(r["buttons"] == "1" and [t["w"] for t in r["tabs"]] == [wP, wA], "two tabs scroll: %s" % r["tabs"])

# Buttons: F = 16.
F = 16
icon = Image.open("data/gui/control/scrolltableft.tga")
iw, ih = icon.size
cases = [
    (["OK"], (math.floor(width("OK") + math.floor(1.5 * F)), math.floor(1.5 * F))),
    (["OK", "--compact"], (math.floor(width("OK") + math.floor(F + 4)), math.floor(F + 4))),
    (["Save", "--icon", "scrolltableft.tga"], (math.floor(iw + width("Save") + F), math.floor(max(ih, 1.5 * F)))),
    ([" ", "--icon", "scrolltableft.tga", "--compact"],
     (math.floor(iw + width(" ") + F), math.floor(max(ih, F) + 4))),
    (["", "--icon", "scrolltableft.tga"], (iw, ih)),
    (["", "--icon", "scrolltableft.tga", "--compact", "--margins", "1", "2", "3", "4"],
     (iw + 8 + 3, math.floor(max(ih, F) + 4) + 7)),
    (["Go", "--icon", "scrolltableft.tga", "--margins", "2", "2", "1", "1"],
     (math.floor(iw + width("Go") + F) + 4, math.floor(max(ih, 1.5 * F)) + 2)),
]
for args, (w, h) in cases:
    out = run("button-size", *args)
    if out:
        check(out.get("size") == "%g %g" % (w, h), "button-size %s: %s, want %g %g" % (args, out.get("size"), w, h))

for failure in failures:
    print("FAIL:", failure)
print("checked; %d failures" % len(failures))
sys.exit(1 if failures else 0)
