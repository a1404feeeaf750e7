#!/usr/bin/python3
"""An imported model's "Model Animation" drawer in the program's window under Xvfb (run by the
caller), every step sent through the real frame by xdotool. The model (an FBX rig with the clips
Rig|Bend and Rig|Twist, placed in front of the camera, the timeline at frame 14) is selected; its
panel is taller than the scene window's panel box:

- the wheel over the panel scrolls it to its end, where the drawer's list, "Loop" and the speed
  box are reached;
- choosing Rig|Twist, unticking "Loop" and typing the speed 2 are one undo step each, named
  "Modify Model Animation Settings", and choosing the clip poses the model at once (the
  viewport's pixels change); "Loop" is clicked while the speed box's tooltip is shown, just after
  the list's menu closed, when the window system has not yet handed the main window the focus
  back, and its release still ends the edit as its own step;
- three undos give back speed 1, the loop and Rig|Bend with its pose (the viewport's pixels as
  before the choice), the panel still scrolled to the drawer; a redo chooses Rig|Twist again
  with its pose;
- with "Animation Set Editor" open, a click on "Add New Set" while a tooltip is shown is a step
  of that drawer's name and adds "Custom #2";
- the scene saved after the redo holds Rig|Twist, and read again it poses the model as Twist
  does, not as Bend does.

Usage: check_model_animation_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import io
import os
import struct
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "testutil"))
from xwindows import Program, program_env, report, scene_window, wait_saved, xdotool  # noqa: E402
from storedblocks import find_block  # noqa: E402

PROBLEMS = []
WHAT = "model animation drawer on the display"
MODEL = "Scene/blender_rig_anim"
RIG = os.path.abspath("tests/data/import/fbx/blender_rig_anim.fbx")
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
STEP_NAME = "Modify Model Animation Settings"
# Points of the main window (1280 x 720 at the centre of the 1600 x 900 screen, the Classic
# workspace), in screen pixels; the drawer's controls as they lie with the panel scrolled to
# its end.
PANEL = (308, 560)
LIST = (360, 567)
TWIST = (345, 603)  # the list's second row while it is open
LOOP = (348, 593)
SPEED = (315, 591)
EDITOR_DRAWER = (240, 614)  # "Animation Set Editor"
END_BOX = (350, 582)  # the end frame of "Custom #1", with that drawer open
ADD_NEW_SET = (230, 606)
REST = (560, 260)  # the viewport's empty sky, where the pointer waits after a scroll
VIEWPORT = (470, 205, 1140, 775)  # left, top, right, bottom
PANEL_BOX = (165, 460, 450, 625)  # the object panel's scroll box
STEPS = [
    ("wheel", PANEL),
    ("choose", (LIST, TWIST)),
    ("hoverclick", (SPEED, LOOP)),
    ("type", (SPEED, "2")),
    ("key", "ctrl+z"),
    ("key", "ctrl+z"),
    ("key", "ctrl+z"),
    ("key", "ctrl+shift+z"),
    ("click", EDITOR_DRAWER),
    ("wheel", PANEL),
    ("hoverclick", (END_BOX, ADD_NEW_SET)),
]


def saved(folder, i):
    return os.path.join(folder, "s%d.qxscene" % i)


def go(folder, i):
    return os.path.join(folder, "go-%s" % i)


def screenshot():
    shot = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True, timeout=60).stdout
    data = subprocess.run([CONVERT, "xwd:-", "png:-"], input=shot, capture_output=True, check=True, timeout=60).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def changed(a, b, box=VIEWPORT):
    """The number of pixels of the box that differ clearly between two screenshots."""
    red, green, blue = ImageChops.difference(a.crop(box), b.crop(box)).split()
    most = ImageChops.lighter(ImageChops.lighter(red, green), blue)
    return sum(1 for v in most.getdata() if v > 20)


def playback(path):
    """(current animation, speed, loop, custom ranges) of the model's stored animation set."""
    with open(path, "rb") as f:
        data = f.read()
    found = find_block(data, "AnimSet")
    if found is None:
        return None
    fields = found.named
    return (struct.unpack("<i", fields["anmndx"])[0], round(struct.unpack("<f", fields["anmspeed"])[0], 6),
            fields["wraploop"] != b"\0", struct.unpack("<I", fields["cstanims"])[0])


def posed_bounds(kvtool, path, env):
    """The scene's bounds over the posed positions once it is read again."""
    script = path + ".txt"
    with open(script, "w") as f:
        f.write("load %s\nbounds positions\n" % path)
    out = subprocess.run([kvtool, "scene", "run", script], capture_output=True, text=True, timeout=120, env=env)
    return [line for line in out.stdout.splitlines() if line.startswith("min ")]


def steps_named(program):
    """The undo step names the program printed before each save, one list per save."""
    groups, current = [], []
    for line in program.lines:
        if line.startswith("step "):
            current.append(line.split(" ", 2)[2] if line.count(" ") >= 2 else "")
        elif line.startswith("saved="):
            groups.append(current)
            current = []
    return groups


def send(window, kind, what):
    xdotool("windowfocus", "--sync", window)
    if kind == "key":
        xdotool("key", "--window", window, what)
    elif kind == "click":
        xdotool("mousemove", what[0], what[1], "click", 1)
    elif kind == "wheel":
        xdotool("mousemove", what[0], what[1])
        for _ in range(12):
            xdotool("click", 5)
            time.sleep(0.05)
        # Left still over the panel, the pointer hovers the control the scroll brought under it,
        # and that control's tooltip would lie over the shots.
        xdotool("mousemove", REST[0], REST[1])
    elif kind == "choose":
        (lx, ly), (ix, iy) = what
        xdotool("mousemove", lx, ly, "click", 1)
        time.sleep(0.6)
        xdotool("mousemove", ix, iy, "click", 1)
    elif kind == "hoverclick":
        # A tooltip is shown before the click.
        (hx, hy), (cx, cy) = what
        xdotool("mousemove", hx, hy)
        time.sleep(1.5)
        xdotool("mousemove", cx, cy, "click", 1)
    elif kind == "type":
        (x, y), text = what
        xdotool("mousemove", x, y, "click", 1)
        time.sleep(0.3)
        xdotool("key", "--window", window, "ctrl+a")
        xdotool("type", "--window", window, text)
        xdotool("key", "--window", window, "Return")
    time.sleep(0.3)


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        env = program_env(folder, data="xdg", cache=None)
        scene = os.path.join(folder, "t.qxscene")
        with open(os.path.join(folder, "make.txt"), "w") as f:
            f.write("new\nimport %s\nset %s translation 0 -200 -1000\ntimeline frame 14\nsave %s\n" % (RIG, MODEL, scene))
        made = subprocess.run([kvtool, "scene", "run", os.path.join(folder, "make.txt")], capture_output=True,
                              text=True, timeout=300, cwd=folder, env=env)
        if made.returncode != 0 or not os.path.exists(scene):
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, WHAT)
        lines = ['pass 10\nselect "%s"\npass 10\nhistory\nsave %s' % (MODEL, saved(folder, 0))]
        for i in range(1, len(STEPS) + 1):
            lines.append("waitfile %s 240\npass 10\nhistory\nsave %s" % (go(folder, i), saved(folder, i)))
        with open(os.path.join(folder, "commands.txt"), "w") as f:
            f.write("\n".join(lines + ["waitfile %s 240" % go(folder, "end"), "quit"]) + "\n")
        program = Program([kelvane, scene, "-commands", os.path.join(folder, "commands.txt")], env=env)
        shots = []
        try:
            window = scene_window(kelvane, "t.qxscene", timeout=240)
            if window is None or not wait_saved(program, 1, 240):
                PROBLEMS.append("no program window or first save: %s" % program.lines[-8:])
                return report(PROBLEMS, WHAT)
            time.sleep(1.0)
            shots.append(screenshot())
            for i, (kind, what) in enumerate(STEPS, start=1):
                send(window, kind, what)
                open(go(folder, i), "w").close()
                if not wait_saved(program, i + 1, 120):
                    PROBLEMS.append("step %d %s %s: no save after it: %s" % (i, kind, what, program.lines[-5:]))
                    return report(PROBLEMS, WHAT)
                time.sleep(0.5)
                shots.append(screenshot())
            if os.environ.get("KV_SHOT_DIR"):
                for i, shot in enumerate(shots):
                    shot.save(os.path.join(os.environ["KV_SHOT_DIR"], "shot%d.png" % i))
        finally:
            for i in list(range(1, len(STEPS) + 1)) + ["end"]:
                open(go(folder, i), "a").close()
            code = program.finish(timeout=120)
        if code != 0:
            PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
        got = [playback(saved(folder, i)) for i in range(len(STEPS) + 1)]
        bend, twist = (0, 1.0, True, 1), (1, 1.0, True, 1)
        want = [bend, bend, twist, (1, 1.0, False, 1), (1, 2.0, False, 1), (1, 1.0, False, 1), twist, bend, twist, twist,
                twist, (1, 1.0, True, 2)]
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                PROBLEMS.append("after step %d: current, speed, loop, ranges %r, not %r" % (i, g, w))
        # Each edit is one step of the drawer's name; the undos and the redo move along them.
        names = steps_named(program)
        made_steps = [len(n) for n in names]
        # "Add New Set" clicked with a tooltip shown is a step too; it cuts off the two undone ones.
        want_steps = [1, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 3]
        if made_steps != want_steps:
            PROBLEMS.append("undo steps after each step %r, not %r" % (made_steps, want_steps))
        elif names[4][1:] != [STEP_NAME] * 3 or names[-1][-1] != "Modify Animation Set Editor Settings":
            PROBLEMS.append("the steps are named %r and %r" % (names[4][1:], names[-1][-1]))
        if len(shots) == len(STEPS) + 1:
            for what, (a, b), low, high in (("choosing Rig|Twist", (1, 2), 500, None),
                                            ("the undo back to Rig|Bend", (1, 7), None, 0),
                                            ("the redo to Rig|Twist", (2, 8), None, 0)):
                count = changed(shots[a], shots[b])
                if (low is not None and count < low) or (high is not None and count > high):
                    PROBLEMS.append("%s changed %d viewport pixels" % (what, count))
            # The undos leave the panel scrolled where it was: the drawer shows the old values
            # where the edits were made.
            count = changed(shots[1], shots[7], PANEL_BOX)
            if count > 200:
                PROBLEMS.append("after the undos the panel changed %d pixels from before the edits" % count)
        # Read again, the saved choice poses the model.
        bounds = [posed_bounds(kvtool, saved(folder, i), env) for i in (0, 8)]
        if not all(bounds) or bounds[0] == bounds[1]:
            PROBLEMS.append("the scene saved with Rig|Twist poses as the one with Rig|Bend: %r" % bounds)
    return report(PROBLEMS, WHAT)


if __name__ == "__main__":
    sys.exit(attempt(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
