#!/usr/bin/python3
"""The crash prompt on the X display (run under Xvfb): with the lock of a crashed run naming an
autosave, the program shows the "Crash Detected..." box before its window; Return (Yes) loads
the autosave, and the program's clean exit removes the lock. Declined (the box closed), the
autosave is not offered to a program started meanwhile, and the clean exit removes the lock too.

Usage: check_crash_prompt.py KELVANE KVTOOL"""
import os
import struct
import subprocess
import sys
import tempfile
import time

from xwindows import Program, close_window

PRODUCT = "Pellivar Kelvane 4"


def box_window():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '"Crash Detected..."' in line:
            return line.split()[0]
    return None


def prompted(args, user, autosave, env, problems):
    """The program started with the lock of a crashed run naming the autosave; its .box is the
    "Crash Detected..." box. None (a problem noted) when no box comes."""
    path = autosave.encode()
    with open(os.path.join(user, "kelvane.lock"), "wb") as f:
        f.write(struct.pack("<8sII", b"Lock", 3, 16 + len(path)) + struct.pack("<8sII", b"appVers", 0, 4) +
                struct.pack("<8sII", b"time", 4, 8) + struct.pack("<8sII", b"lastAS", 12, 4 + len(path)) +
                struct.pack("<IqI", 4064, 0, len(path)) + path)
    program = Program(args, env=env)
    box = None
    deadline = time.monotonic() + 120
    while box is None and time.monotonic() < deadline:
        time.sleep(0.3)
        box = box_window()
    if box is None:
        problems.append(f"{args[1:]}: no Crash Detected... box")
        program.process.kill()
        program.finish()
        return None
    time.sleep(0.5)
    program.box = box
    return program


def main():
    kelvane, kvtool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        user = os.path.join(folder, "xdg", PRODUCT)
        os.makedirs(user)
        # The start-up news check would ask the real update host: off for this run.
        with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\n")
        autosave = os.path.join(folder, "a_001.qxscene")
        subprocess.run([kvtool, "scene", "new", autosave], check=True, capture_output=True, timeout=300)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"))
        lock = os.path.join(user, "kelvane.lock")
        program = prompted([kelvane, "-frames", "60"], user, autosave, env, problems)
        if program:
            subprocess.run(["xdotool", "windowfocus", "--sync", program.box])
            subprocess.run(["xdotool", "key", "Return"])
            code = program.finish(timeout=120)
            program.drain()
            if code != 0:
                problems.append(f"exit code {code}")
            if "Loading most recent autosave." not in program.lines or f"loading scene file {autosave}..." not in program.lines:
                problems.append(f"the autosave was not loaded: {program.lines[-8:]}")
            if os.path.exists(lock):
                problems.append("the clean exit left the lock")
        release = os.path.join(folder, "release")
        commands = os.path.join(folder, "declined.txt")
        with open(commands, "w") as f:
            f.write(f"print\nwaitfile {release} 200\nquit\n")
        program = prompted([kelvane, "-commands", commands], user, autosave, env, problems)
        if program:
            close_window(int(program.box, 16))
            if not program.wait_for("^scene path=", timeout=120):
                problems.append(f"declined: the program did not go on: {program.lines[-8:]}")
            meanwhile = subprocess.run([kelvane, "-headless", "-frames", "3"], env=env, capture_output=True, text=True,
                                       timeout=300)
            if "Crash Detected" in meanwhile.stdout or "Loading most recent" in meanwhile.stdout:
                problems.append("an autosave declined in a running program was offered to the next one")
            open(release, "w").close()
            code = program.finish(timeout=120)
            if code != 0 or any(line == "Loading most recent autosave." for line in program.lines):
                problems.append(f"declined: exit code {code}, {program.lines[-8:]}")
            if os.path.exists(lock):
                problems.append("declined: the clean exit left the lock")
    for problem in problems:
        print("PROBLEM:", problem)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
