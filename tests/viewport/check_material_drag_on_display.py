#!/usr/bin/python3
"""A material swatch dragged onto the model in the program's window under Xvfb (run by the caller
on a 1600 x 900 screen), driven by xdotool through the real frame: a mesh of two quads (sub-meshes
Red and Blue, facing the camera) fills the scene viewport of a 1600 x 900 window at the origin.
The Default swatch, not selected before, is pressed and dragged onto the Red quad at a hand's
pace: the Red sub-mesh alone gets the material Default in one step "Apply Material", which one
Ctrl+Z takes back.
The command language saves the scene and lists the undo steps after each part.

Usage: check_material_drag_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import PRODUCT, Program, hand_pause, program_env, report, scene_window, xdotool  # noqa: E402

PROBLEMS = []
# Two quads side by side, one unit wide each, in front of the default camera.
QUADS = "\n".join(["v -1 -0.5 0", "v 0 -0.5 0", "v 0 0.5 0", "v -1 0.5 0",
                   "v 0.05 -0.5 0", "v 1.05 -0.5 0", "v 1.05 0.5 0", "v 0.05 0.5 0",
                   "usemtl Red", "f 1 2 3", "f 1 3 4", "usemtl Blue", "f 5 6 7", "f 5 7 8"]) + "\n"
# Screen points in the 1600 x 900 window: the second swatch of the Materials window (the palette
# lists by name: Blue, Default, Red) and a point of the viewport over the left quad (Red).
DEFAULT_SWATCH = (1444, 189)
OVER_RED = (500, 400)


def drag(start, end):
    xdotool("mousemove", "--sync", *start)
    hand_pause(0.3)
    xdotool("mousedown", 1)
    hand_pause(0.3)
    for i in range(1, 21):
        xdotool("mousemove", "--sync", start[0] + (end[0] - start[0]) * i // 20, start[1] + (end[1] - start[1]) * i // 20)
        hand_pause(0.05)
    hand_pause(0.5)
    xdotool("mouseup", 1)
    hand_pause(1.0)


def materials(kvtool, folder, scene):
    """The materials of the sub-meshes Red and Blue in the saved scene."""
    script = os.path.join(folder, "read.txt")
    with open(script, "w") as f:
        f.write("load %s\nget Red material\nget Blue material\n" % scene)
    r = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=300)
    return r.stdout.splitlines()[-2:] if r.returncode == 0 else ["cannot read %s: %s" % (scene, r.stderr[-300:])]


def main():
    kelvane, kvtool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        model = os.path.join(folder, "two.obj")
        with open(model, "w") as f:
            f.write(QUADS)
        scene = os.path.join(folder, "m.qxscene")
        script = os.path.join(folder, "scene.txt")
        with open(script, "w") as f:
            f.write("new\nmesh Two %s\nsave %s\n" % (model, scene))
        made = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=300)
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "material drag on the display")
        go = [os.path.join(folder, "go-%d" % i) for i in range(2)]
        saved = [os.path.join(folder, "row-%d.qxscene" % i) for i in range(2)]
        commands = ["pass 10", "history", "print"]
        for i in range(2):
            commands += ["waitfile %s 240" % go[i], "pass 10", "save %s" % saved[i], "history", "print"]
        path = os.path.join(folder, "commands.txt")
        with open(path, "w") as f:
            f.write("\n".join(commands + ["quit"]) + "\n")
        env = program_env(folder, data="xdg", cache=None)
        with open(os.path.join(folder, "xdg", PRODUCT, "prefs.txt"), "a", newline="") as f:
            f.write("windowX 0\r\nwindowY 0\r\nwindowWidth 1600\r\nwindowHeight 900\r\n")
        program = Program([kelvane, scene, "-commands", path], env=env)
        try:
            if not program.wait_for(r"^scene path=", timeout=240):
                PROBLEMS.append("the scene did not open: %s" % program.lines[-8:])
                return report(PROBLEMS, "material drag on the display")
            window = scene_window(kelvane, "m.qxscene")
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "material drag on the display")
            xdotool("windowfocus", "--sync", window)
            hand_pause(1.0)
            drag(DEFAULT_SWATCH, OVER_RED)
            open(go[0], "w").close()
            if program.wait_for(r"^scene path=.*row-0", timeout=180):
                xdotool("windowfocus", "--sync", window)
                xdotool("key", "ctrl+z")
                hand_pause(1.0)
            else:
                PROBLEMS.append("the scene was not saved after the drop: %s" % program.lines[-8:])
        finally:
            for name in go:
                open(name, "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        histories, steps = [], []
        for line in program.lines:
            if line.startswith("step "):
                steps.append(line.split(" ", 2)[2])
            elif line.startswith("scene path="):
                histories.append((steps, line.rsplit(" step=", 1)[-1]))
                steps = []
        if len(histories) != 3:
            PROBLEMS.append("the histories printed: %s" % histories)
            return report(PROBLEMS, "material drag on the display")
        before, dropped, undone = histories
        if dropped[0] != before[0] + ["Apply Material"]:
            PROBLEMS.append("the drop recorded %s after %s" % (dropped[0], before[0]))
        if undone[0] != dropped[0] or undone[1] != before[1].replace("/1", "/2"):
            PROBLEMS.append("Ctrl+Z left the history at %s %s (before the drop: %s)" % (undone[0], undone[1], before[1]))
        got = [materials(kvtool, folder, s) for s in saved]
        if got[0] != ["Default", "Blue"]:
            PROBLEMS.append("after dragging Default onto the Red quad the sub-meshes hold %s" % got[0])
        if got[1] != ["Red", "Blue"]:
            PROBLEMS.append("after Ctrl+Z the sub-meshes hold %s" % got[1])
    return report(PROBLEMS, "material drag on the display")


if __name__ == "__main__":
    sys.exit(main())
