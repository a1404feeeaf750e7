#!/usr/bin/python3
"""The program's keyboard shortcuts typed by xdotool into the real window under Xvfb (run by the
caller), each checked to act exactly once. Between the keys the program waits on `waitfile`,
then prints its scene line, its undo steps and its tool, and the check compares them with the
state before the key:

- main-menu keys make one undo step each (Ctrl+K, Ctrl+L held down with the key repeating,
  Ctrl+H twice hides and shows again, Shift+L twice locks and unlocks, Ctrl+D duplicates the
  selected object, Ctrl+M, Ctrl+Backspace, Ctrl+R twice); Ctrl+Z and Shift+Ctrl+Z step once;
- tool keys W, T, Q switch the tool;
- window keys open their frame once: Shift+Ctrl+P toggles the performance frame (shown, then
  gone, not back), Shift+Ctrl+L and Ctrl+, leave one frame after a second press, the Preferences frame
  drawn right below its caption both times;
- with a text box focused, W, Ctrl+K and Backspace go to the box (no tool switch, no camera, no
  deleted object), and Return commits what was typed as one step;
- with the Layers window focused, Ctrl+D duplicates the layer and not the scene object, Ctrl+G
  groups, Delete deletes the layer; a main-menu key (Ctrl+K) still acts after a click on a
  layer's name; Shift+Ctrl+D there duplicates nothing;
- in the paint canvas, . and , step its view mode once each, ] and Shift+[ step the brush (held
  down, ] repeats into one step), a digit sets the opacity, Ctrl+U records nothing there,
  Delete erases through the paint selection;
- clicks on the History window's rows step back two steps, forward two and back one, and Ctrl+K
  then records its step after the row clicked;
- with the timeline focused, Right and Left step one frame (held, Right repeats into one step),
  = narrows the range as one "Adjust Playback Region" step, Ctrl+P plays and stops; Delete in the curve editor does not also delete
  the selected scene object;
- in the canvas Ctrl+A selects all of the paint selection; Shift+Ctrl+D clears that first and
  the object selection at the next press;
- with the paint layer selected and the Layers window focused, Ctrl+C and Ctrl+V do nothing;
  B, S, Ctrl+W, O, L, E, F and G switch the tool once each (a second press to the next tool of
  the key's list that the bar holds); V and Shift+V step the symmetry once; [, Shift+], ; and '
  step the brush and 0 sets full opacity, one step each; X inverts the gradient only with the
  gradient tool; Backspace deletes a layer and Delete with a scene object selected no object;
- in the canvas Shift+. and Shift+, (the map keys) leave the view mode as it is;
- in the scene viewport Ctrl+U hides and shows the guides and Ctrl+Return turns full screen on
  and off, Alt+W held moves the camera as one camera step, M goes back to the full view, Down
  and Up move the scene outline's selection one row (Shift+Down does not), Ctrl+T and D of the
  translation tool turn world space and pivot editing on and off, none of them recording a step;
- with a baker selected, its panel's Ctrl+H shows and hides the high groups and does not also
  hide the baker (the main menu's Ctrl+H); Shift+H hides the low groups; with the panel off
  screen Ctrl+H hides the baker and leaves its groups alone.

Usage: check_shortcuts_on_display.py KELVANE KVTOOL (run in the checkout's root)."""
import io
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwindows import Program, paint_scene, program_env, report, scene_window, write_quad  # noqa: E402

PROBLEMS = []
# Points in the main window (1280 x 720 at the screen's centre, the built-in workspaces).
UV_PADDING_BOX = (258, 505)  # "UV Padding" number box of the texture project's panel (Classic)
TEXTURE_TAB = (169, 33)  # the workspace bar's "Texture" tab
LAYER_ROW = (120, 218)  # the first row of the Layers window (Texture workspace)
LAYERS_EMPTY = (148, 350)  # the Layers window below its rows (Texture workspace)
CANVAS = (1126, 295)  # the paint canvas (Texture workspace)
ANIMATE_TAB = (318, 33)  # the workspace bar's "Animate" tab
TIMELINE = (499, 670)  # an empty part of the Timeline window, below its range bar (Animate)
CURVES = (950, 480)  # the curve area of the Keyframes window (Animate)
SCENE_VIEW = (774, 240)  # the scene viewport (Animate)
CLASSIC_TAB = (26, 33)  # the workspace bar's "Classic" tab
LAYOUT_MENU = (1218, 104)  # the scene viewport's layout menu button (Animate)
SPLIT_VERTICAL = (1140, 123)  # its "Split Vertical" entry
TRANSLATION_X = (428, 487)  # the Main Camera's "Translation X" row of the Keyframes window's tree (Animate)
# The History window's rows (Classic), its list scrolled to its end: the third row from the end
# (only partly shown), the second and the last.
HISTORY_ROWS = ((60, 610), (60, 627), (60, 647))

# What each key must do, against the state printed before it: "step" the one new undo step's
# name (a trailing "*" takes any name that begins so), "index" the move of the undo index (0:
# nothing recorded, nothing stepped), "objects" the change in the number of objects, "tool"
# the current tool after it ("=" unchanged), "frames" the change in visible frames of the program,
# "is" values of the view, timeline and brush after it (as printed), "moved" the change of such a
# number (a count, or "+", "-", ">1"). A "cmd" row runs a line of the command language before its
# block is printed; a "hold" of (KEY, SECONDS) holds the key that long.
TABLE = [
    ("hold", "ctrl+k", {"step": "Add Camera", "objects": 1}),
    # Clicks on the History window's rows step back and forward by as many steps, and a new edit
    # then follows the row clicked.
    ("key", "ctrl+k", {"step": "Add Camera", "objects": 1}),
    ("key", "ctrl+k", {"step": "Add Camera", "objects": 1}),
    ("click", HISTORY_ROWS[0], {"index": -2, "objects": -2}),
    ("click", HISTORY_ROWS[2], {"index": 2, "objects": 2}),
    ("click", HISTORY_ROWS[1], {"index": -1, "objects": -1}),
    ("key", "ctrl+k", {"step": "Add Camera", "objects": 1}),
    ("key", "ctrl+h", {"step": "Hide Selection", "objects": 0}),
    ("key", "ctrl+h", {"step": "Show Selection", "objects": 0}),
    ("key", "shift+l", {"step": "Lock Object"}),
    ("key", "shift+l", {"step": "Unlock Object"}),
    ("key", "ctrl+d", {"step": "Duplicate*", "objects": "+"}),
    ("key", "ctrl+m", {"step": "Create Material"}),
    ("key", "ctrl+BackSpace", {"step": "Delete Unused Materials"}),
    ("key", "ctrl+r", {"step": "Modify Ray Tracing Settings"}),
    ("key", "ctrl+r", {"step": "Modify Ray Tracing Settings"}),
    ("key", "w", {"tool": "TRSL", "index": 0}),
    ("key", "t", {"tool": "XFRM", "index": 0}),
    ("key", "q", {"tool": "SLCT", "index": 0}),
    ("key", "shift+ctrl+p", {"frames": 1, "index": 0}),
    ("key", "shift+ctrl+p", {"frames": -1, "index": 0}),
    ("key", "shift+ctrl+l", {"frames": 1, "index": 0}),
    ("key", "shift+ctrl+l", {"frames": 0, "index": 0}),
    ("key", "ctrl+comma", {"frames": 1, "index": 0, "drawn top": True}),
    ("key", "ctrl+comma", {"frames": 0, "index": 0, "drawn top": True}),
    ("cmd", 'select "Texture Project 1"', {}),
    ("click", UV_PADDING_BOX, {"index": 0}),
    ("type", "w", {"tool": "=", "index": 0}),
    ("key", "ctrl+k", {"index": 0, "objects": 0}),
    ("key", "BackSpace", {"index": 0, "objects": 0}),
    ("type", "3", {"index": 0}),
    ("key", "Return", {"step": "Modify Project Settings", "objects": 0}),
    ("click", TEXTURE_TAB, {"index": 0}),
    ("click", CANVAS, {}),
    ("key", "period", {"is": {"view": "VPCV", "mode": "Albedo"}, "index": 0}),
    ("key", "comma", {"is": {"mode": "Current Map"}, "index": 0}),
    ("key", "shift+period", {"index": 0, "is": {"mode": "Current Map"}}),
    ("key", "shift+comma", {"index": 0, "is": {"mode": "Current Map"}}),
    ("key", "Escape", {"objects": 0}),
    ("key", "bracketright", {"step": "Adjust Brush Size", "moved": {"size": 1}}),
    ("hold", "bracketright", {"step": "Adjust Brush Size", "moved": {"size": ">1"}}),
    ("key", "shift+bracketleft", {"step": "Adjust Brush Hardness", "moved": {"hardness": "-", "size": 0}}),
    ("key", "7", {"step": "Set Brush Opacity", "is": {"opacity": "0.7"}}),
    ("key", "ctrl+u", {"index": 0, "is": {"view": "VPCV"}}),
    ("key", "Delete", {"step": "Erase Selection", "objects": 0}),
    # Shift+Ctrl+D belongs to Deselect and to the paint selection's None: with a paint selection
    # it clears only that, and the next press the object selection.
    ("key", "ctrl+a", {"step": "Select All", "is": {"selection": "Texture Project 1"}}),
    ("key", "shift+ctrl+d", {"step": "Deselect", "objects": 0, "is": {"selection": "Texture Project 1"}}),
    ("key", "shift+ctrl+d", {"objects": 0, "is": {"selection": "none"}}),
    ("cmd", 'select "Texture Project 1"', {}),
    ("click", LAYER_ROW, {"index": 0}),
    # With the paint layer selected and the Layers window focused: Ctrl+C and Ctrl+V are no keys
    # of it (nothing copied or pasted, no object either); each tool key switches the tool once, a
    # second press going on to the next tool of the key's list that the bar holds; the brush and
    # symmetry keys step once.
    ("key", "ctrl+c", {"index": 0, "objects": 0}),
    ("key", "ctrl+v", {"index": 0, "objects": 0}),
    ("key", "b", {"tool": "LPNT", "index": 0}),
    ("key", "v", {"step": "Change Symmetry Mode", "is": {"symmetry": "mirror", "axis": "0"}}),
    ("key", "shift+v", {"is": {"symmetry": "mirror", "axis": "1"}}),
    ("key", "v", {"step": "Change Symmetry Mode", "is": {"symmetry": "radial"}}),
    ("key", "v", {"step": "Change Symmetry Mode", "is": {"symmetry": "off"}}),
    ("key", "shift+v", {"index": 0, "is": {"symmetry": "off"}}),
    ("key", "bracketleft", {"step": "Adjust Brush Size", "moved": {"size": "-"}}),
    ("key", "shift+bracketright", {"step": "Adjust Brush Hardness", "moved": {"hardness": "+", "size": 0}}),
    ("key", "semicolon", {"step": "Adjust Brush Culling", "moved": {"culling": -5}}),
    ("key", "apostrophe", {"step": "Adjust Brush Culling", "moved": {"culling": 5}}),
    ("key", "0", {"step": "Set Brush Opacity", "is": {"opacity": "1"}}),
    ("key", "s", {"tool": "LPMS", "index": 0}),
    ("key", "s", {"tool": "LPME", "index": 0}),
    ("key", "ctrl+w", {"tool": "WAND", "index": 0}),
    ("key", "o", {"tool": "LPFS", "index": 0}),
    ("key", "o", {"tool": "LPUS", "index": 0}),
    ("key", "l", {"tool": "LPPL", "index": 0}),
    ("key", "e", {"tool": "LPER", "index": 0}),
    ("key", "f", {"tool": "FLFL", "index": 0}),
    ("key", "x", {"index": 0}),
    ("key", "g", {"tool": "GRDT", "index": 0}),
    ("key", "x", {"step": "Invert Gradient"}),
    ("key", "x", {"step": "Invert Gradient"}),
    ("key", "q", {"tool": "=", "index": 0}),  # a project offers no Select tool
    ("key", "ctrl+d", {"step": "Duplicate Layer", "objects": 0}),
    ("key", "ctrl+g", {"step": "Add Group", "objects": 0}),
    ("key", "Delete", {"step": "Delete Layer*", "objects": 0}),
    # Backspace deletes the clicked row as Delete does, and no scene object. A layer's name clicked
    # once is a label with the focus, not an edit: main-menu keys still act.
    ("click", LAYER_ROW, {"index": 0}),
    ("key", "BackSpace", {"step": "Delete *", "objects": 0}),
    ("key", "ctrl+k", {"step": "Add Camera", "objects": 1}),
    # Delete in the Layers window with a scene object selected deletes no object.
    ("click", LAYERS_EMPTY, {}),
    ("key", "Delete", {"objects": 0}),
    ("key", "shift+ctrl+d", {"index": 0, "objects": 0}),
    ("click", ANIMATE_TAB, {"index": 0}),
    ("click", TIMELINE, {"index": 0}),
    ("key", "Right", {"step": "Change Frame", "moved": {"frame": 1}}),
    ("hold", ("Right", 1.6), {"step": "Change Frame", "moved": {"frame": ">1"}}),
    ("key", "Left", {"step": "Change Frame", "moved": {"frame": -1}}),
    ("key", "equal", {"step": "Adjust Playback Region", "moved": {"start": 1, "end": -1, "frame": 0}}),
    ("key", "ctrl+p", {"is": {"playing": "1"}, "index": 0}),
    ("key", "ctrl+p", {"is": {"playing": "0"}, "step": "Change Frame"}),
    # The curve editor takes Delete for its keys: the Scene window must not delete the object too.
    ("cmd", 'select "Texture Project 1"', {}),
    ("click", CURVES, {"index": 0}),
    ("key", "Delete", {"objects": 0, "index": 0}),
    ("click", SCENE_VIEW, {}),
    ("key", "ctrl+u", {"is": {"view": "VPSC", "guides": "0"}, "index": 0}),
    ("key", "ctrl+u", {"is": {"guides": "1"}, "index": 0}),
    ("key", "ctrl+Return", {"is": {"fullscreen": "1"}, "index": 0}),
    ("key", "ctrl+Return", {"is": {"fullscreen": "0"}, "index": 0}),
    # Alt+W held moves the view's camera forward, after a short delay, as one camera step; . steps the
    # view mode and M goes back to the full view, recording nothing.
    ("hold", ("alt+w", 1.2), {"moved": {"camera": 1}, "index": 0, "objects": 0}),
    ("key", "period", {"index": 0, "is": {"view": "VPSC"}}),
    ("key", "m", {"index": 0, "is": {"view": "VPSC", "mode": "Full Quality"}}),
    ("key", "Down", {"index": 0, "objects": 0, "is": {"selection": "Camera 1"}}),
    ("key", "Up", {"index": 0, "objects": 0, "is": {"selection": "Texture Project 1"}}),
    ("key", "shift+Down", {"index": 0, "objects": 0, "is": {"selection": "Texture Project 1"}}),
    # The transform tools' own keys: Ctrl+T turns world space on and off, D pivot editing.
    ("cmd", "select object", {}),
    ("key", "w", {"tool": "TRSL", "index": 0, "is": {"world": "0", "pivot": "0"}}),
    ("key", "ctrl+t", {"index": 0, "is": {"world": "1", "pivot": "0"}}),
    ("key", "ctrl+t", {"index": 0, "is": {"world": "0"}}),
    ("key", "d", {"index": 0, "is": {"pivot": "1"}}),
    ("key", "d", {"index": 0, "is": {"pivot": "0"}}),
    ("key", "q", {"tool": "SLCT", "index": 0}),
    # The baker's panel binds Ctrl+H to showing and hiding its high groups: the main menu's
    # Ctrl+H must not hide the selected baker as well.
    ("cmd", "open {baker}", {}),
    ("cmd", "select Baker", {}),
    ("key", "ctrl+h", {"step": "Show High Poly Meshes",
                       "is": {"hidden:Baker": "0", "hidden:High": "0", "hidden:Low": "0"}}),
    ("key", "ctrl+h", {"step": "Hide High Poly Meshes", "is": {"hidden:Baker": "0", "hidden:High": "1"}}),
    ("key", "shift+h", {"step": "Hide Low Poly Meshes", "is": {"hidden:Baker": "0", "hidden:Low": "1"}}),
    # Off screen (the Texture workspace shows no Scene window) the panel's buttons take no keys:
    # Ctrl+H is the main menu's alone.
    ("click", TEXTURE_TAB, {}),
    ("key", "ctrl+h", {"step": "Hide Selection", "is": {"hidden:Baker": "1", "own:High": "1", "own:Low": "1"}}),
    # Low's panel binds Ctrl+Y to Show Offset, the main menu to Undo Camera: on screen the panel's
    # key alone acts, off screen the main menu's. Selecting Low opens the map editor, whose tab
    # reads the title of the maps it shows.
    ("click", CLASSIC_TAB, {}),
    ("cmd", "select Low", {}),
    ("key", "ctrl+f", {"moved": {"camera": 1}, "is": {"tab": "Bake Offset", "tabtitle": "Bake Offset"}}),
    ("key", "ctrl+y", {"moved": {"camera": 0}, "index": 0}),
    ("click", TEXTURE_TAB, {}),
    ("key", "ctrl+y", {"moved": {"camera": -1}}),
    # Shift+Space maximises the active viewport of a split layout and restores it.
    ("cmd", 'select "Main Camera"', {}),
    ("click", ANIMATE_TAB, {}),
    ("click", LAYOUT_MENU, {"index": 0}),
    ("click", SPLIT_VERTICAL, {}),
    ("click", SCENE_VIEW, {"is": {"maximized": "0"}}),
    ("key", "shift+space", {"is": {"maximized": "1"}, "index": 0}),
    ("key", "shift+space", {"is": {"maximized": "0"}, "index": 0}),
    # The curve editor's own keys, each acting once: the timeline window steps no second frame.
    # (The click into the split view may have picked nothing there.)
    ("cmd", 'select "Main Camera"', {}),
    ("click", TRANSLATION_X, {"is": {"curves": "1"}}),
    ("click", CURVES, {"index": 0}),
    ("key", "Insert", {"step": "Add Keyframe", "moved": {"keys": 1}}),
    ("key", "Right", {"step": "Change Frame", "moved": {"frame": 1, "keys": 0}}),
    ("key", "Insert", {"step": "Add Keyframe", "moved": {"keys": 1}}),
    ("key", "Escape", {"index": 0, "is": {"selected": "0"}}),
    ("key", "ctrl+a", {"index": 0, "is": {"selected": "2"}}),
    ("key", "ctrl+c", {"index": 0, "moved": {"keys": 0}}),
    ("key", "Right", {"moved": {"frame": 1}}),
    ("key", "Right", {"moved": {"frame": 1}}),
    ("key", "ctrl+v", {"step": "Paste Keyframe Data", "moved": {"keys": 2}}),
    ("key", "ctrl+Up", {"step": "Adjust Keyframe", "moved": {"keys": 0}}),
    ("key", "Left", {"step": "Change Frame", "moved": {"frame": -1, "keys": 0}}),
    ("key", "Delete", {"step": "Delete Keyframe", "moved": {"keys": -2}, "objects": 0}),
    # The timeline has no Delete of its own: the Scene window's deletes the selected object, once.
    ("cmd", "select Baker", {}),
    ("click", TIMELINE, {"index": 0}),
    ("key", "Delete", {"step": "Delete Baker", "moved": {"keys": 0}}),
]


def commands_text(folder, baker):
    # Each line is a pass of the main loop: a row prints its scene line, the current step's name
    # and, where it looks at it, the tool; "label=" ends its block.
    lines = ["pass 5", 'select "Texture Project 1"', "pass 3", "print", "tool", "view", "timeline", "brush", "curves",
             "camera", "label"]
    for i, (kind, what, expect) in enumerate(TABLE, start=1):
        lines.append("waitfile %s 240" % os.path.join(folder, "go-%d" % i))
        if kind == "cmd":
            lines += [what.format(baker=baker)]
        looks = "tool" in expect or kind in ("cmd", "click")
        # The view, timeline and brush where this row or the next compares them.
        values = any("is" in row[2] or "moved" in row[2] for row in TABLE[i - 1:i + 1])
        lines += ["pass 1", "print"] + (["tool"] if looks else [])
        lines += ["view", "timeline", "brush", "curves", "camera"] if values else []
        lines += (["tree"] if any(name.startswith(("hidden:", "own:")) for name in expect.get("is", {})) else [])
        lines += (["selection"] if "selection" in expect.get("is", {}) else [])
        lines += (["transform"] if {"world", "pivot"} & set(expect.get("is", {})) else [])
        lines += (["tab bakepainter"] if "tab" in expect.get("is", {}) else []) + ["label"]
    return "\n".join(lines + ["quit"]) + "\n"


def state_of(lines, previous=None):
    """The last printed block in LINES: undo index and count, the current step's name, objects
    and tool (the previous block's where this one does not print it)."""
    at = max(i for i, line in enumerate(lines) if line.startswith("scene path="))
    block = lines[at:]
    match = re.search(r" objects=(\d+) step=(-?\d+)/(\d+)", block[0])
    tools = [line[len("tool="):] for line in block if line.startswith("tool=")]
    labels = [line[len("label="):] for line in block if line.startswith("label=")]
    values = dict(previous["values"]) if previous else {}
    for pattern in (r"^view=(?P<view>\S+) mode=(?P<mode>.*) maximized=(?P<maximized>\d) guides=(?P<guides>\d) "
                    r"fullscreen=(?P<fullscreen>\d)$",
                    r"^timeline frame=(?P<frame>\d+) playing=(?P<playing>\d) start=(?P<start>\d+) end=(?P<end>\d+)$",
                    r"^brush size=(?P<size>\S+) hardness=(?P<hardness>\S+) opacity=(?P<opacity>\S+) angle=\S+ "
                    r"culling=(?P<culling>\S+) symmetry=(?P<symmetry>\S+) axis=(?P<axis>\d+)$",
                    r"^curves shown=(?P<curves>\d+) keys=(?P<keys>\d+) selected=(?P<selected>\d+)$",
                    r"^camera step=(?P<camera>-?\d+)/\d+$", r"^selection=(?P<selection>.*)$",
                    r"^transform world=(?P<world>\d) pivot=(?P<pivot>\d)$",
                    r"^tab window=\S+ shown=\d title=(?P<tabtitle>.*) label=(?P<tab>.*)$"):
        for line in block:
            found = re.match(pattern, line)
            if found:
                values.update(found.groupdict())
    # `tree` lines: depth, type, uid, flags, hidden (itself or through a parent), name.
    for line in block:
        found = re.match(r"^\d+ \S{4} \d+ 0x([0-9A-Fa-f]+) ([01]) (.+)$", line)
        if found:
            values["hidden:" + found.group(3)] = found.group(2)
            values["own:" + found.group(3)] = "1" if int(found.group(1), 16) & 0x8 else "0"  # its own hidden flag
    return {"objects": int(match.group(1)), "index": int(match.group(2)), "count": int(match.group(3)),
            "label": labels[-1] if labels else None,
            "tool": tools[-1] if tools else previous["tool"] if previous else None, "values": values}


def frames():
    """The program's visible frames (tooltips, at most 40 high, left out)."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", ""], capture_output=True, text=True,
                         timeout=30).stdout.split()
    shown = set()
    for window in out:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", window], capture_output=True, text=True,
                                  timeout=30).stdout
        size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
        if size and int(size.group(2)) > 60:
            shown.add(window)
    return shown


def send(window, kind, what):
    focus = ["xdotool", "windowfocus", "--sync", str(window)]
    if kind in ("key", "hold", "type"):
        subprocess.run(focus, capture_output=True, timeout=30)
    # Keys go to the focused window through the test extension: a key whose frame takes the
    # focus before the releases would otherwise leave its keys held down in the server.
    if kind == "key":
        subprocess.run(["xdotool", "key", what], check=True, timeout=30)
    elif kind == "hold":
        # Held long enough for the server's key repeat to send the key again and again.
        key, seconds = what if isinstance(what, tuple) else (what, 1.2)
        subprocess.run(["xdotool", "keydown", key], check=True, timeout=30)
        time.sleep(seconds)
        subprocess.run(["xdotool", "keyup", key], check=True, timeout=30)
    elif kind == "type":
        subprocess.run(["xdotool", "type", what], check=True, timeout=30)
    elif kind == "click":
        subprocess.run(["xdotool", "mousemove", "--window", str(window), str(what[0]), str(what[1]), "click", "1"],
                       check=True, timeout=30)


def compare(label, before, after, frames_before, frames_after, expect):
    def problem(text):
        PROBLEMS.append("%s: %s (before %s, after %s)" % (label, text, before, after))

    if "step" in expect:
        name, got = expect["step"], after["label"] or ""
        ok = got.startswith(name[:-1]) if name.endswith("*") else got == name
        if after["index"] != before["index"] + 1 or not ok:
            problem("expected one step %r" % name)
    if "index" in expect and after["index"] - before["index"] != expect["index"]:
        problem("the undo index moved by %d, not %d" % (after["index"] - before["index"], expect["index"]))
    if expect.get("index") == 0 and (after["count"], after["label"]) != (before["count"], before["label"]):
        problem("an undo step was recorded")
    if "objects" in expect:
        delta = after["objects"] - before["objects"]
        if (expect["objects"] == "+" and delta <= 0) or (expect["objects"] != "+" and delta != expect["objects"]):
            problem("the objects changed by %d" % delta)
    if "tool" in expect:
        wanted = before["tool"] if expect["tool"] == "=" else expect["tool"]
        if after["tool"] != wanted:
            problem("the tool is %s, not %s" % (after["tool"], wanted))
    for name, wanted in expect.get("is", {}).items():
        if after["values"].get(name) != wanted:
            problem("%s is %s, not %s" % (name, after["values"].get(name), wanted))
    for name, wanted in expect.get("moved", {}).items():
        try:
            delta = float(after["values"][name]) - float(before["values"][name])
        except (KeyError, ValueError):
            problem("no %s printed" % name)
            continue
        signs = {"+": delta > 0, "-": delta < 0, ">1": delta > 1}
        ok = signs[wanted] if wanted in signs else abs(delta - wanted) < 1e-4
        if not ok:
            problem("%s moved by %g, not %s" % (name, delta, wanted))
    if "frames" in expect and len(frames_after) - len(frames_before) != expect["frames"]:
        problem("the visible frames changed by %d, not %d" % (len(frames_after) - len(frames_before), expect["frames"]))
    if expect.get("drawn top"):
        # The frame it opened (the same one on a second press) is drawn right below its caption:
        # a window left lower in its frame showed a black band there, growing with every press.
        DRAWN_TOP.extend(frames_after - frames_before)
        black = black_below_caption(DRAWN_TOP[0]) if DRAWN_TOP else None
        if black is None or black > 0.5:
            problem("the band below the caption of frame %s is black (%s of it)" % (DRAWN_TOP[:1], black))


DRAWN_TOP = []


def black_below_caption(window):
    """The share of pure black pixels in the rows 24-40 of the window (the caption is 18 high and
    the border 3, then the stack's tab row); None when it cannot be captured."""
    png = subprocess.run(["import", "-window", str(window), "png:-"], capture_output=True, timeout=60).stdout
    try:
        with Image.open(io.BytesIO(png)) as picture:
            rgb = picture.convert("RGB")
            pixels = [rgb.getpixel((x, y)) for y in range(24, 40) for x in range(10, max(11, rgb.width - 40))]
    except Exception:
        return None
    return sum(1 for p in pixels if p == (0, 0, 0)) / len(pixels)


def attempt(kelvane, kvtool):
    with tempfile.TemporaryDirectory() as folder:
        scene = os.path.join(folder, "k.qxscene")
        made = paint_scene(kvtool, write_quad(folder), scene, folder, 64)
        if made.returncode != 0:
            PROBLEMS.append("the scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "shortcuts on the display")
        env = program_env(folder, data="xdg", cache=None)
        # A second scene holding a baker, opened by the last rows.
        baker = os.path.join(folder, "baker.qxscene")
        quad = write_quad(folder)
        made = subprocess.run([kvtool, "bake", "pair", quad, quad, "-o", os.path.join(folder, "bk"), "--maps", "nrmtan",
                               "--size", "32x32", "--save", baker], capture_output=True, text=True, timeout=120)
        if made.returncode != 0:
            PROBLEMS.append("the baker scene was not made: %s" % made.stderr[-500:])
            return report(PROBLEMS, "shortcuts on the display")
        commands = os.path.join(folder, "commands.txt")
        with open(commands, "w") as f:
            f.write(commands_text(folder, baker))
        program = Program([kelvane, scene, "-commands", commands], env=env)
        try:
            if not program.wait_for(r"^label=", timeout=240):
                PROBLEMS.append("the program printed no state: %s" % program.lines[-8:])
                return report(PROBLEMS, "shortcuts on the display")
            window = scene_window(kelvane, os.path.basename(scene))
            if window is None:
                PROBLEMS.append("no program window")
                return report(PROBLEMS, "shortcuts on the display")
            time.sleep(0.5)
            before = state_of(program.lines)
            for i, (kind, what, expect) in enumerate(TABLE, start=1):
                label = "%d %s %s" % (i, kind, what)
                shown = frames() if "frames" in expect else set()
                send(window, kind, what)
                time.sleep(0.2)
                open(os.path.join(folder, "go-%d" % i), "w").close()
                deadline = time.monotonic() + 60
                while sum(1 for line in program.lines if line.startswith("label=")) < i + 1:
                    if time.monotonic() > deadline or program.process.poll() is not None:
                        PROBLEMS.append("%s: no state printed after it: %s" % (label, program.lines[-5:]))
                        return report(PROBLEMS, "shortcuts on the display")
                    program.wait_for(r"^$never", timeout=0.2)
                after = state_of(program.lines, before)
                compare(label, before, after, shown, frames() if "frames" in expect else set(), expect)
                before = after
        finally:
            code = program.finish(timeout=120)
            if code != 0:
                PROBLEMS.append("the program ended with %s: %s" % (code, program.lines[-5:]))
    return report(PROBLEMS, "shortcuts on the display")


if __name__ == "__main__":
    sys.exit(attempt(sys.argv[1], sys.argv[2]))
