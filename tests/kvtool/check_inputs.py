#!/usr/bin/python3
"""kvtool as a newcomer meets it: files a reader cannot read (a renamed PNG, an empty file, plain
text, a folder, a missing file, a truncated file) through mesh info, scene run, scene tree,
render scene and image load, each refused with exit 1 and one printable line naming the file;
no log lines below warnings unless -v or KV_LOG asks; the help forms; a KELVANE_DATA_DIR that
is no data folder warned about. import load of renamed PNGs, empty and text files, folders and
a COLLADA file: exit 1 and one line naming the file, without internal function names; bake pair
without --maps and render final to a path that cannot be written are refused before any work.
Every verb an area's help lists that takes arguments, run without them: a usage error (exit 1),
never an unknown verb. A user's own data/ folder: "data/x" names a file in it.

usage: check_inputs.py KVTOOL   (run in the checkout's root)"""
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def kvtool(*args, env=None):
    r = kvtoolserver.run([KVTOOL, *args], capture_output=True, timeout=120, env=env)
    return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")


def png_bytes():
    out = io.BytesIO()
    Image.new("RGB", (16, 16), (200, 30, 30)).save(out, format="PNG")
    return out.getvalue()


OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n"
# A COLLADA 1.4.1 file with one triangle, as Blender would write it in essence.
DAE = """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_geometries><geometry id="tri" name="tri"><mesh>
    <source id="tri-p"><float_array id="tri-pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#tri-pa" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="tri-v"><input semantic="POSITION" source="#tri-p"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#tri-v" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="Scene"><node id="tri" name="tri">
    <instance_geometry url="#tri"/></node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
"""


def blender_dae(folder):
    """A cube exported by Blender when it is installed, else None."""
    blender = shutil.which("blender")
    if not blender:
        return None
    path = os.path.join(folder, "blender.dae")
    script = "import bpy; bpy.ops.wm.collada_export(filepath=%r)" % path
    subprocess.run([blender, "-b", "--factory-startup", "--python-expr", script], capture_output=True, timeout=300)
    return path if os.path.exists(path) else None


def bad_inputs(folder):
    def put(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    # Valid files of each kind, cut short for the truncated cases.
    mesh = put("good.mesh", b"")
    code, _, err = kvtool("mesh", "resave", put("good.obj", OBJ), mesh)
    check(code == 0, "mesh resave of the fixture: " + err)
    scene = os.path.join(folder, "good.qxscene")
    code, _, err = kvtool("scene", "new", scene)
    check(code == 0, "scene new: " + err)
    whole = {".obj": OBJ.encode(), ".mesh": open(mesh, "rb").read(), ".kvs": b"new\nmesh M good.obj\n",
             ".qxscene": open(scene, "rb").read(), ".png": png_bytes(), ".dae": DAE.encode(),
             ".fbx": b"Kaydara FBX Binary  \x00\x1a\x00" + (7400).to_bytes(4, "little") + bytes(64)}
    # Where a reader's own kind is a PNG, the renamed file is an OBJ.
    kinds = {
        "renamed": lambda ext: OBJ.encode() if ext == ".png" else png_bytes(),
        "empty": lambda ext: b"",
        "text": lambda ext: b"Hello, this is a note and no model.\n",
        "truncated": lambda ext: whole[ext][:len(whole[ext]) * 2 // 3] if ext != ".kvs" else b"new\nmesh M\n",
        "folder": None,
        "missing": None,
    }
    columns = [("mesh info", ".obj"), ("mesh info", ".mesh"), ("scene run", ".kvs"), ("scene tree", ".qxscene"),
               ("render scene", ".qxscene"), ("render scene", ".kvs"), ("image load", ".png"),
               ("import load", ".fbx"), ("import load", ".obj"), ("import load", ".dae")]
    out = os.path.join(folder, "out.png")
    for kind, make in kinds.items():
        for verb, ext in columns:
            name = "%s-%s%s" % (kind, verb.replace(" ", "-"), ext)
            path = os.path.join(folder, name)
            if kind == "folder":
                os.mkdir(path)
            elif make:
                put(name, make(ext))
            args = verb.split() + [path] + (["-o", out, "--size", "8x8"] if verb == "render scene" else [])
            code, _, err = kvtool(*args)
            lines = err.strip("\n").split("\n")
            what = "%s %s: exit %d, stderr %r" % (verb, name, code, err[:600])
            check(code == 1, what)
            check(len(lines) == 1 and name in lines[0], what + ": one line naming the file")
            check(all(" " <= c <= "~" for c in err.replace("\n", "")), what + ": only printable characters")
            check("opening" not in err, what + ": no opening lines")
            if verb == "import load":
                check("::" not in err, what + ": no function names")
    # A whole COLLADA file, Blender's when it is installed: refused by its format.
    for dae in filter(None, (put("whole.dae", DAE), blender_dae(folder))):
        code, out, err = kvtool("import", "load", dae)
        check(code == 1 and out == "" and err == "kvtool: could not import %s: COLLADA files (.dae) cannot be imported\n"
              % dae, "import load %s: exit %d %r" % (dae, code, err))


def refused_before_work(folder):
    low = os.path.join(folder, "low.obj")
    with open(low, "w") as f:
        f.write(OBJ)
    out = os.path.join(folder, "baked.png")
    code, stdout, err = kvtool("bake", "pair", low, low, "-o", out)
    message = "no maps chosen: --maps CODE,\u2026 (kvtool bake maps lists them)\n".encode().decode("latin-1")
    check(code == 1 and err == message and stdout == ""
          and not [n for n in os.listdir(folder) if n.startswith("baked")], "bake pair without --maps: %d %r" % (code, err))
    scene = os.path.join(folder, "render.kvs")
    with open(scene, "w") as f:
        f.write("new\nmesh M %s\n" % low)
    before = set(os.listdir(folder))
    for target in ("/proc/nope/x.png", folder):
        code, stdout, err = kvtool("render", "final", scene, "-o", target)
        check(code == 1 and stdout == "" and err.count("\n") == 1 and target in err,
              "render final -o %s: exit %d %r %r" % (target, code, stdout, err))
    check(set(os.listdir(folder)) == before, "a refused render wrote a file")


def own_data_folder(folder):
    """A user's data/ folder is theirs: data/tri.obj is the file in the working folder."""
    os.makedirs(os.path.join(folder, "data"))
    with open(os.path.join(folder, "data", "tri.obj"), "w") as f:
        f.write(OBJ)
    for name in ("data/tri.obj", "./data/tri.obj"):
        r = kvtoolserver.run([os.path.abspath(KVTOOL), "import", "load", name], capture_output=True, text=True,
                           timeout=120, cwd=folder)
        check(r.returncode == 0 and r.stdout.endswith("imported objects=2 meshes=1 triangles=2\n"),
              "import load %s from a folder with its own data/: %d %r" % (name, r.returncode, r.stderr))


def bare_verbs():
    """Each verb of an area's help that takes arguments, run without any: a usage error."""
    text = kvtool("help")[1]
    areas = text[text.find("\nareas:\n") + 8:text.find("\nverbs:\n")].split()
    for area in areas:
        lines = []
        for l in kvtool(area, "--help")[1].splitlines():
            if l.startswith("kvtool "):
                lines.append(l)
            elif l.startswith(" ") and lines:
                lines[-1] += " " + l.strip()
        check(lines, "kvtool %s --help lists no verb" % area)
        for line in lines:
            check(not line.startswith("kvtool %s %s " % (area, area)), "a doubled area in %r" % line)
            words = line.split()[2:]
            verb = words[0] if words and re.fullmatch(r"[a-z][a-z0-9-]*", words[0]) else None
            rest = " ".join(words[1:] if verb else words)
            # What is left once the optional parts and the notes are taken out is required.
            while True:
                shorter = re.sub(r"\[[^\[\]]*\]|\([^()]*\)", "", rest)
                if shorter == rest:
                    break
                rest = shorter
            if not [w for w in rest.split() if w not in ("...", "|")]:
                continue
            args = [area] + ([verb] if verb else [])
            code, _, err = kvtool(*args)
            check(code == 1 and err and not re.search(r"unknown (\w+ )?verb", err),
                  "kvtool %s without arguments: exit %d %r" % (" ".join(args), code, err[-200:]))


def log_levels(folder):
    image = os.path.join(folder, "pic.png")
    with open(image, "wb") as f:
        f.write(png_bytes())
    code, out, err = kvtool("image", "load", image)
    check(code == 0 and err == "", "image load prints no log lines: %r" % err)
    for args, env in ((["-v", "image", "load", image], None),
                      (["image", "load", image], dict(os.environ, KV_LOG="debug"))):
        code, _, err = kvtool(*args, env=env)
        check(code == 0 and "opening image " + image in err, "%s shows the opening line: %r" % (args, err))
    code, out, err = kvtool("image", "load", image, env=dict(os.environ, KELVANE_DATA_DIR="/nope"))
    check(code == 0 and err.count("\n") == 1 and "KELVANE_DATA_DIR=/nope is not a data folder" in err,
          "an unusable KELVANE_DATA_DIR is warned about: %r" % err)


def on_terminal(*args, env=None):
    """Runs kvtool with standard error on a pseudo-terminal; returns the exit code and what
    the terminal got."""
    master, slave = os.openpty()
    r = subprocess.run([KVTOOL, *args], stdout=subprocess.DEVNULL, stderr=slave, timeout=120, env=env)
    os.close(slave)
    got = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    os.close(master)
    return r.returncode, got.decode("latin-1")


def terminal_colours(folder):
    # On a terminal kvtool's own error line is red and the log's warnings yellow; in a pipe
    # neither carries a colour code.
    missing = os.path.join(folder, "missing.png")
    code, text = on_terminal("image", "load", missing)
    check(code == 1 and "\033[1;31mkvtool: image load: " in text, "the error line on a terminal: %r" % text)
    code, _, err = kvtool("image", "load", missing)
    check(code == 1 and "\033" not in err, "the error line in a pipe: %r" % err)
    image = os.path.join(folder, "pic.png")
    code, text = on_terminal("image", "load", image, env=dict(os.environ, KELVANE_DATA_DIR="/nope"))
    check(code == 0 and "\033[1;33m" in text and "is not a data folder" in text, "a warning on a terminal: %r" % text)


def help_forms():
    texts = []
    for args in ([], ["-h"], ["help"], ["--help"]):
        code, out, err = kvtool(*args)
        check(code == 0 and out.startswith("usage: kvtool") and err == "", "kvtool %s: exit %d %r" % (args, code, err))
        texts.append(out)
    check(all(t == texts[0] for t in texts), "every help form prints the same text")
    text = texts[0]
    areas_at, verbs_at = text.find("\nareas:\n"), text.find("\nverbs:\n")
    check(0 < areas_at < verbs_at, "the areas come before the verbs")
    areas = text[areas_at + 8:verbs_at].split()
    check("scene" in areas and "mesh" in areas and "render" in areas, "areas: %s" % areas)
    for line in text[verbs_at + 8:].splitlines():
        check(len(line) <= 100, "a help line of %d characters: %r" % (len(line), line[:120]))
        if not line.startswith(" "):
            check(line.startswith("kvtool ") and line.split()[1] in areas, "a verb line in another form: %r" % line)
    for args in (["scene", "--help"], ["scene", "-h"], ["help", "scene"]):
        code, out, err = kvtool(*args)
        check(code == 0 and "kvtool scene run SCRIPT" in out and "kvtool scene tree FILE" in out
              and all(l.startswith("kvtool scene ") or l.startswith(" ") for l in out.splitlines()),
              "kvtool %s: exit %d %r" % (args, code, out))
    code, out, err = kvtool("nosuch")
    check(code == 1 and out == "" and err.count("\n") == 1 and "nosuch" in err, "an unknown area: %r" % err)
    # Results that cannot reach standard output (a full disk) make a failed run, not a success.
    with open("/dev/full", "wb") as full:
        r = kvtoolserver.run([KVTOOL, "text", "thousands", "1234567"], stdout=full, stderr=subprocess.PIPE, timeout=120)
    check(r.returncode == 1 and b"cannot write the results to standard output" in r.stderr,
          "results into a full disk: exit %d %r" % (r.returncode, r.stderr))


with tempfile.TemporaryDirectory() as folder:
    bad_inputs(folder)
    log_levels(folder)
    terminal_colours(folder)
with tempfile.TemporaryDirectory() as folder:
    refused_before_work(folder)
with tempfile.TemporaryDirectory() as folder:
    own_data_folder(folder)
help_forms()
bare_verbs()
print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
