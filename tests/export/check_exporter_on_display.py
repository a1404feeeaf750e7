#!/usr/bin/python3
"""The Export Settings window in the program's window (run under Xvfb): Shift+Ctrl+E through the
real frame opens it with the USD settings, its "..." opens the save dialog (zenity, when there is
one) on the file Export would write, in the output folder, a click on the OBJ button lays it out again for OBJ
(its frame follows the content), a click on "Export" writes the default OBJ file and its MTL
into the output folder and hides the window, and Shift+Ctrl+E shows it again with the alert list
that holds the export's outcome.

Usage: check_exporter_on_display.py KELVANE"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, report  # noqa: E402

PRODUCT = "Pellivar Kelvane 4"


def settings_frames():
    """The program's top-level windows named "Export Settings" (the floating frame that shows the
    window takes its caption as its name) and whether each is mapped."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    out = []
    for line in tree.splitlines():
        if '"Export Settings":' in line and "kelvane" in line:
            window = int(line.split()[0], 16)
            state = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
            out.append((window, "IsViewable" in state))
    return out


def dialog_process(parent):
    """The pid of the zenity dialog the program started, waited for; None when none comes."""
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        r = subprocess.run(["pgrep", "-P", str(parent), "zenity"], capture_output=True, text=True)
        if r.stdout.split():
            time.sleep(0.5)
            return int(r.stdout.split()[0])
        time.sleep(0.2)
    return None


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        user, out = os.path.join(folder, "xdg", PRODUCT), os.path.join(folder, "out")
        os.makedirs(user)
        os.makedirs(out)
        with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\noutputDirectory %s/\r\n" % out)
        program = Program([kelvane], env=dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg")))
        try:
            if not program.wait_for("^first-frame ", timeout=180):
                problems.append(f"no first frame: {program.lines[-5:]}")
                return report(problems, "exporter on display")
            main_window = int(subprocess.run(["xdotool", "search", "--name", PRODUCT], capture_output=True, text=True,
                                             timeout=60).stdout.split()[0])
            subprocess.run(["xdotool", "windowfocus", "--sync", str(main_window)], capture_output=True, timeout=30)
            subprocess.run(["xdotool", "key", "shift+ctrl+e"], capture_output=True, timeout=30)
            frames = []
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and not frames:
                frames = [w for w, shown in settings_frames() if shown]
                time.sleep(0.2)
            if not frames:
                problems.append("Shift+Ctrl+E opened no window")
                return report(problems, "exporter on display")
            window = frames[0]
            x0, y0, w, usd_height = geometry(window)
            if shutil.which("zenity"):
                # "..." opens the save dialog on the file Export would write, in its folder.
                subprocess.run(["xdotool", "mousemove", str(x0 + 458), str(y0 + 121), "click", "1"],
                               capture_output=True)
                dialog = dialog_process(program.process.pid)
                if dialog is None:
                    problems.append("the browse button opened no dialog")
                else:
                    with open(f"/proc/{dialog}/cmdline", "rb") as f:
                        args = f.read().split(b"\0")
                    want = ("--filename=%s/qxexport.usdc" % out).encode()
                    if want not in args:
                        problems.append(f"the dialog does not open on {want}: {args}")
                    os.kill(dialog, signal.SIGTERM)  # the dialog cancelled
                    time.sleep(1.0)
            # The format row sits below the caption and the tab: OBJ is the sixth button.
            subprocess.run(["xdotool", "mousemove", str(x0 + 314), str(y0 + 66), "click", "1"], capture_output=True)
            time.sleep(1.5)
            x0, y0, w, h = geometry(window)
            if not h < usd_height:
                problems.append(f"the OBJ layout kept the USD height: {usd_height} then {h}")
            subprocess.run(["xdotool", "mousemove", str(x0 + w - 43), str(y0 + h - 22), "click", "1"], capture_output=True)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and sorted(os.listdir(out)) != ["qxexport.mtl", "qxexport.obj"]:
                time.sleep(0.2)
            if sorted(os.listdir(out)) != ["qxexport.mtl", "qxexport.obj"]:
                problems.append(f"Export wrote {os.listdir(out)}")
            elif not open(os.path.join(out, "qxexport.obj")).read().startswith("#\n# Wavefront OBJ file\n"):
                problems.append("the written file is no OBJ text")
            time.sleep(0.5)
            if any(shown for win, shown in settings_frames() if win == window):
                problems.append("the window stayed shown after Export")
            else:
                # Shown again, the OBJ window lists the export's outcome below its drawers.
                subprocess.run(["xdotool", "windowfocus", "--sync", str(main_window)], capture_output=True, timeout=30)
                subprocess.run(["xdotool", "key", "shift+ctrl+e"], capture_output=True, timeout=30)
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and not any(s for win, s in settings_frames() if win == window):
                    time.sleep(0.2)
                time.sleep(1.5)
                reopened = geometry(window)[3]
                if not reopened > h + 60:
                    problems.append(f"shown again after Export, the window has no alert list: height {h} then {reopened}")
        finally:
            # The export settings changed the scene: closing would ask about saving it.
            program.process.kill()
            program.finish(timeout=30)
    return report(problems, "exporter on display")


if __name__ == "__main__":
    sys.exit(main())
