"""The program itself under Xvfb (the caller runs xvfb-run): a scene whose texture project holds
one fill layer of Albedo (0.5, 0.2, 0.1) and Roughness 0.25, opened with -commands. In the real
window's Layers window (the Texture workspace) the layer's thumbnail shows the fill as the
channel's own thumbnail in the channel list shows it:
- on Albedo, the picked colour: about (128, 51, 25) of 255 on screen (it showed 188, 124, 90);
- on Roughness, chosen in the channel list with xdotool, grey (it showed cyan: the value in red,
  255 in green and blue), as light as the Roughness entry's own thumbnail before its tint.

Usage: check_fill_thumbnails_on_display.py KVTOOL KELVANE"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app"))
from xwindows import Program, geometry, hand_pause, main_window, make_scene, program_env, xdotool  # noqa: E402

# Points in the main window (1280 x 720, the built-in Texture workspace).
TEXTURE_TAB = (169, 33)
CHANNELS = (159, 136)  # the Layers window's channel list
ROUGHNESS_ENTRY = (200, 235)  # the list's second entry while it is open
THUMBNAIL = (72, 220)  # the centre of the first row's content thumbnail
AWAY = (600, 400)  # a place in the viewport, so no row is hovered

kvtool, kelvane = sys.argv[1], sys.argv[2]
problems = []


def thumbnail(shot, x0, y0):
    """The median colour of the thumbnail's middle in a screenshot of the root window."""
    image = Image.open(shot).convert("RGB")
    pixels = [image.getpixel((x0 + THUMBNAIL[0] + dx, y0 + THUMBNAIL[1] + dy)) for dx in range(-6, 7) for dy in range(-6, 7)]
    return tuple(sorted(p[i] for p in pixels)[len(pixels) // 2] for i in range(3))


with tempfile.TemporaryDirectory() as folder:
    env = program_env(folder, cache=None)
    make_scene(kvtool, folder, env, "add PNTO P\nlayers P layer A\nlayers P effect A FILL\n"
               "layers P color A 2 0.5 0.2 0.1 1\nlayers P color A 5 0.25 0.25 0.25 1\nsave p.qxscene\n", problems)
    go = os.path.join(folder, "go")
    with open(os.path.join(folder, "commands.txt"), "w") as f:
        f.write("pass 10\nselect P\npass 5\nprint\nwaitfile %s 240\nquit\n" % go)
    program = Program([kelvane, "p.qxscene", "-commands", "commands.txt"], env=env, cwd=folder)
    shots = {name: os.path.join(folder, name + ".png") for name in ("albedo", "roughness")}
    try:
        window = main_window(program, kelvane, "p.qxscene", problems)
        if window is not None:
            x0, y0, w, h = geometry(window)

            def click(point):
                xdotool("mousemove", "--sync", x0 + point[0], y0 + point[1])
                hand_pause(0.3)
                xdotool("click", 1)
                hand_pause(0.8)

            def shoot(name):
                xdotool("mousemove", "--sync", x0 + AWAY[0], y0 + AWAY[1])
                hand_pause(1.5)
                subprocess.run(["import", "-window", "root", shots[name]], capture_output=True)

            click(TEXTURE_TAB)
            hand_pause(2.0)
            shoot("albedo")
            click(CHANNELS)
            click(ROUGHNESS_ENTRY)
            shoot("roughness")
    finally:
        open(go, "w").close()
        code = program.finish(timeout=120)
    if code != 0:
        problems.append("kelvane exit %s: %s" % (code, program.lines[-5:]))
    if window is not None and all(os.path.exists(p) for p in shots.values()):
        albedo = thumbnail(shots["albedo"], x0, y0)
        if max(abs(a - b) for a, b in zip(albedo, (128, 51, 25))) > 8:
            problems.append("the Albedo fill's thumbnail shows the picked colour (128, 51, 25): %s" % (albedo,))
        roughness = thumbnail(shots["roughness"], x0, y0)
        # 0.25 drawn as the channel list draws it (137 of 255 before that list's idle tint).
        if max(roughness) - min(roughness) > 4 or abs(roughness[0] - 137) > 8:
            problems.append("the Roughness fill's thumbnail shows 0.25 in grey (137 of 255): %s" % (roughness,))
    elif window is not None:
        problems.append("no screenshots")
for problem in problems:
    print("FAIL:", problem)
print("%d failures" % len(problems))
sys.exit(1 if problems else 0)
