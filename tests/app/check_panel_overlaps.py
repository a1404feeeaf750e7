#!/usr/bin/python3
"""Panels at the program's default size (a 1280 x 720 main frame, the scene window's properties
and the tool settings as they open): no two controls' rectangles overlap in the render object's
panel (its Ray Tracing drawer among them), the document's Scale & Units, the camera panel (its
speed rows) and the transform tool's settings (its Translate, Rotate and Scale rows). Containers
(panels, drawers, scroll boxes) hold their controls and are left out; so are empty rectangles
(stretch spaces of a row that fits exactly).

Usage: check_panel_overlaps.py KVTOOL"""
import json
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
CONTAINERS = {"AWND", "DRAW", "SBOX", "LCKC", "SEPA", "OUTL"}
SCRIPT = """main 1280 720
scene new
show scene
pass 2
select Render
pass 2
print controls scene
select Scene
pass 2
print controls scene
select "Main Camera"
pass 2
print controls scene
viewports v size 600 400
tool XFRM
show toolsettings
pass 2
print controls toolsettings
"""
PANELS = ["render object", "document", "camera", "tool settings"]


def overlaps(controls):
    shown = [c for c in controls if c["visible"] and c["type"] not in CONTAINERS and
             c["quad"][2] > c["quad"][0] and c["quad"][3] > c["quad"][1]]
    found = []
    for i, a in enumerate(shown):
        for b in shown[i + 1:]:
            qa, qb = a["quad"], b["quad"]
            if min(qa[2], qb[2]) > max(qa[0], qb[0]) and min(qa[3], qb[3]) > max(qa[1], qb[1]):
                found.append("%s %r %s over %s %r %s" % (a["type"], a["text"], qa, b["type"], b["text"], qb))
    return found


with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "panels.kvs")
    with open(path, "w") as f:
        f.write(SCRIPT)
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=folder, XDG_DATA_HOME=folder, XDG_CACHE_HOME=folder)
    r = subprocess.run([KVTOOL, "gui", "run", path], capture_output=True, text=True, timeout=300, env=env)
failures = []
if r.returncode != 0:
    failures.append("gui run: exit %d: %s" % (r.returncode, r.stderr.strip()[-300:]))
prints = [json.loads(line[len("controls="):]) for line in r.stdout.splitlines() if line.startswith("controls=")]
if len(prints) != len(PANELS):
    failures.append("%d control lists, %d expected" % (len(prints), len(PANELS)))
for name, controls in zip(PANELS, prints):
    if len(controls) < 10:
        failures.append("%s: only %d controls" % (name, len(controls)))
    failures += ["%s: %s" % (name, o) for o in overlaps(controls)]
for failure in failures:
    print("FAIL:", failure)
print("panel overlaps:", "FAILED" if failures else "ok")
sys.exit(1 if failures else 0)
