#!/usr/bin/python3
"""The render object's panel in `kvtool gui run --sdl` under Xvfb (run by the caller), typed into
with real keys through the frame by xdotool: each number box of the lighting, ray tracing, image,
video and watermark drawers gets 0, a negative, a huge number, "nan" and text, each committed by
Return. A box keeps its setting when what was typed is no number; the whole-number boxes store
whole numbers within their limits (samples 1..65536, bounces at most 64, sizes from 0); a clamp of
1000 or more becomes no clamp; and a click on a check box turns its setting over.

Each box is clicked in a pass of its own; its keys and Return then reach the program in one
pass (queued while it is stopped), as a slow machine's pass takes them. The script prints where
each box lies and holds while xdotool acts; a line on its standard input ends each hold.

Usage: check_render_panel_on_display.py KVTOOL (run in the checkout's root)."""
import os
import sys
import tempfile

from xwindows import report, run, run_script, xdotool

PROBLEMS = []

# (box name under "properties/", the setting's tag).
BOXES = [
    ("Ray Tracing/Bounces.box#2", "rtNBnc"),
    ("Ray Tracing/Direct Radiance Clamp.box", "rtClamp"),
    ("Viewport/Samples.box#2", "acmCount"),
    ("Image/Resolution.box", "imgW"),
    ("Image/Resolution:.x", "imgH"),
    ("Image/Samples.box#2", "imgSamp"),
    ("Denoise/Denoise Strength.box#2", "imgDnS"),
    ("Video/Compression Quality.box", "vidQual"),
    ("Video/Samples.box#2", "vidSamp"),
    ("Watermark/Size.box", "logoSize"),
]
CHECKS = [("Image/Transparency", "imgA"), ("Video/Overwrite Existing", "vidOW")]

# What each box holds after each text is typed into it, in order (None: as before).
TYPED = ["0", "-5", "99999999999", "nan", "abc", "37"]
WANTED = {
    "rtNBnc": ["0", "0", "64", None, None, "37"],
    "rtClamp": ["0", "-5", "inf", None, None, "37"],
    "acmCount": ["1", "1", "65536", None, None, "37"],
    "imgW": ["0", "0", "4294967295", None, None, "37"],
    "imgH": ["0", "0", "4294967295", None, None, "37"],
    "imgSamp": ["1", "1", "65536", None, None, "37"],
    # A share of the denoised image: kept within 0..1.
    "imgDnS": ["0", "0", "1", None, None, "1"],
    "vidQual": ["0", "-5", "2147483647", None, None, "37"],
    "vidSamp": ["1", "1", "65536", None, None, "37"],
    "logoSize": ["0", "-5", "9.9999998e+10", None, None, "37"],
}




def script(scene):
    # A panel window tall enough to show every drawer at once on the screen.
    lines = ["main 1500 1950 at 0 0 title", "window properties pref 400 1950 min 400 1950", "scene " + scene,
             "add objpanel properties Render", "show properties", "pass 3",
             'print screen "properties/Ray Tracing/Bounces"', "hold", "pass 5"]
    for text in TYPED:
        for name, tag in BOXES:
            lines += ['print screen "properties/%s"' % name, "hold", "pass 2", "hold", "pass 4", "print setting " + tag]
    for name, tag in CHECKS:
        lines += ["print setting " + tag, 'print screen "properties/%s"' % name, "hold", "pass 4",
                  "print setting " + tag]
    return "\n".join(lines) + "\n"


def same(got, wanted):
    try:
        return float(got) == float(wanted) or abs(float(got) - float(wanted)) <= 1e-6 * abs(float(wanted))
    except (TypeError, ValueError):
        return str(got) == str(wanted)


def steps(r):
    # A first click on a label of the panel makes its frame the active one.
    point = r.value("screen", timeout=180)
    if not point:
        PROBLEMS.append(f"the panel did not open: {r.program.lines[-5:]}")
        return
    xdotool("mousemove", "--sync", *point)
    xdotool("click", 1)
    r.release()
    held = {}
    for index, text in enumerate(TYPED):
        for name, tag in BOXES:
            point = r.value("screen")
            if not point:
                PROBLEMS.append(f"no position of {name}: {r.program.lines[-5:]}")
                return
            r.type_into(point, text)
            got = r.value(tag)
            wanted = WANTED[tag][index]
            wanted = held.get(tag) if wanted is None else wanted
            if not same(got, wanted):
                PROBLEMS.append(f"{text!r} typed into {name}: {tag}={got}, expected {wanted}")
            held[tag] = got
    for name, tag in CHECKS:
        before = r.value(tag)
        point = r.value("screen")
        if not point:
            PROBLEMS.append(f"no position of {name}")
            return
        xdotool("mousemove", "--sync", *point)
        xdotool("click", 1)
        r.release()
        after = r.value(tag)
        if {str(before), str(after)} != {"0", "1"}:
            PROBLEMS.append(f"a click on {name}: {tag} {before} -> {after}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        run_script(os.path.abspath(sys.argv[1]), folder, "panel", "set Render imgW 64\nset Render imgH 48\n", script,
                   steps, PROBLEMS)
    return report(PROBLEMS, "render panel on the display")


if __name__ == "__main__":
    sys.exit(main())
