"""kvtool's project-map links end to end: the link record's slot test and key order, channel
textures of a composited project with the references they hand out, input-map textures loaded
on first use (once, and never for an empty or failed slot) and the enable toggle of a material
texture field with its change callbacks."""
import os
import re
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = sys.argv[1]
run = CheckRun("kv_lmaplink_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)


def kv(*args, expect=0):
    done = subprocess.run([KVTOOL, *args], capture_output=True, text=True, timeout=300, env=ENV)
    check(done.returncode == expect, f"{' '.join(args)}: exit {done.returncode}, want {expect}: {done.stderr[-600:]}")
    return done


def rows(done, head):
    return [dict(re.findall(r"(\w+)=(\S*)", line)) for line in done.stdout.splitlines() if line.startswith(head + " ")]


def png(path, value):
    data = b"".join(b"\0" + bytes([value] * 8) for _ in range(8))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 0, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(data)) + chunk(b"IEND", b""))
    return path


# 1. The record: no slot at first, slot 0 counts, keys byte-wise; bad options refused.
got = rows(kv("layers", "maplink"), "maplink")
check(got == [{"slot": "16", "hasSlot": "0", "floats": "", "bools": "", "choices": ""}], f"new link: {got}")
got = rows(kv("layers", "maplink", "--slot", "0", "--float", "b=1", "--float", "A=2", "--float", "a=3",
              "--bool", "Flip Y=1", "--choice", "z=2", "--choice", "Mode=1"), "maplink")[0]
check(got["slot"] == "0" and got["hasSlot"] == "1", f"slot 0: {got}")
check(got["floats"] == "A,a,b" and got["choices"] == "Mode,z", f"key order: {got}")
for bad in (["--slot", "17"], ["--slot", "-1"], ["--float", "x=abc"], ["--bool", "x=2"], ["--float", "=1"], ["--what", "1"]):
    kv("layers", "maplink", *bad, expect=1)

# 2. Channel textures: Albedo (2) and Normal (1) are enabled in a new project, Specular (3) is not.
script = run.write("project.kvs", "add PNTO P\nproject P size 16 16\nlayers P layer L\nlayers P effect L FILL\n")
done = kv("layers", "channeltex", script, "P", "2", "1", "3", "30")
got = {r["ch"]: (r["texture"], r["refs"]) for r in rows(done, "channel")}
check(got == {"2": ("1", "1"), "1": ("1", "1"), "3": ("0", "0"), "30": ("0", "0")}, f"channel textures: {got}")
check(done.stdout.rstrip().endswith("channeltex ok=1"), "channeltex end line: " + done.stdout[-200:])
kv("layers", "channeltex", script, "Nobody", "2", expect=1)
kv("layers", "channeltex", script, "P", "x", expect=1)

# 3. Input maps: a named PNG loads on first use only; an empty slot never loads; a missing file
# gives no texture and one logged message even when asked twice.
image = png(os.path.join(run.tmp, "ao.png"), 200)
missing = os.path.join(run.tmp, "missing.png")
script = run.write("inputs.kvs", "add PNTO P\nproject P size 16 16\n"
                   f"project P input-pending 0 {image}\nproject P input-pending 4 {missing}\n")
done = kv("layers", "inputtex", script, "P", "0", "0", "1", "4", "4")
got = [(r["slot"], r["texture"], r["loads"]) for r in rows(done, "input")]
check(got[:3] == [("0", "1", "1"), ("0", "1", "0"), ("1", "0", "0")], f"input textures: {got}")
check([g[1] for g in got[3:]] == ["0", "0"], f"missing input: {got}")
check(done.stderr.count("failed to load InputMap resource %s, input lost!" % missing) == 1,
      "a missing input file is logged once: " + done.stderr[-600:])
check(done.stdout.rstrip().endswith("inputtex ok=1"), "inputtex end line")
kv("layers", "inputtex", script, "P", "30", expect=1)

# 4. The texture toggle of a material's albedo map: only a change runs the change callback.
material = run.write("albedo.mat", f"@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex fileFull \"{image}\" srgb 1 @EndTex\n")
slots = re.findall(r"slot (\d+) SRAlbedo ", kv("mat", "read", material).stdout)
check(len(slots) == 1, "the albedo subroutine is read")
slot = slots[0] if slots else "2"
got = kv("mat", "texenable", material, slot, "Albedo Map", "0", "0", "1", "1").stdout.split()
check(got == ["enabled=0", "callbacks=1", "enabled=0", "callbacks=0", "enabled=1", "callbacks=1",
              "enabled=1", "callbacks=0"], f"texture toggle: {got}")
kv("mat", "texenable", material, slot, "No Such Map", "1", expect=1)
kv("mat", "texenable", material, slot, "Albedo Map", "2", expect=1)

if run.failures:
    print(f"{len(run.failures)} failure(s); scratch folder {run.tmp}")
    sys.exit(1)
print("ok")
