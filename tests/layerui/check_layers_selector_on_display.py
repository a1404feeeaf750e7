#!/usr/bin/python3
"""The Layers window's project selector in `kvtool gui run --sdl` under Xvfb (run by the caller),
clicked through the real frame by xdotool:
- with no scene window open and P2 the selected object, a click on P1's entry makes P1 the
  selection and its project current; the scene window opened then keeps P1 (it showed P2's
  panel, and P2 became the project being edited);
- the scene window's new-light button takes the selection from P1 and the Layers window goes back
  to the selector; a click on P2's entry there selects P2 and shows its layer.

The script prints where to point and holds while xdotool acts; a line on its standard input
ends each hold.

Usage: check_layers_selector_on_display.py KVTOOL (run in the checkout's root)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import ScriptRun, frame_at, report, xdotool  # noqa: E402

SCRIPT = """main 1200 800 at 40 40 title
scene new
scenecmd add PNTO P1
scenecmd add PNTO P2
scenecmd layers P1 layer A
scenecmd layers P1 effect A PINT
scenecmd layers P2 layer B
scenecmd layers P2 effect B FILL
show newlayersview
pass 3
print selection
print screen layers.selector:P1
hold
pass 3
show scene
pass 3
print selection
print layerswindow
print screen scene.scenenewlight
hold
pass 3
print selection
print layerswindow
print screen layers.selector:P2
hold
pass 3
print selection
print layerswindow
"""


def click_at(point, pid):
    """A click on the program's smallest window under the point, raised first: its floating
    frames open over one another, and without a window manager nothing raises them."""
    window = frame_at(point, pid)
    if window:
        xdotool("windowraise", window)
    xdotool("mousemove", "--sync", *point)
    xdotool("click", 1)


def state(window):
    return window and (window["state"], [row["name"] for row in window["rows"]])


def main():
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "selector.kvs")
        with open(path, "w") as f:
            f.write(SCRIPT)
        r = ScriptRun(sys.argv[1], path)
        try:
            first = r.value("selection", timeout=180)
            if first != ["P2"]:
                problems.append(f"the run did not start with P2 selected: {first} {r.program.lines[-5:]}")
                return report(problems, "layers selector on display")
            seen = []
            for _ in range(3):
                point = r.value("screen")
                if point is None:
                    break
                click_at(point, r.program.process.pid)
                r.release()
                seen.append((r.value("selection"), state(r.value("layerswindow"))))
            wanted = [(["P1"], ("main", ["A"])), (["Light 1"], ("selector", [])), (["P2"], ("main", ["B"]))]
            if seen != wanted:
                problems.append(f"selection and Layers window after each click: {seen}, expected {wanted}")
            code = r.program.finish(60)
            if code != 0 or not r.program.lines or r.program.lines[-1] != "script ok":
                problems.append(f"the run ended with {code}: {r.program.lines[-3:]}")
        finally:
            if r.program.process.poll() is None:
                r.program.process.kill()
    return report(problems, "layers selector on display")


if __name__ == "__main__":
    sys.exit(main())
