#!/usr/bin/python3
"""kvtool as a newcomer meets it: files a reader cannot read (a renamed PNG, an empty file, plain
text, a folder, a missing file, a truncated file) through mesh info, scene run, scene tree,
render scene and image load, each refused with exit 1 and one printable line naming the file;
no log lines below warnings unless -v or KV_LOG asks; the help forms; a KELVANE_DATA_DIR that
is no data folder warned about.

usage: check_inputs.py KVTOOL   (run in the checkout's root)"""
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

KVTOOL = sys.argv[1]
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def kvtool(*args, env=None):
    r = subprocess.run([KVTOOL, *args], capture_output=True, timeout=120, env=env)
    return r.returncode, r.stdout.decode("latin-1"), r.stderr.decode("latin-1")


def png_bytes():
    out = io.BytesIO()
    Image.new("RGB", (16, 16), (200, 30, 30)).save(out, format="PNG")
    return out.getvalue()


OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n"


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
             ".qxscene": open(scene, "rb").read(), ".png": png_bytes()}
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
               ("render scene", ".qxscene"), ("render scene", ".kvs"), ("image load", ".png")]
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


with tempfile.TemporaryDirectory() as folder:
    bad_inputs(folder)
    log_levels(folder)
help_forms()
print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
