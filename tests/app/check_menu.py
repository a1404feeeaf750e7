#!/usr/bin/python3
"""The main menu through kvtool menu on the headless desktop: the rows with their shortcuts and
queries, the add-object commands read back from saved scenes, the bake projects and "Bake All",
the view and object commands, the
file commands and the unsaved-changes prompt, the render and help commands, the map cycling and
the curve reset. Every case runs on its own per-user folder.

Usage: check_menu.py KVTOOL"""
import os
import subprocess
import sys
import tempfile
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import run_cache_folder  # noqa: E402

FAILURES = []


def expect(what, got, wanted):
    if got != wanted:
        FAILURES.append(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


BOX_OBJ = "v 0 0 0\nv 2 0 0\nv 2 4 0\nv 0 4 6\nv 2 4 6\nv 0 0 6\nf 1 2 3\nf 4 5 6\n"


class Home:
    def __init__(self, kvtool, top, name):
        self.kvtool = kvtool
        self.top = os.path.join(top, name)
        os.makedirs(self.top)
        self.env = dict(os.environ, HOME=self.top, XDG_DATA_HOME=os.path.join(self.top, "xdg"),
                        XDG_CACHE_HOME=run_cache_folder())
        self.data = os.path.join(self.top, "xdg", "Pellivar Kelvane 4")

    def run(self, *args):
        r = subprocess.run([self.kvtool, *args], capture_output=True, timeout=120, env=self.env)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def path(self, name):
        return os.path.join(self.top, name)

    def script(self, name, lines):
        with open(self.path(name), "w") as f:
            f.write("\n".join(lines) + "\n")
        code, out, err = self.run("scene", "run", self.path(name))
        if code != 0:
            FAILURES.append(f"scene run {name}: {err}")
        return [line for line in out.splitlines()]

    def menu(self, *args):
        return self.run("menu", *args)


def lines_of(out, prefix):
    return [line for line in out.splitlines() if line.startswith(prefix)]


def check_list(home):
    os.makedirs(os.path.join(home.data, "workspaces"))
    for name in ("b", "A"):
        with open(os.path.join(home.data, "workspaces", name + ".json"), "w") as f:
            f.write("{}")
    with open(os.path.join(home.data, "recent.txt"), "w") as f:
        f.write("/scenes/b.qxscene\n/scenes/a.qxscene\n")
    code, out, err = home.menu("list", "--pref", "activeWorkspace=b")
    expect("menu list exit", code, 0)
    items = {}
    order = []
    for line in lines_of(out, "item "):
        fields, path = line[len("item "):].split(" path=", 1)
        values = dict(part.split("=", 1) for part in fields.split(" "))
        items[path] = values
        order.append(path)
    expect("top menus in order", list(dict.fromkeys(p.split(" > ")[0] for p in order)),
           ["File", "Edit", "View", "Scene", "Texture", "Material", "Render", "Window", "Help"])
    expect("count line", lines_of(out, "items=")[-1], f"items={len(order)}")
    expect("File rows", [p for p in order if p.startswith("File > ") and p.count(" > ") == 1][:5],
           ["File > New Scene", "File > Open Scene...", "File > Open Recent", "File > Save Scene",
            "File > Save Scene As..."])
    for path, shortcut in [("File > Save Scene As...", "Shift+Ctrl+S"), ("View > Next Viewport Mode", "."),
                           ("Texture > Delete Layer Mask", ""), ("Help > Dev > Console...", "Ctrl+~"),
                           ("View > Maximize Viewport", "Shift+Space"), ("Render > Viewport", "F10")]:
        expect(f"shortcut of {path}", items.get(path, {}).get("shortcut"), shortcut)
    for path in ["File > Export...", "File > Export Selected..."]:
        expect(f"{path} live", items.get(path, {}).get("enabled"), "1")
    # The plugin host fills "Plugins" with its fixed rows before the plugins of the folders.
    expect("plugin rows", [p for p in order if p.startswith("Edit > Plugins > ")][:4],
           ["Edit > Plugins > Run Again", "Edit > Plugins > Refresh", "Edit > Plugins > Show User Plugin Folder",
            "Edit > Plugins > Show Default Plugin Folder"])
    expect("shortcut of Run Again", items.get("Edit > Plugins > Run Again", {}).get("shortcut"), "Ctrl+/")
    expect("shortcut of File > Export...", items.get("File > Export...", {}).get("shortcut"), "Shift+Ctrl+E")
    for path in ["File > Save Scene to Library...", "File > Save Selected Objects to Library..."]:
        expect(f"{path} live", items.get(path, {}).get("enabled"), "1")
    expect("Window > Library live", items.get("Window > Library", {}).get("enabled"), "1")
    expect("shortcut of Window > Library", items.get("Window > Library", {}).get("shortcut"), "Shift+Ctrl+L")
    expect("Material > New Material live", items.get("Material > New Material", {}).get("enabled"), "1")
    for path in ["Texture > New Texture Project", "Scene > Add Object > Texture Project"]:
        expect(f"{path} live", items.get(path, {}).get("enabled"), "1")
    # The template material rows work without a selection (setting one then says to select a
    # material); exporting needs the selected material.
    for path, enabled in [("Edit > Templates > Set Template Material...", "1"),
                          ("Edit > Templates > Clear Template Material...", "1"),
                          ("Material > Import...", "1"), ("Material > Export...", "0"),
                          ("Edit > Plugins", "1"), ("Edit > Plugins > Run Again", "1")]:
        expect(f"{path} enabled", items.get(path, {}).get("enabled"), enabled)
    top_texture = [p for p in order if p.startswith("Texture > ") and p.count(" > ") == 1]
    # With no current project every row but "New Texture Project" is dimmed.
    expect("texture rows dimmed", {items[p]["enabled"] for p in top_texture if p != "Texture > New Texture Project"},
           {"0"})
    # Also the rows inside the dimmed submenus, whose shortcuts (Ctrl+A, Shift+Ctrl+D) would
    # otherwise run their empty commands.
    inner = [p for p in order if p.startswith("Texture > ") and p.count(" > ") > 1 and items[p]["enabled"] != "0"]
    expect("texture submenu rows dimmed", inner, [])
    expect("recent rows in list order", [p for p in order if p.startswith("File > Open Recent > ")],
           ["File > Open Recent > /scenes/b.qxscene", "File > Open Recent > /scenes/a.qxscene"])
    ws = [p for p in order if p.startswith("Window > Workspace > ")]
    expect("workspace rows", ws[:2], ["Window > Workspace > A", "Window > Workspace > b"])
    expect("active workspace checked", [items[p]["checked"] for p in ws[:2]], ["0", "1"])

    # A path of some thousand letters is shown shortened in its middle (its whole label made the
    # submenu too wide to open); the row still opens the stored path.
    long_path = "/scenes/" + "a-long-folder-name/" * 210 + "last.qxscene"
    with open(os.path.join(home.data, "recent.txt"), "w") as f:
        f.write("/scenes/b.qxscene\n" + long_path + "\n")
    code, out, err = home.menu("list")
    rows = [line.split(" path=", 1)[1] for line in lines_of(out, "item ") if " path=File > Open Recent > " in line]
    label = rows[1][len("File > Open Recent > "):] if len(rows) == 2 else ""
    expect("long recent row shortened", (rows[:1], len(label) < 200, label.startswith("/scenes/a-long"),
                                         "..." in label, label.endswith("/last.qxscene")),
           (["File > Open Recent > /scenes/b.qxscene"], True, True, True, True))
    code, out, err = home.menu("run", "File > Open Recent > " + label)
    expect("long recent row opens the stored path", f"cannot open scene file {long_path}" in err, True)

    # A list of 100 read from the file: the submenu shows its newest ten, as many as additions
    # keep (all 100 made a submenu taller than the screen, opened upwards past its top edge).
    with open(os.path.join(home.data, "recent.txt"), "w") as f:
        f.write("".join(f"/scenes/s{i:03d}.qxscene\n" for i in range(100)))
    code, out, err = home.menu("list")
    rows = [line.split(" path=", 1)[1] for line in lines_of(out, "item ") if " path=File > Open Recent > " in line]
    expect("100 recent entries", rows, [f"File > Open Recent > /scenes/s{i:03d}.qxscene" for i in range(10)])


def make_scenes(home):
    with open(home.path("box.obj"), "w") as f:
        f.write(BOX_OBJ)
    home.script("make.txt", ["units scene 2", "mesh Box box.obj", "save box.qxscene",
                             "new", "add GRPO A", "add GRPO B", "add LITO Child A", "save two.qxscene"])


def check_add_objects(home):
    code, out, err = home.menu("run", "--scene", home.path("box.qxscene"), "Scene > Add Object > Light > Spot",
                               "key:Ctrl+L", "Scene > Add Object > Fog", "Scene > Add Object > Shadow Catcher",
                               "--save", home.path("added.qxscene"))
    expect("add exit", code, 0)
    expect("add steps", lines_of(out, "steps="), ["steps=Add Light;Add Light;Add Fog;Add Shadow Catcher"])
    got = home.script("read.txt", ["load added.qxscene", 'get "Light 1" brightness', 'get "Light 2" brightness',
                                   'get "Fog 1" dist', 'world "Shadow Catcher 1"'])
    expect("light brightness, fog distance, catcher matrix", got[-4:],
           ["64.8000031", "64.8000031", "100", "9 0 0 0 0 1 0 0 0 0 9 0 1 0 3 1"])
    # Beside only "Light 2" the next light is "Light 1".
    home.script("rename.txt", ["load added.qxscene", 'delete "Light 1"', "save one.qxscene"])
    code, out, err = home.menu("run", "--scene", home.path("one.qxscene"), "Scene > Add Object > Light > Omni")
    expect("freed number", lines_of(out, "selection="), ["selection=Light 1"])
    # Grouping a parent with its child moves only the parent; two groups give "Group 2".
    code, out, err = home.menu("run", "--scene", home.path("two.qxscene"), "--select", "A", "--select", "Child",
                               "Scene > Group Selection", "--save", home.path("grouped.qxscene"))
    expect("group step", lines_of(out, "steps=") + lines_of(out, "selection="), ["steps=Add Group", "selection=Group 2"])
    code, out, err = home.run("scene", "tree", home.path("grouped.qxscene"))
    tree = [line.split(" ", 1)[0] + " " + line.rsplit(" ", 1)[-1] for line in out.splitlines() if " GRPO " in line or " LITO " in line]
    expect("grouped tree", tree, ["1 B", "1 2", "2 A", "3 Child"])


QUAD_OBJ = "v 0 0 {z}\nv 1 0 {z}\nv 1 1 {z}\nv 0 1 {z}\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n"


def check_bake_projects(home):
    """"Bake Project" adds a baker with the user's default preset and its bake group; "Bake All"
    (Ctrl+B) bakes every baker, one nested in a group before a later one."""
    code, out, err = home.menu("list")
    rows = {line.rsplit(" path=", 1)[1]: line for line in lines_of(out, "item ")}
    expect("bake rows", [rows.get("Scene > Add Object > Bake Project", "")[:14], rows.get("Render > Bake All", "")],
           ["item enabled=1", "item enabled=1 checked=0 shortcut=Ctrl+B path=Render > Bake All"])
    code, out, err = home.menu("run", "Scene > Add Object > Bake Project", "Scene > Add Object > Bake Project",
                               "--save", home.path("bakers.qxscene"))
    expect("add baker exit, steps, selection", (code, lines_of(out, "steps="), lines_of(out, "selection=")),
           (0, ["steps=Add Baker;Add Baker"], ["selection=Bake Project 2"]))
    code, out, err = home.run("scene", "tree", home.path("bakers.qxscene"))
    tree = [(row[0], row[1], row[4], row[5]) for row in (line.split(" ", 5) for line in out.splitlines())
            if len(row) == 6 and row[1] in ("BAKO", "GRPO", "BKSO", "BKDO")]
    expect("two bake projects, each with its group, hidden High and Low", tree,
           [(depth, code, hidden, name) for project in ("Bake Project 1", "Bake Project 2")
            for depth, code, hidden, name in (("1", "BAKO", "0", project), ("2", "GRPO", "0", "Bake Group"),
                                              ("3", "BKSO", "1", "High"), ("3", "BKDO", "0", "Low"))])
    # The built-in map list includes the tangent-space normals; the user's default preset (saved
    # from a baker without them) replaces it.
    home.script("preset.txt", ["add BAKO P", 'call savePreset P "%s"' % home.path("preset.qxbake")])
    os.makedirs(os.path.join(home.data, "baker"), exist_ok=True)
    os.replace(home.path("preset.qxbake"), os.path.join(home.data, "baker", "Default.qxbake"))
    home.menu("run", "Scene > Add Object > Bake Project", "--save", home.path("preset.qxscene"))
    os.remove(os.path.join(home.data, "baker", "Default.qxbake"))
    got = home.script("maps.txt", ["load bakers.qxscene", 'get "Bake Project 1" ennrmtan', "load preset.qxscene",
                                   'get "Bake Project 1" ennrmtan'])
    expect("normals of the built-in list, not of the preset", got[-3:], ["1", "read=1", "0"])

    # Bake All: a baker inside a group and one after it, each with a high and a low quad.
    for name, z in (("high.obj", 0.02), ("low.obj", 0.0)):
        with open(home.path(name), "w") as f:
            f.write(QUAD_OBJ.format(z=z))
    out_dir = home.path("maps")
    os.makedirs(out_dir)
    lines = ["add GRPO G", "add BAKO Nested G"]
    for baker in ("Scene/G/Nested", "Scene/Later"):
        if baker == "Scene/Later":
            lines.append("add BAKO Later")
        lines += ['call addGroup "%s"' % baker, 'mesh H%d "%s" "%s/Bake Group/High"' % (len(lines), home.path("high.obj"), baker),
                  'mesh L%d "%s" "%s/Bake Group/Low"' % (len(lines), home.path("low.obj"), baker),
                  'set "%s" opath "%s/%s.png"' % (baker, out_dir, baker.rsplit("/", 1)[1]),
                  'set "%s" owidth 32' % baker, 'set "%s" oheight 32' % baker, 'set "%s" ennrmtan 1' % baker]
    home.script("bake.txt", lines + ["save bake.qxscene"])
    code, out, err = home.menu("run", "--scene", home.path("bake.qxscene"), "key:Ctrl+B")
    expect("Bake All exit and step", (code, lines_of(out, "matched"), lines_of(out, "steps=")),
           (0, ["matched enabled=1 path=Render > Bake All"], ["steps=Bake All"]))
    maps = sorted(os.listdir(out_dir))
    expect("both bakers' normal maps", maps, ["Later_normal.png", "Nested_normal.png"])
    if len(maps) == 2:
        times = [os.stat(os.path.join(out_dir, m)).st_mtime_ns for m in ("Nested_normal.png", "Later_normal.png")]
        expect("the nested baker bakes first", times[0] <= times[1], True)
    # Without a bake project nothing happens and no step is made.
    code, out, err = home.menu("run", "--scene", home.path("box.qxscene"), "Render > Bake All")
    expect("Bake All without bakers", (code, lines_of(out, "steps=")), (0, ["steps="]))


def check_view_commands(home):
    # A hidden, B shown: the first press hides both, the second shows both.
    home.menu("run", "--scene", home.path("two.qxscene"), "--select", "A", "View > Hide/Show Selection",
              "--save", home.path("hidden.qxscene"))
    code, out, err = home.menu("run", "--scene", home.path("hidden.qxscene"), "--select", "A", "--select", "B",
                               "View > Hide/Show Selection", "View > Hide/Show Selection", "Scene > Lock Selection",
                               "View > Show All", "key:Shift+Ctrl+D", "key:Ctrl+Shift+Alt+S")
    expect("view steps", lines_of(out, "steps="), ["steps=Hide Selection;Show Selection;Lock Object"])
    expect("shortcut matches", lines_of(out, "matched "),
           ["matched enabled=1 path=View > Deselect", "matched enabled=0 path=Texture > Select > None"])
    expect("deselected", lines_of(out, "selection="), ["selection="])
    after = out.split("key Ctrl+Shift+Alt+S", 1)[1]
    expect("no match for Ctrl+Shift+Alt+S", lines_of(after, "matched"), [])
    # "Show All" shows the hidden object and adds no undo step: the change joins the current
    # step. Framing without a viewport before it changes nothing and leaves no name behind.
    code, out, err = home.menu("run", "--scene", home.path("hidden.qxscene"), "View > Frame Selection", "View > Show All",
                               "--save", home.path("shown.qxscene"))
    expect("show all adds no step", lines_of(out, "steps="), ["steps="])
    code, out, err = home.run("scene", "tree", home.path("shown.qxscene"))
    expect("show all shows A", [l for l in out.splitlines() if l.endswith(" A")], ["1 GRPO 5 0x4 0 A"])
    # ".", "," and "/" name the main keyboard's keys, not the keypad's key of the same name.
    code, out, err = home.menu("run", "--scene", home.path("two.qxscene"), "key:.", "key:,", "key:Ctrl+/")
    expect("viewport mode and plugin shortcuts", lines_of(out, "matched "),
           ["matched enabled=1 path=View > Next Viewport Mode", "matched enabled=1 path=View > Previous Viewport Mode",
            "matched enabled=1 path=Edit > Plugins > Run Again"])


def check_file_commands(home):
    scene = home.path("two.qxscene")
    code, out, err = home.menu("run", "--scene", scene, "--dialog", home.path("as.qxscene"), "File > Save Scene As...",
                               "--dialog", "/missing-folder/x.qxscene", "File > Save Scene As...")
    expect("save as dialogs", lines_of(out, "dialog"), [f"dialog save -> {home.path('as.qxscene')}",
                                                         "dialog save -> /missing-folder/x.qxscene"])
    expect("cannot write logged", "cannot write to scene file '/missing-folder/x.qxscene'" in err, True)
    code, out, err = home.run("scene", "tree", home.path("as.qxscene"))
    expect("saved as reads", code == 0 and "Child" in out, True)
    # Revert after a change: the selection's hidden flag is gone again.
    code, out, err = home.menu("run", "--scene", home.path("as.qxscene"), "--select", "A",
                               "View > Hide/Show Selection", "File > Revert...", "--save", home.path("rev.qxscene"))
    expect("revert box", lines_of(out, "box"), ["box Revert Scene -> ok"])
    code, out, err = home.run("scene", "tree", home.path("rev.qxscene"))
    expect("reverted A shown", [l for l in out.splitlines() if l.endswith(" A")], ["1 GRPO 5 0x4 0 A"])
    # An untitled scene has no file to revert to: the row is dimmed and asks nothing.
    code, out, err = home.menu("run", "File > Revert...")
    expect("revert untitled", (lines_of(out, "ran "), lines_of(out, "box")), (["ran enabled=0 path=File > Revert..."], []))
    # Template, then Quit: default.qxscene, prefs with newScenePref 1, the workspace, no lock.
    os.makedirs(home.data, exist_ok=True)
    open(os.path.join(home.data, "kelvane.lock"), "w").close()
    code, out, err = home.menu("run", "--scene", scene, "--pref", "activeWorkspace=Default",
                               "Edit > Templates > Set Template Scene...", "File > Quit")
    expect("quit exit", code, 0)
    expect("quit ends before the summary", lines_of(out, "menu steps"), [])
    files = sorted(os.listdir(home.data))
    expect("template and prefs", [f in files for f in ("default.qxscene", "prefs.txt", "kelvane.lock")],
           [True, True, False])
    with open(os.path.join(home.data, "prefs.txt"), "rb") as f:
        expect("newScenePref", b"newScenePref 1\r\n" in f.read(), True)
    expect("workspace written", os.path.exists(os.path.join(home.data, "workspaces", "Default.json")), True)
    # With the template kept, a new scene is the template; clearing it resets only the template
    # choices ("Last Opened" stays).
    template = os.path.join(home.data, "default.qxscene")
    code, out, err = home.menu("run", "File > New Scene")
    expect("new scene from the template", f"loading scene file {template}..." in err, True)
    code, out, err = home.menu("run", "--pref", "sceneStartPref=1", "Edit > Templates > Clear Template Scene...",
                               "File > Quit")
    expect("template cleared", os.path.exists(template), False)
    with open(os.path.join(home.data, "prefs.txt"), "rb") as f:
        text = f.read()
    expect("template choices", (b"newScenePref 0\r\n" in text, b"sceneStartPref 1\r\n" in text), (True, True))
    # The template material: without a selected material setting it only says so; clearing it
    # removes the per-user file.
    material = os.path.join(home.data, "Template.qxmat")
    code, out, err = home.menu("run", "Edit > Templates > Set Template Material...")
    expect("set template material without a selection", (lines_of(out, "box"), os.path.exists(material)),
           (["box Template Material -> ok"], False))
    with open(material, "w") as f:
        f.write("@Sub SRMerge = SRMerge\n@End\n")
    code, out, err = home.menu("run", "Edit > Templates > Clear Template Material...")
    expect("clear template material", (lines_of(out, "box"), os.path.exists(material)),
           (["box Clear Template Material -> ok"], False))
    # Material > Import... reads a Wavefront library into the palette; its first material is
    # selected, so Export... and Set Template Material... write it.
    with open(home.path("lib.mtl"), "w") as f:
        f.write("newmtl first\nKd 0 0 1\nnewmtl last\nKd 0.5 0.25 1\n")
    code, out, err = home.menu("run", "--dialog", home.path("lib.mtl"), "Material > Import...",
                               "--dialog", home.path("last.qxmat"), "Material > Export...",
                               "Edit > Templates > Set Template Material...")
    expect("imported", "importing wavefront material " + home.path("lib.mtl") in err, True)
    with open(home.path("last.qxmat")) as f:
        exported = f.read()
    expect("exported the first material", "Color = 0 0 1" in exported, True)
    with open(material) as f:
        expect("the template is the selected material", f.read(), exported)


def check_prompt(home):
    prefs = os.path.join(home.data, "prefs.txt")
    code, out, err = home.menu("run", "Scene > Add Object > Fog", "--answer", "cancel", "File > Quit")
    expect("cancelled quit keeps running", (code, lines_of(out, "box"), lines_of(out, "menu steps=")),
           (0, ["box Quit -> cancel"], ["menu steps=2 changes=1"]))
    expect("no prefs after cancel", os.path.exists(prefs), False)
    code, out, err = home.menu("run", "Scene > Add Object > Fog", "--answer", "yes", "File > Quit")
    expect("yes with the dialog cancelled keeps running", (lines_of(out, "dialog"), lines_of(out, "menu steps=")),
           (["dialog save -> cancel"], ["menu steps=2 changes=1"]))
    scene = home.path("two.qxscene")
    with open(scene, "rb") as f:
        before = f.read()
    code, out, err = home.menu("run", "--scene", scene, "Scene > Add Object > Fog", "File > Quit")
    expect("unanswered prompt", (code, lines_of(out, "box")), (0, ["box Quit -> no"]))
    with open(scene, "rb") as f:
        expect("opened scene untouched", f.read() == before, True)
    # Saved, then undone: the scene differs from its file again and Quit asks; redone, it does not.
    saved = home.path("undone.qxscene")
    with open(saved, "wb") as f:
        f.write(before)
    for steps, boxes in ((["Edit > Undo"], ["box Quit -> no"]), (["Edit > Undo", "Edit > Redo"], [])):
        code, out, err = home.menu("run", "--scene", saved, "Scene > Add Object > Fog", "File > Save Scene", *steps,
                                   "File > Quit")
        expect(f"quit after save, {steps}", (code, lines_of(out, "box")), (0, boxes))
    # A texture project composited again is no change: saved, opened and left alone, the scene
    # quits without the question, also after an undo and a redo of its creation.
    project = home.path("project.qxscene")
    with open(project, "wb") as f:
        f.write(before)
    code, out, err = home.menu("run", "--scene", project, "Texture > New Texture Project", "File > Save Scene",
                               "Edit > Undo", "Edit > Redo", "File > Quit")
    expect("quit after a texture project's undo and redo", (code, lines_of(out, "box")), (0, []))
    code, out, err = home.menu("run", "--scene", project, "View > Deselect", "File > Quit")
    expect("quit with a texture project left alone", (code, lines_of(out, "box")), (0, []))
    # Saved as the template, a changed scene still has its changes outside its own file: Quit asks
    # (a scene as its file is, does not).
    for steps, boxes in ((["Scene > Add Object > Fog"], ["box Template Scene -> ok", "box Quit -> cancel"]),
                         ([], ["box Template Scene -> ok"])):
        code, out, err = home.menu("run", "--scene", saved, *steps, "--answer", "ok",
                                   "Edit > Templates > Set Template Scene...", "--answer", "cancel", "File > Quit")
        expect(f"quit after a template save, {steps}", (code, lines_of(out, "box")), (0, boxes))


def check_render_help(home):
    code, out, err = home.menu("run", "--scene", home.path("two.qxscene"), "Render > Use Ray Tracing",
                               "Render > Open When Done", "Help > Send Feedback...", "Help > Dev > Reload Shaders",
                               "Help > Tutorials", "--save", home.path("rt.qxscene"))
    expect("ray tracing step", lines_of(out, "steps="), ["steps=Modify Ray Tracing Settings"])
    expect("prefs written at once", os.path.exists(os.path.join(home.data, "prefs.txt")), True)
    mail = lines_of(out, "shell mailto:")
    expect("one feedback mail", len(mail), 1)
    if mail:
        expect("mail encodes blanks and line ends", ("%20" in mail[0], "%0D%0A" in mail[0], " " in mail[0][6:]),
               (True, True, False))
    expect("report on the clipboard", len(lines_of(out, "clipboard ")), 1)
    pages = lines_of(out, "shell https://")
    expect("tutorials page", len(pages), 1)
    expect("shader reload logged", "reloading shaders..." in err and "shader reload complete" in err, True)
    # The skin reloads and says so once, from the current folder or from the chosen one.
    code, out, err = home.menu("run", "Help > Dev > Reload GUI", "--dialog", "data/gui/control",
                               "Help > Dev > GUI Skin...")
    expect("skin reloads logged once each", [l for l in err.splitlines() if l.startswith("re-skin")],
           ["re-skinning GUI to data/gui/control...", "re-skin complete"] * 2)
    code, out, err = home.menu("list", "--scene", home.path("rt.qxscene"))
    expect("ray tracing checked after reload", [l for l in out.splitlines() if l.endswith("Use Ray Tracing")],
           ["item enabled=1 checked=1 shortcut=Ctrl+R path=Render > Use Ray Tracing"])


def check_wait_cursor(home):
    """The Render menu's renders and bakes and the shader reload run under the wait cursor, which is
    gone again when each ends (also "Bake All" without a bake project)."""
    steps = ["Render > Viewport", "Render > Viewport to Clipboard", "Render > All Images", "Render > Bake All",
             "Help > Dev > Reload Shaders"]
    code, out, err = home.menu("run", "--scene", home.path("stamped.qxscene"), *steps)
    shown = []
    for line in lines_of(out, "cursor "):
        fields = dict(f.split("=") for f in line.split()[1:])
        shown.append((int(fields["waits"]) > 0, fields["depth"]))
    expect("wait cursor shown and gone per step", (code, shown), (0, [(True, "0")] * len(steps)))


def check_texture_commands(home):
    """With a texture project current the "Texture" rows edit its layers, one named step each;
    "Ungroup" is dimmed for a group of one layer."""
    code, out, err = home.menu("run", "--scene", home.path("box.qxscene"), "Texture > New Texture Project",
                               "Texture > Add Paint Layer", "Texture > Add Fill Layer",
                               "Texture > Selected Layer Color > Red", "Texture > Group Layers", "Texture > Ungroup",
                               "Texture > Add Layer > Adjustments > Blur", "Texture > Duplicate Selected Layers",
                               "Texture > Delete Selected Layers", "Edit > Undo", "Edit > Redo")
    expect("texture rows exit", code, 0)
    expect("texture rows' steps", lines_of(out, "steps="),
           ["steps=Add Texture Project;Add Paint Layer;Add Fill Layer;Set Layer Color;Add Group;Add Blur Layer;"
            "Duplicate Layer;Delete Layer (Blur Layer 2)"])
    expect("ungroup of one layer dimmed", lines_of(out, "ran enabled=0"), ["ran enabled=0 path=Texture > Ungroup"])
    # Undo and redo take the selected paint layer and its mask away and back: the Layer Settings
    # window, rebuilt for the tool the revert selects, shows the selection's effect and does not
    # read the one that is gone.
    code, out, err = home.menu("run", "--scene", home.path("box.qxscene"), "Texture > New Texture Project",
                               "Texture > Add Paint Layer", "Texture > Add Layer Mask ", "Edit > Undo", "Edit > Undo",
                               "Edit > Redo")
    expect("undo of a masked paint layer: exit and steps", (code, lines_of(out, "steps=")),
           (0, ["steps=Add Texture Project;Add Paint Layer"]))
    # The paint layer being painted leaves the project (deleted, undone, redone): the painter
    # does not look for its project and logs nothing.
    code, out, err = home.menu("run", "--scene", home.path("box.qxscene"), "Texture > New Texture Project",
                               "Texture > Add Paint Layer", "Texture > Delete Selected Layers",
                               "Texture > Add Paint Layer", "Texture > Add Layer Mask ", "Edit > Undo", "Edit > Undo",
                               "Edit > Redo")
    expect("layer leaving the project: exit and steps", (code, lines_of(out, "steps=")),
           (0, ["steps=Add Texture Project;Add Paint Layer;Delete Layer (Paint Layer);Add Paint Layer"]))
    expect("layer leaving the project: nothing logged", "No active layer project." in err + out, False)


def check_render_stamp(home):
    """"All Images" with the watermark on and "Transparency" off writes an opaque image: the stamp
    is there and no pixel of it shows through."""
    from PIL import Image
    renders = home.path("renders")
    os.makedirs(renders)
    home.script("stamped.txt", ["new", "set Render logo 1", "set Render imgW 320", "set Render imgH 240",
                                "set Render imgSamp 1", "set Render imgPath " + renders + "/", "save stamped.qxscene"])
    code, out, err = home.menu("run", "--scene", home.path("stamped.qxscene"), "Render > All Images")
    written = [line[len("rendered "):] for line in (out + err).splitlines() if line.startswith("rendered ")]
    expect("stamped render written", (code, [os.path.dirname(p) for p in written]), (0, [renders]))
    if written:
        image = Image.open(written[0])
        alpha = image.getchannel("A").getextrema()[0] if "A" in image.getbands() else 255
        w, h = image.size
        stamp = sum(1 for r, g, b in image.convert("RGB").crop((w // 2, h // 2, w, h)).getdata()
                    if r > g + 80 and r > b + 40)
        expect("stamp drawn, image opaque", (stamp > 20, alpha), (True, 255))


def check_render_new_output_path(home):
    """A render whose output folder is missing asks for a new path; the path chosen is one undo step
    named after the output's settings (it was "Unnamed Action" for a still and "Change Frame" for a
    video), and undoing it puts the old path back."""
    chosen = home.path("chosen")
    os.makedirs(chosen)
    for kind, field, row, name in (("Image", "imgPath", "Render > All Images", "shot.png"),
                                   ("Video", "vidPath", "Render > All Videos", "clip.avi")):
        missing = home.path("missing/" + name)
        home.script("lost%s.txt" % kind, ["new", "set Render %s %s" % (field, missing), "set Render imgW 16",
                                          "set Render imgH 12", "set Render imgSamp 1", "set Render vidW 16",
                                          "set Render vidH 12", "set Render vidSamp 1", "timeline sldrmax 1",
                                          "save lost%s.qxscene" % kind])
        results = []
        for extra in ([], ["Edit > Undo"]):
            saved = home.path("after%s%d.qxscene" % (kind, len(extra)))
            code, out, err = home.menu("run", "--scene", home.path("lost%s.qxscene" % kind), "--answer", "yes",
                                       "--dialog", os.path.join(chosen, name), "--save", saved, row, *extra)
            stored = home.script("read%s.txt" % kind, ["load " + saved, "get Render " + field])
            results.append((code, lines_of(out, "steps="), stored[-1:]))
        expect("%s output path chosen for a render, then undone" % kind, results,
               [(0, ["steps=Modify %s Settings" % kind], [os.path.join(chosen, name)]), (0, ["steps="], [missing])])


def check_map_and_spline(home):
    for direction, channels, active, wanted in [("next", "1,2,5", 2, 5), ("next", "1,2,5", 5, 1), ("next", "1,2,5", 1, 2),
                                                ("prev", "1,2,5", 2, 1), ("next", "1,2,5", 3, 2), ("prev", "1,2,5", 3, 1),
                                                ("next", "-", 2, 24), ("prev", "-", 2, 24), ("next", "0,2", 0, 2)]:
        code, out, err = home.menu("map", direction, channels, str(active))
        expect(f"map {direction} {channels} from {active}", out.strip(), f"channel={wanted}")
    code, out, err = home.run("core", "spline-reset", "0:0.2,0.3:0.9,0.5:0.1,0.7:0.4,1:0.6")
    expect("spline reset", out.splitlines(), ["points=[[0, 0, 0], [1, 1, 0]]", "eval=0.25@0.25 1@1.5"])


def check_fresh_workspace(home):
    """In a fresh profile the workspace rows act on the workspace the program starts from when
    none is stored ("Default"): they logged "invalid workspace name" and Quit saved no layout."""
    code, out, err = home.menu("run", "Window > Workspace > Reset Workspace", "File > Quit")
    saved = os.path.exists(os.path.join(home.data, "workspaces", "Default.json"))
    expect("fresh profile's workspace rows", (code, "invalid workspace name" in err, saved), (0, False, True))


def main():
    kvtool = sys.argv[1]
    with tempfile.TemporaryDirectory() as top:
        check_list(Home(kvtool, top, "list"))
        check_fresh_workspace(Home(kvtool, top, "fresh"))
        home = Home(kvtool, top, "commands")
        make_scenes(home)
        check_add_objects(home)
        check_bake_projects(home)
        check_view_commands(home)
        check_texture_commands(home)
        check_render_help(home)
        check_render_stamp(home)
        check_render_new_output_path(home)
        check_wait_cursor(home)
        check_map_and_spline(home)
        prompt = Home(kvtool, top, "prompt")
        make_scenes(prompt)
        check_prompt(prompt)
        check_file_commands(home)
    for failure in FAILURES:
        print("FAIL", failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
