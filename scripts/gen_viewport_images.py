#!/usr/bin/python3
"""Writes the scene viewports' guide images into data/gui/viewport/ (or DIR): the light and
camera icons (24 x 24 white shapes on clear, premultiplied 32-bit TGA, tinted by the guide), the
ribbon texture of the animation path (handlebordered.tga: white with a darker border across),
the transform gizmo's handle images (white, tinted by the tool: the axis textures, bright along
the line and fading across; the ring texture; the centre square, the pivot cross and the empty
frame around the uniform-scale handle), the projector box's line texture (line.tga: white, fading
across), the scale-reference figure (scaleref.dds: a standing person, white on clear,
premultiplied, 1:2, its feet on the bottom row, made into DDS by kvtool image convert), the watermark stamp (watermark.zpic: the word "KELVANE" on clear, 4:1, straight alpha, its red
channel 1 in the first tone and 0 in the second, made into the zpic container by kvtool image
convert). The output is the same on every run.

Usage: gen_viewport_images.py KVTOOL [DIR]   (Debian's Python with Pillow)."""
import math
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICON = 24
WHITE = (255, 255, 255, 255)


def premultiply(image):
    pixels = image.load()
    for y in range(image.height):
        for x in range(image.width):
            r, g, b, a = pixels[x, y]
            pixels[x, y] = (r * a // 255, g * a // 255, b * a // 255, a)
    return image


def icon(shape):
    # Drawn four times larger and reduced, for smooth edges.
    big = ICON * 4
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    c = big / 2
    if shape == "point":
        draw.ellipse((c - 22, c - 22, c + 22, c + 22), fill=WHITE)
        for k in range(8):
            a = k * math.pi / 4
            draw.line((c + 30 * math.cos(a), c + 30 * math.sin(a), c + 44 * math.cos(a), c + 44 * math.sin(a)),
                      fill=WHITE, width=8)
    elif shape == "spot":
        draw.polygon(((c, 8), (c - 36, big - 16), (c + 36, big - 16)), fill=WHITE)
        draw.ellipse((c - 12, 4, c + 12, 28), fill=WHITE)
    elif shape == "dir":
        draw.ellipse((c - 40, 6, c + 40, 30), fill=WHITE)
        for dx in (-28, 0, 28):
            draw.line((c + dx, 30, c + dx, big - 14), fill=WHITE, width=8)
            draw.polygon(((c + dx - 10, big - 22), (c + dx + 10, big - 22), (c + dx, big - 4)), fill=WHITE)
    elif shape == "camera":
        draw.rectangle((8, c - 26, big - 34, c + 26), fill=WHITE)
        draw.polygon(((big - 34, c), (big - 6, c - 22), (big - 6, c + 22)), fill=WHITE)
    return premultiply(image.resize((ICON, ICON), Image.LANCZOS))


def handle():
    # Across the ribbon (v) a bright core with a darker rim; the same along it (u).
    image = Image.new("RGBA", (16, 16))
    for y in range(16):
        rim = y < 3 or y > 12
        for x in range(16):
            image.putpixel((x, y), (90, 90, 90, 255) if rim else WHITE)
    return image


def axis(fade_tip):
    # Across the line (v) a bright core fading to clear at the edges; along it (u) solid, or
    # fading out over the last quarter when the scale cube sits at the tip.
    image = Image.new("RGBA", (32, 16))
    for y in range(16):
        across = max(0.0, 1.0 - abs(y - 7.5) / 8.0)
        for x in range(32):
            along = min(1.0, (32 - x) / 8.0) if fade_tip else 1.0
            a = int(255 * min(1.0, across * 1.6) * along)
            image.putpixel((x, y), (255, 255, 255, a))
    return premultiply(image)


def gizmo_image(shape):
    size = 16
    big = size * 4
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    if shape == "square":
        draw.rectangle((12, 12, big - 12, big - 12), fill=WHITE)
    elif shape == "pivot":
        draw.ellipse((16, 16, big - 16, big - 16), outline=WHITE, width=6)
        draw.line((big / 2, 4, big / 2, big - 4), fill=WHITE, width=6)
        draw.line((4, big / 2, big - 4, big / 2), fill=WHITE, width=6)
    elif shape == "frame":
        draw.rectangle((2, 2, big - 2, big - 2), outline=WHITE, width=6)
    return premultiply(image.resize((size, size), Image.LANCZOS))


def scale_reference():
    # A person 1.8 units tall standing on the bottom row, drawn from strokes four times larger and
    # reduced; white, tinted by the guide's colour.
    width, height = 128, 256
    big = 4
    image = Image.new("RGBA", (width * big, height * big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    unit = height * big / 2.0  # pixels per unit: the figure's 1.8 units fill 0.9 of the height

    def at(x, y):
        # x from the middle, y up from the feet, in units.
        return (width * big / 2 + x * unit, height * big - 1 - y * unit)

    def stroke(points, thickness):
        draw.line([at(*p) for p in points], fill=WHITE, width=int(thickness * unit), joint="curve")
        for p in (points[0], points[-1]):
            cx, cy = at(*p)
            r = thickness * unit / 2
            draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=WHITE)

    cx, cy = at(0, 1.68)
    r = 0.11 * unit
    draw.ellipse((cx - r, cy - r * 1.15, cx + r, cy + r * 1.15), fill=WHITE)
    stroke([(0, 1.52), (0, 0.95)], 0.3)                    # body
    stroke([(-0.2, 1.45), (-0.28, 1.12), (-0.3, 0.82)], 0.09)  # arms
    stroke([(0.2, 1.45), (0.28, 1.12), (0.3, 0.82)], 0.09)
    stroke([(-0.09, 0.95), (-0.12, 0.5), (-0.13, 0.04)], 0.13)  # legs
    stroke([(0.09, 0.95), (0.12, 0.5), (0.13, 0.04)], 0.13)
    return premultiply(image.resize((width, height), Image.LANCZOS))


def line():
    # Across the line (v) full in the middle, fading to clear at both edges; solid along it.
    image = Image.new("RGBA", (16, 16))
    for y in range(16):
        a = int(255 * max(0.0, min(1.0, (1.0 - abs(y - 7.5) / 8.0) * 2.0)))
        for x in range(16):
            image.putpixel((x, y), (255, 255, 255, a))
    return premultiply(image)


def watermark():
    image = Image.new("RGBA", (256, 64), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    # Block letters from strokes, so that no font file is needed.
    strokes = {
        "K": [(0, 0, 0, 4), (0, 2, 2, 0), (0, 2, 2, 4)], "E": [(0, 0, 0, 4), (0, 0, 2, 0), (0, 2, 1.5, 2), (0, 4, 2, 4)],
        "L": [(0, 0, 0, 4), (0, 4, 2, 4)], "V": [(0, 0, 1, 4), (1, 4, 2, 0)],
        "A": [(0, 4, 1, 0), (1, 0, 2, 4), (0.5, 2.5, 1.5, 2.5)], "N": [(0, 4, 0, 0), (0, 0, 2, 4), (2, 4, 2, 0)],
    }
    # Straight alpha: the red channel picks the stamp's tone (1 the first, 0 the second).
    x0 = 14
    for k, letter in enumerate("KELVANE"):
        tone = WHITE if k < 3 else (0, 255, 255, 255)
        for ax, ay, bx, by in strokes[letter]:
            draw.line((x0 + ax * 12, 10 + ay * 11, x0 + bx * 12, 10 + by * 11), fill=tone, width=6)
        x0 += 33
    return image


def main():
    if len(sys.argv) not in (2, 3):
        print("usage: gen_viewport_images.py KVTOOL [DIR]", file=sys.stderr)
        return 1
    kvtool = sys.argv[1]
    folder = sys.argv[2] if len(sys.argv) == 3 else os.path.join(ROOT, "data", "gui", "viewport")
    os.makedirs(folder, exist_ok=True)
    for name, shape in (("lightdir", "dir"), ("lightspot", "spot"), ("lightpoint", "point"), ("camera", "camera")):
        icon(shape).save(os.path.join(folder, name + ".tga"), compression=None)
    handle().save(os.path.join(folder, "handlebordered.tga"), compression=None)
    handle().save(os.path.join(folder, "handlerotation.tga"), compression=None)
    axis(False).save(os.path.join(folder, "handleaxis.tga"), compression=None)
    axis(True).save(os.path.join(folder, "handleaxisshort.tga"), compression=None)
    axis(True).save(os.path.join(folder, "handlescale.tga"), compression=None)
    for name, shape in (("handleplanartranslate", "square"), ("handlepivottranslate", "pivot"),
                        ("handleemptyrect", "frame")):
        gizmo_image(shape).save(os.path.join(folder, name + ".tga"), compression=None)
    line().save(os.path.join(folder, "line.tga"), compression=None)
    with tempfile.TemporaryDirectory() as tmp:
        png = os.path.join(tmp, "scaleref.png")
        scale_reference().save(png)
        subprocess.run([kvtool, "image", "convert", png, os.path.join(folder, "scaleref.dds")], check=True,
                       capture_output=True)
        png = os.path.join(tmp, "watermark.png")
        watermark().save(png)
        subprocess.run([kvtool, "image", "convert", png, os.path.join(folder, "watermark.zpic")], check=True,
                       capture_output=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
