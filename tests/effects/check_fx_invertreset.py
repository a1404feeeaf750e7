#!/usr/bin/env python3
"""kvtool gui run: an effect panel's invert toggles after Reset Defaults, on the headless desktop.
The reset clears the effect's invert flag and the channel gradients' invert flags; the toggles
must show them cleared, and the next click must invert again. (They kept showing "on", and the
first click after the reset only turned the toggle off while the effect stayed as it was.)
The main window is tall enough for the Scratch panel's Reset Defaults to lie on it.

Usage: check_fx_invertreset.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
folder = tempfile.mkdtemp(prefix="fx_invertreset_")
atexit.register(shutil.rmtree, folder, ignore_errors=True)

# tag: (the effect's invert toggle, its Reset Defaults button, the name of its invert parameter)
CASES = {
    "PRLN": ("d/Perlin Settings/Intensity.box#2", "d/Perlin Settings/Reset Defaults"),
    "CLDS": ("d/Clouds Settings/Intensity.box#2", "d/Clouds Settings/Reset Defaults"),
    "SCRT": ("d/Scratch Settings/button", "d/Scratch Settings/Reset Defaults"),
    "TILE": ("d/Tiles/button", "d//Reset Defaults"),
    "gOCC": ("d/Occlusion Settings/ Intensity.box#2", "d/Occlusion Settings/Reset Defaults"),
    "gCUR": ("d/Curvature Settings/ Intensity.box#2", "d/Curvature Settings/Reset Defaults"),
}
GRADIENT = "d/Albedo/button"

for tag, (toggle, reset) in CASES.items():
    scene = os.path.join(folder, f"{tag}.kvs")
    with open(scene, "w") as f:
        f.write(f"add PNTO P\nproject P size 64 64\nlayers P layer C\nlayers P effect C {tag}\n")
    head = f"main 1200 1600\nscene {scene}\nscenecmd project P current\nadd fxpanel d C channels 0x4\nprint panel d\n"
    first = c.script(head, f"{tag} panel")
    names = {ctl["name"] for ctl in first["panel"][0]["controls"]}
    gradient = GRADIENT in names
    text = head + f'click "{toggle}"\n' + (f'click "{GRADIENT}"\n' if gradient else "")
    text += f'print fx C\nclick "{reset}"\nprint fx C\nprint panel d\nclick "{toggle}"\nprint fx C\nprint panel d\n'
    p = c.script(text, f"{tag} reset")
    fx, panels = p.get("fx", []), p.get("panel", [])
    c.check(len(fx) == 3 and len(panels) == 3, f"{tag}: three effect and panel prints")
    if len(fx) != 3 or len(panels) != 3:
        continue
    shown = [{ctl["name"]: ctl["text"] for ctl in panel["controls"]} for panel in panels]
    c.check(fx[0]["params"]["invert"] is True, f"{tag}: the toggle inverts ({fx[0]['params']['invert']})")
    c.check(fx[1]["params"]["invert"] is False, f"{tag}: Reset Defaults clears invert")
    c.check(shown[1][toggle] == "invert_off.tga", f"{tag}: after the reset the toggle shows {shown[1][toggle]}")
    c.check(fx[2]["params"]["invert"] is True and shown[2][toggle] == "invert_on.tga",
            f"{tag}: the first click after the reset inverts again: {fx[2]['params']['invert']}, {shown[2][toggle]}")
    if gradient:
        # The gradient's own invert button shows the flag the reset cleared.
        c.check(shown[1][GRADIENT] == "invert_off.tga",
                f"{tag}: after the reset the gradient's invert button shows {shown[1][GRADIENT]}")

sys.exit(c.finish())
