"""kvtool runs for checks that start the tool hundreds of times.

run() answers as subprocess.run does, but a call it can serve goes to a waiting `kvtool --serve`
(tools/kvtool/kvtool_runserver.h), which forks a fresh copy of itself for the command line: each
run is still a process of its own, started from kvtool's first line with the same environment,
working folder, arguments and standard streams, so what a case checks does not change; the
run only saves loading the program and its many shared libraries again (most of a short
run's time). One server is kept per kvtool, environment and working folder, since those are
fixed when a server starts (and one more where threads run at once); the servers end with
the check.

Served: args as a list; capture_output, stdout/stderr PIPE, DEVNULL or None, stderr STDOUT;
stdin None or DEVNULL; text, encoding, errors, universal_newlines; timeout; check; env; cwd.
Any other argument (input, preexec_fn, a file object as a stream, ...) runs the command as
subprocess.run would. Output goes through files rather than pipes, so a background process the
command leaves running is not waited for. KV_SERVED_RUNS=0 runs every command directly.
"""
import atexit
import locale
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading

_SERVED_KEYWORDS = {"capture_output", "stdout", "stderr", "stdin", "text", "encoding", "errors",
                    "universal_newlines", "timeout", "check", "env", "cwd"}
_servers = {}
_lock = threading.Lock()


class _Server:
    def __init__(self, tool, env, cwd):
        ours, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.process = subprocess.Popen([tool, "--serve", str(theirs.fileno())], pass_fds=[theirs.fileno()],
                                        env=env, cwd=cwd, stdin=subprocess.DEVNULL)
        theirs.close()
        self.socket = ours
        self.reader = ours.makefile("rb")
        self.busy = threading.Lock()

    def answer(self, word, timeout):
        self.socket.settimeout(timeout)
        line = self.reader.readline()
        self.socket.settimeout(None)
        parts = line.split()
        if len(parts) != 2 or parts[0] != word.encode():
            raise RuntimeError("kvtool --serve stopped answering (got %r)" % line)
        return int(parts[1])

    def run(self, args, fds, timeout):
        """Runs args with the standard streams fds; (exit code, timed out)."""
        payload = b"".join(os.fsencode(a) + b"\0" for a in args)
        message = len(payload).to_bytes(4, "little") + payload
        sent = socket.send_fds(self.socket, [message], fds)
        if sent < len(message):
            self.socket.sendall(message[sent:])
        pid = self.answer("pid", None)
        try:
            return self.answer("exit", timeout), False
        except (socket.timeout, TimeoutError):
            # As subprocess.run does on a timeout: the run is killed and waited for.
            self.reader = self.socket.makefile("rb")
            os.kill(pid, signal.SIGKILL)
            return self.answer("exit", None), True

    def close(self):
        self.reader.close()
        self.socket.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


@atexit.register
def _close_all():
    for pool in _servers.values():
        for server in pool:
            server.close()
    _servers.clear()


def _server(tool, env, cwd):
    """A free server for these runs, taken (its busy lock held); one more is started when every
    server of the key is busy with another thread's run."""
    key = (os.path.abspath(tool), tuple(sorted(env.items())), cwd)
    with _lock:
        pool = _servers.setdefault(key, [])
        for server in list(pool):
            if server.process.poll() is not None:
                pool.remove(server)
                server.close()
            elif server.busy.acquire(blocking=False):
                return server
        server = _Server(tool, env, cwd)
        server.busy.acquire()
        pool.append(server)
        return server


def _stream(choice, name, opened, captures):
    """The descriptor a run gets for a stream choice, or None where it is not served."""
    if choice is None:
        return {"stdin": 0, "stdout": 1, "stderr": 2}[name]
    if choice == subprocess.DEVNULL:
        fd = os.open(os.devnull, os.O_RDWR)
        opened.append(fd)
        return fd
    if choice == subprocess.PIPE and name != "stdin":
        capture = captures[name] = tempfile.TemporaryFile()
        return capture.fileno()
    return None


def _decoded(data, text, encoding, errors):
    if data is None or not text:
        return data
    # subprocess's text mode: the locale's encoding, universal newlines.
    text = data.decode(encoding or locale.getpreferredencoding(False), errors or "strict")
    return text.replace("\r\n", "\n").replace("\r", "\n")


def run(args, **kwargs):
    """subprocess.run(args, **kwargs), served by a waiting kvtool where the arguments allow."""
    if (os.environ.get("KV_SERVED_RUNS") == "0" or not isinstance(args, (list, tuple)) or not args
            or set(kwargs) - _SERVED_KEYWORDS):
        return subprocess.run(args, **kwargs)
    args = [os.fspath(a) for a in args]
    stdout, stderr = kwargs.get("stdout"), kwargs.get("stderr")
    if kwargs.get("capture_output"):
        if stdout is not None or stderr is not None:
            raise ValueError("stdout and stderr arguments may not be used with capture_output.")
        stdout = stderr = subprocess.PIPE
    text = bool(kwargs.get("text") or kwargs.get("universal_newlines") or kwargs.get("encoding")
                or kwargs.get("errors"))
    env = kwargs.get("env")
    env = dict(os.environ if env is None else env)
    cwd = kwargs.get("cwd")
    cwd = os.path.abspath(os.fspath(cwd)) if cwd is not None else os.getcwd()
    opened, captures = [], {}
    try:
        fds = [_stream(kwargs.get("stdin"), "stdin", opened, captures),
               _stream(stdout, "stdout", opened, captures)]
        fds.append(fds[1] if stderr == subprocess.STDOUT else _stream(stderr, "stderr", opened, captures))
        if None in fds or not os.path.isdir(cwd):
            # A stream it cannot pass, or a working folder that is not there (subprocess's error).
            return subprocess.run(args, **kwargs)
        server = _server(args[0], env, cwd)
        try:
            sys.stdout.flush()
            sys.stderr.flush()
            code, timed_out = server.run(args, fds, kwargs.get("timeout"))
        finally:
            server.busy.release()
        outputs = []
        for name in ("stdout", "stderr"):
            capture = captures.get(name)
            if capture is None:
                outputs.append(None)
                continue
            capture.seek(0)
            outputs.append(_decoded(capture.read(), text, kwargs.get("encoding"), kwargs.get("errors")))
        if timed_out:
            raise subprocess.TimeoutExpired(args, kwargs.get("timeout"), output=outputs[0], stderr=outputs[1])
        done = subprocess.CompletedProcess(args, code, outputs[0], outputs[1])
        if kwargs.get("check"):
            done.check_returncode()
        return done
    finally:
        for fd in opened:
            os.close(fd)
        for capture in captures.values():
            capture.close()
