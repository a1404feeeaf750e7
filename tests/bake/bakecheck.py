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

    def kv(self, args, expect=0):
        """kvtool bake ARGS in the scratch folder; an exit other than expect (unless None) is a
        failure. Returns stdout and stderr."""
        r = subprocess.run([self.kvtool, "bake"] + args, cwd=self.run.tmp, capture_output=True, text=True,
                           timeout=self.timeout, env=self.env)
        if expect is not None:
            self.run.check(r.returncode == expect, "%s: exit %d, stderr %s" % (args, r.returncode, r.stderr[-800:]))
        return r.stdout, r.stderr

    def path(self, name):
        return os.path.join(self.run.tmp, name)
