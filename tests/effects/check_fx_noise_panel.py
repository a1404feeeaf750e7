#!/usr/bin/env python3
"""kvtool gui run: the turbulence, Voronoi and cellular settings panels on the headless desktop,
built as the layers window builds them: their drawers and rows, "Noise Passes" held to 1..100
whether typed or set from outside, the parameter named "macro warp amount" showing in its row,
the invert toggle, Reset Defaults, and a panel for no channel disabled.

Usage: check_fx_noise_panel.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import shutil
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
folder = tempfile.mkdtemp(prefix="fx_noise_panel_")
atexit.register(shutil.rmtree, folder, ignore_errors=True)


def head(tag, extra=""):
    scene = os.path.join(folder, f"{tag}.kvs")
    with open(scene, "w") as f:
        f.write(f"add PNTO P\nproject P size 64 64\nlayers P layer C\nlayers P effect C {tag}\n{extra}")
    return f"main 1200 900\nscene {scene}\nscenecmd project P current\n"


def controls(panel):
    return {ctl["name"]: ctl for ctl in panel["controls"]}


ROWS = {
    "TURB": ("Turbulence Settings", ["Intensity", "Scale", "Frequency", "Amplitude", "Macro Contrast", "Micro Contrast",
                                     "Macro Warp Amount", "Macro Warp Detail", "Micro Warp Amount", "Micro Warp Detail",
                                     "Noise Passes", "Random Seed", "Reset Defaults"]),
    "VRNI": ("Voronoi Settings", ["Intensity", "Scale", "Jitter", "Smoothing", "Phase", "Warp Amount", "Warp Detail",
                                  "Random Seed", "Reset Defaults"]),
    "CELL": ("Cellular Settings", ["Intensity", "Scale", "Jitter", "Smoothing", "Phase", "Warp Amount", "Warp Detail",
                                   "Random Seed", "Reset Defaults"]),
}
for tag, (title, rows) in ROWS.items():
    p = c.script(head(tag) + "add fxpanel d C channels 0x24\nprint panel d\n", f"{tag} rows")
    panel = p["panel"][0]
    drawers = [d["title"] for d in panel["drawers"]]
    # Material Properties holds one drawer per shown channel (never Normal: mask 0x24 is Albedo and
    # Roughness), then the effect's own settings.
    c.check("Projection" in drawers and drawers[-4:] == ["Material Properties", "Albedo", "Roughness", title],
            f"{tag} drawers: {drawers}")
    named = controls(panel)
    missing = [r for r in rows if f"d/{title}/{r}" not in named]
    c.check(not missing, f"{tag}: rows missing {missing}")
    c.check(any(n.startswith("d/Albedo/") for n in named) and any(n.startswith("d/Roughness/") for n in named),
            f"{tag}: one gradient row per shown channel")
    c.check(all(ctl["enabled"] for ctl in panel["controls"]), f"{tag}: a panel with channels is enabled")
    p = c.script(head(tag) + "add fxpanel d C channels 0\nprint panel d\n", f"{tag} none")
    settings = [ctl for ctl in p["panel"][0]["controls"] if ctl["name"].startswith(f"d/{title}/")]
    c.check(settings and not any(ctl["enabled"] for ctl in settings), f"{tag}: no channel disables the rows")

# Scale typed within the slider (8000) is kept by a save and reopen; typed past it, held to 1 and
# 10000. A read held 8000 to 4096 and typed values were kept as typed.
saved = os.path.join(folder, "saved.scn")
for tag, title in (("TURB", "Turbulence Settings"), ("VRNI", "Voronoi Settings"), ("CELL", "Cellular Settings")):
    got = []
    for typed in (8000, 100000, -5):
        # (The panel goes with the effect the load replaces: one script per value.)
        text = (head(tag) + f'add fxpanel d C channels 0x4\ntypeinto "d/{title}/Scale.box" {typed}\nprint fx C\n'
                f"scenecmd save {saved}\nscenecmd load {saved}\nscenecmd project P current\nprint fx C\n")
        got += [fx["fields"]["unitcnt"] for fx in c.script(text, f"{tag} scale {typed}").get("fx", [])]
    c.check(got == [8000, 8000, 10000, 10000, 1, 1], f"{tag}: typed scales 8000, 100000, -5 and reopened: {got}")

# Noise passes typed out of range, then the panel's invert toggle and Reset Defaults.
EDIT = head("TURB", 'layers P param C "macro warp amount" 0.375\n') + """add fxpanel d C channels 0x4
print panel d
typeinto "d/Turbulence Settings/Noise Passes.box" 0
print fx C
typeinto "d/Turbulence Settings/Noise Passes.box" 250
click "d/Turbulence Settings/Intensity.box#2"
print fx C
click "d/Turbulence Settings/Reset Defaults"
print fx C
"""
p = c.script(EDIT, "edit")
shown = controls(p["panel"][0])
c.check(shown.get("d/Turbulence Settings/Macro Warp Amount", {}).get("value") == 0.375,
        "the parameter \"macro warp amount\" shows in its row")
zero, capped, reset = p["fx"]
c.check(zero["params"]["noise passes"] == 1, f"0 typed leaves 1: {zero['params']}")
c.check(capped["params"]["noise passes"] == 100, f"250 typed leaves 100: {capped['params']}")
c.check(capped["params"]["invert"] is True, "the invert toggle flips invert")
c.check(reset["params"]["noise passes"] == 3 and reset["params"]["macro warp amount"] == 0 and
        reset["params"]["invert"] is False, f"Reset Defaults: {reset['params']}")
c.check(capped["hash"]["2"] != reset["hash"]["2"], "Reset Defaults changes the settings hash")

sys.exit(c.finish())
