"""The program itself under Xvfb (the caller runs xvfb-run): a scene holding a texture project
opened with -commands lists the effect editors among the editor's windows as "window
gradienteditor GradientEditor", "window filleditor FillEditor" and "window savepreset
SavePresetWindow", and the program leaves with exit code 0.

Usage: check_effect_editor_windows.py KVTOOL KELVANE"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import make_scene, program_env  # noqa: E402

kvtool, kelvane = sys.argv[1], sys.argv[2]
problems = []
with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    make_scene(kvtool, folder, env, "add PNTO P\nlayers P layer A\nlayers P effect A PINT\nsave p.qxscene\n", problems)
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
