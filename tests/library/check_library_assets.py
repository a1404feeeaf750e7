"""kvtool lib main|kind|tiles|subfolders|load|import|thumb: library assets in use on the headless
editor. Usage: check_library_assets.py KVTOOL"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testutil"))
from checkrun import run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def lib(folders, *args):
    home = folders[2]
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=run_cache_folder(),
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"))
    command = [KVTOOL, "lib", *args, "--local", folders[0], "--user", folders[1], "--server", "none"]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300, env=env)
    return done.stdout, done.stderr, done.returncode


def last(out):
    lines = out.strip().splitlines()
    return lines[-1] if lines else ""


def asset(root, category, name, kind, files, extension=""):
    """An asset folder with its description and the given contents files."""
    folder = os.path.join(root, category, name)
    os.makedirs(os.path.join(folder, "contents"), exist_ok=True)
    info = {"_info": {"name": name, "version": 100, "contents": {"main": "contents"}, "preview": {"small": "", "large": ""},
                      "tags": [], "extension": extension, "type": kind, "filter": 0, "dependencies": []}}
    with open(os.path.join(folder, "info.json"), "w") as f:
        json.dump(info, f)
    for file_name, data in files.items():
        with open(os.path.join(folder, "contents", file_name), "wb") as f:
            f.write(data)
    return folder


def fresh(base, name):
    top = os.path.join(base, name)
    folders = (os.path.join(top, "library"), os.path.join(top, "user"), os.path.join(top, "home"))
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    return folders


def kinds_and_files(base):
    f = fresh(base, "kinds")
    asset(f[1], "Textures", "Brick", "img", {"Brick.zpic": b"z"})
    asset(f[1], "Textures", "Stone", "img", {"Stone.png": b"p"}, ".png")
    asset(f[1], "Brushes", "Soft", "brush", {"Soft.json": b"{}"})
    asset(f[1], "Brushes", "Hard", "brush", {"Hard.qxtool": b"{}"})
    asset(f[1], "Materials/Metal", "Steel", "material", {"Steel.qxmat": b"m"})
    asset(f[1], "Materials/Metal/Rough", "Iron", "material", {"Iron.qxmat": b"m"})
    asset(f[1], "Materials/Wood", "Oak", "material", {"Oak.qxmat": b"m"})
    asset(f[1], "Objects", "Old", "unknown", {"Old.bin": b"o"})
    cases = [("%ORVOUSERLIBRARY%/Textures/Brick", "main=%ORVOUSERLIBRARY%/Textures/Brick/contents/Brick.zpic"),
             ("%ORVOUSERLIBRARY%/Textures/Stone", "main=%ORVOUSERLIBRARY%/Textures/Stone/contents/Stone.png"),
             ("%ORVOUSERLIBRARY%/Brushes/Soft", "main=%ORVOUSERLIBRARY%/Brushes/Soft/contents/Soft.json"),
             ("%ORVOUSERLIBRARY%/Brushes/Hard", "main=%ORVOUSERLIBRARY%/Brushes/Hard/contents/Hard.qxtool"),
             ("%ORVOUSERLIBRARY%/Objects/Old", "main=none"),
             ("%ORVOUSERLIBRARY%/Materials", "main=none")]
    for path, expected in cases:
        out, err, _ = lib(f, "main", path)
        check(last(out) == expected, "main file of %s: %s" % (path, last(out) or err))
    out, err, _ = lib(f, "kind", "Sky.QXSKY", "photo.jpeg", "a.tiff", "smart masks", "scenes", "b.usdc")
    lines = [line for line in out.splitlines() if line.startswith("kind ")]
    check(lines == ["kind name=Sky.QXSKY ext=3 importable=1 category=9",
                    "kind name=photo.jpeg ext=9 importable=0 category=9",
                    "kind name=a.tiff ext=9 importable=0 category=9",
                    "kind name=smart masks ext=9 importable=0 category=6",
                    "kind name=scenes ext=9 importable=0 category=9",
                    "kind name=b.usdc ext=8 importable=1 category=9"], "kind table: %s" % lines)
    names = ["a_4x.tga", "a_4X.tga", "a_x.tga", "a4x.tga", "a.tga", "a_010x.tga", "dir_2x/a.tga"]
    out, err, _ = lib(f, "tiles", *names)
    counts = [line.split(" n=")[1] for line in out.splitlines() if line.startswith("tiles ")]
    check(counts == ["4", "4", "-1", "-1", "-1", "10", "-1"], "tile counts read as decimal: %s" % counts)
    out, err, _ = lib(f, "subfolders", "2")
    check(last(out) == "subfolders=Metal,Metal/Rough,Wood", "material sub-folders: " + last(out))
    out, err, _ = lib(f, "subfolders", "1")
    check(last(out) == "subfolders=", "scenes offer no sub-folders: " + last(out))


ROOT = os.getcwd()
SKY = os.path.join(ROOT, "data", "sky", "preview.qxsky")
MATERIAL = os.path.join(ROOT, "data", "mat", "Copper.qxmat")
USDC = os.path.join(ROOT, "tests", "data", "import", "usd", "AlphaBlendModeTest.usdc")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def scene_file(base, lines):
    """A scene written by kvtool scene run from the lines."""
    script = os.path.join(base, "scene.txt")
    out = os.path.join(base, "scene.qxscene")
    with open(script, "w") as f:
        f.write("\n".join(lines + ["save " + out]) + "\n")
    done = subprocess.run([KVTOOL, "scene", "run", script], capture_output=True, text=True, timeout=120)
    check(done.returncode == 0, "scene fixture written " + done.stderr.strip())
    return out


def skies(out):
    return {line.split()[1][5:]: line for line in out.splitlines() if line.startswith("sky ")}


def loading(base):
    f = fresh(base, "load")
    asset(f[1], "Skies", "Dawn", "sky", {"Dawn.qxsky": read(SKY)})
    asset(f[1], "Materials", "Red", "material", {"Red.qxmat": read(MATERIAL)})
    planks = (b"@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"wood.png\" srgb 1 @EndTex\nColor = 1 1 1\n@End\n\n"
              b"@Sub SRMerge = SRMerge\n@End\n")
    png(os.path.join(asset(f[1], "Materials", "Planks", "material", {"Planks.qxmat": planks}), "contents", "wood.png"),
        (4, 4), (200, 10, 10))
    asset(f[1], "Textures", "Brick", "img", {"Brick.png": b"png"}, ".png")
    asset(f[1], "Smart Masks", "Edges", "smartmask", {"Edges.smartmask": b"mask"})
    old = asset(f[1], "Objects", "Chair", "unknown", {"Chair.usdc": read(USDC)})
    asset(f[1], "Materials", "Broken", "material", {"Other.txt": b"x"})
    asset(f[0], "Materials", "Shop", "material", {"Shop.qxmat": b""})
    asset(f[1], "Materials", "Garbled", "material", {"Garbled.qxmat": b"\x00\x01 not a material"})
    scene = scene_file(base, ["add GRPO Group", "add SKYO SkyA Group", "add SKYO SkyB", "set SkyA hidden 0"])

    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Red")
    # A new scene holds the shared default material; the loaded one joins it.
    check(last(out) == "load result=1 kind=2" and "materials=Default,Red\n" in out,
          "a material becomes a scene material: " + last(out))
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Garbled")
    check(last(out) == "load result=1 kind=2" and "materials=Default\n" in out
          and "library material Garbled could not be read from " in out + err,
          "a file that is not a material makes none and says so: " + last(out))
    saved = os.path.join(base, "with dawn.qxscene")
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Skies/Dawn", "--scene", scene, "--save", saved)
    s = skies(out)
    dawn = "sky=%ORVOUSERLIBRARY%/Skies/Dawn/contents/Dawn.qxsky"
    check(last(out) == "load result=1 kind=3" and s.get("SkyA", "").endswith(dawn)
          and "blank.qxsky" in s.get("SkyB", "") and "default.qxsky" in s.get("Sky", ""),
          "a sky reaches the visible nested sky object, hidden ones keep theirs: %s" % s)
    # A material's textures are named by the user library's macro too, where the scene held them
    # by the user's folder (relative to the scene and in full) and lost them once it moved.
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Planks", "--scene", saved, "--save", saved)
    stored = read(saved)
    check(last(out) == "load result=1 kind=2" and "Planks" in out
          and b'file "%ORVOUSERLIBRARY%/Materials/Planks/contents/wood.png"' in stored and f[1].encode() not in stored,
          "a library material's texture is stored under the user library's macro: " + last(out))
    # The scene names the sky by the user library's macro: it finds it again once the user
    # library has moved, where it held the old folder's path and lost its sky.
    moved = (f[0], f[1] + " moved", f[2])
    os.rename(f[1], moved[1])
    out, err, _ = lib(moved, "load", "%ORVOUSERLIBRARY%/Textures/Brick", "--scene", saved)
    os.rename(moved[1], f[1])
    check(skies(out).get("SkyA", "").endswith(dawn) and "cannot open sky" not in out + err,
          "a saved library sky is found in the moved user library: %s %s" % (skies(out), err[-200:]))
    check("Planks" in out and "wood.png" not in out + err,
          "a saved library material finds its texture in the moved user library: %s"
          % [line for line in (out + err).splitlines() if "wood.png" in line])
    for path, kind in (("Textures/Brick", 4), ("Smart Masks/Edges", 6)):
        out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/" + path, "--scene", scene)
        check(last(out) == "load result=1 kind=%d" % kind and "materials=Default\n" in out + "\n"
              and all("SkyA" not in k or "preview" not in v for k, v in skies(out).items()),
              "%s changes nothing and returns 1: %s" % (path, last(out)))
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Objects/Chair", "--save", os.path.join(base, "chair.qxscene"))
    with open(os.path.join(old, "info.json")) as info:
        described = json.load(info)["_info"]["type"]
    tree = subprocess.run([KVTOOL, "scene", "tree", os.path.join(base, "chair.qxscene")], capture_output=True, text=True)
    check(last(out) == "load result=1 kind=8" and described == "object" and " Chair" in tree.stdout,
          "an old unknown entry holding Chair.usdc is imported as an object: %s %s" % (last(out), described))

    # With a texture project current, a material becomes a fill layer of it, not a scene material:
    # the scene keeps the one material its file holds.
    project = scene_file(base, ["add PNTO P"])
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Red", "--scene", project, "--project", "P")
    layers = [line for line in out.splitlines() if line.startswith("layers=")]
    check(last(out) == "load result=1 kind=2" and "materials=Default\n" in out
          and layers and layers[0] != "layers=0 top=none",
          "with a project a material adds a fill layer and no scene material: %s %s" % (layers, last(out)))
    # The fill layer names its library material by the user library's macro, so the scene finds
    # it after the library moved, where it held the user's full folder.
    filled = os.path.join(base, "filled.qxscene")
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Planks", "--scene", project, "--project", "P", "--save", filled)
    stored = read(filled) if os.path.exists(filled) else b""
    check(last(out) == "load result=1 kind=2" and b"%ORVOUSERLIBRARY%/Materials/Planks/contents/Planks.qxmat" in stored
          and f[1].encode() not in stored, "a fill layer names its library material by the macro: " + last(out))

    # Incomplete entries: a user asset is kept whole, a first-party one loses its payload.
    broken = os.path.join(f[1], "Materials", "Broken")
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Broken")
    check(last(out) == "load result=0 kind=2" and "asset Broken is incomplete: %ORVOUSERLIBRARY%/Materials/Broken/contents/Broken.qxmat" in out + err
          and os.path.isfile(os.path.join(broken, "contents", "Other.txt")) and os.path.isfile(os.path.join(broken, "info.json")),
          "an incomplete user asset loads nothing and stays on disk: " + last(out))
    out, err, _ = lib(f, "load", "%RUDIDIDUVEV%/Materials/Shop")
    check(last(out) == "load result=0 kind=2" and not os.path.exists(os.path.join(f[0], "Materials", "Shop", "contents", "Shop.qxmat")),
          "an empty first-party main file removes the payload: " + last(out))


def png(path, size, colour):
    from PIL import Image
    os.makedirs(os.path.dirname(path), exist_ok=True)
    Image.new("RGB", size, colour).save(path)


def importing(base):
    from PIL import Image
    f = fresh(base, "import")
    src = os.path.join(base, "import-src")
    png(os.path.join(src, "stone.png"), (8, 8), (120, 120, 120))
    out, err, _ = lib(f, "import", os.path.join(src, "stone.png"), "--name", "Stone", "--tags", "rock, grey")
    stone = os.path.join(f[1], "Textures", "Stone")
    with open(os.path.join(stone, "info.json")) as info:
        described = json.load(info)["_info"]
    check(last(out) == "import kind=4 result=0 path=Textures/Stone" and os.path.isfile(os.path.join(stone, "contents", "Stone.png"))
          and described["extension"] == ".png" and described["tags"] == ["rock", "grey"],
          "stone.png imports as contents/Stone.png with extension .png: " + last(out))

    # A material with two textures of one name from two folders.
    png(os.path.join(src, "a", "wood.png"), (4, 4), (200, 10, 10))
    png(os.path.join(src, "b", "wood.png"), (4, 4), (10, 10, 200))
    with open(os.path.join(src, "Planks.qxmat"), "w") as m:
        m.write("@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file \"a/wood.png\" @EndTex\nColor = 1 1 1\n@End\n\n"
                "@Sub SRMicrosurface = SRMicrosurfaceRoughnessMap\nRoughness Map = @Tex file \"b/wood.png\" @EndTex\n"
                "Roughness = 1\n@End\n\n@Sub SRMerge = SRMerge\n@End\n")
    out, err, _ = lib(f, "import", os.path.join(src, "Planks.qxmat"), "--subfolder", "Wood")
    contents = os.path.join(f[1], "Materials", "Wood", "Planks", "contents")
    stored = read(os.path.join(contents, "Planks.qxmat")).decode() if os.path.isfile(os.path.join(contents, "Planks.qxmat")) else ""
    copies = sorted(n for n in os.listdir(contents) if n.endswith(".png")) if os.path.isdir(contents) else []
    red = Image.open(os.path.join(contents, "wood.png")).getpixel((0, 0)) if "wood.png" in copies else None
    blue = Image.open(os.path.join(contents, "wood 2.png")).getpixel((0, 0)) if "wood 2.png" in copies else None
    check(last(out) == "import kind=2 result=0 path=Materials/Wood/Planks" and copies == ["wood 2.png", "wood.png"]
          and red == (200, 10, 10) and blue == (10, 10, 200)
          and '"wood.png"' in stored and '"wood 2.png"' in stored and os.path.isfile(os.path.join(contents, "..", "preview256.png")),
          "copy on: both same-named textures copied beside the material and named by it: %s %s\n%s" % (last(out), copies, stored))
    out, err, _ = lib(f, "import", os.path.join(src, "Planks.qxmat"), "--name", "Linked", "--copy-deps", "0")
    contents = os.path.join(f[1], "Materials", "Linked", "contents")
    stored = read(os.path.join(contents, "Linked.qxmat")).decode() if os.path.isfile(os.path.join(contents, "Linked.qxmat")) else ""
    check(last(out) == "import kind=2 result=0 path=Materials/Linked" and os.listdir(contents) == ["Linked.qxmat"]
          and "import-src/a/wood.png" in stored and "import-src/b/wood.png" in stored,
          "copy off: the material names the sources: %s\n%s" % (last(out), stored))

    # A 2:1 panorama as a sky.
    pano = os.path.join(src, "dusk.png")
    image = Image.new("RGB", (128, 64))
    image.putdata([(x * 2, y * 4, 90) for y in range(64) for x in range(128)])
    image.save(pano)
    out, err, _ = lib(f, "import", pano, "--type", "Skies", "--name", "Dusk")
    sky = os.path.join(f[1], "Skies", "Dusk")
    preview = os.path.join(sky, "preview256.png")
    ok = os.path.isfile(preview)
    check(last(out) == "import kind=3 result=0 path=Skies/Dusk" and os.path.getsize(os.path.join(sky, "contents", "Dusk.qxsky")) > 0
          and ok and Image.open(preview).size == (256, 256) and len(set(Image.open(preview).convert("RGB").getdata())) > 10,
          "a 2:1 panorama imports as a .qxsky with a 256 preview: " + last(out))

    # A tool preset naming a library texture: the texture becomes a dependency of the asset,
    # as the library save of a preset makes it, where the import wrote refs.txt into the contents.
    png(os.path.join(asset(f[0], "Textures", "Grit", "img", {}, ".png"), "contents", "Grit.png"), (4, 4), (9, 9, 9))
    tool = os.path.join(src, "Rough.qxtool")
    with open(tool, "w") as t:
        json.dump({"Brush": {"Brush Tip": {"Texture": "%RUDIDIDUVEV%/Textures/Grit/contents/Grit.png"}}}, t)
    out, err, _ = lib(f, "import", tool, "--type", "Brushes")
    rough = os.path.join(f[1], "Brushes", "Rough")
    with open(os.path.join(rough, "info.json")) as info:
        described = json.load(info)["_info"]
    check(last(out) == "import kind=7 result=0 path=Brushes/Rough" and sorted(os.listdir(os.path.join(rough, "contents"))) == ["Rough.qxtool"]
          and described["dependencies"] == ["%RUDIDIDUVEV%/Textures/Grit/"],
          "a brush's library texture is a dependency, not refs.txt: %s %s %s" % (last(out), described.get("dependencies"),
                                                                                  os.listdir(os.path.join(rough, "contents"))))

    # A brush file that is no preset (not JSON, cut short) is not imported, and the log says so:
    # the Import Assets window closed as after an import that worked.
    cut = os.path.join(src, "Cut.qxtool")
    with open(cut, "w") as t:
        t.write('{"Brush": {"Brush Tip": ')
    out, err, _ = lib(f, "import", cut)
    check(last(out) == "import kind=7 result=-1 path=none" and
          "tool preset %s cannot be read as a JSON object; it is not imported" % cut in err and
          not os.path.exists(os.path.join(f[1], "Brushes", "Cut")), "a broken brush file is refused with a reason: " + err[-300:])

    # A USD file the previewer cannot open creates nothing.
    broken = os.path.join(src, "broken.usdc")
    with open(broken, "wb") as b:
        b.write(b"PXR-USDC" + b"\xff" * 64)
    out, err, _ = lib(f, "import", broken)
    check(last(out) == "import kind=8 result=-1 path=none" and "Invalid USD file, unable to open." in out + err
          and not os.path.exists(os.path.join(f[1], "Objects")), "a broken USD file creates nothing: " + last(out))
    # An image that does not read as a picture (empty, cut short) is refused the same way.
    whole = read(os.path.join(src, "stone.png"))
    for name, data in (("empty.png", b""), ("cut.png", whole[:len(whole) // 2])):
        with open(os.path.join(src, name), "wb") as b:
            b.write(data)
        out, err, _ = lib(f, "import", os.path.join(src, name))
        check(last(out) == "import kind=4 result=-1 path=none" and "unable to load texture" in err
              and not os.path.exists(os.path.join(f[1], "Textures", name[:-4])), "a broken %s creates nothing: %s" % (name, last(out)))
    out, err, _ = lib(f, "import", USDC, "--name", "Blend")
    check(last(out) == "import kind=8 result=0 path=Objects/Blend"
          and os.path.isfile(os.path.join(f[1], "Objects", "Blend", "contents", "Blend.usdc")), "a USD file imports: " + last(out))
    out, err, code = lib(f, "import", os.path.join(src, "notes.txt"))
    check(code == 1 and "no importable type" in err, "a file of no importable type is refused: " + err.strip())
    out, err, _ = lib(f, "import", os.path.join(src, "stone.png"), "--name", "../evil")
    check(last(out) == "import kind=4 result=-1 path=none" and not os.path.exists(os.path.join(f[1], "evil")),
          "an unsafe asset name writes nothing: " + last(out))


def thumbnails(base):
    from PIL import Image
    import numpy
    f = fresh(base, "thumb")
    src = os.path.join(base, "thumb-src")
    os.makedirs(src, exist_ok=True)
    sheet = os.path.join(src, "bricks_2x.png")
    image = Image.new("RGB", (64, 32), (255, 0, 0))
    image.paste((0, 0, 255), (32, 0, 64, 32))
    image.save(sheet)
    out_png = os.path.join(base, "texture.png")
    out, err, _ = lib(f, "thumb", "texture", sheet, "64", "64", "-o", out_png)
    pixels = numpy.asarray(Image.open(out_png).convert("RGB")).astype(int) if os.path.isfile(out_png) else None
    check(last(out) == "thumb wrote=%s size=64x64" % out_png and pixels is not None
          and numpy.abs(pixels - numpy.array([255, 0, 0])).max() <= 2, "the first frame of a 2-frame sheet is all red: " + last(out))
    pano = os.path.join(src, "pano.png")
    image = Image.new("RGB", (128, 64))
    image.putdata([(x * 2, y * 4, 90) for y in range(64) for x in range(128)])
    image.save(pano)
    for what, path, size in (("material", MATERIAL, (96, 64)), ("panorama", pano, (80, 40)), ("sky", SKY, (64, 32))):
        out_png = os.path.join(base, what + ".png")
        out, err, _ = lib(f, "thumb", what, path, str(size[0]), str(size[1]), "-o", out_png)
        ok = os.path.isfile(out_png)
        check(last(out) == "thumb wrote=%s size=%dx%d" % ((out_png,) + size) and ok and Image.open(out_png).size == size
              and len(set(Image.open(out_png).convert("RGB").getdata())) > 4, "%s thumbnail of the asked size, not flat" % what)
    out, err, _ = lib(f, "thumb", "texture", os.path.join(src, "missing.png"), "64", "64", "-o", os.path.join(base, "x.png"))
    check(last(out) == "thumb none" and "unable to load texture: (" in out + err, "a missing texture gives no thumbnail")


def main():
    base = tempfile.mkdtemp(prefix="kv_libassets_")
    try:
        kinds_and_files(base)
        loading(base)
        importing(base)
        thumbnails(base)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
