#!/usr/bin/python3
"""The scene tree and a final render in the program's window (run under Xvfb). The tree's rows, found
on the screen by their striped background, are at least the font's line plus room apart, and a
click in the middle of the drawn "Render" label highlights that row. F11 renders the new scene into the
output folder, once though F11 is pressed again while it runs; the log names every file written as
"rendered PATH", and so does the status bar (text appears at its left end, where there was none);
the progress window shows
its status lines under the bar; "Open When Done" without xdg-open on the PATH is one warning per
file, no error, and the program still ends with 0. The new scene's watermark follows the
"defaultWatermark" preference: stamped with 1, not with 0. The window stretched to one pixel
and then past the device's largest texture (17000 x 300) keeps showing the scene in its viewport
without a GPU error, and grown back it draws as before.

Usage: check_render_on_display.py KELVANE"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

from xwindows import Program, close_window, geometry, report

PRODUCT = "Pellivar Kelvane 4"


def window_id(title):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if f'"{title}"' in line:
            return line.split()[0]
    return None


def status_ink(window, folder):
    """Dark pixels in the progress window's status lines (under the bar, left of the button)."""
    shot = os.path.join(folder, "progress.png")
    if subprocess.run(["import", "-window", window, shot], capture_output=True).returncode != 0:
        return 0
    image = Image.open(shot).convert("L")
    return sum(1 for y in range(46, 76) for x in range(12, 280) if image.getpixel((x, y)) < 100)


def status_text_ink(window, folder):
    """Bright pixels at the left end of the main window's status bar (past its console button)."""
    shot = os.path.join(folder, "main.png")
    # The screen, cut to the window: a capture of the window itself misses what it presents.
    x0, y0, w, h = geometry(window)
    if subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x0}+{y0}", shot], capture_output=True).returncode:
        return -1
    image = Image.open(shot).convert("L")
    w, h = image.size
    return sum(1 for y in range(h - 20, h - 2) for x in range(30, w // 2) if image.getpixel((x, y)) > 120)


def screen(window, folder, name):
    shot = os.path.join(folder, name)
    x0, y0, w, h = geometry(window)
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x0}+{y0}", shot], capture_output=True)
    return Image.open(shot).convert("RGB")


def tree_rows(image):
    """The tree's extent (top, bottom) in a column of its striped background, and the label
    bands inside it: (top, bottom, ink x) from the top."""
    w, h = image.size
    stripes = {(29, 29, 29), (34, 34, 34)}
    best = (0, 0, 0)
    for x in range(120, min(w, 300), 10):
        ys = [y for y in range(h // 2) if image.getpixel((x, y)) in stripes]
        if ys and len(ys) > best[0]:
            best = (len(ys), ys[0], ys[-1])
    _, top, bottom = best
    bands, start = [], None
    for y in range(top, bottom + 1):
        ink = [x for x in range(40, 200) if max(image.getpixel((x, y))) > 120]
        if ink and start is None:
            start = (y, ink)
        elif not ink and start is not None:
            bands.append((start[0], y, sum(start[1]) // len(start[1])))
            start = None
    return top, bottom, bands


def check_tree(window, folder, problems):
    first = screen(window, folder, "tree.png")
    top, bottom, bands = tree_rows(first)
    if len(bands) < 4:
        problems.append(f"the tree's rows not found between {top} and {bottom}: {bands}")
        return
    centres = [(a + b) / 2 for a, b, _ in bands[:4]]
    gaps = [b - a for a, b in zip(centres, centres[1:])]
    if not all(g >= 18 for g in gaps):
        problems.append(f"tree rows closer than the font's line plus room: {gaps}")
    a, b, x = bands[1]
    x0, y0, _, _ = geometry(window)
    subprocess.run(["xdotool", "mousemove", str(x0 + x), str(y0 + (a + b) // 2), "click", "1"], capture_output=True)
    time.sleep(1.5)
    image = screen(window, folder, "selected.png")
    # The highlight is the green accent over the row, left of the label.
    green = lambda p: p[1] > p[0] + 25 and p[1] > p[2] + 50
    if green(first.getpixel((30, (a + b) // 2))):
        problems.append("the second row was highlighted before the click")
    r, g, bl = image.getpixel((30, (a + b) // 2))
    if not green((r, g, bl)):
        problems.append(f"a click on the second row's label left it unhighlighted: {(r, g, bl)}")


def oversized(window, program, folder, problems):
    """The window shrunk to one pixel, then wider than the device's largest texture, then back.
    The viewport, wider than any frame the device can hold, still shows the new scene's sky over
    most of what the screen shows of the window (it rendered nothing and logged GPU errors at
    every frame), and nothing logs a CPR error meanwhile."""
    x0, y0, w, h = geometry(window)
    program.drain()
    start = len(program.lines)
    for size in ((1, 1), (17000, 300)):
        subprocess.run(["xdotool", "windowsize", str(window), *map(str, size)], capture_output=True, timeout=30)
        time.sleep(4.0)
    shot = os.path.join(folder, "wide.png")
    subprocess.run(["import", "-window", "root", "-crop", f"{1600 - x0}x300+{x0}+{y0}", shot], capture_output=True)
    lit = sum(1 for p in Image.open(shot).convert("L").getdata() if p > 100) / ((1600 - x0) * 300)
    if lit < 0.3:
        problems.append(f"a window 17000 wide shows its viewport dark: {lit:.2f} of it lit")
    subprocess.run(["xdotool", "windowsize", str(window), str(w), str(h)], capture_output=True, timeout=30)
    time.sleep(4.0)
    program.drain()
    errors = [line for line in program.lines[start:] if "CPR Error" in line]
    if errors:
        problems.append(f"the window stretched to 1 x 1 and 17000 x 300: {len(errors)} GPU errors, {errors[:4]}")


def stamped(path):
    """Pixels of the two-tone stamp's red half in the image's lower right quarter."""
    image = Image.open(path).convert("RGB")
    w, h = image.size
    image = image.crop((w // 2, h // 2, w, h)).resize((w // 8, h // 8))
    return sum(1 for r, g, b in image.getdata() if r > g + 80 and r > b + 40)


def run(kelvane, watermark, folder, problems):
    user = os.path.join(folder, "xdg", PRODUCT)
    out = os.path.join(folder, "out")
    os.makedirs(user)
    os.makedirs(out)
    with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 0\r\ndefaultWatermark %d\r\nautoOpenRenders 1\r\noutputDirectory %s\r\n" % (watermark, out))
    # A PATH without xdg-open.
    path = os.pathsep.join(d for d in os.environ.get("PATH", "").split(os.pathsep)
                           if d and not os.path.exists(os.path.join(d, "xdg-open")))
    program = Program([kelvane], env=dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), PATH=path))
    what = "watermark %d" % watermark
    try:
        if not program.wait_for("^first-frame ", timeout=180):
            problems.append(f"{what}: no first frame: {program.lines[-5:]}")
            return
        window = int(subprocess.run(["xdotool", "search", "--name", PRODUCT], capture_output=True, text=True,
                                    timeout=60).stdout.split()[0])
        if watermark:
            check_tree(window, folder, problems)
        before = status_text_ink(window, folder)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
        subprocess.run(["xdotool", "key", "F11"], capture_output=True, timeout=30)
        ink = 0
        again = False
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and not ink:
            progress = window_id("Rendering...")
            if progress and not again:
                # F11 pressed again while the render runs starts no second render afterwards.
                subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
                subprocess.run(["xdotool", "key", "F11"], capture_output=True, timeout=30)
                again = True
            if progress:
                time.sleep(1.0)
                ink = status_ink(progress, folder)
            if any(line.startswith("rendered ") for line in program.lines):
                break
            program.wait_for("^rendered ", timeout=0.3)
        if not ink:
            problems.append(f"{what}: no status lines in the progress window")
        if not program.wait_for("^rendered ", timeout=300):
            problems.append(f"{what}: no 'rendered PATH' line: {program.lines[-5:]}")
        # Until no render has run for a few seconds.
        quiet, deadline = 0, time.monotonic() + 300
        while quiet < 6 and time.monotonic() < deadline:
            quiet = 0 if window_id("Rendering...") else quiet + 1
            time.sleep(0.5)
        after = status_text_ink(window, folder)
        if not (before == 0 and after > 20):
            problems.append(f"{what}: status bar text pixels {before} before the render, {after} after")
        if not watermark:
            oversized(window, program, folder, problems)
        close_window(window)
        code = program.finish(timeout=120)
    finally:
        if program.process.poll() is None:
            program.process.kill()
            program.finish(timeout=10)
    lines = program.lines
    rendered = [line[len("rendered "):] for line in lines if line.startswith("rendered ")]
    written = sorted(os.path.join(out, name) for name in os.listdir(out))
    if code != 0:
        problems.append(f"{what}: exit code {code}")
    if not rendered or sorted(rendered) != written:
        problems.append(f"{what}: rendered lines {rendered} against the files {written}")
    if len(rendered) != 1:
        problems.append(f"{what}: one F11 during the render rendered again: {rendered}")
    warnings = [line for line in lines if "xdg-open" in line]
    if len(warnings) != len(rendered) or not all(line.startswith("WARNING: ") for line in warnings):
        problems.append(f"{what}: one warning per file without xdg-open: {warnings}")
    errors = [line for line in lines if "ERROR" in line or line.startswith("cannot open")]
    if errors:
        problems.append(f"{what}: error lines: {errors}")
    for path in rendered[:1]:
        marks = stamped(path) if os.path.exists(path) else -1
        if (marks > 0) != bool(watermark):
            problems.append(f"{what}: {marks} stamp pixels in {path}")


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    for watermark in (1, 0):
        with tempfile.TemporaryDirectory() as folder:
            run(kelvane, watermark, folder, problems)
    return report(problems, "render on display")


if __name__ == "__main__":
    sys.exit(main())
