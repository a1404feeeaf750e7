#!/usr/bin/python3
"""The editor's model import, dropped files, scene-object clipboard and reload of changed files,
through `kvtool shell editor` (one process, the clipboard held in the process) and, with
--display under Xvfb, two `kelvane -commands` processes sharing the X clipboard:
- import: an OBJ of two boxes becomes a group named after the file with the file's bounds and
  the label "Import Model: NAME"; a second import gets another name; a damaged OBJ changes
  neither the tree nor the history;
- many parts: an OBJ of 20000 one-triangle objects imports, undoes and redoes in well under
  a minute and a half, and a second import of it costs about what the first did;
- drops: ".PLY" imports, a ".qxscene" opens (headless: the unsaved-changes question answered
  No, the current file untouched), ".txt" is not taken, ".py" is not run;
- clipboard: two pastes of one copy get two new names and new uids, a target takes the objects
  before it, a material missing in the scene is rebuilt from the payload's text; duplicate
  puts the copy right after its original with the label "Duplicate Object NAME"; a light's
  settings onto two lights and a camera change the lights' fields only; two animated FBX models
  duplicated together and pasted together give copies posed as the models;
- reload: a watched texture written twice before the focus returns is reloaded once; nothing
  changed reloads nothing; with autoTextureReload 0 no texture is looked at;
- two processes: B pastes what A copied while A runs; damaged clipboard texts paste nothing.

Usage: check_objects.py KVTOOL KELVANE [--display]"""
import base64
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from storedblocks import read_blocks  # noqa: E402

PRODUCT = "Pellivar Kelvane 4"
# Two boxes of known corners, in material Steel (its colour from the MTL library).
BOXES = [((0.0, 0.0, 0.0), (1.0, 2.0, 3.0)), ((-2.0, -1.0, 0.5), (-1.0, 0.25, 4.0))]


def box_obj(boxes, material="Steel"):
    lines = ["mtllib Chair.old.mtl"] if material else []
    base = 0
    for n, ((x0, y0, z0), (x1, y1, z1)) in enumerate(boxes):
        lines.append(f"o Box{n}")
        if material:
            lines.append(f"usemtl {material}")
        lines += [f"v {x} {y} {z}" for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
        for q in [(1, 2, 4, 3), (5, 7, 8, 6), (1, 5, 6, 2), (3, 4, 8, 7), (1, 3, 7, 5), (2, 6, 8, 4)]:
            lines.append("f " + " ".join(str(i + base) for i in q))
        base += 8
    return "\n".join(lines) + "\n"


def png(width, height, value):
    """An 8-bit grey PNG of one value."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([value]) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Check:
    def __init__(self, kvtool, kelvane, folder):
        self.kvtool, self.kelvane, self.folder = kvtool, kelvane, folder
        self.problems = []
        self.env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"))
        os.makedirs(os.path.join(folder, "xdg", PRODUCT), exist_ok=True)
        # The start-up news check would ask the real update host.
        with open(os.path.join(folder, "xdg", PRODUCT, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\nimportObjWithMaterials 1\r\nimportModelsAsReferences 0\r\n")
        os.makedirs(self.path("D"), exist_ok=True)
        self.write("D/Chair.old.obj", box_obj(BOXES))
        self.write("D/Chair.old.mtl", "newmtl Steel\nKd 0.8 0.1 0.2\n")

    def expect(self, ok, what):
        if not ok:
            self.problems.append(what)
        return ok

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, text):
        mode = "wb" if isinstance(text, bytes) else "w"
        with open(self.path(name), mode) as f:
            f.write(text)
        return self.path(name)

    def editor(self, lines, *prefs, code=0):
        script = self.write("script.txt", "\n".join(lines) + "\n")
        options = [a for p in prefs for a in ("--pref", p)]
        env = dict(self.env)
        env.pop("DISPLAY", None)
        run = subprocess.run([self.kvtool, "shell", "editor", script, "-headless", *options], env=env, cwd=self.folder,
                             capture_output=True, text=True, timeout=600)
        self.expect(run.returncode == code, f"editor {lines[:3]}: exit {run.returncode}: {run.stderr[-800:]}")
        return [l for l in run.stdout.splitlines() if not l.startswith("evicting resource: ")]

    def editor_meanwhile(self, lines, marker, action, *prefs):
        """The editor's output when action() ran once the line starting with marker came."""
        script = self.write("script.txt", "\n".join(lines) + "\n")
        options = [a for p in prefs for a in ("--pref", p)]
        env = dict(self.env)
        env.pop("DISPLAY", None)
        editor = subprocess.Popen([self.kvtool, "shell", "editor", script, "-headless", *options], env=env,
                                  cwd=self.folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = []
        for line in editor.stdout:
            first.append(line.rstrip("\n"))
            if line.startswith(marker):
                break
        action()
        stdout, stderr = editor.communicate(timeout=300)
        self.expect(editor.returncode == 0, f"editor {lines[:3]}: exit {editor.returncode}: {stderr[-800:]}")
        return first + stdout.splitlines()

    def scene_run(self, lines):
        script = self.write("run.txt", "\n".join(lines) + "\n")
        run = subprocess.run([self.kvtool, "scene", "run", script], env=self.env, cwd=self.folder, capture_output=True,
                             text=True, timeout=300)
        self.expect(run.returncode == 0, f"scene run {lines[:3]}: {run.stderr[-500:]}")
        return run.stdout.splitlines()

    @staticmethod
    def trees(out):
        """The tree listings of the output, each a list of (depth, code, uid, name)."""
        found, current = [], []
        for line in out:
            if line.startswith("objects="):
                found.append(current)
                current = []
                continue
            parts = line.split(" ", 5)
            if len(parts) == 6 and parts[0].isdigit() and len(parts[1]) == 4:
                current.append((int(parts[0]), parts[1], int(parts[2]), parts[5]))
        return found

    def bounds(self, scene, *objects):
        """min and max of the positions of the scene's meshes."""
        out = self.scene_run([f"load {scene}", "bounds positions"])
        line = next((l for l in out if l.startswith("min ")), "")
        values = [float(v) for v in line.split()[1:4] + line.split()[5:8]] if line else []
        return values

    @staticmethod
    def materials(scene):
        data = open(scene, "rb").read()
        found = {}
        for block in read_blocks(data):
            if block.name == "SMat":
                named = block.named
                text = lambda raw: raw[4:4 + struct.unpack_from("<I", raw)[0]].decode()
                found[text(named["name"])] = text(named["body"])
        return found

    # ---- the checks ----

    def imports(self):
        bad = self.write("D/broken.obj", "v 1 2\nf 1 2 3 9 zz\n\x00\x01garbage\n")
        out = self.editor(["import D/Chair.old.obj", "label", "tree", "import D/Chair.old.obj", "history",
                           f"import {bad}", "tree", "history", "label", "save one.qxscene"], code=1)
        imported = [l for l in out if l.startswith("imported=")]
        self.expect(imported == ["imported=Chair.old", "imported=Chair.old 1", "imported=none"], f"imports: {imported}")
        self.expect("label=Import Model: Chair.old" in out, "no import label")
        trees = self.trees(out)
        if self.expect(len(trees) == 2, f"trees: {trees}"):
            first = [(d, c, n) for d, c, _, n in trees[0] if d >= 1]
            self.expect(first[-5:] == [(1, "GRPO", "Chair.old"), (2, "MSHO", "Box0"), (3, "SMHO", "Steel"),
                                       (2, "MSHO", "Box1"), (3, "SMHO", "Steel")], f"first import: {first}")
            self.expect(trees[1][-5][1:] and trees[1][-5][3] == "Chair.old 1", f"second import: {trees[1][-5:]}")
        history = [l for l in out if l.startswith("step ")]
        self.expect(history[-3:] == ["step 0 Initial State", "step 1 Import Model: Chair.old",
                                     "step 2 Import Model: Chair.old 1"], f"history after the damaged file: {history}")
        self.expect(out[-1:] == ["saved=1"] or "saved=1" in out, "no save")
        self.expect("label=Import Model: Chair.old 1" in out, "the damaged import changed the label")
        # Both groups hold the file's boxes: the scene's bounds are the file's.
        want = [-2.0, -1.0, 0.0, 1.0, 2.0, 4.0]
        got = self.bounds(self.path("one.qxscene"))
        self.expect(len(got) == 6 and max(abs(a - b) for a, b in zip(got, want)) < 1e-5, f"bounds {got}, file {want}")

    def references(self):
        """An import as a reference keeps the file linked: a newer file is read again on focus."""
        self.write("D/Ref.obj", box_obj(BOXES[:1], None))
        lines = self.editor_meanwhile(["import D/Ref.obj", "wait 3", "focus", "tree", "history", "rename Ref Kept", "commit",
                                       "history", "undo", "tree", "focus", "save ref.qxscene", "quit"],
                                      "imported=",
                                      lambda: (time.sleep(0.05), self.write("D/Ref.obj", box_obj(BOXES, None))),
                                      "importModelsAsReferences=1")
        self.expect("imported=Ref" in lines, f"reference import: {[l for l in lines if l.startswith('imported')]}")
        reloads = [l for l in lines if l.startswith("reloaded")]
        self.expect(reloads == ["reloaded textures=0 models=1", "reloaded textures=0 models=0"], f"model reloads: {reloads}")
        trees = self.trees(lines)
        below = [(d, c, n) for d, c, _, n in trees[0] if d >= 1][3:] if trees else []
        self.expect([(d, c) for d, c, _ in below] == [(1, "EXTO"), (2, "MSHO"), (3, "SMHO"), (2, "MSHO"), (3, "SMHO")]
                    and below[0][2] == "Ref", f"the reference after the reload: {below}")
        # The reload is a step of its own: the next edit is named after itself, and undoing it
        # keeps the file read again (it was recorded with the reload, under "Reload Ref", and
        # its undo put the old one-box file back).
        steps = [l for l in lines if l.startswith("step ")]
        self.expect(steps == ["step 0 Initial State", "step 1 Import Model: Ref", "step 2 Reload Ref",
                              "step 0 Initial State", "step 1 Import Model: Ref", "step 2 Reload Ref", "step 3 Rename"],
                    f"steps around the reload: {steps}")
        undone = [(d, c, n) for d, c, _, n in trees[1] if d >= 1][3:] if len(trees) > 1 else []
        self.expect([(d, c) for d, c, _ in undone] == [(1, "EXTO"), (2, "MSHO"), (3, "SMHO"), (2, "MSHO"), (3, "SMHO")]
                    and undone[0][2] == "Ref", f"the reference after the rename was undone: {undone}")
        # A file replaced by an older copy is not read again.
        self.write("D/Ref.obj", box_obj(BOXES[:1], None))
        os.utime(self.path("D/Ref.obj"), (1e9, 1e9))
        out = self.editor([f"open {self.path('ref.qxscene')}", "focus", "tree", "quit"], "importModelsAsReferences=1")
        self.expect("reloaded textures=0 models=0" in out, f"older file: {[l for l in out if l.startswith('reloaded')]}")
        meshes = [c for d, c, _, n in (self.trees(out) or [[]])[0] if c == "MSHO"]
        self.expect(len(meshes) == 2, f"the older file replaced the children: {self.trees(out)}")
        # A reference's settings pasted onto another load the file they name as one step: the
        # other reference kept its own two boxes while naming the one-box file (and lost them to
        # that file's next change); a reference of the same file loads nothing again.
        self.write("D/One.obj", box_obj(BOXES[:1], None))
        self.write("D/Two.obj", box_obj(BOXES, None))
        out = self.editor(["import D/One.obj", "import D/Two.obj", "select One", "duplicate", "select One", "copy-props",
                           "select Two", "paste-props", "label", "select \"One 1\"", "paste-props", "tree", "quit"],
                          "importModelsAsReferences=1")
        tree = (self.trees(out) or [[]])[0]
        below = {}
        for d, c, _, n in tree:
            if d == 1:
                top = n
            elif d == 2:
                below.setdefault(top, []).append(n)
        self.expect(below.get("Two") == ["Box0"] and below.get("One 1") == ["Box0"],
                    f"settings pasted onto references: {below}")
        self.expect("label=Paste Object Settings" in out and
                    sum(l.startswith("Reload - ") for l in out) == 1, f"the paste's step and reloads: {out[-20:]}")

    def many_parts(self):
        # A model of 20000 parts, each its own object (as CAD exports come): the import, its undo
        # and its redo took minutes, each part's buffers and material check walking all before it.
        lines, index = [], 1
        for part in range(20000):
            x, y = part % 200, part // 200
            lines += [f"o part{part}", f"v {x} {y} 0", f"v {x + 1} {y} 0", f"v {x} {y + 1} 0",
                      f"f {index} {index + 1} {index + 2}"]
            index += 3
        self.write("D/parts.obj", "\n".join(lines) + "\n")
        def timed(lines, *prefs):
            start = time.monotonic()
            out = self.editor(lines, *prefs)
            return out, time.monotonic() - start

        out, seconds = timed(["import D/parts.obj", "print", "undo", "print", "redo", "print", "quit"])
        counts = [l.split(" objects=")[1].split()[0] for l in out if l.startswith("scene ")]
        self.expect(counts == ["40005", "4", "40005"], f"20000 parts: {counts}")
        self.expect(seconds < 90, f"20000 parts imported, undone and redone in {seconds:.0f} s")
        # A second import beside the first, as a reference, costs about what the first did, not a
        # look at every part already in the scene for each new one.
        _, once = timed(["import D/parts.obj", "quit"], "importModelsAsReferences=1")
        out, twice = timed(["import D/parts.obj", "import D/parts.obj", "print", "quit"], "importModelsAsReferences=1")
        self.expect(any(" objects=80006 " in l for l in out), f"two imports: {[l for l in out if l.startswith('scene ')]}")
        self.expect(twice - once < 2 * once + 3, f"the second import of 20000 parts took {twice - once:.1f} s, "
                    f"the first {once:.1f} s")

    def drops(self):
        self.write("D/X.PLY", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                   "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                   "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n")
        self.write("D/notes.txt", "hello\n")
        self.write("D/run.py", "open('ran.txt', 'w').write('yes')\n")
        self.scene_run(["add LITO Lamp", "save D/other.qxscene"])
        current = self.path("current.qxscene")
        self.editor(["save current.qxscene", "quit"])
        before = open(current, "rb").read()
        out = self.editor([f"open {current}", "drop D/X.PLY", "tree", f"drop {self.path('D/other.qxscene')}", "print",
                           "drop D/notes.txt D/run.py", "quit"])
        drops = [l for l in out if l.startswith("dropped=")]
        self.expect(drops == ["dropped=1"] * 2 + ["dropped=0", "dropped=1"], f"drops: {drops}")
        self.expect(any(t and t[-2][3] == "X" for t in self.trees(out)), f"the PLY did not import: {self.trees(out)}")
        self.expect(any(l.startswith(f"scene path={self.path('D/other.qxscene')} ") for l in out),
                    f"the dropped scene did not open: {[l for l in out if l.startswith('scene ')]}")
        self.expect(open(current, "rb").read() == before, "the current scene's file was written")
        self.expect(not os.path.exists(self.path("ran.txt")), "the dropped script ran")
        self.expect(any("run.py" in l and "not run" in l for l in out), "the dropped script was not logged")
        # A file the program has no use for is refused with its name, never in silence.
        refused = [l for l in out if "was not opened" in l]
        self.expect(refused == [f"{self.path('D/notes.txt')} was not opened: only model files, scenes and Python "
                                "scripts can be dropped here"], f"the refused drop: {refused}")
        # A model that does not load, a missing file and a scene that cannot be read are taken but
        # open nothing: each says 0 and the run fails, as a failed import or open does.
        self.write("D/bad.obj", "v 0 0 0\nf 1 2 3\n")
        self.write("D/bad.qxscene", "not a scene")
        out = self.editor([f"open {current}", "drop D/bad.obj D/missing.obj D/bad.qxscene D/X.PLY", "quit"], code=1)
        drops = [l for l in out if l.startswith("dropped=")]
        self.expect(drops == ["dropped=0"] * 3 + ["dropped=1"], f"failed drops: {drops}")

    def clipboard(self):
        self.scene_run(["add LITO Lamp", "add LITO Key", "add LITO Fill", "add CAMO Cam",
                        "set Lamp brightness 7", "set Lamp lengthX 2", "set Lamp translation 1 2 3",
                        "set Key translation 4 5 6", "save lights.qxscene"])
        out = self.editor([f"open {self.path('lights.qxscene')}", "import D/Chair.old.obj", "save mat.qxscene",
                           "select Chair.old", "copy", "paste", "paste", "paste Lamp", "tree",
                           "select Lamp", "duplicate", "label", "tree",
                           "copy-props", "select Key Fill Cam", "paste-props", "save props.qxscene",
                           "select Chair.old", "copy", "new", "paste", "save rebuilt.qxscene"])
        self.expect("copied=1" in out, "copy")
        pastes = [l for l in out if l.startswith("pasted=")]
        self.expect(pastes[:3] == ["pasted=Chair.old 1", "pasted=Chair.old 2", "pasted=Chair.old 3"], f"pastes: {pastes}")
        trees = self.trees(out)
        if self.expect(len(trees) == 2, f"trees {len(trees)}"):
            tops = [(c, u, n) for d, c, u, n in trees[0] if d == 1]
            names = [n for _, _, n in tops]
            self.expect(names.index("Chair.old 3") + 1 == names.index("Lamp"), f"paste before Lamp: {names}")
            uids = [u for _, _, u, _ in trees[0]]
            self.expect(len(set(uids)) == len(uids), f"uids repeat: {uids}")
            copies = [n for d, c, u, n in trees[1] if d == 1]
            self.expect(copies.index("Lamp 1") == copies.index("Lamp") + 1, f"duplicate not after Lamp: {copies}")
        self.expect("duplicated=Lamp 1" in out and "label=Duplicate Object Lamp" in out,
                    f"duplicate: {[l for l in out if l.startswith(('duplicated', 'label'))]}")
        self.expect("changed=2" in out, f"paste-props: {[l for l in out if l.startswith('changed')]}")
        got = [l for l in self.scene_run(["load props.qxscene"] + [f"get {o} {f}" for o in ("Key", "Fill") for f in
                                                       ("brightness", "lengthX", "name")] +
                             ["xform Key", "get Cam name", "xform Lamp"]) if not l.startswith("read=")]
        self.expect(got[:6] == ["7", "2", "Key", "7", "2", "Fill"], f"pasted light fields: {got}")
        self.expect(any(l.startswith("t 4 5 6") for l in got), f"the light's transform changed: {got}")
        # The document object (the root) is never copied, and the copy still empties the
        # clipboard; the root as the target appends to it.
        out = self.editor([f"open {self.path('lights.qxscene')}", "select Lamp", "copy", "select #1", "copy", "paste",
                           "select Key", "copy", "paste #1", "tree"])
        self.expect([l for l in out if l.startswith(("copied", "pasted"))] ==
                    ["copied=1", "copied=0", "pasted=none", "copied=1", "pasted=Key 1"],
                    f"root copy: {[l for l in out if l.startswith(('copied', 'pasted'))]}")
        tops = [n for d, c, u, n in (self.trees(out) or [[]])[0] if d == 1]
        self.expect(tops[-1:] == ["Key 1"], f"paste onto the root: {tops}")
        # Beside Lamp 1 to Lamp 1001 the copies of Lamp count on past the thousand numbers one
        # try gives: each paste and the duplicate came out as a second "Lamp 1001".
        self.scene_run(["add GRPO Lamp"] + [f'add GRPO "Lamp {n}"' for n in range(1, 1002)] + ["save many.qxscene"])
        out = self.editor([f"open {self.path('many.qxscene')}", "select Lamp", "copy", "paste", "paste", "select Lamp",
                           "duplicate", "quit"])
        self.expect([l for l in out if l.startswith(("pasted", "duplicated"))] ==
                    ["pasted=Lamp 1002", "pasted=Lamp 1003", "duplicated=Lamp 1004"],
                    f"copies past a thousand names: {[l for l in out if l.startswith(('pasted', 'duplicated'))]}")
        original, rebuilt = self.materials(self.path("mat.qxscene")), self.materials(self.path("rebuilt.qxscene"))
        self.expect("Steel" in original and rebuilt.get("Steel") == original["Steel"],
                    f"Steel rebuilt: {sorted(rebuilt)} {rebuilt.get('Steel', '')[:80]!r}")

    def pasted_mesh(self):
        # A triangle's mesh settings pasted onto a box: the triangle's mesh comes with them, and
        # the box's sub-mesh is kept inside it. Its range reached past the pasted mesh (36 indices
        # of 3), so draws, picks and traces read indices that are not there, and the file stored
        # it so.
        self.write("tri.obj", "o Tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl A\nf 1 2 3\n")
        self.write("box.obj", "o Box\n" + "".join("v %d %d %d\n" % (x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)) +
                   "usemtl B\n" + "".join("f %d %d %d\n" % f for f in (
                       (1, 3, 4), (1, 4, 2), (5, 6, 8), (5, 8, 7), (1, 2, 6), (1, 6, 5),
                       (3, 7, 8), (3, 8, 4), (1, 5, 7), (1, 7, 3), (2, 4, 8), (2, 8, 6))))
        out = self.editor(["import tri.obj", "import box.obj", "select Scene/tri/Tri", "copy-props",
                           "select Scene/box/Box", "paste-props", "save pasted.qxscene", "quit"])
        self.expect("changed=1" in out, f"mesh paste-props: {[l for l in out if l.startswith('changed')]}")
        script = self.write("load.txt", "load pasted.qxscene\n")
        run = subprocess.run([self.kvtool, "scene", "run", script], env=self.env, cwd=self.folder, capture_output=True,
                             text=True, timeout=300)
        self.expect(run.returncode == 0 and "outside its mesh" not in run.stderr,
                    f"the pasted mesh's sub-mesh was stored outside it: {run.stderr[-500:]}")

    def animated_copies(self):
        # A skinned FBX model and one whose box follows a single bone (a rigid skin; Blender 3.4:
        # a box in one vertex group of weight 1 under a one-bone armature keyed over 24 frames),
        # duplicated together, then copied and pasted together, with the timeline away from the
        # first frame: every copy's mesh takes the pose its model shows (only the first copy's
        # meshes were posed; the box of the others stood in the file's own units and axes until
        # the timeline moved).
        data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import", "fbx")
        script = self.write("posed.py", """import orvo, json
orvo.importModel(%r)
orvo.importModel(%r)
orvo.getTimeline().setTime(0.5)
shown = []
def tick():
    for copy in ("blender_rigid_skin 1", "blender_rigid_skin 2"):
        if copy not in shown and orvo.findObject(copy):
            shown.append(copy)
            print("R=" + json.dumps([[o.parent.name, o.name, o.getBounds()] for o in orvo.getAllObjects()
                                     if o.name in ("Tube", "Box")]), flush=True)
orvo.callbacks.onPeriodicUpdate = tick
""" % (os.path.join(data, "blender_rig_anim.fbx"), os.path.join(data, "blender_rigid_skin.fbx")))
        commands = self.write("posed.txt", "pass 20\nselect Scene/blender_rig_anim Scene/blender_rigid_skin\nduplicate\n"
                              "wait 2\ncopy\npaste\nwait 2\nquit\n")
        # Models imported as references, as the program's preferences start.
        user = self.path("posed-xdg")
        os.makedirs(os.path.join(user, PRODUCT), exist_ok=True)
        with open(os.path.join(user, PRODUCT, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\n")
        env = dict(self.env, XDG_DATA_HOME=user)
        env.pop("DISPLAY", None)
        run = subprocess.run([self.kelvane, "-headless", "-commands", commands, script], env=env, cwd=self.folder,
                             capture_output=True, text=True, timeout=300)
        found = [l for l in run.stdout.splitlines() if l.startswith(("R=", "duplicated=", "pasted="))]
        shown = [json.loads(l[2:]) for l in found if l.startswith("R=")]
        if not self.expect([len(parts) for parts in shown] == [4, 6],
                           f"animated copies: exit {run.returncode} {found} {run.stdout[-600:]}"):
            return
        for what, parts in zip(("duplicated", "pasted"), shown):
            models = {name: bounds for model, name, bounds in parts if model in ("blender_rig_anim", "blender_rigid_skin")}
            self.expect(all(bounds == models.get(name) for _, name, bounds in parts),
                        f"the {what} copies' meshes are not posed as the models': {parts}")

    def reload(self):
        fade = self.write("fade.png", png(8, 8, 100))
        self.scene_run(["add SCAO Catcher", f"call setFadeTexture Catcher {fade} 1", "save catcher.qxscene"])
        scene = self.path("catcher.qxscene")
        out = self.editor([f"open {scene}", "focus", "quit"])
        self.expect("reloaded textures=0 models=0" in out, f"unchanged: {[l for l in out if 'reload' in l]}")
        # Two writes while the editor waits, before the focus returns: one reload.
        def rewrite():
            self.write("fade.png", png(8, 8, 150))
            time.sleep(0.05)
            self.write("fade.png", png(8, 8, 200))
        lines = self.editor_meanwhile([f"open {scene}", "wait 3", "focus", "focus", "quit"], "loaded=", rewrite)
        detected = [l for l in lines if l.startswith("modifications detected to texture")]
        self.expect(detected == [f"modifications detected to texture '{fade}'"], f"detections: {detected}")
        self.expect([l for l in lines if l.startswith("reloaded")] == ["reloaded textures=1 models=0",
                                                                       "reloaded textures=0 models=0"],
                    f"reload counts: {[l for l in lines if l.startswith('reloaded')]}")
        self.write("fade.png", png(8, 8, 20))
        out = self.editor([f"open {scene}", "focus", "quit"], "autoTextureReload=0")
        self.expect("reloaded textures=0 models=0" in out and not any(l.startswith("modifications") for l in out),
                    f"autoTextureReload 0: {[l for l in out if 'reload' in l or 'modif' in l]}")

    # ---- two processes on the X display ----

    def program(self, lines, name):
        path = self.write(name, "\n".join(lines) + "\n")
        return subprocess.Popen([self.kelvane, "-commands", path], env=self.env, cwd=self.folder, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)

    def two_processes(self):
        a = self.program(["import D/Chair.old.obj", "import D/Chair.old.obj", "select \"Chair.old 1\"", "copy",
                          "wait 40", "quit"], "a.txt")
        # A's copy is on the clipboard once it printed copied=1.
        copied = False
        deadline = time.monotonic() + 120
        seen = []
        while time.monotonic() < deadline:
            line = a.stdout.readline()
            if not line:
                break
            seen.append(line.rstrip())
            if line.startswith("copied=1"):
                copied = True
                break
        if not self.expect(copied, f"A did not copy: {seen[-5:]}"):
            a.kill()
            a.wait()
            return
        b = self.program(["paste", f"save {self.path('b.qxscene')}", "quit"], "b.txt")
        b_out = b.communicate(timeout=180)[0].splitlines()
        self.expect("pasted=Chair.old 1" in b_out and "saved=1" in b_out, f"B: {b_out[-6:]}")
        a.kill()
        a.wait()
        if os.path.exists(self.path("b.qxscene")):
            tree = subprocess.run([self.kvtool, "scene", "tree", self.path("b.qxscene")], env=self.env,
                                  capture_output=True, text=True, timeout=120).stdout.splitlines()
            groups = [l.split(" ", 5) for l in tree if " GRPO " in l]
            # In A the copy was the second group, after 9 objects: its uid was 10.
            self.expect(len(groups) == 1 and groups[0][5] == "Chair.old 1" and groups[0][2] != "10",
                        f"B's tree: {tree}")
            got = self.bounds(self.path("b.qxscene"))
            want = [-2.0, -1.0, 0.0, 1.0, 2.0, 4.0]
            self.expect(len(got) == 6 and max(abs(x - y) for x, y in zip(got, want)) < 1e-5, f"B's bounds {got}")
        # Damaged clipboard texts: bad base64, a "-sz" of 2^40, and a well-formed payload whose
        # bytes are not object records.
        name = "application/orvo-qx4-SceneObjects"
        b64 = lambda data: base64.b64encode(data).decode()
        junk = struct.pack("<8sII8sII", b"Meta", 1, 4, b"count", 0, 4) + struct.pack("<I", 3) + bytes(range(200)) * 3
        texts = {
            "bad base64": [f"kelvane-payload:{name}:%%%not base64", f"kelvane-payload:{name}-sz:{b64(bytes(8))}",
                           f"kelvane-payload:{name}-projectDir:{b64(bytes(1))}"],
            "huge -sz": [f"kelvane-payload:{name}:{b64(b'abcd')}",
                         f"kelvane-payload:{name}-sz:{b64((1 << 40).to_bytes(8, 'little'))}",
                         f"kelvane-payload:{name}-projectDir:{b64(bytes(1))}"],
            "junk records": [f"kelvane-payload:{name}:{b64(junk)}",
                             f"kelvane-payload:{name}-sz:{b64(len(junk).to_bytes(8, 'little'))}",
                             f"kelvane-payload:{name}-projectDir:{b64(b'/nonexistent/folder' + bytes(1))}"],
        }
        for what, lines in texts.items():
            holder = subprocess.Popen([self.kvtool, "shell", "clipboard", "copy-text", "\n".join(lines), "--hold", "30"],
                                      env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            holder.stdout.readline()
            out = self.program(["paste", "tree", "quit"], "c.txt").communicate(timeout=180)[0].splitlines()
            holder.kill()
            holder.wait()
            self.expect("pasted=none" in out and out[-1:] and out[-1].startswith("objects="),
                        f"{what}: {[l for l in out if l.startswith(('pasted', 'objects'))]}")
            self.expect([l.split(" ", 5)[1] for l in out if len(l.split(" ", 5)) == 6 and l.split(" ", 5)[1] == "GRPO"]
                        == [], f"{what}: an object was pasted")


def main():
    kvtool, kelvane = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    display = "--display" in sys.argv[3:]
    with tempfile.TemporaryDirectory() as folder:
        check = Check(kvtool, kelvane, folder)
        if display:
            check.two_processes()
        else:
            check.imports()
            check.many_parts()
            check.references()
            check.drops()
            check.clipboard()
            check.pasted_mesh()
            check.animated_copies()
            check.reload()
        for problem in check.problems:
            print("FAIL:", problem)
        print(f"{'two processes' if display else 'objects'}: {len(check.problems)} problems")
        return 1 if check.problems else 0


if __name__ == "__main__":
    sys.exit(main())
