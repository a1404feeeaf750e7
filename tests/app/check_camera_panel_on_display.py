#!/usr/bin/python3
"""The camera's panel on a real window: `kvtool gui run --sdl` under Xvfb (run by the caller), with
real keys and buttons through the frame by xdotool:
- a value typed into the Exposure box, then a right click on the Exposure slider: its menu holds
  the setting's and the window's resets; "Reset Exposure" sets 1 and its step is named after the
  Color window ("Modify Color Settings"), as the window's own edits are;
- a right press on the f-stop dial puts the 2.8 stop back, as a step named after the Focus window;
- -5 typed into Orbit Distance gives 0 (a centre behind the camera turned every orbit around).

Each action is taken while the script holds; a line on its standard input ends each hold.

Usage: check_camera_panel_on_display.py KVTOOL (run in the checkout's root)."""
import os
import sys
import tempfile

from xwindows import report, run, run_script, xdotool

PROBLEMS = []
P = "properties/"


def script(scene):
    lines = ["main 1500 900 at 0 0 title", "window properties pref 400 900 min 400 900", "scene " + scene,
             "add objpanel properties \"Main Camera\"", "open \"%sLimits\" 0" % P, "open \"%sLens\" 0" % P,
             "show properties", "pass 3", "commit",
             # The Exposure box typed into, then the slider's menu and its first row.
             "print screen \"%sColor/Exposure.box\"" % P, "hold", "pass 2", "hold", "pass 4", "commit",
             "print post brightness", "print screen \"%sColor/Exposure\"" % P, "hold", "pass 4", "print menu",
             "print screen \"menu:Reset Exposure\"", "hold", "pass 4", "print post brightness", "print pending",
             "commit",
             # Orbit Distance typed into.
             "print screen \"%sControl/Orbit Distance.box\"" % P, "hold", "pass 2", "hold", "pass 4",
             "print camfield orbitDistance", "commit",
             # The f-stop dial, in the Focus drawer opened with the post effect's drawers shut.
             "open \"%sControl\" 0" % P, "open \"%sPost Effect\" 0" % P, "open \"%sLens\" 1" % P,
             "open \"%sFocus\" 1" % P, "scenecmd set \"Main Camera\" fStop 8", "scenecmd set \"Main Camera\" dofMode 1",
             "pass 3", "commit", "print screen \"%sFocus/dial\"" % P, "hold", "pass 4", "print camfield fStop",
             "print pending"]
    return "\n".join(lines) + "\n"


def at(r, what):
    point = r.value("screen", timeout=180)
    if not point:
        PROBLEMS.append(f"no position of {what}: {r.program.lines[-5:]}")
    return point


def steps(r):
    point = at(r, "the Exposure box")
    if not point:
        return
    r.type_into(point, "3")
    if r.value("post.brightness") != "1 1 1 3":
        PROBLEMS.append("3 typed into the Exposure box: %s" % r.program.lines[-3:])
    point = at(r, "the Exposure slider")
    if not point:
        return
    xdotool("mousemove", "--sync", *point)
    xdotool("click", 3)
    r.release()
    menu = r.value("menu")
    if menu != ["Reset Exposure", "Reset Color Values"]:
        PROBLEMS.append(f"the slider's menu: {menu}")
    point = r.value("screen")
    if point:
        xdotool("mousemove", "--sync", *point)
        xdotool("click", 1)
    r.release()
    bright, pending = r.value("post.brightness"), r.value("pending")
    if bright != "1 1 1 1" or pending != "Modify Color Settings":
        PROBLEMS.append(f"Reset Exposure: brightness {bright}, step {pending}")

    point = at(r, "the Orbit Distance box")
    if not point:
        return
    r.type_into(point, "-5")
    distance = r.value("camera.orbitDistance")
    if distance is None or float(distance) != 0.0:
        PROBLEMS.append(f"-5 typed into Orbit Distance: {distance}")

    point = at(r, "the f-stop dial")
    if not point:
        return
    xdotool("mousemove", "--sync", *point)
    xdotool("click", 3)
    r.release()
    stop, pending = r.value("camera.fStop"), r.value("pending")
    if stop is None or abs(float(stop) - 2.8284271) > 1e-5 or pending != "Modify Focus Settings":
        PROBLEMS.append(f"a right press on the f-stop dial: {stop}, step {pending}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        run_script(os.path.abspath(sys.argv[1]), folder, "panel", "new\n", script, steps, PROBLEMS)
    return report(PROBLEMS, "camera panel on the display")


if __name__ == "__main__":
    sys.exit(main())
