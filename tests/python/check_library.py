#!/usr/bin/python3
"""Plugins changing the asset library through orvo.Library: a material and a texture added as
user assets into a scratch user library (listed by `kvtool lib refresh` with user=1 and found on
disk), removal by exact name only, the refusals of addAsset with nothing written outside the
user folder, and the resets: the user folder deleted (a symbolic link inside removed, its target
kept) and re-indexed, while "/", "", the home folder and a folder holding the program's data
folder are refused with nothing deleted. A scene whose library sky is not on disk, loaded with
downloads on, fetches the asset from a loopback asset server and opens with it.

The case's runs share one per-user folder (XDG_DATA_HOME) and one HOME; each script prints lines
"R=<json>".

Usage: check_library.py KELVANE KVTOOL MATERIAL"""
import gzip
import io
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

from PIL import Image

from headlessrun import SCRIPT_HELPERS, check, environment, logged, report, run_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import loopback  # noqa: E402


PRELUDE = "import orvo, json, os\n" + SCRIPT_HELPERS + """\
p = orvo.getPreferences()
lib = orvo.getLibrary()
p.libraryLocalPath = os.path.join(HERE, "local")
p.libraryUserPath = os.path.join(HERE, "userlib")
def desc(**changes):
    d = {"type": "Textures", "name": "T", "author": "me", "tags": "a, b", "path": os.path.join(HERE, "stone.png")}
    d.update(changes)
    return {k: v for k, v in d.items() if v is not None}
"""

ADD = """
out([lib.addAsset(desc(type="Materials", name="Cu", path=os.path.join(HERE, "copper.qxmat"))),
     lib.addAsset(desc(type="textures", name="Stone", category="Rock")),
     lib.addAsset(desc(type="SKIES", name="Dusk", path=os.path.join(HERE, "dusk.png")))])
refused = [error(lambda: lib.addAsset([1])), error(lambda: lib.addAsset(desc(type=5))),
           error(lambda: lib.addAsset(desc(name=None))), error(lambda: lib.addAsset(desc(category=3))),
           error(lambda: lib.addAsset(desc(type="Objects"))), error(lambda: lib.addAsset(desc(name="../x"))),
           error(lambda: lib.addAsset(desc(name="a/b"))), error(lambda: lib.addAsset(desc(path=None))),
           error(lambda: lib.addAsset()), error(lambda: lib.removeAsset(3)), error(lambda: orvo.Library())]
out(refused)
out([type(lib).__name__, type(lib).__doc__[:16], [m.__doc__.split("\\n")[0] for m in
     (lib.addAsset, lib.removeAsset, lib.resetContents, lib.resetUserContents)]])
# Assets that cannot be written: a texture file that is not there, names too long for a file.
out([lib.addAsset(desc(name="Gone", path=os.path.join(HERE, "gone.png"))), lib.addAsset(desc(name="L" * 300)),
     lib.addAsset(desc(type="Materials", name="M" * 300, path=os.path.join(HERE, "copper.qxmat")))])
"""

REMOVE = """
# A category folder is no asset: its name removes nothing.
lib.removeAsset("Textures")
out([lib.removeAsset("cu"), os.path.isdir(os.path.join(HERE, "userlib", "Materials", "Cu"))])
out([lib.removeAsset("Cu"), os.path.isdir(os.path.join(HERE, "userlib", "Materials", "Cu")),
     os.path.isdir(os.path.join(HERE, "userlib", "Textures", "Rock", "Stone"))])
"""

RESET = """
user = os.path.join(HERE, "userlib")
os.symlink(os.path.join(HERE, "keep"), os.path.join(user, "Textures", "linked"))
out([lib.resetUserContents(), os.path.exists(user), os.path.isfile(os.path.join(HERE, "keep", "kept.txt"))])
# The library was read again: an asset added now is the only one.
lib.addAsset(desc(name="After"))
lib.resetContents()
out(os.path.exists(os.path.join(HERE, "local")))
refusals = []
# A folder of the user's own files chosen as the library folder: a reset keeps them.
os.makedirs(os.path.join(HERE, "docs", "Textures"))
with open(os.path.join(HERE, "docs", "thesis.txt"), "w") as f:
    f.write("mine")
for folder in ["/", "", HERE, os.path.join(HERE, "user"), os.path.join(HERE, "userlib", ".."),
               os.path.join(HERE, "docs")]:
    p.libraryUserPath = folder
    refusals.append([folder, error(lambda: lib.resetUserContents())])
p.libraryUserPath = os.path.join(HERE, "userlib")
p.libraryLocalPath = HERE
refusals.append(["local", error(lambda: lib.resetContents())])
# The user's library inside the downloaded one: the downloaded one's reset would delete it.
os.makedirs(os.path.join(HERE, "local", "mine"), exist_ok=True)
p.libraryLocalPath = os.path.join(HERE, "local")
p.libraryUserPath = os.path.join(HERE, "local", "mine")
refusals.append(["nested", error(lambda: lib.resetContents())])
refusals.append([os.path.isdir(os.path.join(HERE, "local", "mine"))])
out(refusals)
p.libraryLocalPath = os.path.join(HERE, "local")
p.libraryUserPath = os.path.join(HERE, "userlib")
"""


def run(kelvane, folder, name, body):
    results, p = run_script(kelvane, folder, name, "HERE = %r\n" % folder + PRELUDE + body)
    return results, p.stdout + p.stderr


def nodes(kvtool, folder):
    p = subprocess.run([kvtool, "lib", "refresh", "--local", os.path.join(folder, "local"), "--user",
                        os.path.join(folder, "userlib"), "--server", "none"], capture_output=True, text=True,
                       timeout=120, env=dict(os.environ, HOME=folder, XDG_DATA_HOME=os.path.join(folder, "user")))
    check(p.returncode == 0, f"lib refresh: exit {p.returncode} {p.stderr[-300:]}")
    found = {}
    for line in p.stdout.splitlines():
        if line.startswith("node "):
            fields = dict(part.split("=", 1) for part in line.split(" ")[1:] if "=" in part)
            found[fields["path"]] = (fields["kind"], fields["user"])
    return found


def everything(folder):
    return sorted(os.path.relpath(os.path.join(d, n), folder) for d, dirs, files in os.walk(folder)
                  for n in dirs + files)


def download_on_load(kelvane, folder):
    """loadScene(path, True) downloads the library asset the scene misses and waits for it."""
    sky = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "sky", "blank.qxsky"),
               "rb").read()
    info = {"_info": {"name": "Sun", "author": "a", "link": "", "version": 1, "requiredClient": 4000,
                      "contents": {"main": "payload.tar.gz"}, "preview": {"small": "", "large": ""}, "tags": [],
                      "extension": "", "type": "sky", "filter": 0, "dependencies": []}}
    sun = os.path.join(folder, "local", "Skies", "Sun")
    os.makedirs(os.path.join(sun, "contents"))
    with open(os.path.join(sun, "contents", "Sun.qxsky"), "wb") as f:
        f.write(sky)
    with open(os.path.join(sun, "info.json"), "w") as f:
        json.dump(info, f)
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w") as archive:
        entry = tarfile.TarInfo("Sun.qxsky")
        entry.size = len(sky)
        archive.addfile(entry, io.BytesIO(sky))
    server = loopback.serve({"/index.json": (200, {"Last-Modified": "x"}, json.dumps({"Skies": {"Sun": info}}).encode()),
                             "/Skies/Sun/payload.tar.gz": (200, {}, gzip.compress(raw.getvalue()))})
    address = "127.0.0.1:%d" % server.server_address[1]
    # The loopback server is asked directly, never through a proxy of the machine.
    env = {k: v for k, v in environment(folder).items() if not k.lower().endswith("_proxy")}
    scene = os.path.join(folder, "s.qxscene")
    run_script(kelvane, folder, "save.py", "HERE = %r\n" % folder + PRELUDE + """
s = orvo.SkyBoxObject()
s.loadSky("%%RUDIDIDUVEV%%/Skies/Sun/contents/Sun.qxsky")
orvo.saveScene(%r)
""" % scene, env=env, args=["-library-server", "none"])
    shutil.rmtree(sun)
    res, p = run_script(kelvane, folder, "load.py", "HERE = %r\n" % folder + PRELUDE + """
orvo.loadScene(%r, True)
sun = os.path.join(HERE, "local", "Skies", "Sun")
out([os.path.isfile(os.path.join(sun, "info.json")), os.path.isfile(os.path.join(sun, "contents", "Sun.qxsky"))])
""" % scene, env=env, args=["-library-server", address])
    log = p.stdout + p.stderr
    fetched = [r[1] for r in server.requests if r[1].startswith("/Skies/Sun/payload.tar.gz")]
    # The first read misses the sky; the second, after the download, finds it.
    check(res == [[True, True]] and fetched and not logged(log, "cannot retrieve asset payload") and
          log.count("cannot open sky") == 1, f"loadScene with downloads: {res} requests {fetched} {log[-600:]}")
    server.shutdown()


def main():
    kelvane, kvtool, material = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="kv_pylib_") as folder:
        Image.new("RGB", (8, 8), (120, 120, 120)).save(os.path.join(folder, "stone.png"))
        Image.new("RGB", (64, 32), (200, 120, 60)).save(os.path.join(folder, "dusk.png"))
        shutil.copy(material, os.path.join(folder, "copper.qxmat"))
        os.makedirs(os.path.join(folder, "keep"))
        with open(os.path.join(folder, "keep", "kept.txt"), "w") as f:
            f.write("kept")
        res, log = run(kelvane, folder, "add.py", ADD)
        check(len(res) == 4, f"add.py printed {len(res)} results")
        if len(res) == 4:
            check(res[0] == [None, None, None], f"addAsset results: {res[0]}")
            key = "addAsset() requires a dictionary with a key '%s' of type str."
            unable = ("addAsset() is unable to import this type. type must be one of the following: 'Materials', "
                      "'Skies', 'Textures', 'Smart Materials', 'Smart Masks', 'Brushes'.")
            bad_name = ["ValueError", "addAsset() requires a name usable as a file name."]
            check(res[1][:8] == [["ValueError", "orvo.Library.addAsset requires an argument of type dict."],
                                 ["ValueError", key % "type"], ["ValueError", key % "name"],
                                 ["TypeError", "The attribute value must be a string"], ["ValueError", unable],
                                 bad_name, bad_name, ["ValueError", key % "path"]], f"addAsset refusals: {res[1][:8]}")
            check(res[1][8][0] == "TypeError" and res[1][9] == ["TypeError", "invalid argument, conversion failed"] and
                  res[1][10] == ["TypeError", "The Library cannot be instantiated."], f"other refusals: {res[1][8:]}")
            check(logged(log, unable) and logged(log, "The Library cannot be instantiated."), "refusals are logged")
            check(res[2] == ["Library", "The Pellivar Lib", ["addAsset(desc: Dict)", "removeAsset(name: str)",
                                                           "resetContents()", "resetUserContents()"]],
                  f"type: {res[2]}")
            # They fail in the log, with the reason; the call still returns None.
            unwritten = "asset %%ORVOUSERLIBRARY%%/%s could not be written: "
            check(res[3] == [None, None, None] and
                  logged(log, "cannot copy texture file '%s'" % os.path.join(folder, "gone.png")) and
                  logged(log, unwritten % "Textures/Gone" + "its contents were not saved") and
                  logged(log, unwritten % ("Textures/" + "L" * 300) + "its folder cannot be created (File name too long)")
                  and logged(log, unwritten % ("Materials/" + "M" * 300) + "its folder cannot be created"),
                  f"assets not written: {res[3]} {log[-1500:]}")
        user = os.path.join(folder, "userlib")
        check(not [n for n in everything(user) if "Gone" in n or "LLL" in n or "MMM" in n],
              f"assets not written left files: {everything(user)}")
        check(os.path.isfile(os.path.join(user, "Materials", "Cu", "contents", "Cu.qxmat")) and
              os.path.isfile(os.path.join(user, "Textures", "Rock", "Stone", "contents", "Stone.png")),
              f"stored assets: {everything(user) if os.path.isdir(user) else 'no user folder'}")
        outside = [n for n in everything(folder) if n.split(os.sep)[0] not in
                   ("userlib", "local", "user", ".cache", "keep", "stone.png", "dusk.png", "copper.qxmat",
                    "add.py")]
        check(not outside and not os.path.exists(os.path.join(user, "x")) and not os.path.exists(os.path.join(user, "a")),
              f"written outside the user library: {outside}")
        listed = nodes(kvtool, folder)
        check(listed.get("Materials/Cu") == ("2", "1") and listed.get("Textures/Rock/Stone") == ("4", "1") and
              listed.get("Skies/Dusk") == ("3", "1"),
              f"lib refresh: {listed}")

        res, _ = run(kelvane, folder, "remove.py", REMOVE)
        check(res == [[None, True], [None, False, True]], f"removal: {res}")

        res, log = run(kelvane, folder, "reset.py", RESET)
        check(len(res) == 3, f"reset.py printed {len(res)} results")
        if len(res) == 3:
            check(res[0] == [None, False, True], f"user reset (folder gone, link target kept): {res[0]}")
            check(res[1] is False, f"local reset: {res[1]}")
            check(res[2][-1] == [True], f"the nested user library was deleted: {res[2][-1]}")
            for where, got in res[2][:-1]:
                shown = where if where in ("", "/", "local", "nested") else "a folder"
                check(got is not None and got[0] == "RuntimeError" and got[1].startswith("library folder '") and
                      got[1].endswith("' was not reset: not a library folder"), f"reset of {shown!r} {where}: {got}")
            check(logged(log, "was not reset: not a library folder"), "the refused reset is not logged")
        check(os.path.isfile(os.path.join(folder, "keep", "kept.txt")) and os.path.isfile(os.path.join(folder, "stone.png"))
              and os.path.isfile(os.path.join(folder, "docs", "thesis.txt"))
              and os.path.isdir(os.path.join(folder, "user", "Pellivar Kelvane 4")), "a refused reset deleted files")
        listed = nodes(kvtool, folder)
        check([k for k, v in listed.items() if v[1] == "1" and v[0] != "0"] == ["Textures/After"],
              f"re-indexed after the reset: {listed}")
    with tempfile.TemporaryDirectory(prefix="kv_pylib_load_") as folder:
        os.makedirs(os.path.join(folder, "userlib"))
        download_on_load(kelvane, folder)
    return report("library")


if __name__ == "__main__":
    sys.exit(main())
