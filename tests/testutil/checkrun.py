"""The scratch folder and failure list of a kvtool render check."""
import atexit
import json
import os
import shutil
import subprocess
import sys
import tempfile

import kvtoolserver

_crashed = []
_excepthook = sys.excepthook


def _note_crash(kind, value, traceback):
    _crashed.append(kind)
    _excepthook(kind, value, traceback)


sys.excepthook = _note_crash


# The unit box of the scene checks: its corners and its outward-wound triangles.
BOX_CORNERS = [(-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 1, -0.5), (-0.5, 1, -0.5),
               (-0.5, 0, 0.5), (0.5, 0, 0.5), (0.5, 1, 0.5), (-0.5, 1, 0.5)]
BOX_FACES = [(0, 3, 2), (0, 2, 1), (4, 5, 6), (4, 6, 7), (0, 4, 7), (0, 7, 3),
             (1, 2, 6), (1, 6, 5), (3, 7, 6), (3, 6, 2), (0, 1, 5), (0, 5, 4)]


class CheckRun:
    """One check script's run: its scratch folder (kept after a failure or an uncaught exception,
    so that the failure's frames can be looked at; removed when the script ends without one) and
    the failures found so far, each printed as it is found."""

    def __init__(self, prefix):
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.failures = []
        atexit.register(self._clear)

    def _clear(self):
        if not self.failures and not _crashed:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL:", message)

    def write(self, name, text):
        """Writes text to name in the scratch folder; returns the file's path."""
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def box_obj(self, name="box.obj", material="Grey", uv=False):
        """Writes the unit box of the scene checks (x and z from -0.5 to 0.5, y from 0 to 1, its
        triangles wound outwards) as an OBJ file, with one material and, with uv, one texture
        coordinate (0.5, 0.5) on every corner; returns the file's path."""
        text = "".join("v %r %r %r\n" % v for v in BOX_CORNERS) + ("vt 0.5 0.5\n" if uv else "")
        text += "usemtl %s\n" % material if material else ""
        face = "f %d/1 %d/1 %d/1\n" if uv else "f %d %d %d\n"
        return self.write(name, text + "".join(face % (a + 1, b + 1, c + 1) for a, b, c in BOX_FACES))

    def scene_script(self, kvtool, name, text, env=None):
        """Runs text as the kvtool scene run script NAME.txt in the scratch folder; an exit other
        than 0 is a failure. Returns the finished process (its stdout and stderr as text)."""
        r = kvtoolserver.run([kvtool, "scene", "run", self.write(name + ".txt", text)], capture_output=True, text=True,
                             timeout=300, env=env)
        self.check(r.returncode == 0, "scene run %s: %s" % (name, r.stderr[-2000:]))
        return r

    def gui_script(self, kvtool, name, text, out=None, env=None, parse=None):
        """Runs text as the kvtool gui run script NAME.kvs in the scratch folder (with --out OUT
        when given); an exit other than 0 or an end other than "script ok" is a failure. Returns
        the printed KEY=VALUE lines (keys without blanks) as (key, value) pairs in order; values
        of the keys in parse, or of every key when parse is None, are parsed when they are JSON
        arrays or objects."""
        args = [kvtool, "gui", "run", self.write(name + ".kvs", text)] + (["--out", out] if out else [])
        r = kvtoolserver.run(args, capture_output=True, text=True, timeout=300, env=env)
        ok = r.returncode == 0 and r.stdout.rstrip().endswith("script ok")
        self.check(ok, "%s: exit %d: %s" % (name, r.returncode, r.stderr.strip().splitlines()[-1:]))
        pairs = []
        for line in r.stdout.splitlines():
            key, sep, value = line.partition("=")
            if not sep or " " in key:
                continue
            if value[:1] in "[{" and (parse is None or key in parse):
                value = json.loads(value)
            pairs.append((key, value))
        return pairs


def run_cache_folder():
    """The test run's cache folder (the programs' compiled shaders, the Vulkan driver's shader
    cache) as the programs find it from this check's environment: $XDG_CACHE_HOME when absolute,
    else ~/.cache. Checks that move HOME into their scratch folder give their runs this one, so
    that their first run does not compile every shader again."""
    xdg = os.environ.get("XDG_CACHE_HOME", "")
    return xdg if xdg.startswith("/") else os.path.join(os.path.expanduser("~"), ".cache")


def by_key(pairs, keys=None):
    """CheckRun.gui_script's pairs gathered as {key: [values in order]}; with keys, every one of
    them is present (empty when not printed) and other keys are left out."""
    out = {k: [] for k in keys or ()}
    for k, v in pairs:
        if keys is None or k in out:
            out.setdefault(k, []).append(v)
    return out


def printed(pairs, key):
    """The values of one key of CheckRun.gui_script's pairs, in order."""
    return [v for k, v in pairs if k == key]


def unprivileged_prefix(binary):
    """The command prefix that runs binary as the unprivileged user for permission cases:
    permissions do not hold root back, so as root that is setpriv to uid and gid 65534; [] when the
    check does not run as root; None when it is root but cannot drop privileges or that user
    cannot reach binary (a build inside a private folder)."""
    if os.geteuid() != 0:
        return []
    if not shutil.which("setpriv"):
        return None
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    probe = subprocess.run(prefix + ["test", "-x", binary], capture_output=True)
    return prefix if probe.returncode == 0 else None
