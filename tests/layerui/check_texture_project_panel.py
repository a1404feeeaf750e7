"""The texture-project panel through kvtool gui run: Export All from the Export Settings drawer
writes the three default maps under the typed base name (the TGA normal map at 8 bits, logged),
the mixmap's channels equal the separately exported AO, roughness and metalness maps, and a path
into a folder that does not exist writes nothing and says so; the Map Settings window follows an
undo of a format change, fits its frame again after a close mid-edit and leaves the main frame
alone when docked into it; new projects take the preferred tangent orientation.

Usage: check_texture_project_panel.py KVTOOL"""
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def gui(folder, name, lines):
    script = os.path.join(folder, name + ".kvs")
    with open(script, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return subprocess.run([KVTOOL, "gui", "run", script, "--out", folder], capture_output=True, text=True, timeout=280)


def panel(path):
    # The lower drawers come into the frame once the upper ones are closed.
    return ["add objpanel props P", "pass", 'open "props/Input Maps" 0', 'open "props/Project Maps" 0',
            'open "props/Linked Materials" 0', "pass", 'typeinto "props/Export Settings/textbox" ' + path,
            'click "props/Export Settings/Export All"', "pass"]


with tempfile.TemporaryDirectory() as folder:
    base = ["main 900 2400", "scene new", "scenecmd add PNTO P", "scenecmd project P current",
            "scenecmd project P export-size 256 256", "scenecmd layers P layer A", "scenecmd layers P effect A FILL",
            "scenecmd layers P color A 7 0.2 0.2 0.2 1", "scenecmd layers P color A 5 0.6 0.6 0.6 1",
            "scenecmd layers P color A 6 0.9 0.9 0.9 1",
            "scenecmd project P map _ao tga 1 0 Grayscale 7,-1,-1,-1",
            "scenecmd project P map _rough tga 1 0 Grayscale 5,-1,-1,-1",
            "scenecmd project P map _metal tga 1 0 Grayscale 6,-1,-1,-1"]
    run = gui(folder, "all", base + panel(os.path.join(folder, "helmet.png")))
    check(run.returncode == 0, "Export All runs: %s" % run.stderr[-300:])
    names = ["helmet_albedo.tga", "helmet_normal.tga", "helmet_mixmap.tga", "helmet_ao.tga", "helmet_rough.tga",
             "helmet_metal.tga"]
    check(all(os.path.exists(os.path.join(folder, n)) for n in names), "every map is written: %s" % os.listdir(folder))
    check(run.stderr.count("helmet_normal.tga: TGA is 8-bit; written at 8 bits") == 1, "the 8-bit note is logged once")
    try:
        import numpy as np
        from PIL import Image
        images = {n: Image.open(os.path.join(folder, n)) for n in names}
        check(all(im.size == (256, 256) for im in images.values()), "every map is 256 x 256")
        check(images["helmet_normal.tga"].mode in ("RGB", "RGBA"), "the normal map is 8-bit")
        mix = np.asarray(images["helmet_mixmap.tga"].convert("RGB")).astype(int)
        for slot, name in enumerate(("helmet_ao.tga", "helmet_rough.tga", "helmet_metal.tga")):
            single = np.asarray(images[name].convert("L")).astype(int)
            check(np.abs(mix[:, :, slot] - single).max() <= 1, "mixmap channel %d equals %s" % (slot, name))
    except (ImportError, OSError) as problem:
        check(False, "maps not read: %s" % problem)

with tempfile.TemporaryDirectory() as folder:
    missing = os.path.join(folder, "no_such_folder")
    run = gui(folder, "missing", ["main 900 2400", "scene new", "scenecmd add PNTO P",
                                  "scenecmd project P export-size 64 64"] + panel(missing + "/helmet.png"))
    check(run.returncode == 0, "a missing folder is no failure of the run")
    check("export folder %s does not exist" % missing in run.stderr, "the missing folder is reported: %s" % run.stderr[-200:])
    check(not os.path.exists(missing), "nothing is written or made")

# The Map Settings window from the Normal row: two linear formats, the confirm row while another
# is chosen (the frame grows upwards), Confirm stores it; "1:4" viewport resolution quarters the
# channel buffers.
import json
with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "maps.qxscene")
    run = gui(folder, "maps", ["main 900 2400", "scene new", "scenecmd add PNTO P", "add objpanel props P", "pass",
                               'open "props/Input Maps" 0', 'open "props/Linked Materials" 0', "pass",
                               'click "props/Project Maps/Normal.box"', "pass", "print mapsettings",
                               'choose mapsettings:format "RGB 16-bit (Linear)"', "pass", "print mapsettings",
                               "click mapsettings:Confirm", "pass", "print mapsettings",
                               'choose "props/Project Settings/Viewport Resolution:" 1:4', "pass",
                               "scene save " + saved])
    shown = [json.loads(line.split("=", 1)[1]) for line in run.stdout.splitlines() if line.startswith("mapsettings=")]
    check(run.returncode == 0 and len(shown) == 3, "the window opens and reports: %s" % run.stderr[-300:])
    if len(shown) == 3:
        check(shown[0]["formats"] == ["RGB 8-bit (Linear)", "RGB 16-bit (Linear)"] and not shown[0]["confirm"],
              "Normal offers the two linear formats: %s" % shown[0])
        check(shown[1]["confirm"] and shown[1]["rect"][1] == shown[0]["rect"][1] and shown[1]["rect"][3] < shown[0]["rect"][3],
              "the confirm row shows and the frame grows upwards: %s" % shown[1]["rect"])
        check(not shown[2]["confirm"], "Confirm hides the row")
    channels = subprocess.run([KVTOOL, "layers", "project", saved, "--channels"], capture_output=True, text=True)
    normal = [line for line in channels.stdout.splitlines() if 'name="Normal"' in line]
    check(normal and "format=3" in normal[0], "the confirmed format is stored: %s" % normal)
    albedo = [line for line in channels.stdout.splitlines() if 'name="Albedo"' in line]
    check(albedo and "buffer=1024x1024" in albedo[0], "1:4 quarters the channel buffers: %s" % albedo)

# A project's panel with the Normal channel's Map Settings window shown.
MAP_SETTINGS_SHOWN = ["main 1600 900", "scene new", "scenecmd add PNTO P", "select P", "pass", "add objpanel pp P",
                      "pass", 'open "pp/Input Maps" 0', 'open "pp/Linked Materials" 0', "pass",
                      'click "pp/Project Maps/Normal.box"', "pass"]

# The Map Settings window closed while a format change waited for Confirm, then opened again: its
# frame is back to the height it had without the warning (it kept the warning's height, and grew
# by it once more at each later change).
with tempfile.TemporaryDirectory() as folder:
    run = gui(folder, "closed", MAP_SETTINGS_SHOWN + [
        "dragframe paintmapoptions 1300 500", "pass", "print mapsettings",
        'choose mapsettings:format "RGB 16-bit (Linear)"', "pass", "print mapsettings", "close paintmapoptions",
        "pass", 'click "pp/Project Maps/Normal.box"', "pass", "print mapsettings"])
    shown = [json.loads(line.split("=", 1)[1]) for line in run.stdout.splitlines() if line.startswith("mapsettings=")]
    check(run.returncode == 0 and len(shown) == 3, "the close script runs: %s" % run.stderr[-300:])
    if len(shown) == 3:
        check(shown[1]["rect"][3] < shown[0]["rect"][3] and shown[2]["shown"] and not shown[2]["confirm"]
              and shown[2]["rect"] == shown[0]["rect"],
              "opened again after a close mid-edit, the frame has its first size: %s" % [m["rect"] for m in shown])

# Docked into the main frame, the window shows the warning in its own column: the main window
# neither moves nor grows (it grew upwards by the warning's height).
with tempfile.TemporaryDirectory() as folder:
    run = gui(folder, "docked", MAP_SETTINGS_SHOWN + [
        "dragframe paintmapoptions 8 400", "pass 3", "print frames",
        'choose mapsettings:format "RGB 16-bit (Linear)"', "pass", "print frames", "print mapsettings"])
    frames = [{f["name"]: f for f in json.loads(line.split("=", 1)[1])} for line in run.stdout.splitlines()
              if line.startswith("frames=")]
    main = [[f["main"][k] for k in ("x", "y", "w", "h")] + [f["main"]["windows"]] for f in frames]
    check(run.returncode == 0 and len(main) == 2 and "paintmapoptions" in main[0][4] and main[1] == main[0]
          and '"confirm": true' in run.stdout, "docked, the warning leaves the main frame as it was: %s %s"
          % (main, run.stderr[-300:]))

# An undo while the Map Settings window is open: the window shows the format the undo brought
# back and works on the object the undo read again, so choosing the undone format once more asks
# for confirmation and stores it.
with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "undone.qxscene")
    run = gui(folder, "undone", ["main 900 2400", "scene new", "window scene", "show scene", "scenecmd add PNTO P",
                                 "select P", "pass", "add objpanel pp P", "pass", 'open "pp/Input Maps" 0',
                                 'open "pp/Linked Materials" 0', "pass", "commit",
                                 'click "pp/Project Maps/Metalness.box"', "pass", "print mapsettings",
                                 'choose mapsettings:format "Grayscale 16-bit (Linear)"', "pass",
                                 "click mapsettings:Confirm", "pass", "commit", "undo", "pass", "print mapsettings",
                                 "click mapsettings:format", "pass", 'click "menu:Grayscale 16-bit (Linear)"', "pass",
                                 "print mapsettings",
                                 "click mapsettings:Confirm", "pass", "scene save " + saved])
    shown = [json.loads(line.split("=", 1)[1]) for line in run.stdout.splitlines() if line.startswith("mapsettings=")]
    check(run.returncode == 0 and len(shown) == 3, "the undo script runs: %s" % run.stderr[-300:])
    if len(shown) == 3:
        check(shown[1]["shown"] and shown[1]["selected"] == shown[0]["selected"] == "Grayscale 8-bit (Linear)",
              "after the undo the window shows the format brought back: %s" % shown[1])
        check(shown[2]["confirm"], "choosing the undone format again asks for confirmation: %s" % shown[2])
    channels = subprocess.run([KVTOOL, "layers", "project", saved, "--channels"], capture_output=True, text=True)
    metal = [line for line in channels.stdout.splitlines() if 'name="Metalness"' in line]
    check(metal and "format=7" in metal[0], "Confirm after the undo stores the format: %s" % metal)

# "Default Tangent Orientation" of the preferences gives the orientation of new texture projects;
# a project made before the change keeps its own.
with tempfile.TemporaryDirectory() as folder:
    def tangent(name):
        return ["add objpanel pp " + name, "pass", "print panel pp"]
    run = gui(folder, "tangent", ["main 900 2400", "scene new", "scenecmd add PNTO P",
                                  "pref defaultTangentHandedness Left-Handed", "scenecmd add PNTO Q"]
              + tangent("P") + tangent("Q"))
    values = []
    for line in run.stdout.splitlines():
        if line.startswith("panel="):
            controls = json.loads(line.split("=", 1)[1])["controls"]
            values += [c["value"] for c in controls if c["name"] == "pp/Project Settings/Tangent Orientation"]
    check(run.returncode == 0 and values == [0, 1],
          "a project made under Left-Handed is left-handed, the one before stays right-handed: %s %s"
          % (values, run.stderr[-200:]))

# Output maps a plugin adds while the panel shows, then a resize through the dialog: the panel's
# cards then show the project's list (the suffix boxes read the edit copy's maps by index), and
# the program keeps running, where the boxes read the replaced list and it crashed.
with tempfile.TemporaryDirectory() as folder:
    saved = os.path.join(folder, "maps.qxscene")
    added = ["scenecmd project P map _m%d tga 1 0 Grayscale 7,-1,-1,-1" % n for n in range(4)]
    run = gui(folder, "follow", ["main 900 2400", "scene new", "scenecmd add PNTO P", "add objpanel pp P", "pass"]
              + added + ['click "pp/Project Settings/Resize..."', "pass", "click resize.ok", "pass", "pass",
                         "print panel pp", "scene save " + saved])
    check(run.returncode == 0, "a resize after maps were added outside the panel runs: %s %s"
          % (run.returncode, run.stderr[-300:]))
    suffixes = []
    for line in run.stdout.splitlines():
        if line.startswith("panel="):
            suffixes = [c["text"] for c in json.loads(line.split("=", 1)[1])["controls"]
                        if c["name"].startswith("pp/Output Maps/") and c["name"].endswith("/Suffix.box")]
    check(suffixes == ["_albedo", "_normal", "_mixmap", "_m0", "_m1", "_m2", "_m3"],
          "the cards show the project's seven maps: %s" % suffixes)

# A suffix typed into an output card reaches the project at once: the card's export button writes
# the map under it, the commit makes a step that the saved scene holds, and Undo gives back the
# suffix the card showed before (the typed suffix stayed in the panel's copy until some other
# change of the drawers took it along, so the map was written under its old name).
with tempfile.TemporaryDirectory() as folder:
    saved, undone = os.path.join(folder, "typed.qxscene"), os.path.join(folder, "undone.qxscene")
    run = gui(folder, "suffix", ["main 900 2400", "scene new", "window scene", "show scene", "scenecmd add PNTO P",
                                 "scenecmd project P export-size 16 16", "scenecmd project P export-path " + folder,
                                 "scenecmd project P export-name helmet", "select P", "pass", "commit",
                                 "add objpanel pp P", "pass", 'open "pp/Input Maps" 0', 'open "pp/Project Maps" 0',
                                 'open "pp/Linked Materials" 0', "pass",
                                 'typeinto "pp/Output Maps/_albedo/Suffix.box" _color', "pass", "commit",
                                 'click "pp/Output Maps/_albedo/export"', "pass", "scene save " + saved,
                                 "undo", "pass", "print panel pp", "scene save " + undone])
    check(run.returncode == 0, "the suffix script runs: %s" % run.stderr[-300:])
    written = sorted(n for n in os.listdir(folder) if n.endswith(".tga"))
    check(written == ["helmet_color.tga"], "the card writes its map under the typed suffix: %s" % written)
    pushes = [line for line in run.stdout.splitlines() if line.startswith("pushed=")]
    check(pushes == ["pushed=1"] * 2, "the typed suffix makes a history step: %s" % pushes)

    def suffixes(scene):
        dump = subprocess.run([KVTOOL, "serial", "dump", scene], capture_output=True, text=True).stdout
        return [line.split(": ")[-1] for line in dump.splitlines() if line.startswith("  field suffix:")]
    check(suffixes(saved) == ["_color", "_normal", "_mixmap"], "the saved scene holds it: %s" % suffixes(saved))
    check(suffixes(undone) == ["_albedo", "_normal", "_mixmap"], "Undo gives back the suffix: %s" % suffixes(undone))
    boxes = []
    for line in run.stdout.splitlines():
        if line.startswith("panel="):
            boxes = [c["text"] for c in json.loads(line.split("=", 1)[1])["controls"]
                     if c["name"].startswith("pp/Output Maps/") and c["name"].endswith("/Suffix.box")]
    check(boxes == ["_albedo", "_normal", "_mixmap"], "after Undo the card shows it: %s" % boxes)

# The Normal row's Flip X/Y/Z boxes in the texture options window: a flip is stored with the
# project; an undo, which reads the object back with a new project, closes the window (its boxes
# wrote into the project the undo let go, so a flip made then was lost), and the flips of the
# window opened again on the new row are stored.
with tempfile.TemporaryDirectory() as folder:
    from PIL import Image
    normal = os.path.join(folder, "normal.png")
    Image.new("RGB", (16, 16), (128, 128, 255)).save(normal)
    first, second = os.path.join(folder, "flipped.qxscene"), os.path.join(folder, "again.qxscene")
    run = gui(folder, "flips", ["main 900 2400", "scene new", "window scene", "scenecmd add PNTO P",
                                "scenecmd project P input 2 " + normal, "select P", "pass", "add objpanel pp P",
                                "pass", "commit", 'click "pp/Input Maps/Normal.options"', "pass", "print options",
                                'click "text:Flip Y"', "pass", "commit", "scene save " + first, "undo", "pass",
                                "print options", 'click "pp/Input Maps/Normal.options"', "pass",
                                'click "text:Flip X"', "pass", "commit", "scene save " + second])
    check(run.returncode == 0, "the flip script runs: %s" % run.stderr[-300:])
    shown = [json.loads(line.split("=", 1)[1])["shown"] for line in run.stdout.splitlines() if line.startswith("options=")]
    check(shown == [True, False], "the options window opens, and an undo closes it: %s" % shown)

    def flips(scene):
        dump = subprocess.run([KVTOOL, "serial", "dump", scene], capture_output=True, text=True).stdout
        return [line.split(": ")[-1].split() for line in dump.splitlines() if line.startswith("  field NrmFlips:")]
    check(flips(first) == [["0", "1", "0"]], "Flip Y is stored: %s" % flips(first))
    check(flips(second) == [["1", "0", "0"]], "after the undo, Flip X of the new row is stored: %s" % flips(second))

# Export All overwrites a file the scene shows as a texture (here the project's Albedo input map):
# the texture is read again from the new file at once (it kept the old picture until the main
# window next regained the focus).
with tempfile.TemporaryDirectory() as folder:
    from PIL import Image
    shown = os.path.join(folder, "helmet_albedo.tga")
    Image.new("RGB", (16, 16), (10, 200, 10)).save(shown)
    os.utime(shown, (1000000000, 1000000000))
    run = gui(folder, "reload", ["main 900 2400", "scene new", "window scene", "scenecmd add PNTO P",
                                 "scenecmd project P input 6 " + shown, "scenecmd project P export-size 16 16",
                                 "scenecmd project P export-path " + folder, "scenecmd project P export-name helmet",
                                 "add objpanel pp P", "pass", 'open "pp/Input Maps" 0', 'open "pp/Project Maps" 0',
                                 'open "pp/Linked Materials" 0', "pass", "print logged",
                                 'click "pp/Export Settings/Export All"', "pass", "print logged"])
    logged = [json.loads(line.split("=", 1)[1]) for line in run.stdout.splitlines() if line.startswith("logged=")]
    check(run.returncode == 0 and len(logged) == 2, "the reload script runs: %s" % run.stderr[-300:])
    if len(logged) == 2:
        written = logged[1].index("writing image " + shown) if "writing image " + shown in logged[1] else -1
        reloaded = "modifications detected to texture '%s'" % shown
        check(written >= 0 and reloaded in logged[1][written:],
              "the overwritten texture is reloaded after the export: %s" % logged[1])

# An output folder chosen with "..." or typed beside a saved scene still names that folder after
# the scene is saved into a folder at another depth: the file and the panel take it relative to
# the new scene file (it stayed out/ and Export All looked for it beside the new file).
for how in ("browse", "typed"):
    with tempfile.TemporaryDirectory() as folder:
        first, second, out = (os.path.join(folder, p) for p in ("a", os.path.join("b", "c", "d"), os.path.join("a", "out")))
        for made in (out, second):
            os.makedirs(made)
        chosen = os.path.join(out, "helmet.png")
        pick = (["dialog " + chosen, 'click "pp/Export Settings/..."'] if how == "browse"
                else ['typeinto "pp/Export Settings/textbox" ' + chosen])
        run = gui(folder, "saveas", ["main 900 2400", "scene new", "window scene", "scenecmd add PNTO P",
                                     "scenecmd project P export-size 16 16", "scene save " + os.path.join(first, "s.qxscene"),
                                     "add objpanel pp P", "pass", 'open "pp/Input Maps" 0', 'open "pp/Project Maps" 0',
                                     'open "pp/Linked Materials" 0', "pass"] + pick +
                  ["pass", "scene save " + os.path.join(second, "s.qxscene"), 'click "pp/Export Settings/Export All"', "pass"])
        check(run.returncode == 0 and "does not exist" not in run.stderr, "%s: Export All after Save As runs: %s" % (how, run.stderr[-300:]))
        check(os.path.exists(os.path.join(out, "helmet_albedo.tga")), "%s: the maps go into the chosen folder: %s" % (how, os.listdir(out)))
        dump = subprocess.run([KVTOOL, "serial", "dump", os.path.join(second, "s.qxscene")], capture_output=True, text=True).stdout
        stored = [line.split(": ")[-1] for line in dump.splitlines() if "field expPath:" in line]
        check(stored == ["../../../a/out/"], "%s: the new file names the folder from its own: %s" % (how, stored))

sys.exit(1 if failures else 0)
