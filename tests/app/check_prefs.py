#!/usr/bin/python3
"""The per-user folders, the preferences file and the recent-files list through `kvtool shell`:
the folders under the given XDG_DATA_HOME and never open to others, the 64 default lines, the
reader's cases and damaged files (the old bytes kept as "prefs.txt.bad"), numbers in a comma
locale, writes killed with SIGKILL at random moments (the file is always one whole state), and
the recent-files rules.

Usage: check_prefs.py KVTOOL"""
import os
import random
import signal
import stat
import subprocess
import sys
import tempfile
import time
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

FAILURES = []


def expect(what, got, wanted):
    if got != wanted:
        FAILURES.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def main():
    kvtool = sys.argv[1]
    with tempfile.TemporaryDirectory() as top:
        env = dict(os.environ, HOME=f"{top}/home", XDG_DATA_HOME=f"{top}/xdg data", XDG_CONFIG_HOME=f"{top}/config",
                   XDG_DATA_DIRS=f"{top}/absent")
        env.pop("XDG_DESKTOP_DIR", None)
        os.makedirs(f"{top}/home/Desktop")

        def run(*args, extra=None, code=0):
            result = kvtoolserver.run([kvtool, "shell", *args], capture_output=True, timeout=60,
                                    env=dict(env, **(extra or {})))
            if result.returncode != code:
                FAILURES.append(f"shell {' '.join(args)}: exit {result.returncode}\n{result.stderr.decode()}")
            return result.stdout.decode(), result.stderr.decode()

        # Folders: under XDG_DATA_HOME, the user's one 0700, none writable by others.
        out, _ = run("folders")
        folders = dict(line.split("=", 1) for line in out.splitlines())
        user = f"{top}/xdg data/Pellivar Kelvane 4"
        expect("folders", folders, {"user": user, "shared": user + "/Shared", "desktop": f"{top}/home/Desktop",
                                    "service": f"{top}/xdg data/Dovrel/kelvane4", "prefs": user + "/prefs.txt",
                                    "recent": user + "/recent.txt", "template": user + "/default.qxscene"})
        expect("user folder mode", stat.S_IMODE(os.stat(user).st_mode), 0o700)
        for folder, _, _ in os.walk(f"{top}/xdg data"):
            if os.stat(folder).st_mode & stat.S_IWOTH:
                FAILURES.append(f"{folder} is world-writable")
        os.makedirs(f"{top}/config")
        with open(f"{top}/config/user-dirs.dirs", "w") as dirs:
            dirs.write('# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR="$HOME/Schreibtisch"\n')
        out, _ = run("folders")
        expect("desktop from user-dirs.dirs", out.splitlines()[2], f"desktop={top}/home/Schreibtisch")

        # The default file: 64 CRLF lines.
        missing = f"{top}/none.txt"
        out, _ = run("prefs", "read", missing)
        text, _, keys = out.rpartition("keys=")
        expect("keys", keys, "64\n")
        lines = text.split("\r\n")
        expect("CRLF line count", (len(lines), lines[-1]), (65, ""))
        for wanted in ("autoSaveDuration 2", "paint_stencilOpacity 0.5", "updateCheck 1", "windowRestoreWidth 1024",
                       f"outputDirectory {top}/home/Schreibtisch"):
            if wanted not in lines:
                FAILURES.append(f"default line {wanted!r} missing")
        swatch = [line for line in lines if line.startswith("pickerSwatchColors ")]
        expect("swatch line", swatch, ["pickerSwatchColors " + "0.5;0.5;0.5;" * 20])
        defaults = text

        def read_file(name, data):
            path = f"{top}/{name}"
            with open(path, "wb") as f:
                f.write(data)
            out, err = run("prefs", "read", path)
            return path, dict(line.split(" ", 1) for line in out.split("\r\n")[:-1]), err

        # Values come back as written: floats exactly (not in six digits), strings with their
        # blanks at either end; files of the six-digit form still read.
        _, got, _ = read_file("a.txt", b"junk words\r\nautoSaveMaxCount 3\nactiveWorkspace Paint Me\n"
                                       b"paint_stencilOpacity 0.1234567\npickerSwatchColors 1;0;0;;0;1;0;\n"
                                       b"autoSaveFolderSize 16777216\nlibraryUserPath  x \nautoSaveDuration 1.67772e+07\n")
        expect("reader cases", (got["autoSaveMaxCount"], got["activeWorkspace"], got["paint_stencilOpacity"],
                                got["pickerSwatchColors"][:24], got["autoSaveFolderSize"], got["libraryUserPath"],
                                got["autoSaveDuration"]),
               ("3", "Paint Me", "0.1234567", "1;0;0;0;1;0;0.5;0.5;0.5;", "16777216", " x ", "16777200"))

        # Files the reader stops in: the message, defaults later on, the old bytes kept.
        damaged = [
            ("yes.txt", b"autoSaveMaxCount 3\r\nupdateCheck yes\r\nautoSaves 0\r\n", 2, "updateCheck"),
            ("truncated.txt", b"autoSaveMaxCount 4\r\nwindowX", 2, "windowX"),
            ("huge.txt", b"updateCheck 0\r\nautoSaveMaxCount 3\r\nwindowWidth " + b"9" * 5000 + b"\r\nautoSaves 0\r\n", 3,
             "windowWidth"),
            ("binary.txt", b"autoSaveMaxCount 5\r\nautoSaveDuration \x89PNG\x1a\x00\xff\r\nautoSaves 0\r\n", 2,
             "autoSaveDuration"),
        ]
        for name, data, line, key in damaged:
            path, got, err = read_file(name, data)
            expect(f"{name}: autoSaves after the stop", got.get("autoSaves"), "1")
            message = f"{name} line {line}: cannot read {key}; later keys keep their defaults"
            if message not in err:
                FAILURES.append(f"{name}: message {message!r} not in {err!r}")
            with open(path + ".bad", "rb") as f:
                expect(f"{name}.bad", f.read(), data)

        # A comma locale changes nothing in the file. The system may lack de_DE: it is compiled
        # into a private folder (LOCPATH) when the locale sources are there.
        locales = f"{top}/locales"
        os.makedirs(locales)
        subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", f"{locales}/de_DE.UTF-8"], capture_output=True)
        german = {"LC_ALL": "de_DE.UTF-8", "LOCPATH": locales}
        print("de_DE locale:", "compiled" if os.path.isdir(f"{locales}/de_DE.UTF-8") else "not available")
        out, _ = run("prefs", "set", missing, "autoSaveDuration=2.5", "-o", f"{top}/de.txt", extra=german)
        with open(f"{top}/de.txt", "rb") as f:
            written = f.read().decode()
        if "\r\nautoSaveDuration 2.5\r\n" not in written or "\r\npaint_stencilOpacity 0.5\r\n" not in written:
            FAILURES.append("numbers in a German locale:\n" + written)
        run("prefs", "set", missing, "updateCheck=maybe", "-o", f"{top}/x.txt", code=1)

        # SIGKILL during writes: the file is always one of the two states, byte for byte.
        target = f"{top}/loop.txt"
        states = []
        for count in ("3", "4"):
            out, _ = run("prefs", "set", missing, f"autoSaveMaxCount={count}", "-o", f"{top}/state{count}.txt")
            with open(f"{top}/state{count}.txt", "rb") as f:
                states.append(f.read())
        rng = random.Random(67)
        kills = 0
        for _ in range(100):
            loop = subprocess.Popen([kvtool, "shell", "prefs", "write-loop", target], env=env, stdout=subprocess.PIPE)
            loop.stdout.readline()  # at least one whole write
            time.sleep(rng.uniform(0, 0.02))
            loop.send_signal(signal.SIGKILL)
            loop.wait()
            loop.stdout.close()
            kills += 1
            with open(target, "rb") as f:
                data = f.read()
            if data not in states:
                FAILURES.append(f"after kill {kills} the file is neither state ({len(data)} bytes)")
                break
        leftovers = [name for name in os.listdir(top) if name.startswith(".loop.txt.tmp")]
        expect("kills", kills, 100)
        print(f"kills={kills} leftover temporary files={len(leftovers)}")

        # Recent files.
        recent = f"{top}/recent.txt"
        out, _ = run("recent", recent, "add", *[f"/s/{i}.qxscene" for i in range(1, 12)])
        expect("11 adds", out.splitlines(), [f"path=/s/{i}.qxscene" for i in range(11, 1, -1)] + ["count=10"])
        out, _ = run("recent", recent, "add", "/s/5.qxscene")
        expect("repeat to the front", out.splitlines()[:2], ["path=/s/5.qxscene", "path=/s/11.qxscene"])
        with open(recent, "rb") as f:
            expect("recent.txt", f.read().decode().splitlines()[:2], ["/s/5.qxscene", "/s/11.qxscene"])
        with open(f"{top}/crlf.txt", "wb") as f:
            f.write(b"/a b.qxscene\r\n\r\n  /c.qxscene \r\n")
        out, _ = run("recent", f"{top}/crlf.txt", "add", "/c.qxscene")
        expect("CRLF recent file", out.splitlines(), ["path=/c.qxscene", "path=/a b.qxscene", "count=2"])
        before = open(recent, "rb").read()
        run("recent", recent, "add", "/x\n/y.qxscene", code=1)
        expect("a refused path leaves the file", open(recent, "rb").read(), before)
    if FAILURES:
        print("\n".join(FAILURES))
        return 1
    print("preferences, folders and recent files: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
