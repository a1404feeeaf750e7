"""The program itself under Xvfb (the caller runs xvfb-run): a scene with a paint layer opened with
-commands, the gradient tool made current.
- One press of X sent to the real window while the commands wait records "Invert Gradient" as the
  last history step (a press acted on twice would leave the layer as it was and record nothing).
- Keys typed into a text box belong to it: P renamed through the scene tree's rename box (its two
  clicks sent while the program is stopped, so that they arrive within one pass), typing "Lx",
  Backspace, "5" and Return, records one "Rename" step and names the object "L5"; the typed X
  inverts nothing, the Backspace deletes nothing and the 5 leaves the brush opacity alone.
- The program leaves with exit code 0.

Usage: check_gradient_invert_on_display.py KVTOOL KELVANE"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, hand_pause, report, program_env, visible_window, xdotool  # noqa: E402


def selected_row(window, folder):
    """The screen point of the selected tree row's label: the green highlight's band in the upper
    half of the window, at the middle of the label's bright ink; None when no row is highlighted."""
    x0, y0, w, h = geometry(window)
    shot = os.path.join(folder, "tree.png")
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x0}+{y0}", shot], capture_output=True)
    image = Image.open(shot).convert("RGB")
    green = lambda p: p[1] > p[0] + 25 and p[1] > p[2] + 50
    band = [y for y in range(h // 2) if green(image.getpixel((30, y)))]
    if not band:
        return None
    y = (band[0] + band[-1]) // 2
    ink = [x for x in range(40, min(w, 300)) if min(image.getpixel((x, y))) > 200]
    return (x0 + (ink[0] + ink[-1]) // 2, y0 + y) if ink else None


def rename_box_shown(window, row, folder, timeout=60):
    """Waits until the rename box covers the selected row's green band right of the label's
    middle (the box opens a few passes after the click: the software driver's passes come slowly
    on a busy machine, and keys typed before it opens are the tree's); whether it did."""
    x0, y0, w, h = geometry(window)
    shot = os.path.join(folder, "rename.png")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x0}+{y0}", shot], capture_output=True)
        image = Image.open(shot).convert("RGB")
        band = [image.getpixel((row[0] - x0 + dx, row[1] - y0)) for dx in range(15, 60, 5)]
        if not [p for p in band if p[1] > p[0] + 25 and p[1] > p[2] + 50]:
            return True
        time.sleep(0.2)
    return False


kvtool, kelvane = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
problems = []
with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    # The layer is selected through the Layers window, so that the saved project keeps it selected.
    with open(os.path.join(folder, "make.kvs"), "w") as f:
        f.write("main 1280 800\nscene new\nscenecmd add PNTO P\nscenecmd project P current\n"
                "scenecmd layers P layer L\nscenecmd layers P effect L PINT\nshow newlayersview\npass\n"
                "click layers.row:L\npass\nscene save %s\n" % os.path.join(folder, "p.qxscene"))
    made = subprocess.run([kvtool, "gui", "run", "make.kvs"], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        problems.append("gui run: %s" % made.stderr[-300:])
    pressed, typed = os.path.join(folder, "pressed"), os.path.join(folder, "typed")
    with open(os.path.join(folder, "commands.txt"), "w") as f:
        f.write("select P\ntool GRDT\npass 2\nprint\nwaitfile %s\nhistory\nbrush\nwaitfile %s\nbrush\nhistory\ntree\n"
                "quit\n" % (pressed, typed))
    program = Program([kelvane, "p.qxscene", "-commands", "commands.txt"], env=env, cwd=folder)
    window = None
    if not program.wait_for(r"^scene path=", timeout=180):
        problems.append("the commands never reached the wait: %s" % program.lines[-5:])
    else:
        window = visible_window(r"^p\.qxscene \| ", timeout=20)
        if window is None:
            problems.append("no window")
        else:
            xdotool("key", "--window", window, "x")
            time.sleep(0.2)
    open(pressed, "w").close()
    program.wait_for(r"^brush ", timeout=60)
    inverted = [line for line in program.lines if line.startswith("step ")]
    if [s for s in inverted if s.endswith(" Invert Gradient")] != inverted[-1:] or not inverted:
        problems.append("one press of X is the last step, \"Invert Gradient\": %s" % inverted)
    row = selected_row(window, folder) if window is not None else None
    if window is not None and row is None:
        problems.append("the selected row P is not on the screen")
    elif row is not None:
        # The first click gives the tree the focus, the second opens the rename box over P's label.
        # Both reach the window within one pass, as on a slow frame: the program is stopped
        # while the X server queues them (a round trip makes sure it has), and must still see
        # two clicks.
        xdotool("windowfocus", "--sync", window)
        xdotool("mousemove", "--sync", *row)
        hand_pause(0.3)
        os.kill(program.process.pid, signal.SIGSTOP)
        try:
            xdotool("click", "--repeat", 2, "--delay", 300, 1)
            xdotool("getdisplaygeometry")
        finally:
            os.kill(program.process.pid, signal.SIGCONT)
        if not rename_box_shown(window, row, folder):
            problems.append("two clicks on the selected row opened no rename box")
        hand_pause(0.3)
        for keys in (("type", "Lx"), ("key", "BackSpace"), ("type", "5"), ("key", "Return")):
            xdotool(*keys)
            hand_pause(0.3)
        hand_pause(0.5)
    open(typed, "w").close()
    program.wait_for(r"^objects=", timeout=60)
    code = program.finish(timeout=60)
    if code != 0:
        problems.append("kelvane exit %s: %s" % (code, program.lines[-5:]))
    steps = [line.split(None, 2)[2] for line in program.lines if line.startswith("step ")][len(inverted):]
    if row is not None and steps != ["Initial State", "Invert Gradient", "Rename"]:
        problems.append("the rename typed into the tree is one \"Rename\" step after the invert: %s" % steps)
    names = [line.split(None, 5)[5] for line in program.lines if len(line.split(None, 5)) == 6 and line[0].isdigit()]
    if row is not None and ("L5" not in names or "P" in names):
        problems.append("P renamed \"L5\": %s" % names)
    brushes = [line for line in program.lines if line.startswith("brush ")]
    if len(set(brushes)) != 1:
        problems.append("the brush changed while typing: %s" % brushes)
print("\n".join(program.lines[-40:]))
sys.exit(report(problems, "gradient invert on display"))
