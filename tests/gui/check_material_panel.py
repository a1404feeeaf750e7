#!/usr/bin/env python3
"""The material editor panel through kvtool gui run: field controls edit and commit (colour
picker, number box with a decimal comma, check box, list box), the saved scene holds the values
and reads back; the float slider's response curve and its live and released changes; the slot
lists fill and empty slots and keep the drawers' open state for the next panel; the copy and
paste rows' enable tests; the custom shader's list, parameters, reload, clear and edit."""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guirun import Checks  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun  # noqa: E402
import storedblocks  # noqa: E402


def material_payload(text):
    """The hex of a "Material" clipboard payload: one "Mat" block with the text and a name."""
    return storedblocks.block("Mat", [("str", storedblocks.text(text)), ("name", storedblocks.text(""))]).hex()

KVTOOL = sys.argv[1]
RUN = CheckRun("kvmatpanel")
c = Checks(KVTOOL)
c.failures = RUN.failures
TMP = RUN.tmp

TRI = RUN.write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Grey\nf 1 2 3\n")
SCENE = os.path.join(TMP, "s.qxscene")
done = subprocess.run([KVTOOL, "scene", "run", RUN.write("s.txt", "new\nmesh T %s\nsave %s\n" % (TRI, SCENE))],
                      capture_output=True, text=True, timeout=300)
if done.returncode != 0:
    raise SystemExit("scene run failed:\n" + done.stderr[-3000:])


def script(text, name):
    """Runs a script with the scratch folder as its --out folder (snapshots stay there)."""
    path = RUN.write(name + ".kvs", text)
    r = subprocess.run([KVTOOL, "gui", "run", path, "--out", TMP], capture_output=True, text=True, timeout=600)
    c.check(r.returncode == 0, "%s: exit %d: %s" % (name, r.returncode, r.stderr.strip().splitlines()[-1:]))
    prints = {}
    for line in r.stdout.splitlines():
        key, sep, value = line.partition("=")
        if not sep:
            continue
        if key == "log":
            parsed = value.split(",") if value else []
        else:
            try:
                parsed = json.loads(value)
            except ValueError:
                parsed = value
        prints.setdefault(key, []).append(parsed)
    return prints


def run(body, name):
    return script("main 800 900\nscene %s\nadd matpanel mp scene:Grey\npass\n%s" % (SCENE, body), name)


def enter(box, text):
    return "click %s\ncombo Ctrl+A\ntype %s\nkey Return\npass\n" % (box, text)


QUADS = {}


def title_point(drawer):
    """The left part of the drawer's title row (its content fills the rest), from its centre."""
    if drawer not in QUADS:
        QUADS[drawer] = run("print quad %s\n" % drawer, "quad").get("quad", [[0, 0, 0, 0]])[0]
    l, b, r, t = QUADS[drawer]
    return 20 - (r - l) / 2, (t - b) / 2 - 5


# 1. Round trip: the albedo colour through the picker, a float typed with a decimal comma, a
# bool toggled, an enum chosen; one change event per commit; the saved file reads back.
SAVED = os.path.join(TMP, "out.qxscene")
p = run("print events\nclick mp/SRAlbedo/Color\n" + enter("colorpicker.hex", "336699") +
        "click colorpicker.ok\npass\nprint events\n" + enter("mp/SRMicrosurface/Roughness.box", "0,25") +
        "print events\nclick \"mp/SRSurface/Flip X\"\npass\nprint events\n"
        "choose mp/SRMicrosurface/Channel G\npass\nprint events\nprint value mp/SRMicrosurface/Roughness.box\n"
        "scene save %s\n" % SAVED, "roundtrip")
events = p.get("events", [])
c.check(events[:1] == [[]], "no event before an edit: %r" % events[:1])
c.check(events[1:] == [[[4, False]], [[64, False]], [[2, False]], [[64, False]]],
        "one event per commit with the slot's bit: %r" % events[1:])
c.check(p.get("saved") == [1], "scene save: %r" % p.get("saved"))
data = open(SAVED, "rb").read() if os.path.exists(SAVED) else b""
for line in (b"Roughness = 0.25", b"Flip X = 1", b"Channel = 1"):
    c.check(line in data, "the saved scene holds %r" % line)
# #336699 in linear values, written as the shortest texts of their floats.
colour = next((m for m in re.finditer(rb"Color = (\S+) (\S+) (\S+)\n", data)
               if all(abs(float(v) - e) < 5e-7 for v, e in zip(m.groups(), (0.0331048, 0.132868, 0.318547)))), None)
c.check(colour is not None,
        "the saved scene holds the picked colour: %r" % (colour.group(0) if colour else None))
p = script("main 800 900\nscene %s\nadd matpanel mp scene:Grey\nprint material mp\n" % SAVED, "readback")
text = (p.get("material") or [""])[0]
for line in ("Roughness = 0.25", "Flip X = 1", "    Channel = 1\n    Roughness",
             colour.group(0).decode() if colour else "Color = ?"):
    c.check(line in text, "read back: %r in the material" % line)

# A number box refuses what is no finite number: the field keeps its value, no change event is
# posted, and the saved scene keeps the whole material (a "nan" line used to end its reading).
NANSAVED = os.path.join(TMP, "nan.qxscene")
ROUGH = "mp/SRMicrosurface/Roughness.box"
p = run("print events\n" + enter(ROUGH, "0.4") + enter(ROUGH, "nan") + enter(ROUGH, "1e99") +
        "print events\nprint value %s\nscene save %s\n" % (ROUGH, NANSAVED), "nonfinite")
c.check(p.get("events", [])[1:] == [[[64, False]]], "one event, for 0.4 only: %r" % p.get("events"))
c.check(p.get("value") == [0.4], "the box shows the kept value: %r" % p.get("value"))
data = open(NANSAVED, "rb").read() if os.path.exists(NANSAVED) else b""
c.check(b"Roughness = 0.4\n" in data and b"nan" not in data and b"inf" not in data,
        "the saved scene holds the kept roughness and no non-number")
p = script("main 800 900\nscene %s\nadd matpanel mp scene:Grey\nprint material mp\n" % NANSAVED, "nanreadback")
text = (p.get("material") or [""])[0]
c.check("Roughness = 0.4\n" in text and "@Sub SRMerge" in text, "read back: the whole material, roughness 0.4")

# 2. The slider's response curve, read off snapshots: the knob is the widest run of the knob's
# grey (200) in a slider row. "Depth" (0 to 0.5, exponent 2) holds 0.03; "Depth Center" (0 to
# 1, linear) is shown at 0.5, 0 and 1. Dragging logs live changes, the release one commit.
def knobs(path):
    from PIL import Image
    im = Image.open(path).convert("RGB")
    w, h = im.size
    px = im.load()
    blobs = []
    for y in range(h):
        best = None
        x = 0
        while x < w:
            if px[x, y] == (200, 200, 200):
                start = x
                while x < w and px[x, y] == (200, 200, 200):
                    x += 1
                if x - start >= 8 and (best is None or x - start > best[1] - best[0]):
                    best = (start, x)
            x += 1
        if best is None:
            continue
        if blobs and blobs[-1][0] == y - 1:
            last = blobs[-1]
            blobs[-1] = (y, best if best[1] - best[0] > last[1][1] - last[1][0] else last[1], last[2] + 1)
        else:
            blobs.append((y, best, 1))
    # Knobs are at least five rows high; the drawers' arrows are flatter.
    return [(b[1][0] + b[1][1]) / 2.0 for b in blobs if b[2] >= 5]


p = run("choose mp/SRSurface/list Parallax\npass\nprint log\nsnapshot mp a.png\n" +
        enter("\"mp/SRSurface/Depth Center.box\"", "0") + "snapshot mp b.png\n" +
        enter("\"mp/SRSurface/Depth Center.box\"", "1") + "snapshot mp c.png\nprint log\n"
        "move mp/SRSurface/Depth.slider\npress\nmove mp/SRSurface/Depth.slider 10 0\n"
        "move mp/SRSurface/Depth.slider 20 0\nrelease\npass\nprint log\n", "curve")
shots = [knobs(os.path.join(TMP, n)) for n in ("a.png", "b.png", "c.png")] if os.path.exists(os.path.join(TMP, "c.png")) else []
if len(shots) == 3 and all(len(k) >= 2 for k in shots):
    depth, mid = shots[0][0], shots[0][1]
    x0, x1 = shots[1][1], shots[2][1]
    c.check(abs(mid - (x0 + x1) / 2) <= 1, "exponent 1 is linear: 0.5 at %g between %g and %g" % (mid, x0, x1))
    want = x0 + (0.03 / 0.5) ** 0.5 * (x1 - x0)
    c.check(abs(depth - want) <= 1, "exponent 2: the knob at %g, the square root puts it at %g" % (depth, want))
else:
    c.check(False, "knobs found on the snapshots: %r" % shots)
logs = p.get("log", [[], []])
c.check(logs[-1][-1:] == ["mp.commit"] and len(logs[-1]) >= 2 and set(logs[-1][:-1]) == {"mp.live"},
        "a drag logs live changes, then one commit: %r" % logs[-1])

# 3. Slot lists: "None" empties a slot, a label fills one; drawers keep their open state.
p = run("choose mp/SRSurface/list None\npass\nprint slots mp\nprint events\nprint material mp\n"
        "choose mp/SROcclusion/list Occlusion\npass\nprint slots mp\nprint events\nprint material mp\n"
        "move mp/SRAlbedo/drawer %g %g\nclick\npass\nadd matpanel mq scene:Grey\nprint slots mq\n"
        % title_point("mp/SRAlbedo/drawer"), "slots")
slots = p.get("slots", [])
if len(slots) == 3:
    s1, s12, again = ({d["slot"]: d for d in s} for s in slots)
    c.check((s1[1]["list"], s1[1]["open"], s1[1]["enabled"]) == ("-", False, False), "None: %r" % s1[1])
    c.check((s12[12]["list"], s12[12]["open"], s12[12]["enabled"]) == ("Occlusion", True, True),
            "a label fills and opens: %r" % s12[12])
    c.check(s1[2]["open"] and not again[2]["open"], "the albedo drawer's toggle is kept: %r" % again[2])
    c.check(s1[15]["title"] == "Texture" and s1[3]["title"] == "Diffusion:", "titles: %r" % s1[3])
else:
    c.check(False, "three slot prints: %r" % slots)
c.check(p.get("events", [])[:2] == [[[2, True]], [[4096, True]]], "replaced events: %r" % p.get("events"))
materials = p.get("material", ["", ""])
c.check("SRSurface" not in materials[0] and "@Sub SROcclusion = SROcclusionMap" in materials[1],
        "the slots' sections: %r" % [m[:60] for m in materials])

# 4. Paste rows: a "Material" payload naming the slot (also inside another word) enables it.
def menus(clip, drawer):
    x, y = title_point(drawer)
    body = ("clipboard Material %s\n" % material_payload(clip) if clip else "") + \
        "move %s %g %g\nclick right\npass\nprint menus\nkey Escape\npass\n" % (drawer, x, y)
    p = run(body, "paste")
    return (p.get("menus") or [[{}]])[0][0].get("disabled")


c.check(menus("x" + "@Sub SRSurfaceX", "mp/SRSurface/drawer") == [], "surface paste enabled by a word holding SRSurface")
c.check(menus(None, "mp/SRSurface/drawer") == ["Paste Surface Data"], "no payload: paste disabled")
c.check(menus("@Sub SRAlbedo = SRAlbedoMap\n@End\n", "mp/SRSurface/drawer") == ["Paste Surface Data"],
        "a payload without the identifier: paste disabled")
c.check(menus("anything", "mp/SRMerge/drawer") == [], "Paste Texture Settings with any payload")

# The slot menus read the clipboard as they open, not each frame they are drawn (a copied
# material was decoded every frame and the open menu crawled): a payload put there by another
# program while the menu is open leaves the paste row as the menu opened.
for drawer, row in (("mp/SRSurface/drawer", "Paste Surface Data"), ("mp/SRMerge/drawer", "Paste Texture Settings")):
    x, y = title_point(drawer)
    p = run("move %s %g %g\nclick right\npass\nclipboard Material %s\ndraw 2\nprint menus\n"
            % (drawer, x, y, material_payload("@Sub SRSurface = SRSurface\n@End\n")), "menuclip")
    shown = (p.get("menus") or [[{}]])[0][0].get("disabled")
    c.check(shown == [row], "%s as the menu opened: %r" % (row, shown))

# The paste row takes the slot's section from the payload into the shown material, the panel
# is built again over it; the copy row puts the whole material on the clipboard.
x, y = title_point("mp/SRAlbedo/drawer")
clip = "@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.25 0\n@End\n\n@Sub SRMerge = SRMerge\n@End\n"
p = run("print events\nclipboard Material %s\nmove mp/SRAlbedo/drawer %g %g\nclick right\npass\n"
        "move \"menu:Paste Albedo Data\"\nclick\npass\nprint events\nprint material mp\nprint value mp/SRAlbedo/Color\n"
        "move mp/SRAlbedo/drawer %g %g\nclick right\npass\nmove \"menu:Copy Albedo Data\"\nclick\npass\n"
        "print clipboard\n" % (material_payload(clip), x, y, x, y), "pastecopy")
text = (p.get("material") or [""])[0]
c.check("Color = 0.5 0.25 0" in text and "SRReflectivityMetalnessMap" in text and text.count("@Sub SRMerge") == 1,
        "the albedo section pasted, the other slots kept: %r" % text[:400])
c.check(p.get("events", [[], []])[1:] == [[[4, True]]], "one replaced event for the pasted slot: %r" % p.get("events"))
c.check(p.get("value") == [[0.5, 0.25, 0]], "the rebuilt panel shows the pasted colour: %r" % p.get("value"))
board = (p.get("clipboard") or [{}])[0]
c.check("Material" in board.get("types", []), "copy puts a Material payload on the clipboard: %r" % board)

# 5. The custom shader: the folder's stage files in the list, the parameters of the chosen one,
# reload keeping an edited value, clear, and edit handing only a listed file to the shell.
CUSTOM = os.path.join(TMP, "custom", "data", "shader", "mat", "custom")
os.makedirs(CUSTOM)
RUN.write("custom/data/shader/mat/custom/glow.frag",
          "uniform float uStrength; // min 0 max 10 default 2\n"
          "uniform vec3 uTint; // color default 1 0.5 0\n"
          "uniform int uMode; // labels A B C\n")
RUN.write("custom/data/shader/mat/custom/glow.vert", "uniform float uVertOnly; // default 0.5\n")
BAD = RUN.write("bad.mat", '@Sub SRExtra = SRCustom\n    ShaderFilePath = "../x.frag"\n@End\n\n'
                           "@Sub SRMerge = SRMerge\n@End\n")
p = script("main 800 900\ncustomdir %s\nscene %s\nadd matpanel mp scene:Grey\n"
           "choose mp/SRExtra/list Custom\npass\nchoose mp/SRExtra/shader glow.vert\npass\nprint material mp\n"
           "choose mp/SRExtra/shader glow.frag\npass\nprint material mp\n"
           "print value mp/SRExtra/uStrength\nprint value mp/SRExtra/uTint\nprint value mp/SRExtra/uMode\n"
           "choose mp/SRExtra/uMode C\npass\nprint menus\n" % (os.path.join(TMP, "custom"), SCENE)
           + enter("mp/SRExtra/uStrength.box", "5") + "click mp/SRExtra/reload\npass\n"
           "print value mp/SRExtra/uStrength\nprint material mp\nclick mp/SRExtra/edit\npass\nprint shell\n"
           "click mp/SRExtra/clear\npass\nprint value mp/SRExtra/shader\nprint material mp\nprint logged\n"
           "add matpanel mb %s\nclick mb/SRExtra/edit\npass\nprint shell\nprint logged\n" % BAD, "custom")
mats = p.get("material", [])
c.check(len(mats) == 4, "four material prints: %d" % len(mats))
if len(mats) == 4:
    c.check('ShaderFilePath = "glow.vert"' in mats[0] and "uVertOnly = 0.5" in mats[0], "glow.vert chosen: %r" % mats[0][-300:])
    c.check('ShaderFilePath = "glow.frag"' in mats[1] and "uVertOnly" in mats[1] and "uMode = 1" in mats[1],
            "glow.frag reads the same five stage files: %r" % mats[1][-300:])
    c.check("uStrength = 5" in mats[2] and "ReloadSeed" in mats[2], "reload keeps the edited value: %r" % mats[2][-300:])
    c.check('ShaderFilePath = ""' in mats[3] and "uStrength" not in mats[3], "clear: %r" % mats[3][-300:])
c.check(p.get("value", [])[:5] == ["2.000000", [1, 0.5, 0], 1, "5.000000", "-1.000000"] or
        p.get("value", [])[:5] == [2, [1, 0.5, 0], 1, 5, -1], "parameter values: %r" % p.get("value"))
c.check(len(mats) == 4 and "uMode = 2" in mats[2], "the enum's third label chosen")
shells = p.get("shell", [])
c.check(shells[:1] == [[os.path.join(CUSTOM, "glow.frag")]], "edit hands the listed file to the shell: %r" % shells)
c.check(shells[1:] == [[]], "a scene's ../x.frag is not opened: %r" % shells[1:])
logged = " ".join(p.get("logged", [[], []])[-1])
c.check('the shader "../x.frag" is not a file of the custom shader folder' in logged, "the refusal is logged: %r" % logged[-300:])

sys.exit(c.finish())
