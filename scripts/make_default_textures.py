#!/usr/bin/env python3
"""Writes the default textures of the material subroutines: data/texture/white.tga,
black.tga and gray.tga, 4 x 4 uncompressed 32-bit TGA images of one colour each.

Usage: make_default_textures.py [OUTPUT_FOLDER]   (default: data/texture beside this script's
repository). The output is byte for byte the same on every run."""
import os
import struct
import sys

SIZE = 4
COLOURS = {
    "white.tga": (255, 255, 255, 255),
    "black.tga": (0, 0, 0, 255),
    "gray.tga": (128, 128, 128, 255),
}


def tga(rgba):
    # Type 2 (uncompressed true colour), 32 bits, 8 alpha bits, rows top first (bit 5).
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, SIZE, SIZE, 32, 0x28)
    r, g, b, a = rgba
    return header + bytes((b, g, r, a)) * (SIZE * SIZE)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "texture")
    os.makedirs(folder, exist_ok=True)
    for name, rgba in COLOURS.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(tga(rgba))


if __name__ == "__main__":
    main()
