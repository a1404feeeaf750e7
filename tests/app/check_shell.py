#!/usr/bin/python3
"""The answers of the `kvtool shell` verbs of start-up and the platform layer, as scripts read
them: the command line split and read (quotes, 31 entries, trace-backend names, scene and script
arguments), key codes of SDL scancode names, the cursor stack and lock, and GPU library reports
through the program's callbacks (an error logged on standard output; out of memory and fatal
errors end the process with code 1, showing nothing when headless).

Usage: check_shell.py KVTOOL"""
import os
import subprocess
import sys

from xwindows import report

FAILURES = []


def shell(kvtool, *args, env=None):
    result = subprocess.run([kvtool, "shell", *args], capture_output=True, text=True, timeout=60, env=env)
    return result.returncode, result.stdout.splitlines(), result.stderr


def expect(what, got, wanted):
    if got != wanted:
        FAILURES.append(f"{what}:\n  got    {got}\n  wanted {wanted}")


def main():
    kvtool = sys.argv[1]
    # split: quotes group, glued quotes part, empty quotes vanish; the 31st entry keeps the rest.
    cases = [
        ('"C:/My Scenes/a b.qxscene" -hide', ["kelvane", "C:/My Scenes/a b.qxscene", "-hide"]),
        ('"one""two" "" x', ["kelvane", "one", "two", "x"]),
    ]
    for text, entries in cases:
        code, out, _ = shell(kvtool, "split", text)
        expect(f"split {text!r}", (code, out), (0, [f"arg {i}={e}" for i, e in enumerate(entries)] + [f"argc={len(entries)}"]))
    long_line = " ".join(f"a{i}" for i in range(1, 36))
    code, out, _ = shell(kvtool, "split", long_line)
    expect("split of 35 words", (code, out[-2:]), (0, ["arg 30=" + " ".join(f"a{i}" for i in range(30, 36)), "argc=31"]))

    # args: switches compared exactly, values taken, a script ending the reading.
    cwd = os.getcwd()
    cases = [
        (["-trace-backend", "dxr"], "hide=0 headless=0 traceBackend=2 scene= script= pypath=", "kelvane|-trace-backend|dxr"),
        (["-trace-backend", "DXR", "-headless", "-pypath"], "hide=0 headless=1 traceBackend=1 scene= script= pypath=",
         "kelvane|-trace-backend|DXR|-headless|-pypath"),
        (["A.QXSCENE", "-HIDE"], "hide=0 headless=0 traceBackend=2 scene=A.QXSCENE script= pypath=", "kelvane|A.QXSCENE|-HIDE"),
        (["-pypath", "p", "tool.py", "a", "b", "-hide"], f"hide=0 headless=0 traceBackend=2 scene= script={cwd}/tool.py pypath=p",
         "kelvane|a|b|-hide"),
    ]
    for args, first, pyargs in cases:
        code, out, _ = shell(kvtool, "args", *args)
        expect(f"args {args}", (code, out), (0, [first, "pyargs=" + pyargs]))

    # keymap: keys by place, keypad digits as digits, the right GUI key unmapped.
    names = ["Keypad 5", "5", "Backslash", "Slash", "F12", "Right GUI", "Left GUI", "Keypad Enter", "A", "Right Shift"]
    codes = [49, 49, 15, 21, 43, 0, 8, 18, 54, 5]
    code, out, _ = shell(kvtool, "keymap", *names)
    expect("keymap", (code, out), (0, [f"{n}={c}" for n, c in zip(names, codes)]))

    # cursor: 30 pushes fit over the arrow; the base is never popped; shapes above 15 refused;
    # locking twice hides once, unlocking shows once.
    ops = ["push:9"] * 31 + ["pop"] * 31 + ["push:16", "push:13", "pop", "lock", "lock", "unlock"]
    code, out, _ = shell(kvtool, "cursor", *ops)
    wanted = [f"push:9 ok=1 kind=9 depth={d} hidden=0" for d in range(1, 31)]
    wanted += ["push:9 ok=0 kind=9 depth=30 hidden=0"]
    wanted += [f"pop ok=1 kind={9 if d else 0} depth={d} hidden=0" for d in range(29, -1, -1)]
    wanted += ["pop ok=0 kind=0 depth=0 hidden=0", "push:16 ok=0 kind=0 depth=0 hidden=0",
               "push:13 ok=1 kind=13 depth=1 hidden=0", "pop ok=1 kind=0 depth=0 hidden=0",
               "lock ok=1 kind=0 depth=0 hidden=1", "lock ok=0 kind=0 depth=0 hidden=1",
               "unlock ok=1 kind=0 depth=0 hidden=0"]
    expect("cursor", (code, out), (0, wanted))

    # gpu-callback: reports on standard output; fatal states exit 1 without a window.
    headless_env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    code, out, _ = shell(kvtool, "gpu-callback", "error", "-headless", env=headless_env)
    expect("gpu-callback error", (code, out),
           (0, ["CPR Error (cpr::TextureDesc::valid line 131):", "texture has zero area, dimensions must be nonzero"]))
    code, out, _ = shell(kvtool, "gpu-callback", "plain", "-headless", env=headless_env)
    expect("gpu-callback plain", (code, out), (0, ["texture has zero area, dimensions must be nonzero"]))
    for kind, text in (("oom", "GPU Memory: Pellivar Kelvane has run out of GPU memory, and must now close."),
                       ("fatal", "GPU Error: Pellivar Kelvane has encountered a fatal GPU error, and must close.")):
        code, out, _ = shell(kvtool, "gpu-callback", kind, "-headless", env=headless_env)
        expect(f"gpu-callback {kind} -headless", (code, out), (1, [text]))

    return report(FAILURES, "shell verbs")


if __name__ == "__main__":
    sys.exit(main())
