"""The scratch folder and failure list of a kvtool render check."""
import json
import os
import subprocess
import tempfile


class CheckRun:
    """One check script's run: its scratch folder (kept afterwards, so that a failure's frames
    can be looked at) and the failures found so far, each printed as it is found."""

    def __init__(self, prefix):
        self.tmp = tempfile.mkdtemp(prefix=prefix)
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL:", message)

    def write(self, name, text):
        """Writes text to name in the scratch folder; returns the file's path."""
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def gui_script(self, kvtool, name, text):
        """Runs text as the kvtool gui run script NAME.kvs in the scratch folder; an exit other
        than 0 or an end other than "script ok" is a failure. Returns the printed KEY=VALUE lines
        (keys without blanks) as (key, value) pairs in order, JSON arrays and objects parsed."""
        r = subprocess.run([kvtool, "gui", "run", self.write(name + ".kvs", text)], capture_output=True, text=True,
                           timeout=300)
        ok = r.returncode == 0 and r.stdout.rstrip().endswith("script ok")
        self.check(ok, "%s: exit %d: %s" % (name, r.returncode, r.stderr.strip().splitlines()[-1:]))
        out = []
        for line in r.stdout.splitlines():
            key, sep, value = line.partition("=")
            if sep and " " not in key:
                out.append((key, json.loads(value) if value[:1] in "[{" else value))
        return out


def printed(pairs, key):
    """The values of one key of CheckRun.gui_script's pairs, in order."""
    return [v for k, v in pairs if k == key]
