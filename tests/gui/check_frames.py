"""kvtool gui run on the headless desktop: frames and window management, the GUI root's bars and
the title bar, frame moves by the caption, and the runner's error form.

- A 1200 x 800 main frame; `show` of a window preferring 300 x 200 gives one pending frame, open
  after a pass, 306 x (200 + tab bar + 21) units, centred over the main frame; hide then show
  reuses it; close hides a frame whose windows keep it and deletes the others a pass later; a
  frame shown, closed and shown again in one pass is one frame; one created and closed in one
  pass is deleted.
- modal: the other roots report disabled; destroy enables them at once and the frame is gone a
  pass later than an ordinary one.
- Bars under a 20-high title bar in a 600-high frame, togglebar, and two presses on the title
  bar within 0.33 s (two caption drags that do not move) maximising the frame.
- dragframe moves a floating frame by its caption; a window that is not fixed names the caption.

Usage: check_frames.py KVTOOL (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

KVTOOL = sys.argv[1]
failures = []


def check(name, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (name, got, expected))


def run(script, images=()):
    """Runs the script; returns the exit code, stdout lines, stderr, the script's path and the
    named snapshot images as Pillow images (None when missing)."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "check.kvs")
        with open(path, "w") as f:
            f.write(script)
        result = subprocess.run([KVTOOL, "gui", "run", path, "--out", folder], capture_output=True, text=True)
        loaded = {}
        for name in images:
            image_path = os.path.join(folder, name)
            loaded[name] = Image.open(image_path).convert("RGBA") if os.path.exists(image_path) else None
        return result.returncode, result.stdout.strip().split("\n"), result.stderr, path, loaded


def values(lines, key):
    """The JSON values of the lines starting with KEY=, in order."""
    return [json.loads(line[len(key) + 1:]) for line in lines if line.startswith(key + "=")]


def frame(frames, name):
    found = [f for f in frames if f["name"] == name]
    return found[0] if len(found) == 1 else None


SCRIPT = """
main 1200 800
window tools pref 300 200
window keeper pref 300 200 closes
window loose pref 120 80 notfixed
window dialog pref 100 100
show tools
print frames
print alive
pass
print frames
hide tools          # frame hidden, kept
pass
show tools          # the same frame again
print frames
print alive
close tools         # fixed windows that keep their frame: hidden
pass
print frames
print alive
show keeper
pass
close keeper        # deleted a pass later
print alive
pass
print alive
show keeper
close keeper
show keeper         # shown, closed and shown again in one pass: one frame
pass
print alive
close keeper
pass
show loose
close loose         # created and closed in one pass: deleted
pass
print alive
print frames
modal dialog
pass
print frames
destroy dialog
print frames
pass
print alive
pass
print alive
show loose
pass
print frames
dragframe loose 100 200
print frames
"""

code, lines, err, _, _ = run(SCRIPT)
check("script exit", (code, err.count("kvtool:")), (0, 0))
check("last line", lines[-1] if lines else None, "script ok")
frames = values(lines, "frames")
alive = [int(line[6:]) for line in lines if line.startswith("alive=")]
if len(frames) == 9 and len(alive) == 9:
    main, tools = frames[0][0], frame(frames[0], "tools")
    check("main frame", (main["x"], main["y"], main["w"], main["h"], main["pending"]), (0, 0, 1200, 800, False))
    tab = tools["h"] - 221
    check("tab bar height", tab > 0, True)
    check("pending frame", (len(frames[0]), tools["pending"], tools["w"]), (2, True, 306))
    check("centred", (tools["x"], tools["y"]), (447, int((800 - tools["h"]) * 0.5)))
    check("caption of fixed window", tools["caption"], "")
    check("open after a pass", frame(frames[1], "tools")["pending"], False)
    check("hide then show reuses", (frame(frames[2], "tools")["hidden"], alive[0], alive[1]), (False, 2, 2))
    check("close hides", (frame(frames[3], "tools")["hidden"], alive[2]), (True, 2))
    check("close deletes a pass later", alive[3:5], [3, 2])
    check("shown, closed and shown in one pass", alive[5], 3)
    check("created and closed in one pass", alive[6], 2)
    check("frames after", [f["name"] for f in frames[4]], ["main", "tools"])
    modal = frame(frames[5], "dialog")
    check("modal", (modal["modal"], frame(frames[5], "main")["enabled"], modal["enabled"]), (True, False, True))
    check("destroy enables at once", [f["enabled"] for f in frames[6]], [True, True, True])
    check("modal frame deleted one pass later", alive[7:9], [3, 2])
    before, after = frame(frames[7], "loose"), frame(frames[8], "loose")
    check("caption of a window that is not fixed", before["caption"], "loose")
    # The press lands on the caption's centre: 9 units below the frame's top edge.
    start_x, start_y = before["x"] + before["w"] // 2, before["y"] + 9
    check("dragframe", (after["x"], after["y"]), (before["x"] + 100 - start_x, before["y"] + 200 - start_y))
else:
    failures.append("frames/alive prints: %d, %d" % (len(frames), len(alive)))

BARS = """
main 600 600 title
topbar first 30
topbar second 24
print quad titlebar
print quad first
print quad second
print dock main
togglebar first
print quad second
print dock main
togglebar first
print quad second
dragframe main 300 10
dragframe main 300 10
print frames
print dock main
"""

code, lines, err, _, _ = run(BARS)
check("bars exit", (code, err.count("kvtool:")), (0, 0))
quads = values(lines, "quad")
docks = values(lines, "dock")
check("title bar", quads[0] if quads else None, [0, 580, 600, 600])
check("top bars", [q[1::2] for q in quads[1:3]], [[547, 577], [520, 544]])
check("dock top", docks[0][3] if docks else None, 517)
check("togglebar", [line for line in lines if line.startswith("bar=")], ["bar=first shown=0", "bar=first shown=1"])
check("second bar moves up 33 and back", [q[1] for q in quads[3:5]], [553, 520])
check("dock top with the first bar hidden", docks[1][3] if len(docks) > 1 else None, 550)
frames = values(lines, "frames")
check("double press maximises", frames[0][0]["maximized"] if frames else None, True)
check("maximised dock spans the width", docks[2][0::2] if len(docks) > 2 else None, [0, 1920])

DESKTOP = """
monitor 0 0 1920 1080
monitor 1920 0 2560 1440 scale 2 work 1920 40 2560 1400
main 600 400 at 2000 100
window w pref 300 200
show w
pass
toggle w
print frames
toggle w
snapshot main enabled.png
snapshot w floating.png
window d pref 100 100
modal d
snapshot main dimmed.png                # the root is disabled while d is modal
destroy d
live main 0
print frames
snapshot main disabled.png
print layout main
"""

code, lines, err, _, images = run(DESKTOP, ("enabled.png", "floating.png", "dimmed.png", "disabled.png"))
check("desktop exit", (code, err.count("kvtool:")), (0, 0))
frames = values(lines, "frames")
if len(frames) == 2:
    main, w = frames[1][0], frame(frames[1], "w")
    check("main on the second monitor", (main["x"], main["y"], main["w"], main["h"]), (2000, 100, 600, 400))
    # Centred from the main frame's placement, which counts from the work area (40 px down).
    check("floating frame at scale 2", (w["x"], w["y"], w["w"]), (2000 + (600 - 306), 60 + (400 - w["h"]), 306))
    check("toggle hides, toggles back", (frame(frames[0], "w")["hidden"], w["hidden"]), (True, False))
    check("not live", (main["live"], main["enabled"]), (False, False))
    # Snapshots are the frames' pixels: GUI units times the monitor's scale.
    sizes = {name: (image.size if image else None) for name, image in images.items()}
    check("snapshot sizes", sizes, {"enabled.png": (1200, 800), "floating.png": (612, 2 * w["h"]),
                                    "dimmed.png": (1200, 800), "disabled.png": (1200, 800)})
    if all(images.values()):
        lit = sum(sum(p[:3]) for p in images["enabled.png"].resize((60, 40)).getdata())
        # The disabled overlay (an opaque nine-slice skin) covers the whole root: one colour
        # over the middle, other than the enabled frame's panel there.
        middle = (100, 100, 1100, 700)
        colours = images["dimmed.png"].crop(middle).getcolors(4)
        check("a disabled root is covered by its overlay",
              (colours is not None and len(colours) == 1,
               images["dimmed.png"].getpixel((600, 400)) != images["enabled.png"].getpixel((600, 400))),
              (True, True))
        check("a drawn frame is opaque", images["enabled.png"].getpixel((600, 400))[3], 255)
        # A frame that is not live draws nothing more (its last picture was the dimmed one).
        check("not live draws nothing", images["disabled.png"].getextrema()[3], (0, 0))
        check("something drawn", lit > 0, True)
        # The caption's close button is one cross: its corner of the frame holds as many bright
        # pixels as the close image drawn once at the frame's scale, not a second cross from the
        # skin behind the button.
        cross = Image.open("data/gui/control/framebarclose.tga").convert("RGBA")
        once = sum(1 for p in cross.getdata() if p[3] > 128 and sum(p[:3]) > 400) * 4
        fw = images["floating.png"].size[0]
        # The top border and the caption strip (3 + 18 units) over the button's end of the bar.
        corner = images["floating.png"].convert("RGBA").crop((fw - 2 * 24, 0, fw, 2 * 21))
        bright = sum(1 for p in corner.getdata() if sum(p[:3]) > 400)
        check("one cross on the caption's close button", bright <= once * 1.25 and bright >= once * 0.5, True)
else:
    failures.append("desktop prints: %d" % len(frames))
layouts = values(lines, "layout")
check("layout of the main dock", (layouts[0]["width"], len(layouts[0]["columns"])) if layouts else None, (594, 1))

# A window shown centred over a small main frame in a screen corner is kept inside the work area
# (its buttons reachable); one larger than the work area keeps its top-left corner inside.
code, lines, err, _, _ = run("""monitor 0 0 1280 1024 work 0 0 1280 1000
main 300 200 at 980 800
window big pref 500 300
window huge pref 1400 1100
show big
show huge
pass
print frames
""")
placed = values(lines, "frames")
if code == 0 and placed:
    big, huge = frame(placed[0], "big"), frame(placed[0], "huge")
    check("centred frame inside the work area", (big["x"] + big["w"] <= 1280, big["y"] + big["h"] <= 1000,
                                                 big["x"] >= 0, big["y"] >= 0), (True, True, True, True))
    check("centred over the main frame where it fits", big["x"], 1280 - big["w"])
    check("a frame larger than the work area at its corner", (huge["x"], huge["y"]), (0, 0))
else:
    failures.append("work-area placement: exit %d %s" % (code, err.strip()[-200:]))

# A field of a frame closed by the window system, or of a window hidden, gives the keys up: what
# is typed next reaches no hidden field, and the main frame's shortcuts fire at once.
code, lines, err, _, _ = run("""main 400 300 title
menu File "Save=Ctrl+S"
add box bx 50 50
window tools pref 200 100
window other pref 200 100
panel tools
add textbox t1 string
panel other
add textbox t2 string
click bx
show tools
pass
click t1
print focus
close tools
pass 2
print focus
type x
combo Ctrl+S
pass
print log
print text t1
show other
pass
click t2
print focus
hide other
pass 2
print focus
combo Ctrl+S
pass
print log
""")
focus = [line[6:] for line in lines if line.startswith("focus=")]
logs = [line[4:] for line in lines if line.startswith("log=")]
typed = values(lines, "text")
check("keys after a closed frame's field", (code, focus, logs, [t["text"] for t in typed]),
      (0, ["t1", "none", "t2", "none"], ["menu:Save", "menu:Save"], [""]))

for bad, message in (("main 100 100\nfrobnicate\n", ":2: unknown command 'frobnicate'"),
                     ("main 100 100\nshow nothing\n", ":2: unknown window 'nothing'"),
                     ("main 100 100 # comment\nwindow \"a b\"\nshow \"a b\"\nprint nothing\n",
                      ":4: unknown print form 'nothing'"),
                     # Waits that would not end: refused before the first pass.
                     ("main 200 100\nwait 1e9\nprint alive\n", ":2: wait 1e9: longer than an hour of virtual time (3600 s)"),
                     ("main 200 100\nwait inf\n", ":2: wait SECONDS (a finite time from 0)"),
                     ("main 200 100\nwait nan\n", ":2: wait SECONDS (a finite time from 0)"),
                     ("main 200 100\nstep 1e-30\nwait 0.5\n",
                      ":3: wait 0.5: takes more than 216000 passes at a step of 1e-30 s"),
                     ("main 200 100\nstep inf\n", ":2: step SECONDS (finite, above 0)")):
    code, lines, err, path, _ = run(bad)
    check("error form " + message, (code, err.strip().splitlines()[-1] if err.strip() else ""),
          (1, "kvtool: " + path + message))

for failure in failures:
    print("FAIL:", failure)
print("frames: %d failures" % len(failures))
sys.exit(1 if failures else 0)
