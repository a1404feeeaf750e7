#!/usr/bin/env python3
"""kvtool gui run: the panels of one effect on a project of its own (add effectpanel): the
base-colour effect's Mask row (a slider and a box on the red value that keep green and blue at
1, marking the project dirty), the distort effect's two rows (disabled for no channel), rebuilds
with another mask and the refusals of wrong forms.

Usage: check_fx_onepanel.py KVTOOL (run in the checkout's root with Debian's Python)."""
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks, run_script  # noqa: E402

c = Checks(sys.argv[1])
HEAD = "main 1200 900\n"


def controls(panel):
    return {ctl["name"]: ctl for ctl in panel["controls"]}


def colors(fx):
    values = fx["fields"]["colors"]
    return [values[i:i + 3] for i in range(0, len(values), 3)]


p = c.script(HEAD + """add effectpanel b BASE
print panel b
print dirty b
typeinto "b/Base Color Settings/Mask.box" 0.25
print dirty b
print fx L
typeinto "b/Base Color Settings/Mask.box" 0
print fx L
print gradients b
""", "base")
panel = p["panel"][0]
named = controls(panel)
c.check([d["title"] for d in panel["drawers"]] == ["Base Color Settings"], f"one drawer: {panel['drawers']}")
c.check(named.get("b/Base Color Settings/Mask", {}).get("kind") == "slider" and
        named.get("b/Base Color Settings/Mask.box", {}).get("kind") == "textbox",
        f"a gray Mask is a slider and a box: {list(named)}")
c.check(p["dirty"] == [0, 1], f"an edit marks the project dirty: {p['dirty']}")
quarter, zero = p["fx"]
c.check(colors(quarter)[0] == [0.25, 1, 1], f"Mask 0.25 stores (0.25, 1, 1): {colors(quarter)[0]}")
c.check(colors(quarter)[1] == [0.5, 0.5, 1] and colors(quarter)[5] == [0.300000012, 1, 1],
        f"the other channels keep their defaults: {colors(quarter)[1]}, {colors(quarter)[5]}")
c.check(colors(zero)[0] == [0, 1, 1], f"Mask 0: {colors(zero)[0]}")
c.check(quarter["hash"]["0"] != zero["hash"]["0"], "the Mask value changes the settings hash")
c.check(p["gradients"] == [[]], f"no gradient rows for the base colour: {p['gradients']}")

p = c.script(HEAD + """add effectpanel d DIST
print panel d
typeinto "d/Distort Settings/Frequency.box" 0.75
print fx L
rebuild d mask 0
print panel d
""", "dist")
first, empty = p["panel"]
named = controls(first)
c.check([n for n in named] == ["d/Distort Settings/Frequency", "d/Distort Settings/Frequency.box",
                                "d/Distort Settings/Amplitude", "d/Distort Settings/Amplitude.box"],
        f"the two rows: {list(named)}")
c.check(all(ctl["enabled"] and ctl["tooltip"] is None for ctl in first["controls"]), "enabled, no tooltips")
c.check(p["fx"][0]["fields"].get("freq") == 0.75, f"the Frequency box sets freq: {p['fx'][0]['fields']}")
c.check(empty["controls"] and not any(ctl["enabled"] for ctl in empty["controls"]),
        "rebuilt for no channel, the rows are disabled")

# A noise layer's gradient rows: none for Normal, and each invert button flips its own channel.
p = c.script(HEAD + """add effectpanel t TURB mask 26
print gradients t
click "t/mp/2/invert"
print gradients t
click "t/mp/2/invert"
print gradients t
""", "turb")
rows = p["gradients"]
c.check([g["c"] for g in rows[0]] == [2, 5], f"rows for Albedo and Roughness only: {rows[0]}")
flips = [[(g["c"], g["invert"], g["icon"]) for g in r] for r in rows]
c.check(flips[1] == [(2, True, "invert_on.tga"), (5, False, "invert_off.tga")], f"one click flips Albedo only: {flips[1]}")
c.check(flips[2] == flips[0], f"a second click restores flag and icon: {flips[2]}")

for script, message in [(HEAD + "add effectpanel x ABCD\n", "Invalid EffectType ABCD"),
                        (HEAD + "add effectpanel x BASE mask zz\n", "mask"),
                        (HEAD + "add effectpanel x BASE single 30\n", "single"),
                        (HEAD + "rebuild nothing\n", "no effect panel"),
                        (HEAD + "print gradients nothing\n", "no effect panel")]:
    code, _, err = run_script(c.kvtool, script, "refused")
    text = err.decode("utf-8", "replace") if isinstance(err, bytes) else err
    c.check(code == 1 and message in text, f"refused with '{message}': {code} {text[-200:]}")

sys.exit(c.finish())
