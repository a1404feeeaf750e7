"""What the kvtool mat checks share: the failure list, `kvtool mat` runs checked for a crash and
for their exit code, and fixture files written into a folder."""
import os
import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402


class MatCheck:
    def __init__(self, kvtool):
        self.kvtool = kvtool
        self.failures = []

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL: " + message)

    def run(self, args, expect=0):
        """Runs `kvtool mat ARGS`; a crash always fails, a different exit code fails unless expect
        is None. Returns the completed process."""
        result = kvtoolserver.run([self.kvtool, "mat"] + args, capture_output=True, text=True)
        self.check(result.returncode >= 0, "kvtool mat %s crashed (%d)" % (" ".join(args), result.returncode))
        if expect is not None:
            self.check(result.returncode == expect, "kvtool mat %s exit %d\n%s" % (" ".join(args), result.returncode,
                                                                                result.stderr[-1500:]))
        return result


def write(folder, name, text):
    """Writes text (line ends as given) to name in folder; returns the path."""
    path = os.path.join(folder, name)
    with open(path, "w", newline="") as out:
        out.write(text)
    return path
