"""The Create Asset and Import Assets windows through the GUI script runner on the headless
desktop: titles, choices, errors, modality, saving, cancelling and importing. Usage:
check_library_windows.py KVTOOL"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
ROOT = os.getcwd()
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def asset(root, category, name, kind, file_name, data):
    folder = os.path.join(root, category, name)
    os.makedirs(os.path.join(folder, "contents"), exist_ok=True)
    with open(os.path.join(folder, "info.json"), "w") as f:
        json.dump({"_info": {"name": name, "version": 100, "contents": {"main": "contents"}, "type": kind}}, f)
    with open(os.path.join(folder, "contents", file_name), "wb") as f:
        f.write(data)


def run(base, name, lines, scene=()):
    """Runs the script (the scene lines before the library's folders are set); the printed
    key=JSON lines by key (a list per key), and the raw result."""
    script = os.path.join(base, name + ".kvs")
    with open(script, "w") as f:
        f.write("main 900 700\n" + "".join(line + "\n" for line in scene))
        f.write("library folders %s %s\n" % (os.path.join(base, "local"), os.path.join(base, "user")))
        f.write("\n".join(lines) + "\n")
    home = os.path.join(base, "home")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=run_cache_folder())
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", base], capture_output=True, text=True, env=env, timeout=300)
    printed = {}
    for line in done.stdout.splitlines():
        key, _, value = line.partition("=")
        if key in ("createasset", "importasset"):
            printed.setdefault(key, []).append(None if value == "null" else json.loads(value))
        elif key in ("drop", "load", "pending"):
            printed.setdefault(key, []).append(value)
    return printed, done


def read_info(folder):
    with open(os.path.join(folder, "info.json")) as f:
        return json.load(f)["_info"]


def create_window(base):
    user = os.path.join(base, "user")
    src = os.path.join(base, "src.png")
    Image.new("RGB", (8, 8), (10, 200, 30)).save(src)
    shutil.copy(os.path.join(ROOT, "data", "mat", "Copper.qxmat"), os.path.join(base, "m.qxmat"))
    with open(os.path.join(base, "m.qxmat"), "rb") as f:
        material = f.read()
    asset(user, "Materials/Metal", "Steel", "material", "Steel.qxmat", material)
    asset(user, "Materials/Wood", "Oak", "material", "Oak.qxmat", material)
    metal = os.path.join(user, "Materials", "Metal")
    p, done = run(base, "create", [
        "library create 2 Brass %s" % src, "print createasset",
        "click createasset.name", "combo Ctrl+A", "key Backspace", "click text:Save", "print createasset",
        "click createasset.name", "type ../x", "click text:Save", "print createasset",
        "click createasset.name", "combo Ctrl+A", "key Backspace", "type Gold", "key Return", "pass 2", "print createasset",
        "library create 8 Lamp %s" % src, "print createasset", "click text:Save", "pass 2",
        "library create 8 Lamp2 %s" % src, "print createasset", "click text:Cancel", "pass 2", "print createasset",
        "library create 2 Broken %s fail" % src, "click text:Save", "click text:Save", "print createasset",
        "click text:Cancel", "pass 2", "print createasset"])
    c = p.get("createasset", [])
    check(done.returncode == 0 and len(c) == 9, "create script runs: %s" % done.stderr.strip()[-300:])
    if len(c) != 9:
        return
    first = c[0]
    check(first["title"] == "Material Properties" and first["name"] == "Brass" and first["categories"] == ["Metal", "Wood"]
          and first["subfolder"] == "Metal" and first["error"] is None and first["modal"],
          "title by kind, default name, first category preselected, modal: %s" % first)
    check(c[1]["error"] == "ERROR: Enter an asset name!" and c[1]["name"] == "", "an empty name is refused: %s" % c[1]["error"])
    check(c[2]["error"] == "ERROR: Asset name is not a file name!" and c[2]["name"] == "../x"
          and not os.path.exists(os.path.join(metal, "..", "x")), "an unsafe name is refused: %s" % c[2]["error"])
    check(c[3] is None and os.path.isfile(os.path.join(metal, "Gold", "contents", "Gold.png"))
          and os.path.isfile(os.path.join(metal, "Gold", "preview256.png")) and not os.path.exists(os.path.join(metal, "Brass")),
          "Return saves the asset into the chosen category and closes the window")
    # The second window after an asset saved straight into the category folder lists no
    # category "" (the save put a folder without a name into the tree).
    check(c[4]["title"] == "Object Properties" and c[4]["categories"] == [] and c[5]["categories"] == [] and c[6] is None
          and os.listdir(os.path.join(user, "Objects")) == ["Lamp"],
          "no category after a save in the category folder; Cancel writes nothing and closes: %s" % c[5])
    check(c[7]["error"] == "INTERNAL ERROR: Invalid arguments" and c[7]["modal"]
          and not os.path.exists(os.path.join(metal, "Broken")), "a failing serialize keeps the window and leaves no folder")
    check(c[8] is None, "Cancel closes the failed window")


def objects_asset(base):
    """The scene outline's "Save Object(s) to Library": the selected mesh as a USD objects asset."""
    user = os.path.join(base, "user")
    obj = os.path.join(base, "quad.obj")
    with open(obj, "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n")
    scene = os.path.join(base, "quad.qxscene")
    script = os.path.join(base, "quad.txt")
    with open(script, "w") as f:
        f.write("new\nmesh Panel %s\nsave %s\n" % (obj, scene))
    made = subprocess.run([KVTOOL, "scene", "run", script], capture_output=True, text=True, timeout=120)
    check(made.returncode == 0, "objects scene written " + made.stderr.strip())
    # The scene comes first, then the library folders, so the head is written here.
    lines = ["scene " + scene, "show scene", "pass 2",
             "library folders %s %s" % (os.path.join(base, "local"), user),
             "library save objects", "print createasset", "click text:Cancel", "pass 2",
             "library save scene", "print createasset", "click text:Save", "pass 2",
             "select Panel", "pass",
             "moverow scene.outline 4", "click right", "pass", 'click "menu:Save Object(s) to Library"', "pass",
             "print createasset", "click text:Save", "pass 2", "print createasset"]
    script = os.path.join(base, "objects.kvs")
    with open(script, "w") as f:
        f.write("main 1000 900\n" + "\n".join(lines) + "\n")
    home = os.path.join(base, "home")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=run_cache_folder())
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", base], capture_output=True, text=True, env=env, timeout=300)
    c = [None if line.split("=", 1)[1] == "null" else json.loads(line.split("=", 1)[1])
         for line in done.stdout.splitlines() if line.startswith("createasset=")]
    check(done.returncode == 0 and len(c) == 4, "objects script runs: %s" % done.stderr.strip()[-300:])
    if len(c) != 4:
        return
    # The runner's scene has no file of its own, as an unsaved scene.
    check(c[0] and c[0]["name"] == "Object" and c[0]["title"] == "Object Properties",
          "with nothing selected in an unsaved scene the objects asset is named Object: %s" % c[0])
    scene_asset = os.path.join(user, "Scenes", "Scene")
    preview = os.path.join(scene_asset, "preview256.png")
    check(c[1] and c[1]["title"] == "Scene Properties" and c[1]["categories"] == []
          and os.path.isfile(os.path.join(scene_asset, "contents", "Scene.qxscene")) and os.path.isfile(preview)
          and Image.open(preview).size == (256, 256), "Save Scene to Library... stores the scene with a preview")
    c = c[2:]
    folder = os.path.join(user, "Objects", "Panel")
    check(c[0] and c[0]["title"] == "Object Properties" and c[0]["name"] == "Panel",
          "the outline's save proposes the selected object's name: %s" % c[0])
    usd = os.path.join(folder, "contents", "Panel.usdc")
    ok = os.path.isfile(usd)
    check(c[1] is None and ok and open(usd, "rb").read(8) == b"PXR-USDC" and os.path.isdir(os.path.join(folder, "contents", "Resources"))
          and os.path.isfile(os.path.join(folder, "preview256.png")),
          "the objects asset holds the USD file, its resources folder and a preview")


def objects_dependencies(base):
    """An objects asset, and a scene saved to the library, whose material uses the texture of a
    first-party library asset depend on that asset, as a material saved to the library does."""
    user = os.path.join(base, "user")
    wood = os.path.join(base, "local", "Textures", "Wood")
    os.makedirs(os.path.join(wood, "contents"))
    with open(os.path.join(wood, "info.json"), "w") as f:
        json.dump({"_info": {"name": "Wood", "version": 100, "contents": {"main": "contents"}, "type": "img",
                             "extension": ".png"}}, f)
    Image.new("RGB", (4, 4), (150, 90, 40)).save(os.path.join(wood, "contents", "Wood.png"))
    planks = os.path.join(base, "planks.qxmat")
    with open(planks, "w") as f:
        f.write('@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file "%RUDIDIDUVEV%/Textures/Wood/contents/Wood.png" @EndTex\n'
                "@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    obj = os.path.join(base, "quad.obj")
    with open(obj, "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n")
    p, done = run(base, "objectdeps", [
        "matcache Planks " + planks, "scenecmd mesh Panel " + obj, "scenecmd set Default material Planks",
        "select Panel", "pass", "library save objects", "print createasset", "click text:Save", "pass 2",
        "print createasset", "library save scene", "click text:Save", "pass 2"], scene=["scene new"])
    folder = os.path.join(user, "Objects", "Panel")
    described = read_info(folder) if os.path.isfile(os.path.join(folder, "info.json")) else {}
    check(done.returncode == 0 and os.path.isfile(os.path.join(folder, "contents", "Panel.usdc"))
          and described.get("dependencies") == ["%RUDIDIDUVEV%/Textures/Wood/"],
          "an objects asset depends on the library asset whose texture its material uses: %s %s" %
          (described.get("dependencies"), done.stderr.strip()[-300:]))
    # The previews render the asset as written: its material keeps the library texture (it was
    # read back as a reference to the file '' and the panel showed white).
    check("image file '' not found" not in done.stderr, "the objects previews find every texture: %s" % done.stderr.strip()[-300:])
    preview = os.path.join(folder, "preview256.png")
    if os.path.isfile(preview):
        r, g, b = Image.open(preview).convert("RGB").getpixel((128, 128))
        check(r > g + 40 and g > b + 40, "the objects preview shows the wood texture on the panel: %s" % ((r, g, b),))
    else:
        check(False, "the objects asset has a preview")
    folder = os.path.join(user, "Scenes", "Scene")
    described = read_info(folder) if os.path.isfile(os.path.join(folder, "info.json")) else {}
    check(os.path.isfile(os.path.join(folder, "contents", "Scene.qxscene"))
          and described.get("dependencies") == ["%RUDIDIDUVEV%/Textures/Wood/"],
          "Save Scene to Library... lists the library asset whose texture the scene uses: %s" % described.get("dependencies"))


def smart_thumbnails(folder, what):
    """Both library thumbnails of a smart asset show the preview model rendered from its layers."""
    for size in (256, 1024):
        preview = os.path.join(folder, "preview%d.png" % size)
        if not os.path.isfile(preview):
            check(False, "%s: preview%d.png is stored: %s" % (what, size, os.listdir(folder)))
            continue
        image = Image.open(preview)
        low, high = image.convert("L").getextrema()
        check(image.size == (size, size) and high - low > 60,
              "%s: preview%d.png shows the preview model (%s, %d..%d)" % (what, size, image.size, low, high))


def smart_asset(base):
    """The Layers window's "Save As Smart Material..." through the window, then the package
    imported again as a new asset."""
    user = os.path.join(base, "user")
    lines = ["scene new", "scenecmd add PNTO P", "scenecmd project P current", "scenecmd layers P layer A",
             "scenecmd layers P effect A FILL", "library folders %s %s" % (os.path.join(base, "local"), user),
             "show newlayersview", "pass", "click layers.row:A", "pass", "click right layers.row:A", "pass",
             'click "menu:Save As Smart Material..."', "pass", "print createasset", "click text:Save", "pass 2",
             "print createasset"]
    script = os.path.join(base, "smart.kvs")
    with open(script, "w") as f:
        f.write("main 1280 800\n" + "\n".join(lines) + "\n")
    home = os.path.join(base, "home")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=run_cache_folder())
    done = subprocess.run([KVTOOL, "gui", "run", script, "--out", base], capture_output=True, text=True, env=env, timeout=300)
    c = [None if line.split("=", 1)[1] == "null" else json.loads(line.split("=", 1)[1])
         for line in done.stdout.splitlines() if line.startswith("createasset=")]
    package = os.path.join(user, "Smart Materials", "Smart Material", "contents", "Smart Material.smartmat")
    check(done.returncode == 0 and len(c) == 2 and c[0]["title"] == "Smart Material Properties" and c[1] is None
          and os.path.isfile(package), "Save As Smart Material... stores the package through the window: %s" % c[:1])
    smart_thumbnails(os.path.join(user, "Smart Materials", "Smart Material"), "the saved smart material")
    imported = subprocess.run([KVTOOL, "lib", "import", package, "--name", "Again", "--local", os.path.join(base, "local"),
                               "--user", user, "--server", "none"], capture_output=True, text=True, env=env, timeout=300)
    last = imported.stdout.strip().splitlines()[-1:] or [""]
    check(last[0] == "import kind=5 result=0 path=Smart Materials/Again"
          and os.path.isfile(os.path.join(user, "Smart Materials", "Again", "contents", "Again.smartmat")),
          "a smart material package imports as a smart material: %s %s" % (last[0], imported.stderr.strip()[-200:]))
    smart_thumbnails(os.path.join(user, "Smart Materials", "Again"), "the imported smart material")


def import_window(base):
    user = os.path.join(base, "user")
    src = os.path.join(base, "drop")
    os.makedirs(src)
    image = Image.new("RGB", (64, 32))
    image.putdata([(x * 4, y * 8, 90) for y in range(32) for x in range(64)])
    image.save(os.path.join(src, "rock.PNG"))
    with open(os.path.join(src, "Readme.txt"), "w") as f:
        f.write("notes\n")
    shutil.copy(os.path.join(ROOT, "data", "mat", "Copper.qxmat"), os.path.join(src, "b.qxmat"))
    with open(os.path.join(ROOT, "data", "sky", "preview.qxsky"), "rb") as f:
        asset(user, "Skies/Outdoor", "Dawn", "sky", "Dawn.qxsky", f.read())
    files = " ".join(os.path.join(src, n) for n in ("rock.PNG", "Readme.txt", "b.qxmat"))
    p, done = run(base, "import", [
        "library drop " + files, "print importasset",
        "click importasset.row:rock.PNG", "print importasset",
        "click importasset.type", "click menu:Skies", "print importasset",
        'click "text:Import All"', "print pending", "pass 2", "print importasset",
        "library drop " + files, "click text:Cancel", "pass 2", "print importasset",
        "library drop " + os.path.join(src, "Readme.txt"), "print importasset"])
    i = p.get("importasset", [])
    check(done.returncode == 0 and len(i) == 6 and p.get("drop") == ["accepted", "accepted", "refused"],
          "import script runs: %s %s" % (p.get("drop"), done.stderr.strip()[-300:]))
    if len(i) != 6:
        return
    check([e["label"] for e in i[0]["entries"]] == ["b.qxmat", "rock.PNG"] and i[0]["current"] == "b.qxmat"
          and i[0]["types"] == ["Materials"] and i[0]["copyShown"] and all(e["copy"] for e in i[0]["entries"]),
          "b.qxmat is listed before rock.PNG, Readme.txt not at all; Copy Dependencies shown for the material")
    check(i[1]["current"] == "rock.PNG" and i[1]["types"] == ["Textures", "Skies"] and not i[1]["copyShown"],
          "an image offers Textures and Skies and hides Copy Dependencies: %s" % i[1]["types"])
    check(i[2]["entries"][1]["type"] == "Skies" and i[2]["categories"] == ["Outdoor"] and i[2]["entries"][1]["subfolder"] == "Outdoor",
          "choosing Skies switches the categories to the sky sub-folders: %s" % i[2]["categories"])
    check(i[3] is None and os.path.isfile(os.path.join(user, "Materials", "b", "contents", "b.qxmat"))
          and os.path.isfile(os.path.join(user, "Skies", "Outdoor", "rock", "contents", "rock.qxsky")),
          "Import All makes both assets and closes")
    check(p.get("pending") == ["null"], "importing names no undo step: %s" % p.get("pending"))
    made = sorted(os.listdir(os.path.join(user, "Materials")))
    check(i[4] is None and made == ["b"], "Cancel closes without importing: %s" % made)
    check(i[5] is None, "a drop of nothing importable opens no window")


def grid_drops(base):
    """A material swatch and layers of a texture project dropped on the Library window's grid
    open the Create Asset window, whose Save stores them as user assets; other payloads are
    refused there."""
    user = os.path.join(base, "user")
    asset(user, "Materials/Metal", "Steel", "material", "Steel.qxmat", b"@Sub SRAlbedo = SRAlbedoMap\n@End\n")
    # A palette material whose albedo is the texture of a first-party library asset.
    wood = os.path.join(base, "local", "Textures", "Wood")
    os.makedirs(os.path.join(wood, "contents"))
    with open(os.path.join(wood, "info.json"), "w") as f:
        json.dump({"_info": {"name": "Wood", "version": 100, "contents": {"main": "contents"}, "type": "img",
                             "extension": ".png"}}, f)
    Image.new("RGB", (4, 4), (150, 90, 40)).save(os.path.join(wood, "contents", "Wood.png"))
    planks = os.path.join(base, "planks.qxmat")
    with open(planks, "w") as f:
        f.write('@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file "%RUDIDIDUVEV%/Textures/Wood/contents/Wood.png" @EndTex\n'
                "@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    p, done = run(base, "drops", [
        "show library", "show material", "matcache Planks " + planks, "show newlayersview", "pass 2",
        "dragdrop material Planks library.tile.Materials", "pass", "print createasset", "click text:Save", "pass 2",
        "print createasset",
        "dragdrop layers A library.tile.Materials", "pass", "print createasset", "click text:Save", "pass 2",
        "print createasset",
        "dragdrop library:2 %s library.tile.Materials" % os.path.join(base, "x.qxmat")],
        scene=["scene new", "scenecmd add PNTO P", "scenecmd project P current", "scenecmd layers P layer A",
               "scenecmd layers P effect A FILL"])
    c, drops = p.get("createasset", []), p.get("drop", [])
    check(done.returncode == 0 and len(c) == 4 and drops == ["true", "true", "false"],
          "grid drops script runs: %s %s" % (drops, done.stderr.strip()[-300:]))
    if len(c) != 4:
        return
    check(c[0] and c[0]["title"] == "Material Properties" and c[0]["name"] == "Planks" and c[0]["categories"] == ["Metal"],
          "a swatch dropped on the grid opens the window for a new material named after it: %s" % c[0])
    folder = os.path.join(user, "Materials", "Metal", "Planks")
    stored = os.path.join(folder, "contents", "Planks.qxmat")
    text = open(stored).read() if os.path.isfile(stored) else ""
    preview = os.path.join(folder, "preview256.png")
    check(c[1] is None and '"%RUDIDIDUVEV%/Textures/Wood/contents/Wood.png"' in text and os.path.isfile(preview)
          and Image.open(preview).size == (256, 256),
          "its Save stores the material with its previews: %s" % (os.listdir(folder) if os.path.isdir(folder) else None))
    described = read_info(folder) if os.path.isfile(os.path.join(folder, "info.json")) else {}
    check(described.get("dependencies") == ["%RUDIDIDUVEV%/Textures/Wood/"],
          "the stored material depends on the library asset whose texture it uses: %s" % described.get("dependencies"))
    check(c[2] and c[2]["title"] == "Smart Material Properties" and c[3] is None
          and os.path.isfile(os.path.join(user, "Smart Materials", "Smart Material", "contents", "Smart Material.smartmat")),
          "layers dropped on the grid are stored as a smart material through the window: %s" % c[2])


def main():
    base = tempfile.mkdtemp(prefix="kv_libwindows_")
    try:
        for name, test in (("create", create_window), ("import", import_window), ("objects", objects_asset),
                           ("objectdeps", objects_dependencies),
                           ("smart", smart_asset), ("drops", grid_drops)):
            folder = os.path.join(base, name)
            for sub in ("local", "user", "home"):
                os.makedirs(os.path.join(folder, sub))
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
