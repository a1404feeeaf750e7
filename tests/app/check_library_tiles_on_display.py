#!/usr/bin/python3
"""Library tiles in the program under Xvfb: the Library window (Shift+Ctrl+L through the real
frame) over two installed assets with solid red and green previews, a user asset with a dot in
its name ("Lime v1.5") and a yellow one, and one not installed whose blue preview the loopback
server sends. The screenshot (xwd, Pillow) holds a block of each colour,
and a double click on the blue tile (xdotool), made once the program has lost the keyboard focus
and gone idle, makes the server see the payload request.

Usage: check_library_tiles_on_display.py KELVANE"""
import io
import json
import os
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import loopback  # noqa: E402
from xwindows import Program, drop_focus, report, viewable_window  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

PRODUCT = "Pellivar Kelvane 4"
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
COLOURS = {"red": (230, 20, 20), "green": (20, 200, 40), "blue": (30, 40, 230), "yellow": (230, 210, 30)}


def png(rgb, size=128):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgb) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def info(name, version=100, main="contents"):
    return {"_info": {"name": name, "author": "", "link": "", "version": version, "requiredClient": 0,
                      "contents": {"main": main}, "preview": {"small": "small.png", "large": ""}, "tags": [],
                      "extension": "", "type": "material", "filter": 0, "dependencies": []}}


def installed(root, name, rgb):
    folder = os.path.join(root, name)
    os.makedirs(os.path.join(folder, "contents"))
    with open(os.path.join(folder, "info.json"), "w") as f:
        json.dump(info(name), f)
    with open(os.path.join(folder, "contents", name + ".qxmat"), "w") as f:
        f.write("m")
    with open(os.path.join(folder, "small.png"), "wb") as f:
        f.write(png(rgb))


def screenshot():
    shot = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, check=True, timeout=60).stdout
    data = subprocess.run([CONVERT, "xwd:-", "png:-"], input=shot, capture_output=True, check=True, timeout=60).stdout
    return Image.open(io.BytesIO(data)).convert("RGB")


def block(image, rgb, side=40, tolerance=40):
    """The centre of a side x side block of the colour, or None (scanned on a coarse grid)."""
    w, h = image.size
    px = image.load()
    near = lambda p: all(abs(a - b) <= tolerance for a, b in zip(p, rgb))  # noqa: E731
    for y in range(0, h - side, 8):
        for x in range(0, w - side, 8):
            if not near(px[x, y]) or not near(px[x + side - 1, y + side - 1]):
                continue
            if all(near(px[x + dx, y + dy]) for dx in range(0, side, 4) for dy in range(0, side, 4)):
                return (x + side // 2, y + side // 2)
    return None


def main():
    kelvane = os.path.abspath(sys.argv[1])
    problems = []
    # The installed two are listed as well: a local asset the index does not list leaves the tree.
    index = {"Blue": info("Blue", main="payload.tar.gz"), "Red": info("Red"), "Green": info("Green")}
    server = loopback.serve({"/index.json": (200, {"Last-Modified": "Wed, 21 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode()),
                             "/Blue/small.png": (200, {}, png(COLOURS["blue"])),
                             "/Blue/payload.tar.gz": (404, {}, b"")})
    with tempfile.TemporaryDirectory() as folder:
        local, user = os.path.join(folder, "local"), os.path.join(folder, "user")
        installed(local, "Red", COLOURS["red"])
        installed(local, "Green", COLOURS["green"])
        installed(user, "Lime v1.5", COLOURS["yellow"])
        prefs = os.path.join(folder, "xdg", PRODUCT)
        os.makedirs(prefs)
        with open(os.path.join(prefs, "prefs.txt"), "w", newline="") as f:
            f.write("updateCheck 0\r\nlibraryLocalPath %s\r\nlibraryUserPath %s\r\n" % (local, user))
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(folder, "xdg"), HOME=folder, XDG_CACHE_HOME=run_cache_folder())
        address = "127.0.0.1:%d" % server.server_address[1]
        program = Program([kelvane, "-library-server", address], env=env, cwd=folder)
        try:
            if not program.wait_for(r"^first-frame ", timeout=180):
                problems.append(f"no first frame: {program.lines[-5:]}")
                return report(problems, "library tiles on the display")
            version = subprocess.run([kelvane, "--version"], capture_output=True, text=True, timeout=60).stdout.splitlines()
            window = viewable_window(version[0] if version else PRODUCT, timeout=60)
            if not window:
                problems.append("no main window")
                return report(problems, "library tiles on the display")
            time.sleep(1)
            subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
            # Typed to the focused window through the test extension: addressed to a window,
            # xdotool sends each key by whichever road the focus allows at that moment, so a
            # shortcut whose new window takes the focus has its releases sent as synthetic events
            # and leaves Ctrl, Shift and L held down in the server (a later click is then a
            # Shift+Ctrl click).
            subprocess.run(["xdotool", "key", "ctrl+shift+l"], check=True, timeout=30)
            found = {}
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline and len(found) < len(COLOURS):
                time.sleep(1)
                image = screenshot()
                # The blue tile carries the download badge across its middle: a smaller block
                # fits beside it whichever column the tile lands in.
                found = {name: at for name, rgb in COLOURS.items() if (at := block(image, rgb, 32 if name == "blue" else 40))}
            for name in COLOURS:
                if name not in found:
                    problems.append(f"no block of {name} on the screen (found {sorted(found)})")
            if "blue" in found:
                # The program without the keyboard focus has gone idle (it throttles itself after
                # a second or so) when the double click comes; no window manager focuses it on the
                # press, so the clicks themselves must wake it.
                drop_focus()
                x, y = found["blue"]
                subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True, timeout=30)
                time.sleep(3)
                subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "120", "1"], check=True, timeout=30)
                deadline = time.monotonic() + 20
                while time.monotonic() < deadline and not any("/Blue/payload.tar.gz" in r[1] for r in server.requests):
                    time.sleep(0.3)
                if not any("/Blue/payload.tar.gz" in r[1] for r in server.requests):
                    problems.append(f"the double click on the blue tile asked for no payload: {[r[1] for r in server.requests]}")
        finally:
            program.process.kill()
            program.finish(timeout=60)
    return report(problems, "library tiles on the display")


if __name__ == "__main__":
    sys.exit(main())
