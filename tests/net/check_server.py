#!/usr/bin/python3
"""kvtool net serve: the loopback file server as a browser and an attacker see it. Listening on
127.0.0.1 only; files by GET and HEAD with their content types; the query cut before decoding;
every way out of the served folder (dot segments raw, encoded and double-encoded, backslashes,
NUL, a link out, folders, a pipe) answered 404 without stalling the server; other methods 501;
a foreign Host 421; a busy port refused with its message; ranges within what the file allows
(one, or several adding up to at most the file; else the whole file or 416) under a 2 GiB address
limit; a GET answered at once beside 20 idle connections and a dripping one, which is cut off,
as is one that sends header lines without end.

Usage: check_server.py KVTOOL"""
import os
import re
import resource
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback  # noqa: E402

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def exchange(port, method, target, host=None, body=b"", extra=""):
    """Sends one request exactly as written; returns (status, reason, headers dict, body)."""
    host = host if host is not None else f"127.0.0.1:{port}"
    head = f"{method} {target} HTTP/1.1\r\nHost: {host}\r\nConnection: close\r\n{extra}"
    if body:
        head += f"Content-Length: {len(body)}\r\n"
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(head.encode("latin-1") + b"\r\n" + body)
        data = bytearray()
        while True:
            chunk = connection.recv(1 << 20)
            if not chunk:
                break
            data += chunk
        data = bytes(data)
    head, _, payload = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    _, status, reason = lines[0].split(" ", 2)
    headers = {k.lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
    return int(status), reason, headers, payload


def make_tree(tmp):
    root = os.path.join(tmp, "root")
    os.makedirs(os.path.join(root, "sub"))
    files = {"index.html": b"<p>preview</p>", "a?b.txt": b"question", "x.txt": b"x file", "empty.txt": b"",
             "model.glb": b"glTF\x02\x00\x00\x00", "sub/deep.js": b"let a = 1;"}
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
    with open(os.path.join(tmp, "outside.txt"), "wb") as f:
        f.write(b"secret")
    os.symlink("/etc/passwd", os.path.join(root, "passwd"))
    os.symlink(os.path.join(tmp, "outside.txt"), os.path.join(root, "out.txt"))
    os.mkfifo(os.path.join(root, "pipe"))
    return root


def check_ranges(port, root):
    """Ranges are served when the answer stays within the file's size: one range, or several
    adding up to at most the file; more than that gets the whole file, none inside it 416."""
    data = bytes(range(256)) * 4096  # 1 MiB
    with open(os.path.join(root, "mib.bin"), "wb") as f:
        f.write(data)
    big = bytes(range(251)) * (40 << 12)  # about 40 MiB: sent piece by piece
    with open(os.path.join(root, "big.bin"), "wb") as f:
        f.write(big)
    cases = [  # (target, Range value, status, body or None, Content-Range or None)
        ("/mib.bin", "bytes=10-19", 206, data[10:20], "bytes 10-19/1048576"),
        ("/mib.bin", "bytes=-5", 206, data[-5:], "bytes 1048571-1048575/1048576"),
        ("/mib.bin", "bytes=1048570-", 206, data[1048570:], "bytes 1048570-1048575/1048576"),
        ("/mib.bin", "bytes=1048570-99999999", 206, data[1048570:], "bytes 1048570-1048575/1048576"),
        ("/mib.bin", "bytes=2000000-3000000", 416, b"", "bytes */1048576"),
        ("/mib.bin", "bytes=" + ",".join(["0-"] * 2700), 200, data, None),
        ("/mib.bin", "bytes=" + ",".join(["0-999"] * 1200), 200, data, None),
        ("/big.bin", "bytes=30000000-30000099", 206, big[30000000:30000100], f"bytes 30000000-30000099/{len(big)}"),
        ("/big.bin", "", 200, big, None),
    ]
    for target, value, status, body, content_range in cases:
        extra = f"Range: {value}\r\n" if value else ""
        got_status, _, headers, payload = exchange(port, "GET", target, extra=extra)
        what = f"GET {target} Range {value[:40]}"
        check(got_status == status, f"{what}: status {got_status}")
        check(body is None or payload == body, f"{what}: {len(payload)} bytes")
        check(headers.get("content-range") == content_range, f"{what}: Content-Range {headers.get('content-range')}")
    # Two ranges within the file: both parts, in one multipart answer under the file's size.
    got_status, _, headers, payload = exchange(port, "GET", "/mib.bin", extra="Range: bytes=0-9,100-109\r\n")
    check(got_status == 206 and headers.get("content-type", "").startswith("multipart/byteranges")
          and data[0:10] in payload and data[100:110] in payload and len(payload) < 1000,
          f"two ranges: {got_status} {headers.get('content-type')} {len(payload)} bytes")


def check_slow_clients(port):
    """Idle and dripping connections hold up nobody: a GET beside them is answered at once, and
    a connection whose head has not arrived 5 s after its accept is closed."""
    idle = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(20)]
    drip = socket.create_connection(("127.0.0.1", port), timeout=10)
    drip.sendall(b"G")
    time.sleep(0.2)
    for label in ("20 idle connections", "a dripping client"):
        start = time.monotonic()
        got_status, _, _, _ = exchange(port, "GET", "/x.txt")
        check(got_status == 200 and time.monotonic() - start < 1, f"GET beside {label}: {got_status} "
              f"after {time.monotonic() - start:.2f} s")
        if label.startswith("20"):
            time.sleep(4)
            try:
                drip.sendall(b"E")  # one byte every 4 s: within any per-read limit
            except OSError:
                pass
    # The head deadline: the dripping client is cut off about 5 s after its accept.
    start = time.monotonic()
    try:
        drip.settimeout(4)
        ended = drip.recv(100) == b""
    except socket.timeout:
        ended = False
    except OSError:
        ended = True
    check(ended, f"the dripping client was not cut off ({time.monotonic() - start:.2f} s more)")
    for connection in idle + [drip]:
        connection.close()


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))


def check_flood(port, pid):
    """A client that sends header lines without end is cut off at once (the parser kept every
    line until the head deadline: over a gigabyte in its 5 s), and the server does not grow."""
    before = peak_kib(pid)
    flood = socket.create_connection(("127.0.0.1", port), timeout=10)
    flood.sendall(f"GET /x.txt HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode())
    lines = b"X-Filler: a\r\n" * 4096
    start = time.monotonic()
    try:
        while time.monotonic() - start < 3:
            flood.sendall(lines)
    except OSError:
        pass
    flood.close()
    took = time.monotonic() - start
    grown = (peak_kib(pid) - before) >> 10
    check(took < 1 and grown < 100, f"endless header lines: sent for {took:.2f} s, the server grew by {grown} MiB")


def main():
    kvtool = os.path.abspath(sys.argv[1])
    loopback.isolate()
    with tempfile.TemporaryDirectory(prefix="kv-serve-") as tmp:
        root = make_tree(tmp)
        # Under a 2 GiB address limit: an answer that grew with the request would end the server.
        server = subprocess.Popen([kvtool, "net", "serve", root, "--port", "0", "--seconds", "60"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30)))
        line = server.stdout.readline().strip()
        match = re.fullmatch(r"listening=127\.0\.0\.1:(\d+)", line)
        check(match, f"first line {line!r}")
        if not match:
            server.kill()
            return 1
        port = int(match.group(1))

        listeners = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout.splitlines()
        ours = [l.split()[3] for l in listeners if f"pid={server.pid}," in l]
        check(ours == [f"127.0.0.1:{port}"], f"listeners of the server: {ours}")

        cases = [  # (method, target, status, content type, body)
            ("GET", "/index.html", 200, "text/html", b"<p>preview</p>"),
            ("GET", "/a%3Fb.txt", 200, "text/plain", b"question"),
            ("GET", "/x.txt?q=1", 200, "text/plain", b"x file"),
            ("GET", "/x.txt?a=%2e%2e/../", 200, "text/plain", b"x file"),
            ("GET", "/empty.txt", 200, "text/plain", b""),
            ("GET", "/model.glb", 200, "model/gltf-binary", b"glTF\x02\x00\x00\x00"),
            ("GET", "/sub/deep.js", 200, "text/javascript", b"let a = 1;"),
            ("GET", "/sub/../x.txt", 200, "text/plain", b"x file"),
            ("GET", "/sub/./../sub/deep.js", 200, "text/javascript", b"let a = 1;"),
            ("GET", "/sub/%2e%2e/x.txt", 200, "text/plain", b"x file"),
            ("HEAD", "/index.html", 200, "text/html", b""),
            ("HEAD", "/nothing.html", 404, None, b""),
            ("POST", "/index.html", 501, None, b""),
            ("PUT", "/index.html", 501, None, b""),
            ("DELETE", "/index.html", 501, None, b""),
        ]
        for target in ["/../outside.txt", "/%2e%2e/outside.txt", "/%2E%2E%2Foutside.txt", "/%252e%252e/outside.txt",
                       "/..%5coutside.txt", "/sub/../../outside.txt", "/sub/%2e%2e/%2E%2E/outside.txt",
                       "/x.txt/..", "/sub/..%5c..%5coutside.txt", "/x.txt%00", "/x.txt%00.html", "/passwd",
                       "/out.txt", "/sub", "/sub/", "/", "/pipe", "/nothing", "/%zz", "//etc/passwd"]:
            cases.append(("GET", target, 404, None, b""))
        for method, target, status, kind, body in cases:
            got_status, reason, headers, payload = exchange(port, method, target, body=b"data" if method in ("POST", "PUT") else b"")
            want_reason = {200: "OK", 404: "Not Found", 501: "Not Implemented"}[status]
            check((got_status, reason) == (status, want_reason), f"{method} {target}: {got_status} {reason}")
            check(payload == body, f"{method} {target}: body {payload[:40]!r}")
            if kind:
                check(headers.get("content-type") == kind, f"{method} {target}: content type {headers.get('content-type')}")
            check(headers.get("x-content-type-options") == "nosniff", f"{method} {target}: no nosniff")

        for host, status in [("evil.example", 421), (f"evil.example:{port}", 421), (f"127.0.0.1:{port + 1}", 421),
                             (f"localhost:{port}", 200), (f"LOCALHOST:{port}", 200)]:
            got_status, reason, _, payload = exchange(port, "GET", "/index.html", host=host)
            check(got_status == status, f"Host {host}: {got_status} {reason}")
            if status == 421:
                check(reason == "Misdirected Request" and payload == b"", f"Host {host}: {reason} {payload!r}")

        # The pipe did not stall the server: it still answers at once.
        start = time.monotonic()
        got_status, _, _, _ = exchange(port, "GET", "/index.html")
        check(got_status == 200 and time.monotonic() - start < 2, "server slow or stalled after the pipe")

        check_ranges(port, root)
        check_slow_clients(port)
        check_flood(port, server.pid)
        check(server.poll() is None, f"the server ended: {server.poll()}")

        # A busy port: exit 1 with the message.
        holder = socket.socket()
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        busy = holder.getsockname()[1]
        run = subprocess.run([kvtool, "net", "serve", root, "--port", str(busy), "--seconds", "1"],
                             capture_output=True, text=True, timeout=30)
        check(run.returncode == 1 and f"cannot listen on 127.0.0.1:{busy}" in run.stderr and "listening=" not in run.stdout,
              f"busy port: {run.returncode} {run.stdout!r} {run.stderr!r}")
        # The same port taken by our own server: a second one is refused too.
        run = subprocess.run([kvtool, "net", "serve", root, "--port", str(port), "--seconds", "1"],
                             capture_output=True, text=True, timeout=30)
        check(run.returncode == 1, f"a second server on port {port}: {run.returncode} {run.stdout!r}")
        holder.close()

        server.terminate()
        server.wait(timeout=10)
        # The count at the end: two requests answered in a server's two seconds.
        short = subprocess.Popen([kvtool, "net", "serve", root, "--port", "0", "--seconds", "2"], stdout=subprocess.PIPE, text=True)
        port = int(short.stdout.readline().strip().rsplit(":", 1)[1])
        exchange(port, "GET", "/x.txt")
        exchange(port, "POST", "/x.txt")
        out, _ = short.communicate(timeout=30)
        check(short.returncode == 0 and out.strip() == "served=2", f"end of a short server: {short.returncode} {out!r}")
        run = subprocess.run([kvtool, "net", "serve", os.path.join(root, "x.txt")], capture_output=True, text=True)
        check(run.returncode == 1 and "not a folder" in run.stderr, f"serving a file: {run.returncode} {run.stderr!r}")
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("file server: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
