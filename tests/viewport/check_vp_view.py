#!/usr/bin/env python3
"""kvtool vp view: the camera view operations against numpy (focal length, aspect, view rays,
screen projection, the view hash, ray-plane and point-segment distances)."""
import math
import subprocess
import sys

import numpy as np

KVTOOL = sys.argv[1]
problems = []


def run(*args, ok=True):
    done = subprocess.run([KVTOOL, "vp", "view"] + list(args), capture_output=True, text=True, timeout=60)
    if ok and done.returncode != 0:
        raise SystemExit(f"failed: {args}\n{done.stderr}")
    return done


def values(*args):
    """The numbers of each printed line, as arrays (hash lines stay text)."""
    out = []
    for line in run(*args).stdout.splitlines():
        key, _, text = line.partition("=")
        out.append(text if key == "hash" or text == "none" else np.array([float(v) for v in text.split(",")]))
    return out


def close(got, want, what, tol=1e-4):
    if not np.allclose(got, want, atol=tol, rtol=tol):
        problems.append(f"{what}: got {got}, want {want}")


def rotation(yaw, pitch):
    """A camera-to-world matrix (rows X, Y, Z axes, translation) turned by yaw about Y, then pitch about X."""
    cy, sy, cp, sp = math.cos(yaw), math.sin(yaw), math.cos(pitch), math.sin(pitch)
    ry = np.array([[cy, 0, -sy], [0, 1, 0], [sy, 0, cy]])
    rx = np.array([[1, 0, 0], [0, cp, sp], [0, -sp, cp]])
    return rx @ ry


# Focal length: 45 degrees is 28.97 mm and back.
focal, fov = values("focal:45", "setfocal:28.97")
close(focal, [24 / (2 * math.tan(math.radians(22.5)))], "focal of 45")
close(focal, [28.97], "focal is 28.97 mm", tol=1e-3)
close(fov, [45.0], "fov of 28.97 mm", tol=1e-3)
# focal:0 takes the view's own field of view (here the one setfocal stored).
own = values("--fov", "30", "focal:0")[0]
close(own, [24 / (2 * math.tan(math.radians(15)))], "focal of the view's own fov")

# Aspect: the override wins over a square size; without it width / height.
close(values("--size", "100x100", "--aspect", "2", "aspect")[0], [2.0], "aspect override")
close(values("--size", "300x100", "aspect")[0], [3.0], "aspect of the size")

# View rays: the centre pixel looks along the matrix's -Z; an off-centre pixel as numpy says.
r = rotation(0.7, -0.4)
eye = np.array([1.0, 2.0, 3.0])
world = np.eye(4)
world[:3, :3] = r
world[3, :3] = eye
world_arg = ",".join(f"{v:.9g}" for v in world.flatten())
common = ["--size", "200x100", "--fov", "50", "--world", world_arg]
centre, corner = values(*common, "unproject:100:50", "unproject:30:80")
close(centre, -r[2], "unproject of the centre pixel")
t = math.tan(math.radians(25))
d = (2 * 30 / 200 - 1) * t * 2 * r[0] + (2 * 80 / 100 - 1) * t * r[1] - r[2]
close(corner, d / np.linalg.norm(d), "unproject of pixel 30,80")
# Orthographic: the origin on the view plane.
ortho = values("--size", "200x100", "--ortho", "10", "--world", world_arg, "unproject:150:25")[0]
want = eye + (2 * 150 / 200 - 1) * 10 * 2 * 0.5 * r[0] + (2 * 25 / 100 - 1) * 10 * 0.5 * r[1] + 1.5259022e-05 * r[2]
close(ortho, want, "orthographic unproject")

# Screen projection: a point in front lands where numpy puts it, w is its distance along -Z; a
# point behind the camera has w < 0.
front_point = eye + 5 * (-r[2]) + 0.8 * r[0] - 0.3 * r[1]
behind_point = eye + 4 * r[2]
front, behind = values(*common, "toscreen:" + ":".join(f"{v:.9g}" for v in front_point),
                       "toscreen:" + ":".join(f"{v:.9g}" for v in behind_point))
cam = (front_point - eye) @ r.T
sx = (cam[0] / -cam[2] / (t * 2) + 1) / 2 * 200
sy = (cam[1] / -cam[2] / t + 1) / 2 * 100
close(front[[0, 1, 3]], [sx, sy, 5.0], "toscreen of a point in front", tol=1e-3)
if not behind[3] < 0:
    problems.append(f"a point behind the camera: w = {behind[3]}, want < 0")
# Orthographic projection back onto the pixel unproject started from.
o_screen = values("--size", "200x100", "--ortho", "10", "--world", world_arg,
                  "toscreen:" + ":".join(f"{v:.9g}" for v in ortho))[0]
close(o_screen, [150, 25, 0, 0], "orthographic toscreen of the unprojected point", tol=1e-3)

# The view hash: the far distance is left out; the field of view, a move and the whole width count.
base = values(*common, "hash")[0]
far = values(*common, "--far", "5000", "hash")[0]
wider = values("--size", "200x100", "--fov", "51", "--world", world_arg, "hash")[0]
moved_world = world.copy()
moved_world[3, 0] += 0.5
moved = values("--size", "200x100", "--fov", "50", "--world", ",".join(f"{v:.9g}" for v in moved_world.flatten()),
               "hash")[0]
h1024 = values("--size", "1024x768", "hash")[0]
h1280 = values("--size", "1280x768", "hash")[0]
if far != base:
    problems.append(f"far distance changed the hash: {base} -> {far}")
for what, other in (("field of view", wider), ("move", moved)):
    if other == base:
        problems.append(f"{what} kept the hash {base}")
if h1024 == h1280:
    problems.append(f"widths 1024 and 1280 share the hash {h1024}")
if not (base.startswith("0x") and len(base) == 18):
    problems.append(f"hash form: {base}")

# Ray-plane: a hit where numpy finds it; parallel and behind are no hits.
o, dvec, n, p = np.array([1, 2, 3.0]), np.array([0.2, -1, 0.1]), np.array([0.1, 1, 0.3]), np.array([0, -2, 0.5])
hit, parallel, back = values("rayplane:" + ":".join(f"{v:.9g}" for v in np.concatenate([o, dvec, n, p])),
                             "rayplane:0:0:0:1:0:0:0:1:0:0:-1:0",
                             "rayplane:0:0:0:0:1:0:0:1:0:0:-1:0")
tt = np.dot(n, p - o) / np.dot(n, dvec)
close(hit, o + dvec * tt, "ray-plane hit")
if parallel != "none" or back != "none":
    problems.append(f"parallel ray: {parallel}, plane behind: {back}; want none for both")


# Point-segment: inside, beyond b, and a = b.
def seg(pt, a, b):
    ab = b - a
    if ab @ ab < 1e-9:
        return np.linalg.norm(pt - a), 0.5
    tt = min(max(np.dot(pt - a, ab) / (ab @ ab), 0), 1)
    return np.linalg.norm(pt - (a + tt * ab)), tt


for pt, a, b in ((np.array([1, 2, 0.5]), np.array([0, 0, 0.0]), np.array([3, 1, 1.0])),
                 (np.array([9, 9, 9.0]), np.array([0, 0, 0.0]), np.array([1, 1, 0.0])),
                 (np.array([1, 2, 2.0]), np.array([1, 0, 0.0]), np.array([1, 0, 0.0]))):
    got = values("segment:" + ":".join(f"{v:.9g}" for v in np.concatenate([pt, a, b])))[0]
    close(got, seg(pt, a, b), f"segment {pt} {a} {b}")

# Bad input: a clear message, exit 1.
for args in (["focal:abc"], ["--size", "0x10", "hash"], ["--fov", "nan", "hash"], ["segment:1:2"], ["frobnicate"],
             ["--world", "1,2,3", "hash"], []):
    done = run(*args, ok=False)
    if done.returncode != 1 or not done.stderr.startswith("kvtool: ") or done.stdout:
        problems.append(f"bad input {args}: exit {done.returncode}, stderr {done.stderr!r}")

if problems:
    raise SystemExit("\n".join(problems))
print("ok")
