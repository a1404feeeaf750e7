#!/usr/bin/python3
"""`kvtool gui run --sdl` under Xvfb (run by the caller), driven by xdotool: the GUI's input on a
real window, as a user gives it.
- A press on a menu-bar title, dragged onto a row of the menu that opens and released there,
  chooses that row and closes the menu; the keyboard focus goes back to the main frame, so that a
  shortcut typed next (sent to no window in particular) runs.
- A press on a list box, dragged onto a row of its list and released there, selects that row.
- Shift+Left in a text box whose caret is at the end grows the selection by one character: sent
  with no delay between the four key events (so that they arrive within one pass), then with
  xdotool's usual delay.
- Typing after a row of a text box's right-click menu is chosen, or after Escape closes it,
  reaches the box, whose text and selection stayed as they were; after a click beside the menu
  on the box, too.
- A digit typed into a number box with its key still down as Return goes down, all within one
  pass, is committed: the text reaches the box before Return acts.
- Tab from a text box passes over a greyed-out one to the next box that can be edited.
- A drag across a text box selects from the press to the pointer, and Shift+End then extends
  that selection from the press to the end of the text.
- A press on a box's bottom row, top row, left or right column (the pixels the window draws it
  on) reaches it; one on the row below it or the column left of it does not.
- Input that reaches the program in one pass (queued while it is stopped, as a slow machine's
  pass takes it) goes to the controls it was meant for, in order: a click on a number box whose
  tooltip is up, then Ctrl+A, digits and Return; clicks on two check boxes; a click then Tab; a
  double click; a press, drag and release.

The script prints where to point (screen=[X, Y]) and holds while xdotool acts; a line on its
standard input ends each hold. Before that line every request xdotool made has been handled by
the X server (a round trip), so the program's next pass has the events.

Usage: check_gui_input.py KVTOOL (run in the checkout's root)."""
import os
import signal
import subprocess
import sys
import tempfile
import time

from xwindows import ScriptRun, geometry, report, run, xdotool

# How each right-click menu of the text box is closed before a letter is typed: the row's
# name, the letter, and the text the box then holds (a test of it where a click put the caret).
MENU_CLOSINGS = [
    ("Copy from the menu", "X", {"text": "helX", "caret": 4, "anchor": 4}),
    ("Escape", "Y", {"text": "helXY", "caret": 5, "anchor": 5}),
    ("a click beside the menu", "Z", lambda typed: "Z" in typed["text"]),
]

# Each closing: the right click (menus open, where Copy is), the closing, the letter typed.
MENU_CLOSING_SCRIPT = """hold
pass 3
print menus
print screen menu:Copy
hold
pass 3
print menus
hold
pass 3
print text tb
print focus
"""

# Sequences that reach the program within one pass: the row's name, the control the pointer
# rests on first (a second, long enough for its tooltip to open), xdotool's commands (POINT:NAME
# stands for the named control's screen point, LEFT for a point near the start of ts), and
# what the prints after it give.
ONE_PASS = [
    ("click, Ctrl+A, digits and Return on a box with its tooltip up", "tw",
     [("mousemove", "POINT:tw"), ("click", "1"), ("key", "--delay", "0", "ctrl+a"), ("type", "--delay", "0", "100"),
      ("key", "--delay", "0", "Return")], {"tw": 100, "tx": 5, "focus": "none", "log": ["tw.change"]}),
    ("a click on each of two check boxes", None,
     [("mousemove", "POINT:c1"), ("click", "1"), ("mousemove", "POINT:c2"), ("click", "1")],
     {"c1": 1, "c2": 1, "focus": "c2", "log": ["c1.change", "c2.change"]}),
    ("a click then Tab", None, [("mousemove", "POINT:tw"), ("click", "1"), ("key", "--delay", "0", "Tab")],
     {"focus": "tx", "log": []}),
    ("a click, Ctrl+A, digits and Return on the next box", None,
     [("mousemove", "POINT:tx"), ("click", "1"), ("key", "--delay", "0", "ctrl+a"), ("type", "--delay", "0", "37"),
      ("key", "--delay", "0", "Return")], {"tw": 100, "tx": 37, "focus": "none", "log": ["tx.change"]}),
    ("a double click", None, [("mousemove", "POINT:ts"), ("click", "--repeat", "2", "--delay", "40", "1")],
     {"ts": {"text": "alpha beta gamma", "caret": 0, "anchor": 16}, "focus": "ts", "log": []}),
    ("a press, drag and release", None,
     [("mousemove", "LEFT"), ("mousedown", "1"), ("mousemove", "LEFT+40"), ("mouseup", "1")],
     {"ts": "dragged", "focus": "ts", "log": []}),
]
# The passes after it: the input of one pass is handed out over several, a key or click each.
ONE_PASS_SCRIPT = """hold
pass 12
print value tw
print value tx
print value c1
print value c2
print text ts
print focus
print log
"""

SCRIPT = """main 400 300 at 60 60 title
menu File New Open Save=Ctrl+S
add listbox lb Limits None,Locked,Y-Only
add textbox tb string hello
add textbox td string off
enable td 0
add textbox tn float 1
add textbox ts string "alpha beta gamma"
pass 2
print screen menubar:File
hold
pass 3
print screen menu:Open
hold
pass 3
hold
pass 3
print log
print menus
print capture
hold
pass 3
print log
print screen lb 40 0
hold
pass 3
print screen menu:Y-Only
hold
pass 3
hold
pass 3
print value lb
print log
print menus
print screen tb
hold
pass 3
print text tb
hold
pass 3
print text tb
hold
pass 3
print text tb
""" + MENU_CLOSING_SCRIPT * len(MENU_CLOSINGS) + """print screen tn
hold
pass 3
print text tn
hold
pass 3
print value tn
print focus
print screen tb
hold
pass 3
print focus
print screen ts
print quad ts
hold
pass 3
print text ts
hold
pass 3
print text ts
print log
add textbox tw int 64
add textbox tx int 5
add checkbox c1 One
add checkbox c2 Two
tooltip tw "The width"
pass 2
print screen ts
print quad ts
print screen tw
print screen tx
print screen c1
print screen c2
hold
pass 3
""" + ONE_PASS_SCRIPT * len(ONE_PASS)

PROBLEMS = []



class Run(ScriptRun):
    """The script's run; its "log" prints are lists of the logged actions."""

    def parse(self, key, text):
        if key == "log":
            return text.split(",") if text else []
        return ScriptRun.parse(self, key, text)


def run_steps(kvtool, name, script, steps, timeout=60):
    """Runs the script, written as name in a scratch folder, while steps(run) drives it; returns
    the run and its exit code once its input is closed."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(script)
        r = Run(kvtool, path)
        try:
            steps(r)
        finally:
            r.program.process.stdin.close()
            code = r.program.finish(timeout=timeout)
    return r, code


def glide(start, to, steps=4):
    """The pointer from the start to the point in a few moves, as a hand drags."""
    x, y = start
    for i in range(1, steps + 1):
        xdotool("mousemove", "--sync", x + (to[0] - x) * i // steps, y + (to[1] - y) * i // steps)


def window_under_pointer(attempts=5):
    """The top-level window under the pointer (xdotool fails while a window there goes away)."""
    for _ in range(attempts):
        try:
            return dict(line.split("=", 1) for line in run("xdotool", "getmouselocation", "--shell").split())["WINDOW"]
        except subprocess.CalledProcessError:
            time.sleep(0.2)
    return run("xdotool", "getmouselocation", "--shell").split("WINDOW=")[1].split()[0]


def expect(what, got, wanted):
    if got != wanted:
        PROBLEMS.append(f"{what}: {got!r}, expected {wanted!r}")
        return False
    return True


# A box's edges as the window draws it: GUI row p (y up) is the window's pixel row H - 1 - p
# from the top, GUI column q its pixel column q. Each press lands on one pixel, named by its
# place against the box [l, b, r, t] (drawn over columns l..r-1 and rows b..t-1), and is
# inside the box or not. Past the right and the top edges the press is left out: the
# rectangle counts both its edges, so the line just past them still belongs to it.
EDGE_PRESSES = [
    ("its bottom row", lambda q: (q[0] + 10, q[1]), True),
    ("the row below it", lambda q: (q[0] + 10, q[1] - 1), False),
    ("its top row", lambda q: (q[0] + 10, q[3] - 1), True),
    ("its left column", lambda q: (q[0], q[1] + 5), True),
    ("the column left of it", lambda q: (q[0] - 1, q[1] + 5), False),
    ("its right column", lambda q: (q[2] - 1, q[1] + 5), True),
    ("its bottom-left pixel", lambda q: (q[0], q[1]), True),
    ("the pixel below and left of it", lambda q: (q[0] - 1, q[1] - 1), False),
]
EDGE_SCRIPT = """main 400 300 at 60 60
add box a 100 20 log
pass 2
print quad a
print frames
""" + "hold\npass 3\nprint log\n" * len(EDGE_PRESSES)


def edge_steps(r):
    quad = r.value("quad", timeout=180)
    frames = r.value("frames")
    if quad is None or not frames:
        PROBLEMS.append(f"the edge run did not start: {r.program.lines[-10:]}")
        return
    # The program's window of the main frame's size (SDL keeps a helper window of its own).
    found = run("xdotool", "search", "--sync", "--onlyvisible", "--pid", str(r.program.process.pid), "--name", "")
    windows = [geometry(int(w)) for w in found.split()]
    windows = [g for g in windows if g[2:] == (frames[0]["w"], frames[0]["h"])]
    if not expect("windows of the main frame's size", len(windows), 1):
        return
    wx, wy, ww, wh = windows[0]
    quad = [int(v) for v in quad]
    for what, where, inside in EDGE_PRESSES:
        gx, gy = where(quad)
        xdotool("mousemove", "--sync", wx + gx, wy + wh - 1 - gy)
        xdotool("click", 1)
        r.release()
        log = r.value("log") or []
        expect(f"a press on {what} of the box {quad} (GUI {gx}, {gy}) reaches it", "a.down:0" in log, inside)


def main():
    r, code = run_steps(sys.argv[1], "input.kvs", SCRIPT, steps)
    if code != 0 or not r.program.lines or r.program.lines[-1] != "script ok":
        PROBLEMS.append(f"the run ended with {code}: {r.program.lines[-5:]}")
    r, code = run_steps(sys.argv[1], "edges.kvs", EDGE_SCRIPT, edge_steps)
    if code != 0 or not r.program.lines or r.program.lines[-1] != "script ok":
        PROBLEMS.append(f"the edge run ended with {code}: {r.program.lines[-5:]}")
    return report(PROBLEMS, "gui input on the display")


def steps(r):
    # A press on the menu-bar title, dragged onto "Open" of the menu it opens, released there.
    # The first pass compiles the GUI's shaders on a cold cache: a slow start is no fault.
    title = r.value("screen", timeout=180)
    if title is None:
        PROBLEMS.append(f"the run did not start: {r.program.lines[-10:]}")
        return
    xdotool("mousemove", "--sync", *title)
    xdotool("mousedown", 1)
    r.release()
    row = r.value("screen")
    if row is None:
        PROBLEMS.append(f"the press on the menu-bar title opened no menu: {r.program.lines[-5:]}")
        xdotool("mouseup", 1)
        return
    # The hand rests on the row before it lets go, as a user's does; on a loaded machine the last
    # moves and the release may still come in one pass, which chooses the row all the same.
    glide(title, row)
    r.release()
    xdotool("mouseup", 1)
    r.release()
    expect("menu bar, press-drag-release: the chosen row", r.value("log"), ["menu:Open"])
    expect("menu bar, press-drag-release: menus left open", r.value("menus"), [])
    expect("menu bar, press-drag-release: mouse capture", r.value("capture"), "none")
    # The closing menu hands the keyboard focus back: a shortcut typed now, with no window chosen
    # for it, reaches the main frame.
    xdotool("key", "ctrl+s")
    r.release()
    expect("Ctrl+S after the menu closed", r.value("log"), ["menu:Save"])

    # A press on the list box, dragged onto "Y-Only" of its list, released there.
    box = r.value("screen")
    xdotool("mousemove", "--sync", *box)
    xdotool("mousedown", 1)
    r.release()
    row = r.value("screen")
    if row is None:
        PROBLEMS.append(f"the press on the list box opened no list: {r.program.lines[-5:]}")
        xdotool("mouseup", 1)
        return
    glide(box, row)
    r.release()
    xdotool("mouseup", 1)
    r.release()
    expect("list box, press-drag-release: the value", r.value("value"), 2)
    expect("list box, press-drag-release: callbacks", r.value("log"), ["lb.select:-1:2", "lb.change"])
    expect("list box, press-drag-release: menus left open", r.value("menus"), [])

    # The text box: a click gives it the keys, End puts the caret after "hello"; the window gets
    # the keyboard focus as a window manager would give it on the click.
    field = r.value("screen")
    xdotool("mousemove", "--sync", *field)
    window = window_under_pointer()
    xdotool("click", 1)
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "End")
    r.release()
    expect("text box after End", r.value("text"), {"text": "hello", "caret": 5, "anchor": 5})
    xdotool("key", "--delay", 0, "shift+Left")
    r.release()
    expect("Shift+Left within one pass", r.value("text"), {"text": "hello", "caret": 4, "anchor": 5})
    xdotool("key", "shift+Left")
    r.release()
    expect("Shift+Left again", r.value("text"), {"text": "hello", "caret": 3, "anchor": 5})

    # The box's right-click menu, closed each way of MENU_CLOSINGS, then a letter typed: the keys
    # reach the box again, whose text and selection stayed as they were (the "lo" selected is
    # typed over by the first letter, nothing selected all).
    for how, letter, wanted in MENU_CLOSINGS:
        xdotool("mousemove", "--sync", *field)
        xdotool("click", 3)
        r.release()
        opened, row = r.value("menus"), r.value("screen")
        if not expect(f"menus open after the right click before {how}", len(opened or []), 1) or row is None:
            return
        if how == "Escape":
            xdotool("key", "Escape")
        elif how == "Copy from the menu":
            glide(field, row)
            xdotool("click", 1)
        else:
            xdotool("mousemove", "--sync", field[0] - 20, field[1])
            xdotool("click", 1)
        r.release()
        expect(f"menus open after {how}", r.value("menus"), [])
        xdotool("type", letter)
        r.release()
        typed, focus = r.value("text"), r.value("focus")
        if callable(wanted):
            expect(f"typed after {how}", (bool(typed) and wanted(typed), focus), (True, "tb"))
        else:
            expect(f"typed after {how}", (typed, focus), (wanted, "tb"))

    # A number typed with its last key still down as Return goes down (a quick typist's roll),
    # all within one pass: the box commits what was typed.
    xdotool("mousemove", "--sync", *r.value("screen"))
    xdotool("click", 1)
    xdotool("key", "ctrl+a")
    r.release()
    expect("number box focused, its text selected", r.value("text"), {"text": "1.0", "caret": 0, "anchor": 3})
    xdotool("keydown", "--delay", 0, "7", "Return")
    xdotool("keyup", "--delay", 0, "7", "Return")
    r.release()
    expect("7 rolled into Return: the value", (r.value("value"), r.value("focus")), (7, "none"))

    # Tab from the first text box: the greyed-out box after it is passed over.
    xdotool("mousemove", "--sync", *r.value("screen"))
    xdotool("click", 1)
    xdotool("key", "Tab")
    r.release()
    expect("Tab past a greyed-out box", r.value("focus"), "tn")

    # A drag from the start of "alpha beta gamma" rightwards: the press stays the fixed end and
    # the caret follows the pointer; Shift+End carries the selection on to the end.
    centre, quad = r.value("screen"), r.value("quad")
    start = (centre[0] - (quad[2] - quad[0]) // 2 + 4, centre[1])
    xdotool("mousemove", "--sync", *start)
    xdotool("mousedown", 1)
    glide(start, (start[0] + 40, start[1]))
    xdotool("mouseup", 1)
    r.release()
    dragged = r.value("text")
    expect("a drag across the box: the selection's fixed end", dragged and (dragged["anchor"], dragged["caret"] > 0), (0, True))
    xdotool("key", "shift+End")
    r.release()
    expect("Shift+End after the drag", r.value("text"), {"text": "alpha beta gamma", "caret": 16, "anchor": 0})
    r.value("log")
    # The boxes added for the rows: the panel is laid out again.
    centre, quad = r.value("screen"), r.value("quad")
    start = (centre[0] - (quad[2] - quad[0]) // 2 + 4, centre[1])
    points = {"ts": centre, **{name: r.value("screen") for name in ("tw", "tx", "c1", "c2")}}
    points["LEFT"] = list(start)
    points["LEFT+40"] = [start[0] + 40, start[1]]
    r.release()
    one_pass(r, points)


def one_pass(r, points):
    """The rows of ONE_PASS, each sent while the program is stopped and taken in one pass."""
    pid = r.program.process.pid
    for name, rest, commands, wanted in ONE_PASS:
        if rest:
            xdotool("mousemove", "--sync", *points[rest])
            time.sleep(1.0)
        # A third click soon after a double click would count as one more.
        time.sleep(0.4)
        os.kill(pid, signal.SIGSTOP)
        try:
            # One xdotool run each: "type" takes every word after it as text.
            for command in commands:
                args = []
                for word in command:
                    if word.startswith("POINT:") or word in points:
                        args += [str(v) for v in points[word.split(":")[-1]]]
                    else:
                        args.append(word)
                run("xdotool", *args)
            run("xdotool", "getdisplaygeometry")
        finally:
            os.kill(pid, signal.SIGCONT)
        r.release()
        got = {name: r.value("value") for name in ("tw", "tx", "c1", "c2")}
        got.update(ts=r.value("text"), focus=r.value("focus"), log=r.value("log"))
        if wanted.get("ts") == "dragged":
            got["ts"] = "dragged" if got["ts"] and got["ts"]["anchor"] == 0 and got["ts"]["caret"] > 0 else got["ts"]
        expect(f"one pass: {name}", {key: got[key] for key in wanted}, wanted)


if __name__ == "__main__":
    sys.exit(main())
