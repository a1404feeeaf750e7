"""The program itself under Xvfb (the caller runs xvfb-run): a scene holding a texture project of
60 fill layers opened with -commands.
- It lists the Map Settings window among the editor's windows as "window paintmapoptions
  MapSettingsWindow".
- The Layers window of the Texture workspace, driven by xdotool in the real window after its list
  was scrolled down with the wheel: a click on a row, Shift+click four rows lower and Ctrl+click on
  the middle one select four rows that Delete removes (read back from the saved scene: two pairs
  of neighbours with the one between them kept).
- A visibility press dragged up past the top of the scrolled list hides only rows on screen: as
  many layers are hidden in the saved scene as rows show the hidden look, next to each other.
  The row icons come from the program's data folder (the program runs in its own folder), so the
  visibility column shows an icon on every row.
- The program leaves with exit code 0.

Usage: check_map_settings_window.py KVTOOL KELVANE"""
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, hand_pause, main_window, make_scene, program_env, xdotool  # noqa: E402

# Points in the main window (1280 x 720, the built-in Texture workspace).
TEXTURE_TAB = (169, 33)
LIST = (150, 350)  # inside the Layers window's list
LIST_TOP, LIST_BOTTOM = 208, 478  # the list's rows show between these heights
VISIBILITY_X = 19  # the rows' visibility column
NAME_X = 200  # the rows' names
ROW = 29  # row height

kvtool, kelvane = sys.argv[1], sys.argv[2]
problems = []


def icons(shot):
    """The visibility column's icons from top to bottom as (top, height) of each bright blob."""
    image = Image.open(shot).convert("L")
    blobs, start = [], None
    for y in range(LIST_TOP, LIST_BOTTOM):
        bright = max(image.getpixel((x, y)) for x in range(VISIBILITY_X - 6, VISIBILITY_X + 7)) > 120
        if bright and start is None:
            start = y
        elif not bright and start is not None:
            blobs.append((start, y - start))
            start = None
    return blobs


with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    layers = "".join("layers P layer L%d\nlayers P effect L%d FILL\n" % (i, i) for i in range(1, 61))
    make_scene(kvtool, folder, env, "add PNTO P\n" + layers + "save p.qxscene\n", problems)
    go, saved = os.path.join(folder, "go"), os.path.join(folder, "out.qxscene")
    with open(os.path.join(folder, "commands.txt"), "w") as f:
        f.write("windows\npass 10\nselect P\npass 5\nprint\nwaitfile %s 240\nsave %s\nquit\n" % (go, saved))
    program = Program([kelvane, "p.qxscene", "-commands", "commands.txt"], env=env, cwd=folder)
    shot = os.path.join(folder, "layers.png")
    try:
        window = main_window(program, kelvane, "p.qxscene", problems)
        if window is not None:
            x0, y0, w, h = geometry(window)

            def click(point, modifier=None):
                xdotool("mousemove", "--sync", x0 + point[0], y0 + point[1])
                hand_pause(0.3)
                if modifier:
                    xdotool("keydown", modifier)
                    hand_pause(0.2)
                xdotool("click", 1)
                hand_pause(0.5)
                if modifier:
                    xdotool("keyup", modifier)
                hand_pause(0.5)

            click(TEXTURE_TAB)
            time.sleep(2)
            xdotool("mousemove", "--sync", x0 + LIST[0], y0 + LIST[1])
            hand_pause(0.3)
            for _ in range(5):
                xdotool("click", 5)
                hand_pause(0.3)
            # Four rows apart whatever the scroll offset: a click, Shift+click, Ctrl+click between.
            first = LIST_TOP + 45
            click((NAME_X, first))
            click((NAME_X, first + 4 * ROW), "shift")
            click((NAME_X, first + 2 * ROW), "ctrl")
            xdotool("key", "Delete")
            hand_pause(1.0)
            xdotool("mousemove", "--sync", x0 + VISIBILITY_X, y0 + LIST_BOTTOM - 60)
            hand_pause(0.3)
            xdotool("mousedown", 1)
            hand_pause(0.4)
            for y in range(LIST_BOTTOM - 60, 110, -15):
                xdotool("mousemove", "--sync", x0 + VISIBILITY_X, y0 + y)
                hand_pause(0.2)
            xdotool("mouseup", 1)
            hand_pause(1.0)
            time.sleep(1)
            subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x0, y0), shot],
                           capture_output=True)
    finally:
        open(go, "w").close()
        code = program.finish(timeout=120)
    if code != 0:
        problems.append("kelvane exit %s: %s" % (code, program.lines[-5:]))
    if "window paintmapoptions MapSettingsWindow" not in program.lines:
        problems.append("no Map Settings window: %s" % [l for l in program.lines if l.startswith("window ")])
    with open(os.path.join(folder, "read.txt"), "w") as f:
        f.write("load %s\nlayers P dump\n" % saved)
    read = subprocess.run([kvtool, "scene", "run", "read.txt"], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=120)
    layers = [(int(m.group(1)[1:]), m.group(2) == "1")
              for m in re.finditer(r'list=child name="(L\d+)".* flags=(\d)', read.stdout)]
    names = [n for n, _ in layers]
    gone = sorted(set(range(1, 61)) - set(names))
    if len(gone) != 4 or gone[1] != gone[0] + 1 or gone[2] != gone[0] + 3 or gone[3] != gone[0] + 4 or gone[0] > 50:
        problems.append("Delete removes the four rows chosen below the top of the scrolled list: %s" % gone)
    hidden = [i for i, (_, visible) in enumerate(layers) if not visible]
    if os.path.exists(shot):
        column = icons(shot)
        dashes = [b for b in column if b[1] <= 4]
        if len(column) < 8:
            problems.append("the visibility column shows an icon on every row: %s" % column)
        if len(hidden) < 2 or len(hidden) != len(dashes) or hidden != list(range(hidden[0], hidden[0] + len(hidden))):
            problems.append("the drag hides the rows it passed on screen, next to each other: %s hidden, %d shown "
                            "hidden (%s)" % ([names[i] for i in hidden], len(dashes), column))
    elif window is not None:
        problems.append("no screenshot")
for problem in problems:
    print("FAIL:", problem)
print("%d failures" % len(problems))
sys.exit(1 if problems else 0)
