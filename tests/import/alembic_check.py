"""kvtool import abc and import load on Alembic archives: the archives written by the Alembic
library's own tests (tests/data/import/alembic, BSD licence in LICENSE.txt), its HDF5 archives,
bad and fuzzer archives, and cuts of the good ones: each ends in a result or a message with
exit 1, never a crash or a hang.

usage: alembic_check.py KVTOOL
"""
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
DATA = os.path.join("tests", "data", "import", "alembic")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, timeout=60):
    try:
        return subprocess.run([KVTOOL, "import", *args], capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def nodes(path):
    result = run("abc", path, "nodes")
    if result is None or result.returncode != 0:
        return None
    return [line.split(" ", 6) for line in result.stdout.splitlines() if line.startswith("node ")]


def sound_end(result, what):
    """A result or a refusal with a message; never a signal, a hang or a sanitizer report."""
    if result is None:
        check(False, f"{what}: hangs")
        return
    check(result.returncode in (0, 1), f"{what}: exit {result.returncode} {result.stderr[-300:]}")
    check("Sanitizer" not in result.stderr, f"{what}: sanitizer report")
    if result.returncode == 1:
        check("kvtool:" in result.stderr, f"{what}: refused without a message")


good = {os.path.basename(p): p for p in glob.glob(os.path.join(DATA, "good", "*.abc"))}

# The kinds of the library's test archives.
kinds = {name: [n[3] for n in nodes(path) or []] for name, path in good.items()}
check(kinds["camera1.abc"].count("camera") == 2, f"camera1 kinds {kinds['camera1.abc']}")
check(kinds["light1.abc"].count("light") == 2, f"light1 kinds {kinds['light1.abc']}")
# A subdivision mesh written without samples keeps no kind flag.
check(kinds["facesetSubD1.abc"] == ["root", "unknown"], f"facesetSubD1 kinds {kinds['facesetSubD1.abc']}")
check(kinds["xform1.abc"] == ["root"] + ["xform"] * 7, f"xform1 kinds {kinds['xform1.abc']}")
cube = nodes(good["cube2.abc"])
check(cube is not None and [n[3] for n in cube] == ["root", "xform", "mesh"] and cube[2][6] == "cube1Shape",
      f"cube2 nodes {cube}")
# /a/c is an instance of /a/b: it lists b's children under its own name.
inst = nodes(good["instance.abc"]) or []
check([(n[1], n[2], n[6]) for n in inst] == [("0", "0", "ROOT"), ("1", "0", "a"), ("2", "1", "c"), ("3", "2", "d"),
                                              ("4", "3", "e"), ("5", "1", "b"), ("6", "5", "d"), ("7", "6", "e")],
      f"instance nodes {inst}")
last = run("abc", good["polyMesh1.abc"], "nodes").stdout.splitlines()[-1]
check(re.fullmatch(r"nodes=2 start=0 duration=1", last) is not None, f"polyMesh1 summary {last}")

# polyMesh1 holds 7 points while its quads name 8: the three quads naming the eighth are dropped
# with one warning, the rest import as whole triangles.
result = run("load", good["polyMesh1.abc"])
check(result.returncode == 0 and "mesh meshy v=12 t=6 " in result.stdout and
      "Alembic mesh meshy: 3 polygons were dropped" in result.stderr, f"polyMesh1 load {result.stdout} {result.stderr[-300:]}")

# An archive that yields no object is a failed import that says what the archive holds; with
# --full-scene its nodes come in as empty objects.
for name, why in (("instance.abc", "the archive holds no meshes, only 7 untyped objects"),
                  ("camera1.abc", "the archive holds no meshes, only 2 cameras"),
                  ("xform1.abc", "the archive holds no meshes, only 7 transforms"),
                  ("cube2.abc", "none of its meshes holds usable mesh data")):
    result = run("load", good[name])
    check(result.returncode == 1 and
          f"kvtool: could not import {good[name]}: nothing imported from {good[name]}: {why}" in result.stderr,
          f"{name} load: exit {result.returncode} {result.stderr[-300:]}")
result = run("load", good["instance.abc"], "--full-scene")
check(result.returncode == 0 and "nothing imported" not in result.stderr, f"instance.abc --full-scene {result.stderr}")

# cube.abc scales its cube by 1, 2 and 4 at its samples: posed anywhere, before, between, at and
# long after them, the cube's scale stays within those samples' range (the spline never reaches
# across the clip's end into its start).
with tempfile.TemporaryDirectory() as folder:
    posed = os.path.join(folder, "posed.obj")
    for at in ("0", "1.99", "2.0", "2.01", "2.5", "25"):
        result = run("load", good["cube.abc"], "--anim", "--at", at, "--obj", posed)
        xs = [float(line.split()[1]) for line in open(posed) if line.startswith("v ")] if result.returncode == 0 else []
        scale = (max(xs) - min(xs)) / 2 if xs else 0.0
        check(1 - 1e-5 <= scale <= 4 + 1e-5, f"cube.abc at {at} s: scale {scale} {result.stderr[-300:]}")

# HDF5 archives are refused by name.
for path in glob.glob(os.path.join(DATA, "hdf5", "*.abc")):
    for args in (("abc", path, "nodes"), ("load", path)):
        result = run(*args)
        check(result is not None and result.returncode == 1 and
              f"{path}: HDF5 Alembic archives are not supported" in result.stderr and "::" not in result.stderr,
              f"{args[0]} {path}: {result and result.stderr}")

with tempfile.TemporaryDirectory() as folder:
    # Frozen byte 0: the writer never finished.
    with open(good["cube2.abc"], "rb") as f:
        data = bytearray(f.read())
    data[5] = 0
    unfrozen = os.path.join(folder, "unfrozen.abc")
    with open(unfrozen, "wb") as f:
        f.write(data)
    result = run("abc", unfrozen, "nodes")
    check(result.returncode == 1 and
          "unfrozen.abc is not a readable Alembic archive: Ogawa file not cleanly closed" in result.stderr and
          "::" not in result.stderr,
          f"unfrozen: {result.stderr}")

    # The reader table.
    def requests(path, which):
        result = run("abc", path, "requests", which)
        return result.stdout.splitlines() if result and result.returncode == 0 else [f"exit {result and result.returncode}"]
    out = requests(good["cube2.abc"], "load,load")
    check(out == ["request 1 reader=1 nodes=3 opened=1", "request 2 reader=1 nodes=3 opened=0", "released=1"],
          f"load,load {out}")
    out = requests(good["cube2.abc"], "load,reload")
    check(out == ["request 1 reader=1 nodes=3 opened=1", "request 2 reader=1 nodes=3 opened=1", "released=1"],
          f"load,reload {out}")
    out = requests(unfrozen, "load,load,reload")
    check(out == [f"request {k} reader=null nodes=0 opened=1" for k in (1, 2, 3)] + ["released=1"],
          f"bad archive requests {out}")

    # Every bad archive, and each good archive cut at 20 places.
    sweep = sorted(glob.glob(os.path.join(DATA, "hostile", "*.abc")))
    for name, path in sorted(good.items()):
        with open(path, "rb") as f:
            data = f.read()
        for k in range(20):
            cut = os.path.join(folder, f"{name[:-4]}_cut{k}.abc")
            with open(cut, "wb") as f:
                f.write(data[:len(data) * k // 20])
            sweep.append(cut)
    # The archive reader on all of them; the whole import (meshes, animation, posing at a time
    # with its deformation) on the bad archives and every fourth cut.
    jobs = []
    for k, path in enumerate(sweep):
        jobs.append((("abc", path, "nodes"), f"nodes {path}"))
        if "_cut" not in path or k % 4 == 0:
            jobs.append((("load", path, "--external", "--at", "0.5"), f"load --at {path}"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(lambda job: (run(*job[0], timeout=120), job[1]), jobs))
    for result, what in results:
        sound_end(result, what)

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("ok")
