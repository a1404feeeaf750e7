#!/usr/bin/python3
"""Docking by hand in the program's real window under Xvfb (run by the caller on a 1600 x 900
screen), driven by xdotool: the "Default" arrangement in a 1280 x 720 window at (160, 90); the
Scene tab dragged onto the top edge of the Materials column, whose row cannot give it its full
height. Closing the window saves the workspace: the Materials column holds Materials below and
Scene above, and its rows tile it with no empty band. A second run applies that file and saves it
unchanged.

Usage: check_dock_drag_on_display.py KELVANE (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

from check_workspaces import default_layout, misfits
from xwindows import PRODUCT, hand_pause, program_env, report, run_and_close, xdotool

# Screen points of the window at (160, 90): the Scene tab, and the top edge of the Materials
# column (inside its 3-unit top zone).
SCENE_TAB = (195, 193)
MATERIALS_TOP = (1250, 183)


def drag(start, end):
    xdotool("mousemove", *start)
    hand_pause(0.3)
    xdotool("mousedown", 1)
    hand_pause(0.3)
    for i in range(1, 11):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * i // 10, start[1] + (end[1] - start[1]) * i // 10)
        hand_pause(0.1)
    hand_pause(0.5)
    xdotool("mouseup", 1)
    hand_pause(1.0)




def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
    title = version[0] if version else "?"
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, cache=None)
        user = os.path.join(folder, "user", PRODUCT)
        ws = os.path.join(user, "workspaces")
        os.makedirs(ws)
        with open(os.path.join(ws, "Default.json"), "w", encoding="utf-8") as f:
            json.dump(default_layout(), f)
        with open(os.path.join(user, "prefs.txt"), "a", newline="") as f:
            f.write("activeWorkspace Default\r\nworkspaceOrder Default;\r\n"
                    "windowX 160\r\nwindowY 90\r\nwindowWidth 1280\r\nwindowHeight 720\r\n")
        saved = []
        for run, act in (("first run", True), ("second run", False)):
            run_and_close(kelvane, env, folder, title, problems, run,
                          act=(lambda: drag(SCENE_TAB, MATERIALS_TOP)) if act else None)
            try:
                with open(os.path.join(ws, "Default.json"), encoding="utf-8") as f:
                    saved.append(json.load(f)["editor"])
            except (OSError, ValueError, KeyError) as error:
                problems.append(f"{run}: the workspace file cannot be read: {error}")
                return report(problems, "docking by hand on the display")
        editor = saved[0]
        problems += [f"saved after the drop: {p}" for p in misfits(editor, "width", "height")]
        right = max(editor["columns"], key=lambda c: c["x"])
        rows = sorted((r["y"], [e["id"] for s in r["stacks"] for e in s["windows"]]) for r in right["rows"])
        if [names for _, names in rows] != [["material"], ["scene"]]:
            problems.append(f"the Materials column after the drop, bottom up: {rows}")
        if saved[1] != editor:
            problems.append(f"the second run saved another layout: {saved[1]} after {editor}")
    return report(problems, "docking by hand on the display")


if __name__ == "__main__":
    sys.exit(main())
