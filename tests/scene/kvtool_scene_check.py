#!/usr/bin/python3
"""kvtool scene run against an independent Python model of the scene tree.

The model follows the written rules of scene objects and local transforms: attaching with and
without keeping the world matrix, inserting, detaching, explicit and propagated hiding, local
and world matrices, pivot edits that keep the object in place, and the composition
((p - pivot) S Rz Rx Ry) + t of row vectors. Random sessions are run in batches; after every
batch the tree lines must equal the model's and every world matrix must agree within 1e-3.
Further checks cover the default scene, transforms against numpy, searches, outline edits,
animation and skies.

usage: kvtool_scene_check.py KVTOOL
"""
import math
import os
import random
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def run(lines, expect_ok=True):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as script:
        script.write("\n".join(lines) + "\n")
        path = script.name
    try:
        result = subprocess.run([KVTOOL, "scene", "run", path, "--validate"], capture_output=True, text=True)
    finally:
        os.unlink(path)
    if expect_ok and result.returncode != 0:
        raise SystemExit("kvtool scene run failed:\n" + result.stderr[-3000:])
    return result


def fmt(values):
    return " ".join("%.9g" % v for v in values)


# ---------------------------------------------------------------- transforms
def rot_x(d):
    c, s = math.cos(math.radians(d)), math.sin(math.radians(d))
    return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])


def rot_y(d):
    c, s = math.cos(math.radians(d)), math.sin(math.radians(d))
    return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])


def rot_z(d):
    c, s = math.cos(math.radians(d)), math.sin(math.radians(d))
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


def compose(t, r, s, p):
    """4x4 row-vector matrix: p' = ((x - pivot) S Rz Rx Ry) + t."""
    lin = np.diag(s) @ rot_z(r[2]) @ rot_x(r[0]) @ rot_y(r[1])
    m = np.eye(4)
    m[:3, :3] = lin
    m[3, :3] = -np.asarray(p) @ lin + np.asarray(t)
    return m


def decompose(m, pivot):
    """Translation, rotation (any branch), uniform-positive scale of a TRS matrix."""
    lin = m[:3, :3]
    s = np.linalg.norm(lin, axis=1)
    rot = lin / s[:, None]
    x = math.degrees(math.asin(max(-1.0, min(1.0, -rot[2][1]))))
    y = math.degrees(math.atan2(rot[2][0], rot[2][2]))
    z = math.degrees(math.atan2(rot[0][1], rot[1][1]))
    t = np.asarray(pivot) @ lin + m[3, :3]
    return list(t), [x, y, z], list(s)


class Obj:
    def __init__(self, code, uid, name, flags):
        self.code, self.uid, self.name, self.flags = code, uid, name, flags
        self.children, self.parent = [], None
        self.t, self.r, self.s, self.p = [0.0] * 3, [0.0] * 3, [1.0] * 3, [0.0] * 3
        self.eh = False

    def local(self):
        return compose(self.t, self.r, self.s, self.p)

    def world(self):
        w = self.local()
        at = self.parent
        while at:
            w = w @ at.local()
            at = at.parent
        return w


class Model:
    def __init__(self):
        self.uid = 0
        self.root = self.make("DOCO", "Scene", 0x202)
        for code, name, flags in (("RNDO", "Render", 0x202), ("CAMO", "Main Camera", 0x6), ("SKYO", "Sky", 0x402)):
            self.add_child(self.root, self.make(code, name, flags), True)
        cam = self.root.children[1]
        cam.t = [0.0, 0.0, 1.0]

    def make(self, code, name, flags):
        self.uid += 1
        return Obj(code, self.uid, name, flags)

    @staticmethod
    def ancestor_hidden(o):
        at = o.parent
        while at:
            if at.flags & 8:
                return True
            at = at.parent
        return False

    def set_local(self, o, m):
        if np.all(np.abs(m - o.local()) < 2.0 ** -23):
            return
        o.t, o.r, o.s = decompose(m, o.p)

    def detach(self, o):
        if o.parent:
            o.parent.children.remove(o)
            o.parent = None

    def is_ancestor(self, a, o):
        at = o.parent
        while at:
            if at is a:
                return True
            at = at.parent
        return False

    def reparent(self, parent, child, keep):
        if keep:
            w = child.world() if child.parent else np.eye(4)
            self.detach(child)
            child.parent = parent
            self.set_local(child, w @ np.linalg.inv(parent.world()))
        else:
            self.detach(child)
            child.parent = parent

    def attach_visibility(self, parent, child):
        if parent.eh:
            child.eh = True
            for g in child.children:
                self.set_hidden(g, True, False)
        elif not child.flags & 8:
            if self.ancestor_hidden(child):
                child.eh = True
            else:
                child.eh = False
                for g in child.children:
                    self.set_hidden(g, False, False)

    def add_child(self, parent, child, keep):
        if child in parent.children or child is parent or self.is_ancestor(child, parent):
            return
        self.reparent(parent, child, keep)
        parent.children.append(child)
        self.attach_visibility(parent, child)

    def insert_child(self, parent, child, index):
        if child is parent or self.is_ancestor(child, parent):
            return
        if child.parent is parent:
            parent.children.remove(child)
            child.parent = None
            w = child.local() @ parent.world()
            child.parent = parent
            self.set_local(child, w @ np.linalg.inv(parent.world()))
        else:
            self.reparent(parent, child, True)
        parent.children.insert(min(index, len(parent.children)), child)
        self.attach_visibility(parent, child)

    def set_hidden(self, o, hidden, explicitly):
        anc = self.ancestor_hidden(o)
        new, visit = True, True
        if explicitly:
            o.flags = (o.flags | 8) if hidden else (o.flags & ~8)
            if not hidden and not anc:
                new = False
        elif not hidden:
            if anc or o.flags & 8:
                visit = False
            else:
                new = False
        if visit:
            for c in list(o.children):
                self.set_hidden(c, hidden, False)
        o.eh = new

    def lines(self):
        out = []

        def walk(o, depth):
            out.append("%d %s %d 0x%X %d %s" % (depth, o.code, o.uid, o.flags, 1 if o.eh else 0, o.name))
            for c in o.children:
                walk(c, depth + 1)

        walk(self.root, 0)
        out.append("objects=%d" % len(out))
        return out

    def attached(self):
        out = []

        def walk(o):
            out.append(o)
            for c in o.children:
                walk(c)

        walk(self.root)
        return out


def random_trs(rng):
    t = [rng.uniform(-5, 5) for _ in range(3)]
    r = [rng.uniform(-180, 180) for _ in range(3)]
    s = [rng.uniform(0.5, 2.0)] * 3
    return compose(t, r, s, [0, 0, 0])


def random_session(seed, batches=12, per_batch=60):
    rng = random.Random(seed)
    model = Model()
    script = ["new"]
    marks = []
    pool = []
    for batch in range(batches):
        for _ in range(per_batch):
            objs = model.attached()
            # The main camera is built in but may be moved; detached objects are gone (their
            # parent held the only reference).
            movable = [o for o in objs if o is not model.root and (not o.flags & 2 or o.uid == 3)]
            everyone = movable
            op = rng.random()
            if op < 0.14 or len(movable) < 4:
                code = rng.choice(["GRPO", "TTBL"])
                parent = rng.choice(objs)
                o = model.make(code, "N%d" % (model.uid + 1), 0x4)
                pool.append(o)
                script.append('add %s %s "#%d"' % (code, o.name, parent.uid))
                model.add_child(parent, o, True)
            elif op < 0.30:
                child = rng.choice(everyone)
                parent = rng.choice(objs)
                keep = rng.random() < 0.5
                script.append("call addChild #%d #%d %d" % (parent.uid, child.uid, keep))
                model.add_child(parent, child, keep)
            elif op < 0.38:
                child = rng.choice(everyone)
                parent = rng.choice(objs)
                index = rng.randint(0, 4)
                script.append("call insertChild #%d #%d %d" % (parent.uid, child.uid, index))
                model.insert_child(parent, child, index)
            elif op < 0.42:
                child = rng.choice([o for o in movable if o.parent] or movable)
                if child.parent is None:
                    continue
                script.append("call removeChild #%d #%d" % (child.parent.uid, child.uid))
                model.detach(child)
            elif op < 0.54:
                o = rng.choice(movable)
                hidden, explicitly = rng.random() < 0.5, rng.random() < 0.7
                script.append("call setHidden #%d %d %d" % (o.uid, hidden, explicitly))
                model.set_hidden(o, hidden, explicitly)
            elif op < 0.66:
                o = rng.choice(movable)
                m = random_trs(rng)
                script.append("call setLocalTransform #%d %s" % (o.uid, fmt(m.flatten())))
                model.set_local(o, np.array([float("%.9g" % v) for v in m.flatten()]).reshape(4, 4))
            elif op < 0.76:
                o = rng.choice(movable)
                m = np.array([float("%.9g" % v) for v in random_trs(rng).flatten()]).reshape(4, 4)
                script.append("call setWorldTransform #%d %s" % (o.uid, fmt(m.flatten())))
                model.set_local(o, m if o.parent is None else m @ np.linalg.inv(o.parent.world()))
            elif op < 0.84:
                o = rng.choice(movable)
                p = [float("%.9g" % rng.uniform(-2, 2)) for _ in range(3)]
                script.append("set #%d pivot %s" % (o.uid, fmt(p)))
                before = o.local()
                o.p = p
                model.set_local(o, before)
                if o.code == "TTBL":
                    # Posed at time 0 after the edit: the spin replaces rotation and scale.
                    spun = o.local().copy()
                    spun[:3, :3] = np.eye(3)
                    model.set_local(o, spun)
            elif op < 0.88:
                o = rng.choice(movable)
                script.append("call centerPivotOnBounds #%d" % o.uid)
                before = o.local()
                o.p = [0.0, 0.0, 0.0]
                model.set_local(o, before)
            elif op < 0.94:
                o = rng.choice(movable)
                s = float("%.9g" % rng.uniform(0.5, 2.0))
                script.append("set #%d scale %s" % (o.uid, fmt([s, s, s])))
                o.s = [s, s, s]
            else:
                o = rng.choice(movable)
                t = [float("%.9g" % rng.uniform(-3, 3)) for _ in range(3)]
                script.append("set #%d translation %s" % (o.uid, fmt(t)))
                o.t = t
        script.append("tree")
        expected = model.lines()
        worlds = []
        for o in model.attached():
            script.append("world #%d" % o.uid)
            worlds.append(o.world())
        marks.append((expected, worlds))
    return script, marks


def check_random_sessions(seeds):
    for seed in seeds:
        script, marks = random_session(seed)
        out = [l for l in run(script).stdout.splitlines() if not l.startswith("result=")]
        at = 0
        for batch, (expected, worlds) in enumerate(marks):
            got = out[at:at + len(expected)]
            at += len(expected)
            if got != expected:
                for a, b in zip(got + [""] * len(expected), expected):
                    if a != b:
                        check(False, "seed %d batch %d tree: got %r want %r" % (seed, batch, a, b))
                        break
                return
            for w in worlds:
                values = np.array([float(v) for v in out[at].split()]).reshape(4, 4)
                at += 1
                # Single precision through deep chains: 1e-3 of the matrix's own magnitude.
                if np.max(np.abs(values - w)) > 1e-3 * max(1.0, np.max(np.abs(w))):
                    check(False, "seed %d batch %d world differs:\n%s\nwant\n%s" % (seed, batch, values, w))
                    return
    print("random sessions: %d seeds agree" % len(seeds))


# ---------------------------------------------------------------- fixed checks
def check_default_scene():
    out = run(["new", "tree", "scene", "world \"Main Camera\"", "find uid 0"]).stdout.splitlines()
    check(out[:5] == ["0 DOCO 1 0x202 0 Scene", "1 RNDO 2 0x202 0 Render", "1 CAMO 3 0x6 0 Main Camera",
                      "1 SKYO 4 0x402 0 Sky", "objects=4"], "default tree: %r" % out[:5])
    fields = dict(kv.split("=") for kv in out[5].split())
    check(fields["uidCounter"] == "4" and fields["currentSky"] == "4" and fields["defaultSky"] == "4"
          and fields["mainCamera"] == "3" and fields["skyResource"].endswith("sky/default.qxsky"),
          "default scene line: %s" % out[5])
    check([float(v) for v in out[6].split()][12:15] == [0.0, 0.0, 1.0], "main camera at (0, 0, 1): %s" % out[6])
    check(out[7] == "none", "uid 0 finds nothing")


def check_transforms():
    cases = [([1, 2, 3], [10, 20, 30], [2, 2, 2], [0.5, -1, 2]), ([0, 0, 0], [90, 0, 90], [1, 1, 1], [0, 0, 0]),
             ([-4, 1, 0.5], [-35, 170, 12], [0.5, 1.5, 3], [1, 0, 0]), ([0, 0, 0], [0, 0, 0], [2, 2, 2], [1, 0, 0])]
    lines = ["new"]
    for i, (t, r, s, p) in enumerate(cases):
        lines += ["add GRPO T%d" % i, "set T%d pivot %s" % (i, fmt(p)), "set T%d translation %s" % (i, fmt(t)),
                  "set T%d rotation %s" % (i, fmt(r)), "set T%d scale %s" % (i, fmt(s)), "local T%d" % i]
    # Decomposition gives the values back, and stays continuous across the 0/360 seam.
    lines += ["add GRPO D", "call setLocalTransform D %s" % fmt(compose([0, 0, 0], [10, 20, 30], [1, 1, 1], [0] * 3).flatten()),
              "get D rotation", "set D rotation 0 359 0",
              "call setLocalTransform D %s" % fmt(compose([0, 0, 0], [0, 5, 0], [1, 1, 1], [0] * 3).flatten()),
              "get D rotation"]
    out = run(lines).stdout.splitlines()
    for i, (t, r, s, p) in enumerate(cases):
        got = np.array([float(v) for v in out[i].split()]).reshape(4, 4)
        check(np.allclose(got, compose(t, r, s, p), atol=1e-5), "local matrix of case %d:\n%s" % (i, got))
    # Pivot (1, 0, 0) and scale 2: (1, 0, 0) goes to the origin and (2, 0, 0) to (2, 0, 0).
    m = np.array([float(v) for v in out[3].split()]).reshape(4, 4)
    check(np.allclose(np.array([1, 0, 0, 1]) @ m, [0, 0, 0, 1]) and np.allclose(np.array([2, 0, 0, 1]) @ m, [2, 0, 0, 1]),
          "pivot example")
    # (90, 0, 90): (1, 0, 0) about Z to (0, 1, 0), then about X to (0, 0, 1).
    m = np.array([float(v) for v in out[1].split()]).reshape(4, 4)
    check(np.allclose(np.array([1, 0, 0, 1]) @ m, [0, 0, 1, 1], atol=1e-6), "rotation order example")
    check(np.allclose([float(v) for v in out[4].split()], [10, 20, 30], atol=1e-3), "decomposition: %s" % out[4])
    check(np.allclose([float(v) for v in out[5].split()], [0, 365, 0], atol=1e-3), "seam: %s" % out[5])


def check_searches():
    lines = ["new", "add GRPO Mesh", "add GRPO Part Mesh", "add GRPO Mesh Part", "add GRPO Other",
             "add GRPO Leaf Other"]
    queries = ["path Scene/*/Part", "path Part", "path Nope/Mesh/Part", "path /Scene/Mesh", "path Scene//Mesh",
               "path Scene\\Mesh\\Part", "path */Other/Leaf", "path Mesh/Part", "path Scene/Mesh/Part/Mesh",
               "path *", "name Leaf", "type TTBL", "type CAMO", "uid 0", "uid 3", "uid 99"]
    out = run(lines + ["find " + q for q in queries]).stdout.splitlines()
    # A path names the chain from the root down; a single name is a plain name search.
    want = ["6 Part", "6 Part", "none", "none", "none", "6 Part", "9 Leaf", "none", "7 Mesh", "none",
            "9 Leaf", "none", "3 Main Camera", "none", "3 Main Camera", "none"]
    for q, got, expected in zip(queries, out, want):
        check(got == expected, "find %s: got %r want %r" % (q, got, expected))


def tree_of(lines):
    return [l for l in lines if l and l[0].isdigit() and not l.startswith("objects")]


def check_outline():
    lines = ["new", "add GRPO G1", "add GRPO G2 G1", "add GRPO Leaf G2", "add GRPO Other",
             "call setRowCollapsed G1 1", "call setRowCollapsed G2 1", "call setRowCollapsed Other 1",
             "get G1 flags", "get Other flags",
             "call selectObject Leaf 0 1", "get G1 flags", "get G2 flags", "selection",
             "call selectObject Other 1 1", "selection", "call selectObject Leaf 1 1", "selection",
             "call selectObject Other 0 1", "selection",
             "call lockObject G1", "get Leaf flags", "call unlockObject Leaf", "get G1 flags", "get Leaf flags",
             "call setRowLocked G2 1", "get Leaf flags",
             "scene", "call setRowVisible G1 0", "scene", "get Leaf hidden", "get G2 flags",
             "call setRowVisible G1 1", "get Leaf hidden",
             "call renameRow Leaf Renamed", "events",
             "call moveRow G1 G2 0", "call moveRow \"Main Camera\" G2 0",
             "call selectObject G1 0 0", "call selectObject Sky 1 0", "call deleteSelection", "events", "selection",
             "tree"]
    out = run(lines).stdout.splitlines()
    check(out[0] == "0x5" and out[1] == "0x4", "collapse only with children: %s %s" % (out[0], out[1]))
    check(out[2] == "0x4" and out[3] == "0x4", "selecting inside collapsed groups expands them: %s %s" % (out[2], out[3]))
    check(out[4] == "selection 7", "plain selection: %s" % out[4])
    check(out[5] == "selection 7 8", "additive selection: %s" % out[5])
    check(out[6] == "selection 8", "toggle removes: %s" % out[6])
    check(out[7] == "selection 8", "plain click keeps only it: %s" % out[7])
    check(out[8] == "0x14", "lock propagates: %s" % out[8])
    check(out[9] == "0x14" and out[10] == "0x4", "unlocking a child leaves the group locked: %s %s" % (out[9], out[10]))
    check(out[11] == "0x14", "row lock propagates: %s" % out[11])
    g0 = int(dict(kv.split("=") for kv in out[12].split())["generation"])
    g1 = int(dict(kv.split("=") for kv in out[13].split())["generation"])
    check(g1 == g0 + 1, "hide raises generation")
    check(out[14] == "1" and out[15] == "0x14", "hiding a parent hides the subtree, child flags kept")
    check(out[16] == "0", "show again")
    check(out[17] == "ObjectRename uid=7", "rename posts ObjectRename: %s" % out[17])
    check(out[18] == "result=0", "move into own subtree refused: %s" % out[18])
    check(out[19] == "result=1", "camera moved into a group: %s" % out[19])
    check(out[20] == "SceneChange value=0", "delete posts SceneChange: %s" % out[20])
    check(out[21] == "selection", "delete clears the selection: %s" % out[21])
    tree = tree_of(out[22:])
    names = [l.split(" ", 5)[5] for l in tree]
    check(names == ["Scene", "Render", "Sky", "Other", "Main Camera"],
          "deleting keeps built-ins and rescues the camera: %r" % names)


def check_animation():
    lines = ["new", "add TTBL Table", "props Table",
             "set Table rotation 10 20 30", "set Table scale 3 3 3", "set Table translation 1 2 3",
             "pose Table 2.5", "xform Table",
             "set Table enabled 0", "pose Table 2.5", "xform Table", "pose Table 2.5 force", "xform Table",
             "timeline len 12", "call syncLoopSpeed Table", "get Table spinRate",
             "add GRPO Keyed", "key Keyed \"Translation X\" 0 0", "key Keyed \"Translation X\" 30 4",
             "pose Keyed 0.5", "get Keyed translation", "pose Keyed 1", "get Keyed translation"]
    out = run(lines).stdout.splitlines()
    check(out[0] == "props Visible|SetCameraTarget|Translation X|Translation Y|Translation Z|Rotation X|Rotation Y|"
          "Rotation Z|Scale X|Scale Y|Scale Z|Enable Spin|Spin Rate", "turntable property order: %s" % out[0])
    v = [float(x) for x in out[1].split()[1:4] + out[1].split()[5:8] + out[1].split()[9:12]]
    check(np.allclose(v, [1, 2, 3, 0, 90, 0, 1, 1, 1], atol=1e-4), "turntable at 2.5 s: %s" % out[1])
    check(out[2] == out[1], "unforced pose at an unchanged time does nothing: %s" % out[2])
    r = [float(x) for x in out[3].split()[5:8]]
    check(np.allclose(r, [0, 0, 0], atol=1e-4), "forced pose with spin off: %s" % out[3])
    check(out[4] == "30", "sync loop speed on 12 s: %s" % out[4])
    check(abs(float(out[5].split()[0]) - 2.0) < 1e-4 if out[5].split() else False, "keys pose (linear/spline mid): %s" % out[5])
    check(abs(float(out[6].split()[0]) - 4.0) < 1e-4, "keys pose at the key: %s" % out[6])


def check_skies():
    lines = ["new", "add SKYO Sky2", "get Sky flags", "scene",
             "call setHidden Sky2 1 1", "call setHidden Sky2 0 1", "scene", "get Sky hidden",
             "call setHidden Sky2 1 1", "scene"]
    out = run(lines).stdout.splitlines()
    check(out[0] == "0x40A", "a second sky hides the first explicitly: %s" % out[0])
    second = dict(kv.split("=") for kv in out[2].split())
    check(second["currentSky"] == "5" and second["skyResource"].endswith("blank.qxsky"),
          "shown, the second sky becomes current: %s" % out[2])
    check(out[3] == "1", "the first sky stays hidden")
    third = dict(kv.split("=") for kv in out[4].split())
    check(third["skyResource"].endswith("blank.qxsky") and third["currentSky"] == "4",
          "hidden, the blank sky is used: %s" % out[4])


def check_errors():
    for line, needle in (("frobnicate", "unknown command"), ("world Nobody", "no object"),
                         ("call setHidden Sky 2 1", "not 0 or 1"), ("add XXXX Foo", "unknown object type"),
                         ("set Sky frobness 1", "unknown field"), ('add GRPO "open', "unterminated quote")):
        result = run(["new", line], expect_ok=False)
        check(result.returncode == 1 and "line 2: " in result.stderr and needle in result.stderr,
              "error line for %r: %r" % (line, result.stderr[-200:]))


check_default_scene()
check_transforms()
check_searches()
check_outline()
check_animation()
check_skies()
check_errors()
check_random_sessions(range(1, 7))
if FAILURES:
    print("%d failures" % len(FAILURES))
    sys.exit(1)
print("all scene checks passed")
