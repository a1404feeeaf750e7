#!/usr/bin/env python3
"""kvtool anim animset checked from outside: an external model's animation set written by
Python ("AnimSet", "CustAnim" and the imported set), its clip choice and time mapping against
the worked cases, lengths and frame ranges, the written blocks parsed with struct, the read
defaults and the stasis read.

usage: kvtool_animplayback_check.py KVTOOL
"""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from importedsetblocks import block, read_blocks, set_blocks, text  # noqa: E402

KVTOOL = sys.argv[1]


def run(path, *args):
    p = subprocess.run([KVTOOL, "anim", "animset", path, *map(str, args)], capture_output=True, text=True,
                       errors="replace")
    assert p.returncode == 0, f"{args}: {p.returncode} {p.stderr}"
    return p


def animset(path, clips, customs=(), speed=1.0, index=0, loop=True, extra=b"", fields=None):
    """clips: [(start, length, fps, frames)]; customs: [(name, start, end)]."""
    if fields is None:
        fields = [("anmndx", struct.pack("<i", index)), ("anmspeed", struct.pack("<f", speed)),
                  ("wraploop", bytes([loop])), ("bkdanims", struct.pack("<I", len(clips))),
                  ("cstanims", struct.pack("<I", len(customs))), ("anmscale", struct.pack("<f", 1.0))]
    data = block("AnimSet", fields)
    for name, start, end in customs:
        data += block("CustAnim", [("name", text(name)), ("startF", struct.pack("<I", start)),
                                   ("endF", struct.pack("<I", end))])
    if clips:
        data += set_blocks({"scale": 1.0, "deformers": [], "clips": [
            {"name": f"c{i}", "fps": fps, "start": start, "len": length, "objects": [
                {"name": "o", "node": 0, "parent": 0, "frames": frames, "fps": 30.0, "keys": {}}]}
            for i, (start, length, fps, frames) in enumerate(clips)]})
    open(path, "wb").write(data + extra)
    return path


def times(path, spec, *options):
    lines = run(path, *options, "time", spec).stdout.strip().split("\n")
    return [(int(l.split()[1].split("=")[1]), float(l.split()[2].split("=")[1])) for l in lines]


def near(got, want):
    return all(g[0] == w[0] and abs(g[1] - w[1]) < 1e-5 for g, w in zip(got, want)) and len(got) == len(want)


def check_worked_cases(tmp):
    cases = [
        # (set, times, options, expected [(sampled, clip time)])
        (dict(clips=[(0, 4, 30, 120)]), "2,4", ["--fps", 25, "--progress-keys", "0:0:0,100:1:0"],
         [(0, 2.0), (0, 0.0)]),
        (dict(clips=[(0, 3, 30, 90)], speed=2.0), "2", [], [(0, 1.0)]),
        (dict(clips=[(0, 3, 30, 90)], speed=-1.0), "1", [], [(0, 2.0)]),
        (dict(clips=[(10, 4, 30, 120)], speed=-1.0), "1", [], [(0, 13.0)]),
        (dict(clips=[(0, 8, 30, 240)] * 3), "3,2", ["--current-keys", "0:0:2,60:2:2"], [(2, 1.0), (2, 2.0)]),
        (dict(clips=[(0, 10, 30, 300)], customs=[("cut", 30, 90)]), "0", ["--progress-keys", "0:0.5:0", "--index", 2],
         [(0, 2.0)]),
        (dict(clips=[(0, 10, 30, 300)], customs=[("cut", 30, 90)]), "3", ["--index", 2], [(0, 2.0)]),
        (dict(clips=[(0, 10, 30, 300)], customs=[("cut", 30, 90)]), "3", ["--index", 1], [(1, 0.0)]),
        (dict(clips=[(5, 0, 30, 1)]), "0,7.5", [], [(0, 5.0), (0, 5.0)]),
        (dict(clips=[(0, 10, 0, 1)], customs=[("cut", 30, 90)]), "1", ["--index", 2], [(0, 0.0)]),
    ]
    for k, (s, spec, options, want) in enumerate(cases):
        path = animset(f"{tmp}/case{k}.blk", **s)
        got = times(path, spec, *options)
        assert near(got, want), (k, got, want)
    # An index past the ranges: clip time 0, warned only when custom ranges exist.
    for customs, warned in (([("cut", 30, 90)], True), ([], False)):
        path = animset(f"{tmp}/past.blk", [(0, 10, 30, 300)], customs)
        p = run(path, "time", "1", "--index", 5)
        assert p.stdout.strip().endswith("clip=0") and ("Bad custom animation index 5" in p.stderr) == warned, p


def check_lengths_and_info(tmp):
    path = animset(f"{tmp}/info.blk", [(0, 4, 30, 120), (1, 2.5, 24, 60)], [("a", 30, 90), ("b", 90, 30)],
                   speed=2.0)
    for index, length, frames in [(0, 4, (0, 119)), (1, 2.5, (0, 59)), (2, 0, (0, 0)), (3, 2, (30, 90)),
                                  (4, -2, (90, 30)), (5, 0, (0, 0))]:
        assert run(path, "length", index).stdout.strip() == f"length={length:.9g}", index
        assert run(path, "range", index).stdout.strip() == f"first={frames[0]} last={frames[1]}", index
    info = run(path, "--fps", 24, "info").stdout.strip().split("\n")
    assert info == ["custom a 30 90 1.25", "custom b 90 30 0",
                    "current=0 speed=2 loop=1 clips=2 customs=2 max=4"], info
    still = animset(f"{tmp}/still.blk", [(0, 4, 30, 120)], [("a", 0, 60)], speed=0.0)
    assert run(still, "info").stdout.split("\n")[0] == "custom a 0 60 0"


def check_blocks(tmp):
    path = animset(f"{tmp}/w.blk", [(0, 4, 30, 120)], [("a", 3, 9), ("bb", 1, 2)], speed=-1.5, index=2,
                   loop=False)
    run(path, "write", f"{tmp}/out.blk")
    blocks = read_blocks(open(f"{tmp}/out.blk", "rb").read())
    names = [n for n, _ in blocks]
    assert names[:4] == ["AnimSet", "CustAnim", "CustAnim", "BkdAnms"], names
    fields = blocks[0][1]
    assert [(t, len(v)) for t, v in fields] == [("anmndx", 4), ("anmspeed", 4), ("wraploop", 1), ("bkdanims", 4),
                                                ("cstanims", 4), ("anmscale", 4)], fields
    values = dict(fields)
    assert struct.unpack("<i", values["anmndx"])[0] == 2 and struct.unpack("<f", values["anmspeed"])[0] == -1.5
    assert values["wraploop"] == b"\0" and struct.unpack("<I", values["cstanims"])[0] == 2
    assert dict(blocks[2][1])["name"] == text("bb") and struct.unpack("<I", dict(blocks[2][1])["endF"])[0] == 2
    # Read defaults: no "cstanims" keeps the constructed range; no "AnimSet" gives speed 1, index 0.
    bare = animset(f"{tmp}/bare.blk", [], fields=[("anmspeed", struct.pack("<f", 1.0))])
    assert run(bare, "info").stdout.split("\n")[0] == "custom Custom #1 0 5 0.166666672"
    none = f"{tmp}/none.blk"
    open(none, "wb").write(block("Other", [("x", b"\0")]))
    assert run(none, "info").stdout.strip().split("\n")[-1] == "current=0 speed=1 loop=1 clips=0 customs=1 max=0"
    # More ranges announced than stored: the ones present are kept.
    short = animset(f"{tmp}/short.blk", [], [("a", 1, 4)], fields=[("cstanims", struct.pack("<I", 9))])
    assert run(short, "info").stdout.split("\n")[:2] == ["custom a 1 4 0.100000001", "current=0 speed=1 loop=1 "
                                                         "clips=0 customs=1 max=0"]


def check_stasis(tmp):
    marker = block("Marker", [("x", b"\1")])
    path = animset(f"{tmp}/stasis.blk", [(0, 4, 30, 120), (0, 2, 30, 60)], [("a", 0, 30)], extra=marker)
    assert run(path, "stasis-read").stdout.strip() == "retrieved=1 clips=2 next=Marker"


def main():
    with tempfile.TemporaryDirectory() as tmp:
        check_worked_cases(tmp)
        check_lengths_and_info(tmp)
        check_blocks(tmp)
        check_stasis(tmp)
    print("kvtool anim animset: all checks passed")


if __name__ == "__main__":
    main()
