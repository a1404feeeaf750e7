"""One kvtool bake check's run: its scratch folder with a home folder of its own, so per-user
caches start cold, and kvtool bake run in that folder."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402


class BakeCheck:
    def __init__(self, prefix, kvtool, timeout=300):
        self.run = CheckRun(prefix)
        self.kvtool = kvtool
        self.timeout = timeout
        self.env = dict(os.environ, HOME=os.path.join(self.run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
        os.makedirs(self.env["HOME"], exist_ok=True)

    def kv(self, args, expect=0, cpus=None, timeout=None):
        """kvtool bake ARGS in the scratch folder, on the CPUs of the set cpus when given; an exit
        other than expect (unless None) is a failure, and so is a run still going after timeout
        seconds (the check's own timeout unless given), which is killed. Returns stdout and
        stderr."""
        try:
            r = subprocess.run([self.kvtool, "bake"] + args, cwd=self.run.tmp, capture_output=True, text=True,
                               timeout=timeout or self.timeout, env=self.env,
                               preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        except subprocess.TimeoutExpired:
            self.run.check(False, "%s: still running after %d s" % (args, timeout or self.timeout))
            return "", ""
        if expect is not None:
            self.run.check(r.returncode == expect, "%s: exit %d, stderr %s" % (args, r.returncode, r.stderr[-800:]))
        return r.stdout, r.stderr

    def path(self, name):
        return os.path.join(self.run.tmp, name)
