#!/usr/bin/python3
"""A scene save that is cut short never damages the file it replaces.

200 runs of kvtool against a target that holds a small old scene, in two halves:
- 100 runs of `scene resave` of a large scene onto the target under a random file-size limit
  (RLIMIT_FSIZE below the new file's size): the save must fail with exit 1, leave the old bytes
  and leave no temporary file in the folder;
- 100 runs of a `scene run` script that saves the large scene onto the target again and again,
  moving it between two places, killed with SIGKILL at a random moment after its first save
  began: the target must hold the old scene or one of the two saved states, byte for byte.

usage: kvtool_savekill_check.py KVTOOL
"""
import concurrent.futures
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

KVTOOL = sys.argv[1]
RUNS = 200
SAVES = 4  # saves of each state per killed script
WORKERS = min(4, os.cpu_count() or 1)
FAILURES = []
TMP = tempfile.mkdtemp(prefix="kvsavekill")


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def write_grid_obj(path, n):
    """An n x n grid of quads as triangles: a mesh of about a megabyte once in a scene."""
    with open(path, "w") as f:
        for j in range(n + 1):
            for i in range(n + 1):
                f.write("v %d %d %g\n" % (i, j, ((i * 7 + j * 13) % 11) * 0.01))
        for j in range(n):
            for i in range(n):
                a = j * (n + 1) + i + 1
                f.write("f %d %d %d\nf %d %d %d\n" % (a, a + 1, a + n + 2, a, a + n + 2, a + n + 1))


def saving_script(name, source, targets):
    """A script that loads the source and saves the two states in turn to the targets."""
    lines = ["load %s" % source]
    for k, target in enumerate(targets):
        lines += ["set Grid translation %d 0 0" % (1 + k % 2), "save %s" % target]
    path = os.path.join(TMP, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def kvtool(*args, limit=None):
    def limited():
        if limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
    return subprocess.run([KVTOOL, "scene", *args], capture_output=True, text=True, preexec_fn=limited, timeout=300)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def old_target(name, old_bytes):
    """A folder of its own holding the target with the old scene: (folder, target)."""
    folder = os.path.join(TMP, name)
    os.mkdir(folder)
    target = os.path.join(folder, "scene.qxscene")
    with open(target, "wb") as f:
        f.write(old_bytes)
    return folder, target


def start_saving(script, folder):
    """Starts the saving script; returns once its first save began (a temporary file appeared
    beside the target) or the script ended."""
    process = subprocess.Popen([KVTOOL, "scene", "run", script], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while process.poll() is None and len(os.listdir(folder)) < 2:
        time.sleep(0.0005)
    return process


def setup():
    obj = os.path.join(TMP, "grid.obj")
    write_grid_obj(obj, 110)
    source = os.path.join(TMP, "source.qxscene")
    make = os.path.join(TMP, "make.txt")
    with open(make, "w") as f:
        f.write("mesh Grid %s\nsave %s\n" % (obj, source))
    old = os.path.join(TMP, "old.qxscene")
    first, second = os.path.join(TMP, "state1.qxscene"), os.path.join(TMP, "state2.qxscene")
    for args in (("run", make), ("new", old), ("run", saving_script("states.txt", source, [first, second]))):
        result = kvtool(*args)
        if result.returncode != 0:
            raise SystemExit("kvtool scene %s failed:\n%s" % (args[0], result.stderr[-2000:]))
    return source, read(old), read(source), [read(first), read(second)]


def limited_run(index, source, old_bytes, new_size):
    rng = random.Random(index)
    folder, target = old_target("run%d" % index, old_bytes)
    limit = rng.randrange(0, new_size)
    result = kvtool("resave", source, target, limit=limit)
    check(result.returncode == 1, "run %d: a save cut at %d bytes exits %d, not 1" % (index, limit, result.returncode))
    check(read(target) == old_bytes, "run %d: a save cut at %d bytes changed the old file" % (index, limit))
    leftovers = [name for name in os.listdir(folder) if name != "scene.qxscene"]
    check(not leftovers, "run %d: the failed save left %r" % (index, leftovers))
    shutil.rmtree(folder, ignore_errors=True)
    return "old"


def killed_run(index, source, old_bytes, states, save_time):
    rng = random.Random(index)
    folder, target = old_target("run%d" % index, old_bytes)
    script = saving_script("kill%d.txt" % index, source, [target] * (2 * SAVES))
    process = start_saving(script, folder)
    # The kill comes at a random moment of the saving.
    time.sleep(rng.uniform(0.0, save_time))
    process.send_signal(signal.SIGKILL)
    process.wait()
    data = read(target)
    outcome = "old" if data == old_bytes else "state 1" if data == states[0] else "state 2" if data == states[1] else None
    check(outcome is not None, "run %d: killed, the target holds %d bytes that are no saved scene" % (index, len(data)))
    shutil.rmtree(folder, ignore_errors=True)
    return outcome


def measure_saving(source, old_bytes):
    """Seconds from the first save's start to the end of the last one in an uninterrupted script
    (a save to a marker file elsewhere follows the last), without the program's shutdown."""
    folder, target = old_target("measure", old_bytes)
    marker = os.path.join(TMP, "marker.qxscene")
    script = saving_script("measure.txt", source, [target] * (2 * SAVES) + [marker])
    process = start_saving(script, folder)
    started = time.monotonic()
    while process.poll() is None and not os.path.exists(marker):
        time.sleep(0.0005)
    elapsed = time.monotonic() - started
    process.wait()
    shutil.rmtree(folder, ignore_errors=True)
    return elapsed


try:
    source, old_bytes, new_bytes, states = setup()
    save_time = measure_saving(source, old_bytes)
    print("old %d bytes, new %d bytes; %d saves take %.2f s" % (len(old_bytes), len(new_bytes), 2 * SAVES, save_time))
    tally = {}
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        futures = []
        for i in range(RUNS):
            if i % 2 == 0:
                futures.append(("file-size limit", pool.submit(limited_run, i, source, old_bytes, len(new_bytes))))
            else:
                futures.append(("kill -9", pool.submit(killed_run, i, source, old_bytes, states, save_time)))
        for kind, future in futures:
            outcome = future.result()
            tally[(kind, outcome)] = tally.get((kind, outcome), 0) + 1
    for (kind, outcome), count in sorted(tally.items(), key=str):
        print("%s: %s %d times" % (kind, outcome, count))
finally:
    shutil.rmtree(TMP, ignore_errors=True)

print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
