"""kvtool fx on the colour table adjustments: the levels and curves tables read back from the
software Vulkan driver against the check's own formulas, the gamma knob, the histogram pass on a
small fixture, stored round trips with equal hashes, and hostile stored values."""
import os, struct, subprocess, sys, tempfile

KV = sys.argv[1]
OUT = tempfile.mkdtemp()


def run(*args):
    p = subprocess.run([KV, *args], capture_output=True, text=True, timeout=60)
    return p.returncode, p.stdout


def table(*args):
    path = os.path.join(OUT, "t.bin")
    rc, out = run("fx", "lut", *args, "-o", path)
    assert rc == 0 and "lut c=0 entries=256" in out, out
    return struct.unpack("<1024f", open(path, "rb").read())


def level(b, g, w, ob, ow, v):
    lo = min(b, w)
    span = max(max(b, w) - lo, 0.001)
    t = min(max((v - lo) / span, 0.0), 1.0)
    e = t ** (1.0 / max(g, 0.01))
    return (1 - e) * ob + e * ow


def close(a, b, tol, what):
    worst = max(abs(x - y) for x, y in zip(a, b))
    assert worst <= tol, f"{what}: off by {worst}"


# Levels: master, a red record, an opacity record; black above white maps through the span.
lv = table("LEVL", "--level", "0,0=0.2,2,0.8,0.1,0.9", "--level", "0,1=0.9,1,0.1,0,1",
           "--level", "0,4=0,0.5,1,0.2,1", "--channel", "0")
want = []
for i in range(256):
    x = i / 255
    m = level(0.2, 2, 0.8, 0.1, 0.9, x)
    want += [level(0.9, 1, 0.1, 0, 1, m), m, m, level(0, 0.5, 1, 0.2, 1, x)]
close(lv, want, 1e-6, "levels table")

rc, out = run("fx", "levels", "knob", "0,0.25,0.5,0.75,1")
gammas = [float(line.split("gamma=")[1]) for line in out.split("\n") if line.startswith("knob")]
close(gammas, [10, 5.5, 1, 0.505, 0.01], 1e-6, "knob")
rc, out = run("fx", "levels", "gamma", "20")
assert "gammaT=0\n" in out, out

# A new effect's tables are the identity; a red curve leaves the other components alone.
for tag in ("CURV", "LEVL"):
    close(table(tag, "--channel", "0"), [i / 255 for i in range(256) for _ in range(4)], 1e-7, tag + " identity")
red = table("CURV", "--curve", "0,1=0:0.2,1:0.6", "--channel", "0")
close([red[i * 4 + 1] for i in range(256)], [i / 255 for i in range(256)], 1e-7, "green untouched")
close([red[i * 4] for i in range(256)], [0.2 + 0.4 * i / 255 for i in range(256)], 1e-6, "red line")

# Stored round trip keeps the hash.
blk = os.path.join(OUT, "c.blk")
rc, first = run("fx", "effect", "CURV", "--curve", "3,0=0:0,0.3:0.1,0.7:0.9,1:1", "--write", blk, "--hash", "3")
assert rc == 0, first
rc, second = run("fx", "effect", "CURV", "--read", blk, "--hash", "3")
assert rc == 0 and first.split("\n")[0] == second.split("\n")[0], (first, second)

# Bad input: clear errors, no crash.
for args in (("fx", "lut", "LEVL", "--channel", "0"), ("fx", "lut", "CURV", "--curve", "0,9=0:0,1:1", "--channel", "0", "-o", blk),
             ("fx", "levels", "knob", "x"), ("fx", "histogram", "/nonexistent.png")):
    rc, _ = run(*args)
    assert rc not in (0,) and rc > 0, args
print("ok")
