"""kvtool gui run: tooltips on the virtual clock. Nothing after 0.4 s of hover; past 0.5 s a
tooltip frame whose top is 16 units below the pointer, opening fully transparent and fading in
by 5 per pass to opaque; a press closes it and restarts the timer; near the work area's right
edge it ends at the edge, near its bottom it opens above the control; with "tooltips 0" none
shows, and an unknown text-database key gives none; the top frame is never the tooltip's; on
a monitor at scale 2 widths and gaps count in its pixels; a control removed under a still
pointer loses its hover, its tooltip and its cursor at the next pass.

Usage: check_tooltip_frames.py KVTOOL (run in the checkout's root)."""
import json
import os
import subprocess
import sys
import tempfile

KVTOOL = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(folder, name, script):
    path = os.path.join(folder, name + ".kvs")
    with open(path, "w") as f:
        f.write(script)
    result = subprocess.run([KVTOOL, "gui", "run", path], capture_output=True)
    out = result.stdout.decode("utf-8").splitlines()
    check(result.returncode == 0 and out and out[-1] == "script ok",
          "%s: exit %d, stderr %r" % (name, result.returncode, result.stderr.decode("utf-8")))
    prints = []
    for line in out[:-1]:
        key, sep, value = line.partition("=")
        if sep and key in ("tooltip", "quad", "frames"):
            prints.append((key, json.loads(value)))
        elif sep:
            prints.append((key, value))
    return prints


def values(prints, key):
    return [v for k, v in prints if k == key]


def main_frame(prints):
    frames = values(prints, "frames")
    return [f for f in frames[0] if f["name"] == "main"][0] if frames else None


with tempfile.TemporaryDirectory() as folder:
    # Timing, position, fade-in, a press, the top frame. 0.4 s is 24 passes of 1/60 s.
    prints = run(folder, "timing", """
main 800 600 at 100 50
add box tip 80 30
tooltip tip "Saves the scene"
move tip
wait 0.4
print tooltip
""" + "pass\nprint tooltip\nprint top\n" * 30 + """
print quad tip
print frames
press
print tooltip
release
wait 0.4
print tooltip
wait 0.2
print tooltip
""")
    tips = values(prints, "tooltip")
    check(len(tips) == 34, "prints: %d" % len(tips))
    check(tips and tips[0] is None, "shown after 0.4 s: %r" % tips[:1])
    run_of_passes = tips[1:31]
    shown = [t for t in run_of_passes if t is not None]
    first = run_of_passes.index(shown[0]) + 1 if shown else None
    # The hover started in the pass of "move"; pass n after the wait is at 0.4 + n/60 s.
    check(first is not None and 0.5 - 1e-6 <= 0.4 + first / 60.0 <= 0.6 and all(shown) and
          run_of_passes[first - 1:] == shown, "opens once at 0.5 s: first at pass %r" % first)
    fade = [t["transparency"] for t in shown]
    expected_fade = [max(0, 100 - 5 * i) for i in range(len(fade))]
    check(fade == expected_fade and fade[-1] == 0, "fade-in %r" % fade)
    check(set(values(prints, "top")) == {"main"}, "top while the tooltip shows: %r" % set(values(prints, "top")))
    quad = values(prints, "quad")[0]
    main = main_frame(prints)
    if shown:
        tip = shown[-1]
        check(tip["text"] == "Saves the scene", "text %r" % tip["text"])
        pointer_x = main["x"] + (quad[0] + quad[2]) / 2.0
        pointer_y = main["y"] + main["h"] - (quad[1] + quad[3]) / 2.0
        check(abs(tip["y"] - (pointer_y + 16)) <= 1, "top %r, pointer at %r" % (tip["y"], pointer_y))
        check(abs(tip["x"] - pointer_x) <= 1, "left %r, pointer at %r" % (tip["x"], pointer_x))
    check(tips[31:] == [None, None, tips[33]] and isinstance(tips[33], dict),
          "a press closes it and restarts the timer: %r" % tips[31:])

    # The work area's right edge and bottom; the preference off; an unknown key.
    prints = run(folder, "edges", """
monitor 0 0 1000 800 work 0 0 1000 745
main 900 500 at 100 240
add space
add box right 60 30
row
add box filler 10 390
row
add box low 60 30
add box keyed 60 30
tooltip right "A long tooltip text that wraps once it is wider than the wrap width of the box"
tooltip low "Low"
tooltipkey keyed no_such_key
move right
wait 0.6
print tooltip
move low
wait 0.6
print tooltip
print quad low
print frames
tooltips 0
move right
wait 1
print tooltip
tooltips 1
move keyed
wait 1
print tooltip
move low
wait 0.6
print tooltip
""")
    tips = values(prints, "tooltip")
    check(len(tips) == 5, "edge prints: %d" % len(tips))
    right = tips[0] if tips else None
    check(isinstance(right, dict) and right["x"] + right["w"] == 1000 and right["w"] <= 258,
          "ends at the work area's right edge: %r" % (right,))
    low = tips[1] if len(tips) > 1 else None
    quad = values(prints, "quad")[0]
    main = main_frame(prints)
    control_top = main["y"] + main["h"] - quad[3]
    check(isinstance(low, dict) and low["y"] + low["h"] == control_top - 2,
          "above the control: %r, control top at %r" % (low, control_top))
    check(tips[2:4] == [None, None], "tooltips 0, unknown key: %r" % (tips[2:4],))
    check(len(tips) > 4 and isinstance(tips[4], dict), "tooltips 1 again: %r" % (tips[4:],))

    # A monitor at scale 2: the width and the gaps count in the monitor's pixels.
    prints = run(folder, "scaled", """
monitor 0 0 2000 1600 scale 2 work 0 0 2000 1500
main 900 700 at 100 100
add space
add box right 60 30
row
add box filler 10 590
row
add box low 60 30
tooltip right "A long tooltip text that wraps once it is wider than the wrap width of the box"
tooltip low "Low"
move right
wait 0.6
print tooltip
print quad right
move low
wait 0.6
print tooltip
print quad low
""")
    tips = values(prints, "tooltip")
    quads = values(prints, "quad")
    if len(tips) == 2 and all(isinstance(t, dict) for t in tips) and len(quads) == 2:
        right, low = tips
        pointer_y = 100 + 2 * (700 - (quads[0][1] + quads[0][3]) / 2.0)
        check(right["x"] + 2 * right["w"] == 2000 and abs(right["y"] - (pointer_y + 32)) <= 1,
              "scale 2, right edge and 16 units below: %r, pointer at %r" % (right, pointer_y))
        control_top = 100 + 2 * (700 - quads[1][3])
        check(low["y"] + 2 * low["h"] == control_top - 4, "scale 2, above the control: %r, top at %r" %
              (low, control_top))
    else:
        check(False, "scale 2: %r" % tips)

    # A control removed under a still pointer: its tooltip closes at the next pass and nothing is
    # left hovered; the control that is there now shows its own after a move.
    prints = run(folder, "removed", """
main 400 300
add box gone 80 30
add box stays 80 30
tooltip gone "Gone soon"
tooltip stays "Still here"
move gone
wait 0.6
print tooltip
remove gone
pass
print tooltip
print hover
wait 0.6
print tooltip
move stays 2 0
wait 0.6
print tooltip
""")
    tips = values(prints, "tooltip")
    texts = [t["text"] if isinstance(t, dict) else t for t in tips]
    check(texts == ["Gone soon", None, None, "Still here"], "tooltip of a removed control: %r" % texts)
    check(values(prints, "hover") == ["none"], "hover after the removal: %r" % values(prints, "hover"))

    # A floating window hidden (as a key does) while its control shows a tooltip: the tooltip
    # goes with it.
    prints = run(folder, "hidden", """
main 800 600
window tools pref 200 200 notfixed
panel tools
add box tip 80 30
tooltip tip "Tool tip"
show tools
pass
move tip
wait 0.7
print tooltip
hide tools
pass
print tooltip
print hover
""")
    tips = values(prints, "tooltip")
    check([t["text"] if isinstance(t, dict) else t for t in tips] == ["Tool tip", None] and
          values(prints, "hover") == ["none"], "tooltip of a hidden window: %r %r" % (tips, values(prints, "hover")))

    # A text box removed under the pointer gives back the text beam it showed.
    prints = run(folder, "removedbox", """
main 400 300
add textbox field string
move field
print cursor
remove field
pass
print cursor
""")
    kinds = [json.loads(v)["kind"] for v in values(prints, "cursor")]
    check(kinds == [1, 0], "cursor over a text box, then after its removal: %r" % kinds)

for failure in failures:
    print("FAIL:", failure)
print("tooltip frames: %d failures" % len(failures))
sys.exit(1 if failures else 0)
