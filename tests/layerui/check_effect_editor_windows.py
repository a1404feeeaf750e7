"""The program itself under Xvfb (the caller runs xvfb-run): a scene holding a texture project
opened with -commands lists the effect editors among the editor's windows as "window
gradienteditor GradientEditor", "window filleditor FillEditor" and "window savepreset
SavePresetWindow", and the program leaves with exit code 0.

Usage: check_effect_editor_windows.py KVTOOL KELVANE"""
import os
import subprocess
import sys
import tempfile

kvtool, kelvane = sys.argv[1], sys.argv[2]
problems = []
with tempfile.TemporaryDirectory() as folder:
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "user"), XDG_CACHE_HOME=os.path.join(folder, "cache"),
               HOME=folder)
    # The start-up news check would ask the real update host: off for this run.
    os.makedirs(os.path.join(folder, "user", "Pellivar Kelvane 4"))
    with open(os.path.join(folder, "user", "Pellivar Kelvane 4", "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 0\r\n")
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write("add PNTO P\nlayers P layer A\nlayers P effect A PINT\nsave p.qxscene\n")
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
    listed = run.stdout.splitlines()
    for line in ("window gradienteditor GradientEditor", "window filleditor FillEditor",
                 "window savepreset SavePresetWindow"):
        if line not in listed:
            problems.append("'%s' not listed: %s" % (line, [l for l in listed if l.startswith("window ")]))
for problem in problems:
    print("FAIL:", problem)
print("%d failures" % len(problems))
sys.exit(1 if problems else 0)
