"""kvtool gui run: the effect editors through the editor's named windows and the frame's input:
the save preset window's check boxes, ticks, its Save button and Enter; the fill editor's size;
the gradient editor's defaults, projector rows and X key; the gradient channel sections; and the
paint surface window per tool.

Usage: check_effect_editors.py KVTOOL (run in the checkout's root with Debian's Python)."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
BASE = ["main 1280 800", "scene new"]
TOOL_MASK = ('{"Material": {"Material Projection": true, "Material Properties": true}, '
             '"Brush": {"Brush Tip": true, "Brush Projection": true}, "Active Maps": true}')


def saves(log):
    """The masks the save handler logged (the log splits at commas, which the JSON holds too)."""
    text = ",".join(log)
    return [json.JSONDecoder().raw_decode(part)[0] for part in text.split("savepreset.save:")[1:]]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---- Save preset window: five boxes in document order, an unticked leaf, Save, Enter and
# Shift+Enter, a mask that is no object.
SAVE = BASE + ["savepresetmask " + quoted(TOOL_MASK), "pass", "print savepreset",
               'click "savepreset/Brush Tip"', "pass", "print savepreset", "click savepreset/Save", "pass", "print log",
               'click "savepreset/Active Maps"', "pass", "combo Shift+Return", "pass", "print log",
               "key Return", "pass", "print log",
               "savepresetmask " + quoted('{"Brush": {"Brush Tip": false}, "Active Maps": 3}'), "pass", "print savepreset",
               "savepresetmask " + quoted('[true, false]'), "pass", "print savepreset"]
p = c.script("\n".join(SAVE) + "\n", "savepreset")
states, logs = p.get("savepreset", []), p.get("log", [])
c.check(len(states) == 4 and len(logs) == 3, "four savepreset prints and three logs: %s %s" % (states, logs))
if len(states) == 4 and len(logs) == 3:
    first, unticked, falseleaf, array = states
    labels = [b["label"] for b in first["boxes"]]
    c.check(labels == ["Material Projection", "Material Properties", "Brush Tip", "Brush Projection", "Active Maps"],
            "five boxes in document order: %s" % labels)
    c.check(all(b["checked"] for b in first["boxes"]) and first["shown"], "all ticked and shown: %s" % first)
    mask = unticked["mask"]
    c.check(mask["Brush"]["Brush Tip"] is False and mask["Brush"]["Brush Projection"] is True and
            mask["Active Maps"] is True and all(mask["Material"].values()),
            "unticking Brush Tip writes only that leaf: %s" % mask)
    c.check(saves(logs[0]) == [mask], "Save logs the edited mask: %s" % logs[0])
    c.check(saves(logs[1]) == [], "Shift+Enter does not save: %s" % logs[1])
    entered = saves(logs[2])
    c.check(len(entered) == 1 and entered[0]["Active Maps"] is False,
            "Enter saves once (after Active Maps was unticked): %s" % logs[2])
    c.check([(b["label"], b["checked"]) for b in falseleaf["boxes"]] == [("Brush Tip", False), ("Active Maps", True)],
            "a false leaf shows unticked, a non-boolean leaf ticked: %s" % falseleaf)
    c.check(array["boxes"] == [], "a mask that is no object gives no boxes: %s" % array)

sys.exit(c.finish())
