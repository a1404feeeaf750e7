"""kvtool gui run: menu bars, submenus, context menus, list boxes and menu buttons driven through
the dispatcher on the headless desktop: where menus open (screen pixels of their frames), which
rows can be chosen, what closes them, the history commits of every close, shortcut firing, and
the order of a list box's callbacks.

Usage: check_menus.py KVTOOL (run in the checkout's root)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)


def titles(menus):
    return [m["title"] for m in menus]


# 1. The menu bar: where a title's menu opens, switching, closing with a second press, the
# boundary between two titles, shortcuts while every menu is closed, one commit per close.
BAR = """main 800 600 title
menu File New Open=Ctrl+O - Save=Shift+Ctrl+S Plain=P
menu Edit Undo Redo
pass
print quad menubar
print commits
move menubar:File
press
release
pass
print menus
move menubar:Edit
pass
pass
print menus
print commits
"""
p = c.script(BAR + """move menubar:Edit
press
release
pass
pass
print menus
print commits
combo Shift+Ctrl+S
key P
print log
print menus
print commits
""", "menubar")
bar = p["quad"][0]
file_menu = p["menus"][0]
c.check(titles(file_menu) == ["File"], "press on File: %r" % file_menu)
if file_menu:
    # The main frame is at (0, 0) at scale 1: screen y = 600 - root y.
    c.check(file_menu[0]["x"] == bar[0] and file_menu[0]["y"] == 600 - bar[1],
            "File's menu at %r, the bar %r" % (file_menu[0], bar))
edit_menu = p["menus"][1]
c.check(titles(edit_menu) == ["Edit"], "moving onto Edit switches menus: %r" % edit_menu)
c.check(p["commits"][1] == 1, "File closed as Edit opened: commits %r" % p["commits"])
c.check(p["menus"][2] == [], "a second press on Edit closes it: %r" % p["menus"][2])
c.check(p["commits"][2] == 1, "that close is one commit: %r" % p["commits"])
c.check(p["log"][0] == ["menu:Save"], "Shift+Ctrl+S fires with every menu closed, P never: %r" % p["log"])
c.check(p["menus"][3] == [] and p["commits"][3] == 0, "a shortcut opens and commits nothing: %r %r"
        % (p["menus"][3], p["commits"][3]))

# The boundary between File and Edit (Edit's left edge) belongs to File.
if edit_menu:
    boundary = edit_menu[0]["x"]
    y = 600 - (bar[1] + bar[3]) // 2
    p = c.script(BAR + "moves %d %d\npass\npass\nprint menus\nmoves %d %d\npass\npass\nprint menus\n"
               % (boundary, y, boundary + 1, y), "boundary")
    c.check(titles(p["menus"][2]) == ["File"], "the boundary point opens File: %r" % p["menus"][2])
    c.check(titles(p["menus"][3]) == ["Edit"], "one pixel right opens Edit: %r" % p["menus"][3])

# 2. Submenus beside the hovered row at once, upward near the work area's bottom, leftward near
# its right edge; choosing in a submenu closes the chain, a submenu row closes nothing,
# separators cannot be chosen, Escape closes, radio mode checks one row.
SUB = """monitor 0 0 1000 400 work 0 0 %d %d
main 300 200 at %d 0 title
menu File New >Export PNG JPEG < - Quit >Recent A B C D E F G H < >View *Wire Solid Shaded <
pass
move menubar:File
press
release
pass
"""
p = c.script(SUB % (1000, 300, 380) + """move menu:Export
print menus
move menu:PNG
click
pass
pass
print menus
print log
print commits
move menubar:File
press
release
pass
move menu:-
click
pass
move menu:Export
click
pass
print menus
print log
move menu:View
move menu:Solid
click
pass
pass
move menubar:File
press
release
pass
move menu:View
print menus
key Escape
pass
pass
print menus
print focus
key Escape
pass
pass
print menus
print focus
""", "submenus")
m = p["menus"][0]
c.check(titles(m) == ["File", "Export"], "hovering Export opens its submenu at once: %r" % m)
if len(m) == 2:
    c.check(m[1]["x"] == m[0]["x"] + m[0]["w"], "the submenu opens beside the menu: %r" % m)
    c.check(m[0]["y"] < m[1]["y"] < m[0]["y"] + m[0]["h"], "the submenu opens at the row: %r" % m)
c.check(p["menus"][1] == [] and p["log"][0] == ["menu:PNG"], "a submenu row closes the chain: %r %r"
        % (p["menus"][1], p["log"][0]))
c.check(p["commits"][0] == 2, "two menus closed, two commits: %r" % p["commits"])
c.check(titles(p["menus"][2]) == ["File", "Export"] and p["log"][1] == [],
        "a separator is not chosen and a submenu row closes nothing: %r %r" % (p["menus"][2], p["log"][1]))
view = p["menus"][3]
c.check(titles(view) == ["File", "View"] and view[1]["checked"] == ["Solid"],
        "radio mode keeps only the chosen row checked: %r" % view)
c.check(titles(p["menus"][4]) == ["File"], "Escape closes the focused menu: %r" % p["menus"][4])
# The menu the submenu came from takes the keys back, so that a second Escape closes it; the keys
# then go back where they were before the menu opened.
c.check(p["focus"][0] == "MENU", "the keys go back to the menu left open: %r" % p["focus"])
c.check(p["menus"][5] == [] and p["focus"][1] == "menubar",
        "a second Escape closes it and the keys go back: %r %r" % (p["menus"][5:], p["focus"]))

# Near the work area's bottom the submenu opens upward: its bottom on the row's bottom.
p = c.script(SUB % (1000, 200, 380) + "move menu:Recent\nprint menus\n", "upward")
m = p["menus"][0]
c.check(titles(m) == ["File", "Recent"], "Recent opens: %r" % m)
if len(m) == 2:
    c.check(m[1]["y"] + m[1]["h"] <= 200, "the submenu stays above the work area's bottom: %r" % m)
    # Taller than the room above its row, it stops at the work area's top.
    c.check(m[1]["y"] == 0 or 0 < m[1]["y"] < m[0]["y"] + m[0]["h"] - m[1]["h"] + 20,
            "it opened upward, not above the work area's top: %r" % m)
# Near the right edge it opens to the left of the menu.
p = c.script(SUB % (400, 300, 250) + "move menu:Export\nprint menus\n", "leftward")
m = p["menus"][0]
c.check(titles(m) == ["File", "Export"], "Export opens: %r" % m)
if len(m) == 2:
    c.check(m[1]["x"] + m[1]["w"] == m[0]["x"], "the submenu opens to the left: %r" % m)

# 3. Context menus: at the pointer, pushed inside the work area near its corner, not with Alt
# held, asked of the parents, a row's callback once and the menu closed.
CTX = """monitor 0 0 1000 700 work 0 0 950 600
main 800 500 at 100 50
add box b1 60 30
add checkbox cb Check
contextmenu main Alpha,Beta,-,Gamma
contextmenu cb X,Y
pass
print quad b1
move b1
click right
pass
print menus
move menu:Beta
click
pass
pass
print menus
print log
print commits
move cb
click right
pass
print menus
key Escape
pass
pass
keydown Alt
move b1
click right
pass
print menus
keyup Alt
move 790 5
click right
pass
print menus
"""
p = c.script(CTX, "context")
b1 = p["quad"][0]
px, py = 100 + (b1[0] + b1[2]) / 2, 50 + 500 - (b1[1] + b1[3]) / 2
m = p["menus"][0]
c.check(len(m) == 1 and abs(m[0]["x"] - px) <= 1 and abs(m[0]["y"] - py) <= 1,
        "the box asks its panel, whose menu opens at the pointer %r: %r" % ((px, py), m))
c.check(p["menus"][1] == [] and p["log"][0] == ["menu:Beta"] and p["commits"][0] == 1,
        "a row runs once and the menu closes: %r %r %r" % (p["menus"][1], p["log"], p["commits"]))
m = p["menus"][2]
c.check(len(m) == 1 and m[0]["h"] < p["menus"][0][0]["h"], "the check box's own menu: %r" % m)
c.check(p["menus"][3] == [], "Alt held opens nothing: %r" % p["menus"][3])
m = p["menus"][4]
c.check(len(m) == 1 and m[0]["x"] + m[0]["w"] <= 950 and m[0]["y"] + m[0]["h"] <= 600
        and m[0]["x"] < 890 and m[0]["y"] < 545, "pushed inside the work area: %r" % m)
# A plain box takes a context menu of its own.
p = c.script("main 400 300\nadd box b 60 30\ncontextmenu b Delta,Epsilon\npass\nmove b\nclick right\npass\n"
           "move menu:Epsilon\nclick\npass\npass\nprint log\n", "boxmenu")
c.check(p.get("log") == [["menu:Epsilon"]], "a plain box's own context menu: %r" % p.get("log"))

# 4. List boxes and menu buttons.
LIST = """monitor 0 0 1000 700 work 0 0 1000 %d
main 400 200 at 100 %d
add listbox lb Limits None,Locked,Y-Only
add listbox empty Nothing ""
add menubutton mb Mode Fast,Exact
pass
print quad lb
"""
p = c.script(LIST % (600, 50) + """move lb 40 0
click
pass
print menus
move menu:Y-Only
click
pass
pass
print value lb
print log
move lb -55 0
click
pass
print menus
move empty 40 0
click
pass
print menus
set lb 0
pass
print log
move lb 40 0
click
pass
print menus
key Escape
pass
pass
move mb
click
pass
move menu:Exact
click
pass
pass
print value mb
print log
move mb
click
pass
move menu:Exact
click
pass
pass
print log
""", "listbox")
lb = p["quad"][0]
m = p["menus"][0]
c.check(len(m) == 1 and m[0]["y"] == 50 + 200 - lb[1], "the list opens below the box: %r %r" % (m, lb))
c.check(p["value"][0] == 2 and p["log"][0] == ["lb.select:-1:2", "lb.change"],
        "choosing writes the index, onSelect before onChange: %r %r" % (p["value"], p["log"]))
c.check(p["menus"][1] == [], "a press on the caption does nothing: %r" % p["menus"][1])
c.check(p["menus"][2] == [], "an empty list does not open: %r" % p["menus"][2])
c.check(p["log"][1] == ["lb.select:0:0", "lb.change"], "set re-selects on the next pass: %r" % p["log"][1])
c.check(len(p["menus"][3]) == 1 and p["menus"][3][0]["checked"] == ["None"],
        "the re-selected entry is checked: %r" % p["menus"][3])
c.check(p["value"][1] == 1 and p["log"][2] == ["mb.change"], "the menu button's pick: %r %r"
        % (p["value"], p["log"]))
c.check(p["log"][3] == [], "picking the selected item again runs no callback: %r" % p["log"][3])
# Near the work area's bottom the list opens above the box.
p = c.script(LIST % (500, 400) + "move lb 40 0\nclick\npass\nprint menus\n", "listabove")
lb = p["quad"][0]
m = p["menus"][0]
c.check(len(m) == 1 and abs(m[0]["y"] + m[0]["h"] - (400 + 200 - lb[3])) <= 2,
        "the list opens above the box near the bottom: %r %r" % (m, lb))

# Near the work area's right edge a menu-bar menu and a list box's list move left to end at
# the edge instead of running off the screen.
p = c.script("""monitor 0 0 800 600
main 300 200 at 480 300 title
menu Help About-this-program-with-a-very-long-name-indeed
add listbox lb X None,Y-Only-with-a-much-longer-name-than-the-box-has
pass
move menubar:Help
click
pass
print menus
key Escape
pass
pass
move lb 30 0
click
pass
print menus
""", "rightedge")
ends = [[m["x"] + m["w"] for m in menus] for menus in p.get("menus", [])]
c.check(ends == [[800], [800]], "menus near the right edge end at it: %r" % p.get("menus"))

# Near the work area's bottom a menu-bar menu opens above the bar; a submenu or a context menu
# taller than the work area starts at its top (never above it), and its first rows can be chosen.
p = c.script("""monitor 0 0 1000 400 work 0 40 1000 320
main 300 60 at 100 300 title
menu Edit Undo Redo Cut Copy Paste
menu File >Long %s < Quit
contextmenu main %s
pass
print quad menubar
move menubar:Edit
click
pass
print menus
key Escape
pass
pass
move menubar:File
click
pass
move menu:Long
print menus
move menu:L1
click
pass
pass
print log
move 150 20
click right
pass
print menus
""" % (" ".join("L%d" % i for i in range(1, 101)), ",".join("C%d" % i for i in range(1, 61))), "bottomedge")
menus = p.get("menus", [[], [], []])
bar = p.get("quad", [[0, 0, 0, 0]])[0]
c.check([m["y"] + m["h"] for m in menus[0]] == [360 - bar[3]],
        "a menu-bar menu near the bottom opens above the bar %r: %r" % (bar, menus[0]))
c.check([m["y"] for m in menus[1]][1:] == [40], "a submenu taller than the work area starts at its top: %r" % menus[1])
c.check(p.get("log") == [["menu:L1"]], "the tall submenu's first row is chosen: %r" % p.get("log"))
c.check([m["y"] for m in menus[2]] == [40], "a context menu taller than the work area starts at its top: %r" % menus[2])

# Input seen in the pass it arrives: Shift pressed with an arrow extends the selection at once, also
# when both go down and up within one pass; a
# press on a menu-bar title or a list box, dragged onto a row and released there, chooses that
# row and closes the menu; after a pop-up closes, keys reach the main frame again.
PRESS_DRAG = """main 400 300 title
menu File New Open Save=Ctrl+S
add listbox lb Limits None,Locked,Y-Only
add textbox tb string hello
pass
"""
LATE_CASES = [
    ("Shift+Left in one pass", "click tb\nkey End\ncombo Shift+Left\nprint text tb\n",
     {"text": [{"text": "hello", "caret": 4, "anchor": 5}]}),
    # Pressed and released within one pass, as a quick hand or a slow frame gives them.
    ("Shift+Left down and up in one pass", "click tb\nkey End\nkeys +Shift +Left -Left -Shift\nprint text tb\n"
     "keys +Shift +Left -Left -Shift\nprint text tb\n",
     {"text": [{"text": "hello", "caret": 4, "anchor": 5}, {"text": "hello", "caret": 3, "anchor": 5}]}),
    ("Left tapped in one pass, Shift after it", "click tb\nkey End\nkeys +Left -Left +Shift -Shift\nprint text tb\n",
     {"text": [{"text": "hello", "caret": 4, "anchor": 4}]}),
    ("press on a title, drag, release", "move menubar:File\npress\npass\nmove menu:Open\nrelease\npass\n"
     "print log\nprint menus\nprint capture\n", {"log": [["menu:Open"]], "menus": [[]], "capture": ["none"]}),
    ("press on a list box, drag, release", "move lb 40 0\npress\npass\nmove menu:Y-Only\nrelease\npass\n"
     "print value lb\nprint log\nprint menus\n",
     {"value": [2], "log": [["lb.select:-1:2", "lb.change"]], "menus": [[]]}),
] + [
    # However quick the drag: no pass, or two, between the press and the move onto the row.
    ("press on a title, %d passes, drag, release" % n, "move menubar:File\npress\n" + "pass\n" * n +
     "move menu:Open\nrelease\npass\nprint log\nprint menus\nprint commits\n",
     {"log": [["menu:Open"]], "menus": [[]], "commits": [1]}) for n in (0, 2)
] + [
    ("press on a list box, %d passes, drag, release" % n, "move lb 40 0\npress\n" + "pass\n" * n +
     "move menu:Y-Only\nrelease\npass\nprint value lb\nprint log\nprint menus\nprint commits\n",
     {"value": [2], "log": [["lb.select:-1:2", "lb.change"]], "menus": [[]], "commits": [1]}) for n in (0, 2)
] + [
    ("keys after a pop-up closed", "move menubar:File\nclick\npass\nmove menu:New\nclick\npass\npass\n"
     "combo Ctrl+S\nprint log\n", {"log": [["menu:New", "menu:Save"]]}),
]
for name, steps, expected in LATE_CASES:
    p = c.script(PRESS_DRAG + steps, "late")
    for key, values in expected.items():
        c.check(p.get(key) == values, "%s: %s %r, expected %r" % (name, key, p.get(key), values))

# 5. A modal window takes the keyboard: its own controls' shortcuts fire, the menu bar's do not
# (Ctrl+Z in a modal dialog undid the scene behind it). Closed by its caption's close box it gives
# the other frames their input back (they stayed disabled behind a hidden dialog), and the menu
# bar's shortcuts fire again.
p = c.script("""main 800 600 title
menu Edit Undo=Ctrl+Z
window dlg pref 200 100
panel dlg
add button ok OK shortcut Ctrl+Return
move menubar:Edit
click
pass
key Escape
pass
combo Ctrl+Z
print log
modal dlg
pass 2
focus dlg
pass
combo Ctrl+Z
combo Ctrl+Return
pass
print log
close dlg
pass 2
print frames
focus main
pass
combo Ctrl+Z
print log
""", "modal")
frames = {f["name"]: f for f in (p.get("frames") or [[]])[0]}
c.check(frames.get("main", {}).get("enabled") and not frames.get("dlg", {}).get("modal", True),
        "after the modal window's close: %r" % frames)
c.check(p.get("log") == [["menu:Undo"], ["ok.click"], ["menu:Undo"]],
        "shortcuts around a modal window: %r" % p.get("log"))

sys.exit(c.finish())
