"""The Timeline window through `kvtool gui run` on the headless desktop: clicks on the frame
strip, the transport buttons' enabled states, play and Ctrl+P, the held-key repeat on the
virtual clock, and the fields with their messages and retiming.

Usage: kvtool_timelinewindow_check.py KVTOOL (run in the checkout's root)."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "gui"))
from guirun import Checks  # noqa: E402

c = Checks(sys.argv[1])
OPEN = "main 900 400\ntimeline window\nshow timeline\npass 2\n"


def field(name, text, *answers):
    return "click timeline.%s\ncombo Ctrl+A\ntype %s\n%skey Return\npass 2\n" % (
        name, text, "".join("answer %s\n" % a for a in answers))


# The strip's ends and the range: a click at the left edge picks the range's first frame; a
# drag past the right edge picks the frame after the range (or the frame count), which the
# timeline holds at its last frame.
p = c.script(OPEN + "print timelineview\n" + field("start", "101") + field("end", "200") +
             "print timeline\nmove timeline.view -246.5 0\npress\nrelease\nprint timeline\n"
             "move timeline.view 246 0\npress\nmove timeline.view 400 0\nrelease\nprint timeline\n"
             "click timeline.zoom\nmove timeline.view 246 0\npress\nmove timeline.view 400 0\nrelease\n"
             "print timeline\n", "strip")
view = p.get("timelineview", [{}])[0]
t = p.get("timeline", [])
c.check(view.get("tickStep") and view.get("label") == "0:00.01", "the strip's steps and label: %s" % view)
c.check(len(t) == 4 and t[0]["range"] == [100, 199] and t[1]["frame"] == 100 and t[2]["frame"] == 199 and
        t[3]["frame"] == 299,
        "clicks at the strip's ends with the range 100-199: %s" % [x.get("frame") for x in t])

# A click picks the frame under it in a range past frame 16777216, where float sums step by two
# frames: a click on the range's second frame (20,000,001) picked the third.
p = c.script(OPEN + field("frame", "30000000") + field("end", "20000010") + field("start", "20000001") +
             "".join("move timeline.view %g 0\npress\nrelease\npass\nprint timeline\n" % (-247 + (f + 0.5) / 10 * 494)
                     for f in (1, 3, 8)), "farstrip")
t = p.get("timeline", [])
c.check([x["frame"] for x in t] == [20000001, 20000003, 20000008], "clicks far into a long sequence: %s" % [x["frame"] for x in t])

# The range's span dragged further right in one pass than the range is long (100,000 frames on a
# 500-unit track: 40 units are 8,000 frames) moves the range whole instead of stretching it.
p = c.script(OPEN + field("frame", "100000") + field("start", "50001") + field("end", "56000") +
             "move timeline.range 7 0\npress\nmove timeline.range 40 0\nmove timeline.range 80 0\nrelease\npass 2\n"
             "print timeline\n", "bodydrag")
t = p.get("timeline", [])
c.check(len(t) == 1 and t[0]["range"][0] > 56000 and t[0]["range"][1] - t[0]["range"][0] in (5999, 6000),
        "a fast drag of the range's span keeps its length: %s" % (t and t[0]["range"]))

# Against the end of a sequence of 4294967295 frames the span stops at the last frame and keeps its
# length (to the float steps of 256 frames the bar keeps its range in): the end rounded up past
# what a frame index holds, was taken as frame 0 and refused, and the range shrank.
p = c.script(OPEN + field("frame", "4294967295") + field("end", "3000000000") + field("start", "1000000001") +
             "move timeline.range 0 0\npress\nmove timeline.range 100 0\nmove timeline.range 200 0\nmove timeline.range 240 0\n"
             "release\npass 2\n"
             "print timeline\nclick timeline.view\npass\nkeydown Ctrl\npass 2\nkeys -Ctrl +A\nkeyup A\npass\nprint timeline\n",
             "bodydragend")
t = p.get("timeline", [])
c.check(len(t) == 2 and t[0]["range"][1] == 4294967294 and abs(t[0]["range"][1] - t[0]["range"][0] - 2e9) <= 512,
        "the span dragged against the end of 4294967295 frames: %s" % (t and t[0]["range"]))
# Ctrl+A (Ctrl let go as A goes down) then takes the whole sequence: a frame count past 2^31 was
# handed on as a negative widening (4294967295 as -1) and the range narrowed instead.
c.check(len(t) == 2 and t[1]["range"] == [0, 4294967294], "Ctrl+A over 4294967295 frames: %s" % (t and t[-1]["range"]))

# Typed values are taken as typed: the box shortens a number's text to four digits once it is
# committed, and a 1234.5 s length, 23.976 fps, a 1.2345 speed or 16,777,217 frames used to
# come out as 1235, 23.98, 1.235 and 16,777,216.
p = c.script(OPEN + field("length", "1234.5", "no") + "print timeline\n" + field("fps", "23.976", "yes") +
             field("speed", "1.2345") + field("frame", "16777217") + "print timeline\n", "digits")
t = p.get("timeline", [])
c.check(len(t) == 2 and t[0]["frames"] == 37035 and t[0]["fields"]["length"] == "1234.500" and
        abs(t[1]["fps"] - 23.976) < 1e-4 and t[1]["fields"]["fps"] == "23.976" and abs(t[1]["speed"] - 1.2345) < 1e-6 and
        t[1]["frames"] == 16777217,
        "typed digits kept: %s" % [(x["frames"], x["fields"]["length"], x["fps"], x["speed"]) for x in t])

# A field typed in while the timeline changes (every frame while it plays) keeps what is typed,
# and its Return applies it: the refresh put "300" back under the caret, so "24" typed became
# 3400 frames, and "1234567" typed into the FPS field and then one more key ended the program on
# an out-of-range edit. (The rate typed is answered No: the field shows the old rate again.)
p = c.script(OPEN + "click timeline.frame\ncombo Ctrl+A\ntype 2\npass\nscenecmd timeline frame 5\npass 2\ntype 4\npass\n"
             "scenecmd timeline frame 6\npass 2\nprint text timeline.frame\nkey Return\npass 2\nprint timeline\n"
             "click timeline.fps\ncombo Ctrl+A\ntype 1234567\npass\nscenecmd timeline frame 7\npass 2\ntype 8\npass\n"
             "print text timeline.fps\nanswer no\nkey Return\npass 2\nprint timeline\n", "typedwhilechanging")
texts, t = p.get("text", []), p.get("timeline", [])
c.check([x["text"] for x in texts] == ["24", "12345678"] and len(t) == 2 and t[0]["frames"] == 24 and
        t[1]["fps"] == 30 and t[1]["fields"]["fps"] == "30.000000",
        "fields typed in while the timeline changes: %s %s" % (texts, [(x["frames"], x["fields"]) for x in t]))

# Escape leaves a field showing the timeline's value: it showed the text last entered there (an
# empty FPS field before the first Return; "24" after 24 fps were entered and shown as 24.000).
p = c.script(OPEN + "click timeline.fps\ncombo Ctrl+A\ntype 50\nkey Escape\npass 2\nprint timeline\n" + field("fps", "24", "yes") +
             "click timeline.fps\ncombo Ctrl+A\ntype 50\nkey Escape\npass 2\nprint timeline\n", "escape")
t = p.get("timeline", [])
c.check([(x["fps"], x["fields"]["fps"]) for x in t] == [(30, "30.000"), (24, "24.000")],
        "Escape in the FPS field: %s" % [(x["fps"], x["fields"]["fps"]) for x in t])

# A field left by Tab or by a click elsewhere acts on its typed text as Return does, and one
# clicked in and left without typing changes nothing (a shown 24.000 is not taken for the rate
# 24.0004): the typed text stayed in the field, unapplied, and the field showed 77 frames of a
# 300-frame timeline. A refused text is answered and the field shows the timeline's value.
p = c.script(OPEN + "click timeline.frame\ncombo Ctrl+A\ntype 77\npass\nclick timeline.view\npass 2\nprint timeline\n"
             "click timeline.speed\ncombo Ctrl+A\ntype 2.5\nkey Tab\npass 2\nprint timeline\n"
             "click timeline.start\ncombo Ctrl+A\ntype 0\npass\nanswer ok\nclick timeline.view\npass 2\nprint timeline\n"
             "scenecmd timeline fps 24.0004\nscenecmd timeline frame 3\npass 2\nclick timeline.fps\npass\n"
             "click timeline.view\npass 2\nprint timeline\n", "focusleaves")
t = p.get("timeline", [])
c.check(len(t) == 4 and t[0]["frames"] == 77 and t[0]["fields"]["frame"] == "77" and t[1]["speed"] == 2.5 and
        t[2]["range"][0] == 0 and t[2]["fields"]["start"] == "1" and t[3]["fps"] == 24.0004 and
        t[3]["fields"]["fps"] == "24.000",
        "fields left by a click or Tab: %s" % [(x["frames"], x["speed"], x["range"], x["fps"], x["fields"]) for x in t])

# A frame rate past a million frames a second is refused with its message, the keys and the
# frame count kept; a frame count written with an exponent is read whole (1e4 was 1 frame).
p = c.script(OPEN + "print logged\n" + field("fps", "3e9", "ok") + field("fps", "1e30", "ok") + "print logged\n"
             "print timeline\n" + field("frame", "1e4") + "print timeline\n", "hugefps")
logged, t = p.get("logged", [[], []])[-1], p.get("timeline", [])
c.check(logged.count("Invalid FPS: Frame rate must be at most 1000000 (answered 1)") == 2 and len(t) == 2 and
        t[0]["fps"] == 30 and t[0]["frames"] == 300 and t[0]["fields"]["fps"] == "30.000000" and t[1]["frames"] == 10000,
        "fps 3e9 and 1e30, frames 1e4: %s %s" % (logged[-3:], [(x["fps"], x["frames"], x["fields"]) for x in t]))

# On a sequence of ten million frames a million frames a second would count more frames than
# the frame fields hold: refused with its message, the frame count and rate kept (the count was
# cut at 4294967295, so the sequence never came back whole).
p = c.script(OPEN + field("frame", "10000000") + field("fps", "1000000", "ok") + "print logged\nprint timeline\n",
             "longfps")
logged, t = p.get("logged", [[]])[-1], p.get("timeline", [])
c.check(logged.count("Invalid FPS: This frame rate would give the sequence more than 2147483647 frames (answered 1)") == 1
        and t and t[0]["fps"] == 30 and t[0]["frames"] == 10000000,
        "fps 1000000 on 10000000 frames: %s %s" % (logged[-3:], t and [(x["fps"], x["frames"]) for x in t]))

# A length past what the frame count holds (1e39 read as inf, 1e30) is refused with the longest
# one (it was told "must be >= 0"); a negative one keeps its message.
p = c.script(OPEN + field("length", "1e39", "ok") + field("length", "1e30", "ok") + field("length", "-1", "ok") +
             "print logged\nprint timeline\n", "hugelength")
logged, t = p.get("logged", [[]])[-1], p.get("timeline", [])
c.check(logged.count("Invalid Sequence Length: Sequence length must be at most 143165584.000000 (answered 1)") == 2 and
        logged.count("Invalid Sequence Length: Sequence length must be >= 0 (answered 1)") == 1 and
        t and isinstance(t[0], dict) and t[0]["frames"] == 300 and t[0]["fields"]["length"] == "10.000000",
        "length 1e39, 1e30 and -1: %s %s" % (logged[-3:], t))

# Bake Speed at a speed of 0 or below says why it changes nothing (it only logged a warning);
# "nan" and "inf" typed as the speed keep the speed there was (playing at nan left the time
# without a number, which a saved scene then carried).
p = c.script(OPEN + field("speed", "-1") + field("speed", "nan") + field("speed", "inf") +
             "answer ok\nclick timeline.bake\npass 2\nprint logged\nprint timeline\n", "bakezero")
logged, t = p.get("logged", [[]])[-1], p.get("timeline", [])
c.check(any("Invalid Speed: Playback speed must be greater than 0 to bake it into the keys" in x for x in logged) and
        t and isinstance(t[0], dict) and t[0]["speed"] == -1 and t[0]["frames"] == 300,
        "Bake Speed at -1, nan and inf typed: %s %s" % (logged[-3:], t))

# Transport: the first and previous buttons are off on frame 0, the next and last ones on the
# last frame; play and Ctrl+P toggle playback.
p = c.script(OPEN + "print timeline\nclick timeline.last\npass\nprint timeline\nclick timeline.play\npass\n"
             "print timeline\ncombo Ctrl+P\npass\nprint timeline\n", "transport")
t = p.get("timeline", [])
if len(t) == 4:
    b0, b1 = t[0]["buttons"], t[1]["buttons"]
    c.check(not b0["first"] and not b0["prev"] and b0["next"] and b0["last"], "frame 0's buttons: %s" % b0)
    c.check(t[1]["frame"] == 299 and b1["first"] and not b1["next"] and not b1["last"], "the last frame's: %s" % b1)
    c.check(t[2]["playing"] and not t[3]["playing"], "Play starts playback and Ctrl+P stops it")
else:
    c.check(False, "transport prints: %d" % len(t))

# A held Right steps on the press, again after 1.1 s, then every 0.1 s.
p = c.script(OPEN + "click timeline.view\nstep 0.05\nkeydown Right\nprint timeline\npass 20\nprint timeline\npass 2\nprint timeline\n"
             "pass 2\nprint timeline\npass 2\nprint timeline\nkeyup Right\npass\n", "repeat")
frames = [x["frame"] for x in p.get("timeline", [])]
c.check(len(frames) == 5 and [f - frames[0] for f in frames] == [0, 0, 1, 2, 3] and frames[0] > 0,
        "held Right: %s" % frames)

# Fields: the range's and the frame count's messages (a negative count is no count), the frame
# rate retimed, the length answered No.
p = c.script(OPEN + "print logged\n" + field("start", "0", "ok") + field("end", "301", "ok") +
             field("frame", "-5", "ok") + field("start", "-1", "ok") + "print logged\n" +
             "print timeline\n" + field("fps", "60", "yes", "yes", "yes") + "print timeline\n" +
             field("fps", "30", "yes", "yes", "yes") + field("length", "12", "no") + "print timeline\n", "fields")
logged = p.get("logged", [[], []])[-1]
t = p.get("timeline", [])
c.check("Invalid Frame Index: Frame index must be between 1 and 299 (answered 1)" in logged and
        "Invalid Frame Index: Frame index must be between 2 and 300 (answered 1)" in logged and
        logged.count("Invalid Frame Index: Frame index must be between 1 and 299 (answered 1)") == 2 and
        "Invalid Frame Count: Total num frames must be 1 or greater (answered 1)" in logged,
        "the range and frame count fields' messages: %s" % logged)
c.check(len(t) == 3 and t[0]["fields"]["start"] == "1" and t[0]["fields"]["end"] == "300" and
        t[0]["frames"] == 300 and t[0]["fields"]["frame"] == "300",
        "refused values leave the fields showing the range and the frame count: %s" % (t and t[0]))
c.check(len(t) == 3 and t[1]["frames"] == 600 and t[1]["fields"]["fps"] == "60.000",
        "60 fps doubles the frames: %s" % (t[1:2]))
c.check(len(t) == 3 and t[2]["frames"] == 360 and t[2]["fields"]["length"] == "12.000",
        "a length of 12 s answered No gives 360 frames: %s" % (t[2:3]))

# A time stretch with Shift on the strip moves the keys under the current frame: the object shows
# their value there at once. Keys 0 (0) and 100 (10), frame 50; the region placed at 20 and
# dragged to 50 moves key 100 to 130, so A stands half way along the spline's smoothstep at
# 50/130 of the way.
with tempfile.TemporaryDirectory() as folder:
    scene = os.path.join(folder, "stretch.txt")
    with open(scene, "w") as f:
        f.write('add GRPO A\nkey A "Translation X" 0 0\nkey A "Translation X" 100 10\n')
    x = lambda f: -247 + (f + 0.5) / 300 * 494
    p = c.script("main 900 400\nscene %s\ntimeline window\nshow timeline\npass 2\nscenecmd timeline frame 50\n"
                 "keydown Shift\nmove timeline.view %g 0\npress\nmove timeline.view %g 0\nmove timeline.view %g 0\n"
                 "release\npass\nkeyup Shift\nprint timeline\nprint object A\n" % (scene, x(20), x(30), x(50)), "stretch")
    t, o = p.get("timeline", []), p.get("object", [])
    u = 50 / 130
    c.check(t and t[0]["keyedFrames"] == [0, 130] and o and abs(o[0]["local"][12] - 10 * (3 * u * u - 2 * u ** 3)) < 1e-3,
            "a stretch poses the scene at the current frame: %s %s" % (t and t[0]["keyedFrames"], [y["local"][12] for y in o]))

    # Shift let go while the pointer is off the strip clears the region a Shift-click placed:
    # the next Shift-click and drag at frame 200 inserts 30 frames there (key 299 goes to 329,
    # key 150 stays). The old region was kept, the click only widened it to 100-200 and the
    # drag did nothing.
    three = os.path.join(folder, "three.txt")
    with open(three, "w") as f:
        f.write('add GRPO A\nkey A "Translation X" 0 0\nkey A "Translation X" 150 5\nkey A "Translation X" 299 9\n')
    p = c.script("main 900 400\nscene %s\ntimeline window\nshow timeline\npass 2\n" % three +
                 "keydown Shift\nmove timeline.view %g 0\npress\nrelease\npass\nmove 5 5\npass\nkeyup Shift\npass 3\n"
                 "keydown Shift\npass\n" % x(100) +
                 "move timeline.view %g 0\nmove timeline.view %g 0\npress\nmove timeline.view %g 0\nmove timeline.view %g 0\n"
                 "release\npass\nkeyup Shift\npass\nprint timeline\n" % (x(199), x(200), x(215), x(230)), "shiftoff")
    t = p.get("timeline", [])
    c.check(t and t[0]["frames"] == 330 and t[0]["keyedFrames"] == [0, 150, 329],
            "Shift let go off the strip clears the region: %s" % ((t and [t[0]["frames"], t[0]["keyedFrames"]]),))

    # Every change the window makes is named for the History window by its own label, also
    # where it moves the current frame on the way (the frame rate, the frame count, the length,
    # trim, the stretch were "Change Frame"; the fields' labels were never recorded and the loop
    # switch, the stretch and the range's keys had none: "Unnamed Action"). Played from the last frame, each row
    # acting on what the rows before it left.
    named = [("click timeline.loop\npass 2\n", "Toggle Loop"), (field("fps", "60", "yes"), "Adjust Playback Speed"),
             (field("speed", "2"), "Adjust Playback Speed"), (field("start", "5"), "Set Start Frame"),
             (field("end", "300"), "Set End Frame"), (field("frame", "250"), "Adjust Frames"),
             (field("length", "3", "yes"), "Adjust Sequence Length"), ("click timeline.bake\npass 2\n", "Bake Animation Speed"),
             ("keydown Shift\nmove timeline.view %g 0\npress\nmove timeline.view %g 0\nmove timeline.view %g 0\n"
              "release\npass\nkeyup Shift\n" % (x(20), x(30), x(120)), "Scale Keyframes"),
             ("click timeline.trim\npass 2\n", "Trim Timeline"),
             ("click timeline.view\npass\ncommit\nkey Up\npass\n", "Adjust Playback Region"),
             ("keydown Ctrl\nkeydown Right\npass 75\nkeyup Right\nkeyup Ctrl\npass\n", "Adjust Playback Region"),
             # A press on the range's track beside the range moves the nearer end there at once
             # (it was an Unnamed Action).
             (field("start", "40") + field("end", "60") + "commit\nmove timeline.range -240 0\npress\nrelease\npass\n",
              "Set Playback Start"),
             ("move timeline.range 240 0\npress\nrelease\npass\n", "Set Playback End")]
    p = c.script("main 900 400\nscene %s\ntimeline window\nshow timeline\npass 2\nscenecmd timeline frame 299\ncommit\n"
                 % scene + "".join(act + "print pending\ncommit\nprint timeline\n" for act, _ in named), "named")
    got = p.get("pending", [])
    c.check(got == [name for _, name in named], "the window's steps are named: %s" % list(zip(got, [n for _, n in named])))

    # Keys left past the end by a shorter frame count are no frame to go to: the next keyed
    # frame button and Shift+Right stop on the last key inside the sequence (frame 20 of 25)
    # and the button goes off there, where they went on to frames 30 and 40 of a sequence of
    # 25; from such a frame the previous keyed frame is the last one inside.
    keyed = os.path.join(folder, "keyed.txt")
    with open(keyed, "w") as f:
        f.write("add GRPO A\n" + "".join('key A "Translation X" %d %d\n' % (k, k) for k in (10, 20, 30, 40)))
    p = c.script("main 900 400\nscene %s\ntimeline window\nshow timeline\npass 2\n" % keyed + field("frame", "25") +
                 "click timeline.nextKey\npass 2\nclick timeline.nextKey\npass 2\nprint timeline\n"
                 "click timeline.view\npass\nscenecmd timeline frame 15\npass 2\n" +
                 "keydown Shift\npass 2\nkeys -Shift +Right\nkeyup Right\npass\n" * 2 + "print timeline\n"
                 "scenecmd timeline frame 35\npass 2\nclick timeline.prevKey\npass 2\nprint timeline\n", "keyedpastend")
    t = p.get("timeline", [])
    c.check(len(t) == 3 and t[0]["frame"] == 20 and not t[0]["buttons"]["nextKey"] and t[0]["buttons"]["prevKey"] and
            t[1]["frame"] == 20 and t[2]["frame"] == 20,
            "keyed frames past the end of 25 frames: %s" % [(x["frame"], x["buttons"]["nextKey"]) for x in t])

    # A trim and a compressed length that keep the current frame (a range from frame 0, a
    # sequence that still holds the frame) pose the scene there from the moved keys: the trim
    # left A posed at the range's last frame, the compressed length at its old keys, until the
    # frame changed.
    posed = os.path.join(folder, "posed.txt")
    with open(posed, "w") as f:
        f.write('add GRPO A\nkey A "Translation X" 0 0 linear\nkey A "Translation X" 300 3 linear\n')
    script = os.path.join(folder, "posed.kvs")
    with open(script, "w") as f:
        f.write("main 900 400\nscene %s\ntimeline window\nshow timeline\npass 2\nscenecmd timeline frame 60\n"
                "scenecmd pose all 2 force\n" % posed + field("end", "200") + "scenecmd xform A\n"
                "click timeline.trim\npass 2\nscenecmd xform A\n" + field("length", "3.3333333", "yes") +
                "scenecmd xform A\n")
    r = subprocess.run([sys.argv[1], "gui", "run", script], capture_output=True, text=True, timeout=120)
    xs = [float(line.split()[1]) for line in r.stdout.splitlines() if line.startswith("t ")]
    # Compressed, the key at 199 comes to 99 (99.5 rounds down): 1.99 at 99 gives 1.2061 at 60.
    c.check(r.returncode == 0 and len(xs) == 3 and [round(x, 4) for x in xs] == [0.6, 0.6, round(1.99 * 60 / 99, 4)],
            "A's Translation X at frame 60 before and after a trim to 0-199 and a compression to half: %s %s" %
            (xs, r.stderr.strip().splitlines()[-1:]))

sys.exit(c.finish())
