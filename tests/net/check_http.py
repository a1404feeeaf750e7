#!/usr/bin/python3
"""kvtool net request against servers on the loopback address: what arrives on the wire (path
and query encoding, HTTP/1.0, Pragma, headers in order, the body), what comes back (status,
reason, Last-Modified, empty bodies, 404), TLS on port 443 only and with the peer checked, and
the guards: time limits, deleting a stalled request, the size cap, headers with line breaks;
and transfers cut short (a short body, a cut head, a broken chunk, an oversized header, header
lines without end, a length past 64 bits) fail.

Usage: check_http.py KVTOOL"""
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback  # noqa: E402
from loopback import CannedHost  # noqa: E402

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def request(kvtool, port, path, *options, host="127.0.0.1", address_limit=None):
    """Runs one request (under an address-space limit in bytes when given); returns (exit code,
    fields of the status line, result line, stderr, wall seconds)."""
    limit = (lambda: resource.setrlimit(resource.RLIMIT_AS, (address_limit, address_limit))) if address_limit else None
    start = time.monotonic()
    run = subprocess.run([kvtool, "net", "request", "--host", host, "--port", str(port), "--path", path, *options],
                         capture_output=True, text=True, timeout=120, preexec_fn=limit)
    wall = time.monotonic() - start
    lines = run.stdout.splitlines()
    fields = {}
    if len(lines) >= 2:
        for word in lines[0].split(" "):
            name, _, value = word.partition("=")
            fields[name] = value
        # reason and lastModified may hold blanks: take them from the line itself
        head = lines[0]
        fields["reason"] = head[head.index(" reason=") + 8:head.index(" received=")] if " reason=" in head else ""
        fields["lastModified"] = head[head.index(" lastModified=") + 14:] if " lastModified=" in head else ""
    result = lines[-1] if lines else ""
    return run.returncode, fields, result, run.stderr, wall


def verdict(result):
    return result.split(" ")[0]


def secs(result):
    return float(result.split("secs=")[1])


def check_wire(kvtool, tmp):
    routes = {
        "/p": (200, {"Last-Modified": loopback.LAST_MODIFIED}, b"hello"),
        "/empty": (200, {}, b""),
        "/echo": lambda handler, body: (handler.send_response(201), handler.send_header("Content-Length", str(len(body))),
                                         handler.end_headers(), handler.wfile.write(body)),
    }
    server = loopback.serve(routes)
    port = server.server_address[1]
    out = os.path.join(tmp, "p.out")
    code, f, result, err, _ = request(kvtool, port, "/p", "--query", "v=3", "--query", "q=a b",
                                      "--header", "Accept=text/a", "--header", "Accept=text/b", "--out", out)
    check(code == 0 and verdict(result) == "result=done", f"GET /p: {code} {result} {err}")
    check(f.get("status") == "200" and f.get("reason") == "OK" and f.get("received") == "5" and f.get("length") == "5",
          f"GET /p status line {f}")
    check(open(out, "rb").read() == b"hello", "GET /p body")
    method, target, version, headers, _ = server.requests[-1]
    check((method, target, version) == ("GET", "/p?v=3&q=a%20b", "HTTP/1.0"), f"request line {method} {target} {version}")
    check(("Pragma", "no-cache") in headers, f"no Pragma: no-cache in {headers}")
    check([v for n, v in headers if n.lower() == "accept"] == ["text/a", "text/b"], f"Accept headers {headers}")
    check(("User-Agent", "dovrel") in headers, f"agent in {headers}")

    # Without query pairs the path goes unchanged, and no Accept header is invented.
    request(kvtool, port, "/p")
    check(server.requests[-1][1] == "/p", f"plain path {server.requests[-1][1]}")
    check(not [n for n, _ in server.requests[-1][3] if n.lower() == "accept"], f"an Accept header appeared: {server.requests[-1][3]}")

    cases = [  # (path, options, status, reason, received, lastModified)
        ("/p", ["--method", "HEAD"], "200", "OK", "0", loopback.LAST_MODIFIED),
        ("/empty", [], "200", "OK", "0", ""),
        ("/missing", ["--poll"], "404", "Not Found", "8", ""),
    ]
    for path, options, status, reason, received, modified in cases:
        code, f, result, err, _ = request(kvtool, port, path, *options)
        got = (f.get("status"), f.get("reason"), f.get("received"), f.get("lastModified"), verdict(result))
        check(got == (status, reason, received, modified, "result=done"), f"{path} {options}: {got} {err}")

    body = os.path.join(tmp, "body.bin")
    with open(body, "wb") as f:
        f.write(bytes(range(256)) * 40)
    out = os.path.join(tmp, "echo.out")
    code, f, result, err, _ = request(kvtool, port, "/echo", "--method", "POST", "--body", body, "--out", out)
    check(f.get("status") == "201" and open(out, "rb").read() == bytes(range(256)) * 40, f"POST body echo {f} {err}")
    check(server.requests[-1][4] == bytes(range(256)) * 40, "POST body on the wire")
    server.shutdown()

    # Port 8443 speaks plain HTTP.
    try:
        plain = loopback.serve({"/p": (200, {}, b"plain")}, port=8443)
    except OSError:
        print("note: port 8443 busy here; plain-HTTP-on-8443 case not run")
    else:
        code, f, result, err, _ = request(kvtool, 8443, "/p")
        check(f.get("status") == "200" and f.get("received") == "5", f"port 8443: {f} {result} {err}")
        plain.shutdown()


def check_tls(kvtool, tmp):
    cert, key = loopback.self_signed(tmp)
    try:
        server = loopback.serve({"/secret": (200, {}, b"\x00tls body\xff" * 100)}, port=443, certificate=(cert, key))
    except OSError as error:
        print(f"note: cannot listen on 127.0.0.1:443 ({error}); TLS cases not run")
        return
    out = os.path.join(tmp, "tls.out")
    code, f, result, err, _ = request(kvtool, 443, "/secret", "--out", out)
    check(verdict(result) == "result=failed" and f.get("status") == "-1" and f.get("received") == "0"
          and not os.path.exists(out), f"self-signed peer accepted: {f} {result}")
    code, f, result, err, _ = request(kvtool, 443, "/secret", "--ca", cert, "--out", out)
    check(verdict(result) == "result=done" and f.get("status") == "200", f"trusted peer: {f} {result} {err}")
    check(os.path.exists(out) and open(out, "rb").read() == b"\x00tls body\xff" * 100, "TLS body byte for byte")
    # The certificate names 127.0.0.1: the host name "localhost" does not match it.
    code, f, result, err, _ = request(kvtool, 443, "/secret", "--ca", cert, host="localhost")
    check(verdict(result) == "result=failed" and "SSL" in err, f"host name not checked: {f} {result} {err}")
    server.shutdown()


def check_guards(kvtool):
    silent = loopback.SilentHost()
    code, f, result, err, wall = request(kvtool, silent.port, "/x", "--timeout", "2")
    # A timeout or a failure keeps its result line and exits 1; a deleted request exits 0.
    check(code == 1 and verdict(result) == "result=timeout" and f.get("received") == "0" and secs(result) <= 3.5,
          f"time limit 2 on a silent host: exit {code} {result} {f} (wall {wall:.2f})")
    code, f, result, err, wall = request(kvtool, silent.port, "/x", "--timeout", "2", "--poll")
    check(code == 1 and verdict(result) == "result=timeout" and secs(result) <= 3.5,
          f"polled time limit 2: exit {code} {result}")
    code, f, result, err, wall = request(kvtool, silent.port, "/x", "--delete-after", "1")
    check(code == 0 and result.startswith("result=deleted") and secs(result) <= 2.5,
          f"delete of a stalled request: {result} (wall {wall:.2f})")

    server = loopback.serve({"/endless": loopback.endless})
    code, f, result, err, wall = request(kvtool, server.server_address[1], "/endless", "--max-bytes", "1000000")
    check(verdict(result) == "result=failed" and f.get("received") == "0" and "response larger than 1000000 bytes" in err,
          f"endless body: {result} {f} {err}")
    server.shutdown()

    before = silent.connections
    for header in ["X=a\r\nInjected: 1", "X=a\nb", "X\r\nY=v"]:
        code, f, result, err, wall = request(kvtool, silent.port, "/x", "--header", header, "--timeout", "5")
        check(verdict(result) == "result=failed" and "line break" in err and secs(result) < 1, f"header {header!r}: {result} {err}")
    time.sleep(0.2)
    check(silent.connections == before, f"a header with a line break opened {silent.connections - before} connections")

    # Nothing listens: a refused connection fails at once.
    code, f, result, err, wall = request(kvtool, 1, "/x")
    check(code == 1 and verdict(result) == "result=failed" and f.get("status") == "-1",
          f"refused connection: exit {code} {result} {f}")

    code, _, _, err, _ = request(kvtool, 80, "/x", "--port")
    check(code == 1 and "needs a value" in err, f"missing option value: {code} {err}")
    code = subprocess.run([kvtool, "net", "request", "--host", "h", "--port", "70000", "--path", "/"], capture_output=True).returncode
    check(code == 1, "port 70000 accepted")


def check_cut_short(kvtool, tmp):
    """A transfer that ends in a transport error is failed whatever status line came first, and
    nothing is written out."""
    out = os.path.join(tmp, "cut.out")
    cases = [  # (what, the server's bytes, a text the reason holds)
        ("a body shorter than its length", b"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + b"x" * 50000, ""),
        ("a head cut inside a header", b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nLast-Mod", ""),
        ("a chunk size of 2^64-1", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\nabc", ""),
        ("a header line of 200 kB", b"HTTP/1.0 200 OK\r\nX-Big: " + b"b" * 200000 + b"\r\n\r\nbody",
         "response header too large"),
        # Header lines without end, in the head or as trailers after a chunked body (libcurl
        # kept every trailer: gigabytes within seconds).
        ("endless header lines", (b"HTTP/1.0 200 OK\r\n", b"X-A: " + b"a" * 1000 + b"\r\n"), "response header too large"),
        ("endless trailers", (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n",
                              b"X-T: " + b"t" * 1000 + b"\r\n"), "response header too large"),
        # A length past 64 bits announces more than any cap; the five bytes are not the body.
        ("a length of 10^23", b"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello",
         "response larger than"),
        ("a length of 2^64-1", b"HTTP/1.0 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nhello",
         "response larger than"),
    ]
    for what, answer, reason in cases:
        host = CannedHost(*answer) if isinstance(answer, tuple) else CannedHost(answer)
        if os.path.exists(out):
            os.remove(out)
        code, f, result, err, wall = request(kvtool, host.port, "/f", "--out", out, "--timeout", "20", address_limit=2 << 30)
        check(code == 1 and verdict(result) == "result=failed" and err.strip() and reason in err and wall < 15,
              f"{what}: {result} {f} {err!r}")
        check(not os.path.exists(out), f"{what}: the partial body was written")


def main():
    kvtool = os.path.abspath(sys.argv[1])
    loopback.isolate()
    with tempfile.TemporaryDirectory(prefix="kv-http-") as tmp:
        check_wire(kvtool, tmp)
        check_tls(kvtool, tmp)
        check_guards(kvtool)
        check_cut_short(kvtool, tmp)
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("http client: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
