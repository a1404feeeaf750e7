"""Layer clipboard payloads through kvtool scene scripts: layers copied in one process and pasted in
another through a saved clipboard file, layer settings and mask stacks, and hostile payloads written
here (a huge count, a cut record, a wrong size, dependency materials that exist already or name
files outside the copying project's folder)."""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, run_cache_folder  # noqa: E402

KVTOOL = os.path.abspath(sys.argv[1])
run = CheckRun("kv_lclip_")
check = run.check
ENV = dict(os.environ, HOME=os.path.join(run.tmp, "home"), XDG_CACHE_HOME=run_cache_folder(), XDG_DATA_HOME="")
os.makedirs(ENV["HOME"], exist_ok=True)
PREFIX = "application/orvo-qx4-"


def kv(name, lines, strace=None):
    script = run.write(name + ".kvs", "\n".join(lines) + "\n")
    out = os.path.join(run.tmp, name)
    os.makedirs(out, exist_ok=True)
    command = [KVTOOL, "layers", "composite", script, "-o", out]
    if strace and shutil.which("strace"):
        command = ["strace", "-f", "-qq", "-e", "trace=open,openat", "-o", strace] + command
    start = time.time()
    done = subprocess.run(command, capture_output=True, text=True, timeout=300, env=ENV, cwd=run.tmp)
    return done, time.time() - start


def tree(stdout):
    """The last dump as (depth, list, name, parent, uid) rows, the root left out."""
    rows = re.findall(r'layer depth=(\d+) list=(\w+) name="([^"]*)" uid=(\d+) \S+ group=\d parent="([^"]*)"',
                      stdout.split("layer depth=0 ")[-1])
    return [(int(d), lst, name, parent) for d, lst, name, uid, parent in rows]


def row(stdout, name):
    return re.findall(r'layer depth=\d+ list=\w+ name="%s" .*' % re.escape(name), stdout.split("layer depth=0 ")[-1])


def setup(*names):
    out = ["add PNTO P", "project P size 16 16"]
    for name in names:
        out += [f"layers P layer {name}", f"layers P effect {name} FILL"]
    return out


def payload_lines(kind, data, folder):
    """The three clipboard lines of a payload, as the window system carries them."""
    name = PREFIX + kind
    return [f"kelvane-payload:{name}:" + base64.b64encode(data).decode(),
            f"kelvane-payload:{name}-sz:" + base64.b64encode(struct.pack("<Q", len(data))).decode(),
            f"kelvane-payload:{name}-projectDir:" + base64.b64encode(folder.encode() + b"\0").decode()]


def read_payloads(path):
    out = {}
    for line in open(path).read().splitlines():
        _, name, data = line.split(":", 2)
        if name.startswith(PREFIX) and not name.endswith("-sz") and not name.endswith("-projectDir"):
            out[name[len(PREFIX):]] = base64.b64decode(data)
    return out


def block(name, fields):
    """A serializer block: header, field headers, data."""
    data, heads = b"", b""
    for fname, value in fields:
        heads += fname.encode().ljust(8, b"\0") + struct.pack("<II", len(data), len(value))
        data += value
    return name.encode().ljust(8, b"\0") + struct.pack("<II", len(fields), len(data)) + heads + data


def i32(v):
    return struct.pack("<i", v)


def string(s):
    b = s.encode()
    return struct.pack("<I", len(b)) + b


# 1. Two processes: A, B copied in the first, pasted after T twice in the second.
clip = os.path.join(run.tmp, "clip.txt")
done, _ = kv("copy", setup("A", "B") + ["project P select A,B", "project P action copy", f"clipboard save {clip}"])
check(done.returncode == 0 and "clipboard saved=2 bitmap=16x16" in done.stdout, f"copy: {done.stdout[-300:]} {done.stderr[-600:]}")
payloads = read_payloads(clip)
check(set(payloads) >= {"Layers", "Layer-Deps"}, f"saved payloads {sorted(payloads)}")
done, _ = kv("paste", setup("T") + [f"clipboard load {clip}", "project P select T", "project P action paste",
                                    "layers P dump", "project P select T", "project P action paste", "layers P dump"])
check(done.returncode == 0, f"paste: {done.stderr[-600:]}")
dumps = done.stdout.split("layer depth=0 ")
first = tree("layer depth=0 " + dumps[-2]) if len(dumps) > 2 else []
# The pasted layers keep their stacking order (A under B), although A was selected first.
check(first == [(1, "child", "T", "Root"), (1, "child", "A", "Root"), (1, "child", "B", "Root")], f"first paste {first}")
check([r[2] for r in tree(done.stdout)] == ["T", "A 2", "B 2", "A", "B"], f"second paste {tree(done.stdout)}")
captions = re.findall(r'captions copy="([^"]*)" paste="([^"]*)"', done.stdout)
check(captions[:1] == [("Copy Layer", "Paste Layers")], f"captions {captions}")
label = re.findall(r'action=paste label="([^"]*)"', done.stdout)
check(label[:1] == ["Add Group"], f"paste label {label}")

# A paint layer pasted into a project with other channels follows that project's channels, as
# the file read back gives it.
done, _ = kv("paint-copy", ["add PNTO P", "project P size 16 16", "project P action add-layer PINT", "project P action copy",
                            f"clipboard save {clip}"])
check(done.returncode == 0, f"paint copy: {done.stderr[-600:]}")
done, _ = kv("paint-paste", setup("T") + ["project P channel disable 5", "project P channel enable 4", f"clipboard load {clip}",
                                          "project P select T", "project P action paste", "layers P dump"])
pasted = row(done.stdout, "Paint Layer")
check(done.returncode == 0 and bool(pasted) and "channelMask=0x0010d6 " in pasted[0], f"pasted paint layer {pasted}")

# 2. Settings of a paint layer onto a fill layer: blend mode and opacity change, the fill stays; a mask stack pasted onto a layer with a mask goes after it.
done, _ = kv("settings", ["add PNTO P", "project P size 16 16", "layers P layer F", "layers P effect F FILL",
                          "layers P color F 2 1 0 0 1", "layers P layer S", "layers P effect S PINT",
                          "layers P set S blend 2 3", "layers P set S opacity 2 0.25", "project P select S", "project P action copy-contents",
                          "project P select F", "project P action paste-settings", "layers P dump"])
check(done.returncode == 0, f"settings: {done.stderr[-600:]}")
f_row = row(done.stdout, "F")
check(bool(f_row) and "blend=0,1,3," in f_row[0] and "opacity=1,1,0.25," in f_row[0] and "group=0" in f_row[0],
      f"pasted settings {f_row}")
check('label="Paste Layer Settings"' in done.stdout, f"settings label: {done.stdout[-300:]}")

done, _ = kv("mask", setup("S", "T") + [
    "layers P mask M1 S", "layers P effect M1 FILL", "layers P mask M2 S", "layers P effect M2 FILL",
    "layers P mask K T", "layers P effect K FILL", "project P select S", "project P action copy-mask",
    "project P select T", "project P action paste-mask", "layers P dump"])
check(done.returncode == 0, f"mask: {done.stderr[-600:]}")
masks = [r for r in tree(done.stdout) if r[1] == "mask" and r[3] == "T"]
check([r[2] for r in masks] == ["K", "M1", "M2"], f"pasted mask stack {masks}")
uids = re.findall(r'name="(M\d)" uid=(\d+)', done.stdout.split("layer depth=0 ")[-1])
check(len(uids) == 4 and len({u for _, u in uids}) == 4, f"mask stack identities {uids}")

# 3. Hostile payloads, each in a fresh process with T alone.
record = payloads["Layers"]
meta_end = 16 + struct.unpack_from("<I", record, 8)[0] * 16 + struct.unpack_from("<I", record, 12)[0]
one = record[meta_end:meta_end + (len(record) - meta_end) // 2]  # B's record, the top layer's (A and B are alike in size)
check(one[:8] == b"LyrBase\0", "record start")
folder = os.path.join(run.tmp, "proj")
outside = os.path.join(run.tmp, "outside")
os.makedirs(folder, exist_ok=True)
os.makedirs(outside, exist_ok=True)
Image.new("RGB", (2, 2), (200, 10, 10)).save(os.path.join(outside, "secret.png"))


def meta(count):
    return block("Meta", [("count", i32(count)), ("first", i32(0))])


def tex(path):
    return ('@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = @Tex file "%s" srgb 1 filter 1 mip 1 aniso 4 wrap 1 '
            'visible 1 @EndTex\n@End\n@Sub SRMerge = SRMerge\n@End\n' % path)


deps = (block("Deps", [("count", i32(1000000000))]) +
        block("dep", [("str", string(tex("../outside/secret.png"))), ("name", string("Evil")), ("type", b"LTAM")]) +
        block("dep", [("str", string("@Tex file \"../../etc/passwd\" @EndTex")), ("name", string("pw")),
                      ("type", b"RXET")]))
HOSTILE = [
    ("huge-count", payload_lines("Layers", meta(10**9) + one, folder) + payload_lines("Layer-Deps", deps, folder),
     ["T", "B"], None),
    ("cut-record", payload_lines("Layers", meta(1) + one[:len(one) - 9], folder), ["T"],
     "clipboard payload 'Layers' is damaged"),
    ("wrong-size", [payload_lines("Layers", meta(1) + one, folder)[0],
                    "kelvane-payload:" + PREFIX + "Layers-sz:" + base64.b64encode(struct.pack("<Q", 7)).decode(),
                    payload_lines("Layers", b"", folder)[2]], ["T"], "clipboard payload 'Layers' is damaged"),
]
for name, lines, want, message in HOSTILE:
    path = run.write(name + ".clip", "\n".join(lines) + "\n")
    trace = os.path.join(run.tmp, name + ".strace")
    done, seconds = kv(name, setup("T") + [f"clipboard load {path}", "project P select T", "project P action paste",
                                           "layers P dump", "clipboard material Evil"], strace=trace)
    check(done.returncode == 0, f"{name}: exit {done.returncode}: {done.stderr[-600:]}")
    check(seconds < 5 or os.path.exists(trace), f"{name}: {seconds:.1f} s")
    check([r[2] for r in tree(done.stdout)] == want, f"{name}: tree {tree(done.stdout)}, want {want}")
    if message:
        check(message in done.stderr, f"{name}: no '{message}' in {done.stderr[-400:]}")
    opened = open(trace).read() if os.path.exists(trace) else ""
    check("secret.png" not in opened and "/etc/passwd" not in opened, f"{name}: a file outside the folder was opened")
    if name == "huge-count":
        check('material name="Evil" exists=1' in done.stdout and 'albedo="none"' in done.stdout,
              f"confined material: {done.stdout[-300:]}")

# Without strace the huge count adds well under 5 s to the same run without the paste (the
# baseline takes the start-up and the machine's load out of the figure).
path = os.path.join(run.tmp, "huge-count.clip")
_, baseline = kv("huge-count-baseline", setup("T") + [f"clipboard load {path}", "project P select T", "layers P dump"])
done, seconds = kv("huge-count-timed", setup("T") + [f"clipboard load {path}", "project P select T",
                                                     "project P action paste", "layers P dump"])
check(seconds - baseline < 5 and [r[2] for r in tree(done.stdout)] == ["T", "B"],
      f"huge count: {seconds:.1f} s against {baseline:.1f} s without the paste, {tree(done.stdout)}")

# A dependency material whose name exists is left as it is; a new one whose file lies inside the
# copying project's folder gets that file.
Image.new("RGB", (2, 2), (10, 200, 10)).save(os.path.join(folder, "inside.png"))
first = block("Deps", [("count", i32(1))]) + block("dep", [("str", string(tex("inside.png"))), ("name", string("Mine")),
                                                           ("type", b"LTAM")])
second = block("Deps", [("count", i32(1))]) + block("dep", [("str", string(tex("../outside/secret.png"))),
                                                            ("name", string("Mine")), ("type", b"LTAM")])
a = run.write("dep1.clip", "\n".join(payload_lines("Layers", meta(1) + one, folder) +
                                     payload_lines("Layer-Deps", first, folder)) + "\n")
b = run.write("dep2.clip", "\n".join(payload_lines("Layers", meta(1) + one, folder) +
                                     payload_lines("Layer-Deps", second, folder)) + "\n")
done, _ = kv("deps", setup("T") + [f"clipboard load {a}", "project P select T", "project P action paste",
                                   "clipboard material Mine", f"clipboard load {b}", "project P action paste",
                                   "clipboard material Mine"])
mats = re.findall(r'material name="Mine" exists=1 hash=(\S+) albedo="([^"]*)"', done.stdout)
check(len(mats) == 2 and mats[0] == mats[1] and mats[0][1].endswith("proj/inside.png"), f"existing material: {mats}")

sys.exit(1 if run.failures else 0)
