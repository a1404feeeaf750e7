"""kvtool gui run: input dispatch on a headless main frame. A click fires a button and moves the
focus to it; a press dragged off the button and released does not click, one dragged off and
back does; the wheel goes to the control under the pointer that handles it; Tab and Shift+Tab
cycle the Tab-accepting controls with wrap; two keys going down in one pass give one key bubble;
a Ctrl+S shortcut fires from anywhere but not while a shortcut-capturing control has the focus;
a press ends a wheel gesture.

Usage: check_dispatch.py KVTOOL (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


SCRIPT = """
main 700 400
add button go Go
add box a 50 30 tab log
add box b 50 30 log
add box c 50 30 tab log
add wheel w 60 40
add keys k 50 30 capture
add button save Save shortcut Ctrl+S
row
add box far 40 40
# a click fires the button and takes the focus
click go
print log
print focus
# press, off, release: no click
move go
press
move far
release
print log
# off and back: a click
move go
press
move far
move go
release
print log
print capture
# the wheel: the control under the pointer that handles it; a plain box handles none
move w
wheel 24
move far
wheel 12
print log
# Tab and Shift+Tab over a, c (b does not take Tab focus), with wrap
click a
print log
key Tab
print focus
key Tab
print focus
combo Shift+Tab
print focus
combo Shift+Tab
print focus
print log
# two keys in one pass: one bubble
combo A+B
print log
# Ctrl+S from a focused box fires the button; from the capturing control it does not
combo Ctrl+S
print log
click k
print log
combo Ctrl+S
print log
# a press ends a wheel gesture; the gesture alone lasts past a few passes
move w
print input
wheel 12
pass 5
print input
press
print input
release
print input
"""

with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "dispatch.kvs")
    with open(path, "w") as f:
        f.write(SCRIPT)
    result = subprocess.run([KVTOOL, "gui", "run", path], capture_output=True)
    out = result.stdout.decode("utf-8").splitlines()
    check(result.returncode == 0 and out and out[-1] == "script ok",
          "run: exit %d, stderr %r" % (result.returncode, result.stderr.decode("utf-8")))
    lines = iter(out)

    def expect(prefix, value):
        line = next(lines, "")
        check(line == prefix + value, "expected %r, got %r" % (prefix + value, line))

    def expect_log(entries, what):
        line = next(lines, "")
        got = line[len("log="):].split(",") if line.startswith("log=") and line != "log=" else []
        check(got == entries, "%s: log %r, expected %r" % (what, got, entries))

    def expect_json(prefix, what):
        line = next(lines, "")
        if not line.startswith(prefix):
            check(False, "%s: %r" % (what, line))
            return None
        return json.loads(line[len(prefix):])

    # Every key that goes down unhandled is broadcast once to the main window's controls.
    shortcuts = ["a.shortcut", "b.shortcut", "c.shortcut", "k.shortcut"]
    expect_log(["go.click"], "click")
    expect("focus=", "go")
    expect_log([], "press, off, release")
    expect_log(["go.click"], "press, off and back, release")
    expect("capture=", "none")
    expect_log(["w.wheel:24"], "wheel over the handler, then over a plain box")
    expect_log(["a.hover:1", "a.move", "a.focus:1", "a.down:0", "a.up:0"], "click on a")
    for name in ["c", "a", "c", "a"]:
        expect("focus=", name)
    tab = []
    for old, new in [("a", "c"), ("c", "a"), ("a", "c"), ("c", "a")]:
        tab += [old + ".key", old + ".focus:0", new + ".focus:1"] + shortcuts
    expect_log(tab, "Tab cycling")
    expect_log(["a.key"] + shortcuts, "two keys in one pass")
    expect_log(["a.key"] + shortcuts + ["save.click"], "Ctrl+S from a box")
    expect_log(["a.hover:0", "a.focus:0"], "click on the capturing control")
    expect_log(["k.key", "k.shortcut"], "Ctrl+S while the capturing control has the focus")
    expect_json("input=", "reset")
    quiet = expect_json("input=", "wheel alone")
    check(quiet == {"wheelEnded": 0, "releasedSeen": 0}, "wheel alone: %r" % quiet)
    pressed = expect_json("input=", "press after the wheel")
    check(pressed == {"wheelEnded": 1, "releasedSeen": 0}, "press after the wheel: %r" % pressed)
    released = expect_json("input=", "release")
    check(released == {"wheelEnded": 0, "releasedSeen": 1}, "release: %r" % released)

# A field removed from its panel while it held the keys gives them up: typed text goes nowhere
# and Ctrl+S fires again at once, not only after the next click.
REMOVED = """
main 400 300
add textbox t1 string
add button save Save shortcut Ctrl+S
click t1
print focus
remove t1
pass
type x
combo Ctrl+S
pass
print log
print focus
"""
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "removed.kvs")
    with open(path, "w") as f:
        f.write(REMOVED)
    result = subprocess.run([KVTOOL, "gui", "run", path], capture_output=True, text=True)
    out = result.stdout.splitlines()
    check(result.returncode == 0 and out[:3] == ["focus=t1", "log=save.click", "focus=none"],
          "a removed field keeps no keys: %r %r" % (out, result.stderr[-300:]))

for failure in failures:
    print("FAIL:", failure)
print("dispatch: %d failures" % len(failures))
sys.exit(1 if failures else 0)
