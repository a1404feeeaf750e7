#!/usr/bin/python3
"""The start-up news check in the program's window (run under Xvfb): a plain start asks the
update host, a start for a Python script does not. The run is isolated in network and mount
namespaces of its own (loopback only), with the update host's name pointing at 127.0.0.1 through
a hosts file of the check's own and a host on port 443 that counts the connections it gets.

Usage: check_news_with_script_on_display.py KELVANE"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import loopback  # noqa: E402


UPDATE_HOST = "updates.dovrel.com"


def isolate():
    """Runs this script again in user, mount and network namespaces of its own; False where they
    are not allowed."""
    if os.environ.get("KV_NEWS_ISOLATED"):
        return True
    probe = subprocess.run(["unshare", "-rmn", "true"], capture_output=True)
    if probe.returncode != 0:
        return False
    env = dict(os.environ, KV_NEWS_ISOLATED="1")
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(name, None)
    sys.exit(subprocess.run(["unshare", "-rmn", sys.executable, *sys.argv], env=env).returncode)


def start(kelvane, folder, *args, seconds=20):
    """The program in its window with a per-user folder of its own and update checks on; ends it
    after `seconds` and returns its output lines."""
    user = os.path.join(folder, "user")
    os.makedirs(os.path.join(user, "Pellivar Kelvane 4"), exist_ok=True)
    with open(os.path.join(user, "Pellivar Kelvane 4", "prefs.txt"), "w", newline="") as f:
        f.write("updateCheck 1\r\n")
    env = dict(os.environ, XDG_DATA_HOME=user, HOME=folder)
    process = subprocess.Popen([kelvane, *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               env=env)
    time.sleep(seconds)
    process.kill()
    output, _ = process.communicate(timeout=60)
    return output.splitlines()


def main():
    kelvane = sys.argv[1]
    if not isolate():
        print("skipped: no user, mount and network namespaces here")
        return 0
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    problems = []
    with tempfile.TemporaryDirectory() as folder:
        hosts = os.path.join(folder, "hosts")
        with open(hosts, "w") as f:
            f.write(f"127.0.0.1 localhost {UPDATE_HOST}\n")
        subprocess.run(["mount", "--bind", hosts, "/etc/hosts"], check=True)
        listener = loopback.SilentHost(443)
        plain = start(kelvane, os.path.join(folder, "plain"))
        if listener.connections == 0:
            problems.append(f"a plain start asked no update host: {plain[-5:]}")
        asked = listener.connections

        marker = os.path.join(folder, "ran.txt")
        script = os.path.join(folder, "tool.py")
        with open(script, "w") as f:
            f.write(f"open({marker!r}, 'w').write('ran')\n")
        scripted = start(kelvane, os.path.join(folder, "script"), script)
        if not os.path.exists(marker):
            problems.append(f"the script did not run: {scripted[-5:]}")
        if listener.connections != asked:
            problems.append(f"a start for a script asked the update host ({listener.connections - asked} connections)")
    for problem in problems:
        print("FAIL:", problem)
    print(f"{2 - len(problems)} passed, {len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
