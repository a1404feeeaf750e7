#!/usr/bin/env python3
"""kvtool gui run's tool and guide forms: the standard guide order, the test tool through the
toolbar's sequence, temporary tools and a code the factory does not make."""
import atexit
import shutil
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
SCRIPT = """print guides
tool TEST
print tool
print log
pushtool empty
print tool
pushtool TEST
poptool
print tool
print log
poptool
tool none
print tool
print log
"""
EXPECTED = [
    'guides=["TXPV", "DGMT", "MISC", "WTMK", "SREF", "PATH", "OUTL", "SELE", "BAKE"]',
    'tool={"current": "TEST", "saved": null, "active": true, "activations": 1, "cursor": 0}',
    "log=tool.setActive:1,tool.bindTypeSettings,tool.placeToolSettings,tool.placeToolbarOptions",
    "push=true",
    'tool={"current": null, "saved": "TEST", "active": false, "activations": 0, "cursor": 0}',
    "push=false",
    "pop=true",
    'tool={"current": "TEST", "saved": null, "active": true, "activations": 2, "cursor": 0}',
    "log=tool.setResumed:0,tool.setResumed:1",
    "pop=false",
    'tool={"current": null, "saved": null, "active": false, "activations": 0, "cursor": 0}',
    "log=tool.setActive:0",
    "script ok",
]

folder = tempfile.mkdtemp(prefix="kvguitools")
atexit.register(shutil.rmtree, folder, ignore_errors=True)
path = os.path.join(folder, "tools.kvs")
with open(path, "w") as f:
    f.write(SCRIPT)
done = subprocess.run([KVTOOL, "gui", "run", path], capture_output=True, text=True, timeout=120)
lines = done.stdout.splitlines()
if done.returncode != 0 or lines != EXPECTED:
    raise SystemExit("got:\n%s\n%s\nwant:\n%s" % ("\n".join(lines), done.stderr, "\n".join(EXPECTED)))

with open(path, "w") as f:
    f.write("tool SASL\n")
done = subprocess.run([KVTOOL, "gui", "run", path], capture_output=True, text=True, timeout=120)
if done.returncode != 1 or "tools.kvs:1: tool: no tool of code SASL" not in done.stderr:
    raise SystemExit("SASL: exit %d, %r" % (done.returncode, done.stderr))
print("ok")
