#!/usr/bin/python3
"""kvtool --serve, through which the checks that start kvtool hundreds of times run it: a served
run answers as a newly started kvtool does (exit code, standard output and error, the log's
level, environment, working folder, a merged error stream, text mode), a run leaves nothing
behind for the next one, a timeout kills the run and the server goes on, and a server given a
broken request or no socket stops with a message.

usage: check_served_runs.py KVTOOL   (run in the checkout's root)"""
import concurrent.futures
import os
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def same_answers(folder):
    image = os.path.join(folder, "white.tga")
    with open("data/texture/white.tga", "rb") as f, open(image, "wb") as out:
        out.write(f.read())
    os.makedirs(os.path.join(folder, "data"))
    with open(os.path.join(folder, "data", "tri.obj"), "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
    debug = dict(os.environ, KV_LOG="debug")
    # (arguments, subprocess.run's keywords)
    cases = [
        (["help"], dict(capture_output=True)),
        (["nosuch"], dict(capture_output=True, text=True)),
        (["image", "load", image], dict(capture_output=True)),
        (["-v", "image", "load", image], dict(capture_output=True, text=True)),
        (["image", "load", image], dict(capture_output=True, env=debug)),
        (["image", "load", os.path.join(folder, "missing.png")], dict(stdout=subprocess.PIPE, stderr=subprocess.STDOUT)),
        (["import", "load", "data/tri.obj"], dict(capture_output=True, text=True, cwd=folder)),
        (["mesh"], dict(stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)),
    ]
    for args, keywords in cases:
        direct = subprocess.run([KVTOOL, *args], **keywords)
        served = kvtoolserver.run([KVTOOL, *args], **keywords)
        check((served.returncode, served.stdout, served.stderr) == (direct.returncode, direct.stdout, direct.stderr),
              "%s %s: served %r, direct %r" % (args, sorted(keywords), (served.returncode, served.stdout, served.stderr),
                                               (direct.returncode, direct.stdout, direct.stderr)))
    # Each run starts afresh: -v in one run leaves the next at the default level.
    kvtoolserver.run([KVTOOL, "-v", "image", "load", image], capture_output=True)
    quiet = kvtoolserver.run([KVTOOL, "image", "load", image], capture_output=True, text=True)
    check(quiet.returncode == 0 and quiet.stderr == "", "a run after a -v run logs %r" % quiet.stderr)
    # Runs of several threads at once each get their own answer.
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        names = [os.path.join(folder, "missing%d.png" % n) for n in range(16)]
        answers = list(pool.map(lambda name: kvtoolserver.run([KVTOOL, "image", "load", name], capture_output=True,
                                                              text=True), names))
    check(all(a.returncode == 1 and a.stderr.count("\n") == 1 and name in a.stderr for a, name in zip(answers, names)),
          "runs of four threads: %r" % [a.stderr for a in answers][:4])
    try:
        kvtoolserver.run([KVTOOL, "nosuch"], capture_output=True, check=True)
        check(False, "check=True let exit 1 pass")
    except subprocess.CalledProcessError as error:
        check(error.returncode == 1, "check=True: exit %d" % error.returncode)


def timeout(folder):
    scene = os.path.join(folder, "big.kvs")
    with open(scene, "w") as f:
        f.write("new\n")
    start = time.monotonic()
    try:
        kvtoolserver.run([KVTOOL, "render", "scene", scene, "-o", os.path.join(folder, "big.png"), "--size",
                          "4096x4096", "--frames", "100000"], capture_output=True, timeout=0.5)
        check(False, "a run past its timeout was not stopped")
    except subprocess.TimeoutExpired as error:
        check(error.timeout == 0.5, "the timeout's seconds: %r" % error.timeout)
    check(time.monotonic() - start < 60, "the timed-out run was not killed")
    after = kvtoolserver.run([KVTOOL, "version"], capture_output=True, text=True)
    check(after.returncode == 0 and after.stdout.startswith("kvtool "), "a run after a timeout: %r" % after.stdout)


def broken_requests():
    for args, why in ((["--serve", "x"], "takes a descriptor number"), (["--serve", "0"], "not a socket")):
        r = subprocess.run([KVTOOL, *args], capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
        check(r.returncode == 1 and why in r.stderr and r.stdout == "", "kvtool %s: %d %r" % (args, r.returncode, r.stderr))
    requests = [
        ("no descriptors", lambda s: s.sendall((4).to_bytes(4, "little") + b"abc\0")),
        ("an unended argument", lambda s: socket.send_fds(s, [(3).to_bytes(4, "little") + b"abc"], [0, 1, 2])),
        ("a huge length", lambda s: socket.send_fds(s, [(1 << 30).to_bytes(4, "little")], [0, 1, 2])),
    ]
    for what, send in requests:
        ours, theirs = socket.socketpair()
        server = subprocess.Popen([KVTOOL, "--serve", str(theirs.fileno())], pass_fds=[theirs.fileno()],
                                  stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        theirs.close()
        send(ours)
        try:
            _, err = server.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            server.kill()
            _, err = server.communicate()
        ours.close()
        check(server.returncode == 1 and err.startswith("kvtool: --serve: "), "%s: %d %r" % (what, server.returncode, err))


with tempfile.TemporaryDirectory() as folder:
    same_answers(folder)
    timeout(folder)
broken_requests()
print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
