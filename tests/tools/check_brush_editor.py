"""kvtool gui run: the Brush Editor over a texture project with two paint layers and a fill layer.
Its defaults and the projection rules per alignment, validation of typed sizes, the tip's frame
count from its file name; edits reaching tool slot 0 of the selected layer whatever tool is
current, and only the editor's brush without a paint layer; Copy Brush and Paste Brush through
the context menu and the clipboard (the flood-fill tool's material and mask carried along, a
payload without maps, a damaged one refused); tool presets imported through the dialog and
refused files; the shortcuts held and pressed through the frame's input; presets saved to disk and to
the library with only the groups left ticked in the options shown first.

Usage: check_brush_editor.py KVTOOL (run in the checkout's root with Debian's Python)."""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from guirun import Checks, run_script  # noqa: E402

KVTOOL = sys.argv[1]
c = Checks(KVTOOL)
BASE = ["main 1280 1000", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
        "scenecmd layers P layer A", "scenecmd layers P effect A PINT", "scenecmd layers P layer B",
        "scenecmd layers P effect B PINT", "scenecmd layers P layer F", "scenecmd layers P effect F FILL",
        "show brusheditor", "show newlayersview", "dragframe brusheditor 1500 400", "focus main", "pass"]
TIP = "brusheditor/Brush Tip/"


def menu(item):
    return ["click right brusheditor.preview", "pass", "move \"menu:%s\"" % item, "press", "release", "pass"]


def run(lines, name):
    return c.script("\n".join(BASE + lines) + "\n", name)


def last(prints, key):
    values = prints.get(key) or [None]
    return values[-1]


# Defaults, and the projection boxes per alignment.
p = run(["print brusheditor", "open \"brusheditor/Brush Tip\" 0", "open brusheditor/Stencil 0", "pass", "choose brusheditor/Projection/Alignment UV", "pass", "print brusheditor",
         "choose brusheditor/Projection/Alignment Sticker", "pass", "print brusheditor",
         "choose brusheditor/Projection/Alignment Tangent", "pass", "print brusheditor"], "defaults")
shown = p.get("brusheditor", [])
c.check(len(shown) == 4, "four brush editor prints: %d" % len(shown))
if len(shown) == 4:
    b = shown[0]["brush"]
    want = {"size.value": 25, "size.pressureSource": 1, "hardness.value": 0.5, "opacity.value": 1, "flow.value": 1,
            "spacing.value": 0.2, "scatter.jitter": 0, "angle.value": 0, "squish.value": 1, "warp.value": 0,
            "name": "Standard"}
    same = lambda a, v: abs(a - v) < 1e-6 if isinstance(v, (int, float)) else a == v
    c.check(all(same(b[k], v) for k, v in want.items()), "defaults: %s" % {k: b[k] for k in want})
    for index, (mode, ticked) in enumerate([("UV", False), ("Sticker", True)]):
        s = shown[index + 1]
        c.check("Occlusion" not in s["shown"] and "Distortion Compensation" not in s["shown"],
                "%s hides the two boxes: %s" % (mode, s["shown"]))
        c.check("Contiguous Mesh Only" in s["disabled"] and ("Contiguous Mesh Only" in s["ticked"]) == ticked,
                "%s: contiguous box disabled and %s: %s %s" % (mode, ticked, s["disabled"], s["ticked"]))
        c.check(s["brush"]["projection.contiguousOnly"] == 0, "%s leaves the brush's own flag: %s" % (mode, s["brush"]))
    t = shown[3]
    c.check("Occlusion" in t["shown"] and "Contiguous Mesh Only" not in t["disabled"],
            "Tangent shows the boxes and enables the contiguous box: %s %s" % (t["shown"], t["disabled"]))

# Typed sizes are validated: 0.0625 gives 0.125, 37.8 gives 37.
p = run(["typeinto \"%sSize.box\" 0.0625" % TIP, "pass", "print brusheditor",
         "typeinto \"%sSize.box\" 37.8" % TIP, "pass", "print brusheditor"], "sizes")
sizes = [s["brush"]["size.value"] for s in p.get("brusheditor", [])]
c.check(sizes == [0.125, 37], "typed sizes after validation: %s" % sizes)

# The tip's frame count from the file name, and the contrast reset to 1.
with tempfile.TemporaryDirectory() as folder:
    paths = {}
    for name in ("stroke_24x.png", "stroke_1000x.png"):
        paths[name] = os.path.join(folder, name)
        Image.new("RGBA", (48, 16), (255, 255, 255, 255)).save(paths[name])
    for name, frames in (("stroke_24x.png", 24), ("stroke_1000x.png", 1)):
        p = run(["typeinto \"%sTip Contrast.box\" 3" % TIP, "pass", "drop brusheditor.preview " + paths[name], "pass",
                 "print brusheditor"], "tip")
        b = (last(p, "brusheditor") or {}).get("brush", {})
        c.check(b.get("texFrames") == frames and b.get("texContrast") == 1 and name in str(b.get("tip")),
                "%s: frames %s contrast %s tip %s" % (name, b.get("texFrames"), b.get("texContrast"), b.get("tip")))

# Edits go to slot 0 of the selected paint layer, with the gradient tool current too; a layer
# whose brush hashes as the panel's leaves the panel's brush (its name is not hashed); without a
# paint layer only the editor's brush changes.
p = run(["click layers.row:A", "pass", "print brusheditor", "toolslot A 1", "pass",
         "typeinto \"%sSize.box\" 40" % TIP, "pass", "print slotbrush A", "print slotbrush A 1",
         "click layers.row:B", "pass", "typeinto \"%sSize.box\" 40" % TIP, "pass", "print slotbrush B",
         "click layers.row:A", "pass", "print brusheditor",
         "click layers.row:F", "pass", "typeinto \"%sSize.box\" 12" % TIP, "pass", "print brusheditor",
         "print slotbrush A", "print slotbrush B"], "working copy")
slots = p.get("slotbrush", [])
editors = p.get("brusheditor", [])
c.check(len(slots) == 5 and len(editors) == 3, "prints: %d slot, %d editor" % (len(slots), len(editors)))
if len(slots) == 5 and len(editors) == 3:
    c.check(slots[0]["size.value"] == 40 and slots[1]["size.value"] != 40,
            "the edit reached slot 0 only with the gradient tool current: %s %s" % (slots[0]["size.value"], slots[1]["size.value"]))
    c.check(editors[1]["hash"] == editors[0]["hash"] or editors[1]["brush"]["size.value"] == 40,
            "selecting A again keeps the panel's brush: %s" % editors[1]["brush"]["size.value"])
    c.check(editors[2]["brush"]["size.value"] == 12 and slots[3]["size.value"] == 40 and slots[4]["size.value"] == 40,
            "without a paint layer only the editor's brush changes: %s %s %s" % (
                editors[2]["brush"]["size.value"], slots[3]["size.value"], slots[4]["size.value"]))

# The smoothing length is left out of the brush's hash, yet the panel follows it: an undone Lazy
# Mouse edit shows the length before it and a later edit keeps it undone, and a layer whose brush
# differs only there shows its own length.
p = run(["click layers.row:A", "pass", "commit", "typeinto \"%sLazy Mouse.box\" 30" % TIP, "pass", "commit", "undo",
         "pass", "print brusheditor", "typeinto \"%sSize.box\" 40" % TIP, "pass", "commit", "print slotbrush A",
         "typeinto \"%sLazy Mouse.box\" 30" % TIP, "pass", "click layers.row:B", "pass", "print brusheditor"],
        "lazy mouse")
editors, slots = p.get("brusheditor", []), p.get("slotbrush", [])
lazy = [e["brush"]["lazy.laziness"] for e in editors] + [(s["lazy.laziness"], s["size.value"]) for s in slots]
c.check(lazy == [0, 0, (0, 40)], "undone Lazy Mouse in the panel, the next edit and layer B: %s" % lazy)

# Copy Brush with the flood-fill tool current on A, Paste Brush with the painting tool on B.
p = run(["click layers.row:A", "pass", "typeinto \"%sSize.box\" 33" % TIP, "pass", "toolslot A 2", "pass",
         "print slotbrush A 2"] + menu("Copy Brush") + ["print clipboard", "click layers.row:B", "pass", "toolslot B 0",
                                                        "pass"] + menu("Paste Brush") +
        ["print slotbrush B", "print slotbrush A"], "clipboard")
slots = p.get("slotbrush", [])
clip = last(p, "clipboard") or {}
c.check("Brush" in clip.get("types", []), "the clipboard holds a Brush payload: %s" % clip)
if len(slots) == 3:
    flood, pasted, source = slots
    c.check(pasted["size.value"] == 33, "B's slot 0 has A's brush: %s" % pasted["size.value"])
    c.check(pasted["material"] == flood["material"] and pasted["mask"] == flood["mask"],
            "B's slot 0 has A's flood-fill material and mask: %s %s / %s %s" % (
                pasted["material"], pasted["mask"], flood["material"], flood["mask"]))

# Paste Brush is disabled with only text on the clipboard; a payload copied without a paint
# layer changes only the brush; a payload whose block claims 2^31 bytes is refused.
p = run(["add textbox T string hello", "click T", "combo Ctrl+A", "combo Ctrl+C", "pass", "print clipboard",
         "click right brusheditor.preview", "pass", "print menus", "key Escape", "pass"], "text only")
menus = last(p, "menus") or []
c.check(any("Paste Brush" in m.get("disabled", []) for m in menus), "Paste Brush disabled with text: %s" % menus)

# The menu reads the clipboard as it opens, not each frame it is drawn (with a window system each
# frame fetched and split the whole clipboard text): a brush put there by another program while
# the menu is open leaves Paste Brush as the menu opened.
p = run(["click right brusheditor.preview", "pass", "clipboard Brush 00", "draw 2", "print menus"], "menu clipboard")
menus = last(p, "menus") or []
c.check(any("Paste Brush" in m.get("disabled", []) for m in menus), "Paste Brush as the menu opened: %s" % menus)

p = run(["click layers.row:F", "pass", "typeinto \"%sSize.box\" 7" % TIP, "pass"] + menu("Copy Brush") +
        ["click layers.row:B", "pass", "print slotbrush B"] + menu("Paste Brush") + ["print slotbrush B"], "no maps")
slots = p.get("slotbrush", [])
if len(slots) == 2:
    before, after = slots
    c.check(after["size.value"] == 7 and after["material"] == before["material"] and after["mask"] == before["mask"],
            "a payload without maps changes only the brush: %s -> %s" % (before, after))
else:
    c.check(False, "no maps: %d slot prints" % len(slots))

damaged = "4252534800000000" + "00000000" + "00000080"
p = run(["click layers.row:B", "pass", "print slotbrush B", "print brusheditor", "clipboard Brush " + damaged]
        + menu("Paste Brush") + ["print slotbrush B", "print brusheditor"], "damaged")
slots, editors = p.get("slotbrush", []), p.get("brusheditor", [])
c.check(len(slots) == 2 and slots[0] == slots[1] and len(editors) == 2 and editors[0]["hash"] == editors[1]["hash"],
        "a block claiming 2^31 bytes changes nothing: %s" % [s.get("size.value") for s in slots])

# Presets: a ".qxtool" with only a brush changes the brush and keeps material and maps; a file
# that is not JSON, a JSON array, an empty object and a 17 MiB file change nothing and name no
# step; a cancelled dialog neither.
with tempfile.TemporaryDirectory() as folder:
    brush_json = subprocess.run([KVTOOL, "brush", "write-json", os.path.join(folder, "b.json"), "--set", "size.value=61"],
                                capture_output=True, text=True)
    preset = os.path.join(folder, "brush.qxtool")
    try:
        with open(os.path.join(folder, "b.json")) as f:
            body = json.load(f)
        with open(preset, "w") as f:
            json.dump({"Brush": body.get("Brush", body)}, f)
    except (OSError, ValueError):
        c.check(False, "kvtool brush write-json: %s" % brush_json.stderr[-300:])
    bad = {"text.qxtool": b"not json {", "array.qxtool": b"[1, 2, 3]", "empty.qxtool": b"{}",
           "big.qxtool": b"{\"Brush\": {}, \"pad\": \"" + b"x" * (17 << 20) + b"\"}"}
    for name, data in bad.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    lines = ["click layers.row:A", "pass", "print slotbrush A", "dialog " + preset] + menu("Import Preset From Disk...") + [
        "print slotbrush A", "print brusheditor", "print pending", "commit"]
    for name in list(bad) + ["cancel"]:
        lines += ["dialog " + (os.path.join(folder, name) if name != "cancel" else "cancel")]
        lines += menu("Import Preset From Disk...") + ["print slotbrush A"]
    # A refused preset loaded from the library names no step either.
    entry = os.path.join(folder, "lib", "user", "Brushes", "Empty")
    os.makedirs(os.path.join(entry, "contents"))
    os.makedirs(os.path.join(folder, "lib", "local"))
    with open(os.path.join(entry, "info.json"), "w") as f:
        json.dump({"_info": {"name": "Empty", "version": 100, "contents": {"main": "contents"},
                             "preview": {"small": "", "large": ""}, "tags": [], "extension": "", "type": "brush",
                             "filter": 0, "dependencies": []}}, f)
    with open(os.path.join(entry, "contents", "Empty.qxtool"), "wb") as f:
        f.write(b"{}")
    lines += ["print pending", "library folders %s %s server none" % (os.path.join(folder, "lib", "local"),
                                                                      os.path.join(folder, "lib", "user")),
              "library load Brushes/Empty user", "pass", "print pending"]
    code, p, err = run_script(KVTOOL, "\n".join(BASE + lines) + "\n", "presets")
    c.check(code == 0, "presets: exit %d: %s" % (code, err.strip().splitlines()[-1:]))
    for name, message in (("text.qxtool", "cannot be read as a JSON object"),
                          ("array.qxtool", "cannot be read as a JSON object"),
                          ("empty.qxtool", "holds no brush, material or active maps"), ("big.qxtool", "larger than 16 MiB")):
        c.check(sum(name in line and message in line for line in err.splitlines()) == 1,
                "%s is refused with a message: %s" % (name, [l for l in err.splitlines() if "preset" in l]))
    slots = p.get("slotbrush", [])
    c.check(len(slots) == 7, "preset prints: %d" % len(slots))
    if len(slots) == 7:
        before, loaded = slots[0], slots[1]
        c.check(loaded["size.value"] == 61 and loaded["material"] == before["material"] and loaded["mask"] == before["mask"],
                "a brush-only preset changes the brush alone: %s %s" % (loaded["size.value"], loaded["mask"]))
        c.check((last(p, "brusheditor") or {}).get("brush", {}).get("size.value") == 61, "the panel follows the preset")
        pending = p.get("pending", [])
        c.check(pending[:1] == ["Load Brush"] and pending[1:] in ([""] * 2, [None] * 2),
                "the loaded preset names its step, refused files, a cancelled dialog and a refused library "
                "preset none: %s" % pending)
        c.check(all(s == loaded for s in slots[2:]), "refused files and a cancelled dialog change nothing: %s" % [
            s["size.value"] for s in slots[2:]])

# The shortcuts through the frame's input: ] held from 25, Shift+] alone, the size walk down from
# 1 and up from 1000, the digits, and the culling angle's limit.
p = run(["print brusheditor", "keydown ]", "print brusheditor", "wait 0.41", "print brusheditor", "wait 0.6",
         "print brusheditor", "keyup ]", "pass", "wait 0.5", "print brusheditor"], "held")
sizes = [s["brush"]["size.value"] for s in p.get("brusheditor", [])]
c.check(len(sizes) == 5 and sizes[0] == 25 and sizes[1] == 26 and sizes[2] == 27 and 33 <= sizes[3] <= 37
        and sizes[4] == sizes[3], "holding ]: %s" % sizes)

# A slow frame (half a second) bringing the press repeats nothing in that frame.
p = run(["step 0.5", "keydown ]", "print brusheditor", "keyup ]", "pass", "print brusheditor"], "slow frame")
sizes = [s["brush"]["size.value"] for s in p.get("brusheditor", [])]
c.check(sizes == [26, 26], "] pressed in a frame of 0.5 s: %s" % sizes)

p = run(["combo Shift+]", "pass", "print brusheditor"], "shift")
b = (last(p, "brusheditor") or {}).get("brush", {})
c.check(b.get("size.value") == 25 and abs(b.get("hardness.value", 0) - 0.6) < 1e-6, "Shift+] alone: %s %s" % (
    b.get("size.value"), b.get("hardness.value")))

walk = ["typeinto \"%sSize.box\" 1" % TIP, "pass"]
for _ in range(8):
    walk += ["key [", "print brusheditor"]
walk += ["typeinto \"%sSize.box\" 1000" % TIP, "pass", "key ]", "print brusheditor",
         "key 0", "print brusheditor", "key 5", "print brusheditor", "combo Ctrl+3", "print brusheditor",
         "typeinto \"brusheditor/Projection/Backface Culling.box\" 178", "pass", "key '", "print brusheditor", "key '",
         "print brusheditor"]
p = run(walk, "walk")
prints = [s["brush"] for s in p.get("brusheditor", [])]
if len(prints) == 14:
    c.check([b["size.value"] for b in prints[:8]] == [0.875, 0.75, 0.625, 0.5, 0.375, 0.25, 0.125, 0.125],
            "size 1 stepped smaller: %s" % [b["size.value"] for b in prints[:8]])
    c.check(prints[8]["size.value"] == 1000, "1000 larger: %s" % prints[8]["size.value"])
    opacities = [b["opacity.value"] for b in prints[9:12]]
    c.check(all(abs(a - b) < 1e-6 for a, b in zip(opacities, [1, 0.5, 0.3])), "digits 0, 5, Ctrl+3: %s" % opacities)
    c.check([b["projection.maxAngle"] for b in prints[12:]] == [180, 180], "culling 178 wider: %s" % [
        b["projection.maxAngle"] for b in prints[12:]])
else:
    c.check(False, "walk: %d prints" % len(prints))

# Saving presets: the options are shown first and only the groups left ticked are written. To
# disk through the "savepreset" window (a cancelled dialog writes nothing and keeps the window),
# to the library through the check boxes inside the asset window.
with tempfile.TemporaryDirectory() as folder:
    target = os.path.join(folder, "Mine.qxtool")
    lib = os.path.join(folder, "lib")
    p = run(["library folders %s %s" % (os.path.join(lib, "local"), os.path.join(lib, "user")), "print savepreset",
             "click layers.row:A", "pass"] + menu("Save Preset to Disk...") + [
        "print savepreset", "click \"savepreset/Brush Tip\"", "pass", "dialog cancel", "click savepreset/Save", "pass",
        "print savepreset", "dialog " + target, "click savepreset/Save", "pass", "print savepreset"]
        + menu("Save Preset to Library...") + [
        "print createasset", "click \"createasset/Active Maps\"", "click createasset.name", "combo Ctrl+A",
        "key Backspace", "type Soft", "key Return", "pass 2", "print createasset"], "save presets")
    shown = p.get("savepreset", [])
    c.check(len(shown) == 4 and [s["shown"] for s in shown] == [False, True, True, False],
            "the window is shown by the save and hidden once written: %s" % [s["shown"] for s in shown])
    if len(shown) == 4:
        c.check([b["label"] for b in shown[1]["boxes"]] == ["Material Projection", "Material Properties", "Brush Tip",
                                                             "Brush Projection", "Active Maps"]
                and all(b["checked"] for b in shown[1]["boxes"]), "the options, all ticked: %s" % shown[1]["boxes"])
        c.check(shown[2]["mask"]["Brush"]["Brush Tip"] is False, "unticked: %s" % shown[2]["mask"])
    try:
        with open(target) as f:
            disk = json.load(f)
        c.check("Material" in disk and "Active Maps" in disk and "projection" in disk.get("Brush", {})
                and "size" not in disk.get("Brush", {}), "the disk preset keeps all but the tip: %s" % {
                    k: sorted(v) if isinstance(v, dict) else v for k, v in disk.items()})
        c.check(all(os.path.exists(os.path.join(folder, "Mine.preview%d.png" % n)) for n in (1024, 256)), "previews")
    except (OSError, ValueError) as e:
        c.check(False, "disk preset: %s" % e)
    assets = p.get("createasset", [])
    c.check(len(assets) == 2 and assets[0] and assets[0]["title"] == "Brush Properties" and assets[1] is None,
            "the library's asset window, closed by Save: %s" % assets)
    contents = os.path.join(lib, "user", "Brushes", "Soft")
    try:
        with open(os.path.join(contents, "contents", "Soft.qxtool")) as f:
            asset = json.load(f)
        c.check("Active Maps" not in asset and "Material" in asset and "size" in asset.get("Brush", {}),
                "the library preset without its unticked maps: %s" % sorted(asset))
        c.check(Image.open(os.path.join(contents, "preview256.png")).size == (256, 256), "the asset's thumbnail")
    except (OSError, ValueError) as e:
        c.check(False, "library preset: %s" % e)

sys.exit(c.finish())
