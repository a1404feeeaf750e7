"""Loopback servers for the network checks: a recording HTTP server with fixed answers, a TLS
variant, a host that accepts and never answers, one that answers fixed bytes, and the isolation
every check runs in.

A check calls isolate() first: it runs itself again inside a network namespace of its own
(`unshare -rn`, loopback only), so that ports such as 443 and 8443 are free and no request can
reach any other host. Where namespaces are not allowed it runs as it is, on the machine's
loopback, and says so."""
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading
import time

LAST_MODIFIED = "Wed, 21 Oct 2015 07:28:00 GMT"


def isolate():
    """Runs the calling script again in a network namespace of its own, when that works."""
    if os.environ.get("KV_NET_ISOLATED"):
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return True
    env = dict(os.environ, KV_NET_ISOLATED="1")
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(name, None)
    probe = subprocess.run(["unshare", "-rn", "ip", "link", "set", "lo", "up"], capture_output=True)
    if probe.returncode == 0:
        sys.exit(subprocess.run(["unshare", "-rn", sys.executable, *sys.argv], env=env).returncode)
    print("note: no network namespace here; running on the machine's loopback")
    os.environ.update({k: v for k, v in env.items() if k != "KV_NET_ISOLATED"})
    for name in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        os.environ.pop(name, None)
    return False


class Recorder(http.server.BaseHTTPRequestHandler):
    """Answers from the server's `routes` (path → (status, headers, body), or a callable taking
    the handler) and records every request as (method, raw target, version, header pairs, body)."""

    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def _answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.server.requests.append((self.command, self.path, self.request_version, list(self.headers.items()), body))
        route = self.server.routes.get(self.path.split("?")[0])
        if callable(route):
            return route(self, body)
        status, headers, payload = route if route else (404, {}, b"not here")
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_GET = do_HEAD = do_POST = do_PUT = _answer


def serve(routes, port=0, certificate=None):
    """A recording server on 127.0.0.1 (TLS when a (cert, key) pair is given); returns it, its
    port is server.server_address[1]. It serves in a daemon thread."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Recorder)
    server.daemon_threads = True
    server.handle_error = lambda request, address: None  # a client that hangs up early is expected
    server.routes = routes
    server.requests = []
    if certificate:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*certificate)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def endless(handler, _body):
    """A 200 whose body never ends."""
    handler.send_response(200)
    handler.end_headers()
    chunk = b"x" * 65536
    try:
        while True:
            handler.wfile.write(chunk)
    except OSError:
        pass


class SilentHost:
    """Accepts connections and never answers; counts connections and the bytes that arrive."""

    def __init__(self, port=0):
        self.socket = socket.socket()
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", port))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.connections = 0
        self.bytes = 0
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            connection, _ = self.socket.accept()
            self.connections += 1
            self.held.append(connection)
            threading.Thread(target=self._read, args=(connection,), daemon=True).start()

    def _read(self, connection):
        try:
            while True:
                data = connection.recv(65536)
                if not data:
                    return
                self.bytes += len(data)
        except OSError:
            pass


class CannedHost:
    """Answers every connection with the same bytes, exactly as given, once the request's head
    has arrived, then closes it: for answers no real server would send (cut short, malformed).
    With `then`, those bytes follow again and again until the client hangs up."""

    def __init__(self, answer, then=b""):
        self.answer = answer
        self.then = then
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            connection, _ = self.socket.accept()
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        try:
            connection.settimeout(10)
            head = b""
            while b"\r\n\r\n" not in head:
                data = connection.recv(65536)
                if not data:
                    return
                head += data
            connection.sendall(self.answer)
            while self.then:
                connection.sendall(self.then)
        except OSError:
            pass
        finally:
            connection.close()


def self_signed(folder):
    """A self-signed certificate for 127.0.0.1; returns (certificate, key) paths."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    return cert, key


def wait_for_port(port, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False
