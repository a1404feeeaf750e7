#!/usr/bin/python3
"""A video render cancelled in the program's window (run under Xvfb). F5 ("Render" > "All Videos")
starts a 400-frame render of the render object's video output; a click on the progress window's
Cancel button ends it. What is left on disk is sound: an MPEG4 output with "Overwrite Existing"
leaves the older file at its path as it was and nothing beside it (no video cut short under the
final name); a PNG sequence leaves numbered frames from the first on, each a whole image. Cancel
is answered within a frame: a sequence of 4000-sample frames (most of a minute each) stops within
seconds and writes nothing.

Usage: check_render_cancel_on_display.py KELVANE KVTOOL"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

from xwindows import Program, close_window, geometry, report

PRODUCT = "Pellivar Kelvane 4"
OLD = b"the last video"


def window_id(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if f'"{title}"' in line:
            return int(line.split()[0], 16)
    return None


def make_scene(kvtool, folder, output, video_format, size=(640, 480), samples=8):
    sphere = os.path.join(folder, "sphere.obj")
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
    from objmodels import uv_sphere_obj
    with open(sphere, "w") as f:
        f.write(uv_sphere_obj("Ball", 24, 48))
    sky = os.path.join(folder, "sky.pfm")
    with open(sky, "wb") as f:
        f.write(b"PF\n8 4\n-1.0\n" + b"\x00\x00\x80\x3f" * 96)
    scene = os.path.join(folder, "long.qxscene")
    script = os.path.join(folder, "make.txt")
    with open(script, "w") as f:
        f.write("new\nset Scene uscene 2\nmesh S %s\ncall importImage Sky %s\nset Sky mode 1\n"
                "set Render vidW %d\nset Render vidH %d\nset Render vidSamp %d\nset Render vidDnM 0\n"
                "set Render vidOW 1\nset Render vidFmt %d\nset Render vidPath %s\n"
                "timeline frames 400\ntimeline len 13.333333\ntimeline sldrmax 399\nsave %s\n"
                % (sphere, sky, size[0], size[1], samples, video_format, output, scene))
    r = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=300)
    return scene if r.returncode == 0 else None


def cancel_render(kelvane, scene, folder, what, problems):
    """Starts the video render, cancels it once it runs; the program's log lines and the seconds
    from the click until the progress window was gone."""
    user = os.path.join(folder, "xdg", PRODUCT)
    os.makedirs(user)
    with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 0\r\nautoOpenRenders 0\r\noutputDirectory %s\r\n" % folder)
    program = Program([kelvane, scene], env=dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg")))
    code = None
    try:
        if not program.wait_for("^first-frame ", timeout=180):
            problems.append(f"{what}: no first frame: {program.lines[-5:]}")
            return None, None
        window = int(subprocess.run(["xdotool", "search", "--name", PRODUCT], capture_output=True, text=True,
                                    timeout=60).stdout.split()[0])
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
        subprocess.run(["xdotool", "key", "F5"], capture_output=True, timeout=30)
        progress, deadline = None, time.monotonic() + 120
        while not progress and time.monotonic() < deadline:
            progress = window_id("Rendering Video...")
            time.sleep(0.2)
        if not progress:
            problems.append(f"{what}: no progress window")
            return None, None
        time.sleep(3.0)  # a few frames are written
        x, y, w, h = geometry(progress)
        subprocess.run(["xdotool", "mousemove", str(x + w - 90), str(y + h - 34), "click", "1"], capture_output=True,
                       timeout=30)
        clicked = time.monotonic()
        quiet, deadline, gone = 0, clicked + 120, None
        while quiet < 4 and time.monotonic() < deadline:
            quiet = 0 if window_id("Rendering Video...") else quiet + 1
            if quiet == 1:
                gone = time.monotonic() - clicked
            time.sleep(0.5)
        if quiet < 4:
            problems.append(f"{what}: the render went on after Cancel")
        close_window(window)
        code = program.finish(timeout=120)
    finally:
        if program.process.poll() is None:
            program.process.kill()
            program.finish(timeout=10)
    if code != 0:
        problems.append(f"{what}: exit code {code}")
    errors = [line for line in program.lines if "ERROR" in line]
    if errors:
        problems.append(f"{what}: error lines: {errors}")
    return program.lines, gone


def main():
    kelvane, kvtool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out")
        os.makedirs(out)
        clip = os.path.join(out, "clip.mp4")
        with open(clip, "wb") as f:
            f.write(OLD)
        scene = make_scene(kvtool, folder, clip, 11)
        if not scene:
            problems.append("mp4: the scene could not be made")
        elif cancel_render(kelvane, scene, folder, "mp4", problems)[0] is not None:
            with open(clip, "rb") as f:
                kept = f.read()
            if kept != OLD or os.listdir(out) != ["clip.mp4"]:
                problems.append(f"mp4: after Cancel the folder holds {os.listdir(out)}, clip.mp4 "
                                f"{'as it was' if kept == OLD else 'replaced (%d bytes)' % len(kept)}")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out")
        os.makedirs(out)
        scene = make_scene(kvtool, folder, os.path.join(out, "seq.png"), 1)
        if not scene:
            problems.append("png: the scene could not be made")
        elif cancel_render(kelvane, scene, folder, "png", problems)[0] is not None:
            names = sorted(os.listdir(out))
            wanted = ["seq_%05d.png" % i for i in range(len(names))]
            whole = True
            for name in names:
                try:
                    with Image.open(os.path.join(out, name)) as image:
                        image.load()
                        whole = whole and image.size == (640, 480)
                except Exception:
                    whole = False
            if not names or names != wanted or not whole or len(names) >= 400:
                problems.append(f"png: after Cancel the folder holds {names[:5]}... ({len(names)}), whole={whole}")
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out")
        os.makedirs(out)
        scene = make_scene(kvtool, folder, os.path.join(out, "slow.png"), 1, (320, 240), 4000)
        if not scene:
            problems.append("slow: the scene could not be made")
        else:
            lines, gone = cancel_render(kelvane, scene, folder, "slow", problems)
            if lines is not None and (gone is None or gone > 10.0 or os.listdir(out)):
                problems.append(f"slow: Cancel took {gone} s to end a sequence of long frames; "
                                f"the folder holds {os.listdir(out)}")
    return report(problems, "render cancel on display")


if __name__ == "__main__":
    sys.exit(main())
