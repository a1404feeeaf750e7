"""kvtool lib end to end against a loopback asset server: the index and its cache, downloads and
their failures, hostile payloads and indexes, and the user library. Usage: check_library.py KVTOOL"""
import atexit
import fcntl
import gzip
import hashlib
import io
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import loopback  # noqa: E402

KVTOOL = sys.argv[1]
FAILURES = []
DATE = "Wed, 21 Oct 2015 07:28:00 GMT"


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        FAILURES.append(what)


def lib(folders, *args, server="none"):
    command = [KVTOOL, "lib", *args, "--local", folders[0], "--user", folders[1], "--server", server]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    return done.stdout, done.stderr, done.returncode


# Runs kvtool under a small launcher, whose only child it is: a child started straight from this
# script would count this process's own memory (the big test indexes) in its peak.
PEAK_LAUNCHER = ("import resource, subprocess, sys\n"
                 "code = subprocess.run(sys.argv[1:]).returncode\n"
                 "print('peak_kib=%d' % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, file=sys.stderr)\n"
                 "sys.exit(code)\n")


# A sanitizer's shadow memory grows with what the program touches: the peak is not bounded there.
with open(KVTOOL, "rb") as _binary:
    SANITIZED = any(name in _binary.read() for name in (b"libtsan.so", b"libasan.so"))


def within_peak(peak):
    return SANITIZED or peak < 8 + 200


def lib_peak(folders, *args, server="none"):
    """As lib, with the peak resident memory of kvtool in MiB last."""
    command = [sys.executable, "-c", PEAK_LAUNCHER, KVTOOL, "lib", *args, "--local", folders[0], "--user", folders[1],
               "--server", server]
    done = subprocess.run(command, capture_output=True, text=True, timeout=120)
    err, _, peak = done.stderr.rstrip("\n").rpartition("peak_kib=")
    return done.stdout, err, done.returncode, int(peak) / 1024


def nodes(stdout):
    found = {}
    for line in stdout.splitlines():
        if line.startswith("node "):
            head, path = line.split(" path=", 1)
            found[path] = dict(part.split("=", 1) for part in head.split()[1:])
    return found


def tar_gz(files, links=()):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w") as archive:
        for name, data in files.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = 0o755
            archive.addfile(info, io.BytesIO(data))
        for name, target in links:
            info = tarfile.TarInfo(name)
            info.type = tarfile.SYMTYPE
            info.linkname = target
            archive.addfile(info)
    return gzip.compress(raw.getvalue())


def tar_raw(members):
    """A gzip-compressed TAR of (name, type, data or link target) in that order; type is a
    tarfile type, and a POSIX extended header ("x") takes its records' text as data."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as archive:
        for name, kind, value in members:
            entry = tarfile.TarInfo(name)
            entry.type = kind
            if kind == tarfile.LNKTYPE:
                entry.linkname = value
                archive.addfile(entry)
            else:
                entry.size = len(value)
                archive.addfile(entry, io.BytesIO(value))
    return gzip.compress(raw.getvalue())


def pax(*records):
    """The data of a POSIX extended header holding the records ("key=value") in order."""
    out = b""
    for record in records:
        body = b" " + record.encode() + b"\n"
        length = len(body) + 1
        while len(str(length)) + len(body) != length:
            length = len(str(length)) + len(body)
        out += str(length).encode() + body
    return out


def info(name, kind="material", version=1, deps=(), main="payload.tar.gz", small="small.png"):
    return {"_info": {"name": name, "author": "a", "link": "", "version": version, "requiredClient": 4000,
                      "contents": {"main": main}, "preview": {"small": small, "large": ""},
                      "tags": ["t"], "extension": "", "type": kind, "filter": 0, "dependencies": list(deps)}}


PNG = b"\x89PNG\r\n\x1a\n" + b"\0" * 32


def tiny_png(size):
    import struct
    import zlib
    raw = b"".join(b"\0" + b"\x80\x40\x20" * size for _ in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def png_width(path):
    import struct
    if not os.path.exists(path):
        return 0
    return struct.unpack(">I", open(path, "rb").read()[16:20])[0]


def folders():
    base = tempfile.mkdtemp(prefix="kvlib-")
    atexit.register(shutil.rmtree, base, True)
    return os.path.join(base, "library"), os.path.join(base, "userlibrary")


def check_move_killed(u, source):
    """A move killed while it copies leaves the asset complete where it is listed."""
    walls = os.path.join(u[1], "Materials", "Walls")
    lib(u, "add", "material", "Heavy", "--from", source, "--subfolder", "Walls")
    parts = {"part%d.bin" % i: os.urandom(1 << 20) * 4 for i in range(6)}
    for name, data in parts.items():
        open(os.path.join(walls, "Heavy", "contents", name), "wb").write(data)
    before = set(os.listdir(walls))
    command = [KVTOOL, "lib", "move", "%ORVOUSERLIBRARY%/Materials/Walls/Heavy", "Light", "Walls",
               "--local", u[0], "--user", u[1], "--server", "none"]
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 30
    while child.poll() is None and time.time() < deadline and set(os.listdir(walls)) == before:
        time.sleep(0.0005)
    time.sleep(0.02)  # into the copy of the contents
    child.kill()
    child.wait()
    out, _, _ = lib(u, "refresh")
    listed = [path for path in ("Materials/Walls/Heavy", "Materials/Walls/Light")
              if any(line.startswith("node ") and line.endswith(" path=" + path) for line in out.splitlines())]
    complete = []
    for path in listed:
        folder = os.path.join(u[1], *path.split("/"))
        contents = os.path.join(folder, "contents")
        complete.append(all(os.path.isfile(os.path.join(contents, name)) and
                            os.path.getsize(os.path.join(contents, name)) == len(data) for name, data in parts.items()))
    check(listed and all(complete), "move killed while copying: every listed copy complete (%s)" % ", ".join(listed))
    for name in ("Heavy", "Light"):
        shutil.rmtree(os.path.join(walls, name), ignore_errors=True)
    lib(u, "refresh")


def files_in(folder):
    """How many entries the folder holds; 0 once it is gone (the removal may take it between two looks)."""
    try:
        return len(os.listdir(folder))
    except FileNotFoundError:
        return 0


def check_remove_killed(u):
    """A removal killed while it deletes never leaves the asset listed with part of its contents."""
    cases = (("library", u[0], "%RUDIDIDUVEV%/Materials/Heavy"), ("user", u[1], "%ORVOUSERLIBRARY%/Materials/Heavy"))
    for origin, root, path in cases:
        asset = os.path.join(root, "Materials", "Heavy")
        contents = os.path.join(asset, "contents")
        os.makedirs(contents)
        json.dump(info("Heavy"), open(os.path.join(asset, "info.json"), "w"))
        open(os.path.join(contents, "Heavy.qxmat"), "wb").write(b"mat")
        for i in range(3000):
            open(os.path.join(contents, "f%04d.bin" % i), "wb").write(b"x")
        command = [KVTOOL, "lib", "remove", path, "--local", u[0], "--user", u[1], "--server", "none"]
        child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while child.poll() is None and time.time() < deadline and files_in(contents) > 3000:
            time.sleep(0.0002)
        child.kill()
        child.wait()
        out, _, _ = lib(u, "refresh")
        listed = any(line.startswith("node ") and line.endswith(" path=Materials/Heavy") for line in out.splitlines())
        left = files_in(contents)
        check(not listed or left == 3001, "%s asset removal killed: not listed half deleted (%d files left)" % (origin, left))
        shutil.rmtree(os.path.join(root, "Materials"), ignore_errors=True)


def check_add_killed(u):
    """A save killed while it writes leaves no folder under the asset's name that the library does not list."""
    big = os.path.join(os.path.dirname(u[0]), "big.qxmat")
    open(big, "wb").write(os.urandom(1 << 20) * 32)
    category = os.path.join(u[1], "Materials")
    os.makedirs(category, exist_ok=True)
    before = set(os.listdir(category))
    command = [KVTOOL, "lib", "add", "material", "Big", "--from", big, "--local", u[0], "--user", u[1], "--server", "none"]
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 30
    while child.poll() is None and time.time() < deadline and set(os.listdir(category)) == before:
        time.sleep(0.0005)
    child.kill()
    child.wait()
    out, _, _ = lib(u, "refresh")
    listed = " path=Materials/Big\n" in out
    out, _, _ = lib(u, "add", "material", "Big", "--from", big, "--answer", "no")
    check(out.splitlines()[-1] == ("add result=1" if listed else "add result=0"),
          "save killed while writing: only a listed asset is asked to be overridden (listed=%d)" % listed)
    shutil.rmtree(os.path.join(category, "Big"), ignore_errors=True)
    os.remove(big)


def check_user_leftovers(u):
    """What saves and moves killed on their way leave in the user library is tidied by the next start:
    an asset put aside while it was being replaced comes back, half-built folders go."""
    category = os.path.join(u[1], "Materials")

    def leftover(path, name, description=True):
        os.makedirs(os.path.join(path, "contents"))
        open(os.path.join(path, "contents", name + ".qxmat"), "wb").write(b"mat " + name.encode())
        if description:
            json.dump(info(name), open(os.path.join(path, "info.json"), "w"))

    leftover(os.path.join(category, ".Gone.old"), "Gone")
    leftover(os.path.join(category, ".Gone.new"), "Gone")
    leftover(os.path.join(category, ".Half.new"), "Half", description=False)
    leftover(os.path.join(category, "Walls", ".Light.moving"), "Light", description=False)
    leftover(os.path.join(category, "Kept"), "Kept")
    leftover(os.path.join(category, ".Kept.old"), "Kept")
    os.makedirs(os.path.join(category, ".cache.old", "notes"))
    leftovers = sorted(os.listdir(category))
    # Another program writing in the folder holds it: its folders are left alone, those of others go.
    held = os.open(category, os.O_RDONLY)
    fcntl.flock(held, fcntl.LOCK_SH)
    lib(u, "refresh")
    fcntl.flock(held, fcntl.LOCK_UN)
    os.close(held)
    check(sorted(os.listdir(category)) == leftovers and os.listdir(os.path.join(category, "Walls")) == [],
          "leftovers in a folder another program writes in are kept")
    out, err, _ = lib(u, "refresh")
    gone = os.path.join(category, "Gone", "contents", "Gone.qxmat")
    kept = os.path.join(category, "Kept", "contents", "Kept.qxmat")
    check(sorted(os.listdir(category)) == [".cache.old", "Gone", "Kept", "Walls"] and os.listdir(os.path.join(category, "Walls")) == []
          and open(gone, "rb").read() == b"mat Gone" and open(kept, "rb").read() == b"mat Kept"
          and " path=Materials/Gone\n" in out and "restoring the user asset" in err,
          "killed saves' leftovers tidied, an asset put aside restored: %s %s" % (sorted(os.listdir(category)), err[-300:]))


def check_killed_download(address, routes):
    """A download killed while it unpacks leaves its temporary folder, which the next start removes;
    one a running download holds locked, and folders not named as downloads name them, stay."""
    import fcntl
    routes["/index.json"] = (200, {"Last-Modified": "t"}, json.dumps({"Skies": {"Sun": info("Sun", kind="sky")}}).encode())
    routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_gz({"f%04d.bin" % i: b"x" for i in range(4000)}))
    g = folders()
    sun = os.path.join(g[0], "Skies", "Sun")
    command = [KVTOOL, "lib", "download", "%RUDIDIDUVEV%/Skies/Sun", "--local", g[0], "--user", g[1], "--server", address]
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 60
    temporary = []
    while child.poll() is None and time.time() < deadline and not temporary:
        temporary = [n for n in os.listdir(sun) if n.startswith("{")] if os.path.isdir(sun) else []
        time.sleep(0.001)
    child.kill()
    child.wait()
    check(len(temporary) == 1, "a download killed while unpacking leaves its temporary folder: %s" % temporary)
    kept = os.path.join(sun, "contents", "{00000000-0000-0000-0000-000000000000}")
    other = os.path.join(sun, "{mine}")
    for folder in (kept, other):
        os.makedirs(folder)
    stale = "{0A1B2C3D-0000-4000-8000-00000000ABCD}.old"
    os.makedirs(os.path.join(sun, stale, "inner"))
    busy = os.path.join(g[0], "Materials", "Busy")
    os.makedirs(os.path.join(busy, "{11111111-2222-3333-4444-555555555555}"))
    held = os.open(busy, os.O_RDONLY)
    fcntl.flock(held, fcntl.LOCK_SH)  # as a download running in another process holds it
    out, err, _ = lib(g, "refresh")
    os.close(held)
    left = sorted(n for n in os.listdir(sun) if n.startswith("{"))
    check(left == ["{mine}"] and os.path.isdir(kept) and os.listdir(busy) == ["{11111111-2222-3333-4444-555555555555}"] and
          "left by a download that did not finish" in err,
          "the next start removes dead downloads' folders only: %s %s" % (left, os.listdir(busy)))
    # Where folders cannot be exchanged, an update killed between putting the old contents aside
    # and moving the new ones in leaves the described asset without contents: the next start puts
    # the old ones back instead of deleting them.
    moon = os.path.join(g[0], "Skies", "Moon")
    aside = os.path.join(moon, "{0A1B2C3D-0000-4000-8000-00000000BEEF}.old")
    os.makedirs(aside)
    json.dump(info("Moon", kind="sky"), open(os.path.join(moon, "info.json"), "w"))
    open(os.path.join(aside, "Moon.qxsky"), "wb").write(b"moon")
    os.makedirs(os.path.join(moon, "{0A1B2C3D-0000-4000-8000-00000000CAFE}"))
    out, err, _ = lib(g, "refresh", server="none")
    restored = os.path.join(moon, "contents", "Moon.qxsky")
    check(os.path.isfile(restored) and open(restored, "rb").read() == b"moon" and sorted(os.listdir(moon)) == ["contents", "info.json"]
          and nodes(out).get("Skies/Moon", {}).get("installed") == "1",
          "an update killed between its two moves gets its old contents back: %s %s" % (sorted(os.listdir(moon)), err[-200:]))
    routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_gz({"Sun.qxsky": b"sun"}))


def check_update_all(address, routes):
    """The automatic update of every marked asset: all of them from a server that answers; from
    one that stalls, the first only, with the rest left marked, not one wait per asset."""
    names = ["Oak", "Ash", "Elm", "Yew"]
    routes["/index.json"] = (200, {"Last-Modified": "all"},
                             json.dumps({"Materials": {n: info(n, version=2) for n in names}}).encode())
    for name in names:
        routes["/Materials/%s/payload.tar.gz" % name] = (200, {}, tar_gz({name + ".qxmat": b"new " + name.encode()}))

    def stalled(handler, _body):
        time.sleep(4)

    for answer, expected in (("stalled", "update marked=4 updated=1 pending=0"),
                             ("answered", "update marked=4 updated=4 pending=0")):
        g = folders()
        for name in names:
            asset = os.path.join(g[0], "Materials", name)
            os.makedirs(os.path.join(asset, "contents"))
            json.dump(info(name, version=1), open(os.path.join(asset, "info.json"), "w"))
            open(os.path.join(asset, "contents", name + ".qxmat"), "wb").write(b"old")
        for name in names:
            routes["/Materials/%s/info.json" % name] = (
                stalled if answer == "stalled" else (200, {}, json.dumps(info(name, version=2)).encode()))
        start = time.time()
        out, err, _ = lib(g, "update", "--all", "--stall", "0.5", server=address)
        took = time.time() - start
        new = [n for n in names if open(os.path.join(g[0], "Materials", n, "contents", n + ".qxmat"), "rb").read() != b"old"]
        marked = [p for p, fields in nodes(out).items() if fields.get("update") == "1"]
        if answer == "stalled":
            check(out.splitlines()[-1] == expected and len(new) == 1 and len(marked) == 3 and took < 4 and
                  "library updates stopped: the server did not answer (stalled); 3 assets stay marked" in err,
                  "a stalling server holds the updates up once: %.1f s %s %s %s" % (took, out.splitlines()[-1], new, err[-200:]))
        else:
            check(out.splitlines()[-1] == expected and new == names and not marked,
                  "every marked asset updates: %s %s" % (out.splitlines()[-1], new))


def check_transitive_dependencies(address, routes, server):
    """Dependencies of dependencies download too, each once and before the assets that need it;
    a ring of them ends; one missing at any depth fails the asset at once."""
    R = "%RUDIDIDUVEV%/"
    cases = (
        ("chain and diamond", {"Materials": {"Wood": info("Wood", deps=[R + "Textures/Grain/", R + "Textures/Bark/"])},
                               "Textures": {"Grain": info("Grain", kind="img", deps=[R + "Skies/Sun/"]),
                                            "Bark": info("Bark", kind="img", deps=[R + "Skies/Sun/"])},
                               "Skies": {"Sun": info("Sun", kind="sky")}},
         "Materials/Wood", ["Materials/Wood", "Textures/Grain", "Textures/Bark", "Skies/Sun"]),
        ("ring", {"Materials": {"Left": info("Left", deps=[R + "Materials/Right/"]),
                                "Right": info("Right", deps=[R + "Materials/Left/"])}},
         "Materials/Left", ["Materials/Left", "Materials/Right"]),
        ("missing below", {"Materials": {"Top": info("Top", deps=[R + "Materials/Mid/"]),
                                         "Mid": info("Mid", deps=[R + "Skies/Nowhere/"])}},
         "Materials/Top", []),
    )
    for label, index, asset, expected in cases:
        g = folders()
        routes["/index.json"] = (200, {"Last-Modified": "deps " + label}, json.dumps(index).encode())
        for category, assets in index.items():
            for name, described in assets.items():
                main = name + {"material": ".qxmat", "img": ".png", "sky": ".qxsky"}[described["_info"]["type"]]
                routes["/%s/%s/payload.tar.gz" % (category, name)] = (200, {}, tar_gz({main: b"x"}))
        del server.requests[:]
        start = time.time()
        out, err, _ = lib(g, "download", R + asset, "--seconds", "20", server=address)
        took = time.time() - start
        asked = [r[1].split("?")[0][1:-len("/payload.tar.gz")] for r in server.requests if "payload" in r[1]]
        tree = nodes(out)
        installed = sorted(path for path, fields in tree.items() if fields["installed"] == "1" and fields["kind"] != "0")
        if expected:
            order_ok = all(asked.index(a) > asked.index(b) for a, b in
                           (("Materials/Wood", "Textures/Grain"), ("Textures/Grain", "Skies/Sun"),
                            ("Textures/Bark", "Skies/Sun")) if a in asked and b in asked)
            check(sorted(asked) == sorted(expected) and order_ok and installed == sorted(expected) and
                  "did not download" not in err and "finished path=%s ok=1" % asset in out and took < 15,
                  "%s: every dependency downloads once, before what needs it: %s installed %s (%.1f s) %s" %
                  (label, asked, installed, took, err[-300:]))
        else:
            check(not asked and "asset Materials/Mid/ needs %RUDIDIDUVEV%/Skies/Nowhere/, which the library does not list"
                  in err and "finished path=%s ok=0" % asset in out and took < 15,
                  "%s: a dependency's missing dependency fails the asset at once: %s %s" % (label, asked, err[-300:]))


def main():
    loopback.isolate()
    routes = {}
    server = loopback.serve(routes)
    address = "127.0.0.1:%d" % server.server_address[1]

    index = {"Materials": {"Steel": info("Steel", version=2), "Wood": info("Wood", deps=["%RUDIDIDUVEV%/Skies/Sun/"])},
             "Skies": {"Sun": info("Sun", kind="sky")},
             "Textures": {"Steel": info("Steel", kind="img")}}
    body = json.dumps(index).encode()
    routes["/index.json"] = (200, {"Last-Modified": DATE}, body)
    routes["/Materials/Steel/payload.tar.gz"] = (200, {}, tar_gz({"Steel.qxmat": b"steel"}))
    routes["/Materials/Steel/small.png"] = (200, {}, PNG)
    routes["/Materials/Wood/payload.tar.gz"] = (200, {}, tar_gz({"Wood.qxmat": b"wood"}))
    routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_gz({"Sun.qxsky": b"sun"}))
    routes["/Textures/Steel/payload.tar.gz"] = (200, {}, tar_gz({"Steel.png": PNG}))

    # 1. Index: HEAD then GET, cached, then HEAD only.
    f = folders()
    out, err, _ = lib(f, "refresh", server=address)
    methods = [r[0] for r in server.requests]
    check(out.splitlines()[-1] == "refresh index=fresh nodes=7", "first refresh fetches the index: " + out.splitlines()[-1])
    check(methods == ["HEAD", "GET"], "HEAD then GET: %s" % methods)
    check(open(os.path.join(f[0], "index.json"), "rb").read() == body, "index cached byte for byte")
    check(open(os.path.join(f[0], "index_date.txt")).read() == DATE, "index date cached")
    del server.requests[:]
    out, err, _ = lib(f, "refresh", server=address)
    check(out.splitlines()[-1].startswith("refresh index=cached"), "second refresh uses the cache")
    check([r[0] for r in server.requests] == ["HEAD"], "second refresh sends only HEAD")
    os.remove(os.path.join(f[0], "index.json"))
    out, err, _ = lib(f, "refresh", server=address)
    check(out.splitlines()[-1].startswith("refresh index=fresh"), "deleted index.json fetches again")
    tree = nodes(out)
    check(list(tree)[:3] == ["Materials", "Materials/Steel", "Materials/Wood"], "categories and assets sorted")

    # 3. Downloads: dependencies first, query and headers, files in place without executable bits.
    del server.requests[:]
    out, err, _ = lib(f, "download", "%RUDIDIDUVEV%/Materials/Wood", "--token", "secret", server=address)
    check("download finished=1 installed=1 pending=0" in out.splitlines()[-1], "download with dependency: " + out.splitlines()[-1])
    payloads = [r for r in server.requests if r[1].split("?")[0].endswith("payload.tar.gz")]
    check([r[1] for r in payloads] == ["/Skies/Sun/payload.tar.gz?v=1", "/Materials/Wood/payload.tar.gz?v=1"],
          "dependency payload first, with ?v=: %s" % [r[1] for r in payloads])
    headers = dict(payloads[0][3])
    check(headers.get("pellivar-auth") == "secret" and headers.get("pellivar-product"), "auth and product headers")
    wood = os.path.join(f[0], "Materials", "Wood")
    check(open(os.path.join(wood, "contents", "Wood.qxmat"), "rb").read() == b"wood", "contents unpacked")
    check(os.stat(os.path.join(wood, "contents", "Wood.qxmat")).st_mode & 0o111 == 0, "no executable bits")
    check(json.load(open(os.path.join(wood, "info.json")))["_info"]["name"] == "Wood", "info.json written")
    check(not [n for n in os.listdir(wood) if n.startswith("{")], "no temporary folder left")
    out, err, _ = lib(f, "valid", "%RUDIDIDUVEV%/Materials/Wood")
    check(out.splitlines()[-1] == "valid=1", "downloaded asset is valid")
    # Same name in two categories, an empty token sends nil; a second queue is refused.
    del server.requests[:]
    out, err, _ = lib(f, "download", "%RUDIDIDUVEV%/Materials/Steel", "%RUDIDIDUVEV%/Textures/Steel",
                      "%RUDIDIDUVEV%/Materials/Steel", "--flags", "payload", server=address)
    lines = out.splitlines()
    check(lines[:3] == ["queued path=Materials/Steel ok=1", "queued path=Textures/Steel ok=1",
                        "queued path=Materials/Steel ok=0"], "same names in two categories; second queue refused")
    check(lines[-1] == "download finished=2 installed=3 pending=0", "both downloaded: " + lines[-1])
    check(all(dict(r[3]).get("pellivar-auth") == "nil" for r in server.requests if "payload" in r[1]), "empty token sends nil")

    # A newer index version marks the installed asset; an equal one does not.
    index["Materials"]["Steel"]["_info"]["version"] = 3
    routes["/index.json"] = (200, {"Last-Modified": "Thu, 22 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode())
    out, err, _ = lib(f, "refresh", server=address)
    check(nodes(out)["Materials/Steel"]["update"] == "1", "higher index version: update available")
    check(nodes(out)["Materials/Wood"]["update"] == "0", "equal version: no update")

    # Progress lines while a payload arrives in pieces.
    big_bytes = os.urandom(3 << 20)
    big = tar_gz({"Big.qxmat": big_bytes})

    def slow(handler, _body):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(big)))
        handler.end_headers()
        for start in range(0, len(big), 256 << 10):
            handler.wfile.write(big[start:start + (256 << 10)])
            handler.wfile.flush()
            time.sleep(0.05)
    routes["/Materials/Big/payload.tar.gz"] = slow
    index["Materials"]["Big"] = info("Big")
    routes["/index.json"] = (200, {"Last-Modified": "Fri, 23 Oct 2015 07:28:00 GMT"}, json.dumps(index).encode())
    out, err, _ = lib(f, "download", "%RUDIDIDUVEV%/Materials/Big", "--progress", "--flags", "payload", server=address)
    progress = [line for line in out.splitlines() if line.startswith("progress path=Materials/Big ")]
    check(len(progress) >= 2 and progress[-1].endswith("total=%d" % len(big)) and
          out.splitlines()[-1] == "download finished=1 installed=1 pending=0", "progress lines: %d" % len(progress))
    installed_big = os.path.join(f[0], "Materials", "Big", "contents", "Big.qxmat")
    check(os.path.isfile(installed_big) and
          hashlib.sha256(open(installed_big, "rb").read()).digest() == hashlib.sha256(big_bytes).digest(),
          "the installed file is the one the server sent, byte for byte")

    # Pruning: an installed asset the index no longer lists leaves the tree, not the disk; after a
    # fresh index the previews of assets that are not installed go, installed ones keep theirs.
    sun_preview = os.path.join(f[0], "Skies", "Sun", "small.png")
    os.makedirs(os.path.join(f[0], "Textures", "Steel"), exist_ok=True)
    stale = os.path.join(f[0], "Materials", "Oak", "small.png")
    os.makedirs(os.path.dirname(stale), exist_ok=True)
    open(stale, "wb").write(PNG)
    open(sun_preview, "wb").write(PNG)
    pruned = json.loads(json.dumps(index))
    del pruned["Materials"]["Big"]
    pruned["Materials"]["Oak"] = info("Oak")
    routes["/index.json"] = (200, {"Last-Modified": "Sat, 24 Oct 2015 07:28:00 GMT"}, json.dumps(pruned).encode())
    out, err, _ = lib(f, "refresh", server=address)
    tree = nodes(out)
    check("Materials/Big" not in tree and os.path.isdir(os.path.join(f[0], "Materials", "Big", "contents")),
          "unlisted installed asset pruned from the tree, kept on disk")
    check(not os.path.exists(stale) and os.path.exists(sun_preview), "fresh index: stale previews deleted, installed kept")
    # No Last-Modified at all: both texts empty, the cache is used.
    routes["/index.json"] = (200, {}, json.dumps(pruned).encode())
    out, err, _ = lib(f, "refresh", server=address)
    check(out.splitlines()[-1].startswith("refresh index=fresh"), "a new (empty) date fetches again")
    out, err, _ = lib(f, "refresh", server=address)
    check(out.splitlines()[-1].startswith("refresh index=cached"), "no Last-Modified: the cache is used")
    # An index that cannot be cached (here: larger than the files the process may write) leaves
    # the old cache unvouched for: the next refresh fetches the index again.
    grown = json.loads(json.dumps(pruned))
    grown["Materials"].update({"Extra%d" % i: info("Extra%d" % i) for i in range(100)})
    routes["/index.json"] = (200, {"Last-Modified": "Sun, 25 Oct 2015 07:28:00 GMT"}, json.dumps(grown).encode())

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))
    done = subprocess.run([KVTOOL, "lib", "refresh", "--local", f[0], "--user", f[1], "--server", address],
                          capture_output=True, text=True, timeout=120, preexec_fn=small_files)
    check("library index could not be cached" in done.stderr and "Materials/Extra0" in nodes(done.stdout),
          "an index that cannot be cached is used and reported: " + done.stderr[-200:])
    out, err, _ = lib(f, "refresh", server=address)
    check(out.splitlines()[-1].startswith("refresh index=fresh") and "Materials/Extra0" in nodes(out),
          "after a failed cache write the index is fetched again: " + out.splitlines()[-1])

    # 2. describe writes tab-indented JSON in the description's key order.
    source_json = os.path.join(os.path.dirname(f[0]), "in.json")
    written_json = os.path.join(os.path.dirname(f[0]), "out.json")
    open(source_json, "w").write(json.dumps({"Skies": {"X": {"NAME": "ignored", "name": "Dawn", "TYPE": "sky", "version": "9"}}}))
    out, err, _ = lib(f, "describe", source_json, "-o", written_json)
    text = open(written_json).read()
    keys = list(json.loads(text)["Skies"]["Dawn"]["_info"])
    check(out.splitlines()[-2:] == ["written=1", "describe nodes=2"] and "\n\t\t\"Dawn\"" in text and
          keys == ["name", "author", "link", "version", "requiredClient", "contents", "preview", "tags", "extension",
                   "type", "filter", "dependencies"] and json.loads(text)["Skies"]["Dawn"]["_info"]["type"] == "unknown",
          "describe: tabs, key order, defaults and unknown")

    # 4. Failures keep nothing and allow a retry.
    failing = {
        "404": (404, {}, b"no"),
        "not gzip": (200, {}, b"this is not gzip"),
        "redirect": (302, {"Location": "/elsewhere"}, b""),
    }
    for name, answer in failing.items():
        routes["/Skies/Sun/payload.tar.gz"] = answer
        g = folders()
        out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Skies/Sun", server=address)
        sun = os.path.join(g[0], "Skies", "Sun")
        left = os.listdir(sun) if os.path.isdir(sun) else []
        check(out.splitlines()[-1] == "download finished=1 installed=0 pending=0" and "cannot retrieve asset payload" in err
              or "failed to unpack" in err, "%s: logged and not installed" % name)
        check(not [n for n in left if n.startswith("{")] and "info.json" not in left, "%s: nothing left behind" % name)
    routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_gz({"Sun.qxsky": b"sun"}))
    out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Skies/Sun", server=address)
    check(out.splitlines()[-1] == "download finished=1 installed=1 pending=0", "retry after a failure works")
    # A payload in several gzip members (as pigz or cat make them) unpacks whole; bytes after the
    # last member fail it unless they are zeros.
    whole = gzip.decompress(tar_gz({"Sun.qxsky": b"sun", "Sun.png": PNG}))
    for name, payload, installed in (("two gzip members", gzip.compress(whole[:1024]) + gzip.compress(whole[1024:]), True),
                                     ("trailing zeros", gzip.compress(whole) + b"\0" * 1024, True),
                                     ("trailing garbage", gzip.compress(whole) + b"garbage", False)):
        routes["/Skies/Sun/payload.tar.gz"] = (200, {}, payload)
        g = folders()
        out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Skies/Sun", server=address)
        contents = os.path.join(g[0], "Skies", "Sun", "contents")
        files = sorted(os.listdir(contents)) if os.path.isdir(contents) else []
        if installed:
            check(out.splitlines()[-1] == "download finished=1 installed=1 pending=0" and files == ["Sun.png", "Sun.qxsky"],
                  "%s: every file unpacked: %s" % (name, files))
        else:
            check(out.splitlines()[-1] == "download finished=1 installed=0 pending=0" and "failed to unpack" in err and
                  not files, "%s: refused" % name)
    routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_gz({"Sun.qxsky": b"sun"}))

    def stall(handler, _body):
        handler.send_response(200)
        handler.send_header("Content-Length", "100000")
        handler.end_headers()
        handler.wfile.write(b"\x1f\x8b")
        handler.wfile.flush()
        time.sleep(6)

    def cut(handler, _body):
        handler.send_response(200)
        handler.send_header("Content-Length", "100000")
        handler.end_headers()
        handler.wfile.write(b"\x1f\x8b" * 100)

    for name, answer, text in (("stall", stall, "(stalled)"), ("cut short", cut, "(cut short)")):
        routes["/Skies/Sun/payload.tar.gz"] = answer
        g = folders()
        start = time.time()
        out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Skies/Sun", "--stall", "1", server=address)
        check(text in err and out.splitlines()[-1].endswith("installed=0 pending=0") and time.time() - start < 30,
              "%s logs %s" % (name, text))

    # A broken update keeps the old contents.
    routes["/Materials/Steel/payload.tar.gz"] = (200, {}, b"broken")
    out, err, _ = lib(f, "update", "%RUDIDIDUVEV%/Materials/Steel", server=address)
    steel = os.path.join(f[0], "Materials", "Steel", "contents", "Steel.qxmat")
    check(os.path.exists(steel) and open(steel, "rb").read() == b"steel", "broken update keeps the old contents")
    check(nodes(out)["Materials/Steel"]["update"] == "1", "a failed update leaves the asset marked for an update")
    # A good update: the current description is fetched, the contents replaced, the mark cleared;
    # the colour label the user gave the asset stays.
    labelled = os.path.join(f[0], "Materials", "Steel", "info.json")
    described = json.load(open(labelled))
    described["_info"]["filter"] = 4
    json.dump(described, open(labelled, "w"))
    routes["/Materials/Steel/payload.tar.gz"] = (200, {}, tar_gz({"Steel.qxmat": b"steel 3"}))
    routes["/Materials/Steel/info.json"] = (200, {}, json.dumps(index["Materials"]["Steel"]).encode())
    del server.requests[:]
    out, err, _ = lib(f, "update", "%RUDIDIDUVEV%/Materials/Steel", server=address)
    described = json.load(open(os.path.join(f[0], "Materials", "Steel", "info.json")))["_info"]
    check(open(steel, "rb").read() == b"steel 3" and described["version"] == 3 and
          nodes(out)["Materials/Steel"]["update"] == "0" and
          any(r[1] == "/Materials/Steel/info.json?v=3" for r in server.requests), "update replaces the contents")
    check(described["filter"] == 4, "an update keeps the asset's colour label: %s" % described["filter"])

    # 5. Hostile payloads: refused whole, nothing written outside.
    g = folders()
    outside = os.path.join(os.path.dirname(g[0]), "escaped")
    hostile = {
        "traversal": tar_gz({"../../escaped": b"x", "Sun.qxsky": b"sun"}),
        "absolute": tar_gz({outside: b"x"}),
        "link": tar_gz({"Sun.qxsky": b"sun"}, links=[("l", "/etc/passwd")]),
        "bomb": gzip.compress(b"\0" * (64 << 20)),
    }
    for name, payload in hostile.items():
        routes["/Skies/Sun/payload.tar.gz"] = (200, {}, payload)
        out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Skies/Sun", "--max-unpack", str(8 << 20), server=address)
        sun = os.path.join(g[0], "Skies", "Sun")
        check("failed to unpack" in err and not os.path.exists(outside) and
              not [n for n in os.listdir(sun) if n.startswith("{")] and not os.listdir(os.path.join(sun, "contents")),
              "%s payload refused whole" % name)

    # A hard link to a file stored before it is that file again under the link's name; one to a
    # file the archive does not hold before it is refused whole. Of two "path" records of an
    # extended header the last names the entry, for the check as for the unpacking.
    storable = {
        "hard link": [("Sun.qxsky", tarfile.REGTYPE, b"sun"), ("maps/Sun copy.qxsky", tarfile.LNKTYPE, "./Sun.qxsky")],
        "later path record": [("././@PaxHeader", tarfile.XHDTYPE, pax("path=../../escaped", "path=Sun.qxsky")),
                              ("placeholder", tarfile.REGTYPE, b"sun")],
        # An old archive of a folder marks it and its subfolders as files whose names end in '/'.
        "old-style folders": [("./", tarfile.REGTYPE, b""), ("maps/", tarfile.REGTYPE, b""),
                              ("maps/Sun copy.qxsky", tarfile.REGTYPE, b"sun"), ("Sun.qxsky", tarfile.REGTYPE, b"sun")],
    }
    for name, members in storable.items():
        routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_raw(members))
        g = folders()
        out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Skies/Sun", server=address)
        contents = os.path.join(g[0], "Skies", "Sun", "contents")
        made = sorted(os.path.relpath(os.path.join(d, n), contents) for d, _, ns in os.walk(contents) for n in ns)
        check(out.splitlines()[-1] == "download finished=1 installed=1 pending=0" and "Sun.qxsky" in made and
              all(open(os.path.join(contents, n), "rb").read() == b"sun" for n in made) and
              not any(os.path.islink(os.path.join(contents, n)) for n in made) and
              not os.path.exists(os.path.join(os.path.dirname(g[0]), "escaped")),
              "%s: unpacked as plain files %s %s" % (name, made, err[-300:]))
    refused = {
        "hard link out": [("Sun.qxsky", tarfile.REGTYPE, b"sun"), ("l", tarfile.LNKTYPE, "/etc/passwd")],
        "hard link ahead": [("l", tarfile.LNKTYPE, "Sun.qxsky"), ("Sun.qxsky", tarfile.REGTYPE, b"sun")],
        "earlier path record": [("././@PaxHeader", tarfile.XHDTYPE, pax("path=Sun.qxsky", "path=../../escaped")),
                                ("placeholder", tarfile.REGTYPE, b"sun")],
    }
    for name, members in refused.items():
        routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_raw(members))
        g = folders()
        out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Skies/Sun", server=address)
        sun = os.path.join(g[0], "Skies", "Sun")
        check("failed to unpack" in err and not os.path.exists(os.path.join(os.path.dirname(g[0]), "escaped")) and
              not os.listdir(os.path.join(sun, "contents")), "%s payload refused whole: %s" % (name, err[-200:]))
    routes["/Skies/Sun/payload.tar.gz"] = (200, {}, tar_gz({"Sun.qxsky": b"sun"}))

    # Names outside ASCII letters and digits go out percent-escaped with upper-case hex digits.
    g = folders()
    odd = "Rusty,Iron \u00e9"
    routes["/index.json"] = (200, {"Last-Modified": "u"}, json.dumps({"Materials": {odd: info(odd)}}).encode())
    del server.requests[:]
    out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Materials/" + odd, server=address)
    asked = [r[1] for r in server.requests if "payload" in r[1]]
    check(asked == ["/Materials/Rusty%2CIron%20%C3%A9/payload.tar.gz?v=1"], "request path escapes: %s" % asked)

    check_killed_download(address, routes)
    check_update_all(address, routes)
    check_transitive_dependencies(address, routes, server)

    # Hostile indexes.
    g = folders()
    routes["/index.json"] = (200, {"Last-Modified": "x"}, json.dumps(
        {"Materials": {"..": {"X": info("X")}, "Evil": info("../../x"), "Ok": info("Ok", deps=["/etc/"], small="../../p.png")}}).encode())
    out, err, _ = lib(g, "refresh", server=address)
    check(list(nodes(out)) == ["Materials", "Materials/Ok"] and "not a file name" in err, "hostile index names dropped")
    # A dependency the tree does not list fails its asset at once (no job waits for ever).
    routes["/index.json"] = (200, {"Last-Modified": "w"}, json.dumps(
        {"Materials": {"Lonely": info("Lonely", deps=["%RUDIDIDUVEV%/Skies/Nowhere/"])}}).encode())
    out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Materials/Lonely", "--seconds", "5", server=address)
    check("needs %RUDIDIDUVEV%/Skies/Nowhere/, which the library does not list" in err and
          "finished path=Materials/Lonely ok=0" in out and out.splitlines()[-1] == "download finished=1 installed=0 pending=0",
          "missing dependency fails its asset")
    # An asset that needs Lonely, queued after it, ends at once too: it does not wait for a
    # download that never starts.
    routes["/index.json"] = (200, {"Last-Modified": "v"}, json.dumps(
        {"Materials": {"Lonely": info("Lonely", deps=["%RUDIDIDUVEV%/Skies/Nowhere/"]),
                       "Needy": info("Needy", deps=["%RUDIDIDUVEV%/Materials/Lonely/"])}}).encode())
    routes["/Materials/Needy/payload.tar.gz"] = (200, {}, tar_gz({"Needy.qxmat": b"n"}))
    start = time.time()
    out, err, _ = lib(g, "download", "%RUDIDIDUVEV%/Materials/Lonely", "%RUDIDIDUVEV%/Materials/Needy", "--seconds", "30",
                      server=address)
    check("finished path=Materials/Needy ok=0" in out and "cancelled" not in err and time.time() - start < 15,
          "an asset needing an asset that cannot download fails without waiting: %.1f s %s" % (time.time() - start, err[-200:]))
    # Oversized indexes are refused before their tree is built: the peak stays under the 8 MiB
    # unpack cap used here plus 200 MiB, fetched or read from the cache (which then fetches again).
    wide = {"Materials": {"A%d" % i: info("A%d" % i) for i in range(100001)}}
    routes["/index.json"] = (200, {"Last-Modified": "y"}, json.dumps(wide).encode())
    del wide
    for source in ("fetched", "cached"):
        out, err, _, peak = lib_peak(g, "refresh", "--max-unpack", str(8 << 20), server=address)
        check("library index refused: more than 100000 entries" in err and within_peak(peak),
              "100001-entry index refused, %s (peak %.0f MiB)" % (source, peak))
    # An index above 64 MiB sent without a length is refused for its size as it arrives.
    def endless_index(handler, _body):
        handler.send_response(200)
        handler.send_header("Last-Modified", "big")
        handler.end_headers()
        if handler.command != "HEAD":
            try:
                for _ in range(65):
                    handler.wfile.write(b" " * (1 << 20))
            except OSError:
                pass
    routes["/index.json"] = endless_index
    out, err, _ = lib(g, "refresh", server=address)
    check("library index refused: larger than 67108864 bytes" in err and "library index could not be retrieved!" in err,
          "an index without a length refused for its size: " + err[-200:])
    # One that announces more than 64 MiB is refused at once, not after its body arrived.
    def announced_index(handler, _body):
        handler.send_response(200)
        handler.send_header("Last-Modified", "announced")
        handler.send_header("Content-Length", str(200 << 20))
        handler.end_headers()
        if handler.command != "HEAD":
            try:
                for _ in range(40):
                    handler.wfile.write(b" " * 1024)
                    handler.wfile.flush()
                    time.sleep(0.5)
            except OSError:
                pass
    routes["/index.json"] = announced_index
    start = time.time()
    out, err, _ = lib(g, "refresh", server=address)
    check("library index refused: larger than 67108864 bytes" in err and time.time() - start < 5,
          "an index announced too large is refused at once: %.1f s %s" % (time.time() - start, err[-200:]))
    deep = info("Deep")
    for level in range(40):
        deep = {"F%d" % level: deep}
    routes["/index.json"] = (200, {"Last-Modified": "z"}, json.dumps(deep).encode())
    out, err, _, peak = lib_peak(g, "refresh", "--max-unpack", str(8 << 20), server=address)
    check("library index refused: more than 16 levels" in err and within_peak(peak), "40-deep index refused (peak %.0f MiB)" % peak)

    # Closed port: quick failure, installed assets kept.
    closed = "127.0.0.1:9"
    start = time.time()
    out, err, _ = lib(f, "refresh", server=closed)
    check("library index could not be retrieved!" in err and time.time() - start < 3, "closed port fails quickly")
    check(nodes(out).get("Materials/Wood", {}).get("installed") == "1", "installed assets kept without the server")

    # 6. User storage.
    u = folders()
    source = os.path.join(os.path.dirname(u[0]), "m.qxmat")
    open(source, "wb").write(b"mat")
    out, err, _ = lib(u, "add", "material", "Brick", "--from", source, "--subfolder", "Walls", "--tags", " a , b  c ,")
    described = json.load(open(os.path.join(u[1], "Materials", "Walls", "Brick", "info.json")))["_info"]
    check(out.splitlines()[-1] == "add result=0" and described["tags"] == ["a", "b c", ""], "user asset tags")
    check(described["version"] == 100 and described["requiredClient"] == 4000, "version 100, requiredClient 4000")
    out, err, _ = lib(u, "add", "material", "Brick", "--from", source, "--subfolder", "Walls", "--answer", "no")
    check(out.splitlines()[-1] == "add result=1", "Override? No declines")
    out, err, _ = lib(u, "add", "material", "Brick", "--from", source, "--subfolder", "Walls", "--fail")
    check(out.splitlines()[-1] == "add result=-1" and
          os.path.exists(os.path.join(u[1], "Materials", "Walls", "Brick", "contents", "Brick.qxmat")),
          "failing serialize keeps the old asset")
    # Replaced through a sub-folder written with a slash too many, the asset is listed once.
    for subfolder in ("Walls/", "/Walls"):
        out, err, _ = lib(u, "add", "material", "Brick", "--from", source, "--subfolder", subfolder, "--answer", "yes")
        check(out.splitlines()[-1] == "add result=0" and out.count(" path=Materials/Walls/Brick\n") == 1,
              "a replaced asset is listed once (%s): %s" % (subfolder, [l for l in out.splitlines() if "Brick" in l]))
    out, err, _ = lib(u, "add", "material", "../x", "--from", source)
    check(out.splitlines()[-1] == "add result=-1" and "is not a file name" in err, "unsafe name refused")
    # An asset named like a sub-folder of other assets does not replace them, and none goes inside another asset.
    walls = os.path.join(u[1], "Materials", "Walls")
    out, err, _ = lib(u, "add", "material", "Walls", "--from", source, "--answer", "yes")
    check(out.splitlines()[-1] == "add result=-1" and "a folder of that name holds other assets" in err and
          os.path.isfile(os.path.join(walls, "Brick", "contents", "Brick.qxmat")), "a sub-folder of assets is not replaced")
    out, err, _ = lib(u, "add", "material", "Pine", "--from", source, "--subfolder", "Walls/Brick/Deep")
    check(out.splitlines()[-1] == "add result=-1" and "is the folder of another asset" in err and
          not os.path.exists(os.path.join(walls, "Brick", "Deep")), "no asset saved inside another")
    out, err, _ = lib(u, "add", "object", "Lamp", "--from", source, "--extension", ".usda")
    check(json.load(open(os.path.join(u[1], "Objects", "Lamp", "info.json")))["_info"]["requiredClient"] == 4006, "objects need 4006")
    # A dot inside a name (a version number) is an ordinary name: the asset is listed at the next start.
    lib(u, "add", "material", "Oak v1.2", "--from", source, "--subfolder", "Wood 1.5")
    # Damaged descriptions are named in the log; the library still opens with everything else.
    for name, text, why in (("Cut", b'{"_info": {"name": "Cut", "ty', "not JSON"), ("Blank", b"", "empty")):
        os.makedirs(os.path.join(u[1], "Materials", name, "contents"))
        open(os.path.join(u[1], "Materials", name, "info.json"), "wb").write(text)
        out, err, code = lib(u, "refresh")
        described = os.path.join(u[1], "Materials", name, "info.json")
        check(code == 0 and "library description %s is damaged (%s)" % (described, why) in err and
              " path=Objects/Lamp" in out and " path=Materials/Wood 1.5/Oak v1.2\n" in out and
              " path=Materials/" + name + "\n" not in out, "damaged description reported: " + why)
        shutil.rmtree(os.path.join(u[1], "Materials", name))
    # Thumbnails are scaled to 256 and 1024; objects under "Lights" take the fixed light previews.
    thumb = os.path.join(os.path.dirname(u[0]), "t.png")
    open(thumb, "wb").write(tiny_png(8))
    out, err, _ = lib(u, "add", "sky", "Dawn", "--from", source, "--extension", ".qxsky", "--thumb", thumb)
    dawn = os.path.join(u[1], "Skies", "Dawn")
    check(png_width(os.path.join(dawn, "preview256.png")) == 256 and png_width(os.path.join(dawn, "preview1024.png")) == 1024 and
          json.load(open(os.path.join(dawn, "info.json")))["_info"]["preview"]["large"] == "preview1024.png", "thumbnails scaled")
    out, err, _ = lib(u, "add", "object", "Bulb", "--from", source, "--extension", ".usda", "--subfolder", "Lights", "--thumb", thumb)
    bulb = os.path.join(u[1], "Objects", "Lights", "Bulb")
    shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "gui", "library", "preview_light256.png")
    check(open(os.path.join(bulb, "preview256.png"), "rb").read() == open(shipped, "rb").read(), "lights take the fixed previews")
    os.makedirs(os.path.join(u[1], "Materials", "Walls", "Brick", "extra"))
    open(os.path.join(u[1], "Materials", "Walls", "Brick", "contents", "other.png"), "wb").write(PNG)
    out, err, _ = lib(u, "move", "%ORVOUSERLIBRARY%/Materials/Walls/Brick", "Tile", "Walls")
    moved = os.path.join(u[1], "Materials", "Walls", "Tile")
    check(out.splitlines()[-1] == "move result=Materials/Walls/Tile" and os.path.isdir(os.path.join(moved, "extra")) and
          sorted(os.listdir(os.path.join(moved, "contents"))) == ["Tile.qxmat", "other.png"], "move keeps sub-folders, renames the stem")
    out, err, _ = lib(u, "add", "material", "Brick", "--from", source, "--subfolder", "Walls")
    out, err, _ = lib(u, "move", "%ORVOUSERLIBRARY%/Materials/Walls/Brick", "Tile", "Walls")
    check(out.splitlines()[-1] == "move result=none" and "an asset of that name is there" in err, "move refuses a taken name: " + err)
    out, err, _ = lib(u, "move", "%ORVOUSERLIBRARY%/Materials/Walls/Brick", "N" * 300, "Walls")
    check(out.splitlines()[-1] == "move result=none" and "name too long" in err.lower()
          and os.path.isfile(os.path.join(walls, "Brick", "contents", "Brick.qxmat")),
          "a name too long for the file system is refused with the reason, asset kept: " + err[-200:])
    out, err, _ = lib(u, "move", "%ORVOUSERLIBRARY%/Materials/Walls/Brick", "Brick2", "Walls/Brick")
    check(out.splitlines()[-1] == "move result=none" and
          os.path.exists(os.path.join(u[1], "Materials", "Walls", "Brick", "contents", "Brick.qxmat")),
          "move into the asset's own folder refused, asset kept")
    out, err, _ = lib(u, "move", "%ORVOUSERLIBRARY%/Materials/Walls/Tile", "Tile", "Walls/Brick")
    check(out.splitlines()[-1] == "move result=none" and "is the folder of another asset" in err and
          os.path.isfile(os.path.join(moved, "contents", "Tile.qxmat")) and not os.path.exists(os.path.join(walls, "Brick", "Tile")),
          "move into another asset's folder refused, asset kept")
    check_move_killed(u, source)
    check_remove_killed(folders())
    check_add_killed(folders())
    check_user_leftovers(folders())
    keep = os.path.join(u[1], "notes.txt")
    open(keep, "w").write("mine")
    out, err, _ = lib(u, "reset", "user")
    check(out.splitlines()[-1] == "reset nodes=0" and os.path.exists(keep), "user reset spares other files")
    mine = os.path.join(f[0], "notes.txt")
    open(mine, "w").write("mine")
    out, err, _ = lib(f, "reset", "local", server="none")
    check(out.splitlines()[-1] == "reset nodes=0" and os.path.exists(mine) and
          not os.path.exists(os.path.join(f[0], "index.json")) and not os.path.exists(os.path.join(f[0], "Materials")),
          "local reset deletes categories and the index, spares other files")

    print("peak memory %.0f MiB" % (resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024))
    if FAILURES:
        print("%d failed" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
