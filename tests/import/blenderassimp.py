"""Blender 3.4 (background) and assimp for the import checks: the skip when either is missing,
a Blender script run into a folder, assimp's face count and the comparison of position sets."""
import json
import os
import re
import shutil
import subprocess
import sys

import numpy as np

BLENDER = shutil.which("blender")
ASSIMP = shutil.which("assimp")


def require_blender_and_assimp():
    """Exits 77 (skipped) when blender or assimp is not installed."""
    if not BLENDER or not ASSIMP:
        print("blender or assimp is not installed: skipped")
        sys.exit(77)


def run_blender(script_text, folder):
    """Runs the script in Blender with the folder after "--"; returns the blender.json it writes
    there. Exits with Blender's output when the script fails."""
    script = os.path.join(folder, "make.py")
    with open(script, "w") as f:
        f.write(script_text)
    r = subprocess.run([BLENDER, "-b", "--factory-startup", "--python-exit-code", "1", "--python", script, "--", folder],
                       capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stdout[-3000:], r.stderr[-3000:])
        sys.exit("blender failed")
    with open(os.path.join(folder, "blender.json")) as f:
        return json.load(f)


def assimp_faces(path):
    """The face count `assimp info` prints for the file, None when it prints none."""
    r = subprocess.run([ASSIMP, "info", path], capture_output=True, text=True)
    m = re.search(r"^Faces:\s+(\d+)", r.stdout, re.M)
    return int(m.group(1)) if m else None


def positions_match(ours, theirs, tolerance):
    """Every position of ours lies within tolerance of one of theirs and every one of theirs is
    used; never when either set is empty."""
    if len(ours) == 0 or len(theirs) == 0:
        return False
    d = np.linalg.norm(ours[:, None, :] - theirs[None, :, :], axis=2)
    return d.min(axis=1).max() <= tolerance and d.min(axis=0).max() <= tolerance
