"""Small helpers of the checks that drive windows under Xvfb: running a program while reading
its output lines, finding a window by its title, reading its geometry, closing it the way a
window manager asks a window to close (WM_DELETE_WINDOW, sent with Xlib through ctypes); and
the set-up the program's runs share: user folders with the update check off, a quad model, the
main window of an open scene."""
import ctypes
import json
import os
import queue
import re
import signal
import subprocess
import threading
import time


class Program:
    """A running program whose standard output is read line by line in the background."""

    def __init__(self, args, env=None, **kwargs):
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, **kwargs)
        self.lines = []
        self._queue = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self._queue.put(line.rstrip("\n"))
        self._queue.put(None)

    def wait_for(self, pattern, timeout=60.0):
        """The first line (from now on, or already read) matching the pattern; None on timeout."""
        regex = re.compile(pattern)
        for line in self.lines:
            if regex.search(line):
                return line
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self._queue.get(timeout=0.1)
            except queue.Empty:
                continue
            if line is None:
                return None
            self.lines.append(line)
            if regex.search(line):
                return line
        return None

    def drain(self):
        while True:
            try:
                line = self._queue.get_nowait()
            except queue.Empty:
                return
            if line is not None:
                self.lines.append(line)

    def finish(self, timeout=30.0):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            code = None
        self._reader.join(timeout=5)
        self.drain()
        return code


PRODUCT = "Pellivar Kelvane 4"

# A quad of two triangles over [-1, 1] in the XY plane facing +Z, its UVs over the unit square.
QUAD_OBJ = ("v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
            "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")

# A closed cube over [-1, 1] on each axis, of the material "Grey", one UV for all corners.
BOX_OBJ = ("v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\nvt 0 0\nusemtl Grey\n"
           "f 1/1 3/1 2/1\nf 1/1 4/1 3/1\nf 5/1 6/1 7/1\nf 5/1 7/1 8/1\nf 1/1 2/1 6/1\nf 1/1 6/1 5/1\n"
           "f 2/1 3/1 7/1\nf 2/1 7/1 6/1\nf 3/1 4/1 8/1\nf 3/1 8/1 7/1\nf 4/1 1/1 5/1\nf 4/1 5/1 8/1\n")


def find_picture(shot, picture):
    """The top-left corner of the best match of the picture's alpha shape (normalised cross
    correlation through the FFT) and its score."""
    import numpy as np

    grey = shot.mean(axis=2)
    t = picture - picture.mean()
    th, tw = t.shape
    H, W = grey.shape
    size = (H + th, W + tw)
    corr = np.fft.irfft2(np.fft.rfft2(grey, size) * np.conj(np.fft.rfft2(t, size)), size)[:H - th + 1, :W - tw + 1]

    def window_sums(a):
        c = np.pad(a.cumsum(0).cumsum(1), ((1, 0), (1, 0)))
        return c[th:, tw:] - c[:-th, tw:] - c[th:, :-tw] + c[:-th, :-tw]
    n = th * tw
    s1, s2 = window_sums(grey), window_sums(grey * grey)
    var = np.maximum(s2 - s1 * s1 / n, 1e-9)
    score = corr / np.sqrt(var * (t * t).sum())
    y, x = np.unravel_index(np.argmax(score), score.shape)
    return int(x), int(y), float(score[y, x])


def program_env(folder, data="user", cache="cache"):
    """The environment of a program run whose home and user folders lie in the folder: the data
    folder FOLDER/DATA, the cache folder FOLDER/CACHE (None keeps the caller's: the test run's
    compiled shaders, found as the program finds them before HOME moves). The start-up news
    check would ask the real update host: the data folder's "prefs.txt" turns it off."""
    user = os.path.join(folder, data, PRODUCT)
    os.makedirs(user)
    with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 0\r\n")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, data), HOME=folder)
    callers = os.environ.get("XDG_CACHE_HOME", "")
    if cache is not None:
        env["XDG_CACHE_HOME"] = os.path.join(folder, cache)
    elif not callers.startswith("/") and os.environ.get("HOME", "").startswith("/"):
        env["XDG_CACHE_HOME"] = os.path.join(os.environ["HOME"], ".cache")
    return env


def write_quad(folder, name="quad.obj"):
    """QUAD_OBJ written to the folder; its path."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(QUAD_OBJ)
    return path


def paint_scene(kvtool, model, scene, folder, size, options=(), **kwargs):
    """`kvtool paint stroke` with no strokes: SCENE gets the model under a texture project with
    one paint layer of SIZE x SIZE texels, its maps written to the folder; options go before
    --write, kwargs to subprocess.run. The finished process."""
    strokes = os.path.join(folder, "none.txt")
    open(strokes, "w").close()
    return subprocess.run([kvtool, "paint", "stroke", model, "--size", "%dx%d" % (size, size), "--strokes", strokes,
                           *options, "--write", scene, "-o", folder], capture_output=True, text=True, timeout=300,
                          **kwargs)


def scene_window(kelvane, scene_name, timeout=60):
    """The program's viewable main window with the scene open: its title is the scene's file
    name, " | " and the first line of `kelvane --version`; None on timeout."""
    version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout
    return viewable_window(scene_name + " | " + (version.splitlines() or ["?"])[0], timeout=timeout)


def make_scene(kvtool, folder, env, commands, problems):
    """Runs the scene commands (which save the scene) with `kvtool scene run` in the folder; a
    failure is added to the problems."""
    with open(os.path.join(folder, "make.txt"), "w") as f:
        f.write(commands)
    made = subprocess.run([kvtool, "scene", "run", "make.txt"], cwd=folder, env=env, capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        problems.append("scene run: %s" % made.stderr[-300:])


def main_window(program, kelvane, scene_name, problems, timeout=180):
    """The main window of a program started on the scene, once it printed the scene's path; None,
    with the problem added, when none came."""
    window = scene_window(kelvane, scene_name, timeout=timeout) if program.wait_for(r"^scene path=", timeout) else None
    if window is None:
        problems.append("no program window: %s" % program.lines[-5:])
    return window


def hand_pause(seconds):
    """Sleeps between two input events at a hand's pace: longer where the program has fewer than
    four cores to draw its frames on (the software driver's frames then come slower, and events
    sent faster are merged or dropped)."""
    time.sleep(seconds * max(1.0, 4.0 / max(1, len(os.sched_getaffinity(0)))))


def hand_drag(window, height, midway_key=None):
    """A left drag across the window's middle fifth at HEIGHT (0 top, 1 bottom), at a hand's pace:
    the software driver's frames take longer than xdotool's moves, and motion sent faster is
    merged or dropped. MIDWAY_KEY (an xdotool key name) is typed halfway, the button held."""
    x0, y0, w, h = geometry(window)
    y = y0 + int(h * height)
    xa, xb = x0 + w * 40 // 100, x0 + w * 60 // 100
    xdotool("mousemove", "--sync", xa, y)
    hand_pause(0.3)
    xdotool("mousedown", 1)
    hand_pause(0.3)
    for i in range(1, 11):
        xdotool("mousemove", "--sync", xa + (xb - xa) * i // 10, y)
        hand_pause(0.2)
        if i == 5 and midway_key:
            xdotool("key", midway_key)
            hand_pause(0.3)
    xdotool("mouseup", 1)
    hand_pause(0.3)


def drag_tool_across_window(kelvane, scene, folder, tool, env, problems):
    """Opens SCENE in the program with -commands that select "Texture Project 1", make TOOL
    current and save the layer's Albedo map before and after xdotool drags the left button
    across the middle of the window at a hand's pace (the program waits for the drag's end on a
    file the check writes); problems are appended. Returns the paths
    of the two maps (either may be missing)."""
    before, after = os.path.join(folder, "before.png"), os.path.join(folder, "after.png")
    dragged = os.path.join(folder, "dragged")
    commands = os.path.join(folder, "commands.txt")
    with open(commands, "w") as f:
        f.write('pass 10\nselect "Texture Project 1"\npass 3\ntool %s\npass 5\nsavemap albedo %s\nwaitfile %s 240\n'
                'pass 10\nsavemap albedo %s\nquit\n' % (tool, before, dragged, after))
    program = Program([kelvane, scene, "-commands", commands], env=env)
    try:
        if not program.wait_for(r"^tool=%s" % tool, timeout=240):
            problems.append("%s did not become the current tool: %s" % (tool, program.lines[-8:]))
            return before, after
        if not program.wait_for(r"^savedmap=", timeout=120):
            problems.append("the first map was not saved: %s" % program.lines[-8:])
            return before, after
        window = scene_window(kelvane, os.path.basename(scene))
        if window is None:
            problems.append("no program window")
            return before, after
        hand_drag(window, 0.5)
        open(dragged, "w").close()
        if not program.wait_for(r"^savedmap=%s" % re.escape(after), timeout=120):
            problems.append("the second map was not saved: %s" % program.lines[-8:])
    finally:
        open(dragged, "a").close()
        code = program.finish(timeout=120)
        if code != 0:
            problems.append("the program ended with %s: %s" % (code, program.lines[-5:]))
    return before, after


def visible_window(pattern, timeout=60):
    """The first visible window whose title matches the pattern, as xdotool's search finds it;
    None when it finds none."""
    found = run("xdotool", "search", "--sync", "--onlyvisible", "--name", pattern, timeout=timeout).split()
    return int(found[0]) if found else None


def report(problems, what):
    """Prints the problems and the verdict; the exit code."""
    for problem in problems:
        print(problem)
    print(f"{what}:", "FAILED" if problems else "ok")
    return 1 if problems else 0


def run(*args, timeout=30):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=timeout, check=True).stdout


class ScriptRun:
    """A kvtool gui script run in the real window: its print lines as key and value, and its holds."""

    def __init__(self, kvtool, path):
        self.program = Program([kvtool, "gui", "run", path, "--sdl"], stdin=subprocess.PIPE)
        self.read = 0

    def parse(self, key, text):
        """A print's value: JSON where it parses, else the text."""
        try:
            return json.loads(text)
        except ValueError:
            return text

    def value(self, key, timeout=60):
        """The next print of the key; None when the run ended first."""
        deadline = time.monotonic() + timeout
        ended = False
        while True:
            self.program.drain()
            for index in range(self.read, len(self.program.lines)):
                line = self.program.lines[index]
                if line.startswith(key + "="):
                    self.read = index + 1
                    return self.parse(key, line[len(key) + 1:])
            if ended or time.monotonic() > deadline:
                return None
            # Once the run has ended, its last lines are read once more.
            ended = self.program.process.poll() is not None
            time.sleep(0.2 if ended else 0.05)

    def release(self):
        """Ends the script's hold, once the X server has handled what xdotool sent."""
        # Each xdotool run ends with a round trip (closing its display syncs); one more, that
        # looks at no window (a menu's may be going away), for good measure.
        run("xdotool", "getdisplaygeometry")
        self.program.process.stdin.write("\n")
        self.program.process.stdin.flush()

    def type_into(self, point, text):
        """Clicks the box at the point in a pass of its own, then types ctrl+a, the text and Return in
        one pass: the keys are queued while the program is stopped, as a slow machine's pass takes
        them, and the box gets every key."""
        xdotool("mousemove", "--sync", *point)
        xdotool("click", 1)
        self.release()
        pid = self.program.process.pid
        os.kill(pid, signal.SIGSTOP)
        try:
            run("xdotool", "key", "--delay", "0", "ctrl+a", "type", "--delay", "0", "--", text)
            run("xdotool", "key", "Return")
            run("xdotool", "getdisplaygeometry")
        finally:
            os.kill(pid, signal.SIGCONT)
        self.release()


def run_script(kvtool, folder, name, scene_text, script_of, act, problems):
    """Runs a kvtool gui script in the real window on a scene file of the given text: script_of
    gives the script for the scene's path, act drives the run. A run that does not end on
    "script ok" adds a problem."""
    scene = os.path.join(folder, name + ".txt")
    with open(scene, "w") as f:
        f.write(scene_text)
    path = os.path.join(folder, name + ".kvs")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script_of(scene))
    r = ScriptRun(kvtool, path)
    try:
        act(r)
    finally:
        r.program.process.stdin.close()
        code = r.program.finish(timeout=60)
    if code != 0 or not r.program.lines or r.program.lines[-1] != "script ok":
        problems.append(f"the {name} run ended with {code}: {r.program.lines[-5:]}")

def find_window(title, timeout=30):
    out = run("xdotool", "search", "--sync", "--name", "^" + re.escape(title) + "$", timeout=timeout)
    return int(out.split()[0])


def viewable_window(title, timeout=30):
    """A mapped top-level window whose WM_NAME begins with the title, found from the moment it
    can take keys (xdotool's search also matches unmapped helper windows); None on timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            words = line.split(None, 1)
            if len(words) == 2 and words[1].startswith(f'"{title}"'):
                state = subprocess.run(["xwininfo", "-id", words[0]], capture_output=True, text=True).stdout
                if "IsViewable" in state:
                    return int(words[0], 16)
        time.sleep(0.2)
    return None


def geometry(window):
    """(x, y, width, height) of the window as xwininfo gives them."""
    info = run("xwininfo", "-id", str(window))
    value = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")


def xdotool(*args):
    run("xdotool", *[str(a) for a in args])


def frame_at(point, pid):
    """The smallest window of the program containing the point: its floating frames open over
    the main frame, and without a window manager nothing raises them."""
    best = None
    for window in run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "").split():
        try:
            shell = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", window).split())
        except subprocess.CalledProcessError:
            continue
        x, y, w, h = (int(shell[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        if x <= point[0] < x + w and y <= point[1] < y + h and (best is None or w * h < best[1]):
            best = (window, w * h)
    return best[0] if best else None


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(window):
    """Asks the window to close as a window manager does: WM_PROTOCOLS / WM_DELETE_WINDOW."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("no X display")
    event = _Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def drop_focus():
    """Gives the keyboard focus to no window, as when the user works in another program."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("no X display")
    x11.XSetInputFocus(display, 0, 0, 0)  # None, RevertToNone, CurrentTime
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def wait_saved(program, count, timeout):
    """Waits until PROGRAM has printed COUNT "saved=" lines (the command language's save), at
    most TIMEOUT seconds; whether it did."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if sum(1 for line in program.lines if line.startswith("saved=")) >= count:
            return True
        program.wait_for(r"^saved=", timeout=1.0)
        program.drain()
    return False


def run_and_close(kelvane, env, folder, title, problems, what, act=None, settle=1.0):
    """One run of the program in its real window: waits for the first frame, lets it settle,
    runs `act` (if given), closes the window as the window manager does (which saves the
    workspace) and notes a run that never showed its frame or exited with an error. Returns the
    lines the program printed."""
    program = Program([kelvane, "-first-frame", os.path.join(folder, "first.png")], env=env)
    try:
        # The first pass compiles the shaders on a cold cache: a slow start is no fault.
        if not program.wait_for(r"^first-frame ", timeout=180):
            problems.append(f"{what}: no first frame: {program.lines[-5:]}")
            return
        window = find_window(title)
        time.sleep(settle)
        if act:
            act()
        close_window(window)
    finally:
        code = program.finish(timeout=60)
    if code != 0:
        problems.append(f"{what}: exit code {code}: {program.lines[-5:]}")
    return program.lines
