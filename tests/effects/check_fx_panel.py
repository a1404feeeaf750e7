#!/usr/bin/env python3
"""kvtool gui run: the checkered effect's settings panel on the headless desktop, built as the
layers window builds it: the projection drawer from the panel registry, one colour drawer per
shown channel but Normal, the settings rows, edits that reach the effect, the invert toggle,
Reset Defaults (invert and the projection mode kept), and a panel for no channel disabled.

Usage: check_fx_panel.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import shutil
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
folder = tempfile.mkdtemp(prefix="fx_panel_")
atexit.register(shutil.rmtree, folder, ignore_errors=True)
scene = os.path.join(folder, "scene.kvs")
with open(scene, "w") as f:
    f.write("add PNTO P\nproject P size 64 64\nlayers P layer C\nlayers P effect C CXRD\n"
            "layers P projection C 3D\n")

HEAD = f"main 1200 900\nscene {scene}\nscenecmd project P current\n"


def controls(panel):
    return {ctl["name"]: ctl for ctl in panel["controls"]}


p = c.script(HEAD + "add fxpanel d C channels 0x26\nprint panel d\n", "mask")
panel = p["panel"][0]
drawers = [d["title"] for d in panel["drawers"]]
c.check(drawers == ["Projection", "Transform", "Material Properties", "Albedo", "Roughness", "Checkered Settings"],
        f"drawers for Normal, Albedo and Roughness: {drawers}")
named = controls(panel)
c.check("d/Projection/Projection Method" in named, "the projection drawer comes from the panel registry")
c.check(named.get("d/Checkered Settings/Tile Count", {}).get("value") == 128, "tile count row")
c.check(all(ctl["enabled"] for ctl in panel["controls"]), "a panel with channels is enabled")

EDIT = HEAD + """add fxpanel d C channels 0x4
print panel d
typeinto "d/Checkered Settings/Tile Count.box" 12
click "d/Checkered Settings/Intensity.box#2"
print fx C
print panel d
click "d/Checkered Settings/Reset Defaults"
print fx C
"""
p = c.script(EDIT, "edit")
before, after = p["fx"]
c.check(before["params"]["tile count"] == 12 and before["fields"]["tilecnt"] == 12, f"typed tile count: {before['params']}")
c.check(before["params"]["invert"] is True, "the invert toggle flips invert")
toggle = [controls(panel)["d/Checkered Settings/Intensity.box#2"]["text"] for panel in p["panel"]]
c.check(toggle == ["invert_off.tga", "invert_on.tga"], f"the toggle shows its state's image: {toggle}")
c.check(before["hash"]["2"] != after["hash"]["2"], "Reset Defaults changes the settings hash")
c.check(after["params"]["tile count"] == 128 and after["params"]["invert"] is True,
        f"Reset Defaults restores the tile count and keeps invert: {after['params']}")

# A tile count typed past the slider's ends is held to them (1 to 1024), as a saved project
# reopens it: 5000 was kept and drawn as 5000 tiles, then read back as 1024.
TYPED = HEAD + "add fxpanel d C channels 0x4\n" + "".join(
    f'typeinto "d/Checkered Settings/Tile Count.box" {n}\nprint fx C\n' for n in (5000, 0, -4, 1024))
got = [fx["fields"]["tilecnt"] for fx in c.script(TYPED, "typed").get("fx", [])]
c.check(got == [1024, 1, 1, 1024], f"typed tile counts 5000, 0, -4 and 1024 are held: {got}")

# A panel whose layer a load replaced edits the effect it was built on, which it keeps alive; the
# loaded project's effect is untouched. Clicking it ended the run with a segmentation fault.
saved = os.path.join(folder, "saved.scn")
p = c.script(HEAD + f"add fxpanel d C channels 0x4\nscenecmd save {saved}\nscenecmd load {saved}\n"
             'scenecmd project P current\nclick "d/Checkered Settings/Intensity.box#2"\n'
             'typeinto "d/Checkered Settings/Tile Count.box" 7\npass\nprint fx C\n', "stale panel")
loaded = (p.get("fx") or [{}])[0].get("fields", {})
c.check(loaded.get("invert") == 0 and loaded.get("tilecnt") == 128, f"the loaded layer is untouched: {loaded}")

p = c.script(HEAD + "add fxpanel d C channels 0\nprint panel d\n", "none")
panel = p["panel"][0]
c.check([d["title"] for d in panel["drawers"]] == ["Projection", "Transform", "Material Properties", "Checkered Settings"],
        "no channel: no colour drawers")
settings = [ctl for ctl in panel["controls"] if ctl["name"].startswith("d/Checkered Settings/")]
c.check(settings and not any(ctl["enabled"] for ctl in settings), "no channel: the settings rows are disabled")

sys.exit(c.finish())
