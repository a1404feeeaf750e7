#!/usr/bin/python3
"""A workspace through two runs of the program under Xvfb (run by the caller on a 1600 x 900
screen): the active workspace is the shipped Classic scaled up by 3.5 by hand, as for a bigger
screen, without keeping its separators 3 wide. The program applies it in its 1280 x 720 window;
closing the window (WM_DELETE_WINDOW) saves it. The saved dock is whole (columns side by side
across the dock with one separator between, rows one above the other up their column, none
narrower than a collapsed column) and every window of the file is still in it; a second run
applies that file, has its window shrunk to 500 x 300 and grown back, and saves it unchanged:
the same columns and rows at their sizes, none collapsed, its split viewport not halved. In
that run the window system also moves the main window and the workspace's floating frame (as a
window manager's move or tiling does), and the places they were moved to are the ones saved.

A third run starts on a folder holding a workspace of version 4 beside the user's own: the folder
is reset to the shipped set, the user's workspaces stay and the old file is kept aside. In it a
workspace tab renamed (double click, typing, Return) to another workspace's name is refused
without touching that workspace, and "+" with a file in the place of the workspace folder adds
nothing and says why.

Usage: check_workspace_restart_on_display.py KELVANE (run in the checkout's root)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from check_workspaces import default_layout, default_node, misfits, scaled_classic, without_camera
from xwindows import find_window, geometry, hand_pause, program_env, report, run_and_close, xdotool

# Screen points of the workspace bar's tabs in a 1280 x 720 window at (160, 90), the shipped tabs
# and then Keep and Other: the tab "Other" and the "+" button.
OTHER_TAB = (606, 124)
PLUS_TAB = (655, 124)

DATA = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data"))
SHIPPED = ["Classic", "Setup", "Texture", "Render", "Animate"]


def squeeze(title):
    """The window shrunk far and grown back to its size, as a user drags its corner."""
    window = find_window(title)
    for size in ((500, 300), (1280, 720)):
        xdotool("windowsize", window, *size)
        hand_pause(1.5)


# The floating frame of the workspace, and where the window system moves it and the main window.
FLOATING = {"x": 300, "y": 200, "width": 500, "height": 150, "visible": True, "columns": [
    {"x": 0, "y": 0, "width": 500, "height": 150, "visible": True, "rows": [
        {"x": 0, "y": 0, "width": 500, "height": 150, "visible": True, "stacks": [
            {"windows": [{"id": "timeline", "visible": True}], "active": "timeline", "x": 0, "y": 0,
             "width": 500, "height": 150, "visible": True}]}]}]}
FLOATING_MOVED = (120, 90)
MAIN_MOVED = (60, 50)


def move_by_window_system(title):
    """The main window and the floating frame moved by the window system, not by the program."""
    main = find_window(title)
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=30).stdout
    floating = None
    for line in tree.splitlines():
        words = line.split(None, 1)
        if len(words) == 2 and words[0].startswith("0x") and int(words[0], 16) != main:
            state = subprocess.run(["xwininfo", "-id", words[0]], capture_output=True, text=True, timeout=30).stdout
            if "IsViewable" in state and geometry(int(words[0], 16))[:2] == (FLOATING["x"], FLOATING["y"]):
                floating = int(words[0], 16)
    if floating:
        xdotool("windowmove", floating, *FLOATING_MOVED)
    xdotool("windowmove", main, *MAIN_MOVED)
    hand_pause(1.5)
    return floating


def windows(editor):
    return sorted(e["id"] for c in editor["columns"] for r in c["rows"] for s in r["stacks"] for e in s["windows"])




def check_old_folder_and_bar(kelvane, title, problems):
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, cache=None)
        user = os.path.join(folder, "user", "Pellivar Kelvane 4")
        ws = os.path.join(user, "workspaces")
        os.makedirs(ws)
        files = {"Keep": default_layout(), "Other": default_layout(), "Mine": dict(default_layout(), version=4)}
        for name, layout in files.items():
            with open(os.path.join(ws, name + ".json"), "w", encoding="utf-8") as f:
                json.dump(layout, f)
        texts = {}
        for name in files:
            with open(os.path.join(ws, name + ".json"), "rb") as f:
                texts[name] = f.read()
        with open(os.path.join(user, "prefs.txt"), "a", newline="") as f:
            f.write("activeWorkspace Keep\r\nwindowX 160\r\nwindowY 90\r\nwindowWidth 1280\r\nwindowHeight 720\r\n")
        moved = ws + ".moved"

        def act():
            xdotool("mousemove", *OTHER_TAB)
            hand_pause(0.3)
            xdotool("click", "--repeat", 2, "--delay", 80, 1)
            hand_pause(1.0)
            xdotool("type", "--delay", 50, "Keep")
            xdotool("key", "Return")
            hand_pause(1.0)
            os.rename(ws, moved)
            with open(ws, "w", encoding="utf-8") as f:
                f.write("not a folder\n")
            xdotool("mousemove", *PLUS_TAB)
            hand_pause(0.3)
            xdotool("click", 1)
            hand_pause(1.0)
        lines = run_and_close(kelvane, env, folder, title, problems, "old folder", act=act, settle=2.0)
        said = "\n".join(lines or [])

        def content(name):
            try:
                with open(os.path.join(moved, name), "rb") as f:
                    return f.read()
            except OSError:
                return None
        if content("Keep.json") != texts["Keep"] or content("Other.json") is None:
            problems.append(f"the user's workspaces were not kept as they were: {sorted(os.listdir(moved))}")
        if content(".Mine.json.bad") != texts["Mine"] or content("Mine.json") is not None:
            problems.append(f"the old workspace was not kept aside: {sorted(os.listdir(moved))}")
        for name in ("Classic.json", "Setup.json"):
            if content(name) is None:
                problems.append(f"the shipped {name} is missing after the reset")
        for words in ('the workspace "Mine" is of version 4', "your other workspaces are kept",
                      'cannot rename the workspace "Other" to "Keep": a workspace of that name exists',
                      "a file is in the place of the workspace folder", 'cannot add the workspace "Workspace 1"'):
            if words not in said:
                problems.append(f"the program did not say: {words}")
        if "File exists" in said:
            problems.append("a failed save was reported as 'File exists'")
        with open(os.path.join(user, "prefs.txt"), encoding="utf-8") as f:
            prefs = dict((line.split(" ", 1) + [""])[:2] for line in f.read().splitlines())
        if prefs.get("activeWorkspace") != "Other":
            problems.append(f"the workspace in use after the failed add is {prefs.get('activeWorkspace')!r}, not Other")


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
    title = version[0] if version else "?"
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, cache=None)
        user = os.path.join(folder, "user", "Pellivar Kelvane 4")
        ws = os.path.join(user, "workspaces")
        os.makedirs(ws)
        for name in SHIPPED:
            shutil.copy(os.path.join(DATA, "workspace", name + ".json"), ws)
        big = scaled_classic()
        # Its viewport split off centre, so that a layout coming back halved shows.
        root = big["viewports"][0]["viewportcontainer0"]
        root["left"] = default_node(width=400, height=root["height"], id="viewport0")
        root["right"] = default_node(x=403, width=root["width"] - 403, height=root["height"], id="viewport1")
        big["frames"] = [FLOATING]
        with open(os.path.join(ws, "Big.json"), "w", encoding="utf-8") as f:
            json.dump(big, f)
        with open(os.path.join(user, "prefs.txt"), "a", newline="") as f:
            f.write("activeWorkspace Big\r\nworkspaceOrder Classic;Setup;Texture;Render;Animate;Big;\r\n")

        saved = []
        found = []

        def second(title=title):
            squeeze(title)
            found.append(move_by_window_system(title))
        for run, act in (("first run", None), ("second run", second)):
            run_and_close(kelvane, env, folder, title, problems, run, act=act, settle=2.0)
            try:
                with open(os.path.join(ws, "Big.json"), encoding="utf-8") as f:
                    saved.append(json.load(f))
            except (OSError, ValueError) as error:
                problems.append(f"{run}: the workspace file cannot be read: {error}")
                return report(problems, "workspace restart on the display")
        editor = saved[0]["editor"]
        problems += [f"saved after the first run: {p}" for p in misfits(editor, "width", "height")]
        if windows(editor) != windows(big["editor"]):
            problems.append(f"saved windows {windows(editor)}, the file had {windows(big['editor'])}")
        split = without_camera(saved[0]["viewports"])
        if "left" not in split[0]["viewportcontainer0"]:
            problems.append(f"the split viewport was not kept: {split}")
        # The second run shrinks its window far and grows it back before closing it.
        if saved[1]["editor"] != editor:
            problems.append(f"the second run saved another layout: {saved[1]['editor']} after {editor}")
        frames = [(f["x"], f["y"]) for f in saved[1].get("frames", [])]
        if not found or not found[0]:
            problems.append("the second run showed no floating frame at its saved place")
        elif frames != [FLOATING_MOVED]:
            problems.append(f"the floating frame moved by the window system to {FLOATING_MOVED} was saved at {frames}")
        with open(os.path.join(user, "prefs.txt"), encoding="utf-8") as f:
            prefs = dict((line.split(" ", 1) + [""])[:2] for line in f.read().splitlines())
        placement = (int(prefs.get("windowX", "0")), int(prefs.get("windowY", "0")))
        if placement != MAIN_MOVED:
            problems.append(f"the main window moved by the window system to {MAIN_MOVED} was saved at {placement}")
        if without_camera(saved[1]["viewports"]) != split:
            problems.append(f"the second run saved other viewports: {without_camera(saved[1]['viewports'])} after {split}")
    check_old_folder_and_bar(kelvane, title, problems)
    return report(problems, "workspace restart on the display")


if __name__ == "__main__":
    sys.exit(main())
