"""The Library window through the GUI script runner on the headless desktop: layout, navigation
history, the folder outline, filters, search and its suggestions, the workspace record and the
further windows. Usage: check_library_window.py KVTOOL"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import loopback  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
SERVER = None
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def asset(root, category, name, tags=(), colour=0, installed=True, kind="material"):
    folder = os.path.join(root, category, name)
    os.makedirs(os.path.join(folder, "contents"), exist_ok=True)
    info = {"_info": {"name": name, "version": 100, "contents": {"main": "contents"}, "preview": {"small": "", "large": ""},
                      "tags": list(tags), "extension": "", "type": kind, "filter": colour, "dependencies": []}}
    with open(os.path.join(folder, "info.json"), "w") as f:
        json.dump(info, f)
    if installed:
        with open(os.path.join(folder, "contents", name + (".qxsky" if kind == "sky" else ".qxmat")), "w") as f:
            f.write("m")


def library(base):
    """A user library: Materials holds 3 assets and the sub-folder Metal with 2; Skies one; Order
    holds names that sort by case; Walls the name that suggests three terms. The first-party
    library holds one installed asset and one that is not."""
    user, local = os.path.join(base, "user"), os.path.join(base, "local")
    asset(user, "Materials", "Old Brickwall", ["Metal"], colour=2)
    asset(user, "Materials", "Plain", ["Wallpaper", "Metal"], colour=5)
    asset(user, "Materials", "Dry", ["drywall", "mesh"], colour=3)
    asset(user, "Materials/Metal", "Iron", ["metal"])
    asset(user, "Materials/Metal", "Steel Mesh")
    asset(user, "Skies", "Dawn", kind="sky")
    for name in ("ab", "A", "abc", "aa", "a", "Ab"):
        asset(user, "Order", name)
    asset(user, "Walls", "Old Brick Wall")
    # First party: Shop Copper installed at version 100 with 200 in the index (an update), Shop
    # Gold only in the index (not installed).
    asset(local, "Shop", "Shop Copper")
    return user, local


def index_info(name, version):
    return {"_info": {"name": name, "author": "a", "link": "", "version": version, "requiredClient": 4000,
                      "contents": {"main": "payload.tar.gz"}, "preview": {"small": "", "large": ""}, "tags": [],
                      "extension": "", "type": "material", "filter": 0, "dependencies": []}}


def run(base, name, lines):
    """Runs the script; the printed library and libstate records in order, and the result."""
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
        if key in ("library", "libstate", "quad", "open"):
            printed.append((key, value if key == "open" else json.loads(value)))
        elif key == "logged":
            printed.append((key, value))
    if done.returncode != 0:
        print(done.stderr[-600:])
    return printed, done


def of(printed, key):
    return [value for k, value in printed if k == key]


def layout_and_navigation(base):
    lines = ["print library",
             "click library.back", "click library.forward", "pass", "print library",
             "library size library 620 160", "print quad library", "print quad library.filterbar",
             "print quad library.grid", "print quad library.outline", "library size library 626 344", "pass"]
    # 25 outline visits, alternating between two folders.
    for i in range(25):
        lines += ["click library.row:%s" % ("Materials" if i % 2 == 0 else "Skies"), "pass"]
    lines += ["print library",
              "click library.root", "pass", "click library.root", "pass", "click library.up", "pass", "print library",
              "click library.row:Skies", "pass", "click library.root", "pass", "click library.tile.Order", "pass",
              "click library.back", "pass", "print library",
              "click library.back", "pass", "click library.row:Walls", "pass", "click library.forward", "pass",
              "print library"]
    p, done = run(base, "navigation", lines)
    libs, quads = of(p, "library"), of(p, "quad")
    check(done.returncode == 0 and len(libs) == 6 and len(quads) == 4, "navigation script runs: %s" % done.stderr[-300:])
    if len(libs) != 6 or len(quads) != 4:
        return
    first = libs[0]
    check(first["current"] == "" and first["tiles"] == ["Materials", "Order", "Shop", "Skies", "Walls"]
          and first["history"] == [""] and first["position"] == 0,
          "right after it is built the grid shows the root's folders and the history is one entry: %s" % first["tiles"])
    check(libs[1]["history"] == [""] and libs[1]["position"] == 0 and libs[1]["current"] == "",
          "back and forward do nothing at first")
    window = quads[0]
    rel = [[q[0] - window[0], q[1] - window[1], q[2] - window[0], q[3] - window[1]] for q in quads[1:]]
    check(rel[0][0] == 219 and rel[0][2] == 616, "at 620 wide the filter bar spans x 219 to 616: %s" % rel[0])
    check(rel[1] == [206, 33, 616, 122], "at 620 x 160 the grid spans x 206 to 616, y 33 to 122: %s" % rel[1])
    check(rel[2][1] == 3 and rel[2][3] == 122, "at a height of 160 the outline spans y 3 to 122: %s" % rel[2])
    visits = libs[2]
    check(len(visits["history"]) == 20 and visits["position"] == 19 and visits["current"] == "Materials",
          "25 outline visits leave 20 entries with the position at the last: %d %d" % (len(visits["history"]), visits["position"]))
    roots = libs[3]
    check(roots["current"] == "" and roots["history"][-2:] == ["", ""] and roots["position"] == 19,
          "root at the root records it again, up at the root does nothing: %s" % roots["history"][-3:])
    tile = libs[4]
    check(tile["current"] == "Skies" and tile["last"] == "Order" and tile["history"][-2:] == ["Skies", ""]
          and tile["position"] == len(tile["history"]) - 2,
          "a folder tile is not recorded: back returns past it: %s %s" % (tile["current"], tile["history"][-3:]))
    after = libs[5]
    check(after["history"][-1] == "Walls" and after["position"] == len(after["history"]) - 1 and after["current"] == "Walls"
          and after["history"][-2] == "", "back then a visit drops the forward entries: %s" % after["history"][-4:])


def outline_and_windows(base):
    lines = ["click library.expand:Materials", "pass", "print library",
             "library open 0", "print library library0",
             "click library0.row:Skies", "pass", "click library0.filter.local", "pass",
             "print library library0", "print library"]
    for n in range(1, 8):
        lines.append("library open %d" % n)
    lines += ["library open 8", "print logged"]
    p, done = run(base, "outline", lines)
    libs, opened = of(p, "library"), of(p, "open")
    check(done.returncode == 0 and len(libs) == 4, "outline script runs: %s" % done.stderr[-300:])
    if len(libs) != 4:
        return
    rows = libs[0]["outline"]
    check([r["label"] for r in rows] == ["Library", "Materials", "Metal", "Order", "Shop", "Skies", "Walls"]
          and rows[0]["depth"] == 0 and rows[2]["depth"] == 2,
          "the root row Library, only folders as rows, in order: %s" % [r["label"] for r in rows])
    check(rows[1]["count"] == 5 and rows[2]["count"] == 2, "a folder of 3 assets and a sub-folder of 2 shows 5, the sub-folder 2")
    other = libs[1]["outline"]
    check(not rows[1]["collapsed"] and [r["label"] for r in other][:3] == ["Library", "Materials", "Order"]
          and other[1]["collapsed"], "two windows keep their own expansion")
    mine, main = libs[2], libs[3]
    check(mine["current"] == "Skies" and mine["filters"]["local"] and mine["history"] == ["", "Skies"]
          and main["current"] == "" and not main["filters"]["local"] and main["history"] == [""],
          "each window keeps its own folder, filters and history")
    check(opened == ["library0", "library1", "library2", "library3", "library4", "library5", "library6", "library7", "refused"],
          "library0 to library7 open and a further one is refused: %s" % opened)
    logged = of(p, "logged")
    check(logged and "cannot create additional library window (limit of 8)" in logged[-1], "the refusal is logged")


def filters_and_search(base):
    lines = ["click library.filter.user", "pass", "print library",
             "click library.filter.first", "pass", "print library",
             "click library.filter.first", "click library.filter.user", "click library.filter.local", "pass", "print library",
             "click library.filter.remote", "pass", "print library",
             "click library.filter.local", "pass", "print library",
             "click library.filter.remote", "click library.colour.2", "click library.colour.5", "pass", "print library",
             "click library.colour.2", "click library.colour.5", "click library.filter.update", "pass", "print library",
             "click library.colour.1", "pass", "print library", "click library.noresults", "pass", "print library",
             "click library.row:Materials", "pass", "click library.search", "type wall", "key Return", "pass",
             "print library",
             "type brick", "key Return", "pass", "print library",
             "type zzz", "key Return", "pass", "click library.noresults", "pass",
             "click library.row:Order", "pass", "print library",
             "click library.tile.Ab", "pass", "click library.search", "type a", "key Return", "pass", "print library"]
    p, done = run(base, "filters", lines)
    libs = of(p, "library")
    check(done.returncode == 0 and len(libs) == 13, "filters script runs: %s" % done.stderr[-300:])
    if len(libs) != 13:
        return
    user = sorted(["Old Brickwall", "Plain", "Dry", "Iron", "Steel Mesh", "Dawn", "ab", "A", "abc", "aa", "a", "Ab",
                   "Old Brick Wall"], key=lambda n: n)
    check(set(libs[0]["tiles"]) == set(user) and "Materials" not in libs[0]["tiles"],
          "a filter at the root gives one flat list of the passing assets: %s" % libs[0]["tiles"])
    everything = set(user) | {"Shop Copper", "Shop Gold"}
    check(set(libs[1]["tiles"]) == everything, "both origin buttons restrict nothing: %s" % libs[1]["tiles"])
    check(set(libs[2]["tiles"]) == everything - {"Shop Gold"}, "local keeps only installed assets")
    check(set(libs[3]["tiles"]) == everything, "both install buttons restrict nothing")
    check(libs[4]["tiles"] == ["Shop Gold"], "remote keeps the assets not installed: %s" % libs[4]["tiles"])
    check(libs[5]["tiles"] == ["Old Brickwall", "Plain"], "colours 2 and 5 keep labels 2 and 5 only: %s" % libs[5]["tiles"])
    check(libs[6]["tiles"] == ["Shop Copper"], "update keeps the assets with a newer index version: %s" % libs[6]["tiles"])
    nothing = libs[7]
    check(nothing["tiles"] == [] and nothing["noresults"], "with nothing passing the notice is shown")
    cleared = libs[8]
    check(not any(cleared["filters"].values()) and cleared["colours"] == [0] * 7 and not cleared["noresults"]
          and cleared["tiles"] == ["Materials", "Order", "Shop", "Skies", "Walls"], "a click on Clear Filters clears every filter")
    check(libs[9]["terms"] == ["wall"] and libs[9]["tiles"] == ["Old Brickwall", "Plain"],
          "'wall' matches a name word and a tag's start, not 'drywall': %s" % libs[9]["tiles"])
    check(libs[10]["terms"] == ["wall", "brick"] and libs[10]["tiles"] == ["Old Brickwall"], "two terms need both")
    check(libs[11]["tiles"] == ["A", "Ab", "a", "aa", "ab", "abc"] and libs[11]["terms"] == [],
          "the notice cleared the terms; name order: %s" % libs[11]["tiles"])
    kept = of(p, "library")[-1]
    check(kept["selected"] == ["Ab"] and kept["terms"] == ["a"], "a selected asset that still passes stays selected: %s"
          % kept["selected"])


def suggestions(base):
    lines = ["click library.search", "type me", "pass", "print library",
             "key Backspace", "key Backspace", "pass", "print library",
             "type old", "pass", "print library", "click library.suggest:0", "pass", "print library"]
    p, done = run(base, "suggest", lines)
    libs = of(p, "library")
    check(done.returncode == 0 and len(libs) == 4, "suggestions script runs: %s" % done.stderr[-300:])
    if len(libs) != 4:
        return
    s = libs[0]["suggestions"] or []
    check(s[:1] == ["Metal (2)"] and sorted(s[1:3]) == ["mesh (1)", "metal (1)"] and s[3:] == ["Steel Mesh"],
          "'me' offers Metal (2), metal and mesh apart, then the names: %s" % s)
    check(libs[1]["suggestions"] is None, "erasing the text closes the pop-up")
    check(libs[2]["suggestions"] == ["Old Brick Wall", "Old Brickwall"], "names with a word starting 'old': %s"
          % libs[2]["suggestions"])
    check(libs[3]["terms"] == ["Old", "Brick", "Wall"] and libs[3]["suggestions"] is None
          and libs[3]["tiles"] == ["Old Brick Wall", "Old Brickwall"], "choosing Old Brick Wall adds three terms and closes the pop-up: %s"
          % libs[3]["terms"])
    # A tag of two words offered and chosen finds its asset: its two terms each begin a word of the tag.
    asset(os.path.join(base, "user"), "Floors", "Plank", ["dark wood"])
    p, done = run(base, "suggesttag", ["click library.search", "type dark", "pass", "print library",
                                       "click library.suggest:0", "pass", "print library"])
    libs = of(p, "library")
    check(done.returncode == 0 and len(libs) == 2 and libs[0]["suggestions"] == ["dark wood (1)"]
          and libs[1]["terms"] == ["dark", "wood"] and libs[1]["tiles"] == ["Plank"] and not libs[1]["noresults"],
          "choosing the suggested tag 'dark wood' shows the asset tagged so: %s"
          % (libs[1] if len(libs) == 2 else done.stderr[-300:]))
    # Two spaces in a row type no empty word, which began every tag and counted each twice.
    p, done = run(base, "suggestspaces", ["click library.search", 'type "me  dr"', "pass", "print library"])
    libs = of(p, "library")
    s = (libs[0]["suggestions"] or []) if len(libs) == 1 else []
    check(done.returncode == 0 and s[:1] == ["Metal (2)"]
          and sorted(s[1:4]) == ["drywall (1)", "mesh (1)", "metal (1)"] and s[4:] == ["Steel Mesh"],
          "'me  dr' offers the tags of 'me' and 'dr' once each, then the names of 'me': %s" % s)


def state(base):
    lines = ["click library.expand:Materials", "pass", "click library.expand:Materials/Metal", "pass",
             "slider library.size 4", "pass", "click library.row:Materials/Metal", "pass",
             "click library.filter.user", "click library.colour.3", "click library.search", 'type "iron steel"', "key Return",
             "pass", "print libstate library"]
    p, done = run(base, "state", lines)
    saved = of(p, "libstate")
    check(done.returncode == 0 and len(saved) == 1, "state script runs: %s" % done.stderr[-300:])
    if not saved:
        return
    record = saved[0]
    check(record["itemSize"] == 4 and [f.split("%/", 1)[-1] for f in record["openFolders"]] == ["Materials", "Materials/Metal"]
          and record["activeFolder"] == "Materials/Metal" and record["thirdPartyFilter"]
          and record["userFilters"] == [0, 0, 1, 0, 0, 0, 0] and record["searchTags"] == ["iron", "steel"],
          "the record holds what was set: %s" % record)
    text = json.dumps(record).replace('"library"', '"library0"')
    quoted = '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'
    lines2 = lines[:-1] + ["library open 0", "libstate library0 " + quoted, "pass", "print libstate library0", "print library library0",
                           'libstate library0 "{\\"itemSize\\": 7, \\"userFilters\\": [1, 1, 1, 1, 1, 1], \\"activeFolder\\": \\"Gone/Away\\"}"',
                           "pass", "print library library0",
                           "workspaces", "workspace save Browse", "pass", "click library.filter.local", "slider library.size 1", "pass",
                           "workspace apply Browse", "pass 3", "print libstate library"]
    p, done = run(base, "state2", lines2)
    states, libs = of(p, "libstate"), of(p, "library")
    check(done.returncode == 0 and len(states) == 2 and len(libs) == 2, "state restore script runs: %s" % done.stderr[-300:])
    if len(states) != 2 or len(libs) != 2:
        return
    again = dict(states[0])
    again["id"] = "library"
    check(again == record, "a new window given the record gives the same record: %s" % states[0])
    check(libs[0]["current"] == "Materials/Metal" and libs[0]["history"][-1] == "Materials/Metal",
          "the active folder is visited in the new window")
    check(libs[1]["size"] == 2 and libs[1]["colours"] == [0, 0, 1, 0, 0, 0, 0] and libs[1]["current"] == "Materials/Metal",
          "itemSize 7 restores 2, six colour values change nothing, a missing active folder activates nothing: %s"
          % {k: libs[1][k] for k in ("size", "colours", "current")})
    check(states[1] == record, "workspace save, a change and workspace apply bring the record back: %s" % states[1])
    # A workspace applied while the search box holds the keys: the window it was in goes, and the
    # box, kept by the focus, wrote into that window's freed memory at the next focus change.
    lines3 = ["click library.search", 'type "iron"', "key Return", "pass", "workspaces", "workspace save Typed", "pass",
              "workspace apply Typed", "pass 3", "click library.grid", "pass", "print libstate library"]
    p, done = run(base, "state3", lines3)
    states = of(p, "libstate")
    check(done.returncode == 0 and len(states) == 1 and states[0]["searchTags"] == ["iron"],
          "a workspace applied with the keys in the search box: %s %s" % (states, done.stderr[-300:]))


def library_changes(base):
    """A user asset saved while the window is open joins the tree at the next frame; other library
    folders rebuild the tree, and folders that left it are neither shown nor in the history."""
    picture = os.path.join(base, "p.png")
    with open(picture, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
    other = os.path.join(base, "user2")
    asset(other, "Materials", "Solo")
    lines = ["click library.row:Materials", "pass", "click library.tile.Plain", "pass",
             "library create 2 Brass %s nothumb" % picture, "click text:Save", "pass 3", "print library",
             "click library.row:Walls", "pass",
             "library folders %s %s server %s" % (os.path.join(base, "local"), other, SERVER), "pass 2", "print library",
             "click library.back", "pass", "print library"]
    p, done = run(base, "changes", lines)
    libs = of(p, "library")
    check(done.returncode == 0 and len(libs) == 3, "library changes script runs: %s" % done.stderr[-300:])
    if len(libs) != 3:
        return
    grown = libs[0]
    check("Brass" in grown["tiles"] and grown["current"] == "Materials" and grown["selected"] == ["Plain"]
          and [r["label"] for r in grown["outline"]][:2] == ["Library", "Materials"],
          "a saved asset appears in the grid at the next frame, the selection stays: %s" % grown["tiles"])
    reset = libs[1]
    check(reset["current"] == "" and reset["last"] == "" and "Walls" not in reset["history"]
          and reset["tiles"] == ["Materials", "Shop"],
          "a folder that left the tree is not shown and leaves the history: %s %s" % (reset["current"], reset["history"]))
    check(libs[2]["current"] in ("", "Materials") and "Walls" not in libs[2]["history"],
          "back after the reset stays inside the tree: %s" % libs[2]["current"])


def scene_filter(base):
    """The scene button keeps the installed assets whose files the scene uses."""
    contents = os.path.join(base, "user", "Textures", "Planks", "contents")
    asset(os.path.join(base, "user"), "Textures", "Planks")
    os.remove(os.path.join(contents, "Planks.qxmat"))
    import zlib
    import struct

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"\0" + b"\xc8\x0a\x0a" * 2 + b"\0" + b"\xc8\x0a\x0a" * 2)) + chunk(b"IEND", b""))
    with open(os.path.join(contents, "wood.png"), "wb") as f:
        f.write(png)
    with open(os.path.join(contents, "Planks.qxmat"), "w") as f:
        f.write('@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file "wood.png" @EndTex\nColor = 1 1 1\n@End\n\n'
                "@Sub SRMerge = SRMerge\n@End\n")
    info = os.path.join(base, "user", "Textures", "Planks", "info.json")
    with open(info) as f:
        described = json.load(f)
    described["_info"]["type"] = "material"
    with open(info, "w") as f:
        json.dump(described, f)
    lines = ["library load Textures/Planks user", "pass", "click library.filter.scene", "pass 2", "print library",
             "click library.filter.scene", "pass", "print library"]
    p, done = run(base, "scene", lines)
    libs = of(p, "library")
    check(done.returncode == 0 and len(libs) == 2, "scene filter script runs: %s" % done.stderr[-300:])
    if len(libs) != 2:
        return
    check(libs[0]["tiles"] == ["Planks"] and libs[0]["filters"]["scene"], "the scene filter keeps the asset the scene uses: %s"
          % libs[0]["tiles"])
    check(not libs[1]["filters"]["scene"] and libs[1]["tiles"] == ["Materials", "Order", "Shop", "Skies", "Textures", "Walls"],
          "turning it off shows the root again")


def context_menu(base):
    """The grid's context menu offers what the selection allows (its commands come later)."""
    lines = ["click library.row:Materials", "pass", "click library.tile.Plain", "pass", "click right library.tile.Plain", "pass",
             "print menurows", "key Escape", "pass",
             "click library.row:Shop", "pass", 'click "library.tile.Shop Gold"', "pass",
             'click right "library.tile.Shop Gold"', "pass", "print menurows"]
    p, done = run(base, "menu", lines)
    rows = [json.loads(l.split("=", 1)[1]) for l in done.stdout.splitlines() if l.startswith("menurows=")]
    check(done.returncode == 0 and rows == [["Delete", "Load in Scene", "View Properties", "Open Folder"],
                                            ["Download", "View Properties"]],
          "the context menu follows the selection: %s %s" % (rows, done.stderr[-200:]))


def main():
    global SERVER
    loopback.isolate()
    index = {"Shop": {"Shop Copper": index_info("Shop Copper", 200), "Shop Gold": index_info("Shop Gold", 100)}}
    server = loopback.serve({"/index.json": (200, {"Last-Modified": "Wed, 21 Oct 2015 07:28:00 GMT"},
                                             json.dumps(index).encode())})
    SERVER = "127.0.0.1:%d" % server.server_address[1]
    base = tempfile.mkdtemp(prefix="kv_libwindow_")
    try:
        for name, test in (("navigation", layout_and_navigation), ("outline", outline_and_windows),
                           ("filters", filters_and_search), ("suggest", suggestions), ("state", state),
                           ("changes", library_changes), ("scene", scene_filter), ("menu", context_menu)):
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
