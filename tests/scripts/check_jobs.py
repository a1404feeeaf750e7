#!/usr/bin/python3
"""KV_JOBS through the build and test scripts: each script runs on a copy of scripts/ whose
dependency step does nothing, with cmake and ctest replaced by recorders; every build must ask
for at most KV_JOBS compilers and every test run for at most KV_JOBS tests. A KV_JOBS that is
no whole number from 1 is refused. run.sh without an X display says so in one line and exits 1
before building anything, unless the program is asked for -headless.

usage: check_jobs.py SOURCE_DIR"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

SOURCE = sys.argv[1]
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


RECORDER = """#!/bin/sh
printf '%s' "$(basename "$0")" >> "$KV_JOBS_LOG"
for a in "$@"; do printf ' %s' "$a" >> "$KV_JOBS_LOG"; done
echo >> "$KV_JOBS_LOG"
"""


def jobs_of(words):
    """The -j value of one recorded command; None when it has none."""
    for i, word in enumerate(words):
        if word == "-j" and i + 1 < len(words):
            return words[i + 1]
        if word.startswith("-j") and len(word) > 2:
            return word[2:]
    return None


with tempfile.TemporaryDirectory() as root:
    tree = os.path.join(root, "tree")
    shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(tree, "scripts"))
    with open(os.path.join(tree, "scripts", "deps.sh"), "w") as f:
        f.write("#!/usr/bin/env bash\n")
    tools = os.path.join(root, "bin")
    os.mkdir(tools)
    for name in ("cmake", "ctest"):
        path = os.path.join(tools, name)
        with open(path, "w") as f:
            f.write(RECORDER)
        os.chmod(path, stat.S_IRWXU)
    log = os.path.join(root, "log")
    env = dict(os.environ, PATH=tools + ":" + os.environ["PATH"], KV_JOBS_LOG=log, KV_JOBS="2")
    for script, args in (("test.sh", []), ("build.sh", ["release", "kvtool"]), ("asan_inputs.sh", []),
                         ("tsan.sh", [])):
        open(log, "w").close()
        r = subprocess.run(["bash", os.path.join(tree, "scripts", script), *args], env=env, capture_output=True,
                           text=True, timeout=60)
        commands = [line.split() for line in open(log).read().splitlines()]
        check(r.returncode == 0 and commands, "%s: exit %d %r" % (script, r.returncode, r.stderr))
        for words in commands:
            jobs = jobs_of(words)
            if words[0] == "cmake" and "--build" in words:
                check(jobs == "2", "%s: a build without -j 2: %s" % (script, " ".join(words)))
            elif words[0] == "ctest":
                check(jobs in ("1", "2") or (jobs is None and script == "tsan.sh"),
                      "%s: a test run of more than 2 at once: %s" % (script, " ".join(words)))
    r = subprocess.run(["bash", os.path.join(tree, "scripts", "build.sh")], env=dict(env, KV_JOBS="two"),
                       capture_output=True, text=True, timeout=60)
    check(r.returncode != 0 and "KV_JOBS" in r.stderr, "KV_JOBS=two is refused: exit %d %r" % (r.returncode, r.stderr))

    nodisplay = {k: v for k, v in env.items() if k != "DISPLAY"}
    for args, refused in (([], True), (["-frames", "2"], True), (["-headless", "-frames", "2"], False)):
        open(log, "w").close()
        r = subprocess.run(["bash", os.path.join(tree, "scripts", "run.sh"), *args], env=nodisplay, capture_output=True,
                           text=True, timeout=60)
        built = bool(open(log).read())
        if refused:
            check(r.returncode == 1 and r.stderr == "no X display: run under xvfb-run, or kelvane -headless\n"
                  and not r.stdout and not built, "run.sh %s without a display: exit %d %r" % (args, r.returncode, r.stderr))
        else:
            check(built, "run.sh %s without a display builds and runs: %r" % (args, r.stderr))

print("%d failures" % len(FAILURES))
sys.exit(1 if FAILURES else 0)
