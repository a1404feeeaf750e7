#!/usr/bin/env python3
"""The animation panel of an external model through kvtool gui run: the list of clips, base
pose and custom ranges, choosing a range, adding and deleting ranges, the lengths at a speed,
a negative frame refused, and the set's blocks after a scene save read back by a second run."""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvanimpanel")
TMP = RUN.tmp
# Two clips of 30 frames, "Rig|Bend" and "Rig|Twist".
MODEL = os.path.abspath("tests/data/import/fbx/blender_rig_anim.fbx")
SCENE = os.path.join(TMP, "ext.qxscene")
done = subprocess.run([KVTOOL, "scene", "run", RUN.write("s.txt", "new\nimport %s\nsave %s\n" % (MODEL, SCENE))],
                      capture_output=True, text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])


def script(scene, body, name):
    path = RUN.write(name + ".kvs", "main 800 900\nscene %s\nadd animpanel ap blender_rig_anim\npass\n%s" % (scene, body))
    r = subprocess.run([KVTOOL, "gui", "run", path, "--out", TMP], capture_output=True, text=True, timeout=600)
    RUN.check(r.returncode == 0, "%s: exit %d: %s" % (name, r.returncode, r.stderr.strip().splitlines()[-1:]))
    out = {}
    for line in r.stdout.splitlines():
        key, sep, value = line.partition("=")
        if sep and key in ("animset", "saved"):
            out.setdefault(key, []).append(json.loads(value))
        elif sep and key == "keys":
            out.setdefault(key, []).append(value)
    return out


def enter(box, text):
    return "click %s\ncombo Ctrl+A\ntype %s\nkey Return\npass\n" % (box, text)


SAVED = os.path.join(TMP, "saved.qxscene")
p = script(SCENE, "print animset ap\nchoose ap/list \"Custom #1\"\npass\nprint animset ap\nclick ap/add\npass\n"
           "print animset ap\nclick ap/range0/delete\npass\nprint animset ap\n" + enter("ap/range0/start", "30") +
           enter("ap/range0/end", "90") + "print animset ap\n" + enter("ap/range0/start", "-5") + "print animset ap\n" +
           enter("ap/speed", "0") + "print animset ap\n" + enter("ap/speed", "1") + "scene save %s\n" % SAVED, "panel")
sets = p.get("animset", [])
RUN.check(len(sets) == 7, "seven prints: %d" % len(sets))
if len(sets) == 7:
    base = ["Rig|Bend", "Rig|Twist", "Base Pose(None)"]
    RUN.check(sets[0]["list"] == base + ["Custom #1"], "the list: %r" % sets[0]["list"])
    RUN.check(sets[1]["current"] == 3, "choosing Custom #1: current %r" % sets[1]["current"])
    RUN.check([r["name"] for r in sets[2]["ranges"]] == ["Custom #1", "Custom #2"], "Add New Set: %r" % sets[2]["ranges"])
    RUN.check(sets[3]["list"] == base + ["Custom #2"] and len(sets[3]["ranges"]) == 1,
              "deleting Custom #1 leaves Custom #2 at index n + 1: %r" % sets[3]["list"])
    RUN.check(sets[4]["ranges"][0] == {"name": "Custom #2", "start": 30, "end": 90, "length": "2.00"},
              "frames 30 to 90 at speed 1 and 30 fps: %r" % sets[4]["ranges"])
    RUN.check(sets[5]["ranges"][0]["start"] == 30, "a negative start is refused: %r" % sets[5]["ranges"])
    RUN.check(sets[6]["speed"] == 0 and sets[6]["ranges"][0]["length"] == "0.00", "speed 0: %r" % sets[6])
RUN.check(p.get("saved") == [1], "scene save: %r" % p.get("saved"))
# Deleting a range renumbers the ranges after it: the animation shown and the "CurrentAnimation"
# keys keep naming the same range; those that named the deleted last range name the one before
# it (here the base pose).
p = script(SCENE, "click ap/add\npass\nscenecmd key blender_rig_anim CurrentAnimation 10 4\n"
           "scenecmd key blender_rig_anim CurrentAnimation 20 3\nscenecmd key blender_rig_anim CurrentAnimation 30 1\n"
           "choose ap/list \"Custom #2\"\npass\nclick ap/range0/delete\npass\nprint animset ap\n"
           "click ap/range0/delete\npass\nprint animset ap\n"
           "scenecmd keys blender_rig_anim CurrentAnimation\n", "renumber")
sets = p.get("animset", [])
RUN.check(len(sets) == 2 and sets[0]["current"] == 3 and sets[0]["list"][3] == "Custom #2",
          "Custom #2 stays the animation shown after Custom #1 is deleted: %r" % (sets and sets[0]))
RUN.check(len(sets) == 2 and sets[1]["current"] == 2, "deleting the last range shows the base pose: %r" % sets[-1:])
RUN.check(p.get("keys") == ["10:2,20:2,30:1"], "the CurrentAnimation keys renumbered: %r" % p.get("keys"))
data = open(SAVED, "rb").read() if os.path.exists(SAVED) else b""
RUN.check(b"AnimSet" in data and b"CustAnim" in data, "the saved scene has the set's blocks")
p = script(SAVED, "print animset ap\n", "readback")
back = (p.get("animset") or [{}])[0]
RUN.check(back.get("current") == 3 and back.get("speed") == 1 and
          back.get("ranges") == [{"name": "Custom #2", "start": 30, "end": 90, "length": "2.00"}],
          "read back: %r" % back)
# "Import From Model": the chosen file's clips join the list and the last one becomes current.
# Keys of "CurrentAnimation" that named the base pose or a custom range follow them down the list.
p = script(SCENE, "dialog %s\nclick ap/import\npass\nprint animset ap\n" % MODEL, "import")
got = (p.get("animset") or [{}])[0]
RUN.check(got.get("list") == ["Rig|Bend", "Rig|Twist"] * 2 + ["Base Pose(None)", "Custom #1"] and got.get("current") == 3,
          "imported clips: %r" % got)
p = script(SCENE, "scenecmd key blender_rig_anim CurrentAnimation 10 2\n"
           "scenecmd key blender_rig_anim CurrentAnimation 20 3\n"
           "scenecmd key blender_rig_anim CurrentAnimation 30 1\ndialog %s\nclick ap/import\npass\n"
           "scenecmd keys blender_rig_anim CurrentAnimation\n" % MODEL, "importkeys")
RUN.check(p.get("keys") == ["10:4,20:5,30:1"], "the CurrentAnimation keys after the import: %r" % p.get("keys"))

print("%d failures" % len(RUN.failures))
sys.exit(1 if RUN.failures else 0)
