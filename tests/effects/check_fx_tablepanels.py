#!/usr/bin/env python3
"""kvtool gui run: the colour table panels (curves, levels) and the hue/saturation panel of an
empty mask on the headless desktop: the histogram frame is square over the panel width (half
height inside its side margins for levels), the Channel list shows exactly one curve editor, Reset All
resets the drawer's five curves, and an empty hue/saturation mask leaves only "Reset All".

Usage: check_fx_tablepanels.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])


def kinds(controls, kind):
    return [ctl for ctl in controls if ctl["type"] == kind]


p = c.script("""main 1200 900
add effectpanel p CURV mask 4
print controls p
choose p/2/channel Green
print controls p
print lut p 2
add effectpanel l LEVL mask 4
print controls l
add effectpanel h HSVF mask 0
print controls h
""", "tables")
first, second, levels, hsv = p["controls"]
frame = kinds(first, "FRAM")[0]["quad"]
c.check(frame[2] - frame[0] > 100 and frame[2] - frame[0] == frame[3] - frame[1], f"the curves frame is square: {frame}")
for controls, want in ((first, 0), (second, 2)):
    shown = [i for i, e in enumerate(kinds(controls, "SPLN")) if e["visible"]]
    c.check(shown == [want], f"exactly editor {want} shows: {shown}")
    c.check(all(e["quad"] == frame for e in kinds(controls, "SPLN")), "the editors take the frame's geometry")
c.check(p["lut"][0]["chan"] == 2 and p["lut"][0]["identity"] == [True] * 5, f"lut state: {p['lut'][0]}")
tips = {ctl["name"] for ctl in first}
c.check({"painteffect_curves_reset", "painteffect_curves_reset_all"} <= tips, "the curves reset tooltips")
lframe = kinds(levels, "FRAM")[0]["quad"]
c.check(lframe[3] - lframe[1] == (lframe[2] - lframe[0] - 16) / 2, f"the levels frame is half as high as wide inside its margins: {lframe}")
c.check(len(kinds(levels, "MSLD")) == 2, "input and output range sliders")
c.check([ctl["text"] for ctl in hsv] == ["Reset All"], f"an empty hue/saturation mask: {[ctl['text'] for ctl in hsv]}")

# The levels boxes hold their ranges: gamma to 0.01..10, an output black typed above the output
# white is stored as the white; each change makes the master table a non-identity.
p = c.script("""main 1200 900
add effectpanel l LEVL mask 4
typeinto l/2/gamma 20
print text l/2/gamma
typeinto l/2/outwhite 0.3
typeinto l/2/outblack 0.6
print text l/2/outblack
print lut l 2
print dirty l
""", "levels")
c.check([t["text"] for t in p["text"]] == ["10.0", "0.3"], f"gamma held to 10, output black to the white: {p['text']}")
c.check(p["lut"][0]["identity"] == [False, True, True, True, True], f"only the master changed: {p['lut'][0]}")
c.check(p["dirty"] == [1], f"the edits mark the project dirty: {p['dirty']}")

# The hue/saturation boxes hold a typed value as reading the saved project holds it: the hue
# wraps, the others keep to their slider's range; so the project reopens as it was shown.
A = "h/Hue / Saturation Settings - Albedo"
p = c.script(f"""main 1200 900
add effectpanel h HSVF mask 4
typeinto "{A}/Hue.box" 1.25
typeinto "{A}/Saturation.box" 9
typeinto "{A}/Contrast.box" -4
print text "{A}/Contrast.box"
print hsv h
""", "hsvboxes")
hsv = p["hsv"][0] if p.get("hsv") else {}
c.check(hsv and (hsv["hue"][2], hsv["saturation"][2], hsv["contrast"][2]) == (0.25, 4, 0),
        f"typed hue 1.25, saturation 9, contrast -4 are held: {hsv and (hsv['hue'][2], hsv['saturation'][2], hsv['contrast'][2])}")
c.check([t["text"] for t in p.get("text", [])] == ["0.0"], f"the contrast box shows the held value: {p.get('text')}")
sys.exit(c.finish())
