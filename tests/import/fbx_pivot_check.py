"""kvtool import fbx FILE pivots on a hand-written ASCII FBX file: nodes with translation,
rotation and scaling, rotation and scaling offsets and pivots, pre- and post-rotation, rotation
orders and inherit types 0, 1 and 2, at the root and under a rotated, uniformly scaled parent.
Every printed global matrix must equal the closed form
    Local = T Roff Rp Rpre R Rpost^-1 Rp^-1 Soff Sp S Sp^-1
(column vectors, Euler angles applied in the node's order, X first for XYZ), under a parent
P x Local for inherit types 0 and 1, and with the parent's scaling dropped from the rotation
and scaling part for type 2, within 1e-5.

usage: fbx_pivot_check.py KVTOOL
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

KVTOOL = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def translation(v):
    m = np.eye(4)
    m[:3, 3] = v
    return m


def scaling(v):
    return np.diag([v[0], v[1], v[2], 1.0])


def axis_rotation(axis, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    m = np.eye(4)
    i, j = [(1, 2), (2, 0), (0, 1)][axis]
    m[i, i], m[i, j], m[j, i], m[j, j] = c, -s, s, c
    return m


ORDERS = ["XYZ", "XZY", "YZX", "YXZ", "ZXY", "ZYX"]


def rotation(degrees, order=0):
    m = np.eye(4)
    for letter in ORDERS[order]:
        axis = "XYZ".index(letter)
        m = axis_rotation(axis, degrees[axis]) @ m
    return m


def local(n):
    inv = np.linalg.inv
    rp, sp = translation(n["RotationPivot"]), translation(n["ScalingPivot"])
    return (translation(n["Lcl Translation"]) @ translation(n["RotationOffset"]) @ rp @ rotation(n["PreRotation"]) @
            rotation(n["Lcl Rotation"], n["RotationOrder"]) @ inv(rotation(n["PostRotation"])) @ inv(rp) @
            translation(n["ScalingOffset"]) @ sp @ scaling(n["Lcl Scaling"]) @ inv(sp))


def node(name, inherit, order, t, r, s, roff, rpiv, soff, spiv, pre, post):
    return {"name": name, "InheritType": inherit, "RotationOrder": order, "Lcl Translation": t, "Lcl Rotation": r,
            "Lcl Scaling": s, "RotationOffset": roff, "RotationPivot": rpiv, "ScalingOffset": soff,
            "ScalingPivot": spiv, "PreRotation": pre, "PostRotation": post}


rng = np.random.default_rng(3)


def random_node(name, inherit, order):
    v = lambda lo, hi: [round(float(x), 3) for x in rng.uniform(lo, hi, 3)]
    return node(name, inherit, order, v(-5, 5), v(-170, 170), v(0.5, 2), v(-1, 1), v(-2, 2), v(-1, 1), v(-2, 2),
                v(-60, 60), v(-60, 60))


parent = node("Parent", 0, 0, [1.0, -2.0, 0.5], [30.0, -20.0, 45.0], [2.0, 2.0, 2.0], [0, 0, 0], [0.5, 0, 0],
              [0, 0, 0], [0, 0, 0], [10.0, 0, 0], [0, 0, 0])
roots = [random_node("Root%d" % i, i, (2 * i + 1) % 6) for i in range(3)]
children = [random_node("Child%d" % i, i, i) for i in range(3)]


def properties(n):
    lines = ['\t\t\tP: "RotationActive", "bool", "", "",1',
             '\t\t\tP: "InheritType", "enum", "", "",%d' % n["InheritType"],
             '\t\t\tP: "RotationOrder", "enum", "", "",%d' % n["RotationOrder"]]
    for key in ("Lcl Translation", "Lcl Rotation", "Lcl Scaling"):
        lines.append('\t\t\tP: "%s", "%s", "", "A",%s' % (key, key, ",".join(repr(x) for x in n[key])))
    for key in ("RotationOffset", "RotationPivot", "ScalingOffset", "ScalingPivot", "PreRotation", "PostRotation"):
        lines.append('\t\t\tP: "%s", "Vector3D", "Vector", "",%s' % (key, ",".join(repr(float(x)) for x in n[key])))
    return "\n".join(lines)


models, connections = [], []
everything = [parent] + roots + children
for i, n in enumerate(everything):
    n["id"] = 100 + i
    models.append('\tModel: %d, "Model::%s", "Null" {\n\t\tProperties70:  {\n%s\n\t\t}\n\t}' % (n["id"], n["name"],
                                                                                                 properties(n)))
    connections.append('\tC: "OO",%d,%d' % (n["id"], parent["id"] if n in children else 0))
text = ("; FBX 7.4.0 project file\nObjects:  {\n" + "\n".join(models) + "\n}\nConnections:  {\n" +
        "\n".join(connections) + "\n}\n")

expected = {}
P = local(parent)
expected["Parent"] = P
for n in roots:
    expected[n["name"]] = local(n)
PR = P[:3, :3] / 2.0  # the parent's rotation (its scaling is a uniform 2)
for n in children:
    L = local(n)
    if n["InheritType"] == 2:
        m = np.eye(4)
        m[:3, :3] = PR @ L[:3, :3]
        m[:3, 3] = (P @ L)[:3, 3]
        expected[n["name"]] = m
    else:
        expected[n["name"]] = P @ L

with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "pivots.fbx")
    with open(path, "w") as f:
        f.write(text)
    r = subprocess.run([KVTOOL, "import", "fbx", path, "pivots"], capture_output=True, text=True)
    check(r.returncode == 0, "pivots: %s" % r.stderr)
    printed = {}
    for m in re.finditer(r"^pivot (\d+) (\S+) mismatch=([01]) m=(\S+)$", r.stdout, re.M):
        values = [float(x) for x in m.group(4).split(",")]
        printed[m.group(2)] = (np.array(values).reshape(4, 4).T, m.group(3))
    for name, matrix in expected.items():
        check(name in printed, "%s printed" % name)
        if name in printed:
            error = np.abs(printed[name][0] - matrix).max()
            check(error <= 1e-5, "%s: largest difference %g from the closed form" % (name, error))
    check(printed.get("Child2", (None, "0"))[1] == "1" and printed.get("Child0", (None, "1"))[1] == "0",
          "mismatch marks the inherit-type-2 child only: %s" % {k: v[1] for k, v in printed.items()})

if failures:
    sys.exit("%d failures" % len(failures))
print("all pivot matrices equal the closed form")
