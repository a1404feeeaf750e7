#!/usr/bin/python3
"""The texture canvas in the program's window under Xvfb (run by the caller), driven by xdotool:
the scene viewport's camera list opens on a click and its "Canvas" entry turns the viewport into
a canvas (its list labels, the checker over the viewport instead of the sky, the canvas program
loaded); the canvas's own camera list then opens and "Front" gives the slot back to a scene
viewport (the checker gone). A second run on a scene with a texture project: a canvas's
view-mode list offers the project, which becomes current when chosen, and the View menu's "." and
"," step the shown map once per press, as the workspace saved on a workspace tab's click records
(this run reads nothing from the screen: with a current project the window's picture may stop
following the frames drawn on this display); the canvas's "Front" then gives the slot back to a
scene viewport, where the same keys step the project's maps shown on its meshes.

The viewport's strip is found in the screenshot by its camera button's picture; the menus'
entries lie at fixed steps below it. Without a window manager the frame loses the keyboard and
mouse focus to a closed menu's frame, so the frame is focused again before each click.

Usage: check_canvas_in_program.py KELVANE KVTOOL (run in the checkout's root)."""
import atexit
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))

from xwindows import Program, find_picture, geometry, report, run, xdotool  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

PRODUCT = "Pellivar Kelvane 4"
PROBLEMS = []
ROW = 18  # menu entry pitch


def expect(ok, what):
    if not ok:
        PROBLEMS.append(what)
    return ok


def screenshot(folder, name):
    path = os.path.join(folder, name)
    run("import", "-window", "root", path, timeout=60)
    return np.asarray(Image.open(path).convert("RGB")).astype(float)


def checker_share(shot, box):
    """The share of the box's pixels that are grey (r = g = b within 6) at one of two levels at
    least 20 apart, as the canvas's checker draws them. Its squares share the box about evenly:
    a flat grey with a small mark of another grey on it (the scene view's blue-grey background,
    which sits at the edge of that tolerance, with a camera's icon) is no checker."""
    x0, y0, x1, y1 = box
    patch = shot[y0:y1, x0:x1].reshape(-1, 3)
    grey = (np.abs(patch[:, 0] - patch[:, 1]) < 6) & (np.abs(patch[:, 1] - patch[:, 2]) < 6)
    if grey.mean() < 0.9:
        return 0.0
    levels = np.round(patch[grey, 0] / 4) * 4
    values, counts = np.unique(levels, return_counts=True)
    order = np.argsort(counts)[-2:]
    top = values[order]
    if len(top) < 2 or abs(top[0] - top[1]) < 20 or counts[order].min() < 0.25 * len(levels):
        return 0.0
    return float(np.isin(levels, top).mean())


def main_window(timeout):
    """The mapped top-level window whose title holds the product's name (after the scene's file
    name once the scene counts as edited, before the version; other windows of the process may be
    listed by a search of its pid)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for line in run("xwininfo", "-root", "-children").splitlines():
            words = line.split(None, 1)
            if len(words) == 2 and PRODUCT in words[1].split('":')[0]:
                if "IsViewable" in run("xwininfo", "-id", words[0]):
                    return int(words[0], 16)
        time.sleep(0.2)
    return None


def click(window, x, y, settle=1.5):
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", "--sync", x, y)
    xdotool("click", 1)
    time.sleep(settle)


def start(kelvane, folder, scene):
    """The program on the scene with a per-user folder of its own; the program and its main
    window, or None for the window when none came."""
    user = os.path.join(folder, "xdg", PRODUCT)
    os.makedirs(user, exist_ok=True)
    with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 0\r\n")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(),
               KV_LOG="debug")
    program = Program([kelvane, scene], env=env, cwd=folder)
    if not expect(program.wait_for(r"^first-frame ", timeout=180), "no first frame: %s" % program.lines[-5:]):
        return program, None
    window = main_window(timeout=60)
    expect(window is not None, "no window titled %s" % PRODUCT)
    time.sleep(2)
    return program, window


def scratch(prefix):
    """A fresh folder for one run, removed when the check ends, whether it passed or not."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, True)
    return folder


def stop(program):
    expect(program.process.poll() is None, "the program ended")
    if program.process.poll() is None:
        program.process.kill()
    program.finish(timeout=30)


def canvas_and_front(kelvane, kvtool):
    """On an empty scene: Canvas and Front, seen in the screenshots. The camera button's place
    relative to the window, or None."""
    folder = scratch("kv_canvas_program_")
    scene = os.path.join(folder, "m.qxscene")
    subprocess.run([kvtool, "scene", "new", scene], check=True, capture_output=True, timeout=300)
    program, window = start(kelvane, folder, scene)
    try:
        if window is None:
            return None
        icon = np.asarray(Image.open("data/gui/control/viewportcamera.tga").convert("RGBA")).astype(float)[:, :, 3]
        shot = screenshot(folder, "scene.png")
        ix, iy, score = find_picture(shot, icon)
        if not expect(score > 0.95, "the viewport's camera button is not on the screen (best match %.3f)" % score):
            return None
        # Below the strip, left of the logo: the viewport's own picture.
        area = (ix + 60, iy + 60, ix + 460, iy + 360)
        expect(checker_share(shot, area) < 0.5, "a checker in the scene viewport before the canvas")
        program.drain()
        before = sum("data/shader/ui/canvas.frag" in line for line in program.lines)
        # The camera list right of the button; its second entry is "Canvas".
        click(window, ix + 72, iy + 10)
        click(window, ix + 62, iy + 29 + ROW)
        shot = screenshot(folder, "canvas.png")
        expect(checker_share(shot, area) > 0.9, "no checker over the viewport after Canvas (%.2f)" % checker_share(shot, area))
        expect(program.wait_for(r"data/shader/ui/canvas\.frag", timeout=30) or before > 0, "the canvas program was not loaded")
        # The canvas's camera list: the same entries; the eighth is "Front".
        click(window, ix + 72, iy + 10)
        menu = screenshot(folder, "canvasmenu.png")
        expect(np.abs(menu - shot).sum() > 0, "the canvas's camera list does not open")
        click(window, ix + 62, iy + 29 + 7 * ROW, settle=2.5)
        shot = screenshot(folder, "front.png")
        expect(checker_share(shot, area) < 0.5, "the canvas stays after Front (%.2f)" % checker_share(shot, area))
        x, y, _, _ = geometry(window)
        return ix - x, iy - y
    finally:
        stop(program)


def project_and_keys(kelvane, kvtool, place):
    """On a scene with a texture project that is not current (one fill layer; Albedo and
    Roughness enabled), the window laid out as in the first run: the strip is where it was
    found there. The map is read from the workspace the program saves, not from the screen."""
    folder = scratch("kv_canvas_project_")
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write("add PNTO P\nproject P size 64 64\nproject P channel enable 5\nlayers P layer F\n"
                "layers P effect F FILL\nsave m.qxscene\n")
    subprocess.run([kvtool, "scene", "run", "make.txt"], check=True, capture_output=True, timeout=300, cwd=folder)
    program, window = start(kelvane, folder, os.path.join(folder, "m.qxscene"))
    try:
        if window is None:
            return
        x, y, _, _ = geometry(window)
        ix, iy = x + place[0], y + place[1]
        # A canvas; without a current project its view-mode list, right of the camera list,
        # offers the scene's project, and choosing it makes the project current.
        click(window, ix + 72, iy + 10)
        click(window, ix + 62, iy + 29 + ROW)
        click(window, ix + 210, iy + 10)
        click(window, ix + 200, iy + 29)
        # A press on the canvas makes it the active viewport; the View menu's ".", "." and ","
        # through the real frame then step the map once each: from the current map to Albedo,
        # Roughness and back to Albedo (each key taken twice would end on Roughness; without the
        # project current nothing steps). The "Setup" workspace tab saves the layout first.
        click(window, ix + 260, iy + 200)
        for key in ("period", "period", "comma"):
            xdotool("key", key)
            time.sleep(0.5)
        click(window, ix - 207, iy - 60, settle=3)
        saved = os.path.join(folder, "xdg", PRODUCT, "workspaces", "Classic.json")
        try:
            with open(saved) as f:
                text = f.read()
        except OSError:
            text = ""
        canvases = re.findall(r'"isCanvas":\s*true,\s*"channelID":\s*(-?\d+)', text)
        expect(canvases == ["2"], "the saved canvas's map after . . , is %s, want Albedo (2)" % canvases)
        # The canvas's "Front" gives the slot back to a scene viewport, the project still current:
        # there "." steps from the scene to the project's current map, then Albedo and Roughness,
        # and "," back to Albedo (each key taken twice would end on the current map; keys that
        # stepped view kinds alone would leave no map, saved as 48879).
        click(window, ix + 72, iy + 10)
        click(window, ix + 62, iy + 29 + 7 * ROW, settle=2.5)
        click(window, ix + 260, iy + 200)
        for key in ("period", "period", "period", "comma"):
            xdotool("key", key)
            time.sleep(0.5)
        # The workspace shown now is the "Setup" one; the "Classic" tab left of it saves it.
        click(window, ix - 272, iy - 60, settle=3)
        try:
            with open(os.path.join(folder, "xdg", PRODUCT, "workspaces", "Setup.json")) as f:
                text = f.read()
        except OSError:
            text = ""
        views = re.findall(r'"isCanvas":\s*false,\s*"channelID":\s*(-?\d+)', text)
        expect(views == ["2"], "the saved scene view's map after . . . , is %s, want Albedo (2)" % views)
    finally:
        screenshot(folder, "end.png")
        stop(program)


def main(kelvane, kvtool):
    place = canvas_and_front(kelvane, kvtool)
    if place is not None:
        project_and_keys(kelvane, kvtool, place)


main(sys.argv[1], sys.argv[2])
sys.exit(report(PROBLEMS, "canvas in the program"))
