#!/usr/bin/python3
"""tests/scripts/xvfb_run.py, the on-display checks' X server: four runs started at once each get
a server of their own (their own display number and screen size), the check's exit status is the
result, a check that prints a failure verdict and exits 0 fails, and a check killed by a signal
fails.

usage: check_xvfb_run.py"""
import os
import subprocess
import sys

WRAPPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xvfb_run.py")
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def start(screen, script):
    return subprocess.Popen([sys.executable, WRAPPER, "-a", "-s", "-screen 0 %s" % screen, "sh", "-c", script],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def main():
    runs = [start("%dx400x24" % (500 + i), 'echo "display=$DISPLAY"; xwininfo -root | grep Width') for i in range(4)]
    seen = []
    for i, p in enumerate(runs):
        out = p.communicate(timeout=120)[0]
        check(p.returncode == 0 and "Width: %d" % (500 + i) in out, f"run {i} reached another server: {out!r}")
        seen += [l for l in out.splitlines() if l.startswith("display=")]
    check(len(set(seen)) == 4, f"runs started together shared a display: {seen}")
    for script, code in (("echo 'windows on the display: FAILED'; exit 0", 1), ("echo 'FAIL: x'", 1),
                         ("echo '[  FAILED  ] A.B (1 ms)'", 1), ("exit 3", 3), ("kill -9 $$", 137),
                         ("echo 'windows on the display: ok'", 0)):
        p = start("320x240x24", script)
        out = p.communicate(timeout=120)[0]
        check(p.returncode == code, f"{script!r}: exit {p.returncode}, not {code}: {out!r}")
    print("xvfb_run.py:", "FAILED" if FAILURES else "ok")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
