#!/usr/bin/python3
""""Import From Model" in an imported model's "Animation Set Editor" drawer, in the program's
window under Xvfb (run by the caller), every step sent through the real frame by xdotool. The
model is an FBX rig with the clips Rig|Bend and Rig|Twist; the open dialog (a stand-in zenity)
answers with the same rig. After the click the model's set holds four clips and shows the last
one, as the scene saved then says; before it, two; Ctrl+Z gives back the two clips and the first, Ctrl+Shift+Z the four again.

Usage: check_import_clips_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import os
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from xwindows import Program, program_env, report, scene_window, wait_saved, xdotool  # noqa: E402
from storedblocks import find_block  # noqa: E402

PROBLEMS = []
WHAT = "importing clips from a model on the display"
MODEL = "Scene/blender_rig_anim"
RIG = os.path.abspath("tests/data/import/fbx/blender_rig_anim.fbx")
# Points of the main window (1280 x 720 at the centre of the 1600 x 900 screen, the Classic
# workspace) in screen pixels, as check_model_animation_on_display.py finds them.
PANEL = (308, 560)
EDITOR_DRAWER = (240, 614)  # "Animation Set Editor", with the panel scrolled to its end
IMPORT = (350, 606)  # "Import From Model", beside "Add New Set", with that drawer open
REST = (560, 260)


def clips(path):
    """(clip count, current animation) of the model's stored animation set; None without one."""
    with open(path, "rb") as f:
        found = find_block(f.read(), "AnimSet")
    if found is None:
        return None
    return struct.unpack("<I", found.named["bkdanims"])[0], struct.unpack("<i", found.named["anmndx"])[0]


def wheel(window):
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", PANEL[0], PANEL[1])
    for _ in range(12):
        xdotool("click", 5)
        time.sleep(0.05)
    xdotool("mousemove", REST[0], REST[1])
    time.sleep(0.5)


def click(window, at):
    xdotool("windowfocus", "--sync", window)
    xdotool("mousemove", at[0], at[1], "click", 1)
    time.sleep(0.5)


def screenshot(name):
    folder = os.environ.get("KV_SHOT_DIR")
    if folder:
        subprocess.run("xwd -root -silent | convert xwd:- png:%s" % os.path.join(folder, name), shell=True, timeout=60)


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, data="xdg", cache=None)
        answers = os.path.join(folder, "answers")
        os.makedirs(answers)
        with open(os.path.join(answers, "zenity"), "w") as f:
            f.write("#!/bin/sh\ncase \"$1\" in --file-selection) echo '%s'; exit 0;; esac\nexit 1\n" % RIG)
        os.chmod(os.path.join(answers, "zenity"), 0o755)
        env["PATH"] = answers + os.pathsep + env.get("PATH", "")
        scene = os.path.join(folder, "t.qxscene")
        with open(os.path.join(folder, "make.txt"), "w") as f:
            f.write("new\nimport %s\nset %s translation 0 -200 -1000\nsave %s\n" % (RIG, MODEL, scene))
        made = subprocess.run([kvtool, "scene", "run", os.path.join(folder, "make.txt")], capture_output=True,
                              text=True, timeout=300, cwd=folder, env=env)
        if made.returncode != 0 or not os.path.exists(scene):
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, WHAT)
        before, after, undone, redone = (os.path.join(folder, "s%d.qxscene" % i) for i in range(4))
        go, back, again, end = (os.path.join(folder, n) for n in ("go", "back", "again", "end"))
        with open(os.path.join(folder, "commands.txt"), "w") as f:
            f.write('pass 10\nselect "%s"\npass 10\nsave %s\nwaitfile %s 240\npass 10\nsave %s\nwaitfile %s 240\n'
                    'pass 10\nsave %s\nwaitfile %s 240\npass 10\nsave %s\nwaitfile %s 240\nquit\n'
                    % (MODEL, before, go, after, back, undone, again, redone, end))
        program = Program([kelvane, scene, "-commands", os.path.join(folder, "commands.txt")], env=env)
        try:
            window = scene_window(kelvane, "t.qxscene", timeout=240)
            if window is None or not wait_saved(program, 1, 240):
                PROBLEMS.append("no program window or first save: %s" % program.lines[-8:])
                return report(PROBLEMS, WHAT)
            time.sleep(1.0)
            wheel(window)
            click(window, EDITOR_DRAWER)
            wheel(window)
            screenshot("drawer.png")
            click(window, IMPORT)
            time.sleep(1.0)
            screenshot("imported.png")
            open(go, "w").close()
            if not wait_saved(program, 2, 120):
                PROBLEMS.append("no save after the click: %s" % program.lines[-5:])
                return report(PROBLEMS, WHAT)
            xdotool("windowfocus", "--sync", window)
            xdotool("key", "--window", window, "ctrl+z")
            time.sleep(0.5)
            open(back, "w").close()
            if not wait_saved(program, 3, 120):
                PROBLEMS.append("no save after the undo: %s" % program.lines[-5:])
                return report(PROBLEMS, WHAT)
            xdotool("key", "--window", window, "ctrl+shift+z")
            time.sleep(0.5)
            open(again, "w").close()
            if not wait_saved(program, 4, 120):
                PROBLEMS.append("no save after the redo: %s" % program.lines[-5:])
        finally:
            open(go, "a").close()
            open(back, "a").close()
            open(again, "a").close()
            open(end, "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        got = [clips(path) if os.path.exists(path) else None for path in (before, after, undone, redone)]
        if got != [(2, 0), (4, 3), (2, 0), (4, 3)]:
            PROBLEMS.append("clips and current animation before the import, after it, its undo and redo %r, "
                            "not [(2, 0), (4, 3), (2, 0), (4, 3)]" % got)
        if not any("Mapped" in line and "out of" in line for line in program.lines):
            PROBLEMS.append("the program did not map the file's nodes: %s" % program.lines[-5:])
    return report(PROBLEMS, WHAT)


if __name__ == "__main__":
    sys.exit(attempt(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
