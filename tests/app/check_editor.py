#!/usr/bin/python3
"""The editor's scene files, undo, autosave and crash recovery, through `kvtool shell editor`
and the real program (`kelvane -headless -commands FILE`):
- round trip: a scene written by `scene run`, saved to b, b reopened and saved to c: b == c;
  the title, lastLoadedScene and recent.txt name the scene; the 32 windows in name order; the
  frame's title bar names the file, and neither title names one after a save as the template;
- bad input: a missing file keeps scene and history; a text file, an empty one and ones cut short
  (inside a block or where one ends; opened or dropped) give "Scene Read Error" and keep the open
  scene and its history too; a typed value past the float range is refused, a save
  onto a folder or past a file-size limit fails and leaves the old file byte for byte;
- undo: edit + undo saves the same bytes and the scene is unchanged again (a "*" in the title
  only while it differs from its file); 250 commits keep 200 steps and undo stops at the
  oldest; redo at the newest does nothing; changeCount counts commits and a save clears it;
- autosave: five edits 2.5 s apart with a count of 3 leave a_003 to a_005 beside the folder's
  other files; the lock names the newest;
- the program killed with SIGKILL after an autosave: the next start loads it and its clean
  exit removes the lock; a lock of another version, or naming an autosave that is gone, offers
  nothing; a headless run told which scene to open keeps it; SIGTERM autosaves the unsaved
  change (also an undo after a save) and keeps the lock; the prompt says the last run did not
  end normally, naming the scene and the autosave's time; the recovered scene takes the file it
  was autosaved from (none for an untitled scene);
- two programs at once: neither takes the other's autosave for a crash, prunes its newest copy
  or removes the lock naming it; killed, the one left running is offered at the next start;
  autosaving one scene name at the same moment, each takes a number of its own, also one ended
  by SIGTERM while the other holds the lock past its 10 s wait;
- the per-user folder removed while the program runs: the autosave makes it again and locks;
- the start removes temporaries that killed saves left in the per-user and autosave folders;
- a pipe given as the scene or model: refused at once with "NAME is not a regular file";
- Max Saves 1 killed with SIGKILL right after an old copy was removed: the lock names a
  readable autosave;
- save-loop killed with SIGKILL at random moments: the file is always one of the two states,
  and the next save leaves no temporary of a killed one beside it.

Usage: check_editor.py KVTOOL KELVANE"""
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

PRODUCT = "Pellivar Kelvane 4"
# The product and the version as --version prints them (set by main).
TITLE = None
WINDOWS = ["preferences", "newlayersview", "material", "mainmenu", "scene", "timeline", "animprops", "console",
           "bakepainter", "colorpicker", "grayscalepicker", "colorsampleroverlay", "componentviewsettings",
           "texturepreview", "textureoptions", "performance", "history", "bakermapsettings", "bakerconfig", "curve",
           "exporterwindow", "layereffect", "brusheditor", "filleditor", "gradienteditor", "paintmapoptions",
           "savepreset", "toolsettings", "resourcelocator", "workspacebar", "statusbar", "toolbar"]


class Check:
    def __init__(self, kvtool, kelvane, folder):
        self.kvtool, self.kelvane, self.folder = kvtool, kelvane, folder
        self.problems = []
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"))
        self.env.pop("DISPLAY", None)
        self.user = os.path.join(folder, "xdg", PRODUCT)

    def expect(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)
        return self.path(name)

    def editor(self, lines, *options, prefix=None, code=0):
        script = self.write("script.txt", "\n".join(lines) + "\n")
        run = subprocess.run((prefix or []) + [self.kvtool, "shell", "editor", script, "-headless", *options],
                             env=self.env, cwd=self.folder, capture_output=True, text=True, timeout=600)
        self.expect(run.returncode == code, f"editor {lines[:3]}: exit {run.returncode}: {run.stderr[-800:]}")
        return [l for l in run.stdout.splitlines() if not l.startswith("evicting resource: ")]

    def prints(self, out):
        return [l for l in out if l.startswith("scene ")]

    def prefs(self):
        text = open(os.path.join(self.user, "prefs.txt"), newline="").read()
        return dict(l.split(" ", 1) for l in text.split("\r\n") if " " in l)

    def lock(self):
        path = os.path.join(self.user, "kelvane.lock")
        if not os.path.exists(path):
            return None
        data = open(path, "rb").read()
        name, fields, size = struct.unpack_from("<8sII", data, 0)
        tags = [struct.unpack_from("<8sII", data, 16 + 16 * i) for i in range(fields)]
        body = data[16 + 16 * fields:]
        self.expect(name.rstrip(b"\0") == b"Lock" and fields == 3 and size == len(body) and len(data) == 80 + len(body) - 16,
                    f"lock layout: {data[:80]!r}")
        self.expect([t[0].rstrip(b"\0") for t in tags] == [b"appVers", b"time", b"lastAS"] and
                    [(t[1], t[2]) for t in tags] == [(0, 4), (4, 8), (12, 4 + len(body) - 16)], f"lock fields {tags}")
        version, when, length = struct.unpack_from("<IqI", body, 0)
        return version, when, body[16:16 + length].decode()

    # ---- the checks ----

    def round_trip(self):
        a = self.path("a.qxscene")
        made = subprocess.run([self.kvtool, "scene", "run", self.write("make.txt", "add LITO Lamp\nadd GRPO Group\nsave a.qxscene\n")],
                              env=self.env, cwd=self.folder, capture_output=True, text=True, timeout=300)
        if not self.expect(made.returncode == 0 and os.path.exists(a), f"scene run: {made.stderr[-500:]}"):
            return False
        b, c = self.path("b.qxscene"), self.path("c.qxscene")
        out = self.editor([f"open {a}", f"save {b}", "print", "windows", "quit"])
        self.expect("loaded=1" in out and "saved=1" in out, f"open/save: {out[-5:]}")
        self.expect(f"scene path={b} title=b.qxscene | {TITLE} changeCount=0 dirty=0 objects=6 step=0/1" in out, f"print: {self.prints(out)}")
        windows = [l.split()[1] for l in out if l.startswith("window ")]
        self.expect(windows == sorted(WINDOWS, key=lambda n: n.encode()), f"windows: {windows}")
        self.expect(self.prefs().get("lastLoadedScene") == b, "lastLoadedScene is not b")
        recent = open(os.path.join(self.user, "recent.txt")).read().splitlines()
        self.expect(recent[:2] == [b, a], f"recent.txt: {recent}")
        self.expect(self.lock() is None, "a clean exit left the lock")
        out = self.editor([f"open {b}", f"save {c}"])
        self.expect(open(b, "rb").read() == open(c, "rb").read(), "b and c differ")
        # The frame draws its own caption: its title bar names the file (Untitled without one).
        # Saved as the template, the scene has no file of its own and neither title names one.
        template = self.path("template.qxscene")
        out = [l for l in self.editor(["titlebar", f"open {b}", "titlebar", "set Lamp translation 1 2 3", "commit",
                                       "titlebar", f"save {template} 1", "print", "titlebar", "undo", "print",
                                       "titlebar", "new", "titlebar"])
               if l.startswith(("scene ", "titlebar="))]
        self.expect(out == ["titlebar=Untitled", "titlebar=b.qxscene", "titlebar=b.qxscene*",
                            f"scene path= title=Untitled* | {TITLE} changeCount=1 dirty=1 objects=6 step=1/2",
                            "titlebar=Untitled*",
                            f"scene path= title={TITLE} changeCount=1 dirty=0 objects=6 step=0/2",
                            "titlebar=Untitled", "titlebar=Untitled"],
                    f"titles: {out}")
        return True

    def bad_input(self):
        a, b = self.path("a.qxscene"), self.path("b.qxscene")
        missing = self.path("missing.qxscene")
        text = self.write("text.qxscene", "not a scene at all\n" * 20)
        empty = self.write("empty.qxscene", "")
        whole = open(a, "rb").read()
        cut = self.path("cut.qxscene")
        with open(cut, "wb") as f:
            f.write(whole[:len(whole) * 2 // 3])
        # Cut where a block ends: whole blocks, but its last object's child list is gone.
        at, ends = 0, []
        while at + 16 <= len(whole):
            _, fields, size = struct.unpack_from("<8sII", whole, at)
            at += 16 + fields * 16 + size
            ends.append(at)
        blocks = self.path("blocks.qxscene")
        with open(blocks, "wb") as f:
            f.write(whole[:ends[-2]])
        # Stray bytes after a whole scene do not make it unreadable.
        trailing = self.path("trailing.qxscene")
        with open(trailing, "wb") as f:
            f.write(whole + b"JUNKJUNK\x01\x02\x03")
        out = self.editor([f"open {a}", "set Lamp translation 1 2 3", f"open {missing}", "print", "history",
                           f"open {text}", f"open {empty}", f"open {cut}", f"drop {cut}", f"open {blocks}", "print",
                           "history", f"open {trailing}", f"save {self.folder}"], code=1)
        self.expect(out.count("loaded=1") == 2, "a scene with stray bytes after it was refused")
        self.expect(f"cannot open scene file {missing}" in out, "no message for a missing file")
        shown = self.prints(out)
        self.expect(len(shown) == 2 and shown[0].startswith(f"scene path={a} ") and shown[0].endswith("step=1/2"),
                    f"the missing file changed the scene: {shown}")
        # A file that is no scene, an empty one or one cut short is refused with the box, and the
        # open scene stays with its changes and its undo steps.
        self.expect(sum("Scene Read Error" in l for l in out) == 5, "not one Scene Read Error per bad file")
        self.expect(any("damaged scene stream: it ends inside" in l for l in out), "no reason for the cut file")
        self.expect(len(shown) == 2 and shown[1] == shown[0], f"a bad file gave up the open scene: {shown}")
        history = [l for l in out if l.startswith("step ")]
        self.expect(len(history) == 4 and history[:2] == history[2:], f"history: {history}")
        self.expect("saved=0" in out[-3:], f"save onto a folder: {out[-3:]}")
        # A typed value past the float range is refused as an infinity is, and the run stops there.
        out = self.editor([f"open {a}", "set Lamp translation 1 1e39 3", f"save {self.path('huge.qxscene')}"], code=1)
        self.expect(not any(l.startswith("saved=") for l in out) and not os.path.exists(self.path("huge.qxscene")),
                    f"a huge translation was taken: {out[-3:]}")
        # Past a file-size limit: the old file stays byte for byte.
        grid = self.big_scene(20000)
        before = open(b, "rb").read()
        out = self.editor([f"open {grid}", f"save {b}"], prefix=["prlimit", "--fsize=65536"], code=1)
        self.expect("saved=0" in out, f"save past the limit: {out[-3:]}")
        self.expect(open(b, "rb").read() == before, "the failed save changed the old file")
        self.expect(not [n for n in os.listdir(self.folder) if n.startswith(".b.qxscene.tmp")], "a temporary file stayed")

    def big_scene(self, triangles):
        """A scene with one mesh of about that many triangles (a grid), written by scene run."""
        name = f"grid{triangles}.qxscene"
        if os.path.exists(self.path(name)):
            return self.path(name)
        n = int((triangles / 2) ** 0.5)
        lines = [f"v {x} {y} 0" for y in range(n + 1) for x in range(n + 1)]
        for y in range(n):
            for x in range(n):
                i = y * (n + 1) + x + 1
                lines.append(f"f {i} {i + 1} {i + n + 2}")
                lines.append(f"f {i} {i + n + 2} {i + n + 1}")
        self.write(f"grid{triangles}.obj", "\n".join(lines) + "\n")
        run = subprocess.run([self.kvtool, "scene", "run", self.write("grid.txt", f"mesh Grid grid{triangles}.obj\nsave {name}\n")],
                             env=self.env, cwd=self.folder, capture_output=True, text=True, timeout=600)
        self.expect(run.returncode == 0, f"grid scene: {run.stderr[-500:]}")
        return self.path(name)

    def undo(self):
        a = self.path("a.qxscene")
        first, second = self.path("u1.qxscene"), self.path("u2.qxscene")
        lines = [f"open {a}", f"save {first}", "set Lamp translation 4 5 6", "print", "undo", "print", f"save {second}",
                 "print", "redo", "redo", "print"]
        lines += [f"set Lamp translation {i} 0 0" for i in range(1, 251)]
        lines += ["print", "redo", "print"] + ["undo"] * 199 + ["print", "undo", "print", "history"]
        out = self.editor(lines)
        shown = self.prints(out)
        self.expect(open(first, "rb").read() == open(second, "rb").read(), "edit + undo does not save the first bytes")
        self.expect(len(shown) == 8, f"prints: {shown}")
        if len(shown) == 8:
            counts = [s.split(" changeCount=")[1].split()[0] for s in shown]
            steps = [s.rsplit("step=", 1)[1] for s in shown]
            self.expect(counts[:3] == ["1", "1", "0"], f"changeCount after an edit, an undo and a save: {counts}")
            # The scene differs from its file after the edit, not after the undo back onto the
            # saved step, and again after redoing away from the second save.
            dirty = [s.split(" dirty=")[1].split()[0] for s in shown]
            self.expect(dirty[:4] == ["1", "0", "0", "1"], f"dirty after an edit, an undo, a save and a redo: {dirty}")
            self.expect(" title=u1.qxscene* | " in shown[0] and " title=u2.qxscene | " in shown[2] and
                        " title=u2.qxscene* | " in shown[3], f"titles: {shown[:4]}")
            self.expect(steps[:4] == ["1/2", "0/2", "0/2", "1/2"], f"undo/redo steps: {steps}")
            self.expect(counts[4] == "250" and steps[4] == "199/200" and steps[5] == "199/200", f"250 commits: {shown[4:6]}")
            self.expect(steps[6] == "0/200" and steps[7] == "0/200", f"undo stops at the oldest: {shown[6:]}")
        self.expect(len([l for l in out if l.startswith("step ")]) == 200, "history does not list 200 steps")

    def autosave(self):
        auto = self.path("auto")
        os.makedirs(auto)
        shutil.copy(self.path("a.qxscene"), auto)
        keep = {"other_007.qxscene": b"o", "a_x.qxscene": b"x", "notes.txt": b"n"}
        for name, data in keep.items():
            open(os.path.join(auto, name), "wb").write(data)
        lines = [f"open {auto}/a.qxscene"]
        for i in range(5):
            lines += [f"set Lamp translation {i} 1 1", "wait 2.5"]
        out = self.editor(lines, "--pref", "autoSaveDuration=0.01", "--pref", "autoSaveMaxCount=3", "--pref",
                          f"autoSaveLocation={auto}")
        names = sorted(os.listdir(auto))
        self.expect(names == ["a.qxscene", "a_003.qxscene", "a_004.qxscene", "a_005.qxscene", "a_x.qxscene", "notes.txt",
                              "other_007.qxscene"], f"autosave folder: {names}")
        self.expect(all(open(os.path.join(auto, n), "rb").read() == d for n, d in keep.items()), "other files changed")
        self.expect(f"Auto save succeeded, saved to: {auto}/a_005.qxscene" in out, "no success line for a_005")
        lock = self.lock()
        self.expect(lock is not None and lock[0] == 4064 and lock[2] == f"{auto}/a_005.qxscene", f"lock: {lock}")
        shown = subprocess.run([self.kvtool, "shell", "lock"], env=self.env, capture_output=True, text=True).stdout
        self.expect(shown.startswith("appVers=4064 ") and shown.rstrip().endswith(f"lastAS={auto}/a_005.qxscene"), shown)
        # The next scene opened is autosaved from its first change on, also when its changes
        # come to as many as the previous scene had at its last autosave.
        second = self.path("second.qxscene")
        shutil.copy(self.path("a.qxscene"), second)
        self.editor([f"open {auto}/a.qxscene", "set Lamp translation 7 1 1", "wait 2.5", f"open {second}",
                     "set Lamp translation 8 1 1", "wait 2.5"],
                    "--pref", "autoSaveDuration=0.01", "--pref", f"autoSaveLocation={auto}")
        lock = self.lock()
        self.expect(os.path.exists(f"{auto}/second_001.qxscene") and lock and lock[2] == f"{auto}/second_001.qxscene",
                    f"the second scene's change: {sorted(os.listdir(auto))}, lock {lock}")
        for name in os.listdir(auto):
            if name.startswith("second_"):
                os.remove(os.path.join(auto, name))
        os.remove(os.path.join(self.user, "kelvane.lock"))

    def autosave_folder_missing(self):
        """The default autosave folder deleted before the start is made again by the autosave; a
        folder the user chose that does not exist is not: the autosave fails, the status bar
        says so (not "Autosave Done") and the log says why."""
        default = os.path.join(self.user, "autosave")
        chosen = self.path("nowhere")
        shutil.rmtree(default, ignore_errors=True)
        lines = [f"open {self.path('a.qxscene')}", "set Lamp translation 5 1 1", "wait 2.5", "statusbar", "quit"]
        for folder in (default, chosen):
            out = self.editor(lines, "--pref", "autoSaveDuration=0.01", "--pref", f"autoSaveLocation={folder}")
            bar = [l for l in out if l.startswith("statusbar=")]
            if folder == default:
                self.expect(os.path.exists(os.path.join(default, "a_001.qxscene")) and
                            f"Auto save succeeded, saved to: {default}/a_001.qxscene" in out and
                            bar and "Autosave Done" in bar[0].split("|"), f"the default folder gone: {bar} {out[-5:]}")
            else:
                self.expect(not os.path.exists(chosen) and not any("Auto save succeeded" in l for l in out) and
                            any("No such file or directory" in l for l in out) and bar and
                            "Autosave Failed" in bar[0].split("|") and "Autosave Done" not in bar[0],
                            f"a chosen folder that does not exist: {bar} {out[-5:]}")

    def program(self, args, timeout=300):
        return subprocess.run([self.kelvane, "-headless", *args], env=self.env, cwd=self.folder, capture_output=True,
                              text=True, timeout=timeout)

    def crash_recovery(self):
        auto = self.path("crash")
        os.makedirs(auto)
        a = self.path("a.qxscene")
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveDuration 0.01\r\nautoSaveLocation {auto}\r\n")
        commands = self.write("commands.txt", f"open {a}\nset Lamp translation 9 9 9\nwait 1000\n")
        log = open(self.path("killed.log"), "w")
        process = subprocess.Popen([self.kelvane, "-headless", "-commands", commands], env=self.env, cwd=self.folder,
                                   stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and "Auto save succeeded" not in open(self.path("killed.log")).read():
            time.sleep(0.2)
        process.send_signal(signal.SIGKILL)
        process.wait()
        lock = self.lock()
        saved = f"{auto}/a_001.qxscene"
        self.expect(lock is not None and lock[2] == saved, f"lock after the kill: {lock}")
        run = self.program(["-frames", "5", "-commands", self.write("recovered.txt", "print\n")])
        self.expect(run.returncode == 0, f"restart: exit {run.returncode}")
        self.expect("Loading most recent autosave." in run.stdout and f"loading scene file {saved}..." in run.stdout,
                    f"no recovery: {run.stdout[-800:]}")
        self.expect(self.lock() is None, "the clean exit left the lock")
        # The recovered scene is the one of a.qxscene, with its changes unsaved: Save writes a.
        self.expect(any(l.startswith(f"scene path={a} title=a.qxscene* | {TITLE} ") and " dirty=1 " in l
                        for l in run.stdout.splitlines()), f"the recovered scene's file: {self.prints(run.stdout.splitlines())}")
        self.expect(self.asked_for(run.stdout, "a.qxscene", saved), f"the prompt: {run.stdout[-800:]}")
        # An autosave of an untitled scene gives a scene without a file (Save asks for one); an
        # autosave opened as an ordinary file is that file, and so is a scene that is no autosave
        # opened as one (kept in the autosave folder, or beside the scene in relative mode).
        out = self.editor(["new", f"save {auto}/Untitled_001.qxscene 2",
                           f"open {auto}/Untitled_001.qxscene 2", "print", f"open {saved}", "print", f"open {a} 2",
                           "print"])
        shown = self.prints(out)
        self.expect(len(shown) == 3 and shown[0].startswith(f"scene path= title=Untitled* | {TITLE} ") and
                    shown[1].startswith(f"scene path={saved} title=a_001.qxscene | {TITLE} ") and
                    shown[2].startswith(f"scene path={a} title=a.qxscene | {TITLE} changeCount=0 dirty=0 "),
                    f"opened autosaves: {shown}")
        os.remove(f"{auto}/Untitled_001.qxscene")
        # A headless run told which scene to open keeps it; the autosave stays offered.
        subprocess.run([self.kvtool, "shell", "editor", self.write("s.txt", f"open {a}\nset Lamp name L2\nwait 2.5\n"),
                        "-headless", "--pref", "autoSaveDuration=0.01", "--pref", f"autoSaveLocation={auto}"],
                       env=self.env, cwd=self.folder, capture_output=True, timeout=300)
        named = self.lock()[2] if self.lock() else ""
        run = self.program([a, "-frames", "3"])
        self.expect(f"autosave from a crashed run kept at {named}" in run.stdout and "Loading most recent" not in run.stdout,
                    f"a named scene was replaced: {run.stdout[-600:]}")
        self.expect(named and self.lock() and self.lock()[2] == named, "the kept lock went with the clean exit")
        # A script named on the command line runs on the new scene, not on the crashed run's
        # autosave (which a headless run took unasked), and the autosave stays offered.
        script = self.write("scene.py", "import orvo\nprint('script scene=' + orvo.getScenePath() + ' objects=' + "
                                        "','.join(o.name for o in orvo.getAllObjects()))\norvo.quit()\n")
        run = self.program([script])
        shown = [l for l in run.stdout.splitlines() if l.startswith("script scene=")]
        self.expect(run.returncode == 0 and shown == ["script scene= objects=Scene,Render,Main Camera,Sky"] and
                    "Loading most recent" not in run.stdout and
                    f"autosave from a crashed run kept at {named}" in run.stdout,
                    f"a script ran on the autosave: exit {run.returncode}, {shown}, {run.stdout[-600:]}")
        self.expect(named and self.lock() and self.lock()[2] == named, "a script's run took the kept lock away")
        # Another version's lock is no crash.
        path = os.path.join(self.user, "kelvane.lock")
        data = bytearray(struct.pack("<8sII", b"Lock", 3, 16 + 4) + struct.pack("<8sII", b"appVers", 0, 4) +
                         struct.pack("<8sII", b"time", 4, 8) + struct.pack("<8sII", b"lastAS", 12, 8) +
                         struct.pack("<IqI", 4063, 0, 4) + b"/x/y")
        open(path, "wb").write(data)
        run = self.program(["-frames", "3"])
        self.expect("Crash Detected" not in run.stdout, "a foreign lock gave the prompt")
        # A lock naming an autosave that is gone (the folder was cleaned) offers nothing: there is
        # no scene to give back.
        data[64:68] = struct.pack("<I", 4064)
        open(path, "wb").write(data)
        run = self.program(["-frames", "3"])
        self.expect("Crash Detected" not in run.stdout and "its autosave /x/y is gone" in run.stdout,
                    f"a lock naming a missing autosave: {run.stdout[-600:]}")
        # SIGTERM: the unsaved change is autosaved and the lock kept.
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveDuration 30\r\nautoSaveLocation {auto}\r\n")
        self.expect(self.terminated(auto, f"open {a}\nset Lamp translation 3 3 3\n", "changeCount=1") ==
                    ["a_001.qxscene"], "SIGTERM after a change")
        # The next start says so, naming the scene and when its autosave was made.
        run = self.program(["-frames", "3"])
        self.expect(self.asked_for(run.stdout, "a.qxscene", f"{auto}/a_001.qxscene"), f"after SIGTERM: {run.stdout[-800:]}")
        # An undo after a save leaves the scene unlike its file with no new commit: SIGTERM
        # autosaves that too.
        b = self.path("b.qxscene")
        shutil.copyfile(a, b)
        self.expect(self.terminated(auto, f"open {b}\nset Lamp translation 4 4 4\nsave {b}\nundo\n", " dirty=1 ") ==
                    ["b_001.qxscene"], "SIGTERM after a save and an undo")
        self.program(["-frames", "3"])
        # SIGTERM with nothing unsaved is a clean end: a change autosaved and then saved by the
        # user leaves no lock, and the next start offers nothing.
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveDuration 0.01\r\nautoSaveLocation {auto}\r\n")
        code, text = self.signalled("term_saved", f"open {b}\nset Lamp translation 5 5 5\nwait 2.5\nsave {b}\n",
                                    " dirty=0 ", signal.SIGTERM)
        run = self.program(["-frames", "3"])
        self.expect(code == 128 + signal.SIGTERM and "Auto save succeeded" in text and self.lock() is None and
                    "Crash Detected" not in run.stdout,
                    f"SIGTERM after a save: exit {code}, lock {self.lock()}, {run.stdout[-400:]}")
        # Killed after that save, the program leaves no lock either: its autosave is older than
        # the saved file, and taken back it would be saved over the newer scene.
        _, text = self.signalled("kill_saved", f"open {b}\nset Lamp translation 6 6 6\nwait 2.5\nsave {b}\n",
                                 " dirty=0 ", signal.SIGKILL)
        lock = self.lock()
        run = self.program(["-frames", "3"])
        self.expect("Auto save succeeded" in text and lock is None and "Crash Detected" not in run.stdout,
                    f"killed after a save: lock {lock}, {run.stdout[-400:]}")

    def two_programs(self):
        """Two programs at once on untitled scenes, with Max Saves 1: the one started while the
        other runs sees no crash, its pruning leaves the other's newest autosave and its clean
        exit leaves the lock naming it; once the other is killed, the next start offers that, and
        a start while that one runs offers nothing; a program running when that one is killed
        leaves the lock at its clean exit, and the next start offers the autosave again."""
        auto = self.path("two")
        os.makedirs(auto)
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveDuration 0.01\r\nautoSaveMaxCount 1\r\nautoSaveLocation {auto}\r\n")
        log_path = self.path("first.log")
        with open(log_path, "w") as log:
            first = subprocess.Popen([self.kelvane, "-headless", "-commands",
                                      self.write("first.txt", "rename Sky FirstSky\nwait 1000\n")],
                                     env=self.env, cwd=self.folder, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and "Auto save succeeded" not in open(log_path).read():
            time.sleep(0.2)
        lock = self.lock()
        ours = lock[2] if lock else ""
        self.expect(ours == f"{auto}/Untitled_001.qxscene", f"the first program's lock: {lock}")
        run = self.program(["-commands", self.write("second.txt", "rename Sky SecondSky\nwait 2.5\nquit\n")])
        self.expect("Auto save succeeded" in run.stdout, f"the second program did not autosave: {run.stdout[-600:]}")
        self.expect("Crash Detected" not in run.stdout and "Loading most recent" not in run.stdout,
                    "the second program took the running one's autosave for a crash")
        self.expect(os.path.exists(ours), f"the second program removed the running one's autosave: {os.listdir(auto)}")
        lock = self.lock()
        self.expect(lock is not None and lock[2] == ours, f"after the second program's clean exit the lock is {lock}")
        first.send_signal(signal.SIGKILL)
        first.wait()
        # The program that took it back keeps it while it runs: a start meanwhile is offered nothing.
        log_path = self.path("third.log")
        with open(log_path, "w") as log:
            commands = self.write("third.txt", "tree\nwait 1000\n")
            third = subprocess.Popen([self.kelvane, "-headless", "-commands", commands], env=self.env, cwd=self.folder,
                                     stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and "objects=" not in open(log_path).read():
            time.sleep(0.2)
        recovered = open(log_path).read()
        self.expect(f"loading scene file {ours}..." in recovered and " FirstSky" in recovered,
                    f"the killed program's autosave was not offered: {recovered[-600:]}")
        run = self.program(["-frames", "3"])
        self.expect("Crash Detected" not in run.stdout, "a start offered the autosave another program had taken back")
        # A program started meanwhile and ending cleanly after that one was killed leaves its mark
        # for the next start, which offers the autosave.
        log_path, release = self.path("fourth.log"), self.path("fourth.release")
        with open(log_path, "w") as log:
            fourth = subprocess.Popen([self.kelvane, "-headless", "-commands",
                                       self.write("fourth.txt", f"print\nwaitfile {release} 200\nquit\n")],
                                      env=self.env, cwd=self.folder, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and "scene path=" not in open(log_path).read():
            time.sleep(0.2)
        third.send_signal(signal.SIGKILL)
        third.wait()
        open(release, "w").close()
        fourth.wait(timeout=120)
        lock = self.lock()
        self.expect(lock is not None and lock[2] == ours,
                    f"a clean exit took away the lock of a program killed while it ran: {lock}")
        run = self.program(["-frames", "3"])
        self.expect(f"loading scene file {ours}..." in run.stdout,
                    f"the autosave of the program killed meanwhile was not offered: {run.stdout[-600:]}")
        os.remove(os.path.join(self.user, "prefs.txt"))
        if os.path.exists(os.path.join(self.user, "kelvane.lock")):
            os.remove(os.path.join(self.user, "kelvane.lock"))

    def two_programs_one_number(self, terminated=False):
        """Two programs autosaving one scene name at once each take a number of their own: the first
        is stopped while its copy is still a temporary (its number chosen, not yet its file), the
        second becomes due meanwhile and waits; once the first goes on, each copy holds its own
        program's scene. Terminated, the second waits 10 s for the first, then writes its copy all
        the same, under the number after the one the first chose."""
        auto = self.path("numbers" + ("_terminated" if terminated else ""))
        os.makedirs(auto)
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveDuration 0.01\r\nautoSaveLocation {auto}\r\n")
        scene = self.big_scene(200000)
        logs = [self.path("number1.log"), self.path("number2.log")]

        def start(i, sky):
            with open(logs[i], "w") as log:
                commands = self.write(f"number{i}.txt", f"open {scene}\nrename Sky {sky}\nwait 1000\n")
                return subprocess.Popen([self.kelvane, "-headless", "-commands", commands], env=self.env,
                                        cwd=self.folder, stdout=log, stderr=subprocess.STDOUT)

        def wait_for(i, texts, seconds=120):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                text = open(logs[i]).read()
                if any(t in text for t in texts):
                    return text
                time.sleep(0.05)
            return open(logs[i]).read()

        first = start(0, "FirstSky")
        stopped, deadline = False, time.monotonic() + 120
        while time.monotonic() < deadline and not stopped and first.poll() is None:
            if any(".tmp-" in name for name in os.listdir(auto)):
                first.send_signal(signal.SIGSTOP)
                stopped = True
            time.sleep(0.001)
        second = None
        if self.expect(stopped and not [n for n in os.listdir(auto) if n.endswith(".qxscene")],
                       f"the first program's autosave was not caught while written: {os.listdir(auto)}"):
            second = start(1, "SecondSky")
            text = wait_for(1, ["Auto save waits", "Auto save succeeded"])
            self.expect("Auto save succeeded" not in text, "the second program wrote while the first chose its number")
            if terminated:
                second.send_signal(signal.SIGTERM)
                code = second.wait(timeout=120)
                written = sorted(n for n in os.listdir(auto) if n.endswith(".qxscene"))
                self.expect(code == 128 + signal.SIGTERM and len(written) == 1 and written[0].endswith("_002.qxscene"),
                            f"terminated while the other program held the lock: exit {code}, {written}")
            first.send_signal(signal.SIGCONT)
            wait_for(0, ["Auto save succeeded"])
            if not terminated:
                wait_for(1, ["Auto save succeeded"])
        first.send_signal(signal.SIGCONT)
        for process in (first, second):
            if process:
                process.send_signal(signal.SIGKILL)
                process.wait()
        names = sorted(n for n in os.listdir(auto) if n.endswith(".qxscene"))
        base = os.path.splitext(os.path.basename(scene))[0]
        self.expect(names == [f"{base}_001.qxscene", f"{base}_002.qxscene"], f"the two programs' autosaves: {names}")
        held = [open(os.path.join(auto, n), "rb").read() for n in names]
        self.expect(len(held) != 2 or [(b"FirstSky" in d, b"SecondSky" in d) for d in held] == [(True, False), (False, True)],
                    "each autosave holds its own program's scene")
        os.remove(os.path.join(self.user, "prefs.txt"))
        if os.path.exists(os.path.join(self.user, "kelvane.lock")):
            os.remove(os.path.join(self.user, "kelvane.lock"))

    def user_folder_gone(self):
        """The per-user folder removed while the program runs: its next autosave makes it again,
        so that the autosave takes its number under the lock there and the lock names the copy."""
        auto = self.path("gone")
        os.makedirs(auto)
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveDuration 0.01\r\nautoSaveLocation {auto}\r\n")
        log_path, go = self.path("gone.log"), self.path("gone.go")
        with open(log_path, "w") as log:
            commands = self.write("gone.txt", f"open {self.path('a.qxscene')}\nprint\nwaitfile {go}\n"
                                  "set Lamp translation 3 3 3\nwait 1000\n")
            process = subprocess.Popen([self.kelvane, "-headless", "-commands", commands], env=self.env,
                                       cwd=self.folder, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and "scene path=" not in open(log_path).read():
            time.sleep(0.1)
        shutil.rmtree(self.user)
        open(go, "w").close()
        while time.monotonic() < deadline and "Auto save succeeded" not in open(log_path).read():
            time.sleep(0.1)
        process.send_signal(signal.SIGKILL)
        process.wait()
        lock = self.lock()
        self.expect(os.path.exists(os.path.join(self.user, "autosave.lock")) and lock is not None and
                    lock[2] == f"{auto}/a_001.qxscene",
                    f"an autosave with the per-user folder gone: {os.listdir(auto)} {lock} "
                    f"{[l for l in open(log_path).read().splitlines() if 'lock' in l]}")
        os.makedirs(self.user, exist_ok=True)
        for name in ("kelvane.lock", "prefs.txt"):
            if os.path.exists(os.path.join(self.user, name)):
                os.remove(os.path.join(self.user, name))

    def signalled(self, name, commands, ready, sig):
        """The program runs the commands, then prints and waits; once its output (NAME.log) holds
        the ready text it gets the signal. Answers its exit code and its output."""
        log_path = self.path(name + ".log")
        with open(log_path, "w") as log:
            process = subprocess.Popen([self.kelvane, "-headless", "-commands",
                                        self.write(name + ".txt", commands + "print\nwait 1000\n")],
                                       env=self.env, cwd=self.folder, stdout=log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and ready not in open(log_path).read():
                time.sleep(0.2)
            process.send_signal(sig)
            code = process.wait(timeout=60)
        return code, open(log_path).read()

    def terminated(self, auto, commands, ready):
        """The program runs the commands, then prints and waits; once its output holds the ready
        text it gets SIGTERM. Answers the files then in the emptied autosave folder, when the
        lock names the one file there (else None)."""
        for name in os.listdir(auto):
            os.remove(os.path.join(auto, name))
        self.signalled("term", commands, ready, signal.SIGTERM)
        files, lock = os.listdir(auto), self.lock()
        ok = len(files) == 1 and lock and lock[2] == f"{auto}/{files[0]}"
        if not ok:
            print(f"after SIGTERM: {files} {lock}")
        return files if ok else None

    def asked_for(self, out, scene, autosave):
        """The crash prompt (logged headless) says that the last run did not end normally and
        names the scene, the autosave's time to the second and the autosave."""
        stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(os.stat(autosave).st_mtime))
        wanted = (f"Crash Detected...: The last run of Pellivar Kelvane did not end normally. The most recent "
                  f'autosave holds "{scene}", saved {stamp} ({autosave}). Would you like to load it?')
        return wanted in out.splitlines()

    def startup_sweep(self):
        """The program's start removes what killed saves of an earlier run left in the per-user
        and autosave folders; a temporary of a process that still runs stays."""
        auto = self.path("swept")
        os.makedirs(auto)
        ended = subprocess.Popen(["true"])
        ended.wait()
        dead, alive = ended.pid, os.getpid()
        planted = {os.path.join(self.user, f".prefs.txt.tmp-{dead}-0"): False,
                   os.path.join(self.user, "workspaces", f".Classic.json.tmp-{dead}-4"): False,
                   os.path.join(auto, f".a_001.qxscene.tmp-{dead}-2"): False,
                   os.path.join(auto, f".a_002.qxscene.tmp-{alive}-3"): True}
        os.makedirs(os.path.join(self.user, "workspaces"), exist_ok=True)
        for path in planted:
            open(path, "wb").write(b"torn")
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveLocation {auto}\r\n")
        run = self.program(["-frames", "3"])
        self.expect(run.returncode == 0, f"start with leftovers: exit {run.returncode}")
        for path, stays in planted.items():
            self.expect(os.path.exists(path) == stays, f"{path}: {'removed' if stays else 'kept'} at the start")
        os.remove(os.path.join(self.user, "prefs.txt"))

    def fifo(self):
        """A pipe named as a scene or a model, with nobody writing to it, is refused at once."""
        pipe = self.path("pipe.qxscene")
        os.mkfifo(pipe)
        model = self.path("pipe.obj")
        os.mkfifo(model)
        for args in (["scene", "tree", pipe], ["import", "load", model]):
            start = time.monotonic()
            run = subprocess.run([self.kvtool, *args], env=self.env, capture_output=True, text=True, timeout=60)
            self.expect(run.returncode == 1 and "is not a regular file" in run.stderr and time.monotonic() - start < 2,
                        f"{args[:2]} on a pipe: exit {run.returncode} {run.stderr[-300:]!r}")
        start = time.monotonic()
        run = self.program([pipe, "-frames", "3"], timeout=60)
        self.expect(f"{pipe} is not a regular file" in run.stdout and "scene path=" not in run.stdout,
                    f"the program on a pipe: exit {run.returncode} {run.stdout[-400:]!r}")
        # The failed open makes the script exit 1 at its end; the next line still runs.
        out = self.editor([f"open {pipe}", "print"], code=1)
        self.expect(f"{pipe} is not a regular file" in out and any(l.startswith("scene path= ") for l in out),
                    f"the editor on a pipe: {out[-4:]}")

    def autosave_kept_through_kills(self, kills):
        """Max Saves 1: killed right after an old copy was removed, the lock names a readable
        autosave every time (the new copy is written, and the lock moved to it, before that)."""
        auto = self.path("keep1")
        os.makedirs(auto)
        a = self.path("a.qxscene")
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"autoSaveDuration 0.01\r\nautoSaveMaxCount 1\r\nautoSaveLocation {auto}\r\n")
        edits = "".join(f"set Lamp translation {i} 2 2\nwait 1.2\n" for i in range(8))
        commands = self.write("keep1.txt", f"open {a}\n{edits}wait 1000\n")
        for i in range(kills):
            log_path = self.path(f"keep1-{i}.log")
            log = open(log_path, "w")
            process = subprocess.Popen([self.kelvane, "-headless", "-commands", commands], env=self.env, cwd=self.folder,
                                       stdout=log, stderr=subprocess.STDOUT)
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and "exeeded max count, removed" not in open(log_path).read():
                time.sleep(0.05)
            process.send_signal(signal.SIGKILL)
            process.wait()
            lock = self.lock()
            named = lock[2] if lock else ""
            self.expect(named and os.path.exists(named), f"kill {i}: the lock names {named!r}, folder {os.listdir(auto)}")
            if named and os.path.exists(named):
                tree = subprocess.run([self.kvtool, "scene", "tree", named], env=self.env, capture_output=True, text=True,
                                      timeout=300)
                self.expect(tree.returncode == 0, f"kill {i}: {named} unreadable: {tree.stderr[-300:]}")
        os.remove(os.path.join(self.user, "prefs.txt"))
        if os.path.exists(os.path.join(self.user, "kelvane.lock")):
            os.remove(os.path.join(self.user, "kelvane.lock"))

    def save_loop(self, kills):
        scene = self.big_scene(200000)
        out = self.path("loop.qxscene")
        states = []
        run = subprocess.run([self.kvtool, "shell", "save-loop", scene, out, "--count", "2"], env=self.env,
                             capture_output=True, timeout=600)
        self.expect(run.returncode == 0, f"save-loop: {run.stderr[-400:]}")
        states.append(open(out, "rb").read())
        run = subprocess.run([self.kvtool, "shell", "save-loop", scene, out, "--count", "1"], env=self.env,
                             capture_output=True, timeout=600)
        states.append(open(out, "rb").read())
        self.expect(states[0] != states[1], "the two states do not differ")
        rng = random.Random(68)
        for i in range(kills):
            process = subprocess.Popen([self.kvtool, "shell", "save-loop", scene, out], env=self.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            process.stdout.readline()  # the first save is done: from now on every moment counts
            time.sleep(rng.uniform(0.0, 1.5))
            process.send_signal(signal.SIGKILL)
            process.wait()
            data = open(out, "rb").read()
            if not self.expect(data in states, f"kill {i}: the file is neither state ({len(data)} bytes)"):
                break
        # The next save of the file removes what the killed saves left beside it.
        subprocess.run([self.kvtool, "shell", "save-loop", scene, out, "--count", "1"], env=self.env, capture_output=True,
                       timeout=600)
        left = [name for name in os.listdir(self.folder) if name.startswith(".loop.qxscene.tmp-")]
        self.expect(not left, f"temporaries of killed saves remain: {left}")


def main():
    kvtool, kelvane = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    global TITLE
    TITLE = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()[0]
    kills = int(os.environ.get("KV_SAVE_KILLS", "12"))
    with tempfile.TemporaryDirectory() as folder:
        check = Check(kvtool, kelvane, folder)
        if check.round_trip():
            check.bad_input()
            check.undo()
            check.autosave()
            check.autosave_folder_missing()
            check.crash_recovery()
            check.two_programs()
            check.two_programs_one_number()
            check.two_programs_one_number(terminated=True)
            check.user_folder_gone()
            check.fifo()
            check.startup_sweep()
            check.autosave_kept_through_kills(int(os.environ.get("KV_AUTOSAVE_KILLS", "3")))
            check.save_loop(kills)
        for problem in check.problems:
            print("PROBLEM:", problem)
        print("ok" if not check.problems else f"{len(check.problems)} problems")
        return 1 if check.problems else 0


if __name__ == "__main__":
    sys.exit(main())
