#!/usr/bin/env python3
"""The scene clock, retiming, the time scaler, graph curves, the keyframe scaler box and the
packed words, checked from outside through kvtool: the "TimeData" block parsed with the
independent block reader, hostile blocks written by hand, retimed scenes read back through
their keys and re-evaluated.

usage: kvtool_timeline_check.py KVTOOL
"""
import atexit
import shutil
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from storedblocks import block, read_blocks  # noqa: E402
import kvtoolserver  # noqa: E402

KVTOOL = sys.argv[1]
TMP = tempfile.mkdtemp(prefix="timeline-")
atexit.register(shutil.rmtree, TMP, ignore_errors=True)
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def kv(*args, ok=True):
    p = kvtoolserver.run([KVTOOL, *map(str, args)], capture_output=True, text=True, errors="replace")
    if ok and p.returncode != 0:
        raise SystemExit(f"kvtool {' '.join(map(str, args))} failed ({p.returncode}):\n{p.stderr[-3000:]}")
    return p


def state(line):
    """The timeline state line as a dict."""
    words = line.split()
    assert words[0] == "timeline", line
    return dict(w.split("=", 1) for w in words[1:])


def time_run(*ops, read=None, write=None):
    args = ["time", "run"]
    if read:
        args += ["--read", read]
    args += list(ops)
    if write:
        args += ["--write", write]
    p = kv(*args)
    lines = p.stdout.splitlines()
    assert lines[-1] == "timeline=ok", lines
    return lines[:-1], p.stderr


def last_state(*ops, **kw):
    lines, _ = time_run(*ops, "print", **kw)
    return state(lines[-1])


def keys_of(line):
    """keys=F:V[:...],... as a list of tuples of floats."""
    assert line.startswith("keys="), line
    body = line[5:]
    return [tuple(float(x) for x in item.split(":")) for item in body.split(",")] if body else []


# ---- The clock -----------------------------------------------------------------------------


def check_clock():
    s = last_state()
    check((s["fps"], s["frames"], s["len"], s["range"], s["loop"], s["playing"], s["frame"], s["current"]) ==
          ("30", "300", "10", "0-299", "1", "0", "0", "0"), f"defaults {s}")
    s = last_state("loop:0", "time:9.99", "play:1", "advance:0.05")
    check(s["playing"] == "0" and abs(float(s["time"]) - 10.0) < 1e-5 and s["frame"] == "300" and s["deferred"] == "1",
          f"advance to the end without loop stops at 10, frame 300: {s}")
    s = last_state("time:9.99", "play:1", "advance:0.05")
    check(s["playing"] == "1" and s["time"] == "0", f"with loop the step wraps to 0: {s}")
    s = last_state("time:1", "play:1", "advance:0.01")
    check(s["snap"] == "0" and abs(float(s["current"]) - 1.01) < 1e-6, f"a short step plays continuous time: {s}")
    lines, _ = time_run("round:0.0833333333", "round:0.0836666667", "at:100", "at:100:clamp")
    check(lines == ["round=2", "round=3", "frameat=3000", "frameat=299"], f"frame rounding {lines}")
    lines, stderr = time_run("shift:-10", "end:300", "end:0", "start:299")
    check(lines == ["refused=end:300", "refused=end:0", "refused=start:299"], f"rejected indices {lines}")
    check("Timeline::setSelectedEndFrameIndex index 300 exceeds min 0 max 300" in stderr, "end index warning")
    for ops, want in ((("start:10", "end:20", "shift:50"), "60-70"), (("start:10", "end:20", "shift:-50"), "0-10"),
                      (("start:10", "end:20", "shift:400"), "289-299"), (("start:10", "end:20", "grow:-100"), "15-16")):
        got = last_state(*ops)["range"]
        check(got == want, f"{ops}: range {got}, want {want}")
    for ops, want in ((("end:199", "frames:100"), "0-99"), (("frames:100",), "0-99"),
                      (("end:160", "start:150", "frames:100"), "0-99"), (("frames:400",), "0-399"),
                      (("end:199", "frames:400"), "0-199")):
        got = last_state(*ops)["range"]
        check(got == want, f"setFrameCount {ops}: range {got}, want {want}")
    s = last_state("frames:0")
    check(s["frames"] == "1" and s["range"] == "0-0", f"zero frames keep one: {s}")
    s = last_state("frame:12")
    check(s["pending"] == "Change_Frame" and s["frame"] == "12", f"a frame change names the undo step: {s}")
    s = last_state("len:0", "time:3:wrap")
    check(s["time"] == "0", f"wrapping on a zero length clamps to 0: {s}")


# ---- The stored block ----------------------------------------------------------------------


def time_block(fields):
    """A "TimeData" block of (tag, bytes) fields."""
    return block("TimeData", fields)


def u32(v):
    return struct.pack("<I", v)


def f32(v):
    return struct.pack("<f", v)


def check_block():
    out = os.path.join(TMP, "written.blk")
    time_run("fps:24", "frames:48", "start:5", "end:40", "speed:-2", "loop:0", "frame:7", write=out)
    with open(out, "rb") as f:
        data = f.read()
    blocks = read_blocks(data)
    check(len(blocks) == 1 and blocks[0].name == "TimeData", f"one TimeData block: {[b.name for b in blocks]}")
    stored = blocks[0]
    check(stored.order == ["loop", "sldrdmin", "sldrmax", "fps", "len", "speed", "frames", "time", "frame"],
          f"field order {stored.order}")
    check(len(stored.payload) == 33, f"33 data bytes, got {len(stored.payload)}")
    # Offsets from the headers: the fields lie back to back from 0 to 29.
    count, _ = struct.unpack_from("<II", data, stored.start + 8)
    offsets = [struct.unpack_from("<I", data, stored.start + 16 + 16 * i + 8)[0] for i in range(count)]
    check(offsets == [0, 1, 5, 9, 13, 17, 21, 25, 29], f"offsets {offsets}")
    named = stored.named
    got = (named["loop"], struct.unpack("<I", named["sldrdmin"])[0], struct.unpack("<I", named["sldrmax"])[0],
           struct.unpack("<f", named["fps"])[0], struct.unpack("<f", named["len"])[0],
           struct.unpack("<f", named["speed"])[0], struct.unpack("<I", named["frames"])[0],
           struct.unpack("<I", named["frame"])[0])
    check(got == (b"\x00", 5, 40, 24.0, 2.0, -2.0, 48, 7), f"stored values {got}")

    def read_state(fields):
        path = os.path.join(TMP, "hand.blk")
        with open(path, "wb") as f:
            f.write(time_block(fields))
        lines, stderr = time_run("print", read=path)
        return state(lines[-1]), stderr

    s, _ = read_state([("sldrdmin", u32(0)), ("sldrmax", u32(100)), ("frames", u32(100))])
    check(s["range"] == "0-99" and s["speed"] == "1", f"sldrmax = frames reads the last frame, speed stays 1: {s}")
    nan = float("nan")
    hostile = [
        [("fps", f32(0.0))], [("fps", f32(nan))], [("fps", f32(-5.0))], [("frames", u32(0))],
        [("sldrmax", u32(0xFFFFFFFF))], [("time", f32(nan))], [("len", f32(-1.0))],
        [("fps", f32(0.0)), ("frames", u32(0)), ("sldrdmin", u32(0xFFFFFFFF)), ("sldrmax", u32(0xFFFFFFFF)),
         ("time", f32(float("inf")))],
    ]
    for fields in hostile:
        s, stderr = read_state(fields)
        start, end = (int(x) for x in s["range"].split("-"))
        frames = int(s["frames"])
        sane = float(s["fps"]) > 0 and frames >= 1 and start <= end < frames and s["time"] not in ("nan", "inf")
        check(sane, f"hostile block {fields}: {s}")
        repaired = any(tag in ("fps", "frames", "time", "len") for tag, _ in fields)
        check(("timeline data repaired" in stderr) == repaired, f"repair warning for {fields}: {stderr[-300:]}")


# ---- Retiming on a scene -------------------------------------------------------------------


def scene_lines(*lines):
    path = os.path.join(TMP, "script.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    p = kv("scene", "run", path)
    return p.stdout.splitlines()


def keyed(*frames_values):
    lines = ["add GRPO K"]
    for frame, value in frames_values:
        lines.append(f'key K "Translation X" {frame} {value}')
    return lines


KEYS = 'keys K "Translation X"'


def catmull_flat(keys, x):
    """The value at frame x of spline keys (frame, value) with weights 1: each key's tangent is
    the central difference of its neighbours, flat at the first and last key."""
    for i in range(1, len(keys)):
        (f1, v1), (f2, v2) = keys[i - 1], keys[i]
        if f1 <= x <= f2:
            break
    d1 = 0.0 if i == 1 else (v2 - keys[i - 2][1]) / (f2 - keys[i - 2][0])
    d2 = 0.0 if i + 1 == len(keys) else (keys[i + 1][1] - v1) / (keys[i + 1][0] - f1)
    h = f2 - f1
    t = (x - f1) / h
    # The quadratic blend of the two tangent lines and the chord.
    la, lb, l12 = v1 + d1 * (x - f1), v2 + d2 * (x - f2), v1 + (v2 - v1) * t
    return (1 - t) ** 2 * la + 2 * t * (1 - t) * l12 + t * t * lb


def check_retiming():
    base = keyed((30, 1), (60, 2), (90, 3))
    out = scene_lines(*base, "retime length 12 no", KEYS, "timeline print")
    s = state(out[-1])
    check(keys_of(out[-2]) == [(30, 1), (60, 2), (90, 3)] and s["frames"] == "360" and s["len"] == "12" and
          s["range"] == "0-359", f"length 12, No: {out[-3:]}")
    out = scene_lines(*base, "timeline sldrdmin 10", "timeline sldrmax 99", "retime length 12 no", "timeline print")
    check(state(out[-1])["range"] == "10-99", f"length 12 keeps a partial range: {out[-1]}")
    out = scene_lines(*keyed((30, 1), (60, 2), (90, 3), (200, 4), (201, 5)), "retime length 5 yes", KEYS,
                      "timeline print")
    s = state(out[-1])
    check(out[-3] == "retime overlaps=1", f"length 5 finds the two neighbours on one frame: {out[-3]}")
    check(keys_of(out[-2]) == [(15, 1), (30, 2), (45, 3), (100, 5)] and s["frames"] == "150" and s["range"] == "0-149",
          f"length 5, Yes: {out[-2:]}")
    out = scene_lines(*base, "retime length 10.01 no", "timeline print")
    s = state(out[-1])
    check(s["frames"] == "300" and s["len"] == "10", f"length 10.01 snaps to whole frames: {s}")
    out = scene_lines(*base, "timeline sldrdmin 10", "timeline sldrmax 99", "timeline frame 40", "retime fps 60", KEYS,
                      "timeline print")
    s = state(out[-1])
    check(keys_of(out[-2]) == [(60, 1), (120, 2), (180, 3)] and s["frames"] == "600" and s["range"] == "20-199" and
          s["frame"] == "80" and s["fps"] == "60", f"30 -> 60 fps: {out[-2:]}")
    for answer, want in (("no", [(5, 1), (6, 2)]), ("yes", [(5, 2)])):
        out = scene_lines(*keyed((10, 1), (11, 2)), f"retime fps 15 merge {answer}", KEYS)
        check(out[-2] == "retime overlaps=1" and keys_of(out[-1]) == want, f"30 -> 15 fps, {answer}: {out[-2:]}")
    # Keys a frame apart past frame 2^24, where a float holds only even numbers, keep their own
    # frames through a rate change, its undoing and a baked speed (they fell on their even
    # neighbours, and two of them were taken for one); the sequence of 40000001 frames doubles
    # to 80000002, so that its last frame holds the key moved there (it came out 80000000).
    far = keyed((20000001, 1), (20000002, 2), (20000003, 3), (40000000, 4))
    out = scene_lines(*far, "timeline frames 40000001", "timeline sldrmax 40000000", "retime fps 60 merge yes", KEYS,
                      "timeline print", "retime fps 30 merge yes", KEYS, "timeline speed 0.5", "retime bake-speed", KEYS)
    doubled = [(40000002, 1), (40000004, 2), (40000006, 3), (80000000, 4)]
    s = state(out[2])
    check([keys_of(out[i]) for i in (1, 4, 6)] == [doubled, [(20000001, 1), (20000002, 2), (20000003, 3), (40000000, 4)],
                                                   doubled]
          and out[0] == out[3] == out[5] == "retime overlaps=0" and (s["frames"], s["range"]) == ("80000002", "0-80000001"),
          f"keys past 2^24 retimed: {out}")
    # A sequence typed 40000003 frames long (its float length is off by two frames) compressed to
    # half puts the key at 40000000 on 20000000; baked at speed 0.5 it puts the key on 80000000
    # inside a sequence of 80000006 frames (it came out 80000000 frames, the key past the end).
    big = keyed((0, 1), (40000000, 2))
    out = scene_lines(*big, "retime length 1333333.4333333333 no", "timeline print", "timeline speed 0.5",
                      "retime bake-speed", KEYS, "timeline print")
    check(state(out[1])["frames"] == "40000003" and keys_of(out[3]) == [(0, 1), (80000000, 2)] and
          state(out[4])["frames"] == "80000006", f"bake speed 0.5 of 40000003 frames: {out}")
    out = scene_lines(*big, "retime length 1333333.4333333333 no", "retime length 666666.7166666667 yes", KEYS)
    check(keys_of(out[-1]) == [(0, 1), (20000000, 2)], f"40000003 frames compressed to half: {out}")
    out = scene_lines(*base, "timeline speed 2", "retime bake-speed", KEYS, "timeline print")
    s = state(out[-1])
    check(keys_of(out[-2]) == [(15, 1), (30, 2), (45, 3)] and s["speed"] == "1" and s["frames"] == "150" and
          s["len"] == "5", f"bake speed 2: {out[-3:]}")
    out = scene_lines(*base, "timeline speed 0.5", "retime bake-speed", KEYS, "timeline print")
    s = state(out[-1])
    check(out[-3] == "retime overlaps=0" and keys_of(out[-2]) == [(60, 1), (120, 2), (180, 3)] and
          s["frames"] == "600" and s["len"] == "20", f"bake speed 0.5: {out[-3:]}")
    # Lengths typed at a frame rate that makes them whole frames, which the float product put
    # just below: 4.2 s at 25 fps are 105 frames, not 104.
    for length, frames in (("4.2", "105"), ("8.4", "210"), ("9.4", "235")):
        out = scene_lines(*base, "timeline fps 25", "timeline frames 250", f"retime length {length} no", "timeline print")
        check(state(out[-1])["frames"] == frames, f"length {length} at 25 fps: {out[-1]}")
    # Speeds whose baked length in frames came out just below a whole number in float: the
    # sequence keeps the frame it lost (1000 frames, not 999).
    for speed, frames in (("0.3", "1000"), ("0.6", "500"), ("0.75", "400")):
        out = scene_lines(*base, f"timeline speed {speed}", "retime bake-speed", "timeline print")
        check(state(out[-1])["frames"] == frames, f"bake speed {speed} of 300 frames: {out[-1]}")
    out = scene_lines(*keyed((50, 1), (100, 2), (150, 3), (199, 4), (250, 5)), "timeline sldrdmin 100",
                      "timeline sldrmax 199", "timeline frame 150", "retime trim", KEYS, "timeline print")
    s = state(out[-1])
    check(keys_of(out[-2]) == [(0, 2), (50, 3), (99, 4)] and s["frames"] == "100" and s["range"] == "0-99" and
          s["frame"] == "50" and abs(float(s["len"]) - 10 / 3) < 1e-4, f"trim to 100-199: {out[-2:]}")
    # Ranges whose seconds, taken back into frames in float, fell just short of their count: the
    # trimmed sequence keeps every frame of the range, the last key on its last frame.
    for fps, first, last in ((30, 0, 124), (24, 14, 39), (23.976, 7, 29), (59.94, 0, 61)):
        out = scene_lines(*keyed((first, 1), (last, 2)), f"timeline fps {fps}", f"timeline sldrdmin {first}", f"timeline sldrmax {last}", "retime trim", KEYS, "timeline print")
        s, n = state(out[-1]), last - first + 1
        check(s["frames"] == str(n) and s["range"] == f"0-{n - 1}" and keys_of(out[-2])[-1][0] == n - 1,
              f"trim to {first}-{last} at {fps} fps: {out[-2:]}")
    # Spline keys trimmed inside their segments: both new end keys hold the curve's values at
    # the range ends as it was before the trim.
    out = scene_lines(*keyed((0, 0), (10, 10), (20, 0)), "timeline sldrdmin 2", "timeline sldrmax 8", "retime trim",
                      KEYS)
    want = [(0, catmull_flat([(0, 0), (10, 10), (20, 0)], 2)), (6, catmull_flat([(0, 0), (10, 10), (20, 0)], 8))]
    got = keys_of(out[-1])
    check(len(got) == 2 and all(g[0] == w[0] and abs(g[1] - w[1]) < 1e-5 for g, w in zip(got, want)),
          f"trim of spline keys to 2-8: {got}, want {want}")
    # The motion that stays is the motion that was: the kept range, sampled every quarter frame,
    # evaluates as before the trim, whether the cuts fall inside segments or on keys, on spline,
    # linear or stepped keys, and before the first key.
    curve_keys = [(0, 0, "spline"), (10, 10, "spline"), (20, 0, "linear"), (30, 5, "spline"), (40, 0, "step"),
                  (50, 8, "spline"), (60, 2, "spline")]
    for first, last in ((4, 56), (10, 50), (23, 37), (14, 33), (43, 58), (0, 12)):
        keys = ["add GRPO K"] + [f'key K "Translation X" {f} {v} {m}' for f, v, m in curve_keys]
        span = last - first
        out = scene_lines(*keys, f'curve K "Translation X" {first} {last} 0.25',
                          f"timeline sldrdmin {first}", f"timeline sldrmax {last}",
                          "retime trim", f'curve K "Translation X" 0 {span} 0.25')
        before, after = ([float(v) for v in line[6:].split(",")] for line in out if line.startswith("curve="))
        worst = max((abs(a - b) for a, b in zip(before, after)), default=0.0)
        check(len(before) == len(after) == 4 * span + 1 and worst < 1e-4,
              f"trim to {first}-{last} keeps the curve: {len(before)}/{len(after)} samples, off by {worst}")
    # A long baked sequence (a key on each of 400000 frames) is retimed with merging and trimmed
    # in about linear time.
    n = 400000
    long_keys = [f'key K "Translation X" {f} {f % 7}' for f in range(n)]
    for ops, want in ((["retime fps 15 merge yes"], (n // 2, [(0, 1), (1, 3), (2, 5)])),
                      (["timeline sldrdmin 200000", f"timeline sldrmax {n - 2}", "retime trim"],
                       (n - 200001, [(0, 200000 % 7), (1, 200001 % 7), (2, 200002 % 7)]))):
        start = time.time()
        out = scene_lines("add GRPO K", f"timeline frames {n}", f"timeline sldrmax {n - 1}", *long_keys, *ops, KEYS)
        took = time.time() - start
        got = keys_of(out[-1])
        check(took < 5 and (len(got), [(int(f), v) for f, v in got[:3]]) == want,
              f"{ops[-1]} on {n} keys: {took:.1f} s, {len(got)} keys {got[:3]}")
    # Bad input is refused with the sequence unchanged and at least one frame always kept.
    out = scene_lines(*base, "retime fps 0", "retime fps -24", "retime fps 3e9", "retime fps 1e30", "timeline print",
                      KEYS)
    check(state(out[-2])["fps"] == "30" and state(out[-2])["frames"] == "300" and
          keys_of(out[-1]) == [(30, 1), (60, 2), (90, 3)], f"rates not above 0 or past 1000000 refused: {out[-2:]}")
    out = scene_lines(*base, "retime length -1 yes", "retime length 0 no", "timeline print", "timeline speed 0",
                      "retime bake-speed", "timeline print")
    check(state(out[-3])["frames"] == "1", f"length 0 keeps one frame: {out[-3]}")
    check(state(out[-1])["speed"] == "0" and state(out[-1])["frames"] == "1", f"bake at speed 0 refused: {out[-1]}")
    # A speed so low that the baked sequence would not fit the frame count is refused as such a
    # length is: it crushed the keys against the last frame and left a length of 1e31 s on
    # 4294967295 frames.
    out = scene_lines(*base, "timeline speed 1e-30", "retime bake-speed", "timeline print", KEYS)
    check(state(out[-2])["frames"] == "300" and state(out[-2])["len"] == "10" and
          keys_of(out[-1]) == [(30, 1), (60, 2), (90, 3)], f"bake at speed 1e-30 refused: {out[-2:]}")
    # A ratio so large that the keys pass the last frame a key can have keeps them all, in order,
    # each on a frame of its own.
    for op in ("retime length 1e30 yes", "retime fps 1000000 merge no"):
        got = keys_of(scene_lines(*keyed((0, 0), (10, 1), (20, 2), (299, 3)), op, KEYS)[-1])
        frames = [int(f) for f, _ in got]
        check([v for _, v in got] == [0, 1, 2, 3] and frames == sorted(set(frames)) and frames[-1] <= 0xFFFFFFFF,
              f"{op} keeps four keys apart: {got}")
    # A rate so low that the sequence is held at one frame, then the old rate again: the frame
    # count comes back from the length instead of the one frame scaled up.
    out = scene_lines(*base, "retime fps 0.01", "timeline print", "retime fps 30", "timeline print")
    s1, s2 = state(out[-3]), state(out[-1])
    check(s1["frames"] == "1" and (s2["frames"], s2["len"], s2["range"]) == ("300", "10", "0-299"),
          f"30 -> 0.01 -> 30 fps: {s1['frames']} then {s2}")


BLENDER_SCRIPT = r'''
import sys
import bpy
args = sys.argv[sys.argv.index("--") + 1:]
mode, frame = args[0], float(args[1])
points = [tuple(float(x) for x in item.split(":")) for item in args[2].split(",")]
action = bpy.data.actions.new("check")
fcurve = action.fcurves.new("location", index=0)
fcurve.keyframe_points.add(len(points))
for point, (f, v) in zip(fcurve.keyframe_points, points):
    point.co = (f, v)
    point.interpolation = mode
fcurve.update()
print("value=%.17g" % fcurve.evaluate(frame))
'''


def blender_value(mode, frame, points):
    """Blender's F-curve value at the frame, or None without Blender."""
    blender = "/usr/bin/blender"
    if not os.path.exists(blender):
        return None
    script = os.path.join(TMP, "fcurve.py")
    with open(script, "w") as f:
        f.write(BLENDER_SCRIPT)
    text = ",".join(f"{f}:{v}" for f, v in points)
    p = subprocess.run([blender, "-b", "--factory-startup", "--python-exit-code", "1", "--python", script, "--", mode,
                        str(frame), text], capture_output=True, text=True, errors="replace")
    for line in p.stdout.splitlines():
        if line.startswith("value="):
            return float(line[6:])
    raise SystemExit("blender failed:\n" + p.stdout[-2000:] + p.stderr[-2000:])


def check_retimed_evaluation():
    """Keys at 0, 15, 30 retimed from 30 to 60 fps evaluate at 0.25 s as before, and as
    Blender's F-curves do."""
    for mode in (0, 2):
        keys = f"0:0:{mode},15:4:{mode},30:1:{mode}"
        before = float(kv("anim", "eval", keys, "--at", 7.5).stdout.split()[0])
        lines = ['add GRPO K', 'key K "Translation X" 0 0', 'key K "Translation X" 15 4', 'key K "Translation X" 30 1',
                 "retime fps 60", KEYS]
        retimed = keys_of(scene_lines(*lines)[-1])
        check([k[0] for k in retimed] == [0, 30, 60], f"retimed frames {retimed}")
        text = ",".join(f"{int(f)}:{v:.17g}:{mode}" for f, v in retimed)
        after = float(kv("anim", "eval", text, "--at", 15).stdout.split()[0])
        check(abs(before - after) < 1e-6, f"mode {mode}: {before} at 30 fps, {after} at 60 fps")
        reference = blender_value("LINEAR" if mode == 0 else "CONSTANT", 15, [(f, v) for f, v in retimed])
        if reference is None:
            print("blender not installed: the F-curve comparison is skipped")
        else:
            check(abs(after - reference) < 1e-5, f"mode {mode}: {after}, Blender {reference}")


# ---- The time scaler -----------------------------------------------------------------------


def scale(keys, frames, region, drag):
    out = kv("time", "scale", keys, "--frames", frames, "--region", region, "--drag", drag).stdout.splitlines()
    return [(int(k[0]), k[1]) for k in keys_of(out[-2])], int(out[-1].split("=")[1])


def check_scaler():
    _, frames = scale("-", 300, "100,100", "end:130")
    check(frames == 330, f"inserting 30 frames at 100: {frames}")
    _, frames = scale("-", 330, "100,130", "end:110")
    check(frames == 310, f"removing 20 frames again: {frames}")
    keys, frames = scale("0:0:0,50:1:0,100:2:0,200:3:0", 250, "50,100", "end:150")
    check([k[0] for k in keys] == [0, 50, 150, 250] and frames == 251, f"stretch 50-100 to 150: {keys} {frames}")
    keys, _ = scale("10:0:0,20:1:0,35:2:0", 300, "30,40", "start:0")
    check([k[0] for k in keys] == [0, 40, 55], f"the lift: {keys}")
    keys, frames = scale("10:0:0,20:1:0,35:2:0,45:3:0", 50, "30,40", "start:0")
    check([k[0] for k in keys] == [0, 40, 55, 65] and frames == 66,
          f"the sequence grows for the keys the lift moves past its end: {keys} {frames}")
    keys, _ = scale("10:0:0,11:1:0,12:2:0", 300, "10,12", "end:10")
    check([k[0] for k in keys] == [10, 11, 12] and [k[1] for k in keys] == [0, 1, 2],
          f"keys squeezed onto one frame stay in order on consecutive frames: {keys}")
    # Past frame 16777216 (where a float no longer counts frames one by one) a key before the
    # region stays, one inside lands on its mapped frame and one after moves by the shift: they
    # came out as 16777216, 16777262 and 16777310.
    keys, _ = scale("16777217:0:0,16777255:1:0,16777301:2:0", 20000000, "16777250,16777260", "end:16777270")
    check([k[0] for k in keys] == [16777217, 16777260, 16777311], f"a stretch past frame 2^24: {keys}")


# ---- Curves and the scaler box -------------------------------------------------------------


def curve(keys, *args):
    out = kv("curve", "run", keys, *args).stdout.splitlines()
    return out[:-1], keys_of(out[-1])


def check_curves():
    for name, want in (("Rotation Y", "label=Ry color=1,0,1"), ("Red", "label=Red color=1,0.100000001,0.100000001"),
                       ("Scale Y", "label=Sy color=1,0,1")):
        lines, _ = curve("0:1:0", "--name", name, "label")
        check(lines == [want], f"{name}: {lines}")
    lines, _ = curve("", "--name", "Some Value", "label")
    r, g, b = (float(x) for x in lines[0].split("color=")[1].split(","))
    check(abs(r + g + b - 2.25) < 1e-5, f"a hashed colour sums to 2.25: {lines}")
    lines, _ = curve("0:3:0,50:3:0", "fit")
    check(lines == ["fit=1.5,4.5 view=1.5,4.5"], f"a constant 3 fits 1.5..4.5: {lines}")
    lines, _ = curve("0:0:0,10:1:0", "--kind", "bool", "fit", "zoom:2", "fit")
    check(lines == ["fit=-1,2 view=-1,2", "op=OK", "fit=-1,2 view=-0.25,1.25"], f"bool fit and zoom: {lines}")
    # A ramp from 5/3 to 25/3 over the range fits to 0..10; zoom 2 shows its middle half.
    lines, _ = curve("0:1.6666666666666667:0,299:8.3333333333333333:0", "zoom:2", "fit")
    lo, hi, vlo, vhi = (float(x) for x in lines[1].replace("fit=", "").replace(" view=", ",").split(","))
    check(max(abs(lo), abs(hi - 10), abs(vlo - 2.5), abs(vhi - 7.5)) < 1e-5, f"zoom 2 on 0..10: {lines}")
    five = "0:0:0,1:1:0,2:2:0,3:3:0,4:4:0"
    lines, keys = curve(five, "select:2,3", "move:1")
    check(lines == ["op=OK", "op=refused"], f"moving onto an unselected key is refused: {lines}")
    lines, keys = curve("0:0:0,1:1:0,2:2:0,3:3:0,6:4:0", "select:2,3", "move:2", "move:1")
    check(lines == ["op=OK", "op=OK", "op=refused"] and [k[0] for k in keys] == [0, 1, 4, 5, 6],
          f"selected neighbours move together: {lines} {keys}")
    lines, _ = curve("0:0:0,5:1:0", "--frames", 10, "select:0", "move:-1", "select:1", "move:5", "move:4")
    check(lines == ["op=OK", "op=refused", "op=OK", "op=refused", "op=OK"], f"-1 and frameCount refused: {lines}")
    # In a sequence of more than 2^31 frames a key moves past frame 2147483647 and stays selected
    # there: the next moves take it on and back (it was held at 2^31 - 1, the last frame a
    # selection of signed 32-bit frames could name).
    lines, keys = curve("0:0:0,2147483646:1:0", "--frames", 4294967295, "select:1", "move:1", "move:1", "move:-5")
    check(lines == ["op=OK", "op=OK", "op=OK", "op=OK"] and [k[0] for k in keys] == [0, 2147483643],
          f"a move past frame 2^31 - 1: {lines} {keys}")
    lines, keys = curve("0:0:0,10:1:0,20:0:0", "select:0", "mode:3", "mode:3")
    # The slope at frame 0 is taken from -0.01 (the first value) to 0.01: 0.05 per frame.
    check(lines[1:] == ["op=OK", "op=refused"] and keys[0][2] == 3 and abs(keys[0][3] - 0.05) < 1e-4 and
          abs(keys[0][4] - 0.5) < 1e-3, f"mode 3 on the first key: {keys[0]}")
    for keys_text, select, why in (("0:0:1,10:1:1,20:0:1", "select:2", "end key"),
                                   ("0:0:0,10:1:0,20:0:0", "select:1", "linear key"),
                                   ("0:0:1,10:1:1,20:0:1,30:1:1", "select:1,2", "two keys")):
        lines, _ = curve(keys_text, select, "in:-10:10", "out:10:10")
        check(lines[1:] == ["op=refused", "op=refused"], f"handles refused on an {why}: {lines}")
    lines, keys = curve("0:0:1,10:1:1,20:2:1", "select:1", "in:60:0", "out:0:30")
    check(lines[1:] == ["op=refused", "op=OK"] and keys[1][3] == keys[1][4] != 1.0,
          f"the in handle right of its key is refused, the out handle sets both weights: {lines} {keys[1]}")
    lines, keys = curve("10:0:0,20:1:0,30:2:0", "select:0,1,2", "scale:10:0.05")
    check(lines[1:] == ["op=OK"] and [k[0] for k in keys] == [10, 11, 12], f"squeezed scale: {keys}")
    # Stretched past the sequence's last frame the keys stay: no move or selection reached them there.
    for factor, want in (("100", [10, 20, 30, 40]), ("1e30", [10, 20, 30, 40]), ("3", [10, 20, 30, 40]),
                         ("2.9", [10, 39, 68, 97])):
        lines, keys = curve("10:1:1,20:2:1,30:3:1,40:4:1", "--frames", 100, "select:0,1,2,3", "scale:10:" + factor)
        check([k[0] for k in keys] == want, f"scaled by {factor} in 100 frames: {keys}")
    lines, keys = curve("0:0:0,10:1:0", "--locked", "select:0,1", "move:1", "value:50", "mode:2", "delete")
    check(lines == ["op=OK"] + ["op=refused"] * 4 and keys == [(0, 0, 0, 1, 1), (10, 1, 0, 1, 1)],
          f"a locked curve refuses edits: {lines} {keys}")
    lines, keys = curve("0:0:0,10:1:0", "--kind", "bool", "select:0,1", "value:3", "value:-1")
    check([k[1] for k in keys] == [0, 0], f"bool values drag to 0 or 1: {keys}")
    lines, keys = curve("0:0:0,10:5:0", "--kind", "int", "select:1", "value:0.001")
    check(keys[1][1] == 6, f"an int value moves a whole step: {keys}")


def scalebox(keys, select, drag, *extra):
    out = kv("curve", "scalebox", keys, "--select", select, "--range", "0,100", "--width", 1000, "--fps", 30,
             "--drag", drag, *extra).stdout.splitlines()
    box = out[0].split("=")[1]
    return box, [(int(k[0]), k[1]) for k in keys_of(out[1])], out[-1]


def check_box():
    box, _, last = scalebox("10:0:0", "0", "right:50:0")
    check(box == "none" and last == "scalebox=0", f"one key gives no box: {box} {last}")
    box, keys, last = scalebox("10:0:0,20:1:0", "0,1", "right:50:0")
    left, _, right, _ = (float(x) for x in box.split(","))
    check((left, right) == (88, 212) and last == "scalebox=1", f"box edges {box}")
    check([k[0] for k in keys] == [10, 25], f"the right edge dragged 50 px: {keys}")
    _, keys, _ = scalebox("10:0:0,20:1:0", "0,1", "right:50:0", "--symmetric")
    check([k[0] for k in keys] == [5, 25], f"symmetric: {keys}")
    _, keys, _ = scalebox("10:0:0,15:0.5:0,20:1:0", "0,1,2", "right:100:0")
    check([k[0] for k in keys] == [10, 20, 30], f"doubling the width: {keys}")
    _, keys, _ = scalebox("10:2:0,20:2:0", "0,1", "tr:100:40")
    check(keys == [(10, 2), (30, 2)], f"equal values keep their values: {keys}")
    _, keys, _ = scalebox("10:0:0,20:1:0", "0,1", "top:0:0")
    check(keys == [(10, 0), (20, 1)], f"an unchanged box leaves the keys: {keys}")
    # Stretched in time only, the keys keep their values exactly: the value map through floats
    # gave 0.100000001 and 16777216.
    _, keys, _ = scalebox("10:0.1:0,20:16777217:0", "0,1", "right:50:0")
    check(keys == [(10, 0.1), (25, 16777217)], f"a stretch in time keeps the values: {keys}")
    # Stretched in value only, keys past frame 16777216 keep their frames: they moved to
    # 16777216 and 16777224, the frames taken through floats.
    out = kv("curve", "scalebox", "16777217:0:0,16777219:1:0", "--select", "0,1", "--range", "16777200,16777300",
             "--width", 1000, "--fps", 30, "--drag", "top:0:-50").stdout.splitlines()
    keys = [k[0] for k in keys_of(out[1])] if len(out) > 1 else out
    check(keys == [16777217, 16777219], f"a stretch in value past frame 2^24 keeps the frames: {keys}")
    # A selected key scaled onto a key that is not selected would replace it: the scaling is
    # refused and every key kept; past it, the unselected key stays between the scaled ones.
    four = "0:0:0,10:1:0,20:2:0,30:3:0"
    for drag in ("right:100:0", "left:-100:0"):
        _, keys, _ = scalebox(four, "1,2", drag)
        check(keys == [(0, 0), (10, 1), (20, 2), (30, 3)], f"{drag} onto an unselected key: {keys}")
    _, keys, _ = scalebox(four, "1,2", "right:150:0")
    check(keys == [(0, 0), (10, 1), (30, 3), (35, 2)], f"scaled past an unselected key: {keys}")


# ---- Packed words --------------------------------------------------------------------------


def word(*args):
    return int(kv("mesh", "packword", *args).stdout.split("=")[1], 16)


def check_packing():
    for c, q in ((-1, 0), (-0.5, 256), (0, 511), (0.5, 767), (1, 1022)):
        w = word("normal", c, c, c)
        check([(w >> s) & 1023 for s in (0, 10, 20)] == [q] * 3 and w >> 30 == 0, f"q({c}) = {q}: {w:#x}")
    check(word("normal", 1, -1, 0) == 1022 | 0 << 10 | 511 << 20, "packNormal(1, -1, 0)")
    n = word("normal", 0.25, -0.75, 0.5)
    check(word("tangent", 0.25, -0.75, 0.5, 5) == word("tangent", 0.25, -0.75, 0.5, 1) == n | 1 << 30, "w 5 = w 1")
    check(word("tangent", 0.25, -0.75, 0.5, 3) == n | 3 << 30, "w 3 sets bits 30-31")
    check(word("tangent", 0.25, -0.75, 0.5, 0) == n, "w 0 = packNormal")
    for scale, want in (("-1", "packed=0"), ("0", "packed=1"), ("-0", "packed=1"), ("nan", "packed=0")):
        got = kv("mesh", "texcoord-packed", scale).stdout.strip()
        check(got == want, f"texcoord-packed {scale}: {got}")
    got = kv("anim", "staging-defaults").stdout.strip()
    check(got == "active=0 enabled=1 min=inf,inf,inf max=-inf,-inf,-inf", f"staging defaults: {got}")
    check(kv("mesh", "packword", "normal", 1, 2, ok=False).returncode == 1, "a missing component is refused")


check_clock()
check_block()
check_retiming()
check_retimed_evaluation()
check_scaler()
check_curves()
check_box()
check_packing()
if FAILURES:
    raise SystemExit(f"{len(FAILURES)} failure(s)")
print("timeline checks passed")
