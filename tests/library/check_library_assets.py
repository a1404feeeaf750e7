"""kvtool lib main|kind|tiles|subfolders|load|import|thumb: library assets in use on the headless
editor. Usage: check_library_assets.py KVTOOL"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
FAILURES = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def lib(folders, *args):
    home = folders[2]
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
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
    asset(f[1], "Textures", "Brick", "img", {"Brick.png": b"png"}, ".png")
    asset(f[1], "Smart Masks", "Edges", "smartmask", {"Edges.smartmask": b"mask"})
    old = asset(f[1], "Objects", "Chair", "unknown", {"Chair.usdc": read(USDC)})
    asset(f[1], "Materials", "Broken", "material", {"Other.txt": b"x"})
    asset(f[0], "Materials", "Shop", "material", {"Shop.qxmat": b""})
    scene = scene_file(base, ["add GRPO Group", "add SKYO SkyA Group", "add SKYO SkyB", "set SkyA hidden 0"])

    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Red")
    check(last(out) == "load result=1 kind=2" and "materials=Red" in out, "a material becomes a scene material: " + last(out))
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Skies/Dawn", "--scene", scene)
    s = skies(out)
    dawn = "sky=" + os.path.join(f[1], "Skies", "Dawn", "contents", "Dawn.qxsky")
    check(last(out) == "load result=1 kind=3" and s.get("SkyA", "").endswith(dawn)
          and "blank.qxsky" in s.get("SkyB", "") and "default.qxsky" in s.get("Sky", ""),
          "a sky reaches the visible nested sky object, hidden ones keep theirs: %s" % s)
    for path, kind in (("Textures/Brick", 4), ("Smart Masks/Edges", 6)):
        out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/" + path, "--scene", scene)
        check(last(out) == "load result=1 kind=%d" % kind and "materials=\n" in out + "\n"
              and all("SkyA" not in k or "preview" not in v for k, v in skies(out).items()),
              "%s changes nothing and returns 1: %s" % (path, last(out)))
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Objects/Chair", "--save", os.path.join(base, "chair.qxscene"))
    with open(os.path.join(old, "info.json")) as info:
        described = json.load(info)["_info"]["type"]
    tree = subprocess.run([KVTOOL, "scene", "tree", os.path.join(base, "chair.qxscene")], capture_output=True, text=True)
    check(last(out) == "load result=1 kind=8" and described == "object" and " Chair" in tree.stdout,
          "an old unknown entry holding Chair.usdc is imported as an object: %s %s" % (last(out), described))

    # Incomplete entries: a user asset is kept whole, a first-party one loses its payload.
    broken = os.path.join(f[1], "Materials", "Broken")
    out, err, _ = lib(f, "load", "%ORVOUSERLIBRARY%/Materials/Broken")
    check(last(out) == "load result=0 kind=2" and "asset Broken is incomplete: %ORVOUSERLIBRARY%/Materials/Broken/contents/Broken.qxmat" in out + err
          and os.path.isfile(os.path.join(broken, "contents", "Other.txt")) and os.path.isfile(os.path.join(broken, "info.json")),
          "an incomplete user asset loads nothing and stays on disk: " + last(out))
    out, err, _ = lib(f, "load", "%RUDIDIDUVEV%/Materials/Shop")
    check(last(out) == "load result=0 kind=2" and not os.path.exists(os.path.join(f[0], "Materials", "Shop", "contents", "Shop.qxmat")),
          "an empty first-party main file removes the payload: " + last(out))


def main():
    base = tempfile.mkdtemp(prefix="kv_libassets_")
    try:
        kinds_and_files(base)
        loading(base)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if FAILURES:
        print("%d failure(s)" % len(FAILURES))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
