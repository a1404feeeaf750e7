"""The scratch folder and failure list of a kvtool render check."""
import os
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
