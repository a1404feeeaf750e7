#!/usr/bin/python3
"""The sky-light editor and the menu rows through kvtool gui run on the headless desktop: a
click on the sky picture adds "Sky Light 1" where it was clicked, an unknown sky object is an
error, and print menurows lists an open menu's rows.

Usage: check_scene_panels.py KVTOOL"""
import json
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

FAILURES = []


def expect(what, got, wanted):
    if got != wanted:
        FAILURES.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def run(kvtool, folder, name, body):
    path = os.path.join(folder, name + ".kvs")
    with open(path, "w") as f:
        f.write(body)
    env = dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "xdg"), XDG_CACHE_HOME=run_cache_folder())
    r = subprocess.run([kvtool, "gui", "run", path], capture_output=True, timeout=120, env=env, cwd=folder)
    if r.returncode != 0:
        FAILURES.append(f"{name}: exit {r.returncode}: {r.stderr.decode()[-400:]}")
        return []
    return [line for line in r.stdout.decode().splitlines() if "=" in line]


def values(lines, key):
    return [json.loads(line.split("=", 1)[1]) for line in lines if line.startswith(key + "=")]


def main():
    kvtool = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        # A click lands on the editor's centre: (u, v) = (0.5, 0.5).
        lines = run(kvtool, folder, "skylights",
                    "main 400 400\nadd skylights sl Sky 300\npass\nprint skylights sl\n"
                    "click sl\npass\nprint skylights sl\n")
        got = values(lines, "skylights")
        expect("no lights at first", got[:1], [[]])
        if len(got) > 1:
            expect("one light named from the free number", [l["name"] for l in got[1]], ["Sky Light 1"])
            if got[1]:
                expect("the light points at the click (u, v)", [round(got[1][0]["u"], 3), round(got[1][0]["v"], 3)],
                       [0.5, 0.5])
        # An unknown object stops the run with a message.
        bad = os.path.join(folder, "bad.kvs")
        with open(bad, "w") as f:
            f.write("main 400 400\nadd skylights bad Nothing\n")
        r = subprocess.run([kvtool, "gui", "run", bad], capture_output=True, timeout=120, cwd=folder,
                           env=dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "xdg"),
                                    XDG_CACHE_HOME=run_cache_folder()))
        expect("an unknown sky is an error", (r.returncode, b"no sky object 'Nothing'" in r.stderr), (1, True))
        # print menurows: the rows of the menu opened last.
        lines = run(kvtool, folder, "menurows",
                    "main 500 300\nadd searchbar s 400\npass\nmove s 100 10\nclick right\npass\nprint menurows\n")
        expect("menu rows", values(lines, "menurows"), [["Cut", "Copy", "Paste"]])
    if FAILURES:
        print("\n".join(FAILURES))
        return 1
    print("scene panels ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
