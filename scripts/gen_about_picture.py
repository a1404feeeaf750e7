#!/usr/bin/python3
"""Writes the about window's title picture, aboutwindow.png (1280 x 720, RGBA; the window shows it
at half size), into DIR. The copy under data/gui/title/ is this script's output pixel for pixel.

The picture is a dark vertical gradient with a soft green glow, the product name in DejaVu Sans
Bold and a thin accent line; the version and notice texts are drawn by the window itself in its
lower right corner, so that part is left plain.

Usage: python3 scripts/gen_about_picture.py DIR (Debian's Python with Pillow and fonts-dejavu-core)."""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ACCENT = (147, 217, 61)
WIDTH, HEIGHT = 1280, 720
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def picture():
    image = Image.new("RGBA", (WIDTH, HEIGHT))
    pixels = image.load()
    gx, gy = WIDTH * 0.3, HEIGHT * 0.42
    for y in range(HEIGHT):
        base = 18 + 22 * y / (HEIGHT - 1)
        for x in range(WIDTH):
            d = math.hypot((x - gx) / WIDTH, (y - gy) / HEIGHT)
            glow = max(0.0, 1.0 - d * 2.2) ** 2
            pixels[x, y] = (int(base + glow * ACCENT[0] * 0.35), int(base + glow * ACCENT[1] * 0.35),
                            int(base + 6 + glow * ACCENT[2] * 0.35), 255)
    draw = ImageDraw.Draw(image)
    title = ImageFont.truetype(FONT, 120)
    subtitle = ImageFont.truetype(FONT, 44)
    draw.text((96, 200), "Kelvane", font=title, fill=(240, 240, 240, 255))
    draw.text((100, 350), "PELLIVAR", font=subtitle, fill=ACCENT + (255,))
    draw.rectangle((100, 420, 700, 425), fill=ACCENT + (255,))
    return image


def main():
    if len(sys.argv) != 2:
        print("usage: gen_about_picture.py DIR", file=sys.stderr)
        return 1
    os.makedirs(sys.argv[1], exist_ok=True)
    picture().save(os.path.join(sys.argv[1], "aboutwindow.png"))
    print("picture 1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
