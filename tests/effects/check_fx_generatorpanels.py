#!/usr/bin/env python3
"""kvtool gui run: the settings panels of the occlusion, curvature, Perlin, clouds and tiles
layers on the headless desktop, as the layers window builds them: their drawers, the rows'
tooltip keys, the Perlin panel's Noise Passes held to 1..100 when typed, and each panel's Reset
Defaults putting an edited setting back.

Usage: check_fx_generatorpanels.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import shutil
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
folder = tempfile.mkdtemp(prefix="fx_genpanels_")
atexit.register(shutil.rmtree, folder, ignore_errors=True)
scene = os.path.join(folder, "scene.kvs")
LAYERS = {"O": "gOCC", "C": "gCUR", "N": "PRLN", "L": "CLDS", "T": "TILE"}
with open(scene, "w") as f:
    lines = ["add PNTO P", "project P size 64 64"]
    for name, tag in LAYERS.items():
        lines += [f"layers P layer {name}", f"layers P effect {name} {tag}"]
    f.write("\n".join(lines) + "\n")
HEAD = f"main 1200 900\nscene {scene}\nscenecmd project P current\n"

WANT = {
    "O": (["Occlusion Settings"], ["painteffect_occlusion_intensity", "painteffect_occlusion_invert",
                                   "painteffect_occlusion_contrast", "painteffect_occlusion_contrast_center",
                                   "painteffect_occlusion_sharpen", "painteffect_occlusion_reset_defaults"]),
    "C": (["Curvature Settings"], ["painteffect_curvature_edge_intensity", "painteffect_curvature_edge_thickness",
                                   "painteffect_curvature_cavity_intensity", "painteffect_curvature_cavity_thickness",
                                   "painteffect_curvature_sharpen", "painteffect_curvature_reset_defaults"]),
    "N": (["Perlin Settings"], ["painteffect_perlin_intensity", "painteffect_perlin_scale",
                                "painteffect_perlin_sampling", "painteffect_perlin_macro_contrast",
                                "painteffect_perlin_noisepasses", "painteffect_seed_value",
                                "painteffect_perlin_reset_defaults"]),
    "L": (["Clouds Settings"], ["painteffect_clouds_intensity", "painteffect_clouds_invert",
                                "painteffect_clouds_scale", "painteffect_clouds_granularity",
                                "painteffect_clouds_warp_amount", "painteffect_clouds_warp_detail",
                                "painteffect_clouds_reset_defaults"]),
    "T": (["Tiles", "Grout"], ["painteffect_tiles_tile_color", "painteffect_tiles_grout_color",
                               "painteffect_tiles_shadow_color", "painteffect_tiles_tile_count",
                               "painteffect_tiles_rot_max_z", "painteffect_tiles_groutdepth",
                               "painteffect_tiles_reset_defaults"]),
}


def walk_titles(drawers):
    out = []
    for d in drawers:
        out.append(d["title"])
        out += walk_titles(d.get("drawers", []))
    return out


for name, (drawers, tips) in WANT.items():
    p = c.script(HEAD + f"add fxpanel d {name} channels 0x24\nprint panel d\n", name)
    panel = p["panel"][0]
    titles = walk_titles(panel["drawers"])
    for title in drawers:
        c.check(title in titles, f"{LAYERS[name]}: drawer {title} in {titles}")
    have = {ctl.get("tooltip") for ctl in panel["controls"]}
    for key in tips:
        c.check(key in have, f"{LAYERS[name]}: tooltip {key}")

# Noise Passes typed out of range into the Perlin panel, then each panel's Reset Defaults putting
# an edited setting back.
EDIT = HEAD + """add fxpanel d N channels 0x4
typeinto "d/Perlin Settings/Noise Passes.box" 0
print fx N
typeinto "d/Perlin Settings/Noise Passes.box" 250
print fx N
"""
zero, capped = c.script(EDIT, "perlin passes")["fx"]
c.check(zero["params"]["noise passes"] == 1, f"PRLN: 0 typed leaves 1 pass: {zero['params']}")
c.check(capped["params"]["noise passes"] == 100, f"PRLN: 250 typed leaves 100 passes: {capped['params']}")
# The spinner dragged from 3 down past 0 leaves 1 pass (the unsigned count once wrapped to 100).
SPIN = '"d/Perlin Settings/Noise Passes"'
DRAG = HEAD + f"""add fxpanel d N channels 0x4
typeinto "d/Perlin Settings/Noise Passes.box" 3
move {SPIN}
press
move {SPIN} 0 10
move {SPIN} 0 60
release
print fx N
"""
dragged = c.script(DRAG, "perlin passes dragged")["fx"][0]
# print fx reads the stored integers as integers: the tiles' seed and the Perlin passes (a seed
# typed past the int range, 0x7FFFFFFF, once printed as a float "nan" and broke the JSON).
SEED = HEAD + """add fxpanel d T channels 0x4
typeinto "d/Tiles/Random Seed.box" 7
print fx T
typeinto "d/Tiles/Random Seed.box" 99999999999
print fx T
print fx N
"""
seeds = c.script(SEED, "tiles seed")["fx"]
c.check([s["fields"]["seed"] if isinstance(s, dict) else s for s in seeds[:2]] == [7, 2147483647] and
        isinstance(seeds[2], dict) and seeds[2]["fields"]["passes"] == seeds[2]["params"]["noise passes"],
        f"stored seeds 7 and 2147483647 and the Perlin passes as integers: {[str(s)[-300:] for s in seeds]}")
c.check(dragged["params"]["noise passes"] == 1, f"PRLN: dragged below 0 leaves 1 pass: {dragged['params']}")
for name, title, param, edited, default in [("O", "Occlusion Settings", "intensity", 3, 1),
                                            ("C", "Curvature Settings", "contrast", 2.5, 1),
                                            ("N", "Perlin Settings", "macro contrast", 3, 0.8),
                                            ("L", "Clouds Settings", "granularity", 0.5, 0),
                                            ("T", "", "grout width", 0.7, 0.1)]:
    reset = HEAD + f"""scenecmd layers P param {name} "{param}" {edited}
add fxpanel d {name} channels 0x4
print fx {name}
click "d/{title}/Reset Defaults"
print fx {name}
"""
    shown = c.script(reset, f"{LAYERS[name]} reset").get("fx", [])
    if len(shown) != 2:
        c.check(False, f"{LAYERS[name]}: Reset Defaults could not be pressed")
        continue
    before, after = shown
    c.check(abs(before["params"][param] - edited) < 1e-6 and abs(after["params"][param] - default) < 1e-6,
            f"{LAYERS[name]}: Reset Defaults puts {param} back to {default}: "
            f"{before['params'].get(param)} -> {after['params'].get(param)}")

sys.exit(c.finish())
