"""kvtool gui run: the texture canvas in a viewport container on the headless desktop: its
defaults and the view-mode cycling over the run's project, the saved state and loadstate with a
map out of range, a zoom past the limit and a pan that is not a number, the TEST tool's canvas
calls through the frame's input, Escape's deselection, the camera lists (a scene viewport's
"Canvas" makes a canvas in its slot, the canvas's "Front" a scene viewport), picking in texture
space through the UV object-ID pass with its render count, drops, and the tool overlay's viewport.

Usage: check_canvas_viewport.py KVTOOL (run in the checkout's root with Debian's Python)."""
import atexit
import shutil
import json
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="kv_canvasvp_")
atexit.register(shutil.rmtree, tmp, ignore_errors=True)
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def write(name, text):
    path = os.path.join(tmp, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def run(lines, name, env=None):
    script = write(name + ".kvs", "\n".join(lines) + "\n")
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", tmp], capture_output=True, text=True, timeout=300,
                          env=env)
    if done.returncode != 0 or not done.stdout.rstrip().endswith("script ok"):
        check(False, "%s: exit %d: %s" % (name, done.returncode, done.stderr.strip()[-400:]))
        return {}
    out = {}
    for line in done.stdout.splitlines():
        key, sep, value = line.partition("=")
        if not sep:
            continue
        if key == "log":
            out.setdefault(key, []).append(value.split(",") if value else [])
            continue
        try:
            out.setdefault(key, []).append(json.loads(value))
        except ValueError:
            out.setdefault(key, []).append(value)
    return out


OBJ = write("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                        "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n")
SCENE = write("scene.txt", "new\nmesh Quad %s\n" % OBJ)
HEAD = ["main 500 400", "paint %s 64" % SCENE, "canvas cv size 300 300", "show cv", "draw"]

# Defaults and cycling. The run's project enables all 24 channels with Albedo active, so "next"
# walks the display order from Albedo; "previous" from the current map is Mask.
p = run(HEAD + ["print canvas canvas1", "viewmode canvas1 reset", "print canvas canvas1"] +
        ["viewmode canvas1 next", "print canvas canvas1"] * 3 +
        ["viewmode canvas1 reset", "viewmode canvas1 previous", "print canvas canvas1",
         "shownmap canvas1 24", "print canvas canvas1"], "modes")
if p:
    c = p["canvas"]
    first = c[0]
    check(first["shownMap"] == 2 and first["showComposite"] and first["pan"] == [0, 0] and first["zoom"] == 1,
          "defaults: %s" % first)
    check(first["wireframe"] == {"shown": False, "color": [0.9, 0.4, 0], "strength": 0.6} and first["label"] == "Canvas",
          "wireframe and label: %s" % first)
    check(c[1]["shownMap"] == -1 and c[1]["viewmodeLabel"] == "Current Map", "reset: %s" % c[1])
    check([x["shownMap"] for x in c[2:5]] == [2, 11, 5], "next walks Albedo, Albedo (Metal), Roughness: %s" %
          [x["shownMap"] for x in c[2:5]])
    check(c[4]["viewmodeLabel"] == "Roughness", "label follows the map: %s" % c[4]["viewmodeLabel"])
    check(c[5]["shownMap"] == 0 and c[5]["viewmodeLabel"] == "Mask", "previous from the current map: %s" % c[5])
    # The surface takes -1 to 23 only, so 24 ("no map") never becomes the shown map.
    check(c[6]["shownMap"] == 0, "24 is not taken: %s" % c[6])

# A project of the scene with Albedo, Roughness and Normal, made current through the Layers
# window's project selector: a new canvas shows its active channel, "next" from the current map
# walks Albedo, Roughness, Normal, Mask and back to the current map; "previous" from it is Mask.
maker = write("maps.py", "import orvo\nt = orvo.TextureProjectObject()\nt.name = 'TP'\n"
                         "for m in ('albedo', 'roughness', 'normal'):\n    t.addProjectMap(m)\n")
p = run(["main 900 600", "scene new", "plugin %s" % maker, "show newlayersview", "draw", "click layers.selector:TP",
         "pass 2", "hide newlayersview", "canvas cv size 300 300", "show cv", "draw", "print canvas canvas1",
         "viewmode canvas1 reset"] + ["viewmode canvas1 next", "print canvas canvas1"] * 5 +
        ["viewmode canvas1 previous", "print canvas canvas1"], "maps")
if p:
    c = p["canvas"]
    check(c[0]["shownMap"] == 2 and c[0]["viewmodeLabel"] == "Albedo", "a new canvas shows the active channel: %s" % c[0])
    check([x["shownMap"] for x in c[1:6]] == [2, 5, 1, 0, -1] and
          [x["viewmodeLabel"] for x in c[1:6]] == ["Albedo", "Roughness", "Normal", "Mask", "Current Map"],
          "next walks the enabled channels in display order: %s" % [(x["shownMap"], x["viewmodeLabel"]) for x in c[1:6]])
    check(c[6]["shownMap"] == 0, "previous from the current map is Mask: %s" % c[6])

# Saved state, and loadstate with map 30, zoom 500 and a pan that is not a number.
odd = write("odd.json", json.dumps({"canvas": True, "channel": 30, "composite": False, "canvasPan": [None, 0.1],
                                    "canvasZoom": 500, "wireframe": True}))
p = run(HEAD + ["viewmode canvas1 next", "print state canvas1", "loadstate canvas1 %s" % odd, "print canvas canvas1"],
        "state")
if p:
    st = p["state"][0]
    check(st["canvas"] and st["channel"] == 11 and st["composite"] and st["canvasPan"] == [0, 0] and
          st["canvasZoom"] == 1 and st["wireframe"] is False and abs(st["wireframeStrength"] - 0.6) < 1e-6,
          "saved state: %s" % st)
    back = p["canvas"][0]
    check(back["shownMap"] == 11 and not back["showComposite"] and abs(back["zoom"] - 133.333) < 1e-3 and
          back["pan"][0] == 0 and back["wireframe"]["shown"], "loadstate: %s" % back)

# The TEST tool's canvas calls with the canvas coordinates; Escape clears the paint selection.
p = run(HEAD + ["tool TEST", "print log", "move canvas1 -50 50", "press", "move canvas1 -40 40", "release",
                "print log", "selectall", "print paintmask", "key Escape", "pass", "print paintmask",
                "keydown Ctrl", "selectall", "key Escape", "pass", "keyup Ctrl", "print paintmask"], "tool")
if p:
    calls = [e for e in p["log"][1] if e.startswith("tool.canvas")]
    check(calls == ["tool.canvasMouseMove:0.3333:0.6667:0:0", "tool.canvasMouseDown:0.3333:0.6667:0:0",
                    "tool.canvasMouseDrag:0.3667:0.6333:0:0", "tool.canvasMouseUp:0.3667:0.6333:0:0"],
          "canvas calls: %s" % calls)
    masks = p["paintmask"]
    check(masks[0] is not None and masks[1] is None and masks[2] is not None,
          "Escape deselects, Ctrl+Escape does not: %s" % masks)

# Camera lists: a scene viewport's "Canvas" puts a canvas in its slot; the canvas's "Front" a
# scene viewport with the front view. Each newcomer, the layout's only viewport, can neither be
# maximised nor removed.
layout_menu = ["click viewport1.layout", "pass", "print menus", "key Escape", "pass"]
p = run(["main 800 600", "viewports vp size 600 400", "show vp", "pass 2", "click viewport1.cameralist",
         "move \"menu:Canvas\"", "click", "pass 2", "print canvas viewport1"] + layout_menu + ["click viewport1.cameralist",
         "print menus", "move \"menu:Front\"", "click", "pass 2", "print camera viewport1", "print vplayout vp",
         "print strip viewport1"] + layout_menu, "lists")
if p:
    check(p.get("canvas") and p["canvas"][0]["label"] == "Canvas" and
          p["canvas"][0]["viewmodeLabel"] == "No Project Selected", "Canvas made a canvas: %s" % p.get("canvas"))
    check(p["camera"][0]["name"] == "Front" and p["camera"][0]["axisView"], "Front made a scene viewport: %s" % p["camera"])
    check(p["vplayout"][0]["root"]["viewport"] == "viewport1", "the same slot: %s" % p["vplayout"])
    check(p["menus"][1][0]["checked"] == [], "no camera entry is checked in a canvas: %s" % p["menus"])
    check([m[0]["disabled"] for m in p["menus"][::2]] == [["Remove Viewport"]] * 2 and
          p["strip"][0]["disabled"] == ["maximize"], "the newcomers' maximise and remove: %s %s" % (p["menus"], p["strip"]))

# The lists rebuilt as they open get their labels back once closed without a choice; without a
# current project the view-mode list offers the scene's projects, and choosing one selects it.
p = run(["main 900 600", "scene new", "plugin %s" % maker, "canvas cv size 400 300", "show cv", "draw",
         "click canvas1.viewmode", "pass 2", "key Escape", "pass 2", "click canvas1.cameralist", "pass 2", "key Escape",
         "pass 2", "print menus", "print canvas canvas1", "click canvas1.viewmode", "pass 2", "move \"menu:TP\"", "click",
         "pass 3", "print selection"], "list labels")
if p:
    c = p["canvas"][0]
    check(p["menus"][0] == [] and c["viewmodeLabel"] == "No Project Selected" and c["label"] == "Canvas",
          "labels after the lists closed: %s" % c)
    check(p["selection"][0] == ["TP"], "choosing a project selects it: %s" % p["selection"])

# Picking on the quad (UVs 0..1) in a 300 x 300 canvas at zoom 1: canvas-local (300u, 300v).
import numpy as np  # noqa: E402
CORNERS = {0: [(0, 0), (1, 0), (1, 1)], 1: [(0, 0), (1, 1), (0, 1)]}
wire = write("wire.json", json.dumps({"wireframeColour": [1, 0, 0]}))
p = run(HEAD + ["print canvaspick canvas1 75 225", "print canvaspick canvas1 240 30", "print idrenders canvas1",
                "print canvaspick canvas1 300 150", "print canvaspick canvas1 -20 20", "print idrenders canvas1",
                "loadstate canvas1 %s" % wire, "print canvaspick canvas1 10 10", "print idrenders canvas1",
                "canvasop canvas1 zoom 0.5", "print canvaspick canvas1 20 20", "print idrenders canvas1"], "pick")
if p:
    picks = p["canvaspick"]
    for hit, (u, v) in zip(picks[:2], [(0.25, 0.75), (0.8, 0.1)]):
        corners = np.array(CORNERS.get(hit["triangle"], [(0, 0)] * 3), float)
        w = np.array(hit["barycentric"])
        check(hit["object"] == "Quad/Default" and np.abs(w @ corners - [u, v]).max() <= 1e-3,
              "pick at (%s, %s): %s" % (u, v, hit))
        check(np.abs(np.array(hit["position"][:2]) - w @ corners).max() <= 1e-4 and hit["position"][3] == 1,
              "the position is the weighted corners: %s" % hit)
        check(hit["uv"] == [u, v, 0, 1] or np.abs(np.array(hit["uv"]) - [u, v, 0, 1]).max() <= 1e-6, "uv: %s" % hit["uv"])
    edge, outside = picks[2], picks[3]
    check(edge["object"] is None and abs(edge["uv"][0] - 1) < 1e-6 and abs(edge["uv"][1] - 0.5) < 1e-6,
          "x = the canvas width is a miss with uv: %s" % edge)
    check(outside["object"] is None and outside["uv"][0] < 0, "an empty point is a miss with uv: %s" % outside)
    renders = p["idrenders"]
    check(renders == [1, 0, 1, 1], "ID renders: one for unchanged picks, one after the wire colour, one after a zoom: %s" %
          renders)
p = run(["main 500 400", "canvas cv size 300 300", "show cv", "draw", "print canvaspick canvas1 100 100",
         "print idrenders canvas1"], "pick without a project")
if p:
    check(p["idrenders"] == [0] and p["canvaspick"][0]["object"] is None, "no project, no ID render: %s" % p)

# Drops at zoom 0.5 (the canvas's unit square is 75..225 of the 300-unit canvas): layers outside
# it are refused without reaching the project logic, inside they are handed on; a material is
# handed on anywhere on the canvas; a point outside the canvas is not handled.
p = run(HEAD + ["canvasop canvas1 zoom 0.5", "dropon canvas1 20 20 layers", "print assign",
                "dropon canvas1 150 150 layers", "print assign", "dropon canvas1 20 20 material Grey", "print assign",
                "dropon canvas1 320 20 material Grey", "dropon canvas1 20 20 library:5 none.qxsmat", "print assign"], "drops")
if p:
    check(p["drop"][0] is False and p["assign"][0] == [], "layers outside the unit square: %s %s" % (p["drop"], p["assign"]))
    check(p["assign"][1] == ["canvasDropLayers:"], "layers inside are handed on: %s" % p["assign"][1])
    check(p["assign"][2] == ["canvasDropMaterial:"], "a material outside the square is handed on: %s" % p["assign"][2])
    check(p["drop"][3] is False and p["drop"][4] is False and p["assign"][3] == [],
          "outside the canvas, and a smart material outside the square: %s %s" % (p["drop"], p["assign"][3]))

# Del erases the selected paint layer through the paint selection; Shift+Del does not. The layer
# is filled first with the flood-fill tool on the canvas (the default grey), the canvas shows the
# layer alone, and Pillow reads the canvas frame's snapshots: one grey, then the checker.
from PIL import Image  # noqa: E402
p = run(["main 900 600", "paint %s 64" % SCENE, "canvas cv size 300 300", "show newlayersview", "draw",
         "hide newlayersview", "show cv", "draw", "shownmap canvas1 layer", "tool FLFL", "click canvas1", "draw 3",
         "tool none", "draw", "snapshot cv filled.png", "click canvas1", "selectall", "pass 2", "combo Shift+Del",
         "pass 2", "draw", "snapshot cv kept.png", "key Del", "pass 2", "draw", "snapshot cv erased.png"], "delete")
if p:
    def spread(name):
        # The canvas below the strip's lists, inside the frame's borders.
        a = np.asarray(Image.open(os.path.join(tmp, name)).convert("RGB"), float)[100:300, 20:280]
        return a.std(axis=(0, 1)).max(), a.mean()
    filled, kept, erased = spread("filled.png"), spread("kept.png"), spread("erased.png")
    check(filled[0] < 2 and abs(filled[1] - 129) < 4, "the fill makes the layer grey: %s" % (filled,))
    check(kept[0] < 2, "Shift+Del erases nothing: %s" % (kept,))
    check(erased[0] > 10, "Del shows the checker through the erased layer: %s" % (erased,))

# The drag preview over the canvas of a project with a material: a layer drag shows it inside the
# canvas and clears it once the pointer leaves; a material drag keeps it outside.
linked = write("linked.py", "import orvo\nt = orvo.TextureProjectObject()\nt.name = 'TP'\nt.addLinkedMaterial()\n")
p = run(["main 900 600", "scene new", "plugin %s" % linked, "show newlayersview", "draw", "click layers.selector:TP",
         "pass 2", "hide newlayersview", "canvas cv size 300 300", "show cv", "draw"] +
        sum([["dragover canvas1 %s" % where, "draw", "print dragguide"]
             for where in ("150 40 layers", "150 -30 layers", "150 40 material Grey", "150 -30 material Grey")], []) +
        ["dragover none"], "drag preview")
if p:
    shown = [g["texture"] is not None for g in p["dragguide"]]
    check(shown == [True, False, True, True], "layers: inside shown, outside cleared; material kept: %s" % p["dragguide"])

# The tool overlay at GUI scale 1.5: the cpr viewport is the canvas's root rectangle times 1.5,
# truncated, and the current tool draws its canvas overlay.
p = run(["monitor 0 0 1920 1080 scale 1.5", "main 500 400", "paint %s 64" % SCENE, "canvas cv size 100 60", "show cv",
         "tool TEST", "draw", "print quad canvas1", "print overlayviewport canvas1", "print log"], "overlay")
if p:
    l, b, r, t = p["quad"][0]
    want = [int(l * 1.5), int(b * 1.5), int(r * 1.5 - l * 1.5), int(t * 1.5 - b * 1.5)]
    check(p["overlayviewport"][0] == want, "overlay viewport %s, want %s (root %s)" % (p["overlayviewport"], want, p["quad"]))
    check("tool.drawCanvasOverlay" in p["log"][0], "the tool draws its canvas overlay: %s" % p["log"])

# The shipped Texture workspace, applied on a fresh per-user folder with a project current: its
# canvas follows the project's current map (Albedo here), where it opened on the Mask channel, so
# strokes on the canvas painted Albedo while it showed the white mask.
home = os.path.join(tmp, "home")
os.makedirs(home)
env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "xdg"))
p = run(["main 1280 800", "workspaces", "workspace start", "pass", "paint %s 64" % SCENE, "workspace apply Texture",
         "pass 2", "print canvas viewport1"], "texture_workspace", env=env)
if p:
    c = p["canvas"][0]
    check(c["shownMap"] == -1 and c["viewmodeLabel"] == "Current Map",
          "the Texture workspace's canvas follows the current map: %s" % c)

for failure in failures:
    print("FAIL:", failure)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
