"""The program itself under Xvfb (the caller runs xvfb-run): a scene with a paint layer opened with
-commands, the gradient tool made current; one press of X sent to the real window while the
commands wait records "Invert Gradient" as the last history step (a press acted on twice would
leave the layer as it was and record nothing), and the program leaves with exit code 0.

Usage: check_gradient_invert_on_display.py KVTOOL KELVANE"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, report, program_env, visible_window, xdotool  # noqa: E402

kvtool, kelvane = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
problems = []
with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    # The layer is selected through the Layers window, so that the saved project keeps it selected.
    with open(os.path.join(folder, "make.kvs"), "w") as f:
        f.write("main 1280 800\nscene new\nscenecmd add PNTO P\nscenecmd project P current\n"
                "scenecmd layers P layer L\nscenecmd layers P effect L PINT\nshow newlayersview\npass\n"
                "click layers.row:L\npass\nscene save %s\n" % os.path.join(folder, "p.qxscene"))
    made = subprocess.run([kvtool, "gui", "run", "make.kvs"], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        problems.append("gui run: %s" % made.stderr[-300:])
    with open(os.path.join(folder, "commands.txt"), "w") as f:
        f.write("select P\ntool GRDT\npass 2\nprint\nwait 2\nhistory\nquit\n")
    program = Program([kelvane, "p.qxscene", "-commands", "commands.txt"], env=env, cwd=folder)
    if not program.wait_for(r"^scene path=", timeout=180):
        problems.append("the commands never reached the wait: %s" % program.lines[-5:])
    else:
        window = visible_window(r"^p\.qxscene \| ", timeout=20)
        if window is None:
            problems.append("no window")
        else:
            xdotool("key", "--window", window, "x")
            time.sleep(0.2)
    program.wait_for(r"^step ", timeout=60)
    code = program.finish(timeout=60)
    if code != 0:
        problems.append("kelvane exit %s: %s" % (code, program.lines[-5:]))
    steps = [line for line in program.lines if line.startswith("step ")]
    if [s for s in steps if s.endswith(" Invert Gradient")] != steps[-1:] or not steps:
        problems.append("one press of X is the last step, \"Invert Gradient\": %s" % steps)
print("\n".join(program.lines[-40:]))
sys.exit(report(problems, "gradient invert on display"))
