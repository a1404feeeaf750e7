"""Runs kvtool gui run scripts for the GUI checks and reads their print lines back."""
import json
import os
import subprocess
import tempfile


def run_script(kvtool, text, name="check"):
    """Runs the script text; returns (exit code, {key: [values in order]}, stderr). JSON values are
    parsed, others kept as text."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name + ".kvs")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        result = subprocess.run([kvtool, "gui", "run", path, "--out", folder], capture_output=True)
    prints = {}
    for line in result.stdout.decode("utf-8").splitlines():
        key, sep, value = line.partition("=")
        if not sep:
            continue
        if key == "log":
            parsed = value.split(",") if value else []
        else:
            try:
                parsed = json.loads(value)
            except ValueError:
                parsed = value
        prints.setdefault(key, []).append(parsed)
    return result.returncode, prints, result.stderr.decode("utf-8")


class Checks:
    def __init__(self, kvtool=None):
        self.kvtool = kvtool
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)

    def script(self, text, name):
        """Runs the script text with the kvtool given to the constructor; a nonzero exit is a
        failure naming the script and the last line of its stderr. Returns the print lines."""
        code, prints, err = run_script(self.kvtool, text, name)
        self.check(code == 0, "%s: exit %d: %s" % (name, code, err.strip().splitlines()[-1:] if err else ""))
        return prints

    def finish(self):
        for failure in self.failures:
            print("FAIL:", failure)
        print("%d failures" % len(self.failures))
        return 1 if self.failures else 0
