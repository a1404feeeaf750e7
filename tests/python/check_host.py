#!/usr/bin/python3
"""The Python host through the program: headless scripts run as plugins, and the console window
of kvtool gui run.

Each case writes a script into a fresh user folder, runs `kelvane -headless [-frames N] SCRIPT
ARG...`, and reads what the script printed (lines "R=<json>") with the exit code and log.txt.

Usage: check_host.py KELVANE KVTOOL"""
import base64
import hashlib
import io
import json
import os
import signal
import subprocess
import sys
import shutil
import tarfile
import tempfile
import time
import zipfile
from headlessrun import run_cache_folder  # noqa: E402

PRODUCT = "Pellivar Kelvane 4"
problems = []


def check(ok, message):
    if not ok:
        problems.append(message)


class Run:
    def __init__(self, kelvane, folder):
        self.kelvane = kelvane
        self.folder = folder
        self.user = os.path.join(folder, "user")
        self.site = os.path.join(self.user, PRODUCT, "site-packages")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH", "PYTHONHOME")}
        # A PYTHONPATH or PYTHONHOME of the caller takes no part; pip never reaches the network.
        env.update(XDG_DATA_HOME=self.user, HOME=folder, XDG_CACHE_HOME=run_cache_folder(folder), PYTHONPATH="/nowhere",
                   PYTHONHOME="/nowhere", PIP_NO_INDEX="1")
        self.env = env

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def run(self, script, *args, frames=3000, switches=()):
        command = [self.kelvane, "-headless", "-frames", str(frames), *switches, script, *args]
        p = subprocess.run(command, env=self.env, cwd=self.folder, capture_output=True, text=True, timeout=120)
        results = [json.loads(l[2:]) for l in p.stdout.splitlines() if l.startswith("R=")]
        return p, results


TYPES = ["Preferences", "Library", "GradientData", "LevelData", "Spline", "TextureProjectLayerMaps", "Projector",
         "MaterialSurfaceMap", "TextureProjectLayer", "TextureProjectOutputMap", "TextureProjectObject",
         "BackdropObject", "BakerMap", "NormalBakerMap", "HeightBakerMap", "PositionBakerMap", "CurvatureBakerMap",
         "ThicknessBakerMap", "BentNormalBakerMap", "AOBakerMap", "UVIslandBakerMap", "MetalnessBakerMap",
         "WireframeBakerMap", "BakerObject", "BakerTargetObject", "Callbacks", "ExternalObject", "Image",
         "RenderOptions", "RenderCameraOptions", "RenderPassOptions", "RenderOutputOptions", "RenderObject",
         "SkyBoxObject", "Texture", "Timeline", "UIBaseSlider", "UIButton", "CameraLimits", "CameraLens",
         "CameraPostEffect", "CameraObject", "UICheckBox", "UIColorPicker", "UIControl", "UIDrawer", "UIListBox",
         "UIScrollBox", "UITextFieldFloat", "UISliderFloat", "FogObject", "UITextFieldInt", "UISliderInt", "UILabel",
         "LightObject", "Material", "MaterialSubroutine", "Mesh", "MeshObject", "SceneObject", "ShadowCatcherObject",
         "SubMeshObject", "UIBaseTextField", "UITextField", "TransformObject", "PyTurntableObject", "UIWindow"]
BASES = {"TextureProjectObject": "SceneObject", "BackdropObject": "SceneObject", "BakerObject": "SceneObject",
         "BakerTargetObject": "SceneObject", "RenderObject": "SceneObject", "SkyBoxObject": "SceneObject",
         "FogObject": "SceneObject", "SubMeshObject": "SceneObject", "TransformObject": "SceneObject",
         "ExternalObject": "TransformObject", "CameraObject": "TransformObject", "LightObject": "TransformObject",
         "MeshObject": "TransformObject", "ShadowCatcherObject": "TransformObject",
         "PyTurntableObject": "TransformObject", "UIBaseSlider": "UIControl", "UIButton": "UIControl",
         "UICheckBox": "UIControl", "UIColorPicker": "UIControl", "UIDrawer": "UIControl", "UIListBox": "UIControl",
         "UIScrollBox": "UIControl", "UILabel": "UIControl", "UIBaseTextField": "UIControl", "UIWindow": "UIControl",
         "UITextFieldFloat": "UIBaseTextField", "UITextFieldInt": "UIBaseTextField", "UITextField": "UIBaseTextField",
         "UISliderFloat": "UIBaseSlider", "UISliderInt": "UIBaseSlider"}
BASES.update({n: "BakerMap" for n in TYPES if n.endswith("BakerMap") and n != "BakerMap"})
ABSTRACT = ["BakerTargetObject", "Callbacks", "UIBaseSlider", "UIControl", "MaterialSubroutine", "SubMeshObject",
            "UIBaseTextField"]
DOCS = {"Library": "The Pellivar Library. Provides access to a library of thousands of materials, textures, smart "
                   "materials, skies, and much more. Customize your library to suit your needs.",
        "Callbacks": "A collection of callable methods which are run during various events.\n"
                     "Set these methods via the `orvo.callbacks` global instance.",
        "SceneObject": "Scene Object", "UIWindow": "UIWindow", "Texture": "GPU Texture",
        "PyTurntableObject": "Turntable Object", "SubMeshObject": "Sub Mesh Object",
        "WireframeBakerMap": "Wireframe Baker Map Settings", "UIBaseSlider":
            "UI Base Slider. Abstract class, do not use in your plugins."}


def case_arguments_and_search_path(r):
    r.write("mods/extmod.py", "X = 'from pypath'\n")
    script = r.write("argv.py", """import sys, json, extmod
print("R=" + json.dumps([sys.argv[1:], sys.version, extmod.X, sys.path]))
print("R=" + json.dumps([sys.getfilesystemencoding(), open(__import__("os").path.join(sys.path[-1], "é.txt")).read(),
                         sys.executable]))
""")
    r.write("é.txt", "naïve")
    p, res = r.run(script, "a", "b c", switches=("-pypath", "mods"))
    check(p.returncode == 0 and res, f"argv: exit {p.returncode} {p.stdout[-500:]}")
    if res:
        argv, version, x, path = res[0]
        check(argv == ["a", "b c"], f"sys.argv[1:] {argv}")
        check(version.startswith("3.11"), f"sys.version {version}")
        check(x == "from pypath", "-pypath module")
        check(path[:2] == ["/usr/lib/python3.11", "/usr/lib/python3.11/lib-dynload"], f"sys.path {path}")
        check(path[2:] == [r.site, os.path.join(r.folder, "mods"), r.folder + "/"], f"sys.path after the library {path}")
        check(not any("nowhere" in e for e in path), "PYTHONPATH reached sys.path")
    # UTF-8 whatever the locale; subprocesses of plugins start Debian's interpreter.
    check(res[1:] == [["utf-8", "naïve", "/usr/bin/python3.11"]], f"encoding and executable {res[1:]}")


def case_types(r):
    script = r.write("types.py", """import orvo, json
out = {"doc": orvo.__doc__, "types": {}}
names = [n for n in dir(orvo) if isinstance(getattr(orvo, n), type) and n != "__loader__"]
for n in names:
    t = getattr(orvo, n)
    try:
        t()
        made = "made"
    except TypeError as e:
        made = "TypeError"
    except Exception as e:
        made = type(e).__name__
    try:
        type("Sub", (t,), {})
        sub = True
    except TypeError:
        sub = False
    out["types"][n] = [repr(t), t.__doc__, t.__base__.__name__, made, sub]
print("R=" + json.dumps(out))
""")
    p, res = r.run(script)
    check(p.returncode == 0 and res, f"types: exit {p.returncode} {p.stderr[-500:]}")
    if not res:
        return
    out = res[0]
    check(out["doc"] == "Pellivar Kelvane's Python bindings.", f"orvo.__doc__ {out['doc']!r}")
    types = out["types"]
    check(sorted(types) == sorted(TYPES), f"types {sorted(set(types) ^ set(TYPES))}")
    for name in TYPES:
        rep, doc, base, made, sub = types.get(name, [None] * 5)
        check(rep == f"<class 'orvo.{name}'>", f"{name}: {rep}")
        check(base == BASES.get(name, "object"), f"{name}: base {base}")
        check(sub, f"{name} cannot be subclassed")
        if name in ABSTRACT:
            check(made == "TypeError", f"abstract {name}: {made}")
        if name in DOCS:
            check(doc == DOCS[name], f"{name}: doc {doc!r}")


def case_scene_object(r):
    script = r.write("objects.py", """import orvo, json
out = []
o = orvo.SceneObject()
out.append([type(o).__name__, o.name, o.parent.name, o.parent.getChildren()[-1] == o])
out.append([o == None, o > None, o != None])
errors = []
def attempt(f):
    try:
        f()
        errors.append(None)
    except Exception as e:
        errors.append([type(e).__name__, str(e)])
def set_(name, value):
    return lambda: setattr(o, name, value)
attempt(set_("visible", 1))
attempt(set_("uid", 5))
attempt(set_("uid", "x"))
attempt(lambda: delattr(o, "name"))
attempt(lambda: hash(o))
attempt(lambda: o.findInChildren("nothing"))
out.append(list(errors))
o.name = "Box"
o.name = ""
o.collapsed = True
out.append([o.name, o.collapsed, o.findInChildren("Box") == o])
c = o.duplicate()
d = o.duplicate("Named")
out.append([c.name, d.name])
c.parent = o
o.parent = c
out.append([o.parent.name, [x.name for x in o.getChildren()]])
o.visible = False
out.append([c.visible, c.locked, o.getBounds()])
uid = o.uid
o.destroy()
attempt(lambda: o.name)
out.append([o.uid == uid, o == None, o > None, repr(o), errors[-1]])
out.append([repr(orvo.callbacks).count(" : None,"), repr(orvo.callbacks).startswith("orvo.Callbacks {")])
chain = [orvo.SceneObject() for _ in range(10)]
for a, b in zip(chain, chain[1:]):
    b.parent = a
out.append(repr(chain[-1]))
print("R=" + json.dumps(out))
""")
    p, res = r.run(script)
    check(p.returncode == 0 and res, f"objects: exit {p.returncode} {p.stdout[-800:]}")
    if not res:
        return
    out = res[0]
    check(out[0] == ["TransformObject", "Object", "Scene", True], f"constructor {out[0]}")
    check(out[1] == [False, True, True], f"comparison with None {out[1]}")
    check(out[2] == [["TypeError", "The attribute value must be a boolean"],
                     ["ValueError", "You cannot set a scene object's uid."],
                     ["TypeError", "The attribute value must be an int"],
                     ["TypeError", "Cannot delete the attribute"],
                     ["TypeError", "unhashable type: 'orvo.TransformObject'"],
                     ["Exception", "Unable to find Object"]], f"errors {out[2]}")
    check(out[3] == ["Box", False, True], f"name, collapsed without children, find itself {out[3]}")
    check(out[4] == ["Box Copy", "Named"], f"duplicates {out[4]}")
    # The copy went below the box; the box cannot then go below its copy.
    check(out[5] == ["Scene", ["Box Copy"]], f"refused parenting to a child {out[5]}")
    check(out[6] == [False, False, None], f"hidden with its parent {out[6]}")
    check(out[7][:3] == [True, False, False] and out[7][4] == ["ReferenceError",
                                                             "The Scene Object doesn't exist anymore"],
          f"a gone object {out[7]}")
    check(out[7][3].startswith("orvo.TransformObject {") and "uid :" in out[7][3], f"gone repr {out[7][3]!r}")
    check(out[8] == [5, True], f"repr(orvo.callbacks) {out[8]}")
    # Each parent is shown one level deeper; from the ninth level on only " { ... }".
    nested = out[9]
    check(nested.count(" { ... }") == 1 and (" " * 16 + "parent : orvo.TransformObject { ... },\n") in nested and
          (" " * 14 + "parent : orvo.TransformObject {\n") in nested and nested.endswith("\n}"),
          f"nested repr {nested!r}")
    log = p.stdout
    check("cannot parent an object to one of its children" in log, "refused parenting is not logged")


def case_callbacks(r):
    script = r.write("ticks.py", """import orvo, json
n = 0
def tick():
    global n
    n += 1
    if n == 3:
        raise RuntimeError("dropped")
    if n == 8:
        orvo.callbacks.onPeriodicUpdate = None
        orvo.shutdownPlugin()
def bye():
    print("R=" + json.dumps(["shutdown", n]))
orvo.callbacks.onPeriodicUpdate = tick
orvo.callbacks.onShutdownPlugin = bye
try:
    orvo.callbacks.onPeriodicUpdate = 5
except TypeError as e:
    print("R=" + json.dumps([str(e), orvo.callbacks.onPeriodicUpdate is tick]))
""")
    start = time.time()
    p, res = r.run(script)
    check(res[:1] == [["Callback function must be a Callable Object", True]], f"non-callable {res[:1]}")
    check(res[1:] == [["shutdown", 8]], f"shutdown once at 8: {res[1:]}")
    check(time.time() - start > 1.5, "eight quarter-second ticks took less than 1.5 s")
    # A raising callback is reported by its error's type and repr (it was dropped without a line).
    check(p.stdout.count("RuntimeError: RuntimeError('dropped')") == 1, "a raising callback left no log line")
    # SystemExit raised in a callback is dropped, as a request and not a failure: no log line.
    script = r.write("exit_in_callback.py", """import orvo, sys
calls = []
def tick():
    calls.append(1)
    if len(calls) == 1:
        sys.exit(5)
    orvo.callbacks.onPeriodicUpdate = None
    print('R="second call"')
orvo.callbacks.onPeriodicUpdate = tick
""")
    p, res = r.run(script)
    check(p.returncode == 0 and res == ["second call"] and "SystemExit" not in p.stdout,
          f"SystemExit in a callback: exit {p.returncode} {res} {p.stdout[-300:]}")
    # A plugin that keeps nothing ends after its file: a second file run would see its callbacks.
    script = r.write("once.py", "import orvo\norvo.callbacks.onShutdownPlugin = lambda: print('R=\"bye\"')\n"
                                "orvo.callbacks.onShutdownPlugin = None\nprint('R=\"ran\"')\n")
    p, res = r.run(script, frames=30)
    check(res == ["ran"], f"a plugin without callbacks {res}")


def make_wheel(folder):
    """A one-module wheel, written by hand: tinypkg 1.0 with VALUE = 42."""
    files = {"tinypkg/__init__.py": b"VALUE = 42\n",
             "tinypkg-1.0.dist-info/METADATA": b"Metadata-Version: 2.1\nName: tinypkg\nVersion: 1.0\n",
             "tinypkg-1.0.dist-info/WHEEL": b"Wheel-Version: 1.0\nGenerator: hand\nRoot-Is-Purelib: true\n"
                                             b"Tag: py3-none-any\n"}
    record = ""
    for name, data in files.items():
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record += f"{name},sha256={digest},{len(data)}\n"
    record += "tinypkg-1.0.dist-info/RECORD,,\n"
    files["tinypkg-1.0.dist-info/RECORD"] = record.encode()
    path = os.path.join(folder, "tinypkg-1.0-py3-none-any.whl")
    with zipfile.ZipFile(path, "w") as z:
        for name, data in files.items():
            z.writestr(name, data)
    return path


def make_sdist(folder):
    path = os.path.join(folder, "srcpkg-1.0.tar.gz")
    with tarfile.open(path, "w:gz") as t:
        for name, data in {"srcpkg-1.0/setup.py": b"from setuptools import setup\nsetup(name='srcpkg', version='1.0')\n",
                           "srcpkg-1.0/PKG-INFO": b"Metadata-Version: 2.1\nName: srcpkg\nVersion: 1.0\n"}.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
    return path


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def case_faults(r):
    user_log = os.path.join(r.user, PRODUCT, "log.txt")
    script = r.write("exit/exit.py", "import sys\nprint('R=\"before\"')\nsys.exit(3)\nprint('R=\"after\"')\n")
    p, res = r.run(script)
    check(p.returncode == 3 and res == ["before"], f"sys.exit(3): exit {p.returncode} {res}")
    check(not os.path.exists(os.path.join(r.user, PRODUCT, "crash.txt")), "sys.exit left a crash report")
    # exit() and quit() leave as sys.exit does, though the interpreter starts without its site module.
    for name, line, code in (("builtin_exit", "exit(4)", 4), ("builtin_quit", "quit()", 0)):
        script = r.write(f"exit/{name}.py", f"print('R=\"' + str(exit) + '\"')\n{line}\nprint('R=\"after\"')\n")
        p, res = r.run(script)
        check(p.returncode == code and res == ["Use exit() to exit"] and "NameError" not in p.stdout,
              f"{line}: exit {p.returncode} {res} {p.stdout[-300:]}")
    script = r.write("exit/text.py", "import sys\nsys.exit('stopped by text')\n")
    p, _ = r.run(script)
    check(p.returncode == 1 and "stopped by text" in p.stdout, f"sys.exit(text): exit {p.returncode}")
    # A SystemExit whose code cannot be read is a failure, as the interpreter's own exit has it (it was 0).
    script = r.write("exit/nocode.py", "class Stop(SystemExit):\n    @property\n    def code(self):\n"
                                       "        raise RuntimeError('no code to give')\nraise Stop()\n")
    p, _ = r.run(script)
    check(p.returncode == 1 and "RuntimeError: no code to give" in p.stdout, f"unreadable exit code: exit {p.returncode}")
    # A script that fails fails the run: the program goes on to its end (the frames), the traceback
    # is in the log, the exit code is 1. An error in a callback is the plugin's own affair.
    failing = {"raises.py": "print('R=\"before\"')\nraise ValueError('broken input')\n",
               "syntax.py": "def f(:\n",
               # A NUL byte (a damaged file) fails the file as the interpreter's own run does: the part
               # before it ran alone and the run ended as a success.
               "nul.py": "print('R=\"before\"')\n\0\nprint('R=\"after\"')\n",
               # Without a sys.stderr, or with one that cannot write, the traceback still reaches the log,
               # and the run ends.
               "nostderr.py": "import sys\ndel sys.stderr\nraise ValueError('no stderr')\n",
               "brokenstderr.py": "import sys\nclass Broken:\n    def write(self, text):\n        raise OSError('gone')\n"
                                  "sys.stderr = Broken()\nraise ValueError('no stderr')\n",
               # Every str reaches the log: a NUL is left out, a lone surrogate (a file name that is no
               # UTF-8) is written as its escape, in print and in a traceback alike.
               "surrogate.py": "import os\nprint('R=\"nul' + chr(0) + 'byte\"')\n"
                               "raise ValueError('bad name ' + os.fsdecode(b'caf\\xff'))\n",
               "late.py": "import orvo\ndef tick():\n    orvo.callbacks.onPeriodicUpdate = None\n"
                          "    print('R=\"tick\"')\n    raise ValueError('in a callback')\n"
                          "orvo.callbacks.onPeriodicUpdate = tick\n"}
    for name, text in failing.items():
        try:
            p, res = r.run(r.write(f"fail/{name}", text), frames=3000 if name == "late.py" else 30)
        except subprocess.TimeoutExpired:
            check(False, f"{name}: the program did not end")
            continue
        code = 0 if name == "late.py" else 1
        check(p.returncode == code, f"{name}: exit {p.returncode}, not {code}: {p.stdout[-300:]}")
        if name == "raises.py":
            check(res == ["before"] and "ValueError: broken input" in p.stdout and "Traceback" in p.stdout,
                  f"{name}: {res} {p.stdout[-300:]}")
        if name == "syntax.py":
            check("SyntaxError" in p.stdout, f"{name}: no SyntaxError in the log")
        if name == "nul.py":
            check(res == [] and "SyntaxError: source code cannot contain null bytes" in p.stdout and "line 2" in p.stdout,
                  f"{name}: {res} {p.stdout[-300:]}")
        if name == "surrogate.py":
            check(res == ["nulbyte"] and "ValueError: bad name caf\\udcff" in p.stdout,
                  f"{name}: {res} {p.stdout[-300:]}")
        if name in ("nostderr.py", "brokenstderr.py"):
            check("Traceback" in p.stdout and "ValueError: no stderr" in p.stdout, f"{name}: {p.stdout[-300:]}")
        if name == "late.py":
            check(res == ["tick"], f"{name}: {res}")
    # orvo.quit() in a callback of a script that has failed does not turn the failure into success.
    script = r.write("fail/quit_later.py", "import orvo\norvo.callbacks.onPeriodicUpdate = lambda: orvo.quit()\n"
                                           "raise ValueError('the work failed')\n")
    p, _ = r.run(script)
    check(p.returncode == 1 and "ValueError: the work failed" in p.stdout, f"quit after a failure: exit {p.returncode}")
    # Threads a plugin leaves behind when it ends: a non-daemon one is waited for, a daemon one is
    # ended, one that will not end (in a long call, or catching what ends it) keeps its interpreter
    # and is logged; the program goes on either way.
    threads = {"daemon.py": ("def run():\n    while True:\n        time.sleep(0.01)\n", True, False),
               "asleep.py": ("def run():\n    time.sleep(60)\n", True, True),
               "stubborn.py": ("def run():\n    while True:\n        try:\n            time.sleep(0.01)\n"
                               "        except SystemExit:\n            pass\n", True, True),
               "joined.py": ("def run():\n    time.sleep(0.3)\n    print('R=\"joined\"')\n", False, False)}
    for name, (body, daemon, stays) in threads.items():
        script = r.write(f"threads/{name}", f"import threading, time\n{body}"
                                            f"threading.Thread(target=run, daemon={daemon}).start()\n"
                                            "print('R=\"started\"')\n")
        p, res = r.run(script, frames=30)
        want = ["started", "joined"] if name == "joined.py" else ["started"]
        check(p.returncode == 0 and res == want, f"{name}: exit {p.returncode} {res} {p.stdout[-400:]}")
        check(("a thread it started is still running" in p.stdout) == stays, f"{name}: kept interpreter logged?")
        check(not os.path.exists(os.path.join(r.user, PRODUCT, "crash.txt")), f"{name}: crash report")
    # A script that is no file (missing, a folder, a pipe nothing writes to) is not opened.
    missing, folder, pipe = (os.path.join(r.folder, "fail", n) for n in ("missing.py", "folder.py", "pipe.py"))
    os.makedirs(folder)
    os.mkfifo(pipe)
    for path in (missing, folder, pipe):
        p, _ = r.run(path, frames=3)
        check(p.returncode == 1 and f"Unable to open file {path}" in p.stdout, f"{path}: exit {p.returncode}")
    # Nothing beside the script or in site-packages shadows the standard library.
    r.write("shadow/json.py", "raise SystemExit(9)\n")
    os.makedirs(r.site, exist_ok=True)
    with open(os.path.join(r.site, "string.py"), "w") as f:
        f.write("raise SystemExit(9)\n")
    script = r.write("shadow/main.py", "import json, string\nprint('R=' + json.dumps(string.digits))\n")
    p, res = r.run(script)
    check(p.returncode == 0 and res == ["0123456789"], f"shadowing: exit {p.returncode} {res}")
    os.remove(os.path.join(r.site, "string.py"))
    # The store: objects refused, lists handed out as copies.
    script = r.write("store.py", """import orvo, json
try:
    orvo.setStoreItem("k", object())
    refused = False
except TypeError as e:
    refused = str(e)
orvo.setStoreItem("k", [1, [2]])
a = orvo.getStoreItem("k")
a[1].append(3)
orvo.setStoreItem("k", None)
print("R=" + json.dumps([refused, orvo.getStoreItem("k"), orvo.getStoreItem("none")]))
""")
    p, res = r.run(script)
    check(res == [["The store keeps only str, bytes, int, float, bool, list, tuple and dict values", [1, [2]], None]],
          f"store {res}")
    # Requirements: an unpinned or source-only (only an sdist where pip looks) requirement installs nothing, the line is logged and
    # the plugin runs; a hash-pinned local wheel installs.
    wheels = os.path.join(r.folder, "wheels")
    os.makedirs(wheels, exist_ok=True)
    wheel, sdist = make_wheel(wheels), make_sdist(wheels)
    for name, requirement in (("unpinned", f"{wheel}\n"), ("source", f"--find-links {wheels}\nsrcpkg==1.0 --hash=sha256:{sha256(sdist)}\n")):
        r.write(f"{name}/requirements.txt", requirement)
        script = r.write(f"{name}/plugin.py", "print('R=\"ran\"')\n")
        p, res = r.run(script, frames=30)
        check(res == ["ran"], f"{name} requirement: the plugin did not run")
        check(f"requirements of {script} were not installed (pip exit 1)" in p.stdout, f"{name}: not logged")
        check(not os.path.exists(os.path.join(r.site, "tinypkg")) and not os.path.exists(os.path.join(r.site, "srcpkg")),
              f"{name} requirement installed something")
    r.write("pinned/requirements.txt", f"{wheel} --hash=sha256:{sha256(wheel)}\n")
    script = r.write("pinned/plugin.py", "import tinypkg\nprint('R=' + str(tinypkg.VALUE))\n")
    p, res = r.run(script, frames=30)
    check(res == [42], f"pinned wheel: {res} {p.stdout[-600:]}")
    check(os.path.exists(user_log), "no log.txt")
    # Output whose reader went away (a pipe into head) ends nothing: the script runs to its end.
    script = r.write("many.py", "for i in range(20000):\n    print('line', i)\nprint('all printed')\n")
    process = subprocess.Popen([r.kelvane, "-headless", "-frames", "3", script], env=r.env, cwd=r.folder,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    process.stdout.readline()
    process.stdout.close()
    code = process.wait(timeout=120)
    with open(user_log, encoding="utf-8") as f:
        check(code == 0 and "all printed" in f.read(), f"standard output closed early: exit {code}")


def case_module_functions(r):
    script = r.write("functions.py", """import orvo, json
orvo.log('%s')
orvo.log('\\n')
out = [orvo.showOkCancelDialog('t', 'p'), orvo.showOkDialog('t', 'p'), orvo.showOpenFileDialog(multiple=True),
       orvo.showSaveFileDialog(['images']), orvo.showOpenFolderDialog()]
try:
    orvo.showOpenFileDialog([1])
except TypeError as e:
    out.append(str(e))
out.append(orvo.bakeAll())
print("R=" + json.dumps(out))
orvo.shutdownPlugin()
print('R="rest ran"')
orvo.quit()
print('R="after quit"')
""")
    p, res = r.run(script, frames=100000)
    check(p.returncode == 0, f"quit: exit {p.returncode}")
    check(res == [[True, True, "", "", "", "The attribute value must be a string", None],
                  "rest ran"], f"functions {res}")
    check("%s\n" in p.stdout, "log('%s') did not write %s as it stands")
    with open(os.path.join(r.user, PRODUCT, "log.txt"), encoding="utf-8") as f:
        check("%s\n" in f.read(), "log.txt lacks the raw text")


def signal_run(r, args, marker, number, pause=0.0, stdin=None, extra_lines=0, limit=20):
    """Starts kelvane -headless ARGS, waits for MARKER on its output (and EXTRA_LINES more), then
    PAUSE seconds, and sends signal NUMBER: (exit code or None when it outlived LIMIT seconds, the
    output after the marker, the output up to it, the seconds from the signal to the end). SIGINT
    and SIGHUP are delivered as a terminal delivers them, however the checks were started (a
    runner under nohup hands an ignored SIGHUP down, which the program keeps ignoring)."""
    process = subprocess.Popen([r.kelvane, "-headless"] + args, env=r.env, cwd=r.folder, stdin=stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               preexec_fn=lambda: [signal.signal(s, signal.SIG_DFL) for s in (signal.SIGINT, signal.SIGHUP)])
    seen, deadline = "", time.time() + 60
    while time.time() < deadline and marker not in seen:
        seen += process.stdout.readline()
    for _ in range(extra_lines):
        seen += process.stdout.readline()
    time.sleep(pause)
    process.send_signal(number)
    sent = time.time()
    try:
        rest, _ = process.communicate(timeout=limit)
        code = process.returncode
    except subprocess.TimeoutExpired:
        process.kill()
        rest, _ = process.communicate()
        code = None
    return code, rest, seen, time.time() - sent


def case_interrupt(r):
    # Ctrl+C, and the termination signals of kill and of a closing session, end a script that never
    # returns: it is interrupted, the program leaves with 128 + the signal.
    script = r.write("loop.py", "print('R=\"looping\"', flush=True)\nwhile True:\n    pass\n")
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        code, rest, _, took = signal_run(r, [script], "looping", number, limit=10)
        check(code is not None, f"signal {number} did not end the program within 10 s")
        check(code == 128 + number, f"signal {number}: exit {code}")
        check(took < 10, f"signal {number} took 10 s or more")
        check("KeyboardInterrupt" in rest and "Traceback" in rest, f"no KeyboardInterrupt traceback: {rest[-400:]}")
    # A script waiting in a call that the interrupt cannot break (a plugin's interpreter is no
    # main interpreter: the system call is simply resumed) ends as promptly and in the same
    # way: the traceback of where it waited, the leave's line, 128 + the signal, and no child
    # process left behind. A wait for a lock, and a polling loop between its sleeps, get the
    # KeyboardInterrupt itself, which the script may catch (it went to the main interpreter).
    waits = {
        "readline": "sys.stdin.readline()",
        "sleep": "time.sleep(1e6)",
        "recv": "a, b = socket.socketpair()\na.recv(10)",
        "select": "a, b = socket.socketpair()\nselect.select([a], [], [])",
        "event": "try:\n    threading.Event().wait()\nexcept KeyboardInterrupt:\n    print('R=\"caught\"', flush=True)\n    raise",
        "polling": "try:\n    while True:\n        time.sleep(0.01)\nexcept KeyboardInterrupt:\n    print('R=\"caught\"', flush=True)\n    raise",
        "child": "child = subprocess.Popen(['sleep', '100'])\nprint('R=' + str(child.pid), flush=True)\nchild.wait()",
    }
    for name, body in waits.items():
        script = r.write(f"wait_{name}.py", "import sys, time, socket, select, threading, subprocess\n"
                                            f"print('R=\"waiting\"', flush=True)\n{body}\n")
        for number in (signal.SIGTERM, signal.SIGINT):
            # A pipe with a writer that never writes (communicate would close the writer).
            reader, writer = os.pipe()
            code, rest_out, seen, took = signal_run(r, [script], "waiting", number, pause=0.2, stdin=reader,
                                                    extra_lines=1 if name == "child" else 0)
            where = f"signal {number} in {name}"
            check(code == 128 + number and took < 4, f"{where}: exit {code} after {took:.1f} s")
            check("Traceback" in rest_out and "\nKeyboardInterrupt\n" in rest_out
                  and f"ending on signal {number}" in rest_out and "did not end after the interrupt" not in rest_out,
                  f"{where}: {rest_out[-400:]}")
            if name in ("event", "polling"):
                check('R="caught"' in rest_out, f"{where}: the script did not catch the KeyboardInterrupt")
            if name == "child":
                pid = int(seen.split("R=")[-1])
                try:
                    with open(f"/proc/{pid}/stat") as f:
                        running = f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
                except OSError:
                    running = False
                check(not running, f"{where}: its child process was left running")
                if running:
                    os.kill(pid, signal.SIGKILL)
            os.close(reader)
            os.close(writer)
    # A script whose file has returned but whose own (not daemon) thread never ends is waited for
    # as its plugin ends; SIGTERM ends that wait, and the program, at once (it waited for ever).
    script = r.write("worker.py", "import threading, time\ndef work():\n    while True:\n        time.sleep(0.02)\n"
                                  "threading.Thread(target=work).start()\nprint('R=\"working\"', flush=True)\n")
    code, _, _, _ = signal_run(r, ["-frames", "30", script], "working", signal.SIGTERM, pause=0.5, limit=5)
    check(code is not None, "waiting for a plugin's thread, SIGTERM did not end the program within 5 s")
    check(code in (None, 128 + signal.SIGTERM), f"waiting for a thread, SIGTERM: exit {code}")


def case_threads(r):
    # A thread the plugin starts may do any pure-Python work and print, but every call that
    # reaches the program's objects raises RuntimeError there and changes nothing; the main
    # thread's calls are not affected. Started from the file and from a periodic update.
    script = r.write("threads.py", """import orvo, json, threading
from orvo import findObject, getAllObjects
light = orvo.LightObject()
light.name = "kept"
layer = orvo.TextureProjectObject().addLayer("Perlin")
class Sub(orvo.LightObject):
    pass
def attempt(f):
    try:
        return ["ok", repr(f())[:30]]
    except Exception as e:
        return [type(e).__name__, str(e)]
def work(out):
    def set_name():
        light.name = "from thread"
    def set_callback():
        orvo.callbacks.onPeriodicUpdate = None
    out["calls"] = {name: attempt(f) for name, f in [
        ("module", lambda: orvo.getAllObjects()), ("imported", lambda: findObject("kept")),
        ("new", lambda: orvo.LightObject()), ("subclass", lambda: Sub()), ("get", lambda: light.brightness),
        ("set", set_name), ("method", lambda: light.centerPivot()), ("repr", lambda: repr(light)),
        ("compare", lambda: light == light), ("layer", lambda: layer.intensity),
        ("callback", set_callback), ("store", lambda: orvo.setStoreItem("k", 1)),
        ("prefs", lambda: orvo.getPreferences())]}
    out["pure"] = sum(range(1000))
    print("thread printed", flush=True)
    orvo.err("thread logged an error\\n")
def run(out):
    t = threading.Thread(target=work, args=(out,))
    t.start()
    t.join()
    out["after"] = [len(getAllObjects()), light.name, findObject("from thread") is None]
    print("R=" + json.dumps(out), flush=True)
run({})
ticks = []
def tick():
    ticks.append(1)
    if len(ticks) == 2:
        orvo.callbacks.onPeriodicUpdate = None
        run({"from": "tick"})
        orvo.quit()
orvo.callbacks.onPeriodicUpdate = tick
""")
    runs = [r.run(script)]
    # The same in the program's window.
    runs.append(run_window(r, script))
    for where, (p, res) in zip(("headless", "window"), runs):
        threads_results(where, p, res)


def threads_results(where, p, res):
    check(p.returncode == 0 and len(res) == 2, f"threads {where}: exit {p.returncode}, results {res} {p.stdout[-800:]}")
    for out in res:
        for name, (kind, text) in out.get("calls", {}).items():
            check(kind == "RuntimeError" and text.startswith("orvo can only be used on the main thread: ")
                  and text.endswith(" was called from another thread"), f"threads {where} {name}: {kind} {text}")
        check(out.get("pure") == 499500, f"threads {where}: pure Python in the thread {out.get('pure')}")
        check(out.get("after", [None])[1:] == ["kept", True], f"threads {where}: the main thread afterwards {out.get('after')}")
    if len(res) == 2:
        check(res[0]["after"][0] == res[1]["after"][0], f"threads {where}: objects made from the thread {res}")
    check(p.stdout.count("thread printed") == 2 and p.stdout.count("thread logged an error") == 2,
          f"threads {where}: print and orvo.err from the thread {p.stdout[-600:]}")
    check("orvo.SceneObject.name was called from another thread" in p.stdout,
          f"threads {where}: the refusal is not logged with the attribute's name")


def run_window(r, script, timeout=120):
    """Runs SCRIPT in the program's window under Xvfb (killed whole when it outlives TIMEOUT);
    returns the process, with its output as stdout, and the results it printed."""
    # -E: the run's PYTHONHOME and PYTHONPATH are for the program's host, not for the wrapper.
    command = [sys.executable, "-E", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "xvfb_run.py"),
               "-a", r.kelvane, "-frames", "100000", script]
    with subprocess.Popen(command, env=r.env, cwd=r.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          start_new_session=True) as p:
        try:
            p.stdout_text = p.communicate(timeout=timeout)[0]
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.stdout_text = p.communicate()[0]
    p.stdout = p.stdout_text
    return p, [json.loads(l[2:]) for l in p.stdout.splitlines() if l.startswith("R=")]


def case_undo_window(r):
    # A light a periodic update made and changed is taken back by the next Ctrl+Z in the window,
    # and Shift+Ctrl+Z brings it back, as any edit; the keys go through the real frame.
    script = r.write("undo.py", """import orvo, json, subprocess
KEY = "w=$(xdotool search --name Kelvane | head -1); xdotool windowfocus --sync $w; xdotool key --window $w "
n = [0]
def state():
    light = orvo.findObject("PyLight")
    return None if light is None else light.brightness
def tick():
    n[0] += 1
    if n[0] == 2:
        light = orvo.LightObject()
        light.name = "PyLight"
        light.brightness = 3.5
        print("R=" + json.dumps(["made", state()]), flush=True)
    if n[0] == 4:
        subprocess.run(["sh", "-c", KEY + "ctrl+z"], timeout=30)
    if n[0] == 10:
        print("R=" + json.dumps(["undone", state()]), flush=True)
        subprocess.run(["sh", "-c", KEY + "shift+ctrl+z"], timeout=30)
    if n[0] == 16:
        print("R=" + json.dumps(["redone", state()]), flush=True)
        orvo.quit()
orvo.callbacks.onPeriodicUpdate = tick
""")
    p, res = run_window(r, script)
    check(p.returncode == 0 and res == [["made", 3.5], ["undone", None], ["redone", 3.5]],
          f"undo of a periodic update's light: exit {p.returncode}, {res} {p.stdout[-400:]}")


def case_console(kvtool, folder):
    script = os.path.join(folder, "console.kvs")
    with open(script, "w") as f:
        f.write("""main 1000 700
appwindow console
show console
pass
click console_onlyerrors
click console_onlyerrors
print logged
type print(6*7)
key Return
pass
print logged
type "import orvo; orvo.shutdownPlugin()"
key Return
type print(1)
key Return
print logged
""")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(folder))
    # kvtool reads the GUI's data from the source tree.
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p = subprocess.run([kvtool, "gui", "run", script], env=env, cwd=source, capture_output=True, text=True,
                       timeout=300)
    logged = [json.loads(l[7:]) for l in p.stdout.splitlines() if l.startswith("logged=")]
    check(p.returncode == 0 and len(logged) == 3, f"console run: exit {p.returncode} {p.stderr[-300:]}")
    if len(logged) == 3:
        check("Python 3.11" in " ".join(logged[0]), f"banner {logged[0][-4:]}")
        check(logged[1][:2] == ["> print(6*7)", "42"], f"console print {logged[1]}")
        check(logged[2][-3:] == ["Unable to run command, Python isn't running", "Command was:", "print(1)"],
              f"after shutdownPlugin {logged[2]}")


def case_changes_outside_input_window(r):
    # What the script file and a periodic update change, with no key or button released after
    # them, is each a step of its own at once: the title shows the unsaved mark, the autosave
    # writes it, and the user's next edit (Ctrl+K) is a step without them, so that its Ctrl+Z
    # leaves both lights in place. Before, both lights went into the camera's step and its undo
    # took them away, and nothing of them counted as a change until then.
    user = os.path.join(r.user, PRODUCT)
    os.makedirs(user, exist_ok=True)
    with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 0\r\nautoSaves 1\r\nautoSaveDuration 0.02\r\n")
    script = r.write("outside.py", """import orvo, json, os, subprocess
WINDOW = "w=$(xdotool search --name Kelvane | head -1); "
KEY = WINDOW + "xdotool windowfocus --sync $w; xdotool key --window $w "
AUTOSAVES = %r
orvo.LightObject().name = "ScriptLight"
n = [0]
def names():
    return [o.name for o in orvo.getAllObjects()]
def tick():
    n[0] += 1
    if n[0] == 2:
        orvo.LightObject().name = "TickLight"
    if n[0] == 14:
        title = subprocess.run(["sh", "-c", WINDOW + "xdotool getwindowname $w"], capture_output=True, text=True,
                               timeout=30).stdout.strip()
        saved = sorted(os.listdir(AUTOSAVES)) if os.path.isdir(AUTOSAVES) else []
        print("R=" + json.dumps(["before", title, saved]), flush=True)
        subprocess.run(["sh", "-c", KEY + "ctrl+k"], timeout=30)
    if n[0] == 20:
        print("R=" + json.dumps(["added", names()]), flush=True)
        subprocess.run(["sh", "-c", KEY + "ctrl+z"], timeout=30)
    if n[0] == 26:
        print("R=" + json.dumps(["undone", names()]), flush=True)
        orvo.quit()
orvo.callbacks.onPeriodicUpdate = tick
""" % os.path.join(user, "autosave"))
    p, res = run_window(r, script)
    out = {entry[0]: entry[1:] for entry in res}
    check(p.returncode == 0 and sorted(out) == ["added", "before", "undone"],
          f"changes outside input: exit {p.returncode}, {res} {p.stdout[-400:]}")
    if sorted(out) != ["added", "before", "undone"]:
        return
    title, saved = out["before"]
    check(title.startswith("Untitled*"), f"no unsaved mark after a plugin's changes: {title!r}")
    check(saved == ["Untitled_001.qxscene"], f"a plugin's changes not autosaved: {saved}")
    added, undone = out["added"][0], out["undone"][0]
    check("Camera 1" in added and "ScriptLight" in added and "TickLight" in added, f"after Ctrl+K {added}")
    check("Camera 1" not in undone and "ScriptLight" in undone and "TickLight" in undone,
          f"Ctrl+Z of the camera also took the plugin's lights: {undone}")


def case_editor_events(kvtool, folder):
    """A plugin of kvtool gui run hears the run's editor: a commit runs onSceneChanged once, a new
    scene kills the wrappers made before and then runs onSceneLoaded."""
    with open(os.path.join(folder, "events.py"), "w") as f:
        f.write("""import orvo, sys
kept = orvo.SceneObject()
kept.name = "Kept"
counts = {"loaded": 0, "changed": 0}
print("argv=" + "|".join(sys.argv))
def loaded():
    counts["loaded"] += 1
    try:
        kept.name
        print("loaded=alive")
    except ReferenceError as e:
        print("loaded=%d %s" % (counts["loaded"], e))
def changed():
    counts["changed"] += 1
    print("changed=%d" % counts["changed"])
orvo.callbacks.onSceneLoaded = loaded
orvo.callbacks.onSceneChanged = changed
""")
    script = os.path.join(folder, "events.kvs")
    with open(script, "w") as f:
        f.write('main 800 600\nplugin events.py x "y z"\nprint logged\nselect Kept\ncommit\nprint logged\n'
                'scene new\nprint logged\n')
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(folder))
    source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p = subprocess.run([kvtool, "gui", "run", script], env=env, cwd=source, capture_output=True, text=True,
                       timeout=300)
    logged = [json.loads(l[7:]) for l in p.stdout.splitlines() if l.startswith("logged=")]
    check(p.returncode == 0 and len(logged) == 3, f"events run: exit {p.returncode} {p.stderr[-300:]}")
    if len(logged) == 3:
        text = ["".join(entries) for entries in logged]
        check("argv=kvtool|x|y z" in text[0], "plugin arguments")
        check(text[1].count("changed=") == 1 and "changed=1" in text[1], f"commit: {logged[1]}")
        # (The run's "scene new" replaces its scene, then the editor makes it new: each is a scene
        # replacement.)
        check("loaded=1 The Scene Object doesn't exist anymore" in text[2] and "loaded=alive" not in text[2],
              f"new scene: {[l for l in logged[2] if l.startswith('loaded')]}")


def main():
    kelvane, kvtool = (os.path.abspath(a) for a in sys.argv[1:3])
    cases = [case_arguments_and_search_path, case_types, case_scene_object, case_callbacks, case_faults,
             case_module_functions, case_interrupt, case_threads, case_undo_window,
             case_changes_outside_input_window]
    for case in cases:
        with tempfile.TemporaryDirectory() as folder:
            case(Run(kelvane, folder))
    with tempfile.TemporaryDirectory() as folder:
        case_console(kvtool, folder)
    with tempfile.TemporaryDirectory() as folder:
        case_editor_events(kvtool, folder)
    for problem in problems:
        print("FAIL:", problem)
    print("ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
