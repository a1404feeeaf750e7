"""The Library window's commands and the asset properties window through the GUI script runner
on the headless desktop: the properties of library and user assets, saving tags and names, the
download, load, delete and open commands, an asset deleted while its properties are shown, and
the hard resets with their questions.
Usage: check_library_commands.py KVTOOL"""
import gzip
import io
import json
import os
import tarfile
import time
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import loopback  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
# A 1 x 1 red PNG.
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c63f8cfc0"
                    "000003010100c9fe92ef0000000049454e44ae426082")
SERVER = None
LIBRARY_DELETE = "Are you sure you wish to delete the local copies of these items? "
USER_DELETE = "Are you sure you wish to delete these items? User assets are deleted permanently. "
USER_RESET = "A hard reset will erase all of your own library assets. Continue?"
LIBRARY_RESET = "A hard reset will erase all local copies of library assets and rebuild the file listing from the server."
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def asset(root, category, name, kind="material", installed=True, author="", tags=(), small=""):
    folder = os.path.join(root, category, name)
    os.makedirs(os.path.join(folder, "contents"), exist_ok=True)
    suffix = {"material": ".qxmat", "scene": ".qxscene", "texture": ".png", "brush": ".qxtool"}[kind]
    info = {"_info": {"name": name, "author": author, "version": 100, "contents": {"main": "contents"},
                      "preview": {"small": small, "large": ""}, "tags": list(tags), "extension": ".png" if kind == "texture" else "",
                      "type": kind, "filter": 0, "dependencies": []}}
    with open(os.path.join(folder, "info.json"), "w") as f:
        json.dump(info, f)
    if installed:
        with open(os.path.join(folder, "contents", name + suffix), "w") as f:
            f.write("m")
    if small:
        with open(os.path.join(folder, small), "wb") as f:
            f.write(PNG)
    return folder


def index_info(name, version, kind="material"):
    return {"_info": {"name": name, "author": "a", "link": "", "version": version, "requiredClient": 4000,
                      "contents": {"main": "payload.tar.gz"}, "preview": {"small": "", "large": ""}, "tags": [],
                      "extension": "", "type": kind, "filter": 0, "dependencies": []}}


def library(base):
    """User: Materials/Wood Floor, Materials/Taken, Materials/Metal/Iron, a long one-word and a
    five-word name in Materials, Scenes/Room and Scenes/Hall. First party: Textures/Shop/Shop Copper installed at 100 (the index lists 200), Shop Gold
    in the index only; a foreign file in each root."""
    user, local = os.path.join(base, "user"), os.path.join(base, "local")
    asset(user, "Materials", "Wood Floor", author="me", tags=["oak"])
    asset(user, "Materials", "Taken")
    asset(user, "Materials/Metal", "Iron")
    asset(user, "Materials", "Supercalifragilisticexpialidocious")
    asset(user, "Materials", "elephant giraffes kangaroo leopards mongoose")
    asset(user, "Scenes", "Room", kind="scene")
    asset(user, "Scenes", "Hall", kind="scene")
    asset(local, "Textures/Shop", "Shop Copper", small="small.png")
    for root in (user, local):
        with open(os.path.join(root, "notes.txt"), "w") as f:
            f.write("keep")
    return user, local


def run(base, name, lines):
    script = os.path.join(base, name + ".kvs")
    with open(script, "w") as f:
        f.write("main 1000 800\nlibrary folders %s %s server %s\nshow library\npass 2\n"
                % (os.path.join(base, "local"), os.path.join(base, "user"), SERVER))
        f.write("\n".join(lines) + "\n")
    home = os.path.join(base, "home")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=run_cache_folder(), XDG_CONFIG_HOME=os.path.join(home, ".config"))
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", base], capture_output=True, text=True, env=env, timeout=300)
    printed = []
    for line in done.stdout.splitlines():
        key, _, value = line.partition("=")
        if key in ("properties", "library", "shell", "menurows", "tiles", "libdrag", "status", "palette"):
            printed.append((key, json.loads(value)))
        elif key in ("libcmd", "logged", "pending"):
            printed.append((key, value))
    if done.returncode != 0:
        print(done.stderr[-800:])
    return printed, done


def of(printed, key):
    return [value for k, value in printed if k == key]


def read_info(folder):
    with open(os.path.join(folder, "info.json")) as f:
        return json.load(f)["_info"]


def properties(base):
    user = os.path.join(base, "user")
    # The window floats over the grid: it is hidden before the grid is clicked again.
    lines = ["click library.row:Textures", "pass", 'click "library.tile.Shop Gold"', "pass", "libcmd View Properties", "pass",
             "print properties", "hide assetproperties", "pass",
             'click "library.tile.Shop Copper"', "pass", "libcmd View Properties", "pass", "print properties",
             "hide assetproperties", "pass",
             "click library.row:Materials", "pass", 'click "library.tile.Wood Floor"', "pass", "libcmd View Properties",
             "pass", "print properties",
             "click assetproperties.tags", "combo Ctrl+A", 'type "Wood, wood,  planks,"', "key Return", "pass",
             'click "text:Save Changes"', "pass", "print properties",
             "click assetproperties.name", "combo Ctrl+A", "type Taken", "key Return", "click assetproperties.author", "combo Ctrl+A", "type someone",
             "key Return", "pass", 'click "text:Save Changes"', "pass", "print properties"]
    p, done = run(base, "properties", lines)
    props = of(p, "properties")
    check(done.returncode == 0 and len(props) == 5, "the properties script runs: %s" % done.stderr[-300:])
    if len(props) != 5:
        return
    gold, copper, wood, saved, clash = props
    check(not gold["editable"] and gold["tagsCaption"] == "Tags:" and gold["type"] == "Material"
          and gold["buttons"] == ["Download"] and not gold["progress"],
          "a library asset not on disk is read-only with \"Tags:\" and Download only: %s" % gold)
    check(not copper["editable"] and copper["buttons"] == ["Load in Scene"],
          "an installed library asset offers Load in Scene only: %s" % copper["buttons"])
    check(wood["editable"] and wood["tagsCaption"] == "Tags (comma separated):" and wood["author"] == "me"
          and sorted(wood["buttons"]) == ["Load in Scene", "Save Changes"] and wood["tags"] == "oak"
          and wood["categories"] == ["Metal"] and wood["category"] == "",
          "a user material is editable with Save Changes and Load in Scene: %s" % wood)
    info = read_info(os.path.join(user, "Materials", "Wood Floor"))
    check(info["tags"] == ["wood", "planks"] and saved["tags"] == "wood, planks",
          "tags \"Wood, wood,  planks,\" store [wood, planks]: %s %s" % (info["tags"], saved["tags"]))
    info = read_info(os.path.join(user, "Materials", "Wood Floor"))
    check(clash["error"] == "ERROR: Asset name already exists in selected category!" and clash["name"] == "Taken"
          and os.path.isdir(os.path.join(user, "Materials", "Wood Floor")) and info["author"] == "someone"
          and info["tags"] == ["wood", "planks"],
          "a rename onto a taken name shows the error and still saves author and tags: %s %s" % (clash["error"], info))
    # A rename in the category folder itself (no sub-folder chosen) keeps the asset in the grid, and
    # the window goes on editing it.
    lines = ["click library.row:Materials", "pass", "click library.tile.Supercalifragilisticexpialidocious", "pass",
             "libcmd View Properties", "pass", "click assetproperties.name", "combo Ctrl+A", "type Short", "key Return",
             "pass", 'click "text:Save Changes"', "pass", "pass", "print library",
             "click assetproperties.author", "combo Ctrl+A", "type later", "key Return", "pass",
             'click "text:Save Changes"', "pass", "print properties"]
    p, done = run(base, "rename", lines)
    libs, props = of(p, "library"), of(p, "properties")
    check(done.returncode == 0 and libs and "Short" in libs[0]["tiles"]
          and "Supercalifragilisticexpialidocious" not in libs[0]["tiles"],
          "an asset renamed in its category folder stays in the grid under its new name: %s %s"
          % (libs[0]["tiles"] if libs else None, done.stderr[-300:]))
    short = os.path.join(user, "Materials", "Short")
    check(props and props[0]["name"] == "Short" and os.path.isfile(os.path.join(short, "info.json"))
          and read_info(short)["author"] == "later",
          "a second save of the renamed asset writes its author: %s" % (read_info(short) if os.path.isdir(short) else None))
    # The library read again (its folders applied anew) while the window is open: the save goes to
    # the same asset in the new tree.
    lines = ["click library.row:Materials", "pass", "click library.tile.Iron", "pass", "libcmd View Properties", "pass",
             "library folders %s %s server none" % (os.path.join(base, "local"), user), "pass 2",
             "click assetproperties.name", "combo Ctrl+A", "type Cast", "key Return",
             "click assetproperties.author", "combo Ctrl+A", "type smith", "key Return", "pass",
             'click "text:Save Changes"', "pass", "pass", "print library", "print properties"]
    p, done = run(base, "reread", lines)
    libs, props = of(p, "library"), of(p, "properties")
    cast = os.path.join(user, "Materials", "Metal", "Cast")
    check(done.returncode == 0 and os.path.isfile(os.path.join(cast, "contents", "Cast.qxmat"))
          and read_info(cast)["author"] == "smith" and not os.path.exists(os.path.join(user, "Materials", "Metal", "Iron"))
          and libs and "Cast" in libs[0]["tiles"] and props and props[0]["name"] == "Cast",
          "a save after the library was read again renames the asset and writes its author: %s %s"
          % (os.listdir(os.path.dirname(cast)), done.stderr[-300:]))


def removed(base):
    """A user asset deleted in the library window while its properties are shown: the window
    offers no button and no field to edit and says the asset is gone (it offered Save Changes
    and Load in Scene, and both did nothing without a word); nothing is written back."""
    user = os.path.join(base, "user")
    lines = ["click library.row:Materials", "pass", 'click "library.tile.Wood Floor"', "pass", "libcmd View Properties", "pass",
             'click "library.tile.Wood Floor"', "pass", "answer yes", "libcmd Delete", "pass", "pass", "print properties"]
    p, done = run(base, "removed", lines)
    props = of(p, "properties")
    check(done.returncode == 0 and props and props[-1]["buttons"] == [] and not props[-1]["editable"]
          and props[-1]["error"] == "ERROR: The asset is no longer in the library!"
          and not os.path.exists(os.path.join(user, "Materials", "Wood Floor")),
          "the properties of an asset deleted meanwhile offer nothing and say it is gone: %s %s"
          % (props[-1] if props else None, done.stderr[-300:]))


def commands(base):
    user, local = os.path.join(base, "user"), os.path.join(base, "local")
    lines = ["click library.row:Textures", "pass", 'click "library.tile.Shop Copper"', "pass", "click right \"library.tile.Shop Copper\"",
             "pass", "print menurows", "key Escape", "pass",
             "libcmd Open Folder", "libcmd Open Local Directory", "print shell",
             "click library.row:Scenes", "pass", "click library.tile.Room", "pass", "click right library.tile.Room", "pass",
             "print menurows", "key Escape", "pass",
             "keydown Ctrl", "click library.tile.Hall", "keyup Ctrl", "pass", "click right library.tile.Hall", "pass", "print menurows", "key Escape", "pass",
             "libcmd Load Scene", "print logged",
             # Delete without an answer queued: nobody confirms, nothing goes.
             "click library.row:Textures", "pass", 'click "library.tile.Shop Copper"', "pass", "libcmd Delete", "pass",
             "print library",
             "answer cancel", "libcmd Delete", "pass"]
    p, done = run(base, "commands", lines)
    rows, shells, logged = of(p, "menurows"), of(p, "shell"), of(p, "logged")
    check(done.returncode == 0 and len(rows) == 3 and len(shells) == 1, "the commands script runs: %s" % done.stderr[-300:])
    if len(rows) != 3 or len(shells) != 1:
        return
    check(rows[0] == ["Delete", "Update", "Load in Scene", "View Properties", "Open Folder"],
          "an installed material with an update offers Delete, Update, Load in Scene, View Properties, Open Folder: %s" % rows[0])
    check(rows[1] == ["Delete", "Load Scene", "View Properties", "Open Folder"], "an installed scene: %s" % rows[1])
    check(rows[2] == ["Delete"], "two installed scenes offer no load entry: %s" % rows[2])
    copper = os.path.join(local, "Textures", "Shop", "Shop Copper")
    check(len(shells[0]) == 2 and shells[0][0].endswith("/Textures/Shop/Shop Copper/contents")
          and os.path.realpath(shells[0][1]) == os.path.realpath(local),
          "Open Folder and Open Local Directory hand one path each to the shell: %s" % shells[0])
    check(asked(p, "failed to load as multiple scenes are selected"), "two scenes loaded log the error")
    check(os.path.isdir(os.path.join(copper, "contents")) and os.path.isfile(os.path.join(copper, "info.json")),
          "Delete with nobody to ask and with Cancel keeps the files")
    lines = ["click library.row:Textures", "pass", 'click "library.tile.Shop Copper"', "pass", "answer ok", "libcmd Delete",
             "pass", "pass", "print library", "print logged"]
    p, done = run(base, "delete", lines)
    check(done.returncode == 0 and of(p, "library") and "Shop Copper" in of(p, "library")[0]["tiles"],
          "a deleted library asset stays listed: %s" % done.stderr[-300:])
    check(not os.path.exists(os.path.join(copper, "contents")) and not os.path.exists(os.path.join(copper, "info.json"))
          and os.path.isfile(os.path.join(copper, "small.png")),
          "Delete with OK removes contents/ and info.json of a library asset and keeps its preview: %s" % (os.listdir(copper) if os.path.isdir(copper) else None))
    check(os.path.isdir(os.path.join(user, "Scenes", "Room")), "the user's scenes stay")
    check(asked(p, "Confirm Deletion: " + LIBRARY_DELETE), "deleting a library asset asks about its local copies: %s"
          % asked(p, "Confirm Deletion"))
    p, done = run(base, "userdelete", ["click library.row:Scenes", "pass", "click library.tile.Room", "pass", "answer ok",
                                       "libcmd Delete", "pass", "pass", "print logged"])
    check(done.returncode == 0 and not os.path.exists(os.path.join(user, "Scenes", "Room"))
          and asked(p, "Confirm Deletion: " + USER_DELETE),
          "deleting a user asset asks that it goes permanently, and OK removes its folder: %s" % asked(p, "Confirm Deletion"))


def loaded_material(base):
    """A material loaded from the library names its History step as one dropped on the palette:
    undoing the next step keeps it, undoing the load takes it away. Loaded again while the scene
    has it, nothing changes and no step is named."""
    folder = os.path.join(base, "user", "Materials", "Wood Floor", "contents")
    shutil.copyfile(os.path.join("data", "mat", "Copper.qxmat"), os.path.join(folder, "Wood Floor.qxmat"))
    lines = ["show material", "pass", "click library.row:Materials", "pass", 'click "library.tile.Wood Floor"', "pass",
             "libcmd Load in Scene", "pass", "print pending", "commit", "matcmd New", "pass", "commit",
             "undo", "pass 10", "print palette", "libcmd Load in Scene", "pass", "print pending",
             "undo", "pass 10", "print palette"]
    p, done = run(base, "loadedmaterial", lines)
    pending, palettes = of(p, "pending"), of(p, "palette")
    check(done.returncode == 0 and len(pending) == 2 and len(palettes) == 2,
          "the loaded material script runs: %s" % done.stderr[-300:])
    if len(pending) != 2 or len(palettes) != 2:
        return
    check(pending[0] == "Import Material (Wood Floor)", "loading a library material names its step: %s" % pending[0])
    check("Wood Floor" in palettes[0]["ungrouped"] and "NewMat01" not in palettes[0]["ungrouped"],
          "undoing the step after the load keeps the loaded material: %s" % palettes[0]["ungrouped"])
    check(pending[1] == "null", "loading a material the scene holds names no step: %s" % pending[1])
    check("Wood Floor" not in palettes[1]["ungrouped"], "undoing the load takes the material away: %s"
          % palettes[1]["ungrouped"])


def asked(printed, *texts):
    """The logged message-box lines holding any of the texts."""
    return [l for value in of(printed, "logged") for l in json.loads(value) if any(t in l for t in texts)]


def resets(base):
    user, local = os.path.join(base, "user"), os.path.join(base, "local")
    unanswered = ["click library.row:Materials", "pass", "library open 0", "click library0.row:Scenes", "pass",
                  "libcmd User Hard Reset...", "pass", "answer cancel", "libcmd User Hard Reset...", "pass",
                  "libcmd Pellivar Hard Reset...", "pass", "answer cancel", "libcmd Pellivar Hard Reset...", "pass",
                  "print library library0", "print logged"]
    p, done = run(base, "resetscancelled", unanswered)
    libs, questions = of(p, "library"), asked(p, USER_RESET, LIBRARY_RESET)
    check(done.returncode == 0 and libs and libs[0]["current"] == "Scenes" and os.path.isdir(os.path.join(user, "Materials"))
          and os.path.isdir(os.path.join(local, "Textures")),
          "both resets unanswered or answered Cancel change nothing: %s" % done.stderr[-300:])
    check(len(questions) == 4 and sum(USER_RESET in q for q in questions) == 2,
          "both hard resets ask first, the user's own one about the user's assets: %s" % questions)
    lines = ["click library.row:Materials", "pass", "library open 0", "click library0.row:Scenes", "pass",
             "answer ok", "libcmd User Hard Reset...", "pass", "print library", "print library library0",
             "answer ok", "libcmd Pellivar Hard Reset...", "pass", "print library"]
    p, done = run(base, "resets", lines)
    libs = of(p, "library")
    check(done.returncode == 0 and len(libs) == 3, "the resets script runs: %s" % done.stderr[-300:])
    if len(libs) != 3:
        return
    check(libs[0]["current"] == "" and libs[1]["current"] == "" and "Materials" not in libs[0]["tiles"]
          and "Scenes" not in libs[0]["tiles"], "after the user reset every window shows its root: %s" % libs[0]["tiles"])
    check(not os.path.exists(os.path.join(user, "Materials")) and not os.path.exists(os.path.join(user, "Scenes"))
          and os.path.isfile(os.path.join(user, "notes.txt")),
          "the user reset empties the category folders and keeps foreign files: %s" % os.listdir(user))
    check(not os.path.exists(os.path.join(local, "Textures")) and os.path.isfile(os.path.join(local, "notes.txt")),
          "the library reset removes the local copies and keeps foreign files: %s" % os.listdir(local))


def tiles(base):
    user = os.path.join(base, "user")
    lines = ["print tiles", "click library.row:Textures", "pass", "print tiles",
             "click library.row:Materials", "pass", "slider library.size 1", "pass", "print tiles",
             "slider library.size 0", "pass", "print tiles",
             "slider library.size 2", "pass", "colorlabel library.tile.Taken 3", "print tiles",
             "click library.colour.3", "pass", "print library", "colorlabel library.tile.Taken 5", "print library"]
    p, done = run(base, "tiles", lines)
    t, libs = of(p, "tiles"), of(p, "library")
    check(done.returncode == 0 and len(t) == 5 and len(libs) == 2, "the tiles script runs: %s" % done.stderr[-300:])
    if len(t) != 5 or len(libs) != 2:
        return
    by = [{x["name"]: x for x in tl} for tl in t]
    check(all(x["badge"] == "none" and not x["marker"] for x in t[0]), "folders show no badge and no marker: %s" % t[0])
    check(by[1]["Shop Gold"]["badge"] == "cloud" and by[1]["Shop Copper"]["badge"] == "update"
          and by[1]["Shop Gold"]["marker"] and by[1]["Shop Gold"]["strip"] is None,
          "not installed shows the cloud, an update the update badge: %s" % t[1])
    small = by[2]
    check(all(x["w"] == 71 and x["h"] == 107 for x in t[2]),
          "a few assets at size 64 in a wide window are 71 x 107: %s" % [(x["w"], x["h"]) for x in t[2]])
    long_label = small["Supercalifragilisticexpialidocious"]["label"]
    check("..." in long_label and "\n" not in long_label and long_label.startswith("Sup")
          and long_label.endswith("ious"), "a one-word name too wide is cut in its middle: %r" % long_label)
    five = small["elephant giraffes kangaroo leopards mongoose"]["label"]
    check("...\n..." in five and five.startswith("ele") and five.endswith("ose") and "kangaroo" not in five,
          "a five-line name shows its first and last lines joined by ...\\n...: %r" % five)
    check(all(x["h"] == 18 for x in t[3]), "the list layout is 18 high: %s" % [x["h"] for x in t[3]])
    info = read_info(os.path.join(user, "Materials", "Taken"))
    check(info["filter"] == 5, "the last label is written to info.json: %s" % info["filter"])
    p, done = run(base, "label", ["click library.row:Materials", "pass", "colorlabel library.tile.Taken 3",
                                  "click library.row:Textures", "pass",
                                  'colorlabel "library.tile.Shop Gold" 2'])
    info = read_info(os.path.join(user, "Materials", "Taken"))
    check(done.returncode == 0 and info["filter"] == 3 and "colorlabel=refused" in done.stdout,
          "label 3 is written to info.json; a not-installed asset's marker opens nothing: %s %s" % (info["filter"], done.stdout[-200:]))
    check("Taken" in libs[0]["tiles"] and "Taken" not in libs[1]["tiles"],
          "a tile failing the colour filter after a new label leaves at once: %s %s" % (libs[0]["tiles"], libs[1]["tiles"]))


def drags(base):
    user = os.path.join(base, "user")
    asset(user, "Brushes", "Soft", kind="brush", small="small.png")
    asset(user, "Brushes", "Plain", kind="brush")
    asset(user, "Brushes", "Broken", kind="brush")
    open(os.path.join(user, "Brushes", "Broken", "contents", "Broken.qxtool"), "w").close()
    lines = ["click library.row:Materials", "pass", "click library.tile.Taken", "pass", "keydown Ctrl",
             'click "library.tile.Wood Floor"', "keyup Ctrl", "pass",
             'move "library.tile.Wood Floor"', "press", 'move "library.tile.Wood Floor" 12 0', "pass", "print libdrag",
             "release", "pass", "print libdrag",
             "click library.row:Brushes", "pass", "click library.tile.Soft", "realwait 1", "print tiles",
             "move library.tile.Soft", "press", "move library.tile.Soft 12 0", "pass", "print libdrag", "release", "pass",
             "click library.tile.Plain", "wait 0.5",
             "move library.tile.Plain", "press", "move library.tile.Plain 12 0", "pass", "print libdrag", "release", "pass",
             "click library.tile.Broken", "wait 0.5",
             "move library.tile.Broken", "press", "move library.tile.Broken 12 0", "pass", "print libdrag", "release", "pass",
             "print tiles",
             "click library.row:Scenes", "pass", "click library.tile.Room", "wait 0.5",
             "move library.tile.Room", "press", "move library.tile.Room 12 0", "pass", "print libdrag", "release", "pass",
             "print library", "move library.grid 180 -120", "press", "release", "pass", "print library"]
    p, done = run(base, "drags", lines)
    d, libs, t = of(p, "libdrag"), of(p, "library"), of(p, "tiles")
    check(done.returncode == 0 and len(d) == 6 and len(libs) == 2 and len(t) == 2,
          "the drags script runs: %s" % done.stderr[-300:])
    if len(d) != 6 or len(libs) != 2 or len(t) != 2:
        return
    multi = d[0]
    check(multi and multi["type"] == "librarymulti" and multi["count"] == 2
          and [i["name"] for i in multi["items"]] == ["Taken", "Wood Floor"]
          and multi["items"][1]["path"].endswith("/Materials/Wood Floor/contents/Wood Floor.qxmat") and multi["image"],
          "two installed materials drag from the window in selection order with count 2: %s" % multi)
    check(not multi["thumbnail"], "two assets without previews drag their count without a thumbnail: %s" % multi)
    check(d[1] is None, "the drag ends with the release")
    check({x["name"]: x for x in t[0]}["Soft"]["thumb"], "the brush's preview has loaded: %s" % t[0])
    check(d[2] and d[2]["type"] == "library" and d[2]["items"][0]["name"] == "Soft" and d[2]["items"][0]["kind"] == 7
          and d[2]["thumbnail"], "a single brush drags with its preview: %s" % d[2])
    plain = d.pop(3)
    check(plain and plain["items"][0]["name"] == "Plain" and plain["image"] and not plain["thumbnail"],
          "a brush without a loaded preview drags with an empty image: %s" % plain)
    broken = {x["name"]: x for x in t[1]}["Broken"]
    check(d[3] is None and broken["badge"] == "cloud" and os.path.isdir(os.path.join(user, "Brushes", "Broken")),
          "an asset with an empty main file starts no drag, shows as not installed and keeps its files: %s" % broken)
    check(d[4] is None, "a scene does not drag: %s" % d[4])
    check(libs[0]["selected"] == ["Room"] and libs[1]["selected"] == [],
          "a press on the empty grid clears the selection: %s %s" % (libs[0]["selected"], libs[1]["selected"]))


def tar_gz(files):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w") as archive:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return gzip.compress(raw.getvalue())


def reread_download(base):
    """Download in a properties window left open while the library folders are applied anew
    fetches the asset where the index lists it."""
    gold = tar_gz({"Shop Gold.qxmat": b"gold"})
    index = {"Textures": {"Shop": {"Shop Copper": index_info("Shop Copper", 100), "Shop Gold": index_info("Shop Gold", 100)}}}
    routes = {"/index.json": (200, {"Last-Modified": "Fri, 23 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode())}
    for name in ("Shop Gold", "Shop%20Gold"):
        routes["/Textures/Shop/%s/payload.tar.gz" % name] = (200, {}, gold)
    global SERVER
    saved, server = SERVER, loopback.serve(routes)
    SERVER = "127.0.0.1:%d" % server.server_address[1]
    lines = ["click library.row:Textures", "pass", 'click "library.tile.Shop Gold"', "pass", "libcmd View Properties", "pass",
             "library folders %s %s server %s" % (os.path.join(base, "local"), os.path.join(base, "user"), SERVER), "pass 2",
             'click "text:Download"', "realwait 2", "print properties"]
    try:
        p, done = run(base, "rereaddownload", lines)
    finally:
        SERVER = saved
    props = of(p, "properties")
    contents = os.path.join(base, "local", "Textures", "Shop", "Shop Gold", "contents", "Shop Gold.qxmat")
    check(done.returncode == 0 and os.path.isfile(contents) and props and props[-1]["buttons"] == ["Load in Scene"],
          "Download after the library was read again installs the asset: %s %s"
          % ([r[1] for r in server.requests if "payload" in r[1]], done.stderr[-300:]))


def progress(base):
    """Shop Gold comes slowly with its length, Shop Iron slowly without one; Shop Copper, installed
    with an update, updates through Download."""
    gold = tar_gz({"Shop Gold.qxmat": os.urandom(3 << 20)})
    iron = tar_gz({"Shop Iron.qxmat": os.urandom(3 << 20)})

    def slow(body, length):
        def answer(handler, _body):
            time.sleep(0.4)
            handler.send_response(200)
            if length:
                handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            for start in range(0, len(body), 128 << 10):
                handler.wfile.write(body[start:start + (128 << 10)])
                handler.wfile.flush()
                time.sleep(0.08)
        return answer

    index = {"Textures": {"Shop": {"Shop Copper": index_info("Shop Copper", 200), "Shop Gold": index_info("Shop Gold", 100),
                                   "Shop Iron": index_info("Shop Iron", 100)}}}
    routes = {"/index.json": (200, {"Last-Modified": "Thu, 22 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode())}
    for name, body, length in (("Shop Gold", gold, True), ("Shop Iron", iron, False)):
        for path in ("/Textures/Shop/%s/payload.tar.gz" % name, "/Textures/Shop/%s/payload.tar.gz" % name.replace(" ", "%20")):
            routes[path] = slow(body, length)
    copper = tar_gz({"Shop Copper.qxmat": b"new copper"})
    for name in ("Shop Copper", "Shop%20Copper"):
        routes["/Textures/Shop/%s/info.json" % name] = (200, {}, json.dumps(index_info("Shop Copper", 200)).encode())
        routes["/Textures/Shop/%s/payload.tar.gz" % name] = (200, {}, copper)
    global SERVER
    saved, server = SERVER, loopback.serve(routes)
    SERVER = "127.0.0.1:%d" % server.server_address[1]
    lines = ["click library.row:Textures", "pass", 'click "library.tile.Shop Gold"', "pass", "keydown Ctrl",
             'click "library.tile.Shop Iron"', "keyup Ctrl", "pass", "libcmd Download", "pass", "print tiles",
             'click "library.tile.Shop Gold"', "pass", "libcmd View Properties", "pass", "print properties"]
    lines += ["realwait 0.25", "print tiles"] * 40
    lines += ["print properties", "hide assetproperties", "pass"]
    lines += ['click "library.tile.Shop Copper"', "wait 0.5", "libcmd Download", "realwait 3", "print tiles"]
    try:
        p, done = run(base, "progress", lines)
    finally:
        SERVER = saved
    t, props = of(p, "tiles"), of(p, "properties")
    check(done.returncode == 0 and len(t) == 42 and len(props) == 2, "the progress script runs: %s" % done.stderr[-300:])
    if len(t) != 42 or len(props) != 2:
        return
    check(props[0]["progress"] and props[0]["buttons"] == [] and not props[1]["progress"]
          and props[1]["buttons"] == ["Load in Scene"],
          "a downloading library asset's properties show the progress bar alone, then Load in Scene: %s"
          % [(x["buttons"], x["progress"]) for x in props])
    updated = ({x["name"]: x for x in t.pop()})["Shop Copper"]
    with open(os.path.join(base, "local", "Textures", "Shop", "Shop Copper", "contents", "Shop Copper.qxmat"), "rb") as f:
        content = f.read()
    check(any("Shop%20Copper/payload.tar.gz" in r[1] or "Shop Copper/payload.tar.gz" in r[1] for r in server.requests)
          and content == b"new copper" and updated["badge"] == "none",
          "Download on an installed asset with an update updates it: %s %r" % (updated, content))
    gold_states = [({x["name"]: x for x in tl})["Shop Gold"] for tl in t]
    iron_states = [({x["name"]: x for x in tl})["Shop Iron"] for tl in t]
    check(gold_states[0]["strip"] == "Queued" and gold_states[0]["fill"] == 0.0, "a queued tile reads Queued: %s" % gold_states[0])
    fills = [g["fill"] for g in gold_states if g["strip"] == "Downloading"]
    check(len(fills) >= 2 and fills == sorted(fills) and fills[-1] > fills[0] and all(0.0 <= f <= 1.0 for f in fills),
          "then Downloading with a growing fill: %s" % fills)
    check(gold_states[-1]["strip"] is None and gold_states[-1]["badge"] == "none", "then installed: %s" % gold_states[-1])
    iron_fills = [g["fill"] for g in iron_states if g["strip"] == "Downloading"]
    check(iron_fills and all(0.0 <= f <= 1.0 for f in iron_fills) and iron_states[-1]["badge"] == "none",
          "without a length the fill stays within 0..1 and the asset installs: %s %s" % (iron_fills[:3], iron_states[-1]))


def failed_download(base):
    """A download from the properties window that fails (the server answers 404 after a while)
    shows in the status bar while it runs, then leaves the error there and gives the Download
    button back, so the asset can be asked for again."""
    def late_404(handler, _body):
        time.sleep(1.0)
        handler.send_response(404)
        handler.send_header("Content-Length", "0")
        handler.end_headers()

    index = {"Textures": {"Shop": {"Shop Copper": index_info("Shop Copper", 100), "Shop Gold": index_info("Shop Gold", 100)}}}
    routes = {"/index.json": (200, {"Last-Modified": "Sat, 24 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode()),
              "/Textures/Shop/Shop%20Gold/payload.tar.gz": late_404}
    global SERVER
    saved, server = SERVER, loopback.serve(routes)
    SERVER = "127.0.0.1:%d" % server.server_address[1]
    lines = ["statusbar", "click library.row:Textures", "pass", 'click "library.tile.Shop Gold"', "pass",
             "libcmd View Properties", "pass", 'click "text:Download"', "pass", "print status", "print properties",
             "realwait 2.5", "print status", "print properties"]
    try:
        p, done = run(base, "faileddownload", lines)
    finally:
        SERVER = saved
    props = of(p, "properties")
    status = [[t["text"] for t in entry["texts"]] for entry in of(p, "status")]
    check(done.returncode == 0 and len(props) == 2 and props[0]["progress"] and props[0]["buttons"] == []
          and props[1]["buttons"] == ["Download"] and not props[1]["progress"],
          "a failed download gives the properties window its Download button back: %s %s"
          % ([(x["buttons"], x["progress"]) for x in props], done.stderr[-300:]))
    check(len(status) == 2 and "Downloading 1 library asset..." in status[0] and
          not any(t.startswith("Downloading") for t in status[1]) and
          any(t.startswith("Error: cannot retrieve asset payload (HTTP 404)") for t in status[1]),
          "the status bar counts the download, then shows why it failed: %s" % status)


def broken_preview(base):
    """A preview file that does not read as a picture (cut short on its way) is tried once, not
    again twice a second with an error each time."""
    with open(os.path.join(base, "local", "Textures", "Shop", "Shop Copper", "small.png"), "wb") as f:
        f.write(PNG[:20] + b"garbage" * 10)
    p, done = run(base, "brokenpreview", ["click library.row:Textures", "pass", "realwait 2.5", "print tiles"])
    tiles = of(p, "tiles")
    errors = (done.stdout + done.stderr).count("error reading PNG file")
    check(done.returncode == 0 and tiles and errors == 1, "a damaged preview is read once: %d errors %s" % (errors, done.stderr[-300:]))


def unanswered_updates(base):
    """Update on several assets while the server hangs up on their descriptions asks for the
    first one's only: each update waits for its description first, and a server that does not
    answer holds the window up once, not once per asset. All stay marked for their update."""
    names = ["Shop Copper", "Shop Tin", "Shop Zinc"]
    for name in names[1:]:
        asset(os.path.join(base, "local"), "Textures/Shop", name)
    index = {"Textures": {"Shop": {name: index_info(name, 200) for name in names}}}

    def hang_up(handler, _body):
        handler.close_connection = True

    routes = {"/index.json": (200, {"Last-Modified": "Sun, 25 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode())}
    for name in names:
        routes["/Textures/Shop/%s/info.json" % name.replace(" ", "%20")] = hang_up
    global SERVER
    saved, server = SERVER, loopback.serve(routes)
    SERVER = "127.0.0.1:%d" % server.server_address[1]
    lines = ["click library.row:Textures", "pass", 'click "library.tile.Shop Copper"', "keydown Ctrl",
             'click "library.tile.Shop Tin"', 'click "library.tile.Shop Zinc"', "keyup Ctrl", "pass",
             "libcmd Update", "realwait 1", "print tiles"]
    try:
        p, done = run(base, "unanswered", lines)
    finally:
        SERVER = saved
    asked = sorted({r[1].split("/")[3] for r in server.requests if r[1].split("?")[0].endswith("/info.json")})
    tiles = of(p, "tiles")
    badges = sorted(t["badge"] for t in tiles[-1]) if tiles else []
    check(done.returncode == 0 and len(asked) == 1 and badges == ["update", "update", "update"] and
          "library updates stopped: the server did not answer" in done.stdout + done.stderr,
          "updates stop at the first description the server does not answer: asked %s badges %s %s"
          % (asked, badges, done.stderr[-300:]))


def remote_previews(base):
    """With the not-downloaded filter on, a preview the server does not have is asked for once:
    each finished preview request showed the grid anew, whose new tiles asked for it again."""
    gold = index_info("Shop Gold", 100)
    gold["_info"]["preview"]["small"] = "small.png"
    index = {"Textures": {"Shop": {"Shop Copper": index_info("Shop Copper", 100), "Shop Gold": gold}}}
    routes = {"/index.json": (200, {"Last-Modified": "Mon, 26 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode())}
    global SERVER
    saved, server = SERVER, loopback.serve(routes)
    SERVER = "127.0.0.1:%d" % server.server_address[1]
    routes["/Textures/Shop/Shop%20Gold/payload.tar.gz"] = (200, {}, tar_gz({"Shop Gold.qxmat": b"gold"}))
    lines = ["click library.row:Textures", "pass", "click library.filter.remote", "pass", "realwait 3", "print library",
             'click "library.tile.Shop Gold"', "pass", "libcmd Download", "realwait 2", "print library"]
    try:
        p, done = run(base, "remotepreviews", lines)
    finally:
        SERVER = saved
    asked = [r[1] for r in server.requests if "small.png" in r[1]]
    libs = of(p, "library")
    check(done.returncode == 0 and len(libs) == 2 and libs[0]["tiles"] == ["Shop Gold"] and len(asked) == 1,
          "a missing preview is asked for once with the not-downloaded filter on: %d requests %s" % (len(asked), done.stderr[-300:]))
    check(len(libs) == 2 and libs[1]["tiles"] == [], "an asset that arrives leaves the not-downloaded view: %s"
          % (libs[1]["tiles"] if len(libs) == 2 else libs))


def previews_near_view(base):
    """A folder of many assets loads the previews of the tiles in sight and a screen around them,
    and the rest as the grid scrolls to them: all of them at once would hold thousands of images
    in memory (and ask the server for as many)."""
    user = os.path.join(base, "user")
    for i in range(80):
        asset(user, "Materials", "Pile %02d" % i, small="small.png")
    lines = ["click library.row:Materials", "pass 2", "realwait 1", "print tiles",
             "move library.grid 100 -100", "wheel -5000", "pass 2", "realwait 1", "print tiles"]
    p, done = run(base, "nearview", lines)
    t = of(p, "tiles")
    check(done.returncode == 0 and len(t) == 2, "the near-view script runs: %s" % done.stderr[-300:])
    if len(t) != 2:
        return
    piles = [[x["thumb"] for x in tl if x["name"].startswith("Pile ")] for tl in t]
    check(len(piles[0]) == 80 and piles[0][0] and not piles[0][-1],
          "far tiles wait for their previews: %s" % "".join("1" if v else "0" for v in piles[0]))
    check(len(piles[1]) == 80 and piles[1][-1], "scrolled to, the last tile loads its preview: %s"
          % "".join("1" if v else "0" for v in piles[1]))


def main():
    global SERVER
    loopback.isolate()
    index = {"Textures": {"Shop": {"Shop Copper": index_info("Shop Copper", 200), "Shop Gold": index_info("Shop Gold", 100)}}}
    server = loopback.serve({"/index.json": (200, {"Last-Modified": "Wed, 21 Oct 2015 07:28:00 GMT"},
                                             json.dumps(index).encode())})
    SERVER = "127.0.0.1:%d" % server.server_address[1]
    base = tempfile.mkdtemp(prefix="kv_libcommands_")
    try:
        for name, test in (("properties", properties), ("loadedmaterial", loaded_material), ("removed", removed), ("commands", commands), ("resets", resets), ("tiles", tiles), ("drags", drags), ("progress", progress), ("reread", reread_download),
                           ("failed", failed_download), ("brokenpreview", broken_preview),
                           ("unanswered", unanswered_updates), ("remotepreviews", remote_previews),
                           ("nearview", previews_near_view)):
            if len(sys.argv) > 2 and name not in sys.argv[2:]:
                continue
            folder = os.path.join(base, name)
            for sub in ("local", "user", "home"):
                os.makedirs(os.path.join(folder, sub))
            library(folder)
            test(folder)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
