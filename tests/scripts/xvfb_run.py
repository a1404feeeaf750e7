#!/usr/bin/python3
"""Runs a check on an X server of its own: xvfb-run's -a and -s, without its races.

xvfb-run -a picks the first display number without a lock file in /tmp, so a server whose lock
file it cannot see (another check's, just starting, or one from a container sharing the network)
could be picked: the new server then starts without the abstract socket, and the check's clients
reach the other server through it (refused, or drawing on another check's screen). Here Xvfb
picks the number itself (-displayfd), one where it holds the lock and every socket, and the
check gets it through DISPLAY with a cookie of its own. The server does not reset when its last
client leaves (-noreset): a check that opens its window again at that moment was refused, and SDL
fell back to its offscreen driver.

The check's output is passed through line by line. Its exit status is the result, and a check
that exits 0 after printing a failure verdict (a line ending in ": FAILED", a line starting with
"FAIL: " or gtest's "[  FAILED  ]") fails all the same, so that no lost exit status can turn a
failed check into a pass.

Usage: xvfb_run.py [-a] [-s "SERVER ARGS"] COMMAND [ARG...]"""
import ctypes
import os
import re
import secrets
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

FAILURE = re.compile(r"(: FAILED\s*$)|(^FAIL: )|(^\[  FAILED  \])")


def parse(argv):
    server_args, i = [], 0
    while i < len(argv):
        a = argv[i]
        if a in ("-a", "--auto-servernum"):
            i += 1
        elif a in ("-s", "--server-args") and i + 1 < len(argv):
            server_args = argv[i + 1].split()
            i += 2
        elif a.startswith("--server-args="):
            server_args = a.split("=", 1)[1].split()
            i += 1
        elif a == "--":
            i += 1
            break
        else:
            break
    return server_args, argv[i:]


def die_with_parent():
    # The server goes when this script is killed (a CTest timeout), not left behind on its number.
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def start_server(folder, server_args):
    auth = os.path.join(folder, "Xauthority")
    cookie = secrets.token_hex(16)
    # The server reads every cookie of its -auth file whatever display it names.
    subprocess.run(["xauth", "-q", "-f", auth, "add", ":0", ".", cookie], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    read_end, write_end = os.pipe()
    log = open(os.path.join(folder, "Xvfb.log"), "wb")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-auth", auth, "-nolisten", "tcp", "-noreset", *server_args],
                              pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                              preexec_fn=die_with_parent)
    os.close(write_end)
    number, deadline = b"", time.monotonic() + 60
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.5)
        if ready:
            chunk = os.read(read_end, 32)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        server.kill()
        server.wait()
        log.close()
        with open(os.path.join(folder, "Xvfb.log"), errors="replace") as f:
            sys.stderr.write("xvfb_run.py: Xvfb did not start:\n" + f.read()[-2000:])
        return None, None
    display = ":" + number.decode().strip()
    subprocess.run(["xauth", "-q", "-f", auth, "add", display, ".", cookie], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = {"DISPLAY": display, "XAUTHORITY": auth}
    # Only this server takes the cookie: a connection that works is a connection to it.
    probe = subprocess.run(["xwininfo", "-root"], env={**os.environ, **env}, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, timeout=30)
    if probe.returncode != 0:
        server.kill()
        server.wait()
        sys.stderr.write(f"xvfb_run.py: the new server on {display} cannot be reached: {probe.stderr[-500:]}\n")
        return None, None
    return server, env


def forward(stream, seen):
    for raw in iter(stream.readline, b""):
        sys.stdout.buffer.write(raw)
        sys.stdout.buffer.flush()
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        if FAILURE.search(line):
            seen.append(line)


def main():
    server_args, command = parse(sys.argv[1:])
    if not command:
        sys.stderr.write(__doc__.split("\n\n")[-1] + "\n")
        return 2
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    folder = tempfile.mkdtemp(prefix="kv-xvfb-")
    server = None
    try:
        server, env = start_server(folder, server_args)
        if not server:
            return 1
        child = subprocess.Popen(command, env={**os.environ, **env},
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        seen = []
        reader = threading.Thread(target=forward, args=(child.stdout, seen), daemon=True)
        reader.start()
        code = child.wait()
        # A process the check left running may hold its output open: its lines are taken for a
        # little while, then the result stands.
        reader.join(timeout=5)
        if code < 0:
            code = 128 - code
        if code == 0 and seen:
            print(f"xvfb_run.py: the check exited 0 but printed a failure: {seen[0]}", flush=True)
            code = 1
        return code
    finally:
        if server:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
