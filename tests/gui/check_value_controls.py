"""kvtool gui run: text boxes, sliders, check boxes, spinners, dials, multi-knob sliders, drawers
and the tab bar's rename driven through the dispatcher on the headless desktop, read back
through the bound variables, the controls' callbacks, the cursor and the clipboard.

Usage: check_value_controls.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


# 5. Text boxes.
p = c.script("""main 400 300
add textbox tb float 0.5
add textbox t2 string
add textbox pw string secret password
pass
dblclick tb
type 1,5
key Return
pass
print value tb
print log
print focus
dblclick tb
type abc
key Return
pass
print value tb
print text tb
print log
dblclick tb
type 1.5
key Return
pass
print log
click right tb
pass
print menus
key Escape
pass
pass
dblclick t2
print text t2
type hello
keydown Shift
key Left
key Left
keyup Shift
print text t2
key Left
print text t2
combo Ctrl+A
combo Ctrl+Shift+C
print clipboard
combo Ctrl+C
print clipboard
key End
combo Ctrl+V
print text t2
dblclick pw
combo Ctrl+C
combo Ctrl+X
print clipboard
print text pw
dblclick t2
type é
key Backspace
print text t2
click tb
key Tab
print focus
key Tab
print focus
key Tab
print focus
""", "textbox")
c.check(p["value"][0] == 1.5 and p["log"][0] == ["tb.change"], "\"1,5\" commits 1.5 once: %r %r"
        % (p["value"], p["log"]))
c.check(p["focus"][0] == "none", "Return gives the focus away: %r" % p["focus"])
c.check(p["value"][1] == 1.5 and p["text"][0]["text"] == "1.5" and p["log"][1] == [],
        "\"abc\" restores the old text without a change: %r %r" % (p["text"][0], p["log"][1]))
c.check(p["log"][2] == [], "the same number again changes nothing: %r" % p["log"][2])
m = p["menus"][0]
c.check(len(m) == 1 and m[0]["disabled"] == ["Paste"], "Paste is disabled with an empty clipboard: %r" % m)
c.check(p["text"][1]["caret"] == 0 and p["text"][1]["anchor"] == 0, "an empty box: %r" % p["text"][1])
t = p["text"][2]
c.check(t["text"] == "hello" and t["caret"] == 3 and t["anchor"] == 5, "Shift+Left extends: %r" % t)
t = p["text"][3]
c.check(t["caret"] == 2 and t["anchor"] == 2, "Left alone collapses the selection: %r" % t)
c.check(p["clipboard"][0]["text"] is None, "Ctrl+Shift+C does nothing: %r" % p["clipboard"][0])
c.check(p["clipboard"][1]["text"] == "hello", "Ctrl+C copies: %r" % p["clipboard"][1])
c.check(p["text"][4]["text"] == "hellohello", "Ctrl+V pastes: %r" % p["text"][4])
c.check(p["clipboard"][2]["text"] == "hello" and p["text"][5]["text"] == "secret",
        "password mode leaves the clipboard alone: %r %r" % (p["clipboard"][2], p["text"][5]))
t = p["text"][6]
c.check(t["text"] == "" and t["caret"] == 0, "one Backspace after \"\u00e9\" removes both bytes: %r" % t)
c.check(p["focus"][1:] == ["t2", "pw", "tb"], "Tab cycles through the text boxes: %r" % p["focus"])

# A small number shows shortened ("0.0" for 0.00005); the box taken and left again without an
# edit keeps the number, where the shown text was read back and the value became 0.
p = c.script("""main 400 300
add textbox tb float 0.5
add textbox t2 string
pass
dblclick tb
type 0.00005
key Return
pass
print text tb
click tb
key Return
pass
click tb
click t2
pass
print value tb
dblclick tb
type 2
key Return
pass
print value tb
""", "shortened")
c.check([t["text"] for t in p.get("text", [])] == ["0.0"] and p.get("value") == [5e-05, 2],
        "0.00005 shown as 0.0 and kept through Return and a click away, then 2 typed: %r %r"
        % (p.get("text"), p.get("value")))

# The menu reads the clipboard as it opens, not each frame it is drawn (a long text was fetched
# every frame and the open menu crawled): text put there while the menu is open leaves Paste as
# the menu opened; the next menu offers it.
p = c.script("""main 400 300
add textbox t2 string
click right t2
pass
cliptext 3432
draw 2
print menus
key Escape
pass
click right t2
pass
print menus
""", "menuclip")
m = p.get("menus", [])
c.check([x[0]["disabled"] if x else None for x in m] == [["Paste"], []], "Paste as the menus opened: %r" % m)

# Backspace held: at the press, after 0.4 s, then every 0.03 s; nothing once released.
p = c.script("""main 400 300
add textbox t2 string
step 0.005
pass
click t2
type abcdefghijklmnopqrstuvwxyz
keydown Backspace
print text t2
wait 0.38
print text t2
wait 0.035
print text t2
wait 0.06
print text t2
wait 0.07
print text t2
keyup Backspace
wait 0.3
print text t2
""", "repeat")
# Seconds since the press: 0, 0.38, 0.415, 0.475, 0.545; repeats at 0.4 and then every 0.03 s
# (a pass of 0.005 s late at most each).
lengths = [len(t["text"]) for t in p["text"]]
c.check(lengths[:3] == [25, 25, 24], "one at the press, the next after 0.4 s: %r" % lengths)
c.check(lengths[3:5] == [22, 20], "then one every 0.03 s: %r" % lengths)
c.check(len(lengths) == 6 and lengths[5] == lengths[4], "nothing after the release: %r" % lengths)

# 6. Sliders and check boxes.
p = c.script("""main 600 300
add slider s1 Cube 0 1 exp 3
row
add slider s2 Scale 0.001 20 center 1
row
add checkbox cb Shadows
add checkbox cb2 Fog shortcut Ctrl+H
pass
print quad s1
print quad s2
move s1
press
print value s1
release
print log
enable s1 0
move s1 40 0
click
print value s1
print log
click cb
print value cb
press
move cb 200 0
release
print value cb
enable cb2 0
click cb2
combo Ctrl+H
print value cb2
enable cb2 1
combo Ctrl+H
print value cb2
print log
""", "slider")
c.check(abs(p["value"][0] - 0.125) < 0.01, "exponent 3: a press at the middle gives 0.125: %r" % p["value"][0])
c.check(p["log"][0] == ["s1.change", "s1.release"], "the press changes, the release fires: %r" % p["log"][0])
c.check(abs(p["value"][1] - p["value"][0]) < 1e-6 and p["log"][1] == [],
        "a disabled slider ignores presses: %r %r" % (p["value"], p["log"][1]))
c.check(p["value"][2] == 1 and p["value"][3] == 1, "a release inside toggles, outside not: %r" % p["value"])
c.check(p["value"][4] == 0 and p["value"][5] == 1, "disabled ignores click and shortcut: %r" % p["value"])
c.check(p["log"][2] == ["cb.change", "cb2.change"], "toggles logged: %r" % p["log"][2])
# The neutral value 1 of the range 0.001-20 sits at (1 - 0.001) / (20 - 0.001) of the track.
s2 = p["quad"][1]
try:
    from PIL import Image
    with Image.open("data/gui/control/sliderknob.tga") as knob:
        kw = (s2[3] - s2[1]) * knob.width / knob.height
except ImportError:
    kw = None
if kw is not None:
    k = (1 - 0.001) / (20 - 0.001)
    x = s2[0] + kw / 2 + k * (s2[2] - s2[0] - kw)
    step = 20 / (s2[2] - s2[0] - kw)
    p = c.script("""main 600 300
add slider s1 Cube 0 1 exp 3
row
add slider s2 Scale 0.001 20 center 1
pass
move %d %d
click
print value s2
""" % (round(x), (s2[1] + s2[3]) // 2), "neutral")
    c.check(abs(p["value"][0] - 1.0) <= step, "the neutral value at its position: %r (%g a unit)"
            % (p["value"], step))

# 7. Spinners, dials and multi-knob sliders.
p = c.script("""main 1200 300
add spinner sp Count step 0.25
add spinner sz Zero step 0
row
add dial d 1:f1,2,4:f4,8,16:f16
row
add multislider ms 0.5,0.2,0.8
pass
print quad sp
print quad sz
print quad d
print value ms
""", "probe")
sp, sz, d = p["quad"]
c.check(p["value"][0] == [0.2, 0.5, 0.8], "knobs added at 0.5, 0.2, 0.8 are ordered: %r" % p["value"])
up = (sp[2] - 3, sp[3] - 3)
down = (sp[2] - 3, sp[1] + 3)
zdown = (sz[2] - 3, sz[1] + 3)
x0, x1 = d[0] + 2, d[2] - 2
centre = x0 + int((x1 - x0) / 2 + 0.5)
dy = (d[1] + d[3]) // 2
p = c.script("""main 1200 300
add spinner sp Count step 0.25
add spinner sz Zero step 0
row
add dial d 1:f1,2,4:f4,8,16:f16
row
add multislider ms 0.5,0.2,0.8
pass
move %d %d
click
print value sp
move %d %d
click
click
print value sp
press
move %d %d
print cursor
move %d %d
release
print cursor
print value sp
set sz -0
move %d %d
click
print value sz
move %d %d
press
move %d %d
release
print value d
move %d %d
press
move %d %d
release
print value d
set d 5
pass
print value d
set d 6
pass
print value d
move %d %d
click
print value d
""" % (up + down + (down[0], down[1] + 12) + (down[0], down[1] + 30) + zdown
       + (centre, dy) + (centre + 500, dy) + (centre, dy) + (centre - 500, dy) + (centre, dy)), "spin")
v = p["value"]
c.check(v[0] == 0.25 and v[1] == -0.25, "clicks step by exactly the step: %r" % v[:2])
cur = p["cursor"]
c.check(cur[0]["hidden"] and cur[0]["locked"], "dragging hides and locks the cursor: %r" % cur[0])
c.check(not cur[1]["hidden"] and not cur[1]["locked"], "the release shows it: %r" % cur[1])
c.check(v[2] != -0.5 and v[2] != 0.0, "a drag never applies the click: %r" % v[2])
c.check(str(v[3]) == "0" or v[3] == 0 and repr(v[3]) != "-0.0", "-0 is stored as +0: %r" % v[3])
c.check(v[4] == 1 and v[5] == 16, "dragging far past the ends stops at the first and last stop: %r" % v[4:6])
c.check(v[6] == 4 and v[7] == 4, "set snaps to the nearer stop, the first on a tie: %r" % v[6:8])
c.check(v[8] == 4, "a click on the centre changes nothing: %r" % v[8])

# A modal window opened while a spinner is dragged (a plugin's dialog) takes the pointer: the
# cursor is shown and free over it, and the value stays where the drag left it.
p = c.script("""main 800 600
window dlg pref 200 100
add spinner sp Count
pass
move sp 10 3
press
move sp 10 20
move sp 10 40
print value sp
modal dlg
pass 2
print cursor
release
pass 2
print cursor
print value sp
""", "spin_modal")
cur, v = p.get("cursor", []), p.get("value", [])
c.check([(k["hidden"], k["locked"]) for k in cur] == [(False, False)] * 2 and len(v) == 2 and v[0] == v[1] != 0,
        "a modal window during a spinner drag frees the cursor: %r %r" % (cur, v))

# A knob drag of a multi-knob slider cut short the same way lets the knob go: the next drag of
# the other knob moves that one alone, where both went along.
p = c.script("""main 400 300
window dlg pref 200 100
add multislider ms 0.2,0.8
pass
move 85 262
press
move 100 262
move 110 262
print value ms
modal dlg
pass
release
close dlg
pass 2
move 314 262
press
move 330 262
move 340 262
release
pass
print value ms
""", "knob_modal")
v = p.get("value", [])
c.check(len(v) == 2 and v[1][0] == v[0][0] and v[1][1] > v[0][1],
        "after a knob drag cut short only the knob dragged next moves: %r" % v)

# A dial drag cut short ends on the stop it reached: a later press beside the strip and a small
# drag leave the dial there, where the drag's leftover moved it to the last stop.
p = c.script("""main 600 300
window dlg pref 200 100
add dial d 1:f1,2,4:f4,8,16:f16,32,64
pass
move 300 250
press
move 295 250
move 290 250
print value d
modal dlg
pass
release
close dlg
pass 2
move 10 250
press
move 5 250
move 2 250
release
pass
print value d
""", "dial_modal")
c.check(p.get("value") == [2, 2], "a dial drag cut short stays on its stop: %r" % p.get("value"))

# 8. Drawers and the tab bar's rename.
p = c.script("""main 600 400
add drawer dr Lights
add checkbox inner Inner
add button ib Press
end
row
add label after After
add tabbar tb Scene,Material rename
pass
print quad dr
print quad ib
print quad after
open dr 0
pass
print quad dr
print quad after
print log
open dr 0
open dr 1
pass
print log
click ib
open dr 1
print log
dblclick text:Scene
type World
key Return
print log
""", "drawer")
q = p["quad"]
dr_open, ib, after, dr_closed, after_closed = q[0], q[1], q[2], q[3], q[4]
# The content's first row (the button, its tallest item) starts 6 below the title bar.
title = dr_open[3] - ib[3] - 6
c.check(dr_closed[3] - dr_closed[1] == title, "closed the drawer is its title bar high: %r %r %r"
        % (dr_closed, dr_open, ib))
c.check(dr_open[3] - dr_open[1] > title, "open it adds the content: %r" % dr_open)
shrink = (dr_open[3] - dr_open[1]) - (dr_closed[3] - dr_closed[1])
c.check(after_closed[1] - after[1] == shrink, "its window lays out again: %r %r" % (after, after_closed))
c.check(p["log"][0] == ["dr.toggle"] and p["log"][1] == ["dr.toggle"], "toggles: %r" % p["log"])
c.check(p["log"][2] == ["ib.click"], "a click on the content does not toggle, open when open logs nothing: %r"
        % p["log"][2])
c.check([e for e in p["log"][3] if "renamed" in e] == ["tb.renamed:Scene:World"],
        "a double click and a typed name rename: %r" % p["log"][3])

sys.exit(c.finish())
