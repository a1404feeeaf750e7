"""The plugin menu and plugin windows through kvtool gui run: the folder scan of the default and
the user plugin folder, the menu's actions, plugin windows and their controls, their lifetime
and hostile folders. Usage: check_plugins.py KVTOOL."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL", message)


class Run:
    """One folder with a data folder of its own (so that its "plugin" folder is the check's) and a
    user folder; run() runs a kvtool gui run script and returns the print lines by key."""

    def __init__(self, kvtool, folder):
        self.kvtool, self.folder = kvtool, folder
        self.data = os.path.join(folder, "data")
        os.makedirs(self.data)
        for name in os.listdir(os.path.join(SOURCE, "data")):
            if name != "plugin":
                os.symlink(os.path.join(SOURCE, "data", name), os.path.join(self.data, name))
        self.default = os.path.join(self.data, "plugin")
        self.user = os.path.join(folder, "xdg", "Pellivar Kelvane 4", "plugins")
        os.makedirs(self.default)
        os.makedirs(self.user)

    def write(self, folder, name, text):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        return path

    def run(self, script):
        path = os.path.join(self.folder, "run.kvs")
        with open(path, "w") as f:
            f.write("main 1000 700\n" + script)
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.folder, "xdg"), HOME=self.folder,
                   KELVANE_DATA_DIR=self.data)
        start = time.monotonic()
        p = subprocess.run([self.kvtool, "gui", "run", path], env=env, cwd=SOURCE, capture_output=True, text=True,
                           timeout=300)
        self.seconds = time.monotonic() - start
        out = {}
        for line in p.stdout.splitlines():
            key, _, value = line.partition("=")
            if key in ("pluginmenu", "pywindows", "logged", "alive", "frames"):
                value = json.loads(value)
                if key == "logged":
                    value = [v for v in value if v.strip() and not v.startswith(("opening ", "cannot open sky",
                                                                                  "created "))]
                out.setdefault(key, []).append(value)
            elif key == "focus":
                out.setdefault(key, []).append(value)
        check(p.returncode == 0, f"run exit {p.returncode}: {p.stderr[-400:]}")
        return out


def labels(menu):
    return [(e["label"], labels(e["submenu"]) if e["submenu"] is not None else None) for e in menu]


def case_scan(kvtool, folder):
    r = Run(kvtool, folder)
    u = r.user
    r.write(u, "Tools/__main__.py", "print('tools main')\n")
    r.write(u, "Tools/other.py", "print('other')\n")
    r.write(u, "Kit/a.py", "print('kit a')\n")
    for name in ("v1.2/x.py", "site-packages/s.py", "__pycache__/c.py", "Empty/README"):
        r.write(u, name, "print(1)\n")
    r.write(u, "UP.PY", "print('up')\n")
    r.write(u, "README", "")
    r.write(u, "dup.py", "print('dup user')\n")
    r.write(r.default, "dup.py", "print('dup default')\n")
    os.symlink("/", os.path.join(u, "root"))
    os.symlink("/usr/lib/python3.11/os.py", os.path.join(u, "outside.py"))
    os.symlink(os.path.join(u, "Kit"), os.path.join(u, "Inside"))
    out = r.run("print pluginmenu\nrunagain\nprint logged\npluginmenu dup\npass\nrunagain\npass\nprint logged\n")
    menu = out["pluginmenu"][0]
    # Default folder first, then the user folder: folders before files, each group by name.
    # "Empty" holds a file that is no plugin: an empty submenu. "Inside" links within the folder.
    check(labels(menu) == [("dup", None), ("Empty", []), ("Inside", [("a", None)]), ("Kit", [("a", None)]),
                           ("Tools", None), ("UP", None), ("dup", None)],
          f"scan table {labels(menu)}")
    check("no plugin to run; select one first before you can re-run it" in out["logged"][0],
          f"run again before any run {out['logged'][0]}")
    check(out["logged"][1] == ["dup default", "dup default"], f"run again runs the first dup {out['logged'][1]}")


def case_menu_actions(kvtool, folder):
    r = Run(kvtool, folder)
    r.write(r.user, "cb.py", "import orvo\norvo.callbacks.onShutdownPlugin = lambda: print('cb bye')\n"
                             "print('cb start')\n")
    r.write(r.user, "win.py", "import orvo\nw = orvo.UIWindow('Win')\n"
                              "orvo.callbacks.onShutdownPlugin = lambda: print('win bye')\n")
    r.write(r.user, "dup.py", "print('dup second')\n")
    r.write(r.default, "dup.py", "print('dup first')\n")
    out = r.run("pluginmenu cb\nprint pluginmenu\npluginmenu cb\nprint pluginmenu\nprint logged\n"
                "pluginmenu dup\npass\nprint logged\n"
                "pluginmenu win\npass 2\nprint pywindows\nrefreshplugins\npass 2\nprint pywindows\nprint pluginmenu\n"
                "print logged\n")
    checked = [{e["label"]: e["checked"] for e in m} for m in out["pluginmenu"]]
    check(checked[0]["cb"] is True and checked[1]["cb"] is False, f"toggle checks {checked[:2]}")
    check(out["logged"][0] == ["cb start", "cb bye"], f"toggle runs and shuts down {out['logged'][0]}")
    check(out["logged"][1] == ["dup first"], f"first dup {out['logged'][1]}")
    check([w["title"] for w in out["pywindows"][0]] == ["Win"] and out["pywindows"][1] == [],
          f"refresh closes the window {out['pywindows']}")
    check(out["logged"][2] == ["win bye"] and not any(e["checked"] for e in out["pluginmenu"][2]),
          f"refresh shuts the plugin down {out['logged'][2]} {out['pluginmenu'][2]}")


WINDOW = """import orvo
w = orvo.UIWindow("Tools")
b = orvo.UIButton("Go")
b.onClick = lambda: print("clicked")
c = orvo.UICheckBox("Check")
c.onChange = lambda: print("check", c.value)
f = orvo.UITextFieldInt()
f.onChange = lambda: print("change", f.value)
f.onCancel = lambda: print("cancel", f.value)
s = orvo.UISliderFloat(0, 100, 2)
l = orvo.UIListBox("List")
for n in "ABC":
    l.addItem(n)
l.onSelect = lambda: print("select", l.selectedItem)
for x in (b, c, f, s, l):
    w.addElement(x)
print("size", w.width, w.height, len(w.getElements()))
f.value = 7
l.selectItemByName("B")
l.selectedItem = 5
print("kept", l.selectedItem)
l.selectNone()
print("none", l.selectedItem)
p = orvo.UIColorPicker()
for bad in (lambda: orvo.UIWindow("Tools"), lambda: setattr(c, "value", 1), lambda: orvo.UIBaseSlider(),
            lambda: setattr(b, "onClick", 3), lambda: delattr(b, "text"),
            lambda: orvo.UIColorPicker().__setattr__("color", (1, 0, 0)),
            lambda: setattr(w, "width", float("nan")), lambda: setattr(s, "value", float("inf")),
            lambda: setattr(f, "width", 1e39), lambda: orvo.UISliderFloat(0, float("nan")),
            lambda: w.addSpace(float("inf")), lambda: setattr(p, "color", [1, float("nan"), 0]),
            lambda: setattr(p, "color", [1e39, 0, 0])):
    try:
        bad()
        print("no error")
    except Exception as e:
        print(type(e).__name__, e)
print("finite", w.width, s.value, f.width, p.color)
top = orvo.UISliderInt(2 ** 31 - 1, 2 ** 31 - 1)
print("int ends", orvo.UISliderInt(-2 ** 31, 2 ** 31 - 1).max, top.min, top.value)
p = orvo.UIColorPicker()
p.color = [1, 0, 0]
print("color", p.color)
print("sliders", orvo.UISliderFloat().value, orvo.UISliderInt(0, 1).value, orvo.UISliderInt(0, 10).value,
      orvo.UISliderFloat(0, 100, -3).logScale)
orvo.callbacks.onShutdownPlugin = lambda: print("bye")
"""


def case_window_controls(kvtool, folder):
    r = Run(kvtool, folder)
    r.write(folder, "win.py", WINDOW)
    script = os.path.join(folder, "win.py")
    out = r.run(f"plugin {script}\npass 3\nprint pywindows\nclick py:Tools:0\nclick py:Tools:1\n"
                "click py:Tools:2\ncombo Ctrl+A\ntype 42\nkey Return\npass\n"
                "click py:Tools:2\ncombo Ctrl+A\ntype 43\nkey Escape\npass 2\nprint logged\n")
    win = out["pywindows"][0]
    check([(w["title"], w["registered"], w["w"], w["h"]) for w in win] == [("Tools", "py_Tools", 300, 200)],
          f"window {win}")
    logged = out["logged"][0]
    expected = ["size 300.0 200.0 5", "select 1", "kept 1", "none -1",
                "Every UIWindow name must be unique.", "NameError Every UIWindow name must be unique.",
                "TypeError The attribute value must be a boolean", "TypeError cannot create 'orvo.UIBaseSlider' instances",
                "TypeError Callback function must be a Callable Object", "TypeError Cannot delete the attribute",
                "TypeError The attribute value must be a list of 3 floats", "color [1.0, 0.0, 0.0]",
                "sliders 0.5 1 5 1.0", "clicked", "check True", "change 42", "cancel 42"]
    # Prints arrive in pieces (one log line per write): join each print's pieces.
    text = " ".join(logged)
    for line in expected:
        check(line in text, f"window controls: {line!r} missing from {logged}")
    check(text.index("change 42") < text.index("cancel 42"), "commit before cancel")
    # Sizes and values that are not finite numbers are refused and change nothing.
    check(text.count("ValueError The attribute value must be a finite number") == 5 and
          text.count("ValueError The arguments must be finite numbers") == 2 and
          "finite 300.0 50.0 0.0 [1.0, 1.0, 1.0]" in text,
          f"non-finite sizes and values: {logged}")
    # The ends of the int range come back as they were given, not wrapped to the other end.
    check("int ends 2147483647 2147483647 2147483647" in text, f"int slider ends: {logged}")


LIFETIME = """import orvo
w = orvo.UIWindow("Life")
b = orvo.UIButton("x")
w.addElement(b)
d, l, t = orvo.UIDrawer("D"), orvo.UIListBox("L"), orvo.UILabel("T")
for c in (d, l, t):
    w.addElement(c)
kept = w.getElements()[0]
w.close()
try:
    kept.text
except Exception as e:
    print(type(e).__name__, e)
try:
    b.setIcon(ICON)
except Exception as e:
    print("icon", type(e).__name__, e)
# Every method of a control whose window has gone says so (they did nothing without a word);
# closing the window again is no error.
calls = [("getElements", lambda: w.getElements()), ("addElement", lambda: w.addElement(orvo.UIButton("y"))),
         ("addReturn", w.addReturn), ("addSpace", lambda: w.addSpace(4.0)), ("addStretchSpace", w.addStretchSpace),
         ("clearElements", w.clearElements), ("relative icon", lambda: b.setIcon("button.tga")),
         ("setIconPadding", lambda: b.setIconPadding(1, 1, 1, 1)), ("setMinor", lambda: d.setMinor(True)),
         ("addItem", lambda: l.addItem("a")), ("clearItems", l.clearItems),
         ("selectItemByName", lambda: l.selectItemByName("a")), ("selectNone", l.selectNone),
         ("setMonospaced", lambda: t.setMonospaced(True))]
for name, call in calls:
    try:
        call()
        print("gone", name, "accepted")
    except Exception as e:
        print("gone", name, type(e).__name__, e)
w.close()
print("closed again")
"""

ROUND = """import orvo
w = orvo.UIWindow("Round")
w.addElement(orvo.UIButton("x"))
w.addElement(orvo.UISliderInt(0, 10))
w.close()
"""


# A window placed inside a container it holds: each way round is refused, as the program's
# layout then never ended.
NEST = """import orvo
w = orvo.UIWindow("Nest")
d = orvo.UIDrawer("D")
s = orvo.UIScrollBox()
w.addElement(d)
inner = orvo.UIWindow("Inner")
inner.addElement(s)
outer = orvo.UIDrawer("O")
outer.containedControl = inner
for bad in (lambda: setattr(d, "containedControl", w), lambda: setattr(s, "containedControl", inner),
            lambda: inner.addElement(outer)):
    try:
        bad()
        print("nest accepted")
    except ValueError as e:
        print("nest", e)
w.addElement(outer)
print("nested", len(w.getElements()), d.containedControl)
"""


def case_lifetime(kvtool, folder):
    r = Run(kvtool, folder)
    r.write(r.user, "life.py", LIFETIME.replace("ICON", repr(os.path.join(SOURCE, "data/gui/control/button.tga"))))
    r.write(r.user, "keep.py", "import orvo\nw = orvo.UIWindow('Keep')\nprint('keep open')\n")
    r.write(folder, "round.py", ROUND)
    r.write(folder, "nest.py", NEST)
    r.write(folder, "slash.py", "import orvo\nw = orvo.UIWindow('a/b')\nw.addElement(orvo.UILabel())\n"
                                "orvo.callbacks.onShutdownPlugin = lambda: print('slash bye')\n")
    rounds = "".join(f"plugin {os.path.join(folder, 'round.py')}\npass 2\n" for _ in range(50))
    out = r.run("pass 2\nprint alive\npluginmenu life\npass 2\nprint pluginmenu\nprint logged\n"
                "pluginmenu keep\npass 2\nprint pluginmenu\n"
                f"{rounds}print alive\nprint pywindows\n"
                f"plugin {os.path.join(folder, 'slash.py')}\npass 2\nprint pywindows\nrefreshplugins\npass 2\n"
                f"print pywindows\nprint logged\nplugin {os.path.join(folder, 'nest.py')}\npass 3\nprint logged\n")
    nest = " ".join(out["logged"][-1])
    check(nest.count("nest A window cannot be placed inside itself") == 3 and "nested 2 None" in nest,
          f"a window inside itself {out['logged'][-1]}")
    menus = [{e["label"]: e["checked"] for e in m} for m in out["pluginmenu"]]
    check(menus[0]["life"] is False, f"closing the last window ends the plugin {menus[0]}")
    check("TypeError The Control doesn't exist anymore" in " ".join(out["logged"][0]),
          f"lost control {out['logged'][0]}")
    # An icon for a button whose window has gone: said as such, not as a file that cannot be read.
    check("icon TypeError The Control doesn't exist anymore" in " ".join(out["logged"][0]),
          f"an icon for a lost button {out['logged'][0]}")
    said = " ".join(out["logged"][0])
    lost = ("getElements", "addElement", "addReturn", "addSpace", "addStretchSpace", "clearElements", "relative icon",
            "setIconPadding", "setMinor", "addItem", "clearItems", "selectItemByName", "selectNone", "setMonospaced")
    check(all(f"gone {name} TypeError The Control doesn't exist anymore" in said for name in lost)
          and "accepted" not in said and "closed again" in said, f"methods of lost controls: {said}")
    check(menus[1]["keep"] is True, f"a window keeps the plugin {menus[1]}")
    # Only the frame of "Keep" stays from the rounds and the runs before them.
    check(out["alive"][1] == out["alive"][0] + 1, f"frames after 50 rounds {out['alive']}")
    titles = [w["registered"] for w in out["pywindows"][1]]
    check("py_a_b" in titles, f"a/b registered {out['pywindows'][1]}")
    check(out["pywindows"][2] == [] and "slash bye" in out["logged"][-2], f"a/b closes {out['pywindows'][2]}")


# A button that closes its window and opens a new one in its place (the window rebuilt).
REBUILD = """import orvo
count = [0]
def build():
    w = orvo.UIWindow("Rebuilt")
    b = orvo.UIButton("Rebuild%d" % count[0])
    def again():
        count[0] += 1
        w.close()
        build()
        print("rebuilt", count[0])
    b.onClick = again
    w.addElement(b)
build()
"""


def case_rebuild(kvtool, folder):
    """Closing the last window inside a callback ends the plugin only when the callback leaves it
    with no window: one that opens a new window keeps its plugin running."""
    r = Run(kvtool, folder)
    r.write(folder, "rb.py", REBUILD)
    r.write(folder, "end.py", "import orvo\nw = orvo.UIWindow('End')\nb = orvo.UIButton('Close')\n"
                              "b.onClick = lambda: w.close()\nw.addElement(b)\n"
                              "v = orvo.UIWindow('Gone')\nv.close()\nprint('file end')\n")
    out = r.run(f"plugin {os.path.join(folder, 'rb.py')}\npass 3\nclick text:Rebuild0\npass 3\nprint pywindows\n"
                f"click text:Rebuild1\npass 3\nprint pywindows\nplugin {os.path.join(folder, 'end.py')}\npass 3\n"
                "print pywindows\nclick text:Close\npass 3\nprint pywindows\nprint logged\n")
    titles = [[(w["title"], w["plugin"]) for w in p] for p in out["pywindows"]]
    check(titles[:2] == [[("Rebuilt", "rb.py")]] * 2 and "rebuilt 2" in " ".join(out.get("logged", [[]])[0]),
          f"a rebuilt window keeps its plugin {titles} {out.get('logged')}")
    if len(titles) < 4:
        return
    check(sorted(titles[2]) == [("End", "end.py"), ("Rebuilt", "rb.py")], f"a window closed in the file {titles[2:]}")
    check(titles[3] == [("Rebuilt", "rb.py")], f"closing the last window still ends {titles[3:]}")


# A plugin window given to addElement of another window.
ELEMENT = """import orvo
o = orvo.UIWindow("Outer")
b = orvo.UIButton("Clear")
b.onClick = lambda: (o.clearElements(), print("cleared"))
o.addElement(b)
i = orvo.UIWindow("Inner")
i.addElement(orvo.UIButton("x"))
o.addElement(i)
m = orvo.UIButton("Moved")
o.addElement(m)
q = orvo.UIWindow("Other")
q.addElement(m)
q.addElement(m)
print("moved", len(o.getElements()), len(q.getElements()))
q.close()
d1, d2, sb = orvo.UIDrawer("D1"), orvo.UIDrawer("D2"), orvo.UIScrollBox()
p = orvo.UIWindow("Panel")
d1.containedControl = p
d2.open = False
d2.containedControl = p
sb.containedControl = orvo.UIWindow("Panel2")
d2.containedControl = sb.containedControl
print("drawers", d1.containedControl, sb.containedControl, d2.containedControl.title)
orvo.callbacks.onShutdownPlugin = lambda: print("element bye")
"""


# A field being typed into when its window goes out of sight (a periodic tick clears, hides or
# closes the window).
FOCUS = """import orvo, sys
w = orvo.UIWindow("Focus")
w.addElement(orvo.UITextField())
d, inner = orvo.UIDrawer(), orvo.UIWindow("Inner")
inner.addElement(orvo.UITextField())
d.containedControl = inner
w.addElement(d)
ticks = [0]
def tick():
    ticks[0] += 1
    if ticks[0] == 2:
        exec(sys.argv[1])
orvo.callbacks.onPeriodicUpdate = tick
"""


SIZED = """import orvo
w = orvo.UIWindow("Sized")
w.addElement(orvo.UIButton("Top"))
w.width = 500
w.height = 300
v = orvo.UIWindow("Huge")
v.width = 1e30
try:
    v.height = -1
except ValueError as e:
    print("refused", e)
print("sizes", w.width, w.height, v.width <= 8192, v.height)
"""


def case_window_size(kvtool, folder):
    """A window given a size after it is shown takes its frame with it: the frame kept the size the
    window opened at and cut off the rest, the top rows with the first controls included. A size
    past the screen is held to the largest monitor's (a frame 1e30 wide could not be drawn), and a
    negative one is refused."""
    r = Run(kvtool, folder)
    out = r.run(f"plugin {r.write(folder, 'sized.py', SIZED)}\npass 3\nprint frames\nprint logged\n")
    frames = {f["name"]: f for f in out.get("frames", [[]])[0]}
    sized, huge = frames.get("py_Sized", {}), frames.get("py_Huge", {})
    check((sized.get("w"), sized.get("h")) == (506, 321) and 306 < huge.get("w", 0) <= 8192 + 6,
          f"frames follow their windows' sizes {sized} {huge}")
    text = " ".join(out.get("logged", [[]])[0])
    check("refused The window size must not be negative" in text and "sizes 500.0 300.0 True 200.0" in text,
          f"window sizes {text}")


def case_window_element(kvtool, folder):
    """A plugin window given as another window's element leaves its floating frame, as one given
    to a drawer does: it was drawn in both frames, and its own frame, lying over the other window,
    took the clicks meant for that window's buttons. Any control has one place."""
    r = Run(kvtool, folder)
    out = r.run(f"plugin {r.write(folder, 'el.py', ELEMENT)}\npass 3\nprint frames\nclick text:Clear\npass 3\n"
                "print pywindows\nprint logged\n")
    frames = [f["name"] for f in out.get("frames", [[]])[0]]
    check("py_Inner" not in frames and "py_Outer" in frames, f"the element's own frame {frames}")
    text = " ".join(out.get("logged", [[]])[0])
    check([w["title"] for w in out.get("pywindows", [[]])[0]] == ["Outer"] and "cleared" in text and
          "element bye" not in text, f"taking the element out keeps the plugin {out.get('pywindows')} {text}")
    # A control given to a second window moves there (and given again, stays once): kept in both,
    # it was drawn in each at the place of the last layout, over the first window's controls.
    check("moved 2 1" in text, f"a control given to a second window {text}")
    # So does a window given to a second drawer or scroll box, the first one closed or not.
    check("drawers None None Panel2" in text, f"a window given to a second container {text}")
    # The keyboard focus leaves a field whose window is cleared, hidden or closed: the field
    # went on taking the keys, unseen, and held the program's shortcuts until the next click.
    script = r.write(folder, "fo.py", FOCUS)
    steps = "".join(f"plugin {script} {action}\npass 3\nclick py:Focus:{field}\ntype abc\nprint focus\nwait 1\n"
                    "pass 5\nprint focus\nrefreshplugins\npass 3\n"
                    for action, field in (("w.clearElements()", 0), ("w.visible=False", 0), ("w.close()", 0),
                                          ("d.open=False", 2)))
    focus = r.run(steps).get("focus", [])
    check(focus == ["PTFS", "none"] * 4, f"the focus of a field out of sight {focus}")


def case_user_close(kvtool, folder):
    """Closing a plugin window's frame by hand ends its plugin (onShutdownPlugin runs) and frees
    the frame; after a title change the frame's closing still takes the window from the plugin."""
    r = Run(kvtool, folder)
    r.write(folder, "cl.py", "import orvo\nw = orvo.UIWindow('CloseMe')\nw.addElement(orvo.UIButton('x'))\n"
                             "orvo.callbacks.onShutdownPlugin = lambda: print('closed by user')\n")
    # A window inside a drawer of the renamed one takes a title of its own: the frame keeps the
    # title of the window it holds.
    r.write(folder, "re.py", "import orvo\nw = orvo.UIWindow('Old')\nw.title = 'New'\nd = orvo.UIDrawer()\n"
                             "i = orvo.UIWindow('In')\nd.containedControl = i\nw.addElement(d)\ni.title = 'Inner'\n"
                             "orvo.callbacks.onShutdownPlugin = lambda: print('renamed bye')\n")
    # Another plugin's window takes the title the renamed one now shows.
    r.write(folder, "ot.py", "import orvo\nw = orvo.UIWindow('New')\n"
                             "orvo.callbacks.onShutdownPlugin = lambda: print('other bye')\n")
    cl = os.path.join(folder, "cl.py")
    out = r.run(f"plugin {cl}\npass 3\nprint alive\nclose py_CloseMe\npass 3\n"
                f"print pywindows\nprint alive\nplugin {os.path.join(folder, 're.py')}\npass 3\nprint frames\n"
                f"plugin {os.path.join(folder, 'ot.py')}\npass 3\nclose py_Old\n"
                f"pass 3\nprint pywindows\nprint logged\nclose py_New\npass 3\n"
                f"plugin {cl}\npass 3\nplugin {cl}\npass 3\nprint pywindows\n"
                "close py_CloseMe\npass 3\nprint pywindows\nprint logged\n")
    check(out["pywindows"][0] == [] and out["alive"][1] == out["alive"][0] - 1, f"user close {out}")
    check("closed by user" in out["logged"][0], f"user close ends {out['logged']}")
    check("renamed bye" not in " ".join(out["logged"][0]), f"renamed window does not end its plugin {out['logged']}")
    captions = [f["caption"] for f in out["frames"][0] if f["name"] == "py_Old"]
    check(captions == ["New"], f"the frame shows its window's title, not a contained window's {captions}")
    # Closing the renamed window leaves the plugin whose window holds that title running, with
    # its window open: it used to be ended in its place.
    check([(w["title"], w["plugin"]) for w in out["pywindows"][1]] == [("New", "ot.py")] and
          "other bye" not in " ".join(out["logged"][0]), f"another plugin's window of that title {out['pywindows'][1]}")
    # The same plugin run twice: the second window is refused by its name, and the first keeps its
    # frame (the second took the name, so a window stayed open in no frame once either closed).
    logged = " ".join(out["logged"][1])
    check(len(out["pywindows"][2]) == 1 and out["pywindows"][3] == [] and "Every UIWindow name must be unique." in logged
          and logged.count("closed by user") == 1, f"a plugin run twice {out['pywindows'][2:]} {out['logged'][1]}")


def case_hostile(kvtool, folder):
    r = Run(kvtool, folder)
    many = os.path.join(r.user, "Many")
    os.makedirs(many)
    for i in range(5000):
        open(os.path.join(many, f"p{i:04}.py"), "w").close()
    deep = r.user
    for i in range(12):
        deep = os.path.join(deep, f"D{i}")
    r.write(deep, "deep.py", "")
    # Links back to the folder, or to one holding it, are not walked: each listed the whole tree
    # again at every level, as many times over as there were such links.
    r.write(r.user, "Loops/Kit/a.py", "")
    for link, target in (("Loops/Back1", r.user), ("Loops/Back2", os.path.join(r.user, "Loops")),
                         ("Loops/Kit/Up", "..")):
        os.symlink(target, os.path.join(r.user, link))
    out = r.run("print pluginmenu\nprint logged\n")
    menu = out["pluginmenu"][0]
    loops = [c.get("submenu") for c in menu if c["label"] == "Loops"]
    check(loops and labels(loops[0]) == [("Kit", [("a", None)])], f"link loops {loops and labels(loops[0])}")
    sub = [e for e in menu if e["label"] == "Many"]
    check(sub and len(sub[0]["submenu"]) == 1000, f"5000 files list 1000 {len(sub[0]['submenu']) if sub else None}")
    lines = [l for l in out["logged"][0] if l.startswith("plugin folder ") and l.endswith(" has too many entries")]
    check(len([l for l in lines if "Many" in l]) == 1, f"logged once {lines}")
    check(r.seconds < 5, f"scan took {r.seconds:.1f} s")
    depth, entry = 0, [e for e in menu if e["label"] == "D0"]
    while entry and entry[0]["submenu"]:
        depth += 1
        entry = entry[0]["submenu"]
    check(depth <= 8, f"submenu depth {depth}")


SLIDERS = """import orvo
w = orvo.UIWindow("S")
s = orvo.UISliderFloat(0, 100, 2, 0, "S1")
s.onChange = lambda: print("v1 %.3f" % s.value)
c = orvo.UISliderFloat(0, 100, 2, 50, "S2")
c.onChange = lambda: print("v2 %.3f" % c.value)
e = orvo.UISliderFloat(5, 5, 1, 0, "S3")
e.onChange = lambda: print("v3 %.3f" % e.value)
h = orvo.UISliderFloat(-3e38, 3e38, 1, 0, "S4")
h.onChange = lambda: print("v4 %.6g" % h.value)
for x in (s, c, e, h):
    w.addElement(x)
    w.addReturn()
"""


def case_sliders(kvtool, folder):
    """Dragging the knob maps the track through the power curve and its centre: the pointer at the
    track's middle (the slider's centre) gives t = 0.5; the quarter points lie a quarter of the
    track less the knob away from it."""
    r = Run(kvtool, folder)
    r.write(folder, "sl.py", SLIDERS)
    header = open(os.path.join(SOURCE, "data/gui/control/sliderknob.tga"), "rb").read(18)
    aspect = int.from_bytes(header[12:14], "little") / int.from_bytes(header[14:16], "little")
    quad = None
    # The slider's rectangle first (print quad is no JSON key of Run.run).
    path = os.path.join(folder, "q.kvs")
    with open(path, "w") as f:
        f.write(f"main 1000 700\nplugin {os.path.join(folder, 'sl.py')}\npass 3\nprint quad text:S2\n")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), HOME=folder, KELVANE_DATA_DIR=r.data)
    p = subprocess.run([kvtool, "gui", "run", path], env=env, cwd=SOURCE, capture_output=True, text=True, timeout=120)
    for line in p.stdout.splitlines():
        if line.startswith("quad="):
            quad = json.loads(line[5:])
    check(quad is not None, f"slider quad {p.stderr[-300:]}")
    if not quad:
        return
    width, height = quad[2] - quad[0], quad[3] - quad[1]
    quarter = (width - height * aspect) / 4
    out = r.run(f"plugin {os.path.join(folder, 'sl.py')}\npass 3\nprint logged\n"
                "move text:S1\npress\nmove text:S1 0.01 0\nrelease\npass\n"
                f"move text:S2\npress\nmove text:S2 {-quarter} 0\nmove text:S2 {quarter} 0\nrelease\npass\n"
                "move text:S3\npress\nmove text:S3 5 0\nrelease\npass\n"
                f"move text:S4\npress\nmove text:S4 {-2 * quarter - 2} 0\nmove text:S4 0.01 0\nrelease\npass\n"
                "print logged\n")
    values = {}
    for piece in " ".join(out["logged"][1]).split("v")[1:]:
        name, _, number = piece.strip().partition(" ")
        values.setdefault(name, []).append(float(number))
    step = 100 / (width - height * aspect)
    check(abs(values.get("1", [0])[-1] - 25) <= step, f"middle of a power-2 track {values}")
    v2 = values.get("2", [])
    check(len(v2) >= 2 and abs(v2[-2] - 37.5) <= step and abs(v2[-1] - 62.5) <= step, f"centre 50 quarters {v2}")
    check(values.get("3") and all(v == 5 for v in values["3"]), f"empty range keeps its value {values}")
    # A range wider than the float range can span: the track's left end gives the minimum and
    # its middle the middle of the range, where every position gave the maximum.
    v4 = values.get("4", [])
    check(len(v4) >= 2 and v4[-2] == -3e38 and abs(v4[-1]) <= 6e38 / (width - height * aspect),
          f"a range of -3e38 to 3e38 {v4}")


NUMPY = """import sys
sys.path.append("/usr/lib/python3/dist-packages")
import numpy
print("sum", int(numpy.arange(10).sum()))
"""


def case_extension_modules(kvtool, folder):
    """A plugin that used numpy, run a second time: numpy's core keeps objects of the interpreter
    that loaded it, so ending that interpreter left the second import working on freed objects
    (the program crashed). The first interpreter stays; the second run gets numpy's ImportError."""
    if not os.path.isdir("/usr/lib/python3/dist-packages/numpy"):
        return
    r = Run(kvtool, folder)
    script = r.write(folder, "np.py", NUMPY)
    out = r.run(f"plugin {script}\npass 2\nplugin {script}\npass 2\nprint logged\n")
    text = " ".join(out.get("logged", [[]])[0])
    check("sum 45" in text and "its interpreter stays until the program ends: the extension module "
          "numpy.core._multiarray_umath cannot be loaded again once it has ended" in text and
          "ImportError: Interpreter change detected" in text, f"numpy run twice: {text[-600:]}")


def main():
    kvtool = sys.argv[1]
    cases = [case_scan, case_menu_actions, case_window_controls, case_lifetime, case_user_close, case_rebuild,
             case_window_size, case_window_element, case_hostile, case_sliders, case_extension_modules]
    for case in cases:
        folder = tempfile.mkdtemp(prefix="kvplugins")
        try:
            case(kvtool, folder)
        except Exception as e:  # a broken case is a failure, not the end of the check
            check(False, f"{case.__name__}: {type(e).__name__} {e}")
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    print("failures:", len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
