#!/usr/bin/python3
"""The program without a display:
- `-headless -frames 3` needs no DISPLAY and presents its first frame (offscreen, sRGB) without
  an eviction line; without -headless and without a display it leaves
  with 1 after one line saying what to do instead (no support text);
- `-first-frame` in a run that ends before its first present (`-frames 0`, a first line that quits)
  leaves with 1 and says the file was not written;
- switches are checked: `-frames abc`, `-frames -5`, an unknown switch leave with 2 within 5 s
  and the usage line; a model named where a scene goes is refused by name and the run goes on;
- `-commands`: a file with a failed import and an unknown command runs to its end and leaves
  with 1, a clean file with 0, an unreadable one or a folder with 1 at once; a failed import logs no sky line;
  an ASCII FBX file carrying its texture inside, imported with materials, unpacks it into
  "NAME.fbm" beside the file and the saved scene names it there
  and no internal function names; an edit undone after 3 s of passes takes seconds, not minutes;
  8 s of frames after the first 3 leave the resident size within 40 MB of where it was, and the
  software driver builds no program in them (its builds logged by the library preloaded from
  the second argument);
- a Python script named on the command line that does not exist is reported as not opened, and
  the run leaves with 1 at its end, or at once when it has no pass limit and no commands, as it
  does when its script fails and leaves no callback or window running;
- SIGSEGV leaves "crash.txt" beside "log.txt" in the per-user folder, naming the signal, with a
  backtrace, and the process still dies of the signal;
- under a umask of 0 the per-user folder is 0700 and the shared one never writable by everyone,
  also when it was found so;
- `--help` lists the switches, the automation ones under "automation";
- a preferences file naming a path as the active workspace starts with "Default" and keeps it;
- under a file-size limit (ulimit -f) the program goes on when log.txt reaches it (one line on
  stderr, the log stops growing), and a scene saved over the limit fails and keeps the old file;
- under an address-space limit of 2 GB the program runs; under 768 MB it leaves with 1 and a line
  saying there is not enough memory to start and what failed.

Usage: check_headless.py KELVANE"""
import base64
import json
import os
import resource
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import zlib

from check_workspaces import default_layout
from xwindows import Program, report

PRODUCT = "Pellivar Kelvane 4"


def check_unusable_active_workspace(kelvane, problems):
    """A preferences file naming a path as the active workspace (damaged or edited by hand): the
    program starts with the "Default" arrangement, written in the workspace folder, and keeps
    that name; it writes nothing outside the folder."""
    with tempfile.TemporaryDirectory() as folder:
        user = os.path.join(folder, "user", PRODUCT)
        os.makedirs(os.path.join(user, "workspaces"))
        with open(os.path.join(user, "workspaces", "Mine.json"), "w") as f:
            json.dump(default_layout(), f)
        with open(os.path.join(user, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\nactiveWorkspace ../../evil\r\n")
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            f.write("pass\npass\nquit\n")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(HOME=folder, XDG_DATA_HOME=os.path.join(folder, "user"))
        run = subprocess.run([kelvane, "-headless", "-commands", commands], env=env, cwd=folder, capture_output=True,
                             text=True, timeout=120)
        with open(os.path.join(user, "prefs.txt"), newline="") as f:
            active = [line.strip() for line in f if line.startswith("activeWorkspace ")]
        files = sorted(os.listdir(os.path.join(user, "workspaces")))
        if run.returncode != 0 or active != ["activeWorkspace Default"] or files != ["Default.json", "Mine.json"]:
            problems.append(f"active workspace ../../evil in the preferences: exit {run.returncode}, {active}, "
                            f"workspace files {files}")
        if any(name.startswith("evil") for name in os.listdir(folder)):
            problems.append("active workspace ../../evil: a file was written outside the workspace folder")


def check_file_size_limit(kelvane, problems):
    """ulimit -f 16: the log reaches the limit and a 29 KB scene cannot be written. The process
    used to die of SIGXFSZ; now it runs its commands to the end and the old scene stays."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "tri.obj"), "w") as f:
            f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
        with open(os.path.join(folder, "a.qxscene"), "wb") as f:
            f.write(b"old\n")
        with open(os.path.join(folder, "commands.txt"), "w") as f:
            f.write("import tri.obj\nsave a.qxscene\nquit\n")
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder)
        # A first run without the limit fills the shader cache: its writes would otherwise come
        # first and hide what the log's own write past the limit does.
        with open(os.path.join(folder, "warm.txt"), "w") as f:
            f.write("import tri.obj\nquit\n")
        subprocess.run([kelvane, "-headless", "-commands", "warm.txt"], env=env, cwd=folder, capture_output=True,
                       timeout=120)
        limit = 16 << 10
        hard = resource.getrlimit(resource.RLIMIT_FSIZE)[1]
        run = subprocess.run([kelvane, "-headless", "-commands", "commands.txt"], env=env, cwd=folder,
                             capture_output=True, text=True, timeout=120,
                             preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, hard)))
        with open(os.path.join(folder, "a.qxscene"), "rb") as f:
            kept = f.read()
        log = os.path.join(folder, "user", PRODUCT, "log.txt")
        stops = run.stderr.count("kelvane: the log file stops here: File too large\n")
        if run.returncode != 1 or "line 2: save failed" not in run.stdout or kept != b"old\n" or stops != 1 or \
                os.path.getsize(log) > limit:
            problems.append(f"file-size limit: exit {run.returncode}, scene {kept[:20]!r}, {stops} log stop lines, "
                            f"{run.stdout[-300:]} {run.stderr[-300:]}")
        left = sorted(set(os.listdir(folder)) - {".cache", "a.qxscene", "commands.txt", "tri.obj", "user", "warm.txt"})
        if left:
            problems.append(f"file-size limit: files left beside the scene: {left}")


def check_memory_limits(kelvane, problems):
    """A small machine, or a container's limit: under an address space of 2 GB the program starts
    and presents its frames; under 768 MB it leaves with 1 after one line saying there is not
    enough memory and what failed, never dying of a signal."""
    # The run is held to two cores, the smallest machine: each core gives the program and the
    # software driver a thread, with its stack and its malloc arena. A limit that leaves less than
    # a start takes is refused before the device is made, whatever the cores: left to run, the
    # start met the limit wherever its threads happened to be, at times inside the driver's
    # compiler, which dies of a signal (about one run in twenty on a busy machine).
    cores = sorted(os.sched_getaffinity(0))[:2]
    for limit_mb, fits in ((2048, True), (768, False)):
        limit = limit_mb << 20

        def hold():
            os.sched_setaffinity(0, cores)
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        with tempfile.TemporaryDirectory() as folder:
            env = {k: v for k, v in os.environ.items() if k != "DISPLAY" and not k.startswith("XDG_")}
            env.update(HOME=folder)
            run = subprocess.run([kelvane, "-headless", "-frames", "3"], env=env, cwd=folder, capture_output=True,
                                 text=True, timeout=120, preexec_fn=hold)
        lines = run.stderr.strip().splitlines()
        said = bool(lines) and lines[-1].startswith("kelvane: not enough memory to start: reserving address space "
                                                    "for the graphics device failed (the address-space limit leaves ")
        if (fits and run.returncode != 0) or (not fits and (run.returncode != 1 or not said)):
            problems.append(f"under an address-space limit of {limit_mb} MB: exit {run.returncode}, "
                            f"{run.stderr[-300:]!r}")


def main():
    kelvane = os.path.abspath(sys.argv[1])
    module_log_library = os.path.abspath(sys.argv[2])
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        user = os.path.join(folder, "user")
        shared_base = os.path.join(folder, "shared")
        os.makedirs(shared_base)
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(XDG_DATA_HOME=user, XDG_DATA_DIRS=shared_base + ":/usr/local/share:/usr/share")
        # A shared folder someone left writable by everyone loses that right.
        os.makedirs(os.path.join(shared_base, PRODUCT))
        os.chmod(os.path.join(shared_base, PRODUCT), 0o777)

        run = subprocess.run([kelvane, "-headless", "-frames", "3", "tool.py", "a"], env=env, cwd=folder,
                             capture_output=True, text=True, timeout=120, preexec_fn=lambda: os.umask(0))
        out = run.stdout.splitlines()
        # The pending script is missing: the run goes on to its last frame and then fails.
        if run.returncode != 1:
            problems.append(f"-headless -frames 3: exit code {run.returncode}: {run.stdout[-2000:]} {run.stderr[-2000:]}")
        if not any(l.startswith("first-frame ") and l.endswith("size=1536x864 format=VK_FORMAT_B8G8R8A8_SRGB") for l in out):
            problems.append(f"no headless first frame: {out[-5:]}")
        if any("evicting" in l for l in out):
            problems.append("eviction lines at the default log level")
        script = os.path.join(folder, "tool.py")
        if f"Unable to open file {script}" not in out:
            problems.append("the missing pending script was not reported")
        for path, wanted in ((os.path.join(user, PRODUCT), 0o700), (os.path.join(shared_base, PRODUCT), None)):
            mode = stat.S_IMODE(os.stat(path).st_mode)
            if mode & stat.S_IWOTH or (wanted is not None and mode != wanted):
                problems.append(f"{path}: mode {oct(mode)}")
        if not os.path.exists(os.path.join(user, PRODUCT, "log.txt")):
            problems.append("no log.txt")
        else:
            # The system report is logged once, right after the graphics device was made.
            logged = open(os.path.join(user, PRODUCT, "log.txt"), errors="replace", newline="").read()
            if logged.count("Kelvane Build: 4064\r\nOS: ") != 1 or "Driver Version: " not in logged:
                problems.append("the system report is not logged once at start-up")

        nodisplay = subprocess.run([kelvane, "-frames", "3"], env=env, capture_output=True, text=True, timeout=60)
        if nodisplay.returncode != 1 or nodisplay.stdout or \
                nodisplay.stderr != "no X display: run under xvfb-run, or kelvane -headless\n":
            problems.append(f"no display: exit code {nodisplay.returncode}, {nodisplay.stdout[-300:]} {nodisplay.stderr[-300:]}")

        usage = "usage: kelvane [SCENE.qxscene] [switches] [SCRIPT.py ARG...]"
        for switches, reason in ((["-frames", "abc"], "-frames takes a count"), (["-frames", "-5"], "-frames takes a count"),
                                 (["-bogus"], "unknown switch '-bogus'"),
                                 (["notes.txt"], "kelvane: 'notes.txt' is neither a scene (.qxscene) nor a script (.py)")):
            try:
                bad = subprocess.run([kelvane, "-headless", *switches], env=env, capture_output=True, text=True, timeout=5)
                if bad.returncode != 2 or reason not in bad.stderr or usage not in bad.stderr:
                    problems.append(f"{switches}: exit {bad.returncode}: {bad.stderr[-300:]}")
            except subprocess.TimeoutExpired:
                problems.append(f"{switches}: still running after 5 s")

        # Without a pass limit or commands, a headless run whose script does not exist has
        # nothing left to do: it leaves with 1 instead of waiting for ever.
        try:
            lost = subprocess.run([kelvane, "-headless", "missing.py"], env=env, cwd=folder, capture_output=True,
                                  text=True, timeout=60)
            script = os.path.join(folder, "missing.py")
            if lost.returncode != 1 or f"Unable to open file {script}" not in lost.stdout:
                problems.append(f"-headless missing.py: exit {lost.returncode}: {lost.stdout[-600:]}")
        except subprocess.TimeoutExpired:
            problems.append("-headless missing.py: still running after 60 s")

        # So has one whose script failed (a syntax error, an uncaught exception) and left nothing
        # running; one that failed after registering a callback goes on running its callback.
        for name, text, want in (
                ("syntax.py", "def f(:\n", "SyntaxError"),
                ("raises.py", "print('before')\nraise ValueError('no good')\n", "ValueError: no good"),
                ("kept.py", "import orvo\ndef tick():\n    print('tick ran')\n    orvo.quit()\n"
                            "orvo.callbacks.onPeriodicUpdate = tick\nraise ValueError('after the callback')\n",
                 "tick ran")):
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
            try:
                failed = subprocess.run([kelvane, "-headless", name], env=env, cwd=folder, capture_output=True,
                                        text=True, timeout=60)
                ended = f"the script '{os.path.join(folder, name)}' failed: nothing is left for this headless run to do"
                if failed.returncode != 1 or want not in failed.stdout or (ended in failed.stdout) == (name == "kept.py"):
                    problems.append(f"-headless {name}: exit {failed.returncode}: {failed.stdout[-600:]}")
            except subprocess.TimeoutExpired:
                problems.append(f"-headless {name}: still running after 60 s")

        tri = os.path.join(folder, "tri.obj")
        with open(tri, "w") as f:
            f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
        with open(os.path.join(folder, "png.fbx"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(64))
        model = subprocess.run([kelvane, "tri.obj", "-headless", "-frames", "2"], env=env, cwd=folder,
                               capture_output=True, text=True, timeout=120)
        if model.returncode != 1 or "tri.obj is a model, not a scene: open it with File \u25b8 Import" not in model.stdout \
                or not any(l.startswith("first-frame ") for l in model.stdout.splitlines()):
            problems.append(f"a model as the scene: exit {model.returncode}: {model.stdout[-600:]}")

        dae = subprocess.run([kelvane, "x.dae", "-headless", "-frames", "1"], env=env, cwd=folder, capture_output=True,
                             text=True, timeout=120)
        if dae.returncode != 1 or "x.dae: COLLADA files (.dae) cannot be imported" not in dae.stdout:
            problems.append(f"a .dae as the scene: exit {dae.returncode}: {dae.stdout[-400:]}")
        # The scene the command line names that does not open fails the run.
        os.makedirs(os.path.join(folder, "folder.qxscene"))
        for name in ("gone.qxscene", "folder.qxscene"):
            scene = subprocess.run([kelvane, name, "-headless", "-frames", "1"], env=env, cwd=folder,
                                   capture_output=True, text=True, timeout=120)
            if scene.returncode != 1 or f"cannot open scene file {folder}/{name}\n" not in scene.stdout:
                problems.append(f"{name} as the scene: exit {scene.returncode}: {scene.stdout[-400:]}")
        unwritable = subprocess.run([kelvane, "-headless", "-frames", "3", "-first-frame", "/proc/nope/f.png"], env=env,
                                    capture_output=True, text=True, timeout=120)
        if unwritable.returncode != 1 or "cannot write the first frame" not in unwritable.stdout:
            problems.append(f"an unwritable -first-frame: exit {unwritable.returncode}: {unwritable.stdout[-400:]}")
        # A run that ends before its first present writes no first frame: it fails.
        with open(os.path.join(folder, "quit.txt"), "w") as f:
            f.write("quit\n")
        for switches in (["-frames", "0"], ["-commands", "quit.txt"]):
            early = subprocess.run([kelvane, "-headless", *switches, "-first-frame", "early.png"], env=env, cwd=folder,
                                   capture_output=True, text=True, timeout=120)
            if early.returncode != 1 or os.path.exists(os.path.join(folder, "early.png")) or \
                    f"the run ended before its first frame: '{folder}/early.png' was not written" not in early.stdout:
                problems.append(f"-first-frame with {switches}: exit {early.returncode}: {early.stdout[-300:]}")

        def commands(lines):
            path = os.path.join(folder, "commands.txt")
            with open(path, "w") as f:
                f.write("\n".join(lines) + "\n")
            return subprocess.run([kelvane, "-headless", "-commands", "commands.txt"], env=env, cwd=folder,
                                  capture_output=True, text=True, timeout=120)
        # An ASCII FBX file carrying its texture inside (base64 after "Content: ,"), imported with
        # materials: it opens, the texture is unpacked into boxes.fbm beside it, and the saved
        # scene's material names it there.
        png = b"\x89PNG\r\n\x1a\n" + b"".join(
            struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))
            for tag, body in ((b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)),
                              (b"IDAT", zlib.compress(b"\x00\xcc\x66\x11")), (b"IEND", b"")))
        with open(os.path.join(folder, "boxes.fbx"), "w") as f:
            f.write('; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXVersion: 7400\n}\nObjects:  {\n'
                    '\tGeometry: 1, "Geometry::tri", "Mesh" {\n\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n'
                    '\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n'
                    '\tModel: 2, "Model::tri", "Mesh" {\n\t}\n\tMaterial: 3, "Material::boxpaint", "" {\n\t}\n'
                    '\tTexture: 4, "Texture::paint", "" {\n\t\tFileName: "D:\\\\art\\\\wood.png"\n'
                    '\t\tRelativeFilename: "wood.png"\n\t}\n\tVideo: 5, "Video::wood", "Clip" {\n\t\tContent: , \n'
                    '\t\t"%s"\n\t}\n}\nConnections:  {\n\tC: "OO",1,2\n\tC: "OO",2,0\n\tC: "OO",3,2\n'
                    '\tC: "OP",4,3, "DiffuseColor"\n\tC: "OO",5,4\n}\n' % base64.b64encode(png).decode())
        prefs = os.path.join(user, PRODUCT, "prefs.txt")
        with open(prefs, newline="") as f:
            kept = f.read()
        with open(prefs, "w", newline="") as f:
            f.write(kept.replace("importFbxWithMaterials 0", "importFbxWithMaterials 1"))
        clean = commands(["import tri.obj", "import boxes.fbx", "save boxes.qxscene", "print", "quit"])
        if clean.returncode != 0 or "imported=tri" not in clean.stdout or "imported=boxes" not in clean.stdout:
            problems.append(f"clean commands: exit {clean.returncode}: {clean.stdout[-400:]}")
        unpacked = os.path.join(folder, "boxes.fbm", "wood.png")
        saved = open(os.path.join(folder, "boxes.qxscene"), "rb").read() if os.path.exists(
            os.path.join(folder, "boxes.qxscene")) else b""
        if not os.path.exists(unpacked) or open(unpacked, "rb").read() != png or \
                b'Albedo Map = @Tex file "boxes.fbm/wood.png"' not in saved:
            problems.append(f"an FBX file's embedded texture: {sorted(os.listdir(folder))} {clean.stdout[-400:]}")
        failed = commands(["import png.fbx", "bogus", "drop x.dae", "import tri.obj", "quit"])
        if failed.returncode != 1 or "imported=tri" not in failed.stdout or "unknown command bogus" not in failed.stdout:
            problems.append(f"failed commands: exit {failed.returncode}: {failed.stdout[-400:]}")
        if "png.fbx is not an FBX file" not in failed.stdout or "skybox" in failed.stdout or \
                "COLLADA files (.dae) cannot be imported" not in failed.stdout or \
                any("::" in l for l in failed.stdout.splitlines() if "png.fbx" in l):
            problems.append(f"failed import messages: {failed.stdout[-600:]}")
        # Passes that draw and present while a line waits: an undo after them reads its step back
        # at once, as in the window, and the run stays small.
        with open(os.path.join(folder, "idle.txt"), "w") as f:
            f.write("rename Scene/Sky Renamed\ncommit\nwait 3\nundo\nprint\nquit\n")
        idle = subprocess.Popen([kelvane, "-headless", "-commands", "idle.txt"], env=env, cwd=folder,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            idle_out = idle.communicate(timeout=60)[0]
            # The largest of the runs so far: each of them stays well below this.
            peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024
            if peak > 2000:
                problems.append(f"an undo after 3 s of passes: {peak} MB at the most")
        except subprocess.TimeoutExpired:
            idle.kill()
            idle_out = idle.communicate()[0]
            problems.append("an undo after 3 s of passes: still running after 60 s")
        if idle.returncode != 0 or not any(l.startswith("scene ") and l.endswith(" objects=4 step=0/2")
                                           for l in idle_out.splitlines()):
            problems.append(f"an undo after 3 s of passes: exit {idle.returncode}: {idle_out[-400:]}")
        # Frames drawn for seconds on end leave the program's size where it was once the first
        # ones were drawn (a sky whose program the software driver built again at every draw grew
        # it by 10 to 40 MB a second).
        with open(os.path.join(folder, "frames.txt"), "w") as f:
            f.write("wait 3\nprint\nwaitfile go1\nwait 8\nprint\nwaitfile go2\nquit\n")
        modules = os.path.join(folder, "modules.log")
        drawing = subprocess.Popen([kelvane, "-headless", "-commands", "frames.txt"],
                                   env=dict(env, LD_PRELOAD=module_log_library, KV_LLVM_MODULE_LOG=modules),
                                   cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        sizes, builds = [], []
        try:
            for line in drawing.stdout:
                if line.startswith("scene "):
                    with open(f"/proc/{drawing.pid}/status") as status:
                        sizes.append(next(int(l.split()[1]) for l in status if l.startswith("VmRSS:")) // 1024)
                    if os.path.exists(modules):  # only the software driver's builds are logged
                        with open(modules) as names:
                            builds.append(len(names.read().split()))
                    open(os.path.join(folder, f"go{len(sizes)}"), "w").close()
            drawing.wait(timeout=60)
        except subprocess.TimeoutExpired:
            drawing.kill()
            drawing.wait()
        if drawing.returncode != 0 or len(sizes) != 2 or sizes[1] - sizes[0] > 40:
            problems.append(f"8 s of frames: exit {drawing.returncode}, resident MB {sizes}")
        # A program built again at every frame adds a build per frame; a frame may still meet a
        # state it had not drawn before.
        if len(builds) == 1 or (len(builds) == 2 and builds[1] - builds[0] > 3):
            problems.append(f"8 s of frames: the driver's program builds went {builds}")
        unreadable = subprocess.run([kelvane, "-headless", "-commands", "missing.txt"], env=env, cwd=folder,
                                    capture_output=True, text=True, timeout=120)
        if unreadable.returncode != 1 or "cannot read the commands file" not in unreadable.stdout:
            problems.append(f"unreadable commands: exit {unreadable.returncode}: {unreadable.stdout[-300:]}")
        # A folder reads as nothing: it is no empty commands file that lets the run end well.
        os.makedirs(os.path.join(folder, "commands.d"))
        named = subprocess.run([kelvane, "-headless", "-frames", "3", "-commands", "commands.d"], env=env, cwd=folder,
                               capture_output=True, text=True, timeout=120)
        if named.returncode != 1 or f"cannot read the commands file '{folder}/commands.d': it is a folder" not in named.stdout:
            problems.append(f"a folder as the commands file: exit {named.returncode}: {named.stdout[-300:]}")
        # A pipe that nobody writes to is refused at once: waiting for a writer held the run for ever.
        os.mkfifo(os.path.join(folder, "commands.pipe"))
        try:
            piped = subprocess.run([kelvane, "-headless", "-frames", "3", "-commands", "commands.pipe"], env=env,
                                   cwd=folder, capture_output=True, text=True, timeout=60)
            if piped.returncode != 1 or "commands.pipe': it is not a regular file" not in piped.stdout:
                problems.append(f"a pipe as the commands file: exit {piped.returncode}: {piped.stdout[-300:]}")
        except subprocess.TimeoutExpired:
            problems.append("a pipe as the commands file: the run waited for a writer")
        # Started with its output and error closed: each log line reaches log.txt once, not a second
        # time through a console that took the log file's number.
        def close_output():
            os.close(1)
            os.close(2)
        closed = subprocess.run([kelvane, "-headless", "-frames", "3"], env=env, cwd=folder, timeout=120,
                                stdin=subprocess.DEVNULL, preexec_fn=close_output)
        with open(os.path.join(user, PRODUCT, "log.txt"), errors="replace") as f:
            lines = f.read().splitlines()
        firsts = sum(1 for line in lines if line.startswith("first-frame "))
        if closed.returncode != 0 or firsts != 1:
            problems.append(f"closed output: exit {closed.returncode}, {firsts} first-frame lines in log.txt")
        # A working folder deeper than 511 bytes is still the one relative paths are read from and
        # written to: the commands file was looked for, and the scene would have been saved, in the
        # program's own folder.
        deep = os.path.join(folder, *(["d" * 60] * 10))
        os.makedirs(deep)
        with open(os.path.join(deep, "deep.txt"), "w") as f:
            f.write("save deep.qxscene\nquit\n")
        deeply = subprocess.run([kelvane, "-headless", "-commands", "deep.txt"], env=env, cwd=deep,
                                capture_output=True, text=True, timeout=120)
        if deeply.returncode != 0 or not os.path.isfile(os.path.join(deep, "deep.qxscene")):
            problems.append(f"a deep working folder: exit {deeply.returncode}: {deeply.stdout[-300:]}")
        # Started as nohup starts it (hang-up and interrupt ignored), the run outlives the end of the
        # session: SIGHUP and SIGINT pass it by, SIGTERM still ends it.
        def ignore_session_signals():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            signal.signal(signal.SIGINT, signal.SIG_IGN)
        program = Program([kelvane, "-headless"], env=env, cwd=folder, preexec_fn=ignore_session_signals)
        if not program.wait_for(r"^first-frame ", timeout=120):
            problems.append("the nohup run did not start")
        program.process.send_signal(signal.SIGHUP)
        program.process.send_signal(signal.SIGINT)
        if program.wait_for(r"ending on signal", timeout=2) or program.process.poll() is not None:
            problems.append(f"nohup: ignored SIGHUP or SIGINT ended the run: exit {program.process.poll()}")
        program.process.send_signal(signal.SIGTERM)
        code = program.finish(timeout=30)
        if code != 128 + signal.SIGTERM:
            problems.append(f"nohup: SIGTERM: exit {code}")

        program = Program([kelvane, "-headless"], env=env)
        if not program.wait_for(r"^first-frame ", timeout=120):
            problems.append("the endless run did not start")
        program.process.send_signal(signal.SIGSEGV)
        code = program.finish(timeout=30)
        crash = os.path.join(user, PRODUCT, "crash.txt")
        if code != -signal.SIGSEGV:
            problems.append(f"SIGSEGV: exit {code}")
        if not os.path.exists(crash):
            problems.append("no crash.txt")
        else:
            text = open(crash).read()
            if "signal 11 (SIGSEGV)" not in text or "backtrace:" not in text or len(text.splitlines()) < 4:
                problems.append(f"crash.txt: {text[:300]!r}")

        helped = subprocess.run([kelvane, "--help"], env=env, capture_output=True, text=True, timeout=30)
        text = helped.stdout
        at = text.find("automation:")
        if helped.returncode != 0 or at < 0 or any(text.find(s) < at for s in ("-frames N", "-first-frame OUT.png", "-commands FILE", "-library-server ADDR")) \
                or "-headless" not in text[:at]:
            problems.append(f"--help: {text!r}")
        # Text that cannot be written is a failure, not a help shown.
        with open("/dev/full", "w") as full:
            lost = subprocess.run([kelvane, "--version"], env=env, stdout=full, stderr=subprocess.PIPE, text=True,
                                  timeout=30)
        if lost.returncode != 1 or "cannot write to standard output" not in lost.stderr:
            problems.append(f"--version into a full disk: exit {lost.returncode}, {lost.stderr!r}")
    check_unusable_active_workspace(kelvane, problems)
    check_file_size_limit(kelvane, problems)
    check_memory_limits(kelvane, problems)
    return report(problems, "program without a display")


if __name__ == "__main__":
    sys.exit(main())
