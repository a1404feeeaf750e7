"""The program itself under Xvfb (the caller runs xvfb-run): a scene whose texture project holds
one fill layer of Albedo (0.5, 0.2, 0.1), opened with -commands. In the real window (the Texture
workspace) a right click on the layer's thumbnail opens the colour picker on the fill's colour:
- the picker opens on the stored colour: its current swatch shows about (127, 51, 26) (it showed
  187, 124, 89, the encoded colour taken as linear and encoded again);
- #804020 typed into the # box and OK stores the colour as typed: the saved scene's composited
  Albedo map is (128, 64, 32) of 255 (it was 55, 13, 4);
- an edit (#00ff00) cancelled leaves the composited Albedo as stored.

Usage: check_fill_color_picker_on_display.py KVTOOL KELVANE [SHOT.png]"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, hand_pause, main_window, make_scene, program_env, viewable_window, xdotool  # noqa: E402

# Points in the main window (1280 x 720, the built-in Texture workspace).
TEXTURE_TAB = (169, 33)
THUMBNAIL = (72, 220)  # the centre of the first row's content thumbnail
# Points in the colour picker's frame.
HEX_BOX = (420, 209)
SWATCH = (385, 40)  # the current colour, the upper half of the swatch pair
OK = (460, 37)
CANCEL = (460, 66)

kvtool, kelvane = sys.argv[1], sys.argv[2]
explore = sys.argv[3] if len(sys.argv) > 3 else None
problems = []



def composite_albedo(folder, scene, env):
    """The median texel of the scene's composited Albedo map, or None."""
    out = os.path.join(folder, scene + ".maps")
    os.makedirs(out, exist_ok=True)
    done = subprocess.run([kvtool, "layers", "composite", os.path.join(folder, scene), "-o", out], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=300)
    path = os.path.join(out, "channel_2.png")
    if done.returncode != 0 or not os.path.exists(path):
        problems.append("composite %s: %s" % (scene, done.stderr[-300:]))
        return None
    pixels = list(Image.open(path).convert("RGB").getdata())
    return tuple(sorted(p[i] for p in pixels)[len(pixels) // 2] for i in range(3))


with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    make_scene(kvtool, folder, env, "add PNTO P\nproject P size 16 16\nlayers P layer A\nlayers P effect A FILL\n"
               "layers P color A 2 0.5 0.2 0.1 1\nsave p.qxscene\n", problems)
    gates = [os.path.join(folder, "go%d" % i) for i in (1, 2)]
    with open(os.path.join(folder, "commands.txt"), "w") as f:
        f.write("pass 10\nselect P\npass 5\nprint\nwaitfile %s 240\nsave cancelled.qxscene\n"
                "waitfile %s 240\nsave picked.qxscene\nquit\n" % tuple(gates))
    program = Program([kelvane, "p.qxscene", "-commands", "commands.txt"], env=env, cwd=folder)
    window = None
    try:
        window = main_window(program, kelvane, "p.qxscene", problems)
        if window is not None:
            x0, y0, w, h = geometry(window)

            def click(x, y, button=1):
                xdotool("mousemove", "--sync", x, y)
                hand_pause(0.3)
                xdotool("click", button)
                hand_pause(1.0)

            def open_picker():
                """The picker's frame after a right click on the row's thumbnail."""
                click(x0 + THUMBNAIL[0], y0 + THUMBNAIL[1], 3)
                hand_pause(1.0)
                picker = viewable_window("Color Picker", timeout=30)
                if picker is None:
                    problems.append("no colour picker after a right click on the thumbnail")
                    return None
                return geometry(picker)

            def type_hex(frame, text):
                click(frame[0] + HEX_BOX[0], frame[1] + HEX_BOX[1])
                xdotool("key", "ctrl+a")
                xdotool("type", "--delay", "50", text)
                xdotool("key", "Return")
                hand_pause(1.0)

            click(x0 + TEXTURE_TAB[0], y0 + TEXTURE_TAB[1])
            hand_pause(2.5)
            frame = open_picker()
            if frame is not None:
                if explore:
                    subprocess.run(["import", "-window", "root", explore], capture_output=True)
                # The stored colour on the current swatch (top half of the two swatches).
                shot = os.path.join(folder, "opened.png")
                subprocess.run(["import", "-window", "root", shot], capture_output=True)
                swatch = Image.open(shot).convert("RGB").getpixel((frame[0] + SWATCH[0], frame[1] + SWATCH[1]))
                if max(abs(a - b) for a, b in zip(swatch, (127, 51, 26))) > 3:
                    problems.append("the picker opens on the stored (127, 51, 26): its swatch shows %s" % (swatch,))
                type_hex(frame, "00ff00")
                click(frame[0] + CANCEL[0], frame[1] + CANCEL[1])
            open(gates[0], "w").close()
            program.wait_for(r"^saved=", 120)
            frame = open_picker()
            if frame is not None:
                type_hex(frame, "804020")
                click(frame[0] + OK[0], frame[1] + OK[1])
    finally:
        for gate in gates:
            open(gate, "w").close()
        code = program.finish(timeout=120)
    if code != 0:
        problems.append("kelvane exit %s: %s" % (code, program.lines[-5:]))
    if window is not None:
        stored = composite_albedo(folder, "p.qxscene", env)
        cancelled = composite_albedo(folder, "cancelled.qxscene", env)
        picked = composite_albedo(folder, "picked.qxscene", env)
        print("albedo stored=%s cancelled=%s picked=%s" % (stored, cancelled, picked))
        if cancelled != stored:
            problems.append("Cancel gives the stored Albedo back: %s, stored %s" % (cancelled, stored))
        if picked is None or max(abs(a - b) for a, b in zip(picked, (128, 64, 32))) > 1:
            problems.append("#804020 picked gives a composited Albedo of (128, 64, 32): %s" % (picked,))
for problem in problems:
    print("FAIL:", problem)
print("%d failures" % len(problems))
sys.exit(1 if problems else 0)
