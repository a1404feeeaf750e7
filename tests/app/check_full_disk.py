#!/usr/bin/python3
"""Every writer on a full disk keeps the old file and says why: scene save, autosave, workspace,
baker preset, image and viewer package writes each fail with a message ending in "No space left
on device", the old file byte for byte as it was and no temporary file left beside it. A USD export whose
layer fits but whose sky file beside it does not reports the export as incomplete.

The disk is a 2 MiB tmpfs mounted in a mount namespace of the check's own (`unshare -rm`), so
it goes away with the check whatever happens; where such namespaces are not allowed the check
is skipped (exit 77).

Usage: check_full_disk.py KVTOOL"""
import os
import shutil
import subprocess
import sys
import tempfile

PRODUCT = "Pellivar Kelvane 4"
SKIP = 77
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def isolate():
    """Runs the script again in a user and mount namespace of its own; exits with its code."""
    if os.environ.get("KV_DISK_ISOLATED"):
        return
    probe = subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k tmpfs /mnt"], capture_output=True)
    if probe.returncode != 0:
        print("skipped: no mount namespace for a small tmpfs here")
        sys.exit(SKIP)
    env = dict(os.environ, KV_DISK_ISOLATED="1")
    sys.exit(subprocess.run(["unshare", "-rm", sys.executable, *sys.argv], env=env).returncode)


def fill(folder):
    """Writes a filler file until the disk takes no more."""
    f = open(os.path.join(folder, "filler"), "wb", buffering=0)
    try:
        while True:
            f.write(b"\0" * 4096)
    except OSError:
        pass
    finally:
        try:
            f.close()
        except OSError:
            pass


def leftovers(folder):
    return [name for name in os.listdir(folder) if ".tmp-" in name]


def main():
    kvtool = os.path.abspath(sys.argv[1])
    isolate()
    with tempfile.TemporaryDirectory(prefix="kv-full-") as top:
        disk = os.path.join(top, "disk")
        os.makedirs(disk)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", disk], check=True)
        try:
            checks(kvtool, top, disk)
        finally:
            subprocess.run(["umount", "-l", disk])
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("full disk: ok")
    return 0


def checks(kvtool, top, disk):
    """The writers' cases on the mounted disk."""
    home = os.path.join(disk, "xdg")
    user = os.path.join(home, PRODUCT)
    auto = os.path.join(disk, "auto")
    for folder in (os.path.join(user, "workspaces"), auto):
        os.makedirs(folder)
    env = dict(os.environ, XDG_DATA_HOME=home)
    env.pop("DISPLAY", None)

    def run(args, what):
        result = subprocess.run([kvtool, *args], env=env, cwd=top, capture_output=True, text=True, timeout=300)
        return result.stdout + result.stderr

    # The old files, made while there is room.
    scene = os.path.join(disk, "a.qxscene")
    script = os.path.join(top, "make.txt")
    open(script, "w").write(f"add LITO Lamp\nsave {scene}\n")
    made = run(["scene", "run", script], "make")
    check(os.path.exists(scene), f"no scene to start from: {made[-400:]}")
    shutil.copy(scene, os.path.join(auto, "a_001.qxscene"))
    image = os.path.join(disk, "picture.png")
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "imagefile", "bmp24.bmp")
    run(["image", "convert", source, image], "image")
    preset = os.path.join(disk, "mine.qxbake")
    open(os.path.join(top, "preset.txt"), "w").write(f'add BAKO Baker\ncall savePreset Baker {preset}\n')
    run(["scene", "run", os.path.join(top, "preset.txt")], "preset")
    package = os.path.join(disk, "p.qview")
    open(os.path.join(top, "lamp.txt"), "w").write("add LITO Lamp\n")
    run(["export", "run", os.path.join(top, "lamp.txt"), "--format", "viewer", "-o", package, "--thumbnail-frames", "2"],
        "package")
    workspace = os.path.join(user, "workspaces", "Full.json")
    open(workspace, "w").write('{"version": 5}')
    old = {path: open(path, "rb").read() for path in (scene, image, preset, workspace, package,
                                                      os.path.join(auto, "a_001.qxscene"))}
    check(all(old.values()), f"old files: { {p: len(b) for p, b in old.items()} }")

    # The layer of a lamp and the default sky takes a few kilobytes; the sky file beside it,
    # megabytes: the export that cannot write it does not count as done.
    usd = os.path.join(disk, "u.usda")
    result = subprocess.run([kvtool, "export", "run", os.path.join(top, "lamp.txt"), "--format", "usd", "-o", usd],
                            env=env, cwd=top, capture_output=True, text=True, timeout=300)
    out = result.stdout + result.stderr
    check(result.returncode == 1 and "export format=usd ok=0" in out and
          "USD export failed to complete successfully" in out, f"usd: the export counted as done: {out[-800:]!r}")
    check(f"USD export incomplete: cannot write {disk}/Resources/default.qxsky" in out and
          "No space left on device" in out, f"usd: no reason for the missing sky file: {out[-800:]!r}")
    check(os.path.exists(usd) and not leftovers(os.path.join(disk, "Resources")),
          f"usd: the layer is written, no temporaries beside it: {os.listdir(disk)}")
    shutil.rmtree(os.path.join(disk, "Resources"), ignore_errors=True)
    if os.path.exists(usd):
        os.remove(usd)
    fill(disk)

    cases = [
        ("scene save", ["shell", "editor", None, "-headless"], [f"open {scene}", f"save {scene}"],
         f"error while writing scene file '{scene}': No space left on device"),
        ("autosave", ["shell", "editor", None, "-headless", "--pref", "autoSaveDuration=0.01", "--pref",
                      "autoSaveMaxCount=1", "--pref", f"autoSaveLocation={auto}"],
         [f"open {scene}", "set Lamp translation 1 2 3", "wait 2.5"],
         f"error while writing scene file '{auto}/a_002.qxscene': No space left on device"),
        ("baker preset", ["scene", "run", None], ["add BAKO Baker", f"call savePreset Baker {preset}"],
         f"cannot write baker preset {preset}: No space left on device"),
        ("workspace", ["gui", "run", None, "--out", top], ["main 1024 715", "workspaces", "workspace save Full"],
         'cannot save the workspace "Full": No space left on device'),
        ("image", ["image", "convert", source, image], None, f"cannot save '{image}': No space left on device"),
        ("viewer package", ["export", "run", os.path.join(top, "lamp.txt"), "--format", "viewer", "-o", package,
                            "--thumbnail-frames", "2"], None,
         f'cannot write viewer archive to "{package}": write failed: No space left on device'),
    ]
    for what, args, lines, message in cases:
        if lines is not None:
            path = os.path.join(top, what.replace(" ", "_") + ".txt")
            open(path, "w").write("\n".join(lines) + "\n")
            args = [path if a is None else a for a in args]
        out = run(args, what)
        check(message in out, f"{what}: no '{message}' in {out[-600:]!r}")
    for path, data in old.items():
        check(open(path, "rb").read() == data, f"{path} changed on the full disk")
    check(os.listdir(auto) == ["a_001.qxscene"], f"autosave folder: {os.listdir(auto)}")
    for folder in (disk, auto, os.path.join(user, "workspaces")):
        check(not leftovers(folder), f"temporaries left in {folder}: {leftovers(folder)}")


if __name__ == "__main__":
    sys.exit(main())
