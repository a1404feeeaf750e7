#!/usr/bin/python3
"""The desktop services of `kvtool shell` under Xvfb: the file dialogs' zenity argument lists and
answers (a stand-in zenity first on PATH records its arguments; what it says on standard error,
as GTK and dconf do, stays out of the console), message boxes answered with
queued answers, headless and with keys, the progress window's size, bar and "Cancel" button,
screen capture against `import -window root`, and payloads, images and text on the clipboard
between processes.

Usage: check_desktop.py KVTOOL   (run under xvfb-run)"""
import json
import os
from base64 import b64decode, b64encode
import stat
import subprocess
import sys
import tempfile
import time

from xwindows import Program, find_window, geometry, report, run, viewable_window, xdotool

PROBLEMS = []

FAKE_ZENITY = """#!/usr/bin/python3
import json, os, sys
log_path = os.environ["FAKE_ZENITY_LOG"]
calls = sum(1 for _ in open(log_path)) if os.path.exists(log_path) else 0
with open(log_path, "a") as log:
    log.write(json.dumps(sys.argv[1:]) + "\\n")
sys.stdout.write(os.environ.get("FAKE_ZENITY_OUT", ""))
sys.stderr.write("Gtk-WARNING **: 12:00:00.000: Failed to connect\\n(zenity:1): dconf-CRITICAL **: unable to create directory\\n")
codes = os.environ.get("FAKE_ZENITY_CODES")
sys.exit(int(codes.split(",")[calls]) if codes else int(os.environ.get("FAKE_ZENITY_CODE", "0")))
"""


def expect(what, got, wanted):
    if got != wanted:
        PROBLEMS.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def check_dialogs(kvtool, top):
    bin_dir = f"{top}/bin"
    os.makedirs(bin_dir)
    with open(f"{bin_dir}/zenity", "w") as f:
        f.write(FAKE_ZENITY)
    os.chmod(f"{bin_dir}/zenity", 0o755)
    log = f"{top}/zenity.log"

    def dialog(*args, out="", code=0, codes=None, path_dirs=None):
        if os.path.exists(log):
            os.unlink(log)
        env = dict(os.environ, PATH=path_dirs or (bin_dir + ":" + os.environ["PATH"]), FAKE_ZENITY_LOG=log,
                   FAKE_ZENITY_OUT=out, FAKE_ZENITY_CODE=str(code))
        if codes:
            env["FAKE_ZENITY_CODES"] = codes
        result = subprocess.run([kvtool, "shell", "dialog", *args], capture_output=True, text=True, timeout=60, env=env)
        expect(f"dialog {args} exit", result.returncode, 0)
        expect(f"dialog {args} chatter on the console", [l for l in result.stderr.splitlines() if "Gtk" in l or "dconf" in l], [])
        calls = []
        if os.path.exists(log):
            with open(log) as f:
                calls = [json.loads(line) for line in f if line.strip()]
        return result.stdout.splitlines(), calls

    # Two image types: "Any Supported" first, one entry per type, "All" last; three files chosen.
    chosen = [f"{top}/a b.png", f"{top}/c.jpg", f"{top}/-d.png"]
    out, calls = dialog("open", "--types", "png,jpg", "--multiple", out="\n".join(chosen) + "\n")
    expect("open: argument list", calls, [["--file-selection", "--title=Open", "--multiple", "--separator=\n",
                                           "--file-filter=Any Supported | *.png *.jpg *.jpeg",
                                           "--file-filter=Portable Network Graphics (*.png) | *.png",
                                           "--file-filter=JPEG Image (*.jpg) | *.jpg *.jpeg",
                                           "--file-filter=All | *"]])
    expect("open: three paths", out, [f"path={p}" for p in chosen] + ["ok=1"])
    out, _ = dialog("open", "--types", "png", code=1)
    expect("open: cancel", out, ["ok=0"])
    out, calls = dialog("save", "--types", "png", "--name", "render", "--start", f"{top}/out/", out=f"{top}/out/render\n")
    expect("save: argument list", calls, [["--file-selection", "--title=Save As", "--save", "--confirm-overwrite",
                                           f"--filename={top}/out/render", "--file-filter=Portable Network Graphics | *.png"]])
    expect("save: default extension", out, [f"path={top}/out/render.png", "ok=1"])
    # The dialog confirmed the name as typed: a file that the added extension names is replaced
    # only after a question of its own; No shows the dialog again at that name.
    os.makedirs(f"{top}/out", exist_ok=True)
    with open(f"{top}/out/render.png", "wb") as f:
        f.write(b"kept")
    save_call = ["--file-selection", "--title=Save As", "--save", "--confirm-overwrite", f"--filename={top}/out/render",
                 "--file-filter=Portable Network Graphics | *.png"]
    question = ["--question", "--title=Confirm Save As", "--no-markup",
                "--text=render.png already exists.\nDo you want to replace it?"]
    again = save_call[:4] + [f"--filename={top}/out/render.png", save_call[5]]
    for codes, wanted_out, wanted_calls in (("0,0", [f"path={top}/out/render.png", "ok=1"], [save_call, question]),
                                            ("0,1,1", ["ok=0"], [save_call, question, again])):
        out, calls = dialog("save", "--types", "png", "--name", "render", "--start", f"{top}/out/",
                            out=f"{top}/out/render\n", codes=codes)
        expect(f"save over the extension's file, answers {codes}", (out, calls), (wanted_out, wanted_calls))
    os.unlink(f"{top}/out/render.png")
    out, calls = dialog("folder", "--start", top, out=f"{top}/pick\n")
    expect("folder", (out, calls), ([f"path={top}/pick/", "ok=1"],
                                    [["--file-selection", "--directory", "--title=Select Folder", f"--filename={top}/"]]))
    out, calls = dialog("open", "--types", "png", "-headless", out=f"{top}/x.png\n")
    expect("headless: nothing started", (out, calls), (["ok=0"], []))


def top_window(title, timeout):
    """A mapped top-level window by its WM_NAME (zenity's GTK window, once it can take keys)."""
    window = viewable_window(title, timeout)
    if window is None:
        raise RuntimeError(f"no window '{title}' within {timeout} s")
    return window


def check_msgbox(kvtool):
    result = subprocess.run([kvtool, "shell", "msgbox", "3", "Save?", "Question", "-headless"], capture_output=True,
                            text=True, timeout=60)
    expect("msgbox headless", result.stdout.splitlines(), ["answer=1"])
    result = subprocess.run([kvtool, "shell", "msgbox", "3", "Save?", "Question", "-headless", "--answer", "0"],
                            capture_output=True, text=True, timeout=60)
    expect("msgbox queued answer", result.stdout.splitlines(), ["answer=0"])
    # On the display (zenity's box, as a box without an owner window is shown): Escape cancels,
    # Return takes the first button ("Yes"). On a loaded machine GTK can take minutes to start
    # with an empty HOME, and a key sent just after the window maps may come before GTK reads
    # keys, so the key is sent again until the answer comes; a second Escape or Return after
    # the box closed changes nothing.
    for key, wanted in (("Escape", "answer=-1"), ("Return", "answer=1")):
        caption = f"Question {key}"
        box = Program([kvtool, "shell", "msgbox", "3", "Save the scene?", caption])
        try:
            window = top_window(caption, timeout=240)
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and box.process.poll() is None:
                subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
                subprocess.run(["xdotool", "key", key], capture_output=True, timeout=30)
                if box.wait_for("^answer=", timeout=5):
                    break
        except Exception as error:
            PROBLEMS.append(f"msgbox {key}: {error}")
        box.finish(timeout=60)
        expect(f"msgbox {key}", [l for l in box.lines if l.startswith("answer=")], [wanted])
    # A text of thousands of lines, one of them longer than the screen is wide and one with bytes
    # that are no UTF-8 (a file name of another system's making): the box fits the screen, so
    # that its buttons can be reached, and it is shown and answered at all.
    text = b"Name \xff\xfe here\n" + b"x" * 20000 + b"\n" + b"\n".join(b"line %d" % i for i in range(5000))
    box = Program([kvtool, "shell", "msgbox", "2", text, "Long text"])
    try:
        window = top_window("Long text", timeout=240)
        _, _, width, height = geometry(window)
        if width > 1366 or height > 768:
            PROBLEMS.append(f"msgbox long text: a box of {width} x {height} on a screen of 1366 x 768")
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline and box.process.poll() is None:
            subprocess.run(["xdotool", "windowfocus", "--sync", str(window)], capture_output=True, timeout=30)
            subprocess.run(["xdotool", "key", "Return"], capture_output=True, timeout=30)
            if box.wait_for("^answer=", timeout=5):
                break
    except Exception as error:
        PROBLEMS.append(f"msgbox long text: {error}")
    box.finish(timeout=60)
    expect("msgbox long text", [l for l in box.lines if l.startswith("answer=")], ["answer=1"])


def bar_fill(window, width, top):
    """The share of the bar's middle row that is filled (green or red), from a capture."""
    png = f"{top}/progress.ppm"
    run("import", "-window", str(window), png)
    # Inside the bar's one-pixel frame.
    out = subprocess.run(["convert", png, "-crop", f"{width - 26}x1+13+30", "-depth", "8", "txt:-"], capture_output=True,
                         text=True, check=True).stdout
    filled = total = 0
    for line in out.splitlines()[1:]:
        colour = line.split("#")[1][:6]
        total += 1
        filled += colour in ("06B025", "DA2626")
    return filled, total


def check_progress(kvtool, top):
    title = "Loading Scene..."
    program = Program([kvtool, "shell", "progress", title, "--cancel", "--at", "0.5", "--seconds", "60"])
    try:
        window = find_window(title, timeout=30)
        time.sleep(0.3)
        x, y, width, height = geometry(window)
        expect("progress window size with Cancel", (width, height), (400, 102))
        filled, total = bar_fill(window, width, top)
        expect("half the bar filled", (filled, total), (187, 374))
        xdotool("mousemove", x + width - 60, y + height - 28)
        xdotool("click", "1")
    except Exception as error:
        PROBLEMS.append(f"progress: {error}")
    code = program.finish(timeout=30)
    expect("progress cancelled", (code, [l for l in program.lines if l.startswith("cancelled=")]), (0, ["cancelled=1"]))

    program = Program([kvtool, "shell", "progress", "Baking", "--at", "1", "--seconds", "2"])
    try:
        window = find_window("Baking", timeout=30)
        time.sleep(0.3)
        expect("progress window size without Cancel", geometry(window)[2:], (304, 70))
        expect("full bar", bar_fill(window, 304, top), (278, 278))
    except Exception as error:
        PROBLEMS.append(f"progress without cancel: {error}")
    program.finish(timeout=30)
    expect("progress not cancelled", [l for l in program.lines if l.startswith("cancelled=")], ["cancelled=0"])

    # The progress window killed (xkill, a window manager's "force close"): its connection
    # breaks, and the program goes on with its work instead of ending with it.
    program = Program([kvtool, "shell", "progress", "Exporting", "--cancel", "--at", "0.3", "--seconds", "4"])
    try:
        window = find_window("Exporting", timeout=30)
        time.sleep(0.3)
        xdotool("windowkill", window)
    except Exception as error:
        PROBLEMS.append(f"progress killed: {error}")
    code = program.finish(timeout=30)
    expect("progress window killed: the program goes on", (code, [l for l in program.lines if l.startswith("cancelled=")]),
           (0, ["cancelled=0"]))


def check_screenshot(kvtool, top):
    # Something on the screen besides black: a progress window stays open during the capture.
    program = Program([kvtool, "shell", "progress", "Capture", "--at", "0.25", "--seconds", "20"])
    try:
        find_window("Capture", timeout=30)
        time.sleep(0.5)
        result = subprocess.run([kvtool, "shell", "screenshot", "0", f"{top}/shot.bmp"], capture_output=True, text=True,
                                timeout=60)
        expect("screenshot", result.stdout.splitlines(), ["width=1366 height=768 stride=4100"])
        run("import", "-window", "root", f"{top}/root.png")
        compared = subprocess.run(["compare", "-metric", "AE", f"{top}/shot.bmp", f"{top}/root.png", "null:"],
                                  capture_output=True, text=True)
        expect("pixels against import -window root", compared.stderr.strip(), "0")
    except Exception as error:
        PROBLEMS.append(f"screenshot: {error}")
    program.process.kill()
    program.finish(timeout=30)
    result = subprocess.run([kvtool, "shell", "screenshot", "0", f"{top}/h.bmp", "-headless"], capture_output=True,
                            text=True, timeout=60)
    expect("headless screenshot refused", (result.returncode, os.path.exists(f"{top}/h.bmp")), (1, False))


def check_clipboard(kvtool, top):
    payload = bytes(range(256)) * 20 + b"\0tail"
    with open(f"{top}/payload.bin", "wb") as f:
        f.write(payload)
    copier_dir = f"{top}/project"
    os.makedirs(copier_dir)

    def held_copy(*args):
        copier = Program([kvtool, "shell", "clipboard", *args, "--hold", "20"], cwd=copier_dir)
        if not copier.wait_for("^copied=1", timeout=60):
            PROBLEMS.append(f"clipboard {args}: no copy: {copier.lines}")
        return copier

    def paste(*args):
        result = subprocess.run([kvtool, "shell", "clipboard", *args], capture_output=True, text=True, timeout=60)
        expect(f"paste {args} exit", result.returncode, 0)
        return result.stdout.splitlines()

    copier = held_copy("copy-payload", "SceneObjects", f"{top}/payload.bin")
    out = paste("paste-payload", "SceneObjects", f"{top}/pasted.bin")
    expect("payload pasted by another process", out, [f"pasted=1 size={len(payload)} projectDir={copier_dir}"])
    if os.path.exists(f"{top}/pasted.bin"):
        with open(f"{top}/pasted.bin", "rb") as f:
            expect("payload bytes", f.read() == payload, True)
    expect("another type is absent", paste("paste-payload", "Layers", f"{top}/none.bin"), ["pasted=0"])
    # The types that menus offer to paste come from the window system's clipboard as well (the
    # Materials palette showed "Paste Material" dimmed with a material on the clipboard).
    expect("payload types seen by another process", paste("types"), ['types=["SceneObjects"]'])
    copier.process.kill()
    copier.finish(timeout=30)

    # A damaged count: the data is 3 bytes, the "-sz" entry says 4; a malformed line is skipped.
    b64 = lambda data: b64encode(data).decode()
    name = "application/orvo-qx4-Brush"
    lines = [f"kelvane-payload:{name}:{b64(b'abc')}", f"kelvane-payload:{name}-sz:{b64((4).to_bytes(8, 'little'))}",
             f"kelvane-payload:{name}-projectDir:{b64(b'/x' + bytes(1))}", "kelvane-payload:broken:%%%"]
    copier = held_copy("copy-text", "\n".join(lines))
    expect("damaged -sz refused", paste("paste-payload", "Brush", f"{top}/brush.bin"), ["pasted=0"])
    copier.process.kill()
    copier.finish(timeout=30)
    # An image travels as a PNG file under "image"; --append keeps the payloads beside it, a
    # plain copy replaces them; an image of another pixel format is refused.
    from PIL import Image
    picture = Image.new("RGBA", (7, 3))
    picture.putdata([(x * 30, y * 80, 200 - x * 20, 255 if x else 128) for y in range(3) for x in range(7)])
    picture.save(f"{top}/picture.png")
    copier = held_copy("copy-payload", "Layers", f"{top}/payload.bin")
    image_copier = held_copy("copy-image", f"{top}/picture.png", "--append")
    copier.process.kill()
    copier.finish(timeout=30)
    out = paste("paste-payload", "Layers", f"{top}/layers.bin")
    expect("payload kept beside an appended image", out[:1] and out[0].split()[0], "pasted=1")

    def pasted_image():
        text = "\n".join(paste("paste-text"))
        lines = [l for l in text.removeprefix("text=").splitlines() if l.startswith("kelvane-payload:image:")]
        if len(lines) != 1:
            return None
        with open(f"{top}/pasted.png", "wb") as f:
            f.write(b64decode(lines[0].split(":", 2)[2]))
        with Image.open(f"{top}/pasted.png") as pasted:
            return pasted.format, list(pasted.convert("RGBA").getdata())

    expect("image pasted by another process", pasted_image(), ("PNG", list(picture.getdata())))
    image_copier.process.kill()
    image_copier.finish(timeout=30)
    image_copier = held_copy("copy-image", f"{top}/picture.png")
    expect("a plain image copy replaces the payloads", paste("paste-payload", "Layers", f"{top}/none.bin"), ["pasted=0"])
    Image.new("I;16", (4, 4)).save(f"{top}/deep.png")
    refused = subprocess.run([kvtool, "shell", "clipboard", "copy-image", f"{top}/deep.png"], capture_output=True,
                             text=True, timeout=60)
    expect("16-bit image refused, clipboard kept", (refused.returncode, pasted_image() is not None), (1, True))
    image_copier.process.kill()
    image_copier.finish(timeout=30)

    copier = held_copy("copy-text", "plain words")
    expect("text pasted by another process", paste("paste-text"), ["text=plain words"])
    copier.process.kill()
    copier.finish(timeout=30)


def main():
    kvtool = sys.argv[1]
    with tempfile.TemporaryDirectory() as top:
        check_dialogs(kvtool, top)
        check_msgbox(kvtool)
        check_progress(kvtool, top)
        check_screenshot(kvtool, top)
        check_clipboard(kvtool, top)
    return report(PROBLEMS, "desktop services")


if __name__ == "__main__":
    sys.exit(main())
