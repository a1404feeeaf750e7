#!/usr/bin/env python3
"""The render object's panel through kvtool gui run: its drawers and controls with their labels,
tooltip keys and enabled states, the change rules of the ray-tracing and sample entries, the
power-of-two sample steps, the denoise rules, the occlusion rows by mode with their shared
controls, and the reflection switches."""
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "testutil"))
from checkrun import CheckRun, printed as values  # noqa: E402

KVTOOL = sys.argv[1]
RUN = CheckRun("kvrenderpanel")
RP = '"rp/%s"'

r = subprocess.run([KVTOOL, "scene", "run", RUN.write("empty.txt", "new\nsave %s\n" % os.path.join(RUN.tmp, "e.qxscene"))],
                   capture_output=True, text=True, timeout=300)
RUN.check(r.returncode == 0, "scene run: %s" % r.stderr[-2000:])
SCENE = os.path.join(RUN.tmp, "e.qxscene")


def gui_run(name, body, pre=""):
    """The render panel in window rp over the empty scene (pre runs before it is built); returns
    the printed (key, value) pairs."""
    head = "main 900 2400\nscene %s\n%sadd objpanel rp Render\npass\n" % (SCENE, pre)
    return RUN.gui_script(KVTOOL, name, head + body)


def controls(panel):
    return {c["name"][3:]: c for c in panel["controls"]}


def panels(out):
    return [controls(p) for p in values(out, "panel")] or [{}]


def enter(name, text):
    return "click %s\ncombo Ctrl+A\ntype %s\nkey Return\npass\n" % (RP % name, text)


# The listing: the lighting drawers in order with their indents, and every control with its kind,
# label, tooltip key and enabled state as a default render object shows them.
out = gui_run("listing", "print panel rp\n")
panel = (values(out, "panel") or [{"drawers": [], "controls": []}])[0]
drawers = [(d["title"], d["indent"], d["open"]) for d in panel["drawers"]]
RUN.check(drawers == [("Lighting", 0, True), ("Ray Tracing", 1, True), ("Viewport", 1, True), ("Denoise", 1, True),
                      ("Raster", 1, True), ("Shadows", 1, True), ("Occlusion", 1, True), ("Reflection", 1, True),
                      ("Common", 1, True), ("Output", 0, True), ("Image", 1, True), ("Denoise", 1, True),
                      ("Video", 1, True), ("Denoise", 1, True), ("Render Cameras", 0, True), ("Render Passes", 0, True),
                      ("Watermark", 0, True)], "drawers: %s" % drawers)
RUN.check([d["minor"] for d in panel["drawers"] if d["title"] in ("Image", "Video")] == [True, True], "minor outputs")
T, F = True, False
TABLE = [
    ("Ray Tracing/Use Ray Tracing", "checkbox", "render_rt_enable", T),
    ("Ray Tracing/Caustics", "listbox", "render_rt_caustics", T),
    ("Ray Tracing/Advanced Light Sampling", "checkbox", "render_rt_advanced_sampling", T),
    ("Ray Tracing/Bounces.box#2", "textbox", "render_rt_reflection_bounces", T),
    ("Ray Tracing/Bounces.box", "spinner", "render_rt_reflection_bounces", T),
    ("Ray Tracing/Transmission.box#2", "textbox", "render_rt_transmission_bounces", T),
    ("Ray Tracing/Transmission.box", "spinner", "render_rt_transmission_bounces", T),
    ("Ray Tracing/Direct Radiance Clamp", "slider", "render_rt_clamp", T),
    ("Ray Tracing/Indirect Radiance Clamp", "slider", "render_rt_indirect_clamp", T),
    ("Ray Tracing/Diffuse Intensity", "slider", "render_rt_diffuse_intensity", T),
    ("Ray Tracing/Reflection Intensity", "slider", "render_rt_reflection_intensity", T),
    ("Viewport/Samples.box#2", "textbox", "render_rt_accumulate", T),
    ("Viewport/Samples.box", "spinner", "render_rt_accumulate", T),
    ("Viewport/Rays Per Pixel", "listbox", "render_rt_spp", T),
    ("Denoise/Denoise", "listbox", "render_rt_denoise_mode", T),
    ("Denoise/Quality", "listbox", "render_rt_denoise_quality", T),
    ("Denoise/Denoise Strength", "slider", "render_rt_denoise", T),
    # Mode CPU: the real-time controls are off.
    ("Denoise/Real-Time", "checkbox", "render_rt_denoise_realtime", F),
    ("Denoise/Fade", "checkbox", "render_rt_denoise_fade", F),
    ("Denoise/Start At.box#2", "textbox", "render_rt_denoise_start", F),
    ("Denoise/Start At.box", "spinner", "render_rt_denoise_start", F),
    ("Shadows/Shadow Quality", "listbox", "render_lighting_shadowRes", T),
    ("Shadows/Use Cascades", "checkbox", "render_lighting_cascadingShadows", T),
    ("Shadows/Cascade Distance", "slider", "render_lighting_cascadeDistance", T),
    ("Occlusion/Ambient Occlusion", "listbox", "render_lighting_ambientocclusion", T),
    ("Occlusion/Ambient", "checkbox", "render_lighting_aocompositeAmbient", T),
    ("Occlusion/Diffuse", "checkbox", "render_lighting_aocompositeDiffuse", T),
    ("Occlusion/Specular", "checkbox", "render_lighting_aocompositeSpecular", T),
    ("Occlusion/Occlusion Color", "colorpicker", "render_lighting_aocolor", T),
    ("Occlusion/Occlusion Strength", "slider", "render_lighting_aostrength", T),
    ("Occlusion/Occlusion Size", "slider", "render_lighting_aosize", T),
    # Local reflections and diffuse start off: their sliders and boxes are disabled.
    ("Reflection/Local Reflections", "checkbox", "render_lighting_localreflections", T),
    ("Reflection/Reflection Intensity", "slider", "render_lighting_localreflectionbright", F),
    ("Reflection/Reflection Intensity.box", "textbox", "render_lighting_localreflectionbright", F),
    ("Reflection/Local Diffuse", "checkbox", "render_lighting_localdiffuse", T),
    ("Reflection/Diffuse Intensity", "slider", "render_lighting_localdiffusebright", F),
    ("Reflection/Diffuse Distance.box", "textbox", "render_lighting_localdiffusedist", F),
    ("Common/Shadow Offset", "slider", "render_lighting_shadowBias", T),
    ("Denoise/Denoise#2", "listbox", "capture_image_denoise_mode", T),
    ("Denoise/Quality#2", "listbox", "capture_image_denoise_quality", T),
    ("Denoise/Denoise Strength#2", "slider", "capture_image_denoise", T),
    ("Denoise/Denoise#3", "listbox", "capture_image_denoise_mode", T),
]
# The image and the video drawer hold the same rows with their own keys (the video's "x" has none).
for drawer, k in (("Image", "image"), ("Video", "video")):
    TABLE += [
        (drawer + "/textbox", "textbox", "capture_%s_path" % k, T),
        (drawer + "/...", "button", "capture_%s_browse" % k, T),
        (drawer + "/Resolution", "text", "capture_%s_size" % k, T),
        (drawer + "/Resolution.box", "textbox", "capture_%s_width" % k, T),
        (drawer + "/x", "text", "capture_image_height" if k == "image" else None, T),
        (drawer + "/Resolution:.x", "textbox", "capture_%s_height" % k, T),
        (drawer + "/Resolution:.x.spin", "spinner", "capture_%s_size" % k, T),
        (drawer + "/Resolution:.x#2", "listbox", "capture_image_resolutionpresets", T),
        (drawer + "/Format", "listbox", "capture_%s_format" % k, T),
        (drawer + "/Overwrite Existing", "checkbox", "capture_image_overwrite", T),
        (drawer + "/Samples.box#2", "textbox", "capture_image_sampling", T),
        (drawer + "/Samples.box", "spinner", "capture_image_sampling", T),
        (drawer + "/Transparency", "checkbox", "capture_%s_transparency" % k, T),
        (drawer + "/Render " + drawer, "button", "rendersceneobject_render_" + k, T),
        (drawer + "/Open %s Location..." % drawer, "button", "rendersceneobject_open_%s_location" % k, T),
    ]
TABLE += [("Video/Compression Quality", "slider", "capture_video_quality", T),
          ("Video/Compression Quality.box", "textbox", "capture_video_quality", T)]
c = controls(panel)
for name, kind, key, enabled in TABLE:
    got = c.get(name)
    RUN.check(got is not None and (got["kind"], got["tooltip"], got["enabled"]) == (kind, key, enabled),
              "%s: %s" % (name, got))
# Each whole-number setting has its spinner first and then its number box, which shows the
# default as a whole number ("256", not "256.0").
WHOLE = {"Ray Tracing/Bounces": "1", "Ray Tracing/Transmission": "4", "Viewport/Samples": "256",
         "Denoise/Start At": "1", "Image/Samples": "256", "Video/Samples": "256"}
order = list(c)
for row, shown in WHOLE.items():
    names = [row, row + ".box", row + ".box#2"]
    RUN.check(all(n in c for n in names) and [order.index(n) for n in names] == sorted(order.index(n) for n in names)
              and [c[n]["kind"] for n in names] == ["text", "spinner", "textbox"] and c[names[2]]["text"] == shown,
              "%s: %s" % (row, [c.get(n) for n in names]))
LABELLED = {n: c[n]["label"] for n in c if c[n]["label"] and c[n]["kind"] != "text"}
RUN.check(all(n.split("/")[-1].split("#")[0] == label for n, label in LABELLED.items()),
          "labels: %s" % [(n, label) for n, label in LABELLED.items() if n.split("/")[-1].split("#")[0] != label])
RUN.check([c[n]["label"] for n in c if n.startswith("Occlusion/")].count("Ray Distance") == 0,
          "screen occlusion shows no ray rows")

# The entry rules: bounces at most 64, a radiance clamp at its right end means none, samples in
# 1..65536 with the denoise start lowered to them.
ENTRIES = [
    ("Ray Tracing/Bounces.box#2", "70", "rtNBnc", "64"),
    ("Ray Tracing/Transmission.box#2", "12", "rtNBncT", "12"),
    ("Ray Tracing/Direct Radiance Clamp.box", "1000", "rtClamp", "inf"),
    ("Ray Tracing/Indirect Radiance Clamp.box", "999", "rtClampI", "999"),
    ("Viewport/Samples.box#2", "0", "acmCount", "1"),
    ("Viewport/Samples.box#2", "100000", "acmCount", "65536"),
]
body = "".join(enter(name, text) + "print setting %s\n" % tag for name, text, tag, _ in ENTRIES)
body += "rendersetting rtDnWhen 300\n" + enter("Viewport/Samples.box#2", "128") + "print setting rtDnWhen\n"
# typeinto finds a box by the label beside it or by its setting's tag.
body += "typeinto Transmission 99\ntypeinto \"Indirect Radiance Clamp\" 5000\nprint setting rtNBncT\nprint setting rtClampI\n"
body += "typeinto imgW 640\ntypeinto rtDnS 0.25\nprint setting imgW\nprint setting rtDnS\n"
# A denoise strength typed outside 0..1 takes the nearer end, as a reopened scene would read it.
body += "".join("typeinto %s %s\nprint setting %s\n" % (tag, text, tag)
                for tag, text in (("rtDnS", "5"), ("imgDnS", "-2"), ("vidDnS", "1.5")))
out = gui_run("entries", body)
got = [v for k, v in out if k in ("rtNBnc", "rtNBncT", "rtClamp", "rtClampI", "acmCount", "rtDnWhen")]
RUN.check(got == [e[3] for e in ENTRIES] + ["128", "64", "inf"], "entries: %s" % got)
RUN.check(values(out, "imgW") == ["640"] and values(out, "rtDnS") == ["0.25", "1"] and
          values(out, "imgDnS") == ["0"] and values(out, "vidDnS") == ["1"],
          "typeinto by tag: %s %s" % (values(out, "imgW"), values(out, "rtDnS")))

# The samples spinner steps to powers of two: up from 256 to 512, down from 256 to 128, and up
# from 300 to 512.
SPIN = RP % "Viewport/Samples.box"
body = ("move %s 0 2\npress\nrelease\npass\nprint setting acmCount\n" % SPIN +
        "rendersetting acmCount 256\npass\nmove %s 0 -2\npress\nrelease\npass\nprint setting acmCount\n" % SPIN +
        "rendersetting acmCount 300\npass\nmove %s 0 2\npress\nrelease\npass\nprint setting acmCount\n" % SPIN)
RUN.check(values(gui_run("spinner", body), "acmCount") == ["512", "128", "512"], "sample steps")

# Denoise: no GPU denoiser here, so "GPU" is disabled and choosing it changes nothing; "High"
# is offered only in CPU mode. With GPU mode and real-time off only "Real-Time" is enabled, and
# turning it on enables "Fade" and "Start At", whose entries stay in 1..samples.
body = ("click %s\npass\nprint menus\nkey Escape\npass\n" % (RP % "Denoise/Denoise") +
        "choose %s GPU\npass\nkey Escape\npass\nprint setting rtDnM\n" % (RP % "Denoise/Denoise") +
        "choose %s Off\npass\nclick %s\npass\nprint menus\nkey Escape\npass\n" % (RP % "Denoise/Denoise",
                                                                                 RP % "Denoise/Quality"))
out = gui_run("denoise", body)
menus = values(out, "menus")
RUN.check(len(menus) == 2 and "GPU" in menus[0][-1]["disabled"] and "CPU" not in menus[0][-1]["disabled"],
          "mode menu: %s" % menus[:1])
RUN.check(values(out, "rtDnM") == ["1"], "GPU not chosen: %s" % values(out, "rtDnM"))
RUN.check(len(menus) == 2 and menus[1][-1]["disabled"] == ["High"], "quality menu off CPU: %s" % menus[1:])

body = ("print panel rp\nclick %s\npass\nprint panel rp\n" % (RP % "Denoise/Real-Time") +
        enter("Denoise/Start At.box#2", "0") + "print setting rtDnWhen\n" +
        enter("Denoise/Start At.box#2", "1000") + "print setting rtDnWhen\n")
out = gui_run("realtime", body, pre="rendersetting rtDnM 2\nrendersetting rtDnRt 0\nrendersetting acmCount 200\n")
ps = panels(out)
names = ["Denoise/Real-Time", "Denoise/Fade", "Denoise/Start At.box#2", "Denoise/Start At.box"]
states = [[p.get(n, {}).get("enabled") for n in names] for p in ps]
RUN.check(states == [[T, F, F, F], [T, T, T, T]], "GPU real-time states: %s" % states)
RUN.check(values(out, "rtDnWhen") == ["1", "200"], "start entries: %s" % values(out, "rtDnWhen"))

# Occlusion: "Ray Traced" replaces the strength and size rows by the ray-traced strength and the
# distance rows, stored values untouched; the distance follows its switch. A second panel built
# later takes the shared controls, bound to its own object.
AO = RP % "Occlusion/Ambient Occlusion"
body = ("choose %s \"Ray Traced\"\npass\nprint panel rp\nprint setting occStr\nprint setting occSize\n" % AO +
        "print setting occMode\nclick %s\npass\nprint panel rp\nprint setting occRTURD\n" %
        (RP % "Occlusion/Ray Traced Distance"))
out = gui_run("occlusion", body)
ps = panels(out)
occ = [[n[len("Occlusion/"):] for n in p if n.startswith("Occlusion/")] for p in ps]
RUN.check(len(occ) == 2 and occ[0] == ["Ambient Occlusion", "Ambient", "Diffuse", "Specular", "Occlusion Color",
                                       "Occlusion Strength", "Occlusion Strength.box", "Ray Traced Distance",
                                       "Ray Distance", "Ray Distance.box"], "ray-traced rows: %s" % occ[:1])
RUN.check([[round(float(v), 6) for v in values(out, k)] for k in ("occStr", "occSize", "occMode", "occRTURD")] ==
          [[1.5], [0.04], [2], [1]],
          "occlusion settings: %s" % out[-6:])
dist = [p.get("Occlusion/Ray Distance", {}).get("enabled") for p in ps]
RUN.check(dist == [F, T], "ray distance follows its switch: %s" % dist)

body = ("rendersetting occMode 1\nscene %s\nadd objpanel rq Render\npass\n" % SCENE +
        "choose \"rq/Occlusion/Ambient Occlusion\" \"Ray Traced\"\npass\nprint panel rp\nprint panel rq\n"
        "print setting occMode\n")
out = gui_run("shared", body)
ps = panels(out)
counts = [sum(1 for n in p if n.endswith("/Ambient Occlusion")) for p in ps]
RUN.check(counts == [0, 1], "one set of occlusion controls: %s" % counts)
RUN.check(values(out, "occMode") == ["2"], "bound to the last panel's object: %s" % values(out, "occMode"))

# Shadow quality stores the chosen item's value; the reflection switches enable their rows.
body = ("choose %s Mega\npass\nprint setting shadRes\nclick %s\nclick %s\npass\nprint panel rp\n" %
        (RP % "Shadows/Shadow Quality", RP % "Reflection/Local Reflections", RP % "Reflection/Local Diffuse"))
out = gui_run("raster", body)
RUN.check(values(out, "shadRes") == ["2"], "shadow quality: %s" % values(out, "shadRes"))
p = panels(out)[-1]
RUN.check(all(p.get("Reflection/" + n, {}).get("enabled") for n in
              ("Reflection Intensity", "Reflection Intensity.box", "Diffuse Intensity", "Diffuse Distance.box")),
          "reflection rows enabled")

# Output: the path's extension picks the format and a chosen format renames the path; the video
# list places "AVI Lossless" first; presets, the size spinner's doubling and halving, the samples
# steps and limits; "Render Image" writes its file; "Open Image Location..." opens the output's
# folder and nothing for a missing one.
OUT = os.path.join(RUN.tmp, "renders")
os.makedirs(OUT)
CLOSED = "open rp/Lighting 0\npass\n"
IMG, VID = "Image/textbox", "Video/textbox"
body = (CLOSED + enter(IMG, OUT + "/shot.exr") + "print setting imgFmt\nrendersetting imgFmt 6\n" +
        enter(IMG, OUT + "/other.exr") + "print setting imgFmt\n" + enter(IMG, OUT + "/shot.png") +
        "choose %s JPEG\npass\nprint setting imgPath\nprint setting imgFmt\n" % (RP % "Image/Format") +
        enter(VID, OUT + "/clip.avi") + "print setting vidFmt\nprint panel rp\n" +
        "choose %s PNG\npass\nprint setting vidFmt\nprint setting vidPath\n" % (RP % "Video/Format") +
        # "..." takes the save dialog's path and its format; a cancelled dialog changes nothing.
        "dialog %s/pick.tga\nclick \"rp/Image/...\"\npass\ndialog cancel\nclick \"rp/Image/...\"\npass\n" % OUT +
        "print setting imgPath\nprint setting imgFmt\n")
out = gui_run("formats", body)
RUN.check(values(out, "imgFmt") == ["5", "6", "0", "2"], "image formats: %s" % values(out, "imgFmt"))
RUN.check(values(out, "imgPath") == ['"%s/shot.jpg"' % OUT, '"%s/pick.tga"' % OUT],
          "JPEG renames, browse picks: %s" % values(out, "imgPath"))
RUN.check(values(out, "vidFmt") == ["10", "1"], "video formats: %s" % values(out, "vidFmt"))
RUN.check(panels(out)[0].get("Video/Format", {}).get("value") == 0, "AVI Lossless at position 0")
RUN.check(values(out, "vidPath") == ['"%s/clip.png"' % OUT], "PNG renames the video path: %s" % values(out, "vidPath"))
# A format the lists do not hold (a file's or a script's DDS, PFM or "Auto") selects no row: not
# the video list's separator, not a row past the end.
unlisted = []
for image_format, video_format in ((7, 12), (9, 8), (12, 0)):
    out = gui_run("unlisted%d" % image_format, CLOSED + "rendersetting imgFmt %d\nrendersetting vidFmt %d\npass\n"
                  "print panel rp\n" % (image_format, video_format))
    formats = panels(out)[0]
    unlisted.append((formats.get("Image/Format", {}).get("value"), formats.get("Video/Format", {}).get("value")))
RUN.check(unlisted == [(-1, -1), (-1, -1), (-1, 3)], "unlisted formats select: %s" % unlisted)

PRESETS = RP % "Image/Resolution:.x#2"
SIZE = RP % "Image/Resolution:.x.spin"
SAMP = RP % "Image/Samples.box"
sizes = "print setting imgW\nprint setting imgH\n"
up, down = "move %s 0 2\npress\nrelease\npass\n", "move %s 0 -2\npress\nrelease\npass\n"
body = (CLOSED + "choose %s \"2560 x 1440\"\npass\n" % PRESETS + sizes +
        "choose %s \"7680 x 4320\"\npass\n" % PRESETS + sizes +
        "choose %s \"Match Viewport\"\npass\n" % PRESETS + sizes +
        "rendersetting imgW 1920\nrendersetting imgH 1080\n" + up % SIZE + sizes +
        "rendersetting imgW 1920\nrendersetting imgH 1080\n" + down % SIZE + sizes +
        "rendersetting imgW 1\nrendersetting imgH 1\n" + down % SIZE + sizes +
        # A doubling past what a side holds keeps the size (it wrapped around to 1705032704).
        enter("Image/Resolution.box", "3000000000") + "rendersetting imgH 2\n" + up % SIZE + sizes +
        "print panel rp\n")
for start, step in (("256", up), ("256", down), ("1", up), ("65536", up)):
    body += "rendersetting imgSamp %s\npass\n" % start + step % SAMP + "print setting imgSamp\n"
body += enter("Image/Samples.box#2", "0") + "print setting imgSamp\n" + enter("Image/Samples.box#2", "100000")
body += "print setting imgSamp\n"
out = gui_run("sizes", body)
w, h = values(out, "imgW"), values(out, "imgH")
# "Match Viewport" without a viewport keeps the size.
RUN.check(list(zip(w, h)) == [("2560", "1440"), ("7680", "4320"), ("7680", "4320"), ("3840", "2160"), ("960", "540"),
                              ("0", "0"), ("3000000000", "2")], "sizes: %s" % list(zip(w, h)))
# With a viewport open the preset takes the viewport's size.
shown = gui_run("matchviewport", CLOSED + "choose %s \"Match Viewport\"\npass\n" % PRESETS + sizes,
                pre="viewports vps size 640 360\nshow vps\npass\n")
RUN.check(list(zip(values(shown, "imgW"), values(shown, "imgH"))) == [("640", "360")],
          "match viewport: %s" % list(zip(values(shown, "imgW"), values(shown, "imgH"))))
RUN.check(panels(out)[0].get("Image/Resolution:.x#2", {}).get("value") == -1, "the preset list shows no choice")
RUN.check(values(out, "imgSamp") == ["512", "128", "4", "65536", "1", "65536"], "samples: %s" % values(out, "imgSamp"))

body = (CLOSED + "rendersetting imgPath %s/shot.png\nrendersetting imgW 64\nrendersetting imgH 48\n" % OUT +
        "rendersetting imgSamp 1\nclick \"rp/Image/Render Image\"\npass\npass\nprint logged\n"
        "click \"rp/Image/Open Image Location...\"\npass\nprint shell\n"
        "rendersetting imgPath %s/missing/shot.png\nclick \"rp/Image/Open Image Location...\"\npass\n" % OUT +
        "print logged\nprint shell\n" +
        # A size halved down to 0 x 0 renders nothing and says why, for a still and for frames.
        "rendersetting imgPath %s/zero.png\nrendersetting imgW 0\nrendersetting imgH 0\n" % OUT +
        "click \"rp/Image/Render Image\"\npass\npass\nprint logged\n" +
        "rendersetting vidPath %s/zero.png\nrendersetting vidFmt 1\nrendersetting vidW 0\n" % OUT +
        "rendersetting vidSamp 1\nclick \"rp/Video/Render Video\"\npass\npass\nprint logged\n" +
        # A side past the device's largest texture is refused as such, not retried as out of memory.
        enter("Image/Resolution.box", "20000") + "rendersetting imgH 2\n" +
        "click \"rp/Image/Render Image\"\npass\npass\nprint logged\n")
out = gui_run("render", body)
logged = values(out, "logged")
RUN.check(logged and "writing image %s/shot.png" % OUT in logged[0] and os.path.exists(os.path.join(OUT, "shot.png")),
          "Render Image writes: %s" % [x for x in (logged or [[]])[0] if "opening" not in x])
RUN.check(values(out, "shell") == [[OUT + "/"], []], "open location: %s" % values(out, "shell"))
RUN.check(len(logged) == 5 and logged[1] == ["file not found: %s/missing/" % OUT], "missing folder: %s" % logged[1:2])
ZERO = "cannot render an image of %s pixels: the width and the height must be at least 1"
RUN.check(logged[2:4] == [["Rendering...", ZERO % "0 x 0"], ["Rendering Video...", ZERO % "0 x 1080"]] and
          not [n for n in os.listdir(OUT) if n.startswith("zero")], "a 0 x 0 render: %s" % logged[2:4])
RUN.check(logged[4:] == [["Rendering...", "cannot render 20000x2: the largest side this device renders is 16384"]],
          "a 20000 x 2 render: %s" % logged[4:])

# Render cameras and passes: the only entry shows checked, stays set when cleared and cannot be
# removed; "Add New" offers only what is not listed, never the draft, gray or untextured view;
# the settings button follows the codes with settings; the watermark switch disables its rows.
CLOSED2 = CLOSED + "open rp/Output 0\npass\n"
CAMS, PASSES = "Render Cameras", "Render Passes"
GROUPS = {"Geometry": ["Alpha Mask", "Depth", "Incidence", "Normals", "Position"], "IDs": ["Material ID", "Object ID"],
          "Lighting": ["Ambient Occlusion", "Lighting (Direct)", "Lighting (Indirect)", "Diffuse (Complete)",
                       "Diffuse (Direct)", "Diffuse (Indirect)", "Specular (Complete)", "Specular (Direct)",
                       "Specular (Indirect)"],
          "Material Values": ["Albedo", "Emissive", "Gloss", "Metalness", "Reflectivity", "Roughness", "Transparency"]}
ADD = RP % (PASSES + "/Add New")
body = (CLOSED2 + "print panel rp\nclick %s\nclick %s\npass\n" % (RP % (CAMS + "/checkbox"), RP % (PASSES + "/checkbox")) +
        "print setting cameras\nprint setting passes\nclick %s\npass\nprint menurows\nkey Escape\npass\n" %
        (RP % (CAMS + "/Add New")) + "click %s\npass\nprint menurows\n" % ADD)
for group in GROUPS:
    body += "move \"menu:%s\"\npass\npass\nprint menurows\n" % group
body += "key Escape\npass\nkey Escape\npass\n"
out = gui_run("lists", body)
c = panels(out)[0]
single = [(c.get(n, {}).get("value"), c.get(n, {}).get("enabled")) for n in
          (CAMS + "/checkbox", CAMS + "/Main Camera.box", PASSES + "/checkbox", PASSES + "/Final Composite.box#4")]
RUN.check(single == [(True, True), (None, False), (True, True), (None, False)], "single entries: %s" % single)
RUN.check(values(out, "cameras")[0].endswith(":1") and values(out, "passes") == ["0:1"],
          "the only entries stay enabled: %s %s" % (values(out, "cameras"), values(out, "passes")))
rows = values(out, "menurows")
RUN.check(rows[:2] == [[], ["Wireframe", ">Geometry", ">IDs", ">Lighting", ">Material Values"]], "add menus: %s" % rows[:2])
RUN.check(rows[2:] == list(GROUPS.values()), "pass groups: %s" % rows[2:])

# A pass code no pass has, as a damaged file holds it: the entry is listed under a name a user
# can read, and offers no settings.
data = open(SCENE, "rb").read()
at = data.find(b"capPasM")
stored = data.find(struct.pack("<3I", 1, 0, 1), at)
RUN.check(at >= 0 and stored > at, "the empty scene's pass list is not where the check looks for it")
DAMAGED = os.path.join(RUN.tmp, "unknownpass.qxscene")
with open(DAMAGED, "wb") as f:
    f.write(data[:stored + 4] + struct.pack("<i", 999) + data[stored + 8:])
out = RUN.gui_script(KVTOOL, "unknownpass", "main 900 2400\nscene %s\nadd objpanel rp Render\npass\n" % DAMAGED +
                     CLOSED2 + "print setting passes\nprint panel rp\n")
c = panels(out)[0]
RUN.check(values(out, "passes") == ["999:1"] and c.get(PASSES + "/Unknown pass 999", {}).get("kind") == "text" and
          c.get(PASSES + "/Unknown pass 999.box", {}).get("enabled") is False,
          "an unknown pass: %s %s" % (values(out, "passes"), sorted(n for n in c if n.startswith(PASSES))))

# Every offered pass added through the menu, in turn.
# (choose opens a menu button and picks its row too.)
body = CLOSED2 + "choose %s Wireframe\npass\n" % ADD
for group, labels in GROUPS.items():
    for label in labels:
        body += "click %s\npass\nmove \"menu:%s\"\npass\npass\nclick \"menu:%s\"\npass\n" % (ADD, group, label)
body += "print setting passes\nclick %s\npass\nprint menurows\nkey Escape\npass\nprint panel rp\n" % ADD
body += "click %s\npass\nprint setting passes\n" % (RP % (PASSES + "/checkbox#2"))
body += "click %s\npass\nprint setting passes\nprint panel rp\n" % (RP % (PASSES + "/Final Composite.box#4"))
out = gui_run("allpasses", body)
codes = [4] + list(range(5, 10)) + [10, 11] + list(range(19, 28)) + list(range(12, 19))
passes = values(out, "passes")
RUN.check(passes[:1] == [",".join("%d:1" % k for k in [0] + codes)], "added passes: %s" % passes[:1])
RUN.check(values(out, "menurows") == [[">Geometry", ">IDs", ">Lighting", ">Material Values"]],
          "submenus stay: %s" % values(out, "menurows"))
c = panels(out)[0]
NAMES = {0: "Final Composite"}
NAMES.update({4: "Wireframe"})
for labels in GROUPS.values():
    for label in labels:
        NAMES[[k for k in codes if k not in NAMES][0]] = label
WITHOUT = {1, 2, 3, 5, 7, 10, 11, 13, 14, 15, 16, 17, 18, 21, 26}
settings = {k: c.get(PASSES + "/%s.box" % NAMES[k], {}).get("enabled") for k in NAMES}
RUN.check(all(settings[k] == (k not in WITHOUT) for k in settings), "settings buttons: %s" % settings)
RUN.check(passes[1:2] == [passes[0].replace("4:1", "4:0", 1)], "a second pass clears: %s" % passes[1:2])
RUN.check(len(passes) == 3 and passes[2].startswith("4:0,5:1"), "Final Composite removed: %s" % passes[2:])
RUN.check(PASSES + "/Final Composite" not in panels(out)[-1], "the panel rebuilt without the removed pass")

WM = ["Hide in Viewport", "Dark   ", "Two-Tone", "Size", "Size.box", "X Position", "X Position.box", "Y Position",
      "Y Position.box"]
out = gui_run("watermark", CLOSED2 + "print panel rp\nclick \"rp/Watermark/Use Watermark\"\npass\nprint panel rp\n"
              "print setting logo\n")
states = [[p.get("Watermark/" + n, {}).get("enabled") for n in WM] for p in panels(out)]
RUN.check(states == [[T] * 9, [F] * 9] and values(out, "logo") == ["0"], "watermark rows: %s" % states)

# The settings window of a pass opens titled after it, just right of the panel.
body = (CLOSED2 + "click %s\npass\nmove \"menu:Geometry\"\npass\npass\nclick \"menu:Depth\"\npass\n" % ADD +
        "click %s\npass\nprint frames\nprint controls componentviewsettings\nclick %s\npass\nprint frames\n"
        "print controls componentviewsettings\n" % (RP % (PASSES + "/Depth.box"), RP % (PASSES + "/Final Composite.box")))
out = gui_run("passsettings", body)
frames = [{f["name"]: f for f in fs} for fs in values(out, "frames")]
# The window is as wide as its widest row: no control of a row lies over another (the final
# composite's wireframe row overran 225 units and its slider got a negative width).
overlaps = []
for shown in values(out, "controls"):
    quads = [(c["name"], c["quad"]) for c in shown]
    overlaps += [(a, b) for i, (a, qa) in enumerate(quads) for b, qb in quads[i + 1:]
                 if qa[0] < qb[2] and qb[0] < qa[2] and qa[1] < qb[3] and qb[1] < qa[3]]
    overlaps += [(a, "its own width") for a, q in quads if q[2] < q[0]]
RUN.check(len(values(out, "controls")) == 2 and not overlaps, "pass settings controls overlap: %s" % overlaps)
captions = [f.get("componentviewsettings", {}).get("caption") for f in frames]
RUN.check(captions == ["Depth Pass Settings", "Final Composite Settings"], "settings titles: %s" % captions)
RUN.check(frames and frames[0]["componentviewsettings"]["x"] >= frames[0]["rp"]["x"] + frames[0]["rp"]["w"] * 0.9,
          "the settings window opens right of the panel")
# Beside a panel at the screen's right edge the window is kept on the screen whole, measured at
# its final width (it opened at x 1915, 412 wide, on a 1920-wide screen).
out = RUN.gui_script(KVTOOL, "passsettingsedge", (
    "main 300 1000 at 1620 0\nscene %s\nadd objpanel rp Render\npass\n" % SCENE + CLOSED2 +
    "click %s\npass\nprint frames\n" % (RP % (PASSES + "/Final Composite.box"))))
shown = [f for fs in values(out, "frames") for f in fs if f["name"] == "componentviewsettings"]
RUN.check(len(shown) == 1 and 0 <= shown[0]["x"] and shown[0]["x"] + shown[0]["w"] <= 1920 and
          shown[0]["y"] + shown[0]["h"] <= 1080, "pass settings beside the screen's right edge: %s" % shown)
# An undo reads in a new render object while the old one is still held (the panel was left by
# selecting nothing): the settings window opened for the old one closes instead of editing
# settings no render uses.
out = RUN.gui_script(KVTOOL, "passsettingsundo", (
    "main 900 2400\nscene %s\nwindow scene pref 400 2300 notfixed\nshow scene\npass 2\nselect Render\npass\n"
    "open props/Lighting 0\nopen props/Output 0\npass\ncommit\nclick \"props/Render Passes/Final Composite.box\"\n"
    "pass\nprint frames\nselect none\npass\nrendersetting rtEnable 1\ncommit\nundo\npass\nprint frames\n") % SCENE)
shown = [{f["name"]: f for f in fs}.get("componentviewsettings", {}).get("hidden") for fs in values(out, "frames")]
RUN.check(shown == [False, True], "settings window after an undo: hidden %s" % shown)

# Two cameras: "Add New" offers the one not listed; with both listed each can be cleared and
# removed, and the pass's pencil asks which camera's file to open. With one camera the pencil
# opens that camera's newest still (the one "Render Image" wrote above), and logs a missing one.
TWO = os.path.join(RUN.tmp, "two.qxscene")
r = subprocess.run([KVTOOL, "scene", "run", RUN.write("two.txt", "new\nadd CAMO Cam2\nsave %s\n" % TWO)],
                   capture_output=True, text=True, timeout=300)
RUN.check(r.returncode == 0, "scene run two: %s" % r.stderr[-2000:])
PENCIL = RP % (PASSES + "/Final Composite.box#2")
body = (CLOSED2 + "rendersetting imgPath %s/shot.png\n" % OUT + "click %s\npass\nprint shell\n" % PENCIL +
        "rendersetting imgPath %s/none/shot.png\n" % OUT + "print logged\nclick %s\npass\nprint logged\n" % PENCIL +
        "scene %s\nadd objpanel rp Render\n" % TWO + CLOSED2 +
        "click %s\npass\nprint menurows\nclick \"menu:Cam2\"\npass\nprint setting cameras\nprint panel rp\n" %
        (RP % (CAMS + "/Add New")) + "click %s\npass\nprint setting cameras\n" % (RP % (CAMS + "/checkbox#2")) +
        "click %s\npass\nprint menurows\nprint menu\nkey Escape\npass\n" % (RP % (CAMS + "/Add New")) +
        "click %s\npass\nprint menu\n" % PENCIL)
out = gui_run("cameras", body)
shell = values(out, "shell")
RUN.check(len(shell) == 1 and len(shell[0]) == 1 and shell[0][0].startswith(OUT + "/shot"), "pencil opens: %s" % shell)
logged = values(out, "logged")
RUN.check(len(logged) == 2 and len(logged[1]) == 1 and logged[1][0].startswith("file not found: %s/none/" % OUT),
          "one camera's missing still: %s" % logged[1:])
rows = values(out, "menurows")
RUN.check(rows[:1] == [["Cam2"]] and rows[1:] == [[]], "camera add menus: %s" % rows)
cams = values(out, "cameras")
RUN.check(len(cams) == 2 and len(cams[0].split(",")) == 2 and cams[0].endswith(":1") and cams[1].endswith(":0"),
          "cameras: %s" % cams)
c = panels(out)[0]
RUN.check([c.get(CAMS + "/%s.box" % n, {}).get("enabled") for n in ("Main Camera", "Cam2")] == [T, T],
          "both cameras removable")
RUN.check(values(out, "menu")[-1:] == [["Main Camera", "Cam2"]], "pencil menu: %s" % values(out, "menu"))

# A still rendered from the panel with the watermark differs from one without only inside the
# stamp's box: position (1, 0) is the right edge and, as the watermark guide places it, the
# bottom; 0.15 of the shorter side high and four times as wide.
MARK = os.path.join(RUN.tmp, "mark")
os.makedirs(MARK)
body = (CLOSED + "rendersetting imgPath %s/shot.png\nrendersetting imgW 160\nrendersetting imgH 120\n" % MARK +
        "rendersetting imgSamp 1\nclick \"rp/Image/Render Image\"\npass\npass\nprint logged\n"
        "open rp/Output 0\npass\nclick \"rp/Watermark/Use Watermark\"\npass\nopen rp/Output 1\npass\n"
        "click \"rp/Image/Render Image\"\npass\npass\nprint logged\n")
written = [line[len("writing image "):] for lines in values(gui_run("watermarkrender", body), "logged") for line in lines
           if line.startswith("writing image ")]
RUN.check(len(written) == 2 and all(os.path.exists(f) for f in written), "two stills: %s" % written)
if len(written) == 2 and all(os.path.exists(f) for f in written):
    import numpy as np
    from PIL import Image
    on, off = (np.asarray(Image.open(f).convert("RGBA"), dtype=np.int16) for f in written)
    changed = np.abs(on - off).max(axis=2) > 0
    h = math.ceil(0.15 * 120)
    inside = np.zeros_like(changed)
    inside[120 - h:, 160 - 4 * h:] = True
    RUN.check(changed.any() and not np.any(changed & ~inside), "the watermark changes only its box")

# An undo reads the render object back as a new object: the panel built before it follows it,
# so a click after the undo edits the scene (a panel built afresh shows it) and records a step.
body = ("commit\nclick \"rp/Ray Tracing/Use Ray Tracing\"\npass\ncommit\nundo\n"
        "click \"rp/Ray Tracing/Advanced Light Sampling\"\npass\ncommit\nprint panel rp\n"
        "add objpanel rq Render\npass\nprint panel rq\n")
out = gui_run("afterundo", body)
RUN.check(values(out, "pushed")[1:] == ["1", "1"] and values(out, "current") == ["0"],
          "steps around the undo: %s %s" % (values(out, "pushed"), values(out, "current")))
seen = [(c.get(n + "/Ray Tracing/Use Ray Tracing", {}).get("value"),
         c.get(n + "/Ray Tracing/Advanced Light Sampling", {}).get("value"))
        for n, c in zip(("rp", "rq"), [{c["name"]: c for c in p["controls"]} for p in values(out, "panel")])]
RUN.check(seen == [(False, True), (False, True)], "the edit after the undo: %s" % seen)

if RUN.failures:
    sys.exit("%d failures" % len(RUN.failures))
print("ok")
