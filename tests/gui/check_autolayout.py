"""kvtool gui autolayout against hand-worked flow layouts of a 200 x 100 panel (default margins 6,
item and row spacing 4): the empty panel, three items in a row, stretch shares, a stretch space,
wrapping, vertical centring, row breaks and hidden items; the content size before any layout;
bad items rejected.

Usage: check_autolayout.py KVTOOL (run in the checkout's root)."""
import subprocess
import sys

KVTOOL = sys.argv[1]
failures = []


def run(*args):
    result = subprocess.run([KVTOOL, "gui", "autolayout", *args], capture_output=True, text=True)
    return result.returncode, result.stdout.strip().split("\n")


CASES = [
    # (name, args, expected lines)
    ("empty", ["200", "100"], ["content=12 8"]),
    ("three in a row", ["200", "100", "50x16", "30x16", "20x16"],
     ["item 0 6 78 56 94", "item 1 60 78 90 94", "item 2 94 78 114 94", "content=120 28"]),
    ("two stretch items share 188 - 4", ["200", "100", "0x16s", "0x16s"],
     ["item 0 6 78 98 94", "item 1 102 78 194 94", "content=16 28"]),
    ("free width 10 over three: 3, 3, 4", ["30", "100", "--spacing", "6", "6", "4", "4", "0x10s", "0x10s", "0x10s"],
     ["item 0 6 84 9 94", "item 1 13 84 16 94", "item 2 20 84 24 94", "content=20 22"]),
    ("stretch space pushes to the right margin", ["200", "100", "40x16", "space", "30x16"],
     ["item 0 6 78 46 94", "item 1 50 78 160 78", "item 2 164 78 194 94", "content=90 28"]),
    ("wrapping; a first item is never wrapped", ["200", "100", "--wrap", "90x10", "100x12", "250x5"],
     ["item 0 6 84 96 94", "item 1 6 68 106 80", "item 2 6 59 256 64", "content=262 47"]),
    ("items sit at the row bottom", ["200", "100", "16x16", "10x24"],
     ["item 0 6 70 22 86", "item 1 26 70 36 94", "content=42 36"]),
    ("two breaks add one row spacing; hidden items and spacers",
     ["200", "100", "40x16", "/", "/", "10x10h", "20x8", "spacer:7", "5x5"],
     ["item 0 6 78 46 94", "item 3 hidden", "item 4 6 62 26 70", "item 5 30 62 37 62", "item 6 41 62 46 67",
      "content=52 44"]),
    ("centred vertically", ["200", "100", "--centre", "40x16", "30x24"],
     ["item 0 6 42 46 58", "item 1 50 38 80 62", "content=86 68"]),
    ("no layout yet", ["200", "100", "--nolayout", "50x16"], ["content=0 16"]),
]

for name, args, expected in CASES:
    code, lines = run(*args)
    if code != 0 or lines != expected:
        failures.append("%s: exit %d, got %s, expected %s" % (name, code, lines, expected))

for bad in (["200", "100", "50x"], ["200", "100", "spacer:x"], ["wide", "100"]):
    code, _ = run(*bad)
    if code != 1:
        failures.append("%s: exit %d, expected 1" % (bad, code))

for failure in failures:
    print("FAIL:", failure)
print("autolayout: %d failures" % len(failures))
sys.exit(1 if failures else 0)
