"""The program itself under Xvfb (the caller runs xvfb-run): a scene holding a texture project
opened with -commands lists the Map Settings window among the editor's windows as
"window paintmapoptions MapSettingsWindow", and the program leaves with exit code 0.

Usage: check_map_settings_window.py KVTOOL KELVANE"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import program_env  # noqa: E402

kvtool, kelvane = sys.argv[1], sys.argv[2]
problems = []
with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write("add PNTO P\nsave p.qxscene\n")
    made = subprocess.run([kvtool, "scene", "run", "make.txt"], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        problems.append("scene run: %s" % made.stderr[-300:])
    with open(os.path.join(folder, "commands.txt"), "w") as f:
        f.write("windows\nquit\n")
    run = subprocess.run([kelvane, "p.qxscene", "-commands", "commands.txt"], cwd=folder, env=env,
                         capture_output=True, text=True, timeout=240)
    if run.returncode != 0:
        problems.append("kelvane exit %d: %s" % (run.returncode, run.stderr[-300:]))
    if "window paintmapoptions MapSettingsWindow" not in run.stdout.splitlines():
        problems.append("no Map Settings window: %s" % [l for l in run.stdout.splitlines() if l.startswith("window ")])
for problem in problems:
    print("FAIL:", problem)
print("%d failures" % len(problems))
sys.exit(1 if problems else 0)
