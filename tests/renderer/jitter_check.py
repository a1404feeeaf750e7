#!/usr/bin/env python3
"""kvtool render jitter against numpy: the table is the window's cumulative distribution in
double rounded to float and never decreases, the offsets of evenly spread values are numpy's
linear inverse of the table, three quarters of them lie within half a pixel, and bad values are
refused with nothing printed."""
import subprocess
import sys

import numpy as np

KVTOOL = sys.argv[1]


def run(*args, ok=True):
    done = subprocess.run([KVTOOL, "render", "jitter", *args], capture_output=True, text=True, timeout=60)
    if ok and done.returncode != 0:
        sys.exit(f"render jitter {args[:3]} failed: {done.stderr}")
    return done


def cdf(x, w):
    return (w * 6.76228360255877 + x * 13.52456720511754 + w * 2.9297406448356 * np.sin(6.283185307179586 * x / w)
            + w * 0.423839138911557 * np.sin(12.566370614359172 * x / w)
            + w * 0.02335978448943 * np.sin(18.84955592153876 * x / w)) / (w * 13.52456720511754)


failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


lines = run("--table").stdout.splitlines()
check(lines[-1] == "jitter table=2048", f"last table line {lines[-1]!r}")
table = np.array([float(line.split("cdf=")[1]) for line in lines[:-1]], dtype=np.float64)
index = np.array([int(line.split()[1][2:]) for line in lines[:-1]])
check(len(table) == 2048 and (index == np.arange(2048)).all(), "the table has 2048 entries in order")
x = (3.0 * (np.arange(2048) / 2048.0 - 0.5)).astype(np.float32).astype(np.float64)
expected = np.clip(cdf(x, 3.0), 0.0, 1.0).astype(np.float32).astype(np.float64)
check(np.abs(table - cdf(x, 3.0)).max() < 2e-7, f"table off the formula by {np.abs(table - cdf(x, 3.0)).max()}")
check(np.abs(table - expected).max() <= 6e-8, "table is the formula rounded to float")
check((np.diff(table) >= 0).all(), "the table never decreases")
check(table[0] == 0.0 and table[1024] == 0.5 and table[2047] < 1.0, "table ends and centre")

pinned = run("0", "0.5", "0.25", "0.75").stdout.splitlines()
offsets = {line.split()[1]: float(line.split("offset=")[1]) for line in pinned[:-1]}
check(pinned[-1] == "jitter values=4", f"last line {pinned[-1]!r}")
check(offsets["u=0"] == -1.5 and offsets["u=0.5"] == 0.0, f"ends and centre {offsets}")
check(abs(offsets["u=0.25"] + 0.288) < 1e-3 and abs(offsets["u=0.75"] - 0.288) < 1e-3, f"quartiles {offsets}")

u = (np.arange(4096) + 0.5) / 4096.0
spread = run(*[repr(float(np.float32(v))) for v in u]).stdout.splitlines()
check(spread[-1] == "jitter values=4096", f"last line {spread[-1]!r}")
got = np.array([float(line.split("offset=")[1]) for line in spread[:-1]])
knots = np.append(table, 1.0)
grid = (np.arange(2049) / 2048.0 - 0.5) * 3.0
inverse = np.interp(u.astype(np.float32), knots, grid)
check(np.abs(got - inverse).max() < 1e-6, f"offsets off numpy's inverse by {np.abs(got - inverse).max()}")
share = np.mean(np.abs(got) < 0.5)
check(0.72 < share < 0.78, f"{share:.3f} of the offsets within half a pixel")
check(got.min() >= -1.5 and got.max() < 1.5, "offsets in [-1.5, 1.5)")

for bad in (["1"], ["-0.1"], ["0.2", "nan"], ["abc"], [], ["--table", "0"]):
    done = run(*bad, ok=False)
    check(done.returncode == 1 and done.stdout == "" and "kvtool:" in done.stderr, f"refusal of {bad}: {done}")

if failures:
    sys.exit("\n".join(failures))
print("jitter check passed")
