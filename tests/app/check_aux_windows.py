#!/usr/bin/python3
"""The editor's auxiliary windows through kvtool gui run: the preferences window's drawers, rows
and rules (beta updates, unit conversion, Max Saves limits, the prefs file written on hide, the
reserved folders, clearing only the autosaves, the template choices), the performance window's
averages, tare and vsync switch, the about window's size, version text and shake, the console's
echo, history, error filter, Clear and banner, the resource locator's folder search (a link
loop, duplicates, the stored tail), browsing and library rows, and a drawn snapshot of every
window at its size.

Usage: check_aux_windows.py KVTOOL (run in the checkout's root with Debian's Python and Pillow)."""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

from PIL import Image  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402


def controls(prints, index=-1):
    return prints["controls"][index]


def by_name(items, name):
    return next((c for c in items if c["name"] == name), None)


def texts(items, kind):
    return [c["text"] for c in items if c["type"] == kind]


def check_preferences(c, top):
    auto = os.path.join(top, "autosave")
    os.makedirs(auto)
    # Clear takes the autosaves (NAME_NUMBER.qxscene) and leaves a user's own scene kept there.
    for name in ("a_001.qxscene", "b c_012.qxscene", "keep.txt", "mine.qxscene", "mine_v2.qxscene"):
        with open(os.path.join(auto, name), "w") as f:
            f.write("x" * 10)
    os.makedirs(os.path.join(auto, "folder.qxscene"))
    downloads = os.path.join(top, "downloads")
    p = c.script(f"""
main 1000 900
appwindow preferences
show preferences
pass 2
print controls preferences
click preferences_app_updates
pass
print controls preferences
click preferences_app_updates
pref autoSaveFolderSize 4096
pref autoSaveUnits 0
pass
choose preferences_autosave_maxsize_units GB
print pref autoSaveFolderSize
choose preferences_autosave_maxsize_units MB
print pref autoSaveFolderSize
click preferences_autosave_maxcount.3
combo Ctrl+A
type -5
key Return
print pref autoSaveMaxCount
click preferences_autosave_maxcount.3
combo Ctrl+A
type 150
key Return
print pref autoSaveMaxCount
click preferences_autosave_duration.3
combo Ctrl+A
type -3
key Return
print pref autoSaveDuration
click preferences_app_openpref
print menus
key Escape
pass
pref autoSaveLocation {auto}
pref libraryLocalPath {downloads}
pass
move preferences_autosave_maxcount.3
wheel -120
pass 2
answer yes
click preferences_autosave_clear
pass
click preferences_autosave_open
print shell
move preferences_autosave_clear
wheel -240
pass 2
dialog {auto}/
click preferences_library_local_path.3
pass
print pref libraryLocalPath
print controls preferences
move preferences_output_defaultdir
wheel -480
pass 2
dialog {top}/renders/
click preferences_output_defaultdir.2
pass
print pref outputDirectory
print frames
snapshot preferences preferences.png
hide preferences
pass
""", "preferences")
    first = controls(p, 0)
    drawers = texts(first, "DRAW")
    c.check(drawers == ["App", "Content", "Autosave", "Library", "GPU", "Output"], f"drawers {drawers}")
    checks = texts(first, "CHBX")
    wanted = ["Check for Updates", "Beta Updates", "Remember Window Position", "Tablet-Friendly Input",
              "Prompt for Unsaved Changes", "Display Tooltips", "Browse for Missing Files",
              "Browse for Missing Meshes", "Auto-Reload Textures", "Auto-Reload Model References",
              "Import Models As References", "8ZU", "ABC", "FBX", "OBJ", "PLY", "STL", "USD", "Autosave Scenes",
              "Save Relative to Scene", "Automatic Updates", "Selective VSync", "Show Watermark by Default"]
    c.check(checks == wanted, f"check boxes {checks}")
    lists = texts(first, "LBOX")
    c.check(lists == ["Startup Scene", "New Scenes", "Tablet Backend", "Existing Materials", "Default Tangent Space",
                      "Default Tangent Orientation", "Default Units", "", "Baker Priority", "Ray Tracing"],
            f"lists {lists}")
    buttons = texts(first, "BUTN")
    c.check(buttons == ["...", "Clear", "Open Folder", "...", "...", "Apply", "Revert", "..."], f"buttons {buttons}")
    updates, beta = by_name(first, "preferences_app_updates"), by_name(first, "preferences_app_updates_beta")
    c.check(updates and beta and updates["quad"][1] == beta["quad"][1] and beta["quad"][0] > updates["quad"][2],
            "Beta Updates does not follow Check for Updates on its row")
    c.check(beta and beta["enabled"], "Beta Updates disabled with update checks on")
    c.check(not by_name(controls(p, 1), "preferences_app_updates_beta")["enabled"],
            "unchecking Check for Updates leaves Beta Updates enabled")
    tdr = [x for x in first if x["name"].split(".")[0] == "preferences_gpu_tdr"]
    c.check([x["text"] for x in tdr] == ["GPU Timeout (secs):", "2", "Apply"] and not tdr[2]["enabled"],
            f"GPU time-out row {tdr}")
    c.check(not by_name(first, "preferences_gpu_tdr_reset")["enabled"], "Revert enabled without a helper")
    c.check(p.get("pref", [])[:5] == [4, 4096, 5, 99, 3], f"size, max saves and timer {p.get('pref')}")
    menus = p.get("menus", [[]])[0]
    c.check(menus and "Template" in menus[0]["disabled"], f"Template enabled without a template scene: {menus}")
    left = sorted(os.listdir(auto))
    c.check(left == ["folder.qxscene", "keep.txt", "mine.qxscene", "mine_v2.qxscene"], f"Clear left {left}")
    c.check(p.get("pref", [None] * 6)[5] == downloads, f"a reserved Downloads folder was stored: {p.get('pref')}")
    c.check(p.get("shell") == [[auto]], f"Open Folder handed {p.get('shell')} to the shell")
    c.check(p.get("pref", [None] * 7)[6] == f"{top}/renders/", f"output folder {p.get('pref')}")
    errors = [x for x in controls(p, 2) if x["text"] == "Error: Cannot save to reserved path."]
    c.check(len(errors) == 1, f"reserved-path errors shown: {errors}")
    return p


def check_prefs_file(c, top):
    prefs = os.path.join(top, "data", "Pellivar Kelvane 4", "prefs.txt")
    c.check(os.path.exists(prefs), "hiding the preferences window wrote no prefs.txt")
    if os.path.exists(prefs):
        with open(prefs, "rb") as f:
            lines = f.read().split(b"\r\n")
        c.check(b"autoSaveMaxCount 99" in lines, "prefs.txt lacks the edited autoSaveMaxCount")
    # A folder size in GB past the float range in MB, switched to MB: the file must still read
    # back (an "inf" there stopped the reader, and every later key came back at its default).
    c.script("""
main 1000 900
appwindow preferences
show preferences
pass 2
pref autoSaveUnits 1
click preferences_autosave_maxsize.3
combo Ctrl+A
type 3e38
key Return
choose preferences_autosave_maxsize_units MB
hide preferences
pass
""", "hugesize")
    if os.path.exists(prefs):
        with open(prefs, "rb") as f:
            sizes = [line.split(b" ", 1)[1] for line in f.read().split(b"\r\n") if line.startswith(b"autoSaveFolderSize ")]
        c.check(sizes == [b"3.4028235e+38"], f"folder size switched to MB written as {sizes}")


def check_performance(c):
    p = c.script("""
main 800 600
appwindow performance
step 0.017
show performance
pass 60
print controls performance
print vsync
click text:Tare:
pass 60
print controls performance
print frames
snapshot performance performance.png
click text:60
combo Ctrl+A
type 0
key Return
step 0.02
pass
print controls performance
hide performance
pass
print vsync
""", "performance")
    first, second = controls(p, 0), controls(p, 1)
    c.check("Avg: 17.00 ms" in texts(first, "TEXT"), f"average after 60 passes: {texts(first, 'TEXT')}")
    c.check("Rel: +0.00 ms" in texts(second, "TEXT"), f"after tare: {texts(second, 'TEXT')}")
    c.check(p.get("vsync") == [0, 1], f"vsync while shown and after hiding: {p.get('vsync')}")
    c.check("Avg: 20.00 ms" in texts(controls(p, 2), "TEXT"), f"interval 0 reports every frame: {texts(controls(p, 2), 'TEXT')}")


def generator(count):
    x, out = 0, []
    for _ in range(count):
        draws = []
        for _ in range(3):
            x = (x * 214013 + 2531011) % 2 ** 32
            draws.append((x >> 16) / 65536)
        out.append(sum(draws) / 3 - 0.5 + 1.8)
    return out


def check_about(c):
    p = c.script("""
main 1000 700
about
pass
print controls about
print frames
snapshot about about.png
click right about
print about
click right about
print about
click right about
print about
click left about
pass
print about
print frames
about
pass
print about
""", "about")
    with Image.open("data/gui/title/aboutwindow.png") as picture:
        size = picture.size
    items = controls(p, 0)
    image = items[0]
    c.check(image["quad"] == [0, 0, size[0] // 2, size[1] // 2], f"picture quad {image['quad']} for {size}")
    version = next((x for x in items if x["text"] == "v4.06 (4064)"), None)
    c.check(version and version["quad"][2] == size[0] // 2 - 7 and version["quad"][3] == 36,
            f"version text {version}")
    amplitudes = [a["amplitude"] for a in p.get("about", [])[:3]]
    decay = 2.718281828 ** (-2.9 / 60)
    for got, wanted in zip(amplitudes, generator(3)):
        c.check(1.3 <= wanted < 2.3 and (abs(got - wanted) < 1e-4 or abs(got - wanted * decay) < 1e-4),
                f"amplitude {got}, the generator gives {wanted}")
    c.check(len(set(amplitudes)) == 3, f"amplitudes {amplitudes}")
    c.check(p.get("about", [None] * 4)[3] is None, "a left click left 'about' registered")
    c.check(not any(f["name"] == "about" and not f["pending"] for f in p["frames"][-1]), "the about frame stayed")
    c.check(p.get("about", [None] * 5)[4] == {"amplitude": 0, "state": 0}, "a fresh about window is not fresh")
    return size


def check_shake(c, out):
    """AboutImage on its own: the shake decays by e^(-2.9 t) per pass, and a shaken picture is
    drawn with its colour channels apart while an unshaken one is the plain picture."""
    p = c.script("""
main 700 400
add about pic data/gui/title/aboutwindow.png
step 0.05
snapshot main still.png
shake pic 2
pass
print value pic
shake pic 40
snapshot main shaken.png
""", "shake")
    values = p.get("value", [None])
    c.check(values[0] is not None and abs(values[0] - 2 * 2.718281828 ** (-2.9 * 0.05)) < 1e-4, f"decayed shake {values}")
    still, shaken = (os.path.join(out, n) for n in ("still.png", "shaken.png"))
    if os.path.exists(still) and os.path.exists(shaken):
        with Image.open(still) as a, Image.open(shaken) as b:
            c.check(a.tobytes() != b.tobytes(), "a shaken picture draws like an unshaken one")


def check_console(c):
    p = c.script("""
main 1000 700
appwindow console
show console
pass
click console_onlyerrors
click console_onlyerrors
type a
key Return
type b
key Return
type c
key Return
pass
print controls console
key Up
print controls console
key Up
print controls console
key Up
print controls console
key Up
print controls console
key Down
print controls console
key Down
print controls console
key Down
print controls console
click console_onlyerrors
pass
print controls console
click console_onlyerrors
hide console
pass
show console
pass
print controls console
click console_clear
pass
print controls console
type d
key Return
pass
print controls console
key Return
pass
print controls console
key Up
print controls console
print frames
snapshot console console.png
""", "console")
    # The log view is the selectable text control.
    views = [[x for x in items if x["type"] == "SLTX"] for items in p["controls"]]
    prompts = [[x for x in items if x["type"] == "TBOX"][0]["text"] for items in p["controls"]]
    log = views[0][0]["text"]
    for line in ("> a\n", "> b\n", "> c\n"):
        c.check(line in log, f"no echo {line!r} in the view: {log!r}")
    c.check(prompts[1:8] == ["c", "b", "a", "a", "b", "c", ""], f"history walk {prompts[1:8]}")
    errors_only = views[8][0]["text"]
    # Each line runs in the console's interpreter: "a" is a name it does not know.
    error = "NameError: name 'a' is not defined"
    c.check(errors_only and "> a" not in errors_only and error in errors_only, f"errors only: {errors_only!r}")
    c.check(views[9][0]["text"].count("Pellivar Kelvane 4.06") == 1, "the banner came more than once")
    c.check(views[10][0]["text"] == "", f"after Clear: {views[10][0]['text']!r}")
    after_clear = views[11][0]["text"]
    c.check(after_clear.startswith("> d\nTraceback") and "NameError: name 'd' is not defined" in after_clear,
            f"after Clear: {after_clear!r}")
    c.check(views[12][0]["text"].endswith("> \n"), f"empty line: {views[12][0]['text']!r}")
    c.check(prompts[13] == "", f"an empty line is not the newest history entry: {prompts[13]!r}")


def shows_path(shown, full):
    """The locator shows a path that is wider than its column with its middle left out ("...")."""
    if "..." not in shown:
        return shown == full
    head, tail = shown.split("...", 1)
    return full.startswith(head) and full.endswith(tail) and len(head) + len(tail) < len(full)


def check_locator(c, top):
    search = os.path.join(top, "search")
    for folder in ("sub1", "sub2", "old/tex"):
        os.makedirs(os.path.join(search, folder))
    os.symlink(".", os.path.join(search, "loop"))
    for path in ("sub1/dup.png", "sub2/dup.png", "old/tex/found.png"):
        with open(os.path.join(search, path), "w") as f:
            f.write("x")
    os.makedirs(os.path.join(search, "sub1", "lost.png"))  # a folder of the name is no candidate
    os.makedirs(os.path.join(top, "base"))
    picked = os.path.join(top, "picked.png")
    with open(picked, "w") as f:
        f.write("y")
    started = time.monotonic()
    p = c.script(f"""
main 1200 800
appwindow resourcelocator
locator {top}/base/old/tex/found.png {top}/gone/dup.png {top}/gone/lost.png
pass
print locator
dialog {search}/
click "text:Search in Folder"
pass
print locator
dialog {picked}
click locator_local_asset.3
pass
print locator
print frames
snapshot resourcelocator locator.png
""", "locator")
    c.check(time.monotonic() - started < 10, "the folder search did not end within 10 s")
    before, after, browsed = p["locator"]
    c.check([r["status"] for r in before["rows"]] == ["Lost"] * 3 and before["continue"] == "Continue (Skip 3 Files)",
            f"before the search {before}")
    c.check([r["status"] for r in after["rows"]] == ["Found", "Duplicates Found", "Lost"], f"after the search {after}")
    c.check(shows_path(after["rows"][0]["path"], f"{search}/old/tex/found.png") and after["rows"][0]["dimmed"],
            f"found row {after['rows'][0]}")
    c.check(after["continue"] == "Continue (Skip 2 Files)", f"label {after['continue']}")
    c.check(browsed["continue"] == "Continue (Skip 1 Files)" and shows_path(browsed["rows"][2]["path"], picked),
            f"after browsing {browsed}")
    c.check(browsed["active"] and browsed["continueEnabled"], f"state {browsed}")

    p = c.script("""
main 1200 800
appwindow resourcelocator
locator "%RUDIDIDUVEV%/Materials/Steel" "/old/a.psd::Layer 1"
pass
print locator
click text:Cancel
pass
print locator
""", "locator-library")
    rows = p["locator"][0]["rows"]
    c.check(rows[0]["name"] == "Steel" and rows[0]["path"] == "Library/Materials/Steel" and rows[0]["status"] == "Unavailable",
            f"library row {rows[0]}")
    c.check(rows[1]["name"] == "a.psd" and rows[1]["path"] == "/old/a.psd", f"'::' row {rows[1]}")
    c.check(p["locator"][1]["rows"] == [] and not p["locator"][1]["active"], f"after Cancel {p['locator'][1]}")


def check_picture_reproduces(c, out):
    """scripts/gen_about_picture.py gives the committed picture pixel for pixel."""
    subprocess.run([sys.executable, "scripts/gen_about_picture.py", out], check=True, capture_output=True)
    with Image.open(os.path.join(out, "aboutwindow.png")) as made, Image.open("data/gui/title/aboutwindow.png") as kept:
        c.check(made.size == kept.size and made.mode == kept.mode and made.tobytes() == kept.tobytes(),
                "data/gui/title/aboutwindow.png differs from the script's output")


def check_snapshots(c, out, sizes):
    for name, (w, h) in sizes.items():
        path = os.path.join(out, name + ".png")
        if not os.path.exists(path):
            c.check(False, f"no snapshot {name}")
            continue
        with Image.open(path) as image:
            c.check(image.size == (w, h), f"{name} snapshot is {image.size}, wanted {(w, h)}")
            colours = image.convert("RGB").getcolors(1 << 20)
            c.check(colours is None or len(colours) > 20, f"{name} snapshot shows almost nothing")


def main():
    c = Checks(sys.argv[1])
    with tempfile.TemporaryDirectory() as top:
        os.environ["XDG_CACHE_HOME"] = run_cache_folder()
        os.environ["HOME"] = os.path.join(top, "home")
        os.environ["XDG_DATA_HOME"] = os.path.join(top, "data")
        os.makedirs(os.environ["HOME"])
        # The per-user folder, as the program makes it at start-up.
        os.makedirs(os.path.join(top, "data", "Pellivar Kelvane 4"))
        out = os.path.join(top, "out")
        os.makedirs(out)

        def script(text, name):
            # As Checks.script, with the snapshots kept in OUT.
            path = os.path.join(out, name + ".kvs")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            result = subprocess.run([c.kvtool, "gui", "run", path, "--out", out], capture_output=True, timeout=300)
            err = result.stderr.decode("utf-8").strip().splitlines()
            c.check(result.returncode == 0, "%s: exit %d: %s" % (name, result.returncode, err[-1:] if err else ""))
            prints = {}
            for line in result.stdout.decode("utf-8").splitlines():
                key, sep, value = line.partition("=")
                if sep:
                    try:
                        prints.setdefault(key, []).append(json.loads(value))
                    except ValueError:
                        prints.setdefault(key, []).append(value)
            return prints

        sizes = {}

        def sized(text, name):
            # Each snapshot's frame size, from the frames print just before it.
            prints = script(text, name)
            frames = prints.get("frames", [])
            seen = 0
            for line in text.splitlines():
                seen += line.strip() == "print frames"
                if line.startswith("snapshot ") and 0 < seen <= len(frames):
                    window, png = line.split()[1:3]
                    frame = next((f for f in frames[seen - 1] if f["name"] == window), None)
                    if frame:
                        sizes[png[:-4]] = (frame["w"], frame["h"])
            return prints

        c.script = sized
        check_preferences(c, top)
        check_prefs_file(c, top)
        check_performance(c)
        size = check_about(c)
        check_shake(c, out)
        check_console(c)
        check_locator(c, top)
        c.check(sizes.get("about") == (size[0] // 2, size[1] // 2), f"about frame {sizes.get('about')}")
        check_snapshots(c, out, sizes)
        check_picture_reproduces(c, os.path.join(top, "picture"))
    return c.finish()


if __name__ == "__main__":
    sys.exit(main())
