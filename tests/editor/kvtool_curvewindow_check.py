"""The spline text and the Curve Editor window through kvtool: curve files written and read by
`kvtool curve spline`, their second derivatives against SciPy's natural cubic spline, damaged
files repaired, and the window driven by `kvtool gui run` on the headless desktop (channels,
Clear, Save and Load through the file dialog, presets read once from a data folder of the test's
own).

Usage: kvtool_curvewindow_check.py KVTOOL (run in the checkout's root)."""
import atexit
import shutil
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.interpolate import CubicSpline

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "gui"))
from guirun import Checks  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)
TMP = tempfile.mkdtemp(prefix="kvcurve")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
IDENTITY = [[0, 0], [1, 1]]


def kv(*args):
    return subprocess.run([KVTOOL] + list(args), capture_output=True, text=True, timeout=120)


def read_splines(path):
    """[(points as [(x, y, d2)...])...] from `curve spline read`, or None on a failed run."""
    r = kv("curve", "spline", "read", path)
    if r.returncode != 0:
        return None
    splines = []
    for line in r.stdout.splitlines():
        if line.startswith("spline="):
            text = line.split(" points=")[1]
            splines.append([tuple(float(v) for v in p.split(":")) for p in text.split(",")] if text else [])
        elif line.startswith("splines="):
            c.check(int(line[8:]) == len(splines), "splines= counts the lines: %s" % line)
    return splines


def write_text(name, text):
    path = os.path.join(TMP, name)
    with open(path, "w") as f:
        f.write(text)
    return path


# ---- Spline text ----
out = os.path.join(TMP, "identity.qxcurve")
r = kv("curve", "spline", "write", out, "0:0,1:1")
c.check(r.returncode == 0 and r.stdout.splitlines()[-1] == "wrote " + out, "spline write: %s" % r.stdout)
with open(out) as f:
    text = f.read()
c.check(text == "@Spline h 0 0 0 h 1 1 0 @EndSpline\n" * 4,
        "the identity curve and the channels not given are the identity text: %r" % text)

xs = [0.0, 0.15, 0.4, 0.7, 1.0]
ys = [0.05, 0.3, 0.25, 0.9, 0.95]
out = os.path.join(TMP, "five.qxcurve")
kv("curve", "spline", "write", out, ",".join("%g:%g" % p for p in zip(xs, ys)))
got = read_splines(out)
want = CubicSpline(xs, ys, bc_type="natural")(xs, 2)
c.check(got and np.allclose([p[2] for p in got[0]], want, atol=1e-4, rtol=0),
        "five points' second derivatives are the natural spline's: %s vs %s" % (got and got[0], want))

# Reading: the end marker stops a spline, the text after it is the next one; damaged points
# are repaired (sorted, the later of a repeated x, clamped, non-numbers dropped) and the
# curvature computed again; a well-formed curve keeps the derivatives as stored.
cases = [
    ("@Spline h 0.25 0.75 0 @EndSpline h 1 1 0", [[(0.25, 0.75, 0)], [(1, 1, 0)]]),
    ("h 0 0 0.5 h 1 1 -0.5 @EndSpline", [[(0, 0, 0.5), (1, 1, -0.5)]]),
    ("@Spline h 1 1 7 h 0 0 7 @EndSpline", [[(0, 0, 0), (1, 1, 0)]]),
    ("@Spline h 0 0 0 h 0.5 0.2 0 h 0.5 0.6 0 h 1 1 0 @EndSpline", [[(0, 0, 0), (0.5, 0.6, -1.2), (1, 1, 0)]]),
    ("@Spline h -1 2 0 h 3 -4 0 @EndSpline", [[(0, 1, 0), (1, 0, 0)]]),
    ("@Spline h 0 0 0 h nan 0.5 0 h 1 1 0 @EndSpline", [[(0, 0, 0), (1, 1, 0)]]),
    ("@Spline h 0 0 0 h 0.5 zz 1 h 0.7 0.7 0 @EndSpline @Spline h 0 1 0 @EndSpline",
     [[(0, 0, 0)], [(0, 1, 0)]]),
    ("@Spline h 0 0 0 h 0.5", [[(0, 0, 0)]]),
]
for i, (text, expected) in enumerate(cases):
    got = read_splines(write_text("case%d.txt" % i, text))
    ok = got is not None and len(got) == len(expected) and all(
        len(g) == len(e) and np.allclose(g, e, atol=1e-6) for g, e in zip(got, expected))
    c.check(ok, "read %r: %s, expected %s" % (text, got, expected))
# The repaired derivatives are the natural spline's through the repaired points.
got = read_splines(write_text("shuffled.txt", "@Spline h 0.7 0.9 5 h 0 0.05 5 h 0.4 0.25 5 h 1 0.95 5 h 0.15 0.3 5"))
ref = CubicSpline([0, 0.15, 0.4, 0.7, 1], [0.05, 0.3, 0.25, 0.9, 0.95], bc_type="natural")([0, 0.15, 0.4, 0.7, 1], 2)
c.check(got and np.allclose([p[2] for p in got[0]], ref, atol=1e-4), "shuffled points: %s vs %s" % (got, ref))

# A million points (x descending, so all must be sorted) read in bounded time.
n = 10 ** 6
big = os.path.join(TMP, "big.txt")
with open(big, "w") as f:
    f.write("@Spline " + "".join("h %.7f 0.5 0 " % (1 - i / n) for i in range(n)) + "@EndSpline\n")
start = time.time()
r = kv("curve", "spline", "read", big)
c.check(r.returncode == 0 and r.stdout.splitlines()[-1] == "splines=1" and time.time() - start < 60,
        "a million points: exit %d in %.1f s" % (r.returncode, time.time() - start))
for args, what in [(["read", os.path.join(TMP, "missing")], "a missing file"),
                   (["write", "/nonexistent/dir/x.qxcurve", "0:0,1:1"], "an unwritable path"),
                   (["write", os.path.join(TMP, "x"), "0:0,1"], "a bad point"),
                   (["write", os.path.join(TMP, "x")] + ["0:0,1:1"] * 5, "five lists")]:
    r = kv("curve", "spline", *args)
    c.check(r.returncode != 0 and r.stderr.strip(), "%s is refused with a message: %d %r" % (what, r.returncode, r.stderr))


# ---- The window ----
# A data folder of the test's own: the shipped one linked entry by entry, with a preset folder
# holding one preset.
data = os.path.join(TMP, "data")
source = os.path.abspath("data")
os.makedirs(os.path.join(data, "post", "curve"))
for entry in os.listdir(source):
    if entry != "post":
        os.symlink(os.path.join(source, entry), os.path.join(data, entry))
preset = os.path.join(data, "post", "curve", "Lift.qxcurve")
with open(preset, "w") as f:
    f.write("@Spline h 0 0.2 0 h 1 1 0 @EndSpline\n@Spline h 0 0 0 h 1 0.8 0 @EndSpline\n")
os.environ["KELVANE_DATA_DIR"] = data

saved = os.path.join(TMP, "saved.qxcurve")
added = os.path.join(data, "post", "curve", "Added.qxcurve")
p = c.script("""main 600 500
curve window
show curve
print curvewindow
curve preset Lift
print curvewindow
choose curve.channel Red
print curvewindow
curve bind
curve set 0 0:0.1,0.3:0.5,1:0.9
curve set 3 0:0,0.123456789:0.654321987,1:1
print log
curve save
dialog %s
curve save
curve set 0 0:0,1:0.5
curve set 3 0:0,1:1
dialog %s
curve load
print curvewindow
print log
click curve.clear
print curvewindow
print log
curve preset Lift
print curvewindow
print log
dialog /nonexistent/dir/x.qxcurve
curve save
print logged
dialog %s
curve save
print curvewindow
dialog %s
curve load
print curvewindow
print log
print logged
""" % (saved, saved, added, write_text("broken.qxcurve", "\x89PNG\r\n\x1a\n not a curve at all 1 2 3\n")), "window")
windows = p.get("curvewindow", [])
logs = p.get("log", [])
c.check(len(windows) == 8, "eight curvewindow prints: %d" % len(windows))
if len(windows) == 8:
    new, unbound, red, loaded, cleared, lifted, listed, damaged = windows
    # A file that holds no curve (another kind of file) is refused with an error and leaves the
    # curves as they were: it used to turn all four into the identity line.
    c.check(damaged["curves"] == listed["curves"] and damaged["curves"] != [IDENTITY] * 4,
            "a file without curves changes none: %s" % damaged["curves"])
    c.check(new["channel"] == "RGB" and new["shown"] == ["master"] and not new["bound"],
            "a new window shows RGB and only the master editor: %s" % new)
    c.check(new["presets"] == ["Lift"], "the preset folder is listed: %s" % new["presets"])
    c.check(unbound["curves"] == new["curves"], "a preset picked while unbound changes nothing")
    c.check(red["channel"] == "Red" and red["shown"] == ["red"], "Red shows only the red editor: %s" % red)
    c.check(np.allclose(loaded["curves"][0], [[0, 0.1], [0.3, 0.5], [1, 0.9]], atol=1e-6) and
            np.allclose(loaded["curves"][3], [[0, 0], [0.123457, 0.654322], [1, 1]], atol=1e-7),
            "Save then Load gives the curves to 6 digits: %s" % loaded["curves"])
    c.check(cleared["curves"] == [IDENTITY] * 4, "Clear gives four identity lines: %s" % cleared["curves"])
    c.check(np.allclose(lifted["curves"][0], [[0, 0.2], [1, 1]]) and lifted["curves"][1] == [[0, 0], [1, 0.8]] and
            lifted["curves"][2] == IDENTITY and lifted["curves"][3] == IDENTITY,
            "a two-spline preset leaves blue and master the identity line: %s" % lifted["curves"])
    c.check(listed["presets"] == ["Lift"], "a preset saved during the run is not listed: %s" % listed["presets"])
c.check(len(logs) >= 4 and logs[0] == [] and logs[1] == ["curve.changes"] and logs[2] == ["curve.changes"] and
        logs[3] == ["curve.changes"], "one change per Load, Clear and preset, none from Save: %s" % logs)
logged = p.get("logged", [[]])[0]
c.check(any("cannot write curve file /nonexistent/dir/x.qxcurve" in line for line in logged),
        "an unwritable path logs its error: %s" % logged)
c.check(os.path.exists(added), "Save wrote the file into the preset folder")
c.check(len(logs) >= 5 and logs[4] == [], "no change from a file without curves: %s" % logs)
logged = p.get("logged", [[], []])[-1]
c.check(any("cannot read curve file %s: it holds no curve" % os.path.join(TMP, "broken.qxcurve") in line for line in logged),
        "a file without curves logs its error: %s" % logged)

p = c.script("curve window\nprint curvewindow\n", "restart")
c.check(p.get("curvewindow") and p["curvewindow"][0]["presets"] == ["Added", "Lift"],
        "the next start lists the added preset: %s" % p.get("curvewindow"))

# A preset whose extension is written in capitals is listed (the listing takes any case) and
# loads when picked: the window used to look for "Cool.qxcurve", found no file and left the
# curves as they were.
upper = os.path.join(TMP, "upper")
os.makedirs(os.path.join(upper, "post", "curve"))
for entry in os.listdir(source):
    if entry != "post":
        os.symlink(os.path.join(source, entry), os.path.join(upper, entry))
with open(os.path.join(upper, "post", "curve", "Cool.QXCURVE"), "w") as f:
    f.write("@Spline h 0 0.3 0 h 1 1 0 @EndSpline\n")
# A folder named like a curve file is no preset: it was listed, and picking it loaded nothing.
os.makedirs(os.path.join(upper, "post", "curve", "Folder.qxcurve"))
# A preset holding only an empty curve, and a file whose green curve has one point, are refused
# with an error naming the curve and change nothing: they loaded a curve that rendered flat (black
# for the empty one) and that the editor could not add points to.
with open(os.path.join(upper, "post", "curve", "Empty.qxcurve"), "w") as f:
    f.write("@Spline @EndSpline")
one_point = write_text("onepoint.qxcurve", "@Spline h 0 0 0 h 1 1 0 @EndSpline\n@Spline h 0.5 0.5 0 @EndSpline\n")
os.environ["KELVANE_DATA_DIR"] = upper
p = c.script("curve window\ncurve bind\ncurve preset Cool\nprint curvewindow\nprint log\ncurve preset Empty\n"
             "dialog %s\ncurve load\nprint curvewindow\nprint log\nprint logged\n" % one_point, "uppercase")
w = p.get("curvewindow")
c.check(w and w[0]["presets"] == ["Cool", "Empty"] and np.allclose(w[0]["curves"][0], [[0, 0.3], [1, 1]]) and
        p.get("log", [None])[0] == ["curve.changes"],
        "Cool.QXCURVE listed and loaded, the folder Folder.qxcurve not listed: %s %s" % (w, p.get("log")))
c.check(w and len(w) == 2 and w[1]["curves"] == w[0]["curves"] and p.get("log", [None, None])[1] == [],
        "curves of fewer than two points change nothing: %s %s" % (w, p.get("log")))
logged = p.get("logged", [[]])[-1]
c.check(any("Empty.qxcurve: its Red curve has fewer than two points" in line for line in logged) and
        any("cannot read curve file %s: its Green curve has fewer than two points" % one_point in line for line in logged),
        "each refused file logs the curve it cannot take: %s" % logged)

sys.exit(c.finish())
