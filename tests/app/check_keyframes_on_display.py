#!/usr/bin/python3
"""The Keyframes and Timeline windows in `kvtool gui run --sdl` under Xvfb (run by the caller),
driven by xdotool, keys through the real frame:
- a click on a property row of the Keyframes window's explorer shows its curve; a click on a key
  selects it and Ctrl+Right moves it one frame, Ctrl+Shift+Right ten;
- a click on the Timeline window's frame strip moves the current frame there and Right steps it
  one frame on;
- the range's first and last frame and 23.976 typed into the Timeline window's fields are taken as
  typed; the range dragged by its span further than its length in one motion moves whole, also
  when the pointer's move onto it, the press, the motion and the release reach the program in one
  pass while the tooltip of the field the pointer came from lies over the range;
- two keys picked with a click and a Ctrl-click, their scaler box's right edge dragged so that a
  key lands on the unselected key after them: refused, every key kept; dragged again at once,
  further, applied.

The script prints where to point and holds while xdotool acts; a line on its standard input
ends each hold (after a round trip to the X server, so the next pass has the events).

Usage: check_keyframes_on_display.py KVTOOL (run in the checkout's root)."""
import os
import signal
import subprocess
import sys
import tempfile

from xwindows import frame_at, report, run, run_script, xdotool

PROBLEMS = []




def click_at(point, pid):
    window = frame_at(point, pid)
    if window:
        xdotool("windowraise", window)
    xdotool("mousemove", "--sync", *point)
    xdotool("click", 1)
    if window:
        xdotool("windowfocus", "--sync", window)


def expect(what, got, wanted):
    if got != wanted:
        PROBLEMS.append(f"{what}: {got!r}, expected {wanted!r}")


SCENE = 'add GRPO A\nkey A "Translation X" 12 1\nkey A "Translation X" 40 2\n'
SCRIPT = """main 900 500 at 40 40 title
scene %s
select A
show animprops
pass 3
print screen "row:A/Transform/Translation X"
hold
pass 3
print keyframes
print knot 0 0
print quad animprops.editor
print screen animprops.editor
hold
pass 3
print keyframes
hold
pass 3
print keyframes
timeline window
show timeline
pass 3
print screen timeline.view
hold
pass 3
print timeline
hold
pass 3
print timeline
hold
pass 3
hold
pass 3
print timeline
print screen timeline.start
print screen timeline.end
print screen timeline.fps
answer yes
hold
pass 40
hold
pass 3
print timeline
print quad timeline.range
print screen timeline.range
hold
hold 1.5
print tooltip
hold
pass 3
hold
pass 3
print timeline
"""


def steps(r):
    row = r.value("screen", timeout=180)
    if row is None:
        PROBLEMS.append(f"the run did not start: {r.program.lines[-10:]}")
        return
    click_at(row, r.program.process.pid)
    r.release()
    k = r.value("keyframes")
    expect("the clicked row's curve", [c["property"] for c in (k or {}).get("curves", [])], ["Translation X"])
    knot, quad, centre = r.value("knot"), r.value("quad"), r.value("screen")
    if not (knot and quad and centre):
        PROBLEMS.append("no knot position")
        return
    # GUI units are screen pixels here (scale 1); screen y runs down.
    point = [round(centre[0] + knot[0] - (quad[0] + quad[2]) / 2), round(centre[1] - (knot[1] - (quad[1] + quad[3]) / 2))]
    click_at(point, r.program.process.pid)
    xdotool("key", "ctrl+Right")
    r.release()
    k = r.value("keyframes")
    expect("Ctrl+Right on the clicked key", [x[0] for x in k["curves"][0]["keys"]] if k and k["curves"] else None, [13, 40])
    xdotool("key", "ctrl+shift+Right")
    r.release()
    k = r.value("keyframes")
    expect("Ctrl+Shift+Right", [x[:1] + x[3:] for x in k["curves"][0]["keys"]] if k and k["curves"] else None,
           [[23, True], [40, False]])
    strip = r.value("screen")
    click_at(strip, r.program.process.pid)
    r.release()
    first = r.value("timeline")
    xdotool("key", "Right")
    r.release()
    second = r.value("timeline")
    if first and second:
        expect("Right on the strip steps one frame", second["frame"] - first["frame"], 1)
        expect("the click picks the strip's middle frame", 100 < first["frame"] < 200, True)
    else:
        PROBLEMS.append("no timeline prints")
    # Shift held over a pass, then let go as Left goes down (in one pass): the remembered Shift
    # jumps to the previous keyed frame instead of stepping. The hold keeps running passes, so
    # the program is stopped while the X server queues the two: a pass between them would read
    # a plain Left.
    xdotool("keydown", "shift")
    r.release()
    os.kill(r.program.process.pid, signal.SIGSTOP)
    try:
        run("xdotool", "keyup", "--delay", "0", "shift", "key", "--delay", "0", "Left")
        run("xdotool", "getdisplaygeometry")
    finally:
        os.kill(r.program.process.pid, signal.SIGCONT)
    r.release()
    third = r.value("timeline")
    expect("Left as a remembered Shift is let go", third and third["frame"], 40)
    # The range's ends typed as 101 and 160 (counted from 1) and 23.976 typed as the frame rate:
    # the box shortens a number's text to four digits when it commits, before the field reads it.
    for name, text in (("start", "101"), ("end", "160"), ("fps", "23.976")):
        point = r.value("screen")
        if not point:
            PROBLEMS.append(f"no {name} field position")
            return
        click_at(point, r.program.process.pid)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", text)
        xdotool("key", "Return")
    r.release()
    r.release()
    typed = r.value("timeline")
    expect("the frame rate typed", typed and (typed["fields"]["fps"], typed["frames"]), ("23.976", 239))
    if not typed:
        return
    # The range (100-159 at 30 fps, 80-127 of 239 frames at 23.976) grabbed by its span and
    # dragged 200 pixels (about 95 frames) to the right in one motion moves whole.
    start, end = typed["range"]
    quad, centre = r.value("quad"), r.value("screen")
    if not (quad and centre):
        PROBLEMS.append("no range selector position")
        return
    width = quad[2] - quad[0]
    span = [round(centre[0] - width / 2 + (start + end + 1) / 2 / typed["frames"] * width), centre[1]]
    # The pointer comes from the frame-rate field, where it rested (moved a pixel, then a second
    # and a half of passes) long enough for the field's tooltip to open below it, over the
    # range. Its move onto the span, the press, the motion and the release reach the program in
    # one pass, as a slow machine takes them: queued while the program is stopped, so that the
    # script's passes cannot end before they arrive. The tooltip takes none of them.
    xdotool("mousemove_relative", "--sync", "1", "0")
    r.release()
    tip = r.value("tooltip")
    over = (isinstance(tip, dict) and tip["x"] <= span[0] < tip["x"] + tip["w"] and
            tip["y"] <= span[1] < tip["y"] + tip["h"])
    expect("the frame-rate field's tooltip lies over the range's span %r: %r" % (span, tip), over, True)
    pid = r.program.process.pid
    os.kill(pid, signal.SIGSTOP)
    try:
        run("xdotool", "mousemove", str(span[0]), str(span[1]), "mousedown", "1", "mousemove", str(span[0] + 200),
            str(span[1]), "mouseup", "1")
        run("xdotool", "getdisplaygeometry")
    finally:
        os.kill(pid, signal.SIGCONT)
    r.release()
    r.release()
    moved = r.value("timeline")
    expect("the range's span dragged fast keeps its length",
           moved and (moved["range"][0] > end, abs(moved["range"][1] - moved["range"][0] - (end - start)) <= 1),
           (True, True))


BOX_SCENE = ('add GRPO B\nkey B "Translation X" 10 1\nkey B "Translation X" 20 2\nkey B "Translation X" 30 3\n'
             'key B "Translation X" 40 4\ntimeline sldrmax 59\n')
BOX_SCRIPT = """main 900 500 at 40 40 title
scene %s
select B
show animprops
pass 3
print screen "row:B/Transform/Translation X"
hold
pass 3
print knot 0 0
print knot 0 1
print quad animprops.editor
print screen animprops.editor
""" + "hold\npass 3\n" * 8 + "print keyframes\n" + "hold\npass 3\n" * 5 + "print keyframes\n"


def box_steps(r, stretches):
    row = r.value("screen", timeout=180)
    if row is None:
        PROBLEMS.append(f"the box run did not start: {r.program.lines[-10:]}")
        return
    click_at(row, r.program.process.pid)
    r.release()
    knots = [r.value("knot"), r.value("knot")]
    quad, centre = r.value("quad"), r.value("screen")
    if not (all(knots) and quad and centre):
        PROBLEMS.append(f"no knot positions: {r.program.lines[-10:]}")
        return
    pid = r.program.process.pid

    def screen(x, y):
        return [round(centre[0] + x - (quad[0] + quad[2]) / 2), round(centre[1] - (y - (quad[1] + quad[3]) / 2))]

    (ax, ay), (bx, by) = knots
    click_at(screen(ax, ay), pid)
    r.release()
    # Ctrl goes down a pass before the click, as a hand holds it, away from the selected key (a
    # Ctrl pressed over a selected key keeps the selection for an axis-locked drag).
    xdotool("mousemove", "--sync", *screen(bx, by))
    xdotool("keydown", "ctrl")
    r.release()
    xdotool("click", 1)
    xdotool("keyup", "ctrl")
    r.release()
    # The drags follow each other straight away, the second pressing close to where the first
    # let go, as a hand that tries again does. Nothing waits for the program between the steps:
    # a press and the moves after it that reach one pass still press where the button went down.
    for stretch in stretches:
        edge, mid, d = bx + 10, (ay + by) / 2, (bx - ax) * stretch
        xdotool("mousemove", "--sync", *screen(edge, mid))
        r.release()
        for step in (("mousedown", 1), ("mousemove", "--sync", *screen(edge + d / 2, mid)),
                     ("mousemove", "--sync", *screen(edge + d, mid)), ("mouseup", 1)):
            xdotool(*step)
            r.release()
        k = r.value("keyframes")
        BOX_RESULTS.append([x[:2] for x in k["curves"][0]["keys"]] if k and k["curves"] else None)


BOX_RESULTS = []


def one_run(kvtool, folder, name, scene_text, script, act):
    run_script(kvtool, folder, name, scene_text, lambda scene: script % scene, act, PROBLEMS)


def main():
    with tempfile.TemporaryDirectory() as folder:
        one_run(sys.argv[1], folder, "keyframes", SCENE, SCRIPT, steps)
        one_run(sys.argv[1], folder, "scalerbox", BOX_SCENE, BOX_SCRIPT, lambda r: box_steps(r, (1.02, 1.6)))
        expect("the box dragged onto the unselected key, then past it", BOX_RESULTS,
               [[[10, 1], [20, 2], [30, 3], [40, 4]], [[10, 1], [30, 3], [36, 2], [40, 4]]])
    return report(PROBLEMS, "keyframes and timeline windows on the display")


if __name__ == "__main__":
    sys.exit(main())
