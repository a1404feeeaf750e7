#!/usr/bin/python3
"""The wand and the face selection in the program's window under Xvfb (run by the caller), driven
by xdotool through the real frame: `kelvane SCENE -commands CMDS` opens a scene whose texture
project has a grey paint layer over a quad of two triangles filling the view and makes the layer
painter current; Ctrl+W sent to the window makes the wand current and a click on the quad
selects every texel like the clicked one (all of them: the layer is one grey); O then makes Face
Select current and a click beside the quad's diagonal selects that one triangle's half of the
texture. The command language saves the project's selection mask after each click and lists the
undo steps.

Usage: check_select_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, paint_scene, program_env, report, write_quad, xdotool  # noqa: E402

PROBLEMS = []
SIZE = 128


def click(x, y):
    # At a hand's pace: the software driver's frames take longer than xdotool's events.
    xdotool("mousemove", "--sync", x, y)
    time.sleep(0.5)
    xdotool("mousedown", 1)
    time.sleep(0.5)
    xdotool("mouseup", 1)
    time.sleep(0.5)


def main_window(timeout):
    """The program's mapped top-level window: its title names the program, after the scene's
    file name when it shows one."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            words = line.split(None, 1)
            if len(words) == 2 and words[1].startswith('"') and "Pellivar Kelvane" in words[1].split('":')[0]:
                state = subprocess.run(["xwininfo", "-id", words[0]], capture_output=True, text=True).stdout
                if "IsViewable" in state:
                    return int(words[0], 16)
        time.sleep(0.2)
    return None


def go(folder, i):
    return os.path.join(folder, "go-%d" % i)


def load_mask(path):
    """The saved mask in texture order (row 0 at v = 0), True where selected."""
    return np.asarray(Image.open(path).convert("L"))[::-1] > 127


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        quad = write_quad(folder)
        scene = os.path.join(folder, "m.qxscene")
        made = paint_scene(kvtool, quad, scene, folder, SIZE, ["--base", "2=0.5,0.5,0.5,1", "--color", "1,0,0,1"])
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "selection on the display")
        wand, face = os.path.join(folder, "wand.png"), os.path.join(folder, "face.png")
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            # After each click the check writes a go file; the program then lets a few passes go by
            # and saves the mask.
            f.write('pass 10\nselect "Texture Project 1"\npass 3\ntool LPNT\npass 5\nlabel\nwaitfile %s 240\n'
                    'pass 10\nsavemap selection %s\nwaitfile %s 240\npass 10\nsavemap selection %s\nhistory\nquit\n'
                    % (go(folder, 1), wand, go(folder, 2), face))
        env = program_env(folder, data="xdg", cache=None)
        program = Program([kelvane, scene, "-commands", commands], env=env)
        try:
            if not program.wait_for(r"^label=", timeout=240):
                PROBLEMS.append("the commands never reached the first wait: %s" % program.lines[-8:])
                return report(PROBLEMS, "selection on the display")
            window = main_window(60)
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "selection on the display")
            x0, y0, w, h = geometry(window)
            cx, cy = x0 + w // 2, y0 + h // 2
            xdotool("mousemove", "--sync", cx, cy)
            time.sleep(0.5)
            # Without a window manager the window takes the keyboard only when given it.
            xdotool("windowfocus", "--sync", window)
            time.sleep(0.5)
            xdotool("key", "ctrl+w")
            time.sleep(1.0)
            click(cx, cy)
            open(go(folder, 1), "w").close()
            if not program.wait_for(r"^savedmap=", timeout=120):
                PROBLEMS.append("the wand's mask was not saved: %s" % program.lines[-8:])
            xdotool("key", "o")
            time.sleep(1.0)
            # Left of and above the middle: inside one triangle, clear of the diagonal.
            click(cx - w // 20, cy - h // 20)
            open(go(folder, 2), "w").close()
            if not program.wait_for(r"^savedmap=%s" % face.replace("\\", "\\\\"), timeout=120):
                PROBLEMS.append("the face mask was not saved: %s" % program.lines[-8:])
            program.wait_for(r"^objects=", timeout=60)
        finally:
            # A run cut short still ends by itself.
            for i in (1, 2):
                open(go(folder, i), "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        steps = [line.split(" ", 2)[2] for line in program.lines if line.startswith("step ")]
        if steps.count("Select") < 2:
            PROBLEMS.append("the undo steps after two selections: %s" % steps)
        centres = (np.arange(SIZE) + 0.5) / SIZE
        u, v = np.meshgrid(centres, centres)
        if os.path.exists(wand):
            share = load_mask(wand).mean()
            if share < 0.97:
                PROBLEMS.append("the wand on one grey selected %.3f of the texels" % share)
        if os.path.exists(face):
            selected = load_mask(face)
            best = 0.0
            for half in (v > u, u > v):
                best = max(best, (selected & half).sum() / max(1, (selected | half).sum()))
            if best < 0.95:
                PROBLEMS.append("the face click's mask is no triangle's half (IoU %.3f, %.3f selected)" %
                                (best, selected.mean()))
    return report(PROBLEMS, "selection on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))
