#!/usr/bin/python3
"""kvtool net news against an update host on the loopback address: which files the check asks
for (the status file, then news.jpg, patch.jpg or patchBeta.jpg, never an installer), what it
shows and keeps (the picture, ".news" with the shown version), what a click opens (https links
only), and how it ends on bad answers (an oversized or binary status file, a 404, a host that
never answers, a picture that is not an image, a picture cut short): nothing shown, the message
logged, and a picture cut short never kept.

Usage: check_news.py KVTOOL"""
import io
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import loopback  # noqa: E402

FAILURES = []
FOLDER = "/orvo/autoupdate/kelvane4/"


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def jpeg():
    data = io.BytesIO()
    Image.new("RGB", (40, 30), (20, 160, 90)).save(data, "JPEG")
    return data.getvalue()


def cut_short(body):
    """A route that announces the body and sends half of it."""
    def route(handler, _request_body):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body[:len(body) // 2])
    return route


def news(kvtool, host, home, *options, stored=None, seconds=30):
    """Runs the check with a per-user folder of its own; returns (lines, stderr, .news bytes or None)."""
    service = os.path.join(home, "Dovrel", "kelvane4")
    os.makedirs(service, exist_ok=True)
    if stored is not None:
        with open(os.path.join(service, ".news"), "w") as f:
            f.write(f"newsVersion {stored}\n")
    env = dict(os.environ, XDG_DATA_HOME=home, HOME=home)
    run = subprocess.run([kvtool, "net", "news", "--pref", f"updateHost={host}", "--seconds", str(seconds), *options],
                         capture_output=True, text=True, timeout=seconds + 60, env=env)
    check(run.returncode == 0, f"net news exit {run.returncode}: {run.stderr}")
    path = os.path.join(service, ".news")
    kept = open(path, "rb").read() if os.path.exists(path) else None
    return run.stdout.splitlines(), run.stderr, kept


def asked(server, since):
    return [target for _, target, _, _, _ in server.requests[since:]]


def main():
    kvtool = os.path.abspath(sys.argv[1])
    loopback.isolate()
    picture = jpeg()
    files = {}  # name -> (status, headers, body), changed per case

    class Routes(dict):
        def get(self, path, default=None):
            name = path[len(FOLDER):] if path.startswith(FOLDER) else None
            return files.get(name, default)

    server = loopback.serve(Routes())
    installer_host = loopback.serve({})
    host = f"127.0.0.1:{server.server_address[1]}"
    installer = f"127.0.0.1:{installer_host.server_address[1]}"
    with tempfile.TemporaryDirectory(prefix="kv-news-") as tmp:
        def home(name):
            return os.path.join(tmp, name)

        def status(text):
            files.clear()
            files.update({"status.txt": (200, {}, text.encode()), "news.jpg": (200, {}, picture),
                          "patch.jpg": (200, {}, picture), "patchBeta.jpg": (200, {}, picture)})

        # News 7 over a stored 6: news.jpg shown, ".news" rewritten; the https link opened on a click.
        status("News 7 NewsLink https://example.org/news?id=7")
        start = len(server.requests)
        lines, err, kept = news(kvtool, host, home("a"), "--click", stored=6)
        image = os.path.join(home("a"), "Dovrel", "kelvane4", "image0.jpg")
        check(lines == [f"image={image} link=https://example.org/news?id=7 update=0 shown=1", "newsVersion=7",
                        "shell https://example.org/news?id=7", "check=ended"], f"news 7 over 6: {lines} {err}")
        check(asked(server, start) == [FOLDER + "status.txt", FOLDER + "news.jpg"], f"news 7 over 6 asked {asked(server, start)}")
        check(kept == b"newsVersion 7\n", f".news after news 7: {kept!r}")
        check(os.path.exists(image) and open(image, "rb").read() == picture, "the picture kept byte for byte")
        # The same news again: only the status file.
        start = len(server.requests)
        lines, err, kept = news(kvtool, host, home("a"), "--click")
        check(lines == ["image=none link=none update=0 shown=0", "newsVersion=7", "shell none", "check=ended"], f"news 7 over 7: {lines}")
        check(asked(server, start) == [FOLDER + "status.txt"], f"news 7 over 7 asked {asked(server, start)}")

        # A link that is not https is never opened.
        status("NewsLink file:///etc/passwd News 3")
        lines, err, kept = news(kvtool, host, home("b"), "--click")
        check(lines[0].startswith("image=") and " link=none " in lines[0] and lines[0].endswith("shown=1")
              and lines[2] == "shell none", f"file link: {lines} {err}")

        # An update: patch.jpg from the update host, nothing from the installer's host or path.
        for text, allow, picture_name, version in [
            (f"UpdateVersion 4070 UpdateHost {installer} UpdatePathWin /setup/kv4070.exe News 9", 0, "patch.jpg", 4070),
            (f"UpdateVersionBeta 4075 UpdatePathWinBeta /beta.exe UpdateVersion 4070 UpdateHost {installer} "
             "UpdatePathWin /setup/kv4070.exe", 1, "patchBeta.jpg", 4075),
            (f"UpdateVersionBeta 4075 UpdateVersion 4070 UpdateHost {installer} UpdatePathWin /setup/kv4070.exe", 1,
             "patch.jpg", 4070),
            (f"UpdateVersion 4064 UpdateHost {installer} UpdatePathWin /x.exe News 2 Unknown token NewsLink https://e.org/",
             0, "news.jpg", 4064),
        ]:
            status(text)
            start = len(server.requests)
            lines, err, kept = news(kvtool, host, home(f"u{version}{allow}{picture_name}"), "--pref",
                                    f"updateCheckAllowBeta={allow}")
            check(lines[0].endswith(f"update={version} shown=1"), f"{text}: {lines} {err}")
            check(asked(server, start) == [FOLDER + "status.txt", FOLDER + picture_name], f"{text}: asked {asked(server, start)}")
        check(installer_host.requests == [], f"the installer host was asked: {installer_host.requests}")

        # Bad answers: nothing shown, and the message where there is one.
        big = b"News 5 " + b" " * (64 << 20)
        cases = [
            ("a 64 MiB status file", {"status.txt": (200, {}, big)}, "update check: response larger than 1048576 bytes"),
            ("a binary status file", {"status.txt": (200, {}, b"News 5\x00\x01\x02\xff")}, "update check: status file unreadable"),
            ("a 404", {}, None),
            ("a picture that is not an image", {"status.txt": (200, {}, b"News 5"), "news.jpg": (200, {}, b"not a jpeg" * 50)},
             "update check: picture could not be loaded"),
            ("an empty picture", {"status.txt": (200, {}, b"News 5"), "news.jpg": (200, {}, b"")}, None),
            ("a picture cut short", {"status.txt": (200, {}, b"News 5"), "news.jpg": cut_short(picture)},
             "update check: Transferred a partial file"),
            ("a picture above 16 MiB", {"status.txt": (200, {}, b"News 5"), "news.jpg": (200, {}, picture + b"\0" * (17 << 20))},
             "update check: response larger than 16777216 bytes"),
        ]
        for what, answers, message in cases:
            files.clear()
            files.update(answers)
            lines, err, _ = news(kvtool, host, home(what.replace(" ", "_")))
            check(len(lines) == 3 and lines[0].endswith("shown=0") and lines[2] == "check=ended", f"{what}: {lines} {err}")
            if what == "a picture cut short":
                kept = os.listdir(os.path.join(home(what.replace(" ", "_")), "Dovrel", "kelvane4"))
                check(not [name for name in kept if name.startswith("image")], f"{what}: the partial picture was kept: {kept}")
            if message:
                check(message in err, f"{what}: no '{message}' in {err!r}")

        silent = loopback.SilentHost()
        lines, err, _ = news(kvtool, f"127.0.0.1:{silent.port}", home("silent"), seconds=40)
        check(lines == ["image=none link=none update=0 shown=0", "newsVersion=0", "check=ended"] and silent.connections == 1,
              f"a host that never answers: {lines} {err}")

        run = subprocess.run([kvtool, "net", "news", "--pref", "updateHost=bad host!"], capture_output=True, text=True,
                             env=dict(os.environ, XDG_DATA_HOME=home("x"), HOME=home("x")))
        check("not a host name" in run.stderr, f"a bad host: {run.stdout} {run.stderr}")
    server.shutdown()
    installer_host.shutdown()
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("news and update check: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
