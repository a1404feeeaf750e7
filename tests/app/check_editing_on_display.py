#!/usr/bin/python3
"""Editing in the program's window under Xvfb, keys sent by xdotool through the real frame:
- one key press runs its main-menu row once: Ctrl+K adds one camera, Ctrl+Z undoes one step,
  Ctrl+S writes the scene once ("writing scene file" with KV_LOG=debug), F11 renders once;
- Ctrl+O of a scene file cut short shows "Scene Read Error" and keeps the open scene;
- the title is "m.qxscene* | Pellivar Kelvane VERSION" (the version as --version prints it)
  while the scene differs from its file and loses the "*" when it is saved;
- Ctrl+Q after an undo away from the saved state asks "Quit"; Escape cancels, and the keys reach
  the window again without it being chosen for them (the box gave the focus back);
- exit() typed into the Console asks "Quit" as well, and Escape keeps the program open;
- closing the window then asks "Quit" again; Yes saves the state and the program leaves with 0;
- killed with SIGKILL after an autosave, the next start offers it ("Crash Detected...", Return
  takes it); the recovered scene is m.qxscene with unsaved changes, and Ctrl+S writes
  m.qxscene while nothing in the autosave folder changes;
- SIGTERM while the Open dialog waits for the user ends the program within two seconds, as it
  does when the window is idle (the dialog is a stand-in zenity that never answers);
- a plugin chosen in Edit > Plugins that calls sys.exit(4) asks "Quit" about the unsaved
  changes (it ended the program at once, changes and all); Escape keeps the program open, and
  the second time Yes saves the changes and the program leaves with 4;
- SIGTERM while a plugin chosen there waits for its child process ends the program within a few
  seconds with 143, after autosaving the unsaved change, and the child goes with it;
- the main window destroyed by another client (`xdotool windowclose`) with an unsaved camera ends
  the program with 0 (Xlib's answer to the requests on the gone window exited with 1 and then
  crashed): the change is in a new autosave, the scene file is untouched and the lock stays, so
  that the next start offers the autosave.

Usage: check_editing_on_display.py KELVANE KVTOOL"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from xwindows import Program, close_window, geometry, report, viewable_window
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

PRODUCT = "Pellivar Kelvane 4"


def title_of(window):
    return subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True).stdout.strip()


def wait_title(window, title, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if title_of(window) == title:
            return True
        time.sleep(0.1)
    return False


def wait_gone(title, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        if f'"{title}"' not in tree:
            return True
        time.sleep(0.2)
    return False


def cameras(kvtool, path):
    out = subprocess.run([kvtool, "scene", "tree", path], capture_output=True, text=True, timeout=120).stdout
    return sum(1 for line in out.splitlines() if line.split()[1:2] == ["CAMO"])


def count(program, text):
    program.drain()
    return sum(1 for line in program.lines if text in line)


class Session:
    def __init__(self, kelvane, kvtool, folder):
        self.kelvane, self.kvtool, self.folder = kelvane, kvtool, folder
        self.problems = []
        self.auto = os.path.join(folder, "auto")
        self.user = os.path.join(folder, "xdg", PRODUCT)
        os.makedirs(self.auto)
        os.makedirs(self.user)
        # HOME is the folder, so that renders land in it.
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(),
                        KV_LOG="debug")
        version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
        self.product = version[0] if version else "?"
        self.scene = os.path.join(folder, "m.qxscene")
        subprocess.run([kvtool, "scene", "new", self.scene], check=True, capture_output=True, timeout=300)

    def expect(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok

    def prefs(self, duration):
        # The start-up news check would ask the real update host: off for these runs.
        with open(os.path.join(self.user, "prefs.txt"), "w", newline="") as f:
            f.write(f"updateCheck 0\r\nautoSaveDuration {duration}\r\nautoSaveLocation {self.auto}\r\n")

    def title(self, dirty):
        return f"m.qxscene{'*' if dirty else ''} | {self.product}"

    def start(self, args):
        program = Program([self.kelvane, *args], env=self.env, cwd=self.folder)
        if not self.expect(program.wait_for(r"^first-frame ", timeout=180), f"no first frame: {program.lines[-5:]}"):
            return program, None
        return program, viewable_window(self.title(False), timeout=60) or viewable_window(self.title(True), timeout=5)

    def key(self, window, combo, settle=1.0):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
        # To the focused window through the test extension: a combination whose box takes the
        # focus before the releases would otherwise leave its keys held down in the server.
        subprocess.run(["xdotool", "key", combo], check=True, timeout=30)
        time.sleep(settle)

    def answer_box(self, caption, key):
        box = viewable_window(caption, timeout=240)
        if not self.expect(box, f"no '{caption}' box"):
            return False
        time.sleep(0.5)
        subprocess.run(["xdotool", "windowfocus", "--sync", str(box)], capture_output=True, timeout=30)
        subprocess.run(["xdotool", "key", key], capture_output=True, timeout=30)
        return True

    def choose_plugin(self, window):
        # Edit, then along the "Plugins" row into its submenu, then down to its "stop" row.
        x, y, _, _ = geometry(window)
        for dx, dy, click in ((73, 9, True), (80, 125, False), (98, 126, False), (200, 126, False),
                              (300, 126, False), (300, 202, True)):
            subprocess.run(["xdotool", "mousemove", str(x + dx), str(y + dy)], check=True, timeout=30)
            time.sleep(0.4)
            if click:
                subprocess.run(["xdotool", "click", "1"], check=True, timeout=30)
                time.sleep(0.6)

    def shortcuts(self):
        self.prefs(30)
        # The Open dialog answers with a copy of the scene cut short; boxes are zenity's own.
        cut = os.path.join(self.folder, "cut.qxscene")
        with open(self.scene, "rb") as f:
            whole = f.read()
        with open(cut, "wb") as f:
            f.write(whole[:len(whole) // 2])
        bin_dir = os.path.join(self.folder, "answers")
        os.makedirs(bin_dir)
        with open(os.path.join(bin_dir, "zenity"), "w") as f:
            f.write(f"#!/bin/sh\ncase \"$1\" in --file-selection) echo '{cut}'; exit 0;; esac\n"
                    f"exec '{shutil.which('zenity') or '/usr/bin/zenity'}' \"$@\"\n")
        os.chmod(os.path.join(bin_dir, "zenity"), 0o755)
        env = self.env
        self.env = dict(env, PATH=bin_dir + os.pathsep + env.get("PATH", ""))
        program, window = self.start([self.scene])
        self.env = env
        if not self.expect(window, f"no window titled {self.title(False)!r}"):
            program.process.kill()
            return
        self.key(window, "ctrl+k")
        self.expect(wait_title(window, self.title(True)), f"after Ctrl+K the title is {title_of(window)!r}")
        self.key(window, "ctrl+s")
        self.expect(wait_title(window, self.title(False)), f"after Ctrl+S the title is {title_of(window)!r}")
        self.expect(count(program, "writing scene file") == 1, f"Ctrl+S wrote {count(program, 'writing scene file')} times")
        self.expect(cameras(self.kvtool, self.scene) == 2, f"Ctrl+K: {cameras(self.kvtool, self.scene)} cameras, not 2")
        # Ctrl+O of a scene file cut short: the read error, and the open scene stays open.
        self.key(window, "ctrl+o", settle=0.0)
        if self.answer_box("Scene Read Error", "Return"):
            self.expect(wait_gone("Scene Read Error"), "Return left the \"Scene Read Error\" box open")
            time.sleep(1)
            self.expect(title_of(window) == self.title(False), f"after the bad file the title is {title_of(window)!r}")
        # Two cameras more, one step back: three.
        for combo in ("ctrl+k", "ctrl+k", "ctrl+z", "ctrl+s"):
            self.key(window, combo)
        self.expect(wait_title(window, self.title(False)), f"after the second Ctrl+S the title is {title_of(window)!r}")
        self.expect(cameras(self.kvtool, self.scene) == 3, f"Ctrl+Z: {cameras(self.kvtool, self.scene)} cameras, not 3")
        self.key(window, "F11", settle=0.0)
        self.expect(program.wait_for("^writing image ", timeout=240), "F11 wrote no image")
        time.sleep(3)
        self.expect(count(program, "image render time:") == 1, f"F11 rendered {count(program, 'image render time:')} times")
        # Undo away from the saved state. Ctrl+Q asks "Quit"; Escape cancels it, and the window has
        # the keys again: a Ctrl+K sent to no window in particular adds a camera.
        self.key(window, "ctrl+z")
        self.expect(wait_title(window, self.title(True)), f"after the undo the title is {title_of(window)!r}")
        self.key(window, "ctrl+q", settle=0.0)
        if self.answer_box("Quit", "Escape"):
            self.expect(wait_gone("Quit"), "Escape left the \"Quit\" box open")
            time.sleep(1)
            subprocess.run(["xdotool", "key", "ctrl+k"], check=True, timeout=30)
            time.sleep(1)
        # exit() typed into the Console asks "Quit" too (sys.exit ended the program at once, changes
        # and all, and exit() was no name at all); Escape keeps the program open.
        self.key(window, "ctrl+grave", settle=2.0)
        subprocess.run(["xdotool", "type", "--delay", "20", "exit(3)"], check=True, timeout=60)
        subprocess.run(["xdotool", "key", "Return"], check=True, timeout=30)
        time.sleep(2)
        if not self.expect(program.process.poll() is None, f"exit() in the Console: exit code {program.process.poll()}"):
            return
        if self.answer_box("Quit", "Escape"):
            self.expect(wait_gone("Quit"), "Escape left the console's \"Quit\" box open")
        self.expect(program.wait_for("the exit was cancelled", timeout=30) and program.process.poll() is None,
                    f"exit() in the Console, then Escape: exit code {program.process.poll()}")
        # Close: Quit asks again, and Yes saves the undone state with that camera.
        close_window(window)
        self.answer_box("Quit", "Return")
        code = program.finish(timeout=120)
        self.expect(code == 0, f"Quit: exit code {code}")
        self.expect(cameras(self.kvtool, self.scene) == 3, f"Yes saved {cameras(self.kvtool, self.scene)} cameras, not 3")

    def signal_in_dialog(self):
        # A dialog that never answers by itself: the program waits on its output.
        bin_dir = os.path.join(self.folder, "bin")
        os.makedirs(bin_dir)
        started = os.path.join(self.folder, "dialog-started")
        with open(os.path.join(bin_dir, "zenity"), "w") as f:
            f.write(f"#!/bin/sh\necho started > '{started}'\nexec sleep 120\n")
        os.chmod(os.path.join(bin_dir, "zenity"), 0o755)
        self.prefs(30)
        env = self.env
        self.env = dict(env, PATH=bin_dir + os.pathsep + env.get("PATH", ""))
        program, window = self.start([self.scene])
        self.env = env
        if not self.expect(window, "no window for the dialog run"):
            program.process.kill()
            return
        self.key(window, "ctrl+o", settle=0.0)
        deadline = time.monotonic() + 60
        while not os.path.exists(started) and time.monotonic() < deadline:
            time.sleep(0.1)
        if not self.expect(os.path.exists(started), "Ctrl+O started no file dialog"):
            program.process.kill()
            return
        time.sleep(1)
        sent = time.monotonic()
        program.process.send_signal(signal.SIGTERM)
        code = program.finish(timeout=2)
        took = time.monotonic() - sent
        self.expect(code == 128 + signal.SIGTERM and program.wait_for("ending on signal 15", timeout=1),
                    f"SIGTERM during the Open dialog: exit code {code} after {took:.1f} s")

    def plugin_exit(self):
        plugins = os.path.join(self.user, "plugins")
        os.makedirs(plugins, exist_ok=True)
        with open(os.path.join(plugins, "stop.py"), "w") as f:
            f.write("import sys\nprint('stopping', flush=True)\nsys.exit(4)\n")
        self.prefs(30)
        before = cameras(self.kvtool, self.scene)
        program, window = self.start([self.scene])
        if not self.expect(window, "no window for the plugin run"):
            program.process.kill()
            return
        self.key(window, "ctrl+k")
        self.expect(wait_title(window, self.title(True)), f"after Ctrl+K the title is {title_of(window)!r}")

        def choose_stop():
            self.choose_plugin(window)

        choose_stop()
        if not self.expect(program.wait_for("stopping", timeout=60), "Edit > Plugins > stop did not run"):
            program.process.kill()
            return
        time.sleep(1)
        if not self.expect(program.process.poll() is None, f"sys.exit in a plugin: exit code {program.process.poll()}"):
            return
        if self.answer_box("Quit", "Escape"):
            self.expect(program.wait_for("the exit was cancelled", timeout=30) and program.process.poll() is None,
                        f"sys.exit in a plugin, then Escape: exit code {program.process.poll()}")
        choose_stop()
        # Yes: the changes are saved, and the program leaves with the plugin's code.
        if self.answer_box("Quit", "Return"):
            code = program.finish(timeout=60)
            self.expect(code == 4, f"sys.exit(4) in a plugin, then Yes: exit code {code}")
        else:
            program.process.kill()
        self.expect(cameras(self.kvtool, self.scene) == before + 1,
                    f"Yes saved {cameras(self.kvtool, self.scene)} cameras, not {before + 1}")

    def plugin_blocked(self):
        # A plugin chosen in Edit > Plugins that waits for a child process (a call the interrupt
        # cannot reach: it waited out a grace and left without autosaving, the child running on).
        plugins = os.path.join(self.user, "plugins")
        os.makedirs(plugins, exist_ok=True)
        with open(os.path.join(plugins, "stop.py"), "w") as f:
            f.write("import subprocess\nchild = subprocess.Popen(['sleep', '100'])\n"
                    "print('stopping', child.pid, flush=True)\nchild.wait()\n")
        self.prefs(30)
        program, window = self.start([self.scene])
        if not self.expect(window, "no window for the blocked plugin run"):
            program.process.kill()
            return
        self.key(window, "ctrl+k")
        self.choose_plugin(window)
        if not self.expect(program.wait_for("stopping", timeout=60), "Edit > Plugins > stop did not run"):
            program.process.kill()
            return
        child = int(next(line for line in program.lines if line.startswith("stopping")).split()[1])
        time.sleep(0.5)
        sent = time.monotonic()
        program.process.send_signal(signal.SIGTERM)
        code = program.finish(timeout=20)
        took = time.monotonic() - sent
        self.expect(code == 128 + signal.SIGTERM and took < 5, f"SIGTERM in a blocked plugin: exit code {code} after {took:.1f} s")
        program.drain()
        self.expect(any(line.startswith("Auto save succeeded") for line in program.lines)
                    and any("ending on signal 15" in line for line in program.lines)
                    and "KeyboardInterrupt" in program.lines, f"SIGTERM in a blocked plugin: {program.lines[-8:]}")
        gone = False
        for _ in range(50):
            try:
                with open(f"/proc/{child}/stat") as f:
                    gone = f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
            except OSError:
                gone = True
            if gone:
                break
            time.sleep(0.1)
        if not self.expect(gone, "SIGTERM in a blocked plugin left its child process running"):
            os.kill(child, signal.SIGKILL)

    def recovery(self):
        self.prefs(0.01)
        program, window = self.start([self.scene])
        if not self.expect(window, "no window for the autosave run"):
            program.process.kill()
            return
        self.key(window, "ctrl+k", settle=0.0)
        self.expect(program.wait_for("^Auto save succeeded", timeout=120), "no autosave")
        program.process.send_signal(signal.SIGKILL)
        program.finish(timeout=30)
        before = {name: os.stat(os.path.join(self.auto, name)).st_mtime_ns for name in os.listdir(self.auto)}
        self.prefs(30)
        program = Program([self.kelvane], env=self.env, cwd=self.folder)
        if not self.answer_box("Crash Detected...", "Return"):
            program.process.kill()
            return
        self.expect(program.wait_for("^Loading most recent autosave.", timeout=120), "the autosave was not loaded")
        window = viewable_window(self.title(True), timeout=120)
        if self.expect(window, "the recovered scene is not m.qxscene with unsaved changes"):
            self.key(window, "ctrl+s")
            self.expect(wait_title(window, self.title(False)), f"after Ctrl+S the title is {title_of(window)!r}")
            close_window(window)
        code = program.finish(timeout=120)
        self.expect(code == 0, f"the recovered run: exit code {code}")
        writes = [line for line in program.lines if line.startswith("writing scene file ")]
        self.expect(writes == [f"writing scene file {self.scene}..."], f"the recovered scene's save: {writes}")
        self.expect(cameras(self.kvtool, self.scene) == 4, f"m.qxscene holds {cameras(self.kvtool, self.scene)} cameras, not 4")
        after = {name: os.stat(os.path.join(self.auto, name)).st_mtime_ns for name in os.listdir(self.auto)}
        self.expect(after == before, f"the autosave folder changed: {before} -> {after}")


    def window_destroyed(self):
        self.prefs(30)
        # The run before ended on a signal with an unsaved change: its lock would bring the
        # crash prompt up first.
        lock = os.path.join(self.user, "kelvane.lock")
        if os.path.exists(lock):
            os.remove(lock)
        stored = cameras(self.kvtool, self.scene)
        earlier = set(os.listdir(self.auto))
        program, window = self.start([self.scene])
        if not self.expect(window, "no window for the destroyed-window run"):
            program.process.kill()
            return
        self.key(window, "ctrl+k")
        if not self.expect(wait_title(window, self.title(True)), f"after Ctrl+K the title is {title_of(window)!r}"):
            program.process.kill()
            return
        subprocess.run(["xdotool", "windowclose", str(window)], check=True, timeout=30)
        code = program.finish(timeout=120)
        self.expect(code == 0, f"the window destroyed by another client: exit code {code}, {program.lines[-6:]}")
        made = sorted(set(os.listdir(self.auto)) - earlier)
        self.expect(len(made) == 1 and cameras(self.kvtool, os.path.join(self.auto, made[0])) == stored + 1,
                    f"the unsaved camera's autosave: {made}")
        self.expect(cameras(self.kvtool, self.scene) == stored, "the scene file changed")
        self.expect(os.path.exists(lock), "the lock that offers the autosave is gone")


def main():
    kelvane, kvtool = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as folder:
        session = Session(kelvane, kvtool, folder)
        session.shortcuts()
        session.signal_in_dialog()
        session.recovery()
        session.plugin_exit()
        session.plugin_blocked()
        session.window_destroyed()
        return report(session.problems, "editing on the display")


if __name__ == "__main__":
    sys.exit(main())
