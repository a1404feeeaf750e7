#!/usr/bin/python3
"""Workspaces through kvtool: the workspace files (`kvtool ws`: the built-in layout, what reads
and what fails, copies that read back the same, refused names) and the editor's workspaces in
`kvtool gui run` scripts (the start-up choice with the shipped set, capture and apply round trips
of every shipped workspace, the fallbacks of applying, a workspace of int32-limit numbers, the
list's operations and the workspace bar). Every case runs on its own per-user folder.

Usage: check_workspaces.py KVTOOL"""
import copy
import json
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
import kvtoolserver  # noqa: E402
from checkrun import run_cache_folder  # noqa: E402

FAILURES = []
DATA = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data"))
SHIPPED = ["Classic", "Setup", "Texture", "Render", "Animate"]


def expect(what, got, wanted):
    if got != wanted:
        FAILURES.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


class Folder:
    """One per-user folder and the kvtool runs on it."""

    def __init__(self, kvtool, top, name, extra_env=None):
        self.kvtool = kvtool
        self.top = os.path.join(top, name)
        os.makedirs(self.top)
        # XDG_DATA_DIRS stays: the Vulkan loader finds the software driver through it.
        self.env = dict(os.environ, HOME=self.top, XDG_DATA_HOME=os.path.join(self.top, "xdg"),
                        XDG_CACHE_HOME=run_cache_folder(), **(extra_env or {}))
        self.ws = os.path.join(self.top, "xdg", "Pellivar Kelvane 4", "workspaces")

    def tool(self, *args):
        result = kvtoolserver.run([self.kvtool, "ws", *args], capture_output=True, timeout=60, env=self.env)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def path(self, name):
        return os.path.join(self.ws, name + ".json")

    def write(self, name, data):
        os.makedirs(self.ws, exist_ok=True)
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(data if isinstance(data, str) else json.dumps(data))

    def read(self, name):
        """The file's JSON; None when it is missing, broken or far too large to be one."""
        try:
            if os.path.getsize(self.path(name)) > 64 << 20:
                return None
            with open(self.path(name), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def files(self):
        return sorted(os.listdir(self.ws)) if os.path.isdir(self.ws) else []

    def script(self, what, text, code=0):
        """Runs a gui run script; returns {key: [values]} of its print lines."""
        path = os.path.join(self.top, "script.kvs")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        result = kvtoolserver.run([self.kvtool, "gui", "run", path, "--out", self.top], capture_output=True,
                                timeout=300, env=self.env)
        if result.returncode != code:
            FAILURES.append(f"{what}: exit {result.returncode}: {result.stderr.decode().strip()[-400:]}")
        prints = {"__stderr__": [result.stderr.decode(errors="replace")]}
        for line in result.stdout.decode().splitlines():
            key, sep, value = line.partition("=")
            if not sep:
                continue
            try:
                prints.setdefault(key, []).append(json.loads(value))
            except ValueError:
                prints.setdefault(key, []).append(value)
        return prints


def default_node(**fields):
    node = {"x": 0, "y": 0, "width": 0, "height": 0, "id": "", "cameraID": "0", "cameraName": "Main Camera",
            "virtualCamera": "", "camX": 0, "camY": 0, "camZ": 0, "camOrthoScale": 1, "camOrbitRadius": 0,
            "camRotateX": 0, "camRotateY": -45, "camRotateZ": 0, "renderPass": 0, "resolutionMode": 1,
            "antiAliasing": 1, "wireframe": False, "wireframeR": 0.902, "wireframeG": 0.902, "wireframeB": 0.902,
            "wireframeA": 0.5, "selectionMode": 1, "showGuides": True, "showScaleRef": False, "scaleRefR": 1,
            "scaleRefG": 1, "scaleRefB": 1, "scaleRefA": 1, "independentCenter": False, "independentScale": False,
            "imageUpscaleAdaptiveResolution": 0, "imageUpscaleAlgorithm": 1, "dlssMode": 3, "isCanvas": False,
            "channelID": 48879, "showComposite": True, "canvasPanX": 0, "canvasPanY": 0, "canvasZoom": 1}
    node.update(fields)
    return node


def default_layout():
    def column(x, width, window, auto):
        stack = {"windows": [{"id": window, "visible": True}], "active": window, "x": 0, "y": 0, "width": width,
                 "height": 640, "visible": True, "collapsedH": False, "collapsedV": False, "expandH": 0, "auto": auto}
        row = {"x": 0, "y": 0, "width": width, "height": 640, "visible": True, "collapsed": False, "expandH": 0,
               "stacks": [stack]}
        return {"x": x, "y": 0, "width": width, "height": 640, "visible": True, "collapsed": False, "expandW": 0,
                "rows": [row]}
    return {"version": 5,
            "editor": {"x": 0, "y": 0, "width": 1018, "height": 678, "visible": True,
                       "columns": [column(0, 300, "scene", False), column(303, 420, "viewportcontainer0", True),
                                   column(726, 292, "material", False)]},
            "material": {"id": "material", "itemSize": 2}, "frames": [],
            "viewports": [{"viewportcontainer0": default_node(width=420, height=640, id="viewport0")}],
            "libraries": []}


def without_camera(value):
    """The value without the keys a viewport record takes from its live camera ("cam…")."""
    if isinstance(value, dict):
        return {k: without_camera(v) for k, v in value.items() if not k.startswith("cam")}
    if isinstance(value, list):
        return [without_camera(v) for v in value]
    return value


def close(a, b):
    """Equal JSON values, numbers within float precision."""
    if isinstance(a, dict) and isinstance(b, dict):
        return a.keys() == b.keys() and all(close(a[k], b[k]) for k in a)
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return abs(a - b) <= 1e-6 * max(1.0, abs(a))
    return a == b


def check_files(kvtool, top):
    """kvtool ws: the built-in layout, reading, copies, names."""
    f = Folder(kvtool, top, "files")
    code, out, _ = f.tool("default", "D")
    expect("ws default", (code, out.strip()), (0, "saved=" + f.path("D")))
    expect("default layout", f.read("D"), default_layout())
    expect("ws path", f.tool("path", "D")[1].strip(), "path=" + f.path("D"))

    # A minimal main frame: one column, row and stack.
    stack = {"windows": [{"id": "scene", "visible": True}], "active": "scene", "x": 0, "y": 0, "width": 100,
             "height": 100, "visible": True, "collapsedH": False, "collapsedV": False, "expandH": 0, "auto": True}
    row = {"x": 0, "y": 0, "width": 100, "height": 100, "visible": True, "collapsed": False, "expandH": 0,
           "stacks": [stack]}
    column = {"x": 0, "y": 0, "width": 100, "height": 100, "visible": True, "collapsed": False, "expandW": 0,
              "rows": [row]}
    minimal = {"version": 5, "editor": {"x": 0, "y": 0, "width": 100, "height": 100, "visible": True,
                                        "columns": [column]}, "viewports": []}

    def variant(change):
        data = copy.deepcopy(minimal)
        change(data)
        return data

    def short_frame(stack_extra):
        s = {k: v for k, v in stack.items() if k not in ("collapsedH", "collapsedV", "expandH", "auto")}
        s.update(stack_extra)
        r = {k: v for k, v in row.items() if k not in ("collapsed", "expandH")}
        r["stacks"] = [s]
        c = {k: v for k, v in column.items() if k not in ("collapsed", "expandW")}
        c["rows"] = [r]
        return {"x": 10, "y": 20, "width": 100, "height": 100, "visible": True, "columns": [c]}

    def with_node(**fields):
        node = dict(default_node(width=10, height=10), **fields)
        return lambda d: d.__setitem__("viewports", [{"viewportcontainer0": node}])

    def set_in(path, value):
        def change(d):
            target = d
            for key in path[:-1]:
                target = target[key]
            if value is KeyError:
                del target[path[-1]]
            else:
                target[path[-1]] = value
        return change

    stack_path = ["editor", "columns", 0, "rows", 0, "stacks", 0]
    cases = [
        # (what, layout, loads, viewports, frames)
        ("viewports empty, no optional keys", minimal, True, 0, 0),
        ("main-frame stack without auto", variant(set_in(stack_path + ["auto"], KeyError)), False, 0, 0),
        ("column width 0", variant(set_in(["editor", "columns", 0, "width"], 0)), False, 0, 0),
        ("editor height 0", variant(set_in(["editor", "height"], 0)), False, 0, 0),
        ("window id not a string", variant(set_in(stack_path + ["windows", 0, "id"], 3)), False, 0, 0),
        ("Version key in another case", variant(lambda d: d.__setitem__("Version", d.pop("version"))), False, 0, 0),
        ("viewports missing", variant(lambda d: d.pop("viewports")), False, 0, 0),
        ("numeric cameraID", variant(with_node(cameraID=7)), False, 0, 0),
        ("node width 0", variant(with_node(width=0)), False, 0, 0),
        ("node left is an array", variant(with_node(left=[])), True, 1, 0),
        ("floating stack with auto", variant(lambda d: d.__setitem__("frames", [short_frame({"auto": True})])),
         True, 0, 1),
        ("viewports element without a member", variant(lambda d: d.__setitem__("viewports", [{}])), False, 0, 0),
        ("library with a number tag", variant(lambda d: d.__setitem__("libraries", [{
            "id": "library0", "itemSize": 1, "openFolders": [], "activeFolder": "", "localFilter": True,
            "remoteFilter": True, "firstPartyFilter": True, "thirdPartyFilter": True, "updateFilter": False,
            "sceneFilter": False, "userFilters": [], "searchTags": [4]}])), False, 0, 0),
    ]
    for what, data, loads, viewports, frames in cases:
        f.write("In", data)
        if os.path.exists(f.path("Out")):
            os.remove(f.path("Out"))
        code, out, err = f.tool("copy", "In", "Out")
        first = out.splitlines()[0] if out else ""
        wanted = f"load={'true' if loads else 'false'} version=5 frames={frames} viewports={viewports} libraries=0"
        expect(f"copy: {what}", (code, first), (0 if loads else 1, wanted if loads else first))
        expect(f"copy: {what}: starts load=", first.startswith("load=" + ("true" if loads else "false")), True)
        expect(f"copy: {what}: written", os.path.exists(f.path("Out")), loads)
    f.write("In", minimal)
    f.tool("copy", "In", "Out")
    expect("material defaults", f.read("Out")["material"], {"id": "", "itemSize": 2})
    f.write("In", variant(with_node(left=[])))
    f.tool("copy", "In", "Out")
    expect("left array: no child", "left" in f.read("Out")["viewports"][0]["viewportcontainer0"], False)
    f.write("In", variant(lambda d: d.__setitem__("frames", [short_frame({"auto": True})])))
    f.tool("copy", "In", "Out")
    expect("floating frame: short keys", sorted(f.read("Out")["frames"][0]["columns"][0]["rows"][0]["stacks"][0]),
           sorted(["windows", "active", "x", "y", "width", "height", "visible"]))

    # The one repaired value: an unknown render pass, compared unsigned.
    for value in (28, -1):
        f.write("In", variant(with_node(renderPass=value)))
        code, out, err = f.tool("copy", "In", "Out")
        expect(f"renderPass {value}", (code, f.read("Out")["viewports"][0]["viewportcontainer0"]["renderPass"]),
               (0, 0))
        expect(f"renderPass {value} warning",
               f"Detected unknown render pass: {value}, resetting to Default" in err, True)

    # Missing and broken files fail without writing.
    for what, text in (("missing", None), ("not JSON", "{\"version\": 5,"), ("empty", "")):
        if os.path.exists(f.path("In")):
            os.remove(f.path("In"))
        if text is not None:
            f.write("In", text)
        code, out, _ = f.tool("copy", "In", "Broken")
        expect(f"{what} file", (code, out.startswith("load=false"), os.path.exists(f.path("Broken"))), (1, True, False))

    # Copies of every shipped file read back the same, and copies of copies are byte-identical.
    for name in SHIPPED:
        with open(os.path.join(DATA, "workspace", name + ".json"), encoding="utf-8") as src:
            shipped = json.load(src)
        f.write("S", shipped)
        f.tool("copy", "S", "C1")
        f.tool("copy", "C1", "C2")
        expect(f"{name}: copy reads back", close(f.read("C1"), shipped), True)
        with open(f.path("C1"), "rb") as a, open(f.path("C2"), "rb") as b:
            expect(f"{name}: copy of copy", a.read() == b.read(), True)

    # Names are file-name pieces.
    for name in ("", ".hidden", "a/b", "..", "../../evil", "a\\b", "x" * 201, "tab\there"):
        code, out, err = f.tool("path", name)
        expect(f"refused name {name!r}", (code, out, "invalid workspace name" in err), (1, "", True))
    expect("201-byte name refused, 200 taken", f.tool("path", "x" * 200)[0], 0)
    expect("no evil file", os.path.exists(os.path.join(f.top, "xdg", "Pellivar Kelvane 4", "evil.json")), False)


def layout_columns(layout):
    """The shape of a captured or printed main frame: columns, rows, stacks, windows, active, auto."""
    return [[[(s["x"], s["y"], s["width"], s["height"], [w["id"] for w in s["windows"]], s["active"], s["auto"])
              for s in r["stacks"]] for r in c["rows"]] for c in layout["editor"]["columns"]]


# The main frame whose dock is 1018 x 678 under the workspace bar.
HEADER = "main 1024 715\nworkspaces\n"


# The minimum sizes the shipped workspaces' windows set for themselves, and windows that clear
# their dockable flag (they open in frames of their own). A tabbed window's stack is also as high
# as its tab strip, at most 24.
MINIMUM_SIZES = {"scene": (300, 210), "history": (180, 120), "timeline": (500, 85), "animprops": (600, 85),
                 "toolsettings": (300, 180), "material": (292, 210), "newlayersview": (306, 130),
                 "layereffect": (330, 160), "exporterwindow": (484, 64), "library0": (620, 160),
                 "console": (540, 380), "viewportcontainer0": (50, 50), "viewportcontainer1": (50, 50)}
NOT_DOCKABLE = {"curve", "colorpicker", "grayscalepicker", "bakerconfig", "bakermapsettings"}
TAB_STRIP = 24


def check_minimum_sizes(kvtool, top):
    """Every stack of each shipped workspace is at least as wide and high as each of its windows
    needs, and windows that open in frames of their own (the Curve Editor) are not docked: a
    window given less is cut off at the smallest main window (whose dock is the workspace's size)
    and stays cut off at larger ones, which widen the viewport's column only."""
    for name in SHIPPED:
        with open(os.path.join(DATA, "workspace", name + ".json"), encoding="utf-8") as f:
            editor = json.load(f)["editor"]
        for column in editor["columns"]:
            for row in column["rows"]:
                for stack in row["stacks"]:
                    for entry in stack["windows"]:
                        window = entry["id"]
                        if window in NOT_DOCKABLE:
                            FAILURES.append(f"{name}: {window} is docked, it opens in a frame of its own")
                            continue
                        if window not in MINIMUM_SIZES:
                            FAILURES.append(f"{name}: no minimum size known for {window}")
                            continue
                        w, h = MINIMUM_SIZES[window]
                        strip = 0 if window.startswith("viewport") else TAB_STRIP
                        if stack["width"] < w or stack["height"] < h + strip:
                            FAILURES.append(f"{name}: {window} gets {stack['width']} x {stack['height']}, "
                                            f"under its minimum {w} x {h}")


def check_round_trips(kvtool, top):
    f = Folder(kvtool, top, "roundtrip")
    lines = [HEADER + "workspace start\npass\nprint workspace\nprint dock main\n"]
    for name in SHIPPED:
        lines.append(f"workspace apply {name}\npass\nprint layout main\nworkspace save {name}T1\n"
                     f"workspace apply {name}T1\npass\nprint layout main\nworkspace save {name}T2\n")
    p = f.script("round trips", "".join(lines))
    ws = p.get("workspace", [{}])[0]
    expect("start on an empty folder", (ws.get("active"), ws.get("files"), ws.get("tabs"), ws.get("selected")),
           ("Classic", sorted(SHIPPED), SHIPPED, "Classic"))
    expect("dock size", p.get("dock"), [[3, 4, 1021, 682]])
    layouts = p.get("layout", [])
    expect("layout prints", len(layouts), 2 * len(SHIPPED))
    for i, name in enumerate(SHIPPED):
        if 2 * i + 1 >= len(layouts):
            break
        expect(f"{name}: layout after T1", layouts[2 * i + 1], layouts[2 * i])
        with open(f.path(name + "T1"), "rb") as a, open(f.path(name + "T2"), "rb") as b:
            expect(f"{name}: T1.json = T2.json", a.read() == b.read(), True)
        with open(os.path.join(DATA, "workspace", name + ".json"), encoding="utf-8") as src:
            shipped = json.load(src)
        t1 = f.read(name + "T1")
        expect(f"{name}: T1's arrangement", layout_columns(t1), layout_columns(shipped))
        # The viewports' camera fields are read back from the scene's live cameras, which the
        # workspace does not move; the rest of each record round-trips.
        expect(f"{name}: T1's containers", close(without_camera(t1["viewports"]), without_camera(shipped["viewports"])),
               True)
        # Library windows stay registered once made: T1 holds every one, those of the file as it set them
        # (a window always has seven colour filters; a stored list of another length is ignored).
        ids = {lib["id"] for lib in shipped["libraries"]}
        restored = [dict(lib, userFilters=lib["userFilters"] if len(lib["userFilters"]) == 7 else [0] * 7)
                    for lib in shipped["libraries"]]
        expect(f"{name}: T1's libraries", [lib for lib in t1["libraries"] if lib["id"] in ids], restored)
        expect(f"{name}: T1's material", t1["material"], shipped["material"])


def stacks_of(printed):
    """The stacks of a printed layout by their first window."""
    return {s["windows"][0]: s for c in printed["columns"] for r in c["rows"] for s in r["stacks"] if s["windows"]}


def check_round_trip_extras(kvtool, top):
    # A container in an auto stack has no tab strip; one in another stack of the main frame has.
    f = Folder(kvtool, top, "containers")
    # A viewport layout whose separators were dragged comes back as it was saved: the dock lays a
    # container out at a point's size before its own, which must not leave the views halved.
    split = "click viewport%d.layout\nmove \"menu:Split %s\"\nclick\npass\n"
    drag = "move %s 0 %d\npress\nmove %s 0 %d\nrelease\npass\n"
    # A damaged file naming its viewports after other windows, or twice the same: the scene
    # outline and the container keep their names, and every viewport gets one of its own.
    with open(os.path.join(DATA, "workspace", "Classic.json"), encoding="utf-8") as src:
        named = json.load(src)
    leaf = named["viewports"][0]["viewportcontainer0"]
    inner = dict(leaf, x=0, width=208, id="viewport0")
    named["viewports"][0]["viewportcontainer0"] = dict(leaf, id="", left=dict(leaf, width=208, id="scene"), right=dict(
        leaf, x=212, width=208, id="", left=dict(inner, id="viewportcontainer0"), right=inner))
    for name in SHIPPED:
        with open(os.path.join(DATA, "workspace", name + ".json"), encoding="utf-8") as src:
            f.write(name, src.read())
    f.write("Named", named)
    p = f.script("containers", HEADER + "workspace start\npass\nworkspace apply Texture\npass\nprint layout main\n"
                 "workspace apply Named\npass 2\nprint vplayout viewportcontainer0\n"
                 "workspace apply Classic\npass 2\n" + split % (0, "Vertical") +
                 drag.replace(" 0 %d", " %d -3") % ("viewportcontainer0", 0, "viewportcontainer0", -120) +
                 split % (1, "Horizontal") + drag % ("viewport1", -171, "viewport1", -71) +
                 "print vplayout viewportcontainer0\nworkspace save Dragged\nworkspace apply Texture\npass 2\n"
                 "workspace apply Dragged\npass 2\nprint vplayout viewportcontainer0\n")
    stacks = stacks_of(p.get("layout", [{"columns": []}])[0])
    expect("container tab strips", (stacks.get("viewportcontainer0", {}).get("tabbar"),
                                    stacks.get("viewportcontainer1", {}).get("tabbar")), (False, True))
    def leaves(node):
        return [node["viewport"]] if node.get("viewport") else leaves(node["first"]) + leaves(node["second"])
    layouts = p.get("vplayout", [{}, {}, {}])
    expect("viewports named after other windows", sorted(leaves(layouts[0].get("root", {"viewport": "?"}))),
           ["viewport0", "viewport1", "viewport2"])
    dragged = layouts[1:]
    root = dragged[0].get("root") or {}
    expect("dragged layout", ((root.get("first") or {}).get("w"), ((root.get("second") or {}).get("second") or {}).get("h")),
           (84, 437))
    expect("dragged layout applied again", dragged[-1], dragged[0])

    # A floating frame and a collapsed row keep their records through apply and capture.
    with open(os.path.join(DATA, "workspace", "Classic.json"), encoding="utf-8") as src:
        extra = json.load(src)
    extra["editor"]["columns"][0]["rows"][0].update(collapsed=True, expandH=200)
    stack = {"windows": [{"id": "console", "visible": True}, {"id": "timeline", "visible": True}],
             "active": "timeline", "x": 0, "y": 0, "width": 320, "height": 239, "visible": True}
    extra["frames"] = [{"x": 200, "y": 150, "width": 320, "height": 260, "visible": True, "columns": [
        {"x": 0, "y": 0, "width": 320, "height": 239, "visible": True, "rows": [
            {"x": 0, "y": 0, "width": 320, "height": 239, "visible": True, "stacks": [stack]}]}]}]
    hidden = copy.deepcopy(extra["frames"][0])
    hidden.update(x=600, y=300, visible=False)
    hidden["columns"][0]["rows"][0]["stacks"][0].update(windows=[{"id": "curve", "visible": True}], active="curve")
    extra["frames"].append(hidden)
    f.write("Extra", extra)
    p = f.script("extras", HEADER + "window console min 64 64\nwindow timeline min 64 64\nwindow curve min 64 64\n"
                 "workspace apply Extra\npass\npass\nworkspace save T1\nworkspace apply T1\npass\npass\n"
                 "workspace save T2\nprint frames\n")
    frames = {fr["windows"][0] if fr["windows"] else "": fr for fr in p.get("frames", [[]])[-1]}
    expect("extras: frames shown and hidden", (frames.get("console", {}).get("hidden"), frames.get("curve", {}).get("hidden")),
           (False, True))
    t1 = f.read("T1") or {}
    expect("extras: T1 = T2", t1, f.read("T2"))
    expect("extras: floating frame", t1.get("frames"), extra["frames"])
    row = t1.get("editor", {}).get("columns", [{}])[0].get("rows", [{}])[0]
    expect("extras: collapsed row", (row.get("collapsed"), row.get("expandH")), (True, 200))

    # A file without the state of a container it docks: the container gets one viewport, and the
    # workspace saved from it keeps that viewport.
    with open(os.path.join(DATA, "workspace", "Classic.json"), encoding="utf-8") as src:
        bare = json.load(src)
    bare["viewports"] = []
    f.write("Bare", bare)
    p = f.script("no container state", HEADER + "workspace apply Bare\npass 2\nprint vplayout viewportcontainer0\n"
                 "workspace save Bare\n")
    root = (p.get("vplayout", [{}])[0] or {}).get("root") or {}
    expect("no container state: one viewport", root.get("viewport"), "viewport0")
    expect("no container state: saved with it",
           [list(v) for v in (f.read("Bare") or {}).get("viewports", [])], [["viewportcontainer0"]])


def check_apply_fallbacks(kvtool, top):
    f = Folder(kvtool, top, "fallbacks")
    f.write("Old", dict(default_layout(), version=4))
    f.write("Broken", "{ not json")
    # Cut short, and a sparse file of gigabytes (refused by its size, not read into memory).
    classic = open(os.path.join(DATA, "workspace", "Classic.json"), encoding="utf-8").read()
    f.write("Cut", classic[:len(classic) // 2])
    f.write("Huge", "")
    os.truncate(f.path("Huge"), 40 << 30)
    unknown = default_layout()
    unknown["editor"]["columns"][0]["rows"][0]["stacks"][0]["windows"] = [{"id": "mysterywindow", "visible": True}]
    unknown["editor"]["columns"][0]["rows"][0]["stacks"][0]["active"] = "mysterywindow"
    f.write("Unknown", unknown)
    floating = default_layout()
    frame = {"x": 40, "y": 50, "width": 5000, "height": 300, "visible": True, "columns": [
        {"x": 0, "y": 0, "width": 5000, "height": 300, "visible": True, "rows": [
            {"x": 0, "y": 0, "width": 5000, "height": 300, "visible": True, "stacks": [
                {"windows": [{"id": "history", "visible": True}], "active": "history", "x": 0, "y": 0,
                 "width": 5000, "height": 300, "visible": True}]}]}]}
    offscreen = copy.deepcopy(frame)
    offscreen.update(x=9000, y=9000, width=200)
    offscreen["columns"][0]["width"] = offscreen["columns"][0]["rows"][0]["width"] = 200
    offscreen["columns"][0]["rows"][0]["stacks"][0].update(width=200, windows=[{"id": "console", "visible": True}],
                                                            active="console")
    # Its caption strip above the top of the screen, the rest on it: it could not be moved.
    above = copy.deepcopy(offscreen)
    above.update(x=300, y=-300, height=400)
    above["columns"][0]["height"] = above["columns"][0]["rows"][0]["height"] = 400
    above["columns"][0]["rows"][0]["stacks"][0].update(height=400, windows=[{"id": "curve", "visible": True}],
                                                        active="curve")
    # Taller than the main frame: centred, its caption would again lie above the main frame.
    tall = copy.deepcopy(above)
    tall.update(y=-500, height=1000)
    tall["columns"][0]["height"] = tall["columns"][0]["rows"][0]["height"] = 1000
    tall["columns"][0]["rows"][0]["stacks"][0].update(height=1000, windows=[{"id": "timeline", "visible": True}],
                                                       active="timeline")
    # A window no part of the program registered, saved 5000 x 3000: its stand-in asks for that
    # size again, and the frame ends within the main window's monitor (1920 x 1080).
    unknown_wide = copy.deepcopy(frame)
    unknown_wide.update(height=3000)
    unknown_wide["columns"][0]["height"] = unknown_wide["columns"][0]["rows"][0]["height"] = 3000
    unknown_wide["columns"][0]["rows"][0]["stacks"][0].update(
        height=3000, windows=[{"id": "futurepanel", "visible": True}], active="futurepanel")
    floating["frames"] = [frame, offscreen, above, tall, unknown_wide]
    f.write("Floating", floating)
    p = f.script("apply fallbacks", "main 1024 715 at 100 80\nworkspaces\nwindow history min 64 64\n"
                 "window console min 64 64\nwindow curve min 64 64\nwindow timeline min 64 64\n" +
                 "".join(f"workspace apply {n}\npass\nprint layout main\n"
                         for n in ("Nofile", "Old", "Broken", "Cut", "Huge")) +
                 "workspace apply Unknown\npass\nprint layout main\nprint quad text:mysterywindow\n"
                 "workspace apply Floating\npass\npass\nprint frames\n")
    layouts = p.get("layout", [])
    replaced = ("Nofile", "Old", "Broken", "Cut", "Huge")
    for i, name in enumerate(replaced):
        expect(f"{name} replaced by the default layout", f.read(name), default_layout())
        if i < len(layouts):
            names = [[s["windows"] for r in c["rows"] for s in r["stacks"]] for c in layouts[i]["columns"]]
            expect(f"{name}: three columns", names, [[["scene"]], [["viewportcontainer0"]], [["material"]]])
    # What was there is kept under a name that gets no tab, and the user is told why.
    kept = {n: os.path.join(f.ws, f".{n}.json.bad") for n in replaced}
    def text(name):
        return open(kept[name], encoding="utf-8").read() if os.path.exists(kept[name]) else None
    expect("a missing file leaves nothing to keep", os.path.exists(kept["Nofile"]), False)
    expect("an older version kept", text("Old") and json.loads(text("Old")).get("version"), 4)
    expect("a broken file kept", text("Broken"), "{ not json")
    expect("a cut file kept", text("Cut"), classic[:len(classic) // 2])
    expect("a huge file kept", os.path.getsize(kept["Huge"]) if os.path.exists(kept["Huge"]) else None, 40 << 30)
    for path in (kept["Huge"], f.path("Huge")):
        if os.path.exists(path) and os.path.getsize(path) > 64 << 20:
            os.remove(path)
    log = p.get("__stderr__", [""])[0]
    for name, why in (("Broken", "is not JSON"), ("Cut", "is not JSON"), ("Huge", "is larger than any workspace file"),
                      ("Old", "is of version 4")):
        expect(f"{name}: the user is told", f'the workspace "{name}" {why}' in log, True)
    unknown_at = len(replaced)
    if len(layouts) > unknown_at:
        expect("unknown window docked", layouts[unknown_at]["columns"][0]["rows"][0]["stacks"][0]["windows"],
               ["mysterywindow"])
    expect("unknown window titled with its name", len(p.get("quad", [])), 1)
    frames = p.get("frames", [[]])[-1]
    by_window = {fr["windows"][0] if fr["windows"] else "": fr for fr in frames}
    main = by_window.get("history") and frames[0]
    wide = by_window.get("history")
    off = by_window.get("console")
    caption = by_window.get("curve")
    expect("floating frames opened", (wide is not None, off is not None, caption is not None), (True, True, True))
    if wide and off:
        expect("5000 wide: at the main frame's position, own size", (wide["x"], wide["y"], wide["w"] < 3840),
               (main["x"], main["y"], True))
        mx, my, mw, mh = main["x"], main["y"], main["w"], main["h"]
        expect("off every monitor: centred on the main frame",
               (off["x"], off["y"]), (int((mw - off["w"]) * 0.5 + mx), int((mh - off["h"]) * 0.5 + my)))
    if caption and main:
        expect("caption above the screen: centred on the main frame", (caption["x"], caption["y"]),
               (int((main["w"] - caption["w"]) * 0.5 + main["x"]), int((main["h"] - caption["h"]) * 0.5 + main["y"])))
    stand_in = by_window.get("futurepanel")
    if stand_in and main:
        expect("unknown window saved 5000 x 3000: at the main frame, within its monitor",
               (stand_in["x"], stand_in["y"], stand_in["x"] + stand_in["w"] <= 1920, stand_in["y"] + stand_in["h"] <= 1080),
               (main["x"], main["y"], True, True))
    else:
        FAILURES.append("the frame of the unknown window saved 5000 x 3000 did not open")
    tall = by_window.get("timeline")
    if tall and main:
        expect("taller than the main frame: its top at the main frame's", (tall["x"], tall["y"]),
               (int((main["w"] - tall["w"]) * 0.5 + main["x"]), main["y"]))


def check_windows_placed_once(kvtool, top):
    """A hand-edited workspace naming a window twice, and naming the workspace bar (a bar of the main
    frame, not a dockable window): every window is docked once, the bar stays where it is."""
    f = Folder(kvtool, top, "placed once")
    layout = default_layout()
    columns = layout["editor"]["columns"]
    columns[0]["rows"][0]["stacks"][0]["windows"] = [{"id": "scene", "visible": True},
                                                      {"id": "workspacebar", "visible": True}]
    columns[0]["rows"][0]["stacks"][0]["active"] = "workspacebar"
    columns[2]["rows"][0]["stacks"][0]["windows"] = [{"id": "scene", "visible": True},
                                                      {"id": "material", "visible": True}]
    f.write("Twice", layout)
    p = f.script("windows placed once", HEADER + "window scene\nprint quad workspacebar\nworkspace apply Twice\npass 2\n"
                 "print quad workspacebar\nprint layout main\nworkspace save Saved\n")
    quads = p.get("quad", [])
    expect("the workspace bar stays in its place", len(quads) == 2 and quads[0] == quads[1], True)
    docked = [name for layout in p.get("layout", [])[-1:] for c in layout["columns"] for r in c["rows"]
              for s in r["stacks"] for name in s["windows"]]
    expect("every window docked once", sorted(docked), ["material", "scene", "viewportcontainer0"])
    saved = [e["id"] for c in (f.read("Saved") or {}).get("editor", {}).get("columns", []) for r in c["rows"]
             for s in r["stacks"] for e in s["windows"]]
    expect("every window saved once", sorted(saved), ["material", "scene", "viewportcontainer0"])


def check_scene_panel_follows_its_stack(kvtool, top):
    """Applying a workspace undocks the scene panel and docks it in its new stack: the tree and the
    object panel share the change of height (Classic's short stack, Animate's full column and back),
    so they fill the panel and neither keeps the size it had in the other stack."""
    f = Folder(kvtool, top, "scene panel")
    text = HEADER + "window scene\nworkspace start\npass\n"
    for name in ["Classic", "Animate", "Classic"]:
        text += f"workspace apply {name}\npass 2\nprint quad scene\nprint quad scene.treebox\nprint quad scene.propsbox\n"
    quads = f.script("scene panel in its stack", text).get("quad", [])
    expect("scene panel quads", len(quads), 9)
    trees = []
    for i, name in enumerate(["Classic", "Animate", "Classic"][:len(quads) // 3]):
        window, tree, panel = quads[3 * i:3 * i + 3]
        # Left, bottom, right, top: the button row above the tree, 3 below the panel.
        expect(f"{name}: tree and panel fill the scene panel", (tree[3], panel[1]), (window[3] - 27, window[1] + 3))
        trees.append(tree[3] - tree[1])
    if len(trees) == 3:
        grown = (quads[3][3] - quads[3][1]) - (quads[0][3] - quads[0][1])
        expect("the tree takes about half of the taller stack", abs((trees[1] - trees[0]) - grown / 2) <= 1, True)
        expect("the tree is back to its size in the short stack", abs(trees[2] - trees[0]) <= 1, True)


def scaled_classic(factor=3.5):
    """The shipped Classic workspace with every place and size of its main frame's dock scaled,
    as one saved on a screen that much bigger."""
    with open(os.path.join(DATA, "workspace", "Classic.json"), encoding="utf-8") as src:
        layout = json.load(src)

    def scale(record):
        for key in ("x", "y", "width", "height"):
            if key in record:
                record[key] = int(record[key] * factor)
        for child in record.get("columns", []) + record.get("rows", []) + record.get("stacks", []):
            scale(child)
    scale(layout["editor"])
    return layout


def misfits(layout, w="w", h="h"):
    """What keeps a dock from being whole: columns side by side from 0 to the dock's width with a
    3-wide separator between, rows one above the other from 0 to their column's height. The sizes
    are under w and h (kvtool's print), or "width" and "height" (a saved workspace)."""
    problems = []

    def tile(kind, spans, extent):
        at = 0
        for start, size in sorted(spans):
            if size < 12 or start != at:
                problems.append(f"{kind}: {sorted(spans)} in {extent}")
                return
            at = start + size + 3
        if spans and at - 3 != extent:
            problems.append(f"{kind}: {sorted(spans)} do not reach {extent}")
    columns = [c for c in layout["columns"] if c["visible"]]
    tile("columns", [(c["x"], c[w]) for c in columns], layout["width"])
    for c in columns:
        tile("rows", [(r["y"], r[h]) for r in c["rows"] if r["visible"]], c[h])
    return problems


def check_gaps(kvtool, top):
    """Workspaces whose rows or columns leave gaps: hand-edited (the shipped Classic scaled up by 3.5
    without keeping the separators 3 wide, as on a bigger screen, applied in a smaller frame), and
    one whose bottom row is dropped because its only window is not dockable. The dock is whole
    afterwards; the panel left alone fills its column."""
    f = Folder(kvtool, top, "gaps")
    big = scaled_classic()
    f.write("Scaled", big)
    dropped = default_layout()
    column = dropped["editor"]["columns"][0]
    column["height"] = 678
    lower = copy.deepcopy(column["rows"][0])
    lower.update(height=300)
    lower["stacks"][0].update(height=300, windows=[{"id": "workspacebar", "visible": True}], active="workspacebar")
    upper = copy.deepcopy(column["rows"][0])
    upper.update(y=303, height=375)
    upper["stacks"][0].update(height=375)
    column["rows"] = [lower, upper]
    f.write("Dropped", dropped)
    windows = "window scene\nwindow history\nwindow toolsettings\n"
    p = f.script("gaps", "monitor 0 0 1280 720\nmain 1200 680\nworkspaces\n" + windows +
                 "workspace apply Scaled\npass 2\nprint layout main\nworkspace apply Dropped\npass 2\nprint layout main\n")
    layouts = p.get("layout", [])
    expect("gaps: two layouts", len(layouts), 2)
    for what, layout in zip(("scaled up", "a row dropped"), layouts):
        expect(f"gaps, {what}: whole", misfits(layout), [])
    if len(layouts) == 2:
        scene = layouts[1]["columns"][0]["rows"]
        expect("gaps: the scene panel fills its column", [(r["y"], r["h"], r["stacks"][0]["collapsed"]) for r in scene],
               [(0, layouts[1]["height"], False)])
    # A floating frame's record holds the frame's size, borders included: saved, applied and saved
    # again, its columns keep their widths.
    f.script("floating round trip", HEADER + "window beta pref 200 150\nworkspace apply One\npass\nshow beta\npass 3\n"
             "workspace save F1\nworkspace apply F1\npass 3\nworkspace save F2\n")
    expect("gaps: a floating frame saved again", (f.read("F2") or {}).get("frames"), (f.read("F1") or {}).get("frames"))


def check_extreme_numbers(kvtool, top):
    """A workspace whose every position and size is 2147483647 (valid int32) applies and saves:
    the saved numbers stay int32, the file reads back."""
    f = Folder(kvtool, top, "extreme")
    big = 2147483647
    layout = default_layout()

    def enlarge(record):
        for key in ("x", "y", "width", "height", "expandH", "expandW"):
            if key in record:
                record[key] = big
        for child in record.get("columns", []) + record.get("rows", []) + record.get("stacks", []):
            enlarge(child)
    enlarge(layout["editor"])
    frame = {"x": big, "y": big, "width": big, "height": big, "visible": True, "columns": [
        {"x": big, "y": big, "width": big, "height": big, "visible": True, "expandW": big, "rows": [
            {"x": big, "y": big, "width": big, "height": big, "visible": True, "expandH": big, "stacks": [
                {"windows": [{"id": "history", "visible": True}], "active": "history", "x": big, "y": big,
                 "width": big, "height": big, "visible": True, "expandH": big}]}]}]}
    layout["frames"] = [frame]
    f.write("Extreme", layout)
    f.script("extreme numbers", HEADER + "window history min 64 64\nworkspace apply Extreme\npass\npass\n"
             "workspace save ExtremeT1\nprint frames\n")
    saved = f.read("ExtremeT1")
    expect("the extreme workspace saved and read back", saved is not None, True)

    def numbers(value):
        if isinstance(value, dict):
            return [n for v in value.values() for n in numbers(v)]
        if isinstance(value, list):
            return [n for v in value for n in numbers(v)]
        return [value] if isinstance(value, (int, float)) and not isinstance(value, bool) else []
    outside = [n for n in numbers(saved or {}) if not -2147483648 <= n <= 2147483647]
    expect("saved numbers within int32", outside, [])
    # Every number given was at the positive limit: one at the negative limit is a wrapped conversion.
    expect("saved numbers not wrapped", [n for n in numbers(saved or {}) if n <= -2147483000], [])
    expect("the floating frame saved", len((saved or {}).get("frames", [])), 1)


def check_operations(kvtool, top):
    f = Folder(kvtool, top, "operations")
    for n in ("Workspace 1", "Workspace 3"):
        f.tool("default", n)
    p = f.script("add", HEADER + "workspace apply \"Workspace 1\"\npass\nworkspace add\nprint workspace\n")
    expect("add takes the first free number", f.files(), ["Workspace 1.json", "Workspace 2.json", "Workspace 3.json"])
    ws = p.get("workspace", [{}])[-1]
    expect("add: active and selected", (ws.get("active"), ws.get("selected"), ws.get("menuRefresh")),
           ("Workspace 2", "Workspace 2", True))

    # Renames: a refused or empty name changes no file; a good one keeps the tab's place.
    def snapshot():
        return {n: open(os.path.join(f.ws, n), "rb").read() for n in f.files()}
    f.script("apply 1", HEADER + "workspace apply \"Workspace 1\"\npass\n")
    before = snapshot()
    p = f.script("rename", HEADER + "workspace apply \"Workspace 1\"\npass\n"
                 "workspace rename \"Workspace 1\" \"\"\nworkspace rename \"Workspace 1\" ../../evil\n"
                 "workspace barrename \"Workspace 1\" ../../evil\nworkspace barrename \"Workspace 1\" a/b\n")
    expect("refused renames change no file", snapshot(), before)
    evil = [os.path.join(d, n) for d, _, ns in os.walk(top) for n in ns if "evil" in n]
    expect("no evil file anywhere", evil, [])
    p = f.script("rename", HEADER + "workspace apply \"Workspace 1\"\npass\nworkspace rename \"Workspace 3\" Renamed\n"
                 "print workspace\n")
    ws = p.get("workspace", [{}])
    expect("rename keeps the tab's place", ws[-1].get("tabs"), ["Workspace 1", "Workspace 2", "Renamed"])
    expect("renamed: files", f.files(), ["Renamed.json", "Workspace 1.json", "Workspace 2.json"])
    # The name of another workspace is refused: no file changes (the other workspace is not
    # overwritten by the current arrangement) and the tab keeps its name.
    before = snapshot()
    p = f.script("rename onto another", HEADER + "workspace apply \"Workspace 1\"\npass\nprint workspace\n"
                 "workspace barrename \"Workspace 1\" Renamed\nprint workspace\n")
    ws = p.get("workspace", [{}, {}])
    expect("rename onto another: files and tabs", (snapshot() == before, ws[-1].get("tabs"), ws[-1].get("active"),
                                                   ws[-1].get("selected")),
           (True, ws[0].get("tabs"), "Workspace 1", "Workspace 1"))
    expect("rename onto another: said why",
           'cannot rename the workspace "Workspace 1" to "Renamed": a workspace of that name exists'
           in p["__stderr__"][0], True)
    # The bar's stored order ends each name with ";": a name holding one is refused, where its
    # tab went to the end of the bar, the order read back as the names "A" and "B".
    p = f.script("rename with a semicolon", HEADER + "workspace apply \"Workspace 1\"\npass\nprint workspace\n"
                 "workspace barrename Renamed \"A;B\"\nprint workspace\n")
    ws = p.get("workspace", [{}, {}])
    expect("rename with a semicolon: files, tabs and order",
           (snapshot() == before, ws[-1].get("tabs"), ws[-1].get("order"), ws[-1].get("active")),
           (True, ws[0].get("tabs"), ws[0].get("order"), "Workspace 1"))
    expect("rename with a semicolon: said why",
           'cannot rename the workspace "Renamed" to "A;B": a workspace name cannot hold ";"'
           in p["__stderr__"][0], True)
    # Blanks only are refused as the empty name is: the tab and its file were renamed to a name
    # that shows nothing ("  .json").
    for blanks in ("  ", " \t "):
        p = f.script("rename to blanks", HEADER + "workspace apply \"Workspace 1\"\npass\nprint workspace\n"
                     "workspace barrename Renamed \"%s\"\nprint workspace\n" % blanks)
        ws = p.get("workspace", [{}, {}])
        expect("rename to blanks %r: files, tabs, order and active" % blanks,
               (snapshot() == before, ws[-1].get("tabs"), ws[-1].get("order"), ws[-1].get("active")),
               (True, ws[0].get("tabs"), ws[0].get("order"), "Workspace 1"))

    # Two requests before a pass: only the later runs.
    p = f.script("requests", HEADER + "workspace apply \"Workspace 1\"\npass\n"
                 "workspace delete \"Workspace 2\"\nworkspace apply Renamed\nprint workspace\npass\nprint workspace\n")
    ws = p.get("workspace", [{}, {}])
    expect("pending before the pass", ws[0].get("pending"), 3)
    expect("the later request ran", (ws[-1].get("active"), ws[-1].get("pending"), "Workspace 2" in ws[-1]["files"]),
           ("Renamed", 0, True))

    # Deleting the last workspace recreates "Default".
    g = Folder(kvtool, top, "last")
    g.tool("default", "Only")
    p = g.script("delete last", HEADER + "workspace apply Only\npass\nworkspace delete Only\npass\nprint workspace\n"
                 "print layout main\n")
    ws = p.get("workspace", [{}])[-1]
    expect("delete last: Default", (g.files(), ws.get("active"), ws.get("tabs"), ws.get("selected")),
           (["Default.json"], "Default", ["Default"], "Default"))
    expect("delete last: Default's file", g.read("Default"), default_layout())

    # A version-4 file at start resets the folder to the shipped set; the user's other workspaces
    # stay, and what must make room (the old file, a broken one, one with a shipped name) is kept
    # aside as .NAME.json.bad.
    h = Folder(kvtool, top, "old")
    aside = {"Mine": dict(default_layout(), version=4), "Classic": dict(default_layout(), material={
        "id": "material", "itemSize": 1}), "Broken": "{\"version\": 5,"}
    for name, data in aside.items():
        h.write(name, data)
    h.write("Keep", default_layout())
    texts = {n: open(h.path(n), "rb").read() for n in (*aside, "Keep")}
    p = h.script("old folder", HEADER + "workspace start\nprint workspace\npass\nprint workspace\n")
    ws = p.get("workspace", [{}, {}])
    expect("old folder: reset requested", (ws[0].get("pending"), ws[0].get("active")), (4, "Setup"))
    expect("old folder: shipped set and the user's workspace",
           ([n for n in h.files() if not n.startswith(".")], ws[-1].get("active"), ws[-1].get("tabs")),
           (sorted(n + ".json" for n in SHIPPED + ["Keep"]), "Classic", SHIPPED + ["Keep"]))
    expect("old folder: kept aside", sorted(n for n in h.files() if n.startswith(".")),
           sorted(f".{n}.json.bad" for n in aside))

    def content(path):
        try:
            with open(path, "rb") as kept:
                return kept.read()
        except OSError:
            return None
    expect("old folder: nothing lost", [n for n in (*aside, "Keep") if content(
        h.path(n) if n == "Keep" else os.path.join(h.ws, f".{n}.json.bad")) != texts[n]], [])
    err = p["__stderr__"][0]
    expect("old folder: said what happened",
           [w for w in ('the workspace "Mine" is of version 4, older than', "your other workspaces are kept",
                        'the workspace "Mine" is of version 4, not 5; it is kept as', 'the workspace "Classic" has '
                        "the name of a built-in workspace", '"Broken"') if w not in err], [])

    # A file in the place of the workspace folder: adding a workspace changes nothing and says why.
    b = Folder(kvtool, top, "blocked")
    os.makedirs(os.path.dirname(b.ws))
    with open(b.ws, "w", encoding="utf-8") as blocker:
        blocker.write("not a folder\n")
    p = b.script("add, folder blocked", HEADER + "print workspace\nworkspace barplus\nworkspace add\n"
                 "print workspace\n")
    ws = p.get("workspace", [{}, {}])
    expect("add, folder blocked: nothing changes", (ws[-1].get("active"), ws[-1].get("tabs"), ws[-1].get("selected")),
           (ws[0].get("active"), [], None))
    err = p["__stderr__"][0]
    expect("add, folder blocked: said why", ("a file is in the place of the workspace folder" in err,
                                             'cannot add the workspace "Workspace 1"' in err, "File exists" in err),
           (True, True, False))
    expect("add, folder blocked: the file stays", open(b.ws, encoding="utf-8").read(), "not a folder\n")

    # Reset of one workspace; without shipped files a reset leaves only "Default".
    data = os.path.join(top, "data without workspaces")
    os.makedirs(data)
    for entry in os.listdir(DATA):
        if entry != "workspace":
            os.symlink(os.path.join(DATA, entry), os.path.join(data, entry))
    k = Folder(kvtool, top, "noshipped", {"KELVANE_DATA_DIR": data})
    k.tool("default", "A")
    with open(os.path.join(DATA, "workspace", "Classic.json"), encoding="utf-8") as src:
        k.write("B", src.read())
    p = k.script("reset one", HEADER + "workspace apply A\npass\nworkspace reset B\npass\n"
                 "print workspace\n")
    expect("reset one", (p.get("workspace", [{}])[0].get("active"), k.read("B")), ("B", default_layout()))
    p = k.script("no shipped", HEADER + "workspace resetall\npass\nprint workspace\n")
    ws = p.get("workspace", [{}])
    expect("reset all without shipped files", (k.files(), ws[-1].get("active"), ws[-1].get("tabs")),
           (["Default.json"], "Default", ["Default"]))


def check_bar(kvtool, top):
    # Tabs follow workspaceOrder (the shipped order, not the byte order of the files), then files
    # the order does not name in listing order; an ordered name whose file is gone has no tab.
    f = Folder(kvtool, top, "bar order")
    p = f.script("bar order", HEADER + "workspace start\npass\nprint workspace\nworkspace save AAA\n"
                 "workspace save Zeta\nworkspace delete Setup\npass\nprint workspace\n")
    ws = p.get("workspace", [{}, {}])
    expect("shipped order", ws[0].get("tabs"), SHIPPED)
    expect("order, then new files", ws[-1].get("tabs"), ["Classic", "Texture", "Render", "Animate", "AAA", "Zeta"])
    expect("stored order", ws[-1].get("order"), "Classic;Texture;Render;Animate;AAA;Zeta;")

    # With more tabs than fit, the strip scrolls and the "+" button stays whole inside the bar.
    f = Folder(kvtool, top, "many tabs")
    for i in range(30):
        f.tool("default", f"A rather long workspace name {i:02}")
    p = f.script("many tabs", HEADER + "print quad text:+\nprint quad workspacebar\n")
    plus, bar = (p.get("quad", []) + [None, None])[:2]
    if plus and bar:
        expect("many tabs: + inside the bar's right end", (plus[2] <= bar[2], plus[0] > bar[2] - 64), (True, True))
    else:
        FAILURES.append(f"many tabs: quads {p.get('quad')!r}")

    f = Folder(kvtool, top, "bar")
    for n in ("Alpha", "Beta"):
        f.tool("default", n)
    with open(f.path("Alpha"), "a", encoding="utf-8") as marker:
        marker.write("\n")
    # Files whose names no workspace can have (too long, a control character): no tab, so none
    # can become the active workspace, whose arrangement would then never be saved.
    for bad in ("L" * 210, "tab\there"):
        f.write(bad, default_layout())
    p = f.script("bar", HEADER + "workspace apply Alpha\npass\n"
                 "workspace barclick Alpha\nprint workspace\n"
                 "workspace barclick Beta\nprint workspace\npass\nprint workspace\n"
                 "workspace barplus\nprint workspace\n"
                 "print quad text:Alpha\nprint quad text:Beta\nprint quad workspacebar\n")
    ws = p.get("workspace", [])
    with open(f.path("Alpha"), encoding="utf-8") as alpha:
        # Clicking the tab in use saved nothing (the file still ends with the extra line)...
        expect("click the active tab saves nothing", alpha.read().endswith("}\n"), False)
    if len(ws) == 4:
        expect("names no workspace can have: no tab", (sorted(ws[0]["tabs"]), ws[0]["files"]),
               (["Alpha", "Beta"], ["Alpha", "Beta"]))
        expect("click the active tab: nothing pending", ws[0].get("pending"), 0)
        expect("click another tab: switch pending", (ws[1].get("pending"), ws[1].get("active"), ws[1].get("selected")),
               (3, "Beta", "Beta"))
        expect("switch ran", (ws[2].get("pending"), ws[2].get("active")), (0, "Beta"))
        expect("plus selects the new tab", (ws[3].get("selected"), ws[3].get("active"), ws[3]["tabs"][-1]),
               ("Workspace 1", "Workspace 1", "Workspace 1"))
    else:
        FAILURES.append(f"bar prints: {ws!r}")
    quads = p.get("quad", [])
    if len(quads) != 3:
        FAILURES.append(f"bar quads: {quads!r}")
        return
    alpha, beta, bar = quads
    gap_x = (alpha[2] + beta[0]) / 2 - bar[0]
    mid_y = (alpha[1] + alpha[3]) / 2 - bar[1]
    p = f.script("menus", HEADER + "workspace apply Alpha\npass\n"
                 f"workspace barmenu {gap_x}:{mid_y}\nworkspace barmenu Beta\n"
                 "workspace barmenu Beta Delete\nprint workspace\npass\nprint workspace\n"
                 "workspace barmenu Alpha Duplicate\nprint workspace\n")
    expect("menus", p.get("menu"), ["none", ["Delete", "Duplicate"], ["Delete", "Duplicate"], ["Delete", "Duplicate"]])
    ws = p.get("workspace", [{}, {}, {}])
    expect("Delete waits for the pass", (ws[0].get("pending"), "Beta" in ws[0].get("files", [])), (2, True))
    expect("Delete ran at the pass", (ws[1].get("pending"), "Beta" in ws[1].get("files", [])), (0, False))
    expect("Duplicate adds a workspace", ws[2].get("active"), "Workspace 2")

    # Deleting another tab's workspace leaves the one in use on screen with its unsaved changes
    # (the Materials window hidden since it was applied), where the old code rebuilt the windows
    # from the file the folder listed first.
    g = Folder(kvtool, top, "delete another")
    for n in ("Alpha", "Beta", "Gamma"):
        g.tool("default", n)
    p = g.script("delete another", HEADER + "workspace apply Beta\npass\nhide material\npass\nprint layout main\n"
                 "workspace barmenu Alpha Delete\npass\nprint workspace\nprint layout main\n")
    ws = p.get("workspace", [{}])[-1]
    layouts = p.get("layout", [None, None])
    expect("delete another: the workspace in use stays",
           (g.files(), ws.get("active"), ws.get("selected"), ws.get("tabs")),
           (["Beta.json", "Gamma.json"], "Beta", "Beta", ["Beta", "Gamma"]))

    def shown_material(layout):
        return [c["visible"] for c in (layout or {}).get("columns", [])
                if any("material" in s["windows"] for r in c["rows"] for s in r["stacks"])]
    expect("delete another: its arrangement stays", (layouts[-1] == layouts[0], shown_material(layouts[-1])),
           (True, [False]))

    # A click on another tab while one is being renamed (by the pointer: a double click, typing)
    # commits the rename and switches to the clicked tab.
    f = Folder(kvtool, top, "rename then click")
    for n in ("Alpha", "Beta"):
        f.tool("default", n)
    p = f.script("rename then click", HEADER + "workspace apply Alpha\npass\ndblclick text:Alpha\npass 2\n"
                 "type Gamma\npass\nclick text:Beta\npass 3\nprint workspace\n")
    ws = p.get("workspace", [{}])[-1]
    expect("rename then click: renamed and switched", (ws.get("files"), ws.get("tabs"), ws.get("active"),
                                                       ws.get("selected")),
           (["Beta", "Gamma"], ["Gamma", "Beta"], "Beta", "Beta"))


def main():
    kvtool = sys.argv[1]
    with tempfile.TemporaryDirectory() as top:
        for check in (check_files, check_minimum_sizes, check_round_trips, check_round_trip_extras,
                      check_apply_fallbacks, check_windows_placed_once, check_scene_panel_follows_its_stack, check_gaps,
                      check_extreme_numbers, check_operations, check_bar):
            try:
                check(kvtool, top)
            except (KeyError, IndexError, TypeError) as error:
                FAILURES.append(f"{check.__name__}: the prints lack what the check reads: {error!r}")
    for failure in FAILURES:
        print("FAIL:", failure)
    print(f"{len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
