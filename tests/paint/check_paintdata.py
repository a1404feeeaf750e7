#!/usr/bin/env python3
"""kvtool paint palette / strokes / libfilter against blocks packed here with struct: palette
round trips, hand-made tool counts and masks, stroke records with zero and hostile point counts
(bounded time and memory), and the library split."""
import atexit
import shutil
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time

KVTOOL = sys.argv[1]
work = tempfile.mkdtemp(prefix="kv_paintdata_")
atexit.register(shutil.rmtree, work, ignore_errors=True)
problems = []


def path(name):
    return os.path.join(work, name)


def kv(*args, check=True, **kw):
    run = subprocess.run([KVTOOL, "paint", *args], capture_output=True, text=True, timeout=60, **kw)
    if check and run.returncode != 0:
        raise SystemExit(f"kvtool paint {' '.join(args)} failed: {run.stderr}")
    return run


def block(name, fields):
    """One serializer block: 16-byte header, 16-byte field headers, field data."""
    headers, data = b"", b""
    for tag, payload in fields:
        headers += tag.encode().ljust(8, b"\0") + struct.pack("<II", len(data), len(payload))
        data += payload
    return name.encode().ljust(8, b"\0") + struct.pack("<II", len(fields), len(data)) + headers + data


def lines(run):
    return run.stdout.strip().splitlines()


# Palette: written and read back in slot order, the active slot untouched.
import json
spec = {"slots": [{"brush": {"size": {"value": 10 + i}}, "mask": m} for i, m in enumerate([1, 0xFFFFFFFF, 0x30])],
        "active": 2}
with open(path("spec.json"), "w") as f:
    json.dump(spec, f)
kv("palette", "write", path("spec.json"), path("p.blk"))
got = lines(kv("palette", "read", path("p.blk"), "--active", "1"))
masks = [l.split()[1] for l in got[:3]]
hashes = [l.split()[2] for l in got[:3]]
if masks != ["mask=0x000001", "mask=0xFFFFFF", "mask=0x000030"] or got[3] != "active=1" or len(set(hashes)) != 3:
    problems.append(f"palette round trip: {got}")

# Hand-made: numT 5 with five tool groups, their brush and material blocks cut from the palette
# written above. Groups 3 to 5 land in slot 2 and the fifth wins: its brush is slot 0's and, as
# it has no "ToolBits", the slot keeps the fourth group's mask.
with open(path("p.blk"), "rb") as f:
    written = f.read()
# Split the written palette at its "ToolBits" blocks into per-slot brush+material bytes.
pieces, pos = [], len(block("ToolPal", [("numT", b"\3")]))
for _ in range(3):
    at = written.index(b"ToolBits", pos)
    pieces.append(written[pos:at])
    pos = at + len(block("ToolBits", [("bits", b"\0" * 4)]))
bits = lambda m: block("ToolBits", [("bits", struct.pack("<I", m))])
hand = block("ToolPal", [("numT", b"\5")]) + pieces[0] + bits(0xFFFFFFFF) + pieces[1] + bits(0x11) + \
    pieces[2] + bits(0x22) + pieces[1] + bits(0x33) + pieces[0]
with open(path("hand.blk"), "wb") as f:
    f.write(hand)
got = lines(kv("palette", "read", path("hand.blk")))
if [l.split()[1] for l in got[:3]] != ["mask=0xFFFFFF", "mask=0x000011", "mask=0x000033"] or \
        got[2].split()[2] != hashes[0] or got[1].split()[2] != hashes[1] or got[3] != "active=0":
    problems.append(f"hand-made palette: {got}")

# Stroke records.
f32 = lambda *v: struct.pack(f"<{len(v)}f", *v)
u32 = lambda v: struct.pack("<I", v)
zero = block("StrkData", [("numPts", u32(0)), ("erase", b"\1"), ("value", f32(0.25)), ("seed", u32(77)),
                          ("vpStroke", b"\0")])
two = block("StrkData", [("numPts", u32(2)), ("uv", f32(0.5, 0.75, 0, 0, 0.1, 0.2, 0, 0)),
                         ("dyna", f32(1, 1, 0, 1, 1, 0)), ("hasMat", b"\0")])
# Each record is followed by its brush blocks (cut from the palette; its material is not read).
with open(path("strokes.blk"), "wb") as f:
    f.write(zero + pieces[0] + two + pieces[1])
got = lines(kv("strokes", "read", path("strokes.blk")))
want = ["record points=0 erase=1 value=0.25 seed=77 vp=0 mat=0 first=0,0",
        "record points=2 erase=0 value=1 seed=0 vp=1 mat=0 first=0.5,0.75", "records=2"]
if got != want:
    problems.append(f"strokes read: {got}")

hostile = block("StrkData", [("numPts", u32(0xFFFFFFFF)), ("uv", f32(1, 2, 3, 4)), ("norm", f32(1, 2, 3, 4))])
with open(path("hostile.blk"), "wb") as f:
    f.write(hostile)
limit = 200 * 1024 * 1024
start = time.time()
run = kv("strokes", "read", path("hostile.blk"), check=False,
         preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit * 4, limit * 4)))
took = time.time() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
if run.returncode != 1 or "StrkData: numPts 4294967295 does not match its fields" not in run.stderr + run.stdout \
        or took > 5 or peak > limit:
    problems.append(f"hostile count: rc={run.returncode} {took:.1f}s {peak} bytes {run.stderr!r}")

# Library filter.
got = lines(kv("libfilter", "a.png", "-", "", "%RUDIDIDUVEV%/a.png", "a.png", "b.png", "%RUDIDIDUVEV%/a.png"))
if got != ["kept=a.png,b.png", "library=%RUDIDIDUVEV%/a.png"]:
    problems.append(f"libfilter: {got}")

if problems:
    print("\n".join(problems))
    sys.exit(1)
print("paint data: ok")
