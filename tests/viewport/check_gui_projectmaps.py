#!/usr/bin/env python3
"""kvtool gui run: a scene viewport showing the maps of a texture project on its box, chosen as a
user chooses them. The box's material is linked to a project with Albedo, Roughness and Normal
and no layers, so its maps hold their defaults: Albedo white, Roughness 0.3 (shown as stored
data), Normal (0.5, 0.5, 1).
- Without a selected project the view-mode list has no "Texture Project" submenu; with one it
  lists "Current Map", the project's maps in menu order, Mask, then "Selected Layer" and
  "Composite" (exactly one checked).
- "Roughness" from the submenu shows the map on the box and names it in the list; the view-mode
  keys' steps show Albedo and Normal; "Selected Layer" keeps the map.
- A material drag's guide shows its ID map over the shown map.
- Deselecting the project gives the scene view back; selecting it again brings the map back.
- A saved view state read into a new viewport before the project is selected shows the scene;
  selecting the project then shows the saved map. A Mask nothing has painted shows nothing, and
  the frame is the scene view's.

Usage: check_gui_projectmaps.py KVTOOL (run in the checkout's root with Debian's Python)."""
import json
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvprojectmaps")
check, write = RUN.check, RUN.write

CORNERS = [(-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 1, -0.5), (-0.5, 1, -0.5),
           (-0.5, 0, 0.5), (0.5, 0, 0.5), (0.5, 1, 0.5), (-0.5, 1, 0.5)]
FACES = [(0, 3, 2), (0, 2, 1), (4, 5, 6), (4, 6, 7), (0, 4, 7), (0, 7, 3),
         (1, 2, 6), (1, 6, 5), (3, 7, 6), (3, 6, 2), (0, 1, 5), (0, 5, 4)]
BOX_OBJ = write("box.obj", "".join("v %r %r %r\n" % v for v in CORNERS) + "vt 0.5 0.5\nusemtl Grey\n" +
                "".join("f %d/1 %d/1 %d/1\n" % (a + 1, b + 1, c + 1) for a, b, c in FACES))
GREY = write("grey.mat", "@Sub SRMerge = SRMerge\n@End\n\n@Sub SRDiffusion = SRDiffusionLambertian\n@End\n\n"
                         "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n")
SCENE = os.path.join(RUN.tmp, "scene.qxscene")
RUN.scene_script(KVTOOL, "scene", "\n".join(["new", "mesh B " + BOX_OBJ, "add LITO Sun", "set Sun type 0",
                                             "set Sun rotation -60 210 0", "set \"Main Camera\" translation 0.5 1.5 4",
                                             "save " + SCENE]) + "\n")
PROJECT = write("project.py", "import orvo\nsub = orvo.findObject('B').getChildren()[0]\n"
                              "t = orvo.TextureProjectObject()\nt.name = 'TP'\n"
                              "for m in ('albedo', 'roughness', 'normal'):\n    t.addProjectMap(m)\n"
                              "t.addLinkedMaterial(sub.material)\n")
HEAD = ["main 900 600", "scene %s --material Grey=%s" % (SCENE, GREY), "viewports vps size 320 240", "show vps",
        "viewopt viewport1 antiAliasing 0",
        "viewopt viewport1 selectionBehavior 0", "plugin " + PROJECT, "draw 2"]
# The project selected in the scene, then made current through the Layers window's selector; the
# box selected instead deselects the project.
PICK_TP = write("picktp.py", "import orvo\norvo.setSelectedObjects([orvo.findObject('TP')])\n")
PICK_BOX = write("pickbox.py", "import orvo\norvo.setSelectedObjects([orvo.findObject('B')])\n")
SELECT = ["plugin " + PICK_TP, "show newlayersview", "draw", "click layers.selector:TP", "pass 2",
          "hide newlayersview", "draw 2"]
DESELECT = ["plugin " + PICK_BOX, "select none", "draw 2"]
OPEN_MAPS = ["click viewport1.viewmode", "pass", "print menurows", "move \"menu:Texture Project\"", "pass 2",
             "print menurows", "print menus"]
# A material drag's ID map, one colour.
DRAG_COLOUR = (200, 60, 30)
DRAG = os.path.join(RUN.tmp, "drag.png")
Image.new("RGB", (64, 64), DRAG_COLOUR).save(DRAG)
# The defaults the maps hold, as the frame shows them.
WANT = {"albedo": (255, 255, 255), "roughness": (76, 76, 76), "normal": (128, 128, 255)}


def gui(name, lines):
    pairs = RUN.gui_script(KVTOOL, name, "\n".join(lines) + "\n", out=RUN.tmp)
    out = {}
    for key, value in pairs:
        out.setdefault(key, []).append(value)
    return out


def png(name):
    return np.asarray(Image.open(os.path.join(RUN.tmp, name)).convert("RGB")).astype(np.int64)


def snap(name):
    return ["draw", "snapshot vps %s.png" % name]


def labels(out):
    return [s["viewMode"] for s in out.get("strip", [])]


def shows(box, name, want):
    """The share of the box's pixels within 3/255 of the map's colour."""
    return float((np.abs(png(name + ".png")[box] - np.array(want)).max(axis=1) <= 3).mean())


def shaded(box, name, plain):
    """The share of the box's pixels within 3/255 of the scene view before any map was shown."""
    return float((np.abs(png(name + ".png")[box] - plain[box]).max(axis=1) <= 3).mean())


# ---- The menu, a map chosen from it, the keys' steps, Selected Layer, deselect and reselect ----
out = gui("maps", HEAD + snap("plain") + OPEN_MAPS[:3] + ["key Escape", "pass"] + SELECT + OPEN_MAPS +
          ["move \"menu:Roughness\"", "click", "pass 2", "print strip viewport1", "print state viewport1"] +
          snap("rough") + ["dragguide " + DRAG] + snap("dragged") + ["dragguide none"] +
          ["viewmode viewport1 previous", "print strip viewport1"] + snap("albedo") +
          ["viewmode viewport1 next", "viewmode viewport1 next", "print strip viewport1"] + snap("normal") +
          ["viewmode viewport1 previous"] * 2 + OPEN_MAPS + ["move \"menu:Selected Layer\"", "click", "pass 2",
                                                         "print strip viewport1", "print state viewport1"] +
          OPEN_MAPS + ["key Escape", "pass", "key Escape", "pass"] + DESELECT + ["print strip viewport1"] +
          snap("deselected") + SELECT + ["print strip viewport1"] + snap("reselected") +
          DESELECT + ["scenecmd call setHidden B 1 1"] + snap("empty"))
if out:
    rows = out.get("menurows", [])
    check(len(rows) >= 4 and ">Texture Project" not in rows[0], "a project submenu without a project: %s" % rows[:1])
    check(len(rows) >= 4 and rows[1][-1] == ">Texture Project", "no project submenu with one: %s" % rows[1:2])
    maps = ["Current Map", "Albedo", "Roughness", "Normal", "Mask", "-", "Selected Layer", "Composite"]
    check(len(rows) >= 6 and rows[2] == maps and rows[4] == maps, "the project's maps: %s" % rows[2:3])
    menus = out.get("menus", [])
    check(len(menus) >= 3 and menus[0][-1]["checked"] == ["Composite"] and
          menus[1][-1]["checked"] == ["Albedo", "Composite"] and menus[2][-1]["checked"] == ["Albedo", "Selected Layer"],
          "the submenu's checks (nothing shown, Albedo, Albedo with Selected Layer): %s" %
          [m[-1]["checked"] for m in menus])
    check(labels(out) == ["Roughness", "Albedo", "Normal", "Albedo", "Full Quality", "Albedo"],
          "the list's labels (Roughness, previous, next twice, Selected Layer, deselected, reselected): %s" %
          labels(out))
    states = out.get("state", [])
    check(len(states) == 2 and (states[0]["channel"], states[0]["composite"]) == (5, True) and
          (states[1]["channel"], states[1]["composite"]) == (2, False),
          "the saved map and composite: %s" % [(s["channel"], s["composite"]) for s in states])
if out and os.path.exists(os.path.join(RUN.tmp, "empty.png")):
    states = out.get("state", [])
    plain, empty = png("plain.png"), png("empty.png")
    box = np.abs(plain - empty).max(axis=2) > 8
    box[:70, :] = False  # the viewport's strip
    check(box.sum() > 2000, "the box covers only %d pixels" % box.sum())
    # While a material drag's guide shows its map on the project's meshes, the shown map gives way.
    for name, want in (("rough", WANT["roughness"]), ("albedo", WANT["albedo"]), ("normal", WANT["normal"]),
                       ("reselected", WANT["albedo"]), ("dragged", DRAG_COLOUR)):
        share = shows(box, name, want)
        check(share > 0.99, "%s: %.3f of the box shows %s" % (name, share, want))
    # Outside the box the scene is drawn as before the map was shown.
    rest = ~box
    rest[:70, :] = False
    check(np.abs(png("rough.png")[rest] - plain[rest]).max(axis=1).mean() < 3, "the map changed the rest of the view")
    deselected = shaded(box, "deselected", plain)
    check(deselected > 0.98, "deselected: only %.3f of the box is shaded again" % deselected)

    # ---- The saved state into a new viewport: the scene until the project is selected ----
    state = write("state.json", json.dumps(states[0] if states else {}))
    back = gui("reopen", HEAD + ["loadstate viewport1 " + state, "draw 2", "print strip viewport1"] + snap("loaded") +
               SELECT + ["print strip viewport1", "print state viewport1"] + snap("restored") +
               ["viewmode viewport1 reset", "draw 2", "print passes viewport1", "viewmode viewport1 previous", "draw 2",
                "print strip viewport1", "print passes viewport1"])
    if back:
        check(labels(back) == ["Full Quality", "Roughness", "Mask"], "read back, selected, Mask: %s" % labels(back))
        # Nothing has painted the Mask: it shows nothing, and the scene view is drawn as without a map.
        passes = back.get("passes", [])
        check(len(passes) == 2 and passes[0] == passes[1] and "Depth Pass" not in passes[1],
              "the unpainted Mask changes the frame: %s" % passes)
        check([s["channel"] for s in back.get("state", [])] == [5], "the map read back: %s" % back.get("state"))
        loaded = shaded(box, "loaded", plain)
        check(loaded > 0.98, "read back without a project: only %.3f of the box is shaded" % loaded)
        share = shows(box, "restored", WANT["roughness"])
        check(share > 0.99, "read back, then selected: %.3f of the box shows Roughness" % share)

RUN.failures and print("frames in", RUN.tmp)
sys.exit(1 if RUN.failures else 0)
