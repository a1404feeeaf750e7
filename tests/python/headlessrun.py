"""What the checks of plugin scripts share: the list of problems a check collects, the helpers
every script starts with, and a run of `kelvane -headless -frames 3 SCRIPT` in a folder of its
own (its per-user and home folders inside it) whose lines "R=<json>" are its results."""
import json
import os
import subprocess
import tempfile

problems = []
# Whether check() also prints a failure as it happens (for checks long enough to time out).
echo = False


def check(ok, message):
    if not ok:
        problems.append(message)
        if echo:
            print("FAIL:", message, flush=True)


# The first lines of a script after its imports: out() prints one result, error() turns what a
# call raises into [type name, message] (None when it raises nothing).
SCRIPT_HELPERS = """def out(v):
    print('R=' + json.dumps(v), flush=True)
def error(f):
    try:
        f()
        return None
    except Exception as e:
        return [type(e).__name__, str(e)]
"""


def run_cache_folder(folder):
    """The cache folder of the test run (the program's compiled shaders, the Vulkan driver's own
    shader cache), as the program finds it from this check's environment; FOLDER/.cache when
    there is no home folder."""
    xdg = os.environ.get("XDG_CACHE_HOME", "")
    if xdg.startswith("/"):
        return xdg
    home = os.environ.get("HOME", "")
    return os.path.join(home, ".cache") if home.startswith("/") else os.path.join(folder, ".cache")


def environment(folder, **more):
    """The environment of a run in FOLDER: no display and no outside Python paths; its home and
    per-user folders are FOLDER's own, its caches the test run's, so that a case's fresh home
    does not start by compiling every shader again."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "PYTHONPATH", "PYTHONHOME")}
    env.update(XDG_DATA_HOME=os.path.join(folder, "user"), HOME=folder, XDG_CACHE_HOME=run_cache_folder(folder))
    env.update(more)
    return env


def run_script(kelvane, folder, name, text, end=True, timeout=280, env=None, tail=1500, args=(), **popen):
    """Writes TEXT as the script NAME in FOLDER, with a last line printing "end" when END, and runs
    it there (ARGS are further switches of the program). Checks that it exits with 0 and, when
    END, that its last result is "end". Returns the results it printed (without that "end") and
    the finished process."""
    script = os.path.join(folder, name)
    with open(script, "w", encoding="utf-8") as f:
        f.write(text + ("\nout('end')\n" if end else ""))
    p = subprocess.run([kelvane, "-headless", *args, "-frames", "3", script], env=env or environment(folder), cwd=folder,
                       capture_output=True, text=True, timeout=timeout, **popen)
    results = [json.loads(l[2:]) for l in p.stdout.splitlines() if l.startswith("R=")]
    ok = p.returncode == 0 and (not end or bool(results) and results[-1] == "end")
    check(ok, f"{name}: exit {p.returncode}, results {results[-3:]}, output {p.stdout[-tail:]} {p.stderr[-500:]}")
    return (results[:-1] if ok and end else results), p


def tool(kvtool, *args, timeout=120, **popen):
    """The output of a kvtool command, checked to exit with 0."""
    p = subprocess.run([kvtool, *args], capture_output=True, text=True, timeout=timeout, **popen)
    check(p.returncode == 0, f"kvtool {' '.join(args)}: exit {p.returncode} {p.stderr[-400:]}")
    return p.stdout


def run_cases(prefix, cases):
    """Runs each (name, case) of CASES on a fresh folder NAME inside one temporary folder."""
    with tempfile.TemporaryDirectory(prefix=prefix) as root:
        for name, case in cases:
            folder = os.path.join(root, name)
            os.makedirs(folder)
            case(folder)


def report(label):
    """Prints the problems and a last line "LABEL: ok" or "LABEL: N problems"; the exit code."""
    for problem in problems:
        print("FAIL:", problem)
    print(f"{label}:", "ok" if not problems else f"{len(problems)} problems")
    return 1 if problems else 0


def logged(log, text):
    """Whether a line of the program's own output (not a result line) holds the text."""
    return any(text in line for line in log.splitlines() if not line.startswith("R="))
