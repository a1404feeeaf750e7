"""kvtool gui run: the colour and grayscale picker windows driven through the dispatcher on the
headless desktop: number entry and clamping, the square and hue strip against colorsys and the
sRGB curve, the drawn swatches, the similar-colour generator against its LCG, saved swatches in
"prefs.txt", and OK, Cancel, Escape and the toggle of the window.

Usage: check_picker_windows.py KVTOOL (run in the checkout's root)."""
import atexit
import shutil
import colorsys
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks()


def run(text, home):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "p.kvs")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        env = dict(os.environ, HOME=home, XDG_CACHE_HOME=run_cache_folder())
        env.pop("XDG_DATA_HOME", None)
        result = subprocess.run([KVTOOL, "gui", "run", path, "--out", home], capture_output=True, env=env)
    import json
    prints = {}
    for line in result.stdout.decode().splitlines():
        key, sep, value = line.partition("=")
        if not sep:
            continue
        try:
            parsed = json.loads(value) if key != "log" else (value.split(",") if value else [])
        except ValueError:
            parsed = value
        prints.setdefault(key, []).append(parsed)
    c.check(result.returncode == 0, "exit %d: %s" % (result.returncode, result.stderr.decode()[-300:]))
    return prints


def srgb_to_linear(x):
    return x * 0.07739938 if x <= 0.04045 else ((x + 0.055) / 1.055) ** 2.4


def linear_to_srgb(x):
    return x * 12.92 if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055


def close(a, b, tol):
    return a is not None and b is not None and len(a) == len(b) and all(abs(x - y) <= tol for x, y in zip(a, b))


def enter(box, text):
    return "click %s\ncombo Ctrl+A\ntype %s\nkey Return\n" % (box, text)


home = tempfile.mkdtemp()
atexit.register(shutil.rmtree, home, ignore_errors=True)

# Number entry: a field holding linear grey 0.5; hex, H and S entries; the grayscale G box.
p = run("main 800 400\nadd colorpicker c 0.5 0.5 0.5\nadd colorpicker g gray 0.2 0.2 0.2\npass\nclick c\n"
        "print pickerstate\n" + enter("colorpicker.hex", "ff0000") + "print pickerstate\nprint value c\n"
        + enter("colorpicker.H", "400") + enter("colorpicker.S", "-5") + "print pickerstate\nprint text colorpicker.H\n"
        "click g\n" + enter("grayscalepicker.G", "300") + "print pickerstate\nprint value g\n"
        + enter("grayscalepicker.V", "500") + "print pickerstate\n", home)
states = p.get("pickerstate", [])
if len(states) == 5:
    f = states[0]["fields"]
    c.check((f["R"], f["G"], f["B"], f["hex"], f["V"]) == (188, 188, 188, 0xbcbcbc, 74), "linear 0.5 opens as %r" % f)
    f = states[1]["fields"]
    c.check((f["H"], f["S"], f["V"]) == (0, 100, 100), "hex ff0000: %r" % f)
    c.check(close(p["value"][0], [1, 0, 0], 1e-7), "hex ff0000 pushes linear red: %r" % p["value"][0])
    c.check(states[2]["fields"]["H"] == 360 and states[2]["fields"]["S"] == 0, "H 400, S -5: %r" % states[2]["fields"])
    c.check(p["text"][0]["text"] == "360", "the H box shows the clamped value: %r" % p["text"][0])
    f = states[3]["fields"]
    c.check((f["R"], f["G"], f["B"]) == (255, 255, 255) and states[3]["hsv"][2] == 1, "gray G 300: %r" % states[3])
    c.check(close(p["value"][1], [1, 1, 1], 0), "gray G 300 gives white: %r" % p["value"][1])
    # The V box clamps like the others: 500 is 100, not a grey of 5.
    c.check(states[4]["fields"]["V"] == 100 and states[4]["hsv"][2] == 1, "gray V 500: %r" % states[4])
else:
    c.check(False, "entry prints: %r" % states)

# Numbers written with an exponent are read whole, then clamped: 1e39 in R is 255 (not the 1
# before its "e"), 1e2 in G is 100.
p = run("main 800 400\nadd colorpicker c 0.5 0.5 0.5\npass\nclick c\n" + enter("colorpicker.R", "1e39")
        + enter("colorpicker.G", "1e2") + "print pickerstate\n", home)
f = (p.get("pickerstate") or [{}])[0].get("fields", {})
c.check((f.get("R"), f.get("G"), f.get("B")) == (255, 100, 188), "R 1e39, G 1e2: %r" % f)

# A colour outside the display range (HDR, negative) shows its fields as they are, but the #
# box holds each component at 0..255: linear 4 is sRGB 1.82 (R 465), shown as ffffff.
p = run("main 800 400\nadd colorpicker c 4 4 0.5\nadd colorpicker n -0.1 0.5 0.2\nadd colorpicker g gray 1.5 1.5 1.5\n"
        "pass\nclick g\npass\nprint pickerstate\nprint text grayscalepicker.hex\nclick c\npass\nprint pickerstate\n"
        "print text colorpicker.hex\nclick n\npass\nprint pickerstate\nprint text colorpicker.hex\n", home)
states, texts = p.get("pickerstate", []), [t["text"] for t in p.get("text", [])]
want_rgb = [round(255 * linear_to_srgb(x)) for x in (4, 4, 0.5)]
c.check(len(states) == 3 and states[0]["fields"]["R"] == 383 and states[1]["fields"]["R"] == want_rgb[0]
        and states[2]["fields"]["R"] == round(255 * linear_to_srgb(-0.1)), "out-of-range fields: %r"
        % [s["fields"] for s in states])
c.check([s["fields"]["hex"] for s in states] == [0xffffff, 0xffff00 | want_rgb[2], 0x00bc7c]
        and texts == ["ffffff", "ffff%02x" % want_rgb[2], "00bc7c"], "out-of-range hex: %r %r"
        % ([s["fields"]["hex"] for s in states if s], texts))

# Copy Color of one field puts "#RRGGBB" on the clipboard as text; pasted into the picker's #
# box of another field (Ctrl+V) it gives that colour: the "#" is read past, as typed with it.
p = run("main 800 400\nadd colorpicker a 1 0.2 0\nadd colorpicker b 0.5 0.5 0.5\npass\nclick right a\npass\n"
        "click left \"menu:Copy Color\"\npass\nprint clipboard\nclick b\nclick colorpicker.hex\ncombo Ctrl+A\n"
        "combo Ctrl+V\nkey Return\npass\nprint pickerstate\n" + enter("colorpicker.hex", "\"#00ff00\"")
        + "print pickerstate\n" + enter("colorpicker.hex", "ff00ff80") + "print pickerstate\n"
        + enter("colorpicker.hex", "\"#3366ccff\"") + "print pickerstate\n", home)
states = p.get("pickerstate", [])
copied = (p.get("clipboard") or [{}])[0].get("text")
# Eight digits are RRGGBBAA: the first six are the colour (not the low six, 00ff80).
c.check(copied == "#FF7B00" and [s["fields"]["hex"] for s in states] == [0xff7b00, 0x00ff00, 0xff00ff, 0x3366cc],
        "a copied #RRGGBB pasted or typed into the # box, RRGGBBAA typed: %r %r"
        % (copied, [s["fields"] for s in states]))

# A colour payload from another program holding NaN or infinity (or a component the sRGB curve
# takes past every float) is refused with a warning, and the field keeps its colour.
for hexbytes in ("0000c07f0000803f0000803f0000803f", "0000807f000000000000000000000000", "ffff7f7f000000000000000000000000"):
    p = run("main 800 400\nadd colorpicker c 0.5 0.25 0.125\npass\nclipboard color %s\nclick right c\npass\n"
            "click left \"menu:Paste Color\"\npass\nprint value c\nprint logged\n" % hexbytes, home)
    logged = (p.get("logged") or [[]])[0]
    c.check(p.get("value") == [[0.5, 0.25, 0.125]] and any("not a number" in line for line in logged),
            "a pasted non-finite colour %s: %r" % (hexbytes, p.get("value")))

# The square at (u, v) and the hue strip at h; the drawn swatch and saturation strip. The square
# and strips are 256 high, so these offsets from their centres are exact fractions.
u, v, h = 0.25, 0.75, 0.125
p = run("main 800 400\nadd colorpicker c 0.5 0.5 0.5\npass\nclick c\nmove colorpicker.square %d %d\npress\nrelease\n"
        "move colorpicker.hue 0 %d\npress\nrelease\nprint value c\nprint quad colorpicker.current\n"
        "print quad colorpicker.sat\nprint quad colorpicker.hue\nsnapshot colorpicker picker.png\n" % ((u - 0.5) * 256, (v - 0.5) * 256, (h - 0.5) * 256),
        home)
rgb = colorsys.hsv_to_rgb(h, u, v)
c.check(close(p.get("value", [None])[0], [srgb_to_linear(x) for x in rgb], 1e-6), "square and hue strip: %r vs %r"
        % (p.get("value"), [srgb_to_linear(x) for x in rgb]))
quads = p.get("quad", [])
if len(quads) == 3 and os.path.exists(os.path.join(home, "picker.png")):
    image = Image.open(os.path.join(home, "picker.png")).convert("RGB")
    height = image.size[1]

    def shown(x):
        # The strips' display values go through the GUI's gamma-decoding program (a 2.2 power)
        # and are encoded by the sRGB target.
        return round(255 * linear_to_srgb(x ** 2.2))

    cur, sat, hue_strip = quads
    # A flat swatch shows its display value itself.
    got = image.getpixel((int((cur[0] + cur[2]) / 2), height - 1 - int((cur[1] + cur[3]) / 2)))
    want = [round(255 * x) for x in rgb]
    c.check(close(got, want, 1), "current swatch %r vs %r" % (got, want))
    # Three rows in from the ends, inside the strip's frame skin.
    top = image.getpixel((int((sat[0] + sat[2]) / 2), height - int(sat[3]) + 3))
    bottom = image.getpixel((int((sat[0] + sat[2]) / 2), height - 1 - int(sat[1]) - 3))
    want_top = [shown(x) for x in colorsys.hsv_to_rgb(h, 1, v)]
    c.check(close(top, want_top, 3), "saturation strip top %r vs %r" % (top, want_top))
    # The hue strip's picture runs from hue 0 at the bottom up, as it picks: at a fraction f
    # (clear of the cursor at h) it shows the pure hue 360 f (an sRGB skin drawn as it is).
    for f in (0.3, 0.55, 0.8):
        y = hue_strip[1] + f * (hue_strip[3] - hue_strip[1])
        at = image.getpixel((int((hue_strip[0] + hue_strip[2]) / 2), height - 1 - int(y)))
        want_hue = [round(255 * x) for x in colorsys.hsv_to_rgb((int(y) + 0.5 - hue_strip[1]) / 256, 1, 1)]
        c.check(close(at, want_hue, 8), "hue strip at %g: %r vs %r" % (f, at, want_hue))
    c.check(close(bottom, [shown(v)] * 3, 3), "saturation strip bottom %r vs %r" % (bottom, [shown(v)] * 3))
else:
    c.check(False, "drawing prints: %r" % quads)


# Similar swatches: three LCG draws per swatch, column by column.
def similar(hue, sat, val, seed):
    x = seed
    out = []
    for _ in range(20):
        d = []
        for _ in range(3):
            x = (x * 214013 + 2531011) % 2 ** 32
            d.append(struct.unpack("<f", struct.pack("<I", ((x >> 16) | 0x7F0000) << 7))[0] - 1)
        hh = hue + (2 * d[0] ** 0.5 - 1) * 30
        hh = hh - 360 if hh > 360 else hh + 360 if hh < 0 else hh
        ds = d[1] * 0.3 - 0.15
        ds = -ds if not 0 <= sat + ds <= 1 else ds
        dv = d[2] * 0.2 - 0.1
        dv = -dv if not 0 <= val + dv <= 1 else dv
        out.append(colorsys.hsv_to_rgb(min(max(hh, 0), 360) / 360.0, sat + ds, val + dv))
    return out


prefs_home = tempfile.mkdtemp()
atexit.register(shutil.rmtree, prefs_home, ignore_errors=True)
os.makedirs(os.path.join(prefs_home, ".local/share/Pellivar Kelvane 4"))
p = run("main 800 400\nadd colorpicker c 0.2 0.05 0.01\npass\nclick c\nprint pickerstate\n"
        "click colorpicker.similarbutton\nprint pickerstate\n" + "click colorpicker.save\n" * 21 + "print pickerstate\n",
        prefs_home)
states = p.get("pickerstate", [])
if len(states) == 3:
    hue, sat, val = states[0]["hsv"]
    want = similar(hue, sat, val, 0)
    c.check(all(close(a, b, 1e-6) for a, b in zip(states[0]["similar"], want)), "seed 0 swatches %r vs %r"
            % (states[0]["similar"][:2], want[:2]))
    c.check(states[1]["seed"] == 1 and states[1]["similar"] != states[0]["similar"], "Similar changes the swatches")
    c.check(all(close(a, b, 1e-6) for a, b in zip(states[1]["similar"], similar(hue, sat, val, 1))), "seed 1 swatches")
    c.check(states[2]["next"] == [1, 0], "21 saves wrap to (1, 0): %r" % states[2]["next"])
    current = states[2]["current"]
    prefs = os.path.join(prefs_home, ".local/share/Pellivar Kelvane 4/prefs.txt")
    lines = open(prefs, encoding="latin-1").read().splitlines() if os.path.exists(prefs) else []
    got = {line.split(" ", 1)[0]: line.split(" ", 1)[1] for line in lines if " " in line}
    c.check(got.get("pickerSwatchCoordX") == "1" and got.get("pickerSwatchCoordY") == "0", "next cell in prefs: %r"
            % [got.get("pickerSwatchCoordX"), got.get("pickerSwatchCoordY")])
    values = [float(x) for x in got.get("pickerSwatchColors", "").split(";") if x]
    c.check(len(values) == 60 and all(close(values[3 * i:3 * i + 3], current, 1e-5) for i in range(20)),
            "saved colours in prefs: %r vs %r" % (values[:6], current))
else:
    c.check(False, "similar prints: %r" % states)

# A short or broken swatch list in the preferences keeps the defaults for what it lacks.
broken_home = tempfile.mkdtemp()
atexit.register(shutil.rmtree, broken_home, ignore_errors=True)
folder = os.path.join(broken_home, ".local/share/Pellivar Kelvane 4")
os.makedirs(folder)
with open(os.path.join(folder, "prefs.txt"), "w") as f:
    f.write("pickerSwatchColors 1;0;0;x;1;0;\r\n")
p = run("main 800 400\nadd colorpicker c\npass\nclick c\nprint pickerstate\n", broken_home)
saved = p.get("pickerstate", [{}])[0].get("saved", [])
c.check(len(saved) == 20 and saved[0] == [1, 0, 0] and saved[5] == [0.5, 1, 0] and saved[10] == [0.5, 0.5, 0.5],
        "short list: %r" % saved[:11])

# Cancel, OK, the second and third click, Escape with Shift.
p = run("main 800 400\nadd colorpicker c 0.5 0.5 0.5\npass\nprint commits\nclick c\n" + enter("colorpicker.hex", "ff0000")
        + enter("colorpicker.hex", "00ff00") + "print log\nclick colorpicker.cancel\nprint value c\nprint log\n"
        "print commits\nprint picker\nclick c\n" + enter("colorpicker.hex", "0000ff") + "click colorpicker.ok\n"
        "print value c\nprint commits\nprint picker\nclick c\nclick c\nprint picker\nclick c\nprint picker\n"
        "keydown Shift\nkey Escape\nkeyup Shift\nprint picker\nkey Escape\nprint picker\nprint log\n"
        "click c\nprint quad colorpicker\nprint quad colorpicker.cancel\nprint quad colorpicker.ok\n", home)
values, logs, commits, pickers = p.get("value", []), p.get("log", []), p.get("commits", []), p.get("picker", [])
c.check(len(values) == 2 and close(values[0], [0.5, 0.5, 0.5], 0), "Cancel restores: %r" % values[:1])
c.check(len(logs) >= 2 and logs[1] == ["c.change", "c.cancel"], "Cancel restores, then logs cancel once: %r" % logs[1:2])
c.check(commits[:3] == [0, 0, 1], "commits: none for Cancel, one for OK: %r" % commits)
c.check(len(values) == 2 and close(values[1], [0, 0, 1], 1e-7), "OK keeps the edit: %r" % values[1:])
c.check([x["shown"] for x in pickers] == [[], [], [], ["colorpicker"], ["colorpicker"], []],
        "second click hides, third shows, Shift+Escape keeps, Escape closes: %r" % pickers)
quads = p.get("quad", [])
if len(quads) == 3:
    window, cancel, ok = quads
    c.check(window[2] - window[0] == 500 and cancel[0] - window[0] == 430 and cancel[2] - window[0] == 490
            and ok[0] == cancel[0] and ok[3] - window[1] == 296, "OK and Cancel against the right edge: %r" % quads)

# Closing the picker's frame puts back the start colour and lets the field go; it opens again.
p = run("main 800 400\nadd colorpicker c 0.5 0.5 0.5\npass\nclick c\n" + enter("colorpicker.hex", "ff0000")
        + "close colorpicker\npass\nprint value c\nprint picker\nprint log\nclick c\nprint picker\n", home)
c.check(p.get("value") == [[0.5, 0.5, 0.5]] and p.get("log", [[]])[0][-1:] == ["c.cancel"],
        "frame close restores: %r %r" % (p.get("value"), p.get("log")))
c.check([x["shown"] for x in p.get("picker", [])] == [[], ["colorpicker"]], "after frame close: %r" % p.get("picker"))

# The sampling run the picker starts ends with OK, with Cancel and when a gradient's picker lets
# go of its stop (left running, its loupe stayed under the cursor and it took the viewport's
# clicks); a run another client starts is left alone.
p = run("main 900 500\nprint sampler\nadd colorpicker c 0.5 0.5 0.5\nadd gradient g 0:0:0:0,1:1:1:1\n"
        "pass\nclick c\nprint sampler\nclick colorpicker.ok\nprint sampler\nclick c\nclick colorpicker.cancel\n"
        "print sampler\nclick c\nsampler stop\nsampler start\nclick colorpicker.ok\nprint sampler\nsampler stop\n"
        "move g -124 -10\ndblclick\npass\nprint sampler\nmove g 0 -14\nclick\npass\nprint sampler\n", home)
running = [x["running"] for x in p.get("sampler", []) if isinstance(x, dict)]
c.check(running == [False, True, False, False, True, True, False],
        "sampling runs: open, OK, Cancel, another's, a gradient stop's, after another stop: %r" % running)

# Screen sampling: Ctrl held turns it on while held; the toggle latches it and Ctrl then changes
# nothing; a new opening starts with it off.
p = run("main 800 400\nadd colorpicker c 0.5 0.5 0.5\npass\nclick c\nkeydown Ctrl\nprint pickerstate\nkeyup Ctrl\n"
        "print pickerstate\nclick colorpicker.toggle\nprint pickerstate\nkeydown Ctrl\nkeyup Ctrl\nprint pickerstate\n"
        "click colorpicker.toggle\nprint pickerstate\n", home)
flags = [(s["screen"], s["latched"]) for s in p.get("pickerstate", [])]
c.check(flags == [(True, False), (False, False), (True, True), (True, True), (False, False)],
        "Ctrl and the toggle: %r" % flags)
# A screen pick into a grey field takes the displayed grey, with Ctrl held as with the toggle: a
# field that keeps its grey as displayed gets 128/255 from a 128 pixel, a linear one its decode.
screen = os.path.join(home, "grey128.png")
Image.new("RGB", (800, 400), (128, 128, 128)).save(screen)
pick = "move 700 300\npass\npress\nrelease\npass\n"
p = run("main 800 400\nscreen %s\nprint sampler\nadd colorpicker g gray 0.2 0.2 0.2\nadd colorpicker l gray 0.2 0.2 0.2 linear\n"
        "pass\nclick g\nkeydown Ctrl\npass\n%sprint value g\nkeyup Ctrl\npass\nclick grayscalepicker.toggle\n%s"
        "print value g\nkey Escape\nclick l\nkeydown Ctrl\npass\n%sprint value l\nkeyup Ctrl\npass\n"
        "click grayscalepicker.toggle\n%sprint value l\n" % (screen, pick, pick, pick, pick), home)
grey, linear = 128 / 255, srgb_to_linear(128 / 255)
want = [[grey] * 3, [grey] * 3, [linear] * 3, [linear] * 3]
c.check(len(p.get("value", [])) == 4 and all(close(a, b, 1e-5) for a, b in zip(p["value"], want)),
        "screen picks into grey fields (Ctrl, toggle; linear Ctrl, toggle): %r" % p.get("value"))
sys.exit(c.finish())
