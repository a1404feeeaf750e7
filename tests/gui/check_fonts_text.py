"""The GUI font sheets and kvtool gui text against independent readings.

1. kvtool gui make-fonts reproduces data/gui/font byte for byte; Pillow opens every sheet
   (square, 16 cells a side); every .ini lists 0-255; widths of the printable Latin-1 code
   points are within 1 of Pillow's own advance for the same font and size.
2. kvtool gui text measure|wrap|elide|index equal a model computed here from the .ini widths.

Usage: check_fonts_text.py KVTOOL (run in the checkout's root)."""
import filecmp
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageFont

KVTOOL = sys.argv[1]
FONT_DIR = "data/gui/font"
DEJAVU = "/usr/share/fonts/truetype/dejavu/"
SHEETS = {"segoeUI9": ("DejaVuSans.ttf", 12), "segoeUI16": ("DejaVuSans.ttf", 20),
          "consolas10_bold": ("DejaVuSansMono-Bold.ttf", 12)}
VARIANTS = {"": 1.0, "_1_5x": 1.5, "_2_0x": 2.0}
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(*args):
    result = subprocess.run([KVTOOL, *args], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append("kvtool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return []
    return result.stdout.strip().split("\n")


def read_ini(path):
    with open(path) as f:
        lines = f.read().split("\n")[1:]
    widths = {}
    for line in lines:
        if line:
            n, w = line.split("=")
            widths[int(n)] = int(w)
    return widths


# 1. The generated data.
with tempfile.TemporaryDirectory() as folder:
    out = run("gui", "make-fonts", folder)
    check(out and out[-1] == "fonts 9", "make-fonts last line: %r" % out[-1:])
    for name in SHEETS:
        for suffix in VARIANTS:
            for ext in (".tga", ".ini"):
                made = os.path.join(folder, name + suffix + ext)
                kept = os.path.join(FONT_DIR, name + suffix + ext)
                check(os.path.exists(kept) and filecmp.cmp(made, kept, shallow=False), "%s differs" % kept)

for name, (font_file, pixels) in SHEETS.items():
    for suffix, scale in VARIANTS.items():
        base = os.path.join(FONT_DIR, name + suffix)
        image = Image.open(base + ".tga")
        check(image.mode == "RGBA" and image.width == image.height and image.width % 16 == 0,
              "%s.tga is %s %dx%d" % (base, image.mode, image.width, image.height))
        widths = read_ini(base + ".ini")
        check(sorted(widths) == list(range(256)), "%s.ini does not list 0-255" % base)
        font = ImageFont.truetype(DEJAVU + font_file, int(pixels * scale))
        for n in list(range(32, 127)) + list(range(160, 256)):
            if n == 173:
                continue  # the soft hyphen has no advance of its own
            check(abs(widths.get(n, -99) - font.getlength(chr(n))) <= 1,
                  "%s: width of %d is %s, Pillow says %.2f" % (base, n, widths.get(n), font.getlength(chr(n))))

# 2. Text layout, modelled on segoeUI9 at scale 1 with a control's letter spacing.
widths = read_ini(os.path.join(FONT_DIR, "segoeUI9.ini"))
sheet = Image.open(os.path.join(FONT_DIR, "segoeUI9.tga"))
SIZE = sheet.height / 1.0 / 16
SPACING = -1.0 / SIZE
CELL = sheet.width / 16


def glyph(ch):
    code = ord(ch)
    return code if code < 256 else ord("?")


def cell_width(g):
    return (min(widths.get(g, 0), CELL) + 1.0) / CELL


def tab(x):
    return x + 2 - (x - 2 * math.floor(x / 2))


def advance(x, g):
    return tab(x) if g == 9 else x + cell_width(g) + SPACING


def wrap(text, box):
    if box <= 0:
        return text
    limit = box / SIZE
    chars = list(text)
    d, e, cand = -SPACING, 0.0, -1
    for i, ch in enumerate(chars):
        g = glyph(ch)
        if ch in " \t":
            if ch == "\t":
                d = tab(d)
            cand, e = i, d
        elif ch == "\n":
            cand, d, e = -1, 0.0, 0.0
        d += cell_width(g) + SPACING
        if d >= limit and cand >= 0:
            chars[cand] = "\n"
            d -= e
            cand = -1
    return "".join(chars)


def measure(text, spacing=1.0, box=-1):
    text = wrap(text, box)
    x = widest = 0.0
    lines, moved = 1, False
    for ch in text:
        if ch == "\n":
            lines += 1
            x = 0.0
            continue
        x = advance(x, glyph(ch))
        moved = True
        widest = max(widest, x)
    width = max(widest - SPACING, 0.0) * SIZE if moved else 0.0
    return width, SIZE * (lines + (lines - 1) * (spacing - 1))


def elide(text, width):
    if width <= 0:
        return ""
    if width >= math.ceil(measure(text)[0]):
        return text
    dots = measure("...")[0]
    if width < measure("XXX")[0] + dots:
        return ""
    while text and math.ceil(measure(text)[0]) > width - dots:
        at = len(text.encode()) // 2
        text = text[:at] + text[at + 1:]
    at = (len(text) + 1) // 2
    if at < len(text) and text[at] == " ":
        text = text[:at] + text[at + 1:]
    return text[:at] + "..." + text[at:]


def index(text, x, y):
    if y < 0:
        return 0
    text = wrap(text, -1)
    i, skipped = 0, 0
    while 1.0 * (1 + skipped) < y / SIZE and "\n" in text[i:]:
        i = text.index("\n", i) + 1
        skipped += 1
    pen = 0.0
    while i < len(text) and text[i] != "\n" and pen <= x / SIZE:
        pen = advance(pen, glyph(text[i]))
        i += 1
    return len(text[:i].encode())


def close(a, b):
    return abs(a - b) <= 1e-3 * max(1.0, abs(b))


measure_cases = [("A", 1.0), ("\tA", 1.0), ("a\tb", 1.0), ("Hello world", 1.0), ("ab\ncd", 1.0),
                 ("ab\ncd", 1.5), ("\u00e9", 1.0), ("", 1.0)]
for text, spacing in measure_cases:
    out = run("gui", "text", "measure", "--line-spacing", str(spacing), text.replace("\t", "\\t").replace("\n", "\\n"))
    if out:
        got = dict(kv.split("=") for kv in out[-1].split())
        want = measure(text, spacing)
        check(close(float(got["width"]), want[0]) and close(float(got["height"]), want[1]),
              "measure %r at %g: got %s, model %s" % (text, spacing, out[-1], want))
check(measure("\u00e9")[0] == measure("\xe9")[0], "é is glyph 233")

for width, text in [(60, "The quick brown fox jumps over the lazy dog"), (20, "Incomprehensibilities and more"),
                    (200, "fits on one line")]:
    out = run("gui", "text", "wrap", str(width), text)
    want = wrap(text, width).split("\n")
    check(out == ["line=" + l for l in want] + ["lines=%d" % len(want)], "wrap %r at %d: %r vs %r" % (text, width, out, want))

for width in (1000, 40, 10, 70, 120):
    text = "The quick brown fox jumps over the lazy dog"
    out = run("gui", "text", "elide", str(width), text)
    check(out == ["text=" + elide(text, width)], "elide at %d: %r vs %r" % (width, out, elide(text, width)))

for x, y, text in [(0, 0, "Hello"), (0, -1, "Hello"), (20, 3, "Hello"), (3, 20, "ab\ncd"), (1000, 1, "Hello"),
                   (9, 2, "\u00e9t\u00e9")]:
    out = run("gui", "text", "index", str(x), str(y), text)
    check(out == ["index=%d" % index(text, x, y)], "index %r at %g,%g: %r vs %d" % (text, x, y, out, index(text, x, y)))

for failure in failures:
    print("FAIL:", failure)
print("checked; %d failures" % len(failures))
sys.exit(1 if failures else 0)
